// Servers against clients the test drives by hand: the WebSocket upgrade
// (in pieces, any case, refusals), frames from a client, the engine
// handshake on TCP and WebSocket, the client limit and disconnects.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/Console.h"
#include "host/Timing.h"
#include "net/Network.h"
#include "net/Network_Event.h"
#include "net/Network_Packet.h"
#include "net/Network_Socket.h"
#include "peer/Peer.h"

namespace {

struct Seen {
    NetworkEventType type;
    int id;
    int socket;
    std::string bytes;
    int messageType;
};

std::vector<Seen> g_seen;
std::atomic<size_t> g_seenCount{0};

void Capture(const NetworkEvent& e)
{
    ++g_seenCount;
    g_seen.push_back({e.type, e.id, e.socket, std::string(reinterpret_cast<const char*>(e.bytes), e.size),
                      e.messageType});
}

// Waits (on a loaded machine, a while: the minute is only there for a
// fault) until the condition holds.
template <class F>
bool WaitUntil(F done)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Runs the networking pass on its own thread while the test talks as the
// client. The table's entry points take its lock, so the test may ask it
// from its own thread meanwhile; events are posted by this thread alone
// until Stop.
struct Pass {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> passes{0};
    std::thread thread;
    Pass()
    {
        thread = std::thread([this] {
            while (!stop) {
                Network_ProcessAt(Timing_Time());
                passes.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    // Waits until the server has read everything the client wrote: the
    // server's system took every byte (the client's send queue is empty,
    // all acknowledged), then a whole pass ran, which reads all that waits.
    bool Taken(const PeerConn& c)
    {
        if (!WaitUntil([&] {
                int queued = -1;
                return ioctl(c.fd, SIOCOUTQ, &queued) == 0 && queued == 0;
            }))
            return false;
        const uint64_t seen = passes.load();
        return WaitUntil([&] { return passes.load() >= seen + 2; });
    }
    // Waits for the events the test expects, stops, and runs a last pass
    // that takes what arrived meanwhile.
    void Stop(size_t events)
    {
        WaitUntil([&] { return g_seenCount >= events; });
        stop = true;
        thread.join();
        Network_ProcessAt(Timing_Time());
    }
};

struct NetworkServer : ::testing::Test {
    void SetUp() override
    {
        g_seen.clear();
        g_seenCount = 0;
        Network_SetEventPoster(Capture);
        Network_Settings() = NetworkSettings{};
    }
    void TearDown() override
    {
        Network_Shutdown();
        Network_SetEventPoster(nullptr);
    }
};

std::string Masked(uint8_t opcode, const std::string& payload, bool fin = true)
{
    static const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
    std::string f;
    f += char((fin ? 0x80 : 0) | opcode);
    f += char(0x80 | payload.size());
    f.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < payload.size(); ++i) f += char(payload[i] ^ mask[i % 4]);
    return f;
}

const char* kKey = "dGhlIHNhbXBsZSBub25jZQ==";

std::string Request(const std::string& upgrade = "websocket", const std::string& version = "13")
{
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: " + upgrade +
           "\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: " + kKey +
           "\r\nSec-WebSocket-Version: " + version + "\r\n\r\n";
}

TEST_F(NetworkServer, WebSocketUpgradeFramesAndAProtocolFault)
{
    int server = Network_CreateServer(6, 0, 4, true);
    ASSERT_GE(server, 0);
    Pass pass;
    PeerConn c = Peer_Connect(Network_ServerPort(server));
    std::string request = Request();
    // The request in two pieces, the first frame right behind it.
    c.WriteAll(request.substr(0, 40));
    ASSERT_TRUE(pass.Taken(c));
    c.WriteAll(request.substr(40) + Masked(1, "one", false));
    std::string head;
    ASSERT_TRUE(c.ReadUntil("\r\n\r\n", &head));
    EXPECT_EQ(head.rfind("HTTP/1.1 101", 0), 0u);
    EXPECT_NE(head.find("Sec-WebSocket-Accept: " + Peer_AcceptValue(kKey) + "\r\n"), std::string::npos);
    c.WriteAll(Masked(0, " two", false) + Masked(9, "ping!") + Masked(0, " three", true));
    PeerConn::Frame pong;
    ASSERT_TRUE(c.ReadFrame(&pong));
    EXPECT_EQ(pong.opcode, 10);
    EXPECT_FALSE(pong.masked);
    EXPECT_EQ(pong.payload, "ping!");
    // The script answers the client; then the client breaks the protocol.
    int client = Network_ServerClient(server, 0);
    ASSERT_GE(client, 0);
    EXPECT_EQ(Network_SendRaw(client, "hi", 2, 2), 2);
    PeerConn::Frame hi;
    ASSERT_TRUE(c.ReadFrame(&hi));
    EXPECT_EQ(hi.opcode, 1);
    EXPECT_EQ(hi.payload, "hi");
    c.WriteAll(std::string("\x81\x01x", 3));
    PeerConn::Frame close;
    ASSERT_TRUE(c.ReadFrame(&close));
    EXPECT_EQ(close.opcode, 8);
    EXPECT_EQ(close.payload, std::string("\x03\xea", 2));
    EXPECT_TRUE(c.SeesEndOfStream());
    pass.Stop(3);
    ::close(c.fd);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].type, NetworkEvent_Connect);
    EXPECT_EQ(g_seen[0].id, server);
    EXPECT_EQ(g_seen[1].type, NetworkEvent_Data);
    EXPECT_EQ(g_seen[1].bytes, "one two three");
    EXPECT_EQ(g_seen[1].messageType, 2);
    EXPECT_EQ(g_seen[2].type, NetworkEvent_Disconnect);
    EXPECT_EQ(Network_ServerClientCount(server), 0);
}

TEST_F(NetworkServer, BadUpgradeRequestsAreRefusedWithoutEvents)
{
    struct Case {
        const char* name;
        std::string request;
        const char* reason;
    };
    const Case cases[] = {
        {"capital WebSocket", Request("WebSocket"), "'Upgrade' is not 'websocket'"},
        {"Upgrade h2c", Request("h2c"), "'Upgrade' is not 'websocket'"},
        {"no key", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
         "'Sec-WebSocket-Key' was not sent"},
        {"not HTTP", "\x16\x03\x01\x02\x00", "first packet isn't a HTTP request"},
    };
    static std::mutex consoleLock;
    static std::string console;
    console.clear();
    Console_Settings().overlayLogHook = [](const char* text) {
        std::lock_guard<std::mutex> hold(consoleLock);
        console += text;
    };
    int server = Network_CreateServer(6, 0, 4, true);
    Pass pass;
    for (const Case& k : cases) {
        PeerConn c = Peer_Connect(Network_ServerPort(server));
        c.WriteAll(k.request);
        // Refused without a reply: the connection just ends.
        EXPECT_TRUE(c.SeesEndOfStream()) << k.name;
        ::close(c.fd);
        std::lock_guard<std::mutex> hold(consoleLock);
        EXPECT_NE(console.find("WS handshake failed (" + std::string(k.reason) + ").\n"), std::string::npos) << k.name;
    }
    // A client that leaves before upgrading (once the server took it) gets
    // a disconnect alone.
    PeerConn c = Peer_Connect(Network_ServerPort(server));
    ASSERT_TRUE(WaitUntil([&] { return Network_ServerClientCount(server) == 1; }));
    ::close(c.fd);
    pass.Stop(1);
    Console_Settings().overlayLogHook = nullptr;
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].type, NetworkEvent_Disconnect);
    // Bytes that cannot begin a request are shown as they came.
    EXPECT_NE(console.find("WS handshake failed (first packet isn't a HTTP request).\nRequest data: 16"),
              std::string::npos);
}

