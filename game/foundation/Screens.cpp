/*
 * Draws the account screens' captions and buttons, scales text to fit, and gathers what the input
 * fields hold into a request body. Captions, prompts and button labels all go through
 * Screen_Letter. Field values pass from Screen_FirstValue through Screen_FieldText into
 * Screen_Body, which builds the request object. The two measuring functions switch the global draw
 * font and must put it back before returning. Screen_HudFit also keeps its last measurement
 * between calls.
 */
#include "foundation/Screens.h"

#include <cmath>

#include "foundation/Foundation_Handles.h"
#include "script/Script_Static.h"

namespace {
constinit CompiledString s_screens_GUI_outline{"GUI_outline"};
constinit CompiledString s_screens_empty{""};

// target.method(args...), with the target as the call's self.
template <class... A>
ScriptVar ScreensCallOn(const ScriptVar& target, const CompiledVariable& method, VXObjectBase* other, const A&... args)
{
    // The member is looked up on the target itself; callers here pass their own instance as
    // `other`.
    return Compiled_CallMethod(Compiled_GetMember(target, method), RValue_AsObject(&target.Value()), other, args...);
}
}  // namespace

void Screen_Letter(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double scale, double halign,
                   double valign, const ScriptVar& x, const ScriptVar& y, double colour)
{
    // Only this first call runs with the caller as self. Each later step is called on the value
    // the previous step returned, so the chain variable must be replaced every time and draw must
    // come last.
    ScriptVar chain = Compiled_CallMethod(Compiled_GetGlobal(v_lettering), self, other, text);
    chain = ScreensCallOn(chain, v_base_format, self, s_screens_GUI_outline, ScriptVar(colour));
    chain = ScreensCallOn(chain, v_scale, self, ScriptVar(scale));
    chain = ScreensCallOn(chain, v_align, self, ScriptVar(halign), ScriptVar(valign));
    ScreensCallOn(chain, v_draw, self, x, y);
}

double Screen_HudFit(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar font = Compiled_GetGlobal(v_GUI_outline);
    const uint32_t kind = font.Kind();
    // The kind is tested first so that only a number or a reference reaches font_exists. This
    // early 1 is not cached, so a font that appears later is still measured.
    if ((kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_REF) ||
        !Compiled_CallBuiltin(b_font_exists, self, other, font).Bool())
        return 1;
    // Every text of the HUD and every plate asks, each frame: the font's
    // height is measured once per font.
    static double measuredFont = NAN, fit = 1;
    // NAN equals nothing, so the first call with a usable font always goes on to measure.
    if (font.Real() == measuredFont) return fit;
    // The draw font is shared by all drawing, so it is saved here and restored after measuring;
    // otherwise the caller's next text would come out in the measuring font.
    const ScriptVar saved = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, font);
    const double height = Compiled_CallBuiltin(b_string_height, self, other, ScriptVar("Ag")).Real();
    Compiled_CallBuiltin(b_draw_set_font, self, other, saved);
    measuredFont = font.Real();
    // Text is only ever shrunk: a font twice as tall as kHudLineHeight gives 0.5, a shorter one
    // gives 1.
    fit = height > kHudLineHeight ? kHudLineHeight / height : 1;
    return fit;
}

double Screen_FitScale(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double scale, double width)
{
    const ScriptVar font = Compiled_GetGlobal(v_GUI_outline);
    const uint32_t kind = font.Kind();
    // Written as !(width > 0) so that NaN is turned away along with zero and negative widths. In
    // all these cases the scale comes back unchanged.
    if (!(width > 0) || text.Kind() != VALUE_STRING ||
        (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_REF) ||
        !Compiled_CallBuiltin(b_font_exists, self, other, font).Bool())
        return scale;
    const ScriptVar saved = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, font);
    const double w = Compiled_CallBuiltin(b_string_width, self, other, text).Real();
    Compiled_CallBuiltin(b_draw_set_font, self, other, saved);
    // The width is measured at scale 1. A text 200 wide at scale 0.5 takes 100; for a width of 80
    // the result is 80 / 200 = 0.4. An empty text measures 0 and never reaches the division.
    return w * scale > width ? width / w : scale;
}

