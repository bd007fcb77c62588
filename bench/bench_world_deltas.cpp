// A Deltas message of 200 `move` events over 500 registered monsters, on
// the game's own data file with the character in its world room: the
// message goes through the session object's receive path and the
// dispatcher as the engine hands it out (a data event: its map and buffer
// posted, the asynchronous pass run), against json_parse of the same bytes
// alone. Each event looks its entity up in the registry and queues a step
// (the queue's cap keeps it bounded however long the run). Goal: at most 2
// times the anchor; the figure is the ratio of the pair, with microseconds
// per event as a counter.
//
// The same for a fight: a mix of 50 events (moves, hits plain, critical,
// of a kind and on mana, heals, effects and projectiles) over the 500
// monsters, against json_parse of its bytes; and each kind alone, 50 of it
// in a message, for microseconds per event by kind. The feedback a message
// makes (numbers, blood, effects, projectiles) is removed between messages
// outside the timing, the step's feedback count restarts and the frame's
// collection runs, as a frame would end; the goal is again at most 2 times
// the anchor for the mix. The objects the collector keeps at the end are
// reported: they stay bounded however long the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Bench_Game.h"
#include "GameData_Manifest.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "file/LoadSave.h"
#include "foundation/World.h"
#include "session/scrClient/scrClient_Events.h"
#include "graphics/Graphics_Builtins.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/IO_Main.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/IBuffer.h"
#include "script/Internal_Builtins.h"
#include "script/Object_Table.h"
#include "script/Script_Exception.h"
#include "sprite/TextureLoadManager.h"


