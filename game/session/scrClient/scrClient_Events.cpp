// The asset scrClient, what its world events share: checked member reads,
// the local player, shown texts, the notices and the feedback instances.
//
// function feedback(obj, x, y, creation) {
//     if (feedbackMade >= global.FEEDBACK_PER_STEP) { feedbackRefused++; return noone; }
//     feedbackMade++;
//     if (!layer_exists("Instances")) return instance_create_depth(x, y, 0, obj, creation);
//     return instance_create_layer(x, y, "Instances", obj, creation);
// }
//
// The count is the step's: objController's Begin Step ends it, tracing
// "World feedback: N instances refused in one step" when any were.
//
// function noticeRefresh(text) {
//     with (objText) {
//         var existing = textExists(text);
//         if (existing == noone) addText(draw_textGUI, text, global.room_speed * 5, undefined, undefined);
//         else existing.life = global.room_speed * 5;
//     }
// }
#include "session/scrClient/scrClient_Events.h"

#include <cmath>
#include <string>

#include "lettering/__LetteringSystem/Lettering.h"
#include "foundation/Session.h"
#include "session/Session_Handles.h"

namespace {
// Checks the members of world events, cuts texts to a bounded length, and puts notices and
// short-lived instances into the room. A DeltaEvent only borrows the event and the self/other
// pair, and its typed reads all pass through Read, which reports a failure through Drop. Notices
// take their text through scrClient_BoundText and reach each target instance through AddTo. The
// two counters are shared state: scrClient_Feedback raises them and scrClient_FeedbackStepEnd
// clears them. Without that call in each step, a cap once reached would go on refusing.
constinit CompiledString s_events_Instances{"Instances"};

// Feedback instances made and refused in this step.
double g_made = 0;
// Counts refusals by the cap only; an instance turned away for its place is not included.
double g_refused = 0;

// A missing, non-numeric or negative setting falls back to 256, while 0 is accepted and refuses
// every instance. A fraction rounds up in effect: 2.5 lets three through, since counts 0, 1 and 2
// are below it.
double FeedbackCap()
{
    const ScriptVar cap = Compiled_GetGlobal(v_FEEDBACK_PER_STEP);
    return World_IsNumber(cap) && cap.Real() >= 0 ? cap.Real() : kFeedbackPerStep;
}
}  // namespace

bool DeltaEvent::Has(const char* member) const
{
    return Compiled_CallBuiltin(b_variable_struct_exists, self, other, delta, ScriptVar(member)).Bool();
}

void DeltaEvent::Drop(const char* member) const
{
    scrClient_Dropped((std::string("Deltas event ") + name).c_str(), member, self, other);
}

// On failure, out is left untouched for Any but already overwritten for the other kinds, so
// callers must not use it after false.
bool DeltaEvent::Read(const CompiledVariable& v, const char* member, DeltaKind kind, ScriptVar& out) const
{
    bool ok = false;
    // Any accepts whatever value is there, so presence has to be asked by name. The other kinds
    // need no such test, because a missing member reads as undefined and fails their check.
    if (kind == DeltaKind::Any) {
        ok = Has(member);
        if (ok) out = Compiled_GetMember(delta, v);
    } else {
        out = Compiled_GetMember(delta, v);
        switch (kind) {
        case DeltaKind::Number: ok = World_IsNumber(out); break;
        case DeltaKind::Id: ok = World_IsEntityId(out); break;
        case DeltaKind::String: ok = out.Kind() == VALUE_STRING; break;
        case DeltaKind::Struct: ok = Compiled_CallBuiltin(b_is_struct, self, other, out).Bool(); break;
        case DeltaKind::Array: ok = Compiled_CallBuiltin(b_is_array, self, other, out).Bool(); break;
        // A number is accepted but not converted, so out may hold a number rather than a boolean.
        case DeltaKind::Bool: ok = out.Kind() == VALUE_BOOL || World_IsNumber(out); break;
        case DeltaKind::Any: break;
        }
    }
    if (!ok) Drop(member);
    return ok;
}

