// oClient, Async HTTP: the web API's replies, whichever object asked.
//
// instance_activate_object(btnLogin);
// var state = async_load[? "status"];
// if (state > 0) exit;
// var statusCode = async_load[? "http_status"];
// show_debug_message("status_code: " + string(statusCode));
// var result = async_load[? "result"];
// var reply = { Type: undefined };
// if (result == undefined || state < 0) {
//     show_message_async("[System Message]\nNo response from server. Please make sure you are connected to the internet and have no firewall rules that prevent connection to the server");
//     network_destroy(global.clientSocket);
//     room_goto(1);
//     exit;
// }
// show_debug_message("http response: " + result);
// try { var parsed = json_parse(result); if (is_struct(parsed)) reply = parsed; }
// catch (e) { show_debug_message("Failed to parse json: " + string(e.message)); }
// switch (statusCode) {
//     case 200: switch (reply.Type) {
//         case "online": with (objOnline) { onlines = reply.online; newVersion = reply.version; } break;
//         case "CharacterBanned":
//             show_message_async("[System Message]\n\nYour character is banned.\nReason: " + string(reply.reason) + "\n"
//                 + "Time Left: " + string(timeToString(reply.time - get_ms_now())));
//             room_goto(1); break;
//         case "WrongVersion": show_message_async(<the too-old notice>); break;
//         case "GotAccount":
//             global.Account = reply.accountId; global.LOBBY_PORT = reply.lobbyPort;
//             oClient.gotoGameroom(); break;
//         case "PasswordReset": ...; case "PasswordUpdated": ...;
//         case "CreationCharacterSuccess": show_message_async(...); game_restart(); break;
//         case "CreationSuccess": show_message_async(...); game_restart(); break;
//     } break;
//     case 400: if (reply.Type == "MissingBody") show_message_async(...); break;
//     case 401: ... case 402: ... case 403: ... case 409: ...
//     case 500: ... case 502: ... case 504: ...
//     default: show_message_async("[System Message]\nUnspecified error code (" + string(statusCode) + ") has occured");
// }
//
// An event still in progress only lets the login button go again: the
// replies are read from the final event alone, so a slow reply shows one
// notice. A failed request (status below 0: no connection, a certificate
// that does not verify) is no response, whatever body text it carries. A reply of a known Type without the members its case reads, or
// with members of the wrong kind, is dropped with one trace naming them.
// The request's body never reaches a trace.
//
// A web API that does not answer shows "No response from server" once per
// outage for the status panel's requests: the panel's failure leaves the
// room as it is and the panel asks again at most every 5 s; the next
// answer of any request ends the outage. A request of the player's own
// (login, registration) still shows the notice and returns to the login
// room each time.
#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "session/oClient/oClient_WebStatus.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"
#include "session/Session_Handles.h"

