// objGUI, Step: the pointer of devices 0, 1 and 2 becomes HUD actions:
// the open window's input, the top bar's window buttons, the hotkey bar,
// and clicks on the world (the attack target, the other player's and the
// NPC's windows, and a drag of an adjacent player that asks the server to
// push it).
//
// window_opening_step();                    (scr_menu_window.cpp)
// if (spr_index != noone) {
//     img_index += image_speed;
//     if (img_index >= sprite_get_number(spr_index)) { spr_index = noone; img_index = 0; }
// }
// for (var i = 0; i < 3; i++) {
//     menu_clicked = false; npc_touched = false;
//     var gx = device_mouse_x_to_gui(i), gy = device_mouse_y_to_gui(i);
//     menu_clicked = on_button(gx, gy, pad[6]) || on_button(gx, gy, pad[1]) || on_button(gx, gy, pad[2])
//         || on_button(gx, gy, pad[3]) || on_button(gx, gy, pad[0]) || on_button(gx, gy, pad[4])
//         || on_button(gx, gy, pad[8]) || on_button(gx, gy, pad[7]) || on_button(gx, gy, pad[5]);
//     menu_state(gx, gy, i);
//     var held = window_holds(gx, gy);      // the open window's panels and close buttons
//     if (held) menu_clicked = true;
//     var wx = camera_get_view_x(view_camera[0]) + gx, wy = camera_get_view_y(view_camera[0]) + gy;
//     var pressed = device_mouse_check_button_pressed(i, mb_any);
//     var released = device_mouse_check_button_released(i, mb_any);
//     if (pressed && !held && on_change_name(gx, gy)) menu_clicked = true;  // the button's alone
//     else if (pressed && !held) {
//         if (on_button(gx, gy, pad[9]))  { menu_clicked = true; menu_swap(menu_closed, menu_closed_draw, menu_inventory, menu_inventory_draw); }
//         if (on_button(gx, gy, pad[10])) { menu_clicked = true; menu_swap(menu_closed, menu_closed_draw, menu_options, menu_options_draw); }
//         if (on_button(gx, gy, pad[11])) { menu_clicked = true; menu_swap(menu_closed, menu_closed_draw, menu_offerts, menu_offerts_draw); }
//         if (on_button(gx, gy, pad[14])) { menu_clicked = true; menu_swap(menu_closed, menu_closed_draw, menu_ranking, menu_ranking_draw); }
//         if (on_button(gx, gy, pad[13])) { menu_clicked = true; menu_swap(menu_closed, menu_closed_draw, menu_ostrand_guild, menu_ostrand_guild_draw); }
//         if (on_button(gx, gy, pad[15])) { menu_clicked = true; menu_swap(menu_closed, menu_closed_draw, menu_customize, menu_customize_draw); }
//         if (on_button(gx, gy, pad[16])) { menu_clicked = true; menu_swap(menu_closed, menu_closed_draw, menu_disconnect, menu_disconnect_draw); }
//         if (on_button(gx, gy, pad[17])) { menu_clicked = true; menu_swap(menu_closed, menu_closed_draw, menu_status, menu_status_draw); }
//         if (hotkeyTarget != -1 && hotkey_armed(wx, wy)) exit;
//     }
//     hotkey_bar(i, gx, gy);                 // with the release handling (objGUI_Hotkeys.cpp)
//     if (menu_clicked || hotkeyTarget != -1) continue;
//     var me = global.playerIns;
//     if (pressed) {
//         xxx = wx; yyy = wy;
//         var p = instance_position_visible(wx, wy, objOtherPlayer);
//         if (p != noone && inRangeDepot(me, p)) { canDrag = true; entityPushed = p; exit; }
//     }
//     if (canDrag != true) { if (pressed) world_click(wx, wy, true); continue; }
//     if (!released) continue;
//     newX = wx; newY = wy;
//     if (newX != xxx && newY != yyy) {
//         if (alarm[8] != -1) continue;
//         canDrag = false;
//         show_debug_message("1");
//         scrSend({Type: "pushPlayer", player: entityPushed.entityId, x: floor(newX / 32), y: floor(newY / 32)});
//         alarm[8] = room_speed * 2;
//         exit;
//     }
//     world_click(newX, newY, false);
//     canDrag = false;
//     exit;
// }
//
// function world_click(wx, wy, press) {
//     var me = global.playerIns;
//     with (objEntity) { temp_x = x; temp_y = y; x = draw_x; y = draw_y; }
//     do {
//         if (selectTarget(instance_position_visible(wx, wy, objMonster))) break;
//         var t = instance_position_visible(wx, wy, objOtherPlayer);
//         if (t != noone && me.pvp.enabled != 0 && t.guild != -1 && me.guild != -1 && t.guild.name != me.guild.name) {
//             selectTarget(t); break;
//         }
//         if (press ? (me.pvp.enabled != 0 && t != noone && t.level >= 20 && t.vocation != 1 && me.level >= 20 && me.vocation != 1)
//                   : (me.pvp.enabled != 0 && t != noone && (t.partyId == pointer_null || t.partyId != me.partyId)
//                      && t.level >= 6 && t.vocation != 1 && me.level >= 6 && me.vocation != 1)) {
//             selectTarget(t); break;
//         }
//         if (menu_state == menu_closed) {
//             viewTarget = instance_position_visible(wx, wy, objOtherPlayer);
//             if (viewTarget != noone && viewTarget.visible) {
//                 menu_clicked = true;
//                 menu_swap(menu_closed, menu_closed_draw, menu_otherPlayer, menu_otherPlayer_draw);
//             }
//             var n = instance_position_visible(wx, wy, objNpc);
//             if (inRangeShop(me, n) || (inRangeDepot(me, n) && npcSelected == noone && n != noone && n.visible)) {
//                 npcSelected = n; menu_clicked = true;
//                 menu_swap(menu_closed, menu_closed_draw, menu_shop_npc, menu_shop_npc_draw);
//             }
//         }
//     } until (true);
//     with (objEntity) { x = temp_x; y = temp_y; }
// }
//
// A press that the open window holds is the window's alone: it toggles no
// top bar button under the window, uses no armed hotkey and reaches no
// world target (the map objects ask the same of the window).
// Any exit above ends the whole step for this frame (the later devices
// wait for the next one). The entities' fields are the server's: a level,
// vocation, guild or party id of the wrong kind makes its rule false, and
// a guild must be a record with a text name to count. A drag whose player
// left before the release pushes nothing. The window's input script runs
// with the HUD as self, wherever it was bound.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "session/scrClient/scrClient_Events.h"
#include "script/Script_With.h"
#include "hud/Hud_Handles.h"

