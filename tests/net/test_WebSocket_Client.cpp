// The WebSocket client against the scripted peer: upgrade checks, echo of
// text and binary in order, pings, closes from either end, refusals, a
// server breaking the protocol and the connect time-out on a virtual clock.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "host/Console.h"
#include "net/WebSocket_Client.h"
#include "peer/Peer.h"

namespace {

using Frame = PeerConn::Frame;

// Polls until `done` holds; gives up after a minute or more of wall time,
// which only a fault reaches.
template <class F>
bool Until(F done)
{
    for (int i = 0; i < 60000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

WebSocketClient* Connect(int port, const std::string& protocol = "", int64_t now = 0)
{
    WebSocketUrl url;
    EXPECT_TRUE(WebSocket_ParseURL(("ws://127.0.0.1:" + std::to_string(port) + "/game?room=1").c_str(), false, &url));
    return WebSocketClient_Create(7, url, protocol, WebSocketClientLimits{}, now);
}

struct Message {
    std::string bytes;
    bool text = false;
};

bool Next(WebSocketClient* c, Message* m)
{
    return Until([&] {
        const uint8_t* bytes;
        size_t length;
        WebSocketClient_BeginPass(c);
        if (!WebSocketClient_Receive(c, &bytes, &length, &m->text)) return WebSocketClient_IsClosed(c);
        m->bytes.assign(reinterpret_cast<const char*>(bytes), length);
        return true;
    }) && !WebSocketClient_IsClosed(c);
}

TEST(WebSocketUrl, Table)
{
    struct Case {
        const char* text;
        bool defaultSecure;
        bool ok;
        bool secure = false;
        const char* host = "";
        int port = 0;
        const char* path = "";
    };
    const Case cases[] = {
        {"wss://example.com", false, true, true, "example.com", 443, "/"},
        {"ws://example.com:8080/a/b?x=1&y=2", true, true, false, "example.com", 8080, "/a/b?x=1&y=2"},
        {"example.com/p", true, true, true, "example.com", 443, "/p"},
        {"example.com", false, true, false, "example.com", 80, "/"},
        {"ws://h:0", false, true, false, "h", 0, "/"},
        {"http://example.com", false, false},
        {"ws://", false, false},
        {"ws://:80/", false, false},
        {"ws://h:/x", false, false},
        {"ws://h:65536", false, false},
        {"ws://h:99999999999999999999", false, false},
        {"ws://h:80x", false, false},
        {"WS://h", false, false},
    };
    for (const Case& c : cases) {
        WebSocketUrl url;
        ASSERT_EQ(WebSocket_ParseURL(c.text, c.defaultSecure, &url), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(url.secure, c.secure) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
    }
}

TEST(WebSocketClient, EchoPingAndTheServersClose)
{
    static std::string console;
    console.clear();
    Console_Settings().overlayLogHook = [](const char* text) { console += text; };
    PeerServer peer;
    std::string request;
    std::vector<Frame> seen;
    std::string pong;
    Frame closeReply;
    peer.Serve([&](PeerConn& c) {
        if (!c.AcceptUpgrade(&request)) return;
        // Three messages echoed, each as one frame.
        for (int i = 0; i < 3; ++i) {
            Frame f;
            if (!c.ReadFrame(&f)) return;
            seen.push_back(f);
            c.SendFrame(f.opcode, f.payload);
        }
        // A fragmented message with a ping between the pieces.
        c.SendFrame(1, "frag", false);
        c.SendFrame(9, "are you there");
        c.SendFrame(0, "mented", true);
        Frame f;
        if (c.ReadFrame(&f) && f.opcode == 10) pong = f.payload;
        c.SendFrame(8, std::string("\x03\xe8", 2));
        c.ReadFrame(&closeReply);
    });
    WebSocketClient* client = Connect(peer.Port(), "game");
    ASSERT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) != 0; }));
    ASSERT_EQ(WebSocketClient_PollConnect(client, 0), 1);

