// objEntity, Create: the parent of every entity of the world. The logical
// position x, y is a tile's centre and jumps to the next tile when the walk
// towards it starts; the drawn position draw_x, draw_y glides there. The
// tile points still to be walked wait in the queue movePath, counted by
// movePathSize (the movement rules test the counter, every change keeps it
// equal to the queue's length).
//
// moveSpeed = 1;
// hopTimer = 0;
// hopTime = 0;
// draw_x = x;
// draw_y = y;
// walking = false;
// adjacent = false;
// temp_x = 0;
// temp_y = 0;
// mask_index = 21;
// movePath = ds_queue_create();
// movePathSize = 1;
// ds_queue_enqueue(movePath, new PathPoint(x, y));
// depth = -y - x;
// applySprites = function() { show_error("applySprites not implemented!", false); }
// applyMoveClient = function(dx, dy) {
//     if (!applyMoveAnimate(dx, dy, true)) return;
//     scrSend({ Type: "Input", face: faceDir(dx, dy) });
// }
// insCollide = function(px, py) {
//     var ins = instance_place(px, py, objEntity);
//     if (ins != noone && ins.solid && ins.visible) return true;
//     ins = instance_place(px, py, 71);
//     if (ins != noone) {
//         if (ins.object_index == 35) return true;
//         if (ins.object_index == 20)
//             return variable_instance_exists(id, "pvp") ? pvp.timer.pvp != 0 : true;
//     }
//     return false;
// }
// applyMoveAnimate = function(dx, dy, check = false) {
//     var base = ds_queue_tail(movePath);
//     if (base == undefined) base = new PathPoint(x, y);
//     var dist = point_distance(draw_x, draw_y, base.x, base.y);
//     if (check && dist != 0) return false;
//     if (check && insCollide(x + dx * 32, y + dy * 32)) return false;
//     ds_queue_enqueue(movePath, new PathPoint(base.x + dx * 32, base.y + dy * 32));
//     movePathSize++;
//     return true;
// }
// applyMoveForce = function(tx, ty) {
//     var px = (tx + 0.5) * 32, py = (ty + 0.5) * 32;
//     ds_queue_clear(movePath);
//     ds_queue_enqueue(movePath, new PathPoint(px, py));
//     movePathSize = 1;
//     x = px; y = py;
//     draw_x = x; draw_y = y;
// }
// getSpeed = function() {
//     var effects = 0, equipment = 0;
//     if (variable_instance_exists(id, "statusEffects"))
//         for (var i = 0; i < array_length(statusEffects); i++)
//             if (variable_struct_exists(statusEffects[i], "moveSpeed")) effects += statusEffects[i].moveSpeed;
//     if (variable_instance_exists(id, "equip"))
//         for (var i = 0; i < array_length(equip); i++) {
//             if (equip[i] == noone) continue;
//             var tags = item_tag_get(equip[i].id);
//             for (var k = 0; k < array_length(tags); k++)
//                 if (variable_struct_exists(tags[k], "action")
//                         && variable_struct_exists(tags[k].action, "statusEffect")
//                         && variable_struct_exists(tags[k].action.statusEffect, "moveSpeed"))
//                     equipment += tags[k].action.statusEffect.moveSpeed;
//         }
//     return clamp(moveSpeed + equipment + effects, 0.25, 9);
// }
// moveStep = function() { ... }    (objEntity_moveStep.cpp)
// entityStep = function() { moveStep(); }
//
// Server data read here is checked where it is read: a status effect or
// an equipment slot that is no struct, a bonus that is no finite number and
// tags that are no array add nothing; an insCollide with a pvp that lacks
// timer.pvp counts as no timer running.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "world/objEntity/objEntity_Methods.h"
#include "script/Compiled_Api.h"
#include "script/Script_Static.h"
#include "world/World_Handles.h"

