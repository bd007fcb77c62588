// The interpreter: activations (arguments, result, clean-up), the variable
// instructions, the break kinds and the breakpoint table. Each case runs a
// small .vxasm program as a code entry with a struct as self.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "../script/Value_TestSupport.h"
#include "Bcasm.h"
#include "GameData_Debug.h"
#include "data/Debug_Companion.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "run/Run_Hooks.h"
#include "debug/Debug_Link.h"
#include "debug/VM_Break.h"
#include "debug/VM_Call.h"
#include "debug/VM_Exec.h"
#include "function/Function_Debug.h"
#include "instance/CInstance.h"
#include "instance/Instance_Rollback.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/RValue_Operators.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "run/Window.h"
#include "script/Script_With.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Table.h"
#include "script/VM_Opcodes.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Instances.h"
#include "script/Variable_Names.h"

namespace {

constexpr int32_t kA = 100001, kB = 100002, kC = 100003;

// A code entry over an assembled program.
struct Program {
    BcasmProgram program;
    CodeBytecode record;
    VMBuffer* buffer = nullptr;
    CCode* code = nullptr;

    explicit Program(const std::string& text)
    {
        std::string error;
        EXPECT_TRUE(Bcasm_Assemble(text, &program, &error)) << error;
        buffer = new VMBuffer(program.code.data(), int32_t(program.code.size()), true);
        record.buffer = buffer;
        record.arguments = program.arguments;
        record.name = "test_entry";
        code = new CCode(-1, 0);
        code->bytecode = &record;
        code->vmBuffer = buffer;
        code->argumentCount = program.arguments;
        code->name = "test_entry";
    }
    ~Program()
    {
        delete code;
        delete buffer;
    }
};

class VMExecTest : public ValueFixture {
protected:
    VXObjectBase* m_self = nullptr;

    void SetUp() override
    {
        ValueFixture::SetUp();
        VM_Install();
        VM_LocalsCount() = 16;
        Variable_InitTables(0, 16);
        Variable_AddName("a", kA);
        Variable_AddName("b", kB);
        Variable_AddName("c", kC);
        VM_ErrorHappened() = false;
        m_self = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        GCRootStack_Push(m_self);
    }
    void TearDown() override
    {
        GCRootStack_PopOne();
        Error_State().suppressed = false;
        ValueFixture::TearDown();
    }

