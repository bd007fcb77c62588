// Calls into the project's test library through the EXTN chunk: typed calls
// with mixed reals and texts, sixteen reals, the builtin signature and the
// callback table, refusals, -ext, and calls from compiled code.
#include "Extension_TestSupport.h"
#include "extension/VXExtension_Api.h"
#include "script/Builtin_Table.h"

namespace {

constexpr int32_t S = 1;  // text
constexpr int32_t R = 2;  // real

std::vector<int32_t> Reals(int n) { return std::vector<int32_t>(size_t(n), R); }

}  // namespace

TEST_F(ExtensionTest, MixedRealAndTextArgumentsTravelByType)
{
    ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_add", {R, R}),
                               NativeFunction("vxt_mixed", {R, S, R, S}),
                               NativeFunction("vxt_join", {S, R, S}, S),
                               NativeFunction("vxt_no_text", {}, S)})))
        << Log();

    EXPECT_EQ(Real(Call("vxt_add", {ScriptVar(2.0), ScriptVar(3.5)})), 5.5);
    // Numbers of every number kind arrive as reals.
    ScriptVar int64Value;
    int64Value.Value().v64 = 40;
    int64Value.Value().kind = VALUE_INT64;
    EXPECT_EQ(Real(Call("vxt_add", {std::move(int64Value), ScriptVar(true)})), 41);

    EXPECT_EQ(Real(Call("vxt_mixed", {ScriptVar(1.0), ScriptVar("ab"), ScriptVar(3.0), ScriptVar("wxyz")})), 1234);
    // A real where a text is declared passes no text (counted 9 by the
    // library); a text where a real is declared passes 0.
    EXPECT_EQ(Real(Call("vxt_mixed", {ScriptVar(1.0), ScriptVar(5.0), ScriptVar(3.0), ScriptVar("x")})), 1931);
    EXPECT_EQ(Real(Call("vxt_mixed", {ScriptVar("7"), ScriptVar("ab"), ScriptVar(3.0), ScriptVar("wxyz")})), 234);

    EXPECT_EQ(Text(Call("vxt_join", {ScriptVar("left"), ScriptVar(2.5), ScriptVar("right")})), "left|2.5|right");
    // No text back from a text function: the empty string.
    EXPECT_EQ(Text(Call("vxt_no_text", {})), "");

    // Another argument count than defined calls nothing and answers 0.
    bool called = false;
    ScriptVar result = Call("vxt_add", {ScriptVar(2.0)}, &called);
    EXPECT_TRUE(called);
    EXPECT_EQ(Real(result), 0);
}

TEST_F(ExtensionTest, SixteenRealsAndManyRealsWithATextResult)
{
    ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_sum16", Reals(16)), NativeFunction("vxt_list5", Reals(5), S)})))
        << Log();
    std::vector<ScriptVar> args;
    double expected = 0;
    for (int i = 1; i <= 16; ++i) {
        args.emplace_back(double(i));
        expected += double(i) * i;
    }
    EXPECT_EQ(Real(Call("vxt_sum16", std::move(args))), expected);
    EXPECT_EQ(Text(Call("vxt_list5", {ScriptVar(1.0), ScriptVar(2.0), ScriptVar(3.0), ScriptVar(4.0), ScriptVar(5.5)})),
              "1,2,3,4,5.5");
}

TEST_F(ExtensionTest, DefinitionsRefuseSeventeenArgumentsAndFiveWithAText)
{
    std::vector<int32_t> fiveWithText = Reals(5);
    fiveWithText[2] = S;
    ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_sum16", Reals(17)), NativeFunction("vxt_list5", fiveWithText, S),
                               NativeFunction("vxt_add", Reals(20))})))
        << Log();
    EXPECT_NE(Log().find("ERROR :: DLL_Define :: function vxt_sum16 has too many parameters (limit 16) - has 17\n"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("ERROR :: DLL_Define :: function vxt_list5 has more than 4 parameters and they are not all "
                         "numbers\n"),
              std::string::npos)
        << Log();
    for (const char* name : {"vxt_sum16", "vxt_list5", "vxt_add"})
        EXPECT_EQ(Extension_NativeIndex(Extension_FindFunction(name)), -1) << name;

    // Twenty types in the chunk: sixteen kept, the count stays 20.
    const CExtensionFunction& wide = *Extension_Package(0)->files[0]->functions[2];
    EXPECT_EQ(wide.argumentCount, 20);
    EXPECT_EQ(wide.ArgumentType(15), R);
    EXPECT_EQ(wide.ArgumentType(16), R);

    // A refused function is still a native one: its calls answer 0.
    bool called = false;
    EXPECT_EQ(Real(Call("vxt_sum16", {ScriptVar(1.0)}, &called)), 0);
    EXPECT_TRUE(called);
}

