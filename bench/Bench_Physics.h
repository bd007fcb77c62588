// The physics benchmarks' room: 16-pixel boxes on a static floor in a
// physics room of the runner (scale 0.1, gravity 10, 60 frames a second),
// started from a game file the writer makes, then settled for a number of
// frames. The boxes carry the demo's compiled Collision events, so the
// contacts between boxes and with the floor reach the dispatch.
#pragma once

#include <box2d/box2d.h>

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

struct BenchBoxesRoom {
    const char* name;       // names the game file in the temporary folder
    int boxes = 0;          // in rows of `columns`, from the floor up
    int columns = 1;
    int spacingX = 17;      // pixels between the columns' centres
    bool sleep = true;      // false: the resting boxes never fall asleep
    int settleFrames = 120;
};

// Starts the game once; the current room's world, or none when the game
// did not start.
inline CPhysicsWorld* Bench_StartBoxesRoom(const BenchBoxesRoom& setup)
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
    for (int i = 0; i < setup.boxes; ++i)
        room.instances.push_back({.x = 70 + setup.spacingX * (i % setup.columns),
                                  .y = 1364 - 17 * (i / setup.columns),
                                  .object = "obj_box"});
    const std::string path =
        (std::filesystem::temp_directory_path() / (std::string(setup.name) + ".win")).string();
    std::string error;
    if (!game.Write(path, &error)) {
        std::fprintf(stderr, "%s: %s\n", setup.name, error.c_str());
        return nullptr;
    }
    Compiled_HandOver();
    Instance_InstallHooks();
    if (!RunnerLoadGame(path.c_str()) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return nullptr;
    Run_Flags().running = true;
    Run_StartGame();
    CPhysicsWorld* world = Room_Current() ? Room_Current()->physicsWorld : nullptr;
    if (!world || world->World()->GetBodyCount() != setup.boxes + 1) return nullptr;
    world->World()->SetAllowSleeping(setup.sleep);
    for (int frame = 0; frame < setup.settleFrames; ++frame) world->Update(60, false, Room_Current());
    return world;
}
