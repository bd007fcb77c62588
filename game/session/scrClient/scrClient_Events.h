// What the handlers of the world events share: the checked reading of an
// event's members, the runs "to the entity" and "on every instance of an
// object", the local player and the same-world test, shown texts and the
// notices, and the making of short-lived feedback instances (numbers,
// bubbles, effects, markers) under the per-step cap.
//
// Every member is read and checked before an event changes anything: a
// member missing or of the wrong kind drops the whole event with one trace
// naming it ("Deltas event <name> dropped: member missing or mistyped:
// <member>").
#pragma once
#include <string>

#include "foundation/World.h"
#include "session/scrClient/scrClient_World.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"

// The kinds a member may be asked to have.
enum class DeltaKind { Any, Number, Id, String, Struct, Array, Bool };

// Runs body(self, other) with each target of `with (target)` as self (an
// instance, or every active instance of an object), as the with statement
// does.
template <class F>
void scrClient_With(VXObjectBase* self, VXObjectBase* other, const ScriptVar& target, F body)
{
    VXObjectBase* s = self;
    VXObjectBase* o = other;
    SWithIterator it;
    if (it.Begin(&s, &o, &target.Value()) > 0) {
        do {
            body(s, o);
        } while (it.Next(&s));
    }
    it.End(&s, &o);
}

// A member an event carries: the variable it is read through (and, where
// the handler copies it, written to on the instance), its name and kind.
struct DeltaField {
    const CompiledVariable& v;
    const char* name;
    DeltaKind kind;
};

struct DeltaEvent {
    const char* name;
    const ScriptVar& delta;
    VXObjectBase* self;
    VXObjectBase* other;

    // The member `member` (read through v) into out when it has the kind;
    // false with the trace otherwise.
    bool Read(const CompiledVariable& v, const char* member, DeltaKind kind, ScriptVar& out) const;
    // Every field, in order, into out; false (one trace) at the first bad one.
    template <size_t N>
    bool ReadAll(const DeltaField (&fields)[N], ScriptVar (&out)[N]) const
    {
        for (size_t i = 0; i < N; ++i)
            if (!Read(fields[i].v, fields[i].name, fields[i].kind, out[i])) return false;
        return true;
    }
    // The values onto the instance's members of the same names, in order.
    template <size_t N>
    static void Copy(const ScriptVar& target, const DeltaField (&fields)[N], const ScriptVar (&values)[N])
    {
        for (size_t i = 0; i < N; ++i) Compiled_SetMember(target, fields[i].v, values[i]);
    }
    template <size_t N>
    static void Copy(VXObjectBase* target, const DeltaField (&fields)[N], const ScriptVar (&values)[N])
    {
        for (size_t i = 0; i < N; ++i) Compiled_SetMember(target, fields[i].v, values[i]);
    }
    // The common reads: an entity id (whole, within +-2^31), a finite
    // number, a boolean (a number counts, as the runtime reads it), and a
    // member of any kind.
    bool Id(const CompiledVariable& v, const char* member, ScriptVar& out) const
    {
        return Read(v, member, DeltaKind::Id, out);
    }
    // The event's entityId.
    bool Id(ScriptVar& out) const;
    bool Number(const CompiledVariable& v, const char* member, ScriptVar& out) const
    {
        return Read(v, member, DeltaKind::Number, out);
    }
    bool Boolean(const CompiledVariable& v, const char* member, ScriptVar& out) const
    {
        return Read(v, member, DeltaKind::Bool, out);
    }
    bool Present(const CompiledVariable& v, const char* member, ScriptVar& out) const
    {
        return Read(v, member, DeltaKind::Any, out);
    }
    // The member as it is (undefined when missing), unchecked.
    ScriptVar Get(const CompiledVariable& v) const { return Compiled_GetMember(delta, v); }
    // Whether the event has the member at all.
    bool Has(const char* member) const;
    void Drop(const char* member) const;

