// Uncaught script exceptions and their handler, and the internal builtins
// that compiled code calls.
#include <gtest/gtest.h>

#include "Compiled_TestSupport.h"
#include "script/Object_Prototypes.h"
#include "script/RefArray.h"

namespace {

// Follows a script exception that nothing catches: its struct is built, then the installed handler
// or the framed report settles the exit code, which goes to the exit action. The fixture replaces
// that action with one that stores the code in g_exitCode, so a test can read it back. The
// compiled functions at the top serve as handlers and as a constructor, and one handler passes its
// argument out through g_handlerSaw. The later tests call typeof, instanceof, delete, new and
// throw by name through Compiled_CallBuiltin and check both the result and the errors raised.
int g_exitCode = -1;
// Null means that the handler copies nothing. A test points this at one of its locals, so it has
// to be cleared before that local goes out of scope.
ScriptVar* g_handlerSaw = nullptr;

COMPILED_FUNCTION(dvl_Script_exc_handler_five)
{
    CompiledFrame frame(dvl_Script_exc_handler_five_entry, self, result, argc, args);
    if (g_handlerSaw) *g_handlerSaw = ScriptVar(frame.Arg(0));
    // Five differs from the initial -1 and from the report's 1, so a test can tell which path
    // chose the code.
    return frame.Return(ScriptVar(5));
}

COMPILED_FUNCTION(dvl_Script_exc_handler_failing)
{
    CompiledFrame frame(dvl_Script_exc_handler_failing_entry, self, result, argc, args);
    Error_Raise("the handler failed too");
    // The test with this handler expects exit code 1, so a 7 would show that the raised error had
    // been ignored.
    return frame.Return(ScriptVar(7));
}

CompiledVariable v_madeBy{"made_by"};

// A constructor: records its argument in the struct being made.
COMPILED_FUNCTION(dvl_Script_exc_point)
{
    CompiledFrame frame(dvl_Script_exc_point_entry, self, result, argc, args);
    Compiled_SetMember(self, v_madeBy, ScriptVar(frame.Arg(0)));
    // Returns no value: the tests read made_by from what "new" hands back, so the result there is
    // the struct, not this function's return.
    return frame.Return();
}

// Builtins are bound by name; Id() gives the number of one, which a test below passes as a
// function value.
CompiledBuiltin b_handler{"exception_unhandled_handler"};
CompiledBuiltin b_newObject{"@@NewDVLObject@@"};
CompiledBuiltin b_typeOf{"@@typeof@@"};
CompiledBuiltin b_delete{"@@delete@@"};
CompiledBuiltin b_throw{"@@throw@@"};
CompiledBuiltin b_instanceOf{"@@instanceof@@"};

class ExceptionTest : public CompiledFixture {
protected:
    void SetUp() override
    {
        CompiledFixture::SetUp();
        // Reset for each test, so that a code left by an earlier one can't satisfy a later check.
        g_exitCode = -1;
        ScriptException_SetExitAction([](int code) { g_exitCode = code; });
    }

