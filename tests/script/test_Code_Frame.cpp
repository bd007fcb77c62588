// Compiled-code frames: what a frame puts back when an error unwinds through
// it, the exception struct a runtime error becomes, arguments, argument
// blocks and error suppression.
#include <gtest/gtest.h>

#include "Compiled_TestSupport.h"
#include "script/RefArray.h"

namespace {

// What the functions below saw, for the test to check afterwards.
struct Seen {
    int innerDepth = 0;
    VXObjectBase* innerOwner = nullptr;
    int innerBuiltin = 0;
    // At the catch in the outermost function.
    const char* catchHeadName = nullptr;
    int catchHeadLine = 0;
    int catchDepth = 0;
    VXObjectBase* catchOwner = nullptr;
    int catchRootDepth = 0;
    int entryRootDepth = 0;
    int catchBuiltin = 0;
    ScriptVar caught;
    // In the builtin that runs the outermost function, after it returned.
    int builtinAfter = 0;
};
Seen* g_seen = nullptr;
VXObjectBase* g_middleSelf = nullptr;
VXObjectBase* g_innerSelf = nullptr;

CompiledBuiltin b_fail{"$FAIL"};
constinit CompiledString s_failure{"inner failed"};

COMPILED_FUNCTION(dvl_Script_frame_inner)
{
    CompiledFrame frame(dvl_Script_frame_inner_entry, self, result, argc, args);
    frame.Line(7);
    g_seen->innerDepth = StackTrace_Depth();
    g_seen->innerOwner = Script_CurrentOwner();
    g_seen->innerBuiltin = Builtin_CurrentIndex();
    Compiled_CallBuiltin(b_fail, self, other, s_failure);
    ADD_FAILURE() << "the error came back";
    return frame.Return();
}

// Pushes a root it pops only when the call returns: an exception skips the
// pop, and the frame must make up for it.
COMPILED_FUNCTION(dvl_Script_frame_middle)
{
    CompiledFrame frame(dvl_Script_frame_middle_entry, self, result, argc, args);
    frame.Line(5);
    GCRootStack_Push(self);
    Compiled_CallScript(dvl_Script_frame_inner, g_innerSelf, self);
    GCRootStack_PopOne();
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_frame_outer)
{
    CompiledFrame frame(dvl_Script_frame_outer_entry, self, result, argc, args);
    frame.Line(3);
    g_seen->entryRootDepth = GCRootStack_Depth();
    try {
        Compiled_CallScript(dvl_Script_frame_middle, g_middleSelf, self);
    } catch (const VXDVLException& e) {
        g_seen->catchHeadName = StackTrace_Head()->name;
        g_seen->catchHeadLine = StackTrace_Head()->line;
        g_seen->catchDepth = StackTrace_Depth();
        g_seen->catchOwner = Script_CurrentOwner();
        g_seen->catchRootDepth = GCRootStack_Depth();
        g_seen->catchBuiltin = Builtin_CurrentIndex();
        g_seen->caught = ScriptVar(e.Value());
    }
    return frame.Return();
}

void RunOuter(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue*)
{
    dvl_Script_frame_outer(self, other, result, 0, nullptr);
    g_seen->builtinAfter = Builtin_CurrentIndex();
}

class CodeFrameTest : public CompiledFixture {
protected:
    void RegisterBuiltins() override { Function_Add("run_outer", RunOuter, 0, 0); }
};

TEST_F(CodeFrameTest, ErrorThreeCallsDeepIsCaughtWithEveryFrameStatePutBack)
{
    Seen seen;
    g_seen = &seen;
    VXObjectBase* outerSelf = NewStruct();
    g_middleSelf = NewStruct();
    g_innerSelf = NewStruct();
    int runOuter = -1;
    ASSERT_TRUE(Function_Find("run_outer", &runOuter));

    {
        ScriptVar result;
        Builtin_Call(outerSelf, outerSelf, result.Value(), 0, runOuter, nullptr);
    }

    // Inside: three frames, the callee's self as owner, no builtin current
    // (the error is the compiled code's, even when a builtin called it).
    EXPECT_EQ(seen.innerDepth, 3);
    EXPECT_EQ(seen.innerOwner, g_innerSelf);
    EXPECT_EQ(seen.innerBuiltin, -1);
    // At the catch: the handler's own frame, owner and root depth again.
    EXPECT_STREQ(seen.catchHeadName, "dvl_Script_frame_outer");
    EXPECT_EQ(seen.catchHeadLine, 3);
    EXPECT_EQ(seen.catchDepth, 1);
    EXPECT_EQ(seen.catchOwner, outerSelf);
    EXPECT_EQ(seen.catchRootDepth, seen.entryRootDepth);
    EXPECT_EQ(seen.catchBuiltin, -1);
    EXPECT_EQ(seen.builtinAfter, runOuter);
    EXPECT_EQ(Builtin_CurrentIndex(), -1);

    // The exception struct of the runtime error and its five members.
    const ScriptVar& e = seen.caught;
    VXObjectBase* object = RValue_AsObject(&e.Value());
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->className, "VXDVLException");
    EXPECT_EQ(TextMember(e, "message"), "inner failed");
    const std::string longMessage = TextMember(e, "longMessage");
    EXPECT_EQ(longMessage.rfind("ERROR in\naction number 1\n", 0), 0u) << longMessage;
    EXPECT_NE(longMessage.find("inner failed"), std::string::npos);
    EXPECT_EQ(TextMember(e, "script"), "dvl_Script_frame_inner");
    ASSERT_TRUE(object->HasMember("line"));
    EXPECT_EQ(object->FindMemberByName("line")->Kind(), VALUE_REAL);
    const RValue* stack = object->FindMemberByName("stacktrace");
    ASSERT_TRUE(stack && stack->Kind() == VALUE_ARRAY);
    ASSERT_EQ(stack->arr->Length(), 3);
    EXPECT_STREQ(RValue_StringText(stack->arr->ElementAt(0)), "dvl_Script_frame_inner (line 7)");
    EXPECT_STREQ(RValue_StringText(stack->arr->ElementAt(1)), "dvl_Script_frame_middle (line 5)");
    EXPECT_STREQ(RValue_StringText(stack->arr->ElementAt(2)), "dvl_Script_frame_outer (line 3)");
    // Printing it goes through the prototype's "toString".
    ASSERT_NE(object->prototype, nullptr);
    EXPECT_STREQ(object->prototype->className, "[[VXDVLException]]");
    EXPECT_TRUE(object->prototype->HasMember("toString"));