namespace {

constexpr int kEntities = 500;
constexpr int kEvents = 200;
constexpr int32_t kNetworkingEvent = 68;
// A frame's spare time for the pools: a few milliseconds of a 60 Hz frame.
constexpr int64_t kSpareMicros = 4000;

CompiledBuiltin b_json_parse{"json_parse"};
CompiledBuiltin b_instance_number{"instance_number"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};

CInstance* g_client = nullptr;


bool StartGame()
{
    // The character in world 3, and 500 monsters around it.
    std::string world = R"({"Type":"World","entities":[)";
    for (int e = 0; e < kEntities; ++e)
        world += (e ? "," : "") + std::string(R"({"type":5,"entityId":)") + std::to_string(1000 + e) +
                 R"(,"worldInd":3,"x":)" + std::to_string(e % 60) + R"(,"y":)" + std::to_string(e / 60) +
                 R"(,"name":"Rat","hp":20})";
    // The extension library is not loaded (-ext). Nothing pending: a room
    // change or restart would stop every event.
    return BenchGame_EnterWorld("bench_world_deltas", BenchGame_BareResChar(30, 30, false), world + "]}", &g_client,
                                nullptr, false) &&
           Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(kObjMonster)).Int() == kEntities;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

// 200 moves, spread over the 500 monsters, stepping back and forth.
const std::string& Message()
{
    static const std::string text = [] {
        std::string t = R"({"Type":"Deltas","deltas":[)";
        for (int e = 0; e < kEvents; ++e)
            t += (e ? "," : "") + std::string(R"({"event":"move","entityId":)") + std::to_string(1000 + (e * 7) % kEntities) +
                 R"(,"face":)" + std::to_string(e % 8) + R"(,"x":)" + (e % 2 ? "1" : "-1") + R"(,"y":0})";
        return t + "]}";
    }();
    return text;
}

void Deliver(const std::string& bytes)
{
    const int32_t map = CreateDsMap(0);
    DsMap_AddRealByIndex(map, "type", 3);
    DsMap_AddRealByIndex(map, "id", 0);
    const int32_t buffer = Buffer_Create(int32_t(bytes.size()), 1, 1);
    std::memcpy(Buffer_Get(buffer)->Data(), bytes.data(), bytes.size());
    DsMap_AddRealByIndex(map, "buffer", buffer);
    DsMap_AddRealByIndex(map, "size", double(bytes.size()));
    Async_PostMapEventWithBuffer(map, buffer, kNetworkingEvent);
    // A frame of its own: the session's frame budget starts again.
    scrClient_BeginFrame(g_client, g_client);
    HandleAsync();
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
    state.counters["us_per_event"] = benchmark::Counter(double(state.iterations()) * kEvents * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["objects_at_end"] = double(GCObjectTable_Get().count);
}

void BM_MovesThroughTheClient(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    for (auto _ : state) Deliver(Message());
    Report(state);
}
BENCHMARK(BM_MovesThroughTheClient)->Unit(benchmark::kMicrosecond);

void BM_MovesJsonParseAlone(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    const ScriptVar text(Message().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(Compiled_CallBuiltin(b_json_parse, nullptr, nullptr, text));
    Report(state);
}
BENCHMARK(BM_MovesJsonParseAlone)->Unit(benchmark::kMicrosecond);

// The fight's events. kind: 0 move, 1 damage, 2 heal, 3 effect,
// 4 projectile; k spreads them over the monsters and varies the hits.
std::string FightEvent(int kind, int k)
{
    const std::string id = std::to_string(1000 + (k * 7) % kEntities);
    const std::string who = R"({"entityId":)" + id;
    switch (kind) {
    case 0: return who + R"(,"event":"move","face":2,"x":)" + (k % 2 ? "1" : "-1") + "}";
    case 1: {
        static const char* const hits[] = {R"(,"damage":7,"buff":false})",
                                           R"(,"damage":19,"buff":false,"critical":true})",
                                           R"(,"damage":12,"buff":false,"subType":3})", R"(,"damage":2,"buff":true})"};
        return who + R"(,"event":"damageEntity")" + hits[k % 4];
    }
    case 2: return who + R"(,"event":"healEntity","heal":20})";
    case 3: return R"({"event":"spawnEffect","target":{"id":)" + id + R"(},"sprite":"spr_fx_hit"})";
    default:
        return who + R"(,"event":"spawnProjectile","target":{"id":1},"sprite":"spr_projectile","worldInd":3,"speed":4})";
    }
}

constexpr int kFightEvents = 50;
constexpr int kKinds = 5;
const char* const kKindNames[kKinds] = {"move", "damage", "heal", "effect", "projectile"};

// Ten in a row: two moves, four hits, two heals, an effect, a projectile.
const std::string& FightMix()
{
    static const std::string text = [] {
        static const int order[] = {0, 1, 1, 2, 0, 1, 3, 1, 4, 2};
        std::string t = R"({"Type":"Deltas","deltas":[)";
        for (int e = 0; e < kFightEvents; ++e) t += (e ? "," : "") + FightEvent(order[e % 10], e);
        return t + "]}";
    }();
    return text;
}

std::string OneKind(int kind)
{
    std::string t = R"({"Type":"Deltas","deltas":[)";
    for (int e = 0; e < kFightEvents; ++e) t += (e ? "," : "") + FightEvent(kind, e);
    return t + "]}";
}

// What a frame would end: the feedback instances go, the step's count
// restarts and the frame's collection runs, with the spare time of a frame
// given to emptying the pools, as the run loop does.
void EndStep()
{
    for (double object : {kObjProjectile, kObjTextDamage, kObjEffect, kObjBloodFloor})
        Compiled_CallBuiltin(b_instance_destroy, g_client, g_client, ScriptVar(object));
    Room_RemoveDestroyedInstances();
    scrClient_FeedbackStepEnd(g_client, g_client);
    Run_CollectGarbage();
    Run_TrimDeferredDeletes(kSpareMicros);
}

void ReportFight(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kFightEvents);
    state.counters["us_per_event"] = benchmark::Counter(double(state.iterations()) * kFightEvents * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["objects_at_end"] = double(GCObjectTable_Get().count);
}

void BM_FightThroughTheClient(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    for (auto _ : state) {
        Deliver(FightMix());
        state.PauseTiming();
        EndStep();
        state.ResumeTiming();
    }
    ReportFight(state);
}
BENCHMARK(BM_FightThroughTheClient)->Unit(benchmark::kMicrosecond);

// The anchor ends its frames as the client's row does, so that what it
// parses is collected and its next parse finds the pools as the client's
// does, rather than carving new chunks for values that pile up.
void BM_FightJsonParseAlone(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    const ScriptVar text(FightMix().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Compiled_CallBuiltin(b_json_parse, nullptr, nullptr, text));
        state.PauseTiming();
        EndStep();
        state.ResumeTiming();
    }
    ReportFight(state);
}
BENCHMARK(BM_FightJsonParseAlone)->Unit(benchmark::kMicrosecond);

// One kind, 50 of it in a message; the argument is the kind.
void BM_KindThroughTheClient(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    const int kind = int(state.range(0));
    const std::string message = OneKind(kind);
    for (auto _ : state) {
        Deliver(message);
        state.PauseTiming();
        EndStep();
        state.ResumeTiming();
    }
    state.SetLabel(kKindNames[kind]);
    ReportFight(state);
}
BENCHMARK(BM_KindThroughTheClient)->DenseRange(0, kKinds - 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
