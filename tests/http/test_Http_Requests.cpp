// What goes out on the wire: full requests with header maps and bodies,
// cookies, the game's login, downloads into buffers and files, and the
// extension slots.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "extension/VXExtension_Api.h"
#include "extension/Runner_Interface.h"
#include "file/Async_Request.h"
#include "http/Http_Client.h"
#include "http/Http_TestSupport.h"
#include "net/peer/Http_Peer.h"
#include "script/IBuffer.h"

namespace {

// Echoes what arrived: method, target, body, and the headers asked for.
void Echo(const HttpPeerRequest& request, HttpPeerConn& conn)
{
    if (request.target == "/set") {
        // Path=/ makes the cookie apply to the whole server, so a later request to another path is
        // expected to send it back.
        conn.Reply(200, "set", {"Set-Cookie: stored=yes; Path=/"});
        return;
    }
    if (request.target == "/hold") conn.Hold();
    // The fixed shape, such as "GET /into []", lets a test read method, target and body from the
    // reply alone.
    conn.Reply(200, request.method + " " + request.target + " [" + request.body + "]");
}

class HttpRequests : public HttpFixture {
protected:
    HttpPeerRequest Sent(HttpPeer& peer, size_t index = 0)
    {
        const auto requests = peer.Requests();
        return index < requests.size() ? requests[index] : HttpPeerRequest{};
    }
};

TEST_F(HttpRequests, ContentLengthInTheMapCutsTheBody)
{
    HttpPeer peer(Echo);
    const int32_t buffer = Buffer_Create(128, BUFFER_GROW, 1);
    IBuffer* b = Buffer_Get(buffer);
    const std::string bytes(100, 'b');
    // 100 bytes go into a buffer made with 128, so the used size and the allocated size differ and
    // the tests can tell which one is sent.
    b->WriteBytes(BUFFER_U8, bytes.data(), 100);
    struct Case {
        const char* key;
        const char* value;
        const char* line;  // what the header line carries
    };
    // The leading zero shows two things. Both spellings cut the body to 40 bytes, so the value is
    // read as decimal (octal 040 would be 32). The header line then shows whether the client wrote
    // its own number or passed the map's text on.
    const Case cases[] = {
        {"Content-Length", "040", "40"},  // the exact key carries the length sent
        {"content-length", "040", "040"}, // any other spelling keeps its text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Events().clear();
        const int32_t map = HeaderMap({{c.key, c.value}});
        ASSERT_GE(CallReal("http_request", {Str(peer.Url("/len")), Str("POST"), Real(map), Real(buffer)}), 0);
        ASSERT_TRUE(PumpFinals(1));
        const HttpPeerRequest sent = peer.Requests().back();
        EXPECT_EQ(sent.body, std::string(40, 'b'));
        EXPECT_EQ(sent.Header("Content-Length"), c.line);
        // The client must not add a length line of its own next to the one from the map, or the
        // request would carry two.
        EXPECT_EQ(sent.Count("Content-Length"), 1);
    }
    // Without the key the whole used size goes.
    Events().clear();
    ASSERT_GE(CallReal("http_request", {Str(peer.Url("/all")), Str("POST"), Real(-1), Real(buffer)}), 0);
    ASSERT_TRUE(PumpFinals(1));
    EXPECT_EQ(peer.Requests().back().body, bytes);
    // A length larger than a text body never reads past it.
    Events().clear();
    const int32_t map = HeaderMap({{"Content-Length", "5000"}});
    ASSERT_GE(CallReal("http_request", {Str(peer.Url("/text")), Str("POST"), Real(map), Str("short")}), 0);
    ASSERT_TRUE(PumpFinals(1));
    EXPECT_EQ(peer.Requests().back().body, "short");
    EXPECT_EQ(peer.Requests().back().Header("Content-Length"), "5");
}

TEST_F(HttpRequests, StoredCookiesGoUnlessTheMapHasACookie)
{
    HttpPeer peer(Echo);
    CallReal("http_get", {Str(peer.Url("/set"))});
    // The reply that sets the cookie must be finished before the next request starts, or there
    // would be nothing stored to send yet.
    ASSERT_TRUE(PumpFinals(1));
    CallReal("http_request", {Str(peer.Url("/plain")), Str("GET"), Real(-1), Str("")});
    ASSERT_TRUE(PumpFinals(2));
    EXPECT_EQ(peer.Requests().back().Header("Cookie"), "stored=yes");
    for (const char* key : {"Cookie", "cOOKIE"}) {
        // Events are not cleared in this test, so the pump target grows by one from the count
        // already reached.
        const size_t before = Finals().size();
        const int32_t map = HeaderMap({{key, "mine=1"}});
        CallReal("http_request", {Str(peer.Url("/own")), Str("GET"), Real(map), Str("")});
        ASSERT_TRUE(PumpFinals(before + 1));
        const HttpPeerRequest sent = peer.Requests().back();
        // A single Cookie line with the map's text shows that the stored cookie is neither joined
        // to it nor sent beside it, whichever way the key is spelled.
        EXPECT_EQ(sent.Count("Cookie"), 1) << key;
        EXPECT_EQ(sent.Header("Cookie"), "mine=1") << key;
    }
}

TEST_F(HttpRequests, TheGameLoginShape)
{
    HttpPeer peer([](const HttpPeerRequest& request, HttpPeerConn& conn) {
        // The handler checks the whole login in one condition and answers 400 on a mismatch, so
        // the later check for 200 covers method, path, type, host and body. The Host has no port
        // although the URL has one, which shows that the map's value replaces the default.
        const bool good = request.method == "POST" && request.target == "/login" &&
                          request.Header("Content-Type") == "application/json" &&
                          request.Header("Host") == "127.0.0.1" && request.body == R"({"E":"a@b","P":"pw","V":"4.1.11"})";
        if (good)
            conn.Reply(200, R"({"Type":"GotAccount","accountId":[{"name":"Ann"}],"lobbyPort":7777})",
                       {"Content-Type: application/json"});
        else
            conn.Reply(400, R"({"Type":"MissingBody"})");
    });
    const int32_t map = HeaderMap({{"Host", "127.0.0.1"}, {"Content-Type", "application/json"}});
    ASSERT_GE(CallReal("http_request", {Str(peer.Url("/login")), Str("POST"), Real(map),
                                        Str(R"({"E":"a@b","P":"pw","V":"4.1.11"})")}),
              0);
    ASSERT_TRUE(PumpFinals(1));
    const HttpEvent e = Finals()[0];
    ASSERT_EQ(e.Get("http_status"), "200");
    EXPECT_EQ(e.Get("status"), "0");
    const HttpPeerRequest sent = peer.Requests()[0];
    EXPECT_EQ(sent.Header("User-Agent"), "Dravon HTTP");
    EXPECT_EQ(sent.Count("Expect"), 0);
    // The reply handler parses the result.
    RValue reply = Call("json_parse", {Str(e.Get("result"))});
    ASSERT_EQ(reply.Kind(), VALUE_OBJECT);
    RValue text = Call("json_stringify", {reply});
    EXPECT_NE(TextOf(text).find("\"GotAccount\""), std::string::npos);
    EXPECT_NE(TextOf(text).find("7777"), std::string::npos);
    RValue_ReleaseRefs(&text);
}

TEST_F(HttpRequests, AnEmptyBufferReceivesTheReplyAtItsPosition)
{
    HttpPeer peer(Echo);
    // Four bytes are too few on purpose: the 12-byte reply written from position 2 ends at 14, so
    // the buffer has to grow.
    const int32_t buffer = Buffer_Create(4, BUFFER_GROW, 1);
    IBuffer* b = Buffer_Get(buffer);
    // Moves the position without writing, so the used size stays 0. The client then treats the
    // buffer as a place for the reply and not as a body to send.
    b->Seek(0, 2);
    ASSERT_EQ(b->UsedSize(), 0);
    ASSERT_GE(CallReal("http_request", {Str(peer.Url("/into")), Str("GET"), Real(-1), Real(buffer)}), 0);
    EXPECT_EQ(b->refCount, 1);  // held while the request runs
    ASSERT_TRUE(PumpFinals(1));
    const std::string reply = "GET /into []";
    const HttpEvent e = Finals()[0];
    EXPECT_EQ(e.Get("status"), "0");
    // For a buffer the result is not the text but the offset where the reply ends, here "14",
    // while contentLength and sizeDownloaded count just the 12 bytes received.
    EXPECT_EQ(e.Get("result"), std::to_string(2 + reply.size()));
    EXPECT_EQ(e.Get("contentLength"), std::to_string(reply.size()));
    EXPECT_EQ(e.Get("sizeDownloaded"), std::to_string(reply.size()));
    // Data() is asked for after the request has finished, since growing the buffer may have moved
    // its bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->Data()) + 2, reply.size()), reply);
    EXPECT_EQ(b->Position(), int64_t(2 + reply.size()));
    // The reference taken for the running request is given back once the final event is out; until
    // then it marks the buffer as in use by the worker.
    EXPECT_EQ(b->refCount, 0);
    EXPECT_TRUE(peer.Requests()[0].body.empty());
}

TEST_F(HttpRequests, OtherMethodsKeepTheirStateUntilTheHeaders)
{
    HttpPeer peer(Echo);
    const double id = CallReal("http_request", {Str(peer.Url("/hold")), Str("PUT"), Real(-1), Str("data")});
    const double post = CallReal("http_request", {Str(peer.Url("/hold")), Str("POST"), Real(-1), Str("p")});
    // Both requests are now at the peer and no reply header has been sent, so the states read
    // below cannot change before Release.
    ASSERT_TRUE(peer.WaitHeld(2, 5000));
    auto stateOf = [](double id) {
        std::lock_guard<std::recursive_mutex> lock(HttpMutex());
        for (HTTP_REQ_CONTEXT* r = Async_PendingHead(); r; r = r->next)
            if (r->id == int32_t(id)) return r->state.load();
        return -1;
    };
    // Only the POST has moved to an opened state. A PUT looks as if it had just been created
    // although it is already on the wire, so this state alone does not tell that a request is
    // idle.
    EXPECT_EQ(stateOf(id), HTTP_REQ_CONTEXT::STATE_CREATED);
    EXPECT_EQ(stateOf(post), HTTP_STATE_OPENED_POST);
    peer.Release();
    ASSERT_TRUE(PumpFinals(2));
    for (const HttpEvent& e : Finals()) {
        if (e.Get("id") == std::to_string(int(id))) {
            EXPECT_EQ(e.Get("result"), "PUT /hold [data]");
        }
    }
}

TEST_F(HttpRequests, HeadersWithLineBreaksAreRefused)
{
    HttpPeer peer(Echo);
    // The first entry has the break in the value, the second in the key. Either would end the
    // header line early and start a forged one.
    const std::vector<std::pair<std::string, std::string>> bad[] = {
        {{"X-Name", "a\r\nX-Injected: 1"}},
        {{"X-Name\nX-Injected", "1"}},
    };
    for (const auto& entries : bad) {
        // Cleared for each entry, so the message found afterwards must come from this call and not
        // from the one before.
        Console().clear();
        const int32_t map = HeaderMap(entries);
        EXPECT_EQ(CallReal("http_request", {Str(peer.Url("/x")), Str("GET"), Real(map), Str("")}), -1);
        EXPECT_NE(Console().find("line break"), std::string::npos);
    }
    // The method goes into the request line, so a line break there could forge a whole request. It
    // is refused in the same way as one in a header.
    EXPECT_EQ(CallReal("http_request", {Str(peer.Url("/x")), Str("GET /y HTTP/1.1\r\nX:"), Real(-1), Str("")}), -1);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(peer.Requests().empty());
}

TEST_F(HttpRequests, UnsafeUrlBytesAreEncoded)
{
    HttpPeer peer(Echo);
    CallReal("http_get", {Str(peer.Url("/a b\"<x>?q=1 2\r\nX: y"))});
    ASSERT_TRUE(PumpFinals(1));
    // Quotes, spaces, angle brackets and the line break are escaped, while the ? and = that give
    // the query its shape stay. With CR LF turned into %0D%0A, the text "X: y" remains part of the
    // target and does not become a header.
    EXPECT_EQ(peer.Requests()[0].target, "/a%20b%22%3Cx%3E?q=1%202%0D%0AX:%20y");
    EXPECT_EQ(peer.Requests()[0].Count("X"), 0);
}

// A request to port 443 is secure whatever its scheme says.
TEST(HttpUrl, PortFourFortyThreeGoesSecure)
{
    // The rows mark out what counts as the port. It is compared as a number, so 0443 matches and
    // 4430 does not. Colons in the user part, in the path or inside the brackets of an IPv6
    // address are not taken for it. Apart from the scheme, the URL keeps its text.
    const std::pair<const char*, const char*> rows[] = {
        {"http://example.com:443/api", "https://example.com:443/api"},
        {"http://example.com:443", "https://example.com:443"},
        {"http://user:pw@example.com:0443?x=1", "https://user:pw@example.com:0443?x=1"},
        {"http://[::1]:443/", "https://[::1]:443/"},
        {"http://example.com/a:443", "http://example.com/a:443"},
        {"http://example.com:4430/", "http://example.com:4430/"},
        {"http://[::443]/", "http://[::443]/"},
        {"https://example.com:443/", "https://example.com:443/"},
        {"http://example.com/", "http://example.com/"},
    };
    for (const auto& [url, sent] : rows) EXPECT_EQ(Http_CanonicalUrl(url), sent) << url;
}

TEST_F(HttpRequests, DownloadsToFilesGoThroughTheSaveArea)
{
    HttpPeer peer(Echo);
    // The test does not create the folder "down" itself, so the download has to.
    CallReal("http_get_file", {Str(peer.Url("/file")), Str("down/got.txt")});
    ASSERT_TRUE(PumpFinals(1));
    HttpEvent e = Finals()[0];
    EXPECT_EQ(e.Get("status"), "0");
    // For a file download the result is the full path of the written file, not the text of the
    // reply.
    EXPECT_EQ(e.Get("result"), m_save + "down/got.txt");
    std::ifstream in(m_save + "down/got.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "GET /file []");

    // A name outside the save area: the download runs, nothing is written.
    Events().clear();
    CallReal("http_get_file", {Str(peer.Url("/file")), Str("../../escape.txt")});
    ASSERT_TRUE(PumpFinals(1));
    e = Finals()[0];
    // The refusal shows up only in the final event: status -1 and an empty result in place of a
    // path.
    EXPECT_EQ(e.Get("status"), "-1");
    EXPECT_EQ(e.Get("result"), "");
}

TEST_F(HttpRequests, CrossOriginPairDoesNothing)
{
    RValue v = Call("http_get_request_crossorigin", {});
    EXPECT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_EQ(TextOf(v), "");
    RValue_ReleaseRefs(&v);
    RValue none = Call("http_set_request_crossorigin", {Str("use-credentials")});
    RValue_ReleaseRefs(&none);
    // The setter was given a value, yet the getter still returns an empty string, so the pair
    // keeps nothing between calls.
    v = Call("http_get_request_crossorigin", {});
    EXPECT_EQ(TextOf(v), "");
    RValue_ReleaseRefs(&v);
}

// What the extension callbacks saw. The test passes its address as the user pointer, and both
// callbacks write to it.
struct ExtensionSeen {
    int results = 0;
    int cleanups = 0;
    std::string result;
};

TEST_F(HttpRequests, ExtensionSlotsRunRequests)
{
    HttpPeer peer(Echo);
    VXRunnerInterface table{};
    RunnerInterface_Fill(&table);
    static ExtensionSeen seen;
    // The object is static and would keep its counts if the test ran again in the same process, so
    // it is reset here.
    seen = ExtensionSeen{};
    // A lambda without captures converts to a plain function pointer, which the table's untyped
    // slots need; state can reach it only through the user pointer.
    void (*onResult)(int32_t, void*) = [](int32_t map, void* user) {
        auto* s = static_cast<ExtensionSeen*>(user);
        ++s->results;
        // The text is copied out during the callback, so the later checks do not depend on the map
        // still being there.
        s->result = HttpFixture::MapEntries(map)["result"];
    };
    void (*onCleanup)(void*) = [](void* user) { ++static_cast<ExtensionSeen*>(user)->cleanups; };
    EXPECT_GE(table.HttpGet(peer.Url("/g").c_str(), 62, reinterpret_cast<void*>(onResult),
                            reinterpret_cast<void*>(onCleanup), &seen),
              0);
    const int32_t map = HeaderMap({{"X-Ext", "1"}});
    // This request passes a null result callback but keeps the cleanup one. That is why one result
    // and two cleanups are expected: the cleanup runs even when nobody asked for the result.
    EXPECT_GE(table.HttpRequest(peer.Url("/r").c_str(), "PUT", map, "abc", 3, 62, nullptr,
                                reinterpret_cast<void*>(onCleanup), &seen),
              0);
    EXPECT_EQ(table.HttpGet("file:///etc/passwd", 62, nullptr, nullptr, nullptr), -1);
    ASSERT_TRUE(PumpFinals(2));
    EXPECT_EQ(seen.results, 1);
    EXPECT_EQ(seen.cleanups, 2);
    EXPECT_EQ(seen.result, "GET /g []");
    bool put = false;
    // The two requests may reach the peer in either order, so the PUT is looked up by its method.
    // If it never arrived, the flag stays false and the check fails.
    for (const HttpPeerRequest& r : peer.Requests())
        if (r.method == "PUT") put = r.body == "abc" && r.Header("X-Ext") == "1";
    EXPECT_TRUE(put);
}

}  // namespace
