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
    // table through several pages underneath it.
    const int32_t kept = Buffer_Create(16, BUFFER_FIXED, 1);
    Buffer_Get(kept)->Data()[3] = 42;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&stop, t] {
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
                if (stop) break;
            }
            for (int32_t index : mine) Buffer_Delete(index);
        });
    }
    int64_t reads = 0;
    for (int i = 0; i < 200000; ++i) {
        IBuffer* b = Buffer_Get(kept);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->Data()[3], 42);
        Buffer_Get(int32_t(i % 4096));  // any slot, live or not
        ++reads;
    }
    stop = true;
    for (std::thread& w : workers) w.join();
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