    // Runs body(self, other) with each target of `with (target)` as self:
    // an entity's active instance (from EntityFind), or every active
    // instance of an object.
    template <class F>
    void With(const ScriptVar& target, F body) const
    {
        scrClient_With(self, other, target, body);
    }
    // The entity's active instance as self, or nothing; true when it ran.
    template <class F>
    bool ToEntity(const ScriptVar& id, F body) const
    {
        bool ran = false;
        With(Compiled_CallScript(dvl_Script_EntityFind, self, other, id), [&](VXObjectBase* s, VXObjectBase* o) {
            ran = true;
            body(s, o);
        });
        return ran;
    }
    template <class F>
    void ToAll(double object, F body) const
    {
        With(ScriptVar(object), body);
    }
    // The local player's instance value (noone when there is none).
    ScriptVar Player() const;
    // The local player's instance exists and carries the id.
    bool IsLocal(const ScriptVar& id) const;
};

// An instance's member that may not exist yet (undefined then: reading a
// missing instance variable is a runtime error).
ScriptVar scrClient_Member(const ScriptVar& ins, const CompiledVariable& v, const char* name, VXObjectBase* self,
                           VXObjectBase* other);
ScriptVar scrClient_Member(VXObjectBase* ins, const CompiledVariable& v, const char* name, VXObjectBase* other);

// Texts from a server or another player, cut to what the screen and the
// chat log keep (whole characters) and made literal for the markup.
ScriptVar scrClient_ShownText(const ScriptVar& text, VXObjectBase* self, VXObjectBase* other);
// The same cut without the literal form (values kept for the game's own use).
ScriptVar scrClient_BoundText(const ScriptVar& text);

// addText(script, text, room_speed * 5) on every instance of the notice
// object (objText or objTextBroadcast); script the global of that name.
void scrClient_AddNotice(double object, const char* script, const ScriptVar& text, VXObjectBase* self,
                         VXObjectBase* other);
// The refreshing overhead notice: an equal text on screen has its time
// restarted, otherwise the text is added (draw_textGUI).
void scrClient_RefreshNotice(const ScriptVar& text, VXObjectBase* self, VXObjectBase* other);

// The local player's instance when it exists, else undefined.
ScriptVar scrClient_LocalPlayer(VXObjectBase* self, VXObjectBase* other);
// True when the local player exists and its worldInd equals the world.
bool scrClient_InPlayerWorld(const ScriptVar& worldInd, VXObjectBase* self, VXObjectBase* other);

// A feedback instance of the object on the layer "Instances" (depth 0 in a
// room without it) at (x, y), with the creation struct's members set before
// its Create event when one is given; noone once the step has made
// global.FEEDBACK_PER_STEP of them (game.ini [world] feedback_per_step), so
// a burst of events cannot flood the room: the refused ones are counted and
// traced once by scrClient_FeedbackStepEnd.
ScriptVar scrClient_Feedback(double object, const ScriptVar& x, const ScriptVar& y, VXObjectBase* self,
                             VXObjectBase* other, const ScriptVar& creation = ScriptVar());
// The creation struct {sprite_index: sprite}.
ScriptVar scrClient_SpriteCreation(const ScriptVar& sprite);
// Ends the step's count: one trace "World feedback: N instances refused in
// one step" when any were, and the count starts again (objController's
// Begin Step).
void scrClient_FeedbackStepEnd(VXObjectBase* self, VXObjectBase* other);
// Feedback instances refused since the count last started.
double scrClient_FeedbackRefused();
// show_message_async(text).
void scrClient_MessageBox(const ScriptVar& text, VXObjectBase* self, VXObjectBase* other);

// Object indices of the feedback objects, the notice lists and the HUD.
constexpr double kObjExpGainNew = 6;
constexpr double kObjDebugBlock = 7;
constexpr double kObjBloodFloor = 12;
constexpr double kObjTextHealMana = 16;
constexpr double kObjTextSpells = 33;
constexpr double kObjText = 46;
constexpr double kObjTextDamageCritical = 48;
constexpr double kObjTextDamageMp = 56;
constexpr double kObjTextDamage = 63;
constexpr double kObjTextVisual = 74;
constexpr double kObjTextChat = 94;
constexpr double kObjTextDamageElemental = 98;
constexpr double kObjTextBroadcast = 129;
constexpr double kObjEffect = 132;
constexpr double kObjGUI = 137;
constexpr double kObjTextHealing = 141;
constexpr double kObjProjectile = 149;

