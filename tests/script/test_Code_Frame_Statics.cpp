// Static structs of compiled functions, method values and Method_Call.
#include <gtest/gtest.h>

#include "Compiled_TestSupport.h"

namespace {

CompiledVariable v_calls{"calls"};

// Counts its calls in the function's static struct.
RValue& CountCall(CompiledFrame& frame)
{
    VXObjectBase* statics = frame.Statics();
    ScriptVar calls = Compiled_GetMember(statics, v_calls);
    if (calls.Kind() == VALUE_UNDEFINED) calls = ScriptVar(0);
    calls += ScriptVar(1);
    Compiled_SetMember(statics, v_calls, calls);
    return frame.Return(calls);
}

COMPILED_FUNCTION(dvl_Script_statics_first)
{
    CompiledFrame frame(dvl_Script_statics_first_entry, self, result, argc, args);
    return CountCall(frame);
}

COMPILED_FUNCTION(dvl_Script_statics_second)
{
    CompiledFrame frame(dvl_Script_statics_second_entry, self, result, argc, args);
    return CountCall(frame);
}

// Answers its self and its first argument.
COMPILED_FUNCTION(dvl_Script_method_whoami)
{
    CompiledFrame frame(dvl_Script_method_whoami_entry, self, result, argc, args);
    ScriptVar answer = ScriptVar::NewArray();
    RValue selfValue = RValue_Undefined();
    selfValue.obj = self;
    selfValue.kind = VALUE_OBJECT;
    answer[0] = ScriptVar(selfValue);
    answer[1] = ScriptVar(frame.Arg(0));
    return frame.Return(answer);
}

VXObjectBase* SelfOf(const ScriptVar& answer) { return RValue_AsObject(&answer[0].Value()); }
std::string ArgumentOf(const ScriptVar& answer) { return answer[1].Text(); }

int32_t Calls(int32_t codeIndex)
{
    VXObjectBase* statics = Script_GetCodeStatic(codeIndex);
    return statics ? Compiled_GetMember(statics, v_calls).Int() : -1;
}

class StaticsTest : public CompiledFixture {
protected:
    void RegisterBuiltins() override
    {
        Function_Add("answer_argument", [](RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
            if (argc > 0) RValue_CopyInit(&result, &args[0]);
        }, 1, 0);
    }
};

TEST_F(StaticsTest, TwoFunctionsKeepTheirOwnStaticStruct)
{
    const int32_t first = dvl_Script_statics_first_entry.CodeIndex();
    const int32_t second = dvl_Script_statics_second_entry.CodeIndex();
    ASSERT_GE(first, 0);
    ASSERT_NE(first, second);

    EXPECT_EQ(Compiled_CallScript(dvl_Script_statics_first, nullptr, nullptr).Int(), 1);
    EXPECT_EQ(Compiled_CallScript(dvl_Script_statics_first, nullptr, nullptr).Int(), 2);
    EXPECT_EQ(Compiled_CallScript(dvl_Script_statics_second, nullptr, nullptr).Int(), 1);

    VXObjectBase* a = Script_GetStatic(kFunctionIdScript + first);
    VXObjectBase* b = Script_GetStatic(kFunctionIdScript + second);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(Script_GetStatic(kFunctionIdScript + first), a);
    EXPECT_STREQ(a->className, "[[Method]]");
    ASSERT_NE(a->prototype, nullptr);
    EXPECT_STREQ(a->prototype->className, "Object");

    // A code entry of the same index caches the same struct.
    CCode code(first, 0);
    EXPECT_EQ(code.GetStatic(), a);

    EXPECT_EQ(Script_GetStatic(kFunctionIdScript - 1), nullptr);
    EXPECT_EQ(Script_GetStatic(kFunctionIdScript + int32_t(Code_CompiledCount())), nullptr);
    // An entry made without an index (a method's or an event's own code).
    CCode unnumbered(-1, 0);
    EXPECT_EQ(unnumbered.GetStatic(), nullptr);
}

// A function id names a script first: 100000 + n is script n's static
// struct (static_get of a script finds it so), while compiled code finds its
// own by its code index, never through a script of that number.
TEST_F(StaticsTest, AScriptIdNamesItsScriptsStaticsAndCodeFindsItsOwn)
{
    // Script slot 0 runs `second`; code index 0 is some other function.
    const int32_t second = dvl_Script_statics_second_entry.CodeIndex();
    ASSERT_NE(second, 0);
    LoadScripts({{"statics_second", uint32_t(second)}});

    ScriptVar method;
    Method_Create(&method.Value(), dvl_Script_statics_second, nullptr);
    auto* ref = static_cast<CScriptRef*>(method.Value().obj);
    ASSERT_NE(ref->staticStruct, nullptr);
    // Made through the method value, named after the script, and the same
    // struct the function itself finds.
    EXPECT_STREQ(ref->staticStruct->className, "statics_second");
    EXPECT_EQ(Script_GetCodeStatic(second), ref->staticStruct);
    EXPECT_EQ(Script_GetStatic(kFunctionIdScript + 0), ref->staticStruct);
    Compiled_CallScript(dvl_Script_statics_second, nullptr, nullptr);
    EXPECT_EQ(Calls(second), 1);

    EXPECT_NE(Script_GetCodeStatic(0), ref->staticStruct);
    // A number that names no script names the code of that index.
    EXPECT_EQ(Script_GetStatic(kFunctionIdScript + second), ref->staticStruct);
    EXPECT_FALSE(ref->flags & OBJECT_FLAG_CONSTRUCTOR);
}

TEST_F(StaticsTest, AConstructorScriptMakesConstructorMethods)
{
    const int32_t first = dvl_Script_statics_first_entry.CodeIndex();
    LoadScripts({{"statics_first", uint32_t(first) | 0x80000000u}});
    ScriptVar method;
    method.Value().InitMethod(dvl_Script_statics_first, nullptr);
    EXPECT_TRUE(method.Value().obj->flags & OBJECT_FLAG_CONSTRUCTOR);
}

TEST_F(StaticsTest, BoundMethodsRunWithTheirSelfAndUnboundOnesWithTheCallers)
{
    VXObjectBase* bound = NewStruct();
    VXObjectBase* caller = NewStruct();
    ScriptVar argument("passed");

    // Method_Create releases what the result held.
    ScriptVar method("held before");
    RefString* before = method.Value().str;
    before->Inc();
    Method_Create(&method.Value(), dvl_Script_method_whoami, bound);
    EXPECT_EQ(before->refcount, 1);
    before->Dec();

    ScriptVar answer = Compiled_CallMethod(method, caller, caller, argument);
    EXPECT_EQ(SelfOf(answer), bound);
    EXPECT_EQ(ArgumentOf(answer), "passed");

    ScriptVar unbound;
    Method_Create(&unbound.Value(), dvl_Script_method_whoami, nullptr);
    EXPECT_EQ(SelfOf(Compiled_CallMethod(unbound, caller, caller, argument)), caller);
}

TEST_F(StaticsTest, NumbersCallBuiltinsAndScriptsAndOtherValuesAreRefused)
{
    int answerArgument = -1;
    ASSERT_TRUE(Function_Find("answer_argument", &answerArgument));
    EXPECT_STREQ(Compiled_CallMethod(ScriptVar(answerArgument), nullptr, nullptr, ScriptVar("back")).Text(),
                 "back");

    LoadScripts({{"whoami", uint32_t(dvl_Script_method_whoami_entry.CodeIndex())}});
    VXObjectBase* caller = NewStruct();
    EXPECT_EQ(SelfOf(Compiled_CallMethod(ScriptVar(kFunctionIdScript), caller, caller)), caller);

    CaptureErrors();
    ScriptVar result("unchanged");
    Method_Call(nullptr, nullptr, result.Value(), 0, &ScriptVar(99999).Value(), nullptr);
    ASSERT_EQ(s_errors.size(), 2u);
    EXPECT_EQ(s_errors[0], "attempting to call invalid function with script index 99999");
    EXPECT_EQ(s_errors[1], "argument is not a method, unable to call");
    EXPECT_STREQ(result.Text(), "unchanged");

    s_errors.clear();
    Method_Call(nullptr, nullptr, result.Value(), 0, &ScriptVar("text").Value(), nullptr);
    EXPECT_EQ(s_errors, std::vector<std::string>{"argument is not a method, unable to call"});
    EXPECT_STREQ(result.Text(), "unchanged");
}

// target.v(args) through the member call answers as the member read and
// called: a method found on the object or up its prototype chain, bound or
// not, a function number, a value that is no method.
TEST_F(StaticsTest, MemberCallsAnswerAsTheMemberReadAndCalled)
{
    static CompiledVariable v_act{"act"};
    int answerArgument = -1;
    ASSERT_TRUE(Function_Find("answer_argument", &answerArgument));
    VXObjectBase* bound = NewStruct();
    VXObjectBase* caller = NewStruct();
    const ScriptVar argument("passed");
    const auto unbound = [] { return Compiled_MethodValue(dvl_Script_method_whoami); };

    struct Case {
        const char* name;
        ScriptVar own;     // the object's own member (unset: none)
        ScriptVar proto;   // its prototype's member (unset: no prototype)
        VXObjectBase* self;
        bool method;
    };
    ScriptVar unset;
    unset.Value().kind = VALUE_UNSET;
    const Case cases[] = {
        {"own unbound", unbound(), unset, nullptr, true},
        {"own bound", Compiled_MethodValue(dvl_Script_method_whoami, bound), unset, bound, true},
        {"on the prototype", unset, unbound(), nullptr, true},
        {"own bound over the prototype's", Compiled_MethodValue(dvl_Script_method_whoami, bound), unbound(), bound,
         true},
        {"a function number", ScriptVar(answerArgument), unbound(), nullptr, false},
        {"a number over the prototype's method", ScriptVar(-5.0), unbound(), nullptr, false},
        {"missing", unset, unset, nullptr, false},
    };
    CaptureErrors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VXObjectBase* object = NewStruct();
        if (c.own.Kind() != VALUE_UNSET) Compiled_SetMember(object, v_act, c.own);
        if (c.proto.Kind() != VALUE_UNSET) {
            VXObjectBase* proto = NewStruct();
            Compiled_SetMember(proto, v_act, c.proto);
            object->prototype = proto;
        }
        const ScriptVar target = Compiled_ObjectValue(object);
        s_errors.clear();
        const ScriptVar general = Compiled_CallMethod(Compiled_GetMember(target, v_act), object, caller, argument);
        const std::vector<std::string> generalErrors = s_errors;
        s_errors.clear();
        const ScriptVar direct = Compiled_CallMember(target, v_act, caller, argument);
        EXPECT_EQ(s_errors, generalErrors);
        if (c.method) {
            EXPECT_EQ(SelfOf(direct), c.self ? c.self : object);
            EXPECT_EQ(SelfOf(general), SelfOf(direct));
            EXPECT_EQ(ArgumentOf(direct), "passed");
        } else {
            EXPECT_EQ(direct.Kind(), general.Kind());
            if (general.Kind() == VALUE_STRING) {
                EXPECT_EQ(direct.Text(), general.Text());
            }
        }
        object->prototype = nullptr;
    }
}

}  // namespace