namespace {
constinit CompiledString s_pushPlayer{"pushPlayer"};
constinit CompiledString s_one{"1"};

constexpr double kObjGUIStep0MouseAny = -1;
constexpr int kDevices = 3;
constexpr int kAlarmPush = 8;
// The direction pad's cells, in the order they are tested.
constexpr int kPadCells[] = {6, 1, 2, 3, 0, 4, 8, 7, 5};
// The top bar's buttons, in the order they are tested, with their pairs.
struct BarPair {
    int entry;
    const CompiledVariable& input;
    const CompiledVariable& drawing;
};
const BarPair kBarPairs[] = {
    {9, v_menu_inventory, v_menu_inventory_draw},       {10, v_menu_options, v_menu_options_draw},
    {11, v_menu_offerts, v_menu_offerts_draw},          {14, v_menu_ranking, v_menu_ranking_draw},
    {13, v_menu_ostrand_guild, v_menu_ostrand_guild_draw}, {15, v_menu_customize, v_menu_customize_draw},
    {16, v_menu_disconnect, v_menu_disconnect_draw},    {17, v_menu_status, v_menu_status_draw},
};

bool ObjGUIStep0IsStruct(const ScriptVar& v) { return Compiled_CallBuiltin(b_is_struct, nullptr, nullptr, v).Bool(); }
bool ObjGUIStep0Exists(const ScriptVar& ins, VXObjectBase* self, VXObjectBase* other)
{
    return !ObjGUIStep0IsStruct(ins) && Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool();
}
ScriptVar Member(const ScriptVar& ins, const CompiledVariable& v, const char* name, VXObjectBase* self,
                 VXObjectBase* other)
{
    return scrClient_Member(ins, v, name, self, other);
}

// Whether the GUI point lies on `pad` entry k (none: an entry that was
// never built).
bool OnPad(VXObjectBase* self, VXObjectBase* other, const ScriptVar& pad, int k, const ScriptVar& gx,
           const ScriptVar& gy)
{
    if (k >= pad.Length()) return false;
    const ScriptVar button = pad[k];
    if (!ObjGUIStep0IsStruct(button)) return false;
    return Compiled_CallScript(dvl_Script_on_button, self, other, gx, gy, button).Bool();
}

void Swap(VXObjectBase* self, VXObjectBase* other, const CompiledVariable& input, const CompiledVariable& drawing)
{
    Compiled_CallScript(dvl_Script_menu_swap, self, other, Compiled_GetGlobal(v_menu_closed),
                        Compiled_GetGlobal(v_menu_closed_draw), Compiled_GetGlobal(input), Compiled_GetGlobal(drawing));
}

// A number at least `floor` (false for any other kind).
bool AtLeast(const ScriptVar& v, double floor) { return World_IsNumber(v) && v.Real() >= floor; }
// A vocation: a number that is not 1 (none).
bool HasVocation(const ScriptVar& v) { return World_IsNumber(v) && v != ScriptVar(1.0); }
// The local player's PvP switch is on.
bool PvpOn(const ScriptVar& me, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar pvp = Member(me, v_pvp, "pvp", self, other);
    if (!ObjGUIStep0IsStruct(pvp) || !Compiled_CallBuiltin(b_variable_struct_exists, self, other, pvp, ScriptVar("enabled")).Bool())
        return false;
    const ScriptVar enabled = Compiled_GetMember(pvp, v_enabled);
    return World_IsNumber(enabled) && enabled.Real() != 0;
}
// A guild's name: the text `name` of a guild record (undefined otherwise).
ScriptVar GuildName(const ScriptVar& guild, VXObjectBase* self, VXObjectBase* other)
{
    if (!ObjGUIStep0IsStruct(guild) || !Compiled_CallBuiltin(b_variable_struct_exists, self, other, guild, ScriptVar("name")).Bool())
        return ScriptVar();
    const ScriptVar name = Compiled_GetMember(guild, v_name);
    return name.Kind() == VALUE_STRING ? name : ScriptVar();
}
// t's party excludes it from the release rule: same party as the player.
bool OutsideParty(const ScriptVar& theirs, const ScriptVar& mine)
{
    const ScriptVar null = Compiled_GetGlobal(v_pointer_null);
    if (theirs.Kind() == null.Kind() && theirs == null) return true;
    if (!World_IsNumber(theirs)) return false;
    if (mine.Kind() == null.Kind() && mine == null) return true;
    return World_IsNumber(mine) && theirs != mine;
}

bool SelectTarget(VXObjectBase* self, VXObjectBase* other, const ScriptVar& t)
{
    return Compiled_CallMethod(Compiled_GetMember(self, v_selectTarget), self, other, t).Bool();
}

// Every entity put where it is drawn (temp_x, temp_y keep where it was),
// and put back afterwards. A position is written only where the drawn one
// differs (writing the same value changes nothing), and put back from the
// values kept here (the same as temp_x, temp_y: nothing between the two
// writes them), on the instances moved that still exist (as `with` on
// each would find them).
class DrawnPositions {
public:
    DrawnPositions(VXObjectBase* self, VXObjectBase* other) : m_self(self), m_other(other)
    {
        ForEach(ScriptVar(kObjEntity), [&](VXObjectBase* s) {
            // x and y are the instance's own numbers.
            const double x = Compiled_GetReal(s, v_x), y = Compiled_GetReal(s, v_y);
            Compiled_SetReal(s, v_temp_x, x);
            Compiled_SetReal(s, v_temp_y, y);
            if (Compiled_MemberEquals(s, v_draw_x, ScriptVar(x)) && Compiled_MemberEquals(s, v_draw_y, ScriptVar(y)))
                return;
            Compiled_SetMember(s, v_x, Compiled_GetMember(s, v_draw_x));
            Compiled_SetMember(s, v_y, Compiled_GetMember(s, v_draw_y));
            m_moved.push_back({Compiled_GetMember(s, v_id), ScriptVar(x), ScriptVar(y)});
        });
    }
    ~DrawnPositions()
    {
        for (const Kept& kept : m_moved)
            ForEach(kept.id, [&](VXObjectBase* s) {
                Compiled_SetMember(s, v_x, kept.x);
                Compiled_SetMember(s, v_y, kept.y);
            });
    }
    DrawnPositions(const DrawnPositions&) = delete;
    DrawnPositions& operator=(const DrawnPositions&) = delete;

private:
    struct Kept {
        ScriptVar id, x, y;
    };
    template <class F>
    void ForEach(const ScriptVar& target, F body)
    {
        VXObjectBase* s = m_self;
        VXObjectBase* o = m_other;
        SWithIterator it;
        if (it.Begin(&s, &o, &target.Value()) > 0) {
            do {
                body(s);
            } while (it.Next(&s));
        }
        it.End(&s, &o);
    }
    VXObjectBase* m_self;
    VXObjectBase* m_other;
    std::vector<Kept> m_moved;
};

void WorldClickAt(VXObjectBase* self, VXObjectBase* other, const ScriptVar& wx, const ScriptVar& wy, bool press)
{
    const ScriptVar me = Compiled_GetGlobal(v_playerIns);
    if (SelectTarget(self, other, misc_FirstVisibleAt(self, other, wx, wy, ScriptVar(kObjMonster)))) return;
    const ScriptVar t = misc_FirstVisibleAt(self, other, wx, wy, ScriptVar(kObjOtherPlayer));
    const ScriptVar noone(kNoone);
    const bool here = t != noone;
    if (here && PvpOn(me, self, other)) {
        const ScriptVar theirs = GuildName(Member(t, v_guild, "guild", self, other), self, other);
        const ScriptVar mine = GuildName(Member(me, v_guild, "guild", self, other), self, other);
        if (theirs.Kind() == VALUE_STRING && mine.Kind() == VALUE_STRING && theirs != mine) {
            SelectTarget(self, other, t);
            return;
        }
    }
    const bool rule =
        press ? PvpOn(me, self, other) && here && AtLeast(Member(t, v_level, "level", self, other), 20) &&
                    HasVocation(Member(t, v_vocation, "vocation", self, other)) &&
                    AtLeast(Member(me, v_level, "level", self, other), 20) &&
                    HasVocation(Member(me, v_vocation, "vocation", self, other))
              : PvpOn(me, self, other) && here &&
                    OutsideParty(Member(t, v_partyId, "partyId", self, other),
                                 Member(me, v_partyId, "partyId", self, other)) &&
                    AtLeast(Member(t, v_level, "level", self, other), 6) &&
                    HasVocation(Member(t, v_vocation, "vocation", self, other)) &&
                    AtLeast(Member(me, v_level, "level", self, other), 6) &&
                    HasVocation(Member(me, v_vocation, "vocation", self, other));
    if (rule) {
        SelectTarget(self, other, t);
        return;
    }
    if (!(Compiled_GetMember(self, v_menu_state) == Compiled_GetGlobal(v_menu_closed))) return;
    const ScriptVar view = misc_FirstVisibleAt(self, other, wx, wy, ScriptVar(kObjOtherPlayer));
    Compiled_SetMember(self, v_viewTarget, view);
    if (view != noone && Compiled_GetMember(view, v_visible).Bool()) {
        Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
        Swap(self, other, v_menu_otherPlayer, v_menu_otherPlayer_draw);
    }
    const ScriptVar n = misc_FirstVisibleAt(self, other, wx, wy, ScriptVar(kObjNpc));
    // A point that names no NPC lies within no range.
    const bool npc = n != noone;
    if ((npc && Compiled_CallScript(dvl_Script_inRangeShop, self, other, me, n).Bool()) ||
        (npc && Compiled_CallScript(dvl_Script_inRangeDepot, self, other, me, n).Bool() &&
         Compiled_GetMember(self, v_npcSelected) == noone && Compiled_GetMember(n, v_visible).Bool())) {
        Compiled_SetMember(self, v_npcSelected, n);
        Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
        Swap(self, other, v_menu_shop_npc, v_menu_shop_npc_draw);
    }
}

void WorldClick(VXObjectBase* self, VXObjectBase* other, const ScriptVar& wx, const ScriptVar& wy, bool press)
{
    const DrawnPositions drawn(self, other);
    WorldClickAt(self, other, wx, wy, press);
}

void Animation(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar spr = Compiled_GetMember(self, v_spr_index);
    if (spr == ScriptVar(kNoone)) return;
    const ScriptVar index = Compiled_GetMember(self, v_img_index) + Compiled_GetMember(self, v_image_speed);
    Compiled_SetMember(self, v_img_index, index);
    if (index >= Compiled_CallBuiltin(b_sprite_get_number, self, other, spr)) {
        Compiled_SetMember(self, v_spr_index, ScriptVar(kNoone));
        Compiled_SetMember(self, v_img_index, ScriptVar(0.0));
    }
}

// One device's turn; false when the whole step ends.
bool Device(VXObjectBase* self, VXObjectBase* other, int i)
{
    const ScriptVar device{double(i)};
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(false));
    Compiled_SetMember(self, v_npc_touched, ScriptVar(false));
    const ScriptVar gx = Compiled_CallBuiltin(b_device_mouse_x_to_gui, self, other, device);
    const ScriptVar gy = Compiled_CallBuiltin(b_device_mouse_y_to_gui, self, other, device);
    const ScriptVar pad = Compiled_GetMember(self, v_pad);
    const bool padArray = pad.Kind() == VALUE_ARRAY;
    bool onPad = false;
    for (int k : kPadCells)
        if (padArray && !onPad) onPad = OnPad(self, other, pad, k, gx, gy);
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(onPad));

    const ScriptVar window = Compiled_GetMember(self, v_menu_state);
    if (Compiled_CallBuiltin(b_is_method, self, other, window).Bool())
        Compiled_CallMethodAs(window, self, other, gx, gy, device);
    const bool held = scr_menu_Holds(self, gx.Real(), gy.Real());
    if (held) Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));

    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    const ScriptVar wx = Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera) + gx;
    const ScriptVar wy = Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera) + gy;
    const ScriptVar any(kObjGUIStep0MouseAny);
    const bool pressed = Compiled_CallBuiltin(b_device_mouse_check_button_pressed, self, other, device, any).Bool();
    const bool released = Compiled_CallBuiltin(b_device_mouse_check_button_released, self, other, device, any).Bool();
    const ScriptVar idle(-1.0);
    // The change-name button, drawn over the Ranking button, takes its
    // presses alone (the HUD's drawing acts on them).
    if (pressed && !held && objGUI_OnChangeName(self, other, gx.Real(), gy.Real()))
        Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    else if (pressed && !held) {
        for (const BarPair& b : kBarPairs)
            if (padArray && OnPad(self, other, pad, b.entry, gx, gy)) {
                Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
                Swap(self, other, b.input, b.drawing);
            }
        if (Compiled_GetMember(self, v_hotkeyTarget) != idle && objGUI_ArmedStep(self, other, wx, wy)) return false;
    }
    objGUI_BarPass(self, other, i, gx, gy, pressed, released);
    if (released) objGUI_BarRelease(self, other);
    if (Compiled_GetMember(self, v_menu_clicked).Bool() || Compiled_GetMember(self, v_hotkeyTarget) != idle)
        return true;

    const ScriptVar me = Compiled_GetGlobal(v_playerIns);
    if (pressed) {
        Compiled_SetMember(self, v_xxx, wx);
        Compiled_SetMember(self, v_yyy, wy);
        const ScriptVar p = misc_FirstVisibleAt(self, other, wx, wy, ScriptVar(kObjOtherPlayer));
        if (p != ScriptVar(kNoone) && Compiled_CallScript(dvl_Script_inRangeDepot, self, other, me, p).Bool()) {
            Compiled_SetMember(self, v_canDrag, ScriptVar(true));
            Compiled_SetMember(self, v_entityPushed, p);
            return false;
        }
    }
    if (!(Compiled_GetMember(self, v_canDrag) == ScriptVar(true))) {
        if (pressed) WorldClick(self, other, wx, wy, true);
        return true;
    }
    if (!released) return true;
    Compiled_SetMember(self, v_newX, wx);
    Compiled_SetMember(self, v_newY, wy);
    if (wx != Compiled_GetMember(self, v_xxx) && wy != Compiled_GetMember(self, v_yyy)) {
        if (Compiled_CallBuiltin(b_alarm_get, self, other, ScriptVar(double(kAlarmPush))) != idle) return true;
        Compiled_SetMember(self, v_canDrag, ScriptVar(false));
        const ScriptVar pushed = Compiled_GetMember(self, v_entityPushed);
        if (!ObjGUIStep0Exists(pushed, self, other)) return false;
        Compiled_CallBuiltin(b_show_debug_message, self, other, s_one);
        ScriptVar msg = Compiled_NewStruct();
        Compiled_SetMember(msg, v_Type, s_pushPlayer);
        Compiled_SetMember(msg, v_player, Member(pushed, v_entityId, "entityId", self, other));
        Compiled_SetMember(msg, v_x, ScriptVar(std::floor(wx.Real() / kTile)));
        Compiled_SetMember(msg, v_y, ScriptVar(std::floor(wy.Real() / kTile)));
        Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
        Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(double(kAlarmPush)),
                             Compiled_GetGlobal(v_room_speed) * ScriptVar(2.0));
        return false;
    }
    WorldClick(self, other, wx, wy, false);
    Compiled_SetMember(self, v_canDrag, ScriptVar(false));
    return false;
}
}  // namespace

COMPILED_FUNCTION(dvl_Object_objGUI_Step_0)
{
    CompiledFrame frame(dvl_Object_objGUI_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    scr_menu_StepOpening(self, other);
    frame.Line(2);
    Animation(self, other);
    frame.Line(6);
    for (int i = 0; i < kDevices; ++i)
        if (!Device(self, other, i)) break;
    return frame.Return();
}
