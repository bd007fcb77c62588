// The set-up of a benchmark that runs a game it writes itself: the file
// written to the temporary folder, the runner's services started as the
// runner starts them (the allocator's pools, the hooks between the layers,
// the builtin variables, the interpreter), the game loaded and its first
// room started.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "GameData_Builder.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "debug/VM_Exec.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Variables.h"

// False (with a line on stderr naming `name`) when the game cannot be
// written or does not load.
inline bool BenchGame_StartWritten(const GameDataBuilder& game, const char* name)
{
    const std::string path = (std::filesystem::temp_directory_path() / (std::string(name) + ".win")).string();
    std::string error;
    if (!game.Write(path, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return false;
    }
    MemoryManager::Init();
    ParseCommandLine(nullptr);
    Run_InstallHooks();
    GameFile_SetBuiltinRegistrar(nullptr);
    Variable_BuiltIn_Init();
    Instance_InstallHooks();
    VM_Install();
    if (!RunnerLoadGame(path.c_str()) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    Run_Flags().running = true;
    Run_StartGame();
    return true;
}
