// Layers: finding an element by id among 100,000 (the room's element map,
// against std::unordered_map holding the same ids, looked up in the same
// shuffled order), and 10,000 instances created and destroyed in one step
// on layers by depth, against the same in a game of major version 1 where
// instances stand on no layer. The second also counts what the layer code
// allocates once its pools have grown (the counter must stay at 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Bench_WrittenGame.h"
#include "GameData_Builder.h"
#include "data/Game_File.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Commands.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Variables.h"

namespace {

constexpr int kElements = 100000;
constexpr int kInstances = 10000;

struct Elements {
    CRoom room;
    std::unordered_map<int32_t, CLayerElement*> map;
    std::vector<int32_t> order;

    Elements()
    {
        CLayer* layer = CLayerManager::AddLayer(&room, 0, "Sprites");
        map.reserve(kElements);
        for (int i = 0; i < kElements; ++i) {
            CLayerElement* e = CLayerManager::NewElement(LAYER_ELEMENT_SPRITE);
            CLayerManager::AddElementToLayer(&room, layer, e, false);
            map.emplace(e->id, e);
            order.push_back(e->id);
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(2026));
    }
};

Elements& TheElements()
{
    static Elements elements;
    return elements;
}

void BM_GetElementFromID(benchmark::State& state)
{
    Elements& e = TheElements();
    for (auto _ : state)
        for (int32_t id : e.order) benchmark::DoNotOptimize(CLayerManager::GetElementFromID(&e.room, id));
    state.SetItemsProcessed(int64_t(state.iterations()) * kElements);
}
BENCHMARK(BM_GetElementFromID)->Unit(benchmark::kMicrosecond);

void BM_UnorderedMapFind(benchmark::State& state)
{
    Elements& e = TheElements();
    for (auto _ : state)
        for (int32_t id : e.order) {
            auto it = e.map.find(id);
            benchmark::DoNotOptimize(it == e.map.end() ? nullptr : it->second);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kElements);
}
BENCHMARK(BM_UnorderedMapFind)->Unit(benchmark::kMicrosecond);

bool StartGame()
{
    GameDataBuilder game;
    GameDataObject object;
    object.name = "obj_bench";
    game.objects.push_back(object);
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_bench";
    GameDataLayer& layer = room.layers.emplace_back();
    layer.name = "Instances";
    layer.id = 1;
    layer.kind = 2;
    layer.depth = 0;
    return BenchGame_StartWritten(game, "bench_layers") && Room_Current() != nullptr;
}

// One step: 10,000 instances over eight depths (so eight dynamic layers
// come and go), all destroyed, the room freeing them after the phase.
void CreateAndDestroy(benchmark::State& state, bool onLayers)
{
    static const bool started = StartGame();
    if (!started) {
        state.SkipWithError("the game did not start");
        return;
    }
    const bool saved = g_GameFile.version2;
    g_GameFile.version2 = onLayers;
    CRoom* room = Room_Current();
    std::vector<CInstance*> made;
    made.reserve(kInstances);
    auto step = [&] {
        made.clear();
        for (int i = 0; i < kInstances; ++i) made.push_back(Instance_CreateAtDepth(0, float(i), 0, i % 8, nullptr));
        for (CInstance* i : made) Instance_Destroy(i);
        room->RemoveDestroyedInstances(false);
    };
    step();  // the pools and maps grow here
    const int64_t allocations = Layer_PoolAllocations();
    const int32_t capacity = room->ElementMap().capacity + room->InstanceMap().capacity + room->layerMap.capacity;
    for (auto _ : state) step();
    state.counters["layer_allocations"] = double(Layer_PoolAllocations() - allocations);
    state.counters["map_growths"] =
        double(room->ElementMap().capacity + room->InstanceMap().capacity + room->layerMap.capacity != capacity);
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
    g_GameFile.version2 = saved;
}

void BM_CreateDestroyOnLayers(benchmark::State& state) { CreateAndDestroy(state, true); }
BENCHMARK(BM_CreateDestroyOnLayers)->Unit(benchmark::kMillisecond);

void BM_CreateDestroyWithoutLayers(benchmark::State& state) { CreateAndDestroy(state, false); }
BENCHMARK(BM_CreateDestroyWithoutLayers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
