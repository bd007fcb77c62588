// The socket table through its own entry points: entries and ids, the game's
// path (a raw WebSocket connect, sends and data events) and framed TCP with
// the engine handshake, against the scripted peer.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/Console.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "net/Network.h"
#include "net/Network_Event.h"
#include "net/Network_Packet.h"
#include "net/Network_Socket.h"
#include "net/WebSocket_Client.h"
#include "peer/Peer.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

namespace {

struct Seen {
    NetworkEventType type;
    int id;
    std::string ip;
    int port;
    std::string bytes;
    int messageType;
    bool succeeded;
};

std::vector<Seen> g_events;
// The events' count, for the peer's thread.
std::atomic<size_t> g_eventCount{0};

void Capture(const NetworkEvent& e)
{
    ++g_eventCount;
    g_events.push_back({e.type, e.id, e.ip, e.port, std::string(reinterpret_cast<const char*>(e.bytes), e.size),
                        e.messageType, e.succeeded});
}

struct NetworkTable : ::testing::Test {
    void SetUp() override
    {
        g_events.clear();
        g_eventCount = 0;
        Network_SetEventPoster(Capture);
        Network_Settings() = NetworkSettings{};
        Network_Settings().connectTimeoutMs = 4000;
    }
    void TearDown() override
    {
        Network_Shutdown();
        Network_SetEventPoster(nullptr);
    }
    // Runs the pass until `count` events arrived (a minute at most: only a
    // fault waits that long).
    bool Pump(size_t count, int64_t offset = 0)
    {
        for (int i = 0; i < 60000 && g_events.size() < count; ++i) {
            Network_ProcessAt(Timing_Time() + offset);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return g_events.size() >= count;
    }
};

TEST_F(NetworkTable, EntriesAndIds)
{
    for (int i = 0; i < Network_MaxSockets; ++i) ASSERT_EQ(Network_CreateSocket(0), i);
    EXPECT_EQ(Network_CreateSocket(0), -1);
    Network_FreeSocketByIndex(700);
    Network_FreeSocketByIndex(5);
    EXPECT_EQ(Network_CreateSocket(6), 5);
    EXPECT_EQ(Network_CreateSocket(6), 700);
    for (int bad : {-1, 1024, 1 << 30}) {
        EXPECT_EQ(Network_Get(bad), nullptr);
        EXPECT_EQ(Network_SendRaw(bad, "x", 1, 0), -1);
        EXPECT_EQ(Network_Connect(bad, "127.0.0.1", 1, true, false, true), -1);
        Network_FreeSocketByIndex(bad);
    }
    // Datagram kinds 4 and 5 get UDP sockets.
    Network_FreeSocketByIndex(9);
    ASSERT_EQ(Network_CreateSocket(4), 9);
    EXPECT_GE(Network_Get(9)->fd, 0);
}

// A TCP socket made with a port holds that port from the start (a second one
// on it fails and frees its entry) and connects from it.
TEST_F(NetworkTable, ATcpSocketWithAPortIsBoundToIt)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size), 0);
    const int serverPort = ntohs(a.sin_port);

    // A free port for the client: the system picks one, which is let go.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in p{};
    p.sin_family = AF_INET;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&p), sizeof p), 0);
    size = sizeof p;
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&p), &size), 0);
    const int clientPort = ntohs(p.sin_port);
    close(probe);

    const int s = Network_CreateSocketBound(0, clientPort);
    ASSERT_GE(s, 0);
    EXPECT_GE(Network_Get(s)->fd, 0);
    EXPECT_EQ(Network_CreateSocketBound(0, clientPort), -1);
    EXPECT_EQ(Network_Get(s + 1), nullptr);

    EXPECT_GE(Network_Connect(s, "127.0.0.1", serverPort, true, false, false), 0);
    sockaddr_in peer{};
    size = sizeof peer;
    const int accepted = accept(listener, reinterpret_cast<sockaddr*>(&peer), &size);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(ntohs(peer.sin_port), clientPort);
    close(accepted);
    close(listener);
}