    std::string big(10000, 'b');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    ASSERT_TRUE(WebSocketClient_Send(client, "hello", 5, true));
    ASSERT_TRUE(WebSocketClient_Send(client, big.data(), big.size(), false));
    ASSERT_TRUE(WebSocketClient_Send(client, "", 0, true));
    Message m;
    ASSERT_TRUE(Next(client, &m));
    EXPECT_EQ(m.bytes, "hello");
    EXPECT_TRUE(m.text);
    ASSERT_TRUE(Next(client, &m));
    EXPECT_EQ(m.bytes, big);
    EXPECT_FALSE(m.text);
    ASSERT_TRUE(Next(client, &m));
    EXPECT_EQ(m.bytes, "");
    ASSERT_TRUE(Next(client, &m));
    EXPECT_EQ(m.bytes, "fragmented");
    EXPECT_TRUE(m.text);
    // The server's close is answered and the next send fails.
    EXPECT_TRUE(Until([&] {
        const uint8_t* b;
        size_t n;
        bool t;
        WebSocketClient_BeginPass(client);
        WebSocketClient_Receive(client, &b, &n, &t);
        return WebSocketClient_IsClosed(client);
    }));
    EXPECT_FALSE(WebSocketClient_Send(client, "late", 4, true));
    Console_Settings().overlayLogHook = nullptr;
    // The close is said as a lost connection, and the late send is noted.
    EXPECT_NE(console.find("Socket(7) - Lost connection to 127.0.0.1\nAttempted to send packet on closed WebSocket\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("Connection closed"), std::string::npos) << console;
    // What the peer thread wrote is read once it has ended.
    peer.Join();
    EXPECT_EQ(request.rfind("GET /game?room=1 HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.find("Sec-WebSocket-Version: 13\r\n"), std::string::npos);
    EXPECT_NE(request.find("User-Agent: Dravon\r\n"), std::string::npos);
    EXPECT_NE(request.find("Sec-WebSocket-Protocol: game\r\n"), std::string::npos);
    ASSERT_EQ(seen.size(), 3u);
    for (const Frame& f : seen) EXPECT_TRUE(f.masked && f.fin);
    // Each frame has its own mask.
    EXPECT_NE(std::memcmp(seen[0].mask, seen[1].mask, 4), 0);
    EXPECT_EQ(seen[1].payload, big);
    EXPECT_EQ(pong, "are you there");
    EXPECT_EQ(closeReply.opcode, 8);
    EXPECT_EQ(closeReply.payload, std::string("\x03\xe8", 2));
    WebSocketClient_Destroy(client);
}

TEST(WebSocketClient, ConnectFailures)
{
    static std::string console;
    struct Case {
        const char* name;
        std::string reply;
        const char* said;
    };
    const Case cases[] = {
        {"404 with a body, then closed", "HTTP/1.1 404 Not Found\r\n\r\nno\nroute\n",
         "Socket(7): Bad HTTP response code from server (404)\nSocket(7): no\nSocket(7): route\n"},
        {"wrong accept",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
         "Socket(7): WebSocket upgrade failed (wrong 'Sec-WebSocket-Accept')\n"},
        {"closed before answering", "", "Socket(7): WebSocket connection failed\n"},
    };
    for (const Case& c : cases) {
        console.clear();
        Console_Settings().overlayLogHook = [](const char* text) { console += text; };
        PeerServer peer;
        peer.Serve([&](PeerConn& conn) {
            std::string request;
            if (conn.AcceptUpgrade(&request, false) && !c.reply.empty()) conn.WriteAll(c.reply);
        });
        WebSocketClient* client = Connect(peer.Port());
        EXPECT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) != 0; })) << c.name;
        EXPECT_EQ(WebSocketClient_PollConnect(client, 0), 2) << c.name;
        EXPECT_FALSE(WebSocketClient_Send(client, "x", 1, true)) << c.name;
        WebSocketClient_Destroy(client);
        peer.Join();
        Console_Settings().overlayLogHook = nullptr;
        EXPECT_NE(console.find(c.said), std::string::npos) << c.name << ": " << console;
    }
}

// A refused upgrade fails only once its body is read: the body that comes
// after the head still reaches the console, ended by its Content-Length.
TEST(WebSocketClient, ARefusalFailsOnceItsBodyIsRead)
{
    static std::string console;
    console.clear();
    Console_Settings().overlayLogHook = [](const char* text) { console += text; };
    std::atomic<bool> gate{false}, done{false};
    PeerServer peer;
    peer.Serve([&](PeerConn& conn) {
        std::string request;
        if (!conn.AcceptUpgrade(&request, false)) return;
        conn.WriteAll("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nno\n");
        while (!gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The connection stays open: the length alone ends the body.
        conn.WriteAll("route\n");
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    WebSocketClient* client = Connect(peer.Port());
    const std::string refused = "Socket(7): Bad HTTP response code from server (404)\n";
    EXPECT_TRUE(Until([&] {
        EXPECT_EQ(WebSocketClient_PollConnect(client, 0), 0);
        return console.find(refused) != std::string::npos;
    }));
    // The head is in, the body is not whole: still pending.
    EXPECT_EQ(WebSocketClient_PollConnect(client, 0), 0);
    EXPECT_EQ(console.find("Socket(7): no\n"), std::string::npos);
    gate = true;
    EXPECT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) != 0; }));
    EXPECT_EQ(WebSocketClient_PollConnect(client, 0), 2);
    done = true;
    WebSocketClient_Destroy(client);
    peer.Join();
    Console_Settings().overlayLogHook = nullptr;
    EXPECT_NE(console.find(refused + "Socket(7): no\nSocket(7): route\n"), std::string::npos) << console;
}

