// The collector's invariants under its verifier, over a table of store
// patterns: young objects stored into old ones and let go, old into young,
// elements shifted in an old array, structs replaced in an old array, weak
// references. The verifier runs after every collection call (the fixture
// fails the test on any reference to a freed object and on any reference to
// a younger object that neither a remembered set nor a card records); each
// row then checks that what the program can reach lives through every pass
// and that what it let go is freed by the passes of its generation: by the
// first when the stores came between passes, by the second when they came
// while a pass was marking.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GC_TestSupport.h"
#include "script/GC_State.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"

namespace {

class GCVerifyTest : public GCFixture {
public:
    VXObjectBase* m_old = nullptr;
    RefDynamicArrayOfRValue* m_list = nullptr;
    static constexpr int32_t kListLength = 4 * kGCCardElements;

protected:

    // An old struct and an old array of old structs (long enough to keep
    // cards), both held by the global object.
    void SetUp() override
    {
        GCFixture::SetUp();
        GC_SetAllocGeneration(3);
        m_old = NewStruct();
        m_global->AddObject("old", m_old, VALUE_FLAG_MEMBER);
        m_list = RefDynamicArrayOfRValue::Create();
        SetArrayMember(m_global, "list", m_list);
        m_list->DecRef();
        for (int32_t i = 0; i < kListLength; ++i) Store(m_list, i, NewStruct());
        GC_SetAllocGeneration(0);
        ASSERT_GE(m_list->capacity, kGCCardMinElements);
    }

public:
    static void Store(RefDynamicArrayOfRValue* list, int32_t index, VXObjectBase* object)
    {
        RValue v = object ? Kind(VALUE_OBJECT) : Real(0);
        if (object) v.obj = object;
        RValue view = Kind(VALUE_ARRAY);
        view.arr = list;
        view.ArraySetElement(&v, nullptr, index);
    }

    // What array_delete does: the run [at, at + run) goes and the elements
    // after it move down.
    static void Delete(RefDynamicArrayOfRValue* list, int32_t at, int32_t run)
    {
        for (int32_t i = at; i < at + run; ++i) RValue_ReleaseRefs(list->ElementAt(i));
        const int32_t length = list->length;
        std::memmove(static_cast<void*>(list->items + at), list->items + at + run,
                     size_t(length - at - run) * sizeof(RValue));
        std::memset(static_cast<void*>(list->items + length - run), 0, size_t(run) * sizeof(RValue));
        list->length = length - run;
        GC_WriteBarrierShifted(list, at, list->length, run);
    }

