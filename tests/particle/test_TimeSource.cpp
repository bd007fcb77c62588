// The time-source tree and its builtins over a fake tick: the wall-clock
// roots get the microseconds a test gives them, root 1 the delta_time it
// gives, and callbacks are native methods that log their firings and may
// act on the tree from inside.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/Console.h"
#include "particle/Particle_Builtins.h"
#include "particle/TimeSource.h"
#include "particle/TimeSource_Manager.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_TestCall.h"
#include "script/Code_Scratch.h"
#include "script/GC_TestSupport.h"
#include "script/Script_Static.h"
#include "script/Script_Var.h"

namespace {

// What the callbacks did: the tag of each firing (its first argument, or
// -1 without one), and an action a test runs inside the next firings.
std::vector<double> g_fired;
std::function<void(int argc, RValue** args)> g_inside;

RValue& LogFiring(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    g_fired.push_back(argc > 0 ? RValue_ToReal(args[0]) : -1);
    if (g_inside) g_inside(argc, args);
    return result;
}

std::string g_console;

class TimeSourceTest : public GCFixture {
protected:
    void SetUp() override
    {
        GCFixture::SetUp();
        Function_Clear();
        Function_Time_Init();
        TimeSource_FreeAll();
        g_fired.clear();
        g_inside = nullptr;
        g_console.clear();
        Console_Settings().overlayLogHook = [](const char* text) { g_console += text; };
    }
    void TearDown() override
    {
        g_inside = nullptr;
        Console_Settings().overlayLogHook = nullptr;
        TimeSource_FreeAll();
        Function_Clear();
        Code_ScratchReset();
        GCFixture::TearDown();
    }

public:
    static ScriptVar Call(const char* name, std::initializer_list<ScriptVar> args)
    {
        return Builtin_TestCall(name, args);
    }
    static double Real(const char* name, std::initializer_list<ScriptVar> args) { return Call(name, args).Real(); }
    static bool IsUndefined(const ScriptVar& v) { return v.Value().Kind() == VALUE_UNDEFINED; }

    static ScriptVar Callback()
    {
        ScriptVar m;
        Method_Create(&m.Value(), LogFiring, nullptr);
        return m;
    }
    static ScriptVar Tags(double tag)
    {
        ScriptVar a = ScriptVar::NewArray();
        a[0] = ScriptVar(tag);
        return a;
    }
    // time_source_create(parent, period, units, callback, [tag], reps, expiry)
    static double Create(double parent, double period, double units, double tag, double reps = -1,
                         double expiry = 1)
    {
        return Real("time_source_create", {ScriptVar(parent), ScriptVar(period), ScriptVar(units), Callback(),
                                           Tags(tag), ScriptVar(reps), ScriptVar(expiry)});
    }
    static void Start(double index) { Call("time_source_start", {ScriptVar(index)}); }