namespace {
constinit CompiledString s_oClientOther62_id{"id"};

constinit CompiledString s_oClientOther62_status{"status"};
constinit CompiledString s_httpStatus{"http_status"};
constinit CompiledString s_oClientOther62_result{"result"};
constinit CompiledString s_oClientOther62_Type{"Type"};
constinit CompiledString s_statusCode{"status_code: "};
constinit CompiledString s_httpResponse{"http response: "};
constinit CompiledString s_parseFailed{"Failed to parse json: "};
constinit CompiledString s_noResponse{
    "[System Message]\nNo response from server. Please make sure you are connected to the internet and have no "
    "firewall rules that prevent connection to the server"};
constinit CompiledString s_dropped{"Web API reply dropped: "};
constinit CompiledString s_memberOf{" lacks a fitting member "};

// The replies of status 200 and 400 to 409, in the order compared.
constinit CompiledString s_oClientOther62_online{"online"};
constinit CompiledString s_CharacterBanned{"CharacterBanned"};
constinit CompiledString s_WrongVersion{"WrongVersion"};
constinit CompiledString s_GotAccount{"GotAccount"};
constinit CompiledString s_PasswordReset{"PasswordReset"};
constinit CompiledString s_PasswordUpdated{"PasswordUpdated"};
constinit CompiledString s_CreationCharacterSuccess{"CreationCharacterSuccess"};
constinit CompiledString s_CreationSuccess{"CreationSuccess"};
constinit CompiledStringSwitch<8> kOkReplies{{&s_oClientOther62_online, &s_CharacterBanned, &s_WrongVersion, &s_GotAccount,
                                              &s_PasswordReset, &s_PasswordUpdated, &s_CreationCharacterSuccess,
                                              &s_CreationSuccess}};

constinit CompiledString s_banned{"[System Message]\n\nYour character is banned.\nReason: "};
constinit CompiledString s_oClientOther62_newline{"\n"};
constinit CompiledString s_timeLeft{"Time Left: "};
constinit CompiledString s_tooOld{
    "[System Message]\n\nYour client version is too old.\nPlease update it.\n\nIf you keep seeing this warning, "
    "contact administration via email:\n "};
constinit CompiledString s_tooOldDiscord{"\nFurther more, feel free to open a support ticket in our discord:\n"};
constinit CompiledString s_passwordReset{
    "[System Message]\nIf your email was correct, please check your email for the new password"};
constinit CompiledString s_passwordUpdated{
    "[System Message]\nPassword update successful. Please use the new password for now on"};
constinit CompiledString s_characterCreated{"[System Message]\nCharacter created successfully."};
constinit CompiledString s_accountCreated{
    "[System Message]\nAccount created successfully.\n\nBy creating an account you automatically ACCEPT our TERMS "
    "AND USE \nand our PRIVACY POLICY.\n\nPlease verify your email before you can play"};

// A status of 400 to 409 whose Type names a notice.
struct ErrorReply {
    double status;
    const CompiledString* type;
    CompiledString text;
};
constinit CompiledString s_MissingBody{"MissingBody"};
constinit CompiledString s_NotVerified{"NotVerified"};
constinit CompiledString s_WrongCredential{"WrongCredential"};
constinit CompiledString s_WrongRegUsrName{"WrongRegUsrName"};
constinit CompiledString s_WrongRegUsrEmail{"WrongRegUsrEmail"};
constinit CompiledString s_UsernameExists{"UsernameExists"};
constinit CompiledString s_EmailExists{"EmailExists"};
constinit ErrorReply kErrorReplies[] = {
    {400, &s_MissingBody, "[System Message]\nPlease fill in all fields"},
    {401, &s_NotVerified,
     "[System Message]\nPlease verify your email by clicking the link inside the email that was sent to you at the "
     "time of registration.\nCheck SPAM folder."},
    {401, &s_WrongCredential, "[System Message]\nUsername / Password is incorrect"},
    {402, &s_WrongRegUsrName,
     "[System Message]\n\nYour character name must meet the following:\n-Minimum 1 capital letter.\n-No symbols, "
     "numbers or spaces.\n-Minimum 3 characters.\n-Maximum 10 characters.\n\nIf everything seems fine and you keep "
     "seeing this message, try clicking 'OK' onto the pop-up window."},
    {403, &s_WrongRegUsrEmail,
     "[System Message]\n\nYour email must meet the following:\n-No spaces.\nNo symbols.\n\nIf your email seems to be "
     "correct, try clicking button 'OK' onto the pop-up window."},
    {409, &s_UsernameExists, "[System Message]\nUsername already exists. Please pick another name"},
    {409, &s_EmailExists, "[System Message]\nEmail already exists. Maybe you want to login instead?"},
};
constexpr double kErrorStatuses[] = {400, 401, 402, 403, 409};

// The statuses that show one notice whatever the reply.
struct StatusNotice {
    double status;
    CompiledString text;
};
constinit StatusNotice kStatusNotices[] = {
    {500, "[System Message]\nInternal error from server occured"},
    {502, "[System Message]\nThe server is undergoing maintenance. Please check back in 5 mins"},
    {504, "[System Message]\nCould not reach the server. Please make sure you are connected to the internet"},
};
constinit CompiledString s_unspecified{"[System Message]\nUnspecified error code ("};
constinit CompiledString s_unspecifiedEnd{") has occured"};

constinit CompiledString s_m_online{"online"};
constinit CompiledString s_m_version{"version"};
constinit CompiledString s_m_reason{"reason"};
constinit CompiledString s_m_time{"time"};
constinit CompiledString s_m_accountId{"accountId"};
constinit CompiledString s_m_lobbyPort{"lobbyPort"};

struct Call {
    VXObjectBase* self;
    VXObjectBase* other;

