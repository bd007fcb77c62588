// Host names resolved on a job worker: WebSocket connects hand getaddrinfo
// to the workers and go on from the networking pass, and a socket destroyed
// while its name is being resolved lets go of the ticket. A TCP connect
// resolves its name in the call, waiting or not: one that does not resolve
// fails the call with -1 and posts nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/Job_Manager.h"
#include "host/Timing.h"
#include "net/Network.h"
#include "net/Network_Event.h"
#include "net/Network_Socket.h"
#include "net/Socket_Resolve.h"
#include "peer/Peer.h"

namespace {

std::vector<NetworkEvent> g_events;

void Capture(const NetworkEvent& e)
{
    g_events.push_back(e);
}

struct ResolveOnWorkers : ::testing::Test {
    void SetUp() override
    {
        JobManager::Init(2);
        JobManager::StartWorkers();
        g_events.clear();
        Network_SetEventPoster(Capture);
        Network_Settings() = NetworkSettings{};
        Network_Settings().connectTimeoutMs = 4000;
    }
    void TearDown() override
    {
        Network_Shutdown();
        Network_SetEventPoster(nullptr);
        JobManager::Shutdown();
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

TEST_F(ResolveOnWorkers, TicketFromAWorker)
{
    SocketResolve* t = SocketResolve_Start("localhost", 80);
    for (int i = 0; i < 60000 && !SocketResolve_Done(t); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(SocketResolve_Done(t));
    EXPECT_NE(SocketResolve_Result(t), nullptr);
    SocketResolve_Release(t);
    // The worker lets go of its reference just after it marks the ticket
    // done: wait for that, not for a time.
    for (int i = 0; i < 60000 && SocketResolve_LiveCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(SocketResolve_LiveCount(), 0);
    // Let go before the worker finishes: the worker frees it.
    SocketResolve_Release(SocketResolve_Start("localhost", 81));
    for (int i = 0; i < 60000 && SocketResolve_LiveCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(SocketResolve_LiveCount(), 0);
}

TEST_F(ResolveOnWorkers, AsynchronousConnectsOfEveryKind)
{
    PeerServer tcp, ws;
    tcp.Serve([](PeerConn& c) { c.SeesEndOfStream(); });
    ws.Serve([](PeerConn& c) {
        std::string request;
        if (c.AcceptUpgrade(&request)) c.SeesEndOfStream();
    });
    int a = Network_CreateSocket(0);
    int b = Network_CreateSocket(6);
    int c = Network_CreateSocket(0);
    int d = Network_CreateSocket(6);
    ASSERT_EQ(Network_Connect(a, "localhost", tcp.Port(), true, false, true), 0);
    ASSERT_EQ(Network_Connect(b, ("ws://localhost:" + std::to_string(ws.Port()) + "/").c_str(), 0, true, false, true),
              0);
    EXPECT_EQ(Network_Connect(c, "", 80, true, false, true), -1);
    ASSERT_EQ(Network_Connect(d, "ws://localhost:9/", 0, true, false, true), 0);
    // Gone before its name was looked up: no event for it.
    Network_FreeSocketByIndex(d);
    ASSERT_TRUE(Pump(2));
    for (int i = 0; i < 60000 && SocketResolve_LiveCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(SocketResolve_LiveCount(), 0);
    for (int i = 0; i < 20; ++i) Network_ProcessAt(Timing_Time());
    ASSERT_EQ(g_events.size(), 2u);
    for (const NetworkEvent& e : g_events) {
        EXPECT_EQ(e.type, NetworkEvent_ConnectResult);
        EXPECT_TRUE(e.id == a || e.id == b) << e.id;
        EXPECT_TRUE(e.succeeded) << e.id;
    }
    Network_FreeSocketByIndex(a);
    Network_FreeSocketByIndex(b);
}

}  // namespace
