// Extension packages from the writer's EXTN chunk: records, lookups, what
// gets defined, option queries, and the start-up and shut-down functions.
#include <cmath>

#include "Extension_TestSupport.h"
#include "data/Script_Table.h"
#include "script/RefArray.h"
#include "script/VXObjectBase.h"

namespace {

// Fields go in as name, value, kind. As OptionQueries reads them back, kind 0 gives a bool, 1 a
// real, 2 a text, and 7 stands for a kind the queries answer with undefined.
GameDataExtensionOption Option(const std::string& name, const std::string& value, int32_t kind)
{
    return GameDataExtensionOption{name, value, kind};
}

}  // namespace

// Function ids here follow file order across packages: the library's two functions take 0 and 1,
// the script file's function 2, the runner package's 3. The fourth is counted although it is never
// defined, so an id can exist without being callable.
TEST_F(ExtensionTest, PackagesLookupsAndWhatIsDefined)
{
    GameDataBuilder game = GameWith({NativeFunction("vxt_add", {2, 2}), NativeFunction("vxt_initialised", {})});
    game.extensions[0].version = "2.1.0";
    game.extensions[0].files[0].kind = 1;
    GameDataExtensionFile& scripts = game.extensions[0].files.emplace_back();
    scripts.fileName = "helpers.dvlx";
    scripts.functions = {NativeFunction("vxt_table_size", {})};
    // The runner's own package: found by name, never defined.
    GameDataExtension& own = game.extensions.emplace_back();
    own.name = "runner";
    own.owner = "VexaGames";
    GameDataExtensionFile& ownFile = own.files.emplace_back();
    ownFile.fileName = kTestLibrary;
    ownFile.functions = {NativeFunction("vxt_started", {})};
    // Same name as the first package and no files: it raises the package count to 3 and leaves the
    // function ids alone.
    GameDataExtension& twin = game.extensions.emplace_back();
    twin.name = "vxt";
    ASSERT_TRUE(Load(game)) << Log();

    ASSERT_EQ(Extension_PackageCount(), 3);
    const CExtensionPackage& package = *Extension_Package(0);
    EXPECT_EQ(package.name, "vxt");
    EXPECT_EQ(package.version, "2.1.0");
    ASSERT_EQ(package.files.size(), 2u);
    EXPECT_EQ(package.files[0]->fileName, kTestLibrary);
    const CExtensionFunction& add = *package.files[0]->functions[0];
    EXPECT_EQ(add.externalName, "vxt_add");
    EXPECT_EQ(add.kind, 12);
    EXPECT_EQ(add.argumentCount, 2);
    // Compares addresses: a function points back at the very record Extension_Package(0) returns,
    // not at an equal copy.
    EXPECT_EQ(add.package, &package);
    EXPECT_EQ(Extension_FindPackage("vxt"), 0);  // the first of two
    EXPECT_EQ(Extension_FindPackage("nothing"), -1);

    // Ids run over every package, in order.
    EXPECT_EQ(Extension_FindFunction("vxt_add"), 0);
    EXPECT_EQ(Extension_FindFunction("vxt_table_size"), 2);
    EXPECT_EQ(Extension_FindFunction("vxt_started"), 3);
    EXPECT_EQ(Extension_FindFunction("vxt_missing"), -1);
    // Defined: the library's functions. Not defined: the script file's and
    // the runner package's (whose ids are past the largest id).
    EXPECT_EQ(Extension_LargestId(), 2);
    EXPECT_EQ(Extension_CallKind(0), kExtensionCallNative);
    EXPECT_GE(Extension_NativeIndex(1), 0);
    // Two different refusals: id 2 lies within the largest id and has a record without a call,
    // while id 3 lies beyond it and gives -1.
    EXPECT_EQ(Extension_CallKind(2), kExtensionCallNone);
    EXPECT_EQ(Extension_CallKind(3), -1);

    ScriptVar result;
    RValue none = RValue_Undefined();
    // Index 1 is vxt_initialised, which takes no arguments; none only supplies a pointer to pass
    // along with the count of 0.
    EXPECT_TRUE(Extension_CallByIndex(nullptr, nullptr, 1, 0, &none, &result.Value()));
    EXPECT_FALSE(Extension_CallByIndex(nullptr, nullptr, 2, 0, &none, &result.Value()));
    EXPECT_FALSE(Extension_CallByIndex(nullptr, nullptr, Extension_LargestId() + 1, 0, &none, &result.Value()));
    // CallById expects kFunctionIdExtension added to the index, as the fixture's Call does. A bare
    // 1 is therefore refused, though the same 1 worked for CallByIndex above.
    EXPECT_FALSE(Extension_CallById(nullptr, nullptr, 1, 0, &none, &result.Value()));
}

