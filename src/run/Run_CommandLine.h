// The command line: tokenising and the option settings it produces.
#pragma once
#include <string>
#include <vector>

// One flag or value per option; ParseCommandLine resets the first group to
// its defaults at every parse, the rest keep their values across passes of
// the entry loop.
struct RunnerOptions {
    // Reset at every parse.
    bool codeExecution = true;       // -oldexec clears
    unsigned debugOverlayMask = 0;   // -debug, -audiodebug
    bool debug = false;
    bool nativeExtensions = true;    // -ext clears
    bool recording = false;          // -record
    bool playback = false;           // -playback
    bool audio = true;               // -noaudio clears
    bool inAWindow = false;          // -inawindow

    // Kept across parses.
    bool trace = false;
    bool showErrorDialogs = true;    // -noerrors clears
    bool minidump = false;
    bool fullMinidump = false;
    bool outputDebugString = false;
    bool networkDebug = false;
    int debugPort = -1;              // -debugport: the debugger link's port (0: any)
    bool debugWait = false;          // -debugwait
    int debugPing = 0;               // -debugping: presence ping port on 127.0.0.1
    bool headless = false;
    bool physicsChecksAsErrors = false;  // -debug
    bool sleepMarginSet = false;
    int sleepMargin = 10;
    bool ignoreVertexBufferMethod = false;  // -multivb, -novb
    bool noDirectInput = false;
    bool wallpaper = false;
    int monitorChoice = 0;           // 0 main, 1 numbered, 2 span
    int monitorNumber = -1;
    int profileDumpSeconds = 0;
    std::string minidumpDir;
    std::string recordFile;          // shared by -record and -playback
    std::string profileDumpFile;
    // Recognised and stored; nothing else reads them here.
    bool vmTrace = false, software = false, intel = false, vanillaGFX = false;
    // -vmlist: the interpreter lists each bytecode entry before it runs it.
    bool vmList = false;
    bool compressTextures = false, manualVsync = false, runTest = false;
    std::string dir, vxDebugPath;
};

RunnerOptions& Runner_Options();

// Game file path (absolute after start-up) and exit file path ("" = none).
std::string& Runner_GameFile();
std::string& Runner_ExitFile();

// Reads one token starting at pos; returns the position after it. Characters
// below '!' separate tokens outside double quotes; quotes toggle and are not
// copied; a backslash before a double quote or a backslash gives that
// character as it is (any other backslash is copied). A token longer than
// 4095 characters is a fatal error (the process ends with exit code 1).
size_t CommandLine_NextToken(size_t pos, const std::string& line, std::string& token);
// Every token of the last parse, the program name included.
const std::vector<std::string>& CommandLine_Tokens();

// Resets the option defaults and applies every option of the command line; a
// null line only resets the defaults.
void ParseCommandLine(const char* line);

// One argument as command-line text that CommandLine_NextToken reads back
// exactly: every double quote and backslash escaped with a backslash, and
// the whole in double quotes when it is empty or holds a character below
// '!'. Arguments come from outside (a game path, a game's launch
// parameters): unescaped, a quote in one would end it and let the rest
// read as options.
std::string CommandLine_Quote(const std::string& argument);
// Joins argv into one command line, each argument quoted as above.
std::string CommandLine_FromArgv(int argc, char** argv);
