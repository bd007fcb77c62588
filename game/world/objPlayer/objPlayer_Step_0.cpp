// objPlayer, Step: the local player's input becomes requests to the
// server: a move through the movement base (which sends Input), an attack
// on the HUD's target (Attack). It also hides the roofs over the player,
// offers the developer's collision export and keeps the analyser's clock.
//
// if (!didSetup) exit;
// if (!instance_exists(objGUI)) exit;
// var roofs = layer_get_id("Roofs");
// var roofMap = layer_tilemap_get_id(roofs);
// var px = global.playerIns.x, py = global.playerIns.y;
// try {
//     if (tilemap_get_at_pixel(roofMap, px, py) != 0) { layer_set_visible(roofs, false); underRoof = true; }
//     else { layer_set_visible(roofs, true); underRoof = false; }
// } catch (e) {}
// event_inherited();
// if (os_get_config() == "Development" && keyboard_check_pressed(27)) scrSave();
// if (global.playerIns.analyzer_state == 1) {
//     if (alarm[10] == -1) { global.playerIns.sessionTimer += 1000; alarm[10] = room_speed; }
// } else global.playerIns.sessionTimer = 0;
// if (alarm[9] == -1) alarm[9] = 60 * room_speed;
// var mx = device_mouse_x_to_gui(0), my = device_mouse_y_to_gui(0);
// var h = 0, v = 0;
// if (alarm[1] == -1) {
//     var right = false, up = false, left = false, down = false;
//     if (device_mouse_check_button(0, -1)) {
//         right = on_button(mx, my, objGUI.pad[2]) || on_button(mx, my, objGUI.pad[4]) || on_button(mx, my, objGUI.pad[5]);
//         up = on_button(mx, my, objGUI.pad[2]) || on_button(mx, my, objGUI.pad[1]) || on_button(mx, my, objGUI.pad[6]);
//         left = on_button(mx, my, objGUI.pad[1]) || on_button(mx, my, objGUI.pad[3]) || on_button(mx, my, objGUI.pad[7]);
//         down = on_button(mx, my, objGUI.pad[4]) || on_button(mx, my, objGUI.pad[3]) || on_button(mx, my, objGUI.pad[8]);
//     }
//     right |= keyboard_check(vk_right) || keyboard_check(ord("D"));
//     up |= keyboard_check(vk_up) || keyboard_check(ord("W"));
//     left |= keyboard_check(vk_left) || keyboard_check(ord("A"));
//     down |= keyboard_check(vk_down) || keyboard_check(ord("S"));
//     h = right - left;
//     v = down - up;
//     if (h != 0 || v != 0) applyMoveClient(h, v);
//     alarm[1] = max(1, round(room_speed * global.Ping / 1000 * global.movementFactor));
// }
// var attackInterval = global.room_speed / global.playerIns.attackSpeed;
// if (alarm[2] == -1) {
//     var weaponTag = undefined;
//     if (equip[global.EQUIP_SLOT.melee] != noone) {
//         var tags = item_tag_get(equip[global.EQUIP_SLOT.melee].id);
//         for (var i = 0; i < array_length(tags); i++)
//             if (in(tags[i].id, global.tagGroups.damage)) weaponTag = tags[i].id;
//     }
//     var target = objGUI.attackTarget;
//     switch (weaponTag) {
//         case undefined: case "melee": case "trainWeaponSword":
//             if (instance_exists(target) && distance_to_object(target) < 1.42) {
//                 scrSend({ Type: "Attack", id: target.entityId });
//                 alarm[2] = attackInterval;
//             }
//             break;
//         case "wand": case "ranged": case "spear": case "trainWeaponWand": case "trainWeaponSpear":
//             if (instance_exists(target) && inRange(id, target)) {
//                 scrSend({ Type: "Attack", id: target.entityId });
//                 alarm[2] = attackInterval;
//             }
//             break;
//     }
// }
// depth = -(y + x);
//
// Server values are checked where they are read: a Ping or movementFactor
// that is no finite number gives the shortest interval (1); an attackSpeed
// that is no number above 0 sends no Attack (one trace); equipment that is
// no array, a slot that is no struct and tag records without an id count
// as no weapon tag. A room without a "Roofs" layer counts as under a roof
// (its lookup gives -1, which is not 0), as item use expects.
#include <algorithm>
#include <cmath>