TEST_F(ExtensionTest, OptionQueries)
{
    GameDataBuilder game = GameWith({});
    game.extensions[0].version = "3.0";
    // The values probe the conversion: a bool is true only for "True" with the capital, so "true"
    // reads as 0, and a real takes the leading number, so "12.5 Hz" gives 12.5.
    game.extensions[0].options = {Option("on", "True", 0),      Option("lower", "true", 0),
                                  Option("rate", "12.5 Hz", 1), Option("host", "127.0.0.1", 2),
                                  Option("odd", "x", 7)};
    ASSERT_TRUE(Load(game)) << Log();

    // real is compared only for bool and real kinds, and a null text means there is no text to
    // compare; the kind is checked in every case.
    struct Case {
        const char* option;
        uint32_t kind;
        double real;
        const char* text;
    };
    const Case cases[] = {
        {"on", VALUE_BOOL, 1, nullptr},          {"lower", VALUE_BOOL, 0, nullptr},
        {"rate", VALUE_REAL, 12.5, nullptr},     {"host", VALUE_STRING, 0, "127.0.0.1"},
        {"odd", VALUE_UNDEFINED, 0, nullptr},    {"absent", VALUE_UNDEFINED, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A new variable for each option, so an answer left from the previous one cannot pass for
        // this one.
        ScriptVar value;
        Extension_GetOptionValue(0, c.option, &value.Value());
        EXPECT_EQ(value.Value().Kind(), c.kind) << c.option;
        if (c.kind == VALUE_BOOL || c.kind == VALUE_REAL) {
            // A bool keeps its 1 or 0 in val, the same field as a real, so one comparison serves
            // both.
            EXPECT_EQ(value.Value().val, c.real) << c.option;
        }
        if (c.text) {
            EXPECT_EQ(Text(value), c.text);
        }
    }

    ScriptVar version, count, names, options, invalid;
    Extension_GetVersion(0, &version.Value());
    EXPECT_EQ(Text(version), "3.0");
    Extension_GetOptionCount(0, &count.Value());
    EXPECT_EQ(Real(count), 5);
    Extension_GetOptionNames(0, &names.Value());
    ASSERT_EQ(names.Value().Kind(), VALUE_ARRAY);
    ASSERT_EQ(names.Value().arr->Length(), 5);
    // Names keep the order of the chunk: on, lower, rate, host, odd, which puts host at index 3.
    EXPECT_STREQ(RValue_StringText(names.Value().arr->ElementAt(3)), "host");
    Extension_GetOptions(0, &options.Value());
    ASSERT_EQ(options.Value().Kind(), VALUE_OBJECT);
    // Members of the options struct hold converted values, so rate is the number 12.5 here too and
    // not its source text.
    const RValue* rate = options.Value().obj->FindMemberByName("rate");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->val, 12.5);
    // The four queries share one signature, which lets a braced list hold them. Only package 0
    // exists, so index 5 names none and each must answer undefined.
    for (auto query : {Extension_GetVersion, Extension_GetOptionCount, Extension_GetOptionNames, Extension_GetOptions}) {
        query(5, &invalid.Value());
        EXPECT_EQ(invalid.Value().Kind(), VALUE_UNDEFINED);
    }
}

