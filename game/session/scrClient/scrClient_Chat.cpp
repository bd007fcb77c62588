// The asset scrClient, the world events of chat, notices and broadcasts
// (cases of scrClientJson's loop over a Deltas message).
//
// case "showMessages":
//     with (EntityFind(delta.entityId)) {
//         var bubble = instance_create_layer(x, y, "Instances", objTextChat);
//         bubble.text = delta.textual;
//         bubble.owner = id;
//         if (delta.worldInd != global.playerIns.worldInd) bubble.sameWorld = false;
//         with (objGUI) {
//             owner = bubble.owner;
//             textToSend = delta.textual;
//             array_push(chatMessages, { owner: owner, level: owner.level, msgs: textToSend });
//             var over = array_length(chatMessages) - global.CHAT_MESSAGES_CAP;
//             if (over > 0) array_delete(chatMessages, 0, over);
//         }
//     }
//     break;
// case "showMessagesSpells":
//     if (delta.worldInd != global.playerIns.worldInd) break;
//     with (EntityFind(delta.entityId)) {
//         var words = instance_create_layer(x, y, "Instances", objTextSpells);
//         words.text = delta.textual;
//         words.owner = id;
//     }
//     break;
// case "showBroadcast":
//     with (objText) addText(draw_textBroadcast, delta.text, global.room_speed * 5, undefined, undefined);
//     break;
// case "serverSave":
//     if (delta.entityId != global.playerIns.entityId) break;
//     with (objTextBroadcast) addText(draw_textBroadcast, delta.text, global.room_speed * 5, undefined, undefined);
//     break;
// case "notifyClient": with (EntityFind(delta.entityId)) noticeRefresh(delta.msg); break;
//
// A line is kept to kMaxShownChars characters in the bubble, the HUD's
// history and the notice lists, whatever its length on the wire; the
// drawing makes it literal, so markup typed by a player shows as typed.
// Every line has its bubble, where its speaker stands; a flood cannot
// grow them without bound: a speaker keeps at most kMaxBubblesPerSpeaker
// and the room kMaxBubbles, the oldest going first to make room. No
// bubble or spell words are made past the step's feedback cap (the line
// still reaches the history, which
// keeps its latest CHAT_MESSAGES_CAP records whatever the chat box has
// drawn). With
// no local player a line counts as said in another world.
#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/Session.h"
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

// The records the history keeps: the setting when it is a whole number of
// at least one, else the default.
int32_t ChatCap()
{
    const ScriptVar cap = Compiled_GetGlobal(v_CHAT_MESSAGES_CAP);
    if (!World_IsNumber(cap) || cap.Real() < 1) return int32_t(kChatMessagesCap);
    return cap.Real() > 1e6 ? 1000000 : int32_t(cap.Real());
}

// Destroys the oldest bubbles (the lowest instance ids) until the speaker
// keeps at most its share and the room at most its cap.
void TrimBubbles(const DeltaEvent& e, const ScriptVar& speaker)
{
    std::vector<std::pair<double, bool>> bubbles;  // id, the speaker's
    e.ToAll(kObjTextChat, [&](VXObjectBase* b, VXObjectBase*) {
        bubbles.emplace_back(Compiled_GetMember(b, v_id).Real(), Compiled_GetMember(b, v_owner) == speaker);
    });
    std::sort(bubbles.begin(), bubbles.end());
    size_t mine = 0;
    for (const auto& b : bubbles) mine += b.second ? 1 : 0;
    size_t all = bubbles.size();
    for (const auto& b : bubbles) {
        const bool speakerOver = mine > size_t(kMaxBubblesPerSpeaker), roomOver = all > size_t(kMaxBubbles);
        if (!speakerOver && !roomOver) break;
        if (!roomOver && !b.second) continue;
        Compiled_CallBuiltin(b_instance_destroy, e.self, e.other, ScriptVar(b.first));
        --all;
        if (b.second) --mine;
    }
}

