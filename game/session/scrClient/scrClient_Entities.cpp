// The asset scrClient, its entity functions: the local instances made and
// updated from the server's entity records.
//
// function isPlayerId(entityId) {
//     return instance_exists(global.playerIns) && global.playerIns.entityId == entityId;
// }
//
// function applyVariables(ins, rec) {
//     if (variable_instance_exists(ins, "movePath")) { ds_queue_clear(ins.movePath); ins.movePathSize = 0; }
//     var names = variable_struct_get_names(rec);
//     for (var i = 0; i < array_length(names); i++) {
//         var name = names[i], value = rec[$ name];
//         switch (name) {
//         case "x": case "y": break;
//         case "visible": ins.visible = value; break;
//         case "premium": ins.premium = { expires: int64(value.expires) }; break;
//         case "entityId": EntityAdd(value, ins); ins.entityId = value; break;
//         default: variable_instance_set(ins, name, value); break;
//         }
//     }
//     if (variable_instance_exists(ins, "setup")) ins.setup();
// }
//
// function spawnPlayer(rec, obj) {
//     var ins = instance_create_layer(rec.x * 32 + 16, rec.y * 32 + 16, "Instances", obj);
//     applyVariables(ins, rec);
//     ins.override_visible = ins.visible;
//     return ins;
// }
// function spawnMonster(rec) { var ins = instance_create_layer(..., objMonster); applyVariables(ins, rec); return ins; }
// function spawnChatNPC(rec) {
//     var ins = instance_create_layer(..., objNpc); applyVariables(ins, rec);
//     ins.hp = -1; ins.maxHp = -1;
//     ins.sprite_index = asset_get_index(ins.sprite);
//     return ins;
// }
// function spawnDrop(rec, obj) {
//     var ins = instance_create_layer(..., obj); applyVariables(ins, rec);
//     ins.sprite_index = item_get(rec.itemId, "sprite");
//     return ins;
// }
// function spawnDecor(rec, obj) {
//     var ins = instance_create_layer(..., obj); applyVariables(ins, rec);
//     ins.sprite_index = asset_get_index(rec.properties.sprite);
//     if (rec.properties.sprite != "sprMwallRune") ins.depth = y + 50;
//     if (variable_struct_exists(rec.properties, "collision"))
//         ins.collider = instance_create_layer(ins.x - 16, ins.y - 16, "Instances", 35);
//     return ins;
// }
//
// function handleCreation(rec) {
//     var ins = noone;
//     switch (rec.type) {
//     case 1: if (!isPlayerId(rec.entityId)) ins = spawnPlayer(rec, objOtherPlayer); break;
//     case 5: ins = spawnMonster(rec); break;
//     case 4: ins = spawnDrop(rec, objDrop); break;
//     case 3: ins = spawnDecor(rec, objDecor); break;
//     case 2: ins = spawnChatNPC(rec); break;
//     default: show_debug_message("[create]: unkown type for entity: " + string(rec)); break;
//     }
//     if (instance_exists(global.playerIns) && instance_exists(ins))
//         ins.visible = rec.worldInd == global.playerIns.worldInd;
// }
//
// function handleUpdate(rec, ins) {
//     switch (rec.type) {
//     case 1: case 3: case 4: case 5:
//         applyVariables(ins, rec);       // then the kind's steps of its spawn function
//         break;
//     default: show_debug_message("[update]: unknown type for entity: " + string(rec)); break;
//     }
// }
//
// function scrFaceToCompassStr(face) {
//     static letters = ["E", "E", "N", "W", "W", "W", "S", "E"];
//     return letters[face];
// }
//
// Records are checked where they enter: one with a member missing or of the
// wrong kind (ids, tiles, moveSpeed and hopTime that are no finite numbers)
// creates nothing (one trace names the member), and so does one whose tile
// lies outside the world room (scrClient_IsTile). applyVariables copies data
// only: a member named like one of the engine's instance variables, like a
// method the instance holds (applyMoveAnimate, setup) or like the
// instance's own step queue and its counter is skipped with a trace, and so
// is a `visible`, `premium` or `entityId` of the wrong kind. The kinds
// bring no update methods of their own: an update of a player, decor, drop
// or monster applies the record and the kind's steps of its spawn function,
// and a decor that has its blocker gets no second one; an NPC has no update
// and counts as an unknown kind there. An unknown kind is a trace: the engine's error report
// would end the game over a record the server sent. Decor is drawn at the
// depth of the session object (at 0, 0 of the first room) plus 50, under
// every entity. A sprite name or item sprite that names no sprite gives no
// sprite (-1).
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "session/scrClient/scrClient_World.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"
#include "session/Session_Handles.h"

