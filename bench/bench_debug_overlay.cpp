// The debug overlay's cost on a drawn frame of the demo (1280 x 720 under
// SDL_VIDEODRIVER=offscreen): each iteration draws one frame with the
// overlay off, then one with the overlay showing its menu bar, the frame
// statistics (history lines stacked) and the console window holding 400
// lines. "ratio" is the overlay frame's time over the plain frame's (sums
// over all iterations). Goal: at most 1.3. Room changes the demo asks for
// are dropped, so every frame draws its first room.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "Game_Start.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "debug/Debug_OverlayHost.h"
#include "debug/Debug_OverlayWindows.h"
#include "draw/Debug_OverlayPass.h"
#include "draw/Draw_Frame.h"
#include "draw/GR_Draw.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Debug_Overlay.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/IO_Main.h"
#include "particle/EmbeddedImages.h"
#include "particle/Particle_System.h"
#include "platform/Platform_Window.h"
#include "room/Room_Builtins.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/Internal_Builtins.h"
#include "sprite/TextureLoadManager.h"

namespace {

bool StartDemo()
{
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    MemoryManager::Init();
    ParseCommandLine(nullptr);
    Run_InstallHooks();
    PlatformWindowDesc desc;
    desc.width = 1280;
    desc.height = 720;
    if (!Platform_WindowCreate(desc) || !Graphics_Init(1280, 720, 0)) return false;
    GR_Draw_Init();
    DebugOverlay_Install();
    DebugOverlay_Init();
    EmbeddedImages_Register(EmbeddedImageTable);
    Particle_InitShapes();
    GameStart_RegisterBuiltins();
    Compiled_HandOver();
    if (!RunnerLoadGame(RUNNER_DEMO_DATA) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    Run_Flags().running = true;
    Run_StartGame();
    return !Run_HandleRoomChange();
}

void Frame()
{
    IO_Update();
    Graphics_StartFrame();
    Run_Update();
    Run_PendingRoom() = kRoomNothingPending;
    Draw_Frame();
    Graphics_EndFrame(true);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_DemoFrameWithOverlayVsWithout(benchmark::State& state)
{
    static const bool started = StartDemo();
    if (!started) {
        state.SkipWithError("the demo did not start");
        return;
    }
    for (int i = 0; i < 400; ++i) DebugConsole.Output("console line %d of the benchmark's log\n", i);
    DebugFpsWindow* fps = DebugOverlay_FpsWindow();
    fps->stacked = true;
    const uint32_t shown = kOverlayOn | kOverlayFrameStats;
    // Past the frame-statistics window's skipped draws, its history full.
    DebugOverlay_SetFlags(shown);
    DebugOverlay_LogWindow()->open = true;
    for (int i = 0; i < 20; ++i) Frame();
    using Clock = std::chrono::steady_clock;
    double with = 0, without = 0;
    for (auto _ : state) {
        DebugOverlay_SetFlags(0);
        const Clock::time_point t0 = Clock::now();
        Frame();
        const Clock::time_point t1 = Clock::now();
        DebugOverlay_SetFlags(shown);
        Frame();
        const Clock::time_point t2 = Clock::now();
        without += Seconds(t1 - t0);
        with += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    const double n = double(state.iterations());
    state.counters["overlay_us"] = n > 0 ? with / n * 1e6 : 0;
    state.counters["plain_us"] = n > 0 ? without / n * 1e6 : 0;
    state.counters["ratio"] = without > 0 ? with / without : 0;
}
BENCHMARK(BM_DemoFrameWithOverlayVsWithout)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
