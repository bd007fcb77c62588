// The animation-curve builtins: curve arguments as objects or slots, the
// channel lookups by name and number, evaluation, and each call's error
// messages and results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Curve_TestSupport.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "sequence/Sequence_Builtins.h"
#include "sequence/Sequence_Model.h"

namespace {

// Runs the animation-curve builtins through their registered names on hand-built curves and checks
// both the result and the message raised. Call finds the function, empties g_errors, runs it and
// hands back the value with the first message; Real and Object narrow that value to a number or an
// object pointer. g_errors is filled by the hook that SetUp installs, so messages are caught only
// until TearDown removes it. One test covers working lookups and silent misses, the other a table
// of bad calls.
std::vector<std::string> g_errors;

// Needed because the fixture's own Real, which calls a builtin, hides any outer function of that
// name inside the tests.
RValue Num(double v)
{
    RValue r;
    r.InitReal(v);
    return r;
}

class CurveBuiltins : public SeqMemberFixture {
protected:
    void SetUp() override
    {
        SeqMemberFixture::SetUp();
        int id;
        // Registers only when the name is missing, so a second test in the same process does not
        // register the builtins again.
        if (!Function_Find("animcurve_get", &id)) Sequence_RegisterBuiltins();  // the curves' too
        g_errors.clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { g_errors.emplace_back(message); });
    }
    void TearDown() override
    {
        // The hooks go before the base class empties the tables, so nothing raised during that
        // cleanup lands in g_errors.
        Error_SetScriptHooks(nullptr, nullptr);
        SeqMemberFixture::TearDown();
    }
    // Calls a builtin with these arguments; the result and the one error
    // it raised ("" for none).
    static RValue Call(const char* name, std::vector<RValue> args, std::string* error = nullptr)
    {
        int id = -1;
        // An EXPECT, since the ASSERT form cannot be used in a function that returns a value.
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(id, &found, &function, &count);
        g_errors.clear();
        RValue result = RValue_Undefined();
        function(result, nullptr, nullptr, int(args.size()), args.data());
        // The arguments are used up by the call, so a test builds fresh ones each time. The result
        // is not released here.
        for (RValue& a : args) RValue_Release(&a);
        EXPECT_LE(g_errors.size(), 1u) << name;
        // Written on success too, so one string can serve several calls without keeping an old
        // message.
        if (error) *error = g_errors.empty() ? "" : g_errors[0];
        return result;
    }
    static double Real(const char* name, std::vector<RValue> args, std::string* error = nullptr)
    {
        RValue r = Call(name, std::move(args), error);
        // Failed lookups must give the real number -1, not undefined, so the kind is checked
        // before the value.
        EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL)) << name;
        return r.AsReal();
    }
    static VXObjectBase* Object(const char* name, std::vector<RValue> args)
    {
        std::string error;
        RValue r = Call(name, std::move(args), &error);
        EXPECT_EQ(error, "") << name;
        // A result that is not an object becomes null, so a lookup that wrongly returns -1 fails
        // the caller's comparison.
        return r.Kind() == VALUE_OBJECT ? r.obj : nullptr;
    }
};

TEST_F(CurveBuiltins, LookupsByObjectSlotAndName)
{
    CAnimCurveChannel* first = Channel(0, {{0, 0}, {1, 10}});
    // Sits between the two named channels, so "b" is channel 2 and a lookup that skipped unnamed
    // channels would answer 1.
    CAnimCurveChannel* unnamed = Channel(0, {});
    CAnimCurveChannel* second = Channel(1, {{0, 4}, {1, 4}});
    first->name = "a", second->name = "b";
    CAnimCurve* curve = Curve({first, unnamed, second});
    EXPECT_EQ(Object("animcurve_get", {Num(curve->index)}), curve);
    EXPECT_EQ(Object("animcurve_get", {Obj(curve)}), curve);
    // The channel by name is the channel by number.
    EXPECT_EQ(Object("animcurve_get_channel", {Num(curve->index), Str("b")}), second);
    EXPECT_EQ(Object("animcurve_get_channel", {Obj(curve), Num(2)}), second);
    EXPECT_EQ(Real("animcurve_get_channel_index", {Obj(curve), Str("b")}), 2);
    // Names are exact; a missing name is silent.
    std::string error;
    // Differs from "b" only in case.
    EXPECT_EQ(Real("animcurve_get_channel", {Obj(curve), Str("B")}, &error), -1);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Real("animcurve_get_channel_index", {Obj(curve), Str("c")}, &error), -1);
    EXPECT_EQ(error, "");
    // A channel without a name matches no text, not even the empty one; a
    // channel given the empty name does, and reads back as the same text.
    EXPECT_EQ(Real("animcurve_get_channel", {Obj(curve), Str("")}), -1);
    EXPECT_EQ(Real("animcurve_get_channel_index", {Obj(curve), Str("")}), -1);
    // Reading an unset name also gives "", so a script cannot tell unset from empty by reading;
    // only the lookups show the difference.
    RValue unnamedName = Get(unnamed, "name");
    EXPECT_EQ(TextOf(unnamedName), "");
    RValue_Release(&unnamedName);
    // Written through the property, as a script would, after which the same search finds channel
    // 1.
    Put(unnamed, "name", Str(""));
    EXPECT_EQ(Object("animcurve_get_channel", {Obj(curve), Str("")}), unnamed);
    EXPECT_EQ(Real("animcurve_get_channel_index", {Obj(curve), Str("")}), 1);
    // A number naming no curve is silent for the channel lookup.
    EXPECT_EQ(Real("animcurve_get_channel", {Num(40), Num(0)}, &error), -1);
    EXPECT_EQ(error, "");
    // A quarter of the way from (0, 0) to (1, 10) on a straight line: 0 + 0.25 * 10 = 2.5.
    EXPECT_DOUBLE_EQ(Real("animcurve_channel_evaluate", {Obj(first), Num(0.25)}), 2.5);
    EXPECT_EQ(Real("animcurve_exists", {Obj(curve)}), 1);
    EXPECT_EQ(Real("animcurve_exists", {Num(curve->index)}), 1);
    EXPECT_EQ(Real("animcurve_exists", {Num(curve->index + 1)}), 0);
    auto* sequence = new CSequence();
    // An object of another type is answered with 0 and not treated as an error.
    EXPECT_EQ(Real("animcurve_exists", {Obj(sequence)}), 0);
    EXPECT_EQ(Real("animcurve_exists", {Obj(new CAnimCurve())}), 0);  // not in the table

    // Created curves, channels and points; a created curve can be destroyed.
    auto* made = static_cast<CAnimCurve*>(Object("animcurve_create", {}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, kObjectKindAnimCurve);
    EXPECT_TRUE(CAnimCurveManager::ContainsCurve(made));
    EXPECT_EQ(Object("animcurve_channel_new", {})->kind, kObjectKindAnimCurveChannel);
    EXPECT_EQ(Object("animcurve_point_new", {})->kind, kObjectKindCurvePoint);
    // The result is -1 on success as well as on failure, so only the message and the table tell
    // the two apart.
    EXPECT_EQ(Real("animcurve_destroy", {Obj(made)}, &error), -1);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(CAnimCurveManager::ContainsCurve(made));
    // A curve from the game file stays, and stays usable.
    curve->fromDataFile = true;
    EXPECT_EQ(Real("animcurve_destroy", {Num(curve->index)}, &error), -1);
    EXPECT_EQ(error, "animcurve_destroy() - can't delete a curve created in the IDE");
    // The refused call must leave the channels in place, not just the table entry.
    EXPECT_EQ(Object("animcurve_get_channel", {Obj(curve), Num(0)}), first);
}