// Feedback instances one step may make unless game.ini says otherwise.
constexpr double kFeedbackPerStep = 256;
// Entries one notice list keeps; past it the oldest goes first.
constexpr double kMaxNoticeEntries = 16;
// Chat bubbles one speaker keeps, and the room; past either the oldest go
// first.
constexpr double kMaxBubblesPerSpeaker = 8;
constexpr double kMaxBubbles = 64;
// Characters a shown text or a chat line keeps.
constexpr int kMaxShownChars = 160;
// Chat records the HUD's history holds at most unless game.ini says
// otherwise (global.CHAT_MESSAGES_CAP, [world] chat_messages_cap); past it
// the oldest go first.
constexpr double kChatMessagesCap = 64;

// The handlers of the world events that change bodies and show what
// happens to them, in the dispatcher's event table.
#define SCRCLIENT_DELTA(fn) void fn(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
SCRCLIENT_DELTA(scrClient_DeltaColour);
SCRCLIENT_DELTA(scrClient_DeltaOutfitSelect);
SCRCLIENT_DELTA(scrClient_DeltaPathEndpointAdd);
SCRCLIENT_DELTA(scrClient_DeltaPathEndpointDelete);
SCRCLIENT_DELTA(scrClient_DeltaLosCheck);
SCRCLIENT_DELTA(scrClient_DeltaPvpSet);
SCRCLIENT_DELTA(scrClient_DeltaDamageEntity);
SCRCLIENT_DELTA(scrClient_DeltaUpdateName);
SCRCLIENT_DELTA(scrClient_DeltaPvpUpdate);
SCRCLIENT_DELTA(scrClient_DeltaCanChangeName);
SCRCLIENT_DELTA(scrClient_DeltaPlayerDied);
SCRCLIENT_DELTA(scrClient_DeltaActionRadius);
SCRCLIENT_DELTA(scrClient_DeltaSpawnProjectile);
SCRCLIENT_DELTA(scrClient_DeltaSpawnEffect);
SCRCLIENT_DELTA(scrClient_DeltaCharRecover);
SCRCLIENT_DELTA(scrClient_DeltaStatusEffects);
SCRCLIENT_DELTA(scrClient_DeltaAntilogoutUpdate);
SCRCLIENT_DELTA(scrClient_DeltaHealEntity);
SCRCLIENT_DELTA(scrClient_DeltaManaEntity);
SCRCLIENT_DELTA(scrClient_DeltaRuneCreate);
SCRCLIENT_DELTA(scrClient_DeltaPlayerExhaust);
SCRCLIENT_DELTA(scrClient_DeltaBanEntity);
SCRCLIENT_DELTA(scrClient_DeltaAttackMode);
SCRCLIENT_DELTA(scrClient_DeltaFragsUpdate);
SCRCLIENT_DELTA(scrClient_DeltaFireDirect);
#undef SCRCLIENT_DELTA