    VXObjectBase* Element(int32_t i) { return m_list->ElementAt(i)->obj; }
};

// What a row's stores leave: objects the program reaches, objects it let
// go, and weak references whose targets it let go.
struct Outcome {
    std::vector<VXObjectBase*> live, dead;
    std::vector<CWeakRef*> cleared;
};

struct StoreCase {
    const char* name;
    int generation;  // of the passes that free what was let go
    std::function<void(GCVerifyTest&, Outcome&)> stores;
};

TEST_F(GCVerifyTest, NothingLiveIsFreedAndNothingDeadOutlivesTwoPassesOfItsGeneration)
{
    const std::vector<StoreCase> cases = {
        {"a young struct into an old one", 0,
         [](GCVerifyTest& t, Outcome& o) {
             VXObjectBase* young = NewStruct();
             t.m_old->AddObject("a", young, VALUE_FLAG_MEMBER);
             o.live = {young};
         }},
        {"a young struct into an old one, then replaced by another", 0,
         [](GCVerifyTest& t, Outcome& o) {
             VXObjectBase* first = NewStruct();
             VXObjectBase* second = NewStruct();
             t.m_old->AddObject("b", first, VALUE_FLAG_MEMBER);
             t.m_old->AddObject("b", second, VALUE_FLAG_MEMBER);
             o.live = {second};
             o.dead = {first};
         }},
        {"a young struct into an old one, then the member cleared", 0,
         [](GCVerifyTest& t, Outcome& o) {
             VXObjectBase* young = NewStruct();
             young->AddObject("part", NewStruct(), VALUE_FLAG_MEMBER);
             t.m_old->AddObject("c", young, VALUE_FLAG_MEMBER);
             t.m_old->AddReal("c", 0, VALUE_FLAG_MEMBER);
             o.dead = {young};
         }},
        {"young structs replaced in an old array", 0,
         [](GCVerifyTest& t, Outcome& o) {
             for (int32_t i : {5, 300, 301, 900}) {
                 VXObjectBase* first = NewStruct();
                 VXObjectBase* second = NewStruct();
                 Store(t.m_list, i, first);
                 Store(t.m_list, i, second);
                 o.live.push_back(second);
                 o.dead.push_back(first);
             }
         }},
        {"old structs replaced in an old array", 3,
         [](GCVerifyTest& t, Outcome& o) {
             for (int32_t i : {7, 700}) {
                 o.dead.push_back(t.Element(i));
                 VXObjectBase* young = NewStruct();
                 Store(t.m_list, i, young);
                 o.live.push_back(young);
             }
         }},
        {"an old struct into a young one that an old one holds", 0,
         [](GCVerifyTest& t, Outcome& o) {
             VXObjectBase* young = NewStruct();
             young->AddObject("old", t.Element(11), VALUE_FLAG_MEMBER);
             t.m_old->AddObject("d", young, VALUE_FLAG_MEMBER);
             o.live = {young, t.Element(11)};
         }},
        {"a young chain under an old struct, its middle let go", 0,
         [](GCVerifyTest& t, Outcome& o) {
             VXObjectBase* head = NewStruct();
             VXObjectBase* middle = NewStruct();
             VXObjectBase* tail = NewStruct();
             t.m_old->AddObject("e", head, VALUE_FLAG_MEMBER);
             head->AddObject("next", middle, VALUE_FLAG_MEMBER);
             middle->AddObject("next", tail, VALUE_FLAG_MEMBER);
             head->AddObject("next", tail, VALUE_FLAG_MEMBER);
             o.live = {head, tail};
             o.dead = {middle};
         }},
        {"young elements shifted across cards of an old array", 0,
         [](GCVerifyTest& t, Outcome& o) {
             // Young objects two cards up move down into the first card,
             // one young object goes with the deleted run.
             VXObjectBase* moved = NewStruct();
             VXObjectBase* deleted = NewStruct();
             Store(t.m_list, 2 * kGCCardElements + 3, moved);
             Store(t.m_list, 40, deleted);
             Delete(t.m_list, 10, 2 * kGCCardElements - 10);
             Store(t.m_list, t.m_list->length, NewStruct());  // the array grows back
             o.live = {moved, t.Element(t.m_list->length - 1)};
             o.dead = {deleted};
         }},
        {"weak references to a young struct let go and to one kept", 0,
         [](GCVerifyTest& t, Outcome& o) {
             VXObjectBase* kept = NewStruct();
             VXObjectBase* lost = NewStruct();
             auto* toKept = new CWeakRef();
             toKept->SetTarget(kept);
             auto* toLost = new CWeakRef();
             toLost->SetTarget(lost);
             t.m_old->AddObject("f", kept, VALUE_FLAG_MEMBER);
             t.m_old->AddObject("toKept", toKept, VALUE_FLAG_MEMBER);
             t.m_old->AddObject("toLost", toLost, VALUE_FLAG_MEMBER);
             o.live = {kept, toKept, toLost};
             o.dead = {lost};
             o.cleared = {toLost};
         }},
    };
    // Full passes only where a row asks for them (the heap goal would start
    // one as the ballast comes and goes).
    GC_SetHeapGoal(100);
    for (const bool duringPass : {false, true}) {
        for (const StoreCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (duringPass ? ", while a pass marks" : ", between passes"));
            if (duringPass) {
                // A pass of the row's generation, spread over calls (young
                // ballast gives it work), that has begun marking when the
                // stores happen.
                RefDynamicArrayOfRValue* ballast = RefDynamicArrayOfRValue::Create();
                SetArrayMember(m_old, "ballast", ballast);
                ballast->DecRef();
                for (int32_t i = 0; i < 2000; ++i) Store(ballast, i, NewStruct());
                GC_SetTargetFrameTime(0);
                GC_State().nextGeneration = c.generation;
                GC_FrameCollect(-1);
                ASSERT_TRUE(GC_Marking());
                ASSERT_EQ(GC_State().collectGeneration, c.generation);
            }
            Outcome o;
            c.stores(*this, o);
            GC_SetTargetFrameTime(100);
            while (GC_PassUnderWay()) GC_FrameCollect(-1);
            for (int pass = 1; pass <= 2; ++pass) {
                CollectGeneration(c.generation);
                for (VXObjectBase* object : o.live) ASSERT_TRUE(Alive(object)) << "after pass " << pass;
                // Let go between passes: the first pass frees it. While a
                // pass marked, that pass may keep it; the next frees it.
                if (pass == 2 || !duringPass) {
                    for (VXObjectBase* object : o.dead) EXPECT_FALSE(Alive(object)) << "after pass " << pass;
                    for (CWeakRef* weak : o.cleared) EXPECT_EQ(weak->target, nullptr) << "after pass " << pass;
                }
            }
            // The row's objects go and the array is as long as before, so
            // the next row starts from the same heap.
            for (const char* name : {"a", "b", "c", "d", "e", "f", "toKept", "toLost", "ballast"}) {
                m_old->AddReal(name, 0, VALUE_FLAG_MEMBER);
            }
            GC_SetAllocGeneration(3);
            while (m_list->length < kListLength) Store(m_list, m_list->length, NewStruct());
            GC_SetAllocGeneration(0);
            GC_FullCollect();
        }
    }
    GC_SetHeapGoal(2);
}

