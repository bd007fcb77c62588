// oClient, Create: the session with the game server. Sets the session
// globals, the map that joins split messages, and the two methods the web
// API's reply handler starts the session with.
//
// global.playerIns = noone;
// global.clientSocket = -1;
// global.Ping = 0;
// global.Account = false;
// global.packetSeq = -1;
// global.items = undefined;
// global.spells = undefined;
// stringParse = ds_map_create();
// stringParts = ds_map_create();
// gotoGameroom = function() {
//     show_debug_message(global.Account);
//     if (array_length(global.Account) > 0 && room == 1) {
//         room_goto(26);
//         connect();
//     }
// }
// connect = function() {
//     global.clientSocket = network_create_socket(os_get_config() == "Development"
//                                                 ? network_socket_ws : network_socket_wss);
//     network_set_config(network_config_connect_timeout, 4000);
//     status = network_connect_raw_async(global.clientSocket, global.SERVER_HOST, global.LOBBY_PORT);
//     if (status < 0) {
//         show_debug_message("Could Not Connect:" + string(status));
//         instance_destroy();
//     } else {
//         alarm[0] = global.room_speed * 1;
//     }
// }
//
// stringParts counts the parts each split message has had so far.
#include "foundation/Session.h"
#include "session/oClient/oClient_WebStatus.h"
#include "session/scrClient/scrClient_World.h"
#include "script/Compiled_Api.h"
#include "script/Script_Static.h"
#include "session/Session_Handles.h"

namespace {
constinit CompiledString s_couldNotConnect{"Could Not Connect:"};
constinit CompiledString s_oClientCreate0_development{"Development"};
constexpr double kSocketWs = 6;
constexpr double kSocketWss = 7;
constexpr double kConfigConnectTimeout = 0;
constexpr double kConnectTimeoutMs = 4000;
}  // namespace

COMPILED_FUNCTION(dvl_Script_connect_dvl_Object_oClient_Create_0)
{
    CompiledFrame frame(dvl_Script_connect_dvl_Object_oClient_Create_0_entry, self, result, argc, args);
    frame.Line(22);
    const bool plain =
        Compiled_CallBuiltin(b_os_get_config, self, other) == ScriptVar(s_oClientCreate0_development);
    const ScriptVar socket =
        Compiled_CallBuiltin(b_network_create_socket, self, other, ScriptVar(plain ? kSocketWs : kSocketWss));
    Compiled_SetGlobal(v_clientSocket, socket);
    frame.Line(24);
    Compiled_CallBuiltin(b_network_set_config, self, other, ScriptVar(kConfigConnectTimeout),
                         ScriptVar(kConnectTimeoutMs));
    frame.Line(25);
    const ScriptVar status = Compiled_CallBuiltin(b_network_connect_raw_async, self, other, socket,
                                                  Compiled_GetGlobal(v_SERVER_HOST), Compiled_GetGlobal(v_LOBBY_PORT));
    Compiled_SetMember(self, v_status, status);
    frame.Line(26);
    if (status < ScriptVar(0.0)) {
        frame.Line(27);
        Compiled_CallBuiltin(b_show_debug_message, self, other,
                             ScriptVar(s_couldNotConnect) + Compiled_CallBuiltin(b_string, self, other, status));
        frame.Line(28);
        Compiled_CallBuiltin(b_instance_destroy, self, other);
    } else {
        frame.Line(30);
        Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed));
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_gotoGameroom_dvl_Object_oClient_Create_0)
{
    CompiledFrame frame(dvl_Script_gotoGameroom_dvl_Object_oClient_Create_0_entry, self, result, argc, args);
    frame.Line(15);
    const ScriptVar account = Compiled_GetGlobal(v_Account);
    Compiled_CallBuiltin(b_show_debug_message, self, other, account);
    frame.Line(16);
    // Only an array of rows counts (a reply may carry anything).
    if (Compiled_CallBuiltin(b_is_array, self, other, account).Bool() &&
        Compiled_CallBuiltin(b_array_length, self, other, account) > ScriptVar(0.0) &&
        Compiled_GetGlobal(v_room) == ScriptVar(kRoomLogin)) {
        frame.Line(17);
        Compiled_CallBuiltin(b_room_goto, self, other, ScriptVar(kRoomCharacters));
        frame.Line(18);
        Compiled_CallMethod(Compiled_GetMember(self, v_connect), self, other);
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_oClient_Create_0)
{
    CompiledFrame frame(dvl_Object_oClient_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetGlobal(v_playerIns, ScriptVar(kNoone));
    frame.Line(2);
    Compiled_SetGlobal(v_clientSocket, ScriptVar(-1.0));
    frame.Line(3);
    Compiled_SetGlobal(v_Ping, ScriptVar(0.0));
    frame.Line(4);
    Compiled_SetGlobal(v_Account, ScriptVar(false));
    frame.Line(5);
    Compiled_SetGlobal(v_packetSeq, ScriptVar(-1.0));
    frame.Line(6);
    Compiled_SetGlobal(v_items, ScriptVar());
    frame.Line(7);
    Compiled_SetGlobal(v_spells, ScriptVar());
    // A new session: no message of an earlier one waits (the game restarted).
    scrClient_ForgetQueued();
    oClient_NewSession();
    frame.Line(8);
    Compiled_SetMember(self, v_stringParse, Compiled_CallBuiltin(b_ds_map_create, self, other));
    frame.Line(9);
    Compiled_SetMember(self, v_stringParts, Compiled_CallBuiltin(b_ds_map_create, self, other));
    frame.Line(10);
    {
        ScriptVar method;
        Method_Create(&method.Value(), dvl_Script_gotoGameroom_dvl_Object_oClient_Create_0, self);
        Compiled_SetMember(self, v_gotoGameroom, method);
    }
    frame.Line(21);
    {
        ScriptVar method;
        Method_Create(&method.Value(), dvl_Script_connect_dvl_Object_oClient_Create_0, self);
        Compiled_SetMember(self, v_connect, method);
    }
    return frame.Return();
}