// The handlers of the progress, goods and social events, in the
// dispatcher's event table order of their groups.
#define SCRCLIENT_DELTA(fn) void fn(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
SCRCLIENT_DELTA(scrClient_DeltaUpdateDailyTasks);
SCRCLIENT_DELTA(scrClient_DeltaItemInvReject);
SCRCLIENT_DELTA(scrClient_DeltaGuildUpdateList);
SCRCLIENT_DELTA(scrClient_DeltaGuildUpdate);
SCRCLIENT_DELTA(scrClient_DeltaCreateGuild);
SCRCLIENT_DELTA(scrClient_DeltaInviteGuild);
SCRCLIENT_DELTA(scrClient_DeltaItemInvPickup);
SCRCLIENT_DELTA(scrClient_DeltaUpdateBank);
SCRCLIENT_DELTA(scrClient_DeltaUpdateTaskPoints);
SCRCLIENT_DELTA(scrClient_DeltaUpdateBonusExp);
SCRCLIENT_DELTA(scrClient_DeltaUpdateAttributes);
SCRCLIENT_DELTA(scrClient_DeltaUpdateStats);
SCRCLIENT_DELTA(scrClient_DeltaUpdateBless);
SCRCLIENT_DELTA(scrClient_DeltaAddOffert);
SCRCLIENT_DELTA(scrClient_DeltaOffertSuccess);
SCRCLIENT_DELTA(scrClient_DeltaUpdateVcoins);
SCRCLIENT_DELTA(scrClient_DeltaNotifyClient);
SCRCLIENT_DELTA(scrClient_DeltaUpdateSelling);
SCRCLIENT_DELTA(scrClient_DeltaUpdateSelling2);
SCRCLIENT_DELTA(scrClient_DeltaLevelUp);
SCRCLIENT_DELTA(scrClient_DeltaExperienceGain);
SCRCLIENT_DELTA(scrClient_DeltaLevelDown);
SCRCLIENT_DELTA(scrClient_DeltaExpLoss);
SCRCLIENT_DELTA(scrClient_DeltaSkillUp);
SCRCLIENT_DELTA(scrClient_DeltaSkillUpdate);
SCRCLIENT_DELTA(scrClient_DeltaSkillGain);
SCRCLIENT_DELTA(scrClient_DeltaVocationSelected);
SCRCLIENT_DELTA(scrClient_DeltaUpdateInv);
SCRCLIENT_DELTA(scrClient_DeltaUpdateDepot);
SCRCLIENT_DELTA(scrClient_DeltaUpdateTask);
SCRCLIENT_DELTA(scrClient_DeltaTaskKill);
SCRCLIENT_DELTA(scrClient_DeltaCancelTask);
SCRCLIENT_DELTA(scrClient_DeltaShowMessages);
SCRCLIENT_DELTA(scrClient_DeltaShowMessagesSpells);
SCRCLIENT_DELTA(scrClient_DeltaShowBroadcast);
SCRCLIENT_DELTA(scrClient_DeltaServerSave);
SCRCLIENT_DELTA(scrClient_DeltaPartyInvite);
SCRCLIENT_DELTA(scrClient_DeltaPartyReply);
SCRCLIENT_DELTA(scrClient_DeltaPartyLeave);
SCRCLIENT_DELTA(scrClient_DeltaPartyDisband);
SCRCLIENT_DELTA(scrClient_DeltaUpdateChest);
SCRCLIENT_DELTA(scrClient_DeltaUpdateQuests);
SCRCLIENT_DELTA(scrClient_DeltaStoreProduct);
SCRCLIENT_DELTA(scrClient_DeltaOutfitBought);
SCRCLIENT_DELTA(scrClient_DeltaErrorOutfit);
SCRCLIENT_DELTA(scrClient_DeltaErrorShop);
SCRCLIENT_DELTA(scrClient_DeltaUpdateVocationStarter);
SCRCLIENT_DELTA(scrClient_DeltaUpdateVocation);
SCRCLIENT_DELTA(scrClient_DeltaRefusal);
SCRCLIENT_DELTA(scrClient_DeltaUpdateAccess);
SCRCLIENT_DELTA(scrClient_DeltaRanking);
SCRCLIENT_DELTA(scrClient_DeltaPremium);
SCRCLIENT_DELTA(scrClient_DeltaCoins);
SCRCLIENT_DELTA(scrClient_DeltaPromotionUpdate);
#undef SCRCLIENT_DELTA

// The feedback objects' methods and the scripts they and the HUD use.
#define SCRCLIENT_SCRIPT(fn) RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
SCRCLIENT_SCRIPT(dvl_Script_hotkey_count);
SCRCLIENT_SCRIPT(dvl_Script_item_count);
#undef SCRCLIENT_SCRIPT
