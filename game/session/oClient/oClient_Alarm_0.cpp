// oClient, Alarm 0: the ping, once a second from the connect request on.
//
// scrSend({ Type: "Ping", Time: current_time }, undefined);
// alarm[0] = global.room_speed * 1;
#include "foundation/Session.h"
#include "script/Compiled_Api.h"
#include "session/Session_Handles.h"

namespace {
constinit CompiledString s_Type{"Type"};
constinit CompiledString s_Ping{"Ping"};
constinit CompiledString s_Time{"Time"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_oClient_Alarm_0)
{
    CompiledFrame frame(dvl_Object_oClient_Alarm_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar msg =
        Compiled_CallBuiltin(b_newObject, self, other, s_Type, s_Ping, s_Time, Compiled_GetGlobal(v_current_time));
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    frame.Line(2);
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed));
    return frame.Return();
}