TEST_F(CurveBuiltins, ErrorsAndTheirResults)
{
    CAnimCurveChannel* channel = Channel(0, {{0, 0}, {1, 10}});
    // Two slots with the second empty: index 1 is in range but invalid, while index 2 is the count
    // and so out of range.
    CAnimCurve* curve = Curve({channel, nullptr});
    auto* sequence = new CSequence();
    const int32_t slot = curve->index;
    // Messages do not always begin with the builtin that was called: animcurve_get_channel_index
    // reports under animcurve_get() or animcurve_get_channel(), and animcurve_channel_evaluate
    // under animcurvechannel_evaluate(). Evaluation also fails with 0 where the others fail with
    // -1. Slot + 5 names no curve, as this test makes only one.
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        double result;
        const char* error;
    } cases[] = {
        {"animcurve_destroy", {}, -1, "animcurve_destroy() - requires a curve ID or object"},
        {"animcurve_destroy", {Obj(sequence)}, -1, "animcurve_destroy() - specified curve not valid"},
        {"animcurve_destroy", {Num(slot + 5)}, -1, "animcurve_destroy() - specified curve not valid"},
        {"animcurve_exists", {}, -1, "animcurve_exists() - requires an animcurve ID or struct"},
        {"animcurve_get", {Num(0), Num(0)}, -1, "animcurve_get() - requires a curve ID"},
        {"animcurve_get", {Num(-1)}, -1, "animcurve_get() - specified curve not valid"},
        {"animcurve_get", {Obj(channel)}, -1, "animcurve_get() - specified curve not valid"},
        {"animcurve_get_channel", {Obj(curve)}, -1, "animcurve_get_channel() - wrong number of arguments"},
        {"animcurve_get_channel", {Obj(sequence), Num(0)}, -1,
         "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
        {"animcurve_get_channel", {Obj(nullptr), Num(0)}, -1,
         "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
        // The channel count is out of range; an empty slot is invalid.
        {"animcurve_get_channel", {Obj(curve), Num(2)}, -1,
         "animcurve_get_channel() - specified channel index out of range"},
        {"animcurve_get_channel", {Obj(curve), Num(-1)}, -1,
         "animcurve_get_channel() - specified channel index out of range"},
        {"animcurve_get_channel", {Obj(curve), Num(1)}, -1, "animcurve_get_channel() - specified channel is invalid"},
        {"animcurve_get_channel_index", {Obj(curve)}, -1, "animcurve_get_channel_index() - wrong number of arguments"},
        {"animcurve_get_channel_index", {Num(slot + 5), Str("a")}, -1, "animcurve_get() - specified curve not valid"},
        {"animcurve_get_channel_index", {Obj(curve), Num(0)}, -1,
         "animcurve_get_channel() - second parameter must be channel name"},
        {"animcurve_channel_evaluate", {Obj(channel)}, 0, "animcurvechannel_evaluate() - wrong number of arguments"},
        {"animcurve_channel_evaluate", {Obj(curve), Num(0.5)}, 0,
         "animcurvechannel_evaluate() - first parameter is not valid animation curve channel"},
        {"animcurve_channel_evaluate", {Num(0), Num(0.5)}, 0,
         "animcurvechannel_evaluate() - first parameter is not valid animation curve channel"},
    };
    // Taken by non-const reference so the arguments can be moved out; each case can therefore run
    // only once.
    for (Case& c : cases) {
        std::string error;
        EXPECT_EQ(Real(c.builtin, std::move(c.args), &error), c.result) << c.builtin << " " << c.error;
        EXPECT_EQ(error, c.error) << c.builtin;
    }
    // None of the rejected calls, the destroy ones included, may have removed the real curve.
    EXPECT_TRUE(CAnimCurveManager::ContainsCurve(curve));
}

}  // namespace