    RValue Run(const std::string& text, double preset = -1, int32_t argc = 0, RValue* args = nullptr)
    {
        Program p(text);
        RValue result = Real(preset);
        VM_Execute(p.code, m_self, m_self, result, nullptr, argc, args);
        EXPECT_EQ(VM_Running(), nullptr);
        EXPECT_EQ(VMStackPool_Used(), 0);
        return result;
    }
    RValue Member(int32_t id)
    {
        RValue out = RValue_Undefined();
        EXPECT_TRUE(Variable_GetMember(m_self, id, kNoArrayIndex, &out, false, false));
        return out;
    }
};

TEST_F(VMExecTest, MissingArgumentsAreUndefinedAndAssignedOnesGoBack)
{
    RValue args[1] = {Real(4)};
    const RValue result = Run(".args 3\n"
                              "push.v argscope.#2\npop.v.v self.#100001\n"
                              "push.d 9\npop.v.d argscope.#0\n"
                              "push.v argscope.#0\nret.v\n",
                              -1, 1, args);
    EXPECT_EQ(Member(kA).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(args[0].val, 9);
    EXPECT_EQ(result.val, 9);
}

// More arguments than a 32 KiB block holds: declared or given, they all lie
// inside the activation's stack and are read back as passed.
TEST_F(VMExecTest, ManyArgumentsStayInsideTheStack)
{
    RValue one[1] = {Real(7)};
    EXPECT_EQ(Run(".args 3000\npush.v argscope.#0\nret.v\n", -1, 1, one).val, 7);
    EXPECT_EQ(Run(".args 3000\npush.v argscope.#255\nret.v\n", -1, 1, one).Kind(), VALUE_UNDEFINED);
    std::vector<RValue> many(2500);
    for (size_t i = 0; i < many.size(); ++i) many[i] = Real(double(i));
    EXPECT_EQ(Run("push.v argscope.#255\nret.v\n", -1, 2500, many.data()).val, 255);
    EXPECT_EQ(many[0].val, 0);
}

// An exception that leaves the entry still hands the arguments back: the
// caller's copy of a replaced argument names nothing released.
TEST_F(VMExecTest, ArgumentsGoBackWhenAnExceptionLeaves)
{
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { throw std::runtime_error(message); });
    RValue args[1] = {RValue_Undefined()};
    RValue_InitString(&args[0], "lent");
    RValue kept = RValue_Undefined();
    RValue_CopyInit(&kept, &args[0]);
    Program p(".args 2\npush.d 9\npop.v.d argscope.#0\npush.v local.#100003\npopz.v\n");
    RValue result = Real(0);
    EXPECT_THROW(VM_Execute(p.code, m_self, m_self, result, nullptr, 1, args), std::runtime_error);
    Error_SetScriptHooks(nullptr, nullptr);
    EXPECT_EQ(args[0].Kind(), VALUE_REAL);
    EXPECT_EQ(args[0].val, 9);
    EXPECT_EQ(kept.str->refcount, 1);
    RValue_ReleaseRefs(&kept);
    EXPECT_EQ(VMStackPool_Used(), 0);
}

// Arguments and locals of every plain kind are read back with their kind,
// a text with its own count, and one past the count as undefined.
TEST_F(VMExecTest, ArgumentsAndLocalsKeepTheirKindWhenRead)
{
    RValue args[3] = {RValue_Undefined(), RValue_Undefined(), RValue_Undefined()};
    args[0].v64 = 5;
    args[0].kind = VALUE_INT64;
    args[1].InitBool(true);
    RValue_InitString(&args[2], "text");
    Run(".args 3\n"
        "push.v argscope.#0\npop.v.v local.#100001\npush.l.v local.#100001\npop.v.v self.#100001\n"
        "push.v argscope.#1\npop.v.v self.#100002\n"
        "push.v argscope.#2\npop.v.v local.#100003\npush.l.v local.#100003\npop.v.v self.#100003\n",
        -1, 3, args);
    const RValue a = Member(kA), b = Member(kB);
    EXPECT_EQ(a.Kind(), VALUE_INT64);
    EXPECT_EQ(a.v64, 5);
    EXPECT_EQ(b.Kind(), VALUE_BOOL);
    EXPECT_EQ(b.val, 1);
    RValue c = Member(kC);
    EXPECT_STREQ(RValue_StringText(&c), "text");
    RValue_ReleaseRefs(&c);
    RValue_ReleaseRefs(&args[2]);
    EXPECT_EQ(Run(".args 1\npush.v argscope.#1\nret.v\n").Kind(), VALUE_UNDEFINED);
}

TEST_F(VMExecTest, NothingOnTheStackLeavesTheResultAlone)
{
    EXPECT_EQ(Run("push.d 1\npopz.d\n", 7).val, 7);
    EXPECT_EQ(Run("push.d 1\npop.v.d self.#100001\nexit.i\n", 7).val, 7);
    // "ret.e" of the outermost code pushes nothing: the stack as it stands
    // gives the result (inside a call it returns undefined).
    EXPECT_EQ(Run("ret.e\n", 7).val, 7);
    EXPECT_EQ(Run("push.d 5\nconv.d.v\nret.e\n", 7).val, 5);
}

TEST_F(VMExecTest, LocalsGlobalsAndMembers)
{
    const RValue result = Run("push.d 2\npop.v.d local.#100002\n"
                              "push.l.v local.#100002\npop.v.v self.#100001\n"
                              "push.i -1\npop.i.i self.#100002\n"
                              "push.v self.#100001\nret.v\n");
    EXPECT_EQ(result.val, 2);
    EXPECT_EQ(Member(kB).val, -1);
}

TEST_F(VMExecTest, LongValueFirstIsConvertedValueLastIsKept)
{
    Run("push.l 9007199254740993\npop.i.l self.#100001\n"
        "push.l 9007199254740993\npop.v.l self.#100002\n");
    EXPECT_EQ(Member(kA).Kind(), VALUE_REAL);
    EXPECT_EQ(Member(kA).val, 9007199254740992.0);
    EXPECT_EQ(Member(kB).Kind(), VALUE_INT64);
    EXPECT_EQ(Member(kB).v64, 9007199254740993);
}

TEST_F(VMExecTest, RearrangementSwapsTheTopTwoValues)
{
    Run("push.d 1\npop.v.d self.#100001\npush.d 2\npop.v.d self.#100002\n"
        "push.v self.#100001\npush.v self.#100002\npop.e.v 4\n"
        "pop.v.v self.#100001\npop.v.v self.#100002\n");
    EXPECT_EQ(Member(kA).val, 1);
    EXPECT_EQ(Member(kB).val, 2);
}

TEST_F(VMExecTest, LocalFastPathStoresAsThePopDoes)
{
    const RValue result = Run("push.d 6\npop.v.d self.#100001\n"
                              "push.v self.#100001\npop.v.v local.#100003\n"
                              "push.l.v local.#100003\nret.v\n");
    EXPECT_EQ(result.val, 6);
}

struct FatalCase {
    const char* name;
    const char* text;
    const char* message;
};

TEST_F(VMExecTest, FailedAccessesEndTheEntryUnderSuppression)
{
    const FatalCase cases[] = {
        {"unset local", "push.v local.#100003\npopz.v\npush.d 1\npop.v.d self.#100001\n", "not set before reading it"},
        {"never set scope", "push.v unset.#100001\npopz.v\npush.d 1\npop.v.d self.#100001\n", "not set before reading it"},
        {"chkindex at 32000", "push.i 32000\nchkindex\npopz.i\npush.d 1\npop.v.d self.#100001\n", "must be <"},
        {"chkindex below 0", "push.i -1\nchkindex\npopz.i\npush.d 1\npop.v.d self.#100001\n", "positive"},
        {"all as a target", "push.d 1\npop.v.d all.#100002\npush.d 1\npop.v.d self.#100001\n", "invalid object"},
        // A break word that is the code's own, with no breakpoint behind it.
        {"break 0 in the code", "break 0\npush.d 1\npop.v.d self.#100001\n", "Unhandled break"},
        {"unknown break kind", "break -11\npush.d 1\npop.v.d self.#100001\n", "Unhandled break instruction 0000fff5"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Error_State() = ErrorState{};
        Error_State().suppressed = true;
        VM_ErrorHappened() = false;
        VM_FirstFatalText().clear();
        Run(c.text);
        EXPECT_TRUE(VM_ErrorHappened());
        EXPECT_NE(VM_FirstFatalText().find(c.message), std::string::npos) << VM_FirstFatalText();
        EXPECT_TRUE(Error_State().errorOccurred);
        // The entry stopped: the store after the failure did not run.
        RValue a = RValue_Undefined();
        EXPECT_FALSE(Variable_GetMember(m_self, kA, kNoArrayIndex, &a, false, false) && a.Kind() == VALUE_REAL);
    }
    // 31999 passes.
    Error_State().suppressed = true;
    VM_ErrorHappened() = false;
    Run("push.i 31999\nchkindex\npopz.i\n");
    EXPECT_FALSE(VM_ErrorHappened());
}

TEST_F(VMExecTest, AnUncaughtThrowLeavesNothingBehind)
{
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { throw std::runtime_error(message); });
    Program p("push.v local.#100003\npopz.v\n");
    RValue result = Real(0);
    Error_State().errorOccurred = false;
    VM_ErrorHappened() = false;
    EXPECT_THROW(VM_Execute(p.code, m_self, m_self, result, nullptr, 0, nullptr), std::runtime_error);
    // The error is marked (error_occurred) though it left as an exception.
    EXPECT_TRUE(VM_ErrorHappened());
    EXPECT_TRUE(Error_State().errorOccurred);
    EXPECT_EQ(VM_Running(), nullptr);
    EXPECT_EQ(VMStackPool_Used(), 0);
}

// An error in code whose debug companion names it: the report gives the
// script, the line and its text, and the action number from the digits that
// end an object event's name; the exception carries the script and line.
TEST_F(VMExecTest, AnErrorNamesTheScriptAndLineTheCompanionGives)
{
    Run_InstallHooks();
    DebugCompanionSource debug;
    // push.d 1 (12 bytes) and pop.v.d (8) are line 1; the read of the unset
    // local at offset 20 is line 2, which starts at code point 7.
    debug.bytecode = {{"dvl_Object_obj_a_Step_2", "a = 1;\nb = c;\n", {{0, 0}, {20, 7}}}};
    const std::vector<uint8_t> bytes = GameData_BuildDebugCompanion(debug);
    auto* companion = static_cast<uint8_t*>(MemAlloc(bytes.size()));
    std::memcpy(companion, bytes.data(), bytes.size());
    ASSERT_TRUE(DebugCompanion_Adopt(companion, uint32_t(bytes.size())));

    static std::string longMessage, script;
    static int line = -1;
    Error_SetScriptHooks(nullptr, [](const char* message, const char* lm, const char* s, int l,
                                     const std::vector<std::string>&) {
        longMessage = lm;
        script = s;
        line = l;
        throw std::runtime_error(message);
    });
    Program p("push.d 1\npop.v.d self.#100001\npush.v local.#100003\npopz.v\n");
    p.code->index = 0;
    RValue result = Real(0);
    EXPECT_THROW(VM_Execute(p.code, m_self, m_self, result, nullptr, 0, nullptr), std::runtime_error);
    DebugCompanion_Free();
    EXPECT_EQ(longMessage.rfind("ERROR in\naction number 2\n", 0), 0u) << longMessage;
    EXPECT_NE(longMessage.find("\n at dvl_Object_obj_a_Step_2 (line 2) - b = c;\n"), std::string::npos) << longMessage;
    EXPECT_EQ(script, "dvl_Object_obj_a_Step_2");
    EXPECT_EQ(line, 2);
}

TEST_F(VMExecTest, ALoopComputesWithLocals)
{
    // for (i = 0; i < 10; i++) s += i * 2 % 7
    const RValue result = Run("push.i 0\npop.v.i local.#100001\npush.i 0\npop.v.i local.#100002\n"
                              "loop:\npush.l.v local.#100001\npush.i 10\nset.lt.i.v\nbf done\n"
                              "push.l.v local.#100002\npush.l.v local.#100001\npush.i 2\nmul.i.v\n"
                              "push.i 7\nmod.i.v\nadd.v.v\npop.v.v local.#100002\n"
                              "push.l.v local.#100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\nb loop\n"
                              "done:\npush.l.v local.#100002\nret.v\n");
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.val, 27);
}

