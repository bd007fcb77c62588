// Calling method objects from native code: builtins, compiled functions and
// code entries (through the interpreter's runner), bound and unbound self,
// argument padding, the value forms and what counts as callable.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "Value_TestSupport.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

// What the last body saw.
struct Seen {
    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
    // The top of the collector's root stack, read while the body was still running.
    VXObjectBase* writeParent = nullptr;
    // One entry for each argument in call order, so the size is also the argument count the body
    // was given.
    std::vector<uint32_t> kinds;
    double first = 0;
};
Seen g_seen;

// Replaces the whole of g_seen, so only the latest call is kept. The root stack has to be read
// here, inside the call, because the tests expect it to be empty again once the call has returned.
void Record(VXObjectBase* self, VXObjectBase* other, int argc, const RValue* const* args)
{
    g_seen = Seen{self, other, GCRootStack_Top(), {}, 0};
    for (int i = 0; i < argc; ++i) g_seen.kinds.push_back(args[i]->Kind());
    if (argc > 0) g_seen.first = args[0]->AsReal();
}

// Builtins get their arguments as one array of values while Record wants an array of pointers, so
// the addresses are gathered first. The text result shows that this form of body ran.
void BuiltinBody(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    std::vector<const RValue*> pointers;
    for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    Record(self, other, argc, pointers.data());
    RValue_SetString(&result, "from builtin");
}

