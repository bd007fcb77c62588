// The collector thread: swept objects are destroyed there while the program
// goes on, and what only the main thread may do (array counts, native
// objects owned by values, member cells) comes back to it. The second test
// is the one to run under ThreadSanitizer: the thread releases strings that
// the main thread is copying at the same time. The third follows a pass
// spread over calls whose last batch is still on the thread as it ends. The
// last waits, from inside a collection call, for a batch the thread stands
// aside from while the call lasts. The survey's cases (at the end) are the
// ones to run under ThreadSanitizer for the thread's reading ahead of the
// sweep.
#include <thread>
#include <unordered_set>
#include <vector>

#include "GC_TestSupport.h"
#include "script/GC_State.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

namespace {

struct NativeThing final : RValueOwnedObject {
    explicit NativeThing(std::thread::id* destroyedOn) : m_destroyedOn(destroyedOn) {}
    ~NativeThing() override { *m_destroyedOn = std::this_thread::get_id(); }
    std::thread::id* m_destroyedOn;
};

class GCThreadTest : public GCFixture {
protected:
    void SetUp() override
    {
        GCFixture::SetUp();
        GC_StartThread();
    }
};

TEST_F(GCThreadTest, SweptObjectsGoToTheThreadAndWhatTheMainThreadOwesComesBack)
{
    ScriptVar shared("shared");
    RefDynamicArrayOfRValue* kept = RefDynamicArrayOfRValue::Create();
    SetArrayMember(m_global, "kept", kept);
    kept->DecRef();
    std::thread::id destroyedOn;

    for (int i = 0; i < 50; ++i) {
        // Slots: a string, the kept array, an owned native object; members:
        // the same string and array again.
        VXObjectBase* garbage = VXObjectBase_Alloc(3, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
        GCRootScope parent(garbage);
        RValue_Assign(&garbage->slots[0], &shared.Value());
        RValue keptValue = Kind(VALUE_ARRAY);
        keptValue.arr = kept;
        RValue_Assign(&garbage->slots[1], &keptValue);
        if (i == 0) {
            garbage->slots[2].ptr = new NativeThing(&destroyedOn);
            garbage->slots[2].flags = VALUE_FLAG_OWNS_PTR;
            garbage->slots[2].kind = VALUE_PTR;
        }
        garbage->AddValue("text", &shared.Value(), VALUE_FLAG_MEMBER);
        SetArrayMember(garbage, "list", kept);
    }
    EXPECT_EQ(kept->refcount, 101);

    GC_FrameCollect(0);
    GC_CompleteThreadWork();
    EXPECT_EQ(kept->refcount, 1);
    EXPECT_EQ(shared.Value().str->refcount, 1);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(GCObjectTable_Get().count, 3);  // global, container, kept
}

TEST_F(GCThreadTest, StringsAndArraysSharedWithObjectsOnTheThreadKeepExactCounts)
{
    ScriptVar shared("shared");
    ScriptVar list = ScriptVar::NewArray();
    m_global->AddValue("list", &list.Value(), VALUE_FLAG_MEMBER);
    for (int frame = 0; frame < 100; ++frame) {
        for (int i = 0; i < 20; ++i) {
            VXObjectBase* garbage = VXObjectBase_Alloc(3, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
            GCRootScope parent(garbage);
            RValue_Assign(&garbage->slots[0], &shared.Value());
            RValue_Assign(&garbage->slots[1], &list.Value());
            garbage->AddValue("text", &shared.Value(), VALUE_FLAG_MEMBER);
        }
        GC_FrameCollect(0);
        // The batch is on the thread now.
        for (int i = 0; i < 200; ++i) {
            ScriptVar copy = shared;
            ScriptVar another = list;
        }
    }
    GC_FullCollect();
    EXPECT_EQ(shared.Value().str->refcount, 1);
    EXPECT_EQ(list.Value().arr->refcount, 2);
}

// A pass spread over calls hands each call's garbage to the thread as the
// call ends and finishes without waiting for its last batch. Garbage arrays
// swept early are still counted by garbage structs of later batches, the
// last one included: they are deleted only once that batch is back.
// Between calls the game runs and the thread destroys what the call handed
// it (waited for here: each call finds it idle), until the last garbage has
// left the table: that batch is held on the thread, and the next call ends
// the pass with it in flight.
TEST_F(GCThreadTest, APassEndsWithItsLastBatchInFlightAndItsArraysWaitForIt)
{
    constexpr int kArrays = 3;
    RefDynamicArrayOfRValue* arrays[kArrays];
    for (auto*& array : arrays) {
        array = RefDynamicArrayOfRValue::Create();
        GCRootScope held(array);
        for (int i = 0; i < 2000; ++i) SetArrayMember(NewStruct(), "list", array);
        array->DecRef();
    }
    GC_SetTargetFrameTime(0);
    struct Hold {
        Hold() { GCThread_HoldBatches(true); }
        ~Hold() { GCThread_HoldBatches(false); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    } hold;
    int calls = 0;
    for (; calls < 100000; ++calls) {
        GC_FrameCollect(-1);
        if (GC_State().passFinished) break;
        if (GCObjectTable_Get().count > 2) {
            GCThread_HoldBatches(false);
            GCThread_WaitIdle();
            GCThread_HoldBatches(true);
        }
    }
    ASSERT_TRUE(GC_State().passFinished);
    EXPECT_GT(calls, 10);  // spread over many calls
    EXPECT_TRUE(GCThread_HasWork()) << "the last batch is not on the thread";
    EXPECT_TRUE(GCThread_OutputPending());
    EXPECT_EQ(GCObjectTable_Get().count, 2);  // global, container
    EXPECT_EQ(GC_State().heldArrays.size(), size_t(kArrays));
    GCThread_HoldBatches(false);
    GC_CompleteThreadWork();
    EXPECT_FALSE(GCThread_OutputPending());
    EXPECT_TRUE(GC_State().heldArrays.empty());
}

// The thread destroys nothing while the main thread is in a call; a call
// that waits for its batch (a forced pass, or an unpaid assist at the end of
// a sweep) lets it go on, or the wait would never end.
TEST_F(GCThreadTest, ACallThatWaitsForTheThreadLetsItFinishItsBatch)
{
    std::vector<VXObjectBase*> batch;
    for (int i = 0; i < 1000; ++i) {
        VXObjectBase* garbage = NewStruct();
        garbage->AddReal("x", i, VALUE_FLAG_MEMBER);
        garbage->BeforeDestroy();
        GCObjectTable_Get().Unregister(garbage);
        batch.push_back(garbage);
    }
    GCThread_EnterCall();
    GCThread_Submit(&batch);
    GC_CompleteThreadWork();
    GCThread_LeaveCall();
    EXPECT_FALSE(GCThread_HasWork());
    EXPECT_FALSE(GCThread_OutputPending());
    EXPECT_EQ(GCObjectTable_Get().count, 2);  // global, container
}

// The survey: between the calls of a sweep the thread reads ahead of it
// the objects it will free, and the sweep then frees the clean ones without
// reading them. The program goes on meanwhile; each case changes the heap
// in its own way while the survey is open (after the thread has surveyed
// the whole range: what it found must still hold when the sweep gets
// there), and the verifier checks the heap during the survey and after
// every call: nothing live freed, nothing dead left after two passes.
enum class Meanwhile { Nothing, FreeLiveObjects, StoreNewObjects, RetargetWeakReferences, ForceFullCollection };

class GCSurveyTest : public GCThreadTest, public ::testing::WithParamInterface<Meanwhile> {};

TEST_P(GCSurveyTest, TheSweepFreesWhatTheThreadSurveyedWhileTheProgramChangesTheHeap)
{
    constexpr int kEach = 1500;
    RefDynamicArrayOfRValue* list = RefDynamicArrayOfRValue::Create();
    SetArrayMember(m_global, "list", list);
    list->DecRef();
    std::vector<VXObjectBase*> live, dead;
    for (int i = 0; i < kEach; ++i) {
        // Interleaved, so every segment holds both.
        VXObjectBase* kept = NewStruct();
        kept->AddReal("x", i, VALUE_FLAG_MEMBER);
        RValue v = Kind(VALUE_OBJECT);
        v.obj = kept;
        RValue view = Kind(VALUE_ARRAY);
        view.arr = list;
        view.ArraySetElement(&v, nullptr, i);
        live.push_back(kept);
        VXObjectBase* garbage = NewStruct();
        garbage->AddReal("x", i, VALUE_FLAG_MEMBER);
        dead.push_back(garbage);
    }
    // Weak references held by the global object, to garbage.
    auto* toDead = new CWeakRef();
    toDead->SetTarget(dead[kEach - 10]);
    m_global->AddObject("toDead", toDead, VALUE_FLAG_MEMBER);
    auto* retargeted = new CWeakRef();
    retargeted->SetTarget(dead[kEach - 20]);
    m_global->AddObject("retargeted", retargeted, VALUE_FLAG_MEMBER);

    GC_SetTargetFrameTime(0);
    for (int call = 0; call < 100000 && !GC_State().sweeping; ++call) GC_FrameCollect(-1);
    ASSERT_TRUE(GC_State().sweeping);
    const uint32_t pass = GC_State().pass;
    const int64_t unreadBefore = GC_State().freedUnread;
    // The verifier reads the heap while the thread may be surveying it.
    EXPECT_EQ(GC_VerifyHeap().problems, 0);
    while (GCSurvey_Pending()) std::this_thread::yield();
    EXPECT_GT(GCSurvey_Surveyed(), 0);

    std::vector<VXObjectBase*> made;
    switch (GetParam()) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::FreeLiveObjects:
        // Freed outside the collector: they leave the table and the array.
        for (int i = 0; i < kEach; i += 7) {
            RValue undefined = RValue_Undefined();
            RValue view = Kind(VALUE_ARRAY);
            view.arr = list;
            view.ArraySetElement(&undefined, nullptr, i);
            live[size_t(i)]->FreeObject(false);
            live[size_t(i)] = nullptr;
        }
        break;
    case Meanwhile::StoreNewObjects:
        // New objects, born outside the range, stored into live ones.
        for (int i = 0; i < kEach; i += 3) {
            VXObjectBase* fresh = NewStruct();
            live[size_t(i)]->AddObject("fresh", fresh, VALUE_FLAG_MEMBER);
            made.push_back(fresh);
        }
        break;
    case Meanwhile::RetargetWeakReferences:
        // Takes itself off the list of a target the sweep will free.
        retargeted->SetTarget(live[5]);
        break;
    case Meanwhile::ForceFullCollection:
        GC_FullCollect();
        break;
    }
    EXPECT_EQ(GC_VerifyHeap().problems, 0);
    for (int call = 0; call < 100000 && GC_State().pass == pass && GC_PassUnderWay(); ++call) GC_FrameCollect(-1);
    GC_CompleteThreadWork();

    const GCObjectTable& table = GCObjectTable_Get();
    const std::unordered_set<const VXObjectBase*> registered(table.entries, table.entries + table.capacity);
    for (const VXObjectBase* object : live) {
        if (object) {
            EXPECT_TRUE(registered.count(object));
        }
    }
    for (const VXObjectBase* object : made) EXPECT_TRUE(registered.count(object));
    for (const VXObjectBase* object : dead) EXPECT_FALSE(registered.count(object));
    EXPECT_EQ(toDead->Target(), nullptr);
    EXPECT_EQ(retargeted->Target(), GetParam() == Meanwhile::RetargetWeakReferences ? live[5] : nullptr);
    // Most of the garbage was surveyed before the sweep reached it; a
    // forced collection takes what is left of the sweep at once, from what
    // the thread found.
    EXPECT_GT(GC_State().freedUnread - unreadBefore, kEach / 2);
}

INSTANTIATE_TEST_SUITE_P(Survey, GCSurveyTest,
                         ::testing::Values(Meanwhile::Nothing, Meanwhile::FreeLiveObjects, Meanwhile::StoreNewObjects,
                                           Meanwhile::RetargetWeakReferences, Meanwhile::ForceFullCollection));

}  // namespace