TEST_F(NetworkServer, FramedTcpHandshakeLimitAndLogin)
{
    int server = Network_CreateServer(0, 0, 1, false);
    Pass pass;
    PeerConn first = Peer_Connect(Network_ServerPort(server));
    std::string greeting;
    ASSERT_TRUE(first.ReadExact(NetworkHandshake_GreetingSize, &greeting));
    EXPECT_EQ(greeting, std::string(NetworkHandshake_Greeting, NetworkHandshake_GreetingSize));
    // The limit is 1: the next client is refused.
    PeerConn second = Peer_Connect(Network_ServerPort(server));
    std::string bye;
    ASSERT_TRUE(second.ReadExact(6, &bye));
    EXPECT_EQ(bye, "DV:BYE");
    ::close(second.fd);
    // The reply in two pieces with a packet behind it.
    uint8_t reply[16];
    NetworkHandshake_WriteReply(reply);
    std::vector<uint8_t> packet;
    NetworkPacket_Append(packet, "data", 4);
    first.WriteAll(reply, 5);
    ASSERT_TRUE(pass.Taken(first));
    std::string rest(reinterpret_cast<char*>(reply) + 5, 11);
    rest.append(packet.begin(), packet.end());
    first.WriteAll(rest);
    std::string accept;
    ASSERT_TRUE(first.ReadExact(12, &accept));
    EXPECT_TRUE(NetworkHandshake_IsAccept(reinterpret_cast<const uint8_t*>(accept.data()), 12));
    ::close(first.fd);
    // Once the server saw it go, its slot is free again.
    ASSERT_TRUE(WaitUntil([&] { return Network_ServerClientCount(server) == 0; }));
    // Wrong words: no acceptance, no event.
    PeerConn third = Peer_Connect(Network_ServerPort(server));
    ASSERT_TRUE(third.ReadExact(NetworkHandshake_GreetingSize, &greeting));
    third.WriteAll(std::string(16, 'x'));
    EXPECT_TRUE(third.SeesEndOfStream());
    ::close(third.fd);
    pass.Stop(3);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].type, NetworkEvent_Connect);
    EXPECT_EQ(g_seen[1].type, NetworkEvent_Data);
    EXPECT_EQ(g_seen[1].bytes, "data");
    EXPECT_EQ(g_seen[2].type, NetworkEvent_Disconnect);
}