// Compiled functions already get pointers to their arguments. The result is the argument count, so
// a call with two arguments gives 2.
RValue& CompiledBody(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
{
    Record(self, other, argc, args);
    result.AssignReal(argc);
    return result;
}

void ThrowingBody(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { throw std::runtime_error("script error"); }

// Plays the interpreter's part for code entries. The result -1 can't be mistaken for the count or
// the text that the other bodies return.
void CodeRunner(CScriptRef*, VXObjectBase* self, VXObjectBase* other, RValue* result, int argc, RValue* args)
{
    std::vector<const RValue*> pointers;
    for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    Record(self, other, argc, pointers.data());
    result->AssignReal(-1);
}

class MethodCallTest : public ValueFixture {
protected:
    void SetUp() override
    {
        ValueFixture::SetUp();
        // g_seen is global and outlives a test. Without this reset, the check that no body ran
        // (self still null) could see a call made by an earlier test.
        g_seen = Seen{};
        m_self = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        m_other = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    }
    void TearDown() override
    {
        // The runner is global too. Taking it out keeps the step without an interpreter valid
        // whatever order the tests run in.
        Method_SetCodeRunner(nullptr);
        ValueFixture::TearDown();
    }
    // Writes the bound self field by field and releases nothing it held before, so the caller
    // unsets boundSelf first.
    static CScriptRef* Bind(CScriptRef* method, VXObjectBase* self)
    {
        method->boundSelf.obj = self;
        method->boundSelf.kind = VALUE_OBJECT;
        return method;
    }
    static RValue ValueOf(VXObjectBase* object)
    {
        RValue v = RValue_Undefined();
        v.obj = object;
        v.kind = VALUE_OBJECT;
        return v;
    }

    VXObjectBase* m_self = nullptr;
    VXObjectBase* m_other = nullptr;
};

TEST_F(MethodCallTest, BuiltinsAndCompiledFunctionsRunWithBoundOrCallersSelf)
{
    CScriptRef* builtin = JS_CreateNativeFunction(BuiltinBody, 0, false);
    auto* compiled = new CScriptRef();
    compiled->function = CompiledBody;
    VXObjectBase* bound = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue args[2] = {Real(3), RValue_Undefined()};
    // This text is a counted reference held by a plain RValue, which has no owner to release it,
    // hence the explicit release after the loops.
    RValue_InitString(&args[1], "text");

    for (bool isBound : {false, true}) {
        for (CScriptRef* method : {builtin, compiled}) {
            // An unset bound self means that the method runs with the caller's self. Each pass
            // starts from that state, and only the second outer pass binds.
            RValue_SetUnset(&method->boundSelf);
            if (isBound) Bind(method, bound);
            ScriptVar result("stale");  // released by the call
            // 0 says the call was accepted; the value forms further down return 1 for something
            // that is not a method.
            EXPECT_EQ(Method_Invoke(m_self, m_other, &result.Value(), method, 2, args), 0);
            VXObjectBase* expectedSelf = isBound ? bound : m_self;
            EXPECT_EQ(g_seen.self, expectedSelf);
            EXPECT_EQ(g_seen.other, m_other);
            EXPECT_EQ(g_seen.writeParent, expectedSelf);  // self is the write parent
            EXPECT_EQ(g_seen.kinds, (std::vector<uint32_t>{VALUE_REAL, VALUE_STRING}));
            EXPECT_EQ(g_seen.first, 3);
            if (method == builtin) EXPECT_STREQ(result.Text(), "from builtin");
            else EXPECT_EQ(result.Real(), 2);
        }
    }
    RValue_ReleaseRefs(&args[1]);
    // All four calls have taken their write parents off the root stack again.
    EXPECT_EQ(GCRootStack_Depth(), 0);

    // A method with no body does nothing and leaves the result undefined.
    auto* empty = new CScriptRef();
    // Starts as a number, so finding undefined afterwards proves that the call wrote the result.
    ScriptVar result(1.0);
    EXPECT_EQ(Method_Invoke(m_self, m_other, &result.Value(), empty, 0, nullptr), 0);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
}

TEST_F(MethodCallTest, CodeEntriesSeeMissingDeclaredArgumentsAsUndefined)
{
    // The method keeps a pointer to this local, so the calls have to be made while it is in scope.
    CCode code(0, 1);
    auto* method = new CScriptRef();
    method->codeEntry = &code;
    // The declared argument count is read from the method's "length" member. With 4 declared and 2
    // passed, the runner should see two more arguments, both undefined.
    method->AddInt("length", 4, 0);
    ScriptVar result;
    RValue args[2] = {Real(1), Real(2)};

    // No interpreter yet: nothing runs.
    EXPECT_EQ(Method_Invoke(m_self, m_other, &result.Value(), method, 2, args), 0);
    // The call returned 0 although nothing ran, so the return value alone does not tell whether a
    // body was reached.
    EXPECT_EQ(g_seen.self, nullptr);

    Method_SetCodeRunner(CodeRunner);
    EXPECT_EQ(Method_Invoke(m_self, m_other, &result.Value(), method, 2, args), 0);
    // Two reals as passed, then two undefined values that fill up to the declared 4.
    EXPECT_EQ(g_seen.kinds, (std::vector<uint32_t>{VALUE_REAL, VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED}));
    EXPECT_EQ(g_seen.first, 1);
    EXPECT_EQ(result.Real(), -1);

    // More arguments than declared are all passed.
    RValue many[5] = {Real(1), Real(2), Real(3), Real(4), Real(5)};
    Method_Invoke(m_self, m_other, &result.Value(), method, 5, many);
    // The declared length is a minimum for padding and not a limit: 5 passed against 4 declared
    // stay 5.
    EXPECT_EQ(g_seen.kinds.size(), 5u);
}

TEST_F(MethodCallTest, ValueFormsAndCallability)
{
    CScriptRef* method = JS_CreateNativeFunction(BuiltinBody, 0, false);
    const RValue methodValue = ValueOf(method);
    ScriptVar result;
    EXPECT_EQ(Method_CallWithSelf(m_self, &result.Value(), &methodValue, 0, nullptr), 0);
    // This form takes one object and hands it over as other as well as self, while
    // Method_CallIfMethod keeps the two apart.
    EXPECT_EQ(g_seen.other, m_self);
    EXPECT_EQ(Method_CallIfMethod(m_self, m_other, &result.Value(), &methodValue, 0, nullptr), 0);
    EXPECT_EQ(g_seen.other, m_other);

    // A number, a struct that is not a method and an unset value: both forms refuse them by
    // returning 1.
    const RValue notMethods[] = {Real(1), ValueOf(m_self), Kind(VALUE_UNSET)};
    for (const RValue& v : notMethods) {
        EXPECT_EQ(Method_CallWithSelf(m_self, &result.Value(), &v, 0, nullptr), 1);
        EXPECT_EQ(Method_CallIfMethod(m_self, m_other, &result.Value(), &v, 0, nullptr), 1);
    }

    Function_Clear();
    // The emptied table now holds one builtin, at index 0. So 0 is callable as a real, an int32 or
    // an int64, while 1 is past the end and -1 and NaN are no index at all.
    Function_Add("some_builtin", BuiltinBody, 0, 0);
    struct {
        RValue value;
        bool callable;
    } const cases[] = {
        {methodValue, true},    {ValueOf(m_self), false}, {Real(0), true},   {Int32(0), true},
        {Int64(0), true},       {Real(1), false},         {Real(-1), false}, {Real(std::nan("")), false},
        {Int32(kFunctionIdScript + 12345), false},      {Kind(VALUE_UNDEFINED), false},
    };
    for (const auto& c : cases) EXPECT_EQ(RValue_IsCallable(&c.value), c.callable) << RValue_KindName(&c.value);
    // The function table is global, so the entry is taken out for the tests that follow.
    Function_Clear();
}

TEST_F(MethodCallTest, AnExceptionLeavingACallRestoresTheWriteParents)
{
    CScriptRef* method = JS_CreateNativeFunction(ThrowingBody, 0, false);
    ScriptVar result;
    EXPECT_THROW(Method_Invoke(m_self, m_other, &result.Value(), method, 0, nullptr), std::runtime_error);
    // The throw skips the normal return path, so the write parent has to come off during
    // unwinding. A leftover entry would keep the depth above 0 and leave a stale parent for later
    // writes.
    EXPECT_EQ(GCRootStack_Depth(), 0);
}

}  // namespace
