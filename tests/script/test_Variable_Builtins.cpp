// The builtin-variable table: registration order fixes the ids, the setter
// alone decides whether a variable is writable, names are compared as
// texts, and ids of no entry are refused without calling anything.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "script/Builtin_Variables.h"
#include "script/CHashMap.h"
#include "script/Variable_Access.h"

namespace {

// Getters and setters both count here, so a test can show that a refused id reached none of them.
int g_calls = 0;

bool GetSeven(VXObjectBase*, int32_t, RValue* out)
{
    ++g_calls;
    out->InitReal(7);
    return true;
}

// Returns the index it was given, which lets a test see that the index is passed through to the
// getter unchanged.
bool GetIndex(VXObjectBase*, int32_t index, RValue* out)
{
    ++g_calls;
    out->InitReal(double(index));
    return true;
}

double g_stored = 0;
bool SetStored(VXObjectBase*, int32_t, const RValue* value)
{
    ++g_calls;
    g_stored = value->val;
    return true;
}

class BuiltinVariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls = 0;
        // The table outlives a single test, so it is emptied first; otherwise the ids would not
        // start at 0.
        Variable_BuiltIn_Free();
    }
    void TearDown() override
    {
        Variable_BuiltIn_Free();
        // Freeing the table does not remove the installed registrars, so they are taken out
        // separately.
        Variable_BuiltIn_SetRegistrars(nullptr, nullptr);
    }

    static void RegisterSample()
    {
        // The entries get the ids 0 to 3 in this order. The boundary is marked after two of them
        // and is therefore 2, the id of room_width.
        Variable_BuiltIn_Add("x", GetSeven, SetStored, true);
        Variable_BuiltIn_Add("alarm", GetIndex, SetStored, true);
        Variable_BuiltIn_MarkInstanceBoundary();
        // Hints that disagree with the setters: the setter decides.
        Variable_BuiltIn_Add("room_width", GetSeven, SetStored, false);
        Variable_BuiltIn_Add("argument_count", GetSeven, nullptr, true);
    }
};

TEST_F(BuiltinVariablesTest, IdsFollowRegistrationOrder)
{
    RegisterSample();
    EXPECT_EQ(Variable_BuiltIn_Count(), 4);
    EXPECT_EQ(Variable_BuiltIn_InstanceBoundary(), 2);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("argument_count"), 3);
    EXPECT_EQ(Variable_BuiltIn_Find("never_registered"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);
    EXPECT_STREQ(Variable_BuiltIn_GetName(1), "alarm");
    EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_GetName(4), "<unknown built-in variable>");

    // A name registered twice is found under its later id; both entries stay.
    Variable_BuiltIn_Add("x", GetIndex, nullptr, false);
    // The second x is the fifth entry and gets id 4, which the lookup by name now returns.
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 4);
    EXPECT_STREQ(Variable_BuiltIn_GetName(0), "x");
}

TEST_F(BuiltinVariablesTest, SettableFollowsTheSetterNotTheHint)
{
    RegisterSample();
    RValue v = RValue_Undefined();
    v.InitReal(640);
    // Entry 2 was added with the hint false but has a setter, so the write goes through. Entry 3
    // has the hint true and no setter, and is refused without a call, so the count stays at 1.
    EXPECT_TRUE(Variable_BuiltIn_Set(nullptr, 2, kNoArrayIndex, &v));
    EXPECT_EQ(g_stored, 640);
    EXPECT_TRUE(Variable_BuiltIn_Entry(2)->settable);
    EXPECT_FALSE(Variable_BuiltIn_Set(nullptr, 3, kNoArrayIndex, &v));
    EXPECT_FALSE(Variable_BuiltIn_Entry(3)->settable);
    EXPECT_EQ(g_calls, 1);
}

