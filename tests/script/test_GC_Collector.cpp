// The collector's passes: what a pass frees and keeps, the remembered sets
// that let young passes skip old objects, marking spread over calls while
// the program changes the heap, the request and enable switches, promotion
// with compaction, objects freed outside the collector, the headless switch
// and the heap verifier catching stores that bypassed the barrier.
#include <set>
#include <string>
#include <vector>

#include "GC_TestSupport.h"
#include "script/GC_State.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Settings.h"
#include "script/Script_Var.h"

namespace {

using GCTest = GCFixture;

// A list of `count` structs held by the global object, each holding a child,
// so that marking it spreads over many calls without a budget.
RefDynamicArrayOfRValue* MakeListOfParents(VXObjectBase* global, int count)
{
    RefDynamicArrayOfRValue* list = RefDynamicArrayOfRValue::Create();
    GCFixture::SetArrayMember(global, "list", list);
    list->DecRef();
    RValue view = GCFixture::Kind(VALUE_ARRAY);
    view.arr = list;
    for (int i = 0; i < count; ++i) {
        RValue v = GCFixture::Kind(VALUE_OBJECT);
        v.obj = GCFixture::NewStruct();
        v.obj->AddObject("child", GCFixture::NewStruct(), VALUE_FLAG_MEMBER);
        view.ArraySetElement(&v, nullptr, i);
    }
    return list;
}

TEST_F(GCTest, APassFreesWhatNoRootReachesAndKeepsTheRest)
{
    ScriptVar shared("shared");
    // Reachable: from the global object, the container and the root stack.
    VXObjectBase* kept = NewStruct();
    m_global->AddObject("kept", kept, VALUE_FLAG_MEMBER);
    RefDynamicArrayOfRValue* list = RefDynamicArrayOfRValue::Create();
    SetArrayMember(kept, "list", list);
    list->DecRef();  // the member holds it now
    VXObjectBase* element = NewStruct();
    RValue elementValue = Kind(VALUE_OBJECT);
    elementValue.obj = element;
    RValue listView = Kind(VALUE_ARRAY);
    listView.arr = list;
    listView.ArraySetElement(&elementValue, nullptr, 3);
    kept->AddValue("text", &shared.Value(), VALUE_FLAG_MEMBER);
    VXObjectBase* contained = NewStruct();
    GCContainer_Add(contained);
    VXObjectBase* stacked = NewStruct();
    VXObjectBase* stackedChild = NewStruct();
    stacked->AddObject("child", stackedChild, VALUE_FLAG_MEMBER);
    GCRootScope root(stacked);

    // Unreachable: a struct and an array that hold each other, a weak
    // reference to them and the string.
    VXObjectBase* lost = NewStruct();
    RefDynamicArrayOfRValue* lostArray = RefDynamicArrayOfRValue::Create();
    SetArrayMember(lost, "array", lostArray);
    lostArray->DecRef();
    RValue lostValue = Kind(VALUE_OBJECT);
    lostValue.obj = lost;
    RValue lostView = Kind(VALUE_ARRAY);
    lostView.arr = lostArray;
    lostView.ArraySetElement(&lostValue, nullptr, 0);
    lostView.ArraySetElement(&shared.Value(), nullptr, 1);
    lost->AddValue("text", &shared.Value(), VALUE_FLAG_MEMBER);
    auto* toLost = new CWeakRef();
    toLost->SetTarget(lost);
    auto* toKept = new CWeakRef();
    toKept->SetTarget(kept);
    m_global->AddObject("toLost", toLost, VALUE_FLAG_MEMBER);
    m_global->AddObject("toKept", toKept, VALUE_FLAG_MEMBER);
    EXPECT_EQ(shared.Value().str->refcount, 4);

    GC_FullCollect();

    for (VXObjectBase* o : {kept, static_cast<VXObjectBase*>(list), element, contained, stacked, stackedChild}) {
        EXPECT_TRUE(Alive(o));
    }
    EXPECT_FALSE(Alive(lost));
    EXPECT_FALSE(Alive(lostArray));
    EXPECT_EQ(toLost->target, nullptr);
    EXPECT_EQ(toKept->target, kept);
    EXPECT_EQ(shared.Value().str->refcount, 2);
    EXPECT_EQ(list->refcount, 1);
}

TEST_F(GCTest, AYoungObjectHeldOnlyByAnOldOneSurvivesEveryYoungerPass)
{
    GC_SetAllocGeneration(4);
    VXObjectBase* old = NewStruct();
    GC_SetAllocGeneration(0);
    GCContainer_Add(old);
    VXObjectBase* young = NewStruct();
    old->AddObject("young", young, VALUE_FLAG_MEMBER);
    // Passes of every younger generation, with promotion and the aging of
    // the remembered sets in between, never trace the old object itself.
    for (int g : {0, 1, 2, 0, 3, 1, 2, 3, 0}) {
        CollectGeneration(g);
        ASSERT_TRUE(Alive(young)) << "after a pass of generation " << g;
    }
    EXPECT_GT(young->generation, 0);
    old->AddReal("young", 0, VALUE_FLAG_MEMBER);
    GC_FullCollect();
    EXPECT_FALSE(Alive(young));
}

// A game's frames: instances kept by the container are made and let go
// every frame while a young world stays. Each frame's pass (unforced, with
// room to finish in its call) frees what the container let go young,
// rather than keeping it as a root until an older pass happens to run;
// what an older pass promoted meanwhile waits for the next older pass, so
// the heap stays within a frame's worth of its size.
TEST_F(GCTest, FrameCollectionsFreeWhatTheContainerLetsGo)
{
    GC_SetThreadSwitch(false);
    GC_SetTargetFrameTime(int64_t(1) << 40);
    VXObjectBase* world = NewStruct();
    m_global->AddObject("world", world, VALUE_FLAG_MEMBER);
    for (int i = 0; i < 300; ++i) world->AddObject(("m" + std::to_string(i)).c_str(), NewStruct(), VALUE_FLAG_MEMBER);
    const GCObjectTable& table = GCObjectTable_Get();
    constexpr int kPerFrame = 40;
    std::vector<VXObjectBase*> current, letGoYoung;
    int32_t most = 0, base = -1, youngPasses = 0;
    for (int frame = 0; frame < 120; ++frame) {
        letGoYoung.clear();
        for (VXObjectBase* o : current) {
            if (o->generation == 0) letGoYoung.push_back(o);
            GCContainer_Remove(o);
        }
        current.clear();
        for (int k = 0; k < kPerFrame; ++k) {
            VXObjectBase* o = NewStruct();
            o->AddObject("part", NewStruct(), VALUE_FLAG_MEMBER);
            GCContainer_Add(o);
            current.push_back(o);
        }
        GC_FrameCollect(-1);
        if (GC_GetStats().generationCollected == 0) ++youngPasses;
        for (VXObjectBase* o : letGoYoung) ASSERT_FALSE(Alive(o)) << "frame " << frame;
        for (VXObjectBase* o : current) ASSERT_TRUE(Alive(o)) << "frame " << frame;
        if (base < 0) base = table.count;
        most = std::max(most, table.count);
    }
    EXPECT_GT(youngPasses, 60);
    EXPECT_LE(most, base + 2 * kPerFrame);
}

TEST_F(GCTest, TheVerifierReportsAReferenceThatBypassedTheBarrier)
{
    VXObjectBase* sneaked = NewStruct();
    // Written without the barrier: a generation-0 pass cannot know that the
    // old global object holds it, and frees it.
    RValue* slot = m_global->GetOrCreateMemberByName("sneaked");
    slot->obj = sneaked;
    slot->kind = VALUE_OBJECT;
    CollectGeneration(0);
    EXPECT_FALSE(Alive(sneaked));
    const GCVerifyResult seen = GC_VerifyProblemsSeen();
    EXPECT_EQ(seen.problems, 1);
    EXPECT_NE(seen.first.find("through its member"), std::string::npos) << seen.first;
    slot->AssignReal(0);
    GC_ClearVerifyProblems();
}

TEST_F(GCTest, TheVerifierReportsAStoreIntoANewObjectThatTheBarrierDidNotSee)
{
    constexpr int kCount = 2000;
    RefDynamicArrayOfRValue* list = MakeListOfParents(m_global, kCount);
    GC_SetTargetFrameTime(0);
    for (int i = 0; i < 5; ++i) GC_FrameCollect(-1);
    ASSERT_TRUE(GC_Marking());
    // Made during the pass (so never traced by it) and held by a marked
    // struct; the child of a struct not marked yet is written into it with
    // no barrier, and its holder lets it go.
    VXObjectBase* made = NewStruct();
    ASSERT_EQ(list->ElementAt(0)->obj->lastMarkPass, GC_CurrentPass());
    list->ElementAt(0)->obj->AddObject("made", made, VALUE_FLAG_MEMBER);
    VXObjectBase* from = list->ElementAt(kCount - 1)->obj;
    VXObjectBase* child = from->FindMemberByName("child")->obj;
    ASSERT_LT(child->lastMarkPass, GC_CurrentPass());
    RValue* slot = made->GetOrCreateMemberByName("sneaked");
    slot->obj = child;
    slot->kind = VALUE_OBJECT;
    from->AddReal("child", 0, VALUE_FLAG_MEMBER);
    // Reported once marking is done and the sweep has the child doomed,
    // before the sweep reaches it.
    while (GC_Marking()) GC_FrameCollect(-1);
    ASSERT_TRUE(Alive(child));
    EXPECT_TRUE(GC_IsDoomed(child));
    const GCVerifyResult seen = GC_VerifyProblemsSeen();
    EXPECT_GE(seen.problems, 1);
    EXPECT_NE(seen.first.find("the sweep will free"), std::string::npos) << seen.first;
    slot->AssignReal(0);
    GC_AbandonPass();
    GC_ClearVerifyProblems();
}

TEST_F(GCTest, MarkingSpreadOverCallsMissesNothingTheProgramMovesOrMakes)
{
    // A long list of structs, each holding a child, so that marking takes
    // many calls; and an old struct whose table entry lies amid the young
    // ones.
    constexpr int kCount = 2000;
    RefDynamicArrayOfRValue* list = RefDynamicArrayOfRValue::Create();
    SetArrayMember(m_global, "list", list);
    list->DecRef();
    RValue view = Kind(VALUE_ARRAY);
    view.arr = list;
    VXObjectBase* old = nullptr;
    for (int i = 0; i < kCount; ++i) {
        RValue v = Kind(VALUE_OBJECT);
        v.obj = NewStruct();
        v.obj->AddObject("child", NewStruct(), VALUE_FLAG_MEMBER);
        view.ArraySetElement(&v, nullptr, i);
        if (i == kCount / 2) {
            GC_SetAllocGeneration(2);
            old = NewStruct();
            GC_SetAllocGeneration(0);
            GCContainer_Add(old);
        }
    }
    GC_SetTargetFrameTime(0);
    for (int i = 0; i < 5; ++i) GC_FrameCollect(-1);
    ASSERT_TRUE(GC_PassUnderWay());
    VXObjectBase* first = list->ElementAt(0)->obj;
    VXObjectBase* second = list->ElementAt(1)->obj;
    ASSERT_EQ(first->lastMarkPass, GC_CurrentPass());
    ASSERT_TRUE(GC_GetSweepRange().Holds(old->tableIndex));

    // Children of structs not marked yet, moved into a marked struct, into
    // the old global object, into the old struct, which this pass does not
    // trace, and onto the root stack.
    VXObjectBase* const holders[4] = {first, m_global, old, nullptr};
    VXObjectBase* moved[4];
    for (int i = 0; i < 4; ++i) {
        VXObjectBase* from = list->ElementAt(kCount - 1 - i)->obj;
        ScriptVar child(*from->FindMemberByName("child"));
        moved[i] = child.Value().obj;
        ASSERT_LT(moved[i]->lastMarkPass, GC_CurrentPass());
        ASSERT_FALSE(moved[i]->flags & OBJECT_FLAG_QUEUED);
        from->AddReal("child", 0, VALUE_FLAG_MEMBER);
        if (holders[i]) holders[i]->AddValue("moved", &child.Value(), VALUE_FLAG_MEMBER);
        else GCRootStack_Push(moved[i]);
    }
    // Made during the pass: stored into a marked struct, or held by nothing.
    VXObjectBase* made = NewStruct();
    second->AddObject("made", made, VALUE_FLAG_MEMBER);
    VXObjectBase* unheld = NewStruct();
    // Made during the pass and given the child of a struct not marked yet,
    // which then lets it go: the new struct is never traced, so only the
    // barrier of the store into it keeps the child.
    VXObjectBase* filled = NewStruct();
    first->AddObject("filled", filled, VALUE_FLAG_MEMBER);
    VXObjectBase* handed;
    {
        VXObjectBase* from = list->ElementAt(kCount - 5)->obj;
        ScriptVar child(*from->FindMemberByName("child"));
        handed = child.Value().obj;
        ASSERT_LT(handed->lastMarkPass, GC_CurrentPass());
        from->AddReal("child", 0, VALUE_FLAG_MEMBER);
        filled->AddValue("handed", &child.Value(), VALUE_FLAG_MEMBER);
    }
    // A chain made during the pass, held by a struct marking has not reached
    // yet: it counts as marked already, so the pass neither traces it nor
    // counts it among what it found alive.
    VXObjectBase* chain = nullptr;
    for (int i = 0; i < kCount; ++i) {
        VXObjectBase* link = NewStruct();
        ASSERT_EQ(link->lastMarkPass, GC_CurrentPass());
        if (chain) link->AddObject("next", chain, VALUE_FLAG_MEMBER);
        chain = link;
    }
    list->ElementAt(kCount - 6)->obj->AddObject("chain", chain, VALUE_FLAG_MEMBER);
    const int32_t atStart = GC_State().passObjectsAtStart;

    int calls = 0;
    while (GC_PassUnderWay() && calls < 100000) {
        GC_FrameCollect(-1);
        ++calls;
    }
    ASSERT_FALSE(GC_PassUnderWay());
    EXPECT_GT(calls, 10) << "the pass should have spread over many calls";
    EXPECT_LE(GC_GetStats().objectsTouched, atStart) << "the objects made during the pass were traced";
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Alive(moved[i])) << i;
    GCRootStack_PopOne();
    EXPECT_TRUE(Alive(made));
    EXPECT_TRUE(Alive(handed));
    EXPECT_TRUE(Alive(chain));
    EXPECT_TRUE(Alive(unheld)) << "born during the pass, outside its sweep range";
    GC_FullCollect();
    EXPECT_FALSE(Alive(unheld));
    EXPECT_TRUE(Alive(made));
}