namespace {

constinit CompiledString s_entities_sprite{"sprite"};
constinit CompiledString s_collider{"collider"};
constinit CompiledString s_entities_Instances{"Instances"};
constinit CompiledString s_movePath{"movePath"};
constinit CompiledString s_setup{"setup"};
constinit CompiledString s_entities_expires{"expires"};
constinit CompiledString s_unknownCreate{"[create]: unkown type for entity: "};
constinit CompiledString s_unknownUpdate{"[update]: unknown type for entity: "};
constinit CompiledString s_kept{"applyVariables: member skipped: "};
constinit CompiledString s_spriteField{"sprite"};
constinit CompiledString s_collision{"collision"};
constinit CompiledString s_wallRune{"sprMwallRune"};
constinit CompiledString s_m_moveSpeed{"moveSpeed"};
constinit CompiledString s_m_hopTime{"hopTime"};

constinit CompiledString s_E{"E"};
constinit CompiledString s_N{"N"};
constinit CompiledString s_W{"W"};
constinit CompiledString s_entities_S{"S"};
constexpr const CompiledString* kCompass[8] = {&s_E, &s_E, &s_N, &s_W, &s_W, &s_W, &s_entities_S, &s_E};
constexpr double kDsTypeQueue = 4;

// The engine's own instance variables: a record never writes them (visible
// has its own rule), whatever the server names its members.
constexpr const char* kEngineVariables[] = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed", "friction",
    "gravity", "gravity_direction", "in_collision_tree", "object_index", "id", "alarm", "solid", "managed",
    "persistent", "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index", "image_index",
    "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset",
    "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed", "mask_index",
    "path_index", "path_position", "path_positionprevious", "path_speed", "path_scale", "path_orientation",
    "path_endaction", "timeline_index", "timeline_position", "timeline_speed", "timeline_running",
    "timeline_loop", "async_load", "event_data", "display_aa", "delta_time", "webgl_enabled", "layer",
    "in_sequence", "sequence_instance", "drawn_by_sequence"};

bool IsEngineVariable(std::string_view name)
{
    for (const char* v : kEngineVariables)
        if (name == v) return true;
    return false;
}

// The instance's own bookkeeping that a record never replaces: the step
// queue (a data structure it owns and frees) and its counter.
bool IsOwnBookkeeping(std::string_view name) { return name == "movePath" || name == "movePathSize"; }

bool EntitiesExists(const ScriptVar& ins, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool();
}

void Skipped(const ScriptVar& name, VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_show_debug_message, self, other, ScriptVar(s_kept) + name);
}

// An instance of obj on the layer "Instances" at the record's tile (at
// depth 0 in a room without that layer: a record arriving there is no
// reason to stop the game).
ScriptVar CreateAtTile(const ScriptVar& rec, double obj, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar half(kTile / 2);
    const ScriptVar x = Compiled_GetMember(rec, v_x) * ScriptVar(kTile) + half;
    const ScriptVar y = Compiled_GetMember(rec, v_y) * ScriptVar(kTile) + half;
    if (!Compiled_CallBuiltin(b_layer_exists, self, other, s_entities_Instances).Bool())
        return Compiled_CallBuiltin(b_instance_create_depth, self, other, x, y, ScriptVar(0.0), ScriptVar(obj));
    return Compiled_CallBuiltin(b_instance_create_layer, self, other, x, y, s_entities_Instances, ScriptVar(obj));
}

