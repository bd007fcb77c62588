// The opening handshake: the RFC's accept value, the server's reading of
// requests (in pieces, names and values as written) and the client's reading
// of responses.
#include <gtest/gtest.h>

#include <string>

#include "net/WebSocket_Handshake.h"

namespace {

// Feeds plain strings to the handshake's parsers and builders and compares what comes back, so no
// socket or timing is involved. The parsers answer Ok, Failed or Incomplete and fill a structure
// with the head's length and, depending on the side, the key and reason or the status. When more
// bytes arrive a request is parsed again from its start, and headLength then marks where the bytes
// after the head begin. The tests share this one key, which is why its accept value can stand as a
// literal.
const char* kKey = "dGhlIHNhbXBsZSBub25jZQ==";

// The extra text goes in just before the blank line that ends the head, so each header in it has
// to bring its own line end. Without one it would use up that blank line and the head would not
// end.
std::string Request(const std::string& upgrade, const std::string& connection, const std::string& version = "13",
                    const std::string& extra = "")
{
    return "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: " + upgrade + "\r\nConnection: " +
           connection + "\r\nSec-WebSocket-Key: " + kKey + "\r\nSec-WebSocket-Version: " + version + "\r\n" + extra +
           "\r\n";
}

TEST(WebSocketHandshake, AcceptValueOfTheRfcSample)
{
    EXPECT_EQ(WebSocket_AcceptValue(kKey, 24), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_NE(WebSocket_UpgradeReply(kKey).find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
              std::string::npos);
}

TEST(WebSocketHandshake, ServerReadsRequestsByExactNamesAndValues)
{
    struct Case {
        const char* name;
        std::string request;
        WebSocketHeadResult result;
        const char* reason;
    };
    const std::string noVersion = "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
    // The reasons show the order of the checks. With both names in lower case neither header is
    // found, yet the reason names 'Connection', so that one is looked up before 'Upgrade'. The
    // request line is judged as its bytes arrive: three wrong bytes fail at once, while "GE" can
    // still become GET and waits. The 60-byte cut ends inside the Upgrade value, after "webso",
    // and a half-read value counts as incomplete, not as wrong.
    const Case cases[] = {
        {"plain", Request("websocket", "Upgrade"), WebSocketHead_Ok, nullptr},
        {"keep-alive before Upgrade", Request("websocket", "keep-alive, Upgrade"), WebSocketHead_Ok, nullptr},
        // The version and the key's form are not looked at.
        {"version 8", Request("websocket", "Upgrade", "8"), WebSocketHead_Ok, nullptr},
        {"no version, short key", noVersion + "abc=\r\n\r\n", WebSocketHead_Ok, nullptr},
        {"capital WebSocket", Request("WebSocket", "Upgrade"), WebSocketHead_Failed, "'Upgrade' is not 'websocket'"},
        {"lower-case upgrade token", Request("websocket", "upgrade"), WebSocketHead_Failed,
         "'Connection' does not contain 'Upgrade'"},
        {"lower-case names are other headers",
         "GET / HTTP/1.1\r\nupgrade: websocket\r\nconnection: Upgrade\r\nSec-WebSocket-Key: " + std::string(kKey) +
             "\r\n\r\n",
         WebSocketHead_Failed, "'Connection' was not sent"},
        {"Upgrade h2c", Request("h2c", "Upgrade"), WebSocketHead_Failed, "'Upgrade' is not 'websocket'"},
        {"Connection close", Request("websocket", "close"), WebSocketHead_Failed,
         "'Connection' does not contain 'Upgrade'"},
        {"no key", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", WebSocketHead_Failed,
         "'Sec-WebSocket-Key' was not sent"},
        {"no Upgrade", "GET / HTTP/1.1\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
         WebSocketHead_Failed, "'Upgrade' was not sent"},
        {"POST", "POST / HTTP/1.1\r\n\r\n", WebSocketHead_Failed, "first packet isn't a HTTP request"},
        {"garbage at once", "\x16\x03\x01", WebSocketHead_Failed, "first packet isn't a HTTP request"},
        {"not ended yet", Request("websocket", "Upgrade").substr(0, 60), WebSocketHead_Incomplete, nullptr},
        {"a prefix of GET", "GE", WebSocketHead_Incomplete, nullptr},
        {"endless head", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'), WebSocketHead_Failed,
         "request head too long"},
    };
    for (const Case& c : cases) {
        WebSocketUpgradeRequest request;
        EXPECT_EQ(WebSocket_ParseUpgradeRequest(c.request.data(), c.request.size(), &request), c.result) << c.name;
        if (c.reason) {
            EXPECT_STREQ(request.reason, c.reason) << c.name;
        }
        if (c.result == WebSocketHead_Ok) {
            EXPECT_EQ(request.headLength, c.request.size()) << c.name;
        }
    }
    // The key is the value as sent, to the end of its line.
    WebSocketUpgradeRequest request;
    // The space before the line end belongs to the key: the five characters "abc= " come back, not
    // four.
    std::string sent = noVersion + "abc= \r\n\r\n";
    ASSERT_EQ(WebSocket_ParseUpgradeRequest(sent.data(), sent.size(), &request), WebSocketHead_Ok);
    EXPECT_EQ(request.key, "abc= ");
}

TEST(WebSocketHandshake, RequestAcrossReadsLeavesFrameBytesAfterTheHead)
{
    std::string request = Request("websocket", "Upgrade", "13", "Sec-WebSocket-Protocol: game, chat\r\n");
    std::string withFrame = request + "\x81\x80\x01\x02\x03\x04";
    // The last cut lacks just the final line feed. Each try starts at the first byte with a fresh
    // structure, so nothing has to be carried over from an earlier try.
    for (size_t cut = 1; cut < request.size(); ++cut) {
        WebSocketUpgradeRequest out;
        ASSERT_EQ(WebSocket_ParseUpgradeRequest(withFrame.data(), cut, &out), WebSocketHead_Incomplete) << cut;
    }
    WebSocketUpgradeRequest out;
    ASSERT_EQ(WebSocket_ParseUpgradeRequest(withFrame.data(), withFrame.size(), &out), WebSocketHead_Ok);
    EXPECT_EQ(out.headLength, request.size());
    EXPECT_EQ(out.key, kKey);
}

// What a script gives as the path or the sub-protocol cannot end or split a
// line of the request; the protocol's header line holds 512 characters.
TEST(WebSocketHandshake, TheRequestKeepsItsLines)
{
    // The two texts are handled differently: in the path a space or control character becomes a
    // percent escape, while the protocol is cut at its first line break, leaving "game".
    const std::string request = WebSocket_UpgradeRequest("h", 80, false, "/a b\r\nX: 1\x7f", kKey, "game\r\nY: 2");
    EXPECT_EQ(request.rfind("GET /a%20b%0D%0AX:%201%7F HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Sec-WebSocket-Protocol: game\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find("X: 1"), std::string::npos);
    EXPECT_EQ(request.find("Y: 2"), std::string::npos);
    struct Row {
        size_t given, kept;
    };
    // The header's name, colon and space take 24 characters, so 512 - 24 = 488 are left for the
    // protocol: 488 fits whole, 489 loses one.
    for (const Row& row : {Row{488, 488}, Row{489, 488}, Row{2000, 488}}) {
        const std::string protocol(row.given, 'p');
        EXPECT_EQ(WebSocket_RequestProtocol(protocol).size(), row.kept) << row.given;
        const std::string line = "Sec-WebSocket-Protocol: " + std::string(row.kept, 'p') + "\r\n";
        EXPECT_NE(WebSocket_UpgradeRequest("h", 80, false, "/", kKey, protocol).find(line), std::string::npos);
    }
    EXPECT_EQ(WebSocket_RequestProtocol("\r\nX: 1"), "");
}

TEST(WebSocketHandshake, ClientChecksTheResponse)
{
    const std::string key = kKey;
    std::string request = WebSocket_UpgradeRequest("example.com", 8080, false, "/s?x=1", key, "game");
    EXPECT_EQ(request.rfind("GET /s?x=1 HTTP/1.1\r\nHost: example.com:8080\r\n", 0), 0u);
    EXPECT_NE(request.find("Sec-WebSocket-Version: 13\r\n"), std::string::npos);
    EXPECT_NE(request.find("User-Agent: Dravon\r\n"), std::string::npos);
    EXPECT_NE(request.find("Sec-WebSocket-Protocol: game\r\n"), std::string::npos);
    // 443 is the default port of a secure connection and is left out of Host, unlike 8080 above.
    EXPECT_NE(WebSocket_UpgradeRequest("h", 443, true, "/", key, "").find("Host: h\r\n"), std::string::npos);

    // Stops before the blank line, so a case can add a header or end the head; on its own it is
    // the "not yet" case.
    const std::string good = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
    struct Case {
        const char* name;
        std::string response;
        std::string protocol;
        WebSocketHeadResult result;
        // Taken from the first line even when a later check refuses the response, as with 101 and
        // a wrong accept value; stays 0 while the head is incomplete or when the text is not HTTP.
        int status;
    };
    const Case cases[] = {
        {"accepted", good + "\r\n", "", WebSocketHead_Ok, 101},
        {"protocol echoed", good + "Sec-WebSocket-Protocol: game\r\n\r\n", "game", WebSocketHead_Ok, 101},
        {"protocol not echoed", good + "\r\n", "game", WebSocketHead_Ok, 101},
        {"protocol not asked for", good + "Sec-WebSocket-Protocol: game\r\n\r\n", "", WebSocketHead_Failed, 101},
        {"other protocol", good + "Sec-WebSocket-Protocol: chat\r\n\r\n", "game", WebSocketHead_Failed, 101},
        {"wrong accept",
         "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: AAAA\r\n\r\n", "",
         WebSocketHead_Failed, 101},
        {"no upgrade",
         "HTTP/1.1 101 OK\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", "",
         WebSocketHead_Failed, 101},
        {"404 with a body", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nno\nroute\n", "", WebSocketHead_Failed,
         404},
        {"not yet", good, "", WebSocketHead_Incomplete, 0},
        {"not HTTP", "SSH-2.0\r\n\r\n", "", WebSocketHead_Failed, 0},
    };
    for (const Case& c : cases) {
        WebSocketUpgradeResponse out;
        EXPECT_EQ(WebSocket_ParseUpgradeResponse(c.response.data(), c.response.size(), key, c.protocol, &out),
                  c.result)
            << c.name;
        EXPECT_EQ(out.status, c.status) << c.name;
    }
    // Index 7 is the 404 row, so a row added before it shifts this. headLength is set for this
    // refused response too, which lets the body be found after the head.
    std::string notFound = cases[7].response;
    WebSocketUpgradeResponse out;
    WebSocket_ParseUpgradeResponse(notFound.data(), notFound.size(), key, "", &out);
    EXPECT_EQ(notFound.substr(out.headLength), "no\nroute\n");
}

}  // namespace
