// Engine threads and named locks.
#include <gtest/gtest.h>

#include <atomic>

#include "host/Thread.h"

namespace {

// The second lock by the same thread must not block, and each lock needs its own unlock. Both
// mutexes carry the same name, which must not tie them together.
TEST(Mutex, RecursiveAndIndependentPerHolder)
{
    struct Pair {
        Mutex a, b;
    } locks;
    Mutex& a = locks.a;
    Mutex& b = locks.b;
    Mutex_Create(&a, "Same");
    Mutex_Create(&b, "Same");
    Mutex_Lock(&a);
    Mutex_Lock(&a);
    Mutex_Unlock(&a);
    Mutex_Unlock(&a);

    // Held by another thread, a lock blocks; b is unaffected by a.
    Mutex_Lock(&a);
    CThread t;
    // The worker takes b while this thread holds a. If the two were one lock, WaitForExit would
    // never return, as a is released only after it.
    ASSERT_TRUE(t.Start(
        [](CThread* self) -> int64_t {
            auto* pair = static_cast<Pair*>(self->UserData());
            Mutex_Lock(&pair->b);
            Mutex_Unlock(&pair->b);
            return 7;
        },
        &locks, "locker", 1));
    t.WaitForExit();
    EXPECT_EQ(t.Result(), 7);
    Mutex_Unlock(&a);
    Mutex_Destroy(&a);
    Mutex_Destroy(&b);
}

TEST(CThread, StopProtocolAndPriorities)
{
    for (int priority : {0, 1, 2, 3}) {
        CThread t;
        // Static, so the lambda can use it without a capture; it therefore outlives each pass and
        // is reset before the next thread starts.
        static std::atomic<int> passes;
        passes = 0;
        ASSERT_TRUE(t.Start(
            [](CThread* self) -> int64_t {
                while (!self->StopRequested()) {
                    ++passes;
                    Thread_Sleep(1);
                }
                return 1;
            },
            nullptr, "worker", priority))
            << priority;
        while (passes.load() < 2) Thread_Sleep(1);
        EXPECT_TRUE(t.Running());
        // The worker loops until it sees this request, so it must come before the wait.
        t.RequestStop();
        t.WaitForExit();
        EXPECT_FALSE(t.Running());
        EXPECT_EQ(t.Result(), 1);
    }
}

}  // namespace
