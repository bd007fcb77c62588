// btnParty, Room Start and drawing: the button stands at (470, 25) of the
// GUI; nothing of it is drawn in the room, and in the GUI pass only while
// the local player is in a party, labelled "Disband" for the leader and
// "Leave" for the other members.
//
// Room Start:  x = 470; y = 25;
// Draw:        (nothing)
// Draw (64):
// if (instance_exists(global.playerIns) && global.playerIns.partyId != pointer_null) {
//     draw_self();
//     draw_set_halign(fa_center);
//     draw_set_valign(fa_middle);
//     text = global.playerIns.partyId == global.playerIns.entityId ? "Disband" : "Leave";
//     lettering(text).base_format("GUI_outline", c_white).scale(0.6).align(1, 1)
//         .draw(x + sprite_width / 2, y + sprite_height / 2);
// }
#include "hud/btnParty/btnParty.h"

#include "foundation/Screens.h"
#include "hud/Hud_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_disband{"Disband"};
constinit CompiledString s_leave{"Leave"};
constexpr double kX = 470, kY = 25;
}  // namespace

ScriptVar btnParty_Party(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return ScriptVar();
    const ScriptVar party = scrClient_Member(player, v_partyId, "partyId", self, other);
    if (party.Kind() == VALUE_UNDEFINED || party == Compiled_GetGlobal(v_pointer_null)) return ScriptVar();
    return party;
}

COMPILED_FUNCTION(dvl_Object_btnParty_Other_4)
{
    CompiledFrame frame(dvl_Object_btnParty_Other_4_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_x, ScriptVar(kX));
    Compiled_SetMember(self, v_y, ScriptVar(kY));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnParty_Draw_0)
{
    CompiledFrame frame(dvl_Object_btnParty_Draw_0_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnParty_Draw_64)
{
    CompiledFrame frame(dvl_Object_btnParty_Draw_64_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar party = btnParty_Party(self, other);
    if (party.Kind() == VALUE_UNDEFINED) return frame.Return();
    frame.Line(2);
    Compiled_CallBuiltin(b_draw_self, self, other);
    frame.Line(3);
    Compiled_CallBuiltin(b_draw_set_halign, self, other, ScriptVar(1.0));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, ScriptVar(1.0));
    frame.Line(5);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    Compiled_SetMember(self, v_text, party == Compiled_GetMember(player, v_entityId) ? ScriptVar(s_disband)
                                                                                       : ScriptVar(s_leave));
    frame.Line(6);
    Screen_Letter(self, other, Compiled_GetMember(self, v_text), 0.6, 1, 1,
                  Compiled_GetMember(self, v_x) + Compiled_GetMember(self, v_sprite_width) / ScriptVar(2.0),
                  Compiled_GetMember(self, v_y) + Compiled_GetMember(self, v_sprite_height) / ScriptVar(2.0));
    return frame.Return();
}
