// The table's events as game code receives them: with the runner's hooks
// installed, the table's events arrive through the async hand-out as maps
// of kind 68 with their keys and values, and a data event's
// buffer lives for the event only.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "host/Timing.h"
#include "net/Network.h"
#include "net/Network_Event.h"
#include "net/Network_Socket.h"
#include "peer/Peer.h"
#include "run/Run_Hooks.h"
#include "script/IBuffer.h"
#include "script/RefString.h"

namespace {

// What one event looked like while it was being handed out. The contents are copied because the
// buffer is gone by the time the test compares them.
struct Handed {
    int32_t kind = 0;
    // Every key with its value: reals as integers, texts quoted.
    std::map<std::string, std::string> values;
    // Stays -1 for events without a "buffer" key, such as connects.
    int32_t buffer = -1;
    std::string bytes;  // the buffer's used bytes from its position
    bool bufferAlive = false;

    // The map is ordered, so the keys come out alphabetically, whatever order the event added them
    // in.
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const auto& [key, value] : values) keys.push_back(key);
        return keys;
    }
};

std::vector<Handed> g_handed;

void Record(int32_t kind, int32_t map)
{
    Handed h;
    h.kind = kind;
    CDS_Map* m = DsMap_GetByIndex(map);
    ASSERT_NE(m, nullptr);
    for (const RValue* key = m->FindFirst(); key; key = m->FindNext(key)) {
        const std::string name = key->str->text;
        const DsMapEntry* e = m->Find(key);
        if (e->value.Kind() == VALUE_STRING) {
            // The quotes keep a text apart from a number: the string 1 is stored with quotes
            // around it, the real 1.0 as a bare 1.
            h.values[name] = "\"" + std::string(e->value.str->text) + "\"";
        } else {
            EXPECT_EQ(e->value.Kind(), VALUE_REAL) << name;
            h.values[name] = std::to_string(int64_t(e->value.val));
            if (name == "buffer") h.buffer = int32_t(e->value.val);
        }
    }
    if (IBuffer* b = h.buffer >= 0 ? Buffer_Get(h.buffer) : nullptr) {
        h.bufferAlive = true;
        // Reads from the buffer's current position, not from its start, so a buffer handed out
        // with its position already moved would show up as missing bytes.
        h.bytes.assign(reinterpret_cast<const char*>(b->Data()) + b->Position(), size_t(b->BytesLeft()));
    }
    g_handed.push_back(h);
}