// A WebSocket URL that does not parse raises at the connect builtins,
// which fail with -1; nothing connects. A full table raises at the
// creators.
TEST_F(NetworkTable, ABadWebSocketUrlAndAFullTableRaise)
{
    Function_Clear();
    Function_Network_Init();
    Error_State() = ErrorState{};
    Error_State().headless = true;
    const auto call = [](const char* name, std::vector<RValue> args) {
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        std::vector<RValue*> pointers;
        for (RValue& a : args) pointers.push_back(&a);
        RValue result = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, result, int(args.size()), index, pointers.data());
        for (RValue& a : args) RValue_ReleaseRefs(&a);
        return result.Kind() == VALUE_REAL ? result.val : -999;
    };
    const auto real = [](double d) {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        return v;
    };
    const auto text = [](const char* t) {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, t);
        return v;
    };
    const int s = int(call("network_create_socket", {real(6)}));
    ASSERT_GE(s, 0);
    for (const char* name : {"network_connect_raw", "network_connect_raw_async", "network_connect"}) {
        Error_State() = ErrorState{};
        Error_State().headless = true;
        EXPECT_EQ(call(name, {real(s), text("http://example.com"), real(0)}), -1) << name;
        EXPECT_NE(std::string(Error_LastText()).find("Invalid WebSocket URL 'http://example.com'"), std::string::npos)
            << name;
    }
    EXPECT_EQ(Network_Get(s)->phase, NetSocket_Idle);
    // A server's client limit and kind: 1014 clients is the most.
    struct Limit {
        int kind;
        int limit;
        const char* error;
    };
    const Limit limits[] = {
        {0, 1014, nullptr},
        {0, 1015, "Maximum number of clients for server must be less than 1014 on this platform"},
        {0, 0, "Maximum number of clients for server cannot be less than 1"},
        {2, 4, "Error: Bluetooth not yet implemented"},
        {7, 4, "Error: WSS not yet implemented"},
    };
    for (const Limit& l : limits) {
        Error_State() = ErrorState{};
        Error_State().headless = true;
        const int server = int(call("network_create_server_raw", {real(l.kind), real(0), real(l.limit)}));
        if (!l.error) {
            EXPECT_GE(server, 0) << l.limit;
            Network_FreeSocketByIndex(server);
            continue;
        }
        EXPECT_EQ(server, -1) << l.error;
        EXPECT_NE(std::string(Error_LastText()).find(l.error), std::string::npos) << l.error;
    }
    // A full table raises at every creator.
    while (Network_CreateSocket(0) >= 0) {
    }
    for (const bool ext : {false, true}) {
        const char* name = ext ? "network_create_socket_ext" : "network_create_socket";
        Error_State() = ErrorState{};
        Error_State().headless = true;
        EXPECT_EQ(ext ? call(name, {real(1), real(0)}) : call(name, {real(1)}), -1) << name;
        EXPECT_NE(std::string(Error_LastText()).find("Cannot allocate any more sockets"), std::string::npos) << name;
    }
    // The server creators say it in their own words.
    for (const char* name : {"network_create_server", "network_create_server_raw"}) {
        Error_State() = ErrorState{};
        Error_State().headless = true;
        EXPECT_EQ(call(name, {real(0), real(0), real(4)}), -1) << name;
        EXPECT_NE(std::string(Error_LastText()).find("Cannot allocate anymore sockets"), std::string::npos) << name;
    }
    Error_State() = ErrorState{};
    Function_Clear();
}

