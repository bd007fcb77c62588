// The builtin function table: registration order, growth, lookups,
// replacement, and Builtin_Call's argument block, result and current
// builtin.
#include <cstring>
#include <stdexcept>

#include "Builtin_TestSupport.h"
#include "script/RefString.h"

namespace {

using BuiltinTable = BuiltinFixture;

void Nop(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
// As empty as Nop; its separate address lets a test tell which body an entry holds.
void Other(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

// Sums its real arguments; records what it was called with.
struct SumCall {
    // Static, so the values survive from one test to the next; a test that relies on "not called"
    // must set argc back to -1 first.
    static inline int argc = -1;
    static inline VXObjectBase* self = nullptr;
    static inline VXObjectBase* other = nullptr;
    static inline uint32_t resultKindOnEntry = 0;
    static void Body(RValue& result, VXObjectBase* s, VXObjectBase* o, int n, RValue* args)
    {
        argc = n;
        self = s;
        other = o;
        // Read before InitReal overwrites the kind, as this is the only moment the builtin can see
        // what it was given.
        resultKindOnEntry = result.kind;
        double sum = 0;
        // Reads the real member without looking at the kind, so callers must pass reals only.
        for (int i = 0; i < n; ++i) sum += args[i].val;
        result.InitReal(sum);
    }
};

TEST_F(BuiltinTable, RegistrationOrderGivesIndicesAndTheFirstNameWins)
{
    Function_Add("alpha", Nop, 1, 0);
    Function_Add("beta", Other, -1, 7);
    // A second "alpha" is accepted as a further entry, but lookups go on finding the first, at
    // index 0.
    Function_Add("alpha", Other, 2, 0);

    int id = 99;
    EXPECT_TRUE(Function_Find("beta", &id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(Function_Find("alpha", &id));
    EXPECT_EQ(id, 0);
    // The cast gives the null the same type as the texts; without it the braced list has no single
    // element type. "alph" checks that a mere prefix does not match.
    for (const char* missing : {"", "gamma", "alph", static_cast<const char*>(nullptr)}) {
        // Set to 99 again so that the -1 below must have been written by the failed lookup.
        id = 99;
        EXPECT_FALSE(Function_Find(missing, &id));
        EXPECT_EQ(id, -1);
    }

    const char* name = "untouched";
    BuiltinFunction body = nullptr;
    int argc = 42;
    // The count is one past the last index. Both this call and the one with -1 must leave the
    // outputs as they were.
    Function_Get(Function_Count(), &name, &body, &argc);
    Function_Get(-1, &name, &body, &argc);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(argc, 42);
    Function_Get(1, &name, &body, &argc);
    EXPECT_STREQ(name, "beta");
    EXPECT_EQ(body, &Other);
    EXPECT_EQ(argc, -1);
}

// Function_Find looks at the scripts, then the extension functions, then
// the builtins; Builtin_Find and Function_Replace at the builtins alone.
TEST_F(BuiltinTable, ScriptsComeBeforeExtensionFunctionsAndThoseBeforeBuiltins)
{
    Function_Add("shared", Nop, 0, 0);
    Function_Add("extension_too", Nop, 0, 0);
    Function_Add("builtin_only", Nop, 0, 0);
    // Script 7 is "shared"; extension function 0 "shared" and
    // "extension_too", 3 "extension_only".
    const FunctionLookups lookups([](const char* name) -> int32_t { return std::strcmp(name, "shared") ? -1 : 7; },
                                  [](const char* name) -> int32_t {
                                      // Both names answer with extension function 0, so
                                      // "extension_too" tests an extension function against a
                                      // builtin with no script in the way.
                                      if (!std::strcmp(name, "shared") || !std::strcmp(name, "extension_too")) return 0;
                                      return std::strcmp(name, "extension_only") ? -1 : 3;
                                  });
    // The ids carry their source: script 7 is kFunctionIdScript + 7 and extension function 3 is
    // kFunctionIdExtension + 3, while a builtin keeps its bare index, here 2 for the third
    // registration.
    const struct {
        const char* name;
        int id;
    } cases[] = {{"shared", kFunctionIdScript + 7},
                 {"extension_too", kFunctionIdExtension},
                 {"extension_only", kFunctionIdExtension + 3},
                 {"builtin_only", 2},
                 {"nothing", -1},
                 {"", -1}};
    for (const auto& c : cases) {
        int id = 99;
        EXPECT_EQ(Function_Find(c.name, &id), c.id >= 0) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    // The same "shared" that just gave the script now gives builtin 0, and a name known only to
    // the extensions is not found.
    int index = 99;
    EXPECT_TRUE(Builtin_Find("shared", &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(Builtin_Find("extension_only", &index));
    EXPECT_EQ(index, -1);
    Function_Replace("shared", Other);
    const char* name = nullptr;
    BuiltinFunction body = nullptr;
    int argc = 0;
    Function_Get(0, &name, &body, &argc);
    EXPECT_EQ(body, &Other);
}

TEST_F(BuiltinTable, The501stRegistrationGrowsTheTableAndKeepsEarlierIndices)
{
    // Each name has a buffer of its own, in static storage that stays valid after the test body
    // ends.
    static char names[501][16];
    for (int i = 0; i < 500; ++i) {
        std::snprintf(names[i], sizeof names[i], "f%d", i);
        // Entry 0 gets a body with a visible result, so that calling it after the growth proves
        // the body moved along with the name.
        Function_Add(names[i], i == 0 ? SumCall::Body : Nop, 2, 0);
    }
    // Filling the last slot does not grow the table; the next registration does.
    EXPECT_EQ(Function_Capacity(), 500);
    std::snprintf(names[500], sizeof names[500], "f500");
    Function_Add(names[500], Other, 0, 0);
    EXPECT_EQ(Function_Capacity(), 1000);
    EXPECT_EQ(Function_Count(), 501);

    int id = -1;
    EXPECT_TRUE(Function_Find("f499", &id));
    EXPECT_EQ(id, 499);
    EXPECT_TRUE(Function_Find("f500", &id));
    EXPECT_EQ(id, 500);
    RValue a = RValue_Undefined(), b = RValue_Undefined();
    a.InitReal(1.5);
    b.InitReal(2);
    RValue* args[] = {&a, &b};
    RValue result = RValue_Undefined();
    // Index 0 still reaches SumCall: 1.5 + 2 is 3.5.
    EXPECT_EQ(Builtin_Call(nullptr, nullptr, result, 2, 0, args).val, 3.5);

    Function_Clear();
    EXPECT_EQ(Function_Count(), 0);
    EXPECT_EQ(Function_Capacity(), 0);
}

TEST_F(BuiltinTable, ReplaceGivesTheFirstEntryOfTheNameANewBody)
{
    Function_Add("grid_get", Nop, 3, 0);
    Function_Add("grid_get", Nop, 3, 0);
    Function_Replace("grid_get", Other);
    // Names that match nothing, and a null name, are ignored: no entry is changed or added, as the
    // count of 2 at the end shows.
    Function_Replace("never_registered", Other);
    Function_Replace(nullptr, Other);

    const char* name;
    BuiltinFunction first = nullptr, second = nullptr;
    int argc;
    Function_Get(0, &name, &first, &argc);
    Function_Get(1, &name, &second, &argc);
    EXPECT_EQ(first, &Other);
    EXPECT_EQ(second, &Nop);
    EXPECT_EQ(Function_Count(), 2);
}

TEST_F(BuiltinTable, CallPassesSelfOtherAndArgumentsAndFindsTheResultUndefined)
{
    Function_Add("sum", SumCall::Body, -1, 0);
    // Made-up addresses, which works because SumCall only stores the pointers and the test only
    // compares them.
    VXObjectBase* self = reinterpret_cast<VXObjectBase*>(0x1000);
    VXObjectBase* other = reinterpret_cast<VXObjectBase*>(0x2000);

    // A string held by the old result loses its count; the builtin sees an
    // undefined result.
    RValue kept = RValue_Undefined();
    RValue_SetString(&kept, "old");
    RValue result = RValue_Undefined();
    // Both values now share one string with a count of 2, so a release by the call can be seen on
    // the copy that stays behind.
    RValue_CopyInit(&result, &kept);
    ASSERT_EQ(kept.str->refcount, 2);

    // More arguments than fit on the stack take the other path.
    for (int n : {0, 2, 16, 17, 40}) {
        // Sized in full before any address is taken; growing this vector later would leave the
        // collected pointers dangling.
        std::vector<RValue> values(size_t(n), RValue_Undefined());
        std::vector<RValue*> pointers;
        for (int i = 0; i < n; ++i) {
            values[size_t(i)].InitReal(i + 1);
            pointers.push_back(&values[size_t(i)]);
        }
        RValue& out = Builtin_Call(self, other, result, n, 0, pointers.data());
        EXPECT_EQ(&out, &result);
        EXPECT_EQ(SumCall::argc, n);
        // From the second round on, result still holds the sum of the round before, so the call
        // has to clear it each time and not only when it held a reference.
        EXPECT_EQ(SumCall::resultKindOnEntry, VALUE_UNDEFINED);
        // The arguments are 1 to n, so the sum is n(n + 1)/2, for example 153 for 17. A lost or
        // repeated argument changes it.
        EXPECT_EQ(result.val, n * (n + 1) / 2.0) << n;
    }
    EXPECT_EQ(SumCall::self, self);
    EXPECT_EQ(SumCall::other, other);
    // The first round gave up the count of result; the later rounds, which found a real there,
    // must not take another.
    EXPECT_EQ(kept.str->refcount, 1);
    RValue_ReleaseRefs(&kept);
}

TEST_F(BuiltinTable, AnIndexThatNamesNoBuiltinIsAnErrorWithAnUndefinedResult)
{
    Function_Add("sum", SumCall::Body, -1, 0);
    // A valid index whose body is null, which must be reported like an index outside the table.
    Function_Add("nobody", nullptr, 0, 0);
    SumCall::argc = -1;
    for (int index : {-1, 2, 1000, 1}) {
        s_errors.clear();
        RValue result = RValue_Undefined();
        // Starts as 5 so that the undefined result below must come from the failed call.
        result.InitReal(5);
        Builtin_Call(nullptr, nullptr, result, 0, index, nullptr);
        EXPECT_EQ(result.kind, VALUE_UNDEFINED) << index;
        ASSERT_EQ(s_errors.size(), 1u) << index;
        EXPECT_NE(s_errors[0].find(std::to_string(index)), std::string::npos) << s_errors[0];
    }
    // The one callable entry, index 0, was not run in place of a bad index.
    EXPECT_EQ(SumCall::argc, -1);

    // Suppressed, the error is only recorded and the call still returns.
    s_errors.clear();
    Error_State().suppressed = true;
    RValue result = RValue_Undefined();
    Builtin_Call(nullptr, nullptr, result, 0, -1, nullptr);
    EXPECT_TRUE(Error_State().errorOccurred);
    EXPECT_TRUE(s_errors.empty());
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
}

// outer calls inner twice: normally, then with inner throwing. After each
// return outer must again be the current builtin.
struct Nested {
    static inline std::vector<std::string> seen;
    // Has to be set before Outer runs, because Outer finds Inner through it.
    static inline int innerIndex = -1;
    static void Inner(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue*)
    {
        seen.push_back(Builtin_CurrentName());
        // The argument count is the switch: one argument makes Inner throw. Its name is recorded
        // first, so the throwing call also leaves an entry in seen.
        if (argc == 1) throw std::runtime_error("unwinding");
    }
    static void Outer(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*)
    {
        RValue result = RValue_Undefined();
        RValue one = RValue_Undefined();
        RValue* args[] = {&one};
        Builtin_Call(nullptr, nullptr, result, 0, innerIndex, nullptr);
        seen.push_back(Builtin_CurrentName());
        try {
            Builtin_Call(nullptr, nullptr, result, 1, innerIndex, args);
        } catch (const std::runtime_error&) {
        }
        // Reached after the exception was caught; only a restore that also happens during
        // unwinding gives "outer" here.
        seen.push_back(Builtin_CurrentName());
    }
};

TEST_F(BuiltinTable, TheCurrentBuiltinIsRestoredAfterNestedCallsAndExceptions)
{
    Function_Add("outer", Nested::Outer, 0, 0);
    Function_Add("inner", Nested::Inner, 0, 0);
    // Matches the registration order above: "outer" is 0 and "inner" is 1.
    Nested::innerIndex = 1;
    Nested::seen.clear();
    EXPECT_EQ(Builtin_Current(), nullptr);

    RValue result = RValue_Undefined();
    Builtin_Call(nullptr, nullptr, result, 0, 0, nullptr);
    // The pairs are the normal call and then the throwing one, each followed by what Outer sees
    // once it is back in control.
    EXPECT_EQ(Nested::seen, (std::vector<std::string>{"inner", "outer", "inner", "outer"}));
    EXPECT_EQ(Builtin_Current(), nullptr);

    // An exception out of the outermost call leaves no builtin current.
    EXPECT_THROW(
        {
            RValue one = RValue_Undefined();
            RValue* args[] = {&one};
            Builtin_Call(nullptr, nullptr, result, 1, 1, args);
        },
        std::runtime_error);
    EXPECT_EQ(Builtin_Current(), nullptr);
    // With no builtin current the name is still a printable text, not null.
    EXPECT_STREQ(Builtin_CurrentName(), "<unknown>");
}

}  // namespace