bool DeltaEvent::Id(ScriptVar& out) const { return Id(v_entityId, "entityId", out); }

ScriptVar DeltaEvent::Player() const { return Compiled_GetGlobal(v_playerIns); }

bool DeltaEvent::IsLocal(const ScriptVar& id) const
{
    const ScriptVar player = Player();
    // The existence test must come first: it short-circuits the member read when there is no
    // player instance.
    return Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool() &&
           Compiled_GetMember(player, v_entityId) == id;
}

ScriptVar scrClient_BoundText(const ScriptVar& text)
{
    if (text.Kind() != VALUE_STRING) return text;
    const RValue& v = text.Value();
    const char* s = RValue_StringText(&v);
    const size_t n = RValue_StringLength(&v);
    // Count whole UTF-8 characters: a byte that starts one is no 10xxxxxx.
    size_t chars = 0, i = 0;
    for (; i < n; ++i) {
        // In a two-byte character such as C3 A9, C3 masks to C0 and is counted, while A9 masks to
        // 80 and is skipped.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Tested before counting, so the loop stops on the first byte of character 161 and i
            // never falls inside a character. With 200 two-byte characters it stops at i = 320.
            if (chars == size_t(kMaxShownChars)) break;
            ++chars;
        }
    }
    // Reached the end without a break, so a text of exactly 160 characters comes back unchanged.
    // One of 161 becomes 160 plus three dots.
    if (i == n) return text;
    return ScriptVar(std::string(s, i).append("...").c_str());
}

ScriptVar scrClient_ShownText(const ScriptVar& text, VXObjectBase* self, VXObjectBase* other)
{
    // The cut comes first, so it cannot split what the literal form adds, and those additions do
    // not count towards the limit.
    return Compiled_CallScript(dvl_Script_LetteringLiteral, self, other, scrClient_BoundText(text));
}

namespace {
ScriptVar GlobalScript(const char* script, VXObjectBase* self, VXObjectBase* other)
{
    if (!Compiled_CallBuiltin(b_variable_global_exists, self, other, ScriptVar(script)).Bool()) return ScriptVar();
    return Compiled_CallBuiltin(b_variable_global_get, self, other, ScriptVar(script));
}

void AddTo(VXObjectBase* list, VXObjectBase* other, const ScriptVar& drawing, const ScriptVar& text)
{
    // The time is in steps: at a room_speed of 60 the entry gets 300.
    Compiled_CallMethod(Compiled_GetMember(list, v_addText), list, other, drawing, text,
                        Compiled_GetGlobal(v_room_speed) * ScriptVar(5.0), ScriptVar(), ScriptVar());
}
}  // namespace

void scrClient_AddNotice(double object, const char* script, const ScriptVar& text, VXObjectBase* self,
                         VXObjectBase* other)
{
    // Serves only to carry self and other into ToAll; the text fills the delta slot and no member
    // is read from it.
    const DeltaEvent e{"", text, self, other};
    const ScriptVar drawing = GlobalScript(script, self, other);
    const ScriptVar kept = scrClient_BoundText(text);
    e.ToAll(object, [&](VXObjectBase* s, VXObjectBase* o) { AddTo(s, o, drawing, kept); });
}

void scrClient_RefreshNotice(const ScriptVar& text, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"", text, self, other};
    const ScriptVar life = Compiled_GetGlobal(v_room_speed) * ScriptVar(5.0);
    // The lookup must use the cut text, because that is what AddTo stores. A long text searched
    // for in full would not match its own earlier entry and would be added again.
    const ScriptVar kept = scrClient_BoundText(text);
    e.ToAll(kObjText, [&](VXObjectBase* s, VXObjectBase* o) {
        const ScriptVar existing = Compiled_CallMethod(Compiled_GetMember(s, v_textExists), s, o, kept);
        if (existing == ScriptVar(kNoone))
            AddTo(s, o, GlobalScript("draw_textGUI", self, other), kept);
        else
            Compiled_SetMember(existing, v_life, life);
    });
}

