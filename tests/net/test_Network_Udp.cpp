// Datagrams through the table: a UDP server and client in both directions
// (framed and raw), reliable UDP between two table sockets, broadcasts
// inside an isolated network namespace, and the socket options and names:
// time-outs, linger, resolving, the error texts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/Console.h"
#include "host/Timing.h"
#include "net/Network.h"
#include "net/Network_Event.h"
#include "net/Network_Packet.h"
#include "net/Network_Socket.h"
#include "net/Socket_Posix.h"
#include "peer/Peer.h"

namespace {

struct Seen {
    NetworkEventType type;
    int id;
    std::string ip;
    int port;
    std::string bytes;
    bool succeeded;
};

std::vector<Seen> g_events;

void Capture(const NetworkEvent& e)
{
    g_events.push_back(
        {e.type, e.id, e.ip, e.port, std::string(reinterpret_cast<const char*>(e.bytes), e.size), e.succeeded});
}

struct NetworkUdp : ::testing::Test {
    void SetUp() override
    {
        g_events.clear();
        Network_SetEventPoster(Capture);
        Network_Settings() = NetworkSettings{};
    }
    void TearDown() override
    {
        Network_Shutdown();
        Network_SetEventPoster(nullptr);
    }
    bool Pump(size_t count)
    {
        for (int i = 0; i < 60000 && g_events.size() < count; ++i) {
            Network_ProcessAt(Timing_Time());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return g_events.size() >= count;
    }
};

TEST_F(NetworkUdp, ServerAndClientBothWays)
{
    for (bool raw : {false, true}) {
        g_events.clear();
        int server = Network_CreateServer(1, 0, 4, raw);
        ASSERT_GE(server, 0);
        int port = Network_ServerPort(server);
        int client = Network_CreateSocket(1);
        ASSERT_GE(client, 0);
        // Framed: the 12-byte header is stripped; a headerless datagram to
        // a framed server still arrives whole.
        ASSERT_GT(Network_SendUdp(client, "127.0.0.1", port, "ping", 4, !raw), 0);
        ASSERT_GT(Network_SendUdp(client, "localhost", port, "bare", 4, false), 0);
        ASSERT_TRUE(Pump(2)) << raw;
        EXPECT_EQ(g_events[0].type, NetworkEvent_Data);
        EXPECT_EQ(g_events[0].id, server);
        EXPECT_EQ(g_events[0].bytes, "ping");
        EXPECT_EQ(g_events[0].ip, "127.0.0.1");
        int clientPort = g_events[0].port;
        EXPECT_GT(clientPort, 0);
        EXPECT_EQ(g_events[1].bytes, "bare");
        // The server answers the sender from its listening socket.
        ASSERT_GT(Network_SendUdp(server, "127.0.0.1", clientPort, "pong", 4, !raw), 0);
        ASSERT_TRUE(Pump(3)) << raw;
        EXPECT_EQ(g_events[2].id, client);
        EXPECT_EQ(g_events[2].bytes, "pong");
        EXPECT_EQ(g_events[2].port, port);
        // A raw endpoint strips a valid header all the same.
        ASSERT_GT(Network_SendUdp(client, "127.0.0.1", port, "head", 4, true), 0);
        ASSERT_TRUE(Pump(4)) << raw;
        EXPECT_EQ(g_events[3].bytes, "head") << raw;
        Network_FreeSocketByIndex(client);
        Network_FreeSocketByIndex(server);
    }
}

// A plain UDP socket on a loopback port, with its port.
int OpenPeer(int* port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

int LocalPort(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

void SendFrom(int fd, int port, const void* bytes, size_t size)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    ASSERT_EQ(sendto(fd, bytes, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), ssize_t(size));
}

// Waits for one datagram on a plain socket; its bytes, empty when none came.
std::string ReceiveOn(int fd, int waitMs = 5000)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return std::string();
    char bytes[256];
    ssize_t got = recv(fd, bytes, sizeof bytes, 0);
    return got > 0 ? std::string(bytes, size_t(got)) : std::string();
}

// A UDP socket connects to its peer: only the peer's datagrams reach it,
// and a raw connect needs nothing more.
TEST_F(NetworkUdp, ARawConnectHearsOnlyItsPeer)
{
    int peerPort = 0, otherPort = 0;
    const int peer = OpenPeer(&peerPort);
    const int other = OpenPeer(&otherPort);
    ASSERT_GE(peer, 0);
    ASSERT_GE(other, 0);
    const int s = Network_CreateSocket(1);
    ASSERT_EQ(Network_Connect(s, "127.0.0.1", peerPort, true, false, false), 0);
    ASSERT_EQ(Network_SendRaw(s, "hello", 5, 0), 5);
    EXPECT_EQ(ReceiveOn(peer), "hello");
    const int port = LocalPort(Network_Get(s)->fd);
    SendFrom(other, port, "stranger", 8);
    SendFrom(peer, port, "peer", 4);
    ASSERT_TRUE(Pump(1));
    Network_ProcessAt(Timing_Time());
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].bytes, "peer");
    close(peer);
    close(other);
}

