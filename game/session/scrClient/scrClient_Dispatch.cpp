// The asset scrClient, its dispatcher: one whole server message applied to
// the client, with the session object as self.
//
// function scrClientJson(msg) {
//     if (global.items == undefined && msg.Type != "ResChar") exit;
//     switch (msg.Type) {
//     case "Ping": global.Ping = current_time - msg.Time; break;
//     case "CharacterBanned":
//         show_message_async("[System Message]\n\nYour character is banned.\nReason: " + string(msg.reason) + "\n"
//             + "Time Left: " + timeToString(msg.time - get_ms_now(), undefined));
//         break;
//     case "WrongVersion": show_message_async("[System Message]\nYou have the wrong version installed. ..."); break;
//     case "AlreadyIn": show_message_async("[System Message]\nThe character already exists in this world. ..."); break;
//     case "Close":
//         show_message_async("[System Message]\nYou have been disconnected. Reason: " + string(msg.reason));
//         game_restart();
//         break;
//     case "ResChar": /* scrClient_ResChar.cpp */ break;
//     case "World":
//         room_goto(global.ROOM_LIST[global.playerIns.worldInd]);
//         worldEntities = msg.entities;    // created at the world room's start (oClient, Room Start)
//         break;
//     case "WorldEntities":
//         if (room != global.ROOM_LIST[global.playerIns.worldInd]) break;
//         for (var i = 0; i < array_length(msg.entities); i++) {
//             var e = msg.entities[i], found = false;
//             with (EntityFind(e.entityId)) { handleUpdate(e, id); found = true; }
//             if (!found) handleCreation(e);
//         }
//         break;
//     case "Deltas":
//         var deltas = msg.deltas;
//         for (var i = 0; i < array_length(deltas); i++) {
//             var delta = deltas[i];
//             if (!variable_struct_exists(delta, "event")) {
//                 show_debug_message("#########    ERROR!!! RECEIVED AN UNSPECIFIED EVENT    " + string(delta)
//                     + "        ##########################");
//                 continue;
//             }
//             switch (delta.event) { /* the event kinds, in table order */ }
//         }
//         break;
//     }
// }
//
// Until ResChar has stored the items, every other message, the connection
// notices among them, is dropped without a trace. A known Type without the
// members it reads, or with members of the wrong kind, is dropped with one
// trace naming both; a World whose player is not in a world of ROOM_LIST is
// dropped with a trace; WorldEntities applies only in the player's world
// room. World's entities are made when the world room starts, not in the
// room being left, whose end would destroy them: the session object keeps
// them until its Room Start. A message, an entity record or a world event
// whose handling raises a runtime error is dropped there with one trace
// ("... dropped: it raised <message>"): nothing a server sends ends the game.
#include <string_view>
#include <unordered_map>

#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "session/scrClient/scrClient_Events.h"
#include "session/scrClient/scrClient_World.h"
#include "script/Compiled_Api.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "session/Session_Handles.h"

