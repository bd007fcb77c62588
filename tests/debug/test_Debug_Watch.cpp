// Watches and breakpoint conditions: expressions packed by the debugger's
// front end, bound (fix-ups), verified and evaluated in the watch
// instance; malformed requests, nesting and throws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../script/Builtin_TestSupport.h"
#include "../script/Value_TestSupport.h"
#include "Bcasm.h"
#include "Watch_Expression.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_Values.h"
#include "debug/Debug_Watch.h"
#include "debug/VM_Break.h"
#include "debug/VM_Exec.h"
#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "script/Builtin_Table.h"
#include "script/Code_Buffer_Cache.h"
#include "script/GC_Barrier.h"
#include "script/IBuffer.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "script/VM_Opcodes.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"

namespace {

constexpr int32_t kA = 100001, kB = 100002, kUnset = 100003;

std::vector<uint8_t> Pack(const std::string& expression, bool condition = false)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(WatchExpression_Pack(expression, condition, &bytes, &error)) << expression << ": " << error;
    return bytes;
}

uint32_t WordAt(const std::vector<uint8_t>& code, int32_t at)
{
    uint32_t word = 0;
    std::memcpy(&word, code.data() + at, 4);
    return word;
}

void AppendU32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// A watch's answer in command 10's reply when its evaluation failed.
void AppendUnableToEvaluate(std::vector<uint8_t>* out, uint32_t id)
{
    AppendU32(out, id);
    AppendU32(out, VALUE_STRING);
    AppendU32(out, 19);
    const char* text = "Unable to evaluate";
    out->insert(out->end(), text, text + 19);
}

// Builtins the expressions call: a nested watch and condition, a throw.
RValue g_nestedWatch;
bool g_nestedCondition = false;

void NestBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    std::vector<uint8_t> watch = Pack("1 + 1");
    IBuffer in(watch.data(), int32_t(watch.size()), BUFFER_FIXED, 1, false);
    bool failed = false;
    g_nestedWatch = Debug_EvaluateExpression(&in, false, &failed);
    std::vector<uint8_t> condition = Pack("1 > 2", true);
    g_nestedCondition = Debug_ConditionHolds(condition.data(), int32_t(condition.size()));
    result.InitReal(7);
}

void ThrowBuiltin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    RValue value = RValue_Undefined();
    value.InitReal(3);
    throw VXDVLException(value);
}

// A watch evaluated where a script stands (as while the debugger holds it
// there): its self and locals.
RValue g_watchedHere;

// Whether a pause request stands while the code runs.
void PauseSeenBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    result.InitReal(VM_PauseRequest() ? 1 : 0);
}
void WatchHereBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    std::vector<uint8_t> watch = Pack("local.b * 100 + self.a");
    IBuffer in(watch.data(), int32_t(watch.size()), BUFFER_FIXED, 1, false);
    bool failed = false;
    g_watchedHere = Debug_EvaluateExpression(&in, false, &failed);
    result.InitReal(0);
}

void TwiceBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(argc > 0 ? 2 * args[0].val : 0);
}

class DebugWatchTest : public ValueFixture {
protected:
    void SetUp() override
    {
        ValueFixture::SetUp();
        VM_Install();
        VM_LocalsCount() = 16;
        Variable_InitTables(0, 16);
        Variable_AddName("a", kA);
        Variable_AddName("b", kB);
        Variable_AddName("never_set", kUnset);
        Function_Clear();
        Function_Add("t_nest", NestBuiltin, 0, 0);
        Function_Add("t_throw", ThrowBuiltin, 0, 0);
        Function_Add("t_twice", TwiceBuiltin, 1, 0);
        Function_Add("t_watch_here", WatchHereBuiltin, 0, 0);
        Function_Add("t_pause_seen", PauseSeenBuiltin, 0, 0);
        VM_ErrorHappened() = false;
        CInstance* watch = Debug_WatchInstance();
        SetMember(watch, kA, 250);
        SetMember(watch, kB, 4);
    }
    void TearDown() override
    {
        Debug_ReleaseWatchInstance();
        Instance_ForgetPrototype();
        Function_Clear();
        Error_State().suppressed = false;
        ValueFixture::TearDown();
    }

    static void SetMember(VXObjectBase* object, int32_t id, double value)
    {
        RValue v = RValue_Undefined();
        v.InitReal(value);
        Variable_SetMember(object, id, kNoArrayIndex, &v);
    }