    template <class... A>
    ScriptVar operator()(const CompiledBuiltin& b, const A&... args) const
    {
        return Compiled_CallBuiltin(b, self, other, args...);
    }
    void Show(const ScriptVar& text) const { (*this)(b_show_message_async, text); }
    bool Has(const ScriptVar& reply, const CompiledString& member) const
    {
        return (*this)(b_variable_struct_exists, reply, member).Bool();
    }
    bool IsNumber(const ScriptVar& reply, const CompiledString& member, const CompiledVariable& v) const
    {
        return Has(reply, member) && (*this)(b_is_numeric, Compiled_GetMember(reply, v)).Bool();
    }
    // One trace for a reply of a known Type that lacks what its case reads.
    void Drop(const ScriptVar& type, const CompiledString& member) const
    {
        (*this)(b_show_debug_message, ScriptVar(s_dropped) + type + ScriptVar(s_memberOf) + ScriptVar(member));
    }
};

// The message of a runtime error (the value itself for a thrown value).
ScriptVar ErrorText(const ScriptVar& error)
{
    if (error.Kind() != VALUE_OBJECT) return error;
    const ScriptVar message = Compiled_GetMember(error, v_message);
    return message.Kind() == VALUE_UNDEFINED ? error : message;
}

// Whether the request is a status panel's (`http` of an objOnline).
bool IsStatusRequest(const Call& call, const ScriptVar& id)
{
    if (!(id >= ScriptVar(0.0))) return false;
    const int32_t n = call(b_instance_number, ScriptVar(double(kObjOnline))).Int();
    for (int32_t k = 0; k < n; ++k)
        if (Compiled_GetMember(call(b_instance_find, ScriptVar(double(kObjOnline)), ScriptVar(k)), v_http) == id)
            return true;
    return false;
}

// The TCP port of a reply: a whole number from 1 to 65535.
bool IsPort(const ScriptVar& v)
{
    const double d = v.Real();
    return d >= 1 && d <= 65535 && d == double(int32_t(d));
}

void ReplyOk(const Call& call, const ScriptVar& reply, VXObjectBase* self)
{
    const ScriptVar type = Compiled_GetMember(reply, v_Type);
    switch (kOkReplies.Select(type)) {
    case 0: {  // online
        if (!call.Has(reply, s_m_online) || !call.Has(reply, s_m_version)) {
            call.Drop(type, s_m_online);
            return;
        }
        const ScriptVar online = Compiled_GetMember(reply, v_online);
        const ScriptVar version = Compiled_GetMember(reply, v_version);
        WebStatus& known = oClient_WebStatus();
        known.known = known.online = true;
        known.onlines = call(b_is_numeric, online).Bool() ? online.Real() : 0;
        known.version = version.Kind() == VALUE_STRING ? version.Text() : "";
        const int32_t n = call(b_instance_number, ScriptVar(double(kObjOnline))).Int();
        for (int32_t k = 0; k < n; ++k) {
            const ScriptVar panel = call(b_instance_find, ScriptVar(double(kObjOnline)), ScriptVar(k));
            Compiled_SetMember(panel, v_onlines, online);
            Compiled_SetMember(panel, v_newVersion, version);
        }
        return;
    }
    case 1: {  // CharacterBanned
        if (!call.IsNumber(reply, s_m_time, v_time) || !call.Has(reply, s_m_reason)) {
            call.Drop(type, call.Has(reply, s_m_reason) ? s_m_time : s_m_reason);
            return;
        }
        const ScriptVar left = Compiled_GetMember(reply, v_time) -
                               Compiled_CallScript(dvl_Script_get_ms_now, self, call.other);
        const ScriptVar text =
            ScriptVar(s_banned) + call(b_string, Compiled_GetMember(reply, v_reason)) + ScriptVar(s_oClientOther62_newline) +
            ScriptVar(s_timeLeft) + call(b_string, Compiled_CallScript(dvl_Script_timeToString, self, call.other, left));
        call.Show(text);
        call(b_room_goto, ScriptVar(kRoomLogin));
        return;
    }
    case 2:  // WrongVersion
        call.Show(ScriptVar(s_tooOld) + call(b_string, Compiled_GetGlobal(v_SUPPORT_EMAIL)) + ScriptVar(s_tooOldDiscord) +
                  call(b_string, Compiled_GetGlobal(v_COMMUNITY_URL)));
        return;
    case 3: {  // GotAccount
        if (!call.Has(reply, s_m_accountId) || !call(b_is_array, Compiled_GetMember(reply, v_accountId)).Bool()) {
            call.Drop(type, s_m_accountId);
            return;
        }
        if (!call.IsNumber(reply, s_m_lobbyPort, v_lobbyPort) || !IsPort(Compiled_GetMember(reply, v_lobbyPort))) {
            call.Drop(type, s_m_lobbyPort);
            return;
        }
        Compiled_SetGlobal(v_Account, Compiled_GetMember(reply, v_accountId));
        Compiled_SetGlobal(v_LOBBY_PORT, Compiled_GetMember(reply, v_lobbyPort));
        // oClient.gotoGameroom(): the first session object's method.
        const ScriptVar client = call(b_instance_find, ScriptVar(double(kObjClient)), ScriptVar(0));
        const ScriptVar method = Compiled_GetMember(client, v_gotoGameroom);
        if (method.Kind() != VALUE_UNDEFINED) Compiled_CallMethod(method, self, call.other);
        return;
    }
    case 4:
        call.Show(s_passwordReset);
        return;
    case 5:
        call.Show(s_passwordUpdated);
        return;
    case 6:
        call.Show(s_characterCreated);
        call(b_game_restart);
        return;
    case 7:
        call.Show(s_accountCreated);
        call(b_game_restart);
        return;
    default:
        return;
    }
}
}  // namespace