namespace {

// created and instances grow together, one entry per MakeInstance call, so the same position in
// both describes one instance. The pointers serve for identity comparison.
struct HookLog {
    std::vector<int32_t> created;
    std::vector<VXObjectBase*> instances;
    std::vector<VXObjectBase*> destroyed;
};
// The hook functions receive no context argument, so their log has to be global; the test resets
// it before installing them.
HookLog g_hookLog;

VXObjectBase* MakeInstance(int32_t objectIndex)
{
    g_hookLog.created.push_back(objectIndex);
    VXObjectBase* instance = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    g_hookLog.instances.push_back(instance);
    return instance;
}

// Only records the call. The object stays allocated until the fixture's TearDown frees the object
// table, so the logged pointers remain comparable throughout the test.
void DestroyInstance(VXObjectBase* instance) { g_hookLog.destroyed.push_back(instance); }

}  // namespace

TEST_F(ExtensionTest, StartUpAndShutDownFunctionsRunOnATemporaryInstance)
{
    const std::vector<std::string> code = {"dvl_Script_vxt_boot"};
    SetCompiledCode(code);
    GameDataBuilder game = GameWith({NativeFunction("vxt_start", {}), NativeFunction("vxt_stop", {}),
                                     NativeFunction("vxt_started", {}), NativeFunction("vxt_stopped", {})});
    game.codeNames = code;
    // The script carries the dvl_Script_ prefix, while the file's startUp below names it as plain
    // vxt_boot; the lookup has to bridge the two.
    game.scripts = {{"dvl_Script_vxt_boot", "dvl_Script_vxt_boot"}};
    game.extensions[0].files[0].startUp = "vxt_start";
    game.extensions[0].files[0].shutDown = "vxt_stop";
    // A second file whose start-up function is a script of the game.
    GameDataExtensionFile& scripted = game.extensions[0].files.emplace_back();
    scripted.fileName = "boot.dvl";
    scripted.startUp = "vxt_boot";
    ASSERT_TRUE(LoadAndPrepare(game)) << Log();

    g_hookLog = HookLog{};
    // Must be in place before Extension_Initialize, or the instances would not come from
    // MakeInstance and the log would stay empty. TearDown removes it again.
    Extension_SetInstanceHook({MakeInstance, DestroyInstance});
    // The library's counters are its own static variables and are not reset by a test, so only the
    // difference across the call is checked.
    const double started = Real(Call("vxt_started", {}));
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_EQ(Real(Call("vxt_started", {})), started + 1);
    // The script ran with the temporary instance as self.
    ASSERT_EQ(CompiledCalls().size(), 1u);
    // Files start in order: the library's vxt_start used instances[0], so the script in the second
    // file got instances[1].
    EXPECT_EQ(CompiledCalls()[0].self, g_hookLog.instances[1]);
    EXPECT_EQ(g_hookLog.created, (std::vector<int32_t>{-1, -1}));

    const double stopped = Real(Call("vxt_stopped", {}));
    EXPECT_TRUE(Extension_Finalize());
    EXPECT_EQ(Real(Call("vxt_stopped", {})), stopped + 1);
    // Start-up asks for object index -1 and shut-down for 0. Just one 0 is added because the
    // second file names no shut-down function.
    EXPECT_EQ(g_hookLog.created, (std::vector<int32_t>{-1, -1, 0}));
    // Every temporary instance is destroyed after its call.
    EXPECT_EQ(g_hookLog.destroyed, g_hookLog.instances);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(ExtensionTest, MissingStartUpFunctionIsAnError)
{
    GameDataBuilder game = GameWith({NativeFunction("vxt_start", {}), NativeFunction("vxt_started", {})});
    game.extensions[0].files[0].startUp = "vxt_nowhere";
    // This file's start-up function does exist and would raise the started counter, so an
    // unchanged counter proves that the visit stopped at the failing file.
    GameDataExtensionFile& later = game.extensions[0].files.emplace_back();
    later.fileName = kTestLibrary;
    later.startUp = "vxt_start";
    ASSERT_TRUE(Load(game)) << Log();

    // Without the instance layer's hook a plain struct stands in.
    const double started = Real(Call("vxt_started", {}));
    // The failure shows twice: in the false result and in the message that the fixture's error
    // hook collects in s_errors.
    EXPECT_FALSE(Extension_Initialize());
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "Could not locate initialization function vxt_nowhere");
    // The files after it are not visited.
    EXPECT_EQ(Real(Call("vxt_started", {})), started);
}