// The verifier's own check that garbage goes: it reports an object that no
// root reached when two passes of its generation began and that both left
// alive, and nothing for garbage a dead older object holds (a young pass
// takes older objects as roots), which the first full pass frees.
TEST_F(GCVerifyTest, ReportsGarbageThatTwoPassesOfItsGenerationLeftAlive)
{
    GCCollectorState& s = GC_State();
    // A sweep that passes over an object: its index claims no generation.
    VXObjectBase* leaked = NewStruct();
    GC_SetIndexGeneration(s, leaked->tableIndex, kGCNoGeneration);
    CollectGeneration(0);
    ASSERT_TRUE(Alive(leaked));
    EXPECT_EQ(GC_VerifyProblemsSeen().problems, 0) << "one pass may keep it";
    CollectGeneration(0);
    ASSERT_TRUE(Alive(leaked));
    EXPECT_EQ(GC_VerifyProblemsSeen().problems, 1);
    EXPECT_NE(GC_VerifyProblemsSeen().first.find("outlived two passes"), std::string::npos)
        << GC_VerifyProblemsSeen().first;
    GC_SetIndexGeneration(s, leaked->tableIndex, 0);
    CollectGeneration(0);
    EXPECT_FALSE(Alive(leaked));
    GC_ClearVerifyProblems();

    // Young garbage under old garbage.
    GC_SetAllocGeneration(3);
    VXObjectBase* oldGarbage = NewStruct();
    GC_SetAllocGeneration(0);
    VXObjectBase* young = NewStruct();
    oldGarbage->AddObject("young", young, VALUE_FLAG_MEMBER);
    for (int pass = 0; pass < 3; ++pass) CollectGeneration(0);
    EXPECT_TRUE(Alive(young));
    CollectGeneration(3);
    EXPECT_FALSE(Alive(oldGarbage));
    EXPECT_FALSE(Alive(young));
    EXPECT_EQ(GC_VerifyProblemsSeen().problems, 0) << GC_VerifyProblemsSeen().first;
}

}  // namespace