COMPILED_FUNCTION(dvl_Object_oClient_Other_62)
{
    CompiledFrame frame(dvl_Object_oClient_Other_62_entry, self, result, argc, args);
    const Call call{self, other};
    frame.Line(1);
    call(b_instance_activate_object, ScriptVar(double(kObjBtnLogin)));
    frame.Line(2);
    const ScriptVar map = Compiled_GetGlobal(v_async_load);
    const ScriptVar state = call(b_ds_map_find_value, map, s_oClientOther62_status);
    if (state > ScriptVar(0.0)) return frame.Return();
    frame.Line(3);
    const ScriptVar statusCode = call(b_ds_map_find_value, map, s_httpStatus);
    frame.Line(4);
    call(b_show_debug_message, ScriptVar(s_statusCode) + call(b_string, statusCode));
    frame.Line(5);
    const ScriptVar body = call(b_ds_map_find_value, map, s_oClientOther62_result);
    frame.Line(6);
    ScriptVar reply = call(b_newObject, s_oClientOther62_Type, ScriptVar());
    frame.Line(7);
    WebStatus& known = oClient_WebStatus();
    if (body.Kind() == VALUE_UNDEFINED || state < ScriptVar(0.0)) {
        // The status panel's own request: one notice for the whole outage,
        // and the room stays (the panel asks again, at most every 5 s).
        if (IsStatusRequest(call, call(b_ds_map_find_value, map, s_oClientOther62_id))) {
            known.known = true;
            known.online = false;
            if (!known.outage) call.Show(s_noResponse);
            known.outage = true;
            return frame.Return();
        }
        frame.Line(8);
        known.outage = true;
        call.Show(s_noResponse);
        frame.Line(9);
        call(b_network_destroy, Compiled_GetGlobal(v_clientSocket));
        frame.Line(10);
        call(b_room_goto, ScriptVar(kRoomLogin));
        return frame.Return();
    }
    // The web API answers: the outage, if there was one, is over.
    known.outage = false;
    frame.Line(13);
    call(b_show_debug_message, ScriptVar(s_httpResponse) + call(b_string, body));
    frame.Line(14);
    try {
        ScriptVar parsed = call(b_json_parse, call(b_string, body));
        // Only an object is a reply; anything else reads as the empty one.
        if (call(b_is_struct, parsed).Bool()) reply = parsed;
    } catch (const VXDVLException& e) {
        frame.Line(15);
        call(b_show_debug_message, ScriptVar(s_parseFailed) + call(b_string, ErrorText(ScriptVar(e.Value()))));
    }
    frame.Line(16);
    const double status = statusCode.Kind() == VALUE_UNDEFINED ? -1 : statusCode.Real();
    if (status == 200) {
        ReplyOk(call, reply, self);
        return frame.Return();
    }
    for (double s : kErrorStatuses) {
        if (status != s) continue;
        const ScriptVar type = Compiled_GetMember(reply, v_Type);
        for (const ErrorReply& r : kErrorReplies)
            if (r.status == status && type == ScriptVar(*r.type)) {
                call.Show(r.text);
                break;
            }
        return frame.Return();
    }
    for (const StatusNotice& n : kStatusNotices)
        if (status == n.status) {
            call.Show(n.text);
            return frame.Return();
        }
    call.Show(ScriptVar(s_unspecified) + call(b_string, statusCode) + ScriptVar(s_unspecifiedEnd));
    return frame.Return();
}
