// The hooks between the layers (see Run_Hooks.h): each lower layer's hook
// gets the upper layer's function, or a small reader of its state.
#include "run/Run_Hooks.h"

#include <cstdint>
#include <string>
#include <vector>

#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "extension/Extension_Settings.h"
#include "host/Error.h"
#include "host/Profiler.h"
#include "instance/Builtin_Variable_Values.h"
#include "instance/CInstance.h"
#include "instance/Event_Names.h"
#include "instance/Instance_Builtins.h"
#include "instance/Object_Load.h"
#include "instance/Object_Names.h"
#include "io/IO_Main.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Builtin_Global_Variables.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Table.h"
#include "script/GameData_View.h"
#include "sound/Audio_Sound.h"
#include "sequence/Sequence_Tables.h"
#include "sprite/Texture_Load.h"

namespace {

// --- What the profiler names.

bool ProfilerVersion2() { return Data_IsVersion2(); }

const char* ProfilerBuiltinName(int index)
{
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int argumentCount = 0;
    Function_Get(index, &name, &function, &argumentCount);
    return name;
}

void ProfilerCodeNames(std::vector<std::string>* names)
{
    for (CCode* code = Code_ListHead(); code; code = code->next) {
        if (code->index < 0) continue;
        if (size_t(code->index) >= names->size()) names->resize(size_t(code->index) + 1);
        (*names)[size_t(code->index)] = code->name ? code->name : "";
    }
}

const char* ProfilerGameFile() { return Runner_GameFile().c_str(); }

// --- What the script runtime reads of the game.

bool InGameImage(const void* address)
{
    const uint8_t* image = g_GameFile.image;
    const auto* p = static_cast<const uint8_t*>(address);
    return image && p >= image && p < image + g_GameFile.size;
}

// --- The frame loop's values that builtin variables below it show.

int64_t StepDelta() { return Run_FrameState().stepDelta; }
int ViewCurrent() { return Run_Globals().viewCurrent; }

// --- What the loader hands up.

// Word 3 of the header is the last instance id the game's rooms use;
// instances made while the game runs take the ids after it.
void TakeHeader(const GameHeader& header) { Instance_IdCounter() = header.firstInstanceId; }

bool GameEndRequested()
{
    const int32_t pending = Run_PendingRoom();
    return pending == kRoomEndGame || pending == kRoomEndAfterError;
}

// --- What game code hands the process host.

void SetExitCode(int code) { Runner_ExitCode() = code; }

}  // namespace

void Run_InstallHooks()
{
    ErrorContext errors;
    errors.objectName = Object_Name;
    errors.roomName = Room_Name;
    errors.timelineName = TimeLine_Name;
    errors.eventName = Event_GetName;
    errors.clearInput = IO_Clear;
    Error_SetContext(errors);

    ProfilerSources profiler;
    profiler.version2 = ProfilerVersion2;
    profiler.builtinCount = Function_Count;
    profiler.builtinName = ProfilerBuiltinName;
    profiler.codeCount = Code_ListCount;
    profiler.codeNames = ProfilerCodeNames;
    profiler.gameFile = ProfilerGameFile;
    profiler.saveFolder = GetSavePrePend;
    Profiler::SetSources(profiler);

    GameDataSource game;
    game.script = Script_Data;
    game.scriptByFunction = Script_FindByFunction;
    game.memberSlotCount = Code_MemberSlotCount;
    game.inImage = InGameImage;
    game.string = GameFile_String;
    GameData_SetSource(game);

    GameFile_SetBuiltinRegistrar(InitDVLFunctions);
    GameFile_SetChunkReader(GameFile_Tag("OBJT"), OBJT_Load);
    GameFile_SetChunkReader(GameFile_Tag("ROOM"), ROOM_Load);
    Texture_RegisterChunkReaders();
    Audio_RegisterChunkReaders();
    GameFile_SetHeaderReader(TakeHeader);
    Script_SetGameEndCheck(GameEndRequested);

    Variable_BuiltIn_SetRegistrars(Variable_BuiltIn_InitInstance, Variable_BuiltIn_InitGlobals);
    BuiltinVarFrameSource frame;
    frame.stepDelta = StepDelta;
    frame.viewCurrent = ViewCurrent;
    BuiltinVar_SetFrameSource(frame);

    Game_SetExitCodeHook(SetExitCode);

    ExtensionSettings& extensions = Extension_Settings();
    extensions.saveFolder = GetSavePrePend;
    extensions.bundleFolder = GetBundlePrePend;
}
