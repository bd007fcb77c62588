// Calls inside the interpreter: builtins, bytecode and compiled scripts,
// method values, returns and exits, try records and the exceptions they
// catch. Each program is assembled, its names bound to this test's
// builtins and scripts, checked by the verifier and run with a struct as
// self.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../script/Value_TestSupport.h"
#include "Bcasm.h"
#include "debug/Debug_Call_Stack.h"
#include "debug/VM_Call.h"
#include "debug/VM_Exec.h"
#include "function/Function_Debug.h"
#include "function/Function_Types.h"
#include "platform/Platform_Window.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Code_Frame.h"
#include "script/Code_Table.h"
#include "script/GC_Main.h"
#include "script/Object_Calls.h"
#include "script/Object_Semantics.h"
#include "script/Script_Static.h"
#include "script/GameData_View.h"
#include "script/IBuffer.h"
#include "script/Internal_Builtins.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "script/VM_Verify.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"

namespace {

constexpr int32_t kA = 100001, kB = 100002, kC = 100003;

// The scripts the programs call, by slot.
std::vector<CScript*> g_scripts;
std::vector<std::string> g_seen;  // what the recording builtin saw

CScript* ScriptAt(int32_t slot)
{
    return slot >= 0 && size_t(slot) < g_scripts.size() ? g_scripts[size_t(slot)] : nullptr;
}

int32_t FunctionId(const std::string& name)
{
    for (size_t i = 0; i < g_scripts.size(); ++i)
        if (g_scripts[i] && g_scripts[i]->name && name == g_scripts[i]->name) return kFunctionIdScript + int32_t(i);
    int id = -1;
    return Function_Find(name.c_str(), &id) ? id : -1;
}

class Tables : public VMVerifyTables {
public:
    uint32_t StringCount() const override { return 0; }
    bool VariableKnown(int32_t) const override { return true; }
    int32_t BuiltinVariableCount() const override { return 0; }
    Function FunctionKind(int32_t id) const override
    {
        if (id >= 0 && id < kFunctionIdScript) {
            const char* name = nullptr;
            BuiltinFunction function = nullptr;
            int count = 0;
            Function_Get(id, &name, &function, &count);
            if (!function) return Function::Unknown;
            if (function == Internal_TryHook()) return Function::TryHook;
            return function == Internal_TryUnhook() ? Function::TryUnhook : Function::Plain;
        }
        return ScriptAt(id - kFunctionIdScript) ? Function::Plain : Function::Unknown;
    }
};

// A code entry over an assembled, bound and verified program.
struct Program {
    BcasmProgram program;
    CodeBytecode record;
    std::unique_ptr<VMBuffer> buffer;
    std::unique_ptr<CCode> code;

    Program(const std::string& name, const std::string& text, bool verify = true)
    {
        std::string error;
        EXPECT_TRUE(Bcasm_Assemble(text, &program, &error)) << error;
        for (const BcasmRef& ref : program.functions) {
            const int32_t id = FunctionId(ref.name);
            EXPECT_GE(id, 0) << ref.name;
            std::memcpy(&program.code[size_t(ref.offset)], &id, 4);
        }
        if (verify) {
            VMVerifyError refusal;
            EXPECT_TRUE(VM_Verify(program.code.data(), int32_t(program.code.size()), 0, Tables(), &refusal))
                << name << " at " << refusal.offset << ": " << refusal.reason;
        }
        buffer = std::make_unique<VMBuffer>(program.code.data(), int32_t(program.code.size()), true);
        record.buffer = buffer.get();
        record.arguments = program.arguments;
        record.name = "";
        code = std::make_unique<CCode>(-1, 0);
        code->bytecode = &record;
        code->vmBuffer = buffer.get();
        code->argumentCount = program.arguments;
        code->codeFlags = program.flags;
        code->name = "";
        m_name = name;
        code->name = m_name.c_str();
    }
    std::string m_name;
};

// Builtins of the tests.
void SevenBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result.InitReal(7); }
void SubBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(argc == 2 ? args[0].AsReal() - args[1].AsReal() : -1);
}
void TextBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { RValue_InitString(&result, "ab"); }
void ClearArrayRefBuiltin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Variable_SetArrayRefOwner(nullptr); }
// Reads its two arguments through the getters, whatever the call passed.
void PairBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    result.InitReal(VXGR(args, 0) * 10 + VXGR(args, 1));
}
void CountArgsBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) { result.InitReal(argc); }
void UndefinedBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result = RValue_Undefined(); }
void NameBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { RValue_InitString(&result, "a"); }
void ArrayBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { RValue_InitArray(&result); }
void DigitsBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { RValue_InitString(&result, "100099"); }
// Calls its method argument from native code, as the runner calls one.
void InvokeBuiltin(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    if (argc > 0) Method_Invoke(self, other, &result, RValue_AsObject(&args[0]), 0, nullptr);
}
// Forgets self's member c and collects everything unreachable.
VXObjectBase* g_collectSelf = nullptr;
void CollectBuiltin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    RValue none = RValue_Undefined();
    Variable_SetMember(g_collectSelf, kC, kNoArrayIndex, &none);
    GC_FullCollect();
}
void RecordStackBuiltin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    g_seen.clear();
    for (const SStackTraceFrame* f = StackTrace_Head(); f; f = f->previous) g_seen.emplace_back(f->name);
}
void FailBuiltin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    RValue value = RValue_Undefined();
    VXDVLException_Create(&value, "it failed", "it failed\n", "t_fail", 3, {});
    VXDVLException exception(value);
    RValue_ReleaseRefs(&value);
    throw exception;
}