TEST(WebSocketClient, SilentServerTimesOutOnTheVirtualClock)
{
    PeerServer peer;
    peer.Serve([&](PeerConn& c) {
        std::string request;
        c.AcceptUpgrade(&request, false);
        c.SeesEndOfStream();
    });
    WebSocketClient* client = Connect(peer.Port(), "", 1000000);
    // Connected and upgrading, within the 4000 ms.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(WebSocketClient_PollConnect(client, 1000000 + 3999000), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(WebSocketClient_PollConnect(client, 1000000 + 4000001), 2);
    WebSocketClient_Destroy(client);
    peer.Join();
}

TEST(WebSocketClient, ProtocolFaultsAndLostConnections)
{
    // A masked frame from the server: the client closes with 1002.
    {
        PeerServer peer;
        Frame close;
        peer.Serve([&](PeerConn& c) {
            std::string request;
            if (!c.AcceptUpgrade(&request)) return;
            const uint8_t mask[4] = {1, 2, 3, 4};
            c.SendFrame(1, "masked", true, mask);
            c.ReadFrame(&close);
        });
        WebSocketClient* client = Connect(peer.Port());
        ASSERT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) == 1; }));
        Message m;
        EXPECT_FALSE(Next(client, &m));
        EXPECT_TRUE(WebSocketClient_IsClosed(client));
        peer.Join();
        EXPECT_EQ(close.opcode, 8);
        EXPECT_EQ(close.payload, std::string("\x03\xea", 2));
        WebSocketClient_Destroy(client);
    }
    // End of stream without a close frame: closed at once, sends fail.
    {
        PeerServer peer;
        peer.Serve([&](PeerConn& c) {
            std::string request;
            c.AcceptUpgrade(&request);
        });
        WebSocketClient* client = Connect(peer.Port());
        ASSERT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) == 1; }));
        peer.Join();
        Message m;
        EXPECT_FALSE(Next(client, &m));
        EXPECT_FALSE(WebSocketClient_Send(client, "x", 1, true));
        WebSocketClient_Destroy(client);
    }
    // Destroying an open client ends the connection without a close frame.
    {
        PeerServer peer;
        bool sawFrame = true, sawEnd = false;
        peer.Serve([&](PeerConn& c) {
            std::string request;
            if (!c.AcceptUpgrade(&request)) return;
            Frame close;
            sawFrame = c.ReadFrame(&close);
            sawEnd = true;
        });
        WebSocketClient* client = Connect(peer.Port());
        ASSERT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) == 1; }));
        WebSocketClient_Destroy(client);
        peer.Join();
        EXPECT_TRUE(sawEnd);
        EXPECT_FALSE(sawFrame);
    }
}

// Invalid UTF-8 in a text message from the server: the client closes with
// 1007, whether the message came whole or in fragments.
TEST(WebSocketClient, InvalidUtf8TextClosesWith1007)
{
    for (bool fragmented : {false, true}) {
        PeerServer peer;
        Frame close;
        peer.Serve([&](PeerConn& c) {
            std::string request;
            if (!c.AcceptUpgrade(&request)) return;
            c.SendFrame(1, "valid \xc3\xa9", true);
            if (fragmented) {
                // A sequence split between fragments is fine; a cut one is not.
                c.SendFrame(1, "\xc3", false);
                c.SendFrame(0, "\xa9 and \xe2\x82", false);
                c.SendFrame(0, "", true);
            } else {
                c.SendFrame(1, "\xc3\x28", true);
            }
            c.ReadFrame(&close);
        });
        WebSocketClient* client = Connect(peer.Port());
        ASSERT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) == 1; }));
        Message m;
        ASSERT_TRUE(Next(client, &m));
        EXPECT_EQ(m.bytes, "valid \xc3\xa9");
        EXPECT_FALSE(Next(client, &m));
        EXPECT_TRUE(WebSocketClient_IsClosed(client));
        peer.Join();
        EXPECT_EQ(close.opcode, 8) << fragmented;
        EXPECT_EQ(close.payload, std::string("\x03\xef", 2)) << fragmented;
        WebSocketClient_Destroy(client);
    }
}