ScriptVar Spawn(const ScriptVar& rec, double obj, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar ins = CreateAtTile(rec, obj, self, other);
    Compiled_CallScript(dvl_Script_applyVariables, self, other, ins, rec);
    return ins;
}

// A sprite the server named (by asset name or by index): -1 unless it is a
// sprite of the game.
ScriptVar SpriteOf(const ScriptVar& named, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar sprite = named.Kind() == VALUE_STRING
                                 ? Compiled_CallBuiltin(b_asset_get_index, self, other, named)
                                 : named;
    if (!World_IsNumber(sprite) || !Compiled_CallBuiltin(b_sprite_exists, self, other, sprite).Bool())
        return ScriptVar(-1.0);
    return sprite;
}

void NpcSteps(const ScriptVar& ins, VXObjectBase* self, VXObjectBase* other)
{
    Compiled_SetMember(ins, v_hp, ScriptVar(-1.0));
    Compiled_SetMember(ins, v_maxHp, ScriptVar(-1.0));
    // A record without a sprite leaves the NPC without one (no error box
    // over a server record).
    const bool named = Compiled_CallBuiltin(b_variable_instance_exists, self, other, ins, s_entities_sprite).Bool();
    Compiled_SetMember(ins, v_sprite_index,
                       named ? SpriteOf(Compiled_GetMember(ins, v_sprite), self, other) : ScriptVar(-1.0));
}

void DropSteps(const ScriptVar& ins, const ScriptVar& rec, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar sprite =
        Compiled_CallScript(dvl_Script_item_get, self, other, Compiled_GetMember(rec, v_itemId), s_spriteField);
    Compiled_SetMember(ins, v_sprite_index, SpriteOf(sprite, self, other));
}

// The decor's sprite, depth and blocker; an instance that has its blocker
// gets no second one. The depth is `base` (the running instance's y) + 50.
void DecorSteps(const ScriptVar& ins, const ScriptVar& rec, const ScriptVar& base, VXObjectBase* self,
                VXObjectBase* other)
{
    const ScriptVar properties = Compiled_GetMember(rec, v_properties);
    if (!Compiled_CallBuiltin(b_is_struct, self, other, properties).Bool()) return;
    const ScriptVar name = Compiled_GetMember(properties, v_sprite);
    Compiled_SetMember(ins, v_sprite_index, SpriteOf(name, self, other));
    if (name != ScriptVar(s_wallRune))
        Compiled_SetMember(ins, v_depth, base + ScriptVar(50.0));
    if (!Compiled_CallBuiltin(b_variable_struct_exists, self, other, properties, s_collision).Bool()) return;
    // (A fresh decor has no `collider` yet: reading it would be an error.)
    if (Compiled_CallBuiltin(b_variable_instance_exists, self, other, ins, s_collider).Bool() &&
        EntitiesExists(Compiled_GetMember(ins, v_collider), self, other))
        return;
    const ScriptVar half(kTile / 2);
    const ScriptVar x = Compiled_GetMember(ins, v_x) - half, y = Compiled_GetMember(ins, v_y) - half;
    const ScriptVar blocker =
        Compiled_CallBuiltin(b_layer_exists, self, other, s_entities_Instances).Bool()
            ? Compiled_CallBuiltin(b_instance_create_layer, self, other, x, y, s_entities_Instances, ScriptVar(kObjBlocker))
            : Compiled_CallBuiltin(b_instance_create_depth, self, other, x, y, ScriptVar(0.0), ScriptVar(kObjBlocker));
    Compiled_SetMember(ins, v_collider, blocker);
}