bool InPlayersWorld(const DeltaEvent& e, const ScriptVar& world)
{
    const ScriptVar player = e.Player();
    return Compiled_CallBuiltin(b_instance_exists, e.self, e.other, player).Bool() &&
           Compiled_GetMember(player, v_worldInd) == world;
}
}  // namespace

void scrClient_DeltaShowMessages(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"showMessages", delta, self, other};
    ScriptVar id, world, textual;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_worldInd, "worldInd", DeltaKind::Number, world) ||
        !e.Read(v_textual, "textual", DeltaKind::String, textual))
        return;
    const ScriptVar line = scrClient_BoundText(textual);
    const bool here = InPlayersWorld(e, world);
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        const ScriptVar speaker = Compiled_GetMember(s, v_id);
        const ScriptVar bubble =
            scrClient_Feedback(kObjTextChat, Compiled_GetMember(s, v_x), Compiled_GetMember(s, v_y), s, o);
        if (bubble != ScriptVar(kNoone)) {
            Compiled_SetMember(bubble, v_text, line);
            Compiled_SetMember(bubble, v_owner, speaker);
            if (!here) Compiled_SetMember(bubble, v_sameWorld, ScriptVar(false));
            TrimBubbles(e, speaker);
        }
        const ScriptVar level = scrClient_Member(s, v_level, "level", o);
        e.ToAll(kObjGUI, [&](VXObjectBase* gui, VXObjectBase* go) {
            Compiled_SetMember(gui, v_owner, speaker);
            Compiled_SetMember(gui, v_textToSend, line);
            ScriptVar history = Compiled_GetMember(gui, v_chatMessages);
            if (!Compiled_CallBuiltin(b_is_array, gui, go, history).Bool()) {
                history = Compiled_CallBuiltin(b_newArray, gui, go);
                Compiled_SetMember(gui, v_chatMessages, history);
            }
            const ScriptVar entry = Compiled_NewStruct();
            Compiled_SetMember(entry, v_owner, speaker);
            Compiled_SetMember(entry, v_level, level);
            Compiled_SetMember(entry, v_msgs, line);
            Compiled_CallBuiltin(b_array_push, gui, go, history, entry);
            const int32_t over = history.Length() - ChatCap();
            if (over > 0)
                Compiled_CallBuiltin(b_array_delete, gui, go, history, ScriptVar(0.0), ScriptVar(double(over)));
        });
    });
}

void scrClient_DeltaShowMessagesSpells(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"showMessagesSpells", delta, self, other};
    ScriptVar id, world, textual;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_worldInd, "worldInd", DeltaKind::Number, world) ||
        !e.Read(v_textual, "textual", DeltaKind::String, textual))
        return;
    if (!InPlayersWorld(e, world)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        const ScriptVar words =
            scrClient_Feedback(kObjTextSpells, Compiled_GetMember(s, v_x), Compiled_GetMember(s, v_y), s, o);
        if (words == ScriptVar(kNoone)) return;
        Compiled_SetMember(words, v_text, scrClient_BoundText(textual));
        Compiled_SetMember(words, v_owner, Compiled_GetMember(s, v_id));
    });
}

void scrClient_DeltaShowBroadcast(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"showBroadcast", delta, self, other};
    ScriptVar text;
    if (!e.Read(v_text, "text", DeltaKind::String, text)) return;
    scrClient_AddNotice(kObjText, "draw_textBroadcast", text, self, other);
}

void scrClient_DeltaServerSave(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"serverSave", delta, self, other};
    ScriptVar id, text;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_text, "text", DeltaKind::String, text))
        return;
    if (e.IsLocal(id)) scrClient_AddNotice(kObjTextBroadcast, "draw_textBroadcast", text, self, other);
}

void scrClient_DeltaNotifyClient(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"notifyClient", delta, self, other};
    ScriptVar id, msg;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_msg, "msg", DeltaKind::String, msg)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) { scrClient_RefreshNotice(msg, s, o); });
}
