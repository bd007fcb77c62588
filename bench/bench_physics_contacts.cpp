// The contacts' cost: 300 boxes resting in a packed pile on a floor (many
// touching pairs, kept awake), one runner frame (CPhysicsWorld::Update with
// its contact listener filling the contact stack and the dispatch running
// both instances' empty Collision events of every record) against the same
// b2World stepped by the library alone once by 1/60 s with an empty
// listener, in turn. Goal: the runner's frame at most 1.3 times the bare
// step.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "GameData_Builder.h"
#include "GameData_Sprites.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "physics/Physics_World.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"

namespace {

constexpr int kBoxes = 300;
constexpr int kColumns = 30;

class EmptyListener final : public b2ContactListener {
};

bool StartGame()
{
    MemoryManager::Init();
    ParseCommandLine(nullptr);
    Run_InstallHooks();
    Variable_BuiltIn_Init();
    InitDVLFunctions();
    GameDataBuilder game;
    const SCodeLink& link = Compiled_LinkRecord();
    for (uint32_t i = 0; i < link.codeEntryCount; ++i) game.codeNames.emplace_back(link.compiledScripts[i].name);
    GameDataSprite sprite;
    sprite.name = "spr_box";
    sprite.width = sprite.height = 16;
    game.sprites.push_back(sprite);
    GameDataObject box{.name = "obj_box", .sprite = 0};
    box.physics = {.enabled = true, .shape = 1, .density = 1, .vertices = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}}};
    // Boxes meet boxes and the floor.
    box.events = {{4, 0, "dvl_Object_obj_box_Collision_5"}, {4, 1, "dvl_Object_obj_box_Collision_6"}};
    game.objects.push_back(box);
    GameDataObject floor{.name = "obj_ground", .sprite = 0};
    floor.physics = {.enabled = true, .shape = 1, .density = 0, .vertices = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}}};
    game.objects.push_back(floor);
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_boxes";
    room.width = 1280;
    room.height = 1400;
    room.speed = 60;
    room.physics = true;
    room.gravityY = 10;
    room.pixelsToMetres = 0.1f;
    room.instances.push_back({.x = 640, .y = 1380, .object = "obj_ground", .scaleX = 80});
    for (int i = 0; i < kBoxes; ++i)
        room.instances.push_back(
            {.x = 70 + 17 * (i % kColumns), .y = 1364 - 17 * (i / kColumns), .object = "obj_box"});
    const std::string path = (std::filesystem::temp_directory_path() / "bench_physics_contacts.win").string();
    std::string error;
    if (!game.Write(path, &error)) {
        std::fprintf(stderr, "bench_physics_contacts: %s\n", error.c_str());
        return false;
    }
    Compiled_HandOver();
    Instance_InstallHooks();
    if (!RunnerLoadGame(path.c_str()) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    Run_Flags().running = true;
    Run_StartGame();
    CPhysicsWorld* world = Room_Current() ? Room_Current()->physicsWorld : nullptr;
    if (!world || world->World()->GetBodyCount() != kBoxes + 1) return false;
    // Resting, but never asleep: every touching pair is solved and
    // reported each step.
    world->World()->SetAllowSleeping(false);
    for (int frame = 0; frame < 120; ++frame) world->Update(60, false, Room_Current());
    return true;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

void BM_ContactsRunnerVsBare(benchmark::State& state)
{
    if (!Started()) {
        state.SkipWithError("the game did not start");
        return;
    }
    CPhysicsWorld* runner = Room_Current()->physicsWorld;
    b2World* world = runner->World();
    EmptyListener empty;
    using Clock = std::chrono::steady_clock;
    double runnerSeconds = 0, bareSeconds = 0;
    int64_t records = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        runner->Update(60, false, Room_Current());
        const Clock::time_point t1 = Clock::now();
        world->SetContactListener(&empty);
        const Clock::time_point t2 = Clock::now();
        world->Step(1.0f / 60, 10, 10);
        world->ClearForces();
        const Clock::time_point t3 = Clock::now();
        world->SetContactListener(runner->Listener());
        records += world->GetContactCount();
        runnerSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0 + t3 - t2).count());
    }
    state.counters["runner_us"] = runnerSeconds * 1e6 / double(state.iterations());
    state.counters["bare_us"] = bareSeconds * 1e6 / double(state.iterations());
    state.counters["contacts"] = double(records) / double(state.iterations());
    state.counters["ratio"] = bareSeconds > 0 ? runnerSeconds / bareSeconds : 0;
}

}  // namespace

BENCHMARK(BM_ContactsRunnerVsBare)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(600);

BENCHMARK_MAIN();