    static ScriptVar Exception(const char* longMessage, std::vector<std::string> stack)
    {
        ScriptVar e;
        VXDVLException_Create(&e.Value(), "short", longMessage, "dvl_Script_x", 0, stack);
        return e;
    }
    // Wraps a compiled function in a method value, because the builtins take script values and not
    // C++ function pointers.
    static ScriptVar Method(CompiledFunction function)
    {
        ScriptVar m;
        Method_Create(&m.Value(), function, nullptr);
        return m;
    }
};

TEST_F(ExceptionTest, WithoutAHandlerTheFramedReportIsShownAndTheExitCodeIs1)
{
    const std::string rule(92, '#');
    // The same code must arrive in three places: the return value, the exit action and
    // ScriptException_ExitCode.
    EXPECT_EQ(ReportUncaughtException(Exception("the long text\n", {"inner (line 2)", "outer (line 1)"}).Value()),
              1);
    EXPECT_EQ(g_exitCode, 1);
    EXPECT_EQ(ScriptException_ExitCode(), 1);
    // The long message ends in its own newline, which is why the closing rule starts on a new line
    // here.
    EXPECT_EQ(std::string(Error_LastText()),
              rule + "\nthe long text\n" + rule + "\ninner (line 2)\nouter (line 1)\n");
    EXPECT_TRUE(Error_State().suppressed);
}

// The exception struct: the stack trace is the real 0 without lines and an
// array of them in the order given otherwise; "line" is a real; every
// exception has a prototype of its own.
TEST_F(ExceptionTest, TheExceptionStructsStackTraceLineAndPrototype)
{
    ScriptVar bare = Exception("long", {});
    ScriptVar three = Exception("long", {"a (line 3)", "b (line 2)", "c (line 1)"});
    VXObjectBase* bareObject = RValue_AsObject(&bare.Value());
    VXObjectBase* threeObject = RValue_AsObject(&three.Value());
    ASSERT_TRUE(bareObject && threeObject);
    const RValue* none = bareObject->FindMemberByName("stacktrace");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Kind(), VALUE_REAL);
    EXPECT_EQ(none->val, 0);
    const RValue* lines = threeObject->FindMemberByName("stacktrace");
    ASSERT_TRUE(lines && lines->Kind() == VALUE_ARRAY);
    ASSERT_EQ(lines->arr->Length(), 3);
    EXPECT_STREQ(RValue_StringText(lines->arr->ElementAt(0)), "a (line 3)");
    EXPECT_STREQ(RValue_StringText(lines->arr->ElementAt(2)), "c (line 1)");
    ScriptVar atLine;
    // The null script name is what makes "script" read "unknown" below.
    VXDVLException_Create(&atLine.Value(), "m", "l", nullptr, 12, {});
    const RValue* line = RValue_AsObject(&atLine.Value())->FindMemberByName("line");
    EXPECT_EQ(line->Kind(), VALUE_REAL);
    EXPECT_TRUE(ScriptVar(*line) == ScriptVar(12));
    EXPECT_STREQ(RValue_StringText(RValue_AsObject(&atLine.Value())->FindMemberByName("script")), "unknown");
    ASSERT_TRUE(bareObject->prototype && threeObject->prototype);
    EXPECT_NE(bareObject->prototype, threeObject->prototype);
    // The prototypes are separate objects with the same class name, so comparing prototype
    // pointers doesn't show that two values are both exceptions.
    EXPECT_STREQ(bareObject->prototype->className, "[[VXDVLException]]");
    EXPECT_STREQ(threeObject->prototype->className, "[[VXDVLException]]");

    // The report prints the long message as it is between the rules, and
    // only the rules without stack lines.
    const std::string rule(92, '#');
    ReportUncaughtException(bare.Value());
    EXPECT_EQ(std::string(Error_LastText()), rule + "\nlong" + rule + "\n");
}

// The prototype's "toString" is the plain struct printer: the exception
// prints its own members as any struct does.
TEST_F(ExceptionTest, TheExceptionStructPrintsItsMembersAsAnyStruct)
{
    ScriptVar e = Exception("long", {"a (line 1)"});
    TextBuffer buffer;
    RValue_ToString(&e.Value(), &buffer);
    // Members print in this order with strings quoted, and a single stack line still prints as an
    // array of one.
    EXPECT_STREQ(buffer.Text(),
                 "{ message : \"short\", longMessage : \"long\", script : \"dvl_Script_x\", line : 0, "
                 "stacktrace : [ \"a (line 1)\" ] }");
    TextBuffer_Free(&buffer);
}

TEST_F(ExceptionTest, AValueThatIsNoExceptionStructIsReportedAsItsText)
{
    // A string has no long message or stack to read, so the report is its text and a newline,
    // without the rules. The exit code is 1 all the same.
    ReportUncaughtException(ScriptVar("plain thrown text").Value());
    EXPECT_EQ(std::string(Error_LastText()), "plain thrown text\n");
    EXPECT_EQ(g_exitCode, 1);
}

TEST_F(ExceptionTest, TheHandlerDecidesTheExitCodeAndIsReplacedByTheBuiltin)
{
    ScriptVar handler = Method(dvl_Script_exc_handler_five);
    // The builtin returns the handler that was set before, which is undefined on this first call.
    ScriptVar previous = Compiled_CallBuiltin(b_handler, nullptr, nullptr, handler);
    EXPECT_EQ(previous.Kind(), VALUE_UNDEFINED);

    ScriptVar saw;
    g_handlerSaw = &saw;
    ScriptVar thrown = Exception("long", {});
    // The handler's return value becomes the exit code, so 5 is both returned and passed to the
    // exit action.
    EXPECT_EQ(ReportUncaughtException(thrown.Value()), 5);
    // Cleared while saw is still alive, since the handler writes through this pointer whenever it
    // is set.
    g_handlerSaw = nullptr;
    EXPECT_EQ(g_exitCode, 5);
    // Equal object pointers show that the handler received the thrown struct itself and not a
    // copy.
    EXPECT_EQ(saw.Value().obj, thrown.Value().obj);
    EXPECT_TRUE(Error_State().suppressed);

    // The builtin hands back the handler it replaces.
    previous = Compiled_CallBuiltin(b_handler, nullptr, nullptr, ScriptVar());
    EXPECT_EQ(previous.Value().obj, handler.Value().obj);
}