// The connect builtins given an id that holds no socket (negative, free, or
// a server's) raise "Illegal socket index" and give their default result:
// 0 from network_connect, -1 from the others.
TEST_F(NetworkTable, ConnectsToAnIdWithoutASocketRaise)
{
    Function_Clear();
    Function_Network_Init();
    const int server = Network_CreateServer(0, 0, 4, true);
    ASSERT_GE(server, 0);
    struct Row {
        const char* name;
        double result;
    };
    const Row rows[] = {
        {"network_connect", 0},
        {"network_connect_raw", -1},
        {"network_connect_async", -1},
        {"network_connect_raw_async", -1},
    };
    for (const Row& row : rows)
        for (const int id : {-1, server + 1, server}) {
            Error_State() = ErrorState{};
            Error_State().headless = true;
            int index = -1;
            ASSERT_TRUE(Function_Find(row.name, &index)) << row.name;
            RValue args[3] = {RValue_Undefined(), RValue_Undefined(), RValue_Undefined()};
            args[0].InitReal(id);
            RValue_SetString(&args[1], "127.0.0.1");
            args[2].InitReal(Network_ServerPort(server));
            RValue* pointers[3] = {&args[0], &args[1], &args[2]};
            RValue result = RValue_Undefined();
            Builtin_Call(nullptr, nullptr, result, 3, index, pointers);
            for (RValue& a : args) RValue_ReleaseRefs(&a);
            ASSERT_EQ(result.Kind(), VALUE_REAL) << row.name;
            EXPECT_EQ(result.val, row.result) << row.name << " " << id;
            EXPECT_NE(std::string(Error_LastText()).find("Illegal socket index"), std::string::npos)
                << row.name << " " << id;
        }
    Error_State() = ErrorState{};
    Function_Clear();
}

// A TCP socket connected by name reports its peer by the dotted IPv4
// address, in its connect result and in its data events.
TEST_F(NetworkTable, APeerNamedByHostIsReportedByItsDottedAddress)
{
    const int server = Network_CreateServer(0, 0, 4, true);
    ASSERT_GE(server, 0);
    const int port = Network_ServerPort(server);
    const int blocking = Network_CreateSocket(0);
    ASSERT_EQ(Network_Connect(blocking, "localhost", port, true, false, false), 0);
    const int async = Network_CreateSocket(0);
    ASSERT_EQ(Network_Connect(async, "localhost", port, true, false, true), 0);
    // The server's two connects and the asynchronous connect's result.
    ASSERT_TRUE(Pump(3));
    const Seen* result = nullptr;
    for (const Seen& e : g_events)
        if (e.type == NetworkEvent_ConnectResult) result = &e;
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->id, async);
    EXPECT_TRUE(result->succeeded);
    EXPECT_EQ(result->ip, "127.0.0.1");
    EXPECT_EQ(result->port, port);
    ASSERT_EQ(Network_ServerClientCount(server), 2);
    for (int n = 0; n < 2; ++n) ASSERT_EQ(Network_SendRaw(Network_ServerClient(server, n), "hi", 2, 0), 2);
    ASSERT_TRUE(Pump(5));
    int data = 0;
    for (const Seen& e : g_events)
        if (e.type == NetworkEvent_Data) {
            ++data;
            EXPECT_TRUE(e.id == blocking || e.id == async) << e.id;
            EXPECT_EQ(e.ip, "127.0.0.1") << e.id;
            EXPECT_EQ(e.port, port) << e.id;
        }
    EXPECT_EQ(data, 2);
}

// A blocking connect keeps this program's servers answering while it waits:
// a WebSocket server here upgrades the client (and, framed, runs the
// handshake) inside the connect.
TEST_F(NetworkTable, ABlockingConnectToAServerOfThisProgram)
{
    for (const bool raw : {true, false}) {
        const int server = Network_CreateServer(6, 0, 4, raw);
        ASSERT_GE(server, 0);
        const int s = Network_CreateSocket(6);
        const std::string url = "ws://127.0.0.1:" + std::to_string(Network_ServerPort(server)) + "/";
        EXPECT_EQ(Network_Connect(s, url.c_str(), 0, raw, !raw, false), 0) << raw;
        EXPECT_EQ(Network_Get(s)->phase, NetSocket_Connected) << raw;
        EXPECT_EQ(Network_ServerClientCount(server), 1) << raw;
        Network_FreeSocketByIndex(s);
        Network_FreeSocketByIndex(server);
    }
}