TEST_F(GCTest, DisabledCollectsNothingUntilRequestedAndARequestFinishesAGenerationThreePass)
{
    GC_SetEnabled(false);
    VXObjectBase* garbage = NewStruct();
    GC_FrameCollect(-1);
    GC_FrameCollect(0);
    EXPECT_TRUE(Alive(garbage));

    // A pass under way is abandoned by the request, which finishes its own
    // pass in one call even with no budget at all.
    RefDynamicArrayOfRValue* list = RefDynamicArrayOfRValue::Create();
    SetArrayMember(m_global, "list", list);
    list->DecRef();
    RValue view = Kind(VALUE_ARRAY);
    view.arr = list;
    for (int i = 0; i < 300; ++i) {
        RValue v = Kind(VALUE_OBJECT);
        v.obj = NewStruct();
        view.ArraySetElement(&v, nullptr, i);
    }
    GC_SetEnabled(true);
    GC_SetTargetFrameTime(0);
    GC_FrameCollect(-1);
    ASSERT_TRUE(GC_PassUnderWay());
    GC_SetEnabled(false);
    GC_RequestCollect();
    GC_FrameCollect(-1);
    EXPECT_FALSE(GC_PassUnderWay());
    EXPECT_FALSE(Alive(garbage));
    const GCStats stats = GC_GetStats();
    EXPECT_EQ(stats.generationCollected, 3);
    EXPECT_EQ(stats.objectsCollected, 1);
    EXPECT_EQ(stats.numGenerations, 5);
    EXPECT_EQ(stats.numObjectsInGeneration[4], 2);  // the global object and the container
    EXPECT_EQ(stats.numObjectsInGeneration[1], 301);

    // A call that does not finish a pass reports no pass figures.
    GC_FrameCollect(-1);
    EXPECT_EQ(GC_GetStats().objectsCollected, 0);
}