TEST_F(ExceptionTest, AFailingHandlerFallsBackToTheReport)
{
    Compiled_CallBuiltin(b_handler, nullptr, nullptr, Method(dvl_Script_exc_handler_failing));
    EXPECT_EQ(ReportUncaughtException(Exception("long\n", {}).Value()), 1);
    EXPECT_EQ(g_exitCode, 1);
    // Looks only for a part of the text, so the check doesn't depend on what else the report holds
    // after the handler's own error.
    EXPECT_NE(std::string(Error_LastText()).find("long"), std::string::npos);
}

TEST_F(ExceptionTest, TheHandlerBuiltinRefusesWhatCannotBeCalled)
{
    CaptureErrors();
    // The two values are refused for different reasons: a string can't be called at all, while a
    // number is taken as a function id and 99999 belongs to no function.
    Compiled_CallBuiltin(b_handler, nullptr, nullptr, ScriptVar("not callable"));
    Compiled_CallBuiltin(b_handler, nullptr, nullptr, ScriptVar(99999));
    EXPECT_EQ(s_errors, (std::vector<std::string>{"argument needs to be callable",
                                                  "attempting to call invalid function with script index 99999"}));
    // A builtin's number becomes a method calling it.
    Compiled_CallBuiltin(b_handler, nullptr, nullptr, ScriptVar(b_typeOf.Id()));
    VXObjectBase* stored = RValue_AsObject(&ScriptException_Handler());
    // The cast below checks nothing at run time, so the object must be known to be a method first.
    ASSERT_TRUE(stored && stored->IsMethod());
    EXPECT_NE(static_cast<CScriptRef*>(stored)->builtin, nullptr);
}

TEST_F(ExceptionTest, TypeOfNamesEveryKind)
{
    // Null and the 64-bit integer are made by setting the kind on a raw value, with v64 as the
    // integer's payload.
    RValue null = RValue_Undefined();
    null.kind = VALUE_NULL;
    RValue int64 = RValue_Undefined();
    int64.v64 = 1;
    int64.kind = VALUE_INT64;
    struct Case {
        ScriptVar value;
        const char* type;
    };
    // Reals and 64-bit integers share "number", and null answers "object" like a struct, as in
    // JavaScript. An array has no name of its own here and gives "[[unknown]]".
    const Case cases[] = {
        {ScriptVar(1.5), "number"},           {ScriptVar(int64), "number"},
        {ScriptVar("s"), "string"},           {ScriptVar(), "undefined"},
        {ScriptVar(true), "boolean"},         {ScriptVar(null), "object"},
        {ObjectValue(NewStruct()), "object"}, {Method(dvl_Script_exc_point), "function"},
        {ScriptVar::NewArray(), "[[unknown]]"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Compiled_CallBuiltin(b_typeOf, nullptr, nullptr, c.value).Text(), c.type)
            << RValue_KindName(&c.value.Value());
    }
}