    // One main-loop pass of `micros` wall-clock microseconds whose step took
    // `delta` (the time-source phase included).
    static void Tick(int64_t micros, int64_t delta = 16667)
    {
        TimeSource_GetRoot(0)->Advance(micros);
        TimeSource_GetRoot(2)->Advance(micros);
        TimeSource_Tick(delta);
    }
    static CConfigurableTimeSource* Source(double index)
    {
        CTimeSource* s = TimeSource_Find(int32_t(index));
        return s && s->GetType() >= TIMESOURCE_SCRIPT ? static_cast<CConfigurableTimeSource*>(s) : nullptr;
    }
};

// Second-based sources under root 0: when they first fire and what elapsed
// holds after that firing.
TEST_F(TimeSourceTest, SecondSourcesFireByExpiryAndCarryTheirOvershoot)
{
    struct Case {
        double period;
        int expiry;
        int64_t step;
        int firstTick;
        int64_t elapsedAfter;
    } const cases[] = {
        {0.5, 1, 16667, 30, 10},        // 30 x 16667 = 500010
        {0.1, 0, 30000, 3, -10000},     // r = 10000 < 30000 - 10000: early
        {0.1, 1, 30000, 4, 20000},      // after: 120000
        {0.1, 1, 300000, 1, 0},         // three periods in one step: once, remainder dropped
        {0.1, 0, 100000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " s, expiry " << c.expiry << ", step " << c.step);
        TimeSource_FreeAll();
        g_fired.clear();
        const double s = Create(0, c.period, 0, 1, -1, c.expiry);
        Start(s);
        int tick = 0;
        while (g_fired.empty() && tick < 100) {
            ++tick;
            Tick(c.step, 0);
        }
        EXPECT_EQ(tick, c.firstTick);
        EXPECT_EQ(g_fired.size(), 1u);
        EXPECT_EQ(Source(s)->GetElapsed(), c.elapsedAfter);
    }
}

// A frame source counts the phases it runs in, whatever their length; with
// repetitions 3 it stops after three, and a start gives it three more.
TEST_F(TimeSourceTest, RepetitionsRunOutAndAStartRestartsTheCount)
{
    const double s = Create(1, 1, 1, 7, 3);
    EXPECT_EQ(s, 3);  // the first script source
    EXPECT_EQ(Real("time_source_get_state", {ScriptVar(s)}), TIMESOURCE_STATE_INITIAL);
    Tick(0);
    EXPECT_TRUE(g_fired.empty());
    Start(s);
    for (int i = 0; i < 5; ++i) Tick(1);
    EXPECT_EQ(g_fired, (std::vector<double>{7, 7, 7}));
    EXPECT_EQ(Real("time_source_get_state", {ScriptVar(s)}), TIMESOURCE_STATE_STOPPED);
    EXPECT_EQ(Real("time_source_get_reps_remaining", {ScriptVar(s)}), 0);
    EXPECT_EQ(Real("time_source_get_reps_completed", {ScriptVar(s)}), 3);
    EXPECT_EQ(Real("time_source_get_time_remaining", {ScriptVar(s)}), 0);
    Call("time_source_stop", {ScriptVar(s)});  // ran out: unchanged
    EXPECT_EQ(Source(s)->GetElapsed(), 1);
    Start(s);
    for (int i = 0; i < 5; ++i) Tick(1);
    EXPECT_EQ(g_fired.size(), 6u);
    EXPECT_EQ(Real("time_source_get_reps_completed", {ScriptVar(s)}), 6);
}

TEST_F(TimeSourceTest, ForEverSourceAnswersItsGettersAndFiresEveryStep)
{
    const double s = Real("time_source_create", {ScriptVar(0.0), ScriptVar(1.0), ScriptVar(1.0), Callback(),
                                                 ScriptVar::NewArray(), ScriptVar(-1.0)});
    Start(s);
    for (int i = 0; i < 4; ++i) Tick(16667);
    EXPECT_EQ(g_fired.size(), 4u);
    EXPECT_TRUE(IsUndefined(Call("time_source_get_reps_remaining", {ScriptVar(s)})));
    EXPECT_EQ(Real("time_source_get_state", {ScriptVar(s)}), 1);
    EXPECT_EQ(Real("time_source_get_units", {ScriptVar(s)}), 1);
    EXPECT_EQ(Real("time_source_get_parent", {ScriptVar(s)}), 0);
    EXPECT_EQ(Real("time_source_get_period", {ScriptVar(s)}), 1);
    // A built-in source answers undefined without a message, but root 1's
    // state.
    EXPECT_TRUE(IsUndefined(Call("time_source_get_state", {ScriptVar(0.0)})));
    EXPECT_TRUE(IsUndefined(Call("time_source_get_period", {ScriptVar(1.0)})));
    EXPECT_EQ(Real("time_source_get_state", {ScriptVar(1.0)}), 1);
    EXPECT_EQ(g_console, "");
}

// Pausing root 1 pauses what runs below it, not root 0's sources; resuming
// resumes also a source a script had paused itself; starting root 1 runs
// initial and stopped sources too.
TEST_F(TimeSourceTest, RootOnePausesResumesAndStartsItsTree)
{
    const double a = Create(1, 1, 1, 1);
    const double b = Create(a, 1, 1, 2);
    const double c = Create(0, 1, 1, 3);
    const double idle = Create(1, 1, 1, 4);
    Start(a);
    Start(c);
    Call("time_source_pause", {ScriptVar(b)});
    Call("time_source_pause", {ScriptVar(1.0)});
    EXPECT_EQ(Real("time_source_get_state", {ScriptVar(a)}), TIMESOURCE_STATE_PAUSED);
    EXPECT_EQ(Real("time_source_get_state", {ScriptVar(idle)}), TIMESOURCE_STATE_INITIAL);
    Tick(1);
    EXPECT_EQ(g_fired, (std::vector<double>{3}));
    Call("time_source_resume", {ScriptVar(1.0)});
    g_fired.clear();
    Tick(1);
    EXPECT_EQ(g_fired, (std::vector<double>{3, 1, 2}));
    Call("time_source_stop", {ScriptVar(a)});
    Call("time_source_start", {ScriptVar(1.0)});
    g_fired.clear();
    Tick(1);
    EXPECT_EQ(g_fired, (std::vector<double>{3, 1, 2, 4}));
    Call("time_source_pause", {ScriptVar(0.0)});
    EXPECT_EQ(g_console, "Error: Cannot change the state of a stateless built-in time source\n");
}

TEST_F(TimeSourceTest, PeriodsAreClippedTruncatedAndWarned)
{
    struct Case {
        double period;
        int units;
        int64_t stored;
        const char* warning;
    } const cases[] = {
        {0, 0, 1, "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n"},
        {0.5, 1, 1, "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n"},
        {2.7, 1, 2, "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n"},
        {std::nan(""), 0, 1, ""},
        {1e300, 0, kTimeSourceMaxPeriod, ""},
        {1e300, 1, kTimeSourceMaxPeriod, ""},
        {0.25, 0, 250000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        g_console.clear();
        const double s = Create(0, c.period, c.units, 0);
        ASSERT_NE(Source(s), nullptr);
        EXPECT_EQ(Source(s)->GetPeriodRaw(), c.stored);
        EXPECT_EQ(g_console, c.warning);
    }
    // Half the largest time in each of three ticks: the largest period is
    // reached once, in the second, with no overflow on the way; a period of
    // 0 s fires at every tick.
    const double huge = Create(0, 1e300, 0, 1);
    const double tiny = Create(0, 0, 0, 2);
    Start(huge);
    Start(tiny);
    g_fired.clear();
    for (int i = 0; i < 3; ++i) Tick(INT64_MAX / 2, 0);
    EXPECT_EQ(g_fired, (std::vector<double>{2, 1, 2, 2}));
    EXPECT_GT(Source(huge)->GetElapsed(), 0);
}

TEST_F(TimeSourceTest, ConfigurationErrorsAndRefusalsSayWhatIsWrong)
{
    EXPECT_EQ(Real("time_source_create", {ScriptVar(0.0), ScriptVar(1.0), ScriptVar(1.0)}), -1);
    EXPECT_EQ(LastError(), "time_source_create: 4-7 arguments are required");
    Call("time_source_reconfigure", {ScriptVar(3.0)});
    EXPECT_EQ(LastError(), "time_source_reconfigure: 4-7 arguments are required");
    EXPECT_EQ(Real("call_later", {ScriptVar(1.0), ScriptVar(1.0)}), -1);
    EXPECT_EQ(LastError(), "call_later: 3-4 arguments are required");

    struct Case {
        std::vector<ScriptVar> args;
        const char* error;
    };
    const Case cases[] = {
        {{ScriptVar(0.0), ScriptVar(1.0), ScriptVar(2.0), Callback()}, "Illegal time source unit type: 2"},
        {{ScriptVar(0.0), ScriptVar(1.0), ScriptVar(1.0), ScriptVar("no")},
         "Time source callback must be a method or function"},
        {{ScriptVar(0.0), ScriptVar(1.0), ScriptVar(1.0), Callback(), ScriptVar()},
         "Time source callback arguments must be an array"},
        {{ScriptVar(0.0), ScriptVar(1.0), ScriptVar(1.0), Callback(), ScriptVar::NewArray(), ScriptVar(-2.0)},
         "Illegal time source repetition value: -2"},
        {{ScriptVar(0.0), ScriptVar(1.0), ScriptVar(1.0), Callback(), ScriptVar::NewArray(), ScriptVar(1.0),
          ScriptVar(2.0)},
         "Illegal time source expiry type: 2"},
    };
    for (const Case& c : cases) {
        s_errors.clear();
        int id;
        ASSERT_TRUE(Function_Find("time_source_create", &id));
        std::vector<RValue*> pointers;
        std::vector<ScriptVar> args = c.args;
        for (ScriptVar& a : args) pointers.push_back(&a.Value());
        ScriptVar result;
        Builtin_Call(nullptr, nullptr, result.Value(), int(args.size()), id, pointers.data());
        EXPECT_EQ(LastError(), c.error);
    }
    // A number is a callback when it names a builtin (or a script); a call
    // of it fires as a method call.
    s_errors.clear();
    static int s_noted = 0;
    Function_Add("test_note", [](RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { ++s_noted; }, 0, 0);
    const double byNumber =
        Real("call_later", {ScriptVar(1.0), ScriptVar(1.0), ScriptVar(double(Function_Count() - 1))});
    EXPECT_GE(byNumber, 3);
    EXPECT_TRUE(s_errors.empty()) << LastError();
    Tick(1);
    EXPECT_EQ(s_noted, 1);
    EXPECT_TRUE(s_errors.empty()) << LastError();
    Real("call_later", {ScriptVar(1.0), ScriptVar(1.0), ScriptVar(99999.0)});
    EXPECT_EQ(LastError(), "Time source callback must be a method or function");
    // The bad unit prints the period message too; such a source never runs.
    EXPECT_NE(g_console.find("Error: Time source units were invalid and so the period could not be "
                             "validated.\n"),
              std::string::npos);

    g_console.clear();
    EXPECT_EQ(Real("time_source_create", {ScriptVar(99.0), ScriptVar(1.0), ScriptVar(1.0), Callback()}), -1);
    Call("time_source_destroy", {ScriptVar(0.0)});
    Call("call_cancel", {ScriptVar(2.0)});
    Call("time_source_stop", {ScriptVar(1.0)});
    Call("time_source_reset", {ScriptVar(0.0)});
    EXPECT_TRUE(IsUndefined(Call("time_source_get_children", {ScriptVar(98.0)})));
    EXPECT_EQ(g_console,
              "Error: Index 99 does not correspond to an existing time source\n"
              "Error: Cannot destroy a built-in time source\n"
              "Error: Cannot destroy a built-in time source\n"
              "Error: Cannot stop a built-in time source\n"
              "Error: Cannot reset a built-in time source\n"
              "Error: Index 98 does not correspond to an existing time source\n");

    EXPECT_EQ(Real("time_seconds_to_bpm", {ScriptVar(0.5)}), 120);
    EXPECT_EQ(Real("time_bpm_to_seconds", {ScriptVar(120.0)}), 0.5);
    for (double x : {0.0, -3.0, std::nan("")}) EXPECT_TRUE(std::isinf(Real("time_bpm_to_seconds", {ScriptVar(x)})));
}

// call_later and time_source_create share one numbering from 3; root 2 and
// its sources are invisible to time_source_*; a call_later source fires
// once and is gone in that tick.
TEST_F(TimeSourceTest, CallLaterFiresOnceAndIsGone)
{
    const double first = Create(0, 1, 1, 0);
    const double later = Real("call_later", {ScriptVar(2.0), ScriptVar(1.0), Callback()});
    const double forever = Real("call_later", {ScriptVar(1.0), ScriptVar(1.0), Callback(), ScriptVar(true)});
    EXPECT_EQ(first, 3);
    EXPECT_EQ(later, 4);
    EXPECT_EQ(forever, 5);
    EXPECT_TRUE(Call("time_source_exists", {ScriptVar(0.0)}).Bool());
    EXPECT_TRUE(Call("time_source_exists", {ScriptVar(1.0)}).Bool());
    EXPECT_FALSE(Call("time_source_exists", {ScriptVar(2.0)}).Bool());
    EXPECT_FALSE(Call("time_source_exists", {ScriptVar(later)}).Bool());
    EXPECT_EQ(TimeSource_CountAll(), 3);
    Tick(1);
    EXPECT_EQ(g_fired.size(), 1u);  // the repeating one
    Tick(1);
    EXPECT_EQ(g_fired.size(), 3u);
    EXPECT_EQ(TimeSource_CountAll(), 2);
    Call("call_cancel", {ScriptVar(later)});
    EXPECT_EQ(g_console, "Error: Index 4 does not correspond to an existing time source\n");
    Call("call_cancel", {ScriptVar(forever)});
    Tick(1);
    EXPECT_EQ(g_fired.size(), 3u);
    EXPECT_EQ(TimeSource_CountAll(), 1);
    EXPECT_EQ(Real("call_later", {ScriptVar(1.0), ScriptVar(1.0), Callback()}), 6);  // never reused
}

// Destroying or cancelling a source from its own callback only marks it:
// it is absent at once for the builtins, finishes its call and is deleted
// in the same tick, and never fires twice.
TEST_F(TimeSourceTest, SourcesDestroyedInsideTheirCallbacksGoAfterTheCall)
{
    const double own = Create(0, 1, 1, 1);
    const double cancelled = Real("call_later", {ScriptVar(1.0), ScriptVar(1.0), Callback(), ScriptVar(true)});
    Start(own);
    std::vector<bool> existsInside;
    g_inside = [&](int argc, RValue** args) {
        if (argc > 0) {
            Call("time_source_destroy", {ScriptVar(own)});
            existsInside.push_back(Call("time_source_exists", {ScriptVar(own)}).Bool());
            // Its own argument list is still there for the rest of the call.
            EXPECT_EQ(RValue_ToReal(args[0]), 1);
        } else {
            Call("call_cancel", {ScriptVar(cancelled)});
        }
    };
    Tick(1);
    EXPECT_EQ(g_fired, (std::vector<double>{1, -1}));
    EXPECT_EQ(existsInside, (std::vector<bool>{false}));
    EXPECT_EQ(TimeSource_CountAll(), 0);
    Tick(1);
    EXPECT_EQ(g_fired.size(), 2u);
    EXPECT_EQ(g_console, "");
}

// A callback that destroys the tree above it, its own parent's sibling and a
// source made before it: every source fires at most once and nothing is
// reached after it is gone (ASan checks the second half).
TEST_F(TimeSourceTest, TreesDestroyedFromInsideACallbackNeverDangle)
{
    const double parent = Create(0, 1, 1, 10);
    const double child = Create(parent, 1, 1, 11);
    const double grandchild = Create(child, 1, 1, 12);
    const double sibling = Create(0, 1, 1, 20);
    const double later = Create(0, 1, 1, 30);
    for (double s : {parent, sibling, later}) Start(s);
    g_inside = [&](int argc, RValue** args) {
        if (RValue_ToReal(args[0]) != 12) return;
        Call("time_source_destroy", {ScriptVar(sibling), ScriptVar(true)});
        Call("time_source_destroy", {ScriptVar(parent)});  // has children: refused
        Call("time_source_destroy", {ScriptVar(parent), ScriptVar(true)});
        // Made during the pass: waits for the next tick.
        Create(0, 1, 1, 40);
        Start(Real("time_source_create", {ScriptVar(0.0), ScriptVar(1.0), ScriptVar(1.0), Callback(), Tags(41)}));
    };
    Tick(1);
    EXPECT_EQ(g_fired, (std::vector<double>{10, 11, 12, 30}));
    EXPECT_EQ(g_console, "Error: Cannot destroy the time source (index " + std::to_string(int(parent)) +
                             ") until its children have been destroyed\n");
    for (double gone : {parent, child, grandchild, sibling}) EXPECT_EQ(TimeSource_Find(int32_t(gone)), nullptr);
    g_inside = nullptr;
    g_fired.clear();
    Tick(1);
    EXPECT_EQ(g_fired, (std::vector<double>{30, 41}));
    // With the tree flag a root keeps itself and loses everything below.
    Call("time_source_destroy", {ScriptVar(0.0), ScriptVar(true)});
    EXPECT_EQ(TimeSource_CountAll(), 0);
}

// A callback that reconfigures its own source keeps the arguments it was
// called with until it returns; the source waits in state initial. The
// copy of the arguments does not follow later changes of the script's
// array, and the collector keeps the callback and the copy alive.
TEST_F(TimeSourceTest, ArgumentsAreCopiedKeptAliveAndOutliveAReconfiguration)
{
    ScriptVar tags = Tags(5);
    ScriptVar callback = Callback();
    VXObjectBase* method = callback.Value().obj;
    const double s = Real("time_source_create",
                          {ScriptVar(0.0), ScriptVar(1.0), ScriptVar(1.0), callback, tags, ScriptVar(-1.0)});
    tags[0] = ScriptVar(6.0);
    tags = ScriptVar();
    callback = ScriptVar();
    GC_FullCollect();
    ASSERT_TRUE(Alive(method));
    Start(s);
    g_inside = [&](int, RValue** args) {
        Call("time_source_reconfigure",
             {ScriptVar(s), ScriptVar(1.0), ScriptVar(1.0), Callback(), Tags(9), ScriptVar(-1.0)});
        EXPECT_EQ(RValue_ToReal(args[0]), 5);
    };
    Tick(1);
    EXPECT_EQ(g_fired, (std::vector<double>{5}));
    EXPECT_EQ(Real("time_source_get_state", {ScriptVar(s)}), TIMESOURCE_STATE_INITIAL);
    g_inside = nullptr;
    Tick(1);
    EXPECT_EQ(g_fired.size(), 1u);
    GC_FullCollect();
    EXPECT_FALSE(Alive(method));  // the first callback went with its proxy
    Start(s);
    Tick(1);
    EXPECT_EQ(g_fired, (std::vector<double>{5, 9}));
}

}  // namespace