TEST_F(GCTest, AGenerationTwoPassPromotesTheYoungestAndLeavesNoGaps)
{
    RefDynamicArrayOfRValue* list = RefDynamicArrayOfRValue::Create();
    SetArrayMember(m_global, "list", list);
    list->DecRef();
    RValue view = Kind(VALUE_ARRAY);
    view.arr = list;
    std::vector<VXObjectBase*> kept;
    for (int i = 0; i < 100; ++i) {
        NewStruct();  // garbage between the survivors
        RValue v = Kind(VALUE_OBJECT);
        v.obj = NewStruct();
        kept.push_back(v.obj);
        view.ArraySetElement(&v, nullptr, i);
    }
    CollectGeneration(2);
    std::vector<int32_t> indices;
    for (VXObjectBase* o : kept) {
        ASSERT_TRUE(Alive(o));
        EXPECT_EQ(o->generation, 1);
        indices.push_back(o->tableIndex);
    }
    EXPECT_EQ(list->generation, 1);
    // Every survivor of the collected generations sits in one run of
    // entries, in its old order.
    const GCObjectTable& table = GCObjectTable_Get();
    int32_t low = INT32_MAX, high = -1, young = 0;
    for (int32_t i = 0; i < table.capacity; ++i) {
        if (table.entries[i] && table.entries[i]->generation <= 2) {
            low = std::min(low, i);
            high = std::max(high, i);
            ++young;
        }
    }
    EXPECT_EQ(high - low + 1, young);
    EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
}

