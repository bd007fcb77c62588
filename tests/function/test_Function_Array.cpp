// The array builtins: the range walk, the builtins' table of cases and the
// faults mended over the documented behaviour.
#include <cmath>

#include "Function_TestSupport.h"
#include "function/Function_Array.h"
#include "function/Function_Support.h"
#include "host/Random.h"
#include "script/GameData_View.h"

namespace {

using ArrayBuiltins = FunctionFixture;

// As a filter it keeps each element it is given, so the result of array_filter is the walk itself,
// in order.
SCRIPT_FUNCTION(AlwaysTrue)
{
    result = RValue_Undefined();
    result.InitBool(true);
    return result;
}
// (element, index) -> element * 10
SCRIPT_FUNCTION(TimesTen)
{
    result = RValue_Undefined();
    result.InitReal(args[0]->AsReal() * 10);
    return result;
}
// The remainder is compared with 0 and not with 1, because it is negative for a negative odd
// number: -3 % 2 is -1.
SCRIPT_FUNCTION(IsOdd)
{
    result = RValue_Undefined();
    result.InitBool(int64_t(args[0]->AsReal()) % 2 != 0);
    return result;
}
// (a, b) -> b - a: a descending comparator
SCRIPT_FUNCTION(Descending)
{
    result = RValue_Undefined();
    result.InitReal(args[1]->AsReal() - args[0]->AsReal());
    return result;
}
// The reducer for array_reduce. Addition gives the same result either way round, so it does not
// show which argument is the running value.
SCRIPT_FUNCTION(Sum)
{
    result = RValue_Undefined();
    result.InitReal(args[0]->AsReal() + args[1]->AsReal());
    return result;
}
// The indexes RecordIndex was given, in the order of the calls. Clear it before a use.
std::vector<double> s_calls;
SCRIPT_FUNCTION(RecordIndex)
{
    s_calls.push_back(args[0]->AsReal());
    result = RValue_Undefined();
    result.InitReal(args[0]->AsReal() * 2);
    return result;
}

// The range walk, read through a builtin that returns the walked elements
// in walk order.
TEST_F(ArrayBuiltins, RangeWalkTable)
{
    // A negative offset counts from the end, and a negative count walks backward. With five
    // elements {-2, -2} starts at index 3 and visits 3 and 2, while {-1, 5} starts at index 4 and
    // finds only one element ahead. An offset before the start becomes 0, and fractions are cut
    // off: {0.9, 1.9} walks as {0, 1}.
    struct Case {
        double offset, count;
        const char* visited;
    } cases[] = {
        {1, 2, "[ \"b\",\"c\" ]"},
        {-1, 5, "[ \"e\" ]"},
        {-1, -5, "[ \"e\",\"d\",\"c\",\"b\",\"a\" ]"},
        {-2, -2, "[ \"d\",\"c\" ]"},
        {10, 3, "[  ]"},
        {-10, 1, "[ \"a\" ]"},
        // A backward walk from at or past the end starts at the last element.
        {5, -2, "[ \"e\",\"d\" ]"},
        {99, -99, "[ \"e\",\"d\",\"c\",\"b\",\"a\" ]"},
        {0.9, 1.9, "[ \"a\" ]"},
    };
    for (const Case& c : cases) {
        ScriptVar a = Arr({"a", "b", "c", "d", "e"});
        ScriptVar out = Call("array_filter", {a, Method(AlwaysTrue), c.offset, c.count});
        EXPECT_EQ(Show(out), c.visited) << c.offset << ", " << c.count;
    }
    // No walk over an empty array names an element.
    for (double count : {-1.0, 0.0, 1.0}) {
        // Called directly, with a backward, an empty and a forward count.
        ArrayWalk w = Array_Walk(0, 0, count);
        EXPECT_EQ(w.count, 0);
    }
    // Offsets and counts outside the array are cut to fit it without a message.
    EXPECT_TRUE(s_errors.empty());
}

// The sizes and indexes here that fall outside the array are ones the builtins accept, so the test
// ends by checking that no message was raised.
TEST_F(ArrayBuiltins, CreateResizeInsertDelete)
{
    EXPECT_EQ(Show(Call("array_create", {3.0})), "[ 0,0,0 ]");
    EXPECT_EQ(Show(Call("array_create", {2.0, "x"})), "[ \"x\",\"x\" ]");
    EXPECT_EQ(Show(Call("array_create", {0.0, 7.0})), "[  ]");
    // A negative size counts as 0.
    EXPECT_EQ(Show(Call("array_create", {-2.0})), "[  ]");

    ScriptVar a = Arr({1.0});
    // Growing keeps the old elements and fills the new places with 0.
    Call("array_resize", {a, 3.0});
    EXPECT_EQ(Show(a), "[ 1,0,0 ]");
    Call("array_resize", {a, -3.0});
    EXPECT_EQ(Show(a), "[  ]");

    // An index past the end pads with zeros: 5 in an array of two adds three of them, and the 9
    // lands at index 5. An index of -1 becomes 3 - 1 = 2, so the 9 goes in front of the last
    // element. One too far below zero becomes 0.
    struct Case {
        std::vector<double> start;
        double index;
        const char* after;
    } inserts[] = {
        {{1, 2}, 5, "[ 1,2,0,0,0,9 ]"},
        {{1, 2, 3}, -1, "[ 1,2,9,3 ]"},
        {{1, 2, 3}, 0, "[ 9,1,2,3 ]"},
        {{1, 2, 3}, -99, "[ 9,1,2,3 ]"},
    };
    for (const Case& c : inserts) {
        ScriptVar arr = ScriptVar::NewArray();
        for (size_t i = 0; i < c.start.size(); ++i) arr[int32_t(i)] = ScriptVar(c.start[i]);
        Call("array_insert", {arr, c.index, 9.0});
        EXPECT_EQ(Show(arr), c.after) << c.index;
    }

    // A negative number deletes backward from the index: {3, -2} removes indexes 3 and 2. Past the
    // end this differs from the range walk: {5, -2} spends one of its two on index 5, which holds
    // nothing, so only index 4 goes, whereas a walk would start at the last element and visit two.
    struct Del {
        double index, number;
        const char* after;
    } deletes[] = {
        {5, -2, "[ 1,2,3,4 ]"}, {-1, 1, "[ 1,2,3,4 ]"}, {1, 2, "[ 1,4,5 ]"},
        {3, -2, "[ 1,2,5 ]"},  {0, 99, "[  ]"},        {9, 1, "[ 1,2,3,4,5 ]"},
    };
    for (const Del& d : deletes) {
        ScriptVar arr = Arr({1.0, 2.0, 3.0, 4.0, 5.0});
        Call("array_delete", {arr, d.index, d.number});
        EXPECT_EQ(Show(arr), d.after) << d.index << ", " << d.number;
    }

    ScriptVar b = Arr({1.0, 2.0});
    Call("array_push", {b, 3.0, "x"});
    EXPECT_EQ(Show(b), "[ 1,2,3,\"x\" ]");
    EXPECT_EQ(Show(Call("array_pop", {b})), "x");
    EXPECT_EQ(Show(Call("array_shift", {b})), "1");
    EXPECT_EQ(Show(b), "[ 2,3 ]");
    ScriptVar empty = ScriptVar::NewArray();
    // Taking from an empty array gives undefined quietly, and so does the length of a value that
    // is not an array.
    EXPECT_EQ(Call("array_pop", {empty}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("array_first", {empty}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("array_length", {5.0}).Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(s_errors.empty()) << LastError();
}

TEST_F(ArrayBuiltins, GetSetAndTheirIndexErrors)
{
    ScriptVar a = Arr({1.0, 2.0});
    // An index equal to the length appends: the array goes from two elements to three.
    Call("array_set", {a, 2.0, 7.0});
    EXPECT_EQ(Show(a), "[ 1,2,7 ]");
    Call("array_set", {a, -1.0, 7.0});
    EXPECT_EQ(LastError(), "array_set :: variable Index [-1] out of range [3]");
    // Index 3 is again equal to the length, but here the array does not grow: the call reports the
    // index, returns the real 0 and leaves the elements alone.
    ScriptVar read = Call("array_set_post", {a, 3.0, 9.0});
    EXPECT_EQ(read.Kind(), VALUE_REAL);
    EXPECT_EQ(read.Real(), 0.0);
    EXPECT_EQ(LastError(), "array_set_post :: variable Index [3] out of range [3]");
    EXPECT_EQ(Show(a), "[ 1,2,7 ]");
    // The post form returns the value from before the write, 1, and the pre form the value just
    // written, 6.
    EXPECT_EQ(Call("array_set_post", {a, 0.0, 5.0}).Real(), 1.0);
    EXPECT_EQ(Call("array_set_pre", {a, 1.0, 6.0}).Real(), 6.0);
    EXPECT_EQ(Call("array_get", {a, 9.0}).Real(), 0.0);
    EXPECT_EQ(LastError(), "array_get :: Index [9] out of range [3]");
    // Cleared so that the check below sees only what the valid read raises.
    s_errors.clear();
    EXPECT_EQ(Call("array_get", {a, 2.0}).Real(), 7.0);
    EXPECT_TRUE(s_errors.empty());

    ScriptVar grid = ScriptVar::NewArray();
    // Both levels are made as needed. Outer index 0 is filled with 0, and the new row gets zeros
    // up to index 2.
    Call("array_set_2D", {grid, 1.0, 2.0, 5.0});
    EXPECT_EQ(Show(grid), "[ 0,[ 0,0,5 ] ]");
    EXPECT_EQ(Call("array_get_2D", {grid, 1.0, 2.0}).Real(), 5.0);
    EXPECT_EQ(Call("array_length_2d", {grid, 1.0}).Real(), 3.0);
    // Entry 0 is the number the padding left there and not a row.
    Call("array_get_2D", {grid, 0.0, 0.0});
    EXPECT_EQ(LastError(), "array_get_2D :: first referenced entry is not an array");
    // The post forms return their read made before the write: outside the
    // array that read is the real 0.
    ScriptVar before = Call("array_set_2D_post", {grid, 1.0, 4.0, 8.0});
    EXPECT_EQ(before.Kind(), VALUE_REAL);
    EXPECT_EQ(before.Real(), 0.0);
    EXPECT_EQ(LastError(), "array_set_2d_post :: variable Index [4] out of range [3]");
    // Unlike array_set_post above, the write is made although the read was reported: the row grows
    // from three to five elements, with a 0 in the gap.
    EXPECT_EQ(Show(grid), "[ 0,[ 0,0,5,0,8 ] ]");

    // The direct entry reads as the builtin, without a message for a value
    // that is not an array.
    RValue out = RValue_Undefined();
    array_get_direct(&out, &a.Value(), 2, false);
    EXPECT_EQ(out.AsReal(), 7.0);
    ScriptVar number(3.0);
    // The output still holds 7 from the read before, so undefined here shows that it is
    // overwritten.
    array_get_direct(&out, &number.Value(), 0, false);
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
}

TEST_F(ArrayBuiltins, SearchingAndSets)
{
    ScriptVar a = Arr({3.0, 1.0, 3.0, 2.0, 1.0});
    EXPECT_EQ(Call("array_get_index", {a, 2.0}).Real(), 3.0);
    // Starting at the last element and going back five, the search meets the 3 at index 2 before
    // the one at index 0.
    EXPECT_EQ(Call("array_get_index", {a, 3.0, -1.0, -5.0}).Real(), 2.0);
    EXPECT_TRUE(Call("array_contains", {a, 1.0}).Bool());
    EXPECT_FALSE(Call("array_contains", {a, 7.0}).Bool());
    // Both elements match the value 1, which makes two matches for two values, so the answer is
    // true although 2 is not in the array.
    EXPECT_TRUE(Call("array_contains_ext", {Arr({1.0, 1.0}), Arr({1.0, 2.0}), Bool(true)}).Bool());
    EXPECT_TRUE(Call("array_contains_ext", {a, ScriptVar::NewArray()}).Bool());
    // With all, matched elements are counted against the number of values.
    EXPECT_TRUE(Call("array_contains_ext", {a, Arr({1.0, 7.0}), Bool(true)}).Bool());
    // The array holds 2 once, so one match is too few for two values. In the call before, 1 occurs
    // twice and is enough.
    EXPECT_FALSE(Call("array_contains_ext", {a, Arr({2.0, 7.0}), Bool(true)}).Bool());
    EXPECT_FALSE(Call("array_contains_ext", {a, Arr({7.0})}).Bool());
    EXPECT_EQ(Show(Call("array_unique", {a})), "[ 3,1,2 ]");
    EXPECT_EQ(Show(Call("array_union", {Arr({1.0, 2.0}), Arr({2.0, 3.0})})), "[ 1,2,3 ]");
    // The repeated 2 appears once in the result, which follows the order of the first array.
    EXPECT_EQ(Show(Call("array_intersection", {Arr({1.0, 2.0, 2.0, 3.0}), Arr({2.0, 3.0, 4.0})})), "[ 2,3 ]");
    EXPECT_EQ(Show(Call("array_intersection", {Arr({1.0, 2.0}), Arr({2.0}), Arr({1.0})})), "[  ]");
    // Works in place: the three distinct values move to the front, their number is returned, and
    // the places after them keep what they held. Only the first three elements are the answer.
    EXPECT_EQ(Call("array_unique_ext", {a}).Real(), 3.0);
    EXPECT_EQ(Show(a), "[ 3,1,2,2,1 ]");
    EXPECT_EQ(Show(Call("array_concat", {Arr({1.0}), Arr({"x", 2.0})})), "[ 1,\"x\",2 ]");
    Call("array_concat", {Arr({1.0})});
    EXPECT_EQ(LastError(), "array_concat :: needs at least 2 arguments to operate on");
    // The inner arrays are separate objects, so they are equal by their contents and not by
    // identity.
    EXPECT_TRUE(Call("array_equals", {Arr({Arr({1.0}), 2.0}), Arr({Arr({1.0}), 2.0})}).Bool());
    EXPECT_FALSE(Call("array_equals", {Arr({1.0}), Arr({1.0, 2.0})}).Bool());
}

// Those builtins without _ext return a new result and leave their array alone, so one array serves
// the first group. The _ext forms write into the array they are given.
TEST_F(ArrayBuiltins, FunctionWalks)
{
    ScriptVar a = Arr({1.0, 2.0, 3.0, 4.0});
    EXPECT_EQ(Show(Call("array_map", {a, Method(TimesTen)})), "[ 10,20,30,40 ]");
    EXPECT_EQ(Show(Call("array_filter", {a, Method(IsOdd)})), "[ 1,3 ]");
    // Stops at the first element that fails, the 2, so the later 3 is not copied.
    EXPECT_EQ(Show(Call("array_copy_while", {a, Method(IsOdd)})), "[ 1 ]");
    // The walk goes from index 3 down; 4 is even, and the 3 at index 2 is the first match.
    EXPECT_EQ(Call("array_find_index", {a, Method(IsOdd), -1.0, -4.0}).Real(), 2.0);
    EXPECT_TRUE(Call("array_any", {a, Method(IsOdd)}).Bool());
    EXPECT_FALSE(Call("array_all", {a, Method(IsOdd)}).Bool());
    // With no element to fail the test, the answer is true.
    EXPECT_TRUE(Call("array_all", {ScriptVar::NewArray(), Method(IsOdd)}).Bool());
    EXPECT_EQ(Call("array_reduce", {a, Method(Sum)}).Real(), 10.0);
    EXPECT_EQ(Call("array_reduce", {ScriptVar::NewArray(), Method(Sum), 5.0}).Real(), 5.0);
    // Without an initial value the first element starts the reduction, so an array of one returns
    // that element. An empty array has nothing to start from, which is the error below.
    EXPECT_EQ(Call("array_reduce", {Arr({7.0}), Method(Sum)}).Real(), 7.0);
    Call("array_reduce", {ScriptVar::NewArray(), Method(Sum)});
    EXPECT_EQ(LastError(), "array_reduce :: called with both empty array and no initial value");

    ScriptVar b = Arr({1.0, 2.0, 3.0, 4.0, 5.0});
    // The kept elements 1, 3 and 5 move to the front and the 4 and 5 behind them stay, so the
    // length is unchanged and the returned 3 tells how many count.
    EXPECT_EQ(Call("array_filter_ext", {b, Method(IsOdd)}).Real(), 3.0);
    EXPECT_EQ(Show(b), "[ 1,3,5,4,5 ]");
    // Offset 1 and count 2 change only indexes 1 and 2, and the number of elements walked is
    // returned.
    EXPECT_EQ(Call("array_map_ext", {b, Method(TimesTen), 1.0, 2.0}).Real(), 2.0);
    EXPECT_EQ(Show(b), "[ 1,30,50,4,5 ]");

    s_calls.clear();
    ScriptVar created = Call("array_create_ext", {3.0, Method(RecordIndex)});
    // The function is called from the last index down to 0, yet each value is stored at its own
    // index. Scripts whose function has side effects can see this order.
    EXPECT_EQ(s_calls, (std::vector<double>{2, 1, 0}));
    EXPECT_EQ(Show(created), "[ 0,2,4 ]");

    Call("array_map", {a, "nope"});
    EXPECT_EQ(LastError(), "array_map :: argument 1 is neither a method or a function");
}

// A game script named by its id (100000 + slot) is a callable like a
// method: the game's scripts are seen through the runtime's view.
TEST_F(ArrayBuiltins, ScriptIdsAreCallables)
{
    // Static storage lets the lambda below reach the scripts without a capture, and keeps them
    // alive for as long as the source is set.
    static const SCompiledScript compiled[] = {{"times_ten", TimesTen, nullptr}, {"descending", Descending, nullptr}};
    static CScript scripts[2];
    scripts[0].compiled = &compiled[0];
    scripts[1].compiled = &compiled[1];
    GameDataSource source;
    source.script = [](int32_t slot) -> CScript* { return slot == 0 || slot == 1 ? &scripts[slot] : nullptr; };
    GameData_SetSource(source);

    // Ids are passed as plain numbers, here the first id of the script range for slot 0 and the
    // next one for slot 1.
    const double timesTen = kFunctionIdScript, descending = kFunctionIdScript + 1;
    ScriptVar a = Arr({1.0, 2.0, 3.0});
    EXPECT_EQ(Show(Call("array_map", {a, timesTen})), "[ 10,20,30 ]");
    // An integer id must name the same script as a real one.
    EXPECT_EQ(Show(Call("array_map", {a, ScriptVar(int32_t(timesTen))})), "[ 10,20,30 ]");
    Call("array_sort", {a, descending});
    EXPECT_EQ(Show(a), "[ 3,2,1 ]");
    // The function returns 30 for the first element, not a bool, and a number like that counts as
    // true.
    EXPECT_EQ(Call("array_find_index", {a, timesTen}).Real(), 0.0);
    EXPECT_TRUE(s_errors.empty()) << LastError();

    // A slot without a script, and an id past the table, name nothing.
    for (double id : {kFunctionIdScript + 2.0, kFunctionIdScript - 1.0}) {
        s_errors.clear();
        Call("array_map", {a, id});
        EXPECT_EQ(LastError(), "array_map :: argument 1 is neither a method or a function") << id;
    }
    // The source is global, so it is replaced before the static scripts can show up in another
    // test.
    GameData_SetSource(GameDataSource{});
}

TEST_F(ArrayBuiltins, SortReverseShuffle)
{
    ScriptVar a = Arr({3.0, 1.0, 2.0, 5.0, 4.0});
    Call("array_sort", {a, Bool(true)});
    EXPECT_EQ(Show(a), "[ 1,2,3,4,5 ]");
    Call("array_sort", {a, Bool(false)});
    EXPECT_EQ(Show(a), "[ 5,4,3,2,1 ]");
    // The array is already in this order, so the comparator must leave it alone: for (5, 4) it
    // gives 4 - 5 = -1, which keeps 5 in front.
    Call("array_sort", {a, Method(Descending)});
    EXPECT_EQ(Show(a), "[ 5,4,3,2,1 ]");
    // No order: the missing argument is reported and nothing moves.
    s_errors.clear();
    Call("array_sort", {a});
    EXPECT_EQ(LastError(), "array_sort() - wrong number of arguments (1 given)");
    EXPECT_EQ(Show(a), "[ 5,4,3,2,1 ]");
    ScriptVar mixed = Arr({"b", 2.0, "a", 1.0});
    Call("array_sort", {mixed, Bool(true)});
    // The order between strings and numbers is left open here; the sort must only end and keep all
    // four elements.
    EXPECT_EQ(Call("array_length", {mixed}).Real(), 4.0);

    // Many elements in random order, with duplicates: the quicksort path.
    Random_SetSeed(7);
    ScriptVar big = ScriptVar::NewArray();
    for (int i = 0; i < 500; ++i) big[i] = ScriptVar(double(Random_Int(50)));
    Call("array_sort", {big, Bool(true)});
    // Neighbours may be equal, because 500 draws from so small a range must repeat.
    for (int i = 1; i < 500; ++i) EXPECT_LE(big[i - 1].operator ScriptVar().Real(), ScriptVar(big[i]).Real());

    ScriptVar r = Arr({1.0, 2.0, 3.0, 4.0});
    // Returns only the walked range, reversed, and leaves the array as it was, which the next call
    // relies on.
    EXPECT_EQ(Show(Call("array_reverse", {r, 1.0, 2.0})), "[ 3,2 ]");
    // Reverses indexes 1 to 3 in place and returns how many elements that was.
    EXPECT_EQ(Call("array_reverse_ext", {r, -1.0, -3.0}).Real(), 3.0);
    EXPECT_EQ(Show(r), "[ 1,4,3,2 ]");

    // A shuffle draws exactly 16 x n words and follows the seed.
    Random_SetSeed(11);
    ScriptVar s1 = Call("array_shuffle", {Arr({1.0, 2.0, 3.0, 4.0})});
    const uint32_t after1 = Random_Next();
    Random_SetSeed(11);
    for (int i = 0; i < 64; ++i) Random_Next();
    // For four elements the shuffle takes 16 * 4 = 64 words. After 64 plain draws from the same
    // seed, the next word must therefore equal the one drawn after the shuffle.
    EXPECT_EQ(Random_Next(), after1);
    Random_SetSeed(11);
    ScriptVar s2 = Call("array_shuffle", {Arr({1.0, 2.0, 3.0, 4.0})});
    EXPECT_EQ(Show(s1), Show(s2));
}

TEST_F(ArrayBuiltins, CopyForwardBackwardAndOverlapping)
{
    ScriptVar a = Arr({0.0, 1.0, 2.0, 3.0, 4.0});
    // The arguments are target, target index, source, source index and count: elements 0 and 1 go
    // to indexes 3 and 4 of the same array.
    Call("array_copy", {a, 3.0, a, 0.0, 2.0});
    EXPECT_EQ(Show(a), "[ 0,1,2,0,1 ]");
    ScriptVar src = Arr({0.0, 1.0, 2.0, 3.0, 4.0});
    ScriptVar b = Arr({9.0});
    // A negative count reads the source backward from index 4 but still writes forward, so 4, 3, 2
    // go to indexes 1 to 3 and the target grows from one element to four.
    Call("array_copy", {b, 1.0, src, 4.0, -3.0});
    EXPECT_EQ(Show(b), "[ 9,4,3,2 ]");
    // Toward a lower index, overlapping: as from a snapshot.
    ScriptVar c = Arr({0.0, 1.0, 2.0, 3.0, 4.0});
    Call("array_copy", {c, 0.0, c, 1.0, 4.0});
    EXPECT_EQ(Show(c), "[ 1,2,3,4,4 ]");
    Call("array_copy", {c, 0.0, c});
    EXPECT_EQ(LastError(), "array_copy :: takes 5 arguments");
}

// Sizes a script gives are checked before anything changes.
TEST_F(ArrayBuiltins, HugeSizesRaiseAndChangeNothing)
{
    ScriptVar a = Arr({1.0, 2.0});
    ScriptVar created = Call("array_create", {1e12, 1.0});
    EXPECT_NE(LastError().find("larger than an array can hold"), std::string::npos);
    EXPECT_EQ(created.Length(), 0);
    s_errors.clear();
    // This is 2^32 + 1, which would become 1 if cut to 32 bits. The size has to be checked before
    // it is narrowed, or the array would shrink to one element.
    Call("array_resize", {a, 4294967297.0});
    EXPECT_FALSE(s_errors.empty());
    EXPECT_EQ(Show(a), "[ 1,2 ]");
    s_errors.clear();
    // The largest 32-bit signed index: the array would need one element more than such a length
    // can count.
    Call("array_insert", {a, 2147483647.0, 5.0});
    EXPECT_FALSE(s_errors.empty());
    EXPECT_EQ(Show(a), "[ 1,2 ]");
}

TEST_F(ArrayBuiltins, EqualsTerminatesOnArraysHoldingThemselves)
{
    ScriptVar a = Arr({1.0});
    ScriptVar b = Arr({1.0});
    // Each array now holds itself. The two are separate but of the same shape, so a comparison
    // that simply follows the elements would never end.
    a[1] = a;
    b[1] = b;
    EXPECT_TRUE(Call("array_equals", {a, b}).Bool());
    b[0] = ScriptVar(2.0);
    EXPECT_FALSE(Call("array_equals", {a, b}).Bool());
    EXPECT_EQ(RefDynamicArrayOfRValue_Compare(a.Value().arr, a.Value().arr), 0);
}

TEST_F(ArrayBuiltins, WrongKindsRaiseTheGettersMessages)
{
    Call("array_push", {5.0, 1.0});
    EXPECT_EQ(LastError(), "array_push :: argument 0 is not an array");
    ScriptVar frozen = Arr({1.0});
    // The flag is set on the array itself, and the pop must fail before it takes the element.
    frozen.Value().arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    Call("array_pop", {frozen});
    EXPECT_EQ(LastError(), "array_pop :: argument 0 cannot be an immutable array");
    EXPECT_EQ(frozen.Length(), 1);
    Call("array_get", {"s", 0.0});
    EXPECT_EQ(LastError(), "array_get :: argument 0 is not an array 1(00000001)");

    // A failed check leaves the result the builtin had set before it.
    struct Failed {
        const char* name;
        std::vector<ScriptVar> args;
        const char* result;
    } failed[] = {
        {"array_contains", {5.0, 1.0}, "0"},
        {"array_all", {5.0, Method(IsOdd)}, "1"},
        {"array_find_index", {Arr({1.0}), "nope"}, "-1"},
        {"array_get_index", {5.0, 1.0}, "-1"},
        {"array_unique_ext", {5.0}, "0"},
        {"array_map", {5.0, Method(IsOdd)}, "[  ]"},
        {"array_create_ext", {2.0, "nope"}, "[  ]"},
        {"array_union", {5.0, Arr({})}, "[  ]"},
        {"array_intersection", {Arr({1.0}), 5.0}, "[  ]"},
        {"array_shuffle", {5.0}, "undefined"},
        {"array_first", {5.0}, "undefined"},
        {"array_reduce", {5.0, Method(Sum)}, "undefined"},
    };
    for (const Failed& f : failed) {
        // Cleared for each case, so a message found afterwards comes from this call.
        s_errors.clear();
        std::vector<ScriptVar> args = f.args;
        EXPECT_EQ(Show(Call(f.name, args)), f.result) << f.name;
        EXPECT_FALSE(s_errors.empty()) << f.name;
    }
    // An empty array is a valid argument and gives an empty array, in contrast to the undefined
    // for a wrong kind above.
    EXPECT_EQ(Show(Call("array_shuffle", {ScriptVar::NewArray()})), "[  ]");
}

}  // namespace