// Compiled twins of the bytecode scripts below.
RValue& CompiledFib(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
{
    CodeFrame frame("fib", self);
    const double n = Code_Argument(argc, args, 0).AsReal();
    if (n < 2) {
        result.InitReal(n);
        return result;
    }
    RValue a = RValue_Undefined(), b = RValue_Undefined();
    RValue x = RValue_Undefined(), y = RValue_Undefined();
    x.InitReal(n - 1);
    y.InitReal(n - 2);
    RValue* px = &x;
    RValue* py = &y;
    CompiledFib(self, other, a, 1, &px);
    CompiledFib(self, other, b, 1, &py);
    result.InitReal(a.val + b.val);
    return result;
}
RValue& CompiledHalf(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    result.InitReal(Code_Argument(argc, args, 0).AsReal() / 2);
    return result;
}

class VMCallTest : public ValueFixture {
protected:
    VXObjectBase* m_self = nullptr;
    std::vector<std::unique_ptr<Program>> m_programs;
    std::vector<std::unique_ptr<CScript>> m_owned;
    std::vector<std::unique_ptr<std::string>> m_names;

    void SetUp() override
    {
        ValueFixture::SetUp();
        VM_Install();
        VM_LocalsCount() = 16;
        Variable_InitTables(0, 16);
        Variable_AddName("a", kA);
        Variable_AddName("b", kB);
        Variable_AddName("c", kC);
        Function_Clear();
        Function_Internal_Init();
        Function_Debug_Init();
        Function_Add("t_seven", SevenBuiltin, 0, 0);
        Function_Add("t_sub", SubBuiltin, 2, 0);
        Function_Add("t_pair", PairBuiltin, 2, 0);
        Function_Add("t_clear_aref", ClearArrayRefBuiltin, 0, 0);
        Function_Add("t_text", TextBuiltin, 0, 0);
        Function_Add("t_count", CountArgsBuiltin, -1, 0);
        Function_Add("t_stack", RecordStackBuiltin, 0, 0);
        Function_Add("t_fail", FailBuiltin, 0, 0);
        Function_Add("t_undefined", UndefinedBuiltin, 0, 0);
        Function_Add("t_name", NameBuiltin, 0, 0);
        Function_Add("t_array", ArrayBuiltin, 0, 0);
        Function_Add("t_digits", DigitsBuiltin, 0, 0);
        Function_Add("t_invoke", InvokeBuiltin, 1, 0);
        Function_Add("t_collect", CollectBuiltin, 0, 0);
        Function_Types_Init();
        GameDataSource source;
        source.script = ScriptAt;
        GameData_SetSource(source);
        VM_ErrorHappened() = false;
        VM_FirstFatalText().clear();
        m_self = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        GCRootStack_Push(m_self);
        g_collectSelf = m_self;
    }
    void TearDown() override
    {
        GCRootStack_PopOne();
        for (CScript* s : g_scripts)
            if (s) s->code = nullptr;
        g_scripts.clear();
        m_owned.clear();
        m_programs.clear();
        GameData_SetSource(GameDataSource{});
        Function_Clear();
        Error_State().suppressed = false;
        EXPECT_EQ(VM_TryRecordsAlive(), 0);
        ValueFixture::TearDown();
    }

    // A bytecode script in the next slot.
    void Script(const std::string& name, const std::string& text)
    {
        // Named first: a script may call itself.
        m_names.push_back(std::make_unique<std::string>(name));
        auto script = std::make_unique<CScript>();
        script->name = m_names.back()->c_str();
        g_scripts.push_back(script.get());
        m_programs.push_back(std::make_unique<Program>(name, text));
        script->code = m_programs.back()->code.get();
        m_owned.push_back(std::move(script));
    }
    // A compiled script in the next slot.
    void Compiled(const char* name, CompiledFunction function)
    {
        static std::vector<std::unique_ptr<SCompiledScript>> entries;
        entries.push_back(std::make_unique<SCompiledScript>(SCompiledScript{name, function, nullptr}));
        auto script = std::make_unique<CScript>();
        script->name = name;
        script->compiled = entries.back().get();
        g_scripts.push_back(script.get());
        m_owned.push_back(std::move(script));
    }

    RValue Run(const std::string& text, int32_t argc = 0, RValue* args = nullptr, bool verify = true)
    {
        Program p("main", text, verify);
        RValue result = Real(-1);
        VM_Execute(p.code.get(), m_self, m_self, result, nullptr, argc, args);
        EXPECT_EQ(VM_Running(), nullptr);
        EXPECT_EQ(VMStackPool_Used(), 0);
        EXPECT_EQ(StackTrace_Head(), nullptr);
        return result;
    }
    // A method value over code bound to target, kept in self's member c.
    CScriptRef* MethodInC(CCode* code, VXObjectBase* target)
    {
        auto* method = new CScriptRef();
        method->codeEntry = code;
        method->boundSelf = RValue_Undefined();
        method->boundSelf.obj = target;
        method->boundSelf.kind = VALUE_OBJECT;
        RValue value = RValue_Undefined();
        value.obj = method;
        value.kind = VALUE_OBJECT;
        Variable_SetMember(m_self, kC, kNoArrayIndex, &value);
        return method;
    }
    RValue Member(int32_t id)
    {
        RValue out = RValue_Undefined();
        EXPECT_TRUE(Variable_GetMember(m_self, id, kNoArrayIndex, &out, false, false));
        return out;
    }
};

// The result of each program, and that the caller's stack is one slot
// deeper after each call (the verifier follows that; the run agrees).
TEST_F(VMCallTest, CallsLeaveOneResultWhereTheArgumentsWere)
{
    Script("three", ".args 3\n"
                    "push.v argscope.#1\npop.v.v self.#100001\n"  // a := argument 1
                    "push.v argscope.#0\nret.v\n");
    Script("nothing", "push.d 1\npopz.d\nret.e\n");
    Script("leaves", "push.d 5\nconv.d.v\nexit.i\n");
    Compiled("half", CompiledHalf);
    Script("runs_out", "push.d 3\npopz.d\n");
    struct Case {
        const char* name;
        const char* text;
        double expected;  // NaN: undefined
    } cases[] = {
        {"builtin without arguments", "call t_seven 0\nret.v\n", 7},
        {"builtin arguments in order", "push.d 3\nconv.d.v\npush.d 10\nconv.d.v\ncall t_sub 2\nret.v\n", 7},
        {"result under a value", "push.d 1\nconv.d.v\ncall t_seven 0\ncall t_count 2\nret.v\n", 2},
        {"script padded to its parameters", "push.d 9\nconv.d.v\ncall three 1\nret.v\n", 9},
        {"ret.e gives undefined", "call nothing 0\nret.v\n", NAN},
        {"exit inside a call gives undefined", "call leaves 0\nret.v\n", NAN},
        {"code running out gives 0", "call runs_out 0\nret.v\n", 0},
        {"compiled script", "push.d 9\nconv.d.v\ncall half 1\nret.v\n", 4.5},
        {"script id from the stack", "push.d 8\nconv.d.v\npush.d 100003\nconv.d.v\ncall.i #499999(2)\nret.v\n", 4},
        {"exit at depth 0 ends the activation", "exit.i\npush.d 1\nconv.d.v\nret.v\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RValue result = Run(c.text);
        if (std::isnan(c.expected)) {
            EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
        } else {
            ASSERT_EQ(result.Kind(), VALUE_REAL);
            EXPECT_EQ(result.val, c.expected);
        }
    }
    EXPECT_EQ(Member(kA).Kind(), VALUE_UNDEFINED);  // "three" saw argument 1 undefined
    EXPECT_TRUE(s_errors.empty()) << LastError();
}

// A bound method's "[[BoundArgs]]" values come before the arguments the
// call gives, in slot order, and the callee runs with the bound self.
TEST_F(VMCallTest, BoundArgumentsComeBeforeTheGivenOnes)
{
    Script("digits", ".args 3\n"
                     "push.v argscope.#0\npush.d 100\nmul.d.v\npush.v argscope.#1\npush.d 10\nmul.d.v\nadd.v.v\n"
                     "push.v argscope.#2\nadd.v.v\nret.v\n");
    VXObjectBase* target = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    VXObjectBase* values = VXObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
    values->slots[0].InitReal(1);
    values->slots[1].InitReal(2);
    VXObjectBase* record = VXObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
    record->slots[1].obj = values;
    record->slots[1].kind = VALUE_OBJECT;
    CScriptRef* method = MethodInC(m_programs.back()->code.get(), target);
    RValue recordValue = RValue_Undefined();
    recordValue.obj = record;
    recordValue.kind = VALUE_OBJECT;
    method->AddValue("[[BoundArgs]]", &recordValue, 0);

    const RValue result = Run("push.d 3\nconv.d.v\npush.i -4\nconv.i.v\npush.v self.#100003\ncall.v 1\nret.v\n");
    ASSERT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.val, 123);
    EXPECT_TRUE(s_errors.empty()) << LastError();
}

// "savearef" keeps the array-reference owner, "restorearef" puts it back
// and empties the save: one owner deep.
TEST_F(VMCallTest, RestorearefPutsTheSavedArrayOwnerBackOnce)
{
    RValue holder = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&holder);
    Variable_SetArrayRefOwner(array);
    Run("savearef\ncall t_clear_aref 0\npopz.v\nrestorearef\n");
    EXPECT_EQ(Variable_ArrayRefOwner(), array);
    Run("call t_clear_aref 0\npopz.v\nrestorearef\n");
    EXPECT_EQ(Variable_ArrayRefOwner(), nullptr);
    RValue_ReleaseRefs(&holder);
}

