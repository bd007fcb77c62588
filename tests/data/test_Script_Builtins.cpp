// The script builtins over the sample game's scripts: existence, names,
// and calls of scripts and builtins by id with argument lists.
#include "GameFile_Fixture.h"
#include "data/Script_Table.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Static.h"
#include "script/Script_Var.h"

namespace {

// A builtin that records the reals of its arguments and answers their count.
std::vector<std::vector<double>>& BuiltinCalls()
{
    // A function-local static, so calls of the builtin from any test land in one list; SetUp
    // clears it to keep tests apart.
    static std::vector<std::vector<double>> calls;
    return calls;
}

// The count comes back as the result and the values go to BuiltinCalls, so a test can check both
// what the callee was told and what it could read.
void RecordingBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    std::vector<double> reals;
    for (int i = 0; i < argc; ++i) reals.push_back(args[i].AsReal());
    BuiltinCalls().push_back(reals);
    result.InitReal(argc);
}

// Each test starts with the sample game loaded and prepared, a recording builtin in the function
// table, and empty lists of errors, builtin calls and compiled calls.
class ScriptBuiltinTest : public GameFileTest {
protected:
    // Static because the error hook is a lambda without captures, which cannot reach the running
    // test object.
    static inline std::vector<std::string> s_errors;
    // Index of test_recorder in the function table. Tests pass it as a script id, converted to
    // double.
    int m_recorder = -1;

    void SetUp() override
    {
        GameFileTest::SetUp();
        s_errors.clear();
        BuiltinCalls().clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
        SetCompiledCode(kSampleCode);
        ASSERT_TRUE(LoadAndPrepare(SampleGame())) << Log();
        // Added only when the lookup misses, so a SetUp that finds it from an earlier test does
        // not add a second entry. The index is fetched by a lookup in both cases.
        if (!Function_Find("test_recorder", &m_recorder)) {
            Function_Add("test_recorder", RecordingBuiltin, -1, 0);
            Function_Find("test_recorder", &m_recorder);
        }
        // Cleared last, so that no call recorded while the game was loaded and prepared is
        // counted; the tests check exact counts and positions from 0.
        CompiledCalls().clear();
    }
    // The hooks come off last, so an error reported while the game and its objects are freed still
    // goes to s_errors and not to a hook already removed.
    void TearDown() override
    {
        GameFileTest::TearDown();
        GCObjectTable_FreeAll();
        Error_SetScriptHooks(nullptr, nullptr);
    }

    // Calls a builtin by name through the function table. The arguments are taken by value, so
    // they live in this frame while the builtin holds pointers to them; the result starts as a
    // fresh ScriptVar.
    static ScriptVar Call(const char* name, std::vector<ScriptVar> args)
    {
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        std::vector<RValue*> pointers;
        for (ScriptVar& arg : args) pointers.push_back(&arg.Value());
        ScriptVar result;
        Builtin_Call(nullptr, nullptr, result.Value(), int(args.size()), index, pointers.data());
        return result;
    }
    static ScriptVar Array(std::vector<ScriptVar> elements)
    {
        ScriptVar array;
        RefDynamicArrayOfRValue* a = RValue_InitArray(&array.Value());
        // The length is set before the copies, because ElementAt hands out slots that must already
        // exist.
        RefArray_SetLength(a, int32_t(elements.size()));
        for (size_t i = 0; i < elements.size(); ++i) RValue_CopyInit(a->ElementAt(int32_t(i)), &elements[i].Value());
        return array;
    }
    // A value without text gives a marker, so a wrong kind shows up as a readable mismatch; a
    // std::string must not be built from null.
    static std::string Text(const ScriptVar& v)
    {
        const char* text = RValue_StringText(&v.Value());
        return text ? text : "<not a string>";
    }
    // The reals the last compiled-script call got.
    static std::vector<double> ScriptArgs()
    {
        // With no call recorded, back() would be undefined; the single -1 matches none of the
        // expected lists and fails the comparison instead.
        return CompiledCalls().empty() ? std::vector<double>{-1} : CompiledCalls().back().args;
    }
};

}  // namespace