// The with tests' targets: what the collector gives for object index 5.
std::vector<VXObjectBase*>& WithTargets()
{
    static std::vector<VXObjectBase*> targets;
    return targets;
}

// local s = s * 10 + self.a for each target of object index 5; the result
// shows the order of the turns.
constexpr const char* kWithDigits = "push.i 0\npop.v.i local.#100002\n"
                                    "push.i.e 5\npushenv done\n"
                                    "body:\npush.l.v local.#100002\npush.i 10\nmul.i.v\n"
                                    "push.v self.#100001\nadd.v.v\npop.v.v local.#100002\n"
                                    "done:\npopenv body\n"
                                    "push.l.v local.#100002\nret.v\n";

class VMWithTest : public VMExecTest {
protected:
    std::vector<VXObjectBase*> m_made;

    void SetUp() override
    {
        VMExecTest::SetUp();
        Script_SetWithInstanceCollector([](int32_t id, std::vector<VXObjectBase*>& out) {
            if (id == 5) out = WithTargets();
        });
    }
    void TearDown() override
    {
        Script_SetWithInstanceCollector(nullptr);
        WithTargets().clear();
        for (size_t i = 0; i < m_made.size(); ++i) GCRootStack_PopOne();
        m_made.clear();
        VMExecTest::TearDown();
    }
    VXObjectBase* Target(double a)
    {
        VXObjectBase* o = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        GCRootStack_Push(o);
        m_made.push_back(o);
        const RValue v = Real(a);
        Variable_SetMember(o, kA, kNoArrayIndex, &v);
        return o;
    }
};

TEST_F(VMWithTest, TurnsRunLastCollectedFirstAndRestoreSelf)
{
    struct Row {
        std::vector<double> digits;
        double result;
    };
    const Row rows[] = {{{}, 0}, {{1}, 1}, {{1, 2}, 12}, {{1, 2, 3}, 321}, {{1, 2, 3, 4}, 4321}};
    for (const Row& r : rows) {
        WithTargets().clear();
        for (double d : r.digits) WithTargets().push_back(Target(d));
        EXPECT_EQ(Run(kWithDigits).val, r.result) << r.digits.size();
    }
}

TEST_F(VMWithTest, OtherIsTheRunnerAndBreakOutRestores)
{
    WithTargets() = {Target(1), Target(2), Target(3)};
    // In the block: other.b := self.a, then break out at once.
    Run("push.i.e 5\npushenv done\nbody:\npush.v self.#100001\npop.v.v other.#100002\n"
        "popenv break\nb after\ndone:\npopenv body\nafter:\n"
        "push.d 7\npop.v.d self.#100003\n");
    EXPECT_EQ(Member(kB).val, 3);  // the last target ran alone
    EXPECT_EQ(Member(kC).val, 7);  // self is the runner again
    EXPECT_EQ(VMStackPool_Used(), 0);
}

TEST_F(VMWithTest, ExitInsideAListGivesTheListBack)
{
    WithTargets() = {Target(1), Target(2), Target(3)};
    Run("push.i.e 5\npushenv done\nbody:\nexit.i\ndone:\npopenv body\n");
    // LeakSanitizer would see a list left behind.
}

TEST_F(VMWithTest, DestroyedTargetsAreSkipped)
{
    auto* gone = new CInstance(0, 0, 100100, 0, false);
    GCContainer_Add(gone);
    const RValue two = Real(2);
    Variable_SetMember(gone, kA, kNoArrayIndex, &two);
    gone->instanceFlags |= INSTANCE_DESTROY_PENDING;
    WithTargets() = {Target(1), gone, Target(3)};
    EXPECT_EQ(Run(kWithDigits).val, 31);
    gone->Unlink();
    GCContainer_Remove(gone);
}

TEST_F(VMWithTest, SelfOtherAndNoone)
{
    VXObjectBase* other = Target(5);
    RValue result = Real(-1);
    Program p("push.i.e -2\npushenv done\nbody:\npush.v self.#100001\npop.v.v other.#100002\n"
              "done:\npopenv body\npush.i.e -4\npushenv skip\nb0:\npush.d 1\npop.v.d self.#100003\n"
              "skip:\npopenv b0\n");
    VM_Execute(p.code, m_self, other, result, nullptr, 0, nullptr);
    EXPECT_EQ(Member(kB).val, 5);  // with (other): other.b := self.a, self being other
    RValue c = RValue_Undefined();
    EXPECT_FALSE(Variable_GetMember(m_self, kC, kNoArrayIndex, &c, false, false) && c.Kind() == VALUE_REAL);
}

TEST_F(VMExecTest, WithOnGlobalIsFatal)
{
    Error_State().suppressed = true;
    Run("push.i.e -5\npushenv done\nbody:\ndone:\npopenv body\n");
    EXPECT_TRUE(VM_ErrorHappened());
}

