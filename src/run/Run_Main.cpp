// Process entry, start-up, end of a run, shutdown and the in-process restart.
#include "run/Run_Main.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "data/Game_File.h"
#include "debug/Debug_Link.h"
#include "debug/VM_Exec.h"
#include "extension/DLL_Library.h"
#include "file/IniFile.h"
#include "file/LoadSave.h"
#include "file/Options.h"
#include "graphics/Graphics_RenderState.h"
#include "host/Console.h"
#include "host/Crc32.h"
#include "host/Debug_Overlay.h"
#include "host/Error.h"
#include "host/Job_Manager.h"
#include "host/Memory_Manager.h"
#include "host/Profiler.h"
#include "host/Timing.h"
#include "physics/Physics_Main.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_System.h"
#include "platform/Platform_Window.h"
#include "room/Run_Room.h"
#include "draw/App_Surface.h"
#include "draw/GR_Surface.h"
#include "draw/GR_Text.h"
#include "function/Function_Debug.h"
#include "instance/Gesture.h"
#include "instance/Object_Load.h"
#include "io/Dialog_Queue.h"
#include "io/Dialog_Host.h"
#include "net/NetworkManager.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Globals.h"
#include "run/Run_Services.h"
#include "script/GC_Barrier.h"
#include "sprite/Image_Decode.h"
#include "script/Script_Exception.h"
#include "script/Script_Frame.h"
#include "script/Script_Static.h"
#include "run/Window.h"
#include "script/Working_Directory.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"

namespace fs = std::filesystem;

namespace {

int g_exitCode = 0;
int g_passCount = 0;
bool g_restart = false;
std::string g_commandLine;
std::string g_savePrefix;
std::string g_bundlePrefix;
bool g_startupFailed = false;
// Set once an uncaught script error has ended the run.
bool g_fatal = false;

// The exit action of the uncaught-exception report: the game stops where it
// is, and the entry point shuts the runner down in order (rooms, audio,
// workers, files) before the process ends with the report's code.
void FatalExit(int code)
{
    g_exitCode = code;
    Run_Flags().running = false;
    // Already on the way out (an error in a Clean Up event while the rooms
    // go): the shutdown goes on where it is.
    if (g_fatal) return;
    g_fatal = true;
    MainConsole.Output("Ending the game after an uncaught error (exit code %d)\n", code);
    throw ScriptFatalStop{};
}

void OutOfMemory(const char* message, int)
{
    Error_Raise("%s", message);
}

void ErrorQuit()
{
    Run_PendingRoom() = kRoomEndAfterError;
    Window_PostQuit();
}

bool ErrorDialog(const char* text, bool allowIgnore)
{
    // The lines that led to the error are out before anything waits.
    Console_Flush();
    // An attached debugger takes the report instead of a dialog.
    if (Debugger_HandErrorReport(text)) return false;
    // Never a box when errors are to be printed: the report's console line
    // carries the text. Without a display the dialog host in force answers
    // without blocking.
    const RunnerOptions& o = Runner_Options();
    if (o.headless || !o.showErrorDialogs) return false;
    if (Debug_Switches().breakOnError) Platform_DebugBreak();
    // Two rounds of waiting and handling the window's messages, so the
    // window has settled before the modal report takes over.
    for (int round = 0; round < 2; ++round) {
        Platform_SleepMicros(100000);
        ProcessMessages();
    }
    return ShowErrorDialog(text, allowIgnore);
}

#if !defined(__SANITIZE_ADDRESS__)
void CrashSignalHandler(int sig, siginfo_t* info, void*)
{
    // Only async-signal-safe calls: write and backtrace_symbols_fd. The
    // console's lines still waiting go out first, in their order.
    Console_WritePendingOnCrash();
    static const char head[] = "\nException detected during headless!\nDVL stack frame is!\n";
    (void)!write(STDOUT_FILENO, head, sizeof head - 1);
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, STDOUT_FILENO);
    char line[128];
    int len = std::snprintf(line, sizeof line, "Exception happened code=%08x address=%p\n",
                            unsigned(sig), info ? info->si_addr : nullptr);
    if (len > 0) (void)!write(STDOUT_FILENO, line, size_t(len));
    _exit(1);
}
#endif

