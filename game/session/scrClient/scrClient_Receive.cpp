// The asset scrClient, its receive path: the socket events of the session
// object become whole server messages for the dispatcher.
//
// function scrClientNew() {
//     var type = async_load[? "type"], buffer = async_load[? "buffer"];
//     switch (type) {
//     case network_type_non_blocking_connect:
//         scrSend({ Type: "ReqAccount", accountId: global.Account, version: "4.1.11" }, undefined);
//         break;
//     case network_type_data:
//         var size = async_load[? "size"];
//         if (size == 0) { show_debug_message("size is at size 0"); break; }
//         buffer_seek(buffer, buffer_seek_start, 0);
//         var msg = json_parse(buffer_read(buffer, buffer_text));
//         if (variable_struct_exists(msg, "seq")) {
//             if (global.packetSeq + 1 != msg.seq)
//                 show_debug_message("seq difference: client: " + string(global.packetSeq) + ", server: " + string(msg.seq));
//             global.packetSeq = msg.seq;
//         }
//         if (msg.Type != "Chunked") { scrClientJson(msg); break; }
//         if (!ds_map_exists(stringParse, msg.key)) ds_map_add(stringParse, msg.key, msg.subStr);
//         else ds_map_set(stringParse, msg.key, stringParse[? msg.key] + msg.subStr);
//         if (msg.i != msg.of) break;
//         var text = stringParse[? msg.key];
//         ds_map_delete(stringParse, msg.key);
//         var flag = real(string_char_at(text, 1)), payload = string_delete(text, 1, 1);
//         if (flag) {
//             var packed = buffer_base64_decode(payload);
//             var plain = buffer_decompress(packed);
//             msg = json_parse(buffer_read(plain, buffer_string));
//             buffer_delete(packed); buffer_delete(plain);
//         } else {
//             msg = json_parse(payload);
//         }
//         scrClientJson(msg);
//         break;
//     case network_type_disconnect:
//         room_goto(1);
//         with (global.playerIns) instance_destroy();
//         global.playerIns = noone;
//         break;
//     }
// }
//
// Every byte here comes from the server. A message over its size cap, one
// that is not a JSON object, a seq that is not a number and a split part
// without a fitting key, i, of or subStr are dropped with one trace. A split
// message is dropped with one trace, its key forgotten, when it joins to more
// than its cap, has more parts than its cap, would be one key too many, has
// a flag that is not a digit, or whose Base64, zlib stream, inflated size or
// JSON fails. A completed key is forgotten in both forms, so a later part
// with the same key starts a new message.
//
// A data event's text waits in the receive queue and is handled in order
// within the frame's budget (Session.h): a flood takes frames, not one
// frame. When more waits than the queue's bound, and when the connection
// ends, the session ends: the queue, the split messages half sent, the
// socket, the local player and the world go, back to the login room, with
// one notice when a player was in the world.
//
// A server that holds the connection open and says nothing is a lost one
// too: from the connect event on, the game's clock in the world (each
// step's delta_time) runs up the silence since the socket's last whole
// message, and past SERVER_SILENT_SECONDS one Ping asks once more;
// kProbeSeconds after that Ping without an answer the session ends with the same
// notice (Session.h). Bytes of a message that never completes are no
// message: the socket hands out whole ones only.
#include <deque>
#include <string>

#include "foundation/Session.h"
#include "session/oClient/oClient_WebStatus.h"
#include "session/scrClient/scrClient_World.h"
#include "script/Compiled_Api.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "session/Session_Handles.h"

