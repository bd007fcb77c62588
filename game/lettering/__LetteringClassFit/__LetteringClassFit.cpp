// __LetteringClassFit: the plain text element fitted to a box: wrapped at
// the box's width and, when it still does not fit, drawn at the largest
// tried scale (not above its font scale) at which it fits. Lines break by
// words (the engine's wrapping) or, with the library's per-character
// switch on when the element is made, between any two characters (its own
// breaker, whose lines are stretches).
//
// function __LetteringClassFit(_key, _string, _hAlign, _vAlign, _font, _fontScale, _maxWidth, _maxHeight)
//     : __LetteringClassBase() constructor {
//     static _system = __LetteringSystem();
//     static GetWidth = function() {
//         if (__width == undefined) {
//             var _oldFont = draw_get_font(); draw_set_font(__font);
//             __width = __scale * (__wrapped ? string_width_ext(__string, -1, __wrapWidth) : string_width(__string));
//             draw_set_font(_oldFont);
//         }
//         return __width;
//     }
//     static GetHeight = <likewise with string_height_ext and string_height>;
//     static __Draw, __DrawScale, __DrawVertexBuffer, __DrawVertexBufferSDF = <the plain element's>;
//     static __DrawWrap = <as __Draw with draw_text_ext(_x, _y, __string, -1, __wrapWidth)>;
//     static __DrawFit = <as __Draw with draw_text_ext_transformed(_x, _y, __string, -1, __wrapWidth,
//                                                                  __scale, __scale, 0)>;
//     static __DrawStretches = function(_x, _y, _colour = c_white, _alpha = 1, _effects = undefined) {
//         draw_set_font(__font); draw_set_colour(_colour); draw_set_alpha(_alpha);
//         draw_set_halign(fa_left); draw_set_valign(fa_top);
//         for (each stretch) draw_text_transformed(_x + __scale * _s.__x, _y + __scale * _s.__y, _s.__string,
//                                                  __scale, __scale, 0);
//         LetteringResetDrawState();
//     }
//     __wrapper = undefined; __lastDraw = current_time;
//     __key = _key; __string = _string; __hAlign = _hAlign; __vAlign = _vAlign; __font = _font;
//     __wrapWidth = undefined;
//     var _info = LetteringCacheFontInfo(_font);
//     __fontIsDynamic = _info.__isDynamic; __fontSDFSpread = _info.sdfSpread;
//     Draw = __Draw; __wrapped = true; __width = undefined; __height = undefined;
//     var _wrapSetting = function() {
//         if (_fontScale == 1) { __scale = 1; __wrapWidth = _maxWidth; Draw = __DrawWrap; }
//         else { __scale = _fontScale; __wrapWidth = _maxWidth / _fontScale; Draw = __DrawFit; }
//     }
//     if (is_infinity(_maxWidth)) {
//         __wrapped = false; __scale = _fontScale; if (_fontScale != 1) Draw = __DrawScale;
//     } else if (is_infinity(_maxHeight)) _wrapSetting();
//     else {
//         var _oldFont = draw_get_font(); draw_set_font(__font);
//         if (_system.__perCharacterWrap) {
//             if (_fontScale * string_height(_string) > _maxHeight || _fontScale * string_width(_string) > _maxWidth)
//                 <the per-character search>;
//             else _wrapSetting();
//         } else {
//             if (_fontScale * string_height_ext(_string, -1, _maxWidth / _fontScale - 1) > _maxHeight
//                 || _fontScale * string_width(_string) > _maxWidth) <the word search>;
//             else _wrapSetting();
//         }
//         draw_set_font(_oldFont);
//     }
//     __vertexBuffer = undefined; __fontTexture = _info.__forcedTexturePointer;
//     __vertexBaker = undefined;   // made at the first bake (__MakeBaker)
// }
// static __MakeBaker = function() {
//     return (__stretchesArray != undefined)
//         ? new __LetteringClassBakerFitPerChar(__stretchesArray, __font, __hAlign)
//         : new __LetteringClassBakerFit(__string, __font, __hAlign, __vAlign, __wrapWidth);
// }
//
// The word search: six passes from lo = 0, hi = F at s = lerp(lo, hi,
// 0.51), each fitting when string_height_ext and then string_width_ext at
// the wrap width W / s - 1 stay within the box at s; the scale is the last
// that fitted (0 when none did: nothing visible).
//
// The per-character search: passes at F, then at lerp(lo, hi, 0.51) from
// lo = 0.1, hi = F, counting lines (a character that passes the line's end
// opens the next line, a space there ends its line and belongs to none, a
// space that opens a line advances the pen without being part of the
// line's text); a pass that fits at F ends the search at once. The last
// pass lays the stretches out at the largest scale that fitted, or at 0.1.
// Each distinct character is measured once. Sizes are in unscaled pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {

bool ClassFitUndefined(const RValue& v) { return v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_UNSET; }

double Lerp(double a, double b, double t) { return a + t * (b - a); }

double Measure(const CompiledBuiltin& b, VXObjectBase* self, VXObjectBase* other, const ScriptVar& text)
{
    return Compiled_CallBuiltin(b, self, other, text).Real();
}
double MeasureExt(const CompiledBuiltin& b, VXObjectBase* self, VXObjectBase* other, const ScriptVar& text,
                  double wrap)
{
    return Compiled_CallBuiltin(b, self, other, text, ScriptVar(-1.0), ScriptVar(wrap)).Real();
}

ScriptVar FitMeasure(VXObjectBase* self, VXObjectBase* other, bool width)
{
    const CompiledVariable& member = width ? v___width : v___height;
    ScriptVar value = Compiled_GetMember(self, member);
    if (!ClassFitUndefined(value.Value())) return value;
    const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, Compiled_GetMember(self, v___font));
    const ScriptVar text = Compiled_GetMember(self, v___string);
    const ScriptVar measured =
        Compiled_GetMember(self, v___wrapped).Bool()
            ? Compiled_CallBuiltin(width ? b_string_width_ext : b_string_height_ext, self, other, text,
                                   ScriptVar(-1.0), Compiled_GetMember(self, v___wrapWidth))
            : Compiled_CallBuiltin(width ? b_string_width : b_string_height, self, other, text);
    value = Compiled_GetMember(self, v___scale) * measured;
    Compiled_SetMember(self, member, value);
    Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    return value;
}

// The wrap setting: wrapped at the box width at the font scale. The width
// is kept as given (at scale 1) or divided as the runtime divides.
void WrapSetting(VXObjectBase* self, const ScriptVar& fontScale, const ScriptVar& maxWidth)
{
    if (fontScale == ScriptVar(1.0)) {
        Compiled_SetMember(self, v___scale, ScriptVar(1.0));
        Compiled_SetMember(self, v___wrapWidth, maxWidth);
        Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawWrap));
    } else {
        Compiled_SetMember(self, v___scale, fontScale);
        Compiled_SetMember(self, v___wrapWidth, maxWidth / fontScale);
        Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawFit));
    }
}

// A box size as a real, once the runtime has divided it by the search's
// first scale: what it cannot divide raises the runtime's error there.
// The searches' "greater than", as the script compares numbers: within the
// runtime's epsilon a size equals its limit and fits.
bool FitOver(double a, double b) { return ScriptVar(a) > ScriptVar(b); }

double Divisible(const ScriptVar& size, double scale)
{
    (void)(size / ScriptVar(scale));
    return size.Real();
}