// A builtin reading an argument the call did not pass is refused with a
// runtime error naming it, from bytecode and through a method value alike;
// the read gives the getter's fallback, never bytes past the arguments.
TEST_F(VMCallTest, ABuiltinCalledWithTooFewArgumentsIsRefusedByName)
{
    struct Case {
        const char* name;
        const char* text;
        double expected;
        const char* error;
    } cases[] = {
        {"both", "push.d 3\nconv.d.v\npush.d 4\nconv.d.v\ncall t_pair 2\nret.v\n", 43, nullptr},
        {"none", "call t_pair 0\nret.v\n", 0, "t_pair() - wrong number of arguments (0 given)"},
        {"one", "push.d 3\nconv.d.v\ncall t_pair 1\nret.v\n", 30, "t_pair() - wrong number of arguments (1 given)"},
        {"a method value", "push.d 3\nconv.d.v\ncall @@This@@ 0\npush.v self.#100003\ncall.v 1\nret.v\n", 30,
         "t_pair() - wrong number of arguments (1 given)"},
    };
    // A method value wrapping the builtin, in self.c.
    auto* method = new CScriptRef();
    method->builtin = PairBuiltin;
    RValue value = RValue_Undefined();
    value.obj = method;
    value.kind = VALUE_OBJECT;
    Variable_SetMember(m_self, kC, kNoArrayIndex, &value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_errors.clear();
        const RValue result = Run(c.text);
        ASSERT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.val, c.expected);
        if (c.error) {
            ASSERT_FALSE(s_errors.empty());
            EXPECT_EQ(s_errors.front(), c.error);
        } else {
            EXPECT_TRUE(s_errors.empty()) << LastError();
        }
    }
}

