// The collector's work spread over calls while the program changes the
// heap between them: the sweep, promotion and compaction in slices, long
// arrays marked in slices, and the cards of old large arrays.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "GC_TestSupport.h"
#include "script/GC_State.h"
#include "script/GC_Verify.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/Script_Var.h"

namespace {

class GCIncrementalTest : public GCFixture {
protected:
    RefDynamicArrayOfRValue* NewList(VXObjectBase* holder, const char* name)
    {
        RefDynamicArrayOfRValue* list = RefDynamicArrayOfRValue::Create();
        SetArrayMember(holder, name, list);
        list->DecRef();  // the member holds it now
        return list;
    }

    static void Store(RefDynamicArrayOfRValue* list, int32_t index, VXObjectBase* object)
    {
        RValue v = object ? Kind(object->kind == OBJECT_KIND_ARRAY ? VALUE_ARRAY : VALUE_OBJECT) : Real(0);
        if (object) v.obj = object;
        RValue view = Kind(VALUE_ARRAY);
        view.arr = list;
        view.ArraySetElement(&v, nullptr, index);
    }

    static bool Sweeping() { return GC_PassUnderWay() && !GC_Marking(); }
    static bool InSet(int g, VXObjectBase* object) { return GC_Generation(g)->remembered.Find(object) != nullptr; }

    // Starts a pass of generation g that the calls go on with, without
    // finishing it (a requested generation would finish it in one call).
    static void StartUnforcedPass(int g)
    {
        GC_SetTargetFrameTime(0);
        GC_State().nextGeneration = g;
        GC_FrameCollect(-1);
        ASSERT_TRUE(GC_PassUnderWay());
    }

