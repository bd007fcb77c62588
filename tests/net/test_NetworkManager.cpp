// The live-wallpaper link against a scripted host: keep-alives on the
// virtual clock, messages reassembled however the host cuts them, what each
// message asks of the configuration, refusals, and an oversized length
// that drops the link until the next keep-alive reconnects it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/Console.h"
#include "host/Error.h"
#include "net/NetworkManager.h"
#include "peer/Peer.h"
#include "script/Object_Semantics.h"
#include "script/Object_Table.h"
#include "script/RValue.h"
#include "script/VXObjectBase.h"

namespace {

std::vector<std::string> g_calls;

void Apply(const RValue* value)
{
    std::string call = "apply";
    if (VXObjectBase* o = RValue_AsObject(value)) {
        RValue speed = RValue_Undefined();
        JS_GetOwnProperty(o, &speed, "speed");
        call += ":" + std::to_string(int(speed.AsReal()));
        RValue_Release(&speed);
    }
    g_calls.push_back(call);
}
void Reset() { g_calls.push_back("reset"); }
void SendDefinition() { g_calls.push_back("definition"); }
void SendConfig()
{
    g_calls.push_back("config");
    NetworkManager_Send("{\"speed\":3}", 11);
}

std::string Message(const std::string& text)
{
    uint32_t n = uint32_t(text.size());
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + text;
}

const std::string kPing = Message("{\"type\": \"ping\"}");

struct WallpaperLink : ::testing::Test {
    void SetUp() override
    {
        g_calls.clear();
        WallpaperConfigHooks hooks;
        hooks.apply = Apply;
        hooks.reset = Reset;
        hooks.sendDefinition = SendDefinition;
        hooks.sendConfig = SendConfig;
        NetworkManager_SetConfigHooks(hooks);
    }
    void TearDown() override
    {
        NetworkManager_Shutdown();
        NetworkManager_SetConfigHooks({});
        Error_State() = ErrorState{};
        GCObjectTable_FreeAll();
    }
    // Runs the link at `now` until `done` holds (about three seconds).
    static bool Pump(int64_t now, const std::atomic<bool>& done)
    {
        for (int i = 0; i < 60000 && !done; ++i) {
            NetworkManager_ProcessAt(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done;
    }
};

TEST_F(WallpaperLink, MessagesKeepAlivesAndReconnect)
{
    PeerServer host;
    std::atomic<bool> done{false};
    std::string keepAlive, config, afterPing, end;
    host.Serve([&](PeerConn& c) {
        c.ReadExact(kPing.size(), &keepAlive);
        // Two messages in one write, one a byte at a time, a ping from the
        // host and an update without a value.
        c.WriteAll(Message("{\"type\":\"config_update\",\"value\":{\"speed\":2}}") +
                   Message("{\"type\":\"config_reset\"}"));
        std::string cut = Message("{\"value\":{\"speed\":5},\"type\":\"connected\"}");
        for (char b : cut) {
            c.WriteAll(&b, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        c.WriteAll(Message("{\"type\":\"ping\"}") + Message("{\"type\":\"config_update\"}") +
                   Message("{\"type\":\"unknown\",\"value\":1}"));
        // The configuration the "connected" message asked for.
        c.ReadExact(Message("{\"speed\":3}").size(), &config);
        // A length past the cap drops the link.
        c.WriteAll(std::string("\x71\x11\x01\x00", 4) + "{}");
        c.SeesEndOfStream();
        done = true;
    });
    NetworkManager_StartAt("127.0.0.1", host.Port());
    ASSERT_TRUE(NetworkManager_Active());
    ASSERT_TRUE(Pump(1000, done));
    host.Join();
    EXPECT_EQ(keepAlive, kPing);
    EXPECT_EQ(config, Message("{\"speed\":3}"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"apply:2", "reset", "apply:5", "definition", "config"}));
    EXPECT_FALSE(NetworkManager_Connected());
    EXPECT_EQ(NetworkManager_Send("x", 1), -1);

    // Within the 10 s no keep-alive, so no reconnect; at 10 s both.
    for (int i = 0; i < 20; ++i) NetworkManager_ProcessAt(1000 + NetworkManager_KeepAliveMicros - 1);
    EXPECT_FALSE(NetworkManager_Connected());
    done = false;
    // The host holds the new link open until it has been looked at: closed
    // at once, a pass could see its end first.
    std::atomic<bool> seen{false};
    host.Serve([&](PeerConn& c) {
        c.ReadExact(kPing.size(), &afterPing);
        done = true;
        while (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const bool pinged = Pump(1000 + NetworkManager_KeepAliveMicros, done);
    const bool connected = NetworkManager_Connected();
    seen = true;
    host.Join();
    ASSERT_TRUE(pinged);
    EXPECT_EQ(afterPing, kPing);
    EXPECT_TRUE(connected);
    // Longer than the cap is refused, not cut.
    EXPECT_EQ(NetworkManager_Send(std::string(NetworkManager_MaxMessage + 1, 'x').data(), NetworkManager_MaxMessage + 1),
              -1);
}

// A failed write says the write's result, not the system's error number.
TEST_F(WallpaperLink, AFailedSendSaysTheWritesResult)
{
    static std::string console;
    console.clear();
    Console_Settings().overlayLogHook = [](const char* text) { console += text; };
    PeerServer host;
    std::atomic<bool> pinged{false}, stopped{false};
    host.Serve([&](PeerConn& c) {
        std::string ping;
        c.ReadExact(kPing.size(), &ping);
        pinged = true;
        // The link is cut only once the game has stopped reading it: a read
        // that saw the reset first would drop the link before the write.
        while (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Closed with a reset: the next write fails.
        linger hard{1, 0};
        setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(c.fd);
        c.fd = -1;
    });
    NetworkManager_StartAt("127.0.0.1", host.Port());
    for (int i = 0; i < 60000 && !pinged; ++i) {
        NetworkManager_ProcessAt(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool sawPing = pinged;
    stopped = true;
    host.Join();
    ASSERT_TRUE(sawPing);
    EXPECT_EQ(NetworkManager_Send("x", 1), -1);
    Console_Settings().overlayLogHook = nullptr;
    EXPECT_NE(console.find("Error sending packet. Error code: -1!\n"), std::string::npos) << console;
    EXPECT_FALSE(NetworkManager_Connected());
}

TEST_F(WallpaperLink, NoHostRetriesAtTheNextKeepAlive)
{
    int port;
    {
        PeerServer gone;
        port = gone.Port();
    }
    NetworkManager_StartAt("127.0.0.1", port);
    for (int i = 0; i < 20; ++i) NetworkManager_ProcessAt(5);
    EXPECT_FALSE(NetworkManager_Connected());
    EXPECT_TRUE(g_calls.empty());
}

TEST(WallpaperStream, CutsAndCaps)
{
    WallpaperStream s;
    std::string text;
    std::string two = Message("{\"a\":1}") + Message("");
    for (char b : two) WallpaperStream_Feed(&s, reinterpret_cast<const uint8_t*>(&b), 1);
    ASSERT_EQ(WallpaperStream_Next(&s, &text), WallpaperStream_Message);
    EXPECT_EQ(text, "{\"a\":1}");
    ASSERT_EQ(WallpaperStream_Next(&s, &text), WallpaperStream_Message);
    EXPECT_EQ(text, "");
    EXPECT_EQ(WallpaperStream_Next(&s, &text), WallpaperStream_Waiting);
    // Exactly the cap is a message; one more is refused before its bytes.
    std::string full = Message(std::string(NetworkManager_MaxMessage, 'z'));
    WallpaperStream_Feed(&s, reinterpret_cast<const uint8_t*>(full.data()), full.size());
    ASSERT_EQ(WallpaperStream_Next(&s, &text), WallpaperStream_Message);
    EXPECT_EQ(text.size(), NetworkManager_MaxMessage);
    const uint8_t over[4] = {0x01, 0x00, 0x01, 0x00};
    WallpaperStream_Feed(&s, over, 4);
    EXPECT_EQ(WallpaperStream_Next(&s, &text), WallpaperStream_TooLong);
    WallpaperStream huge;
    const uint8_t max[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    WallpaperStream_Feed(&huge, max, 4);
    EXPECT_EQ(WallpaperStream_Next(&huge, &text), WallpaperStream_TooLong);
}

TEST_F(WallpaperLink, MessagesThatAreNotObjectsRaise)
{
    Error_State().suppressed = true;
    for (const char* text : {"{\"type\":", "[1,2]", "\"connected\"", "7"}) {
        Error_State().errorOccurred = false;
        NetworkManager_HandleMessage(text);
        EXPECT_TRUE(Error_State().errorOccurred) << text;
    }
    Error_State().errorOccurred = false;
    NetworkManager_HandleMessage("{\"type\":7,\"value\":{}}");
    EXPECT_FALSE(Error_State().errorOccurred);
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
