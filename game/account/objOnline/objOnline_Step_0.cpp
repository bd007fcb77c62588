// objOnline, Step: in the login room, asks the web API for the server's
// status whenever the alarm has run out; outside the account rooms the
// panel puts itself away.
//
// if (room == 1 && alarm[0] == -1) {
//     var headers = ds_map_create();
//     ds_map_add(headers, "Host", global.SERVER_HOST);
//     ds_map_add(headers, "Content-Type", "application/json");
//     var url = os_get_config() != "Development" ? "https://" + global.SERVER_HOST + "/online"
//             : "http://" + global.SERVER_HOST + ":" + string(global.WEB_PORT) + "/online";
//     http = http_request(url, "GET", headers, "");
//     ds_map_destroy(headers);
//     alarm[0] = global.room_speed * 60;
// }
// if (room != 1 && room != 4 && room != 3) instance_deactivate_object(objOnline);
//
// A new panel (the room started again) asks no sooner than 5 s of frames
// after the last request of any panel.
//
// The port of the development web API is the web_port setting (2082 unless
// game.ini names another).
#include "account/Account_Handles.h"
#include "foundation/Screens.h"
#include "foundation/Session.h"
#include "session/oClient/oClient_WebStatus.h"

namespace {
constinit CompiledString s_host{"Host"};
constinit CompiledString s_contentType{"Content-Type"};
constinit CompiledString s_json{"application/json"};
constinit CompiledString s_development{"Development"};
constinit CompiledString s_http{"http://"};
constinit CompiledString s_https{"https://"};
constinit CompiledString s_colon{":"};
constinit CompiledString s_objOnlineStep0_route{"/online"};
constinit CompiledString s_GET{"GET"};
constinit CompiledString s_objOnlineStep0_empty{""};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objOnline_Step_0)
{
    CompiledFrame frame(dvl_Object_objOnline_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar room = Compiled_GetGlobal(v_room);
    WebStatus& known = oClient_WebStatus();
    const double retry = kStatusRetrySeconds * Compiled_GetGlobal(v_room_speed).Real();
    if (room == ScriptVar(kRoomLogin) &&
        Compiled_CallBuiltin(b_alarm_get, self, other, ScriptVar(0.0)) == ScriptVar(-1.0) &&
        double(oClient_Frames() - known.askedAt) >= retry) {
        known.askedAt = oClient_Frames();
        frame.Line(2);
        const ScriptVar headers = Compiled_CallBuiltin(b_ds_map_create, self, other);
        const ScriptVar host = Compiled_GetGlobal(v_SERVER_HOST);
        frame.Line(3);
        Compiled_CallBuiltin(b_ds_map_add, self, other, headers, s_host, host);
        frame.Line(4);
        Compiled_CallBuiltin(b_ds_map_add, self, other, headers, s_contentType, s_json);
        frame.Line(5);
        ScriptVar url;
        if (Compiled_CallBuiltin(b_os_get_config, self, other) != ScriptVar(s_development))
            url = ScriptVar(s_https) + host + ScriptVar(s_objOnlineStep0_route);
        else
            url = ScriptVar(s_http) + host + ScriptVar(s_colon) +
                  Compiled_CallBuiltin(b_string, self, other, Compiled_GetGlobal(v_WEB_PORT)) + ScriptVar(s_objOnlineStep0_route);
        frame.Line(7);
        Compiled_SetMember(self, v_http, Compiled_CallBuiltin(b_http_request, self, other, url, s_GET, headers, s_objOnlineStep0_empty));
        frame.Line(8);
        Compiled_CallBuiltin(b_ds_map_destroy, self, other, headers);
        frame.Line(9);
        Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0),
                             Compiled_GetGlobal(v_room_speed) * ScriptVar(60.0));
    }
    frame.Line(11);
    if (room != ScriptVar(kRoomLogin) && room != ScriptVar(kRoomRegister) && room != ScriptVar(kRoomRecovery))
        Compiled_CallBuiltin(b_instance_deactivate_object, self, other, ScriptVar(double(kObjOnline)));
    return frame.Return();
}