ScriptVar scrClient_LocalPlayer(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return ScriptVar();
    return player;
}

bool scrClient_InPlayerWorld(const ScriptVar& worldInd, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar player = scrClient_LocalPlayer(self, other);
    // An undefined world must not match, even if the player's own worldInd were undefined too.
    if (player.Kind() == VALUE_UNDEFINED || worldInd.Kind() == VALUE_UNDEFINED) return false;
    return Compiled_GetMember(player, v_worldInd) == worldInd;
}

ScriptVar scrClient_Feedback(double object, const ScriptVar& x, const ScriptVar& y, VXObjectBase* self,
                             VXObjectBase* other, const ScriptVar& creation)
{
    // The cap is tested before the place, so past it even a bad place counts as refused. With a
    // cap of 256, the 257th request in a step is the first turned away.
    if (g_made >= FeedbackCap()) {
        ++g_refused;
        return ScriptVar(kNoone);
    }
    // A place no world holds (server tiles far out, NaN) makes nothing: its
    // depth would follow the place.
    const double far = kMaxWorldTiles * kTile;
    // The number test has to stay beside the range test: a comparison with NaN is false, so fabs
    // alone would let it pass.
    if (!World_IsNumber(x) || !World_IsNumber(y) || std::fabs(x.Real()) > far || std::fabs(y.Real()) > far)
        return ScriptVar(kNoone);
    // Counted before the instance is made, so feedback requested from within its Create event
    // already sees the higher count.
    ++g_made;
    const bool withCreation = creation.Kind() != VALUE_UNDEFINED;
    if (!Compiled_CallBuiltin(b_layer_exists, self, other, s_events_Instances).Bool())
        return withCreation ? Compiled_CallBuiltin(b_instance_create_depth, self, other, x, y, ScriptVar(0.0),
                                                   ScriptVar(object), creation)
                            : Compiled_CallBuiltin(b_instance_create_depth, self, other, x, y, ScriptVar(0.0),
                                                   ScriptVar(object));
    return withCreation ? Compiled_CallBuiltin(b_instance_create_layer, self, other, x, y, s_events_Instances,
                                               ScriptVar(object), creation)
                        : Compiled_CallBuiltin(b_instance_create_layer, self, other, x, y, s_events_Instances,
                                               ScriptVar(object));
}

ScriptVar scrClient_SpriteCreation(const ScriptVar& sprite)
{
    ScriptVar creation = Compiled_NewStruct();
    Compiled_SetMember(creation, v_sprite_index, sprite);
    return creation;
}

void scrClient_FeedbackStepEnd(VXObjectBase* self, VXObjectBase* other)
{
    // The trace must precede the reset, since it prints the count.
    if (g_refused > 0)
        Compiled_CallBuiltin(b_show_debug_message, self, other,
                             ScriptVar("World feedback: ") +
                                 Compiled_CallBuiltin(b_string, self, other, ScriptVar(g_refused)) +
                                 ScriptVar(" instances refused in one step"));
    g_made = 0;
    g_refused = 0;
}

double scrClient_FeedbackRefused() { return g_refused; }

void scrClient_MessageBox(const ScriptVar& text, VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_show_message_async, self, other, text);
}

ScriptVar scrClient_Member(const ScriptVar& ins, const CompiledVariable& v, const char* name, VXObjectBase* self,
                           VXObjectBase* other)
{
    // The test goes by name and the read by v, so both must denote the same member.
    if (!Compiled_CallBuiltin(b_variable_instance_exists, self, other, ins, ScriptVar(name)).Bool()) return ScriptVar();
    return Compiled_GetMember(ins, v);
}

ScriptVar scrClient_Member(VXObjectBase* ins, const CompiledVariable& v, const char* name, VXObjectBase* other)
{
    // The existence test takes an instance value rather than a pointer, so the instance's id is
    // read first.
    return scrClient_Member(Compiled_GetMember(ins, v_id), v, name, ins, other);
}