TEST_F(VMExecTest, DupCopiesAndSwaps)
{
    // dup.i 0 of 3 gives 3 3; dup.v 1 copies two values in order.
    EXPECT_EQ(Run("push.d 3\npop.v.d self.#100001\npush.v self.#100001\ndup.v 0\nadd.v.v\nret.v\n").val, 6);
    EXPECT_EQ(Run("push.d 1\npop.v.d self.#100001\npush.d 5\npop.v.d self.#100002\n"
                  "push.v self.#100001\npush.v self.#100002\ndup.v 1\nsub.v.v\npop.v.v self.#100003\n"
                  "sub.v.v\nret.v\n")
                  .val,
              -4);
    EXPECT_EQ(Member(kC).val, -4);
    // Swap a = 1 over b = 2 ints: x y z (top first) become y z x.
    Run("push.i 3\npush.i 2\npush.i 1\ndup.i 0x9001\n"
        "pop.v.i self.#100001\npop.v.i self.#100002\npop.v.i self.#100003\n");
    EXPECT_EQ(Member(kA).val, 2);
    EXPECT_EQ(Member(kB).val, 3);
    EXPECT_EQ(Member(kC).val, 1);
}

TEST_F(VMExecTest, EveryBranchCountsAndThe4096thPumps)
{
    static int pumped = 0;
    pumped = 0;
    VM_MessagePump() = [] { ++pumped; };
    VM_BranchCounter() = 0;
    // 5000 turns of a loop: one bf and one b each, and a last bf.
    Run("push.i 0\npop.v.i local.#100001\nloop:\npush.l.v local.#100001\npush.i 5000\nset.lt.i.v\nbf done\n"
        "push.l.v local.#100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\nb loop\ndone:\n");
    EXPECT_EQ(VM_BranchCounter(), 10001u);
    EXPECT_EQ(pumped, 2);
    VM_MessagePump() = ProcessMessages;
}

TEST_F(VMExecTest, TestnullSeesUndefined)
{
    Run(".args 1\npush.v argscope.#0\ntestnull\npop.i.i self.#100002\npopz.v\n"
        "push.d 0\npop.v.d self.#100001\npush.v self.#100001\ntestnull\npop.i.i self.#100003\npopz.v\n");
    EXPECT_EQ(Member(kB).val, 1);
    EXPECT_EQ(Member(kC).val, 0);
}

// An array of the given numbers in self's member id.
static void SetArrayMember(VXObjectBase* self, int32_t id, std::initializer_list<double> numbers)
{
    RValue value = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&value);
    RefArray_SetLength(array, int32_t(numbers.size()));
    int32_t i = 0;
    for (double d : numbers) array->ElementAt(i++)->InitReal(d);
    Variable_SetMember(self, id, kNoArrayIndex, &value);
    RValue_ReleaseRefs(&value);
}

// pushac makes the element a reference place, growing the array and making
// the element an array; popaf stores through it and lets the array go.
// Their failures are runtime errors after which the code goes on.
TEST_F(VMExecTest, ElementReferencesGrowAndStoreThroughArrays)
{
    SetArrayMember(m_self, kA, {1, 2});
    Run("push.d 7\nconv.d.v\npush.v self.#100001\npush.i 5\npushac\npush.i 0\npopaf\n");
    EXPECT_TRUE(s_errors.empty()) << LastError();
    EXPECT_EQ(Variable_ArrayRefOwner(), nullptr);
    RValue a = Member(kA);
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    ASSERT_EQ(a.arr->length, 6);
    EXPECT_EQ(a.arr->ElementAt(1)->val, 2);
    for (int32_t i = 2; i < 5; ++i) {
        EXPECT_EQ(a.arr->ElementAt(i)->Kind(), VALUE_REAL) << i;
        EXPECT_EQ(a.arr->ElementAt(i)->val, 0) << i;
    }
    const RValue* inner = a.arr->ElementAt(5);
    ASSERT_EQ(inner->Kind(), VALUE_ARRAY);
    ASSERT_EQ(inner->arr->length, 1);
    EXPECT_EQ(inner->arr->ElementAt(0)->val, 7);

    // A negative index, then a holder that is no array: each pushac leaves
    // the holder in place, and popaf finds no reference under its index.
    Run("push.d 7\nconv.d.v\npush.v self.#100001\npush.i -1\npushac\npush.i 0\npopaf\n"
        "push.d 7\nconv.d.v\npush.d 3\nconv.d.v\npush.i 0\npushac\npush.i 0\npopaf\n");
    EXPECT_EQ(s_errors, (std::vector<std::string>{"Variable Index [-1] out of range [6]", "Array setup incorrect",
                                                  "variable is not an array", "Array setup incorrect"}));
    EXPECT_EQ(Member(kA).arr->length, 6);
}

// setowner names the current owner by a number: arrays made under one
// number are written in place under it and copied on write under another.
TEST_F(VMExecTest, SetownerNamesTheOwnerThatCopyOnWriteCompares)
{
    Run("push.i 77\nsetowner\npush.d 1\nconv.d.v\npush.i 0\npop.v.v self.#100001[]\n"  // a[0] = 1
        "push.v self.#100001\npop.v.v self.#100002\n"                                      // b = a
        "push.i 78\nsetowner\npush.d 9\nconv.d.v\npush.i 0\npop.v.v self.#100002[]\n"   // b copies
        "push.v self.#100001\npop.v.v self.#100003\n"                                      // c = a
        "push.i 77\nsetowner\npush.d 5\nconv.d.v\npush.i 0\npop.v.v self.#100001[]\n"); // a in place
    EXPECT_EQ(Script_CurrentOwner(), reinterpret_cast<VXObjectBase*>(intptr_t(77)));
    Script_SetCurrentOwner(nullptr);
    EXPECT_EQ(Member(kA).arr->ElementAt(0)->val, 5);
    EXPECT_EQ(Member(kB).arr->ElementAt(0)->val, 9);
    EXPECT_EQ(Member(kC).arr->ElementAt(0)->val, 5);
    EXPECT_TRUE(s_errors.empty()) << LastError();
}

// A read of a local through the variable form leaves no owner current,
// whatever setowner named before it.
TEST_F(VMExecTest, ALocalReadLeavesNoOwner)
{
    Run("push.i 77\nsetowner\npush.d 1\npop.v.d local.#100001\npush.v local.#100001\npopz.v\n");
    EXPECT_EQ(Script_CurrentOwner(), nullptr);
    Script_SetCurrentOwner(nullptr);
    EXPECT_TRUE(s_errors.empty()) << LastError();
}