TEST_F(NetworkTable, TheGamesWebSocketPath)
{
    PeerServer peer;
    std::string request;
    peer.Serve([&](PeerConn& c) {
        if (!c.AcceptUpgrade(&request)) return;
        for (int i = 0; i < 2; ++i) {
            PeerConn::Frame f;
            if (!c.ReadFrame(&f)) return;
            c.SendFrame(f.opcode, "echo:" + f.payload);
        }
        c.SendFrame(8, std::string("\x03\xe8", 2));
        PeerConn::Frame f;
        c.ReadFrame(&f);
    });
    int s = Network_CreateSocket(6);
    Network_SetProtocol(s, "game");
    ASSERT_EQ(Network_Connect(s, ("ws://127.0.0.1:" + std::to_string(peer.Port()) + "/").c_str(), 0, true, false,
                              true),
              0);
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(g_events[0].type, NetworkEvent_ConnectResult);
    EXPECT_TRUE(g_events[0].succeeded);
    EXPECT_EQ(g_events[0].ip, "");
    EXPECT_EQ(g_events[0].port, 0);
    EXPECT_EQ(Network_SendRaw(s, "{\"a\":1}", 7, 2), 7);
    EXPECT_EQ(Network_SendRaw(s, "\x01\x02", 2, 1), 2);
    ASSERT_TRUE(Pump(3));
    EXPECT_EQ(g_events[1].type, NetworkEvent_Data);
    EXPECT_EQ(g_events[1].bytes, "echo:{\"a\":1}");
    EXPECT_EQ(g_events[1].messageType, 2);
    EXPECT_EQ(g_events[2].bytes, "echo:\x01\x02");
    // The server closed: no event, the next send fails.
    peer.Join();
    EXPECT_NE(request.find("Sec-WebSocket-Protocol: game"), std::string::npos);
    for (int i = 0; i < 20; ++i) Network_ProcessAt(Timing_Time());
    EXPECT_EQ(g_events.size(), 3u);
    EXPECT_EQ(Network_SendRaw(s, "x", 1, 2), -1);
}