// Members in a laid-out slot array (the compact slots of an object kind's
// layout) are traced as map members are: what they hold lives while their
// holder does, through younger passes that reach it by the remembered sets
// too, and goes with it; unset slots hold nothing.
TEST_F(GCTest, MembersInALaidOutSlotArrayLiveAndDieWithTheirHolder)
{
    const int32_t ids[] = {Variable_AddName("laidChild"), Variable_AddName("laidList"), Variable_AddName("laidSpare")};
    VXObjectBase_ResetSlotLayouts();
    const VXSlotLayout* layout = VXObjectBase_SetSlotLayout(0, ids, 3);
    ASSERT_NE(layout, nullptr);
    auto laidOut = [&] {
        VXObjectBase* o = NewStruct();
        o->LayOutSlots(layout);
        return o;
    };
    GC_SetAllocGeneration(4);
    VXObjectBase* kept = laidOut();
    GC_SetAllocGeneration(0);
    m_global->AddObject("keptHolder", kept, VALUE_FLAG_MEMBER);
    VXObjectBase* child = NewStruct();
    kept->AddObject("laidChild", child, VALUE_FLAG_MEMBER);
    ASSERT_EQ(kept->FindSlot(ids[0]), &kept->slots[layout->IndexOf(ids[0])]);
    RefDynamicArrayOfRValue* list = RefDynamicArrayOfRValue::Create();
    SetArrayMember(kept, "laidList", list);
    list->DecRef();
    VXObjectBase* mapped = NewStruct();
    kept->AddObject("notLaidOut", mapped, VALUE_FLAG_MEMBER);

    VXObjectBase* lost = laidOut();
    VXObjectBase* lostChild = NewStruct();
    lost->AddObject("laidChild", lostChild, VALUE_FLAG_MEMBER);
    lostChild->AddObject("back", lost, VALUE_FLAG_MEMBER);  // a cycle through the slot

    for (int g : {0, 1, 0}) {
        CollectGeneration(g);
        ASSERT_TRUE(Alive(child)) << "after a pass of generation " << g;
        ASSERT_TRUE(Alive(list));
    }
    GC_FullCollect();
    for (VXObjectBase* o : {kept, child, static_cast<VXObjectBase*>(list), mapped}) EXPECT_TRUE(Alive(o));
    EXPECT_FALSE(Alive(lost));
    EXPECT_FALSE(Alive(lostChild));

    m_global->AddReal("keptHolder", 0, VALUE_FLAG_MEMBER);
    GC_FullCollect();
    for (VXObjectBase* o : {kept, child, static_cast<VXObjectBase*>(list), mapped}) EXPECT_FALSE(Alive(o));
    VXObjectBase_ResetSlotLayouts();
}