void InstallCrashHandler()
{
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers keep their own reports; elsewhere a fatal signal prints
    // the native stack in place of a crash dump.
    struct sigaction sa {};
    sa.sa_sigaction = CrashSignalHandler;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigaction(sig, &sa, nullptr);
#endif
}

// Script exceptions that escape start-up, a frame, the end of the game or
// shutdown end the process through the uncaught-exception report.
template <class Step>
auto RunGuarded(Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const VXDVLException& e) {
        try {
            ReportUncaughtException(e.Value());
        } catch (const ScriptFatalStop&) {
        }
        return decltype(step())();
    } catch (const ScriptFatalStop&) {
        return decltype(step())();
    }
}

bool FileReadable(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool SafeRenamePart(const std::string& part)
{
    return !part.empty() && part != "." && part != "..";
}

}  // namespace

int& Runner_ExitCode() { return g_exitCode; }
int Runner_PassCount() { return g_passCount; }
bool Runner_RestartRequested() { return g_restart; }

void Runner_RenameAtFiles(const char* folder)
{
    // Everything happens relative to the folder opened once, and no step
    // follows a symbolic link: a part that is a link (to a folder elsewhere)
    // must not carry a file out of the folder, and no move replaces a file.
    const int root = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return;
    const int listed = dup(root);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) close(listed);
        close(root);
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Hidden entries (a leading dot) are left alone, as are folders and
        // files the user may not write.
        if (name[0] == '.' || !std::strchr(name, '@')) continue;
        names.emplace_back(name);
    }
    closedir(dir);

    auto skip = [](const std::string& name, const char* why) {
        DebugConsole.Output("Renaming \"%s\" skipped: %s\n", name.c_str(), why);
    };
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(root, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            skip(name, "it is a symbolic link");
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        // A file without its owner write bit counts as read-only.
        if (!(st.st_mode & S_IWUSR)) continue;

        // Every part must be a plain name inside the folder: an empty part,
        // "." or ".." would leave it.
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t at; (at = name.find('@', start)) != std::string::npos; start = at + 1)
            parts.push_back(name.substr(start, at - start));
        parts.push_back(name.substr(start));
        bool safe = true;
        for (const std::string& part : parts) safe = safe && SafeRenamePart(part);
        if (!safe) {
            skip(name, "a part of it is empty, \".\" or \"..\"");
            continue;
        }

        int at = root;
        for (size_t i = 0; at >= 0 && i + 1 < parts.size(); ++i) {
            mkdirat(at, parts[i].c_str(), 0777);
            const int next = openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (at != root) close(at);
            at = next;
        }
        if (at < 0) {
            skip(name, "a folder part is not a folder or is a symbolic link");
            continue;
        }
        if (renameat2(root, name.c_str(), at, parts.back().c_str(), RENAME_NOREPLACE) != 0)
            skip(name, errno == EEXIST ? "the destination exists" : std::strerror(errno));
        if (at != root) close(at);
    }
    close(root);
}

std::string GetEnvUTF8(const char* name, bool* found)
{
    const char* value = std::getenv(name);
    if (found) *found = value != nullptr;
    return value ? value : "";
}

