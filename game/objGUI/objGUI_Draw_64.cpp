// objGUI, Draw GUI: the chat box (the latest lines, oldest first, over the
// bottom-left corner) and the open window.
//
// while (array_length(chatMessages) > CHAT_LINES) array_delete(chatMessages, 0, 1);
// var n = array_length(chatMessages);
// var filter = gpu_get_tex_filter();
// gpu_set_tex_filter(true);
// for (var i = 0; i < n; i++) {
//     var e = chatMessages[i];
//     var who = instance_exists(e.owner) ? string(e.owner.name) : "";
//     if (e[$ "shown"] == undefined || e.shownName != who || e.shownLevel != e.level || e.shownText != e.msgs) {
//         e.shownName = who; e.shownLevel = e.level; e.shownText = e.msgs;
//         var lvl = is_undefined(e.level) ? "" : " [" + string(e.level) + "]";
//         e.shown = LetteringExt(LetteringLiteral(who + lvl) + ": " + LetteringLiteral(string(e.msgs)), 0, 2,
//                                GUI_outline, 0.5);
//     }
//     e.shown.Draw(CHAT_X, display_get_gui_height() - CHAT_Y - (n - 1 - i) * CHAT_ROW, c_white);
// }
// gpu_set_tex_filter(filter);
// if (is_method(menu_state_draw)) menu_state_draw();
//
// Each line is laid out once and keeps its handle in its entry (again only
// when the speaker's name, the level or the line changes). The level's
// brackets are shown as they are, not read as markup.
#include "__LetteringSystem/Lettering.h"
#include "scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_is_array{"is_array"};
CompiledBuiltin b_is_method{"is_method"};
CompiledBuiltin b_is_undefined{"is_undefined"};
CompiledBuiltin b_array_delete{"array_delete"};
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_string{"string"};
CompiledBuiltin b_display_get_gui_height{"display_get_gui_height"};
CompiledBuiltin b_gpu_get_tex_filter{"gpu_get_tex_filter"};
CompiledBuiltin b_gpu_set_tex_filter{"gpu_set_tex_filter"};
CompiledVariable v_chatMessages{"chatMessages"};
CompiledVariable v_owner{"owner"};
CompiledVariable v_name{"name"};
CompiledVariable v_level{"level"};
CompiledVariable v_msgs{"msgs"};
CompiledVariable v_shown{"shown"};
CompiledVariable v_shownName{"shownName"};
CompiledVariable v_shownLevel{"shownLevel"};
CompiledVariable v_shownText{"shownText"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
CompiledVariable v_GUI_outline{"GUI_outline"};
CompiledVariable v_Draw{"Draw"};
constinit CompiledString s_empty{""};
constinit CompiledString s_open{" ["};
constinit CompiledString s_close{"]"};
constinit CompiledString s_colon{": "};
constexpr double kWhite = 16777215;
constexpr double kChatX = 8, kChatY = 40, kChatRow = 10;
constexpr double kLeft = 0, kBottom = 2, kScale = 0.5;

// Puts the texture filter back however the drawing ends.
class FilterRestore {
public:
    FilterRestore(VXObjectBase* self, VXObjectBase* other, const ScriptVar& filter)
        : m_self(self), m_other(other), m_filter(filter)
    {
    }
    ~FilterRestore()
    {
        try {
            Compiled_CallBuiltin(b_gpu_set_tex_filter, m_self, m_other, m_filter);
        } catch (...) {
        }
    }
    FilterRestore(const FilterRestore&) = delete;
    FilterRestore& operator=(const FilterRestore&) = delete;

private:
    VXObjectBase* m_self;
    VXObjectBase* m_other;
    ScriptVar m_filter;
};

// The entry's handle, laid out anew when what it shows has changed.
ScriptVar Shown(const ScriptVar& e, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar owner = Compiled_GetMember(e, v_owner);
    const ScriptVar who =
        Compiled_CallBuiltin(b_instance_exists, self, other, owner).Bool()
            ? Compiled_CallBuiltin(b_string, self, other, scrClient_Member(owner, v_name, "name", self, other))
            : ScriptVar(s_empty);
    const ScriptVar level = Compiled_GetMember(e, v_level);
    const ScriptVar msgs = Compiled_GetMember(e, v_msgs);
    ScriptVar shown = Compiled_GetMember(e, v_shown);
    if (shown.Kind() == VALUE_OBJECT && Compiled_GetMember(e, v_shownName) == who &&
        Compiled_GetMember(e, v_shownLevel) == level && Compiled_GetMember(e, v_shownText) == msgs)
        return shown;
    Compiled_SetMember(e, v_shownName, who);
    Compiled_SetMember(e, v_shownLevel, level);
    Compiled_SetMember(e, v_shownText, msgs);
    ScriptVar head = who;
    if (!Compiled_CallBuiltin(b_is_undefined, self, other, level).Bool())
        head = head + ScriptVar(s_open) + Compiled_CallBuiltin(b_string, self, other, level) + ScriptVar(s_close);
    const ScriptVar line = scrClient_ShownText(head, self, other) + ScriptVar(s_colon) +
                           scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, msgs), self, other);
    shown = Compiled_CallScript(dvl_Script_LetteringExt, self, other, line, ScriptVar(kLeft), ScriptVar(kBottom),
                                Compiled_GetGlobal(v_GUI_outline), ScriptVar(kScale));
    Compiled_SetMember(e, v_shown, shown);
    return shown;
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
        frame.Line(3);
        const ScriptVar filter = Compiled_CallBuiltin(b_gpu_get_tex_filter, self, other);
        frame.Line(4);
        Compiled_CallBuiltin(b_gpu_set_tex_filter, self, other, ScriptVar(true));
        FilterRestore restore(self, other, filter);
        for (int32_t i = 0; i < n; ++i) {
            frame.Line(6);
            const ScriptVar shown = Shown(history[i], self, other);
            frame.Line(14);
            Lettering_CallOn(shown, v_Draw, other, ScriptVar(kChatX), ScriptVar(bottom - (n - 1 - i) * kChatRow),
                             ScriptVar(kWhite));
        }
    }
    frame.Line(17);
    const ScriptVar window = Compiled_GetMember(self, v_menu_state_draw);
    if (Compiled_CallBuiltin(b_is_method, self, other, window).Bool()) Compiled_CallMethod(window, self, other);
    return frame.Return();
}
