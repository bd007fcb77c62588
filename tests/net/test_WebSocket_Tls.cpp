// Secure WebSockets against the TLS peer: a certificate authority and a
// server certificate made when the fixture starts, the engine trusting the
// authority through its certificate-file setting. The peer must be
// verified: an authority the client does not trust, a certificate for
// another name and an expired one all fail the connect.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/Network.h"
#include "net/Network_Event.h"
#include "net/Network_Socket.h"
#include "net/WebSocket_Client.h"
#include "peer/Peer.h"

namespace {

using Frame = PeerConn::Frame;

template <class F>
bool Until(F done)
{
    for (int i = 0; i < 60000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

WebSocketClient* Connect(const std::string& url, const std::string& caFile, int64_t now = 0)
{
    WebSocketUrl parsed;
    EXPECT_TRUE(WebSocket_ParseURL(url.c_str(), false, &parsed));
    WebSocketClientLimits limits;
    limits.caFile = caFile;
    return WebSocketClient_Create(3, parsed, "", limits, now);
}

std::string Url(const char* host, int port)
{
    return "wss://" + std::string(host) + ":" + std::to_string(port) + "/play";
}

bool Next(WebSocketClient* c, std::string* bytes, bool* text)
{
    return Until([&] {
        const uint8_t* b;
        size_t n;
        WebSocketClient_BeginPass(c);
        if (!WebSocketClient_Receive(c, &b, &n, text)) return WebSocketClient_IsClosed(c);
        bytes->assign(reinterpret_cast<const char*>(b), n);
        return true;
    }) && !WebSocketClient_IsClosed(c);
}

TEST(WebSocketTls, EchoOverVerifiedTls)
{
    struct Case {
        const char* host;
        // What the peer saw by SNI: an address is never sent as a name.
        const char* serverName;
    };
    for (const Case& row : {Case{"127.0.0.1", ""}, Case{"localhost", "localhost"}}) {
        PeerTls tls;
        PeerServer peer;
        std::string request, serverName;
        Frame close;
        bool sawClose = true;
        peer.ServeTls(tls, [&](PeerConn& c) {
            serverName = c.serverName;
            if (!c.AcceptUpgrade(&request)) return;
            for (int i = 0; i < 2; ++i) {
                Frame f;
                if (!c.ReadFrame(&f)) return;
                c.SendFrame(f.opcode, f.payload);
            }
            sawClose = c.ReadFrame(&close);
        });
        WebSocketClient* client = Connect(Url(row.host, peer.Port()), tls.CaFile());
        ASSERT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) != 0; })) << row.host;
        ASSERT_EQ(WebSocketClient_PollConnect(client, 0), 1) << row.host;
        // Large enough that TLS writes and reads take it in many pieces.
        std::string big(300000, 0);
        for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31 + 7);
        ASSERT_TRUE(WebSocketClient_Send(client, "{\"type\":\"hello\"}", 16, true));
        ASSERT_TRUE(WebSocketClient_Send(client, big.data(), big.size(), false));
        std::string got;
        bool text = false;
        ASSERT_TRUE(Next(client, &got, &text));
        EXPECT_EQ(got, "{\"type\":\"hello\"}");
        EXPECT_TRUE(text);
        ASSERT_TRUE(Next(client, &got, &text));
        EXPECT_EQ(got, big);
        EXPECT_FALSE(text);
        WebSocketClient_Destroy(client);
        peer.Join();
        EXPECT_FALSE(peer.TlsFailed());
        EXPECT_EQ(serverName, row.serverName);
        EXPECT_NE(request.find("Host: " + std::string(row.host) + ":" + std::to_string(peer.Port()) + "\r\n"),
                  std::string::npos);
        // Destroyed: the connection ends without a close frame.
        EXPECT_FALSE(sawClose);
    }
}

