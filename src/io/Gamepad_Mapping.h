// Controller mapping strings: one line of text per device (GUID text, name,
// then key:value pairs) telling how its raw buttons, axes and hats make up
// the standard pad layout, and the database of such records that slots look
// their GUID up in.
//
// Ownership: a record in the database (inDatabase set) lives for the run and
// is only referenced by slots; a record with inDatabase clear belongs to the
// slot that parsed it and is freed by Gamepad_FreeMapping.
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Entry numbers of the key table; the same order everywhere.
enum GamepadMappingEntry : int32_t {
    kMapA = 0, kMapB, kMapX, kMapY, kMapLeftShoulder, kMapRightShoulder, kMapLeftTrigger, kMapRightTrigger,
    kMapGuide, kMapStart, kMapLeftStick, kMapRightStick, kMapDpUp, kMapDpDown, kMapDpLeft, kMapDpRight,
    kMapLeftX, kMapLeftXPlus, kMapLeftXMinus, kMapLeftY, kMapLeftYPlus, kMapLeftYMinus,
    kMapRightX, kMapRightXPlus, kMapRightXMinus, kMapRightY, kMapRightYPlus, kMapRightYMinus,
    kMapBack, kMapEntryCount
};

enum GamepadInputKind : int32_t { kInputNone = 0, kInputAxis = 1, kInputButton = 2, kInputHat = 3 };

// Flag bits of an entry.
constexpr int32_t kMapPositiveHalf = 1;
constexpr int32_t kMapNegativeHalf = 2;
constexpr int32_t kMapTilde = 4;

struct GamepadMappingInput {
    int32_t kind = kInputNone;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t flags = 0;
};

struct GamepadMapping {
    GamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform = 0;
    bool inDatabase = false;
    GamepadMappingInput entries[kMapEntryCount];
};

// The running system's platform code.
constexpr int32_t kGamepadThisPlatform = 0;

// The key of an entry ("a" ... "back"); null outside the table.
const char* Gamepad_MappingKey(int32_t entry);
// "windows" 0, "mac os x" 1, "android" 4, "linux" 6, any other text 0.
int32_t Gamepad_PlatformCode(const char* text, size_t length);

// One mapping text of `length` bytes -> a new record owned by the caller
// (inDatabase clear), or null without two commas.
GamepadMapping* Gamepad_ParseMapping(const char* text, size_t length);
GamepadMapping* Gamepad_ParseMapping(const char* text);
void Gamepad_FreeMapping(GamepadMapping* mapping);

// Lines of a database text into the front of the database; the count added.
int32_t Gamepad_ParseDatabase(const char* text, size_t length);
// The whole file from the save area, else the bundle area; 0 without one.
int32_t Gamepad_LoadMappingFile(const char* name);
// Parses and adds one text; null (with a message) when it does not parse.
GamepadMapping* Gamepad_AddMapping(const char* text);
// The newest database record for the GUID text (case-insensitive) on this
// platform, or null.
GamepadMapping* Gamepad_FindMappingText(const char* guidText);
GamepadMapping* Gamepad_FindMapping(const uint8_t guid[16]);
// 32 lower-case hexadecimal digits of the 16 bytes in memory order.
std::string Gamepad_GuidText(const uint8_t guid[16]);
GamepadMapping* Gamepad_MappingDatabase();  // newest first
void Gamepad_ClearMappingDatabase();
// Start-up loading: the built-in rows, "gamecontrollerdb.txt", then the
// SDL_GAMECONTROLLERCONFIG environment variable.
void Gamepad_LoadStartupMappings();
// The rows built into the runner, as one database text: a comment line,
// then one row per line, each ending "platform:Windows,".
const std::string& Gamepad_BuiltinMappings();

std::string Gamepad_MappingText(const GamepadMapping& mapping);

// The value of one output entry of the standard layout from raw device
// arrays; indices outside an array read 0.
float Gamepad_MappedValue(const GamepadMapping& mapping, int32_t entry, const float* axes, int32_t axisCount,
                          const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount);
// Clears `flags`, then sets flags[i] for each entry of that kind naming i.
void Gamepad_MarkNamedAxes(const GamepadMapping& mapping, bool* flags, int32_t length);
void Gamepad_MarkNamedButtons(const GamepadMapping& mapping, bool* flags, int32_t length);