namespace {

constinit CompiledString s_dispatch_Ping{"Ping"};
constinit CompiledString s_dispatch_CharacterBanned{"CharacterBanned"};
constinit CompiledString s_dispatch_WrongVersion{"WrongVersion"};
constinit CompiledString s_AlreadyIn{"AlreadyIn"};
constinit CompiledString s_Close{"Close"};
constinit CompiledString s_ResChar{"ResChar"};
constinit CompiledString s_World{"World"};
constinit CompiledString s_WorldEntities{"WorldEntities"};
constinit CompiledString s_Deltas{"Deltas"};
constinit CompiledStringSwitch<9> kTypes{{&s_dispatch_Ping, &s_dispatch_CharacterBanned, &s_dispatch_WrongVersion, &s_AlreadyIn, &s_Close,
                                          &s_ResChar, &s_World, &s_WorldEntities, &s_Deltas}};
enum TypeCase { kPing, kBanned, kWrongVersion, kAlreadyIn, kClose, kResChar, kWorld, kWorldEntities, kDeltasCase };

constinit CompiledString s_dispatch_banned{"[System Message]\n\nYour character is banned.\nReason: "};
constinit CompiledString s_dispatch_newline{"\n"};
constinit CompiledString s_dispatch_timeLeft{"Time Left: "};
constinit CompiledString s_wrongVersion{
    "[System Message]\nYou have the wrong version installed. Please make sure you are on the latest version"};
constinit CompiledString s_alreadyIn{
    "[System Message]\nThe character already exists in this world. Maybe you have already logged in"};
constinit CompiledString s_closed{"[System Message]\nYou have been disconnected. Reason: "};
constinit CompiledString s_dispatch_unspecified{"#########    ERROR!!! RECEIVED AN UNSPECIFIED EVENT    "};
constinit CompiledString s_dispatch_unspecifiedEnd{"        ##########################"};
constinit CompiledString s_event{"event"};
constinit CompiledString s_dispatch_dropped{"Server message "};
constinit CompiledString s_droppedMember{" dropped: member missing or mistyped: "};
constinit CompiledString s_noWorld{"Server message World dropped: the player is in no world of ROOM_LIST"};
constinit CompiledString s_m_Type{"Type"};
constinit CompiledString s_m_Time{"Time"};
constinit CompiledString s_dispatch_m_time{"time"};
constinit CompiledString s_dispatch_m_reason{"reason"};
constinit CompiledString s_m_entities{"entities"};
constinit CompiledString s_m_deltas{"deltas"};
constinit CompiledString s_m_entityId{"entityId"};
constinit CompiledString s_raised{" dropped: it raised "};
constinit CompiledString s_deltaEvent{"Deltas event "};

// The kinds of world event a Deltas message carries, in table order; the
// handler of each joins its entry as the world's logic arrives (a kind
// without one is skipped, as is a name outside the table).
using DeltaHandler = void (*)(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other);
constexpr const char* kDeltaEvents[] = {
    "create", "delete", "updateFace", "moveSelf", "move", "rejectMove", "updateDailyTasks", "colour",
    "outfitSelect", "DEBUG_pathEndpointAdd", "DEBUG_pathEndpointDelete", "DEBUG_losCheck", "path", "pvpSet",
    "itemInvReject", "guildUpdateList", "guildUpdate", "createGuild", "inviteGuild", "itemInvPickup", "updateBank",
    "updateTaskPoints", "updateBonusExp", "updateAttributes", "updateStats", "updateBless", "addOffert",
    "offertSuccess", "updateVcoins", "notifyClient", "updateSelling", "updateSelling2", "damageEntity",
    "updateName", "pvpUpdate", "canChangeName", "levelUp", "experienceGain", "levelDown", "expLoss", "skillUp",
    "skillUpdate", "skillGain", "vocationSelected", "playerDied", "updateInv", "updateDepot", "updateTask",
    "taskKill", "cancelTask", "actionRadius", "spawnProjectile", "spawnEffect", "charRecover", "statusEffects",
    "antilogoutUpdate", "healEntity", "manaEntity", "runeCreate", "playerExhaust", "teleportEntity",
    "showMessages", "showMessagesSpells", "showBroadcast", "serverSave", "playerVisible", "banEntity",
    "partyInvite", "partyReply", "partyLeave", "partyDisband", "updateChest", "updateQuests", "storeProduct",
    "outfitBought", "errorOutfit", "errorShop", "updateVocationStarter", "updateVocation", "noEnoughtLevel",
    "notPremium", "noItem", "noAccess", "updateAccess", "ranking", "attackMode", "premium", "coins",
    "promotionUpdate", "fragsUpdate", "fireDirect"};
static_assert(sizeof(kDeltaEvents) / sizeof(kDeltaEvents[0]) == 91);
constexpr DeltaHandler kDeltaHandlers[91] = {
    scrClient_DeltaCreate,  // 0 create
    scrClient_DeltaDelete,  // 1 delete
    scrClient_DeltaUpdateFace,  // 2 updateFace
    scrClient_DeltaMoveSelf,  // 3 moveSelf
    scrClient_DeltaMove,  // 4 move
    scrClient_DeltaRejectMove,  // 5 rejectMove
    scrClient_DeltaUpdateDailyTasks,  // 6 updateDailyTasks
    scrClient_DeltaColour,  // 7 colour
    scrClient_DeltaOutfitSelect,  // 8 outfitSelect
    scrClient_DeltaPathEndpointAdd,  // 9 DEBUG_pathEndpointAdd
    scrClient_DeltaPathEndpointDelete,  // 10 DEBUG_pathEndpointDelete
    scrClient_DeltaLosCheck,  // 11 DEBUG_losCheck
    scrClient_DeltaPath,  // 12 path
    scrClient_DeltaPvpSet,  // 13 pvpSet
    scrClient_DeltaItemInvReject,  // 14 itemInvReject
    scrClient_DeltaGuildUpdateList,  // 15 guildUpdateList
    scrClient_DeltaGuildUpdate,  // 16 guildUpdate
    scrClient_DeltaCreateGuild,  // 17 createGuild
    scrClient_DeltaInviteGuild,  // 18 inviteGuild
    scrClient_DeltaItemInvPickup,  // 19 itemInvPickup
    scrClient_DeltaUpdateBank,  // 20 updateBank
    scrClient_DeltaUpdateTaskPoints,  // 21 updateTaskPoints
    scrClient_DeltaUpdateBonusExp,  // 22 updateBonusExp
    scrClient_DeltaUpdateAttributes,  // 23 updateAttributes
    scrClient_DeltaUpdateStats,  // 24 updateStats
    scrClient_DeltaUpdateBless,  // 25 updateBless
    scrClient_DeltaAddOffert,  // 26 addOffert
    scrClient_DeltaOffertSuccess,  // 27 offertSuccess
    scrClient_DeltaUpdateVcoins,  // 28 updateVcoins
    scrClient_DeltaNotifyClient,  // 29 notifyClient
    scrClient_DeltaUpdateSelling,  // 30 updateSelling
    scrClient_DeltaUpdateSelling2,  // 31 updateSelling2
    scrClient_DeltaDamageEntity,  // 32 damageEntity
    scrClient_DeltaUpdateName,  // 33 updateName
    scrClient_DeltaPvpUpdate,  // 34 pvpUpdate
    scrClient_DeltaCanChangeName,  // 35 canChangeName
    scrClient_DeltaLevelUp,  // 36 levelUp
    scrClient_DeltaExperienceGain,  // 37 experienceGain
    scrClient_DeltaLevelDown,  // 38 levelDown
    scrClient_DeltaExpLoss,  // 39 expLoss
    scrClient_DeltaSkillUp,  // 40 skillUp
    scrClient_DeltaSkillUpdate,  // 41 skillUpdate
    scrClient_DeltaSkillGain,  // 42 skillGain
    scrClient_DeltaVocationSelected,  // 43 vocationSelected
    scrClient_DeltaPlayerDied,  // 44 playerDied
    scrClient_DeltaUpdateInv,  // 45 updateInv
    scrClient_DeltaUpdateDepot,  // 46 updateDepot
    scrClient_DeltaUpdateTask,  // 47 updateTask
    scrClient_DeltaTaskKill,  // 48 taskKill
    scrClient_DeltaCancelTask,  // 49 cancelTask
    scrClient_DeltaActionRadius,  // 50 actionRadius
    scrClient_DeltaSpawnProjectile,  // 51 spawnProjectile
    scrClient_DeltaSpawnEffect,  // 52 spawnEffect
    scrClient_DeltaCharRecover,  // 53 charRecover
    scrClient_DeltaStatusEffects,  // 54 statusEffects
    scrClient_DeltaAntilogoutUpdate,  // 55 antilogoutUpdate
    scrClient_DeltaHealEntity,  // 56 healEntity
    scrClient_DeltaManaEntity,  // 57 manaEntity
    scrClient_DeltaRuneCreate,  // 58 runeCreate
    scrClient_DeltaPlayerExhaust,  // 59 playerExhaust
    scrClient_DeltaTeleportEntity,  // 60 teleportEntity
    scrClient_DeltaShowMessages,  // 61 showMessages
    scrClient_DeltaShowMessagesSpells,  // 62 showMessagesSpells
    scrClient_DeltaShowBroadcast,  // 63 showBroadcast
    scrClient_DeltaServerSave,  // 64 serverSave
    scrClient_DeltaPlayerVisible,  // 65 playerVisible
    scrClient_DeltaBanEntity,  // 66 banEntity
    scrClient_DeltaPartyInvite,  // 67 partyInvite
    scrClient_DeltaPartyReply,  // 68 partyReply
    scrClient_DeltaPartyLeave,  // 69 partyLeave
    scrClient_DeltaPartyDisband,  // 70 partyDisband
    scrClient_DeltaUpdateChest,  // 71 updateChest
    scrClient_DeltaUpdateQuests,  // 72 updateQuests
    scrClient_DeltaStoreProduct,  // 73 storeProduct
    scrClient_DeltaOutfitBought,  // 74 outfitBought
    scrClient_DeltaErrorOutfit,  // 75 errorOutfit
    scrClient_DeltaErrorShop,  // 76 errorShop
    scrClient_DeltaUpdateVocationStarter,  // 77 updateVocationStarter
    scrClient_DeltaUpdateVocation,  // 78 updateVocation
    scrClient_DeltaRefusal,  // 79 noEnoughtLevel
    scrClient_DeltaRefusal,  // 80 notPremium
    scrClient_DeltaRefusal,  // 81 noItem
    scrClient_DeltaRefusal,  // 82 noAccess
    scrClient_DeltaUpdateAccess,  // 83 updateAccess
    scrClient_DeltaRanking,  // 84 ranking
    scrClient_DeltaAttackMode,  // 85 attackMode
    scrClient_DeltaPremium,  // 86 premium
    scrClient_DeltaCoins,  // 87 coins
    scrClient_DeltaPromotionUpdate,  // 88 promotionUpdate
    scrClient_DeltaFragsUpdate,  // 89 fragsUpdate
    scrClient_DeltaFireDirect,  // 90 fireDirect
};

// The event kind of a name (exact, case-sensitive), or -1.
int DispatchDeltaKind(const ScriptVar& name)
{
    static const std::unordered_map<std::string_view, int> kinds = [] {
        std::unordered_map<std::string_view, int> m;
        for (int k = 0; k < 91; ++k) m.emplace(kDeltaEvents[k], k);
        return m;
    }();
    if (name.Kind() != VALUE_STRING) return -1;
    const RValue& v = name.Value();
    const auto found = kinds.find(std::string_view(RValue_StringText(&v), RValue_StringLength(&v)));
    return found == kinds.end() ? -1 : found->second;
}

bool IsNumber(const ScriptVar& v)
{
    const uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

struct Dispatcher {
    VXObjectBase* self;
    VXObjectBase* other;

    template <class... A>
    ScriptVar operator()(const CompiledBuiltin& b, const A&... args) const
    {
        return Compiled_CallBuiltin(b, self, other, args...);
    }
    bool Has(const ScriptVar& msg, const CompiledString& member) const
    {
        return (*this)(b_variable_struct_exists, msg, member).Bool();
    }
    bool IsArray(const ScriptVar& v) const { return (*this)(b_is_array, v).Bool(); }
    // One trace for a record that raised a runtime error: "<what> dropped:
    // it raised <the error's message>". Nothing a server sends ends the game.
    void Raised(const ScriptVar& what, const VXDVLException& e) const
    {
        const ScriptVar error(e.Value());
        const ScriptVar message = error.Kind() == VALUE_OBJECT ? Compiled_GetMember(error, v_message) : error;
        (*this)(b_show_debug_message,
                what + ScriptVar(s_raised) + (*this)(b_string, message.Kind() == VALUE_UNDEFINED ? error : message));
    }
    void Drop(const ScriptVar& type, const CompiledString& member) const
    {
        (*this)(b_show_debug_message, ScriptVar(s_dispatch_dropped) + (*this)(b_string, type) + ScriptVar(s_droppedMember) +
                                          ScriptVar(member));
    }
    // A global function of the game, or undefined while none is defined.
    ScriptVar GlobalFunction(const CompiledVariable& v, const char* name) const
    {
        if (!(*this)(b_variable_global_exists, ScriptVar(name)).Bool()) return ScriptVar();
        return Compiled_GetGlobal(v);
    }
    // The room of the player's world, or -1 when the player is in none.
    double PlayerWorldRoom() const
    {
        const ScriptVar player = Compiled_GetGlobal(v_playerIns);
        if (!(*this)(b_instance_exists, player).Bool()) return -1;
        const ScriptVar ind = Compiled_GetMember(player, v_worldInd);
        const ScriptVar list = Compiled_GetGlobal(v_ROOM_LIST);
        if (!IsNumber(ind) || !IsArray(list)) return -1;
        const double k = ind.Real();
        if (!(k >= 0 && k < double(list.Length()) && k == double(int32_t(k)))) return -1;
        return list[int32_t(k)].Real();
    }

    void Banned(const ScriptVar& msg) const
    {
        const ScriptVar left = Compiled_GetMember(msg, v_time) - Compiled_CallScript(dvl_Script_get_ms_now, self, other);
        (*this)(b_show_message_async,
                ScriptVar(s_dispatch_banned) + (*this)(b_string, Compiled_GetMember(msg, v_reason)) + ScriptVar(s_dispatch_newline) +
                    ScriptVar(s_dispatch_timeLeft) +
                    (*this)(b_string, Compiled_CallScript(dvl_Script_timeToString, self, other, left, ScriptVar())));
    }

    void World(const ScriptVar& msg, const ScriptVar& type) const
    {
        const ScriptVar entities = Compiled_GetMember(msg, v_entities);
        if (!IsArray(entities)) return Drop(type, s_m_entities);
        const double room = PlayerWorldRoom();
        if (room < 0) {
            (*this)(b_show_debug_message, s_noWorld);
            return;
        }
        (*this)(b_room_goto, ScriptVar(room));
        Compiled_SetMember(self, v_worldEntities, entities);
    }

    void WorldEntities(const ScriptVar& msg, const ScriptVar& type) const
    {
        const ScriptVar entities = Compiled_GetMember(msg, v_entities);
        if (!IsArray(entities)) return Drop(type, s_m_entities);
        const double room = PlayerWorldRoom();
        if (room < 0 || Compiled_GetGlobal(v_room) != ScriptVar(room)) return;
        const ScriptVar create = GlobalFunction(v_handleCreation, "handleCreation");
        const ScriptVar update = GlobalFunction(v_handleUpdate, "handleUpdate");
        const ScriptVar find = GlobalFunction(v_EntityFind, "EntityFind");
        if (create.Kind() == VALUE_UNDEFINED || update.Kind() == VALUE_UNDEFINED || find.Kind() == VALUE_UNDEFINED)
            return;
        for (int32_t i = 0; i < entities.Length(); ++i) {
            const ScriptVar e = entities[i];
            if (!(*this)(b_is_struct, e).Bool() || !Has(e, s_m_entityId)) {
                Drop(type, s_m_entityId);
                continue;
            }
            try {
                const ScriptVar found = Compiled_CallMethod(find, self, other, Compiled_GetMember(e, v_entityId));
                if ((*this)(b_instance_exists, found).Bool())
                    Compiled_CallMethod(update, self, other, e, found);
                else
                    Compiled_CallMethod(create, self, other, e);
            } catch (const VXDVLException& error) {
                Raised(ScriptVar(s_dispatch_dropped) + type + ScriptVar(" entity"), error);
            }
        }
    }

    void Deltas(const ScriptVar& msg, const ScriptVar& type) const
    {
        const ScriptVar deltas = Compiled_GetMember(msg, v_deltas);
        if (!IsArray(deltas)) return Drop(type, s_m_deltas);
        // The length is read again before every pass: a handler may change it.
        for (int32_t i = 0; i < (*this)(b_array_length, deltas).Int(); ++i) {
            const ScriptVar delta = deltas[i];
            if (!(*this)(b_is_struct, delta).Bool() || !Has(delta, s_event)) {
                (*this)(b_show_debug_message, ScriptVar(s_dispatch_unspecified) + (*this)(b_string, delta) +
                                                  ScriptVar(s_dispatch_unspecifiedEnd));
                continue;
            }
            const int kind = DispatchDeltaKind(Compiled_GetMember(delta, v_event));
            if (kind < 0 || !kDeltaHandlers[kind]) continue;
            try {
                kDeltaHandlers[kind](delta, self, other);
            } catch (const VXDVLException& e) {
                Raised(ScriptVar(s_deltaEvent) + ScriptVar(kDeltaEvents[kind]), e);
            }
        }
    }
};
}  // namespace

namespace {
// The message's case (the switch of scrClientJson).
void Apply(const Dispatcher& d, CompiledFrame& frame, const ScriptVar& msg, const ScriptVar& type, int which);
}  // namespace

COMPILED_FUNCTION(dvl_Script_scrClientJson)
{
    CompiledFrame frame(dvl_Script_scrClientJson_entry, self, result, argc, args);
    const Dispatcher d{self, other};
    const ScriptVar msg(frame.Arg(0));
    frame.Line(2);
    const ScriptVar type = Compiled_GetMember(msg, v_Type);
    if (type.Kind() != VALUE_STRING) {
        d.Drop(type, s_m_Type);
        return frame.Return();
    }
    const int which = kTypes.Select(type);
    if (Compiled_GetGlobal(v_items).Kind() == VALUE_UNDEFINED && which != kResChar) return frame.Return();
    frame.Line(3);
    try {
        Apply(d, frame, msg, type, which);
    } catch (const VXDVLException& e) {
        d.Raised(ScriptVar(s_dispatch_dropped) + type, e);
    }
    return frame.Return();
}

namespace {
void Apply(const Dispatcher& d, CompiledFrame& frame, const ScriptVar& msg, const ScriptVar& type, int which)
{
    switch (which) {
    case kPing: {
        const ScriptVar time = Compiled_GetMember(msg, v_Time);
        if (!IsNumber(time)) {
            d.Drop(type, s_m_Time);
            break;
        }
        frame.Line(4);
        Compiled_SetGlobal(v_Ping, Compiled_GetGlobal(v_current_time) - time);
        break;
    }
    case kBanned:
        if (!IsNumber(Compiled_GetMember(msg, v_time))) {
            d.Drop(type, s_dispatch_m_time);
            break;
        }
        if (!d.Has(msg, s_dispatch_m_reason)) {
            d.Drop(type, s_dispatch_m_reason);
            break;
        }
        frame.Line(6);
        d.Banned(msg);
        break;
    case kWrongVersion:
        frame.Line(10);
        d(b_show_message_async, s_wrongVersion);
        break;
    case kAlreadyIn:
        frame.Line(11);
        d(b_show_message_async, s_alreadyIn);
        break;
    case kClose:
        if (!d.Has(msg, s_dispatch_m_reason)) {
            d.Drop(type, s_dispatch_m_reason);
            break;
        }
        frame.Line(13);
        d(b_show_message_async, ScriptVar(s_closed) + d(b_string, Compiled_GetMember(msg, v_reason)));
        frame.Line(14);
        d(b_game_restart);
        break;
    case kResChar:
        frame.Line(16);
        scrClient_ResChar(msg, d.self, d.other);
        break;
    case kWorld:
        frame.Line(18);
        d.World(msg, type);
        break;
    case kWorldEntities:
        frame.Line(22);
        d.WorldEntities(msg, type);
        break;
    case kDeltasCase:
        frame.Line(30);
        d.Deltas(msg, type);
        break;
    default:
        break;
    }
}
}  // namespace

COMPILED_FUNCTION(dvl_GlobalScript_scrClient)
{
    CompiledFrame frame(dvl_GlobalScript_scrClient_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_scrClientNew, dvl_Script_scrClientNew);
    frame.Line(43);
    Compiled_BindFunction(self, v_scrClientJson, dvl_Script_scrClientJson);
    scrClient_BindEntityFunctions(self);
    return frame.Return();
}
