// The services of the other subsystems that start-up, the frame loop, the
// end of a run and shutdown call, gathered in the order the host calls them.
#pragma once
#include <cstdint>
#include <vector>

#include "debug/Debug_Link.h"
#include "debug/VM_Main.h"
#include "draw/Draw_Frame.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "io/IO_Main.h"
#include "io/PauseEvent.h"
#include "particle/Particle_System.h"
#include "particle/TimeSource.h"
#include "sound/Audio_Main.h"
#include "sprite/Skeleton_Errors.h"
#include "sprite/TextureLoadManager.h"

// One group of builtins registered at the header pass; the order fixes the
// builtin table's indices.
struct BuiltinGroup {
    const char* label;
    void (*registrar)();
};
const std::vector<BuiltinGroup>& Builtin_Groups();

// Pre-initialisation, the three stretches of shutdown (assets, then the game
// file and profiler, devices, then the window, script objects) and the reset
// between passes of the entry loop, each service in its place.
void PreInit_Services();
void Shutdown_ReleaseAssets();
void Shutdown_ReleaseDevices();
void Shutdown_ReleaseScriptObjects();
void ResetRun_Services();

// Hands the renderer what the frame loop knows of this frame before it ends
// it (Graphics_EndFrame presents and paces): the game speed, the chosen
// vblank interval (0 for a frame shown now), the timing method, a pending
// display reset and the window's activity.
void Display_EndFrame(bool presentNow, int swapInterval);

// Frame-tick helper over the time sources (those over the room are in
// room/Room_Table.h).
void TimeSources_Advance(int64_t delta);

// The start-up splash ("splash.png" beside the game).
bool Splash_IsAvailable();
void Splash_Show();

// Seconds since 1970 at the start of the run and at the last tick.
void Run_SetStartTimeSeconds(int64_t seconds);
void Run_SetCurrentTimeSeconds(int64_t seconds);
int64_t Run_GetStartTimeSeconds();
int64_t Run_GetCurrentTimeSeconds();
