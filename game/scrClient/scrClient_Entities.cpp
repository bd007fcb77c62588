// The asset scrClient, its entity functions: the local instances made and
// updated from the server's entity records.
//
// function isPlayerId(entityId) {
//     return instance_exists(global.playerIns) && global.playerIns.entityId == entityId;
// }
//
// function applyVariables(ins, rec) {
//     if (variable_instance_exists(ins, "movePath")) { ins.movePath = []; ins.movePathSize = 0; }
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
// function spawnMonster(rec) { var ins = instance_create_layer(rec.x * 32 + 16, rec.y * 32 + 16, "Instances", objMonster); applyVariables(ins, rec); return ins; }
// function spawnChatNPC(rec) { ... objNpc ... }
// function spawnDrop(rec)    { ... objDrop ... }
// function spawnDecor(rec)   { ... objDecor ... }
//
// function handleCreation(rec) {
//     var ins = noone;
//     switch (rec.type) {
//     case 1: if (!isPlayerId(rec.entityId)) ins = spawnPlayer(rec, objOtherPlayer); break;
//     case 2: ins = spawnChatNPC(rec); break;
//     case 3: ins = spawnDecor(rec); break;
//     case 4: ins = spawnDrop(rec); break;
//     case 5: ins = spawnMonster(rec); break;
//     default: show_message_async("[create]: unkown type for entity: " + string(rec)); break;
//     }
//     if (instance_exists(global.playerIns) && instance_exists(ins))
//         ins.visible = ins.worldInd == global.playerIns.worldInd;
// }
//
// function handleUpdate(rec, ins) {
//     switch (rec.type) {
//     case 1: applyPlayer(rec, ins); break;
//     case 5: applyMonster(rec, ins); break;
//     case 4: applyDrop(rec, ins); break;
//     case 3: applyDecor(rec, ins); break;
//     default: show_message_async("[update]: unknown type for entity: " + string(rec)); break;
//     }
// }
//
// function scrFaceToCompassStr(face) {
//     return ["E", "E", "N", "W", "W", "W", "S", "E"][face];
// }
//
// Records are checked where they enter: one with a member missing or of the
// wrong kind creates nothing (one trace names the member). A record for an
// id that already has an active instance updates that instance (its members
// copied, its position put on the record's tile) instead of making a
// second one. applyVariables copies data only: a member named like one of
// the engine's instance variables, or like a method the instance holds
// (applyMoveAnimate, setup), is skipped with a trace, and so is a `visible`,
// `premium` or `entityId` of the wrong kind. Until the entity kinds bring
// their own update methods (applyPlayer and the rest), an update copies the
// record with applyVariables. The error box for an unknown kind is the
// non-blocking message box: the engine's error box would end the game over
// a record the server sent.
#include <cstring>
#include <string_view>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "scrClient/scrClient_World.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"

