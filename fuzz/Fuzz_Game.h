// The game fuzz targets' start: the game's own data file (data/game's
// manifest with the art the build drew, RUNNER_GAME_FOLDER) written with the
// compiled code's names, loaded and started as the runner starts it, runtime
// errors raised as script exceptions, and its first room entered (the login
// room, where the session object lives on).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GameData_Builder.h"
#include "GameData_Manifest.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "file/LoadSave.h"
#include "graphics/Graphics_Builtins.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/IO_Main.h"
#include "room/Room_Builtins.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/Internal_Builtins.h"
#include "script/Script_Exception.h"
#include "sprite/TextureLoadManager.h"

// name names the written file and the error line; adjust (when given) runs
// once the builtins are registered, before the code's names are bound.
inline bool FuzzGame_Start(const char* name, void (*adjust)() = nullptr)
{
    Run_InstallHooks();
    ParseCommandLine((std::string(name) + " -ext").c_str());
    Error_State().showDialogs = false;
    Variable_BuiltIn_Init();
    Instance_InstallHooks();
    InitDVLFunctions();
    Camera_RegisterBuiltins();
    Matrix_RegisterBuiltins();
    Function_Internal_Init();
    TextureLoadManager_Create();
    IO_Init();
    IO_Update();
    if (adjust) adjust();
    Compiled_HandOver();
    const SCodeLink& link = Compiled_LinkRecord();
    GameDataBuilder game;
    for (uint32_t i = 0; i < link.codeEntryCount; ++i) game.codeNames.emplace_back(link.compiledScripts[i].name);
    std::string error;
    if (!GameData_ReadManifest(RUNNER_GAME_FOLDER, &game, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return false;
    }
    const std::string path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name + ".win";
    if (!game.Write(path, &error)) return false;
    LoadSave_RecordGameFile(path.c_str());
    if (!RunnerLoadGame(path.c_str()) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    // As the runner does: runtime errors become script exceptions.
    ScriptException_InstallErrorHooks();
    Run_Flags().running = true;
    if (!Run_StartGame()) return false;
    Run_Update();
    Run_HandleRoomChange();
    return true;
}