// The first report of a failed read is the one the read's own rule gives:
// a value that names nothing, a number naming no instance, an object index
// without instances; an unset value dropped by popz throws.
TEST_F(VMExecTest, ReadsThroughValuesReportWhatTheyFind)
{
    const char* undefinedValue = ".args 1\npush.v argscope.#0\npush.v stackvalue.#100001\n";
    struct Case {
        const char* name;
        bool ignore;
        std::string text;
        std::vector<std::string> starts;  // each report starts so, in order
        uint32_t result;
    } cases[] = {
        {"undefined value, ignored", true, std::string(undefinedValue) + "ret.v\n", {}, VALUE_UNDEFINED},
        {"undefined value", false, std::string(undefinedValue) + "ret.v\n",
         {"Variable <unknown_object>.a(100001, -2147483648) cannot be resolved."}, VALUE_UNSET},
        {"unset value dropped", false, std::string(undefinedValue) + "popz.v\npush.d 4\nconv.d.v\nret.v\n",
         {"Variable <unknown_object>.a(100001, -2147483648) cannot be resolved.",
          "Unable to find a handler for exception"},
         VALUE_REAL},
        {"no such instance", false, "push.d 100099\nconv.d.v\npush.v stackvalue.#100001\nret.v\n",
         // Naming the unknown object for the second report marks the
         // instance missing, which the third then reports.
         {"Unable to find instance for object index 100099", "Variable <unknown_object>.a(",
          "Unable to find any instance for object index '-9'"},
         VALUE_REAL},
        {"object without instances", false, "push.v 5.#100001\nret.v\n",
         {"Unable to find any instance for object index '5' name '<undefined>'", "Variable ",
          "Unable to find any instance for object index '5' name '<undefined>'"},
         VALUE_REAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_errors.clear();
        Debug_Switches().badRefsIgnore = c.ignore;
        const RValue result = Run(c.text);
        Debug_Switches().badRefsIgnore = false;
        ASSERT_EQ(s_errors.size(), c.starts.size()) << LastError();
        for (size_t i = 0; i < c.starts.size(); ++i) EXPECT_EQ(s_errors[i].rfind(c.starts[i], 0), 0u) << s_errors[i];
        EXPECT_EQ(result.Kind(), c.result);
    }
}

// A failed read of self's member names self by its instance id in the
// report that follows "not set before reading it".
TEST_F(VMExecTest, AFailedReadOfSelfNamesTheInstanceById)
{
    VariableInstanceHooks hooks{};
    hooks.id = [](const VXObjectBase*) { return int32_t(100100); };
    hooks.objectIndex = [](const VXObjectBase*) { return int32_t(3); };
    hooks.objectName = [](int32_t index) { return index == 3 ? "obj_probe" : static_cast<const char*>(nullptr); };
    Variable_SetInstanceHooks(&hooks);
    VXObjectBase* instance = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_INSTANCE, false);
    GCRootStack_Push(instance);
    std::swap(m_self, instance);
    s_errors.clear();
    Run("push.v self.#100001\nret.v\n");
    std::swap(m_self, instance);
    GCRootStack_PopOne();
    Variable_SetInstanceHooks(nullptr);
    EXPECT_EQ(s_errors, (std::vector<std::string>{
                            "Variable obj_probe.a(100001, -2147483648) not set before reading it.",
                            "Push :: Execution Error - Variable Get 100100.a(100001, -2147483648)"}));
}

// An array-style read of a struct by a key that has no text form (a
// struct without toString) names no member: it gives undefined, reporting
// nothing.
TEST_F(VMExecTest, ArrayStyleReadByAKeyWithoutTextIsUndefined)
{
    VXObjectBase* key = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    GCRootStack_Push(key);
    RValue keyValue = RValue_Undefined();
    keyValue.obj = key;
    keyValue.kind = VALUE_OBJECT;
    Variable_SetMember(m_self, kB, kNoArrayIndex, &keyValue);
    RValue selfValue = RValue_Undefined();
    selfValue.obj = m_self;
    selfValue.kind = VALUE_OBJECT;
    Variable_SetMember(m_self, kC, kNoArrayIndex, &selfValue);
    s_errors.clear();
    const RValue result = Run("push.v self.#100002\npush.v self.#100003\npush.v arraystyle.#100001\nret.v\n");
    GCRootStack_PopOne();
    EXPECT_TRUE(s_errors.empty()) << LastError();
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
}

// A read with the global scope reads the global object's slot, whatever
// the id: a builtin variable's id there names no global and is not set.
TEST_F(VMExecTest, AGlobalReadOfABuiltinIdIsNoBuiltinRead)
{
    Variable_BuiltIn_SetRegistrars(nullptr, [] {
        Variable_BuiltIn_Add(
            "probe_width",
            [](VXObjectBase*, int32_t, RValue* out) {
                out->InitReal(640);
                return true;
            },
            nullptr, false);
    });
    Variable_BuiltIn_Init();
    const int32_t id = Variable_BuiltIn_Find("probe_width");
    ASSERT_GE(id, 0);
    Error_State().suppressed = true;
    VM_FirstFatalText().clear();
    const RValue result = Run("push.v global.#" + std::to_string(id) + "\nret.v\n");
    Variable_BuiltIn_SetRegistrars(nullptr, nullptr);
    Variable_BuiltIn_Init();
    EXPECT_NE(VM_FirstFatalText().find("not set before reading it"), std::string::npos) << VM_FirstFatalText();
    EXPECT_EQ(result.val, -1);
}

// An array-style read truncates its key toward zero; a key past the 32-bit
// range becomes the most negative index, which reads as no index at all.
TEST_F(VMExecTest, ArrayStyleKeysTruncateTowardZero)
{
    SetArrayMember(m_self, kA, {10, 11, 12});
    struct Row {
        double key;
        double element;
    };
    for (const Row& r : {Row{2.9, 12}, Row{-0.5, 10}, Row{1.0, 11}}) {
        SCOPED_TRACE(r.key);
        s_errors.clear();
        const RValue result = Run("push.d " + std::to_string(r.key) +
                                  "\nconv.d.v\npush.v self.#100001\npush.v arraystyle.#100001\nret.v\n");
        EXPECT_TRUE(s_errors.empty()) << LastError();
        EXPECT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.val, r.element);
    }
    RValue whole = Run("push.d 3e9\nconv.d.v\npush.v self.#100001\npush.v arraystyle.#100001\nret.v\n");
    EXPECT_EQ(whole.Kind(), VALUE_ARRAY);
    RValue_ReleaseRefs(&whole);
}