namespace {

constinit CompiledString s_notImplemented{"applySprites not implemented!"};
constinit CompiledString s_Input{"Input"};
constinit CompiledString s_objEntityCreate0_pvp{"pvp"};
constinit CompiledString s_moveSpeed{"moveSpeed"};
constinit CompiledString s_objEntityCreate0_action{"action"};
constinit CompiledString s_objEntityCreate0_statusEffect{"statusEffect"};

constexpr double kMaskSprite = 21;
constexpr double kMinSpeed = 0.25;
constexpr double kMaxSpeed = 9;

void Bind(VXObjectBase* self, const CompiledVariable& name, CompiledFunction function)
{
    ScriptVar method;
    Method_Create(&method.Value(), function, self);
    Compiled_SetMember(self, name, method);
}

bool ObjEntityCreate0IsStruct(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_is_struct, self, other, v).Bool();
}

bool Has(const ScriptVar& s, const CompiledString& name, VXObjectBase* self, VXObjectBase* other)
{
    return ObjEntityCreate0IsStruct(s, self, other) && Compiled_CallBuiltin(b_variable_struct_exists, self, other, s, name).Bool();
}

// A bonus the server sent: a finite number, else nothing.
double Bonus(const ScriptVar& v) { return World_IsNumber(v) ? v.Real() : 0; }
}  // namespace

ScriptVar Entity_PathPoint(const ScriptVar& x, const ScriptVar& y)
{
    ScriptVar point = Compiled_NewStruct();
    Compiled_SetMember(point, v_x, x);
    Compiled_SetMember(point, v_y, y);
    return point;
}

COMPILED_FUNCTION(dvl_Script_applySprites_dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Script_applySprites_dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    frame.Line(22);
    Compiled_CallBuiltin(b_show_error, self, other, s_notImplemented, ScriptVar(false));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_applyMoveClient_dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Script_applyMoveClient_dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    const ScriptVar dx(frame.Arg(0));
    const ScriptVar dy(frame.Arg(1));
    frame.Line(24);
    if (!Compiled_CallOwnMember(self, v_applyMoveAnimate, other, dx, dy, ScriptVar(true))
             .Bool())
        return frame.Return();
    frame.Line(25);
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_Input);
    Compiled_SetMember(msg, v_face, Compiled_CallScript(dvl_Script_faceDir, self, other, dx, dy));
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_insCollide_dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Script_insCollide_dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    const ScriptVar px(frame.Arg(0));
    const ScriptVar py(frame.Arg(1));
    frame.Line(28);
    ScriptVar ins = Compiled_CallBuiltin(b_instance_place, self, other, px, py, ScriptVar(kObjEntity));
    frame.Line(29);
    if (ins != ScriptVar(kNoone) && Compiled_GetMember(ins, v_solid).Bool() && Compiled_GetMember(ins, v_visible).Bool())
        return frame.Return(ScriptVar(true));
    frame.Line(30);
    ins = Compiled_CallBuiltin(b_instance_place, self, other, px, py, ScriptVar(kObjCollision));
    frame.Line(31);
    if (ins != ScriptVar(kNoone)) {
        const ScriptVar object = Compiled_GetMember(ins, v_object_index);
        frame.Line(32);
        if (object == ScriptVar(kObjBlocker)) return frame.Return(ScriptVar(true));
        frame.Line(33);
        if (object == ScriptVar(kObjPvpBlocker)) {
            frame.Line(34);
            if (!Compiled_CallBuiltin(b_variable_instance_exists, self, other, Compiled_GetMember(self, v_id), s_objEntityCreate0_pvp)
                     .Bool())
                return frame.Return(ScriptVar(true));
            const ScriptVar pvp = Compiled_GetMember(self, v_pvp);
            const ScriptVar timer = ObjEntityCreate0IsStruct(pvp, self, other) ? Compiled_GetMember(pvp, v_timer) : ScriptVar();
            const ScriptVar value = ObjEntityCreate0IsStruct(timer, self, other) ? Compiled_GetMember(timer, v_pvp) : ScriptVar();
            return frame.Return(ScriptVar(value.Kind() == VALUE_BOOL ? value.Bool()
                                                                    : World_IsNumber(value) && value != ScriptVar(0.0)));
        }
    }
    frame.Line(37);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script_applyMoveAnimate_dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Script_applyMoveAnimate_dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    const ScriptVar dx(frame.Arg(0));
    const ScriptVar dy(frame.Arg(1));
    const bool check = ScriptVar(frame.Arg(2)).Bool();
    const ScriptVar tile(kTile);
    frame.Line(40);
    const ScriptVar queue = Compiled_GetMember(self, v_movePath);
    ScriptVar base = Compiled_CallBuiltin(b_ds_queue_tail, self, other, queue);
    frame.Line(41);
    if (base.Kind() == VALUE_UNDEFINED) base = Entity_PathPoint(Compiled_GetMember(self, v_x), Compiled_GetMember(self, v_y));
    const ScriptVar bx = Compiled_GetMember(base, v_x), by = Compiled_GetMember(base, v_y);
    frame.Line(42);
    const ScriptVar dist = Compiled_CallBuiltin(b_point_distance, self, other, Compiled_GetMember(self, v_draw_x),
                                                Compiled_GetMember(self, v_draw_y), bx, by);
    frame.Line(43);
    if (check && dist != ScriptVar(0.0)) return frame.Return(ScriptVar(false));
    frame.Line(44);
    if (check && Compiled_CallOwnMember(self, v_insCollide, other,
                                     Compiled_GetMember(self, v_x) + dx * tile, Compiled_GetMember(self, v_y) + dy * tile)
                     .Bool())
        return frame.Return(ScriptVar(false));
    frame.Line(45);
    Compiled_CallBuiltin(b_ds_queue_enqueue, self, other, queue, Entity_PathPoint(bx + dx * tile, by + dy * tile));
    frame.Line(46);
    Compiled_SetMember(self, v_movePathSize, Compiled_GetMember(self, v_movePathSize) + ScriptVar(1.0));
    frame.Line(47);
    return frame.Return(ScriptVar(true));
}

