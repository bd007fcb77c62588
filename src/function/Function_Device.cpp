// Device and application builtins that need nothing of the window or the
// host's system queries: timers, fixed device answers, the pause flag,
// base64 text and the analytics placeholders.
#include "function/Function_Device.h"

#include <cstring>
#include <string>

#include "data/Game_File.h"
#include "function/Function_Support.h"
#include "host/Base64.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "io/PauseEvent.h"
#include "script/RValue_Operators.h"
#include "script/RefString.h"

namespace {

void SetReal(RValue& result, double d) { result.AssignReal(d); }

FUNCTION_BUILTIN(F_UrlGetDomain) { RValue_SetString(&result, "localhost"); }

FUNCTION_BUILTIN(F_OsGetConfig)
{
    const std::string& name = g_GameFile.header.configName;
    RValue_SetString(&result, name.empty() ? "Default" : name.c_str());
}

FUNCTION_BUILTIN(F_MinusOne) { SetReal(result, -1); }
FUNCTION_BUILTIN(F_Zero) { SetReal(result, 0); }
FUNCTION_BUILTIN(F_One) { SetReal(result, 1); }
FUNCTION_BUILTIN(F_GetTimer) { SetReal(result, double(Timing_Time())); }
FUNCTION_BUILTIN(F_OsIsPaused) { SetReal(result, PauseEvent_Paused() ? 1 : 0); }

FUNCTION_BUILTIN(F_OsPowersaveEnable)
{
    if (argc >= 1) VXGB(args, 0);
}

FUNCTION_BUILTIN(F_OsSetOrientationLock)
{
    if (argc >= 1) VXGB(args, 0);
    if (argc >= 2) VXGB(args, 1);
    SetReal(result, 0);
}

FUNCTION_BUILTIN(F_Base64Encode)
{
    if (argc < 1) return;
    const char* text = VXGS(args, 0);
    const size_t n = std::strlen(text);
    const uint64_t size = (uint64_t(n) + 2) / 3 * 4 + 1;
    if (n > 0x5FFFFFFFu || size > kStringResultMaxBytes) {
        Error_Raise("base64_encode :: string too long (%llu bytes)", static_cast<unsigned long long>(size));
        return;
    }
    std::string out(size_t(size), '\0');
    Base64_Encode(text, int32_t(n), out.data(), int32_t(size));
    Function_SetText(result, out.c_str(), std::strlen(out.c_str()));
}

FUNCTION_BUILTIN(F_Base64Decode)
{
    if (argc < 1) return;
    const char* text = VXGS(args, 0);
    const int32_t n = Base64_DecodedLength(text);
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
    for (int i = 1; i + 1 < argc; i += 2)
        if (args[i].kind != VALUE_STRING || args[i + 1].kind != VALUE_REAL) malformed = true;
    if (malformed) Error_Raise("malformed analytics parameter must be string, number pair");
}

FUNCTION_BUILTIN(F_ExtensionStubString) { RValue_SetConstString(&result, ""); }

}  // namespace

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
}
