// The asset scrClient, the world events that bring entities in and out,
// turn, step, correct, carry and hide them (cases of scrClientJson's loop
// over a Deltas message).
//
// case "create": handleCreation(delta.entity); break;
// case "delete": with (EntityFind(delta.entityId)) instance_destroy(); break;
// case "updateFace": case "moveSelf": case "move":
//     if (delta.event == "move" && isPlayerId(delta.entityId)) break;
//     with (EntityFind(delta.entityId)) {
//         if (variable_struct_exists(delta, "face")) face = scrFaceToCompassStr(delta.face);
//         var hasX = variable_struct_exists(delta, "x"), hasY = variable_struct_exists(delta, "y");
//         if (hasX || hasY) applyMoveAnimate(hasX ? delta.x : 0, hasY ? delta.y : 0, false);
//     }
//     break;
// case "rejectMove":
//     with (EntityFind(delta.entityId))
//         if (variable_struct_exists(delta, "x") || variable_struct_exists(delta, "y"))
//             applyMoveForce(delta.x, delta.y);
//     break;
// case "path": with (EntityFind(delta.entityId)) path = delta.path; break;
// case "teleportEntity":
//     with (EntityFind(delta.entityId)) {
//         applyMoveForce(delta.x, delta.y);
//         worldInd = delta.worldInd;
//         alarm[1] = global.room_speed / 2;
//         action = "Stand";
//     }
//     if (delta.entityId == global.playerIns.entityId) room_goto(global.ROOM_LIST[delta.worldInd]);
//     (the local player is known by the registry too, so that a player
//     whose instance is deactivated still changes the room)
//     break;
// case "playerVisible":
//     with (EntityFind(delta.entityId)) { visible = delta.visible; override_visible = delta.visible; }
//     break;
//
// Every member read is checked before anything is applied: an event with
// one missing or of the wrong kind (an id that is no whole number within
// ±2^31, a facing outside 0..7, a coordinate that is no finite number, a
// world outside ROOM_LIST, a tile outside its world's room while that room
// runs) is dropped with one trace naming it. A
// rejectMove that carries one coordinate only keeps the entity's tile on the
// other axis.
#include <cmath>
#include <string>

#include "foundation/World.h"
#include "session/scrClient/scrClient_World.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constinit CompiledString s_face{"face"};
constinit CompiledString s_movement_x{"x"};
constinit CompiledString s_y{"y"};
constinit CompiledString s_path{"path"};
constinit CompiledString s_Stand{"Stand"};

constexpr double kMovementAlarm = 1;

struct Event {
    const char* name;
    const ScriptVar& delta;
    VXObjectBase* self;
    VXObjectBase* other;

    bool Has(const CompiledString& member) const
    {
        return Compiled_CallBuiltin(b_variable_struct_exists, self, other, delta, member).Bool();
    }
    void Drop(const char* member) const
    {
        scrClient_Dropped((std::string("Deltas event ") + name).c_str(), member, self, other);
    }
    // The entity id, checked: false (and the trace) when it is unusable.
    bool Id(ScriptVar& id) const
    {
        id = Compiled_GetMember(delta, v_entityId);
        if (World_IsEntityId(id)) return true;
        Drop("entityId");
        return false;
    }
    // An optional number: absent is fine, present must be finite.
    bool OptionalNumber(const CompiledString& member, const CompiledVariable& v, bool& present) const
    {
        present = Has(member);
        if (!present || World_IsNumber(Compiled_GetMember(delta, v))) return true;
        Drop(ScriptVar(member).Text());
        return false;
    }
    // The tiles present lie inside the world (steps: no farther than its
    // size; tiles of a given world: inside that world); false (and the
    // trace) when one does not.
    bool Within(bool hasX, bool hasY, bool relative, const ScriptVar* world = nullptr) const
    {
        const std::string what = std::string("Deltas event ") + name;
        if (hasX && !scrClient_IsTile(Compiled_GetMember(delta, v_x), false, relative, world)) {
            scrClient_Outside(what.c_str(), "x", self, other);
            return false;
        }
        if (hasY && !scrClient_IsTile(Compiled_GetMember(delta, v_y), true, relative, world)) {
            scrClient_Outside(what.c_str(), "y", self, other);
            return false;
        }
        return true;
    }
    // Runs body with the entity's active instance as self (none: skipped).
    template <class F>
    void ToEntity(const ScriptVar& id, F body) const
    {
        const ScriptVar ins = Compiled_CallScript(dvl_Script_EntityFind, self, other, id);
        VXObjectBase* s = self;
        VXObjectBase* o = other;
        SWithIterator it;
        if (it.Begin(&s, &o, &ins.Value()) > 0) {
            do {
                body(s, o);
            } while (it.Next(&s));
        }
        it.End(&s, &o);
    }
};

bool IsFacing(const ScriptVar& v)
{
    return World_IsNumber(v) && v.Real() >= 0 && v.Real() <= 7 && v.Real() == std::floor(v.Real());
}