    static RValue Evaluate(std::vector<uint8_t> bytes, bool* failed = nullptr)
    {
        IBuffer in(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        bool f = false;
        RValue value = Debug_EvaluateExpression(&in, false, &f);
        if (failed) *failed = f;
        return value;
    }
    static bool Holds(const std::string& expression)
    {
        const std::vector<uint8_t> bytes = Pack(expression, true);
        return Debug_ConditionHolds(bytes.data(), int32_t(bytes.size()));
    }
};

// One expression per fix-up kind: the word each one binds, and the words
// it must leave alone. A function's word is its function id: a builtin's
// index, script n's 100000 + n, extension function n's 500000 + n.
TEST_F(DebugWatchTest, FixUpsBindTheirWords)
{
    int32_t nest = -1;
    Function_Find("t_twice", &nest);
    const FunctionLookups lookups(
        [](const char* name) -> int32_t { return std::strcmp(name, "t_script") ? -1 : 4; },
        [](const char* name) -> int32_t { return std::strcmp(name, "t_extension") ? -1 : 2; });
    const struct {
        const char* expression;
        bool condition;
        const char* refKind;  // which reference of the assembled program
        int32_t delta;        // from the reference's offset to the bound word
        uint32_t mask;        // the bits the binding writes
        uint32_t bound;
    } cases[] = {
        {"a", false, "variable", 4, 0x07FFFFFFu, uint32_t(kA)},
        {"self.no_such_name", false, "variable", 4, 0x07FFFFFFu, 0x07FFFFFFu},
        {"t_twice(1)", false, "function", 0, 0xFFFFFFFFu, uint32_t(nest)},
        {"t_twice(1)", true, "function", 0, 0xFFFFFFFFu, uint32_t(nest)},
        {"no_such_function(1)", false, "function", 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"t_script(1)", false, "function", 0, 0xFFFFFFFFu, 100004u},
        {"t_extension(1)", true, "function", 0, 0xFFFFFFFFu, 500002u},
        {"\"text\"", false, "string", -4, 0xFFFFFFFFu, 0xC0070000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        std::string assembly, error;
        std::vector<int32_t> kinds;
        ASSERT_TRUE(WatchExpression_Compile(c.expression, &assembly, &kinds, &error)) << error;
        BcasmProgram program;
        ASSERT_TRUE(Bcasm_Assemble(assembly, &program, &error)) << error;
        const std::string kind = c.refKind;
        const std::vector<BcasmRef>& refs = kind == "variable"   ? program.variables
                                            : kind == "function" ? program.functions
                                                                 : program.strings;
        ASSERT_EQ(refs.size(), 1u);
        const int32_t at = refs[0].offset + c.delta;

        std::vector<uint8_t> bytes = Pack(c.expression, c.condition);
        IBuffer in(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        std::vector<uint8_t> code;
        ASSERT_TRUE(Debug_BindExpression(&in, c.condition, &code));
        EXPECT_EQ(in.BytesLeft(), 0);
        ASSERT_EQ(code.size(), program.code.size());
        EXPECT_EQ(WordAt(code, at) & c.mask, c.bound);
        EXPECT_EQ(WordAt(code, at) & ~c.mask, WordAt(program.code, at) & ~c.mask) << "the kept bits";
        // Every other word is as assembled; a string's operand keeps its
        // index.
        for (int32_t w = 0; w + 4 <= int32_t(code.size()); w += 4)
            if (w != at) {
                EXPECT_EQ(WordAt(code, w), WordAt(program.code, w)) << "word at " << w;
            }
    }
}

TEST_F(DebugWatchTest, WatchesEvaluateInTheWatchInstance)
{
    const struct {
        const char* expression;
        double value;
    } cases[] = {
        {"a + b", 254}, {"a > 200", 1}, {"a - b * 2 / 4 % 3", 248}, {"-b + 1", -3},
        {"(a + b) / 2", 127}, {"t_twice(b + 1)", 10}, {"self.a == 250", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        bool failed = true;
        const RValue value = Evaluate(Pack(c.expression), &failed);
        EXPECT_FALSE(failed);
        EXPECT_TRUE(value.Kind() == VALUE_REAL || value.Kind() == VALUE_BOOL) << value.Kind();
        EXPECT_EQ(value.val, c.value);
    }
    // Two strings of the expression's own table; the listing of the
    // expression's code (switched on) shows them as they are pushed.
    ConsoleSettings& settings = Console_Settings();
    const bool version2 = settings.version2;
    settings.version2 = true;
    static std::string listed;
    listed.clear();
    settings.overlayLogHook = [](const char* line) { listed += line; };
    VM_ListingSwitch() = true;
    RValue text = Evaluate(Pack("\"ab\" + \"c\""));
    VM_ListingSwitch() = false;
    settings.overlayLogHook = nullptr;
    settings.version2 = version2;
    EXPECT_EQ(TextOf(text), "abc");
    RValue_ReleaseRefs(&text);
    EXPECT_NE(listed.find("push.ds    \"ab\"\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("push.ds    \"c\"\n"), std::string::npos) << listed;
    // No code at all: the unset value.
    std::vector<uint8_t> empty = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Evaluate(empty).Kind(), VALUE_UNSET);
}

// Inside a running script a watch sees the script's self and locals, not
// the watch instance's.
TEST_F(DebugWatchTest, AWatchWhereAScriptStandsSeesItsSelfAndLocals)
{
    int here = -1;
    Function_Find("t_watch_here", &here);
    BcasmProgram program;
    std::string error;
    ASSERT_TRUE(Bcasm_Assemble("push.d 3\npop.v.d local.#100002\ncall t_watch_here 0\npopz.v\n", &program, &error))
        << error;
    ASSERT_EQ(program.functions.size(), 1u);
    std::memcpy(&program.code[size_t(program.functions[0].offset)], &here, 4);
    VXObjectBase* self = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    GCRootStack_Push(self);
    SetMember(self, kA, 7);
    g_watchedHere = RValue_Undefined();
    VMBuffer buffer(program.code.data(), int32_t(program.code.size()), true);
    RValue result = RValue_Undefined();
    VM_ExecuteBuffer(&buffer, "stopped", self, self, result, nullptr);
    GCRootStack_PopOne();
    EXPECT_EQ(g_watchedHere.Kind(), VALUE_REAL);
    EXPECT_EQ(g_watchedHere.val, 307);
    EXPECT_EQ(VM_Running(), nullptr);
}

// A runtime error answers "Unable to evaluate"; a name the game does not
// have is refused by the verifier (undefined); a throw is caught
// (undefined). Each leaves the interrupted state as it was.
TEST_F(DebugWatchTest, FailuresAnswerAndRestoreTheState)
{
    const struct {
        const char* expression;
        uint32_t kind;
        const char* text;
    } cases[] = {
        {"never_set + 1", VALUE_STRING, "Unable to evaluate"},
        // Names the game lacks: the code is not run, and answers as the
        // error it would raise.
        {"no_such_name + 1", VALUE_STRING, "Unable to evaluate"},
        {"no_such_function()", VALUE_STRING, "Unable to evaluate"},
        {"t_throw()", VALUE_UNDEFINED, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        Error_State().suppressed = false;
        Error_State().showDialogs = true;
        Error_State().errorOccurred = false;
        VM_StepMode() = 1;
        bool failed = false;
        RValue value = Evaluate(Pack(c.expression), &failed);
        EXPECT_TRUE(failed);
        EXPECT_EQ(value.Kind(), c.kind);
        if (c.text) {
            EXPECT_EQ(TextOf(value), c.text);
        }
        RValue_ReleaseRefs(&value);
        EXPECT_FALSE(Error_State().suppressed);
        EXPECT_TRUE(Error_State().showDialogs);
        EXPECT_FALSE(Error_State().errorOccurred);
        EXPECT_FALSE(VM_ErrorHappened());
        EXPECT_EQ(VM_StepMode(), 1);
        EXPECT_EQ(VM_Running(), nullptr);
        EXPECT_FALSE(Debug_Evaluating());
        EXPECT_EQ(VMStackPool_Used(), 0);
        // As a condition, every one of them stops.
        EXPECT_TRUE(Holds(c.expression));
    }
    VM_StepMode() = -1;
    // A pause the debugger asked for is set aside the same way: it stops
    // the game's code, not the evaluation.
    VM_PauseRequest() = true;
    RValue seen = Evaluate(Pack("t_pause_seen()"));
    EXPECT_EQ(seen.Kind(), VALUE_REAL);
    EXPECT_EQ(seen.val, 0);
    EXPECT_TRUE(VM_PauseRequest());
    VM_PauseRequest() = false;
}

TEST_F(DebugWatchTest, ConditionsStopAboveOneHalf)
{
    EXPECT_TRUE(Holds("a > 200"));
    EXPECT_FALSE(Holds("a < 200"));
    EXPECT_FALSE(Holds("0.5"));
    EXPECT_TRUE(Holds("0.75"));
    EXPECT_FALSE(Holds("\"text\""));
}

// Counts that the bytes left cannot hold, and fix-ups outside the code:
// nothing is allocated for them or read past them; the watch answers
// undefined and the condition stops.
TEST_F(DebugWatchTest, ShortOrMalformedExpressionsAnswerUndefinedAndStop)
{
    const std::vector<uint8_t> whole = Pack("t_twice(a) + \"x\"");
    std::vector<std::vector<uint8_t>> bad;
    for (size_t cut : {size_t(0), size_t(3), size_t(8), whole.size() / 2, whole.size() - 1})
        bad.emplace_back(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    // Huge counts in each counted field of "a" (text, S, V, name, K, F, T, U).
    const std::vector<uint8_t> small = Pack("a");
    const uint32_t size = WordAt(small, 6);
    const size_t fields[] = {0, 6, size_t(10 + size), size_t(14 + size), size_t(20 + size),
                             size_t(32 + size), size_t(36 + size), size_t(40 + size)};
    for (size_t at : fields) {
        std::vector<uint8_t> b = small;
        const uint32_t huge = 0xFFFFFFF0u;
        std::memcpy(b.data() + at, &huge, 4);
        bad.push_back(b);
    }
    // A variable fix-up past the code's end.
    {
        std::vector<uint8_t> b = small;
        const uint32_t past = size;
        std::memcpy(b.data() + 28 + size, &past, 4);
        bad.push_back(b);
    }
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        bool failed = false;
        RValue value = Evaluate(bad[i], &failed);
        EXPECT_TRUE(failed);
        EXPECT_EQ(value.Kind(), VALUE_UNDEFINED);
        EXPECT_TRUE(Debug_ConditionHolds(bad[i].data(), int32_t(bad[i].size())));
    }
}

// An evaluation reached while one runs is not run: the watch answers
// undefined, the condition counts as met.
TEST_F(DebugWatchTest, EvaluationsDoNotNest)
{
    g_nestedWatch = RValue_Undefined();
    g_nestedWatch.InitReal(99);
    g_nestedCondition = false;
    bool failed = true;
    const RValue value = Evaluate(Pack("t_nest()"), &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(value.val, 7);
    EXPECT_EQ(g_nestedWatch.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(g_nestedCondition);
    // Outside an evaluation the same condition is false.
    EXPECT_FALSE(Holds("1 > 2"));
}

// Command 10: the count as received, then id and value per watch; a watch
// that fails does not mark the next one.
TEST_F(DebugWatchTest, CommandTenAnswersEachWatch)
{
    const struct {
        std::vector<std::pair<uint32_t, std::string>> watches;
        uint32_t count;
    } requests[] = {{{}, 0}, {{}, 0x80000001u}, {{{11, "never_set"}, {12, "a + b"}}, 2}};
    for (const auto& r : requests) {
        std::vector<uint8_t> body;
        AppendU32(&body, r.count);
        for (const auto& [id, text] : r.watches) {
            AppendU32(&body, id);
            const std::vector<uint8_t> e = Pack(text);
            body.insert(body.end(), e.begin(), e.end());
        }
        IBuffer packet(body.data(), int32_t(body.size()), BUFFER_FIXED, 1, false);
        IBuffer reply(64, BUFFER_GROW, 1);
        Debug_ReadCommand(10, &reply, &packet);
        std::vector<uint8_t> expected;
        AppendU32(&expected, r.count);
        if (!r.watches.empty()) {
            AppendUnableToEvaluate(&expected, 11);
            AppendU32(&expected, 12);
            AppendU32(&expected, VALUE_REAL);
            const double sum = 254;
            uint8_t bytes[8];
            std::memcpy(bytes, &sum, 8);
            expected.insert(expected.end(), bytes, bytes + 8);
        }
        ASSERT_EQ(reply.Position(), int64_t(expected.size()));
        EXPECT_EQ(std::vector<uint8_t>(reply.Data(), reply.Data() + expected.size()), expected);
    }
}

// A request a fuzzer made: a huge count, then a watch whose one word adds
// two types that have no operation (the verifier passes it: it takes and
// leaves nothing), then a watch whose function group is cut short. The
// first runs into the interpreter's error, the second is not run, and the
// loop ends with the bytes.
TEST_F(DebugWatchTest, AnAddOfTypesWithoutAnOperationAnswersUnableToEvaluate)
{
    const char* hex = "0008400000008a0000000000040000000408db0c000000000000000000000000000000000400000004000000000000"
                      "000400000004000000000000000400000000000000040000000000000004000000040000103a00000000d5000001000021";
    std::vector<uint8_t> body;
    for (const char* p = hex; p[0] && p[1]; p += 2) body.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    IBuffer packet(body.data(), int32_t(body.size()), BUFFER_FIXED, 1, false);
    IBuffer reply(64, BUFFER_GROW, 1);
    Debug_ReadCommand(10, &reply, &packet);

    std::vector<uint8_t> expected;
    AppendU32(&expected, 0x00400800u);
    AppendUnableToEvaluate(&expected, 0x008a0000u);
    AppendU32(&expected, 4);
    AppendU32(&expected, VALUE_UNDEFINED);
    ASSERT_EQ(reply.Position(), int64_t(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(reply.Data(), reply.Data() + expected.size()), expected);
    EXPECT_EQ(VM_Running(), nullptr);
    EXPECT_EQ(VMStackPool_Used(), 0);
    EXPECT_FALSE(VM_ErrorHappened());
}

}  // namespace
