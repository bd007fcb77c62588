// The physics world's frame against the bare library step on the same
// world: 500 boxes in twenty stacks on a floor, in a room of the runner (one
// frame: CPhysicsWorld::Update at 60 steps and frames a second, the copy
// back to the 500 instances included), and the same bodies rebuilt in a
// bare b2World stepped once by 1/60 s. Both start from the stacks settled
// for two seconds. Goal: the runner's frame at most 1.15 times the bare
// step.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cstdio>
#include <filesystem>
#include <memory>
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

constexpr int kBoxes = 500;
constexpr int kStacks = 20;

std::unique_ptr<b2World> g_bare;

// The same bodies and fixtures in a world of the library alone.
void CopyToBareWorld(b2World* from)
{
    g_bare = std::make_unique<b2World>(from->GetGravity());
    for (b2Body* body = from->GetBodyList(); body; body = body->GetNext()) {
        b2BodyDef def;
        def.type = body->GetType();
        def.position = body->GetPosition();
        def.angle = body->GetAngle();
        def.linearVelocity = body->GetLinearVelocity();
        def.angularVelocity = body->GetAngularVelocity();
        def.linearDamping = body->GetLinearDamping();
        def.angularDamping = body->GetAngularDamping();
        def.awake = body->IsAwake();
        b2Body* copy = g_bare->CreateBody(&def);
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            b2FixtureDef fixture;
            fixture.shape = f->GetShape();
            fixture.density = f->GetDensity();
            fixture.friction = f->GetFriction();
            fixture.restitution = f->GetRestitution();
            copy->CreateFixture(&fixture);
        }
    }
}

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
            {.x = 70 + 60 * (i % kStacks), .y = 1364 - 17 * (i / kStacks), .object = "obj_box"});
    const std::string path = (std::filesystem::temp_directory_path() / "bench_physics_world.win").string();
    std::string error;
    if (!game.Write(path, &error)) {
        std::fprintf(stderr, "bench_physics_world: %s\n", error.c_str());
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
    for (int frame = 0; frame < 120; ++frame) world->Update(60, false, Room_Current());
    CopyToBareWorld(world->World());
    return true;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

void BM_RunnerWorldUpdate(benchmark::State& state)
{
    if (!Started()) {
        state.SkipWithError("the game did not start");
        return;
    }
    CPhysicsWorld* world = Room_Current()->physicsWorld;
    for (auto _ : state) world->Update(60, false, Room_Current());
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

void BM_BareLibraryStep(benchmark::State& state)
{
    if (!Started()) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto _ : state) {
        g_bare->Step(1.0f / 60, 10, 10);
        g_bare->ClearForces();
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

}  // namespace

BENCHMARK(BM_BareLibraryStep)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RunnerWorldUpdate)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

BENCHMARK_MAIN();