// A connect that is not raw runs the engine handshake over the datagrams:
// a peer that answers it completes the connect, one that stays silent fails
// it once the connect time-out has passed (a virtual clock drives both).
TEST_F(NetworkUdp, AFramedConnectRunsTheHandshake)
{
    Network_Settings().connectTimeoutMs = 100;
    for (bool answers : {true, false}) {
        g_events.clear();
        int peerPort = 0;
        const int peer = OpenPeer(&peerPort);
        ASSERT_GE(peer, 0);
        const int s = Network_CreateSocket(1);
        int64_t now = Timing_Time();
        ASSERT_EQ(Network_Connect(s, "127.0.0.1", peerPort, false, true, true), 0);
        Network_ProcessAt(now);  // connected: the handshake starts
        EXPECT_TRUE(g_events.empty()) << answers;
        const int port = LocalPort(Network_Get(s)->fd);
        if (answers) {
            SendFrom(peer, port, NetworkHandshake_Greeting, NetworkHandshake_GreetingSize);
            std::string reply;
            for (int i = 0; i < 5000 && reply.empty(); ++i) {
                Network_ProcessAt(now);
                reply = ReceiveOn(peer, 1);
            }
            EXPECT_TRUE(NetworkHandshake_IsReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
            uint8_t accept[NetworkHandshake_AcceptSize];
            NetworkHandshake_WriteAccept(accept);
            SendFrom(peer, port, accept, sizeof accept);
            for (int i = 0; i < 5000 && g_events.empty(); ++i) Network_ProcessAt(now);
        } else {
            Network_ProcessAt(now + 50 * 1000);
            EXPECT_TRUE(g_events.empty());
            Network_ProcessAt(now + 101 * 1000);
        }
        ASSERT_EQ(g_events.size(), 1u) << answers;
        EXPECT_EQ(g_events[0].type, NetworkEvent_ConnectResult);
        EXPECT_EQ(g_events[0].succeeded, answers);
        Network_FreeSocketByIndex(s);
        close(peer);
    }
}

TEST_F(NetworkUdp, ReliableBetweenTwoTableSockets)
{
    int a = Network_CreateSocketBound(1, 0);
    int b = Network_CreateSocket(1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    Network_SetReliable(a, true);
    Network_SetReliable(b, true);
    // Bound to port 0: the system chose one.
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    getsockname(Network_Get(a)->fd, reinterpret_cast<sockaddr*>(&bound), &size);
    int port = ntohs(bound.sin_port);
    for (const char* m : {"one", "two", "three"}) ASSERT_GE(Network_SendUdp(b, "127.0.0.1", port, m, strlen(m), true), 0);
    ASSERT_TRUE(Pump(3));
    EXPECT_EQ(g_events[0].bytes, "one");
    EXPECT_EQ(g_events[1].bytes, "two");
    EXPECT_EQ(g_events[2].bytes, "three");
    for (const Seen& e : g_events) EXPECT_EQ(e.id, a);
}

// A datagram the system refuses to send gives -2; a framed one that went
// counts its header.
TEST_F(NetworkUdp, SendResults)
{
    int udp = Network_CreateSocket(1);
    ASSERT_GE(udp, 0);
    // Broadcasting is off on the socket itself.
    EXPECT_EQ(Network_SendUdp(udp, "255.255.255.255", 9, "x", 1, false), -2);
    EXPECT_EQ(Network_SendUdp(udp, "255.255.255.255", 9, "x", 1, true), -2);
    EXPECT_EQ(Network_SendUdp(udp, "127.0.0.1", 9, "xy", 2, true), 14);
    EXPECT_EQ(Network_SendUdp(udp, "127.0.0.1", 9, "xy", 2, false), 2);
}

TEST_F(NetworkUdp, TimeoutsAndLinger)
{
    int udp = Network_CreateSocket(1);
    ASSERT_EQ(Network_SetTimeouts(udp, 1500, 2000), 0);
    timeval tv{};
    socklen_t size = sizeof tv;
    getsockopt(Network_Get(udp)->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &size);
    EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 1500);
    getsockopt(Network_Get(udp)->fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &size);
    EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 2000);
    // A stream socket has no system socket before it connects.
    int tcp = Network_CreateSocket(0);
    EXPECT_EQ(Network_SetTimeouts(tcp, 100, 100), -1);
    EXPECT_EQ(Network_SetLinger(tcp), -1);
    EXPECT_EQ(Network_SetTimeouts(1023, 100, 100), -1);
    // Linger with a zero time: destroying the socket resets the connection.
    PeerServer peer;
    int error = 0;
    peer.Serve([&](PeerConn& c) {
        pollfd p{c.fd, POLLIN, 0};
        poll(&p, 1, 5000);
        char byte;
        if (recv(c.fd, &byte, 1, 0) < 0) error = errno;
    });
    ASSERT_EQ(Network_Connect(tcp, "127.0.0.1", peer.Port(), true, false, false), 0);
    EXPECT_EQ(Network_SetLinger(tcp), 0);
    Network_FreeSocketByIndex(tcp);
    peer.Join();
    EXPECT_EQ(error, ECONNRESET);
}

