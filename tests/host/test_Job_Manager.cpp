// The job manager: worker count, jobs with token dependencies on workers and
// on the main queue, the ring's order when jobs are blocked or it grows,
// token errors on the main thread and on workers, idle workers that sleep,
// and shutdown.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/Console.h"
#include "host/Error.h"
#include "host/Job_Manager.h"
#include "host/Timing.h"

namespace {

// Records the jobs as they run, from any thread.
struct Log {
    std::mutex lock;
    std::vector<int> order;
    void Add(int n)
    {
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(n);
    }
    std::vector<int> Get()
    {
        std::lock_guard<std::mutex> hold(lock);
        return order;
    }
};

struct Entry {
    Log* log;
    int n;
};

void Record(void* data)
{
    auto* e = static_cast<Entry*>(data);
    e->log->Add(e->n);
}

struct JobFixture : ::testing::Test {
    static inline std::vector<std::string> raised;
    static inline std::mutex consoleLock;
    static inline std::vector<std::string> console;

    void SetUp() override
    {
        Timing_Init();
        raised.clear();
        console.clear();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { raised.emplace_back(message); });
        Console_Settings().overlayLogHook = [](const char* text) {
            std::lock_guard<std::mutex> hold(consoleLock);
            console.emplace_back(text);
        };
    }
    void TearDown() override
    {
        JobManager::Shutdown();
        Error_SetScriptHooks(nullptr, nullptr);
        Console_Settings().overlayLogHook = nullptr;
    }

    static bool ConsoleHas(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(consoleLock);
        for (const std::string& line : console) {
            if (line == text) return true;
        }
        return false;
    }