void WordSearch(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double f, double maxWidth,
                double maxHeight)
{
    double lo = 0, hi = f;
    double w = INFINITY, h = 0, wl = 0, hl = 0;
    for (int pass = 0; pass < 6; ++pass) {
        const double s = Lerp(lo, hi, 0.51);
        wl = maxWidth / s;
        hl = maxHeight / s;
        w = INFINITY;
        h = MeasureExt(b_string_height_ext, self, other, text, wl - 1);
        if (FitOver(h, hl)) {
            hi = s;
            continue;
        }
        w = MeasureExt(b_string_width_ext, self, other, text, wl - 1);
        if (FitOver(w, wl)) hi = s;
        else lo = s;
    }
    const double wrap = maxWidth / lo;
    Compiled_SetMember(self, v___scale, ScriptVar(lo));
    Compiled_SetMember(self, v___wrapWidth, ScriptVar(wrap));
    const double width = FitOver(w, wl) ? MeasureExt(b_string_width_ext, self, other, text, wrap - 1) : w;
    const double height = FitOver(h, hl) ? MeasureExt(b_string_height_ext, self, other, text, wrap - 1) : h;
    // 0 times an infinite size (no scale fitted) is no size.
    Compiled_SetMember(self, v___width, ScriptVar(lo == 0 ? 0.0 : lo * width));
    Compiled_SetMember(self, v___height, ScriptVar(lo == 0 ? 0.0 : lo * height));
    Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawFit));
}

void PerCharacterSearch(VXObjectBase* self, VXObjectBase* other, const std::string& text, const ScriptVar& font,
                        double f, double maxWidth, double maxHeight)
{
    const std::vector<std::string_view> chars = Lettering_Characters(text);
    const size_t n = chars.size();
    // Byte offsets of the characters, for the lines' texts.
    std::vector<size_t> offsets(n + 1, text.size());
    for (size_t i = 0; i < n; ++i) offsets[i] = size_t(chars[i].data() - text.data());
    // Widths by character: a character's width does not change within the
    // search, so each distinct one is measured once.
    double asciiWidths[128];
    std::fill(std::begin(asciiWidths), std::end(asciiWidths), -1.0);
    std::unordered_map<std::string_view, double> otherWidths;
    const auto widthOf = [&](std::string_view c) {
        double* slot = c.size() == 1 && static_cast<unsigned char>(c[0]) < 128
                           ? &asciiWidths[static_cast<unsigned char>(c[0])]
                           : &otherWidths.try_emplace(c, -1.0).first->second;
        if (*slot < 0) *slot = Measure(b_string_width, self, other, ScriptVar(std::string(c).c_str()));
        return *slot;
    };
    // Each character's width, or a line break or a space, found once for
    // all the passes.
    constexpr double kBreak = -1, kSpace = -2;
    std::vector<double> widths(n);
    for (size_t i = 0; i < n; ++i) widths[i] = chars[i] == "\n" ? kBreak : chars[i] == " " ? kSpace : widthOf(chars[i]);
    const double sw = Compiled_CallScript(dvl_Script___LetteringGetSpaceWidth, self, other, font).Real();
    const double lh = Compiled_CallScript(dvl_Script___LetteringGetSpaceHeight, self, other, font).Real();
    ScriptVar stretches = ScriptVar::NewArray();
    Compiled_SetMember(self, v___stretchesArray, stretches);
    double s = f, hi = f, lo = 0.1, widest = 0;
    double y = 0;
    for (int k = 0;; ++k) {
        const bool final = k == 5;
        const double wl = maxWidth / s, hl = maxHeight / s;
        double x = 0, trail = 0;
        size_t start = 0;
        y = 0;
        const auto close = [&](size_t j) {
            widest = std::fmax(widest, x);
            ScriptVar stretch = Compiled_NewStruct();
            Compiled_SetMember(stretch, v___width, ScriptVar(x - trail));
            Compiled_SetMember(stretch, v___x, ScriptVar(0.0));
            Compiled_SetMember(stretch, v___y, ScriptVar(y));
            const std::string line = j > start ? text.substr(offsets[start], offsets[j] - offsets[start]) : "";
            Compiled_SetMember(stretch, v___string, ScriptVar(line.c_str()));
            Compiled_CallBuiltin(b_array_push, self, other, stretches, stretch);
        };
        for (size_t i = 0; i < n; ++i) {
            const double cw = widths[i];
            if (cw == kBreak) {
                if (final) {
                    close(i);
                    start = i + 1;
                }
                x = 0;
                y += lh;
                trail = 0;
            } else if (cw == kSpace && FitOver(x + sw, wl)) {
                if (final) {
                    if (start == i) ++start;
                    close(i);
                    start = i + 1;
                }
                x = 0;
                y += lh;
                trail = 0;
            } else if (cw == kSpace) {
                if (final && start == i) ++start;
                x += sw;
                trail += sw;
            } else {
                if (FitOver(x + cw, wl)) {
                    if (final) {
                        close(i);
                        start = i;
                    }
                    x = cw;
                    y += lh;
                } else {
                    x += cw;
                }
                trail = 0;
            }
        }
        if (final) {
            if (start < n) {
                close(n);
                y += lh;
            }
            break;
        }
        if (FitOver(y + lh, hl)) {
            hi = s;
        } else {
            lo = s;
            if (k == 0) k = 4;
        }
        s = k >= 4 ? lo : Lerp(lo, hi, 0.51);
    }
    Compiled_SetMember(self, v___scale, ScriptVar(lo));
    Compiled_SetMember(self, v___width, ScriptVar(widest));
    Compiled_SetMember(self, v___height, ScriptVar(y));
    Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawStretches));
    const ScriptVar hAlign = Compiled_GetMember(self, v___hAlign);
    const ScriptVar vAlign = Compiled_GetMember(self, v___vAlign);
    const double dy = vAlign == ScriptVar(1.0) ? y / 2 : vAlign == ScriptVar(2.0) ? y : 0;
    for (int32_t i = 0; i < stretches.Length(); ++i) {
        const ScriptVar stretch = stretches[i];
        const double width = Compiled_GetMember(stretch, v___width).Real();
        if (hAlign == ScriptVar(1.0)) Compiled_SetMember(stretch, v___x, ScriptVar(-width / 2));
        else if (hAlign == ScriptVar(2.0)) Compiled_SetMember(stretch, v___x, ScriptVar(-width));
        if (dy != 0) Compiled_SetMember(stretch, v___y, ScriptVar(Compiled_GetMember(stretch, v___y).Real() - dy));
    }
}
}  // namespace