namespace {

constinit CompiledString s_type{"type"};
constinit CompiledString s_buffer{"buffer"};
constinit CompiledString s_size{"size"};
constinit CompiledString s_seq{"seq"};
constinit CompiledString s_receive_Type{"Type"};
constinit CompiledString s_ReqAccount{"ReqAccount"};
constinit CompiledString s_accountId{"accountId"};
constinit CompiledString s_receive_version{"version"};
constinit CompiledString s_clientVersion{"4.1.11"};
constinit CompiledString s_Chunked{"Chunked"};
constinit CompiledString s_receive_Ping{"Ping"};
constinit CompiledString s_receive_Time{"Time"};
constinit CompiledString s_sizeZero{"size is at size 0"};
constinit CompiledString s_overCap{"Server message over the size cap dropped, bytes: "};
constinit CompiledString s_notJson{"Server message dropped, not JSON: "};
constinit CompiledString s_seqMistyped{"Server message dropped: seq is not a number"};
constinit CompiledString s_seqClient{"seq difference: client: "};
constinit CompiledString s_seqServer{", server: "};
constinit CompiledString s_partMistyped{"Chunked part dropped: key, i, of or subStr missing or mistyped"};
constinit CompiledString s_chunkDropped{"Chunked message dropped, key "};
constinit CompiledString s_tooManyKeys{": too many split messages at once"};
constinit CompiledString s_tooManyParts{": too many parts"};
constinit CompiledString s_tooLong{": joined text over the cap"};
constinit CompiledString s_badFlag{": the compression flag is not a digit"};
constinit CompiledString s_badBase64{": the Base64 text does not decode"};
constinit CompiledString s_badInflate{": the zlib stream does not inflate within the cap"};
constinit CompiledString s_badJson{": not a JSON object: "};
constinit CompiledString s_lost{"[System Message]\nThe connection to the server was lost."};
constinit CompiledString s_flooded{
    "[System Message]\nYou have been disconnected. Reason: the server sent more than the client can take in."};

// Whole server messages, oldest first, waiting for their frame; their
// bytes together.
std::deque<std::string> g_queue;
size_t g_queuedBytes = 0;
// This frame's handled messages and the game clock when the first began.
int g_handled = 0;
double g_frameStart = 0;
// The session ended in this frame: data events of the socket it closed,
// posted before it closed, are dropped.
bool g_ended = false;
// The session's connect event came: its silence is watched from then on.
bool g_watching = false;
// Microseconds of the game's clock in the world since the game socket's
// last whole message (or, once the probe went out, since the probe), and
// whether the probe went out since that message.
double g_silentMicros = 0;
bool g_probed = false;

void Heard()
{
    g_silentMicros = 0;
    g_probed = false;
}

void ClearQueue()
{
    g_queue.clear();
    g_queuedBytes = 0;
}

bool ReceiveIsNumber(const ScriptVar& v)
{
    const uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

constexpr double kDsTypeMap = 1;

struct Receiver {
    VXObjectBase* self;
    VXObjectBase* other;

    template <class... A>
    ScriptVar operator()(const CompiledBuiltin& b, const A&... args) const
    {
        return Compiled_CallBuiltin(b, self, other, args...);
    }
    void Trace(const ScriptVar& text) const { (*this)(b_show_debug_message, text); }

    // The JSON text as a message struct, or undefined (with `why` traced
    // after `prefix`).
    ScriptVar Parse(const ScriptVar& text, const ScriptVar& prefix) const
    {
        try {
            ScriptVar msg = (*this)(b_json_parse, text);
            if ((*this)(b_is_struct, msg).Bool()) return msg;
            Trace(prefix + ScriptVar("not an object"));
        } catch (const VXDVLException& e) {
            const ScriptVar error(e.Value());
            const ScriptVar message = error.Kind() == VALUE_OBJECT ? Compiled_GetMember(error, v_message) : error;
            Trace(prefix + (*this)(b_string, message.Kind() == VALUE_UNDEFINED ? error : message));
        }
        return ScriptVar();
    }

    void DropKey(const ScriptVar& map, const ScriptVar& parts, const ScriptVar& key, const CompiledString& why) const
    {
        (*this)(b_ds_map_delete, map, key);
        (*this)(b_ds_map_delete, parts, key);
        Trace(ScriptVar(s_chunkDropped) + (*this)(b_string, key) + ScriptVar(why));
    }

    // A completed split message's text: the flag digit, then JSON or
    // Base64 of its zlib stream. The message, or undefined.
    ScriptVar Unpack(const ScriptVar& key, const ScriptVar& text, const ScriptVar& map, const ScriptVar& parts) const
    {
        const ScriptVar first = (*this)(b_string_char_at, text, ScriptVar(1.0));
        const char* c = first.Text();
        if (c[0] < '0' || c[0] > '9' || c[1] != 0) {
            DropKey(map, parts, key, s_badFlag);
            return ScriptVar();
        }
        const ScriptVar payload = (*this)(b_string_delete, text, ScriptVar(1.0), ScriptVar(1.0));
        ScriptVar json;
        if (c[0] != '0') {
            const ScriptVar packed = (*this)(b_buffer_base64_decode, payload);
            if (packed < ScriptVar(0.0)) {
                DropKey(map, parts, key, s_badBase64);
                return ScriptVar();
            }
            ScriptVar plain;
            try {
                plain = (*this)(b_buffer_decompress, packed);
            } catch (const VXDVLException&) {
                plain = ScriptVar(-1.0);
            }
            (*this)(b_buffer_delete, packed);
            if (plain < ScriptVar(0.0) || (*this)(b_buffer_get_size, plain) > ScriptVar(kMaxJoinedBytes)) {
                if (plain >= ScriptVar(0.0)) (*this)(b_buffer_delete, plain);
                DropKey(map, parts, key, s_badInflate);
                return ScriptVar();
            }
            (*this)(b_buffer_seek, plain, ScriptVar(kBufferSeekStart), ScriptVar(0.0));
            json = (*this)(b_buffer_read, plain, ScriptVar(kBufferString));
            (*this)(b_buffer_delete, plain);
        } else {
            json = payload;
        }
        (*this)(b_ds_map_delete, map, key);
        (*this)(b_ds_map_delete, parts, key);
        return Parse(json, ScriptVar(s_chunkDropped) + (*this)(b_string, key) + ScriptVar(s_badJson));
    }

    // One part of a split message; the whole message when this part
    // completes it, else undefined.
    ScriptVar Join(const ScriptVar& msg) const
    {
        const ScriptVar key = Compiled_GetMember(msg, v_key);
        const ScriptVar i = Compiled_GetMember(msg, v_i);
        const ScriptVar of = Compiled_GetMember(msg, v_of);
        const ScriptVar subStr = Compiled_GetMember(msg, v_subStr);
        if ((key.Kind() != VALUE_STRING && !ReceiveIsNumber(key)) || !ReceiveIsNumber(i) || !ReceiveIsNumber(of) ||
            subStr.Kind() != VALUE_STRING) {
            Trace(s_partMistyped);
            return ScriptVar();
        }
        const ScriptVar map = Compiled_GetMember(self, v_stringParse);
        const ScriptVar parts = Compiled_GetMember(self, v_stringParts);
        ScriptVar text;
        if (!(*this)(b_ds_map_exists, map, key).Bool()) {
            if ((*this)(b_ds_map_size, map) >= ScriptVar(kMaxChunkKeys)) {
                Trace(ScriptVar(s_chunkDropped) + (*this)(b_string, key) + ScriptVar(s_tooManyKeys));
                return ScriptVar();
            }
            text = subStr;
            (*this)(b_ds_map_add, map, key, text);
            (*this)(b_ds_map_set, parts, key, ScriptVar(1.0));
        } else {
            const ScriptVar count = (*this)(b_ds_map_find_value, parts, key) + ScriptVar(1.0);
            if (count > ScriptVar(kMaxChunkParts)) {
                DropKey(map, parts, key, s_tooManyParts);
                return ScriptVar();
            }
            text = (*this)(b_ds_map_find_value, map, key) + subStr;
            (*this)(b_ds_map_set, map, key, text);
            (*this)(b_ds_map_set, parts, key, count);
        }
        if ((*this)(b_string_byte_length, text) > ScriptVar(kMaxJoinedBytes)) {
            DropKey(map, parts, key, s_tooLong);
            return ScriptVar();
        }
        if (i != of) return ScriptVar();
        return Unpack(key, text, map, parts);
    }

    void Data(const ScriptVar& map, const ScriptVar& buffer) const
    {
        if (g_ended) return;
        const ScriptVar size = (*this)(b_ds_map_find_value, map, s_size);
        if (size == ScriptVar(0.0)) {
            Trace(s_sizeZero);
            return;
        }
        if (size > ScriptVar(kMaxMessageBytes)) {
            Trace(ScriptVar(s_overCap) + (*this)(b_string, size));
            return;
        }
        (*this)(b_buffer_seek, buffer, ScriptVar(kBufferSeekStart), ScriptVar(0.0));
        const ScriptVar text = (*this)(b_buffer_read, buffer, ScriptVar(kBufferText));
        const RValue& t = text.Value();
        const size_t length = text.Kind() == VALUE_STRING ? RValue_StringLength(&t) : 0;
        if (g_queue.size() >= kMaxQueuedMessages || g_queuedBytes + length > kMaxQueuedBytes) {
            EndSession(s_flooded);
            return;
        }
        g_queue.emplace_back(length ? RValue_StringText(&t) : "", length);
        g_queuedBytes += length;
        Drain();
    }

    // Handles queued messages, oldest first, while this frame's budget
    // lasts: kReceivePerFrame messages and kReceiveMicrosPerFrame of the
    // game's clock (the first message of a frame always runs).
    void Drain() const
    {
        while (!g_queue.empty() && g_handled < kReceivePerFrame) {
            if (g_handled == 0)
                g_frameStart = (*this)(b_get_timer).Real();
            else if ((*this)(b_get_timer).Real() - g_frameStart >= kReceiveMicrosPerFrame)
                return;
            ++g_handled;
            const ScriptVar text(g_queue.front().c_str());
            g_queuedBytes -= g_queue.front().size();
            g_queue.pop_front();
            Handle(text);
        }
    }

    // The connection is over: the queue goes, and so do the split messages
    // it left half sent, the socket, the local player and the world (the
    // notice when a player was in one: the one notice of the outage, so
    // the login screen's failing status requests add none).
    void EndSession(const CompiledString& notice) const
    {
        ClearQueue();
        g_ended = true;
        g_watching = false;
        Heard();
        for (const CompiledVariable* v : {&v_stringParse, &v_stringParts}) {
            const ScriptVar map = Compiled_GetMember(self, *v);
            if (ReceiveIsNumber(map) && (*this)(b_ds_exists, map, ScriptVar(kDsTypeMap)).Bool()) (*this)(b_ds_map_clear, map);
        }
        const ScriptVar player = Compiled_GetGlobal(v_playerIns);
        const bool inWorld = (*this)(b_instance_exists, player).Bool();
        if (inWorld) {
            (*this)(b_show_message_async, notice);
            oClient_LostInWorld(false);
        }
        const ScriptVar socket = Compiled_GetGlobal(v_clientSocket);
        if (socket >= ScriptVar(0.0)) (*this)(b_network_destroy, socket);
        Compiled_SetGlobal(v_clientSocket, ScriptVar(-1.0));
        (*this)(b_room_goto, ScriptVar(kRoomLogin));
        // The local player is persistent (it walks from room to room with
        // the session): it ends with the connection, or it would stand on
        // the login screen.
        if (inWorld) (*this)(b_instance_destroy, player);
        Compiled_SetGlobal(v_playerIns, ScriptVar(kNoone));
    }

    // One more step of the session: while a player is in the world on an
    // open socket, the step's time adds to the silence; the probe, then the
    // end, when it stays silent. The two never come in one step, so the
    // socket's messages that a long step left waiting are taken in (later
    // in that step) before the end can come.
    void Watch() const
    {
        if (g_ended || !g_watching || Compiled_GetGlobal(v_clientSocket) < ScriptVar(0.0) ||
            !(*this)(b_instance_exists, Compiled_GetGlobal(v_playerIns)).Bool()) {
            Heard();
            return;
        }
        const ScriptVar step = Compiled_GetGlobal(v_delta_time);
        if (ReceiveIsNumber(step) && step.Real() > 0) g_silentMicros += step.Real();
        const ScriptVar silent = Compiled_GetGlobal(v_SERVER_SILENT_SECONDS);
        const double seconds = ReceiveIsNumber(silent) && silent.Real() > 0 && silent.Real() <= 1e7 ? silent.Real()
                                                                                          : kSilentSeconds;
        if (!g_probed) {
            if (g_silentMicros < seconds * 1e6) return;
            // The answer's time runs from the probe, however long the
            // silence before it was (one long step, a suspended machine).
            g_probed = true;
            g_silentMicros = 0;
            // A send that fails says nothing here: the end below tells it.
            const ScriptVar ping = (*this)(b_newObject, s_receive_Type, s_receive_Ping, s_receive_Time, Compiled_GetGlobal(v_current_time));
            Compiled_CallScript(dvl_Script_scrSend, self, other, ping, ScriptVar(false));
        } else if (g_silentMicros >= kProbeSeconds * 1e6) {
            EndSession(s_lost);
        }
    }

    // One queued message's text, as the server sent it.
    void Handle(const ScriptVar& text) const
    {
        ScriptVar msg = Parse(text, ScriptVar(s_notJson));
        if (msg.Kind() == VALUE_UNDEFINED) return;
        if ((*this)(b_variable_struct_exists, msg, s_seq).Bool()) {
            const ScriptVar seq = Compiled_GetMember(msg, v_seq);
            if (!ReceiveIsNumber(seq)) {
                Trace(s_seqMistyped);
                return;
            }
            const ScriptVar expected = Compiled_GetGlobal(v_packetSeq) + ScriptVar(1.0);
            if (expected != seq)
                Trace(ScriptVar(s_seqClient) + (*this)(b_string, Compiled_GetGlobal(v_packetSeq)) +
                      ScriptVar(s_seqServer) + (*this)(b_string, seq));
            Compiled_SetGlobal(v_packetSeq, seq);
        }
        if (Compiled_GetMember(msg, v_Type) == ScriptVar(s_Chunked)) {
            msg = Join(msg);
            if (msg.Kind() == VALUE_UNDEFINED) return;
        }
        Compiled_CallScript(dvl_Script_scrClientJson, self, other, msg);
    }
};
}  // namespace

COMPILED_FUNCTION(dvl_Script_scrClientNew)
{
    CompiledFrame frame(dvl_Script_scrClientNew_entry, self, result, argc, args);
    const Receiver r{self, other};
    frame.Line(2);
    const ScriptVar map = Compiled_GetGlobal(v_async_load);
    const ScriptVar type = r(b_ds_map_find_value, map, s_type);
    const ScriptVar buffer = r(b_ds_map_find_value, map, s_buffer);
    frame.Line(3);
    if (type == ScriptVar(kNetConnected)) {
        g_watching = true;
        Heard();
        frame.Line(5);
        const ScriptVar msg = r(b_newObject, s_receive_Type, s_ReqAccount, s_accountId, Compiled_GetGlobal(v_Account),
                                s_receive_version, s_clientVersion);
        Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    } else if (type == ScriptVar(kNetData)) {
        frame.Line(8);
        // A whole message of the server (whatever it holds, and even
        // when it is dropped below): the server is there.
        Heard();
        r.Data(map, buffer);
    } else if (type == ScriptVar(kNetDisconnected)) {
        frame.Line(36);
        r.EndSession(s_lost);
    }
    return frame.Return();
}

void scrClient_BeginFrame(VXObjectBase* self, VXObjectBase* other)
{
    g_handled = 0;
    g_ended = false;
    const Receiver r{self, other};
    r.Drain();
    r.Watch();
}

size_t scrClient_Queued() { return g_queue.size(); }

void scrClient_ForgetQueued()
{
    ClearQueue();
    g_ended = false;
    g_watching = false;
    Heard();
}
