// oDualInstance, Create: outside production, a copy started with two
// parameters starts a second copy beside itself ("-secondary" added), and
// the two windows stand 16 pixels apart, captioned P1 and P2.
//
// if (os_get_config() == "Prod") exit;
// window_set_fullscreen(false);
// if (parameter_count() == 3) {
//     var program = global.LAUNCHER_PROGRAM != "" ? global.LAUNCHER_PROGRAM : parameter_string(0);
//     shell_execute(program, quote(parameter_string(1)) + " " + quote(parameter_string(2)) + " -secondary");
//     window_set_position(window_get_x() - window_get_width() div 2 - 8, window_get_y());
//     window_set_caption("P1");
// }
// if (parameter_count() == 4) {
//     window_set_position(window_get_x() + window_get_width() div 2 + 8, window_get_y());
//     window_set_caption("P2");
// }
//
// quote(word) = "\"" + the word with "\\" and "\"" escaped by "\\" + "\"":
// the extension splits the parameter text back into the same words, and no
// shell reads it.
#include <cmath>

#include "script/Compiled_Api.h"
#include "session/Session_Handles.h"

namespace {
constinit CompiledString s_Prod{"Prod"};
constinit CompiledString s_oDualInstanceCreate0_empty{""};
constinit CompiledString s_blank{" "};
constinit CompiledString s_secondary{" -secondary"};
constinit CompiledString s_P1{"P1"};
constinit CompiledString s_P2{"P2"};
constinit CompiledString s_quote{"\""};
constinit CompiledString s_backslash{"\\"};
constinit CompiledString s_escapedBackslash{"\\\\"};
constinit CompiledString s_escapedQuote{"\\\""};

struct ODualInstanceCreate0Call {
    VXObjectBase* self;
    VXObjectBase* other;
    template <class... A>
    ScriptVar operator()(const CompiledBuiltin& b, const A&... args) const
    {
        return Compiled_CallBuiltin(b, self, other, args...);
    }
    ScriptVar Quoted(double n) const
    {
        ScriptVar word = (*this)(b_parameter_string, ScriptVar(n));
        word = (*this)(b_string_replace_all, word, s_backslash, s_escapedBackslash);
        word = (*this)(b_string_replace_all, word, s_quote, s_escapedQuote);
        return ScriptVar(s_quote) + word + ScriptVar(s_quote);
    }
    // The window moved sideways by half its width and 8 pixels more.
    void Shift(double side) const
    {
        const double half = std::floor((*this)(b_window_get_width).Real() / 2);
        (*this)(b_window_set_position, ScriptVar((*this)(b_window_get_x).Real() + side * (half + 8)),
                (*this)(b_window_get_y));
    }
};
}  // namespace

COMPILED_FUNCTION(dvl_Object_oDualInstance_Create_0)
{
    CompiledFrame frame(dvl_Object_oDualInstance_Create_0_entry, self, result, argc, args);
    const ODualInstanceCreate0Call call{self, other};
    frame.Line(1);
    if (call(b_os_get_config) == ScriptVar(s_Prod)) return frame.Return();
    frame.Line(2);
    call(b_window_set_fullscreen, ScriptVar(false));
    frame.Line(3);
    const double words = call(b_parameter_count).Real();
    if (words == 3) {
        frame.Line(4);
        ScriptVar program = Compiled_GetGlobal(v_LAUNCHER_PROGRAM);
        if (program.Kind() != VALUE_STRING || program == ScriptVar(s_oDualInstanceCreate0_empty))
            program = call(b_parameter_string, ScriptVar(0.0));
        frame.Line(5);
        call(b_shell_execute, program,
             call.Quoted(1) + ScriptVar(s_blank) + call.Quoted(2) + ScriptVar(s_secondary));
        frame.Line(6);
        call.Shift(-1);
        frame.Line(7);
        call(b_window_set_caption, s_P1);
    }
    frame.Line(9);
    if (words == 4) {
        frame.Line(10);
        call.Shift(1);
        frame.Line(11);
        call(b_window_set_caption, s_P2);
    }
    return frame.Return();
}