COMPILED_FUNCTION(dvl_Script___LetteringClassFit_GetWidth)
{
    CompiledFrame frame(dvl_Script___LetteringClassFit_GetWidth_entry, self, result, argc, args);
    frame.Line(12);
    return frame.Return(FitMeasure(self, other, true));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassFit_GetHeight)
{
    CompiledFrame frame(dvl_Script___LetteringClassFit_GetHeight_entry, self, result, argc, args);
    frame.Line(19);
    return frame.Return(FitMeasure(self, other, false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassFit___DrawWrap)
{
    CompiledFrame frame(dvl_Script___LetteringClassFit___DrawWrap_entry, self, result, argc, args);
    frame.Line(21);
    const ScriptVar wrap = Compiled_GetMember(self, v___wrapWidth);
    Lettering_DrawPlain(self, other, frame.Arg(0), frame.Arg(1), frame.Arg(2), frame.Arg(3), false, &wrap);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script___LetteringClassFit___DrawFit)
{
    CompiledFrame frame(dvl_Script___LetteringClassFit___DrawFit_entry, self, result, argc, args);
    frame.Line(22);
    const ScriptVar wrap = Compiled_GetMember(self, v___wrapWidth);
    Lettering_DrawPlain(self, other, frame.Arg(0), frame.Arg(1), frame.Arg(2), frame.Arg(3), true, &wrap);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script___LetteringClassFit___DrawStretches)
{
    CompiledFrame frame(dvl_Script___LetteringClassFit___DrawStretches_entry, self, result, argc, args);
    frame.Line(25);
    Compiled_CallBuiltin(b_draw_set_font, self, other, Compiled_GetMember(self, v___font));
    Compiled_CallBuiltin(b_draw_set_colour, self, other,
                         ClassFitUndefined(frame.Arg(2)) ? ScriptVar(16777215.0) : ScriptVar(frame.Arg(2)));
    Compiled_CallBuiltin(b_draw_set_alpha, self, other, ClassFitUndefined(frame.Arg(3)) ? ScriptVar(1.0) : ScriptVar(frame.Arg(3)));
    Compiled_CallBuiltin(b_draw_set_halign, self, other, ScriptVar(0.0));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, ScriptVar(0.0));
    frame.Line(27);
    const ScriptVar scale = Compiled_GetMember(self, v___scale);
    const double s = scale.Real();
    const double x = ScriptVar(frame.Arg(0)).Real(), y = ScriptVar(frame.Arg(1)).Real();
    const ScriptVar stretches = Compiled_GetMember(self, v___stretchesArray);
    for (int32_t i = 0; i < stretches.Length(); ++i) {
        const ScriptVar stretch = stretches[i];
        Compiled_CallBuiltin(b_draw_text_transformed, self, other,
                             ScriptVar(x + s * Compiled_GetMember(stretch, v___x).Real()),
                             ScriptVar(y + s * Compiled_GetMember(stretch, v___y).Real()),
                             Compiled_GetMember(stretch, v___string), scale, scale, ScriptVar(0.0));
    }
    frame.Line(29);
    Compiled_CallScript(dvl_Script_LetteringResetDrawState, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script___LetteringClassFit___MakeBaker)
{
    CompiledFrame frame(dvl_Script___LetteringClassFit___MakeBaker_entry, self, result, argc, args);
    frame.Line(60);
    const ScriptVar stretches = Compiled_GetMember(self, v___stretchesArray);
    const ScriptVar font = Compiled_GetMember(self, v___font);
    const ScriptVar hAlign = Compiled_GetMember(self, v___hAlign);
    if (!ClassFitUndefined(stretches.Value())) {
        return frame.Return(Compiled_New(k_LetteringClassBakerFitPerChar, stretches, font, hAlign));
    }
    return frame.Return(Compiled_New(k_LetteringClassBakerFit, Compiled_GetMember(self, v___string), font, hAlign,
                                     Compiled_GetMember(self, v___vAlign), Compiled_GetMember(self, v___wrapWidth)));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassFit)
{
    CompiledFrame frame(dvl_Script___LetteringClassFit_entry, self, result, argc, args);
    frame.Line(30);
    Compiled_SetMember(self, v___wrapper, ScriptVar());
    Compiled_SetMember(self, v___lastDraw, Compiled_GetGlobal(v_current_time));
    frame.Line(31);
    Compiled_SetMember(self, v___key, ScriptVar(frame.Arg(0)));
    const ScriptVar text(frame.Arg(1));
    Compiled_SetMember(self, v___string, text);
    Compiled_SetMember(self, v___hAlign, ScriptVar(frame.Arg(2)));
    Compiled_SetMember(self, v___vAlign, ScriptVar(frame.Arg(3)));
    const ScriptVar font(frame.Arg(4));
    Compiled_SetMember(self, v___font, font);
    Compiled_SetMember(self, v___wrapWidth, ScriptVar());
    frame.Line(33);
    const ScriptVar info = Compiled_CallScript(dvl_Script_LetteringCacheFontInfo, self, other, font);
    const bool known = info.Kind() == VALUE_OBJECT;
    Compiled_SetMember(self, v___fontIsDynamic, known ? Compiled_GetMember(info, v___isDynamic) : ScriptVar(false));
    Compiled_SetMember(self, v___fontSDFSpread, known ? Compiled_GetMember(info, v_sdfSpread) : ScriptVar(0.0));
    frame.Line(35);
    Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___Draw));
    Compiled_SetMember(self, v___wrapped, ScriptVar(true));
    Compiled_SetMember(self, v___width, ScriptVar());
    Compiled_SetMember(self, v___height, ScriptVar());
    const ScriptVar fontScale(frame.Arg(5));
    const double f = fontScale.Real();
    const ScriptVar maxWidthArg(frame.Arg(6));
    const ScriptVar maxHeightArg(frame.Arg(7));
    frame.Line(40);
    // An unbounded width never looks at the height, and the wrap setting
    // keeps the width as given: whatever they hold goes on as the layout
    // uses it. Only the fitting branches compute with both.
    if (Lettering_SizeUnbounded(maxWidthArg)) {
        Compiled_SetMember(self, v___wrapped, ScriptVar(false));
        Compiled_SetMember(self, v___scale, fontScale);
        if (!(fontScale == ScriptVar(1.0))) Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawScale));
    } else if (Lettering_SizeUnbounded(maxHeightArg)) {
        WrapSetting(self, fontScale, maxWidthArg);
    } else {
        frame.Line(44);
        const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
        Compiled_CallBuiltin(b_draw_set_font, self, other, font);
        const ScriptVar system = Compiled_GetMember(self, v__system);
        // The first tests compare and divide the sizes as the runtime does,
        // so that a size it cannot order or divide raises the runtime's
        // own error; the searches divide them by their scales first.
        if (Compiled_GetMember(system, v___perCharacterWrap).Bool()) {
            frame.Line(46);
            if (ScriptVar(f * Measure(b_string_height, self, other, text)) > maxHeightArg ||
                ScriptVar(f * Measure(b_string_width, self, other, text)) > maxWidthArg) {
                frame.Line(47);
                const double maxWidth = Divisible(maxWidthArg, f), maxHeight = Divisible(maxHeightArg, f);
                PerCharacterSearch(self, other, Lettering_Text(text, self, other), font, f, maxWidth, maxHeight);
            } else {
                WrapSetting(self, fontScale, maxWidthArg);
            }
        } else {
            frame.Line(51);
            const ScriptVar wrapAt = maxWidthArg / fontScale - ScriptVar(1.0);
            if (ScriptVar(f * MeasureExt(b_string_height_ext, self, other, text, wrapAt.Real())) > maxHeightArg ||
                ScriptVar(f * Measure(b_string_width, self, other, text)) > maxWidthArg) {
                const double s = Lerp(0, f, 0.51);
                const double maxWidth = Divisible(maxWidthArg, s), maxHeight = Divisible(maxHeightArg, s);
                WordSearch(self, other, text, f, maxWidth, maxHeight);
            } else {
                WrapSetting(self, fontScale, maxWidthArg);
            }
        }
        Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    }
    frame.Line(57);
    Compiled_SetMember(self, v___vertexBuffer, ScriptVar());
    Compiled_SetMember(self, v___fontTexture, known ? Compiled_GetMember(info, v___forcedTexturePointer) : ScriptVar());
    Compiled_SetMember(self, v___vertexBaker, ScriptVar());
    return frame.Return();
}

namespace {
void ClassFitMakeStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v__system, Lettering_System(statics, statics));
    Lettering_PlainStatics(statics);
    Compiled_SetMember(statics, v_GetWidth, Compiled_MethodValue(dvl_Script___LetteringClassFit_GetWidth));
    Compiled_SetMember(statics, v_GetHeight, Compiled_MethodValue(dvl_Script___LetteringClassFit_GetHeight));
    Compiled_SetMember(statics, v___DrawWrap, Compiled_MethodValue(dvl_Script___LetteringClassFit___DrawWrap));
    Compiled_SetMember(statics, v___DrawFit, Compiled_MethodValue(dvl_Script___LetteringClassFit___DrawFit));
    Compiled_SetMember(statics, v___DrawStretches,
                       Compiled_MethodValue(dvl_Script___LetteringClassFit___DrawStretches));
    Compiled_SetMember(statics, v___MakeBaker, Compiled_MethodValue(dvl_Script___LetteringClassFit___MakeBaker));
}
}  // namespace

const CompiledClass k_LetteringClassFit{dvl_Script___LetteringClassFit_entry, &k_LetteringClassBase, ClassFitMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassFit, v___LetteringClassFit, dvl_Script___LetteringClassFit)