TEST_F(NetworkTable, FramedTcpWithTheHandshake)
{
    PeerServer peer;
    bool replied = false;
    peer.Serve([&](PeerConn& c) {
        c.WriteAll(NetworkHandshake_Greeting, NetworkHandshake_GreetingSize);
        std::string reply;
        if (!c.ReadExact(16, &reply)) return;
        replied = NetworkHandshake_IsReply(reinterpret_cast<const uint8_t*>(reply.data()), 16);
        uint8_t accept[12];
        NetworkHandshake_WriteAccept(accept);
        c.WriteAll(accept, 12);
        // One and a half packets, then the rest; then what the client sent.
        std::vector<uint8_t> packets;
        NetworkPacket_Append(packets, "one", 3);
        NetworkPacket_Append(packets, "", 0);
        NetworkPacket_Append(packets, "three", 5);
        c.WriteAll(packets.data(), 20);
        // The rest once the client has read the first piece (its first
        // packet came out of it).
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (g_eventCount < 2 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        c.WriteAll(packets.data() + 20, packets.size() - 20);
        std::string sent;
        if (c.ReadExact(17, &sent)) c.WriteAll(sent);
    });
    int s = Network_CreateSocket(0);
    ASSERT_EQ(Network_Connect(s, "127.0.0.1", peer.Port(), false, true, true), 0);
    ASSERT_TRUE(Pump(4));
    EXPECT_TRUE(g_events[0].succeeded);
    EXPECT_EQ(g_events[1].bytes, "one");
    EXPECT_EQ(g_events[2].bytes, "");
    EXPECT_EQ(g_events[3].bytes, "three");
    EXPECT_EQ(Network_SendPacket(s, "hello", 5), 17);
    ASSERT_TRUE(Pump(5));
    EXPECT_EQ(g_events[4].bytes, "hello");
    EXPECT_EQ(g_events[4].ip, "127.0.0.1");
    peer.Join();
    EXPECT_TRUE(replied);
}

TEST_F(NetworkTable, HandshakeFailures)
{
    struct Case {
        const char* name;
        std::string greeting;
        bool silentAfterReply;
    };
    const Case cases[] = {
        {"wrong greeting text", "DV:Roradi-Connecx" + std::string(1, '\0'), false},
        {"refusal", "DV:BYE", false},
        {"silence after the reply", std::string(NetworkHandshake_Greeting, NetworkHandshake_GreetingSize), true},
        {"silence", "", false},
    };
    for (const Case& c : cases) {
        g_events.clear();
        PeerServer peer;
        peer.Serve([&](PeerConn& conn) {
            if (!c.greeting.empty()) conn.WriteAll(c.greeting);
            if (c.greeting == "DV:BYE") return;
            std::string reply;
            if (c.silentAfterReply) conn.ReadExact(16, &reply);
            conn.SeesEndOfStream();
        });
        int s = Network_CreateSocket(0);
        ASSERT_EQ(Network_Connect(s, "127.0.0.1", peer.Port(), false, true, true), 0) << c.name;
        // Silence ends at the time-out, on the virtual clock.
        bool silent = c.greeting.empty() || c.silentAfterReply;
        if (silent) {
            for (int i = 0; i < 30; ++i) {
                Network_ProcessAt(Timing_Time());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(g_events.empty()) << c.name;
        }
        ASSERT_TRUE(Pump(1, silent ? 4001000 : 0)) << c.name;
        EXPECT_EQ(g_events[0].type, NetworkEvent_ConnectResult) << c.name;
        EXPECT_FALSE(g_events[0].succeeded) << c.name;
        Network_FreeSocketByIndex(s);
        peer.Join();
    }
}

}  // namespace

namespace {

std::string g_console;

struct ConsoleLines {
    ConsoleLines()
    {
        g_console.clear();
        Console_Settings().overlayLogHook = [](const char* text) { g_console += text; };
    }
    ~ConsoleLines() { Console_Settings().overlayLogHook = nullptr; }
    bool Has(const std::string& text) const { return g_console.find(text) != std::string::npos; }
};

}  // namespace

// What a connect writes to the debug console, blocking and not, and the
// dump of every received message under network debugging.
TEST_F(NetworkTable, ConnectTextsAndReceivedDumps)
{
    ConsoleLines console;
    // Linger asked of a TCP socket that has no system socket yet.
    EXPECT_EQ(Network_SetLinger(Network_CreateSocket(0)), -1);
    EXPECT_TRUE(console.Has("): Could not set socket option\n"));
    g_console.clear();
    const int server = Network_CreateServer(0, 0, 4, true);
    ASSERT_GE(server, 0);
    const int port = Network_ServerPort(server);
    // network_connect_raw on TCP connects directly: none of the connect
    // wrapper's lines.
    const int blocking = Network_CreateSocket(0);
    ASSERT_EQ(Network_Connect(blocking, "127.0.0.1", port, true, false, false), 0);
    EXPECT_FALSE(console.Has("Synchronous connection completed"));
    const int async = Network_CreateSocket(0);
    ASSERT_EQ(Network_Connect(async, "127.0.0.1", port, true, false, true), 0);
    EXPECT_TRUE(console.Has("ConnectWrap with g_network_async_connect setting handshake state to 0 " +
                            std::to_string(async) + "\n"));
    // A port held by a socket that does not listen refuses connects: the
    // wrapper says so, a direct connect only gives the reason.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof bound;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&bound), size), 0);
    getsockname(holder, reinterpret_cast<sockaddr*>(&bound), &size);
    const int refused = Network_CreateSocket(0);
    g_console.clear();
    EXPECT_EQ(Network_Connect(refused, "127.0.0.1", ntohs(bound.sin_port), true, false, false), -1);
    EXPECT_TRUE(console.Has("Socket error connecting\n"));
    EXPECT_FALSE(console.Has("Socket ConnectWrap failed"));
    EXPECT_EQ(Network_Connect(refused, "127.0.0.1", ntohs(bound.sin_port), false, true, false), -1);
    EXPECT_TRUE(console.Has("Socket ConnectWrap failed error:-1\n"));
    // A blocking WebSocket connect names the host it waits for.
    const int ws = Network_CreateSocket(6);
    const std::string url = "ws://127.0.0.1:" + std::to_string(ntohs(bound.sin_port)) + "/";
    EXPECT_EQ(Network_Connect(ws, url.c_str(), 0, true, false, false), -1);
    const std::string name = "Socket(" + std::to_string(ws) + "): ";
    EXPECT_TRUE(console.Has(name + "Waiting for synchronous connection to 127.0.0.1 to complete...\n" + name +
                            "WebSocket connection failed\n"))
        << g_console;
    Network_FreeSocketByIndex(ws);
    close(holder);

    // The server's two connects and the asynchronous connect's result.
    ASSERT_TRUE(Pump(3));
    Network_Settings().debug = true;
    g_console.clear();
    ASSERT_EQ(Network_SendRaw(blocking, "hi!", 3, 0), 3);
    ASSERT_TRUE(Pump(4));
    EXPECT_EQ(g_events.back().bytes, "hi!");
    EXPECT_EQ(g_console, "RCV : 00000000 ::  68 69 21\t h i .\n");
    // A packet sent is dumped too, without its header.
    g_console.clear();
    ASSERT_EQ(Network_SendPacket(blocking, "hi!", 3), 15);
    EXPECT_EQ(g_console, "WRI : 00000000 ::  68 69 21\t h i .\n");
    Network_Settings().debug = false;
    // A waiting network_connect to a server of this program: the server
    // answers the handshake while the connect waits.
    const int framedServer = Network_CreateServer(0, 0, 4, false);
    ASSERT_GE(framedServer, 0);
    const int framed = Network_CreateSocket(0);
    ASSERT_EQ(Network_Connect(framed, "127.0.0.1", Network_ServerPort(framedServer), false, true, false), 0);
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(framed) + "): Synchronous connection completed\n"));
    const std::string seventeen = "0123456789abcdef~";
    EXPECT_EQ(Network_HexDump(reinterpret_cast<const uint8_t*>(seventeen.data()), seventeen.size()),
              "00000000 ::  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66\t 0 1 2 3 4 5 6 7 8 9 a b c d e f\n"
              "00000010 ::  7e\t .\n");
}