// A method made by method() inside a bytecode call captures that call's
// locals: its own calls link their locals to them and read and write the
// maker's arguments through the argument scope with a depth, whether the
// method is called from bytecode or from native code, and after the maker
// returned and a collection ran.
TEST_F(VMCallTest, AMethodReadsItsMakersArgumentsThroughTheCapturedScope)
{
    Script("inner", "push.v argscope.#257\nret.v\n");  // depth 1, argument 1
    Script("past", "push.v argscope.#261\nret.v\n");   // argument 5 of a call given 2
    Script("writes", "push.d 42\nconv.d.v\npop.v.v argscope.#256\npush.v argscope.#256\nret.v\n");
    Script("too_deep", "push.v argscope.#512\nret.v\n");  // depth 2: the chain ends first
    Script("collects", "call t_collect 0\npush.v argscope.#257\nret.v\n");
    // maker(fn, ...): keeps method(undefined, fn) in self.c and calls it.
    Script("maker", ".args 2\n"
                    "push.v argscope.#0\ncall t_undefined 0\ncall method 2\npop.v.v self.#100003\n"
                    "push.i -4\nconv.i.v\npush.v self.#100003\ncall.v 0\nret.v\n");
    Script("keeper", ".args 2\n"
                     "push.v argscope.#0\ncall t_undefined 0\ncall method 2\npop.v.v self.#100003\n");
    Script("maker_native", ".args 2\n"
                           "push.v argscope.#0\ncall t_undefined 0\ncall method 2\npop.v.v self.#100003\n"
                           "push.v self.#100003\ncall t_invoke 1\nret.v\n");
    struct Case {
        const char* name;
        const char* maker;
        int32_t script;
        double expected;  // NaN: undefined
    } cases[] = {
        {"argument 1 of the maker", "maker", 0, 20},
        {"an argument past the maker's", "maker", 1, NAN},
        {"written and read back", "maker", 2, 42},
        {"called from native code", "maker_native", 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue args[2] = {Real(kFunctionIdScript + c.script), Real(20)};
        const RValue result = Run(std::string("push.v argscope.#1\npush.v argscope.#0\ncall ") + c.maker +
                                      " 2\nret.v\n",
                                  2, args);
        if (std::isnan(c.expected)) {
            EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
        } else {
            ASSERT_EQ(result.Kind(), VALUE_REAL);
            EXPECT_EQ(result.val, c.expected);
        }
        EXPECT_TRUE(s_errors.empty()) << LastError();
    }

    // Once the maker has returned, the method keeps its locals through a
    // collection, and a call of the method keeps them (through its own
    // locals' link) when a collection runs after the method itself went.
    RValue args[2] = {Real(kFunctionIdScript + 4), Real(30)};
    Run("push.v argscope.#1\npush.v argscope.#0\ncall keeper 2\nret.v\n", 2, args);
    GC_FullCollect();
    RValue result = Run("push.i -4\nconv.i.v\npush.v self.#100003\ncall.v 0\nret.v\n");
    EXPECT_EQ(result.val, 30);
    EXPECT_TRUE(s_errors.empty()) << LastError();
    // Called without a maker (made outside bytecode) or past the chain:
    // "Unable to find any instance for argument scope".
    Error_State().suppressed = true;
    args[0] = Real(kFunctionIdScript + 3);
    result = Run("push.v argscope.#1\npush.v argscope.#0\ncall maker 2\nret.v\n", 2, args);
    EXPECT_EQ(result.val, -1);  // stopped: no result
    EXPECT_NE(VM_FirstFatalText().find("Unable to find any instance for argument scope '0 / 2'"), std::string::npos)
        << VM_FirstFatalText();
}

// A constructor's code (flag bit 31) gives its self the code's static
// struct as prototype while it runs, and the return puts the old one back;
// a method call's constructor affects the method's self. The data file
// marks constructor scripts in their code index.
TEST_F(VMCallTest, AConstructorsSelfSeesItsStaticsWhileItRuns)
{
    Script("ctor", "push.v self.#100001\nret.v\n");
    CCode* code = m_programs.back()->code.get();
    code->codeFlags |= kCodeConstructor;
    VXObjectBase* statics = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue five = Real(5);
    Variable_SetMember(statics, kA, kNoArrayIndex, &five);
    code->staticStruct = statics;
    GCRootStack_Push(statics);

    RValue result = Run("call ctor 0\nret.v\n");
    EXPECT_EQ(result.val, 5);
    EXPECT_EQ(m_self->prototype, nullptr);

    VXObjectBase* target = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    VXObjectBase* old = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    target->prototype = old;
    MethodInC(code, target);
    result = Run("push.i -4\nconv.i.v\npush.v self.#100003\ncall.v 0\nret.v\n");
    EXPECT_EQ(result.val, 5);
    EXPECT_EQ(target->prototype, old);
    EXPECT_EQ(m_self->prototype, nullptr);
    // Without the flag the self's own members are all it has.
    code->codeFlags &= ~kCodeConstructor;
    Error_State().suppressed = true;
    result = Run("call ctor 0\nret.v\n");
    EXPECT_EQ(result.val, -1);
    GCRootStack_PopOne();

    // Code index 7 with bit 31: the script's entry and its method are a
    // constructor's; without the bit neither is.
    CodeBytecode record;
    BcasmProgram& bytes = m_programs.back()->program;
    record.buffer = new VMBuffer(bytes.code.data(), int32_t(bytes.code.size()), true);  // the table's
    Code_SetBytecode(7, record);
    for (uint32_t index : {7u | 0x80000000u, 7u}) {
        CScript script;
        script.codeIndex = int32_t(index);
        g_scripts.push_back(&script);
        CCode* entry = Script_BytecodeEntry(&script);
        ASSERT_NE(entry, nullptr);
        const bool constructor = (index & 0x80000000u) != 0;
        EXPECT_EQ((entry->codeFlags & kCodeConstructor) != 0, constructor);
        RValue made = RValue_Undefined();
        ASSERT_TRUE(Method_FromFunctionId(&made, kFunctionIdScript + int32_t(g_scripts.size()) - 1));
        EXPECT_EQ(static_cast<CScriptRef*>(made.obj)->codeEntry, entry);
        EXPECT_EQ((made.obj->flags & OBJECT_FLAG_CONSTRUCTOR) != 0, constructor);
        g_scripts.pop_back();
    }
    Code_FreeBytecode();
}

// Array-style access on an object reads, writes and deletes the member its
// key names; an undefined container cannot be resolved (the read goes on
// with its slot unset), an unset one throws a reference error.
TEST_F(VMCallTest, ArrayStyleAccessReachesAnObjectsMembersByName)
{
    VXObjectBase* box = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    JS_InstallStandardHooks(box);
    RValue value = RValue_Undefined();
    value.obj = box;
    value.kind = VALUE_OBJECT;
    Variable_SetMember(m_self, kC, kNoArrayIndex, &value);
    box->AddReal("a", 6, VALUE_FLAG_MEMBER);

    RValue result = Run("call t_name 0\npush.v self.#100003\npush.v arraystyle.#0\nret.v\n");
    EXPECT_EQ(result.val, 6);
    Run("push.d 9\nconv.d.v\ncall t_name 0\npush.v self.#100003\npop.v.v arraystyle.#0\n");
    RValue out = RValue_Undefined();
    ASSERT_TRUE(Variable_GetMember(box, kA, kNoArrayIndex, &out, false, false));
    EXPECT_EQ(out.val, 9);
    result = Run("call t_name 0\npush.v self.#100003\npop.v.~ arraystyle.#0\nret.v\n");
    EXPECT_EQ(result.Kind(), VALUE_BOOL);
    EXPECT_EQ(result.val, 1);
    EXPECT_EQ(box->FindSlot(kA)->Kind(), VALUE_UNSET);  // absent to every lookup
    // A missing member reads as undefined.
    result = Run("call t_name 0\npush.v self.#100003\npush.v arraystyle.#0\nret.v\n");
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(s_errors.empty()) << LastError();

    result = Run("call t_name 0\ncall t_undefined 0\npush.v arraystyle.#0\nret.v\n");
    EXPECT_EQ(result.Kind(), VALUE_UNSET);
    EXPECT_NE(LastError().find(" cannot be resolved."), std::string::npos) << LastError();
    EXPECT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(VM_FirstFatalText(), "");
}

// A script with neither bytecode nor a compiled function pops its
// arguments and gives undefined; a missing one stops the entry.
TEST_F(VMCallTest, ScriptsWithoutBodiesAndMissingScripts)
{
    Compiled("empty", nullptr);
    RValue result = Run("push.d 1\nconv.d.v\ncall empty 1\nret.v\n");
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    Error_State().suppressed = true;
    result = Run("call.i #100007(0)\nret.v\n", 0, nullptr, false);
    EXPECT_EQ(result.val, -1);  // stopped: no result
    EXPECT_NE(VM_FirstFatalText().find("call to non-existent script"), std::string::npos);
    // An id taken from the stack that names no script (a builtin's, an
    // extension's) stops the entry the same way.
    for (const char* id : {"5", "500001"}) {
        VM_FirstFatalText().clear();
        result = Run(std::string("push.d 1\nconv.d.v\npush.d ") + id + "\nconv.d.v\ncall.i #499999(2)\nret.v\n");
        EXPECT_EQ(result.val, -1) << id;
        EXPECT_EQ(VM_FirstFatalText(), "call to non-existent script\n") << id;
    }
}

// A script id taken from the stack is read as a builtin reads an integer
// argument: a text that starts with a digit is its number, any other text
// a type error (and no script).
TEST_F(VMCallTest, AScriptIdFromTheStackIsReadAsABuiltinArgument)
{
    struct Case {
        const char* id;
        std::vector<std::string> errors;
    } cases[] = {
        {"call t_text 0\n",
         {"<unknown> argument 1 incorrect type (string) expecting a Number (VXGI32)", "call to non-existent script\n"}},
        {"call t_digits 0\n", {"call to non-existent script\n"}},  // 100099: no script there
    };
    for (const Case& c : cases) {
        s_errors.clear();
        VM_FirstFatalText().clear();
        const RValue result = Run(std::string("push.d 1\nconv.d.v\n") + c.id + "call.i #499999(2)\nret.v\n");
        EXPECT_EQ(result.val, -1) << c.id;
        EXPECT_EQ(s_errors, c.errors) << c.id;
        EXPECT_EQ(VM_FirstFatalText(), "call to non-existent script\n") << c.id;
    }
}

TEST_F(VMCallTest, RecursionMatchesCompiledCode)
{
    Script("fib", ".args 1\n"
                  "push.v argscope.#0\npush.d 2\nset.lt.d.v\nbf recurse\n"
                  "push.v argscope.#0\nret.v\n"
                  "recurse:\n"
                  "push.v argscope.#0\npush.d 1\nsub.d.v\ncall fib 1\n"
                  "push.v argscope.#0\npush.d 2\nsub.d.v\ncall fib 1\n"
                  "add.v.v\nret.v\n");
    // build(n): n + 1 times "ab".
    Script("build", ".args 1\n"
                    "push.v argscope.#0\npush.d 1\nset.lt.d.v\nbf more\n"
                    "call t_text 0\nret.v\n"
                    "more:\n"
                    "push.v argscope.#0\npush.d 1\nsub.d.v\ncall build 1\ncall t_text 0\nadd.v.v\nret.v\n");
    for (int n = 0; n <= 20; ++n) {
        SCOPED_TRACE(n);
        RValue arg = Real(n);
        const RValue bytecode = Run("push.v argscope.#0\ncall fib 1\nret.v\n", 1, &arg);
        RValue compiled = RValue_Undefined();
        RValue* parg = &arg;
        CompiledFib(m_self, m_self, compiled, 1, &parg);
        EXPECT_EQ(bytecode.val, compiled.val);
        RValue text = Run("push.v argscope.#0\ncall build 1\nret.v\n", 1, &arg);
        std::string expected;
        for (int k = 0; k <= n; ++k) expected += "ab";
        EXPECT_EQ(TextOf(text), expected);
        RValue_ReleaseRefs(&text);
    }
}

TEST_F(VMCallTest, TheCallStackListsTheBuiltinsBytecodeCallsNotItsOwnFrames)
{
    // The list of running functions holds compiled functions and the
    // builtins that bytecode calls; interpreted scripts and code entries link
    // nothing.
    Script("inner", "call t_stack 0\nret.v\n");
    Script("outer", "call inner 0\nret.v\n");
    Run("call outer 0\nret.v\n");
    EXPECT_EQ(g_seen, (std::vector<std::string>{"t_stack"}));
    // debug_get_callstack: builtins by bare name, then the closing 0.
    Script("report", "push.d 10\nconv.d.v\ncall debug_get_callstack 1\nret.v\n");
    RValue stack = Run("call report 0\nret.v\n");
    EXPECT_EQ(TextOf(stack), "[ \"debug_get_callstack\",0 ]");
    RValue_ReleaseRefs(&stack);
}

TEST_F(VMCallTest, MethodValuesAndCallableNumbers)
{
    Script("sum3", ".args 1\n"
                   "push.v argscope.#0\npush.v argscope.#1\nadd.v.v\npush.v argscope.#2\nadd.v.v\n"
                   "pop.v.v self.#100001\n"
                   "push.v argscope.#3\nret.v\n");
    VXObjectBase* target = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    CScriptRef* method = MethodInC(m_programs.back()->code.get(), target);
    method->AddReal("length", 4, 0);

    // sum3 bound to target, "length" 4, called with three: a is set on the
    // target, argument 3 is padding.
    RValue result = Run("push.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\n"
                        "push.i -4\nconv.i.v\npush.v self.#100003\ncall.v 3\nret.v\n");
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    RValue sum = RValue_Undefined();
    ASSERT_TRUE(Variable_GetMember(target, kA, kNoArrayIndex, &sum, false, false));
    EXPECT_EQ(sum.val, 6);
    const RValue* own = m_self->FindSlot(kA);
    EXPECT_TRUE(!own || own->Kind() == VALUE_UNSET) << "the caller's self was left alone";

    // A builtin's id as the callee.
    const std::string sub = std::to_string(FunctionId("t_sub"));
    result = Run("push.d 1\nconv.d.v\npush.d 8\nconv.d.v\ncall @@This@@ 0\npush.d " + sub +
                 "\nconv.d.v\ncall.v 2\nret.v\n");
    EXPECT_EQ(result.val, 7);
    // A self value naming no instance is reported for a native callee,
    // which then runs with the caller's self.
    s_errors.clear();
    result = Run("push.d 1\nconv.d.v\npush.d 8\nconv.d.v\npush.d 100099\nconv.d.v\npush.d " + sub +
                 "\nconv.d.v\ncall.v 2\nret.v\n");
    EXPECT_EQ(result.val, 7);
    EXPECT_EQ(s_errors, std::vector<std::string>{"Unable to get object for index 100099\n"});
    // An instance reference as the self value names its instance by number
    // the same way.
    s_errors.clear();
    RValue reference[1] = {RValue_Undefined()};
    reference[0].v64 = int64_t(100099 | kInstanceRefBits);
    reference[0].kind = VALUE_REF;
    result = Run("push.d 1\nconv.d.v\npush.d 8\nconv.d.v\npush.v argscope.#0\npush.d " + sub +
                 "\nconv.d.v\ncall.v 2\nret.v\n", 1, reference);
    EXPECT_EQ(result.val, 7);
    EXPECT_EQ(s_errors, std::vector<std::string>{"Unable to get object for index 100099\n"});

    // Invalid targets: everything goes, one undefined comes. A number
    // naming no function stays the callee, which is no method either; with
    // bad references ignored only the number's error is raised.
    struct Bad {
        const char* callee;
        bool ignore;
        std::vector<std::string> messages;
    } bad[] = {{"push.d 99999\nconv.d.v\n", false,
                {"attempting to call invalid function with script index 99999", "Invalid callv target #2"}},
               {"call t_text 0\n", false, {"Invalid callv target #2"}},
               {"push.d 99999\nconv.d.v\n", true, {"attempting to call invalid function with script index 99999"}},
               {"call t_text 0\n", true, {}}};
    auto debugEvent = [&](const char* command) {
        RValue text = RValue_Undefined(), out = RValue_Undefined();
        RValue_InitString(&text, command);
        RValue* pointer = &text;
        Builtin_Call(m_self, m_self, out, 1, FunctionId("debug_event"), &pointer);
        RValue_ReleaseRefs(&text);
        RValue_ReleaseRefs(&out);
    };
    EXPECT_FALSE(Debug_Switches().badRefsIgnore);  // off at start
    for (const Bad& b : bad) {
        debugEvent(b.ignore ? "VMBadRefsIgnore" : "VMBadRefsCrash");
        s_errors.clear();
        result = Run(std::string("push.d 1\nconv.d.v\npush.i -4\nconv.i.v\n") + b.callee +
                     "call.v 1\ncall t_count 1\nret.v\n");
        EXPECT_EQ(result.val, 1) << b.callee;  // one slot left for t_count
        EXPECT_EQ(s_errors, b.messages) << b.callee;
    }
    debugEvent("VMBadRefsCrash");
    EXPECT_FALSE(Debug_Switches().badRefsIgnore);
}

// An unbound call's self value that is neither an object nor a number is
// read as an integer all the same: a text, undefined or an array reports the
// conversion's error and names no instance. A script then runs with the
// caller's self; a builtin reports the missing object too.
TEST_F(VMCallTest, ASelfValueThatIsNoNumberReportsItsConversion)
{
    Script("own_a", "push.v self.#100001\nret.v\n");
    RValue five = Real(5);
    Variable_SetMember(m_self, kA, kNoArrayIndex, &five);
    const std::string script = std::to_string(FunctionId("own_a"));
    const std::string sub = std::to_string(FunctionId("t_sub"));
    struct Case {
        const char* self;
        const char* error;
    } cases[] = {
        {"call t_text 0\n", "unable to convert string \"ab\" to integer"},
        {"call t_undefined 0\n", "I32 argument is undefined"},
        {"call t_array 0\n", "I32 argument is array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.self);
        s_errors.clear();
        RValue result = Run(std::string(c.self) + "push.d " + script + "\nconv.d.v\ncall.v 0\nret.v\n");
        EXPECT_EQ(result.val, 5);
        EXPECT_EQ(s_errors, std::vector<std::string>{c.error});
        s_errors.clear();
        result = Run("push.d 1\nconv.d.v\npush.d 8\nconv.d.v\n" + std::string(c.self) + "push.d " + sub +
                     "\nconv.d.v\ncall.v 2\nret.v\n");
        EXPECT_EQ(result.val, 7);
        EXPECT_EQ(s_errors, (std::vector<std::string>{c.error, "Unable to get object for index 0\n"}));
    }
    // A text of digits is the number it reads as.
    s_errors.clear();
    const RValue result = Run("push.d 1\nconv.d.v\npush.d 8\nconv.d.v\ncall t_digits 0\npush.d " + sub +
                              "\nconv.d.v\ncall.v 2\nret.v\n");
    EXPECT_EQ(result.val, 7);
    EXPECT_EQ(s_errors, std::vector<std::string>{"Unable to get object for index 100099\n"});
}

TEST_F(VMCallTest, ACatchResumesTheFrameThatOwnsTheTry)
{
    Script("deep3", "push.d 42\nconv.d.v\ncall @@throw@@ 1\nret.v\n");
    Script("deep2", "call t_text 0\ncall deep3 0\nadd.v.v\nret.v\n");
    Script("deep1", "push.d 1\nconv.d.v\ncall deep2 0\nadd.v.v\nret.v\n");
    // Caught by the outermost frame, three calls below it.
    // The texts left on the stacks the throw abandons are released.
    RValue result = Run("call t_text 0\ntry oops\ncall deep1 0\npopz.v\nendtry\ncall t_seven 0\nret.v\n"
                        "oops:\nret.v\n");
    EXPECT_EQ(result.val, 42);
    result = Run("call t_text 0\ntry oops\ncall t_text 0\ncall deep1 0\npopz.v\npopz.v\nendtry\n"
                 "call t_seven 0\nret.v\noops:\npopz.v\nret.v\n");
    EXPECT_EQ(TextOf(result), "ab");
    RValue_ReleaseRefs(&result);
    // A builtin's runtime error, caught inside a called script; the
    // caller's stack below the call is intact.
    Script("catches", "try caught\ncall t_fail 0\npopz.v\nendtry\npush.d 0\nconv.d.v\nret.v\n"
                      "caught:\npopz.v\npush.d 100\nconv.d.v\nret.v\n");
    result = Run("push.d 5\nconv.d.v\ncall catches 0\nadd.v.v\nret.v\n");
    EXPECT_EQ(result.val, 105);
    // The value caught is the exception struct.
    result = Run("try caught\ncall t_fail 0\npopz.v\nendtry\npush.d 0\nconv.d.v\nret.v\ncaught:\nret.v\n");
    VXObjectBase* caught = RValue_AsObject(&result);
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->className, "VXDVLException");
    EXPECT_TRUE(s_errors.empty()) << LastError();
}

// A try with only a finally: the exception resumes at the finally (its
// value where a catch finds it), which runs and then passes it on; the
// normal path runs the finally with nothing pending. In each, the finally
// sets a to 1.
TEST_F(VMCallTest, AFinallyWithoutACatchRunsAndPassesTheExceptionOn)
{
    const auto guarded = [](const char* body) {
        return std::string("try none, fin\n") + body + "\npopz.v\nendtry\ncall t_seven 0\n" +
               "fin:\npopz.v\npush.d 1\npop.v.d self.#100001\ncall @@finish_finally@@ 0\npopz.v\n"
               "push.d 5\nconv.d.v\nret.v\n";
    };
    Script("calm", guarded("call t_seven 0"));
    Script("failing", guarded("call t_fail 0"));
    Script("throwing", guarded("push.d 3\nconv.d.v\ncall @@throw@@ 1"));
    // The frame returns inside the finally: the exception goes with it.
    Script("returning", "try none, fin\ncall t_fail 0\npopz.v\nendtry\ncall t_seven 0\nfin:\nret.v\n");
    const auto resetA = [&] {
        const RValue zero = Real(0);
        Variable_SetMember(m_self, kA, kNoArrayIndex, &zero);
    };
    const char* caller = "try caught\ncall %s 0\npopz.v\nendtry\npush.d 0\nconv.d.v\nret.v\ncaught:\nret.v\n";
    const auto called = [&](const char* name) {
        char text[256];
        std::snprintf(text, sizeof text, caller, name);
        return Run(text);
    };

    resetA();
    EXPECT_EQ(called("calm").val, 0);  // 5 came back and was dropped
    EXPECT_EQ(Member(kA).val, 1);
    EXPECT_FALSE(VM_ExceptionPending());

    resetA();
    RValue result = called("failing");
    EXPECT_EQ(Member(kA).val, 1);
    VXObjectBase* caught = RValue_AsObject(&result);
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->className, "VXDVLException");
    EXPECT_FALSE(VM_ExceptionPending());

    // With nothing outside to catch it the exception leaves the run.
    resetA();
    Program p("main", "call failing 0\nret.v\n");
    result = Real(-1);
    EXPECT_THROW(VM_Execute(p.code.get(), m_self, m_self, result, nullptr, 0, nullptr), VXDVLException);
    EXPECT_EQ(Member(kA).val, 1);
    EXPECT_EQ(VMStackPool_Used(), 0);
    EXPECT_FALSE(VM_ExceptionPending());

    // A thrown number reaches the finally too, and is then reported.
    resetA();
    Run("call throwing 0\nret.v\n");
    EXPECT_EQ(Member(kA).val, 1);
    EXPECT_EQ(LastError(), "Unable to find a handler for exception 3\n");

    // A return out of the finally drops the exception: the next finally
    // finds nothing to pass on.
    s_errors.clear();
    result = Run("call returning 0\npopz.v\ncall calm 0\nret.v\n");
    EXPECT_EQ(result.val, 5);
    EXPECT_FALSE(VM_ExceptionPending());
    EXPECT_TRUE(s_errors.empty()) << LastError();
}