namespace {
CompiledBuiltin b_newObject{"@@NewObject@@"};
CompiledBuiltin b_newArray{"@@NewDVLArray@@"};
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_instance_create_layer{"instance_create_layer"};
CompiledBuiltin b_instance_create_depth{"instance_create_depth"};
CompiledBuiltin b_layer_exists{"layer_exists"};
CompiledBuiltin b_variable_instance_exists{"variable_instance_exists"};
CompiledBuiltin b_variable_instance_get{"variable_instance_get"};
CompiledBuiltin b_variable_instance_set{"variable_instance_set"};
CompiledBuiltin b_variable_struct_get_names{"variable_struct_get_names"};
CompiledBuiltin b_variable_struct_get{"variable_struct_get"};
CompiledBuiltin b_is_struct{"is_struct"};
CompiledBuiltin b_is_method{"is_method"};
CompiledBuiltin b_int64{"int64"};
CompiledBuiltin b_string{"string"};
CompiledBuiltin b_show_message_async{"show_message_async"};
CompiledBuiltin b_show_debug_message{"show_debug_message"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_entityId{"entityId"};
CompiledVariable v_worldInd{"worldInd"};
CompiledVariable v_type{"type"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_visible{"visible"};
CompiledVariable v_override_visible{"override_visible"};
CompiledVariable v_premium{"premium"};
CompiledVariable v_expires{"expires"};
CompiledVariable v_movePath{"movePath"};
CompiledVariable v_movePathSize{"movePathSize"};
CompiledVariable v_setup{"setup"};
CompiledVariable v_applyMoveForce{"applyMoveForce"};
CompiledVariable v_ROOM_LIST{"ROOM_LIST"};
CompiledVariable v_isPlayerId{"isPlayerId"};
CompiledVariable v_applyVariables{"applyVariables"};
CompiledVariable v_spawnPlayer{"spawnPlayer"};
CompiledVariable v_spawnMonster{"spawnMonster"};
CompiledVariable v_spawnChatNPC{"spawnChatNPC"};
CompiledVariable v_spawnDrop{"spawnDrop"};
CompiledVariable v_spawnDecor{"spawnDecor"};
CompiledVariable v_handleCreation{"handleCreation"};
CompiledVariable v_handleUpdate{"handleUpdate"};
CompiledVariable v_scrFaceToCompassStr{"scrFaceToCompassStr"};

constinit CompiledString s_Instances{"Instances"};
constinit CompiledString s_movePath{"movePath"};
constinit CompiledString s_setup{"setup"};
constinit CompiledString s_expires{"expires"};
constinit CompiledString s_unknownCreate{"[create]: unkown type for entity: "};
constinit CompiledString s_unknownUpdate{"[update]: unknown type for entity: "};
constinit CompiledString s_kept{"applyVariables: member skipped: "};

constinit CompiledString s_E{"E"};
constinit CompiledString s_N{"N"};
constinit CompiledString s_W{"W"};
constinit CompiledString s_S{"S"};
constexpr const CompiledString* kCompass[8] = {&s_E, &s_E, &s_N, &s_W, &s_W, &s_W, &s_S, &s_E};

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

bool Exists(const ScriptVar& ins, VXObjectBase* self, VXObjectBase* other)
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
    if (!Compiled_CallBuiltin(b_layer_exists, self, other, s_Instances).Bool())
        return Compiled_CallBuiltin(b_instance_create_depth, self, other, x, y, ScriptVar(0.0), ScriptVar(obj));
    return Compiled_CallBuiltin(b_instance_create_layer, self, other, x, y, s_Instances, ScriptVar(obj));
}

ScriptVar Spawn(const ScriptVar& rec, double obj, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar ins = CreateAtTile(rec, obj, self, other);
    Compiled_CallScript(dvl_Script_applyVariables, self, other, ins, rec);
    return ins;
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
    return nullptr;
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
        ScriptVar(Exists(player, self, other) && Compiled_GetMember(player, v_entityId) == entityId));
}

COMPILED_FUNCTION(dvl_Script_applyVariables)
{
    CompiledFrame frame(dvl_Script_applyVariables_entry, self, result, argc, args);
    const ScriptVar ins(frame.Arg(0));
    const ScriptVar rec(frame.Arg(1));
    frame.Line(9);
    if (Compiled_CallBuiltin(b_variable_instance_exists, self, other, ins, s_movePath).Bool()) {
        Compiled_SetMember(ins, v_movePath, Compiled_CallBuiltin(b_newArray, self, other));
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
            Compiled_SetMember(ins, v_premium, Compiled_CallBuiltin(b_newObject, self, other, s_expires, expires));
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
            if (IsEngineVariable(key) || method || key == "setup") {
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
    return frame.Return(Spawn(ScriptVar(frame.Arg(0)), kObjNpc, self, other));
}

COMPILED_FUNCTION(dvl_Script_spawnDrop)
{
    CompiledFrame frame(dvl_Script_spawnDrop_entry, self, result, argc, args);
    frame.Line(32);
    return frame.Return(Spawn(ScriptVar(frame.Arg(0)), kObjDrop, self, other));
}

COMPILED_FUNCTION(dvl_Script_spawnDecor)
{
    CompiledFrame frame(dvl_Script_spawnDecor_entry, self, result, argc, args);
    frame.Line(33);
    return frame.Return(Spawn(ScriptVar(frame.Arg(0)), kObjDecor, self, other));
}

COMPILED_FUNCTION(dvl_Script_handleCreation)
{
    CompiledFrame frame(dvl_Script_handleCreation_entry, self, result, argc, args);
    const ScriptVar rec(frame.Arg(0));
    if (const char* bad = scrClient_BadEntityMember(rec, self, other)) {
        scrClient_Dropped("Entity record", bad, self, other);
        return frame.Return();
    }
    // An id already standing for an active instance updates it in place.
    const ScriptVar entityId = Compiled_GetMember(rec, v_entityId);
    const ScriptVar known = Compiled_CallScript(dvl_Script_EntityFind, self, other, entityId);
    if (Exists(known, self, other)) {
        Compiled_CallScript(dvl_Script_applyVariables, self, other, known, rec);
        const ScriptVar force = Compiled_GetMember(known, v_applyMoveForce);
        if (Compiled_CallBuiltin(b_is_method, self, other, force).Bool())
            Compiled_CallMethod(force, self, other, Compiled_GetMember(rec, v_x), Compiled_GetMember(rec, v_y));
        return frame.Return();
    }
    frame.Line(36);
    ScriptVar ins(kNoone);
    frame.Line(37);
    const double type = Compiled_GetMember(rec, v_type).Real();
    if (type == kEntityPlayer) {
        frame.Line(38);
        if (!Compiled_CallScript(dvl_Script_isPlayerId, self, other, entityId).Bool())
            ins = Compiled_CallScript(dvl_Script_spawnPlayer, self, other, rec, ScriptVar(kObjOtherPlayer));
    } else if (type == kEntityNpc) {
        frame.Line(39);
        ins = Compiled_CallScript(dvl_Script_spawnChatNPC, self, other, rec);
    } else if (type == kEntityDecor) {
        frame.Line(40);
        ins = Compiled_CallScript(dvl_Script_spawnDecor, self, other, rec);
    } else if (type == kEntityDrop) {
        frame.Line(41);
        ins = Compiled_CallScript(dvl_Script_spawnDrop, self, other, rec);
    } else if (type == kEntityMonster) {
        frame.Line(42);
        ins = Compiled_CallScript(dvl_Script_spawnMonster, self, other, rec);
    } else {
        frame.Line(43);
        Compiled_CallBuiltin(b_show_message_async, self, other,
                             ScriptVar(s_unknownCreate) + Compiled_CallBuiltin(b_string, self, other, rec));
    }
    frame.Line(45);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (Exists(player, self, other) && Exists(ins, self, other)) {
        frame.Line(46);
        Compiled_SetMember(ins, v_visible,
                           ScriptVar(Compiled_GetMember(ins, v_worldInd) == Compiled_GetMember(player, v_worldInd)));
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_handleUpdate)
{
    CompiledFrame frame(dvl_Script_handleUpdate_entry, self, result, argc, args);
    const ScriptVar rec(frame.Arg(0));
    const ScriptVar ins(frame.Arg(1));
    if (const char* bad = scrClient_BadEntityMember(rec, self, other)) {
        scrClient_Dropped("Entity record", bad, self, other);
        return frame.Return();
    }
    frame.Line(50);
    const double type = Compiled_GetMember(rec, v_type).Real();
    if (type == kEntityPlayer || type == kEntityMonster || type == kEntityDrop || type == kEntityDecor) {
        frame.Line(51);
        Compiled_CallScript(dvl_Script_applyVariables, self, other, ins, rec);
    } else {
        frame.Line(55);
        Compiled_CallBuiltin(b_show_message_async, self, other,
                             ScriptVar(s_unknownUpdate) + Compiled_CallBuiltin(b_string, self, other, rec));
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_scrFaceToCompassStr)
{
    CompiledFrame frame(dvl_Script_scrFaceToCompassStr_entry, self, result, argc, args);
    const ScriptVar face(frame.Arg(0));
    frame.Line(60);
    // Callers pass a checked facing; anything else reads as no letter.
    if (!World_IsNumber(face) || face.Real() < 0 || face.Real() > 7 || face.Real() != double(face.Int()))
        return frame.Return();
    return frame.Return(ScriptVar(*kCompass[face.Int()]));
}

// The bindings of the functions above, made by the asset's initialiser.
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
    Compiled_BindFunction(self, v_scrFaceToCompassStr, dvl_Script_scrFaceToCompassStr);
}
