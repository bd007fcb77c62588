// Engine options: options.ini and the options chunk (Options.h).
#include "file/Options.h"

#include <cstdlib>
#include <cstring>

#include "data/Game_File.h"
#include "data/Game_Options.h"
#include "file/IniFile.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "script/RefArray.h"

namespace {

// Merges engine settings from options.ini and the options chunk into one EngineOptions record and
// pushes some of them on to other parts of the engine. The ini path runs from Options_ReadIniFile
// through Options_LoadIni and writes the record directly. The chunk path runs from OPTN_Load to
// Options_ReadChunk, which fills a copy and stores it only once the whole record is accepted. Both
// consult the command-line switches, which must therefore be set first. The sinks are called
// during a chunk read or a reset, so one installed later hears nothing until the next.
IniFile* g_optionsIni = nullptr;
void (*g_audioSink)(bool enabled) = nullptr;
void (*g_windowSink)(const EngineOptions& options, bool colour) = nullptr;

// Reads little-endian whatever the host, byte by byte, so p needs no alignment. The shifts are
// done unsigned to keep the top byte out of an int's sign bit.
int32_t ReadS32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

const char* IniValue(IniFile* ini, const char* section, const char* key)
{
    // A key that is present with an empty value counts as missing, so it leaves the setting alone
    // instead of reading as 0.
    IniKey* k = ini->Find(section, key);
    return k && !k->value.empty() ? k->value.c_str() : nullptr;
}

void SetFlag(EngineOptions& o, int bit, bool on)
{
    if (on) o.flags |= 1u << bit;
    else o.flags &= ~(1u << bit);
}

// Passes the switches of the flag word on to those who read them.
void ApplySwitches(const EngineOptions& o)
{
    LoadSave_Settings().sandboxOff = (o.flags & OPTIONS_SANDBOX_OFF) != 0;
    Game_Options().showCursor = (o.flags & OPTIONS_SHOW_CURSOR) != 0;
    Game_Options().freezeOnLostFocus = (o.flags & OPTIONS_FREEZE_ON_LOST_FOCUS) != 0;
    RefArray_SetCopyOnWrite((o.flags & OPTIONS_ARRAY_COPY_ON_WRITE) != 0);
    Error_State().abortOnAllErrors = (o.flags & OPTIONS_ABORT_ON_ALL_ERRORS) != 0;
}

// Passes the settings of a chunk read on to those who act on them.
void Apply(const EngineOptions& o)
{
    ApplySwitches(o);
    // Passed on only once a constant has given a colour; otherwise the game options keep theirs.
    if (o.drawColourSet) Game_Options().drawColour = o.drawColour;
    if (g_audioSink) g_audioSink((o.flags & OPTIONS_AUDIO) != 0);
    if (g_windowSink) g_windowSink(o, true);
}

void ApplyConstant(EngineOptions& o, const char* name, const char* value)
{
    if (!name || !value) return;
    static const char* const kVersion[] = {"@@VersionMajor", "@@VersionMinor", "@@VersionBuild",
                                           "@@VersionRevision"};
    if (!std::strcmp(name, "@@SleepMargin")) {
        o.sleepMargin = int32_t(std::atol(value));
        Timing_SetSleepMargin(o.sleepMargin);
    } else if (!std::strcmp(name, "@@DrawColour")) {
        // Base 0 lets the text choose its radix: "0x10" gives 16, "010" gives 8 and "10" gives 10.
        o.drawColour = uint32_t(std::strtol(value, nullptr, 0));
        o.drawColourSet = true;
    } else {
        // The index is the place in version, so "@@VersionBuild" with "7" sets version[2] to 7. A
        // name that matches nothing is ignored.
        for (int i = 0; i < 4; ++i)
            if (!std::strcmp(name, kVersion[i])) o.version[i] = int32_t(std::atol(value));
    }
}

bool OPTN_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    // Refusals are told apart only after the read has failed: a first word of -1 with a second of
    // 3 is another version and returns true, while a version 2 record that is too short falls
    // through to false.
    if (Options_ReadChunk(data, size, GameFile_String)) return true;
    // A record of another layout version is refused: the defaults stay and
    // the game goes on loading.
    if (size >= 8 && ReadS32(data) < 0 && ReadS32(data + 4) != 2) {
        DebugConsole.Output("OPTN chunk refused: layout version %d\n", int(ReadS32(data + 4)));
        return true;
    }
    DebugConsole.Output("OPTN chunk refused: truncated record\n");
    return false;
}

}  // namespace