namespace {

void PreGraphicsInit(const char* files, const char* argument)
{
    DLL_PreGraphicsInit(files, "PreGraphicsInitialisation", argument);
}

// options.ini beside the game file: the Windows settings the command line
// did not give, then the keys of section DEFAULT.
void ReadOptionsIni(RunnerOptions& o)
{
    OptionsIniSwitches& switches = Options_Switches();
    switches.vertexBufferSwitch = o.ignoreVertexBufferMethod;
    switches.manualVsyncSwitch = o.manualVsync;
    switches.sleepMarginSwitch = o.sleepMarginSet;
    switches.inAWindow = o.inAWindow;
    IniFile* ini = Options_ReadIniFile(Runner_GameFile().c_str(), PreGraphicsInit);
    if (!ini) return;
    const EngineOptions& read = Options_Get();
    if (read.sleepMargin >= 0) o.sleepMargin = read.sleepMargin;
    if (read.manualVsync) o.manualVsync = true;
    if (IniKey* trace = ini->Find("DEFAULT", "Trace")) o.trace = o.trace || std::atol(trace->value.c_str()) != 0;
    if (IniKey* debug = ini->Find("DEFAULT", "Debug"); debug && std::atol(debug->value.c_str()) != 0) {
        o.debug = true;
        o.physicsChecksAsErrors = true;
        Physics_EnableAssertReports();
        // The overlay starts with its frame statistics showing.
        DebugOverlay_SetFlags(DebugOverlay_Flags() | kOverlayFrameStats | kOverlayOn);
    }
}

// A message of a failed start: in a box where a person can see one, else
// (headless, errors printed, no display) on the main console.
void ShowStartMessage(const char* text)
{
    const RunnerOptions& o = Runner_Options();
    if (o.headless || !o.showErrorDialogs || !Platform_ShowMessageBox(g_GameFile.header.displayName.c_str(), text))
        MainConsole.Output("%s\n", text);
}

// The game's preparation around its scripts: audio first, then the run's
// timing and globals; after the timelines the objects; last the sounds of
// the default audio group and the render state that every game start
// returns to.
void InstallPrepareSteps()
{
    GameFilePrepareHooks steps;
    steps.audio = Audio_Init;
    steps.timing = Run_PrepareTiming;
    steps.objects = Object_Prepare;
    steps.audioGroups = Audio_PrepareSounds;
    steps.saveRenderState = [] { RenderStateManager::SaveState(); };
    GameFile_SetPrepareHooks(steps);
}

// Where a game file that is not beside the game is looked for: the folder
// of the save areas, the game's own name being unknown until its header is
// read.
std::string SaveAreasFolder()
{
    bool found = false;
    const std::string xdg = GetEnvUTF8("XDG_DATA_HOME", &found);
    const std::string home = GetEnvUTF8("HOME", &found);
    return LoadSave_UserDataFolder(xdg.c_str(), home.c_str());
}

}  // namespace

const char* GetSavePrePend()
{
    const std::string& game = g_GameFile.header.gameName;
    if (!g_savePrefix.empty() || game.empty()) return g_savePrefix.c_str();
    bool found = false;
    const std::string xdg = GetEnvUTF8("XDG_DATA_HOME", &found);
    const std::string home = GetEnvUTF8("HOME", &found);
    g_savePrefix = LoadSave_SaveAreaFor(game.c_str(), xdg.c_str(), home.c_str());
    if (!g_savePrefix.empty()) DebugConsole.Output("SavePrePend = %s\n", g_savePrefix.c_str());
    return g_savePrefix.c_str();
}

const char* GetBundlePrePend()
{
    if (g_bundlePrefix.empty()) {
        const std::string& game = Runner_GameFile();
        size_t slash = game.find_last_of('/');
        g_bundlePrefix = slash == std::string::npos ? std::string("./") : game.substr(0, slash + 1);
    }
    return g_bundlePrefix.c_str();
}

bool Runner_PreInit()
{
    MemoryManager::SetOutOfMemoryHandler(OutOfMemory);
    MemoryManager::Init();
    Timing_Init();
    Crc32_InitTable();
    PreInit_Services();
    Run_InitGlobals();
    ProcessMessages();
    return true;
}