// An update may run outside any instance (a bound method's self is the
// global one): the decor's depth comes from the connection object's y, as
// at the spawn, so that an update leaves it as it was.
ScriptVar ClientY(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar client =
        Compiled_CallBuiltin(b_instance_find, self, other, ScriptVar(double(kObjClient)), ScriptVar(0.0));
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, client).Bool()) return ScriptVar(0.0);
    return Compiled_GetMember(client, v_y);
}

void Unknown(const CompiledString& text, const ScriptVar& rec, VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar(text) + Compiled_CallBuiltin(b_string, self, other, rec));
}
}  // namespace

bool scrClient_IsWorld(const ScriptVar& worldInd)
{
    const ScriptVar list = Compiled_GetGlobal(v_ROOM_LIST);
    if (!World_IsNumber(worldInd) || list.Kind() != VALUE_ARRAY) return false;
    const double k = worldInd.Real();
    return k >= 0 && k < double(list.Length()) && k == double(int32_t(k));
}

const char* scrClient_BadEntityMember(const ScriptVar& rec, VXObjectBase* self, VXObjectBase* other)
{
    if (!Compiled_CallBuiltin(b_is_struct, self, other, rec).Bool()) return "record";
    if (!World_IsNumber(Compiled_GetMember(rec, v_type))) return "type";
    if (!World_IsEntityId(Compiled_GetMember(rec, v_entityId))) return "entityId";
    if (!scrClient_IsWorld(Compiled_GetMember(rec, v_worldInd))) return "worldInd";
    if (!World_IsNumber(Compiled_GetMember(rec, v_x))) return "x";
    if (!World_IsNumber(Compiled_GetMember(rec, v_y))) return "y";
    if (Compiled_CallBuiltin(b_variable_struct_exists, self, other, rec, s_m_moveSpeed).Bool() &&
        !World_IsNumber(Compiled_GetMember(rec, v_moveSpeed)))
        return "moveSpeed";
    if (Compiled_CallBuiltin(b_variable_struct_exists, self, other, rec, s_m_hopTime).Bool() &&
        !World_IsNumber(Compiled_GetMember(rec, v_hopTime)))
        return "hopTime";
    // A decor's lifetime: server time stamps, finite when present.
    for (const auto& [name, v] : {std::pair{"spawned", &v_spawned}, std::pair{"expires", &v_expires}})
        if (Compiled_CallBuiltin(b_variable_struct_exists, self, other, rec, ScriptVar(name)).Bool() &&
            !World_IsNumber(Compiled_GetMember(rec, *v)))
            return name;
    return nullptr;
}

bool scrClient_IsTile(const ScriptVar& v, bool vertical, bool relative, const ScriptVar* world)
{
    if (!World_IsNumber(v)) return false;
    double limit = kMaxWorldTiles;
    const ScriptVar list = Compiled_GetGlobal(v_ROOM_LIST);
    const ScriptVar room = Compiled_GetGlobal(v_room);
    bool here = false;
    if (world && scrClient_IsWorld(*world)) {
        // Only the world whose room is running has a size the client knows.
        here = list[world->Int()] == room;
    } else if (list.Kind() == VALUE_ARRAY) {
        for (int32_t k = 0; k < list.Length() && !here; ++k) here = list[k] == room;
    }
    if (here) limit = Compiled_GetGlobal(vertical ? v_room_height : v_room_width).Real() / kTile;
    const double t = v.Real();
    return relative ? std::fabs(t) <= limit : t >= 0 && t < limit;
}

const char* scrClient_OutsideEntityTile(const ScriptVar& rec)
{
    const ScriptVar world = Compiled_GetMember(rec, v_worldInd);
    if (!scrClient_IsTile(Compiled_GetMember(rec, v_x), false, false, &world)) return "x";
    if (!scrClient_IsTile(Compiled_GetMember(rec, v_y), true, false, &world)) return "y";
    return nullptr;
}

void scrClient_Outside(const char* what, const char* member, VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar(what) + ScriptVar(" dropped: tile outside the world room: ") + ScriptVar(member));
}

