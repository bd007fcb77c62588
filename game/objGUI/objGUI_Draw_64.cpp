// objGUI, Draw GUI: the chat box (the latest lines, oldest first, over the
// bottom-left corner) and the open window.
//
// while (array_length(chatMessages) > CHAT_LINES) array_delete(chatMessages, 0, 1);
// var n = array_length(chatMessages);
// for (var i = 0; i < n; i++) {
//     var e = chatMessages[i];
//     var who = instance_exists(e.owner) ? LetteringLiteral(string(e.owner.name)) : "";
//     var lvl = is_undefined(e.level) ? "" : " [" + string(e.level) + "]";
//     lettering(who + lvl + ": " + LetteringLiteral(e.msgs)).base_format("GUI_outline", c_white).scale(0.5)
//         .align(0, 2).draw(CHAT_X, display_get_gui_height() - CHAT_Y - (n - 1 - i) * CHAT_ROW);
// }
// if (is_method(menu_state_draw)) menu_state_draw();
#include "scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_is_array{"is_array"};
CompiledBuiltin b_is_method{"is_method"};
CompiledBuiltin b_is_undefined{"is_undefined"};
CompiledBuiltin b_array_delete{"array_delete"};
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_string{"string"};
CompiledBuiltin b_display_get_gui_height{"display_get_gui_height"};
CompiledVariable v_chatMessages{"chatMessages"};
CompiledVariable v_owner{"owner"};
CompiledVariable v_name{"name"};
CompiledVariable v_level{"level"};
CompiledVariable v_msgs{"msgs"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
CompiledVariable v_lettering{"lettering"};
CompiledVariable v_base_format{"base_format"};
CompiledVariable v_scale{"scale"};
CompiledVariable v_align{"align"};
CompiledVariable v_draw{"draw"};
constinit CompiledString s_empty{""};
constinit CompiledString s_open{" ["};
constinit CompiledString s_close{"]"};
constinit CompiledString s_colon{": "};
constinit CompiledString s_GUI_outline{"GUI_outline"};
constexpr double kWhite = 16777215;
constexpr double kChatX = 8, kChatY = 40, kChatRow = 10;

template <class... A>
ScriptVar CallOn(const ScriptVar& target, const CompiledVariable& method, VXObjectBase* other, const A&... args)
{
    return Compiled_CallMethod(Compiled_GetMember(target, method), RValue_AsObject(&target.Value()), other, args...);
}
}  // namespace

COMPILED_FUNCTION(dvl_Object_objGUI_Draw_64)
{
    CompiledFrame frame(dvl_Object_objGUI_Draw_64_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar history = Compiled_GetMember(self, v_chatMessages);
    if (Compiled_CallBuiltin(b_is_array, self, other, history).Bool()) {
        const int32_t extra = history.Length() - int32_t(kChatHistoryLines);
        if (extra > 0)
            Compiled_CallBuiltin(b_array_delete, self, other, history, ScriptVar(0.0), ScriptVar(double(extra)));
        frame.Line(2);
        const int32_t n = history.Length();
        const double bottom = Compiled_CallBuiltin(b_display_get_gui_height, self, other).Real() - kChatY;
        for (int32_t i = 0; i < n; ++i) {
            frame.Line(4);
            const ScriptVar e = history[i];
            const ScriptVar owner = Compiled_GetMember(e, v_owner);
            ScriptVar line = Compiled_CallBuiltin(b_instance_exists, self, other, owner).Bool()
                                 ? scrClient_ShownText(
                                       Compiled_CallBuiltin(b_string, self, other, scrClient_Member(owner, v_name, "name", self, other)),
                                       self, other)
                                 : ScriptVar(s_empty);
            const ScriptVar level = Compiled_GetMember(e, v_level);
            if (!Compiled_CallBuiltin(b_is_undefined, self, other, level).Bool())
                line = line + ScriptVar(s_open) + Compiled_CallBuiltin(b_string, self, other, level) + ScriptVar(s_close);
            line = line + ScriptVar(s_colon) +
                   scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(e, v_msgs)), self,
                                       other);
            ScriptVar chain = Compiled_CallMethod(Compiled_GetGlobal(v_lettering), self, other, line);
            chain = CallOn(chain, v_base_format, self, s_GUI_outline, ScriptVar(kWhite));
            chain = CallOn(chain, v_scale, self, ScriptVar(0.5));
            chain = CallOn(chain, v_align, self, ScriptVar(0.0), ScriptVar(2.0));
            CallOn(chain, v_draw, self, ScriptVar(kChatX), ScriptVar(bottom - (n - 1 - i) * kChatRow));
        }
    }
    frame.Line(12);
    const ScriptVar window = Compiled_GetMember(self, v_menu_state_draw);
    if (Compiled_CallBuiltin(b_is_method, self, other, window).Bool()) Compiled_CallMethod(window, self, other);
    return frame.Return();
}