TEST_F(ScriptBuiltinTest, ExistsAndNames)
{
    for (double id : {0.0, 2.0, 100000.0, 100002.0})
        EXPECT_EQ(Call("script_exists", {ScriptVar(id)}).Value().val, 1) << id;
    // The sample game has three scripts, so 3 and 100003 are the first ids past the end in the two
    // forms. 1e12 does not fit an int32 and must not turn into a valid id.
    for (double id : {3.0, 100003.0, -1.0, 1e12})
        EXPECT_EQ(Call("script_exists", {ScriptVar(id)}).Value().val, 0) << id;

    EXPECT_EQ(Text(Call("script_get_name", {ScriptVar(100000.0)})), "scr_add");
    EXPECT_EQ(Text(Call("script_get_name", {ScriptVar(100002.0)})), "anon_scr_hello_1");
    // Two answers for a miss: negative ids and ids of missing scripts give "<undefined>", while a
    // small id is looked up among the builtins, where Function_Count(), one past the last, gives
    // "<unknown>".
    EXPECT_EQ(Text(Call("script_get_name", {ScriptVar(-5.0)})), "<undefined>");
    EXPECT_EQ(Text(Call("script_get_name", {ScriptVar(100009.0)})), "<undefined>");
    EXPECT_EQ(Text(Call("script_get_name", {ScriptVar(double(m_recorder))})), "test_recorder");
    EXPECT_EQ(Text(Call("script_get_name", {ScriptVar(double(Function_Count()))})), "<unknown>");

    // A method over a script's function gets the script's name, recorded in
    // the method for later calls.
    ScriptVar method;
    // Entry 2 of the compiled code belongs to script 1, scr_hello; an index into m_compiled is not
    // a script slot.
    Method_Create(&method.Value(), m_compiled[2].function, nullptr);
    EXPECT_EQ(Text(Call("script_get_name", {method})), "scr_hello");
    EXPECT_STREQ(static_cast<CScriptRef*>(method.Value().obj)->name, "scr_hello");
}

TEST_F(ScriptBuiltinTest, ExecuteCallsBuiltinsAndScriptsById)
{
    ScriptVar result = Call("script_execute", {ScriptVar(double(m_recorder)), ScriptVar(4.0), ScriptVar(5.0)});
    // The id itself is not passed on: three arguments go in, the callee sees two.
    EXPECT_EQ(result.Value().val, 2);
    ASSERT_EQ(BuiltinCalls().size(), 1u);
    EXPECT_EQ(BuiltinCalls()[0], (std::vector<double>{4, 5}));

    // Script 1 runs compiled entry 2, which answers 2.
    result = Call("script_execute", {ScriptVar(100001.0), ScriptVar(7.0)});
    EXPECT_EQ(result.Value().val, 2);
    EXPECT_EQ(ScriptArgs(), (std::vector<double>{7}));
    // 200000 loses 100000 twice: script 0.
    result = Call("script_execute", {ScriptVar(200000.0)});
    EXPECT_EQ(result.Value().val, 0);
    // The two script calls, 100001 and 200000. The builtin call before them does not go through
    // compiled code.
    EXPECT_EQ(CompiledCalls().size(), 2u);
    // No script is running any more, so the argument list is empty again; the one argument of the
    // call to 100001 must not linger.
    EXPECT_EQ(Script_CurrentArguments().count, 0);

    // 500000 is still 300000 after losing 100000 twice, 100003 is the first slot past the scripts,
    // and Function_Count() is the first index past the builtins. Each reports once and leaves the
    // result undefined.
    for (double id : {500000.0, 100003.0, double(Function_Count())}) {
        s_errors.clear();
        result = Call("script_execute", {ScriptVar(id)});
        ASSERT_EQ(s_errors.size(), 1u) << id;
        EXPECT_EQ(s_errors[0], "Trying to execute non-existing script.");
        EXPECT_EQ(result.Value().Kind(), VALUE_UNDEFINED);
    }
    s_errors.clear();
    // Without arguments there is no id to read, and the same error is reported.
    Call("script_execute", {});
    EXPECT_EQ(s_errors, (std::vector<std::string>{"Trying to execute non-existing script."}));
}