TEST(WebSocketTls, PeersThatDoNotVerifyAreRefused)
{
    struct Case {
        const char* name;
        PeerTlsOptions options;
        bool trustAuthority;
    };
    const Case cases[] = {
        {"authority not trusted", {}, false},
        {"certificate for another name", {"DNS:game.example,IP:10.1.2.3", 30}, true},
        {"expired certificate", {"IP:127.0.0.1", -1}, true},
    };
    for (const Case& row : cases) {
        PeerTls tls(row.options);
        PeerServer peer;
        bool upgraded = false;
        peer.ServeTls(tls, [&](PeerConn& c) {
            std::string request;
            upgraded = c.AcceptUpgrade(&request);
        });
        WebSocketClient* client = Connect(Url("127.0.0.1", peer.Port()), row.trustAuthority ? tls.CaFile() : "");
        ASSERT_TRUE(Until([&] { return WebSocketClient_PollConnect(client, 0) != 0; })) << row.name;
        EXPECT_EQ(WebSocketClient_PollConnect(client, 0), 2) << row.name;
        EXPECT_FALSE(WebSocketClient_Send(client, "x", 1, true)) << row.name;
        WebSocketClient_Destroy(client);
        peer.Join();
        EXPECT_TRUE(peer.TlsFailed()) << row.name;
        EXPECT_FALSE(upgraded) << row.name;
    }
}

// The connect time-out covers TCP, TLS and the upgrade together: a peer
// that accepts and never answers the client's hello.
TEST(WebSocketTls, SilentPeerTimesOutDuringTheHandshake)
{
    PeerServer peer;
    peer.Serve([](PeerConn& c) {
        std::string byte;
        while (c.ReadExact(1, &byte)) {
        }
    });
    WebSocketClient* client = Connect(Url("127.0.0.1", peer.Port()), "", 1000000);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(WebSocketClient_PollConnect(client, 1000000 + 3999000), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(WebSocketClient_PollConnect(client, 1000000 + 4000001), 2);
    WebSocketClient_Destroy(client);
    peer.Join();
}

// The game's path through the socket table: a kind 7 socket connected with
// the raw asynchronous connect, a type 4 result, a JSON text sent and the
// answer as a type 3 text event; after the server went away a send gives -1.
std::vector<NetworkEvent> g_events;
std::vector<std::string> g_data;

void Keep(const NetworkEvent& e)
{
    g_events.push_back(e);
    g_data.emplace_back(reinterpret_cast<const char*>(e.bytes), e.size);
}

TEST(WebSocketTls, GameConnectSendAndReceiveThroughTheTable)
{
    PeerTls tls;
    PeerServer peer;
    peer.ServeTls(tls, [&](PeerConn& c) {
        std::string request;
        if (!c.AcceptUpgrade(&request)) return;
        Frame f;
        if (c.ReadFrame(&f)) c.SendFrame(1, "{\"reply\":" + f.payload + "}");
    });
    g_events.clear();
    g_data.clear();
    Network_SetEventPoster(Keep);
    Network_Settings().tlsCaFile = tls.CaFile();
    Network_Settings().connectTimeoutMs = 4000;
    int s = Network_CreateSocket(7);
    ASSERT_GE(s, 0);
    // A ws URL on a wss socket is upgraded; the port argument replaces 80.
    ASSERT_EQ(Network_Connect(s, "ws://127.0.0.1/", peer.Port(), true, false, true), 0);
    ASSERT_TRUE(Until([&] {
        Network_Process();
        return !g_events.empty();
    }));
    ASSERT_EQ(g_events[0].type, NetworkEvent_ConnectResult);
    EXPECT_TRUE(g_events[0].succeeded);
    ASSERT_EQ(Network_SendRaw(s, "{\"n\":1}", 7, 2), 7);
    ASSERT_TRUE(Until([&] {
        Network_Process();
        return g_events.size() > 1;
    }));
    EXPECT_EQ(g_events[1].type, NetworkEvent_Data);
    EXPECT_EQ(g_events[1].messageType, 2);
    EXPECT_EQ(g_data[1], "{\"reply\":{\"n\":1}}");
    peer.Join();
    // The peer ended the connection without a close frame.
    EXPECT_TRUE(Until([&] {
        Network_Process();
        return Network_SendRaw(s, "x", 1, 2) < 0;
    }));
    Network_Shutdown();
    Network_SetEventPoster(nullptr);
    Network_Settings() = NetworkSettings{};
}

}  // namespace
