// The asset scr_fonts, the two text styles the notice lists store with
// their entries: outlined white text at a point of the GUI.
//
// function draw_textGUI(x, y, scale, text, colour = c_white) {
//     lettering(LetteringLiteral(string(text))).base_format("GUI_outline", colour).scale(scale).draw(x, y);
// }
// function draw_textBroadcast(x, y, scale, text, halign = 1, valign = 0) {
//     lettering(LetteringLiteral(string(text))).base_format("GUI_outline", c_yellow).scale(scale)
//         .align(halign, valign).draw(x, y);
// }
#include "scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_string{"string"};
CompiledVariable v_draw_textGUI{"draw_textGUI"};
CompiledVariable v_draw_textBroadcast{"draw_textBroadcast"};
CompiledVariable v_lettering{"lettering"};
CompiledVariable v_base_format{"base_format"};
CompiledVariable v_scale{"scale"};
CompiledVariable v_align{"align"};
CompiledVariable v_draw{"draw"};
constinit CompiledString s_GUI_outline{"GUI_outline"};
constexpr double kWhite = 16777215;
// Colours keep red in the low byte, so 65535 (0x00FFFF) is full red and green with no blue.
constexpr double kYellow = 65535;

// Looks the method up on target and calls it with target as its self; the script's own self
// travels as the method's other. The method's result comes back so that the next call can chain on
// it.
template <class... A>
ScriptVar CallOn(const ScriptVar& target, const CompiledVariable& method, VXObjectBase* other, const A&... args)
{
    return Compiled_CallMethod(Compiled_GetMember(target, method), RValue_AsObject(&target.Value()), other, args...);
}

// Shared start of both text styles. Each step runs on what the previous one returned, so the
// result must be carried forward; nothing is drawn until the caller calls draw on the returned
// chain.
ScriptVar Styled(const ScriptVar& text, const ScriptVar& colour, const ScriptVar& scale, VXObjectBase* self,
                 VXObjectBase* other)
{
    // The value becomes a string first, so numbers can be passed too, and is then made literal, so
    // markup characters inside it show as text instead of being read as formatting.
    ScriptVar chain = Compiled_CallMethod(Compiled_GetGlobal(v_lettering), self, other,
                                          scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, text), self,
                                                              other));
    chain = CallOn(chain, v_base_format, self, s_GUI_outline, colour);
    return CallOn(chain, v_scale, self, scale);
}

// Only undefined takes the fallback. A zero is kept: colour 0 stays black, and a halign of 0 does
// not turn into 1.
ScriptVar Or(const RValue& v, double fallback)
{
    const ScriptVar value(v);
    return value.Kind() == VALUE_UNDEFINED ? ScriptVar(fallback) : value;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_draw_textGUI)
{
    CompiledFrame frame(dvl_Script_draw_textGUI_entry, self, result, argc, args);
    frame.Line(2);
    const ScriptVar chain = Styled(ScriptVar(frame.Arg(3)), Or(frame.Arg(4), kWhite), ScriptVar(frame.Arg(2)), self, other);
    CallOn(chain, v_draw, self, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_draw_textBroadcast)
{
    CompiledFrame frame(dvl_Script_draw_textBroadcast_entry, self, result, argc, args);
    frame.Line(5);
    ScriptVar chain = Styled(ScriptVar(frame.Arg(3)), ScriptVar(kYellow), ScriptVar(frame.Arg(2)), self, other);
    // Alignment has to be set before draw, which ends the chain. With both arguments undefined
    // this is align(1, 0).
    chain = CallOn(chain, v_align, self, Or(frame.Arg(4), 1), Or(frame.Arg(5), 0));
    CallOn(chain, v_draw, self, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_scr_fonts)
{
    CompiledFrame frame(dvl_GlobalScript_scr_fonts_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_draw_textGUI, dvl_Script_draw_textGUI);
    frame.Line(4);
    Compiled_BindFunction(self, v_draw_textBroadcast, dvl_Script_draw_textBroadcast);
    return frame.Return();
}
