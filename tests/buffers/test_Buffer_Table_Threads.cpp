// The buffer table under threads, and the buffer services handed to
// extension libraries.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Buffer_TestSupport.h"
#include "extension/Runner_Interface.h"
#include "extension/VXExtension_Api.h"
#include "host/Memory_Manager.h"
#include "script/IBuffer.h"

TEST_F(BufferFixture, WorkersCreateAndDeleteWhileTheMainThreadReads)
{
    // A buffer the main thread keeps reading; the workers' churn grows the
    // table through several pages underneath it. The main thread reads until
    // every worker has done all its rounds, so the growth always happens
    // under its reads, however the threads are scheduled.
    const int32_t kept = Buffer_Create(16, BUFFER_FIXED, 1);
    Buffer_Get(kept)->Data()[3] = 42;
    // One worker's churn; a failed assertion leaves it early.
    auto churn = [](int t) {
        std::vector<int32_t> mine;
        for (int round = 0; round < 200; ++round) {
            for (int i = 0; i < 8; ++i) mine.push_back(Buffer_Create(8 + t, BUFFER_GROW, 1));
            for (size_t i = 0; i < mine.size(); i += 2) {
                IBuffer* b = Buffer_Get(mine[i]);
                ASSERT_NE(b, nullptr);
                ASSERT_EQ(b->Size(), 8 + t);
            }
            // Keep half of them: the table keeps growing.
            for (size_t i = 0; i + 1 < mine.size(); i += 2) Buffer_Delete(mine[i]);
            std::vector<int32_t> left;
            for (size_t i = 1; i < mine.size(); i += 2) left.push_back(mine[i]);
            if (mine.size() % 2) left.push_back(mine.back());
            mine.swap(left);
        }
        for (int32_t index : mine) Buffer_Delete(index);
    };
    // The workers start once the main thread reads.
    std::atomic<bool> reading{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&reading, &finished, &churn, t] {
            while (!reading.load()) std::this_thread::yield();
            churn(t);
            finished.fetch_add(1);
        });
    }
    int64_t torn = 0;
    for (int i = 0; finished.load() < 8; ++i) {
        IBuffer* b = Buffer_Get(kept);
        if (!b || b->Data()[3] != 42) ++torn;
        Buffer_Get(int32_t(i % 4096));  // any slot, live or not
        reading.store(true);
    }
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(torn, 0) << "reads that lost the kept buffer";
    EXPECT_EQ(Buffer_CountLive(nullptr, nullptr), 1);
    EXPECT_GT(Buffer_Capacity(), 32);
}

TEST_F(BufferFixture, ExtensionBufferServices)
{
    VXRunnerInterface table;
    std::memset(&table, 0, sizeof table);
    RunnerInterface_Fill(&table);
    const int32_t index = table.BufferCreate(4, BUFFER_GROW, 1);
    ASSERT_GE(index, 0);
    EXPECT_EQ(table.BufferCreate(4, 9, 1), -1);
    // Nothing written yet: no block and a size of 0, and still true.
    void* none = &table;
    int32_t noneSize = -1;
    EXPECT_TRUE(table.BufferGetContent(index, &none, &noneSize));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(noneSize, 0);
    EXPECT_EQ(table.BufferGet(index), Buffer_Get(index));
    EXPECT_EQ(table.BufferGet(77), nullptr);

    // Bytes in at an offset, growing; then out again: the used bytes.
    EXPECT_EQ(table.BufferWriteContent(index, 2, "wxyz", 4, true, false), 6);
    EXPECT_EQ(table.BufferWriteContent(77, 0, "a", 1, true, false), -1);
    void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(table.BufferGetContent(index, &data, &size));
    ASSERT_EQ(size, 6);
    EXPECT_EQ(std::memcmp(static_cast<char*>(data) + 2, "wxyz", 4), 0);
    MemoryManager::Free(data);
    EXPECT_FALSE(table.BufferGetContent(77, &data, &size));
    EXPECT_EQ(data, nullptr);

    IBuffer* b = Buffer_Get(index);
    b->Seek(0, 5);
    EXPECT_EQ(table.BufferTell(b), 5);
    EXPECT_EQ(table.BufferData(b), b->Data());
}
