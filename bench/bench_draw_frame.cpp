// A whole frame through Draw_Frame for a room of 1,000 sprite instances
// (no Draw events: each draws its sprite), against drawing the same
// instances' sprites straight into the batch; both end the frame the same
// way. Goal: Draw_Frame within 1.3x of the anchor in the main thread's CPU
// time (under llvmpipe the rasteriser's threads also burn CPU, for the
// frame's clears most of all, which the anchor does not do). Run under
// SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Bench_WrittenGame.h"
#include "GameData_Builder.h"
#include "GameData_Sprites.h"
#include "GameData_Textures.h"
#include "data/Game_File.h"
#include "draw/App_Surface.h"
#include "draw/Draw_Frame.h"
#include "draw/Draw_SpriteBuiltins.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Window.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Variables.h"
#include "sprite/Texture_DeviceRenderer.h"

namespace {

constexpr int kInstances = 1000;

bool StartGame()
{
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    PlatformWindowDesc desc;
    desc.width = 320;
    desc.height = 240;
    if (!Platform_WindowCreate(desc)) return false;
    Texture_InstallRenderer();
    if (!Graphics_Init(320, 240, 0)) return false;

    GameDataBuilder game;
    GameDataImage image;
    image.name = "block";
    image.width = image.height = 16;
    image.rgba.assign(16 * 16 * 4, 0xFF);
    game.sprites.push_back(
        GameData_MakeSprite(game.textures, "spr_block", {image}, 8, 8, false, 1024, GameDataPageFormat::PNG, -1));
    GameDataObject object;
    object.name = "obj_block";
    object.sprite = 0;
    game.objects.push_back(object);
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_bench";
    room.width = 320;
    room.height = 240;
    GameDataLayer& layer = room.layers.emplace_back();
    layer.name = "Instances";
    layer.id = 1;
    layer.kind = 2;
    layer.depth = 0;
    for (int i = 0; i < kInstances; ++i) {
        GameDataInstance placed;
        placed.object = "obj_block";
        placed.x = (i * 7) % 320;
        placed.y = (i * 13) % 240;
        room.instances.push_back(placed);
    }
    return BenchGame_StartWritten(game, "bench_draw_frame") && Room_Current() != nullptr;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

void EndFrame()
{
    Graphics_EndDeviceFrame();
    Device_Finish();
}

void BM_DrawFrame(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    // Straight to the back buffer, as the anchor draws.
    AppSurface_Control().enabled = false;
    for (auto _ : state) {
        Graphics_StartFrame();
        Draw_Frame();
        EndFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMicrosecond);

void BM_SpritesDirect(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    std::vector<CInstance*> instances;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next) instances.push_back(i);
    for (auto _ : state) {
        Graphics_StartFrame();
        for (CInstance* i : instances) Draw_InstanceDefault(i);
        Graphics_Flush();
        EndFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_SpritesDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
