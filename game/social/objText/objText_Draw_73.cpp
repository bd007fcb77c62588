// objText, Draw End: each entry's text, white at half size in the outlined
// GUI font, under the local player's drawn position (or under the entity
// whose id customAttr.entityId holds), the entries over one entity in rows
// 10 px apart going down, the oldest highest. objTextBroadcast draws its
// own in red, 26 px higher, and first puts itself over the world.
//
// The notices are meant for the player: while the HUD has a window open
// they are left to the GUI pass, where they are drawn at the same places
// on the screen after the HUD (Draw GUI End, objText_Draw_75.cpp), so that
// the window that caused a refusal does not hide it.
//
// if (object_index == objTextBroadcast) depth = y - 10000;
// overWindow = window_open();
// if (overWindow) exit;
// var stacked = ds_map_create();
// for (var i = 0; i < array_length(textList); i++) {
//     var e = textList[i], target = global.playerIns.entityId;
//     x = global.playerIns.draw_x; y = global.playerIns.draw_y;
//     if (e.customFunc != undefined && method_call(e.customFunc, [i], e)) continue;
//     if (is_struct(e.customAttr) && variable_struct_exists(e.customAttr, "entityId")) target = e.customAttr.entityId;
//     var row = stacked[? target] ?? 0;
//     with (EntityFind(target))
//         lettering(LetteringLiteral(e.text)).base_format("GUI_outline", colour).scale(0.5).align(1, 0)
//             .draw(draw_x, draw_y + 20 + 10 * row - (broadcast ? 26 : 0));
//     stacked[? target] = row + 1;
// }
// ds_map_destroy(stacked);
// (the GUI pass draws the same loop at draw_x - vx, draw_y - vy: the view's
// corner taken off, the GUI layer being the view's size)
//
// Texts come from the server: they are drawn literally, whatever markup
// they hold. A notice over the local player is skipped while there is
// none.
#include <map>

#include "foundation/Hud_Fit.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "social/objText/Notice_List.h"
#include "session/scrClient/scrClient_Events.h"
#include "social/Social_Handles.h"
#include "world/Plates.h"

namespace {
constinit CompiledString s_objTextDraw73_GUI_outline{"GUI_outline"};
constexpr double kObjTextDraw73White = 16777215;
constexpr double kObjTextDraw73Red = 255;
// Room pixels from the entity's drawn point down to the first notice's
// top, between two rows, and how much higher the broadcasts stand.
constexpr double kNoticeDrop = 20;
constexpr double kNoticeRow = 10;
constexpr double kBroadcastLift = 26;

// The entries, each under its entity's drawn point: in the room in the
// world's pass (corner null), less the view's corner in the GUI pass.
void DrawEntries(VXObjectBase* self, VXObjectBase* other, bool broadcast, const PlateCorner* corner)
{
    const ScriptVar list = Compiled_GetMember(self, v_textList);
    if (!Compiled_CallBuiltin(b_is_array, self, other, list).Bool()) return;
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    const bool havePlayer = Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool();
    std::map<double, int> stacked;
    for (int32_t i = 0; i < list.Length(); ++i) {
        const ScriptVar entry = list[i];
        if (havePlayer) {
            Compiled_SetMember(self, v_x, Compiled_GetMember(player, v_draw_x));
            Compiled_SetMember(self, v_y, Compiled_GetMember(player, v_draw_y));
        }
        const ScriptVar check = Compiled_GetMember(entry, v_customFunc);
        if (Compiled_CallBuiltin(b_is_method, self, other, check).Bool() &&
            Compiled_CallMethod(check, RValue_AsObject(&entry.Value()), other, ScriptVar(double(i))).Bool())
            continue;
        ScriptVar over = havePlayer ? player : ScriptVar(kNoone);
        ScriptVar target = havePlayer ? Compiled_GetMember(player, v_entityId) : ScriptVar();
        const ScriptVar attr = Compiled_GetMember(entry, v_customAttr);
        if (Compiled_CallBuiltin(b_is_struct, self, other, attr).Bool()) {
            const ScriptVar id = Compiled_GetMember(attr, v_entityId);
            if (World_IsEntityId(id)) {
                over = Compiled_CallScript(dvl_Script_EntityFind, self, other, id);
                target = id;
            }
        }
        const int row = stacked[World_IsNumber(target) ? target.Real() : -1.0]++;
        if (!Compiled_CallBuiltin(b_instance_exists, self, other, over).Bool()) continue;
        const ScriptVar text =
            scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(entry, v_text)), self,
                                other);
        ScriptVar chain = Compiled_CallMethod(Compiled_GetGlobal(v_lettering), self, other, text);
        chain = Compiled_CallMember(chain, v_base_format, self, s_objTextDraw73_GUI_outline, ScriptVar(broadcast ? kObjTextDraw73Red : kObjTextDraw73White));
        // Half size of the font the layout was made for: stacked notices
        // keep rows of their own (Screen_HudFit).
        chain = Compiled_CallMember(chain, v_scale, self, ScriptVar(0.5 * Screen_HudFit(self, other)));
        chain = Compiled_CallMember(chain, v_align, self, ScriptVar(1.0), ScriptVar(0.0));
        ScriptVar x = Compiled_GetMember(over, v_draw_x), y = Compiled_GetMember(over, v_draw_y);
        if (corner) x = x - corner->cx, y = y - corner->cy;
        Compiled_CallMember(chain, v_draw, self, x,
                            y + ScriptVar(kNoticeDrop + row * kNoticeRow - (broadcast ? kBroadcastLift : 0)));
    }
}
}  // namespace

void NoticeList_Draw(VXObjectBase* self, VXObjectBase* other, bool broadcast)
{
    if (broadcast)
        Compiled_SetMember(self, v_depth, ScriptVar(Compiled_GetMember(self, v_y).Real() - 10000));
    const bool overWindow = scr_menu_HudWindowOpen(self, other);
    Compiled_SetMember(self, v_overWindow, ScriptVar(overWindow));
    if (!overWindow) DrawEntries(self, other, broadcast, nullptr);
}

void NoticeList_DrawOverWindow(VXObjectBase* self, VXObjectBase* other, bool broadcast)
{
    if (!(scrClient_Member(self, v_overWindow, "overWindow", other) == ScriptVar(true))) return;
    const PlateCorner corner = Plate_Corner(self, other);
    DrawEntries(self, other, broadcast, &corner);
}

COMPILED_FUNCTION(dvl_Object_objText_Draw_73)
{
    CompiledFrame frame(dvl_Object_objText_Draw_73_entry, self, result, argc, args);
    frame.Line(1);
    NoticeList_Draw(self, other, false);
    return frame.Return();
}