ScriptVar Screen_FirstValue(VXObjectBase* self, VXObjectBase* other, double objectIndex)
{
    const ScriptVar first = Compiled_CallBuiltin(b_instance_find, self, other, ScriptVar(objectIndex), ScriptVar(0.0));
    // instance_find gives noone when there is no such instance, so existence is checked before the
    // member is read.
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, first).Bool()) return ScriptVar();
    return Compiled_GetMember(first, v_value);
}

ScriptVar Screen_FieldText(const ScriptVar& value)
{
    return value.Kind() == VALUE_STRING ? value : ScriptVar(s_screens_empty);
}

void Screen_Bind(VXObjectBase* self, const CompiledVariable& member, CompiledFunction function)
{
    ScriptVar method;
    Method_Create(&method.Value(), function, self);
    Compiled_SetMember(self, member, method);
}

void Screen_InputTap(VXObjectBase* self, VXObjectBase* other, const CompiledString& prompt, bool password)
{
    if (!Compiled_CallMethod(Compiled_GetMember(self, v_clickedOn), self, other).Bool()) return;
    // The dialog call returns at once with a request id, which replaces any text held in `value`.
    // Until the answer is stored, Screen_FieldText reads the field as empty.
    Compiled_SetMember(self, v_value,
                       Compiled_CallBuiltin(password ? b_get_password_async : b_get_string_async, self, other, prompt,
                                            s_screens_empty));
}

void Screen_InputPrompt(VXObjectBase* self, VXObjectBase* other, const CompiledString& prompt)
{
    Screen_Letter(self, other, ScriptVar(prompt), 0.5, 0, 1, Compiled_GetMember(self, v_x),
                  Compiled_GetMember(self, v_y) - ScriptVar(14.0));
}

void Screen_ButtonCreate(VXObjectBase* self, VXObjectBase* other, CompiledFunction onClick, const CompiledString& label)
{
    // The parent's Create runs first, so the action and label set below replace whatever it put in
    // those members.
    Compiled_CallBuiltin(b_event_inherited, self, other);
    Screen_Bind(self, v_onClick, onClick);
    Compiled_SetMember(self, v_text, label);
}

void Screen_ButtonDraw(VXObjectBase* self, VXObjectBase* other, double scale)
{
    Compiled_CallBuiltin(b_draw_self, self, other);
    // The layout's labels were made for a smaller font than the game's: one
    // that would run past its button is drawn smaller, at the same place.
    const ScriptVar text = Compiled_GetMember(self, v_text);
    // A button 64 wide leaves 60 for its label: a label 150 wide at scale 0.5 would take 75, so it
    // is drawn at 60 / 150 = 0.4.
    const double fitted = Screen_FitScale(self, other, text, scale,
                                          Compiled_GetMember(self, v_sprite_width).Real() - kButtonLabelMargin);
    Screen_Letter(self, other, text, fitted, 1, 1, Compiled_GetMember(self, v_x),
                  Compiled_GetMember(self, v_y) - ScriptVar(1.0));
}

ScriptVar Screen_Body(const CompiledClass& cls, VXObjectBase* self, VXObjectBase* other,
                      std::initializer_list<double> fields)
{
    // Room for four fields, so callers must list no more than that. argv points into this array,
    // which therefore has to live until the constructor call returns.
    ScriptVar values[4];
    RValue* argv[5] = {};
    int n = 0;
    for (double field : fields) {
        // A missing instance or a pending dialog still fills its place with empty text, so later
        // fields keep their argument positions.
        values[n] = Screen_FieldText(Screen_FirstValue(self, other, field));
        argv[n] = &values[n].Value();
        ++n;
    }
    return Compiled_NewArgs(cls, n, argv);
}

void Screen_SetMembers(VXObjectBase* self, const CompiledFrame& frame,
                       std::initializer_list<const CompiledVariable*> members)
{
    int i = 0;
    // Matching is by position alone: reordering the list stores the arguments under the wrong
    // members.
    for (const CompiledVariable* member : members) Compiled_SetMember(self, *member, ScriptVar(frame.Arg(i++)));
}
