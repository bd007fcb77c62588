// The other subsystems' services in the order the host calls them.
#include "run/Run_Services.h"

#include <sys/stat.h>

#include <string>

#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "debug/Debug_Link.h"
#include "sound/Audio_Main.h"
#include "sprite/Background_Table.h"
#include "debug/Debug_OverlayHost.h"
#include "draw/Debug_OverlayPass.h"
#include "draw/Debug_Text.h"
#include "draw/Draw_Builtins.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "ds/DS_Table.h"
#include "file/File_Builtins.h"
#include "file/Files.h"
#include "file/Score.h"
#include "file/TempDir.h"
#include "function/Function_Builtins.h"
#include "function/GameData_Release.h"
#include "function/Video_Player.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Effect_Filter.h"
#include "graphics/Effect_Info.h"
#include "graphics/Shader.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexFormat.h"
#include "host/Timing.h"
#include "http/Http_Client.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Instance_Builtins.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "io/Dialog_Queue.h"
#include "io/IO_Builtins.h"
#include "net/Network.h"
#include "net/NetworkManager.h"
#include "particle/EmbeddedImages.h"
#include "particle/Particle_Builtins.h"
#include "path/MPGrid.h"
#include "path/Path_Table.h"
#include "physics/Physics_Main.h"
#include "platform/Platform_Window.h"
#include "rollback/Rollback_Builtins.h"
#include "rollback/Wallpaper_Config.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Asset_Builtins.h"
#include "run/Device_Builtins.h"
#include "run/OS_Queries.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "run/Window.h"
#include "run/Window_Builtins.h"
#include "script/Builtin_Variables.h"
#include "script/GC_Main.h"
#include "script/Variable_Names.h"
#include "sequence/Sequence_Tables.h"
#include "sprite/GR_Texture.h"
#include "sprite/Splash.h"
#include "sprite/Sprite_Table.h"

namespace {

// Both times are plain whole seconds that stay 0 until a caller sets them through the functions at
// the end of the file. No clock is read here, so a getter returns the last value stored, however
// old it is.
int64_t g_startTime = 0;
int64_t g_currentTime = 0;

// Unlike the other groups, this one registers nothing itself: its step in the list is where the
// score file is read. Shutdown_ReleaseAssets writes the file back.
void HighScoreGroup() { Score_ReadFile(); }
void BuffersGroup()
{
    Function_Buffer_Init();
    VertexBuffer_RegisterBuiltins();
}
void ShadersGroup()
{
    Shader_RegisterBuiltins();
    VertexFormat_RegisterBuiltins();
}
// The window's builtins close the drawing and misc groups and open the
// maker-prefixed one.
void GraphicGroup()
{
    Function_Graphics_Init();
    Window_RegisterBuiltins();
}
void MiscGroup()
{
    Function_Misc_Init();
    OS_RegisterBuiltins();
}
void VexaGroup()
{
    Device_RegisterMouseBuiltins();
    Device_RegisterBuiltins();
    Function_Vexa_Init();
    Function_Windows8_Init();
    Layer_RegisterBuiltins();
}
void MultiplayerGroup()
{
    Function_Multiplayer_Init();
    Function_Wallpaper_Init();
}
// Lets "Action.." keep its place in the list with a function that can be called like the rest, so
// a caller needs no null check.
void NothingGroup() {}

}  // namespace