// A framed client whose greeting cannot be written (it reset the
// connection before the server took it) leaves without an event.
TEST_F(NetworkServer, AGreetingThatCannotGoSaysSendError)
{
    static std::string console;
    console.clear();
    Console_Settings().overlayLogHook = [](const char* text) { console += text; };
    int server = Network_CreateServer(0, 0, 4, false);
    ASSERT_GE(server, 0);
    PeerConn c = Peer_Connect(Network_ServerPort(server));
    linger hard{1, 0};
    setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(c.fd);
    c.fd = -1;
    // No pass thread: the pass below accepts the reset connection.
    Network_ProcessAt(Timing_Time());
    Network_ProcessAt(Timing_Time());
    Console_Settings().overlayLogHook = nullptr;
    EXPECT_NE(console.find("Connected: 127.0.0.1\nsend error"), std::string::npos) << console;
    EXPECT_EQ(console.find("Disconnected"), std::string::npos) << console;
    EXPECT_EQ(Network_ServerClientCount(server), 0);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(NetworkServer, FramedWebSocketHandshakeInFrames)
{
    int server = Network_CreateServer(6, 0, 4, false);
    Pass pass;
    PeerConn c = Peer_Connect(Network_ServerPort(server));
    c.WriteAll(Request());
    std::string head;
    ASSERT_TRUE(c.ReadUntil("\r\n\r\n", &head));
    PeerConn::Frame greeting;
    ASSERT_TRUE(c.ReadFrame(&greeting));
    EXPECT_EQ(greeting.opcode, 2);
    EXPECT_EQ(greeting.payload, std::string(NetworkHandshake_Greeting, NetworkHandshake_GreetingSize));
    uint8_t reply[16];
    NetworkHandshake_WriteReply(reply);
    c.WriteAll(Masked(2, std::string(reinterpret_cast<char*>(reply), 16)));
    PeerConn::Frame accept;
    ASSERT_TRUE(c.ReadFrame(&accept));
    EXPECT_TRUE(NetworkHandshake_IsAccept(reinterpret_cast<const uint8_t*>(accept.payload.data()), 12));
    std::vector<uint8_t> packet;
    NetworkPacket_Append(packet, "in a frame", 10);
    c.WriteAll(Masked(2, std::string(packet.begin(), packet.end())));
    ASSERT_TRUE(pass.Taken(c));
    c.WriteAll(Masked(8, std::string("\x03\xe8", 2)));
    PeerConn::Frame close;
    ASSERT_TRUE(c.ReadFrame(&close));
    EXPECT_EQ(close.opcode, 8);
    pass.Stop(3);
    ::close(c.fd);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].bytes, "in a frame");
    EXPECT_EQ(g_seen[1].messageType, 1);
    EXPECT_EQ(g_seen[2].type, NetworkEvent_Disconnect);
}