    // Waits (bounded) until the condition holds; jobs on workers finish on
    // their own time.
    template <class F>
    static bool WaitFor(F condition)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST(JobManagerWorkers, TwoProcessorsAreLeftToTheMainThreadAndTheEngine)
{
    const int cases[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {10, 8}, {18, 16}, {128, 126}};
    for (const auto& c : cases) EXPECT_EQ(JobManager::WorkerCountFor(c[0]), c[1]) << c[0] << " processors";
}

TEST_F(JobFixture, CompletionJobRunsAfterEveryHolderOfItsToken)
{
    JobManager::Init(3);
    JobManager::StartWorkers();
    Log log;
    std::vector<Entry> entries;
    for (int i = 0; i < 40; ++i) entries.push_back({&log, i});
    Entry done{&log, 1000};

    const int32_t token = JobManager::NewTaskToken();
    for (Entry& e : entries) ASSERT_GE(JobManager::AddJob(Record, &e, token, nullptr, 0, false), 0);
    JobManager::ReleaseTaskToken(token);
    ASSERT_GE(JobManager::AddJob(Record, &done, -1, &token, 1, false), 0);

    ASSERT_TRUE(WaitFor([&] { return log.Get().size() == 41; }));
    const std::vector<int> order = log.Get();
    EXPECT_EQ(order.back(), 1000);
    EXPECT_FALSE(JobManager::TokenAlive(token));
    EXPECT_TRUE(raised.empty());
}

TEST_F(JobFixture, MainThreadJobsRunOnlyInsideTheMainThreadService)
{
    JobManager::Init(2);
    JobManager::StartWorkers();
    Log log;
    Entry e{&log, 7};
    ASSERT_GE(JobManager::AddJob(Record, &e, -1, nullptr, 0, true), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(log.Get().empty());
    JobManager::RunMainThreadJobs(1000000);
    EXPECT_EQ(log.Get(), std::vector<int>({7}));
}

// With no workers every job is on the main queue, where the ring's order can
// be watched job by job.
TEST_F(JobFixture, BlockedHeadJobKeepsItsSlotAndDoesNotHoldUpLaterJobs)
{
    JobManager::Init(0);
    Log log;
    Entry a{&log, 'A'}, b{&log, 'B'}, c{&log, 'C'}, d{&log, 'D'};
    const int32_t t = JobManager::NewTaskToken();
    const int32_t u = JobManager::NewTaskToken();
    JobManager::AddJob(Record, &a, -1, &t, 1, true);  // blocked head
    JobManager::AddJob(Record, &b, -1, nullptr, 0, true);
    JobManager::AddJob(Record, &c, -1, &u, 1, true);  // blocked
    JobManager::AddJob(Record, &d, -1, nullptr, 0, true);

    // Every runnable job runs; with only blocked jobs left the service hands
    // back the rest of its budget instead of spinning to the deadline.
    const int64_t budget = 10000000;
    const int64_t left = JobManager::RunMainThreadJobs(budget);
    EXPECT_EQ(log.Get(), std::vector<int>({'B', 'D'}));
    EXPECT_GT(left, budget / 2);

    // A moved into B's slot and then into D's: it now sits after C.
    JobManager::ReleaseTaskToken(u);
    JobManager::ReleaseTaskToken(t);
    JobManager::RunMainThreadJobs(budget);
    EXPECT_EQ(log.Get(), std::vector<int>({'B', 'D', 'C', 'A'}));
}

TEST_F(JobFixture, RingGrowsAndKeepsTheOrderOfAWrappedRing)
{
    JobManager::Init(0);
    Log log;
    std::vector<Entry> entries;
    for (int i = 0; i < 25; ++i) entries.push_back({&log, i});
    // Five in and out moves the head, so the next jobs wrap round the ring
    // of 8 before it has to grow to 16 and then 32.
    for (int i = 0; i < 5; ++i) JobManager::AddJob(Record, &entries[size_t(i)], -1, nullptr, 0, true);
    JobManager::RunMainThreadJobs(10000000);
    for (int i = 5; i < 25; ++i) JobManager::AddJob(Record, &entries[size_t(i)], -1, nullptr, 0, true);
    JobManager::RunMainThreadJobs(10000000);
    std::vector<int> expected;
    for (int i = 0; i < 25; ++i) expected.push_back(i);
    EXPECT_EQ(log.Get(), expected);
}

TEST_F(JobFixture, RefusalsAndAnEmptyMainQueue)
{
    JobManager::Init(1);
    EXPECT_EQ(JobManager::AddJob(nullptr, nullptr, -1, nullptr, 0, false), -1);
    EXPECT_EQ(JobManager::RunMainThreadJobs(0), 0);
    EXPECT_EQ(JobManager::RunMainThreadJobs(-5), 0);
    EXPECT_EQ(JobManager::RunMainThreadJobs(1234), 1234);
    JobManager::Shutdown();
    EXPECT_EQ(JobManager::AddJob(Record, nullptr, -1, nullptr, 0, false), -1);
}

TEST_F(JobFixture, TokenErrorsRaiseOnTheMainThread)
{
    JobManager::Init(0);
    const int32_t t = JobManager::NewTaskToken();
    JobManager::ReleaseTaskToken(t);
    JobManager::ReleaseTaskToken(t);
    JobManager::AcquireTaskToken(t);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0], "JobManager::ReleaseTaskToken() - token " + std::to_string(t) + " doesn't exist\n");
    EXPECT_EQ(raised[1], "JobManager::AcquireTaskToken() - token " + std::to_string(t) + " doesn't exist\n");

    // A job given a token that is gone is still queued and run.
    Log log;
    Entry e{&log, 1};
    EXPECT_GE(JobManager::AddJob(Record, &e, t, nullptr, 0, true), 0);
    JobManager::RunMainThreadJobs(1000000);
    EXPECT_EQ(log.Get(), std::vector<int>({1}));
}

void ReleaseMissingToken(void*) { JobManager::ReleaseTaskToken(987654); }

TEST_F(JobFixture, TokenErrorsOnAWorkerGoToTheConsoleNotTheScriptErrorPath)
{
    JobManager::Init(1);
    JobManager::StartWorkers();
    ASSERT_GE(JobManager::AddJob(ReleaseMissingToken, nullptr, -1, nullptr, 0, false), 0);
    const std::string line = "JobManager::ReleaseTaskToken() - token 987654 doesn't exist\n";
    ASSERT_TRUE(WaitFor([&] { return ConsoleHas(line); }));
    EXPECT_TRUE(raised.empty());
}

void Count(void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }

