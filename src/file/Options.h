// Engine options: the Windows settings of options.ini beside the game file
// and the options chunk (OPTN) of the game file.
//
// options.ini is read first, while the game file is opened; the chunk is
// read later with the other chunks. The settings the engine acts on are
// passed on where they belong (the sandbox switch to the save-area layer,
// the cursor, the freeze while inactive and the draw colour to the game
// options, the arrays' copy-on-write switch to the script runtime,
// abort-on-every-error to the error report); the rest are kept as plain
// values.
#pragma once
#include <cstdint>
#include <string>

class IniFile;

// Flag bits of the chunk's flag word that something reads.
enum OptionsFlag : uint32_t {
    OPTIONS_FULLSCREEN = 1u << 0,
    OPTIONS_AUDIO = 1u << 2,
    OPTIONS_SHOW_CURSOR = 1u << 4,
    OPTIONS_FULLSCREEN_SWITCH = 1u << 9,  // Alt+Enter switches full screen
    OPTIONS_FREEZE_ON_LOST_FOCUS = 1u << 15,  // no step while the window is not active
    OPTIONS_ABORT_ON_ALL_ERRORS = 1u << 21,
    OPTIONS_INTEGER_COLLISION = 1u << 27,
    OPTIONS_SANDBOX_OFF = 1u << 28,
    OPTIONS_ARRAY_COPY_ON_WRITE = 1u << 29,
};

struct EngineOptions {
    uint32_t flags = OPTIONS_ARRAY_COPY_ON_WRITE;
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t setting36 = 0;
    int32_t setting40 = 0;
    int32_t textOffset = 0;
    int32_t setting56 = 255;
    // From options.ini or the named constants; -1 when not given.
    int32_t sleepMargin = -1;
    int32_t vertexBufferMethod = -1;
    bool manualVsync = false;
    bool drawColourSet = false;
    uint32_t drawColour = 0;
    int32_t version[4] = {0, 0, 0, 0};  // major, minor, build, revision
};
EngineOptions& Options_Get();

// The command-line switches that take precedence over options.ini.
struct OptionsIniSwitches {
    bool vertexBufferSwitch = false;  // -multivb or -novb
    bool manualVsyncSwitch = false;   // -manualvsync
    bool sleepMarginSwitch = false;   // -sleepmargin
    bool inAWindow = false;           // -inawindow: no full screen
};
OptionsIniSwitches& Options_Switches();

// Applies the options ini (nothing for null): PreGraphicsInitFile of every
// section through the loader given (may be null), then the Windows keys.
using PreGraphicsLoader = void (*)(const char* files, const char* argument);
void Options_LoadIni(IniFile* ini, PreGraphicsLoader loader);
// The path of options.ini for a game file path: everything after its last
// '/' (else '\') replaced by "/options.ini"; empty for a name without a
// folder, which has no options file (the runner names its game by its full
// path).
std::string Options_IniPath(const char* gameFile);
// Reads options.ini beside the game file when it exists (a regular file)
// and keeps it as the engine's options ini.
IniFile* Options_ReadIniFile(const char* gameFile, PreGraphicsLoader loader);
IniFile* Options_Ini();

void Options_Reset();
// Reads the chunk's record (size bytes); texts of the named constants are
// found through stringAt (offsets into the game file; null when none).
// False for a new layout of another version, or a record that ends before
// its fields or constants. The loader's reader keeps the defaults for the
// former and goes on; the latter fails the load.
bool Options_ReadChunk(const uint8_t* record, uint32_t size, const char* (*stringAt)(uint32_t offset));
// Where the audio-enabled setting goes when a chunk is read: the audio
// system sits above this layer and installs it (null: nowhere).
void Options_SetAudioSink(void (*sink)(bool enabled));
// Where the window colour (top byte 0xFF), the Alt+Enter switch and the
// whole-pixel collision setting go when a chunk is read, and the switches
// alone (colour false) when they are reset: the window and the collision
// code sit above this layer and install it (null: nowhere).
void Options_SetWindowSink(void (*sink)(const EngineOptions& options, bool colour));
// The loader's reader of the chunk (data: the record; base: the game file).
bool Options_LoadChunk(uint8_t* data, uint32_t size, uint8_t* base);
// Registers the chunk reader with the loader.
void Options_InstallChunkReader();