TEST(SocketPosix, ResolveAndErrorTexts)
{
    struct Case {
        const char* name;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {"localhost", true, "127.0.0.1"},
        {"255.255.255.255", true, "255.255.255.255"},
        {"10.20.30.40", true, "10.20.30.40"},
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        char text[16] = "junk";
        EXPECT_EQ(SocketPosix_ResolveText(c.name, text), c.ok) << (c.name ? c.name : "null");
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_STREQ(SocketPosix_ErrorText(ECONNREFUSED), "Error (WSAECONNREFUSED): Connection refused.\n");
    EXPECT_STREQ(SocketPosix_ErrorText(EAGAIN), "Error (WSAEWOULDBLOCK): operation would block\n");
    EXPECT_STREQ(SocketPosix_ErrorText(EPROTONOSUPPORT), "Error (WSAEPROTONOSUPPORT): protocol not suppported\n");
    EXPECT_EQ(SocketPosix_ErrorText(ENOSPC), nullptr);
}

// Broadcasts leave the machine, so they are only sent inside a network
// namespace of their own (`unshare -rn`): this test runs the next one
// there, and is skipped where such namespaces cannot be made.
TEST(NetworkBroadcast, InAnIsolatedNamespace)
{
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0 || std::system("command -v ip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "network namespaces (unshare -rn) or ip are not available";
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string command = "NET_BROADCAST_NAMESPACE=1 unshare -rn " + std::string(self) +
                          " --gtest_filter=NetworkBroadcast.Rows >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NetworkBroadcast, Rows)
{
    if (!std::getenv("NET_BROADCAST_NAMESPACE")) GTEST_SKIP() << "runs inside the namespace of the test above";
    g_events.clear();
    Network_SetEventPoster(Capture);
    int server = Network_CreateServer(1, 0, 4, true);
    int client = Network_CreateSocket(1);
    ASSERT_GE(server, 0);
    int port = Network_ServerPort(server);
    // No network: the send fails.
    EXPECT_EQ(Network_SendBroadcast(client, port, "hello", 5), -2);
    ASSERT_EQ(std::system("ip link set lo up && ip route add 255.255.255.255/32 dev lo"), 0);
    EXPECT_EQ(Network_SendBroadcast(client, port, "hello", 5), 5);
    // A server broadcasts from its own socket too.
    EXPECT_EQ(Network_SendBroadcast(server, port, "again", 5), 5);
    for (int i = 0; i < 60000 && g_events.size() < 2; ++i) {
        Network_ProcessAt(Timing_Time());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].id, server);
    EXPECT_EQ(g_events[0].bytes, "hello");
    EXPECT_EQ(g_events[1].bytes, "again");
    Network_Shutdown();
    Network_SetEventPoster(nullptr);
}

}  // namespace

// A port another socket holds: the bind is tried again with address reuse,
// and both failures are told; a server there says it cannot bind.
TEST_F(NetworkUdp, BindingAHeldPortRetriesOnceWithReuse)
{
    static std::string console;
    console.clear();
    Console_Settings().overlayLogHook = [](const char* text) { console += text; };
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    socklen_t size = sizeof bound;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&bound), size), 0);
    getsockname(holder, reinterpret_cast<sockaddr*>(&bound), &size);
    const int port = ntohs(bound.sin_port);
    EXPECT_EQ(Network_CreateSocketBound(1, port), -1);
    char code[16];
    std::snprintf(code, sizeof code, "0x%8x", unsigned(EADDRINUSE));
    EXPECT_EQ(console, std::string("Error (") + code + "): Can't bind port\nSetting SO_REUSEADDR and retrying...Error (" +
                           code + "): Can't bind port even with SO_REUSEADDR\n");
    console.clear();
    EXPECT_EQ(Network_CreateServer(1, port, 4, false), -1);
    EXPECT_NE(console.find("cannot bind port "), std::string::npos);
    Console_Settings().overlayLogHook = nullptr;
    close(holder);
}