TEST_F(GCTest, ObjectsFreedOutsideTheCollectorLeaveNothingBehindInAPass)
{
    RefDynamicArrayOfRValue* list = RefDynamicArrayOfRValue::Create();
    SetArrayMember(m_global, "list", list);
    list->DecRef();
    RValue view = Kind(VALUE_ARRAY);
    view.arr = list;
    for (int i = 0; i < 500; ++i) {
        RValue v = Kind(VALUE_OBJECT);
        v.obj = NewStruct();
        view.ArraySetElement(&v, nullptr, i);
    }
    // Remembered (an older object holding a young one), on the root stack
    // and marked; and one still waiting in the marking queue.
    GC_SetAllocGeneration(1);
    VXObjectBase* doomed = NewStruct();
    GC_SetAllocGeneration(0);
    doomed->AddObject("young", NewStruct(), VALUE_FLAG_MEMBER);
    m_global->AddObject("doomed", doomed, VALUE_FLAG_MEMBER);
    GCRootStack_Push(doomed);
    GC_SetTargetFrameTime(0);
    GC_FrameCollect(-1);
    ASSERT_TRUE(GC_PassUnderWay());
    ASSERT_TRUE(doomed->flags & OBJECT_FLAG_REMEMBERED);
    VXObjectBase* queued = list->ElementAt(400)->obj;
    ASSERT_TRUE(queued->flags & OBJECT_FLAG_QUEUED);

    RValue zero = Real(0);
    m_global->AddReal("doomed", 0, VALUE_FLAG_MEMBER);
    doomed->FreeObject(false);
    EXPECT_EQ(GCRootStack_Top(), nullptr);
    view.ArraySetElement(&zero, nullptr, 400);
    queued->FreeObject(false);
    while (GC_PassUnderWay()) GC_FrameCollect(-1);
    GCRootStack_PopOne();
    GC_FullCollect();
}

