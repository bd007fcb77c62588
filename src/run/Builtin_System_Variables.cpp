// The read-only builtin variables that close the game-wide registration:
// the operating-system values (os_type ... browser_height), the rollback
// session values (rollback_current_frame ... rollback_api_server) and
// wallpaper_config. Their ids follow every other builtin variable, so they
// are registered here, in their order; wallpaper_config gives the
// live-wallpaper configuration's values.
#include "instance/Builtin_Variable_Values.h"
#include "platform/Platform_System.h"
#include "rollback/Wallpaper_Config.h"
#include "run/Builtin_Global_Variables.h"
#include "run/OS_Queries.h"
#include "run/Run_Frame.h"
#include "run/Window.h"
#include "rollback/Rollback_Builtins.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"

namespace {

// The system's kind as games number it (0 Windows, 6 Linux).
double g_osType = 6;

bool GV_OsType(VXObjectBase*, int32_t, RValue* out)
{
    out->AssignReal(g_osType);
    return true;
}

bool GV_MinusOne(VXObjectBase*, int32_t, RValue* out)
{
    out->AssignReal(-1.0);
    return true;
}

bool GV_OsVersion(VXObjectBase*, int32_t, RValue* out)
{
    int major = 0, minor = 0;
    out->AssignReal(Platform_OSVersion(&major, &minor) ? double(major) * 65536.0 + double(minor) : -1.0);
    return true;
}

bool GV_BrowserWidth(VXObjectBase*, int32_t, RValue* out)
{
    out->AssignReal(double(Window_State().width));
    return true;
}

bool GV_BrowserHeight(VXObjectBase*, int32_t, RValue* out)
{
    out->AssignReal(double(Window_State().height));
    return true;
}

bool GV_RollbackCurrentFrame(VXObjectBase*, int32_t, RValue* out)
{
    BuiltinVar_Int64(out, Rollback_GetCurrentFrame());
    return true;
}

bool GV_RollbackConfirmedFrame(VXObjectBase*, int32_t, RValue* out)
{
    // A 32-bit frame number, sign-extended; -1 without a session.
    RollbackSession* session = Rollback_SessionState().session;
    BuiltinVar_Int64(out, session ? int64_t(Rollback_GetConfirmedFrame(session)) : -1);
    return true;
}

bool GV_RollbackEventId(VXObjectBase*, int32_t, RValue* out)
{
    BuiltinVar_Int64(out, Rollback_SessionState().eventId);
    return true;
}

// The struct of the last event (a struct reference to no object while
// there is none); the session state keeps it alive.
bool GV_RollbackEventParam(VXObjectBase*, int32_t, RValue* out)
{
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    out->kind = VALUE_OBJECT;
    const RValue& param = Rollback_SessionState().eventParam;
    out->obj = param.kind == VALUE_OBJECT ? param.obj : nullptr;
    return true;
}

bool GV_RollbackGameRunning(VXObjectBase*, int32_t, RValue* out)
{
    BuiltinVar_Bool(out, Rollback_SessionState().gameRunning);
    return true;
}

// "https://" and the web API's host (the launch parameter api_env, else
// the configured host).
bool GV_RollbackApiServer(VXObjectBase*, int32_t, RValue* out)
{
    BuiltinVar_String(out, Rollback_ApiServer().c_str());
    return true;
}


}  // namespace

void OS_SetReportedType(double type) { g_osType = type; }

void Variable_BuiltIn_InitSystemVariables()
{
    Variable_BuiltIn_Add("os_type", GV_OsType, nullptr, false);
    Variable_BuiltIn_Add("os_device", GV_MinusOne, nullptr, false);
    Variable_BuiltIn_Add("os_version", GV_OsVersion, nullptr, false);
    Variable_BuiltIn_Add("os_browser", GV_MinusOne, nullptr, false);
    Variable_BuiltIn_Add("browser_width", GV_BrowserWidth, nullptr, false);
    Variable_BuiltIn_Add("browser_height", GV_BrowserHeight, nullptr, false);
    Variable_BuiltIn_Add("rollback_current_frame", GV_RollbackCurrentFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_confirmed_frame", GV_RollbackConfirmedFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_id", GV_RollbackEventId, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_param", GV_RollbackEventParam, nullptr, false);
    Variable_BuiltIn_Add("rollback_game_running", GV_RollbackGameRunning, nullptr, false);
    Variable_BuiltIn_Add("rollback_api_server", GV_RollbackApiServer, nullptr, false);
    // Before any configuration it reports no value and reads as the unset
    // value the table's entry point preset.
    Variable_BuiltIn_Add("wallpaper_config", Wallpaper_GetConfig, nullptr, false);
}