// A framed WebSocket socket: a message that holds no packet is dropped with
// a note; a packet in the next message arrives as usual.
TEST_F(NetworkTable, AFramedWebSocketDropsAMessageWithoutAPacket)
{
    ConsoleLines console;
    PeerServer peer;
    peer.Serve([&](PeerConn& c) {
        std::string request;
        if (!c.AcceptUpgrade(&request)) return;
        std::vector<uint8_t> packet;
        NetworkPacket_Append(packet, "ok", 2);
        c.SendFrame(1, "no packet here");
        c.SendFrame(2, std::string(packet.begin(), packet.end()));
        PeerConn::Frame f;
        c.ReadFrame(&f);
    });
    const int s = Network_CreateSocket(6);
    ASSERT_EQ(Network_Connect(s, ("ws://127.0.0.1:" + std::to_string(peer.Port()) + "/").c_str(), 0, false, false,
                              true),
              0);
    ASSERT_TRUE(Pump(2));
    EXPECT_EQ(g_events[1].type, NetworkEvent_Data);
    EXPECT_EQ(g_events[1].bytes, "ok");
    EXPECT_EQ(g_events[1].messageType, 1);
    EXPECT_TRUE(console.Has("Got a WebSocket message, but UnpackDVS() didn't like it, dropping!\n"));
    Network_FreeSocketByIndex(s);
    peer.Join();
}

