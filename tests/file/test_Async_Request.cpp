// The asynchronous request record, posting and the hand-out, over a small
// map table of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "file/Async_Request.h"

namespace {

// Maps by index: key -> value text. Destroyed maps leave their index free.
std::map<int32_t, std::map<std::string, std::string>> g_maps;
// Only goes up within a test, so the index of a destroyed map is not handed out again.
int32_t g_nextMap = 0;
// One text per delivered event, such as "72:n=1;".
std::vector<std::string> g_events;
std::vector<int32_t> g_deletedBuffers;

// Routes the map service to g_maps, so a test can see which maps are still alive after a hand-out.
class AsyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_maps.clear();
        g_nextMap = 0;
        g_events.clear();
        g_deletedBuffers.clear();
        AsyncMapService& s = Async_MapService();
        s.create = [] {
            // Indexing alone creates the entry, so an empty map also counts as alive until
            // destroyed.
            g_maps[g_nextMap];
            return g_nextMap++;
        };
        s.destroy = [](int32_t map) { g_maps.erase(map); };
        s.addString = [](int32_t map, const char* key, const char* value) {
            // Without the count check, indexing would bring a destroyed map back. emplace keeps a
            // value already stored under the key.
            if (g_maps.count(map)) g_maps[map].emplace(key, value);
        };
        s.addReal = [](int32_t map, const char* key, double value) {
            if (g_maps.count(map)) g_maps[map].emplace(key, std::to_string(int(value)));
        };
        s.deleteBuffer = [](int32_t buffer) { g_deletedBuffers.push_back(buffer); };
    }
    void TearDown() override
    {
        // Pending records are dropped while the test's map service is still installed, because
        // records own maps.
        Async_ForgetPending();
        Async_MapService() = AsyncMapService{};
    }
    static int32_t MapWith(const char* key, const char* value)
    {
        const int32_t m = Async_MapService().create();
        g_maps[m][key] = value;
        return m;
    }
    static void Record(int32_t kind, int32_t map)
    {
        std::string text = std::to_string(kind) + ":";
        // std::map iterates in key order, so the expected texts list keys sorted, not in the order
        // added.
        for (const auto& [k, v] : g_maps[map]) text += k + "=" + v + ";";
        g_events.push_back(text);
    }
};

TEST_F(AsyncTest, PostedEventsArriveInOrderAndTheirMapsGo)
{
    // The counter is shared by the whole process, so the test reads its start value and does not
    // assume zero.
    const int32_t before = *Async_RequestIdCounter();
    const int32_t a = MapWith("n", "1");
    const int32_t b = MapWith("n", "2");
    HTTP_REQ_CONTEXT* first = Async_PostMapEvent(a, 72);
    Async_PostMapEventWithBuffer(b, 9, 68);
    EXPECT_EQ(first->id, before);
    EXPECT_GE(first->resultMap, 0);  // each record owns an empty map of its own
    Async_HandOut(Record);
    EXPECT_EQ(g_events, (std::vector<std::string>{"72:n=1;", "68:n=2;"}));
    // Four maps existed: a, b and one owned by each record. The hand-out must destroy them all.
    EXPECT_TRUE(g_maps.empty()) << "maps left: " << g_maps.size();
    EXPECT_EQ(g_deletedBuffers, std::vector<int32_t>{9});
    EXPECT_EQ(Async_PendingHead(), nullptr);
    Async_HandOut(Record);
    EXPECT_EQ(g_events.size(), 2u);
}

TEST_F(AsyncTest, TransfersGiveProgressAndLowKindsNoEvent)
{
    struct Owner {
        static int32_t Complete(HTTP_REQ_CONTEXT* r, void*, int32_t* map)
        {
            *map = r->resultMap;
            // The map passes to the hand-out; -1 leaves the record without one, so it has a single
            // owner.
            r->resultMap = -1;
            return 62;
        }
        // Returns a low kind and leaves the map argument alone; the record must go without an
        // event.
        static int32_t Quiet(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 10; }
    };
    // Neither record is posted by a call of its own, yet the hand-out below finds both:
    // construction queues them.
    auto* http = new HTTP_REQ_CONTEXT("http://x/y", 16, Owner::Complete, nullptr, nullptr, true);
    EXPECT_EQ(http->data[15], 0xFF);
    http->state = HTTP_REQ_CONTEXT::STATE_TRANSFER;
    http->contentLength = 100;
    http->bytesReceived = 40;
    // The progress event does not carry this number; its status entry is 1.
    http->httpStatus = 206;
    auto* quiet = new HTTP_REQ_CONTEXT(nullptr, 0, Owner::Quiet, nullptr, nullptr, true);
    quiet->state = HTTP_REQ_CONTEXT::STATE_FINISHED;
    Async_HandOut(Record);
    // The progress map holds its five entries and no more.
    const std::string progress = "62:contentLength=100;id=" + std::to_string(http->id) +
                                 ";sizeDownloaded=40;status=1;url=http://x/y;";
    EXPECT_EQ(g_events, std::vector<std::string>{progress});
    EXPECT_EQ(Async_PendingHead(), http);  // the quiet record is gone, without an event

    // Mixes line ends and repeats X-A. The first X-A value must win, and the status line must give
    // no entry.
    char headers[] = "HTTP/1.1 200 OK\r\nX-A: first\r\nX-A: second\nContent-Type: text/plain\r\n\r\n";
    Http_ParseResponseHeaders(http, headers);
    http->state = HTTP_REQ_CONTEXT::STATE_FINISHED;
    g_events.clear();
    Async_HandOut(Record);
    EXPECT_EQ(g_events, std::vector<std::string>{"62:Content-Type=text/plain;X-A=first;"});
    EXPECT_TRUE(g_maps.empty());
}

TEST_F(AsyncTest, EventsMayPostAndIdsKeepRising)
{
    static int32_t posted = 0;
    // Reset by hand, since a static keeps its value when the test is repeated in one process.
    posted = 0;
    Async_PostMapEvent(MapWith("k", "outer"), 72);
    Async_HandOut([](int32_t kind, int32_t map) {
        Record(kind, map);
        // Only the first event posts another, so the hand-out can end. The inner event must arrive
        // in the same call.
        if (posted++ == 0) Async_PostMapEvent(MapWith("k", "inner"), 75);
    });
    EXPECT_EQ(g_events, (std::vector<std::string>{"72:k=outer;", "75:k=inner;"}));

    // Posting from other threads while nothing is handed out.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) Async_PostMapEvent(-1, 72);
        });
    for (std::thread& t : threads) t.join();
    int count = 0;
    int32_t lastId = -1;
    bool rising = true;
    // Walking the list needs no lock once the threads are joined. Rising ids in list order show
    // that taking an id and linking the record happen as one step; otherwise a lower id could be
    // linked after a higher one.
    for (HTTP_REQ_CONTEXT* r = Async_PendingHead(); r; r = r->next, ++count) {
        rising = rising && r->id > lastId;
        lastId = r->id;
    }
    // Four threads post 50 records each.
    EXPECT_EQ(count, 200);
    EXPECT_TRUE(rising);
    g_events.clear();
    Async_HandOut(Record);
    EXPECT_EQ(g_events.size(), 200u);
}

}  // namespace
