// The game's array library: the Part's tables, the loops that re-read the
// length (a callback that shortens or grows the array), the reduce call
// order, the nullish and undefined tests of the optional arguments, and
// the errors of the runtime operations used.
#include <gtest/gtest.h>

#include <vector>

#include "Foundation_Fixture.h"

namespace {

// Runs compiled array scripts on small arrays and compares both the values and the value kinds
// they return. The callbacks at the top are wrapped by Method and handed to a script through Run;
// each reads the arguments the script passes and answers through its CompiledFrame. Callbacks and
// tests share two records: this log, filled by the reducing callback, and the fixture's s_errors,
// read once CaptureErrors is on. Both have to be emptied between phases of one test, or entries of
// an earlier call would satisfy or spoil a later check.
std::vector<std::string> g_log;

COMPILED_FUNCTION(test_is_even)
{
    CompiledFrame frame(test_is_even_entry, self, result, argc, args);
    return frame.Return(ScriptVar(ScriptVar(frame.Arg(0)) % ScriptVar(2.0) == ScriptVar(0.0)));
}
COMPILED_FUNCTION(test_double)
{
    CompiledFrame frame(test_double_entry, self, result, argc, args);
    return frame.Return(ScriptVar(frame.Arg(0)) * ScriptVar(2.0));
}
// Logs (accumulator, element, index) and returns their sum of the first two.
COMPILED_FUNCTION(test_add_logged)
{
    CompiledFrame frame(test_add_logged_entry, self, result, argc, args);
    g_log.push_back(FoundationFixture::Show(ScriptVar(frame.Arg(0))) + "," +
                    FoundationFixture::Show(ScriptVar(frame.Arg(1))) + "," +
                    FoundationFixture::Show(ScriptVar(frame.Arg(2))));
    return frame.Return(ScriptVar(frame.Arg(0)) + ScriptVar(frame.Arg(1)));
}
// Answers with a text instead of a bool, so a scan that uses it has to convert the result before
// testing it.
COMPILED_FUNCTION(test_true_text)
{
    CompiledFrame frame(test_true_text_entry, self, result, argc, args);
    return frame.Return(ScriptVar("true"));
}
COMPILED_FUNCTION(test_gives_array)
{
    CompiledFrame frame(test_gives_array_entry, self, result, argc, args);
    return frame.Return(ScriptVar::NewArray());
}
// Pops the array's last two elements on each call and accepts (the array
// is the third argument, shared with the caller).
CompiledBuiltin b_array_pop{"array_pop"};
CompiledBuiltin b_array_push{"array_push"};
COMPILED_FUNCTION(test_shrink)
{
    CompiledFrame frame(test_shrink_entry, self, result, argc, args);
    Compiled_CallBuiltin(b_array_pop, self, other, ScriptVar(frame.Arg(2)));
    Compiled_CallBuiltin(b_array_pop, self, other, ScriptVar(frame.Arg(2)));
    return frame.Return(ScriptVar(true));
}
// Appends while the array is short: the scan follows it.
COMPILED_FUNCTION(test_grow)
{
    CompiledFrame frame(test_grow_entry, self, result, argc, args);
    ScriptVar array(frame.Arg(2));
    // The limit of 5 is what ends the scan: the callback refuses every element, so pushing without
    // a limit would keep the end one step ahead for ever.
    if (array.Length() < 5) Compiled_CallBuiltin(b_array_push, self, other, array, ScriptVar(9.0));
    return frame.Return(ScriptVar(false));
}

class ArrayLibraryTest : public FoundationFixture {
protected:
    // The log is a global and outlives a single test, so it is emptied before each one.
    void SetUp() override
    {
        FoundationFixture::SetUp();
        g_log.clear();
    }
};

TEST_F(ArrayLibraryTest, ScansAndTheirResultKinds)
{
    const ScriptVar a = Arr({1.0, 2.0, 3.0, 4.0});
    const ScriptVar even = Method(test_is_even);
    ScriptVar index = Run(dvl_Script_array_findIndex, a, even);
    // The kind is checked apart from the value, because an index of another numeric kind could
    // still compare equal to 1.
    EXPECT_EQ(index.Kind(), VALUE_REAL);
    EXPECT_EQ(index.Real(), 1);
    EXPECT_EQ(Run(dvl_Script_array_find, a, even).Real(), 2);
    ScriptVar some = Run(dvl_Script_array_some, a, even);
    EXPECT_EQ(some.Kind(), VALUE_BOOL);
    EXPECT_TRUE(some.Bool());
    ScriptVar every = Run(dvl_Script_array_every, a, even);
    EXPECT_EQ(every.Kind(), VALUE_BOOL);
    // The first element, 1, is odd, so one refusal is enough to make the answer false.
    EXPECT_FALSE(every.Bool());
    EXPECT_EQ(Show(Run(dvl_Script_array_filter, a, even)), "[ 2,4 ]");
    EXPECT_EQ(Show(Run(dvl_Script_array_map, a, Method(test_double))), "[ 2,4,6,8 ]");
    EXPECT_EQ(Run(dvl_Script_array_forEach, a, even).Kind(), VALUE_UNDEFINED);
    // A text "true" counts as true.
    EXPECT_EQ(Run(dvl_Script_array_findIndex, a, Method(test_true_text)).Real(), 0);
}

TEST_F(ArrayLibraryTest, EmptyAndNonArrayFirstArguments)
{
    const ScriptVar even = Method(test_is_even);
    // All three values must behave as an array of length 0: nothing is found, and "every" holds
    // because no element refuses.
    for (const ScriptVar& a : {ScriptVar::NewArray(), ScriptVar(), ScriptVar("abc")}) {
        SCOPED_TRACE(Show(a));
        EXPECT_EQ(Run(dvl_Script_array_findIndex, a, even).Real(), -1);
        EXPECT_EQ(Run(dvl_Script_array_find, a, even).Kind(), VALUE_UNDEFINED);
        EXPECT_FALSE(Run(dvl_Script_array_some, a, even).Bool());
        EXPECT_TRUE(Run(dvl_Script_array_every, a, even).Bool());
        EXPECT_EQ(Show(Run(dvl_Script_array_filter, a, even)), "[  ]");
        EXPECT_EQ(Show(Run(dvl_Script_array_flat, a)), "[  ]");
        EXPECT_EQ(Run(dvl_Script_array_forEach, a, even).Kind(), VALUE_UNDEFINED);
    }
    const ScriptVar empty = ScriptVar::NewArray();
    // Mapping is tried on the empty array only and stays out of the loop above, since a non-array
    // makes it raise, as the last test expects.
    EXPECT_EQ(Show(Run(dvl_Script_array_map, empty, even)), "[  ]");
    // With no elements the initial value comes back untouched, and the empty log below proves the
    // callback never ran.
    EXPECT_EQ(Run(dvl_Script_array_reduce, empty, Method(test_add_logged), ScriptVar(7.0)).Real(), 7);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(Show(Run(dvl_Script_array_fill, empty, ScriptVar(1.0))), "[  ]");
    EXPECT_EQ(Show(Run(dvl_Script_array_from, empty)), "[  ]");
    // array_fill without an end hands a non-array back unchanged.
    EXPECT_STREQ(Run(dvl_Script_array_fill, ScriptVar("abc"), ScriptVar(1.0)).Text(), "abc");
}

TEST_F(ArrayLibraryTest, ElementZeroReadsRaiseTheIndexErrors)
{
    CaptureErrors();
    Run(dvl_Script_array_join, ScriptVar::NewArray());
    // Without an initial value the accumulator has to come from element 0, which an empty array
    // lacks.
    Run(dvl_Script_array_reduce, ScriptVar::NewArray(), Method(test_add_logged));
    Run(dvl_Script_array_join, ScriptVar(4.0));
    // Asserted rather than expected, since the lines below index s_errors and would read past its
    // end if an error were absent.
    ASSERT_EQ(s_errors.size(), 3u);
    EXPECT_EQ(s_errors[0], "index out of bounds request 0 maximum size is 0");
    EXPECT_EQ(s_errors[1], "index out of bounds request 0 maximum size is 0");
    EXPECT_EQ(s_errors[2], "trying to index variable that is not an array");
}

TEST_F(ArrayLibraryTest, ReduceCallOrderAndItsInitialValue)
{
    const ScriptVar a = Arr({1.0, 2.0, 3.0});
    EXPECT_EQ(Run(dvl_Script_array_reduce, a, Method(test_add_logged)).Real(), 6);
    // Element 0 seeds the accumulator, so the calls start at index 1: 1+2=3, then 3+3=6.
    EXPECT_EQ(g_log, (std::vector<std::string>{"1,2,1", "3,3,2"}));

    g_log.clear();
    EXPECT_EQ(Run(dvl_Script_array_reduce, a, Method(test_add_logged), ScriptVar(10.0)).Real(), 16);
    // A given initial value moves the start to index 0: 10+1=11, 11+2=13, 13+3=16.
    EXPECT_EQ(g_log.front(), "10,1,0");

    // A null pointer is missing for `??` but not undefined: element 0 is
    // the accumulator and also the first element passed.
    g_log.clear();
    RValue null = RValue_Undefined();
    null.kind = VALUE_PTR;
    null.ptr = nullptr;
    // Element 0 is counted twice here: 1+1=2, 2+2=4, 4+3=7, against 6 when the argument is left
    // out.
    EXPECT_EQ(Run(dvl_Script_array_reduce, a, Method(test_add_logged), ScriptVar(null)).Real(), 7);
    EXPECT_EQ(g_log, (std::vector<std::string>{"1,1,0", "2,2,1", "4,3,2"}));
}

TEST_F(ArrayLibraryTest, JoinFlatFillAndFrom)
{
    EXPECT_STREQ(Run(dvl_Script_array_join, Arr({1.0, Arr({2.0, 3.0}), 4.0}), ScriptVar("-")).Text(), "1-2-3-4");
    // An array in first place turns into text with its own commas, while one further on, as in the
    // line above, takes the given separator.
    EXPECT_STREQ(Run(dvl_Script_array_join, Arr({Arr({1.0, 2.0}), 3.0}), ScriptVar("-")).Text(), "1,2-3");
    EXPECT_STREQ(Run(dvl_Script_array_join, Arr({"a", 2.5})).Text(), "a,2.50");

    const ScriptVar nested = Arr({1.0, Arr({2.0, Arr({3.0})})});
    EXPECT_EQ(Show(Run(dvl_Script_array_flat, nested)), "[ 1,2,[ 3 ] ]");
    EXPECT_EQ(Show(Run(dvl_Script_array_flat, nested, ScriptVar(2.0))), "[ 1,2,3 ]");
    // Depth 0 unfolds nothing but still builds a new outer array: the contents match and the array
    // pointers differ.
    ScriptVar copy = Run(dvl_Script_array_flat, nested, ScriptVar(0.0));
    EXPECT_EQ(Show(copy), Show(nested));
    EXPECT_NE(copy.Value().arr, nested.Value().arr);

    ScriptVar zeros = Arr({0.0, 0.0});
    // The end is exclusive and may lie past the length: indices 1 to 3 are written, so the array
    // grows from 2 elements to 4.
    EXPECT_EQ(Show(Run(dvl_Script_array_fill, zeros, ScriptVar(7.0), ScriptVar(1.0), ScriptVar(4.0))),
              "[ 0,7,7,7 ]");
    EXPECT_EQ(Show(Run(dvl_Script_array_fill, Arr({0.0, 0.0}), ScriptVar(5.0))), "[ 5,5 ]");

    // array_from leaves its copy in self's member array_cpy.
    VXObjectBase* caller = NewStruct();
    const ScriptVar source = Arr({1.0, "b"});
    // Called directly instead of through Run, so that the test holds the self object and can look
    // at its member afterwards.
    ScriptVar from = Compiled_CallScript(dvl_Script_array_from, caller, caller, source);
    EXPECT_EQ(Show(from), "[ 1,\"b\" ]");
    EXPECT_NE(from.Value().arr, source.Value().arr);
    const RValue* kept = caller->FindMemberByName("array_cpy");
    ASSERT_NE(kept, nullptr);
    // The member and the result are one shared array, so a change made through either shows in the
    // other.
    EXPECT_EQ(kept->arr, from.Value().arr);
}

TEST_F(ArrayLibraryTest, CallbacksThatChangeTheArrayAndBadCallbacks)
{
    CaptureErrors();
    ScriptVar a = Arr({1.0, 2.0, 3.0, 4.0});
    // Shortened under the scan: the element read again after the callback
    // raises.
    Run(dvl_Script_array_filter, a, Method(test_shrink));
    ASSERT_FALSE(s_errors.empty());
    EXPECT_EQ(s_errors.front(), "index out of bounds request 1 maximum size is 0");

    s_errors.clear();
    ScriptVar b = Arr({1.0});
    g_log.clear();
    // Each of the calls at indices 0 to 3 adds one element, taking the length from 1 to 5; the
    // call at index 4 adds none and the scan ends.
    EXPECT_EQ(Run(dvl_Script_array_findIndex, b, Method(test_grow)).Real(), -1);
    EXPECT_EQ(b.Length(), 5);  // the scan followed the growth to the end
    EXPECT_TRUE(s_errors.empty());

    Run(dvl_Script_array_some, Arr({1.0}), ScriptVar("not callable"));
    ASSERT_FALSE(s_errors.empty());
    EXPECT_EQ(s_errors.back(), "argument is not a method, unable to call");

    s_errors.clear();
    // An array has no truth value, so testing the callback's answer raises.
    ScriptVar r = Run(dvl_Script_array_some, Arr({1.0}), Method(test_gives_array));
    EXPECT_FALSE(s_errors.empty()) << Show(r);

    s_errors.clear();
    Run(dvl_Script_array_map, ScriptVar(3.0), Method(test_double));
    EXPECT_FALSE(s_errors.empty());
}

}  // namespace
