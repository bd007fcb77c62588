// Command-line tokens and the option table.
#include "run/Run_CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extension/Extension_Settings.h"
#include "host/Console.h"
#include "host/Debug_Overlay.h"
#include "particle/Particle_System.h"
#include "script/GC_Main.h"
#include "script/Script_Settings.h"

namespace {

// Turns a command line into tokens and the tokens into option settings. ParseCommandLine resets
// part of the shared options, then walks the line with CommandLine_NextToken, which also records
// each token it reads in g_tokens. Some options write straight to the game path, the console or
// the particle limit; the rest land in the shared options, and HandOverOptions copies the ones
// lower layers need once the line is read. CommandLine_FromArgv goes the other way, building a
// line the tokeniser can split again.
std::vector<std::string> g_tokens;

// The layers below take the switches they obey from their own settings.
void HandOverOptions(const RunnerOptions& o)
{
    Script_Settings().codeExecution = o.codeExecution;
    Script_Settings().headless = o.headless;
    GC_ApplyHeadless(o.headless);
    Extension_Settings().nativeExtensions = o.nativeExtensions;
    Extension_Settings().headless = o.headless;
    // -debug and -audiodebug open the debug overlay's windows.
    if (o.debugOverlayMask) DebugOverlay_SetFlags(DebugOverlay_Flags() | o.debugOverlayMask);
}

// A port number, 0..65535 written in decimal digits only; anything else
// gives `otherwise`.
int CommandLine_Port(const std::string& text, int otherwise)
{
    // Five characters at most keeps atoi within int range; "70000" still gets through here and is
    // refused by the 65535 test below.
    if (text.empty() || text.size() > 5) return otherwise;
    for (char c : text)
        if (c < '0' || c > '9') return otherwise;
    int port = std::atoi(text.c_str());
    return port <= 65535 ? port : otherwise;
}

}  // namespace

RunnerOptions& Runner_Options()
{
    static RunnerOptions options;
    return options;
}

std::string& Runner_GameFile()
{
    static std::string path;
    return path;
}

std::string& Runner_ExitFile()
{
    static std::string path;
    return path;
}

// The reference is to the live list: the next parse clears it, and every CommandLine_NextToken
// call appends to it.
const std::vector<std::string>& CommandLine_Tokens() { return g_tokens; }

size_t CommandLine_NextToken(size_t pos, const std::string& line, std::string& token)
{
    token.clear();
    size_t n = line.size();
    while (pos < n && static_cast<unsigned char>(line[pos]) < '!') ++pos;
    bool quoted = false;
    while (pos < n) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, don't compare as negative and
        // split the token.
        unsigned char c = static_cast<unsigned char>(line[pos]);
        if (c < '!' && !quoted) break;
        ++pos;
        // pos is already past c, so line[pos] is the character after the backslash. An escaped
        // quote is taken here and never reaches the toggle below: "a \"b" in quotes reads as a "b.
        // A backslash that ends the line is copied.
        if (c == '\\' && pos < n && (line[pos] == '"' || line[pos] == '\\')) {
            c = static_cast<unsigned char>(line[pos++]);
        } else if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Tested before the append, so a token of exactly 4095 characters is still accepted.
        if (token.size() >= 4095) {
            std::fprintf(stderr, "Command line token longer than 4095 characters\n");
            std::exit(1);
        }
        token.push_back(char(c));
    }
    // Recorded even when empty, as happens when an option's value is missing at the end of the
    // line.
    g_tokens.push_back(token);
    return pos;
}

