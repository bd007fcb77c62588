// The asset menu_party_reply: the party invitation window, opened by the
// server's invitation with the HUD's window pair.
//
// function menu_party_reply() {}
// function menu_party_reply_draw() {
//     var cx = display_get_gui_width() / 2, cy = display_get_gui_height() / 2;
//     draw_textGUI(cx, cy - 20, 0.5, "Party Invitation");
//     draw_textGUI(cx - 30, cy + 10, 0.5, "Accept");
//     draw_textGUI(cx + 30, cy + 10, 0.5, "Deny");
// }
#include "script/Compiled_Api.h"

RValue& dvl_Script_draw_textGUI(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {
CompiledBuiltin b_display_get_gui_width{"display_get_gui_width"};
CompiledBuiltin b_display_get_gui_height{"display_get_gui_height"};
CompiledVariable v_menu_party_reply{"menu_party_reply"};
CompiledVariable v_menu_party_reply_draw{"menu_party_reply_draw"};
constinit CompiledString s_title{"Party Invitation"};
constinit CompiledString s_accept{"Accept"};
constinit CompiledString s_deny{"Deny"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_party_reply)
{
    CompiledFrame frame(dvl_Script_menu_party_reply_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_party_reply_draw)
{
    CompiledFrame frame(dvl_Script_menu_party_reply_draw_entry, self, result, argc, args);
    frame.Line(3);
    const double cx = Compiled_CallBuiltin(b_display_get_gui_width, self, other).Real() / 2;
    const double cy = Compiled_CallBuiltin(b_display_get_gui_height, self, other).Real() / 2;
    const ScriptVar scale(0.5);
    frame.Line(4);
    Compiled_CallScript(dvl_Script_draw_textGUI, self, other, ScriptVar(cx), ScriptVar(cy - 20), scale, s_title);
    frame.Line(5);
    Compiled_CallScript(dvl_Script_draw_textGUI, self, other, ScriptVar(cx - 30), ScriptVar(cy + 10), scale, s_accept);
    frame.Line(6);
    Compiled_CallScript(dvl_Script_draw_textGUI, self, other, ScriptVar(cx + 30), ScriptVar(cy + 10), scale, s_deny);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_menu_party_reply)
{
    CompiledFrame frame(dvl_GlobalScript_menu_party_reply_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_menu_party_reply, dvl_Script_menu_party_reply);
    frame.Line(2);
    Compiled_BindFunction(self, v_menu_party_reply_draw, dvl_Script_menu_party_reply_draw);
    return frame.Return();
}
