// The once-per-process record of the game data file's folder (see
// Working_Directory.h).
#include "script/Working_Directory.h"

#include <cstring>
#include <string>

#include "host/Console.h"

namespace {

// Keeps one folder string with a flag beside it, because an empty folder is a valid recording and
// cannot stand for "none yet".
struct WorkingDirectory {
    std::string folder;
    bool recorded = false;
};

WorkingDirectory& State()
{
    static WorkingDirectory state;
    return state;
}

}  // namespace

void WorkingDirectory_Init(const char* gameFilePath)
{
    WorkingDirectory& state = State();
    if (state.recorded) return;
    const char* path = gameFilePath ? gameFilePath : "";
    // A '/' anywhere wins over a later '\\'. The + 1 below keeps the separator, so
    // "/games/demo/data.win" gives "/games/demo/".
    const char* separator = std::strrchr(path, '/');
    if (!separator) separator = std::strrchr(path, '\\');
    state.folder = separator ? std::string(path, size_t(separator - path) + 1) : std::string();
    state.recorded = true;
    const std::string rule(73, '#');
    MainConsole.Output("%s\n", rule.c_str());
    MainConsole.Output("####!!!!$$$$$$ pwd - %s\n", state.folder.c_str());
    MainConsole.Output("%s\n", rule.c_str());
}

// The pointer is into the stored string, so it must not be kept across WorkingDirectory_Reset.
const char* WorkingDirectory_Get() { return State().recorded ? State().folder.c_str() : nullptr; }

void WorkingDirectory_Reset() { State() = WorkingDirectory{}; }