    static int FinishPass()
    {
        int calls = 0;
        while (GC_PassUnderWay() && calls < 100000) {
            GC_FrameCollect(-1);
            ++calls;
        }
        EXPECT_FALSE(GC_PassUnderWay());
        return calls;
    }
};

TEST_F(GCIncrementalTest, ASweepInSlicesKeepsWhatTheProgramMakesAndMovesAndPromotesItAlike)
{
    // Survivors each holding a child, with garbage between them; a weak
    // reference (kept) to garbage near the end of the range.
    constexpr int kCount = 1500;
    RefDynamicArrayOfRValue* list = NewList(m_global, "list");
    std::vector<VXObjectBase*> garbage;
    for (int i = 0; i < kCount; ++i) {
        garbage.push_back(NewStruct());
        VXObjectBase* s = NewStruct();
        s->AddObject("child", NewStruct(), VALUE_FLAG_MEMBER);
        Store(list, i, s);
    }
    VXObjectBase* doomed = NewStruct();
    auto* weak = new CWeakRef();
    weak->SetTarget(doomed);
    m_global->AddObject("weak", weak, VALUE_FLAG_MEMBER);

    ASSERT_NO_FATAL_FAILURE(StartUnforcedPass(2));
    int calls = 0;
    while (GC_Marking() && calls++ < 10000) GC_FrameCollect(-1);
    ASSERT_TRUE(Sweeping());
    GC_FrameCollect(-1);
    const GCCollectorState& s = GC_State();
    ASSERT_LT(s.sweepCursor, list->ElementAt(kCount - 1)->obj->tableIndex) << "the walk should be under way";
    ASSERT_GT(s.sweepCursor, list->ElementAt(0)->obj->tableIndex);

    // Found unreachable but not freed yet: scripts no longer see it.
    EXPECT_TRUE(Alive(doomed));
    EXPECT_EQ(weak->Target(), nullptr);

    // Made now, stored into a struct the walk has passed and into one it has
    // not reached (it will be promoted: the new object is younger then);
    // a child moved from a struct not reached to one passed.
    VXObjectBase* first = list->ElementAt(0)->obj;
    VXObjectBase* last = list->ElementAt(kCount - 1)->obj;
    VXObjectBase* intoFirst = NewStruct();
    VXObjectBase* intoLast = NewStruct();
    first->AddObject("made", intoFirst, VALUE_FLAG_MEMBER);
    last->AddObject("made", intoLast, VALUE_FLAG_MEMBER);
    ScriptVar moved(*last->FindMemberByName("child"));
    last->AddReal("child", 0, VALUE_FLAG_MEMBER);
    first->AddValue("moved", &moved.Value(), VALUE_FLAG_MEMBER);
    // A new array in the list, in place of a struct the walk has not reached.
    VXObjectBase* replaced = list->ElementAt(kCount - 2)->obj;
    RefDynamicArrayOfRValue* fresh = RefDynamicArrayOfRValue::Create();
    Store(list, kCount - 2, fresh);
    fresh->DecRef();

    EXPECT_GT(FinishPass(), 1);
    EXPECT_FALSE(Alive(doomed));
    EXPECT_EQ(weak->target, nullptr);
    for (VXObjectBase* g : garbage) EXPECT_FALSE(Alive(g));
    for (int i = 0; i < kCount; ++i) {
        if (i == kCount - 2) continue;
        VXObjectBase* survivor = list->ElementAt(i)->obj;
        ASSERT_TRUE(Alive(survivor)) << i;
        EXPECT_EQ(survivor->generation, 1) << i;
        if (i != kCount - 1) {
            EXPECT_TRUE(Alive(survivor->FindMemberByName("child")->obj)) << i;
        }
    }
    EXPECT_TRUE(Alive(fresh));
    EXPECT_TRUE(Alive(moved.Value().obj));
    EXPECT_EQ(intoFirst->generation, 0);
    EXPECT_EQ(intoLast->generation, 0);

    // Each new object is held only by a struct now older than it: the
    // remembered sets must say so, or a young pass frees it.
    CollectGeneration(0);
    EXPECT_TRUE(Alive(intoFirst));
    EXPECT_TRUE(Alive(intoLast));
    EXPECT_TRUE(Alive(fresh));
    // Marked before it was dropped, the replaced struct waited for a pass
    // of its new generation.
    EXPECT_TRUE(Alive(replaced));
    CollectGeneration(1);
    EXPECT_TRUE(Alive(intoLast));
    EXPECT_FALSE(Alive(replaced));
}

// The collector owns what a sweep took out of the table until it destroys
// it: a process that ends while a sweep holds such objects (a short budget,
// a busy machine) leaves them reachable, as the table's own objects are,
// and the leak checker at exit finds nothing.
TEST_F(GCIncrementalTest, AgedRememberedSetsMergeIntoTheSetMadeAheadWhileMarking)
{
    // Old holders of young children: each is remembered by generations 0
    // and 1, so aging needs a set for both, larger than generation 1's.
    constexpr int kCount = 3000;
    RefDynamicArrayOfRValue* list = NewList(m_global, "holders");
    std::vector<VXObjectBase*> holders;
    GC_SetAllocGeneration(2);
    for (int i = 0; i < kCount; ++i) {
        holders.push_back(NewStruct());
        Store(list, i, holders.back());
    }
    GC_SetAllocGeneration(0);
    for (VXObjectBase* holder : holders) holder->AddObject("child", NewStruct(), VALUE_FLAG_MEMBER);
    ASSERT_GT(GC_Generation(0)->remembered.used + GC_Generation(1)->remembered.used,
              GC_Generation(1)->remembered.growThreshold);

    // The set is made and written while marking goes on; the sweep's first
    // call takes it as generation 1's set.
    ASSERT_NO_FATAL_FAILURE(StartUnforcedPass(2));
    const GCRememberedSet::Entry* room = GC_State().mergeRoom.entries;
    int calls = 0;
    while (GC_Marking() && calls++ < 10000) {
        room = GC_State().mergeRoom.entries;
        GC_FrameCollect(-1);
    }
    ASSERT_TRUE(Sweeping());
    EXPECT_EQ(GC_Generation(1)->remembered.entries, room);

    // Once merged, every holder is remembered by its children's new
    // generation, and every child lives.
    FinishPass();
    for (VXObjectBase* holder : holders) {
        EXPECT_TRUE(InSet(1, holder));
        VXObjectBase* child = holder->FindMemberByName("child")->obj;
        EXPECT_EQ(child->generation, 1);
        EXPECT_TRUE(Alive(child));
    }
}

TEST_F(GCIncrementalTest, ObjectsSweptButNotYetDestroyedAtTheProcessEndAreNoLeak)
{
    EXPECT_EXIT(
        {
            GC_SetThreadSwitch(false);
            for (int i = 0; i < 40; ++i) NewStruct();
            StartUnforcedPass(0);
            int calls = 0;
            while (GC_State().swept.empty() && GC_PassUnderWay() && calls++ < 10000) GC_FrameCollect(-1);
            std::exit(GC_State().swept.empty() ? 2 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(GCIncrementalTest, ALongArrayMarkedInSlicesKeepsAnElementMovedFromItsTailToItsHead)
{
    constexpr int kCount = 5000;
    RefDynamicArrayOfRValue* list = NewList(m_global, "list");
    for (int i = 0; i < kCount; ++i) Store(list, i, NewStruct());

    ASSERT_NO_FATAL_FAILURE(StartUnforcedPass(0));
    int calls = 0;
    while (GC_Marking() && !(list->lastMarkPass == GC_CurrentPass() && (list->flags & OBJECT_FLAG_QUEUED)) &&
           calls++ < 10000) {
        GC_FrameCollect(-1);
    }
    ASSERT_EQ(list->lastMarkPass, GC_CurrentPass()) << "the array should be marked";
    ASSERT_TRUE(list->flags & OBJECT_FLAG_QUEUED) << "with the rest of its elements still to scan";

    VXObjectBase* tail = list->ElementAt(kCount - 1)->obj;
    ASSERT_LT(tail->lastMarkPass, GC_CurrentPass());
    Store(list, 0, tail);
    Store(list, kCount - 1, nullptr);
    VXObjectBase* head = list->ElementAt(1)->obj;
    Store(list, 1, nullptr);
    FinishPass();
    EXPECT_TRUE(Alive(tail));
    CollectGeneration(0);
    EXPECT_TRUE(Alive(tail));
    EXPECT_FALSE(Alive(head));
}

class GCCardTest : public GCIncrementalTest {
protected:
    RefDynamicArrayOfRValue* m_old = nullptr;

    // An old array of old structs, long enough to keep cards.
    void SetUp() override
    {
        GCIncrementalTest::SetUp();
        GC_SetAllocGeneration(3);
        m_old = NewList(m_global, "old");
        for (int i = 0; i < 4 * kGCCardElements; ++i) Store(m_old, i, NewStruct());
        GC_SetAllocGeneration(0);
        ASSERT_GE(m_old->capacity, kGCCardMinElements);
    }
};

TEST_F(GCCardTest, AYoungObjectStoredIntoAnOldArrayMarksItsCardAndLivesThroughEveryYoungerPass)
{
    VXObjectBase* young = NewStruct();
    constexpr int kAt = 2 * kGCCardElements + 7;
    Store(m_old, kAt, young);
    ASSERT_GT(m_old->cardCount, kAt >> kGCCardShift);
    EXPECT_EQ(m_old->cards[kAt >> kGCCardShift], 0);
    EXPECT_EQ(m_old->cards[0], kGCCardClean);
    // The card stands for the array in the sets: neither it nor the young
    // object is remembered.
    for (int g : {0, 1, 2}) {
        EXPECT_FALSE(InSet(g, young));
        EXPECT_FALSE(InSet(g, m_old));
    }

    for (int g : {0, 1, 2, 0, 1}) {
        CollectGeneration(g);
        ASSERT_TRUE(Alive(young)) << "after a pass of generation " << g;
    }
    // Promoted by the generation-2 pass; the scan of its card since then
    // recorded that.
    EXPECT_EQ(young->generation, 1);
    EXPECT_EQ(m_old->cards[kAt >> kGCCardShift], 1);

    // Gone from the array: the next pass that scans the card frees it and
    // cleans the card.
    Store(m_old, kAt, nullptr);
    CollectGeneration(2);
    EXPECT_FALSE(Alive(young));
    EXPECT_EQ(m_old->cards[kAt >> kGCCardShift], kGCCardClean);
}

TEST_F(GCCardTest, AStoreIntoACardAlreadyScannedDuringAPassIsNotMissed)
{
    // Generation 1 objects in three cards, so the pass scans them over
    // calls.
    std::vector<VXObjectBase*> young;
    GC_SetAllocGeneration(1);
    for (int i = 0; i < 3 * kGCCardElements; ++i) {
        young.push_back(NewStruct());
        Store(m_old, i, young.back());
    }
    GC_SetAllocGeneration(0);
    ASSERT_NO_FATAL_FAILURE(StartUnforcedPass(2));
    int calls = 0;
    while (GC_Marking() && !(young[0]->lastMarkPass == GC_CurrentPass() && (m_old->flags & OBJECT_FLAG_CARDS_QUEUED)) &&
           calls++ < 10000) {
        GC_FrameCollect(-1);
    }
    ASSERT_EQ(young[0]->lastMarkPass, GC_CurrentPass()) << "the first card should have been scanned";
    ASSERT_TRUE(m_old->flags & OBJECT_FLAG_CARDS_QUEUED) << "and the last not yet";
    VXObjectBase* unmarked = young[3 * kGCCardElements - 1];
    ASSERT_LT(unmarked->lastMarkPass, GC_CurrentPass());

    // A new object into the scanned card, and one of the last card, not
    // reached yet, moved there.
    VXObjectBase* made = NewStruct();
    Store(m_old, 1, made);
    Store(m_old, 2, unmarked);
    Store(m_old, 3 * kGCCardElements - 1, nullptr);
    FinishPass();
    EXPECT_TRUE(Alive(made));
    EXPECT_TRUE(Alive(unmarked));
    CollectGeneration(2);
    EXPECT_TRUE(Alive(made));
    EXPECT_TRUE(Alive(unmarked));
}

// A compacting sweep that runs out of time at every step, while the
// program keeps making objects between the steps: what it makes before the
// walk ends lies above the range and slides down after the survivors; what
// it makes while that slide goes on joins the compacted run. Nothing is left
// above a gap (a range reaching that high would make every later pass walk
// the gap, and raise it again by what that pass made meanwhile).
TEST_F(GCIncrementalTest, WhatIsMadeWhileACompactingSweepSlidesJoinsTheCompactedRun)
{
    constexpr int kLive = 1500;
    RefDynamicArrayOfRValue* list = NewList(m_global, "list");
    for (int i = 0; i < kLive; ++i) {
        Store(list, i, NewStruct());
        NewStruct();  // garbage
    }
    ASSERT_NO_FATAL_FAILURE(StartUnforcedPass(3));
    int calls = 0;
    while (GC_Marking() && calls++ < 10000) GC_FrameCollect(-1);
    ASSERT_TRUE(Sweeping());
    std::vector<VXObjectBase*> made;
    for (int i = 0; i < 600; ++i) {
        made.push_back(NewStruct());
        Store(list, i, made.back());
    }
    // Deadlines already past: each step does one slice.
    int steps = 0;
    bool sawSlide = false;
    const GCCollectorState& s = GC_State();
    while (Sweeping() && steps++ < 100000) {
        made.push_back(NewStruct());
        Store(list, 600 + steps % (kLive - 600), made.back());
        NewStruct();
        sawSlide = sawSlide || s.sliding;
        GCSweep_Step(GCCallLimits{});
    }
    ASSERT_FALSE(GC_PassUnderWay());
    EXPECT_TRUE(sawSlide);
    const GCObjectTable& table = GCObjectTable_Get();
    int32_t low = INT32_MAX, top = -1;
    for (int g = 0; g <= 3; ++g) {
        low = std::min(low, s.generations[g].lowIndex);
        top = std::max(top, s.generations[g].highIndex);
    }
    int32_t gaps = 0;
    for (int32_t i = low; i <= top; ++i) gaps += table.entries[i] == nullptr;
    EXPECT_EQ(gaps, 0) << "range [" << low << ", " << top << "] of " << table.count << " objects";
    for (int32_t i = 0; i < kLive; ++i) EXPECT_TRUE(Alive(list->ElementAt(i)->obj));
    GC_VerifyAfterCall();
}

// A program that keeps a steady number of structs live and replaces a few
// each frame, with the collector paced across calls: the passes free as
// much as the program makes, and promoting passes compact the table, so the
// table's size stays bounded by the heap it holds however many passes run
// (the ranges the compaction leaves must not keep the height the objects
// made during the pass had reached, or each pass raises them further), and
// a tail left empty is given back.
TEST_F(GCIncrementalTest, ASteadyHeapKeepsTheObjectTableBoundedThroughManyPasses)
{
    constexpr int kLive = 2000;
    constexpr int kReplaced = 20;  // per frame
    constexpr int kFrames = 6000;
    RefDynamicArrayOfRValue* list = NewList(m_global, "list");
    for (int i = 0; i < kLive; ++i) Store(list, i, NewStruct());
    GC_SetTargetFrameTime(0);
    // Checked once at the end: a heap walk per call would be most of the run.
    GC_SetVerifyEachCall(false);
    const GCCollectorState& s = GC_State();
    const GCObjectTable& table = GCObjectTable_Get();
    int64_t passes = 0;
    int32_t largestCount = 0, capacityAtHalf = 0;
    uint32_t next = 1;
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int k = 0; k < kReplaced; ++k) {
            next = next * 1103515245u + 12345u;
            Store(list, int32_t((next >> 8) % kLive), NewStruct());
            NewStruct();  // garbage at once
        }
        GC_FrameCollect(-1);
        if (s.passFinished) ++passes;
        largestCount = std::max(largestCount, table.count);
        if (frame == kFrames / 2) capacityAtHalf = table.capacity;
    }
    GC_SetVerifyEachCall(true);
    GC_FrameCollect(-1);
    ASSERT_GT(passes, 50);
    EXPECT_LE(table.capacity, capacityAtHalf) << "the table still grows after " << passes << " passes";
    EXPECT_LE(table.capacity, 2 * largestCount + 16384) << "largest count " << largestCount;
    // The generations' ranges hold the objects, not the table's old height.
    int32_t top = -1;
    for (int g = 0; g < kGCGenerations; ++g) top = std::max(top, s.generations[g].highIndex);
    EXPECT_LE(top, 4 * table.count);
    // The room the first passes needed, before the collector knew the live
    // data, is given back once a compaction finds it empty.
    GC_SetTargetFrameTime(100);
    CollectGeneration(3);
    EXPECT_LE(table.capacity, 4 * table.count + 1024);
    // And grows back over it: the entries given back read as empty again.
    const int32_t trimmed = table.capacity;
    std::vector<VXObjectBase*> more;
    for (int i = 0; i < 3 * trimmed; ++i) more.push_back(NewStruct());
    EXPECT_GT(table.capacity, trimmed);
    CollectGeneration(3);
    for (VXObjectBase* o : more) EXPECT_FALSE(Alive(o));
}

}  // namespace