// A server that floods pings and never reads: the client's answers do not
// pile up (a new ping replaces an unsent pong), and each receive pass reads
// no more than its cap, counted in bytes taken from the socket.
TEST(WebSocketClient, APingFloodGrowsNothingAndAPassStaysWithinItsCap)
{
    constexpr int kPings = 100000;
    const std::string payload(125, 'p');
    constexpr size_t kFrameBytes = 2 + 125;
    std::atomic<bool> release{false};
    PeerServer peer;
    peer.Serve([&](PeerConn& c) {
        std::string request;
        if (!c.AcceptUpgrade(&request)) return;
        std::string flood;
        for (int i = 0; i < 1000; ++i) flood += std::string("\x89\x7d", 2) + payload;
        for (int i = 0; i < kPings / 1000; ++i) c.WriteAll(flood);
        // Never reads the pongs; holds the connection until the test ends.
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    WebSocketUrl url;
    ASSERT_TRUE(WebSocket_ParseURL(("ws://127.0.0.1:" + std::to_string(peer.Port())).c_str(), false, &url));
    WebSocketClientLimits limits;
    limits.readCap = 16384;
    WebSocketClient* client = WebSocketClient_Create(1, url, "", limits, 0);
    ASSERT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) == 1; }));
    const uint64_t total = uint64_t(kPings) * kFrameBytes;
    size_t largestQueue = 0;
    // Passes until the whole flood is read (or the connection fails); a
    // pass that finds nothing waits for the socket to have more.
    while (client->bytesRead < total && !WebSocketClient_IsClosed(client)) {
        const uint64_t before = client->bytesRead;
        WebSocketClient_BeginPass(client);
        const uint8_t* b;
        size_t n;
        bool t;
        while (WebSocketClient_Receive(client, &b, &n, &t)) {
        }
        ASSERT_LE(client->bytesRead - before, limits.readCap);
        largestQueue = std::max(largestQueue, client->out.size() - client->outBegin);
        if (client->bytesRead == before) {
            pollfd readable{client->fd, POLLIN, 0};
            poll(&readable, 1, 1000);
        }
    }
    EXPECT_EQ(client->bytesRead, total);
    EXPECT_FALSE(WebSocketClient_IsClosed(client));
    // At most the pong being written and the one waiting behind it.
    EXPECT_LE(largestQueue, 2 * (6 + 4 + 125u));
    EXPECT_LE(client->pendingPong.size(), 125u);
    release = true;
    WebSocketClient_Destroy(client);
    peer.Join();
}

// A peer that never reads: sends fill the queue up to its cap, then the
// connection fails instead of growing, once.
TEST(WebSocketClient, TheOutgoingQueueHasACap)
{
    std::atomic<bool> release{false};
    PeerServer peer;
    peer.Serve([&](PeerConn& c) {
        std::string request;
        if (!c.AcceptUpgrade(&request)) return;
        int small = 4096;
        setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    WebSocketUrl url;
    ASSERT_TRUE(WebSocket_ParseURL(("ws://127.0.0.1:" + std::to_string(peer.Port())).c_str(), false, &url));
    WebSocketClientLimits limits;
    limits.maxQueued = 256 * 1024;
    WebSocketClient* client = WebSocketClient_Create(1, url, "", limits, 0);
    ASSERT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) == 1; }));
    int small = 4096;
    setsockopt(client->fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::string message(4096, 'm');
    int sent = 0;
    while (sent < 100000 && WebSocketClient_Send(client, message.data(), message.size(), false)) {
        ++sent;
        ASSERT_LE(client->out.size() - client->outBegin, limits.maxQueued);
    }
    EXPECT_LT(sent, 100000);
    EXPECT_TRUE(WebSocketClient_IsClosed(client));
    EXPECT_TRUE(WebSocketClient_TakeOverflow(client));
    EXPECT_FALSE(WebSocketClient_TakeOverflow(client));
    EXPECT_FALSE(WebSocketClient_Send(client, "x", 1, true));
    release = true;
    WebSocketClient_Destroy(client);
    peer.Join();
}

}  // namespace