COMPILED_FUNCTION(dvl_Script_applyMoveForce_dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Script_applyMoveForce_dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    const ScriptVar half(0.5), tile(kTile);
    frame.Line(50);
    const ScriptVar px = (ScriptVar(frame.Arg(0)) + half) * tile;
    const ScriptVar py = (ScriptVar(frame.Arg(1)) + half) * tile;
    frame.Line(51);
    const ScriptVar queue = Compiled_GetMember(self, v_movePath);
    Compiled_CallBuiltin(b_ds_queue_clear, self, other, queue);
    frame.Line(52);
    Compiled_CallBuiltin(b_ds_queue_enqueue, self, other, queue, Entity_PathPoint(px, py));
    frame.Line(53);
    Compiled_SetMember(self, v_movePathSize, ScriptVar(1.0));
    frame.Line(54);
    Compiled_SetMember(self, v_x, px);
    Compiled_SetMember(self, v_y, py);
    frame.Line(55);
    Compiled_SetMember(self, v_draw_x, Compiled_GetMember(self, v_x));
    Compiled_SetMember(self, v_draw_y, Compiled_GetMember(self, v_y));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_getSpeed_dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Script_getSpeed_dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    frame.Line(58);
    double effects = 0, equipment = 0;
    const ScriptVar me = Compiled_GetMember(self, v_id);
    frame.Line(59);
    if (Compiled_VariableInstanceExists(b_variable_instance_exists, self, other, me, v_statusEffects)) {
        const ScriptVar list = Compiled_GetMember(self, v_statusEffects);
        if (Compiled_CallBuiltin(b_is_array, self, other, list).Bool()) {
            frame.Line(60);
            for (int32_t i = 0; i < list.Length(); ++i) {
                const ScriptVar e = list[i];
                frame.Line(61);
                if (Has(e, s_moveSpeed, self, other)) effects += Bonus(Compiled_GetMember(e, v_moveSpeed));
            }
        }
    }
    frame.Line(62);
    if (Compiled_VariableInstanceExists(b_variable_instance_exists, self, other, me, v_equip)) {
        const ScriptVar slots = Compiled_GetMember(self, v_equip);
        if (Compiled_CallBuiltin(b_is_array, self, other, slots).Bool()) {
            frame.Line(63);
            for (int32_t i = 0; i < slots.Length(); ++i) {
                const ScriptVar slot = slots[i];
                frame.Line(64);
                if (slot == ScriptVar(kNoone) || !ObjEntityCreate0IsStruct(slot, self, other)) continue;
                frame.Line(65);
                const ScriptVar tags = Compiled_CallScript(dvl_Script_item_tag_get, self, other,
                                                           Compiled_GetMember(slot, v_id));
                if (!Compiled_CallBuiltin(b_is_array, self, other, tags).Bool()) continue;
                frame.Line(66);
                for (int32_t k = 0; k < tags.Length(); ++k) {
                    const ScriptVar tag = tags[k];
                    frame.Line(67);
                    if (!Has(tag, s_objEntityCreate0_action, self, other)) continue;
                    const ScriptVar action = Compiled_GetMember(tag, v_action);
                    if (!Has(action, s_objEntityCreate0_statusEffect, self, other)) continue;
                    const ScriptVar effect = Compiled_GetMember(action, v_statusEffect);
                    if (!Has(effect, s_moveSpeed, self, other)) continue;
                    frame.Line(70);
                    equipment += Bonus(Compiled_GetMember(effect, v_moveSpeed));
                }
            }
        }
    }
    frame.Line(73);
    const ScriptVar sum = Compiled_GetMember(self, v_moveSpeed) + ScriptVar(equipment) + ScriptVar(effects);
    return frame.Return(Entity_Clamp(self, other, sum, ScriptVar(kMinSpeed), ScriptVar(kMaxSpeed)));
}

