// Code entries: construction from the compiled-script table, the list of
// all entries, the runtime code table, and Code_Execute with -oldexec.
#include <gtest/gtest.h>

#include <memory>

#include "host/Error.h"
#include "run/Run_CommandLine.h"
#include "script/Code_Table.h"
#include "script/RefString.h"

namespace {

// Filled in by the two table functions below. The members are static because the table holds plain
// function pointers, which have no object to record into. SetUp zeroes only the two counters;
// self, other and argc keep what the last ScriptFoo call stored.
struct Calls {
    static inline int script = 0;
    static inline int event = 0;
    static inline VXObjectBase* self = nullptr;
    static inline VXObjectBase* other = nullptr;
    // Starts at -1, a count no call passes, so a 0 seen later was stored by ScriptFoo.
    static inline int argc = -1;
};

RValue& ScriptFoo(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue**)
{
    ++Calls::script;
    Calls::self = self;
    Calls::other = other;
    Calls::argc = argc;
    result.AssignReal(7);
    return result;
}

// Leaves the result as it came in, so only the counter shows that it ran.
RValue& EventStep(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**)
{
    ++Calls::event;
    return result;
}

SNameId g_fooInfo{"dvl_Script_foo", 100000};
// The tests address these rows by position, and SetUp passes their number by hand, so a row added
// or moved means changing both. The last name is a near miss, one letter short of "dvl_Script",
// and must not be marked as a script.
const SCompiledScript kTable[] = {
    {"dvl_Script_foo", ScriptFoo, &g_fooInfo},
    {"dvl_Object_obj_player_3_0", EventStep, nullptr},
    {"dvl_GlobalScriptX", nullptr, nullptr},  // the prefix alone makes a script
    {"dvl_Scrip", nullptr, nullptr},
};

struct CodeTable : ::testing::Test {
    void SetUp() override
    {
        Code_SetCompiledTable(kTable, 4);
        // The execute test ends with -oldexec still parsed; parsing no command line here and in
        // TearDown keeps that from reaching another test.
        ParseCommandLine(nullptr);
        Calls::script = Calls::event = 0;
        Error_State() = ErrorState{};
    }
    void TearDown() override
    {
        Code_SetCompiledTable(nullptr, 0);
        ParseCommandLine(nullptr);
    }
};

TEST_F(CodeTable, EntriesTakeNameAndScriptMarkFromTheCompiledTable)
{
    struct Case {
        int32_t index;
        const char* name;
        bool script;
    };
    const Case cases[] = {
        {0, "dvl_Script_foo", true},
        {int32_t(0x80000001u), "dvl_Object_obj_player_3_0", false},  // bit 31 is a flag
        {2, "dvl_GlobalScriptX", true},
        {3, "dvl_Scrip", false},
        {9, "", false},  // no table entry: runs nothing
    };
    for (const Case& c : cases) {
        CCode code(c.index, 0);
        EXPECT_STREQ(code.name, c.name);
        EXPECT_EQ(code.IsScript(), c.script) << c.name;
        // The flag bit is dropped from the stored index: 0x80000001 & 0x7FFFFFFF is 1, the row of
        // the object event. Index 9 is kept as given although the table has only four rows.
        EXPECT_EQ(code.index, c.index & 0x7FFFFFFF);
        EXPECT_EQ(code.kind, 1);
        EXPECT_EQ(code.value.kind, VALUE_UNSET);
    }
}

TEST_F(CodeTable, TheListHoldsEveryLiveEntryNewestFirst)
{
    // Counts are taken relative to this one, since entries made elsewhere may already be in the
    // list.
    const int before = Code_ListCount();
    auto a = std::make_unique<CCode>(0, 0);
    auto b = std::make_unique<CCode>(1, 0);
    auto c = std::make_unique<CCode>(2, 0);
    EXPECT_EQ(Code_ListCount(), before + 3);
    EXPECT_EQ(Code_ListHead(), c.get());
    EXPECT_EQ(c->next, b.get());

    // Destroying an entry unlinks it, so c has to be joined to a.
    b.reset();  // from the middle
    EXPECT_EQ(Code_ListCount(), before + 2);
    EXPECT_EQ(c->next, a.get());
    c.reset();  // the head
    EXPECT_EQ(Code_ListHead(), a.get());
}

TEST_F(CodeTable, AddAppendsSlotsThatGetFindsByPosition)
{
    // Later positions are worked out from this one, as the table may already hold slots.
    const int first = Code_Add(0, 0);
    // Index -1 still takes a position, but its slot holds no entry and Code_Get gives null for it.
    const int empty = Code_Add(-1, 0);
    EXPECT_EQ(empty, first + 1);
    EXPECT_EQ(Code_Count(), first + 2);
    ASSERT_NE(Code_Get(first), nullptr);
    EXPECT_STREQ(Code_Get(first)->name, "dvl_Script_foo");
    EXPECT_EQ(Code_Get(empty), nullptr);
    EXPECT_EQ(Code_Get(Code_Count()), nullptr);
    EXPECT_EQ(Code_Get(-1), nullptr);

    // Without game code the slots stay empty, and the table still grows.
    Code_SetCompiledTable(nullptr, 0);
    for (int i = 0; i < 5; ++i) {
        const int position = Code_Add(0, 0);
        EXPECT_EQ(position, first + 2 + i);
        EXPECT_EQ(Code_Get(position), nullptr);
    }
}

TEST_F(CodeTable, ExecuteRunsCompiledAndConstantEntriesUnlessOldexec)
{
    CCode script(0, 0), event(1, 0), constant(-1, 0);
    constant.kind = CCode::kKindConstant;
    RValue_SetString(&constant.value, "seven");
    // Made-up addresses that are compared and never followed; ScriptFoo merely stores them.
    VXObjectBase* self = reinterpret_cast<VXObjectBase*>(0x10);
    VXObjectBase* other = reinterpret_cast<VXObjectBase*>(0x20);

    RValue result = RValue_Undefined();
    // Set beforehand so that the false below shows the call itself cleared it.
    Error_State().errorOccurred = true;
    EXPECT_TRUE(Code_ExecuteOrError(self, other, &script, result, 3));
    EXPECT_FALSE(Error_State().errorOccurred);
    EXPECT_EQ(Calls::script, 1);
    EXPECT_EQ(Calls::self, self);
    EXPECT_EQ(Calls::other, other);
    EXPECT_EQ(Calls::argc, 0);  // code entries run without arguments
    EXPECT_EQ(result.val, 7.0);

    EXPECT_TRUE(Code_ExecuteChecked(self, other, &event, result, 0));
    EXPECT_EQ(Calls::event, 1);
    EXPECT_TRUE(Code_Execute(self, other, nullptr, result, 0));

    // A constant is copied with its count.
    EXPECT_TRUE(Code_Execute(self, other, &constant, result, 0));
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_EQ(result.str, constant.value.str);
    // One count is held by the constant and one by result.
    EXPECT_EQ(constant.value.str->refcount, 2);

    // -oldexec: nothing runs and the result is left alone.
    ParseCommandLine("runner -oldexec");
    ASSERT_FALSE(Runner_Options().codeExecution);
    RValue untouched = RValue_Undefined();
    // Neither the script's 7 nor the constant's text could be mistaken for -1.
    untouched.InitReal(-1);
    for (CCode* code : {&script, &event, &constant}) {
        EXPECT_TRUE(Code_Execute(self, other, code, untouched, 0));
        EXPECT_TRUE(Code_ExecuteChecked(self, other, code, untouched, 0));
    }
    EXPECT_EQ(Calls::script, 1);
    EXPECT_EQ(Calls::event, 1);
    EXPECT_EQ(untouched.val, -1.0);
    // Gives back the count result took on the constant's string.
    RValue_ReleaseRefs(&result);
}

}  // namespace
