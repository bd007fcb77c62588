// ScriptVar: game code written with it counts references like the values
// it wraps, and element writes stay safe when the value's own evaluation
// grows or copies the array.
#include "Value_TestSupport.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

using ScriptVarTest = ValueFixture;

TEST_F(ScriptVarTest, CopiesAssignmentsAndScopesCountTheText)
{
    ScriptVar a("hello");
    {
        ScriptVar b = a;
        ScriptVar c;
        c = b;
        EXPECT_EQ(a.Value().str->refcount, 3);
        ScriptVar moved = std::move(c);
        EXPECT_EQ(c.Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(a.Value().str->refcount, 3);
        b = ScriptVar(2.0);
        EXPECT_EQ(a.Value().str->refcount, 2);
    }
    EXPECT_EQ(a.Value().str->refcount, 1);
}

TEST_F(ScriptVarTest, OperatorsReadLikeTheScript)
{
    ScriptVar x = 3.0;
    ScriptVar y = 4.0;
    ScriptVar sum = x * x + y * y;
    EXPECT_EQ(sum.Real(), 25.0);
    ++sum;
    sum -= ScriptVar(1.0);
    EXPECT_TRUE(sum == ScriptVar(25.0));
    EXPECT_TRUE(x < y && y >= x && x != y);
    ScriptVar greeting = ScriptVar("score: ") + ScriptVar("9");
    EXPECT_STREQ(greeting.Text(), "score: 9");
    EXPECT_EQ((ScriptVar(7.0) % ScriptVar(4.0)).Real(), 3.0);
}

// Grows `list` far past its capacity, so its element store moves, and
// returns a value to store.
ScriptVar GrowAndReturn(ScriptVar& list)
{
    for (int i = 0; i < 1000; ++i) list[list.Length()] = ScriptVar(double(i));
    return ScriptVar("stored");
}

TEST_F(ScriptVarTest, ElementWriteWhoseValueGrowsTheArray)
{
    ScriptVar list = ScriptVar::NewArray();
    list[0] = ScriptVar(0.0);
    list[3] = GrowAndReturn(list);
    ASSERT_EQ(list.Length(), 1001);
    EXPECT_STREQ(ScriptVar(list[3]).Text(), "stored");
    EXPECT_EQ(ScriptVar(list[1000]).Real(), 999.0);
}

TEST_F(ScriptVarTest, ElementWriteWhoseValueCopiesTheArrayOnWrite)
{
    VXObjectBase* me = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    VXObjectBase* other = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    ScriptVar list;
    ScriptVar keep;
    {
        ScriptOwnerScope running(other);
        list[0] = ScriptVar(1.0);  // an array created by someone else
        keep = list;
    }
    ScriptOwnerScope running(me);
    list[1] = ScriptVar(list[0]) + ScriptVar(1.0);
    EXPECT_EQ(ScriptVar(list[1]).Real(), 2.0);
    EXPECT_EQ(keep.Length(), 1);  // the other holder's array is untouched
    EXPECT_NE(list.Value().arr, keep.Value().arr);
}

TEST_F(ScriptVarTest, BadIndicesReportAndLeaveTheArrayAlone)
{
    ScriptVar list = ScriptVar::NewArray();
    list[-1] = ScriptVar(5.0);
    EXPECT_EQ(LastError(), "index out of bounds request -1 maximum size is 0");
    EXPECT_EQ(list.Length(), 0);
    EXPECT_EQ(ScriptVar(list[2]).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(LastError(), "index out of bounds request 2 maximum size is 0");
}

}  // namespace
