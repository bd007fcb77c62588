// Starting processes for game_change (see Game_Process.h).
#include "instance/Game_Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "host/Console.h"
#include "platform/Platform_System.h"

extern char** environ;

std::vector<std::string> Process_SplitParameters(const char* parameters)
{
    std::vector<std::string> out;
    if (!parameters) return out;
    std::string current;
    bool inArgument = false, quoted = false;
    for (const char* p = parameters; *p; ++p) {
        const char c = *p;
        if (c == '\\' && p[1] == '"') {
            current += '"';
            inArgument = true;
            ++p;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) out.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) out.push_back(current);
    return out;
}

bool Process_Launch(const char* program, const char* parameters, const char* workingDirectory, bool wait)
{
    if (!program) return false;
    const bool self = !*program;
    const std::string exe = self ? Program_GetExePath() : program;
    std::vector<std::string> args = Process_SplitParameters(parameters);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string dirText = workingDirectory ? workingDirectory : "";
    if (self) {
        // The running game again: its folder is named from the current one,
        // the given text following it (a separator is put between the two
        // when the text does not begin with one).
        std::error_code ec;
        std::string current = std::filesystem::current_path(ec).string();
        for (char& c : dirText)
            if (c == '\\') c = '/';
        if (!dirText.empty() && dirText[0] != '/') current += '/';
        dirText = current + dirText;
        DebugConsole.Output("Setting workingdir to %s\n", dirText.c_str());
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dirText.empty()) posix_spawn_file_actions_addchdir_np(&actions, dirText.c_str());
    pid_t pid = -1;
    const int error = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        DebugConsole.Output("CreateProcess() failed with error code: 0x%x\n", unsigned(error));
        return false;
    }
    if (wait) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        // Reaped off the main thread so that it does not linger as a zombie
        // while the game ends.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    }
    return true;
}