EngineOptions& Options_Get()
{
    static EngineOptions options;
    return options;
}

OptionsIniSwitches& Options_Switches()
{
    static OptionsIniSwitches switches;
    return switches;
}

void Options_LoadIni(IniFile* ini, PreGraphicsLoader loader)
{
    if (!ini) return;
    for (IniSection* s = ini->sections; s; s = s->next) {
        const IniKey* files = nullptr;
        const IniKey* argument = nullptr;
        // The first key of each name counts, and the two may come in either order, so the whole
        // section is searched before the loader is called.
        for (IniKey* k = s->keys; k; k = k->next) {
            if (!files && k->key == "PreGraphicsInitFile") files = k;
            if (!argument && k->key == "PreGraphicsInitArg") argument = k;
        }
        if (files && loader) loader(files->value.c_str(), argument ? argument->value.c_str() : "");
    }
    EngineOptions& o = Options_Get();
    const OptionsIniSwitches& sw = Options_Switches();
    if (const char* v = IniValue(ini, "Windows", "VertexBufferMethod"); v && !sw.vertexBufferSwitch) {
        const long method = std::atol(v);
        // A number outside 0 to 2 is ignored and the former method stays.
        if (method >= 0 && method <= 2) o.vertexBufferMethod = int32_t(method);
    }
    // The key can only switch manual sync on; a 0 does not undo a value set elsewhere.
    if (const char* v = IniValue(ini, "Windows", "AlternateSyncMethod"); v && !sw.manualVsyncSwitch)
        if (std::atol(v) != 0) o.manualVsync = true;
    if (const char* v = IniValue(ini, "Windows", "SleepMargin"); v && !sw.sleepMarginSwitch) {
        const long margin = std::atol(v);
        // A negative margin becomes 0, since -1 in the record means that none was given.
        o.sleepMargin = margin < 0 ? 0 : int32_t(margin);
        Timing_SetSleepMargin(o.sleepMargin);
    }
}

std::string Options_IniPath(const char* gameFile)
{
    std::string path = gameFile ? gameFile : "";
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) cut = path.find_last_of('\\');
    // A name without a folder has no options file.
    if (cut == std::string::npos) return std::string();
    // For "/game.dat" the cut is 0, so the path becomes empty and the result is "/options.ini".
    path.resize(cut);
    return path + "/options.ini";
}

IniFile* Options_ReadIniFile(const char* gameFile, PreGraphicsLoader loader)
{
    const std::string path = Options_IniPath(gameFile);
    if (path.empty()) return nullptr;
    QuietConsole.Output("Checking if INIFile exists at %s\n", path.c_str());
    if (!File_ExistsPlain(path.c_str())) return nullptr;
    QuietConsole.Output("INIFile %s Exists, loading....\n", path.c_str());
    // The ini is owned here: pointers taken earlier from Options_Ini end with this line. When the
    // file is missing, the return above leaves the former ini in place.
    delete g_optionsIni;
    g_optionsIni = IniFile_Open(path.c_str());
    Options_LoadIni(g_optionsIni, loader);
    return g_optionsIni;
}

IniFile* Options_Ini() { return g_optionsIni; }

void Options_SetAudioSink(void (*sink)(bool enabled)) { g_audioSink = sink; }
void Options_SetWindowSink(void (*sink)(const EngineOptions& options, bool colour)) { g_windowSink = sink; }

void Options_Reset()
{
    // sleepMargin, vertexBufferMethod and manualVsync are not touched, so what options.ini gave
    // survives a reset.
    EngineOptions& o = Options_Get();
    for (int bit : {0, 1, 3, 5, 6, 8, 15, 17, 20, 21, 22}) SetFlag(o, bit, false);
    for (int bit : {4, 9, 10, 11, 12, 13, 14, 16, 18}) SetFlag(o, bit, true);
    o.scale = 100;
    o.windowColour = 0xFFFFFF;
    o.setting36 = 0;
    o.setting40 = 0;
    // 255 lasts until a chunk is read, which stores 0 or 1 here.
    o.setting56 = 255;
    o.drawColourSet = false;
    for (int32_t& v : o.version) v = 0;
    // A game whose file has no options chunk does not inherit the last one's
    // switches; the window colour is left as it is.
    ApplySwitches(o);
    if (g_windowSink) g_windowSink(o, false);
}