// Writes through a value that names nothing raise their error unless bad
// references are ignored; a failed write while managed instances are
// locked names the lock's reason.
TEST_F(VMExecTest, WritesThroughValuesThatNameNothing)
{
    const std::string stackValue = ".args 1\npush.d 1\nconv.d.v\npush.v argscope.#0\npop.v.v stackvalue.#100001\n";
    const std::string arrayStyle =
        ".args 1\npush.d 1\nconv.d.v\npush.d 0\nconv.d.v\npush.v argscope.#0\npop.v.v arraystyle.#100001\n";
    for (const bool ignore : {false, true}) {
        Debug_Switches().badRefsIgnore = ignore;
        s_errors.clear();
        Run(stackValue + arrayStyle);
        Debug_Switches().badRefsIgnore = false;
        if (ignore) {
            EXPECT_TRUE(s_errors.empty()) << LastError();
            continue;
        }
        ASSERT_EQ(s_errors.size(), 2u);
        EXPECT_EQ(s_errors[0], "Variable <unknown_object>.a(100001, -2147483648) cannot be resolved.");
        EXPECT_EQ(s_errors[1], "Variable <unknown_object>[a](100001, -2147483648) cannot be resolved.");
    }
    const RValue* a = m_self->FindSlot(kA);
    EXPECT_TRUE(!a || a->Kind() == VALUE_UNSET) << "nothing was written";

    // An argument past those given cannot be written.
    s_errors.clear();
    Run("push.d 1\nconv.d.v\npop.v.v argscope.#3\n");
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0].find("Pop :: Execution Error - Variable set failed "), 0u) << s_errors[0];
    EXPECT_NE(s_errors[0].find(" - read only variable?"), std::string::npos) << s_errors[0];
    s_errors.clear();
    {
        ManagedInstanceLockScope lock("while drawing");
        Run("push.d 1\nconv.d.v\npop.v.v argscope.#3\n");
    }
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0].find("Pop :: Execution Error - Variable set failed "), 0u) << s_errors[0];
    EXPECT_EQ(s_errors[0].substr(s_errors[0].size() - 15), ". while drawing") << s_errors[0];
}

// A code entry made without an index has no static struct: marking the
// statics initialised keeps nothing, asking answers 0 every time, and a
// static write is dropped without ending the entry.
TEST_F(VMExecTest, StaticsOfAnEntryWithoutAnIndexAreNone)
{
    Run("setstatic\nisstaticok\npop.i.i self.#100001\n"
        "push.d 5\npop.v.d static.#100002\npush.d 1\npop.v.d self.#100003\n");
    EXPECT_EQ(Member(kA).val, 0);
    EXPECT_EQ(Member(kC).val, 1);
    EXPECT_FALSE(VM_ErrorHappened());
}

// A fresh code entry's statics are not initialised; setstatic marks them
// with the real 1.
TEST_F(VMExecTest, SetstaticMarksTheStaticsWithTheRealOne)
{
    Program p("isstaticok\npop.i.i self.#100001\nsetstatic\nisstaticok\npop.i.i self.#100002\n");
    VXObjectBase* statics = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    GCRootStack_Push(statics);
    p.code->staticStruct = statics;
    RValue result = Real(0);
    VM_Execute(p.code, m_self, m_self, result, nullptr, 0, nullptr);
    EXPECT_EQ(Member(kA).val, 0);
    EXPECT_EQ(Member(kB).val, 1);
    const RValue* mark = statics->FindSlot(99999);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->Kind(), VALUE_REAL);
    EXPECT_EQ(mark->val, 1);
    GCRootStack_PopOne();
}

