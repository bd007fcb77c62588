// The object table grows in place: the entries never move and a large
// table grows a bounded step at a time, so registering an object never
// copies the whole table (a long frame in a busy world).
#include <gtest/gtest.h>

#include <vector>

#include "GC_TestSupport.h"
#include "script/Object_Table.h"

using ObjectTableTest = GCFixture;

TEST_F(ObjectTableTest, GrowsInPlaceByBoundedStepsAndKeepsEveryEntry)
{
    GC_SetEnabled(false);
    const GCObjectTable& table = GCObjectTable_Get();
    VXObjectBase* const* const first = table.entries;
    ASSERT_NE(first, nullptr);
    std::vector<VXObjectBase*> made;
    int32_t capacity = table.capacity, growths = 0;
    for (int i = 0; i < 70000; ++i) {
        VXObjectBase* o = NewStruct();
        GCContainer_Add(o);
        made.push_back(o);
        if (table.capacity != capacity) {
            ++growths;
            ASSERT_EQ(table.entries, first) << "grown from " << capacity;
            ASSERT_LE(table.capacity - capacity, 16384) << "grown from " << capacity;
            capacity = table.capacity;
        }
    }
    EXPECT_GT(growths, 3);
    for (VXObjectBase* o : made) {
        ASSERT_GE(o->tableIndex, 0);
        ASSERT_LT(o->tableIndex, table.capacity);
        ASSERT_EQ(table.entries[o->tableIndex], o);
    }
    // Indices let go are taken again before the table grows.
    for (int i = 0; i < 1000; ++i) GCContainer_Remove(made[size_t(i)]);
    GC_SetEnabled(true);
    GC_FullCollect();
    GC_SetEnabled(false);
    const int32_t before = table.capacity;
    for (int i = 0; i < 1000; ++i) GCContainer_Add(NewStruct());
    EXPECT_EQ(table.capacity, before);
}

// The room a burst of objects took is kept through the compaction after
// it, so the same burst made again before the next compaction takes no new
// room (no memory of the table touched afresh); the first compaction after
// a cycle that needed no such room gives it back.
TEST_F(ObjectTableTest, KeepsTheRoomOfARepeatedBurstAndGivesItBackOnceUnused)
{
    constexpr int32_t kBurst = 40000;
    const GCObjectTable& table = GCObjectTable_Get();
    auto burst = [] {
        for (int32_t i = 0; i < kBurst; ++i) NewStruct();  // garbage at once
    };
    burst();
    GC_FullCollect();
    const int32_t kept = table.capacity;
    EXPECT_GE(kept, kBurst);
    burst();
    EXPECT_EQ(table.capacity, kept);
    GC_FullCollect();
    EXPECT_EQ(table.capacity, kept);
    GC_FullCollect();
    EXPECT_LT(table.capacity, kBurst);
    EXPECT_LE(table.capacity, 4 * table.count + 1024);
}
