// The instance slabs: slots handed out zeroed and aligned, freed slots
// reused, and slabs given back once every slot of theirs is free, whatever
// order the slots are freed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "instance/CInstance.h"
#include "instance/Instance_Slab.h"

namespace {

bool Zeroed(const void* slot)
{
    const auto* bytes = static_cast<const unsigned char*>(slot);
    return std::all_of(bytes, bytes + sizeof(CInstance), [](unsigned char b) { return b == 0; });
}

TEST(InstanceSlab, SlotsAreZeroedAlignedAndDistinctAndEmptySlabsGoBack)
{
    const int32_t before = InstanceSlab_Count();
    // More than one slab's worth, so that the later slots need new slabs.
    constexpr int kSlots = 9000;
    std::vector<void*> slots;
    for (int k = 0; k < kSlots; ++k) {
        void* slot = InstanceSlab_Alloc(sizeof(CInstance));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(slot) % alignof(CInstance), 0u);
        ASSERT_TRUE(Zeroed(slot));
        std::memset(slot, 0xAB, sizeof(CInstance));
        slots.push_back(slot);
    }
    EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), slots.size());
    EXPECT_GE(InstanceSlab_Count(), before + 2);

    // Slots freed here and there (no slab emptied) are taken again, zeroed,
    // before any new slab is made.
    const int32_t held = InstanceSlab_Count();
    for (size_t k = 0; k < 6000; k += 3) InstanceSlab_Free(slots[k]);
    for (size_t k = 0; k < 6000; k += 3) {
        slots[k] = InstanceSlab_Alloc(sizeof(CInstance));
        ASSERT_TRUE(Zeroed(slots[k]));
    }
    EXPECT_EQ(InstanceSlab_Count(), held);

    // Every other slot first, then the rest from the last: every slab
    // still goes back, each as its last slot goes.
    for (size_t k = 0; k < slots.size(); k += 2) InstanceSlab_Free(slots[k]);
    EXPECT_GE(InstanceSlab_Count(), before + 2);
    for (size_t k = slots.size() - (slots.size() % 2 ? 2 : 1);; k -= 2) {
        InstanceSlab_Free(slots[k]);
        if (k < 2) break;
    }
    EXPECT_EQ(InstanceSlab_Count(), before);
    InstanceSlab_Free(nullptr);
}

TEST(InstanceSlab, ARequestLargerThanASlotIsRefused)
{
    EXPECT_THROW(InstanceSlab_Alloc(sizeof(CInstance) + 1), std::bad_alloc);
}

}  // namespace