// Addresses from the debugger: only instruction starts inside a loaded code
// entry's bytecode are taken, and only they are ever written.
TEST_F(VMExecTest, BreakpointsTakeOnlyInstructionStartsOfLoadedCode)
{
    VM_InitBreakpoints();
    // push.d: a word and an 8-byte operand; then a word without one.
    Program p("push.d 1.5\npopz.d\n");
    uint8_t* code = p.buffer->code;
    const std::vector<uint8_t> original(code, code + p.buffer->size);
    uint8_t outside[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    const struct {
        const char* what;
        uint8_t* address;
        bool taken;
    } cases[] = {
        {"first instruction", code, true},
        {"inside the operand", code + 4, false},
        {"unaligned", code + 1, false},
        {"second instruction", code + 12, true},
        {"past the end", code + 16, false},
        {"no code there", outside + 4, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Breakpoint_Add(c.address, 0, nullptr), c.taken) << c.what;
    Breakpoint_ArmAll();
    EXPECT_EQ(VM_ReadU32(code), kVMBreakWord);
    EXPECT_EQ(VM_ReadU32(code + 12), kVMBreakWord);
    EXPECT_EQ(std::vector<uint8_t>(code + 4, code + 12), std::vector<uint8_t>(original.begin() + 4, original.begin() + 12));
    EXPECT_EQ(outside[4], 5);
    Breakpoint_DisarmAll();
    Breakpoint_DisarmAll();
    EXPECT_EQ(std::vector<uint8_t>(code, code + p.buffer->size), original);

    // Cleared through the debugger's packet: nothing is patched any more.
    std::vector<uint8_t> packet(16 + 4 + 12);
    const uint32_t header[4] = {Debug_PacketMagic, 44, uint32_t(packet.size()), 9};
    std::memcpy(packet.data(), header, 16);
    const uint32_t count = 1;
    const uint64_t address = reinterpret_cast<uintptr_t>(code);
    const uint32_t set = 0;
    std::memcpy(packet.data() + 16, &count, 4);
    std::memcpy(packet.data() + 20, &address, 8);
    std::memcpy(packet.data() + 28, &set, 4);
    ProcessDebugPacket(nullptr, nullptr, packet.data(), packet.size());
    EXPECT_EQ(Breakpoint_Find(code), nullptr);
    Breakpoint_ArmAll();
    EXPECT_EQ(VM_ReadU32(code), original[0] | (original[1] << 8) | (original[2] << 16) | (uint32_t(original[3]) << 24));
    Breakpoint_DisarmAll();
    EXPECT_EQ(std::vector<uint8_t>(code, code + p.buffer->size), original);

    // Removed while the break words stand (the link served with the patches
    // in, from the Debugger Thread or at a runtime error's stop): each
    // saved word goes back, one entry's or all of them.
    ASSERT_TRUE(Breakpoint_Add(code, 0, nullptr));
    ASSERT_TRUE(Breakpoint_Add(code + 12, 0, nullptr));
    Breakpoint_ArmAll();
    Breakpoint_Remove(code);
    EXPECT_EQ(std::vector<uint8_t>(code, code + 12), std::vector<uint8_t>(original.begin(), original.begin() + 12));
    EXPECT_EQ(VM_ReadU32(code + 12), kVMBreakWord);
    Debugger_ClearBreakpoints();
    EXPECT_EQ(std::vector<uint8_t>(code, code + p.buffer->size), original);
    Breakpoint_ArmAll();
    EXPECT_EQ(std::vector<uint8_t>(code, code + p.buffer->size), original);

    // 256 entries, the last one too; a 257th finds none free.
    VM_InitBreakpoints();
    std::string many;
    for (int i = 0; i < 257; ++i) many += "popz.d\n";
    Program big(many);
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(Breakpoint_Add(big.buffer->code + 4 * i, 0, nullptr));
    EXPECT_EQ(Breakpoint_Table()[255].address, reinterpret_cast<uintptr_t>(big.buffer->code + 4 * 255));
    EXPECT_NE(Breakpoint_Find(big.buffer->code + 4 * 255), nullptr);
    EXPECT_FALSE(Breakpoint_Add(big.buffer->code + 4 * 256, 0, nullptr));
    // The start-up reset frees every entry and forgets its saved word.
    VM_InitBreakpoints();
    for (int i = 0; i < kBreakpointEntries; ++i) {
        EXPECT_EQ(Breakpoint_Table()[i].address, kBreakpointFree) << i;
        EXPECT_EQ(Breakpoint_Table()[i].savedWord, 0u) << i;
    }
}

}  // namespace

// The operators as the instruction loop runs them (the pre-decoded form,
// its inline number paths and the handlers behind them) against compiled
// code's operators, on variables and on typed doubles and ints, NaN,
// infinities and tiny divisors included. Where the interpreter refuses a
// remainder by a divisor below 1e-10 (or an int 0) the compiled path gives
// fmod's answer: the refusal is the interpreter's own rule.
TEST_F(VMExecTest, PredecodedOperatorsAgreeWithCompiledCode)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = HUGE_VAL;
    const double reals[] = {0, -0.0, 1, -1, 2.5, 7, -3, 1e-11, -1e-300, 1e308, kInf, -kInf, kNaN};
    std::vector<RValue> values;
    for (double d : reals) values.push_back(Real(d));
    RValue i32 = RValue_Undefined(), i64 = RValue_Undefined(), flag = RValue_Undefined();
    i32.v32 = 7;
    i32.kind = VALUE_INT32;
    i64.v64 = -5;
    i64.kind = VALUE_INT64;
    flag.InitBool(true);
    values.push_back(i32);
    values.push_back(i64);
    values.push_back(flag);
    const struct {
        const char* mnemonic;
        RValueOp op;
    } ops[] = {{"add", RVALUE_OP_ADD}, {"sub", RVALUE_OP_SUB}, {"mul", RVALUE_OP_MUL}, {"div", RVALUE_OP_DIV},
               {"mod", RVALUE_OP_MOD}};
    // The operand forms: both variables, both typed doubles, an int
    // constant on the right of a variable.
    const struct {
        const char* left;
        const char* right;
        const char* suffix;
        bool realsOnly;
    } forms[] = {{"", "", ".v.v", false},
                 {"conv.v.d\n", "conv.v.d\n", ".d.d", true},
                 {"", "conv.v.d\n", ".d.v", false}};
    Error_State().suppressed = true;
    auto run = [&](const std::string& text, const RValue& x, const RValue& y, RValue* out) {
        RValue args[2] = {x, y};
        VM_FirstFatalText().clear();
        *out = Run(".args 2\n" + text, -1, 2, args);
        return VM_FirstFatalText();
    };
    auto isReal = [](const RValue& v) { return v.Kind() == VALUE_REAL; };
    auto refused = [](RValueOp op, double divisor) { return op == RVALUE_OP_MOD && std::fabs(divisor) < 1e-10; };
    for (const auto& o : ops)
        for (const auto& f : forms)
            for (const RValue& x : values)
                for (const RValue& y : values) {
                    if (f.realsOnly && !(isReal(x) && isReal(y))) continue;
                    if (std::string(f.suffix) == ".d.v" && !isReal(y)) continue;
                    const bool typedResult = std::string(f.suffix) == ".d.d";
                    const std::string text = "push.v argscope.#0\n" + std::string(f.left) + "push.v argscope.#1\n" +
                                             f.right + o.mnemonic + f.suffix + "\n" +
                                             (typedResult ? "conv.d.v\n" : "") + "ret.v\n";
                    SCOPED_TRACE(text + " x=" + std::to_string(x.AsReal()) + " y=" + std::to_string(y.AsReal()));
                    RValue got;
                    const std::string fatal = run(text, x, y, &got);
                    if (refused(o.op, y.AsReal())) {
                        EXPECT_EQ(fatal, "DoMod :: Divide by zero");
                        continue;
                    }
                    ASSERT_EQ(fatal, "");
                    RValue want = RValue_Undefined();
                    RValue_ApplyBinary(o.op, &want, &x, &y);
                    // A bool operand keeps compiled code's result a bool (or
                    // an int's kind); the interpreter reads it as a double.
                    const bool withBool = x.Kind() == VALUE_BOOL || y.Kind() == VALUE_BOOL;
                    if (!withBool) {
                        EXPECT_EQ(got.Kind(), typedResult ? VALUE_REAL : want.Kind());
                    }
                    const double g = got.AsReal(), w = want.AsReal();
                    EXPECT_TRUE((std::isnan(g) && std::isnan(w)) || g == w) << g << " vs " << w;
                }
    // An int constant on the right of a real: the typed int operand.
    for (const auto& o : ops)
        for (int32_t k : {0, 1, -3, 7})
            for (double d : reals) {
                const RValue x = Real(d), y = Real(k);
                const std::string text = "push.v argscope.#0\npush.i " + std::to_string(k) + "\n" + o.mnemonic +
                                         ".i.v\nret.v\n";
                SCOPED_TRACE(text + " x=" + std::to_string(d));
                RValue got;
                const std::string fatal = run(text, x, y, &got);
                if (refused(o.op, k)) {
                    EXPECT_EQ(fatal, "DoMod :: Divide by zero");
                    continue;
                }
                ASSERT_EQ(fatal, "");
                RValue want = RValue_Undefined();
                RValue_ApplyBinary(o.op, &want, &x, &y);
                const double g = got.AsReal(), w = want.AsReal();
                EXPECT_TRUE((std::isnan(g) && std::isnan(w)) || g == w) << g << " vs " << w;
            }

    // The six comparisons agree with compiled code's (two NaNs count as
    // greater and unequal, two infinities of a sign as equal), except that
    // a NaN beside a number holds no comparison in the interpreter, not
    // even "not equal".
    using Test = bool (*)(const ScriptVar&, const ScriptVar&);
    const struct {
        const char* mnemonic;
        Test test;
    } tests[] = {
        {"lt", [](const ScriptVar& a, const ScriptVar& b) { return a < b; }},
        {"le", [](const ScriptVar& a, const ScriptVar& b) { return a <= b; }},
        {"eq", [](const ScriptVar& a, const ScriptVar& b) { return a == b; }},
        {"ne", [](const ScriptVar& a, const ScriptVar& b) { return a != b; }},
        {"ge", [](const ScriptVar& a, const ScriptVar& b) { return a >= b; }},
        {"gt", [](const ScriptVar& a, const ScriptVar& b) { return a > b; }},
    };
    for (const auto& t : tests)
        for (const auto& f : forms)
            for (const RValue& x : values)
                for (const RValue& y : values) {
                    if (f.realsOnly && !(isReal(x) && isReal(y))) continue;
                    if (std::string(f.suffix) == ".d.v" && !isReal(y)) continue;
                    const std::string text = "push.v argscope.#0\n" + std::string(f.left) + "push.v argscope.#1\n" +
                                             f.right + "set." + t.mnemonic + f.suffix + "\nconv.i.v\nret.v\n";
                    SCOPED_TRACE(text + " x=" + std::to_string(x.AsReal()) + " y=" + std::to_string(y.AsReal()));
                    RValue got;
                    ASSERT_EQ(run(text, x, y, &got), "");
                    const bool oneNaN = std::isnan(x.AsReal()) != std::isnan(y.AsReal());
                    EXPECT_EQ(got.AsReal(), !oneNaN && t.test(ScriptVar(x), ScriptVar(y)) ? 1 : 0);
                }
}