COMPILED_FUNCTION(dvl_Script_entityStep_dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Script_entityStep_dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    frame.Line(76);
    Compiled_CallOwnMember(self, v_moveStep, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_moveSpeed, ScriptVar(1.0));
    frame.Line(2);
    Compiled_SetMember(self, v_hopTimer, ScriptVar(0.0));
    frame.Line(3);
    Compiled_SetMember(self, v_hopTime, ScriptVar(0.0));
    frame.Line(4);
    Compiled_SetMember(self, v_draw_x, Compiled_GetMember(self, v_x));
    frame.Line(5);
    Compiled_SetMember(self, v_draw_y, Compiled_GetMember(self, v_y));
    frame.Line(6);
    Compiled_SetMember(self, v_walking, ScriptVar(false));
    frame.Line(7);
    Compiled_SetMember(self, v_adjacent, ScriptVar(false));
    frame.Line(8);
    Compiled_SetMember(self, v_temp_x, ScriptVar(0.0));
    frame.Line(9);
    Compiled_SetMember(self, v_temp_y, ScriptVar(0.0));
    frame.Line(10);
    Compiled_SetMember(self, v_mask_index, ScriptVar(kMaskSprite));
    frame.Line(11);
    const ScriptVar queue = Compiled_CallBuiltin(b_ds_queue_create, self, other);
    Compiled_SetMember(self, v_movePath, queue);
    frame.Line(12);
    Compiled_SetMember(self, v_movePathSize, ScriptVar(1.0));
    frame.Line(13);
    Compiled_CallBuiltin(b_ds_queue_enqueue, self, other, queue,
                         Entity_PathPoint(Compiled_GetMember(self, v_x), Compiled_GetMember(self, v_y)));
    frame.Line(14);
    Compiled_SetMember(self, v_depth, ScriptVar(0.0) - Compiled_GetMember(self, v_y) - Compiled_GetMember(self, v_x));
    frame.Line(15);
    Bind(self, v_applySprites, dvl_Script_applySprites_dvl_Object_objEntity_Create_0);
    frame.Line(23);
    Bind(self, v_applyMoveClient, dvl_Script_applyMoveClient_dvl_Object_objEntity_Create_0);
    frame.Line(27);
    Bind(self, v_insCollide, dvl_Script_insCollide_dvl_Object_objEntity_Create_0);
    frame.Line(39);
    Bind(self, v_applyMoveAnimate, dvl_Script_applyMoveAnimate_dvl_Object_objEntity_Create_0);
    frame.Line(49);
    Bind(self, v_applyMoveForce, dvl_Script_applyMoveForce_dvl_Object_objEntity_Create_0);
    frame.Line(57);
    Bind(self, v_getSpeed, dvl_Script_getSpeed_dvl_Object_objEntity_Create_0);
    frame.Line(75);
    Bind(self, v_moveStep, dvl_Script_moveStep_dvl_Object_objEntity_Create_0);
    frame.Line(76);
    Bind(self, v_entityStep, dvl_Script_entityStep_dvl_Object_objEntity_Create_0);
    return frame.Return();
}
