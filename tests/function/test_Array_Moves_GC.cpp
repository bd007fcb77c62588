// The array builtins that move elements within an array (array_delete,
// array_insert, array_shift) keep what the collector knows about the moved
// references: a young object in a large old array is found through the card
// of the element that holds it, and a pass under way does not miss an
// element moved behind its marking.
#include <vector>

#include "script/GC_TestSupport.h"
#include "function/Function_Array.h"
#include "function/Function_Support.h"
#include "script/GC_Barrier.h"
#include "script/RefArray.h"
#include "script/Script_Var.h"

namespace {

class ArrayMovesGC : public GCFixture {
protected:
    void SetUp() override
    {
        GCFixture::SetUp();
        Function_Clear();
        Function_Array_Init();
    }
    void TearDown() override
    {
        Function_Clear();
        GCFixture::TearDown();
    }

    static void Call(const char* name, std::vector<ScriptVar> args)
    {
        int id;
        ASSERT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue*> pointers;
        for (ScriptVar& v : args) pointers.push_back(&v.Value());
        ScriptVar result;
        Builtin_Call(nullptr, nullptr, result.Value(), int(args.size()), id, pointers.data());
    }

    // An array of `length` numbers made in generation 3 and held by the
    // global object.
    ScriptVar OldArray(int32_t length, const char* name)
    {
        GC_SetAllocGeneration(3);
        ScriptVar array = ScriptVar::NewArray();
        for (int32_t i = 0; i < length; ++i) array[i] = ScriptVar(double(i));
        GC_SetAllocGeneration(0);
        SetArrayMember(m_global, name, array.Value().arr);
        return array;
    }
};

TEST_F(ArrayMovesGC, YoungObjectsMovedWithinAnOldArrayStayRecordedByTheirCards)
{
    // The young structs sit in the last card of 1,300 elements; each move
    // takes them into a card that recorded nothing (one beyond the cards
    // the array had, for the insertion).
    struct Move {
        const char* name;
        std::vector<double> args;
        int32_t moved;  // where the first young struct ends up
    } moves[] = {
        {"array_delete", {0, 300}, 980},
        {"array_delete", {1000, -1}, 1279},
        {"array_shift", {}, 1279},
        {"array_insert", {0}, 1580},
    };
    int n = 0;
    for (const Move& m : moves) {
        const std::string name = "list" + std::to_string(n++);
        ScriptVar array = OldArray(1300, name.c_str());
        std::vector<VXObjectBase*> young;
        for (int32_t i = 1280; i < 1300; ++i) {
            RValue v = RValue_Undefined();
            v.kind = VALUE_OBJECT;
            v.obj = NewStruct();
            young.push_back(v.obj);
            array.Value().ArraySetElement(&v, nullptr, i);
        }
        std::vector<ScriptVar> args{array};
        if (m.name == std::string("array_insert")) {
            args.push_back(ScriptVar(m.args[0]));
            for (int k = 0; k < 300; ++k) args.push_back(ScriptVar(0.0));
        } else {
            for (double a : m.args) args.push_back(ScriptVar(a));
        }
        Call(m.name, args);
        ASSERT_EQ(array.Value().arr->ElementAt(m.moved)->obj, young[0]) << m.name;
        // A pass of generation 1 finds generation-0 objects of old arrays
        // through their cards only; the verifier checks every card.
        CollectGeneration(1);
        CollectGeneration(0);
        for (size_t i = 0; i < young.size(); ++i) EXPECT_TRUE(Alive(young[i])) << m.name << " " << i;
        array = ScriptVar();
    }
}

TEST_F(ArrayMovesGC, ElementsMovedBehindMarkingAreStillMarked)
{
    // A long list marked a slice at a time: deleting its front moves
    // elements that marking has not reached into the slice it has passed.
    constexpr int32_t kCount = 4000;
    RefDynamicArrayOfRValue* list = RefDynamicArrayOfRValue::Create();
    SetArrayMember(m_global, "list", list);
    list->DecRef();
    RValue view = RValue_Undefined();
    view.kind = VALUE_ARRAY;
    view.arr = list;
    for (int32_t i = 0; i < kCount; ++i) {
        RValue v = RValue_Undefined();
        v.kind = VALUE_OBJECT;
        v.obj = NewStruct();
        view.ArraySetElement(&v, nullptr, i);
    }
    GC_SetTargetFrameTime(0);
    const uint32_t pass = GC_CurrentPass() + 1;
    for (int i = 0; i < 100 && list->ElementAt(0)->obj->lastMarkPass < pass; ++i) GC_FrameCollect(-1);
    ASSERT_TRUE(GC_PassUnderWay());
    ASSERT_EQ(list->ElementAt(0)->obj->lastMarkPass, GC_CurrentPass()) << "the list's first slice should be marked";
    ASSERT_LT(list->ElementAt(kCount - 1)->obj->lastMarkPass, GC_CurrentPass());

    ScriptVar array(view);
    Call("array_delete", {array, 0.0, double(kCount / 2)});
    std::vector<VXObjectBase*> kept;
    for (int32_t i = 0; i < list->length; ++i) kept.push_back(list->ElementAt(i)->obj);
    int calls = 0;
    while (GC_PassUnderWay() && calls++ < 100000) GC_FrameCollect(-1);
    ASSERT_FALSE(GC_PassUnderWay());
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_TRUE(Alive(kept[i])) << i;
}

}  // namespace
