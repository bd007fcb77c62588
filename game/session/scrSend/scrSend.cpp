// The asset scrSend: every message to the game server and every request to
// the web API leaves through these two functions.
//
// function scrSend(msg, showError) {
//     if (showError == undefined) showError = true;
//     res = -1;
//     if (instance_exists(oClient)) {
//         var buf = buffer_create(1, buffer_grow, 1);
//         buffer_write(buf, buffer_text, json_stringify(msg));
//         res = network_send_raw(global.clientSocket, buf, buffer_tell(buf));
//         buffer_delete(buf);
//     }
//     if (res < 0 && showError && global.playerIns != noone) {
//         show_message_async("Failed to send data to the server. You are disconnected");
//         game_restart();
//     }
//     return res;
// }
// function scrHttpSend(method, route, body) {
//     var headers = ds_map_create();
//     ds_map_add(headers, "Host", global.SERVER_HOST);
//     ds_map_add(headers, "Content-Type", "application/json");
//     var url = os_get_config() == "Development"
//         ? "http://" + global.SERVER_HOST + ":" + string(global.WEB_PORT) + route
//         : "https://" + global.SERVER_HOST + route;
//     var id = http_request(url, method, headers, json_stringify(body));
//     ds_map_destroy(headers);
//     return id;
// }
//
// The request body (a password among its members) is never traced. The
// notice of a failed send in the world stands for the whole outage: the
// login screen that follows shows no "No response from server" for it.
#include "foundation/Session.h"
#include "session/oClient/oClient_WebStatus.h"
#include "script/Compiled_Api.h"
#include "session/Session_Handles.h"

namespace {
constinit CompiledString s_failed{"Failed to send data to the server. You are disconnected"};
constinit CompiledString s_scrSend_host{"Host"};
constinit CompiledString s_scrSend_contentType{"Content-Type"};
constinit CompiledString s_scrSend_json{"application/json"};
constinit CompiledString s_scrSend_development{"Development"};
constinit CompiledString s_scrSend_http{"http://"};
constinit CompiledString s_scrSend_https{"https://"};
constinit CompiledString s_scrSend_colon{":"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_scrSend)
{
    CompiledFrame frame(dvl_Script_scrSend_entry, self, result, argc, args);
    const ScriptVar msg(frame.Arg(0));
    ScriptVar showError(frame.Arg(1));
    frame.Line(1);
    if (showError.Kind() == VALUE_UNDEFINED) showError = ScriptVar(true);
    frame.Line(2);
    Compiled_SetMember(self, v_res, ScriptVar(-1.0));
    frame.Line(3);
    if (Compiled_CallBuiltin(b_instance_exists, self, other, ScriptVar(double(kObjClient))).Bool()) {
        frame.Line(4);
        const ScriptVar buf = Compiled_CallBuiltin(b_buffer_create, self, other, ScriptVar(1.0),
                                                   ScriptVar(double(kBufferGrow)), ScriptVar(1.0));
        frame.Line(5);
        Compiled_CallBuiltin(b_buffer_write, self, other, buf, ScriptVar(double(kBufferText)),
                             Compiled_CallBuiltin(b_json_stringify, self, other, msg));
        frame.Line(6);
        const ScriptVar length = Compiled_CallBuiltin(b_buffer_tell, self, other, buf);
        Compiled_SetMember(self, v_res,
                           Compiled_CallBuiltin(b_network_send_raw, self, other, Compiled_GetGlobal(v_clientSocket),
                                                buf, length));
        frame.Line(7);
        Compiled_CallBuiltin(b_buffer_delete, self, other, buf);
    }
    frame.Line(9);
    const ScriptVar res = Compiled_GetMember(self, v_res);
    if (res < ScriptVar(0.0) && showError.Bool() && Compiled_GetGlobal(v_playerIns) != ScriptVar(kNoone)) {
        frame.Line(10);
        Compiled_CallBuiltin(b_show_message_async, self, other, s_failed);
        oClient_LostInWorld(true);
        frame.Line(11);
        Compiled_CallBuiltin(b_game_restart, self, other);
    }
    frame.Line(13);
    return frame.Return(res);
}

COMPILED_FUNCTION(dvl_Script_scrHttpSend)
{
    CompiledFrame frame(dvl_Script_scrHttpSend_entry, self, result, argc, args);
    const ScriptVar method(frame.Arg(0));
    const ScriptVar route(frame.Arg(1));
    const ScriptVar body(frame.Arg(2));
    frame.Line(16);
    const ScriptVar headers = Compiled_CallBuiltin(b_ds_map_create, self, other);
    const ScriptVar host = Compiled_GetGlobal(v_SERVER_HOST);
    frame.Line(17);
    Compiled_CallBuiltin(b_ds_map_add, self, other, headers, s_scrSend_host, host);
    frame.Line(18);
    Compiled_CallBuiltin(b_ds_map_add, self, other, headers, s_scrSend_contentType, s_scrSend_json);
    frame.Line(19);
    ScriptVar url;
    if (Compiled_CallBuiltin(b_os_get_config, self, other) == ScriptVar(s_scrSend_development))
        url = ScriptVar(s_scrSend_http) + host + ScriptVar(s_scrSend_colon) +
              Compiled_CallBuiltin(b_string, self, other, Compiled_GetGlobal(v_WEB_PORT)) + route;
    else
        url = ScriptVar(s_scrSend_https) + host + route;
    frame.Line(22);
    const ScriptVar id = Compiled_CallBuiltin(b_http_request, self, other, url, method, headers,
                                              Compiled_CallBuiltin(b_json_stringify, self, other, body));
    frame.Line(23);
    Compiled_CallBuiltin(b_ds_map_destroy, self, other, headers);
    frame.Line(24);
    return frame.Return(id);
}

COMPILED_FUNCTION(dvl_GlobalScript_scrSend)
{
    CompiledFrame frame(dvl_GlobalScript_scrSend_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_scrSend, dvl_Script_scrSend);
    frame.Line(15);
    Compiled_BindFunction(self, v_scrHttpSend, dvl_Script_scrHttpSend);
    return frame.Return();
}