// The order of the entries is the order in which a caller walking the list runs them, so moving
// one moves its registrations too. The list is built on the first call and lives until the process
// exits, so the returned reference stays valid and later calls cost nothing.
const std::vector<BuiltinGroup>& Builtin_Groups()
{
    static const std::vector<BuiltinGroup> groups = {
        {"HighScore..", HighScoreGroup},
        {"Game..", Function_Game_Init},
        {"Math..", Function_Math_Init},
        {"Graphic..", GraphicGroup},
        {"Action..", NothingGroup},
        {"File..", Function_File_Init},
        {"Resource..", Function_Resource_Register},
        {"Interaction..", Function_Interaction_Init},
        {"3D..", Graphics3D_RegisterBuiltins},
        {"Particle..", Function_Particle_Init},
        {"Misc..", MiscGroup},
        {"Time..", Function_Time_Init},
        {"DS..", Function_Data_Structures_Init},
        {"Sound..", Function_Sound_Init},
        {"Physics..", Function_Physics_Init},
        {"Gamepad..", Function_Gamepad_Init},
        {"Buffers..", BuffersGroup},
        {"Networking..", Function_Network_Init},
        {"Shaders..", ShadersGroup},
        {"Vexa..", VexaGroup},
        {"Multiplayer..", MultiplayerGroup},
    };
    return groups;
}

// Runner_Options() is read here for the network debug and physics settings, so the options must be
// filled in before this call. Changing them afterwards does not repeat these two steps.
void PreInit_Services()
{
    Http_Init();
    Run_InstallHooks();
    EmbeddedImages_Register(EmbeddedImageTable);
    IO_ClearKeyStateBlock();
    TempDir_Init();
    GR_Draw_Init();
    DebugOverlay_Install();
    DebugOverlay_Init();
    DebugOverlay_SetAudioDisplay(Audio_DrawDebug);
    Dialog_ResetInputSlots();
    Particle_ResetAll();
    Variable_BuiltIn_Init();
    Instance_InstallHooks();
    // Network_Process is handed over as a callback and does not run at this point.
    Run_SetNetworkPass(Network_Process);
    Network_SetDebug(Runner_Options().networkDebug);
    Path_TableReset();
    Score_Clear();
    Camera_RegisterBuiltins();
    if (Runner_Options().physicsChecksAsErrors) Physics_EnableAssertReports();
}

// Has to run before the two other shutdown steps: the video thread still needs the audio and
// graphics devices, and the time sources still need the collector.
void Shutdown_ReleaseAssets()
{
    // The video thread feeds the audio layer and the draw surface: it stops
    // before either goes.
    Video_Shutdown();
    Dialog_FreePending();
    Http_Shutdown();
    Network_Shutdown();
    NetworkManager_Shutdown();
    AnimCurve_FreeAll();
    // Before the collector's last collection: the sources hand their
    // callbacks and argument copies back to it.
    TimeSource_FreeAll();
    Score_WriteFile();
    Dialog_ResetInputSlots();
    MPGrid_FreeAll();
    Instance_IdMapFreeAll();
    Collision_Free();
    Room_Shutdown();
    ObjectLists_Free();
    Object_FreeAll();
    Particle_Shutdown();
    Physics_Shutdown();
    Sprite_Shutdown();
    VertexBuffers_FreeAll();
    VertexFormat_FreeAll();
    Effects_FreeSurfaces();
    Shader_FreeAll();
    Effects_ClearInfos();
    Background_Shutdown();
    // Fonts free their glyph pages through the texture table.
    GR_Text_Shutdown();
    DebugText_Shutdown();
    DebugOverlay_ReleaseFont();
    Font_Shutdown();
    // Must stay below Font_Shutdown, which still goes through the texture table to free its glyph
    // pages.
    GR_Texture_FreeAll();
    Script_Free();
    Variable_BuiltIn_Free();
    Files_Shutdown();
    Sequence_FreeAll();
    Runner_FreeGameData();
}

// Call this only after Shutdown_ReleaseAssets has stopped the video thread, which uses both audio
// and drawing.
void Shutdown_ReleaseDevices()
{
    Audio_Shutdown();
    Graphics_Idle();
    Graphics_Shutdown();
}

// Expects the time sources to be gone already, so that the callbacks they handed back are covered
// by the collection here. The variable tables go last, after the collection and the second thread
// stop.
void Shutdown_ReleaseScriptObjects()
{
    Buffer_FreeAll();
    GC_StopThread();
    DsAll_Destroy();
    Wallpaper_Shutdown();
    GC_CollectAll();
    GC_StopThread();
    Variable_FreeTables();
}