void scrClient_Dropped(const char* what, const char* member, VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar(what) + ScriptVar(" dropped: member missing or mistyped: ") + ScriptVar(member));
}

COMPILED_FUNCTION(dvl_Script_isPlayerId)
{
    CompiledFrame frame(dvl_Script_isPlayerId_entry, self, result, argc, args);
    const ScriptVar entityId(frame.Arg(0));
    frame.Line(2);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    return frame.Return(
        ScriptVar(EntitiesExists(player, self, other) && Compiled_GetMember(player, v_entityId) == entityId));
}

COMPILED_FUNCTION(dvl_Script_applyVariables)
{
    CompiledFrame frame(dvl_Script_applyVariables_entry, self, result, argc, args);
    const ScriptVar ins(frame.Arg(0));
    const ScriptVar rec(frame.Arg(1));
    frame.Line(9);
    if (Compiled_CallBuiltin(b_variable_instance_exists, self, other, ins, s_movePath).Bool()) {
        const ScriptVar queue = Compiled_GetMember(ins, v_movePath);
        if (World_IsNumber(queue) &&
            Compiled_CallBuiltin(b_ds_exists, self, other, queue, ScriptVar(kDsTypeQueue)).Bool())
            Compiled_CallBuiltin(b_ds_queue_clear, self, other, queue);
        Compiled_SetMember(ins, v_movePathSize, ScriptVar(0.0));
    }
    frame.Line(10);
    const ScriptVar names = Compiled_CallBuiltin(b_variable_struct_get_names, self, other, rec);
    frame.Line(11);
    for (int32_t i = 0; i < names.Length(); ++i) {
        frame.Line(12);
        const ScriptVar name = names[i];
        const ScriptVar value = Compiled_CallBuiltin(b_variable_struct_get, self, other, rec, name);
        const std::string_view key(name.Text());
        frame.Line(13);
        if (key == "x" || key == "y") continue;
        if (key == "visible") {
            frame.Line(15);
            if (value.Kind() == VALUE_BOOL || World_IsNumber(value))
                Compiled_SetMember(ins, v_visible, value);
            else
                Skipped(name, self, other);
        } else if (key == "premium") {
            frame.Line(16);
            const bool sound = Compiled_CallBuiltin(b_is_struct, self, other, value).Bool() &&
                               World_IsNumber(Compiled_GetMember(value, v_expires));
            if (!sound) {
                Skipped(name, self, other);
                continue;
            }
            const ScriptVar expires = Compiled_CallBuiltin(b_int64, self, other, Compiled_GetMember(value, v_expires));
            Compiled_SetMember(ins, v_premium, Compiled_CallBuiltin(b_newObject, self, other, s_entities_expires, expires));
        } else if (key == "entityId") {
            frame.Line(17);
            if (!World_IsEntityId(value)) {
                Skipped(name, self, other);
                continue;
            }
            Compiled_CallScript(dvl_Script_EntityAdd, self, other, value, ins);
            Compiled_SetMember(ins, v_entityId, value);
        } else {
            frame.Line(18);
            const bool method =
                Compiled_CallBuiltin(b_variable_instance_exists, self, other, ins, name).Bool() &&
                Compiled_CallBuiltin(b_is_method, self, other,
                                     Compiled_CallBuiltin(b_variable_instance_get, self, other, ins, name))
                    .Bool();
            if (IsEngineVariable(key) || IsOwnBookkeeping(key) || method || key == "setup") {
                Skipped(name, self, other);
                continue;
            }
            Compiled_CallBuiltin(b_variable_instance_set, self, other, ins, name, value);
        }
    }
    frame.Line(21);
    if (Compiled_CallBuiltin(b_variable_instance_exists, self, other, ins, s_setup).Bool()) {
        const ScriptVar setup = Compiled_GetMember(ins, v_setup);
        if (Compiled_CallBuiltin(b_is_method, self, other, setup).Bool()) Compiled_CallMethod(setup, self, other);
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_spawnPlayer)
{
    CompiledFrame frame(dvl_Script_spawnPlayer_entry, self, result, argc, args);
    const ScriptVar rec(frame.Arg(0));
    frame.Line(25);
    const ScriptVar ins = CreateAtTile(rec, ScriptVar(frame.Arg(1)).Real(), self, other);
    frame.Line(26);
    Compiled_CallScript(dvl_Script_applyVariables, self, other, ins, rec);
    frame.Line(27);
    Compiled_SetMember(ins, v_override_visible, Compiled_GetMember(ins, v_visible));
    frame.Line(28);
    return frame.Return(ins);
}

COMPILED_FUNCTION(dvl_Script_spawnMonster)
{
    CompiledFrame frame(dvl_Script_spawnMonster_entry, self, result, argc, args);
    frame.Line(30);
    return frame.Return(Spawn(ScriptVar(frame.Arg(0)), kObjMonster, self, other));
}

COMPILED_FUNCTION(dvl_Script_spawnChatNPC)
{
    CompiledFrame frame(dvl_Script_spawnChatNPC_entry, self, result, argc, args);
    frame.Line(31);
    const ScriptVar ins = Spawn(ScriptVar(frame.Arg(0)), kObjNpc, self, other);
    frame.Line(32);
    NpcSteps(ins, self, other);
    return frame.Return(ins);
}

COMPILED_FUNCTION(dvl_Script_spawnDrop)
{
    CompiledFrame frame(dvl_Script_spawnDrop_entry, self, result, argc, args);
    const ScriptVar rec(frame.Arg(0));
    frame.Line(37);
    const ScriptVar ins = Spawn(rec, ScriptVar(frame.Arg(1)).Real(), self, other);
    frame.Line(38);
    DropSteps(ins, rec, self, other);
    return frame.Return(ins);
}

COMPILED_FUNCTION(dvl_Script_spawnDecor)
{
    CompiledFrame frame(dvl_Script_spawnDecor_entry, self, result, argc, args);
    const ScriptVar rec(frame.Arg(0));
    frame.Line(42);
    const ScriptVar ins = Spawn(rec, ScriptVar(frame.Arg(1)).Real(), self, other);
    frame.Line(43);
    DecorSteps(ins, rec, Compiled_GetMember(self, v_y), self, other);
    return frame.Return(ins);
}

COMPILED_FUNCTION(dvl_Script_handleCreation)
{
    CompiledFrame frame(dvl_Script_handleCreation_entry, self, result, argc, args);
    const ScriptVar rec(frame.Arg(0));
    if (const char* bad = scrClient_BadEntityMember(rec, self, other)) {
        // A type that is no number names no kind: the unknown kind's trace.
        if (std::string_view(bad) == "type")
            Unknown(s_unknownCreate, rec, self, other);
        else
            scrClient_Dropped("Entity record", bad, self, other);
        return frame.Return();
    }
    if (const char* outside = scrClient_OutsideEntityTile(rec)) {
        scrClient_Outside("Entity record", outside, self, other);
        return frame.Return();
    }
    frame.Line(51);
    ScriptVar ins(kNoone);
    frame.Line(52);
    const ScriptVar type = Compiled_GetMember(rec, v_type);
    if (type == ScriptVar(kEntityPlayer)) {
        frame.Line(53);
        if (!Compiled_CallScript(dvl_Script_isPlayerId, self, other, Compiled_GetMember(rec, v_entityId)).Bool())
            ins = Compiled_CallScript(dvl_Script_spawnPlayer, self, other, rec, ScriptVar(kObjOtherPlayer));
    } else if (type == ScriptVar(kEntityMonster)) {
        frame.Line(54);
        ins = Compiled_CallScript(dvl_Script_spawnMonster, self, other, rec);
    } else if (type == ScriptVar(kEntityDrop)) {
        frame.Line(55);
        ins = Compiled_CallScript(dvl_Script_spawnDrop, self, other, rec, ScriptVar(kObjDrop));
    } else if (type == ScriptVar(kEntityDecor)) {
        frame.Line(56);
        ins = Compiled_CallScript(dvl_Script_spawnDecor, self, other, rec, ScriptVar(kObjDecor));
    } else if (type == ScriptVar(kEntityNpc)) {
        frame.Line(57);
        ins = Compiled_CallScript(dvl_Script_spawnChatNPC, self, other, rec);
    } else {
        frame.Line(58);
        Unknown(s_unknownCreate, rec, self, other);
    }
    frame.Line(60);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (EntitiesExists(player, self, other) && EntitiesExists(ins, self, other)) {
        frame.Line(61);
        Compiled_SetMember(ins, v_visible,
                           ScriptVar(Compiled_GetMember(rec, v_worldInd) == Compiled_GetMember(player, v_worldInd)));
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_handleUpdate)
{
    CompiledFrame frame(dvl_Script_handleUpdate_entry, self, result, argc, args);
    const ScriptVar rec(frame.Arg(0));
    const ScriptVar ins(frame.Arg(1));
    if (const char* bad = scrClient_BadEntityMember(rec, self, other)) {
        // A type that is no number names no kind: the unknown kind's trace.
        if (std::string_view(bad) == "type")
            Unknown(s_unknownUpdate, rec, self, other);
        else
            scrClient_Dropped("Entity record", bad, self, other);
        return frame.Return();
    }
    if (const char* outside = scrClient_OutsideEntityTile(rec)) {
        scrClient_Outside("Entity record", outside, self, other);
        return frame.Return();
    }
    frame.Line(65);
    const ScriptVar type = Compiled_GetMember(rec, v_type);
    const bool known = type == ScriptVar(kEntityPlayer) || type == ScriptVar(kEntityDecor) ||
                       type == ScriptVar(kEntityDrop) || type == ScriptVar(kEntityMonster);
    if (!known) {
        frame.Line(68);
        Unknown(s_unknownUpdate, rec, self, other);
        return frame.Return();
    }
    frame.Line(67);
    Compiled_CallScript(dvl_Script_applyVariables, self, other, ins, rec);
    if (type == ScriptVar(kEntityDrop))
        DropSteps(ins, rec, self, other);
    else if (type == ScriptVar(kEntityDecor))
        DecorSteps(ins, rec, ClientY(self, other), self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_scrFaceToCompassStr)
{
    CompiledFrame frame(dvl_Script_scrFaceToCompassStr_entry, self, result, argc, args);
    const ScriptVar face(frame.Arg(0));
    frame.Line(60);
    // The facing is an index, its fraction dropped; a facing outside the
    // table reads as no letter.
    if (!World_IsNumber(face) || face.Real() <= -1 || face.Real() >= 8) return frame.Return();
    return frame.Return(ScriptVar(*kCompass[int(std::trunc(face.Real()))]));
}

// The bindings of the functions above, made by the asset's initialiser;
// scrFaceToCompassStr is the misc asset's and bound by its initialiser.
void scrClient_BindEntityFunctions(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_isPlayerId, dvl_Script_isPlayerId);
    Compiled_BindFunction(self, v_applyVariables, dvl_Script_applyVariables);
    Compiled_BindFunction(self, v_spawnPlayer, dvl_Script_spawnPlayer);
    Compiled_BindFunction(self, v_spawnMonster, dvl_Script_spawnMonster);
    Compiled_BindFunction(self, v_spawnChatNPC, dvl_Script_spawnChatNPC);
    Compiled_BindFunction(self, v_spawnDrop, dvl_Script_spawnDrop);
    Compiled_BindFunction(self, v_spawnDecor, dvl_Script_spawnDecor);
    Compiled_BindFunction(self, v_handleCreation, dvl_Script_handleCreation);
    Compiled_BindFunction(self, v_handleUpdate, dvl_Script_handleUpdate);
}