TEST_F(VMCallTest, ReturnsInsideTryBlocksLeaveNoRecords)
{
    Script("nested", "try a\ntry b\npush.d 1\nconv.d.v\nret.v\na:\nret.v\nb:\nret.v\n");
    const RValue result = Run("try c\ncall nested 0\nendtry\nret.v\nc:\nret.v\n");
    EXPECT_EQ(result.val, 1);
    EXPECT_EQ(VM_TryRecordsAlive(), 0);
}

TEST_F(VMCallTest, AnUncaughtExceptionLeavesTheActivationClean)
{
    Script("thrower", "call t_text 0\ncall t_fail 0\nadd.v.v\nret.v\n");
    Program p("main", "push.d 1\nconv.d.v\ncall thrower 0\nadd.v.v\nret.v\n");
    RValue result = Real(-1);
    EXPECT_THROW(VM_Execute(p.code.get(), m_self, m_self, result, nullptr, 0, nullptr), VXDVLException);
    EXPECT_EQ(VM_Running(), nullptr);
    EXPECT_EQ(VMStackPool_Used(), 0);
    EXPECT_EQ(StackTrace_Head(), nullptr);
    EXPECT_EQ(GCRootStack_Depth(), 1);
    // A thrown number nothing catches is reported, not thrown.
    Run("push.d 3\nconv.d.v\ncall @@throw@@ 1\nret.v\n");
    EXPECT_EQ(LastError(), "Unable to find a handler for exception 3\n");
}