void ResetRun_Services()
{
    // The collection comes first because the trim below deletes what it freed; in the other order
    // those objects would remain into the next pass.
    GC_CollectAll();
    // Everything the collection freed is deleted before the next pass.
    GC_TrimDeferredDeletes(INT64_MAX);
}

// Presents nothing itself: it only hands over the pacing values, so it must come before
// Graphics_EndFrame, as in Splash_Show. With presentNow set, a swapInterval of 1 becomes 0;
// otherwise it is passed on unchanged.
void Display_EndFrame(bool presentNow, int swapInterval)
{
    const FrameLoopState& loop = Run_FrameState();
    GraphicsPacingInputs inputs;
    // A speed of zero or below falls back to 60, so the pacing code never receives a rate it
    // cannot divide by.
    inputs.gameSpeed = loop.gameSpeed > 0 ? double(loop.gameSpeed) : 60.0;
    inputs.vsyncInterval = presentNow ? 0 : swapInterval;
    inputs.sleepTiming = loop.sleepTimingMethod;
    // True only while the countdown stands at exactly 1; at 2 or at 0 no reset is reported.
    inputs.resetPending = Window_State().frameCountdown == 1;
    inputs.windowActive = Window_State().active;
    // Passed by address, unlike the other inputs, so the receiver sees the window's own flag and
    // not a snapshot of it.
    inputs.firstShow = &Window_State().firstShow;
    Graphics_SetPacingInputs(inputs);
}

// Only roots 0 and 2 move here; root 1 gets no time from this function.
void TimeSources_Advance(int64_t delta)
{
    TimeSource_GetRoot(0)->Advance(delta);
    TimeSource_GetRoot(2)->Advance(delta);
}

bool Splash_IsAvailable()
{
    // The two parts are joined as they are, so the prefix must already end in a path separator.
    std::string path = std::string(GetBundlePrePend()) + "splash.png";
    struct stat st {};
    // The disk is checked on each call. A missing file or a folder named splash.png gives false,
    // while a link to a regular file counts, because stat follows links.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Blocks its caller until all the frames are shown: four half-second waits make the two seconds.
// Without a splash file it returns before touching any graphics state.
void Splash_Show()
{
    if (!Splash_IsAvailable()) return;
    // Five frames over about two seconds (each splash frame after the first
    // waits half a second), on opaque black.
    bool interpolation = Graphics_GetInterpolation();
    // Switches the sampler default on for the splash only; the saved setting is put back after the
    // loop.
    Graphics_InitSamplerDefaults(true);
    int width = 0, height = 0;
    // Measured once, so a window resized during the splash keeps the old size for the remaining
    // frames.
    Platform_WindowGetClientSize(&width, &height);
    for (int frame = 0; frame < 5; ++frame) {
        Graphics_StartFrame();
        Graphics_Clear(0xFF000000u, 1.0f, 1);
        Splash_Draw(frame, width, height);
        Display_EndFrame(true, 0);
        Graphics_EndFrame(true);
        // Handles window messages between frames, so they do not pile up for the whole splash.
        ProcessMessages();
        Graphics_Flush();
    }
    Graphics_InitSamplerDefaults(interpolation);
    // Index -1 lies outside the frames 0 to 4 and is passed with no size, after the last EndFrame:
    // it marks the end of the sequence and is not another picture.
    Splash_Draw(-1, 0, 0);
}

void Run_SetStartTimeSeconds(int64_t seconds) { g_startTime = seconds; }
void Run_SetCurrentTimeSeconds(int64_t seconds) { g_currentTime = seconds; }
int64_t Run_GetStartTimeSeconds() { return g_startTime; }
int64_t Run_GetCurrentTimeSeconds() { return g_currentTime; }
