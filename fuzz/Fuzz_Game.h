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

#include "Game_Start.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"

// name names the written file and the error line; adjust (when given) runs
// once the builtins are registered, before the code's names are bound.
inline bool FuzzGame_Start(const char* name, void (*adjust)() = nullptr)
{
    Run_InstallHooks();
    ParseCommandLine((std::string(name) + " -ext").c_str());
    Error_State().showDialogs = false;
    GameStart_RegisterBuiltins();
    if (adjust) adjust();
    const std::string path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name + ".win";
    std::string error;
    if (!GameStart_Load(RUNNER_GAME_FOLDER, path, nullptr, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return false;
    }
    if (!Run_StartGame()) return false;
    Run_Update();
    Run_HandleRoomChange();
    return true;
}