// Whatever code leaves on its stack besides its result is released:
// under a returned value, at an exit, when its code runs out, and when an
// error stops it (LeakSanitizer checks).
TEST_F(VMCallTest, LeftOperandsAreReleased)
{
    Script("ret_over", "call t_text 0\npush.d 1\nconv.d.v\nret.v\n");
    Script("exit_over", "call t_text 0\ncall t_text 0\nexit.i\n");
    Script("end_over", "call t_text 0\ncall t_text 0\n");
    EXPECT_EQ(Run("call t_text 0\ncall ret_over 0\nret.v\n").val, 1);
    EXPECT_EQ(Run("call exit_over 0\nret.v\n").Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Run("call t_text 0\ncall end_over 0\nret.v\n").val, 0);
    Error_State().suppressed = true;
    EXPECT_EQ(Run("call t_text 0\ncall.i #100009(0)\npopz.v\npopz.v\n", 0, nullptr, false).val, -1);
}

TEST_F(VMCallTest, EndlessRecursionMeetsTheStackLimit)
{
    Script("forever", ".flags 4\ncall forever 0\nret.v\n");
    const RValue result = Run("call forever 0\nret.v\n");
    EXPECT_EQ(result.val, -1);
    EXPECT_EQ(LastError(), "VM stack overflow in forever");
}