// Jobs added from several threads while the workers take them at once: each
// runs exactly once, and the adder never touches a job a worker has already
// run and freed.
TEST_F(JobFixture, JobsAddedFromManyThreadsWhileWorkersRunThemRunOnceEach)
{
    JobManager::Init(4);
    JobManager::StartWorkers();
    std::atomic<int> ran{0};
    constexpr int kAdders = 4, kJobsEach = 20000;
    std::vector<std::vector<int64_t>> ids(kAdders);
    std::vector<std::thread> adders;
    for (int t = 0; t < kAdders; ++t) {
        adders.emplace_back([&, t] {
            for (int i = 0; i < kJobsEach; ++i) {
                ids[size_t(t)].push_back(JobManager::AddJob(Count, &ran, -1, nullptr, 0, false));
            }
        });
    }
    for (std::thread& t : adders) t.join();
    ASSERT_TRUE(WaitFor([&] { return ran.load() == kAdders * kJobsEach; }));

    // Every id is its own job's: none refused, none repeated.
    std::vector<int64_t> all;
    for (const auto& list : ids) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_GE(all.front(), 0);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The CPU time of every thread of the process but the calling one.
double OtherThreadsCpu() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Idle workers sleep until there is work: over 200 ms four of them use
// next to no CPU (polling a few thousand times a second used 10% or more
// each), and they still take a job at once, and a blocked job as soon as
// its token is gone.
TEST_F(JobFixture, IdleWorkersSleepAndStillTakeWork)
{
    JobManager::Init(4);
    JobManager::StartWorkers();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double before = OtherThreadsCpu();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double used = OtherThreadsCpu() - before;
    EXPECT_LT(used, 0.02) << "seconds of CPU used by four idle workers in 0.2 s";

    Log log;
    Entry now{&log, 1}, later{&log, 2};
    ASSERT_GE(JobManager::AddJob(Record, &now, -1, nullptr, 0, false), 0);
    ASSERT_TRUE(WaitFor([&] { return log.Get().size() == 1; }));

    const int32_t token = JobManager::NewTaskToken();
    ASSERT_GE(JobManager::AddJob(Record, &later, -1, &token, 1, false), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(log.Get().size(), 1u);
    JobManager::ReleaseTaskToken(token);
    ASSERT_TRUE(WaitFor([&] { return log.Get().size() == 2; }));
    EXPECT_EQ(log.Get(), std::vector<int>({1, 2}));
}

struct SlowJob {
    std::atomic<int>* started;
    std::atomic<int>* finished;
    std::atomic<int>* dropped;
};

void DropSlow(void* data) { static_cast<SlowJob*>(data)->dropped->fetch_add(1); }

void Slow(void* data)
{
    auto* s = static_cast<SlowJob*>(data);
    s->started->fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    s->finished->fetch_add(1);
}

TEST_F(JobFixture, ShutdownJoinsEveryWorkerAndDropsWhatIsStillQueued)
{
    JobManager::Init(4);
    JobManager::StartWorkers();
    std::atomic<int> started{0}, finished{0}, dropped{0};
    SlowJob job{&started, &finished, &dropped};
    for (int i = 0; i < 200; ++i) JobManager::AddJob(Slow, &job, -1, nullptr, 0, false, DropSlow);
    ASSERT_TRUE(WaitFor([&] { return started.load() >= 4; }));

    JobManager::Shutdown();
    // Joined: no job is half way through, and none starts afterwards.
    const int after = started.load();
    EXPECT_EQ(finished.load(), after);
    EXPECT_LT(after, 200);
    // Each job either ran or was dropped, with its drop function called
    // (it frees what the job owned): never both, never neither.
    EXPECT_EQ(after + dropped.load(), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(started.load(), after);
    EXPECT_FALSE(JobManager::Initialised());

    // A new manager starts afresh.
    JobManager::Init(2);
    JobManager::StartWorkers();
    Log log;
    Entry e{&log, 3};
    JobManager::AddJob(Record, &e, -1, nullptr, 0, false);
    ASSERT_TRUE(WaitFor([&] { return log.Get().size() == 1; }));
}

}  // namespace