// Four clients that connect and never ask for the upgrade hold the four
// slots only until the deadline; then they are closed and a fifth gets in.
// The passes run here, on a virtual clock.
TEST_F(NetworkServer, SlowUpgradesLoseTheirSlotsAtTheDeadline)
{
    Network_Settings().upgradeDeadlineMs = 10000;
    const int server = Network_CreateServer(6, 0, 4, true);
    ASSERT_GE(server, 0);
    const int port = Network_ServerPort(server);
    const int64_t t0 = 5000000;
    std::vector<PeerConn> slow;
    for (int i = 0; i < 4; ++i) slow.push_back(Peer_Connect(port));
    for (int i = 0; i < 2000 && Network_ServerClientCount(server) < 4; ++i) {
        Network_ProcessAt(t0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Network_ServerClientCount(server), 4);
    // Nine seconds on, the slots are still held: a fifth is refused.
    PeerConn refused = Peer_Connect(port);
    std::string bye;
    for (int i = 0; i < 2000 && bye.empty(); ++i) {
        Network_ProcessAt(t0 + 9000000);
        if (refused.ReadExact(6, &bye)) break;
    }
    EXPECT_EQ(bye, "DV:BYE");
    ::close(refused.fd);
    EXPECT_EQ(Network_ServerClientCount(server), 4);
    // Past the deadline the four go, without events (they never connected).
    Network_ProcessAt(t0 + 10000001);
    EXPECT_EQ(Network_ServerClientCount(server), 0);
    for (PeerConn& c : slow) {
        EXPECT_TRUE(c.SeesEndOfStream());
        ::close(c.fd);
    }
    PeerConn good = Peer_Connect(port);
    for (int i = 0; i < 2000 && Network_ServerClientCount(server) < 1; ++i) {
        Network_ProcessAt(t0 + 10000002);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(good.WriteAll(Request()));
    std::string head;
    for (int i = 0; i < 2000 && head.empty(); ++i) {
        Network_ProcessAt(t0 + 10000003);
        if (good.ReadUntil("\r\n\r\n", &head)) break;
    }
    EXPECT_EQ(head.rfind("HTTP/1.1 101", 0), 0u) << head;
    ::close(good.fd);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].type, NetworkEvent_Connect);
}

// The listen backlog is the system's: a thousand clients complete their
// connects while nobody accepts.
TEST_F(NetworkServer, AThousandClientsConnectWhileNobodyAccepts)
{
    const int server = Network_CreateServer(0, 0, 1, true);
    ASSERT_GE(server, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(Network_ServerPort(server)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> fds;
    for (int i = 0; i < 1000; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const int r = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ASSERT_TRUE(r == 0 || errno == EINPROGRESS);
        fds.push_back({fd, POLLOUT, 0});
    }
    // Waits until every connect has finished, or a generous while.
    size_t connected = 0;
    for (int round = 0; round < 500 && connected < fds.size(); ++round) {
        poll(fds.data(), fds.size(), 10);
        connected = 0;
        for (const pollfd& p : fds) {
            int error = -1;
            socklen_t size = sizeof error;
            if ((p.revents & POLLOUT) && getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                ++connected;
        }
    }
    EXPECT_EQ(connected, fds.size());
    for (const pollfd& p : fds) ::close(p.fd);
}

// Invalid UTF-8 in a client's text message: closed with 1007.
TEST_F(NetworkServer, InvalidUtf8TextClosesWith1007)
{
    const int server = Network_CreateServer(6, 0, 4, true);
    Pass pass;
    PeerConn c = Peer_Connect(Network_ServerPort(server));
    c.WriteAll(Request());
    std::string head;
    ASSERT_TRUE(c.ReadUntil("\r\n\r\n", &head));
    c.WriteAll(Masked(1, "fine \xc3\xa9") + Masked(1, "\xed\xa0\x80"));
    PeerConn::Frame close;
    ASSERT_TRUE(c.ReadFrame(&close));
    EXPECT_EQ(close.opcode, 8);
    EXPECT_EQ(close.payload, std::string("\x03\xef", 2));
    EXPECT_TRUE(c.SeesEndOfStream());
    pass.Stop(3);
    ::close(c.fd);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].bytes, "fine \xc3\xa9");
    EXPECT_EQ(g_seen[2].type, NetworkEvent_Disconnect);
}

}  // namespace