TEST_F(GCTest, HeadlessRunsCollectNothingUnlessForcedOnOrEnabled)
{
    Script_Settings().headless = true;
    GC_SetForcedOn(false);
    GC_ApplyHeadless(true);
    EXPECT_FALSE(GC_IsEnabled());  // gc_is_enabled reads 0
    VXObjectBase* garbage = NewStruct();
    GC_FrameCollect(0);
    GC_FullCollect();
    EXPECT_TRUE(Alive(garbage));
    // gc_enable(true) switches it on again: frame collections collect,
    // full collections stay off while headless.
    GC_SetEnabled(true);
    GC_FrameCollect(0);
    EXPECT_FALSE(Alive(garbage));
    VXObjectBase* more = NewStruct();
    GC_FullCollect();
    EXPECT_TRUE(Alive(more));
    GC_SetForcedOn(true);
    GC_FullCollect();
    EXPECT_FALSE(Alive(more));
    // Forced on, -headless leaves the collector on.
    GC_ApplyHeadless(true);
    EXPECT_TRUE(GC_IsEnabled());
    Script_Settings().headless = false;
}

#ifndef RUNNER_MEMORY_PASSTHROUGH
TEST_F(GCTest, SweptPlainObjectsWaitInPoolsThatSpareTimeEmpties)
{
    const int32_t before = VXObjectBase_PoolCount(OBJECT_KIND_STRUCT);
    for (int i = 0; i < 40; ++i) NewStruct();
    GC_FullCollect();
    EXPECT_EQ(VXObjectBase_PoolCount(OBJECT_KIND_STRUCT), before + 40);
    EXPECT_EQ(GC_TrimDeferredDeletes(0), 0);
    EXPECT_LE(VXObjectBase_PoolCount(OBJECT_KIND_STRUCT), before + 32);
    EXPECT_GT(GC_TrimDeferredDeletes(1000000), 0);
    EXPECT_EQ(VXObjectBase_PoolCount(OBJECT_KIND_STRUCT), 0);
}
#endif

// The choice of the next pass's generation from the record of the pass
// just finished (figures set by hand: no clock is involved).
TEST_F(GCTest, TheNextGenerationFollowsThePassFigures)
{
    const struct {
        const char* name;
        int g;
        int32_t baselineMarked, baselineFreed, marked, freed;
        float ratio;
        int64_t traversal, youngerTraversal;
        int next;
        float ratioAfter;
    } cases[] = {
        {"no baseline yet", 2, 0, 0, 900, 0, 4096.0f, 9000, 0, 0, 4096.0f},
        {"few objects quickly", 0, 100, 0, 150, 0, 4096.0f, 300, 0, 0, 4096.0f},
        {"survivors tripled", 2, 100, 0, 300, 0, 4096.0f, 100, 0, 3, 4096.0f},
        {"survivors doubled only", 2, 100, 0, 250, 50, 0.2f, 600, 0, 0, 0.2f * 1.1f},
        {"a baseline that freed nothing", 0, 300, 0, 300, 0, 0.0f, 100, 0, 1, 0.0f},
        {"far fewer freed than the baseline's share", 1, 300, 150, 300, 30, 0.5f, 100, 0, 2, 0.5f * 1.1f},
        {"as many freed as the baseline's share", 1, 300, 150, 300, 150, 0.5f, 100, 0, 0, 0.5f * 1.1f},
        {"marking much slower than the younger one's", 1, 300, 150, 300, 150, 0.5f, 700, 300, 2, 0.5f * 1.1f},
        {"generation 0 has no younger one", 0, 300, 150, 300, 150, 0.5f, 700, 0, 0, 0.5f * 1.1f},
    };
    GCCollectorState& s = GC_State();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GCGeneration& R = s.generations[c.g];
        R.baselineMarked = c.baselineMarked;
        R.baselineFreed = c.baselineFreed;
        R.marked = c.marked;
        R.freed = c.freed;
        R.baselineFreeRatio = c.ratio;
        R.traversalTime = c.traversal;
        if (c.g > 0) s.generations[c.g - 1].traversalTime = c.youngerTraversal;
        EXPECT_EQ(GC_ChooseNextGeneration(s, c.g), c.next);
        EXPECT_FLOAT_EQ(R.baselineFreeRatio, c.ratioAfter);
    }

    // Generation 3 never promotes past itself: it keeps 3 and its baseline
    // takes the pass's count.
    GCGeneration& three = s.generations[3];
    three.baselineMarked = 100;
    three.baselineFreed = 0;
    three.marked = 350;
    three.freed = 0;
    three.traversalTime = 100;
    EXPECT_EQ(GC_ChooseNextGeneration(s, 3), 3);
    EXPECT_EQ(three.baselineMarked, 350);
}

