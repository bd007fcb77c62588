// A Deltas message of 200 `move` events over 500 registered monsters, on
// the game's own data file with the character in its world room: the
// message goes through the session object's receive path and the
// dispatcher as the engine hands it out (a data event: its map and buffer
// posted, the asynchronous pass run), against json_parse of the same bytes
// alone. Each event looks its entity up in the registry and queues a step
// (the queue's cap keeps it bounded however long the run). Goal: at most 2
// times the anchor; the figure is the ratio of the pair, with microseconds
// per event as a counter.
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
#include "graphics/Graphics_Builtins.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/IO_Main.h"
#include "room/Room_Builtins.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/IBuffer.h"
#include "script/Internal_Builtins.h"
#include "script/Script_Exception.h"
#include "sprite/TextureLoadManager.h"

RValue& dvl_Script_scrClientJson(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr int kEntities = 500;
constexpr int kEvents = 200;
constexpr int32_t kObjClient = 138;
constexpr int32_t kNetworkingEvent = 68;

CompiledBuiltin b_json_parse{"json_parse"};
CompiledBuiltin b_instance_number{"instance_number"};

CInstance* g_client = nullptr;

void Dispatch(const std::string& text)
{
    const ScriptVar msg = Compiled_CallBuiltin(b_json_parse, g_client, g_client, ScriptVar(text.c_str()));
    Compiled_CallScript(dvl_Script_scrClientJson, g_client, g_client, msg);
}

bool StartGame()
{
    // The extension library is not loaded (-ext).
    if (!BenchGame_Start("bench_world_deltas", "bench_world_deltas -ext", false)) return false;
    Run_Update();
    Run_HandleRoomChange();
    g_client = Instance_FindFirstById(nullptr, nullptr, kObjClient);
    if (!g_client) return false;
    // The character in world 3, and 500 monsters around it.
    Dispatch(R"({"Type":"ResChar","character":{"type":1,"entityId":1,"worldInd":3,"x":30,"y":30},)"
             R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":{},"spells":[],"items":[],)"
             R"("maxAtrDefense":1,"movementFactor":1,"timezone":0})");
    std::string world = R"({"Type":"World","entities":[)";
    for (int e = 0; e < kEntities; ++e)
        world += (e ? "," : "") + std::string(R"({"type":5,"entityId":)") + std::to_string(1000 + e) +
                 R"(,"worldInd":3,"x":)" + std::to_string(e % 60) + R"(,"y":)" + std::to_string(e / 60) +
                 R"(,"name":"Rat","hp":20})";
    Dispatch(world + "]}");
    Run_HandleRoomChange();
    return Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(kObjMonster)).Int() == kEntities;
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
    HandleAsync();
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
    state.counters["us_per_event"] = benchmark::Counter(double(state.iterations()) * kEvents * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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

}  // namespace

BENCHMARK_MAIN();
