// Membership by the runtime's equality, clamping through the builtin, the
// member pick in member-map order, and one step of typed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation_Fixture.h"

namespace {

// The calls made to the two predicates below, in order. It outlives a single test, so SetUp
// empties it.
std::vector<std::string> g_calls;

// Prefers the larger value (any value over undefined).
COMPILED_FUNCTION(test_prefer_larger)
{
    CompiledFrame frame(test_prefer_larger_entry, self, result, argc, args);
    const ScriptVar value(frame.Arg(0));
    const ScriptVar current(frame.Arg(1));
    g_calls.push_back(FoundationFixture::Show(value) + "/" + FoundationFixture::Show(current));
    // The comparison is strict, so an equal value does not displace the current one. Offered 3, 9
    // and 4 in turn, it answers true, true and false.
    return frame.Return(ScriptVar(current.Kind() == VALUE_UNDEFINED || value > current));
}
// Accepts whatever it is offered and logs the call, so an empty g_calls shows that the predicate
// was not run.
COMPILED_FUNCTION(test_always)
{
    CompiledFrame frame(test_always_entry, self, result, argc, args);
    g_calls.push_back("always");
    return frame.Return(ScriptVar(true));
}

// A stand-in for the keyboard's pressed test (when the runner has none):
// whether Backspace was pressed this step.
bool g_backspace = false;
// Answers true only for key code 8 while g_backspace is set; argc is tested first so that args[0]
// is not read when no argument came.
void KeyboardCheckPressed(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitBool(argc > 0 && args[0].AsReal() == 8 && g_backspace);
}
CompiledVariable v_keyboard_string{"keyboard_string"};

CompiledBuiltin b_newObject{"@@NewObject@@"};
CompiledBuiltin b_names{"variable_struct_get_names"};
CompiledBuiltin b_get{"variable_struct_get"};

class SmallUtilitiesTest : public FoundationFixture {
protected:
    void SetUp() override
    {
        FoundationFixture::SetUp();
        g_calls.clear();
        g_backspace = false;
    }
    void RegisterBuiltins() override
    {
        FoundationFixture::RegisterBuiltins();
        int id;
        if (!Function_Find("keyboard_check_pressed", &id))
            Function_Add("keyboard_check_pressed", KeyboardCheckPressed, 1, 0);
    }
};

TEST_F(SmallUtilitiesTest, InUsesTheRuntimesEquality)
{
    const ScriptVar a = Arr({1.0, 2.0, 3.0});
    struct Row {
        ScriptVar value;
        ScriptVar array;
        bool in;
    };
    // The rows go from numbers just inside and outside the tolerance (off by 0.000001 and by 0.1)
    // to an empty array, a non-array, strings, and undefined, which counts as equal to undefined.
    const Row rows[] = {
        {ScriptVar(2.0), a, true},
        {ScriptVar(2.000001), a, true},  // within the epsilon
        {ScriptVar(2.1), a, false},
        {ScriptVar(1.0), ScriptVar::NewArray(), false},
        {Arr({1.0, 2.0}), ScriptVar(1.0), false},  // not an array: the loop does not run
        {ScriptVar("b"), Arr({"a", "b"}), true},
        {ScriptVar(), Arr({ScriptVar()}), true},
    };
    for (const Row& row : rows) {
        ScriptVar in = Run(dvl_Script_in, row.value, row.array);
        // The kind is checked on its own, so that a number 1 or 0 in place of a boolean fails.
        EXPECT_EQ(in.Kind(), VALUE_BOOL);
        EXPECT_EQ(in.Bool(), row.in) << Show(row.value) << " in " << Show(row.array);
    }
}

TEST_F(SmallUtilitiesTest, Clamp1AndItsArgumentError)
{
    // The range is -1 to 1: 5 and -7 land on its ends, while -0.25 lies inside and comes back
    // unchanged.
    EXPECT_EQ(Run(dvl_Script_clamp1, ScriptVar(5.0)).Real(), 1);
    EXPECT_EQ(Run(dvl_Script_clamp1, ScriptVar(-0.25)).Real(), -0.25);
    EXPECT_EQ(Run(dvl_Script_clamp1, ScriptVar(-7.0)).Real(), -1);
    CaptureErrors();
    Run(dvl_Script_clamp1, ScriptVar("x"));
    ASSERT_FALSE(s_errors.empty());
    EXPECT_NE(s_errors.front().find("expecting a Number"), std::string::npos) << s_errors.front();
}

TEST_F(SmallUtilitiesTest, ObjectPropertyWalksTheMemberMap)
{
    // With no members there is nothing to offer: the result is undefined and the predicate stays
    // uncalled.
    EXPECT_EQ(Run(dvl_Script_object_property, ObjectValue(NewStruct()), Method(test_always)).Kind(),
              VALUE_UNDEFINED);
    EXPECT_TRUE(g_calls.empty());

    // The arguments are name and value pairs, giving a = 3, b = 9 and c = 4; the largest is
    // neither the first nor the last one given.
    ScriptVar object = Compiled_CallBuiltin(b_newObject, nullptr, nullptr, ScriptVar("a"), ScriptVar(3.0),
                                            ScriptVar("b"), ScriptVar(9.0), ScriptVar("c"), ScriptVar(4.0));
    EXPECT_EQ(Run(dvl_Script_object_property, object, Method(test_prefer_larger)).Real(), 9);
    ASSERT_EQ(g_calls.size(), 3u);
    // Nothing has been picked at the first call, so its current value is undefined. Only the text
    // from the slash on is compared, which leaves open which member comes first.
    EXPECT_EQ(g_calls[0].substr(g_calls[0].find('/')), "/undefined");

    // Always true: the value of the last member in member-map order.
    const ScriptVar names = Compiled_CallBuiltin(b_names, nullptr, nullptr, object);
    ASSERT_EQ(names.Length(), 3);
    // The expected value is read through the runtime's own name list, so the test does not assume
    // that the map keeps the order a, b, c.
    const ScriptVar last = Compiled_CallBuiltin(b_get, nullptr, nullptr, object, names[2]);
    EXPECT_TRUE(Run(dvl_Script_object_property, object, Method(test_always)) == last);

    CaptureErrors();
    Run(dvl_Script_object_property, object, ScriptVar("not callable"));
    ASSERT_FALSE(s_errors.empty());
    EXPECT_EQ(s_errors.front(), "argument is not a method, unable to call");
}

TEST_F(SmallUtilitiesTest, TypingStepsAndBackspaceDropsWhatWasTypedWithIt)
{
    struct Row {
        const char* text;
        const char* typed;
        bool backspace;
        const char* result;
    };
    // With "abc", a typed "d" and Backspace together the result is "ab", not "abc": the typed
    // letter is lost and Backspace still takes the "c". Backspace on an empty text leaves it
    // empty.
    const Row rows[] = {
        {"abc", "d", false, "abcd"},
        {"abc", "", true, "ab"},
        {"abc", "d", true, "ab"},  // typed in the same step: dropped
        {"", "", true, ""},
        {"", "xy", false, "xy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Both inputs are set again for every row, since the call is expected to empty
        // keyboard_string. Text left there would be added once more on the next step.
        Compiled_SetGlobal(v_keyboard_string, ScriptVar(row.typed));
        g_backspace = row.backspace;
        EXPECT_STREQ(Run(dvl_Script_scr_get_input, ScriptVar(row.text)).Text(), row.result);
        EXPECT_STREQ(Compiled_GetGlobal(v_keyboard_string).Text(), "");
    }
}

}  // namespace
