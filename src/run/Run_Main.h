// The process host: entry point, start-up sequence, end of a run, shutdown
// and the in-process restart with an exit file.
#pragma once
#include <string>

// The entry point; returns the process exit code.
int Runner_Main(int argc, char** argv);

bool Runner_PreInit();
// The start-up sequence up to the first room; false when it stopped early
// (no game file, unreadable data, graphics that cannot start).
bool InitGame();
void InitDVLFunctions();
void Runner_End();
void Runner_Shutdown();
void Runner_Relaunch();
void Runner_ResetRunState();

// Moves files of the folder whose names hold '@' into subfolders: a@b@c.txt
// becomes a/b/c.txt (folders made as needed). Works relative to the folder
// and never follows a symbolic link: a file that is a link, a name with an
// empty, "." or ".." part, a folder part that is a link or not a folder, and
// a destination that exists already are each skipped with a line on the
// debug console. Hidden and read-only files are left alone.
void Runner_RenameAtFiles(const char* folder);

// Cached UTF-8 paths; the caller does not free them.
const char* GetSavePrePend();
const char* GetBundlePrePend();
// Environment variable, or "" (with *found false) when not set.
std::string GetEnvUTF8(const char* name, bool* found = nullptr);

// Exit code of the process (0 unless a subsystem sets it).
int& Runner_ExitCode();
// Passes of the entry loop made by the last Runner_Main.
int Runner_PassCount();
// The restart flag of the current pass.
bool Runner_RestartRequested();