// With the trace switch on, each entry run prints its code entry's name and
// each script call the script's own name.
TEST_F(VMCallTest, TheTraceNamesTheEntryAndEachScriptCalled)
{
    Script("traced", "push.d 1\nconv.d.v\nret.v\n");
    m_programs.back()->code->name = "dvl_Script_traced";
    VM_TraceSwitch() = true;
    testing::internal::CaptureStdout();
    Run("call traced 0\nret.v\n");
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    VM_TraceSwitch() = false;
    EXPECT_EQ(out, "script = main\nscript call = traced\n");
}

// Recursion through native code nests activations until the native stack
// would overflow: the process says so and ends with code 1; headless, the
// runtime error names the code entry first.
CCode* g_nestRun = nullptr;
void NestBuiltin(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue*)
{
    VM_Execute(g_nestRun, self, other, result, nullptr, 0, nullptr);
}

TEST_F(VMCallTest, NestingPastTheNativeStackEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Function_Add("t_nest", NestBuiltin, 0, 0);
    Script("nest", "call t_nest 0\nret.v\n");
    g_nestRun = m_programs.back()->code.get();
    const auto run = [this](bool headless) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Error_State().headless = headless;
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) {
            std::fprintf(stderr, "raised: %s\n", message);
        });
        Run("call nest 0\nret.v\n");
    };
    EXPECT_EXIT(run(false), testing::ExitedWithCode(1), "^Stack Overflow detected!!! exiting...\n$");
    // Where a person can see it, a box of its own names the code entry.
    Platform_SetMessageBoxHook([](const PlatformMessageBox& box) {
        std::fprintf(stderr, "box \"%s\" \"%s\" owned %d\n", box.title, box.text, box.owned ? 1 : 0);
        return true;
    });
    EXPECT_EXIT(run(false), testing::ExitedWithCode(1),
                "^Stack Overflow detected!!! exiting...\nbox \"Stack overflow...\" \"nest\" owned 0\n$");
    Platform_SetMessageBoxHook(nullptr);
    EXPECT_EXIT(run(true), testing::ExitedWithCode(1),
                "Stack Overflow detected!!! exiting...\nraised: Stack overflow detected - nest\n");
}

// --- The debugger's view of the call stack, taken by a builtin that the
// innermost code calls (the interpreter holds still while it runs).

std::vector<uint8_t> g_stackSection;
CCode* g_innerRun = nullptr;  // what t_inner runs as a second interpreter run

void ProbeBuiltin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    IBuffer buffer(256, BUFFER_GROW, 1);
    Debug_WriteCallStack(&buffer, VM_Running(), true);
    g_stackSection.assign(buffer.Data(), buffer.Data() + buffer.Position());
}
void InnerRunBuiltin(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue*)
{
    VM_Execute(g_innerRun, self, other, result, nullptr, 0, nullptr);
}

using Bytes = std::vector<uint8_t>;
void Put32(Bytes& out, uint32_t w)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
}
void Put64(Bytes& out, uint64_t w)
{
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(w >> (8 * i)));
}
void PutReal(Bytes& out, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    Put32(out, VALUE_REAL);
    Put64(out, bits);
}
void PutStructRef(Bytes& out, const VXObjectBase* object)
{
    Put32(out, 0xFFFFFFFFu);
    Put32(out, VALUE_OBJECT);
    Put64(out, reinterpret_cast<uintptr_t>(object));
    Put32(out, OBJECT_KIND_STRUCT);
}