bool InitGame()
{
    const RunnerOptions& o = Runner_Options();
    DebugConsole.Output("Create Error Form\n");
    JobManager::Init();
    JobManager::StartWorkers();
    TextureLoadManager_Create();
    DebugConsole.Output(
        "\n***************************************\n*     Vexa Games Runner v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        1, 0, 0, 0);
    MemoryManager::CreateMutex();

    GameFile_Settings().inAWindow = o.inAWindow;
    GameFile_Settings().showMessage = ShowStartMessage;
    GameFile_Settings().saveFolder = SaveAreasFolder;
    InstallPrepareSteps();
    LoadSave_RecordGameFile(Runner_GameFile().c_str());
    if (!RunnerLoadGame(Runner_GameFile().c_str())) return false;
    // A game read from the save area has its folder there: its options file
    // and the files beside it are looked for in that folder.
    if (!g_GameFile.path.empty()) Runner_GameFile() = g_GameFile.path;
    ReadOptionsIni(Runner_Options());
    Run_SetStartTimeSeconds(int64_t(std::time(nullptr)));

    DebugConsole.Output("Get Resolution\n");
    if (!GetHeaderInformation(g_GameFile.image, g_GameFile.size)) return false;
    Console_Settings().version2 = Data_IsVersion2();

    DebugConsole.Output("Create Window\n");
    int width = g_GameFile.header.windowWidth > 0 ? g_GameFile.header.windowWidth : 1024;
    int height = g_GameFile.header.windowHeight > 0 ? g_GameFile.header.windowHeight : 768;
    Window_Create(width, height);

    DebugConsole.Output("Init Graphics\n");
    Graphics_SetGameMajorVersion(Data_IsVersion2() ? 2 : 1);
    if (!Window_State().exists || !Graphics_Init(width, height, g_GameFile.header.infoFlags)) {
        MainConsole.Output("Unable to start graphics: %s\n", Platform_LastError());
        return false;
    }

    DebugConsole.Output("IO Init\n");
    IO_SetFrameFile(o.recordFile, o.recording, o.playback);
    IO_Init();
    // Dialogs block only where a person can answer them.
    Dialog_SetDisplayAvailable(!o.headless && Platform_HasDisplay());
    DebugConsole.Output("Process Messages\n");
    ProcessMessages();
    DebugConsole.Output("Splash!\n");
    if (!o.headless) Splash_Show();
    DebugConsole.Output("Start Frame\n");
    Graphics_StartFrame();
    DebugConsole.Output("Part Create Textures\n");
    Particle_InitShapes();
    DebugConsole.Output("Debug Init Remote Interface\n");
    DebugConsole.Output("VM Init\n");
    VM_Init();
    VM_TraceSwitch() = o.trace;
    VM_ListingSwitch() = o.vmList;
    if (o.wallpaper) {
        DebugConsole.Output("Wallpaper Network\n");
        NetworkManager_Start();
    }
    DebugConsole.Output("Create Load Form\n");
    DebugConsole.Output("Do The Work\n");
    std::srand(unsigned(std::time(nullptr)));
    Crc32_InitTable();

    // From the loading of the game data on, runtime errors are script
    // exceptions (one that escapes the load ends the game as uncaught);
    // before, they are shown.
    ScriptException_InstallErrorHooks();
    // Objects made while the game data loads live for the run: they start in
    // the oldest generation (also when an error leaves the load).
    struct LoadGeneration {
        LoadGeneration() { GC_SetAllocGeneration(4); }
        ~LoadGeneration() { GC_SetAllocGeneration(0); }
    };
    bool loaded;
    {
        const LoadGeneration generation;
        loaded = LoadGameData();
    }
    if (!loaded) {
        MainConsole.Output("Failed to load the game\n");
        return false;
    }
    DebugConsole.Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    DebugConsole.Output("PrepareGame()\n");
    Audio_SetNoAudio(!Runner_Options().audio);
    Audio_SetDebugWindow((Runner_Options().debugOverlayMask & 0x10u) != 0);
    if (!PrepareGame()) return false;
    DebugConsole.Output("Run_Start\n");
    Run_Start();
    Audio_PostSystemStatus();
    if (Skeleton_GetErrorCount() > 0) {
        Error_Raise("Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                    Skeleton_GetErrorCount(), Skeleton_GetLastError());
    }
    return true;
}

void Runner_End()
{
    Gesture_Shutdown();
    IO_Shutdown();
    Profiler::DumpAtEnd();
}

void Runner_Shutdown()
{
    // The rooms go first, while everything their instances' Clean Up events
    // may reach is still there; nothing is left for the program's exit.
    Run_FreeRooms();
    // Group 0's sounds play from the game file's bytes, which go before the
    // audio system does: no source may still be reading them.
    Audio_StopAll(true);
    ScriptException_RemoveErrorHooks();
    ScriptException_Reset();
    Script_ForgetStatics();
    Shutdown_ReleaseAssets();
    GameFile_Free();
    Profiler::Shutdown();
    Shutdown_ReleaseDevices();
    Window_Destroy();
    Platform_VideoQuit();
    Shutdown_ReleaseScriptObjects();
    JobManager::Shutdown();
    Image_FreeDroppedDecodes();
}

void Runner_Relaunch()
{
    std::string& exitFile = Runner_ExitFile();
    if (exitFile.empty()) return;
    g_commandLine = "-game " + CommandLine_Quote(exitFile);
    exitFile.clear();
    g_restart = true;
    g_savePrefix.clear();
    g_GameFile.header.gameName.clear();
}

void Runner_ResetRunState()
{
    Runner_GameFile().clear();
    // The next game finds the application surface as a fresh process does:
    // enabled, none made and no size yet, nothing asked of it (the shutdown
    // freed every surface).
    GR_Surface_App() = AppSurfaceState{};
    AppSurface_Control() = AppSurfaceControl{};
    g_bundlePrefix.clear();
    Run_PendingRoom() = kRoomNothingPending;
    Error_ResetRun();
    WorkingDirectory_Reset();
    ResetRun_Services();
}

int Runner_Main(int argc, char** argv)
{
    g_exitCode = 0;
    g_passCount = 0;
    Window_SetMainThread();
    Window_InstallCloseSignals();
    // A save past the file-size limit fails with EFBIG, reported like any
    // failed save, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    Error_SetDialog(ErrorDialog);
    Error_SetQuitHook(ErrorQuit);
    ScriptException_SetExitAction(FatalExit);
    Timing_SetPump(ProcessMessages);
    g_commandLine = CommandLine_FromArgv(argc, argv);

    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) Runner_RenameAtFiles(cwd);

    do {
        ++g_passCount;
        g_restart = false;
        g_startupFailed = false;
        g_fatal = false;

        std::string exe = Program_GetExePath();
        size_t slash = exe.find_last_of('/');
        std::string defaultGame = (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "data.win";
        if (FileReadable(defaultGame)) Runner_GameFile() = defaultGame;

        ParseCommandLine(g_commandLine.c_str());
        const RunnerOptions& o = Runner_Options();
        Error_State().headless = o.headless;
        Error_State().showDialogs = o.showErrorDialogs;
        Console_Settings().debuggerOutput = o.outputDebugString;
        if (o.minidump) InstallCrashHandler();
        // The debugger link outlives a relaunch of the game.
        if (o.debugPort >= 0 && !Debugger_HasServer()) Debugger_StartServer(o.debugPort);
        Debugger_SetWaiting(o.debugWait && Debugger_HasServer());
        if (o.debugPing > 0) Debugger_EnablePing(o.debugPing);

        // No game named and none beside the program: the player picks one
        // (a headless run has nobody to ask).
        std::string picked;
        if (Runner_GameFile().empty() && !o.headless && File_PickGameFile(&picked)) Runner_GameFile() = picked;
        if (!Runner_GameFile().empty()) {
            std::error_code ec;
            fs::path abs = fs::absolute(Runner_GameFile(), ec);
            if (!ec) Runner_GameFile() = abs.string();
        }

        if (!Runner_PreInit()) return 0;
        if (o.sleepMarginSet) Timing_SetSleepMargin(o.sleepMargin);
        int minPeriod = 1, maxPeriod = 1;
        Timing_GetSchedulerLimits(&minPeriod, &maxPeriod);
        SetSchedulerResolution(minPeriod);

        if (!RunGuarded(InitGame) && !g_fatal) {
            // A start-up that could not load the game or start graphics is a
            // failure of the process.
            g_startupFailed = true;
            g_exitCode = 1;
        }

        // A headless run makes no frames, unless a debugger link is up: then
        // the game runs until it ends or the debugger quits and leaves.
        if (!o.headless || Debugger_HasServer()) {
            while (Run_Flags().running && (!Runner_Options().headless || Debugger_HasServer())) {
                IO_CopyKeyStateBlock();
                RunGuarded(Run_FrameTick);
                ProcessMessages();
            }
        }
        // A game that ended on an error is a failed run, also one that ended
        // before its first room.
        if (!g_fatal && Run_PendingRoom() == kRoomEndAfterError && g_exitCode == 0) g_exitCode = 1;
        if (!Run_Flags().running && !g_startupFailed && !g_fatal) {
            RunGuarded(Run_EndGame);
            // Every voice ends with the game (the pool stays until shutdown).
            Audio_StopAll(true);
            GR_Text_Reset();
        }

        RunGuarded(Runner_End);
        Window_PostQuit();
        RunGuarded(Runner_Shutdown);
        Runner_Relaunch();
        Runner_ResetRunState();
        // A game that could not start still hands over to its exit file;
        // an uncaught error ends the process.
    } while (g_restart && !g_fatal);

    if (Timing_GetSchedulerResolution() >= 0) SetSchedulerResolution(0);
    return g_exitCode;
}
