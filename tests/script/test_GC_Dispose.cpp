// Dispose hooks ("@@Dispose@@" methods) at the sweep: they run before
// anything is freed, once in their object's life, may keep their object, do not stop the rest of the pass from being swept, and
// a hook that throws leaves the collector usable.
#include <stdexcept>

#include "GC_TestSupport.h"

namespace {

struct HookLog {
    int calls = 0;
    bool keepSelf = false;   // the hook stores self into the global "saved"
    bool throwing = false;
};
HookLog g_log;

RValue& DisposeHook(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    ++g_log.calls;
    // The hook may use what its object holds: nothing is freed yet.
    if (RValue* child = self->FindMemberByName("child")) {
        if (child->Kind() == VALUE_OBJECT) child->obj->AddInt("touched", g_log.calls, VALUE_FLAG_MEMBER);
    }
    if (g_log.throwing) throw std::runtime_error("dispose failed");
    if (g_log.keepSelf) Variable_GlobalObject()->AddObject("saved", self, VALUE_FLAG_MEMBER);
    return result;
}

class GCDisposeTest : public GCFixture {
protected:
    CScriptRef* m_hook = nullptr;

    void SetUp() override
    {
        GCFixture::SetUp();
        g_log = HookLog{};
        m_hook = new CScriptRef();
        m_hook->function = DisposeHook;
        GCContainer_Add(m_hook);
    }

    VXObjectBase* NewDisposable()
    {
        VXObjectBase* object = NewStruct();
        object->AddObject("@@Dispose@@", m_hook, VALUE_FLAG_MEMBER);
        return object;
    }
};

TEST_F(GCDisposeTest, HookRunsOnceBeforeAnythingIsFreedAndThePassStillSweepsTheRest)
{
    VXObjectBase* disposable = NewDisposable();
    VXObjectBase* child = NewStruct();
    disposable->AddObject("child", child, VALUE_FLAG_MEMBER);
    VXObjectBase* garbage = NewStruct();

    GC_FullCollect();
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_FALSE(Alive(garbage));
    // Kept for this pass: the hook might have stored it anywhere.
    EXPECT_TRUE(Alive(disposable));
    EXPECT_TRUE(Alive(child));
    EXPECT_TRUE(child->HasMember("touched"));

    GC_FullCollect();
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_FALSE(Alive(disposable));
    EXPECT_FALSE(Alive(child));
}

TEST_F(GCDisposeTest, AnObjectItsHookKeptLivesOnAndIsFreedWithoutASecondCall)
{
    VXObjectBase* disposable = NewDisposable();
    g_log.keepSelf = true;
    GC_FullCollect();
    GC_FullCollect();
    EXPECT_EQ(g_log.calls, 1);
    ASSERT_TRUE(Alive(disposable));

    g_log.keepSelf = false;
    m_global->AddReal("saved", 0, VALUE_FLAG_MEMBER);
    GC_FullCollect();
    EXPECT_FALSE(Alive(disposable));
    EXPECT_EQ(g_log.calls, 1);
}

TEST_F(GCDisposeTest, ADisposableObjectEveryFrameKeepsTheHeapBounded)
{
    constexpr int kFrames = 300;
    int32_t largest = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        NewDisposable();
        for (int i = 0; i < 5; ++i) NewStruct();
        GC_FrameCollect(-1);
        if (frame > 10) largest = std::max(largest, GCObjectTable_Get().count);
    }
    EXPECT_GE(g_log.calls, kFrames - 5);
    // Each frame's garbage goes within a pass or two; were every pass with a
    // hook left unswept, the heap would hold all of it.
    EXPECT_LT(largest, 40);
}

TEST_F(GCDisposeTest, AHookThatThrowsEndsThePassWithoutFreeingAndTheCollectorGoesOn)
{
    VXObjectBase* disposable = NewDisposable();
    VXObjectBase* garbage = NewStruct();
    g_log.throwing = true;
    EXPECT_THROW(GC_FullCollect(), std::runtime_error);
    EXPECT_FALSE(GC_PassUnderWay());
    EXPECT_EQ(GC_GetSweepRange().Size(), 0);
    EXPECT_TRUE(Alive(garbage));
    EXPECT_EQ(GCRootStack_Depth(), 0);

    GC_FullCollect();
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_FALSE(Alive(garbage));
    EXPECT_FALSE(Alive(disposable));
}

}  // namespace
