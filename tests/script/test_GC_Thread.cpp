// The collector thread: swept objects are destroyed there while the program
// goes on, and what only the main thread may do (array counts, native
// objects owned by values, member cells) comes back to it. The second test
// is the one to run under ThreadSanitizer: the thread releases strings that
// the main thread is copying at the same time. The third follows a pass
// spread over calls whose batches are still on the thread as it ends. The
// last waits, from inside a collection call, for a batch the thread stands
// aside from while the call lasts.
#include <thread>

#include "GC_TestSupport.h"
#include "script/GC_State.h"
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
    bool endedInFlight = false;
    for (int call = 0; call < 100000 && (GCObjectTable_Get().count > 2 || GC_PassUnderWay()); ++call) {
        const uint32_t pass = GC_State().pass;
        GC_FrameCollect(-1);
        if (GC_State().passFinished && GC_State().pass == pass && GCThread_OutputPending()) endedInFlight = true;
    }
    EXPECT_TRUE(endedInFlight);
    GC_CompleteThreadWork();
    EXPECT_EQ(GCObjectTable_Get().count, 2);  // global, container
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

}  // namespace