// The loop makes room once per entered code from the verifier's figure:
// an expression deeper than a fresh stack block runs, and the figure is
// the deepest the stack gets.
TEST_F(VMExecTest, StackRoomComesFromTheVerifiersDepth)
{
    std::string text;
    for (int k = 0; k < 4000; ++k) text += "push.d 1\n";
    for (int k = 1; k < 4000; ++k) text += "add.d.d\n";
    text += "conv.d.v\nret.v\n";
    Program p(text);
    EXPECT_EQ(p.buffer->MaxDepth(0), 4000 * 8);
    RValue result = Real(-1);
    VM_Execute(p.code, m_self, m_self, result, nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 4000);
    EXPECT_EQ(VMStackPool_Used(), 0);

    Program small("push.d 1\npush.d 2\nadd.d.d\npopz.d\n");
    EXPECT_EQ(small.buffer->MaxDepth(0), 16);
}

// The store of "pop.v.v local" through its fast handler: with and without
// a locals object or its slots, with an index and with a scope slot. The
// value leaves the stack (its slot undefined) whatever was stored, a string
// stored keeps its count (the local takes the stack's reference), and the
// root stack is as deep as before.
TEST_F(VMExecTest, LocalStoreFastPathStoresOrDropsTheValue)
{
    constexpr uint32_t kWord = 0x4555FFF9u;  // pop.v.v with an operand, scope -7
    constexpr uint32_t kNoIndexBit = 0x80000000u, kScopeInWordBit = 0x20000000u;
    const struct {
        const char* what;
        int32_t slots;  // -1: no locals object
        int32_t index;  // -1: none
        bool scopeSlot;
    } cases[] = {
        {"no locals object", -1, -1, false},
        {"locals without slots", 0, -1, false},
        {"whole value", 16, -1, false},
        {"index 3 makes an array", 16, 3, false},
        {"scope slot skipped", 16, -1, true},
        {"index under a scope slot", 16, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VXObjectBase* locals = c.slots >= 0 ? VM_NewLocalsObject(c.slots) : nullptr;
        if (locals) GCRootStack_Push(locals);
        const int depth = GCRootStack_Depth();
        RValue text = RValue_Undefined();
        RValue_InitString(&text, "kept");
        RefString* record = text.str;
        record->Inc();  // the test's own count; the stack slot holds the other

        alignas(16) uint8_t stack[64] = {};
        uint8_t* const end = stack + sizeof stack;
        uint8_t* top = end - 16;
        std::memcpy(top, &text, 16);
        uint32_t operand = uint32_t(kA);
        if (c.scopeSlot) {
            top -= 4;
            const int32_t scope = -1;  // skipped unread
            std::memcpy(top, &scope, 4);
        } else {
            operand |= kScopeInWordBit;
        }
        if (c.index >= 0) {
            top -= 4;
            std::memcpy(top, &c.index, 4);
        } else {
            operand |= kNoIndexBit;
        }
        uint8_t operandBytes[4];
        std::memcpy(operandBytes, &operand, 4);
        VMActivation a;
        a.locals = locals;
        EXPECT_EQ(VM_DoPopLocalFast(kWord, top, operandBytes, &a), end);
        EXPECT_EQ(GCRootStack_Depth(), depth);
        RValue left;
        std::memcpy(&left, end - 16, 16);
        EXPECT_EQ(left.kind, VALUE_UNDEFINED);

        const bool stored = locals && c.slots > 0;
        EXPECT_EQ(record->refcount, stored ? 2 : 1);
        if (stored) {
            const RValue& slot = locals->slots[locals->SlotIndex(kA)];
            if (c.index >= 0) {
                ASSERT_EQ(slot.Kind(), VALUE_ARRAY);
                ASSERT_EQ(slot.arr->Length(), c.index + 1);
                EXPECT_EQ(slot.arr->ElementAt(c.index)->str, record);
            } else {
                ASSERT_EQ(slot.Kind(), VALUE_STRING);
                EXPECT_EQ(slot.str, record);
            }
        }
        if (locals) GCRootStack_PopOne();
        record->Dec();
    }
}

// With the listing switch on, an entry is listed on the debug console before
// it runs: a builtin call names the builtin, a call past the builtins shows
// its number.
namespace {
std::string* g_listed = nullptr;
void CollectListing(const char* text)
{
    if (g_listed) *g_listed += text;
}
void ListedBuiltin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
}  // namespace

TEST_F(VMExecTest, TheListingNamesTheCalledBuiltin)
{
    int index = -1;
    if (!Builtin_Find("t_listed_builtin", &index)) {
        Function_Add("t_listed_builtin", ListedBuiltin, 0, 0);
        ASSERT_TRUE(Builtin_Find("t_listed_builtin", &index));
    }
    ConsoleSettings& settings = Console_Settings();
    const bool version2 = settings.version2;
    settings.version2 = true;
    std::string listed;
    g_listed = &listed;
    settings.overlayLogHook = CollectListing;
    VM_ListingSwitch() = true;
    Run("call.i #" + std::to_string(index) + "(0)\npopz.v\n");
    VM_ListingSwitch() = false;
    settings.overlayLogHook = nullptr;
    g_listed = nullptr;
    settings.version2 = version2;
    EXPECT_NE(listed.find("call.i    t_listed_builtin\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("popz.v    \n"), std::string::npos) << listed;
}