#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "session/scrClient/scrClient_Events.h"
#include "script/Script_Exception.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_objPlayerStep0_Roofs{"Roofs"};
constinit CompiledString s_Development{"Development"};
constinit CompiledString s_objPlayerStep0_Attack{"Attack"};
constexpr double kGamespeedFps = 0;
constexpr double kNoAlarm = -1;
constexpr double kMeleeReach = 1.42;
constexpr int kAlarmMove = 1, kAlarmAttack = 2, kAlarmRate = 9, kAlarmAnalyser = 10;

// The pad's cells and the keys of each direction (right, up, left, down).
struct Direction {
    int pad[3];
    double keys[2];
};
constexpr Direction kDirections[] = {
    {{2, 4, 5}, {39, 68}},  // right: arrow, D
    {{2, 1, 6}, {38, 87}},  // up: arrow, W
    {{1, 3, 7}, {37, 65}},  // left: arrow, A
    {{4, 3, 8}, {40, 83}},  // down: arrow, S
};

// The weapon classes by the weapon's damage tag.
enum class WeaponClass { Melee, Ranged, None };
struct WeaponTag {
    const char* tag;
    WeaponClass kind;
};
constexpr WeaponTag kWeaponTags[] = {
    {"melee", WeaponClass::Melee},          {"trainWeaponSword", WeaponClass::Melee},
    {"wand", WeaponClass::Ranged},          {"ranged", WeaponClass::Ranged},
    {"spear", WeaponClass::Ranged},         {"trainWeaponWand", WeaponClass::Ranged},
    {"trainWeaponSpear", WeaponClass::Ranged},
};

WeaponClass ClassOf(const ScriptVar& tag)
{
    if (tag.Kind() == VALUE_UNDEFINED) return WeaponClass::Melee;
    if (tag.Kind() != VALUE_STRING) return WeaponClass::None;
    for (const WeaponTag& w : kWeaponTags)
        if (tag == ScriptVar(w.tag)) return w.kind;
    return WeaponClass::None;
}

ScriptVar Alarm(VXObjectBase* self, VXObjectBase* other, int n)
{
    return Compiled_CallBuiltin(b_alarm_get, self, other, ScriptVar(double(n)));
}
void ObjPlayerStep0SetAlarm(VXObjectBase* self, VXObjectBase* other, int n, const ScriptVar& steps)
{
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(double(n)), steps);
}

// The last tag of the weapon's item that belongs to the damage group;
// undefined for no weapon or none.
ScriptVar WeaponTagOf(VXObjectBase* self, VXObjectBase* other)
{
    ScriptVar tag;
    const ScriptVar equip = scrClient_Member(self, v_equip, "equip", other);
    if (!Compiled_CallBuiltin(b_is_array, self, other, equip).Bool()) return tag;
    const ScriptVar slotIndex = Compiled_GetMember(Compiled_GetGlobal(v_EQUIP_SLOT), v_melee);
    if (!World_IsNumber(slotIndex) || slotIndex.Real() < 0 || slotIndex.Real() >= equip.Length()) return tag;
    const ScriptVar slot = equip[int32_t(slotIndex.Real())];
    if (slot == ScriptVar(kNoone) || !Compiled_CallBuiltin(b_is_struct, self, other, slot).Bool()) return tag;
    const ScriptVar tags = Compiled_CallScript(dvl_Script_item_tag_get, self, other,
                                               scrClient_Member(slot, v_id, "id", self, other));
    if (!Compiled_CallBuiltin(b_is_array, self, other, tags).Bool()) return tag;
    const ScriptVar group = Compiled_GetMember(Compiled_GetGlobal(v_tagGroups), v_damage);
    const int32_t n = Compiled_CallBuiltin(b_array_length, self, other, tags).Int();
    for (int32_t i = 0; i < n; ++i) {
        const ScriptVar record = tags[i];
        if (!Compiled_CallBuiltin(b_is_struct, self, other, record).Bool()) continue;
        const ScriptVar id = scrClient_Member(record, v_id, "id", self, other);
        if (Compiled_CallScript(dvl_Script_in, self, other, id, group).Bool()) tag = id;
    }
    return tag;
}