namespace {

// The client handshake takes one step a pass: the pass in which the
// connection completes only starts it, even with the greeting already
// there (here it comes in the same write as the upgrade's answer); the
// acceptance is reported on the console before the connect result.
TEST_F(NetworkTable, TheHandshakeTakesOneStepAPass)
{
    ConsoleLines console;
    PeerServer peer;
    peer.Serve([&](PeerConn& c) {
        std::string request;
        if (!c.AcceptUpgrade(&request, false)) return;
        const std::string name = "Sec-WebSocket-Key: ";
        const size_t at = request.find(name);
        if (at == std::string::npos) return;
        const std::string key = request.substr(at + name.size(), request.find("\r\n", at) - at - name.size());
        std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " +
                             Peer_AcceptValue(key) + "\r\n\r\n";
        answer += char(0x82);
        answer += char(NetworkHandshake_GreetingSize);
        answer.append(NetworkHandshake_Greeting, NetworkHandshake_GreetingSize);
        if (!c.WriteAll(answer)) return;
        PeerConn::Frame reply;
        if (!c.ReadFrame(&reply) || reply.payload.size() != 16) return;
        uint8_t accept[12];
        NetworkHandshake_WriteAccept(accept);
        c.SendFrame(2, std::string(reinterpret_cast<const char*>(accept), 12));
        PeerConn::Frame close;
        c.ReadFrame(&close);
    });
    const int s = Network_CreateSocket(6);
    ASSERT_EQ(Network_Connect(s, ("ws://127.0.0.1:" + std::to_string(peer.Port()) + "/").c_str(), 0, false, true,
                              true),
              0);
    const std::string id = std::to_string(s);
    const std::string started = "Starting DVS handshake for socket(" + id + ")";
    const std::string stepOne = "Socket(" + id + "): Handshake step 1 completed.\n";
    for (int i = 0; i < 60000 && !console.Has(started); ++i) {
        Network_ProcessAt(Timing_Time());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(console.Has(started));
    EXPECT_FALSE(console.Has(stepOne));
    ASSERT_TRUE(Pump(1));
    EXPECT_TRUE(g_events[0].succeeded);
    EXPECT_TRUE(console.Has(stepOne));
    EXPECT_TRUE(console.Has("ProcessDVSHandshakeData2 returning true " + id + "\nSocket(" + id +
                            "): Handshake completed.\n"));
    Network_FreeSocketByIndex(s);
    peer.Join();
}

}  // namespace

namespace {

// A raw TCP socket hands out everything that waits in one pass as one data
// event, however large (up to the read cap).
TEST_F(NetworkTable, ARawStreamDeliversWhatWaitsAsOneMessage)
{
    const std::string blob = [] {
        std::string b(96 * 1024, '\0');
        for (size_t i = 0; i < b.size(); ++i) b[i] = char('a' + i % 26);
        return b;
    }();
    PeerServer peer;
    peer.Serve([&](PeerConn& c) {
        c.WriteAll(blob);
        c.SeesEndOfStream();
    });
    const int s = Network_CreateSocket(0);
    ASSERT_EQ(Network_Connect(s, "127.0.0.1", peer.Port(), true, false, false), 0);
    // Every byte in the socket's queue before the pass reads it.
    int waiting = 0;
    for (int i = 0; i < 60000 && waiting < int(blob.size()); ++i) {
        ioctl(Network_Get(s)->fd, FIONREAD, &waiting);
        if (waiting < int(blob.size())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(waiting, int(blob.size()));
    Network_ProcessAt(Timing_Time());
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].bytes, blob);
    Network_FreeSocketByIndex(s);
    peer.Join();
}

}  // namespace

// A wss socket given a ws URL says so and goes secure, port 80 (the
// default) becoming 443; a port argument replaces the URL's.
TEST_F(NetworkTable, AWssSocketUpgradesAnInsecureUrl)
{
    ConsoleLines console;
    struct Row {
        const char* url;
        int port;
        int used;
    };
    for (const Row& row : {Row{"ws://127.0.0.1/", 0, 443}, Row{"ws://127.0.0.1:80/a", 0, 443},
                           Row{"ws://127.0.0.1:8080/", 0, 8080}, Row{"ws://127.0.0.1/", 9000, 9000}}) {
        g_console.clear();
        const int s = Network_CreateSocket(7);
        ASSERT_EQ(Network_Connect(s, row.url, row.port, true, false, true), 0) << row.url;
        EXPECT_TRUE(console.Has("Socket type is eSocketType_wss, but URL (" + std::string(row.url) +
                                ") is insecure - upgrading to wss://\n"))
            << row.url;
        ASSERT_NE(Network_Get(s)->ws, nullptr);
        EXPECT_TRUE(Network_Get(s)->ws->url.secure) << row.url;
        EXPECT_EQ(Network_Get(s)->ws->url.port, row.used) << row.url;
        Network_FreeSocketByIndex(s);
    }
}
