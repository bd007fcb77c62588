// The set-up of the benchmarks that run the game's compiled objects: the
// runner's services started as the runner starts them, the game's own data
// file written from its manifest beside this build's art and extension
// library (RUNNER_GAME_FOLDER), loaded and its first room started.
#pragma once

#include <cstdio>
#include <string>

#include "GameData_Builder.h"
#include "GameData_Manifest.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "draw/GR_Draw.h"
#include "file/LoadSave.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Graphics_Device.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/IO_Main.h"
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
#include "script/Script_Exception.h"
#include "sprite/TextureLoadManager.h"

// name names the written game file and the error line; commandLine is the
// runner's (null: none); with window, a 1200 x 756 window and its drawing;
// adjust (when given) changes the game's data before it is written.
inline bool BenchGame_Start(const char* name, const char* commandLine, bool window,
                            void (*adjust)(GameDataBuilder&) = nullptr)
{
    MemoryManager::Init();
    ParseCommandLine(commandLine);
    Run_InstallHooks();
    if (window) {
        PlatformWindowDesc desc;
        desc.width = 1200;
        desc.height = 756;
        if (!Platform_WindowCreate(desc) || !Graphics_Init(1200, 756, 0)) return false;
        GR_Draw_Init();
    }
    Variable_BuiltIn_Init();
    Instance_InstallHooks();
    InitDVLFunctions();
    Camera_RegisterBuiltins();
    Matrix_RegisterBuiltins();
    Function_Internal_Init();
    TextureLoadManager_Create();
    IO_Init();
    IO_Update();
    Compiled_HandOver();
    GameDataBuilder game;
    const SCodeLink& link = Compiled_LinkRecord();
    for (uint32_t i = 0; i < link.codeEntryCount; ++i) game.codeNames.emplace_back(link.compiledScripts[i].name);
    std::string error;
    const std::string path = std::string(RUNNER_GAME_FOLDER) + "/" + name + ".win";
    const bool read = GameData_ReadManifest(RUNNER_GAME_FOLDER, &game, &error);
    if (read && adjust) adjust(game);
    if (!read || !game.Write(path, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return false;
    }
    LoadSave_RecordGameFile(path.c_str());
    if (!RunnerLoadGame(path.c_str()) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    ScriptException_InstallErrorHooks();
    Run_Flags().running = true;
    Run_StartGame();
    return true;
}