TEST_F(ScriptBuiltinTest, ExecuteExtTakesItsArgumentsFromAnArray)
{
    const ScriptVar abc = Array({ScriptVar(1.0), ScriptVar(2.0), ScriptVar(3.0)});
    const ScriptVar script(100000.0);
    struct Case {
        std::vector<double> offsetAndCount;
        std::vector<double> passed;
    };
    // Offset and count are optional. {1, 9} asks for nine elements but only 3 - 1 = 2 are left, so
    // the count is cut to 2. {3} starts exactly at the end, which is allowed and passes nothing.
    const Case cases[] = {
        {{}, {1, 2, 3}},  {{1}, {2, 3}},  {{1, 1}, {2}},  {{1, 9}, {2, 3}},
        {{3}, {}},        {{0, -2}, {}},
    };
    for (const Case& c : cases) {
        std::vector<ScriptVar> args = {script, abc};
        for (double d : c.offsetAndCount) args.emplace_back(d);
        CompiledCalls().clear();
        Call("script_execute_ext", std::move(args));
        ASSERT_EQ(CompiledCalls().size(), 1u);
        EXPECT_EQ(CompiledCalls()[0].args, c.passed);
        // A negative count tells the callee 0.
        EXPECT_EQ(CompiledCalls()[0].argc, int(c.passed.size()));
    }
    // An empty array calls with nothing; the builtin path the same way.
    EXPECT_EQ(Call("script_execute_ext", {ScriptVar(double(m_recorder)), Array({})}).Value().val, 0);
    // Offset 2 of three elements leaves one, so the recorder answers 1 and has seen only the 3.
    EXPECT_EQ(Call("script_execute_ext", {ScriptVar(double(m_recorder)), abc, ScriptVar(2.0)}).Value().val, 1);
    EXPECT_EQ(BuiltinCalls().back(), (std::vector<double>{3}));
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(ScriptBuiltinTest, ExecuteExtErrors)
{
    const ScriptVar abc = Array({ScriptVar(1.0), ScriptVar(2.0), ScriptVar(3.0)});
    struct Case {
        std::vector<ScriptVar> args;
        const char* message;
    };
    // The offset is checked before the array. A 5.0 in the array's place counts as length 0, so
    // offset 1 is out of 0..0, while offset 0 passes that check and reaches the "not an array"
    // message. For the real array, the end itself, 3, is in range and 4 is not.
    const std::vector<Case> cases = {
        {{ScriptVar(100000.0), abc, ScriptVar(4.0)}, "array base offset 4 is out of range 0..3"},
        {{ScriptVar(100000.0), abc, ScriptVar(-1.0)}, "array base offset -1 is out of range 0..3"},
        {{ScriptVar(100000.0), ScriptVar(5.0)}, "script_execute_ext : argument 2 is not an array"},
        {{ScriptVar(100000.0), ScriptVar(5.0), ScriptVar(0.0)}, "script_execute_ext : argument 2 is not an array"},
        {{ScriptVar(100000.0), ScriptVar(5.0), ScriptVar(1.0)}, "array base offset 1 is out of range 0..0"},
        {{ScriptVar(100000.0)}, "script_execute_ext : argument 2 is not an array"},
        {{ScriptVar(100004.0), abc}, "Trying to execute non-existing script."},
    };
    for (const Case& c : cases) {
        s_errors.clear();
        CompiledCalls().clear();
        Call("script_execute_ext", c.args);
        ASSERT_EQ(s_errors.size(), 1u) << c.message;
        EXPECT_EQ(s_errors[0], c.message);
        // The error comes before any call: the script must not run with a partial argument list.
        EXPECT_TRUE(CompiledCalls().empty());
    }
}

TEST_F(ScriptBuiltinTest, ExecuteExtLeavesElementCountsAsTheyWere)
{
    ScriptVar inner = Array({ScriptVar(1.0)});
    ScriptVar list = Array({ScriptVar("7"), inner, ScriptVar("8")});
    RefDynamicArrayOfRValue* elements = list.Value().arr;
    // Counts are taken after the list is built, so they include the references the list and this
    // test hold; a call that keeps or drops one too many changes them.
    const int32_t text = elements->ElementAt(0)->str->refcount;
    const int32_t array = inner.Value().arr->refcount;
    // Both callees read every argument as a real (the array one is
    // reported and read as 0).
    for (double id : {100000.0, double(m_recorder)}) {
        // Run once for a compiled script and once for a builtin, since both have to give back what
        // they take from the array.
        Call("script_execute_ext", {ScriptVar(id), list});
        EXPECT_EQ(elements->ElementAt(0)->str->refcount, text) << id;
        EXPECT_EQ(inner.Value().arr->refcount, array) << id;
    }
    // Element 0 is the text "7", which the script read as the real 7.
    EXPECT_EQ(ScriptArgs()[0], 7);
}

namespace {

// Kind of the second argument at the last call; reset before each call so that the first result
// cannot pass for the second.
uint32_t g_secondKind = 0;
void TwoArgumentBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Reads both declared arguments whatever the count, as builtins do.
    g_secondKind = args[1].Kind();
    result.InitReal(0);
}

TEST_F(ScriptBuiltinTest, ExecutingABuiltinWithTooFewArgumentsPadsThemWithUndefined)
{
    int id = -1;
    if (!Function_Find("test_two_arguments", &id)) {
        // The 2 is the declared argument count. The calls below pass one, so without padding
        // args[1] would lie beyond what the caller supplied.
        Function_Add("test_two_arguments", TwoArgumentBuiltin, 2, 0);
        Function_Find("test_two_arguments", &id);
    }
    g_secondKind = 0;
    Call("script_execute", {ScriptVar(double(id)), ScriptVar(1.0)});
    EXPECT_EQ(g_secondKind, uint32_t(VALUE_UNDEFINED));
    g_secondKind = 0;
    // The same shortage by way of an array: its one element fills the first argument and the
    // second must still be padded.
    Call("script_execute_ext", {ScriptVar(double(id)), Array({ScriptVar(1.0)})});
    EXPECT_EQ(g_secondKind, uint32_t(VALUE_UNDEFINED));
}

}  // namespace
