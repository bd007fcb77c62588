// ds_list: growth, positions, sorting, shuffling with the engine's
// generator, and marks.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "DS_TestSupport.h"
#include "ds/DS_List.h"
#include "host/Memory_Manager.h"
#include "host/Random.h"

namespace {

class DsListTest : public DsFixture {
protected:
    static CDS_List* List(double index) { return DsList_Table().Get(int32_t(index)); }
};

TEST_F(DsListTest, GrowthCounts)
{
    // 16 slots at a time while small, then doubling; a list read
    // from a text of 256 elements holds exactly 256. Set far past the end
    // takes what it needs.
    CDS_List list;
    const ScriptVar v(1.0);
    for (int i = 0; i < 17; ++i) list.Add(&v.Value());
    EXPECT_EQ(list.Capacity(), 32);
    while (list.Size() < 129) list.Add(&v.Value());
    EXPECT_EQ(list.Capacity(), 256);  // 16, 32, 64, 128, 256
    CDS_List full;
    std::string text = "2F01000000010000";
    for (int i = 0; i < 256; ++i) text += "000000000000000000000000";
    ASSERT_TRUE(full.Read(text.c_str(), false));
    EXPECT_EQ(full.Capacity(), 256);
    full.Add(&v.Value());
    EXPECT_EQ(full.Capacity(), 512);
    list.Set(1000, &v.Value(), nullptr);
    EXPECT_EQ(list.Capacity(), 1001);
    EXPECT_EQ(list.Get(999)->Kind(), VALUE_REAL);  // the slots between hold real 0
    EXPECT_EQ(list.Get(999)->val, 0.0);
}

TEST_F(DsListTest, SetExtendsAndRefusesNegativeAndHugePositions)
{
    const double l = Real("ds_list_create", {});
    Call("ds_list_set", {l, 5.0, "x"});
    EXPECT_EQ(Real("ds_list_size", {l}), 6);
    EXPECT_EQ(Call("ds_list_find_value", {l, 2.0}).Kind(), VALUE_REAL);
    EXPECT_EQ(Call("ds_list_find_value", {l, 6.0}).Kind(), VALUE_UNDEFINED);

    s_errors.clear();
    Call("ds_list_set", {l, -1.0, "x"});  // printed, no runtime error
    EXPECT_TRUE(s_errors.empty());
    EXPECT_EQ(Call("ds_list_set_pre", {l, -1.0, "v"}).Text(), std::string("v"));
    EXPECT_EQ(LastError(), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(Call("ds_list_set_post", {l, -1.0, "v"}).Kind(), VALUE_UNDEFINED);
    // Far beyond any real list: an error, nothing allocated.
    s_errors.clear();
    Call("ds_list_set_pre", {l, 2e9, 1.0});
    EXPECT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(Real("ds_list_size", {l}), 6);

    // Cleared, then set at 2: the slots before read undefined.
    CDS_List list;
    const ScriptVar v(1.0);
    for (int i = 0; i < 3; ++i) list.Add(&v.Value());
    list.Clear();
    list.Set(2, &v.Value(), nullptr);
    EXPECT_EQ(list.Get(0)->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Real("ds_list_set_post", {l, 5.0, "y"}), 0);  // a string "x" was there
}

TEST_F(DsListTest, InsertDeleteFindAndResults)
{
    const double l = Real("ds_list_create", {});
    Call("ds_list_add", {l, 1.0, 2.0, 3.0});
    Call("ds_list_insert", {l, 3.0, 4.0});   // at the count: appends
    Call("ds_list_insert", {l, 5.0, 9.0});   // past it: nothing
    EXPECT_EQ(Real("ds_list_size", {l}), 4);
    Call("ds_list_delete", {l, 3.0});
    EXPECT_EQ(List(l)->Capacity(), 16);
    EXPECT_EQ(Real("ds_list_find_index", {l, 0.1 + 0.2 + 2.7}), 2);  // within the precision of 3
    EXPECT_EQ(Real("ds_list_find_index", {l, 7.0}), -1);
    s_errors.clear();
    Call("ds_list_add", {l});
    EXPECT_EQ(LastError(), "Data structure with index does not exist.");
    EXPECT_EQ(Real("ds_list_size", {l}), 3);
    EXPECT_EQ(Real("ds_list_mark_as_map", {l, 10.0}), -1);
    EXPECT_EQ(Real("ds_list_mark_as_map", {l, 0.0}), 1);
    EXPECT_TRUE(Call("ds_list_is_map", {l, 0.0}).Bool());
    EXPECT_FALSE(Call("ds_list_is_map", {l, 1.0}).Bool());
    EXPECT_EQ(Call("ds_list_is_map", {l, 3.0}).Kind(), VALUE_UNDEFINED);
    Call("ds_list_destroy", {l});
    EXPECT_EQ(Real("ds_list_size", {l}), 0);
    EXPECT_EQ(Call("ds_list_empty", {l}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsListTest, SortOrdersAndSurvivesComparisonsThatAreNoOrder)
{
    const double l = Real("ds_list_create", {});
    Call("ds_list_add", {l, 3.0, 1.0, 2.0});
    Call("ds_list_sort", {l, false});
    EXPECT_EQ(Real("ds_list_find_value", {l, 0.0}), 3);
    EXPECT_EQ(Real("ds_list_find_value", {l, 2.0}), 1);
    Call("ds_list_clear", {l});
    Call("ds_list_add", {l, "b", "a", "c"});
    Call("ds_list_sort", {l, true});
    EXPECT_EQ(Text("ds_list_find_value", {l, 0.0}), "a");
    EXPECT_EQ(Text("ds_list_find_value", {l, 2.0}), "c");

    // NaNs, mixed kinds and values inside the precision of each other: the
    // sort ends, stays in the list and keeps every element.
    CDS_List list;
    for (int i = 0; i < 2000; ++i) {
        const ScriptVar v = (i % 3 == 0) ? ScriptVar(std::numeric_limits<double>::quiet_NaN())
                            : (i % 3 == 1) ? ScriptVar("s")
                                           : ScriptVar(double(i % 7) * 1e-9);
        list.Add(&v.Value());
    }
    list.Sort(true);
    list.Sort(false);
    EXPECT_EQ(list.Size(), 2000);
    int strings = 0;
    for (int i = 0; i < list.Size(); ++i) strings += list.Get(i)->Kind() == VALUE_STRING;
    EXPECT_EQ(strings, 667);
}

TEST_F(DsListTest, ShuffleDrawsTwoNumbersPerStep)
{
    CDS_List one;
    const ScriptVar v(1.0);
    one.Add(&v.Value());
    Random_SetSeed(7);
    one.Shuffle();
    const uint32_t after = Random_Next();
    Random_SetSeed(7);
    for (int i = 0; i < 16; ++i) Random_Next();
    EXPECT_EQ(after, Random_Next());

    CDS_List empty;
    Random_SetSeed(7);
    empty.Shuffle();
    const uint32_t untouched = Random_Next();
    Random_SetSeed(7);
    EXPECT_EQ(untouched, Random_Next());

    // The permutation follows the seed.
    auto order = [](uint32_t seed) {
        CDS_List list;
        for (int i = 0; i < 10; ++i) {
            const ScriptVar x(static_cast<double>(i));
            list.Add(&x.Value());
        }
        Random_SetSeed(seed);
        list.Shuffle();
        std::vector<double> out;
        for (int i = 0; i < 10; ++i) out.push_back(list.Get(i)->val);
        return out;
    };
    EXPECT_EQ(order(3), order(3));
    EXPECT_NE(order(3), order(4));
}

// A list of numbers keeps 8-byte slots; the same operations on a list that
// already holds value slots must give the same elements, capacities,
// results and text, whatever the operation leaves past the count.
TEST_F(DsListTest, NumberSlotsBehaveAsValueSlots)
{
    auto wide = [] {
        auto* list = new CDS_List;
        const ScriptVar text("s");
        list->Add(&text.Value());
        list->Delete(0);
        return list;
    };
    auto describe = [](const CDS_List& list) {
        std::string out = std::to_string(list.Size()) + "/" + std::to_string(list.Capacity()) + ":";
        RValue v = RValue_Undefined();
        for (int32_t i = 0; i < list.Size(); ++i) {
            EXPECT_TRUE(list.ValueAt(i, &v));
            out += v.Kind() == VALUE_REAL ? std::to_string(v.val) : "k" + std::to_string(v.Kind());
            out += ",";
        }
        char* text = list.Write();
        out += text;
        MemoryManager::Free(text);
        return out;
    };
    const ScriptVar one(1.0), two(2.0), half(0.5), close(2.000000001);
    using Step = std::function<std::string(CDS_List&)>;
    auto add = [](const ScriptVar& v) { return Step([&v](CDS_List& l) { l.Add(&v.Value()); return std::string(); }); };
    // {what, whether the number list keeps 8-byte slots, the steps}: a gap
    // over slots a clear left makes undefined elements, which no 8-byte
    // slot holds.
    struct Case {
        const char* name;
        bool staysNumbers;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"adds past a growth", true, {[&](CDS_List& l) {
             for (int i = 0; i < 40; ++i) l.Add(&(i % 2 ? one : two).Value());
             return std::string();
         }}},
        {"set across a cleared gap reads undefined", false,
         {add(one), add(two), add(one), [](CDS_List& l) { l.Clear(); return std::string(); },
          [&](CDS_List& l) { l.Set(2, &half.Value(), nullptr); return std::string(); }}},
        {"set across a fresh gap reads 0, and the previous value comes back", true,
         {[&](CDS_List& l) {
              ScriptVar out;
              l.Set(3, &two.Value(), &out.Value());
              l.Set(3, &one.Value(), &out.Value());
              return std::to_string(out.Real());
          }}},
        {"a deleted slot after a clear reads 0 again", false,
         {add(one), add(two), add(one), [](CDS_List& l) { l.Clear(); return std::string(); }, add(two), add(one),
          [&](CDS_List& l) {
              l.Delete(0);
              l.Set(3, &half.Value(), nullptr);
              return std::string();
          }}},
        {"insert, replace, find within the precision", true,
         {add(one), add(two), [&](CDS_List& l) {
              l.Insert(1, &half.Value());
              l.Insert(9, &half.Value());
              l.Replace(0, &two.Value());
              return std::to_string(l.FindIndex(&close.Value())) + std::to_string(l.FindIndex(&half.Value()));
          }}},
        {"sorts and shuffles alike", true,
         {[&](CDS_List& l) {
              for (int i = 0; i < 50; ++i) {
                  const ScriptVar v(double((i * 37) % 23) + (i % 3 ? 0.000000001 : 0));
                  l.Add(&v.Value());
              }
              l.Sort(true);
              Random_SetSeed(11);
              l.Shuffle();
              l.Sort(false);
              return std::string();
          }}},
        {"reads a text of numbers", true,
         {add(one), [&](CDS_List& l) {
              CDS_List source;
              source.Add(&two.Value());
              source.Add(&half.Value());
              char* text = source.Write();
              l.Read(text, false);
              MemoryManager::Free(text);
              return std::string();
          }}},
    };
    for (const auto& [name, staysNumbers, steps] : cases) {
        SCOPED_TRACE(name);
        CDS_List numbers;
        CDS_List* values = wide();
        std::string a, b;
        for (const Step& step : steps) {
            a += step(numbers) + ";";
            b += step(*values) + ";";
        }
        EXPECT_EQ(numbers.HoldsNumbersOnly(), staysNumbers);
        EXPECT_FALSE(values->HoldsNumbersOnly());
        EXPECT_EQ(a, b);
        EXPECT_EQ(describe(numbers), describe(*values));
        // Copies between the layouts keep every slot, the capacity and the
        // gaps.
        CDS_List copyOfNumbers, copyOfValues;
        copyOfNumbers.Assign(&numbers);
        copyOfValues.Assign(values);
        EXPECT_EQ(describe(copyOfNumbers), describe(*values));
        EXPECT_EQ(describe(copyOfValues), describe(numbers));
        values->Assign(&numbers);
        EXPECT_EQ(describe(*values), describe(numbers));
        delete values;
    }
}

// Anything but a plain real turns the list into value slots, the numbers
// before it kept: a string, a marked number, a real with member flags, and a
// number whose bits are those the 8-byte slots keep for undefined.
TEST_F(DsListTest, OtherValuesTurnANumberListIntoValueSlots)
{
    double undefinedBits;
    std::memcpy(&undefinedBits, &kDsListUndefinedSlot, sizeof undefinedBits);
    RValue flagged = RValue_Undefined();
    flagged.InitReal(3);
    flagged.flags = VALUE_FLAG_MEMBER;
    RValue odd = RValue_Undefined();
    odd.InitReal(undefinedBits);
    const ScriptVar text("t");
    for (const RValue* other : std::initializer_list<const RValue*>{&text.Value(), &flagged, &odd}) {
        CDS_List list;
        const ScriptVar v(7.0);
        list.Add(&v.Value());
        list.Add(other);
        EXPECT_FALSE(list.HoldsNumbersOnly());
        EXPECT_EQ(list.Get(0)->val, 7.0);
        EXPECT_EQ(list.Get(1)->flags, other->flags);
        EXPECT_EQ(std::memcmp(&list.Get(1)->v64, &other->v64, 8), 0);
    }
    // Through the builtins: marking hands out the slot, and the mark is
    // seen after.
    const double l = Real("ds_list_create", {});
    Call("ds_list_add", {l, 4.0, 5.0});
    EXPECT_TRUE(List(l)->HoldsNumbersOnly());
    EXPECT_EQ(Real("ds_list_find_value", {l, 1.0}), 5.0);
    EXPECT_FALSE(Call("ds_list_is_map", {l, 0.0}).Real() != 0);
    EXPECT_TRUE(List(l)->HoldsNumbersOnly());
    const double m = Real("ds_map_create", {});
    Call("ds_list_set", {l, 0.0, m});
    Call("ds_list_mark_as_map", {l, 0.0});
    EXPECT_FALSE(List(l)->HoldsNumbersOnly());
    EXPECT_TRUE(Call("ds_list_is_map", {l, 0.0}).Real() != 0);
    Call("ds_list_destroy", {l});
    EXPECT_EQ(Real("ds_exists", {m, 1.0}), 0);  // the marked map went with the list
}

}  // namespace