bool Options_LoadChunk(uint8_t* data, uint32_t size, uint8_t* base) { return OPTN_Load(data, size, base); }

bool Options_ReadChunk(const uint8_t* record, uint32_t size, const char* (*stringAt)(uint32_t offset))
{
    if (!record || size < 8) return false;
    // Filling a copy means that each refusal below leaves the current options untouched, and that
    // fields the record lacks keep their current values.
    EngineOptions next = Options_Get();
    uint32_t constantsAt = 0;
    int32_t count = 0;
    // A negative first word marks the newer layout, with its version in the second word and the
    // switches packed into one flag word. In the older layout the first word is itself a switch,
    // and each switch has a word of its own.
    if (ReadS32(record) < 0) {
        if (ReadS32(record + 4) != 2 || size < 64) return false;
        next.flags = uint32_t(ReadS32(record + 8));
        next.scale = ReadS32(record + 16);
        next.windowColour = uint32_t(ReadS32(record + 20));
        next.setting36 = ReadS32(record + 36);
        next.setting40 = ReadS32(record + 40);
        next.textOffset = ReadS32(record + 52);
        next.setting56 = ReadS32(record + 56) != 0 ? 1 : 0;
        count = ReadS32(record + 60);
        constantsAt = 64;
    } else {
        if (size < 144) return false;
        static const struct {
            uint32_t offset;
            int bit;
        } kFlags[] = {{0, 0},   {4, 1},   {8, 2},   {12, 3},  {16, 4},  {24, 5},  {28, 6},
                      {52, 8},  {60, 9},  {64, 10}, {68, 11}, {72, 12}, {76, 13}, {80, 14},
                      {88, 15}, {92, 16}, {108, 17}, {116, 18}, {124, 20}, {128, 21}, {132, 22}};
        // A non-zero word sets its bit: a 1 at offset 16 sets bit 4, which ApplySwitches passes on
        // as showCursor.
        for (const auto& f : kFlags) SetFlag(next, f.bit, ReadS32(record + f.offset) != 0);
        if (g_GameFile.header.formatVersion > 4) SetFlag(next, 23, ReadS32(record + 136) != 0);
        // These bits get fixed values in the older layout, so such a game runs with the sandbox on
        // and with array copy-on-write.
        SetFlag(next, 24, false);
        SetFlag(next, 25, false);
        SetFlag(next, 27, false);
        SetFlag(next, 28, false);
        SetFlag(next, 29, true);
        next.scale = ReadS32(record + 20);
        next.windowColour = uint32_t(ReadS32(record + 32));
        next.setting36 = ReadS32(record + 56);
        next.setting40 = ReadS32(record + 84);
        next.textOffset = ReadS32(record + 104);
        next.setting56 = ReadS32(record + 112) != 0 ? 1 : 0;
        count = ReadS32(record + 140);
        constantsAt = 144;
    }
    // With 80 bytes in the newer layout, 80 - 64 = 16 bytes remain, so a count of 2 fits and 3 is
    // refused. The size checks above keep the subtraction from wrapping, and the 64-bit product
    // cannot overflow.
    if (count < 0 || uint64_t(count) * 8 > size - constantsAt) return false;
    // Comes after both layouts have filled the flags, so the command line wins over the record.
    if (Options_Switches().inAWindow) SetFlag(next, 0, false);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* pair = record + constantsAt + 8 * uint32_t(i);
        const uint32_t name = uint32_t(ReadS32(pair));
        const uint32_t value = uint32_t(ReadS32(pair + 4));
        if (!stringAt || !name || !value) continue;
        ApplyConstant(next, stringAt(name), stringAt(value));
    }
    // Stored before Apply, so a sink that calls Options_Get sees the new values.
    Options_Get() = next;
    Apply(next);
    return true;
}

void Options_InstallChunkReader()
{
    GameFile_SetChunkReader(GameFile_Tag("OPTN"), OPTN_Load);
    GameFile_SetChunkReset(GameFile_Tag("OPTN"), Options_Reset);
}
