// The map objects on the game's own data file, in the character's world
// room.
//
// BM_TriggersStep: one Step of 2,000 quest triggers (every kind in turn)
// with the player out of reach: the kind's row, the box distance to the
// player and its comparison. The anchor, BM_TriggersBareLoop, is a bare
// C++ loop over the same instances doing the same box distance test
// against 16. Goal: at most 1.5 times the anchor.
//
// BM_SignsStepAndAlarm: the Step and the Alarm 0 of 200 signs, each
// making its caption (its text set) and its effect. The anchor,
// BM_SignsDirectCreation, makes the same captions and effects with the
// same builtin calls directly. Between iterations (outside the timing)
// everything made is removed. Goal: at most 1.5 times the anchor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "foundation/World.h"
#include "instance/CInstance.h"
#include "instance/Instance_Queries.h"
#include "interactables/objInteractable/Map_Objects.h"
#include "room/Room_Table.h"
#include "run/Run_Frame.h"
#include "session/scrClient/scrClient_Events.h"

// The benchmarks call these event bodies as plain functions, with the instance as both self and
// other and no arguments, so the cost of finding and dispatching events stays out of the timing.
RValue& dvl_Object_objInteractable_Step_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                          RValue** args);
RValue& dvl_Object_objSign_Step_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Object_objSign_Alarm_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr int kTriggers = 2000, kSigns = 200;
// Handed to Run_TrimDeferredDeletes in Sweep, which runs while the timer is paused.
constexpr int64_t kSpareMicros = 4000;