class DebugCallStackTest : public VMCallTest {
protected:
    void SetUp() override
    {
        VMCallTest::SetUp();
        Function_Add("t_probe", ProbeBuiltin, 0, 0);
        Function_Add("t_inner", InnerRunBuiltin, 0, 0);
        g_stackSection.clear();
    }
    uint64_t AddressOf(size_t script) const { return reinterpret_cast<uintptr_t>(m_programs[script]->buffer->code); }
    // A run of `text` (its own program, so its address is known).
    uint64_t RunMain(const std::string& text)
    {
        m_programs.push_back(std::make_unique<Program>("main", text));
        RValue result = Real(-1);
        VM_Execute(m_programs.back()->code.get(), m_self, m_self, result, nullptr, 0, nullptr);
        RValue_ReleaseRefs(&result);
        EXPECT_EQ(VMStackPool_Used(), 0);
        return reinterpret_cast<uintptr_t>(m_programs.back()->buffer->code);
    }
};

// main calls f2 (argument 4), which sets its local b and calls f3
// (argument 3), which looks: f3's argument, then f2 at the position after
// its call with its argument and local, then main after its call, with no
// arguments and a locals object that holds nothing yet.
TEST_F(DebugCallStackTest, CallersNewestFirstWithArgumentsAndLocals)
{
    Script("f3", ".args 1\ncall t_probe 0\npopz.v\nexit.i\n");
    Script("f2", ".args 1\n"
                 "push.d 5\npop.v.d local.#100002\n"  // 12 + 8 bytes
                 "push.d 3\nconv.d.v\ncall f3 1\n"     // 12 + 4 + 8: after the call at 44
                 "popz.v\nexit.i\n");
    const uint64_t main = RunMain("push.d 4\nconv.d.v\ncall f2 1\n"  // after the call at 24
                                  "popz.v\nexit.i\n");
    Bytes expected;
    Put32(expected, 1);
    PutReal(expected, 3);
    Put32(expected, 2);
    // f2
    Put64(expected, AddressOf(1));
    Put32(expected, 44);
    PutStructRef(expected, m_self);
    PutStructRef(expected, m_self);
    Put32(expected, 1);
    PutReal(expected, 4);
    Put32(expected, 1);
    Put32(expected, uint32_t(kB));
    PutReal(expected, 5);
    // main
    Put64(expected, main);
    Put32(expected, 24);
    PutStructRef(expected, m_self);
    PutStructRef(expected, m_self);
    Put32(expected, 0);
    Put32(expected, 0);
    EXPECT_EQ(g_stackSection, expected);
    EXPECT_TRUE(s_errors.empty()) << LastError();
}

// 150 script calls in progress in each of two interpreter runs (the inner
// one started by a builtin of the outer one): the inner run gives its 100
// innermost callers, the outer one its own state and its 100 innermost.
TEST_F(DebugCallStackTest, EachRunGivesAtMostAHundredCallers)
{
    const char* deep = ".args 1\n"
                       "push.v argscope.#0\npush.d 0\nset.gt.d.v\nbf bottom\n"
                       "push.v argscope.#0\npush.d 1\nsub.d.v\ncall %s 1\npopz.v\nexit.i\n"
                       "bottom:\ncall %s 0\npopz.v\nexit.i\n";
    char text[512];
    std::snprintf(text, sizeof text, deep, "inner_deep", "t_probe");
    Script("inner_deep", text);
    std::snprintf(text, sizeof text, deep, "outer_deep", "t_inner");
    Script("outer_deep", text);
    Program inner("inner", "push.d 149\nconv.d.v\ncall inner_deep 1\npopz.v\nexit.i\n");
    g_innerRun = inner.code.get();
    const uint64_t main = RunMain("push.d 149\nconv.d.v\ncall outer_deep 1\npopz.v\nexit.i\n");
    g_innerRun = nullptr;

    // Walk the records: code address and the first argument of each.
    ASSERT_FALSE(g_stackSection.empty());
    size_t at = 0;
    auto u32 = [&] {
        uint32_t w;
        std::memcpy(&w, &g_stackSection[at], 4);
        at += 4;
        return w;
    };
    auto u64 = [&] {
        uint64_t w;
        std::memcpy(&w, &g_stackSection[at], 8);
        at += 8;
        return w;
    };
    auto skipValue = [&] {
        const uint32_t kind = u32();
        if (kind == VALUE_REAL) at += 8;
        else if (kind == VALUE_OBJECT) at += 12;
    };
    EXPECT_EQ(u32(), 1u);  // the running inner_deep(0): its argument
    skipValue();
    ASSERT_EQ(u32(), 201u);
    std::vector<uint64_t> codes;
    std::vector<double> firstArguments;
    for (int i = 0; i < 201; ++i) {
        codes.push_back(u64());
        u32();  // position
        for (int ref = 0; ref < 2; ++ref)  // self and other: structs
            if (u32() == 0xFFFFFFFFu) skipValue();
        const uint32_t argc = u32();
        double first = -1;
        for (uint32_t k = 0; k < argc; ++k) {
            if (k == 0) std::memcpy(&first, &g_stackSection[at + 4], 8);
            skipValue();
        }
        firstArguments.push_back(first);
        const uint32_t locals = u32();
        for (uint32_t k = 0; k < locals; ++k) {
            u32();
            skipValue();
        }
    }
    EXPECT_EQ(at, g_stackSection.size());
    const uint64_t innerDeep = AddressOf(0), outerDeep = AddressOf(1);
    // The inner run: inner_deep(1) up to inner_deep(100), innermost first.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(codes[size_t(i)], innerDeep) << i;
        EXPECT_EQ(firstArguments[size_t(i)], double(i + 1)) << i;
    }
    // The outer run's own state: outer_deep(0) calling t_inner.
    EXPECT_EQ(codes[100], outerDeep);
    EXPECT_EQ(firstArguments[100], 0.0);
    for (int i = 101; i < 201; ++i) {
        EXPECT_EQ(codes[size_t(i)], outerDeep) << i;
        EXPECT_EQ(firstArguments[size_t(i)], double(i - 100)) << i;
    }
    EXPECT_NE(main, outerDeep);
    EXPECT_TRUE(s_errors.empty()) << LastError();
}

// Not asked for, the section is the marker alone; with no script call in
// progress it is the arguments and a frame count of 0.
TEST_F(DebugCallStackTest, MarkerAndTheRunWithoutCalls)
{
    IBuffer off(16, BUFFER_GROW, 1);
    Debug_WriteCallStack(&off, nullptr, false);
    EXPECT_EQ(Bytes(off.Data(), off.Data() + off.Position()), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    RValue argument = Real(2);
    Program p("main", "call t_probe 0\npopz.v\nexit.i\n");
    RValue result = Real(-1);
    VM_Execute(p.code.get(), m_self, m_self, result, nullptr, 1, &argument);
    Bytes expected;
    Put32(expected, 1);
    PutReal(expected, 2);
    Put32(expected, 0);
    EXPECT_EQ(g_stackSection, expected);
}

}  // namespace