TEST_F(ExtensionTest, InitialiserReceivesTheCallbackTable)
{
    ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_table_size", {}), NativeFunction("vxt_initialised", {}),
                               NativeFunction("vxt_builtin", {}), NativeFunction("vxt_RegisterCallbacks", Reals(4)),
                               NativeFunction("vxt_registered", {})})))
        << Log();
    EXPECT_EQ(Real(Call("vxt_table_size", {})), 792);
    EXPECT_GE(Real(Call("vxt_initialised", {})), 1);
    // The builtin-signature export sums its arguments with the table's real
    // getter and answers through the table's string setter.
    EXPECT_EQ(Text(Call("vxt_builtin", {ScriptVar(1.0), ScriptVar(2.0), ScriptVar("3")})), "argc=3 sum=6");
    const DLLDefinition* builtin = DLL_Definition(Extension_NativeIndex(Extension_FindFunction("vxt_builtin")));
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin->callKind, DLL_CALL_BUILTIN);
    // An export named "...RegisterCallbacks" is called at once with four
    // runner functions.
    EXPECT_EQ(Real(Call("vxt_registered", {})), 4);
}

TEST_F(ExtensionTest, ExtSwitchTurnsPlainCallsIntoZero)
{
    ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_add", Reals(2)), NativeFunction("vxt_join", {S, R, S}, S),
                               NativeFunction("vxt_builtin", {})})))
        << Log();
    ParseCommandLine("-ext");
    EXPECT_EQ(Real(Call("vxt_add", {ScriptVar(2.0), ScriptVar(3.0)})), 0);
    EXPECT_EQ(Real(Call("vxt_join", {ScriptVar("a"), ScriptVar(1.0), ScriptVar("b")})), 0);
    // Builtin-signature functions still run.
    EXPECT_EQ(Text(Call("vxt_builtin", {ScriptVar(4.0)})), "argc=1 sum=4");
    ParseCommandLine(nullptr);
    EXPECT_EQ(Real(Call("vxt_add", {ScriptVar(2.0), ScriptVar(3.0)})), 5);
}

TEST_F(ExtensionTest, CompiledCodeCallsExtensionFunctionsByTheirIds)
{
    GameDataBuilder game = GameWith({NativeFunction("vxt_add", Reals(2))});
    ASSERT_TRUE(Load(game)) << Log();
    int id = -1;
    ASSERT_TRUE(Function_Find("vxt_add", &id));
    EXPECT_EQ(id, kFunctionIdExtension + Extension_FindFunction("vxt_add"));

    ScriptVar a(20.0), b("22");
    RValue* args[] = {&a.Value(), &b.Value()};
    ScriptVar result;
    Builtin_Call(nullptr, nullptr, result.Value(), 2, id, args);
    EXPECT_EQ(Real(result), 20);  // a text where a real is declared passes 0
    ScriptVar c(22.0);
    args[1] = &c.Value();
    Builtin_Call(nullptr, nullptr, result.Value(), 2, id, args);
    EXPECT_EQ(Real(result), 42);
}

TEST_F(ExtensionTest, FreedLibrariesAnswerZeroUntilDefinedAgain)
{
    ASSERT_TRUE(Load(GameWith({NativeFunction("vxt_add", Reals(2))}))) << Log();
    const int32_t index = Extension_NativeIndex(Extension_FindFunction("vxt_add"));
    const std::string path = DLL_Definition(index)->path;
    DLL_Free(path.c_str());
    EXPECT_EQ(DLL_Definition(index)->handle, nullptr);
    EXPECT_EQ(Real(Call("vxt_add", {ScriptVar(1.0), ScriptVar(2.0)})), 0);

    // Defining it again gives the same record back, working.
    const int32_t types[2] = {0, 0};
    EXPECT_EQ(DLL_Define(kTestLibrary, "vxt_add", 0, 2, types, false), index);
    EXPECT_EQ(Real(Call("vxt_add", {ScriptVar(1.0), ScriptVar(2.0)})), 3);

    // A script frees it by the name it defined it with (external_free).
    DLL_Free(kTestLibrary);
    EXPECT_EQ(DLL_Definition(index)->handle, nullptr);
    EXPECT_EQ(Real(Call("vxt_add", {ScriptVar(1.0), ScriptVar(2.0)})), 0);
}
