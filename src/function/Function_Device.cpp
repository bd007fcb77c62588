// Device and application builtins that need nothing of the window or the
// host's system queries: timers, fixed device answers, the pause flag,
// base64 text, virtual keys, raw and GUI-space pointer positions, input
// playback, the release-mode switch, and the cloud and analytics
// placeholders.
#include "function/Function_Device.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "data/Game_File.h"
#include "draw/GUI_Transform.h"
#include "ds/DS_Builtins.h"
#include "file/Async_Request.h"
#include "function/Function_Digest.h"
#include "function/Function_Support.h"
#include "graphics/VertexBuffer.h"
#include "host/Base64.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "io/IO_WindowInput.h"
#include "io/Input_Playback.h"
#include "io/PauseEvent.h"
#include "script/Runtime_CheckingMode.h"
#include "script/RValue_Operators.h"
#include "script/RefString.h"

namespace {

// The builtins here share one pattern: take what they need from args, write the answer into
// result, and leave result as the caller set it when they give up before answering. Scripts reach
// a body by the names that Function_Device_Init binds to it, so one body often serves two or more
// names. Helpers such as VirtualKeyOf, PlaybackName and CloudArgsValid run ahead of the real work
// and have already reported the problem when they refuse. No state is kept here: pause flag, key
// table, playback, checking mode and request counter all belong to the modules called.
void SetReal(RValue& result, double d) { result.AssignReal(d); }

FUNCTION_BUILTIN(F_UrlGetDomain) { RValue_SetString(&result, "localhost"); }

FUNCTION_BUILTIN(F_OsGetConfig)
{
    // An unnamed configuration is reported to scripts as "Default", so they need no case for an
    // empty name.
    const std::string& name = g_GameFile.header.configName;
    RValue_SetString(&result, name.empty() ? "Default" : name.c_str());
}

// The three constant bodies stand behind many names in the table below, so changing one changes
// the answer of each builtin bound to it.
FUNCTION_BUILTIN(F_MinusOne) { SetReal(result, -1); }
FUNCTION_BUILTIN(F_Zero) { SetReal(result, 0); }
FUNCTION_BUILTIN(F_One) { SetReal(result, 1); }
FUNCTION_BUILTIN(F_GetTimer) { SetReal(result, double(Timing_Time())); }
FUNCTION_BUILTIN(F_OsIsPaused) { SetReal(result, PauseEvent_Paused() ? 1 : 0); }

FUNCTION_BUILTIN(F_OsPowersaveEnable)
{
    // The argument is read and dropped, and result is not written.
    if (argc >= 1) VXGB(args, 0);
}

FUNCTION_BUILTIN(F_OsSetOrientationLock)
{
    // Both values are read and dropped; the answer is 0 whatever they were.
    if (argc >= 1) VXGB(args, 0);
    if (argc >= 2) VXGB(args, 1);
    SetReal(result, 0);
}

FUNCTION_BUILTIN(F_Base64Encode)
{
    if (argc < 1) return;
    const char* text = VXGS(args, 0);
    const size_t n = std::strlen(text);
    // Four characters per started group of three bytes, plus the terminator: 5 bytes give 7 / 3 =
    // 2 groups, so 8 + 1 = 9. The 64-bit type keeps the sum from wrapping on a 32-bit size_t.
    const uint64_t size = (uint64_t(n) + 2) / 3 * 4 + 1;
    // The first test keeps n inside int32_t for the cast below; the second caps the result with
    // its terminator. Both must come before the buffer is allocated.
    if (n > 0x5FFFFFFFu || size > kStringResultMaxBytes) {
        Error_Raise("base64_encode :: string too long (%llu bytes)", static_cast<unsigned long long>(size));
        return;
    }
    std::string out(size_t(size), '\0');
    Base64_Encode(text, int32_t(n), out.data(), int32_t(size));
    // The length is measured again because the buffer's size counts the terminator, which must not
    // become part of the text.
    Function_SetText(result, out.c_str(), std::strlen(out.c_str()));
}

FUNCTION_BUILTIN(F_Base64Decode)
{
    if (argc < 1) return;
    const char* text = VXGS(args, 0);
    const int32_t n = Base64_DecodedLength(text);
    // One byte more than the decoded length, so a terminator still fits when the data fills the
    // rest; n + 1 is also the capacity handed to the decoder.
    std::string out(size_t(n) + 1, '\0');
    Base64_Decode(text, out.data(), n + 1, true);
    // The decoded bytes up to the first zero byte.
    Function_SetText(result, out.c_str(), std::strlen(out.c_str()));
}

FUNCTION_BUILTIN(F_AnalyticsEvent)
{
    if (argc >= 1) VXGS(args, 0);
}

FUNCTION_BUILTIN(F_AnalyticsEventExt)
{
    bool malformed = false;
    // Argument 0 stands outside the pairs, which start at 1: five arguments give the pairs (1, 2)
    // and (3, 4). The kinds are compared exactly, so a number held under a kind other than
    // VALUE_REAL counts as malformed.
    for (int i = 1; i + 1 < argc; i += 2)
        if (args[i].kind != VALUE_STRING || args[i + 1].kind != VALUE_REAL) malformed = true;
    // Raised after the loop, so several bad pairs still give a single error.
    if (malformed) Error_Raise("malformed analytics parameter must be string, number pair");
}

FUNCTION_BUILTIN(F_ExtensionStubString) { RValue_SetConstString(&result, ""); }

// --- Virtual keys: a handle is the slot + 1.

// A side that would carry the rectangle past the int32 range is cut so that
// left + width still fits: the per-frame hit test compares against it.
int32_t FittingSide(int32_t start, int32_t side)
{
    // Added in 64 bits, since the 32-bit sum could overflow before it was tested. With start
    // 2147483600 and side 100 the end would be 2147483700, so the side is cut to 47.
    const int64_t end = int64_t(start) + side;
    if (end > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max() - start;
    // Reached only when start and side are both negative, so the subtraction cannot overflow:
    // start -2147483600 and side -100 give -48.
    if (end < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min() - start;
    return side;
}

FUNCTION_BUILTIN(F_VirtualKeyAdd)
{
    result.AssignReal(-1);
    // A full table answers -1 without reading the arguments.
    if (IO_VirtualKeyFindFree() < 0) return;
    // Arguments left out count as 0, and the loop bound keeps surplus ones from running past the
    // array.
    int32_t a[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 5 && i < argc; ++i) a[i] = VXGI32(args, i);
    // Each side is fitted against its own start, a[2] against a[0] and a[3] against a[1]; the
    // fifth value passes unchanged.
    result.AssignReal(IO_VirtualKeyAdd(a[0], a[1], FittingSide(a[0], a[2]), FittingSide(a[1], a[3]), a[4]));
}

// The slot of a valid handle (1..128), else the error and null.
VirtualKey* VirtualKeyOf(int argc, RValue* args)
{
    // A missing handle becomes 0, which the range test rejects, so it raises the same error as a
    // bad one.
    const int32_t handle = argc >= 1 ? VXGI32(args, 0) : 0;
    if (handle < 1 || handle > kVirtualKeySlots) {
        Error_Raise("Illegal virtual key handle");
        return nullptr;
    }
    return IO_VirtualKey(handle - 1);
}

FUNCTION_BUILTIN(F_VirtualKeyDelete)
{
    // Zero drops all the flags at once, where hiding drops just the shown one.
    if (VirtualKey* v = VirtualKeyOf(argc, args)) v->flags = 0;
}

FUNCTION_BUILTIN(F_VirtualKeyShow)
{
    if (VirtualKey* v = VirtualKeyOf(argc, args)) v->flags |= kVirtualKeyShown;
}

FUNCTION_BUILTIN(F_VirtualKeyHide)
{
    // The complement is computed in a wider type; the cast brings the mask back to 16 bits.
    if (VirtualKey* v = VirtualKeyOf(argc, args)) v->flags &= uint16_t(~kVirtualKeyShown);
}

// --- Pointer positions: raw window pixels, and through the GUI inverse.

int32_t DeviceArg(int argc, RValue* args) { return argc >= 1 ? VXGI32(args, 0) : 0; }

// Without an argument device 0 is meant, here and in the GUI forms.
FUNCTION_BUILTIN(F_DeviceMouseRawX) { result.AssignReal(IO_DeviceMouseRawX(DeviceArg(argc, args))); }
FUNCTION_BUILTIN(F_DeviceMouseRawY) { result.AssignReal(IO_DeviceMouseRawY(DeviceArg(argc, args))); }

// The GUI position of a device, computed in single precision; a device
// outside 0..9 leaves the result undefined.
void DeviceToGui(RValue& result, int argc, RValue* args, bool wantY)
{
    const int32_t device = DeviceArg(argc, args);
    if (device < 0 || device >= kMouseDevices) return;
    float gx = 0, gy = 0;
    // The transform needs both coordinates, so both are fetched even though one is returned.
    GUI_FromWindowCoords(float(IO_DeviceMouseRawX(device)), float(IO_DeviceMouseRawY(device)), &gx, &gy);
    // Floor goes towards minus infinity, so -0.5 becomes -1 rather than 0.
    result.AssignReal(std::floor(wantY ? gy : gx));
}

FUNCTION_BUILTIN(F_DeviceMouseXToGui) { DeviceToGui(result, argc, args, false); }
FUNCTION_BUILTIN(F_DeviceMouseYToGui) { DeviceToGui(result, argc, args, true); }

// --- Input playback: names are taken only inside the save area and bundle.

const char* PlaybackName(int argc, RValue* args)
{
    // Null stands both for no argument and for a refused name; a caller that must tell them apart
    // looks at argc.
    if (argc < 1) return nullptr;
    const char* name = VXGS(args, 0);
    if (!Function_NameStaysInside(name)) {
        MainConsole.Output("Input playback: refused the file name %s\n", name ? name : "");
        return nullptr;
    }
    return name;
}

FUNCTION_BUILTIN(F_RzcInputPlayback)
{
    // Playback starts also when loading failed, as the recorded name says.
    if (const char* name = PlaybackName(argc, args)) InputPlayback_Load(name);
    // Testing argc and not the name lets playback start after a refused name too, while a call
    // without arguments does nothing.
    if (argc >= 1) InputPlayback_StartPlayback();
}

FUNCTION_BUILTIN(F_RzcRecordInputPlayback) { InputPlayback_StartRecording(argc >= 1 ? VXGI32(args, 0) : 0); }

FUNCTION_BUILTIN(F_RzcSaveInputPlayback)
{
    if (const char* name = PlaybackName(argc, args)) InputPlayback_Save(name);
}

// --- The release-mode switch: checked or unchecked grid access and vertex
// writers.

FUNCTION_BUILTIN(F_DvlReleaseMode)
{
    if (argc < 1) return;
    // The argument is the release flag, so its sense is reversed: 0 selects checked access, 1
    // unchecked.
    const bool checked = VXGR(args, 0) < 0.5;
    // The three switches are set from one value so that runtime, grids and vertex writers stay in
    // the same mode.
    Runtime_SetCheckingMode(checked);
    DsGrid_SelectAccessors(checked);
    VertexBuffer_SetChecked(checked);
}

// --- Cloud saving: nothing is posted; the answer is the id the next
// asynchronous request will get.

bool CloudArgsValid(int argc, RValue* args)
{
    if (argc != 2) {
        Error_Raise("Illegal argument count");
        return false;
    }
    if (args[0].kind != VALUE_STRING && args[1].kind != VALUE_STRING) {
        Error_Raise("Illegal argument type");
        return false;
    }
    return true;
}

FUNCTION_BUILTIN(F_CloudFileSave)
{
    // Set first, so each early return below answers 0.
    result.AssignReal(0);
    if (!CloudArgsValid(argc, args)) return;
    const char* name = VXGS(args, 0);
    // A file in the save area wins over one of the same name in the bundle.
    const std::string path = Digest_ResolveFile(name);
    if (path.empty()) {
        MainConsole.Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    // The file is only opened: its bytes would be dropped unread anyway.
    FILE* file = std::fopen(path.c_str(), "rb");
    // A file that was found can still fail to open, for example for lack of permission.
    if (!file) {
        MainConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    std::fclose(file);
    VXGS(args, 1);
    // The counter is read but not advanced: two saves with no request between them get the same
    // id.
    result.AssignReal(*Async_RequestIdCounter());
}

FUNCTION_BUILTIN(F_CloudStringSave)
{
    result.AssignReal(0);
    if (!CloudArgsValid(argc, args)) return;
    VXGS(args, 0);
    VXGS(args, 1);
    result.AssignReal(*Async_RequestIdCounter());
}

FUNCTION_BUILTIN(F_CloudSynchronise) { result.AssignReal(*Async_RequestIdCounter()); }

}  // namespace

// The number after each body is its argument count, with -1 for the builtin that takes a varying
// number.
void Function_Device_Init()
{
    Function_Add("url_get_domain", F_UrlGetDomain, 1, 0);
    Function_Add("os_get_config", F_OsGetConfig, 0, 0);
    Function_Add("Vexa_GetConfig", F_OsGetConfig, 0, 0);
    Function_Add("Vexa_GetDevice", F_MinusOne, 0, 0);
    Function_Add("Vexa_GetCPUDetails", F_Zero, 0, 0);
    Function_Add("get_timer", F_GetTimer, 0, 0);
    Function_Add("Vexa_GetTimer", F_GetTimer, 0, 0);
    Function_Add("code_is_compiled", F_One, 0, 0);
    Function_Add("os_is_paused", F_OsIsPaused, 0, 0);
    for (const char* name : {"device_get_tilt_x", "Vexa_GetTiltX", "device_get_tilt_y", "Vexa_GetTiltY",
                             "device_get_tilt_z", "Vexa_GetTiltZ", "device_is_keypad_open", "Vexa_IsKeypadOpen"})
        Function_Add(name, F_Zero, 0, 0);
    Function_Add("os_powersave_enable", F_OsPowersaveEnable, 1, 0);
    Function_Add("os_lock_orientation", F_Zero, 1, 0);
    Function_Add("os_set_orientation_lock", F_OsSetOrientationLock, 2, 0);
    Function_Add("base64_encode", F_Base64Encode, 1, 0);
    Function_Add("base64_decode", F_Base64Decode, 1, 0);
    Function_Add("analytics_event", F_AnalyticsEvent, 1, 0);
    Function_Add("analytics_event_ext", F_AnalyticsEventExt, -1, 0);
    Function_Add("extension_stubfunc_string", F_ExtensionStubString, 0, 0);
    const struct {
        const char* name;
        BuiltinFunction body;
        int count;
    } rows[] = {
        {"virtual_key_add", F_VirtualKeyAdd, 5},
        {"Vexa_AddVirtualKey", F_VirtualKeyAdd, 5},
        {"virtual_key_delete", F_VirtualKeyDelete, 1},
        {"Vexa_DeleteVirtualKey", F_VirtualKeyDelete, 1},
        {"virtual_key_show", F_VirtualKeyShow, 1},
        {"Vexa_ShowVirtualKey", F_VirtualKeyShow, 1},
        {"virtual_key_hide", F_VirtualKeyHide, 1},
        {"Vexa_HideVirtualKey", F_VirtualKeyHide, 1},
        {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
        {"Vexa_MouseXRaw", F_DeviceMouseRawX, 1},
        {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
        {"Vexa_MouseYRaw", F_DeviceMouseRawY, 1},
        {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
        {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1},
        {"dvl_release_mode", F_DvlReleaseMode, 1},
        {"cloud_file_save", F_CloudFileSave, 2},
        {"cloud_string_save", F_CloudStringSave, 2},
        {"cloud_synchronise", F_CloudSynchronise, 0},
        {"rzc_input_playback", F_RzcInputPlayback, 1},
        {"rzc_record_input_playback", F_RzcRecordInputPlayback, 1},
        {"rzc_save_input_playback", F_RzcSaveInputPlayback, 1},
    };
    // Aliases are separate rows, so a new count or body must be given to both names.
    for (const auto& row : rows) Function_Add(row.name, row.body, row.count, 0);
}