// The younger generations' remembered sets shrink only when under a
// sixteenth full: 40 entries in 1024 places shrink to 128, 64 do not.
TEST_F(GCTest, YoungerRememberedSetsShrinkWhenUnderASixteenthFull)
{
    GCCollectorState& s = GC_State();
    const int savedNext = s.nextGeneration;
    for (int entries : {40, 64}) {
        SCOPED_TRACE(entries);
        GCRememberedSet& set = s.generations[0].remembered;
        GCRememberedSet& older = s.generations[1].remembered;
        ASSERT_EQ(set.used, 0);
        ASSERT_EQ(older.used, 0);
        set.Init(1024);
        older.Init(1024);
        // Keys only compared, never followed; no value, so nothing is flagged.
        for (int i = 0; i < entries; ++i) {
            auto* key = reinterpret_cast<VXObjectBase*>(uintptr_t(0x10000 + 64 * i));
            set.Insert(key, nullptr);
            older.Insert(key, nullptr);
        }
        s.nextGeneration = 1;
        GC_ShrinkYoungerSets(s);
        EXPECT_EQ(set.capacity, entries == 40 ? 128 : 1024);
        EXPECT_EQ(set.used, entries);
        EXPECT_EQ(older.capacity, 1024);  // not younger than the next pass's
        set.Init(16);
        older.Init(16);
    }
    s.nextGeneration = savedNext;
}

// Marking during a pass of generation 1: an object of generation 4 is
// queued only when forced, and an object queued once is not queued again.
TEST_F(GCTest, MarkingSkipsOlderObjectsUnlessForcedAndQueuesOnce)
{
    GC_SetAllocGeneration(4);
    VXObjectBase* old = NewStruct();
    GC_SetAllocGeneration(0);
    VXObjectBase* young = NewStruct();
    GCCollectorState& s = GC_State();
    ASSERT_FALSE(GC_PassUnderWay());
    // Outside a pass nothing is queued.
    young->Mark(false);
    EXPECT_EQ(s.queue.size(), 0u);

    s.marking = true;
    ++s.pass;
    s.markGenerationLimit = 1;
    old->Mark(false);
    EXPECT_EQ(s.queue.size(), 0u);
    old->Mark(true);
    EXPECT_EQ(s.queue.size(), 1u);
    EXPECT_TRUE(old->flags & OBJECT_FLAG_QUEUED);
    old->Mark(true);
    young->Mark(false);
    RValue value = Kind(VALUE_OBJECT);
    value.obj = young;
    GC_MarkValue(&value, nullptr);
    EXPECT_EQ(s.queue.size(), 2u);
    GCMark_ClearQueue();
    s.marking = false;
    s.markGenerationLimit = kGCGenerations;
    EXPECT_FALSE(old->flags & OBJECT_FLAG_QUEUED);

    // Popping an empty root stack leaves it empty.
    ASSERT_EQ(GCRootStack_Depth(), 0);
    GCRootStack_PopOne();
    EXPECT_EQ(GCRootStack_Depth(), 0);
    EXPECT_EQ(GCRootStack_Top(), nullptr);
}

}  // namespace