CompiledBuiltin b_instance_create_layer{"instance_create_layer"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CompiledBuiltin b_asset_get_index{"asset_get_index"};
CompiledVariable v_text{"text"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_playerIns{"playerIns"};
constinit CompiledString s_Instances{"Instances"};

CInstance* g_client = nullptr;
CInstance* g_player = nullptr;
// Filled once by StartGame and used by all four benchmarks as raw pointers, so these instances
// have to outlive each Sweep. Sweep destroys by object and must not be given an object that these
// lists hold.
std::vector<CInstance*> g_triggers, g_signs;

// Looks the object up by name, creates it on the Instances layer and turns the returned id back
// into a pointer. The lookup can fail, so StartGame checks each result for null.
CInstance* Make(const char* object, double x, double y)
{
    const ScriptVar index = Compiled_CallBuiltin(b_asset_get_index, g_client, g_client, ScriptVar(object));
    const ScriptVar id = Compiled_CallBuiltin(b_instance_create_layer, g_client, g_client, ScriptVar(x), ScriptVar(y),
                                              s_Instances, index);
    return Instance_FindFirstById(nullptr, nullptr, id.Int());
}

bool StartGame()
{
    // The last argument 0 keeps a value already set in the environment, so a run can choose its
    // own thread count from outside.
    setenv("LP_NUM_THREADS", "0", 0);
    if (!BenchGame_EnterWorld("bench_game_props",
                              BenchGame_ResChar({.x = 2, .y = 2, .id = "p1", .canChangeName = false}),
                              R"({"Type":"World","entities":[]})", &g_client, nullptr))
        return false;
    // The global holds the player's instance id, not a pointer. The anchor passes the pointer to
    // Instance_BoxDistance, so a missing player ends the start here.
    g_player = Instance_FindFirstById(nullptr, nullptr, Compiled_GetGlobal(v_playerIns).Int());
    if (!g_player) return false;
    size_t kinds = 0;
    const TriggerKind* table = Interactable_Kinds(&kinds);
    // The triggers stand in a grid of 50 columns, 32 apart, and take the table's kinds in turn.
    // For k = 73 the column is 23 and the row 1, which gives x = 1136 and y = 432. The last of the
    // 40 rows is at y = 1648.
    for (int k = 0; k < kTriggers; ++k) {
        CInstance* t = Make(table[size_t(k) % kinds].object, 400 + (k % 50) * 32, 400 + (k / 50) * 32);
        if (!t) return false;
        g_triggers.push_back(t);
    }
    // The signs start at y = 2000, below the last trigger row, in 10 rows of 20. Each tenth one is
    // an objTextVip, which makes 20 of them against 180 objTextLevel2.
    for (int k = 0; k < kSigns; ++k) {
        CInstance* s = Make(k % 10 == 0 ? "objTextVip" : "objTextLevel2", 400 + (k % 20) * 40, 2000 + (k / 20) * 40);
        if (!s) return false;
        g_signs.push_back(s);
    }
    // A pending room change would take the run out of the room that these instances were just made
    // in, so it counts as a failed start.
    return Run_PendingRoom() == kRoomNothingPending;
}

bool Started()
{
    // The static runs StartGame once, for whichever benchmark asks first, so a filtered run still
    // gets its game. A failure is kept too, and every later benchmark then skips with an error.
    static const bool started = StartGame();
    return started;
}

void Sweep()
{
    // instance_destroy with an object index takes every instance of that object, so neither sign
    // benchmark has to remember the ids it made. Destroying comes first because the calls after it
    // clear away what it leaves behind.
    for (double object : {kObjTextVisual, kObjEffect})
        Compiled_CallBuiltin(b_instance_destroy, g_client, g_client, ScriptVar(object));
    Room_RemoveDestroyedInstances();
    Run_CollectGarbage();
    Run_TrimDeferredDeletes(kSpareMicros);
}

void BM_TriggersStep(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its triggers");
    for (auto _ : state) {
        RValue result = RValue_Undefined();
        for (CInstance* t : g_triggers) dvl_Object_objInteractable_Step_0(t, t, result, 0, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kTriggers);
}
BENCHMARK(BM_TriggersStep)->Unit(benchmark::kMicrosecond);

void BM_TriggersBareLoop(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its triggers");
    for (auto _ : state) {
        // The count gives the comparisons a result, and DoNotOptimize keeps the compiler from
        // dropping the loop.
        int near = 0;
        for (CInstance* t : g_triggers) near += Instance_BoxDistance(g_player, t) <= 16.0f ? 1 : 0;
        benchmark::DoNotOptimize(near);
    }
    state.SetItemsProcessed(state.iterations() * kTriggers);
}
BENCHMARK(BM_TriggersBareLoop)->Unit(benchmark::kMicrosecond);

void BM_SignsStepAndAlarm(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its signs");
    for (auto _ : state) {
        RValue result = RValue_Undefined();
        // Alarm 0 is called straight after the Step, without waiting for a countdown, so each
        // iteration covers both events of each sign.
        for (CInstance* s : g_signs) {
            dvl_Object_objSign_Step_0(s, s, result, 0, nullptr);
            dvl_Object_objSign_Alarm_0(s, s, result, 0, nullptr);
        }
        state.PauseTiming();
        Sweep();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSigns);
}
BENCHMARK(BM_SignsStepAndAlarm)->Unit(benchmark::kMicrosecond);

void BM_SignsDirectCreation(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its signs");
    struct Made {
        CInstance* self;
        ScriptVar x, y, lx, ly, text;
    };
    // Positions and texts are read and converted before the timed loop, which leaves the creation
    // calls and the text set to be measured. The caption stands 8 right of and 8 below its sign.
    std::vector<Made> made;
    for (CInstance* s : g_signs) {
        const double x = Compiled_GetMember(s, v_x).Real(), y = Compiled_GetMember(s, v_y).Real();
        made.push_back({s, ScriptVar(x), ScriptVar(y), ScriptVar(x + 8), ScriptVar(y + 8), Compiled_GetMember(s, v_text)});
    }
    const ScriptVar label(kObjTextVisual), effect(kObjEffect);
    for (auto _ : state) {
        for (const Made& m : made) {
            const ScriptVar l = Compiled_CallBuiltin(b_instance_create_layer, m.self, m.self, m.lx, m.ly, s_Instances, label);
            Compiled_SetMember(l, v_text, m.text);
            // The last argument carries the effect's starting variables. It is built again for
            // each sign inside the timing, so its cost counts towards the anchor.
            Compiled_CallBuiltin(b_instance_create_layer, m.self, m.self, m.x, m.y, s_Instances, effect,
                                 scrClient_SpriteCreation(ScriptVar(kSprSignEffect)));
        }
        // Each iteration makes 400 instances here, a caption and an effect per sign. Without the
        // sweep they would pile up, and later iterations would run in an ever fuller room.
        state.PauseTiming();
        Sweep();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSigns);
}
BENCHMARK(BM_SignsDirectCreation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