// updateFace, moveSelf and move: one procedure.
void Step(const Event& e, bool ignoreLocalPlayer)
{
    ScriptVar id;
    if (!e.Id(id)) return;
    const bool hasFace = e.Has(s_face);
    if (hasFace && !IsFacing(Compiled_GetMember(e.delta, v_face))) return e.Drop("face");
    bool hasX = false, hasY = false;
    if (!e.OptionalNumber(s_movement_x, v_x, hasX) || !e.OptionalNumber(s_y, v_y, hasY)) return;
    if (!e.Within(hasX, hasY, true)) return;
    if (ignoreLocalPlayer && Compiled_CallScript(dvl_Script_isPlayerId, e.self, e.other, id).Bool()) return;
    e.ToEntity(id, [&](VXObjectBase* self, VXObjectBase* other) {
        if (hasFace)
            Compiled_SetMember(self, v_face,
                               Compiled_CallScript(dvl_Script_scrFaceToCompassStr, self, other,
                                                   Compiled_GetMember(e.delta, v_face)));
        if (!hasX && !hasY) return;
        const ScriptVar dx = hasX ? Compiled_GetMember(e.delta, v_x) : ScriptVar(0.0);
        const ScriptVar dy = hasY ? Compiled_GetMember(e.delta, v_y) : ScriptVar(0.0);
        Compiled_CallMethod(Compiled_GetMember(self, v_applyMoveAnimate), self, other, dx, dy, ScriptVar(false));
    });
}

// The tile the instance stands on, on one axis.
ScriptVar TileOf(VXObjectBase* self, const CompiledVariable& axis)
{
    return ScriptVar(std::floor(Compiled_GetMember(self, axis).Real() / kTile));
}
}  // namespace

void scrClient_DeltaCreate(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallScript(dvl_Script_handleCreation, self, other, Compiled_GetMember(delta, v_entity));
}

void scrClient_DeltaDelete(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const Event e{"delete", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    e.ToEntity(id, [](VXObjectBase* self, VXObjectBase* other) { Compiled_CallBuiltin(b_instance_destroy, self, other); });
}

void scrClient_DeltaUpdateFace(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Step(Event{"updateFace", delta, self, other}, false);
}

void scrClient_DeltaMoveSelf(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Step(Event{"moveSelf", delta, self, other}, false);
}

void scrClient_DeltaMove(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Step(Event{"move", delta, self, other}, true);
}

void scrClient_DeltaRejectMove(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const Event e{"rejectMove", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    bool hasX = false, hasY = false;
    if (!e.OptionalNumber(s_movement_x, v_x, hasX) || !e.OptionalNumber(s_y, v_y, hasY)) return;
    if (!hasX && !hasY) return;
    e.ToEntity(id, [&](VXObjectBase* self, VXObjectBase* other) {
        // The tile is one of the world the entity stands in.
        const ScriptVar world = scrClient_Member(self, v_worldInd, "worldInd", other);
        if (!e.Within(hasX, hasY, false, &world)) return;
        const ScriptVar x = hasX ? Compiled_GetMember(delta, v_x) : TileOf(self, v_x);
        const ScriptVar y = hasY ? Compiled_GetMember(delta, v_y) : TileOf(self, v_y);
        Compiled_CallMethod(Compiled_GetMember(self, v_applyMoveForce), self, other, x, y);
    });
}

void scrClient_DeltaPath(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const Event e{"path", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    if (!e.Has(s_path)) return e.Drop("path");
    e.ToEntity(id, [&](VXObjectBase* self, VXObjectBase*) {
        Compiled_SetMember(self, v_path, Compiled_GetMember(delta, v_path));
    });
}

void scrClient_DeltaTeleportEntity(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const Event e{"teleportEntity", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    const ScriptVar x = Compiled_GetMember(delta, v_x);
    const ScriptVar y = Compiled_GetMember(delta, v_y);
    const ScriptVar worldInd = Compiled_GetMember(delta, v_worldInd);
    if (!World_IsNumber(x)) return e.Drop("x");
    if (!World_IsNumber(y)) return e.Drop("y");
    if (!scrClient_IsWorld(worldInd)) return e.Drop("worldInd");
    if (!e.Within(true, true, false, &worldInd)) return;
    e.ToEntity(id, [&](VXObjectBase* self, VXObjectBase* other) {
        Compiled_CallMethod(Compiled_GetMember(self, v_applyMoveForce), self, other, x, y);
        Compiled_SetMember(self, v_worldInd, worldInd);
        Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(kMovementAlarm),
                             Compiled_GetGlobal(v_room_speed) / ScriptVar(2.0));
        Compiled_SetMember(self, v_action, s_Stand);
    });
    // The local player: its active instance carries the id, or (found or
    // not, deactivated among them) the registry gives the id to it.
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    const bool local =
        Compiled_CallScript(dvl_Script_isPlayerId, self, other, id).Bool() ||
        (player.Real() >= 0 && Compiled_CallBuiltin(b_ds_map_find_value, self, other,
                                                    Compiled_GetGlobal(v_entityIdToInstanceIdMap), id) == player);
    if (local) {
        const ScriptVar worlds = Compiled_GetGlobal(v_ROOM_LIST);
        Compiled_CallBuiltin(b_room_goto, self, other, worlds[worldInd.Int()]);
    }
}

void scrClient_DeltaPlayerVisible(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const Event e{"playerVisible", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    const ScriptVar visible = Compiled_GetMember(delta, v_visible);
    if (visible.Kind() != VALUE_BOOL && !World_IsNumber(visible)) return e.Drop("visible");
    e.ToEntity(id, [&](VXObjectBase* self, VXObjectBase*) {
        Compiled_SetMember(self, v_visible, visible);
        Compiled_SetMember(self, v_override_visible, visible);
    });
}