    seen.caught = ScriptVar();
    g_seen = nullptr;
}

// --- Arguments.

struct ArgsSeen {
    uint32_t kinds[3] = {};
    int blockCount = 0;
    std::string lastInBlock;
    int32_t refcountInBlock = 0;
};
ArgsSeen* g_args = nullptr;

COMPILED_FUNCTION(dvl_Script_frame_args)
{
    CompiledFrame frame(dvl_Script_frame_args_entry, self, result, argc, args);
    for (int i = 0; i < 3; ++i) g_args->kinds[i] = frame.Arg(i).Kind();
    SScriptArgs block;
    block.Init(argc, 3, args);
    g_args->blockCount = block.count;
    const RValue* last = block.args[block.count - 1];
    g_args->lastInBlock = RValue_StringText(last) ? RValue_StringText(last) : "";
    if (last->Kind() == VALUE_STRING) g_args->refcountInBlock = last->str->refcount;
    return frame.Return();
}

TEST_F(CodeFrameTest, MissingArgumentsReadUndefinedAndTheBlockKeepsExtraOnes)
{
    ArgsSeen seen;
    g_args = &seen;
    ScriptVar text("five");

    Compiled_CallScript(dvl_Script_frame_args, nullptr, nullptr, text);
    EXPECT_EQ(seen.kinds[0], VALUE_STRING);
    EXPECT_EQ(seen.kinds[1], VALUE_UNDEFINED);
    EXPECT_EQ(seen.kinds[2], VALUE_UNDEFINED);
    EXPECT_EQ(seen.blockCount, 3);

    Compiled_CallScript(dvl_Script_frame_args, nullptr, nullptr, ScriptVar(1), ScriptVar(2), ScriptVar(3),
                        ScriptVar(4), text);
    EXPECT_EQ(seen.blockCount, 5);
    EXPECT_EQ(seen.lastInBlock, "five");
    // The block held a counted copy, and gave it back when it went.
    EXPECT_EQ(seen.refcountInBlock, 2);
    EXPECT_EQ(text.Value().str->refcount, 1);
    g_args = nullptr;
}

TEST_F(CodeFrameTest, TheResultIsReleasedAndMadeUndefinedByThePrologue)
{
    ArgsSeen seen;
    g_args = &seen;
    ScriptVar result("left over");
    RefString* record = result.Value().str;
    record->Inc();  // keep the record alive to read its count
    dvl_Script_frame_args(nullptr, nullptr, result.Value(), 0, nullptr);
    g_args = nullptr;
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(record->refcount, 1);
    record->Dec();
}

// --- Errors and suppression.

TEST_F(CodeFrameTest, SuppressionOnlyRecordsTheErrorAndComesBackOnUnwinding)
{
    {
        ErrorSuppressScope guard;
        EXPECT_FALSE(guard.Failed());
        Error_Raise("ignored");
        EXPECT_TRUE(guard.Failed());
    }
    EXPECT_FALSE(Error_State().suppressed);
    EXPECT_FALSE(Error_State().errorOccurred);

    try {
        ErrorSuppressScope guard;
        Script_Throw(ScriptVar(1).Value());
    } catch (const VXDVLException&) {
    }
    EXPECT_FALSE(Error_State().suppressed);

    // Unsuppressed, the same error is thrown.
    EXPECT_THROW(Error_Raise("thrown"), VXDVLException);
}

TEST_F(CodeFrameTest, RaiseTextPrintsPercentSignsAsTheyAre)
{
    CaptureErrors();
    Error_RaiseText("100% of %s");
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "100% of %s");
}

}  // namespace
