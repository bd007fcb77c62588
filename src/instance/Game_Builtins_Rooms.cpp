// Room order queries, game_change, game_save and game_load, sleep, the
// scheduler resolution and the legacy room transitions.
#include "file/File_Name.h"
#include "file/Game_SaveState.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/Game_Builtins.h"
#include "instance/Game_Process.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Commands.h"
#include "room/Room_Order.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/Builtin_NotSupported.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

namespace {

void F_RoomNext(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const int32_t room = VXGI32(args, 0);
    Builtin_ResultReal(result, Room_Exists(room) ? Room_Next(room) : -1);
}

void F_RoomPrevious(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const int32_t room = VXGI32(args, 0);
    Builtin_ResultReal(result, Room_Exists(room) ? Room_Previous(room) : -1);
}

// A save-state file of the save area; the load runs at the start of the
// next step.
void F_GameSave(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (const char* name = File_NameArg(args, 0, "game_save")) Game_SaveToFile(name);
}
void F_GameLoad(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (args[0].Kind() == VALUE_STRING && !RValue_StringText(&args[0])) {
        Game_LoadFromFile(nullptr);
        return;
    }
    if (const char* name = File_NameArg(args, 0, "game_load")) Game_LoadFromFile(name);
}

// Neither has a result: what the save-state code answers stays with it.
void F_GameSaveBuffer(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Game_SaveToBufferIndex(VXGI32(args, 0));
}
void F_GameLoadBuffer(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Game_LoadFromBufferIndex(VXGI32(args, 0));
}

// A new process of the running game with the launch parameters as its
// arguments (never through a shell), then the game ends as game_end ends
// it.
void F_GameChange(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* directory = VXGS(args, 0);
    const char* parameters = VXGS(args, 1);
    if (!Process_Launch("", parameters, directory, false)) return;
    if (Game_EndCodeRunning() || Run_PendingRoom() == kRoomEndGame) return;
    Game_End();
    Game_SetExitCode(Game_EndExitCode());
    MainConsole.Output("###game_end###%d\n", Game_EndExitCode());
}

void F_Sleep(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Microseconds as a 32-bit product, as the wait takes them; the wait
    // itself does nothing for 0 or less and stops at three seconds.
    const int32_t micros = int32_t(uint32_t(VXGI32(args, 0)) * 1000u);
    Timing_Wait(micros, false);
}

void F_SchedulerResolutionSet(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    SetSchedulerResolution(VXGI32(args, 0));
}

void F_SchedulerResolutionGet(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    Builtin_ResultReal(result, Timing_GetSchedulerResolution());
}

}  // namespace

void Game_RoomsBuiltins(GameBuiltinBodies& out)
{
    out["room_previous"] = F_RoomPrevious;
    out["room_next"] = F_RoomNext;
    out["game_change"] = F_GameChange;
    out["game_save"] = F_GameSave;
    out["game_load"] = F_GameLoad;
    out["game_save_buffer"] = F_GameSaveBuffer;
    out["game_load_buffer"] = F_GameLoadBuffer;
    // Room transitions of the old drawing model do not exist.
    out["transition_define"] = Builtin_NotSupported_MinusOne;
    out["transition_exists"] = Builtin_NotSupported_MinusOne;
    out["sleep"] = F_Sleep;
    out["scheduler_resolution_set"] = F_SchedulerResolutionSet;
    out["scheduler_resolution_get"] = F_SchedulerResolutionGet;
}