void SendAttack(VXObjectBase* self, VXObjectBase* other, const ScriptVar& target)
{
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_objPlayerStep0_Attack);
    Compiled_SetMember(msg, v_id, Compiled_GetMember(target, v_entityId));
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg);
}
}  // namespace

COMPILED_FUNCTION(dvl_Object_objPlayer_Step_0)
{
    CompiledFrame frame(dvl_Object_objPlayer_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    if (!Compiled_GetMember(self, v_didSetup).Bool()) return frame.Return();
    frame.Line(2);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, ScriptVar(kObjGUI)).Bool()) return frame.Return();
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);

    frame.Line(3);
    const ScriptVar roofs = Compiled_CallBuiltin(b_layer_get_id, self, other, s_objPlayerStep0_Roofs);
    const ScriptVar roofMap = Compiled_CallBuiltin(b_layer_tilemap_get_id, self, other, roofs);
    frame.Line(5);
    try {
        const ScriptVar px = Compiled_GetMember(player, v_x), py = Compiled_GetMember(player, v_y);
        frame.Line(7);
        if (Compiled_CallBuiltin(b_tilemap_get_at_pixel, self, other, roofMap, px, py) != ScriptVar(0.0)) {
            Compiled_CallBuiltin(b_layer_set_visible, self, other, roofs, ScriptVar(false));
            Compiled_SetMember(self, v_underRoof, ScriptVar(true));
        } else {
            frame.Line(8);
            Compiled_CallBuiltin(b_layer_set_visible, self, other, roofs, ScriptVar(true));
            Compiled_SetMember(self, v_underRoof, ScriptVar(false));
        }
    } catch (const VXDVLException&) {
    }

    frame.Line(10);
    Compiled_CallBuiltin(b_event_inherited, self, other);

    frame.Line(11);
    if (Compiled_CallBuiltin(b_os_get_config, self, other) == s_Development &&
        Compiled_CallBuiltin(b_keyboard_check_pressed, self, other, ScriptVar(27.0)).Bool())
        Compiled_CallScript(dvl_Script_scrSave, self, other);

    frame.Line(12);
    if (Compiled_GetMember(player, v_analyzer_state) == ScriptVar(1.0)) {
        if (Alarm(self, other, kAlarmAnalyser) == ScriptVar(kNoAlarm)) {
            Compiled_SetMember(player, v_sessionTimer, Compiled_GetMember(player, v_sessionTimer) + ScriptVar(1000.0));
            ObjPlayerStep0SetAlarm(self, other, kAlarmAnalyser, Compiled_GetGlobal(v_room_speed));
        }
    } else {
        Compiled_SetMember(player, v_sessionTimer, ScriptVar(0.0));
    }

    frame.Line(15);
    if (Alarm(self, other, kAlarmRate) == ScriptVar(kNoAlarm))
        ObjPlayerStep0SetAlarm(self, other, kAlarmRate, ScriptVar(60.0) * Compiled_GetGlobal(v_room_speed));

    frame.Line(16);
    const ScriptVar mx = Compiled_CallBuiltin(b_device_mouse_x_to_gui, self, other, ScriptVar(0.0));
    const ScriptVar my = Compiled_CallBuiltin(b_device_mouse_y_to_gui, self, other, ScriptVar(0.0));
    frame.Line(18);
    if (Alarm(self, other, kAlarmMove) == ScriptVar(kNoAlarm)) {
        bool held[4] = {false, false, false, false};
        frame.Line(20);
        if (Compiled_CallBuiltin(b_device_mouse_check_button, self, other, ScriptVar(0.0), ScriptVar(-1.0)).Bool()) {
            const ScriptVar pad = Compiled_GetMember(ScriptVar(kObjGUI), v_pad);
            for (int d = 0; d < 4; ++d)
                for (int cell : kDirections[d].pad)
                    if (!held[d])
                        held[d] = Compiled_CallScript(dvl_Script_on_button, self, other, mx, my, pad[cell]).Bool();
        }
        frame.Line(26);
        for (int d = 0; d < 4; ++d)
            for (double key : kDirections[d].keys)
                if (!held[d]) held[d] = Compiled_CallBuiltin(b_keyboard_check, self, other, ScriptVar(key)).Bool();
        frame.Line(30);
        const double h = double(held[0]) - double(held[2]);
        const double v = double(held[3]) - double(held[1]);
        frame.Line(32);
        if (h != 0 || v != 0)
            Compiled_CallMethod(Compiled_GetMember(self, v_applyMoveClient), self, other, ScriptVar(h), ScriptVar(v));
        frame.Line(33);
        const double speed = Compiled_CallBuiltin(b_game_get_speed, self, other, ScriptVar(kGamespeedFps)).Real();
        const ScriptVar ping = Compiled_GetGlobal(v_Ping), factor = Compiled_GetGlobal(v_movementFactor);
        double steps = 1;
        if (World_IsNumber(ping) && World_IsNumber(factor)) {
            // round: halves to the even whole number.
            const double product = std::nearbyint(speed * ping.Real() / 1000 * factor.Real());
            if (std::isfinite(product) && product > 1) steps = std::min(product, 2147483647.0);
        }
        ObjPlayerStep0SetAlarm(self, other, kAlarmMove, ScriptVar(steps));
    }

    frame.Line(35);
    const ScriptVar attackSpeed = scrClient_Member(player, v_attackSpeed, "attackSpeed", self, other);
    const bool canAttack = World_IsNumber(attackSpeed) && attackSpeed.Real() > 0;
    frame.Line(36);
    if (Alarm(self, other, kAlarmAttack) == ScriptVar(kNoAlarm)) {
        frame.Line(37);
        const ScriptVar tag = WeaponTagOf(self, other);
        frame.Line(43);
        const ScriptVar target = Compiled_GetMember(ScriptVar(kObjGUI), v_attackTarget);
        const WeaponClass kind = ClassOf(tag);
        bool reach = false;
        if (kind != WeaponClass::None && Compiled_CallBuiltin(b_instance_exists, self, other, target).Bool()) {
            reach = kind == WeaponClass::Melee
                        ? Compiled_CallBuiltin(b_distance_to_object, self, other, target) < ScriptVar(kMeleeReach)
                        : Compiled_CallScript(dvl_Script_inRange, self, other, Compiled_GetMember(self, v_id), target)
                              .Bool();
        }
        if (reach && !canAttack) {
            if (!scrClient_Member(self, v_attackSpeedTraced, "attackSpeedTraced", other).Bool()) {
                Compiled_CallBuiltin(b_show_debug_message, self, other,
                                     ScriptVar("Attack not sent: attackSpeed is not a number above 0"));
                Compiled_SetMember(self, v_attackSpeedTraced, ScriptVar(true));
            }
        } else if (reach) {
            frame.Line(47);
            SendAttack(self, other, target);
            ObjPlayerStep0SetAlarm(self, other, kAlarmAttack,
                     ScriptVar(std::min(std::trunc(Compiled_GetGlobal(v_room_speed).Real() / attackSpeed.Real()),
                                        2147483647.0)));
        }
    }

    frame.Line(60);
    Compiled_SetMember(self, v_depth,
                       ScriptVar(0.0) - (Compiled_GetMember(self, v_y) + Compiled_GetMember(self, v_x)));
    return frame.Return();
}