void ParseCommandLine(const char* cline)
{
    RunnerOptions& o = Runner_Options();
    o.codeExecution = true;
    o.debugOverlayMask = 0;
    o.debug = false;
    o.nativeExtensions = true;
    o.recording = false;
    o.playback = false;
    o.audio = true;
    o.inAWindow = false;
    // A null line returns before the token list is cleared, so the tokens of the previous parse
    // stay.
    if (!cline) {
        HandOverOptions(o);
        return;
    }

    g_tokens.clear();
    const std::string line(cline);
    std::string tok, arg;
    size_t pos = 0;
    // Takes the following token as the value whatever it looks like: "-game -debug" makes "-debug"
    // the path. At the end of the line the value is empty. The returned reference is to arg, which
    // the next call overwrites.
    auto next = [&]() -> std::string& {
        pos = CommandLine_NextToken(pos, line, arg);
        return arg;
    };
    for (;;) {
        // Skip the separators first so that trailing blanks make no token.
        while (pos < line.size() && static_cast<unsigned char>(line[pos]) < '!') ++pos;
        if (pos >= line.size()) break;
        pos = CommandLine_NextToken(pos, line, tok);

        if (tok == "-game") Runner_GameFile() = next();
        else if (tok == "-exit") Runner_ExitFile() = next();
        else if (tok == "-debug") {
            // Has an effect only while no game file is set; a -game earlier on the line, or a path
            // kept from an earlier parse, makes -debug do nothing.
            if (Runner_GameFile().empty()) {
                o.debug = true;
                o.debugOverlayMask = 0x40000002;
                o.physicsChecksAsErrors = true;
            }
        }
        else if (tok == "-trace") o.trace = true;
        else if (tok == "-ext") o.nativeExtensions = false;
        else if (tok == "-noerrors") o.showErrorDialogs = false;
        else if (tok == "-oldexec") o.codeExecution = false;
        else if (tok == "-noaudio") o.audio = false;
        else if (tok == "-inawindow") o.inAWindow = true;
        else if (tok == "-minidump") o.minidump = true;
        else if (tok == "-fullminidump") { o.minidump = true; o.fullMinidump = true; }
        else if (tok == "-outputdebugstring") o.outputDebugString = true;
        else if (tok == "-minidumpdir") o.minidumpDir = next();
        else if (tok == "-record") { o.recording = true; o.recordFile = next(); }
        else if (tok == "-playback") { o.playback = true; o.recordFile = next(); }
        else if (tok == "-audiodebug") o.debugOverlayMask |= 0x40000010;
        else if (tok == "-networkdebug") o.networkDebug = true;
        else if (tok == "-debugport") o.debugPort = CommandLine_Port(next(), -1);
        else if (tok == "-debugwait") o.debugWait = true;
        else if (tok == "-debugping") o.debugPing = CommandLine_Port(next(), 0);
        else if (tok == "-output") Console_SetOutputFile(next().c_str());
        else if (tok == "-debugoutput") Console_SetDebugOutputFile(next().c_str());
        else if (tok == "-headless") { o.headless = true; o.minidump = true; }
        else if (tok == "-maxparticles") {
            // Text that is missing or not a number reads as 0, which leaves the current limit in
            // place.
            const long long n = std::atoll(next().c_str());
            if (n > 0) Particle_Limits().perSystem = n;
        }
        else if (tok == "-profiledump") {
            // Two values in a fixed order, file then seconds; the name is copied out before the
            // second read reuses arg.
            o.profileDumpFile = next();
            o.profileDumpSeconds = std::atoi(next().c_str());
        }
        else if (tok == "-sleepmargin") {
            o.sleepMargin = std::atoi(next().c_str());
            o.sleepMarginSet = true;
        }
        else if (tok == "-multivb" || tok == "-novb") o.ignoreVertexBufferMethod = true;
        else if (tok == "-nodirectinput") o.noDirectInput = true;
        else if (tok == "-wallpaper") o.wallpaper = true;
        else if (tok == "-monitor") {
            const std::string& which = next();
            if (which == "span") o.monitorChoice = 2;
            else if (which == "main") o.monitorChoice = 0;
            else {
                o.monitorChoice = 1;
                o.monitorNumber = std::atoi(which.c_str());
            }
        }
        else if (tok == "-vmtrace") o.vmTrace = true;
        else if (tok == "-vmlist") o.vmList = true;
        else if (tok == "-dir") o.dir = next();
        else if (tok == "-vxdebugpath") o.vxDebugPath = next();
        else if (tok == "-software") o.software = true;
        else if (tok == "-intel") o.intel = true;
        else if (tok == "-vanillaGFX") o.vanillaGFX = true;
        else if (tok == "-compresstextures") o.compressTextures = true;
        else if (tok == "-manualvsync") o.manualVsync = true;
        else if (tok == "-runTest") o.runTest = true;
        // Anything else, the program name included, is ignored.
    }
    // Done after the loop, so the other layers get the final values whatever the order of the
    // options.
    HandOverOptions(o);
}

std::string CommandLine_Quote(const std::string& argument)
{
    // Without quotes an empty argument would vanish between separators, and the next token would
    // be read in its place.
    bool needsQuotes = argument.empty();
    std::string out;
    for (char c : argument) {
        if (static_cast<unsigned char>(c) < '!') needsQuotes = true;
        // Both characters are escaped even when no quotes are added: C:\dir becomes C:\\dir, which
        // the tokeniser reads back as C:\dir.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return needsQuotes ? '"' + out + '"' : out;
}

std::string CommandLine_FromArgv(int argc, char** argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i) line += ' ';
        line += CommandLine_Quote(argv[i]);
    }
    return line;
}
