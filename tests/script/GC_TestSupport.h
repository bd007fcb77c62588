// Test support for the collector: a heap laid out as loading a game lays it
// out (the global object and the keep-alive container in generation 4, new
// objects in generation 0), collection forced on although tests run
// headless, and the heap verifier run after every collection call; a test
// fails when any call found a reference to an object that is not alive.
#pragma once
#include <algorithm>

#include "Value_TestSupport.h"
#include "script/GC_Main.h"
#include "script/GC_Verify.h"
#include "script/Object_Family.h"
#include "script/Script_Hooks.h"
#include "script/VXObjectBase.h"

class GCFixture : public ValueFixture {
protected:
    VXObjectBase* m_global = nullptr;

    void SetUp() override
    {
        ValueFixture::SetUp();
        GC_SetForcedOn(true);
        GC_SetEnabled(true);
        GC_SetTargetFrameTime(100);
        GC_SetThreadSwitch(true);
        GC_ClearVerifyProblems();
        GC_SetVerifyEachCall(true);
        GC_SetAllocGeneration(4);
        m_global = NewStruct();
        Variable_SetGlobalObject(m_global);
        GCContainer_Create();
        GC_SetAllocGeneration(0);
    }

    void TearDown() override
    {
        const GCVerifyResult seen = GC_VerifyProblemsSeen();
        EXPECT_EQ(seen.problems, 0) << seen.first;
        GC_SetVerifyEachCall(false);
        GC_StopThread();
        ValueFixture::TearDown();
        GC_Reset();
        GC_SetForcedOn(false);
        GC_SetTargetFrameTime(100);
        GC_SetThreadSwitch(true);
    }

public:
    static VXObjectBase* NewStruct() { return VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false); }

    // Registered in the object table. The pointer is only compared, never
    // followed, so a freed object is safe to ask about.
    static bool Alive(const VXObjectBase* object)
    {
        const GCObjectTable& table = GCObjectTable_Get();
        return std::find(table.entries, table.entries + table.capacity, object) != table.entries + table.capacity;
    }

    // Stores an array value into a member (counted, through the barrier).
    static void SetArrayMember(VXObjectBase* holder, const char* name, RefDynamicArrayOfRValue* array)
    {
        RValue v = RValue_Undefined();
        v.arr = array;
        v.kind = VALUE_ARRAY;
        holder->AddValue(name, &v, VALUE_FLAG_MEMBER);
    }

    // A finished pass of generation g, whatever the budget.
    static void CollectGeneration(int g) { GC_FrameCollect(g); }
};
