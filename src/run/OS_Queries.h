// Queries of the host system that builtins and builtin variables pass on to
// game code: display DPI and back-buffer size, the network, the user's
// language and region, the OS version, the machine's identity, opening a
// URL in the user's browser, and folder paths as string values.
//
// Main thread only.
#pragma once

struct RValue;
class VXObjectBase;

// Logical pixels per inch of the screen; 96 when the system cannot say.
int Display_GetDpiX();
int Display_GetDpiY();
// The back buffer's size (browser_width and browser_height).
double Display_GetBackBufferWidth();
double Display_GetBackBufferHeight();
bool OS_IsNetworkConnected();
// The locale's language ("en") and region ("GB"), at most 15 bytes, in a
// buffer of each query that the next call of the same query overwrites.
const char* OS_GetLanguage();
const char* OS_GetRegion();
// The OS version as major * 65536 + minor (of the kernel here); -1 when it
// cannot be read.
double OS_GetVersion();

// Builtin bodies that give a fixed answer: -1 (os_device and its alias) and
// 0.0 (queries that have no meaning on this platform).
void Stub_ReturnMinusOne(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void Stub_ReturnZeroReal(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

// Opens an http or https URL in the user's browser: 0.0 when the browser
// was started, 1.0 when not. Backslashes become slashes and doubled slashes
// single ones, except the two after the scheme's colon. Other schemes,
// addresses holding control characters and addresses without a host are
// refused: a URL from game data or a player must not start arbitrary
// programs or open local files.
double OS_OpenURL(const char* url);
// The text OS_OpenURL hands the browser (the rewriting of slashes above).
void OS_NormaliseURL(const char* url, char* out, unsigned outSize);
// How OS_OpenURL starts the browser: an argument vector ending in null,
// never a shell line. Platform_SpawnDetached unless replaced (tests).
using UrlLauncher = bool (*)(const char* const* argv);
void OS_SetUrlLauncher(UrlLauncher launcher);

// The kind of system that os_type reports: 6 (Linux) here. A game's
// branches for another system (0, Windows) are run by setting it (tests).
void OS_SetReportedType(double type);

// The machine's identity as a tracked text the caller frees: the machine id
// in the form of a GUID, or "NOT SUPPORTED".
char* OS_GetMachineGuid();

// The folder path as a string value ending in a separator: "/" is appended
// when the path ends in neither "/" nor "\\".
void Path_ToDirectoryValue(RValue* out, const char* path);

// Registers clipboard_get_text, clipboard_has_text, clipboard_set_text,
// window_handle and window_device (the misc builtins' group).
void OS_RegisterBuiltins();