// instanceof answers by the function's instance test; a left-hand side that
// is no object is reported (the answer stays false), as is a right-hand
// side that is no function.
TEST_F(ExceptionTest, InstanceOfReportsWhatItCannotTest)
{
    CaptureErrors();
    // The body is empty because these cases never call the function; the test only needs something
    // that instances can be traced to.
    CScriptRef* function = JS_CreateNativeFunction([](RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}, 0, true);
    ScriptVar functionValue = ObjectValue(function);
    VXObjectBase* statics = NewStruct();
    function->staticStruct = statics;
    VXObjectBase* made = NewStruct();
    // This link gives the one true answer: the prototype of made is the function's static struct.
    // The plain struct in the second case lacks it and gives false.
    made->prototype = statics;
    struct Case {
        ScriptVar function, value;
        bool answer;
        const char* error;
    };
    const Case cases[] = {
        {functionValue, ObjectValue(made), true, nullptr},
        {functionValue, ObjectValue(NewStruct()), false, nullptr},
        {functionValue, ScriptVar(3.0), false, "Left-hand side of instanceof is not an object"},
        {functionValue, ScriptVar("text"), false, "Left-hand side of instanceof is not an object"},
        {ScriptVar(3.0), ObjectValue(made), false, "Trying to look for instances of something which isn't an object"},
        {ObjectValue(NewStruct()), ObjectValue(made), false,
         "Trying to find instances of something which isn't a function (2)"},
    };
    for (const Case& c : cases) {
        // Cleared in each round, so a case is compared with its own errors only.
        s_errors.clear();
        // The function comes first and the tested value second, the reverse of the script's order,
        // so "left-hand side" in the messages means the second argument.
        const ScriptVar answer = Compiled_CallBuiltin(b_instanceOf, nullptr, nullptr, c.function, c.value);
        SCOPED_TRACE(c.error ? c.error : "no error");
        EXPECT_EQ(answer.Kind(), VALUE_BOOL);
        EXPECT_EQ(RValue_ToBool(&answer.Value()), c.answer);
        EXPECT_EQ(s_errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }
}

TEST_F(ExceptionTest, DeleteLeavesTheCallersReferenceAlone)
{
    ScriptVar text("kept");
    // The count is read rather than assumed, because what matters is that the call leaves it
    // unchanged.
    const int32_t before = text.Value().str->refcount;
    EXPECT_EQ(Compiled_CallBuiltin(b_delete, nullptr, nullptr, text).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(text.Value().str->refcount, before);
    EXPECT_STREQ(text.Text(), "kept");
}

TEST_F(ExceptionTest, NewOnAScriptIdMakesItsGlobalAndRunsTheConstructor)
{
    const int32_t code = dvl_Script_exc_point_entry.CodeIndex();
    // The script's entry is the code index with the top bit set: index 5 would be stored as
    // 0x80000005.
    LoadScripts({{"exc_point", uint32_t(code) | 0x80000000u}});

    ScriptVar made = Compiled_CallBuiltin(b_newObject, nullptr, nullptr, ScriptVar(kFunctionIdScript), ScriptVar("arg"));
    VXObjectBase* object = RValue_AsObject(&made.Value());
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(Compiled_GetMember(made, v_madeBy).Text(), "arg");
    // The static struct is looked up by code index, whereas "new" was given the script id; the two
    // numbers agree only when the code index is 0.
    EXPECT_EQ(object->prototype, Script_GetStatic(kFunctionIdScript + code));

    VXObjectBase* global = Variable_GlobalObject();
    ASSERT_TRUE(global->HasMember("exc_point"));
    VXObjectBase* constructor = RValue_AsObject(global->FindMemberByName("exc_point"));
    ASSERT_TRUE(constructor && constructor->IsMethod());
    // The method that "new" put in the global object leads to the compiled function itself.
    EXPECT_EQ(static_cast<CScriptRef*>(constructor)->function, &dvl_Script_exc_point);
}

TEST_F(ExceptionTest, NewOnAMethodThatIsNoConstructorReportsAndStillCalls)
{
    CaptureErrors();
    ScriptVar made = Compiled_CallBuiltin(b_newObject, nullptr, nullptr, Method(dvl_Script_exc_point), ScriptVar(3));
    EXPECT_EQ(s_errors, std::vector<std::string>{"target function for 'new' must be a constructor"});
    // Reading 3 back proves that the function ran on the new struct although the error was raised.
    EXPECT_EQ(Compiled_GetMember(made, v_madeBy).Int(), 3);
}

TEST_F(ExceptionTest, ThrowWithoutAnInterpreterHandlerLeavesAsANativeException)
{
    // An exception struct travels on unchanged.
    ScriptVar original = Exception("long", {});
    try {
        Compiled_CallBuiltin(b_throw, nullptr, nullptr, original);
        // Reached only if the builtin returns. FAIL leaves the test at once, so the second half is
        // not run then.
        FAIL() << "not thrown";
    } catch (const VXDVLException& e) {
        EXPECT_EQ(e.Value().obj, original.Value().obj);
    }
    // Any other value is reported as an error nothing handled.
    try {
        Compiled_CallBuiltin(b_throw, nullptr, nullptr, ScriptVar("hello"));
        FAIL() << "not thrown";
    } catch (const VXDVLException& e) {
        // The thrown string is not what arrives: the caught value is a struct whose message has
        // the string's text, "hello", built into it.
        EXPECT_EQ(TextMember(ScriptVar(e.Value()), "message"), "Unable to find a handler for exception hello\n");
    }
    // Both throws left as C++ exceptions, so none may stay pending in the interpreter.
    EXPECT_FALSE(VM_ExceptionPending());
}

}  // namespace