TEST_F(BuiltinVariablesTest, IdsOfNoEntryAreRefusedWithTheValueUnset)
{
    RegisterSample();
    RValue out = RValue_Undefined();
    // One valid read first shows that the getters work and that index 5 arrives; it is the single
    // call counted at the end.
    ASSERT_TRUE(Variable_BuiltIn_Get(nullptr, 1, 5, &out));
    EXPECT_EQ(out.val, 5.0);
    // Four entries make 4 the first id past the end. The output is reset to 1 before each read, so
    // an unset value must come from that refused call.
    for (int32_t id : {-1, 4, 9999, 10000, INT32_MIN, INT32_MAX}) {
        out.InitReal(1);
        EXPECT_FALSE(Variable_BuiltIn_Get(nullptr, id, kNoArrayIndex, &out)) << id;
        EXPECT_EQ(out.Kind(), VALUE_UNSET) << id;
        EXPECT_FALSE(Variable_BuiltIn_Set(nullptr, id, kNoArrayIndex, &out)) << id;
    }
    EXPECT_EQ(g_calls, 1);
}

TEST_F(BuiltinVariablesTest, NamesAreComparedNotOnlyHashed)
{
    // Two texts with the same stored hash (a birthday search finds a pair
    // within some tens of thousands of names): the lookup must tell them
    // apart.
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, twin;
    // The bound only keeps the search from running on without end; the check after the loop fails
    // if no pair was found.
    for (int i = 0; i < 1000000 && twin.empty(); ++i) {
        std::string name = "n" + std::to_string(i);
        // When the hash is already present, emplace leaves the map as it was and returns the
        // earlier entry, so the two names with equal hashes are at hand.
        auto [it, added] = seen.emplace(CHashMap<const char*, int32_t>::StoredHash(name.c_str()), name);
        if (!added) {
            first = it->second;
            twin = name;
        }
    }
    ASSERT_FALSE(twin.empty());
    Variable_BuiltIn_Add(first.c_str(), GetSeven, nullptr, false);
    // Only the first name is registered here. A lookup that trusted the hash alone would return 0
    // for its twin.
    EXPECT_EQ(Variable_BuiltIn_Find(twin.c_str()), -1);
    Variable_BuiltIn_Add(twin.c_str(), GetIndex, nullptr, false);
    EXPECT_EQ(Variable_BuiltIn_Find(first.c_str()), 0);
    EXPECT_EQ(Variable_BuiltIn_Find(twin.c_str()), 1);
}

TEST_F(BuiltinVariablesTest, TheTableHoldsAtMost500)
{
    for (int i = 0; i < kBuiltinVariableCapacity; ++i)
        Variable_BuiltIn_Add(("v" + std::to_string(i)).c_str(), GetSeven, nullptr, false);
    EXPECT_EQ(Variable_BuiltIn_Count(), 500);
    // The table is full, so this entry is dropped: the count stays at 500 and the name can't be
    // found.
    Variable_BuiltIn_Add("one_too_many", GetSeven, nullptr, false);
    EXPECT_EQ(Variable_BuiltIn_Count(), 500);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
}

TEST_F(BuiltinVariablesTest, FreeEmptiesAndInitRebuilds)
{
    RegisterSample();
    Variable_BuiltIn_Free();
    EXPECT_EQ(Variable_BuiltIn_Count(), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), -1);
    // Init runs the two installed registrars with the boundary between.
    Variable_BuiltIn_SetRegistrars(
        [] {
            Variable_BuiltIn_Add("x", GetSeven, SetStored, true);
            Variable_BuiltIn_Add("alarm", GetIndex, SetStored, true);
        },
        [] { Variable_BuiltIn_Add("argument_count", GetSeven, nullptr, true); });
    // The second pass shows that Free keeps the registrars and that a rebuild gives the same ids
    // again: two entries before the boundary, then argument_count as id 2.
    for (int pass = 0; pass < 2; ++pass) {
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Init();
        EXPECT_EQ(Variable_BuiltIn_Count(), 3);
        EXPECT_EQ(Variable_BuiltIn_InstanceBoundary(), 2);
        EXPECT_EQ(Variable_BuiltIn_Find("argument_count"), 2);
    }
}

}  // namespace