struct NetworkAsyncEvents : ::testing::Test {
    void SetUp() override
    {
        g_handed.clear();
        // Sets the route from the table's events to the async queue, so it has to run before a
        // test creates any socket.
        Run_InstallHooks();
        Network_Settings() = NetworkSettings{};
    }
    void TearDown() override
    {
        Network_Shutdown();
        // Drains events still queued after the shutdown into a callback that ignores them;
        // otherwise the next test would receive them.
        Async_HandOut([](int32_t, int32_t) {});
        Network_SetEventPoster(nullptr);
    }
    // Runs the pass and the hand-out until `count` events reached game code.
    bool Pump(size_t count)
    {
        // The count is the total since the test began, not a number of further events: Pump(2)
        // after Pump(1) waits for one more.
        for (int i = 0; i < 60000 && g_handed.size() < count; ++i) {
            Network_ProcessAt(Timing_Time());
            Async_HandOut(Record);
            if (g_handed.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return g_handed.size() >= count;
    }
};

TEST_F(NetworkAsyncEvents, ServerEventsReachGameCodeAsMaps)
{
    const int server = Network_CreateServer(0, 0, 4, true);
    ASSERT_GE(server, 0);
    const int port = Network_ServerPort(server);
    PeerConn peer = Peer_Connect(port);
    ASSERT_GE(peer.fd, 0);
    // The connect must have been processed before the server has a client to look up below.
    ASSERT_TRUE(Pump(1));
    const int client = Network_ServerClient(server, 0);
    ASSERT_GE(client, 0);
    // The length is given because the text holds a zero byte: 2 + 1 + 5 = 8 bytes.
    ASSERT_TRUE(peer.WriteAll(std::string("hi\0there", 8)));
    ASSERT_TRUE(Pump(2));
    close(peer.fd);
    ASSERT_TRUE(Pump(3));

    for (const Handed& h : g_handed) EXPECT_EQ(h.kind, 68);
    using Values = std::map<std::string, std::string>;
    const std::string ip = "\"127.0.0.1\"";
    // Type 1 is the connect, with the server as id and the new client as socket. The system picks
    // the peer's own port, so the expected entry borrows the value seen.
    EXPECT_EQ(g_handed[0].values, (Values{{"type", "1"},
                                          {"id", std::to_string(server)},
                                          {"socket", std::to_string(client)},
                                          {"port", std::to_string(port)},
                                          {"other_port", g_handed[0].values["other_port"]},
                                          {"ip", ip}}));

    // Data: a fresh buffer holding the message from position 0, alive
    // during the event and deleted after it; no message type off WebSocket.
    const Handed& data = g_handed[1];
    // Here the id is the client's socket, while the port is still the one the server listens on.
    EXPECT_EQ(data.values, (Values{{"type", "3"},
                                   {"id", std::to_string(client)},
                                   {"buffer", std::to_string(data.buffer)},
                                   {"size", "8"},
                                   {"ip", ip},
                                   {"port", std::to_string(port)}}));
    EXPECT_GE(data.buffer, 0);
    EXPECT_TRUE(data.bufferAlive);
    EXPECT_EQ(data.bytes, std::string("hi\0there", 8));
    EXPECT_EQ(Buffer_Get(data.buffer), nullptr);

    // A disconnect, type 2, has the same keys as a connect.
    EXPECT_EQ(g_handed[2].Keys(), g_handed[0].Keys());
    EXPECT_EQ(g_handed[2].values["type"], "2");
}

TEST_F(NetworkAsyncEvents, ConnectResultAndWebSocketData)
{
    PeerServer peer;
    peer.Serve([](PeerConn& c) {
        std::string request;
        if (!c.AcceptUpgrade(&request)) return;
        c.SendFrame(1, "text");
        c.SendFrame(2, std::string("\0\1", 2));
        PeerConn::Frame f;
        // Keeps the connection open until the engine's socket is freed; returning right after the
        // frames could add a disconnect among the events.
        c.ReadFrame(&f);
    });
    const int s = Network_CreateSocket(6);
    ASSERT_EQ(Network_Connect(s, ("ws://127.0.0.1:" + std::to_string(peer.Port()) + "/").c_str(), 0, true, false,
                              true),
              0);
    // The connect result comes first, then the two messages in the order they were sent.
    ASSERT_TRUE(Pump(3));
    using Values = std::map<std::string, std::string>;
    // Type 4 reports the connect's outcome; id and socket both name the connecting socket.
    EXPECT_EQ(g_handed[0].values, (Values{{"type", "4"},
                                          {"socket", std::to_string(s)},
                                          {"id", std::to_string(s)},
                                          {"succeeded", "1"},
                                          {"ip", "\"\""},
                                          {"port", "0"}}));
    EXPECT_EQ(g_handed[1].Keys(),
              (std::vector<std::string>{"buffer", "id", "ip", "message_type", "port", "size", "type"}));
    // Message types run opposite to the frame opcodes: text is opcode 1 but type 2, binary is
    // opcode 2 but type 1.
    EXPECT_EQ(g_handed[1].values["message_type"], "2");
    EXPECT_EQ(g_handed[1].bytes, "text");
    EXPECT_EQ(g_handed[2].values["size"], "2");
    EXPECT_EQ(g_handed[2].bytes, std::string("\0\1", 2));
    EXPECT_EQ(g_handed[2].values["message_type"], "1");
    EXPECT_TRUE(g_handed[2].bufferAlive);
    for (int i : {1, 2}) EXPECT_EQ(Buffer_Get(g_handed[i].buffer), nullptr);
    // Freed before the join, because the peer's thread is waiting in ReadFrame for this end to go.
    Network_FreeSocketByIndex(s);
    peer.Join();
}

}  // namespace
