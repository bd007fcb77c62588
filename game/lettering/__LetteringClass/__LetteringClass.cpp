// __LetteringClass: the plain text element (no markup): drawn directly
// by the engine in its font, aligned by the engine, at its scale.
//
// function __LetteringClass(_key, _string, _hAlign, _vAlign, _font, _fontScale) : __LetteringClassBase() constructor {
//     static _system = __LetteringSystem();
//     static GetWidth = function() { ... }   // measured once
//     static GetHeight = function() { ... }
//     static __Draw = function(_x, _y, _colour = c_white, _alpha = 1, _effects = undefined) {
//         draw_set_font(__font); draw_set_colour(_colour); draw_set_alpha(_alpha);
//         draw_set_halign(__hAlign); draw_set_valign(__vAlign);
//         draw_text(_x, _y, __string);
//         LetteringResetDrawState();
//     }
//     static __DrawScale = function(...) { ... draw_text_transformed(_x, _y, __string, __scale, __scale, 0) ... }
//     __wrapper = undefined;
//     __lastDraw = current_time;
//     __key = _key; __string = _string; __hAlign = _hAlign; __vAlign = _vAlign; __font = _font; __scale = _fontScale;
//     var _info = LetteringCacheFontInfo(_font);
//     __fontIsDynamic = _info.__isDynamic; __fontSDFSpread = _info.sdfSpread;
//     Draw = (__scale == 1) ? __Draw : __DrawScale;
//     __vertexBuffer = undefined; __fontTexture = _info.__forcedTexturePointer;
//     __width = undefined; __height = undefined;
//     var _oldFont = draw_get_font(); draw_set_font(__font);
//     switch (__vAlign) {
//         case 0: __yOffset = 0; break;
//         case 1: __height = __scale * string_height(__string); __yOffset = -__height / 2; break;
//         case 2: __height = __scale * string_height(__string); __yOffset = -__height; break;
//     }
//     __vertexBaker = undefined;   // made at the first bake (__MakeBaker)
//     draw_set_font(_oldFont);
// }
// static __MakeBaker = function() { return new __LetteringClassBaker(__string, __font, __hAlign, __scale == 1); }
// static __DrawVertexBuffer = function(_x, _y, _colour = c_white, _alpha = 1) {
//     static _shdLettering_u_vPositionAlphaScale = shader_get_uniform(__shdLettering, "u_vPositionAlphaScale");
//     static _shdLettering_u_iColour = shader_get_uniform(__shdLettering, "u_iColour");
//     shader_set(__shdLettering);
//     shader_set_uniform_f(_shdLettering_u_vPositionAlphaScale, _x, _y + __yOffset, _alpha, __scale);
//     shader_set_uniform_i(_shdLettering_u_iColour, _colour);
//     vertex_submit(__vertexBuffer, pr_trianglelist, __fontTexture);
//     shader_reset();
// }
// static __DrawVertexBufferSDF = function(_x, _y, _colour = c_white, _alpha = 1, _effects = undefined) {
//     <uniform statics of __shdLetteringSDF and __shdLetteringSDFShadow>;
//     var _filter = gpu_get_tex_filter(); gpu_set_tex_filter(true);
//     _y += __yOffset;
//     if (is_struct(_effects) && struct_get_from_hash(_effects, _dropShadowEnableHash)) {
//         shader_set(__shdLetteringSDFShadow);
//         shader_set_uniform_f(<position>, _x + __scale * _effects.dropShadowOffsetX,
//             _y + __scale * _effects.dropShadowOffsetY, _effects.dropShadowAlpha * _alpha, __scale);
//         shader_set_uniform_f(<colour and softness>, colour_get_red(_effects.dropShadowColour) / 255, ...,
//             clamp(_effects.dropShadowSoftness / (4 * __fontSDFSpread), 0, 0.5));
//         vertex_submit(__vertexBuffer, pr_trianglelist, __fontTexture); shader_reset();
//     }
//     shader_set(__shdLetteringSDF); <position, colour>; vertex_submit(...); shader_reset();
//     gpu_set_tex_filter(_filter);
// }
//
// Shaders by index: 1 __shdLettering, 3 __shdLetteringSDF, 4
// __shdLetteringSDFShadow. A vertical alignment outside 0..2 leaves no
// offset (as top). The direct paths accept a draw's effects and ignore
// them: the engine has no per-draw font effects.
#include <cmath>
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
// The uniform names have to match the names declared in the shaders, since shader_get_uniform
// looks them up by text. The first string is hashed to read the shadow switch out of a draw's
// effects.
constinit CompiledString s_dropShadowEnable{"dropShadowEnable"};
constinit CompiledString s_u_vPositionAlphaScale{"u_vPositionAlphaScale"};
constinit CompiledString s_u_iColour{"u_iColour"};
constinit CompiledString s_u_vColorSoftness{"u_vColorSoftness"};

// Gives an omitted draw argument its default. Only undefined and unset count as omitted, so an
// explicit 0 is kept: an alpha of 0 stays 0 and does not become 1.
ScriptVar ClassOr(const RValue& value, double fallback)
{
    const uint32_t kind = value.Kind();
    return kind == VALUE_UNDEFINED || kind == VALUE_UNSET ? ScriptVar(fallback) : ScriptVar(value);
}
}  // namespace

// Draws through the engine's own text calls, which take font, colour, alpha and alignment from the
// global draw state, so all five are set before the text is drawn. A non-null wrapWidth picks the
// wrapping calls and `scaled` the transformed ones, which gives four cases. With `scaled` false
// the element's __scale is not read at all, so that form suits a scale of 1.
void Lettering_DrawPlain(VXObjectBase* self, VXObjectBase* other, const RValue& x, const RValue& y,
                         const RValue& colour, const RValue& alpha, bool scaled, const ScriptVar* wrapWidth)
{
    Compiled_CallBuiltin(b_draw_set_font, self, other, Compiled_GetMember(self, v___font));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ClassOr(colour, 16777215));
    Compiled_CallBuiltin(b_draw_set_alpha, self, other, ClassOr(alpha, 1));
    Compiled_CallBuiltin(b_draw_set_halign, self, other, Compiled_GetMember(self, v___hAlign));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, Compiled_GetMember(self, v___vAlign));
    const ScriptVar text = Compiled_GetMember(self, v___string);
    // A line separation of -1 asks the engine for the font's own line height. The scale is passed
    // for both axes with angle 0, so the text keeps its proportions and stays upright.
    if (wrapWidth && scaled) {
        const ScriptVar scale = Compiled_GetMember(self, v___scale);
        Compiled_CallBuiltin(b_draw_text_ext_transformed, self, other, x, y, text, ScriptVar(-1.0), *wrapWidth, scale,
                             scale, ScriptVar(0.0));
    } else if (wrapWidth) {
        Compiled_CallBuiltin(b_draw_text_ext, self, other, x, y, text, ScriptVar(-1.0), *wrapWidth);
    } else if (scaled) {
        const ScriptVar scale = Compiled_GetMember(self, v___scale);
        Compiled_CallBuiltin(b_draw_text_transformed, self, other, x, y, text, scale, scale, ScriptVar(0.0));
    } else {
        Compiled_CallBuiltin(b_draw_text, self, other, x, y, text);
    }
    // This sets fixed defaults (font -1, white, alpha 1, left, top), not the state found on entry.
    // A caller that had its own font or colour set must set it again after the draw.
    Compiled_CallScript(dvl_Script_LetteringResetDrawState, self, other);
}

namespace {
// The uniform handle kept in the statics under `name`, fetched once.
ScriptVar Uniform(VXObjectBase* statics, VXObjectBase* self, VXObjectBase* other, const CompiledVariable& name,
                  double shader, const CompiledString& uniform)
{
    // A uniform handle belongs to one shader, so each pair of shader and uniform needs a `name` of
    // its own. Two shaders sharing a name would get the handle that was fetched first.
    ScriptVar handle = Compiled_GetMember(statics, name);
    if (handle.Kind() == VALUE_UNDEFINED || handle.Kind() == VALUE_UNSET) {
        handle = Compiled_CallBuiltin(b_shader_get_uniform, self, other, ScriptVar(shader), uniform);
        Compiled_SetMember(statics, name, handle);
    }
    return handle;
}

// Draws the element's baked vertices with its font texture, as a triangle list (4). The caller
// must have set the shader and its uniforms, and __vertexBuffer must hold a buffer, since the
// constructor leaves it undefined. The shader is reset at the end, so a following pass has to set
// its own again.
void Submit(VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_vertex_submit, self, other, Compiled_GetMember(self, v___vertexBuffer), ScriptVar(4.0),
                         Compiled_GetMember(self, v___fontTexture));
    Compiled_CallBuiltin(b_shader_reset, self, other);
}

// The effects' drop shadow switch, read by its hash; false for anything
// that is no struct.
bool ShadowOn(VXObjectBase* self, VXObjectBase* other, const RValue& effects)
{
    // Leaving here keeps undefined effects, the usual case of a draw without any, away from the
    // struct read below. It also means the shadow pass reads its fields from an object and nothing
    // else.
    if (effects.Kind() != VALUE_OBJECT) return false;
    // The hash is asked for at each call and not kept, unlike the uniform handles.
    const ScriptVar hash = Compiled_CallBuiltin(b_variable_get_hash, self, other, s_dropShadowEnable);
    return Compiled_CallBuiltin(b_struct_get_from_hash, self, other, effects, hash).Bool();
}
}  // namespace

// The scale the baked paths draw at: __scale, times __fontScale where the element has one. With
// 0.5 and 1.5 the result is 0.75; without a __fontScale it is __scale alone, 0.5.
double Lettering_ExtScale(VXObjectBase* self)
{
    const double scale = Compiled_GetMember(self, v___scale).Real();
    const ScriptVar fontScale = Compiled_GetMember(self, v___fontScale);
    if (fontScale.Kind() == VALUE_UNDEFINED || fontScale.Kind() == VALUE_UNSET) return scale;
    return scale * fontScale.Real();
}

// The common body of the baked draws. It draws the shadow pass first, when one is given and the
// effects ask for it, then the main pass over it. `x` and `y` must already include the element's
// alignment offset, and `statics` is where the uniform handles are kept between draws. A null
// `shadow` means that the effects are ignored and the texture filter is left alone.
void Lettering_DrawBaked(VXObjectBase* self, VXObjectBase* other, VXObjectBase* statics, const LetteringBakedPass& main,
                         const LetteringBakedPass* shadow, double x, double y, const RValue& colour,
                         const RValue& alpha, const RValue& effects)
{
    const ScriptVar drawColour = ClassOr(colour, 16777215);
    // Alpha is needed as a number because the shadow pass multiplies by it; the colour goes to the
    // shader as given.
    const double drawAlpha = ClassOr(alpha, 1).Real();
    const double s = Lettering_ExtScale(self);
    const ScriptVar scale(s);
    ScriptVar filter;
    // The filter depends on the pass being given, not on the effects switching it on:
    // distance-field glyphs need linear sampling for smooth edges even without a shadow.
    if (shadow) {
        filter = Compiled_CallBuiltin(b_gpu_get_tex_filter, self, other);
        Compiled_CallBuiltin(b_gpu_set_tex_filter, self, other, ScriptVar(true));
    }
    // The filter goes back however the passes end.
    struct Restore {
        VXObjectBase *self, *other;
        // Points at the local `filter`, which is declared before the guard and so is destroyed
        // after it. Null means the filter was never changed and there is nothing to put back.
        const ScriptVar* filter;
        ~Restore()
        {
            if (filter) Compiled_CallBuiltin(b_gpu_set_tex_filter, self, other, *filter);
        }
    } restore{self, other, shadow ? &filter : nullptr};
    const ScriptVar fx(effects);
    if (shadow && ShadowOn(self, other, effects)) {
        // `second` has a different meaning in each pass: here it names the uniform for colour and
        // softness, in the main pass the one for the packed colour.
        const ScriptVar position =
            Uniform(statics, self, other, shadow->position, shadow->shader, s_u_vPositionAlphaScale);
        const ScriptVar softnessHandle =
            Uniform(statics, self, other, shadow->second, shadow->shader, s_u_vColorSoftness);
        Compiled_CallBuiltin(b_shader_set, self, other, ScriptVar(shadow->shader));
        // The offsets are in unscaled text units and are multiplied by the scale below, so the
        // shadow keeps its distance relative to the glyphs. With x 100, scale 2 and an offset of 3
        // the shadow is drawn at 106.
        const double dx = Compiled_GetMember(fx, v_dropShadowOffsetX).Real();
        const double dy = Compiled_GetMember(fx, v_dropShadowOffsetY).Real();
        // Multiplied by the text's own alpha below, so that a fading text takes its shadow with
        // it: 0.33 at a text alpha of 0.5 gives 0.165.
        const double shadowAlpha = Compiled_GetMember(fx, v_dropShadowAlpha).Real();
        Compiled_CallBuiltin(b_shader_set_uniform_f, self, other, position, ScriptVar(x + s * dx),
                             ScriptVar(y + s * dy), ScriptVar(shadowAlpha * drawAlpha), scale);
        const double c = Compiled_GetMember(fx, v_dropShadowColour).Real();
        // Converting a double outside the int64 range is undefined in C++, so the value is tested
        // first. The bound lies just below 2^63, about 9.22e18. NaN fails both tests and gives 0,
        // black.
        const int64_t bits = c > -9.2e18 && c < 9.2e18 ? int64_t(c) : 0;
        const double spread = Compiled_GetMember(self, v___fontSDFSpread).Real();
        // Softness is taken relative to the font's spread: 5 with a spread of 8 gives 5 / 32 =
        // 0.15625, and from 16 upwards the cap of 0.5 holds. A spread of 0, which the constructor
        // stores for a font without info, turns a positive softness into infinity, and the cap
        // makes that 0.5.
        double softness = Compiled_GetMember(fx, v_dropShadowSoftness).Real() / (4 * spread);
        softness = softness > 0.5 ? 0.5 : softness > 0 ? softness : 0;   // NaN gives 0
        // The colour is packed with red in the low byte, then green, then blue. 255 therefore
        // gives 1, 0, 0, and 16711680 gives 0, 0, 1.
        Compiled_CallBuiltin(b_shader_set_uniform_f, self, other, softnessHandle,
                             ScriptVar(double(bits & 255) / 255), ScriptVar(double(bits >> 8 & 255) / 255),
                             ScriptVar(double(bits >> 16 & 255) / 255), ScriptVar(softness));
        Submit(self, other);
    }
    // Comes after the shadow so that the glyphs lie on top of it. The shader has to be set anew
    // here because Submit reset it after the shadow pass.
    const ScriptVar position = Uniform(statics, self, other, main.position, main.shader, s_u_vPositionAlphaScale);
    const ScriptVar colourHandle = Uniform(statics, self, other, main.second, main.shader, s_u_iColour);
    Compiled_CallBuiltin(b_shader_set, self, other, ScriptVar(main.shader));
    Compiled_CallBuiltin(b_shader_set_uniform_f, self, other, position, ScriptVar(x), ScriptVar(y),
                         ScriptVar(drawAlpha), scale);
    // The colour goes over as one packed integer, not split into channels as for the shadow, so
    // this uniform needs the integer call.
    Compiled_CallBuiltin(b_shader_set_uniform_i, self, other, colourHandle, drawColour);
    Submit(self, other);
}

// Returns the scaled width or height, measured at the first request and then kept in __width or
// __height. A text 120 wide at scale 0.5 gives 60. The kept value does not follow later changes to
// __string, __font or __scale; whoever changes one of them must set the member back to undefined.
ScriptVar Lettering_Measure(VXObjectBase* self, VXObjectBase* other, bool width)
{
    const CompiledVariable& member = width ? v___width : v___height;
    ScriptVar value = Compiled_GetMember(self, member);
    // The height may be there already without any call of GetHeight: Lettering_PlainYOffset stores
    // it for middle and bottom alignment.
    if (value.Kind() != VALUE_UNDEFINED) return value;
    // The engine measures in the current font, so the element's font is set for the measurement
    // and the previous one put back. A size can thus be asked for in the middle of other drawing.
    const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, Compiled_GetMember(self, v___font));
    value = Compiled_GetMember(self, v___scale) *
            Compiled_CallBuiltin(width ? b_string_width : b_string_height, self, other,
                                 Compiled_GetMember(self, v___string));
    Compiled_SetMember(self, member, value);
    Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    return value;
}

COMPILED_FUNCTION(dvl_Script___LetteringClass_GetWidth)
{
    CompiledFrame frame(dvl_Script___LetteringClass_GetWidth_entry, self, result, argc, args);
    frame.Line(3);
    return frame.Return(Lettering_Measure(self, other, true));
}

COMPILED_FUNCTION(dvl_Script___LetteringClass_GetHeight)
{
    CompiledFrame frame(dvl_Script___LetteringClass_GetHeight_entry, self, result, argc, args);
    frame.Line(4);
    return frame.Return(Lettering_Measure(self, other, false));
}

// Becomes the element's Draw when its scale is 1. It passes false for `scaled`, so an element with
// another scale would come out at full size here.
COMPILED_FUNCTION(dvl_Script___LetteringClass___Draw)
{
    CompiledFrame frame(dvl_Script___LetteringClass___Draw_entry, self, result, argc, args);
    frame.Line(6);
    Lettering_DrawPlain(self, other, frame.Arg(0), frame.Arg(1), frame.Arg(2), frame.Arg(3), false);
    return frame.Return();
}

// Becomes Draw for every scale other than 1; it differs from __Draw in the flag alone.
COMPILED_FUNCTION(dvl_Script___LetteringClass___DrawScale)
{
    CompiledFrame frame(dvl_Script___LetteringClass___DrawScale_entry, self, result, argc, args);
    frame.Line(12);
    Lettering_DrawPlain(self, other, frame.Arg(0), frame.Arg(1), frame.Arg(2), frame.Arg(3), true);
    return frame.Return();
}

namespace {
// The element's y offset on the baked paths: 0 when its alignment set none.
double YOffset(VXObjectBase* self)
{
    // The direct draws don't need this offset, because the engine aligns vertically for them.
    // Baked vertices are submitted without the engine's alignment, so the shift is added to y. It
    // is scaled already and must not be multiplied again: with -20 a draw at y 100 starts at 80.
    const ScriptVar offset = Compiled_GetMember(self, v___yOffset);
    return offset.Kind() == VALUE_UNDEFINED || offset.Kind() == VALUE_UNSET ? 0 : offset.Real();
}
}  // namespace

// Makes a new baker at each call and does not store it; keeping it is up to the caller. The baker
// is told the horizontal alignment but not the vertical one, which YOffset supplies when drawing.
// The last argument tells it whether the scale is 1.
COMPILED_FUNCTION(dvl_Script___LetteringClass___MakeBaker)
{
    CompiledFrame frame(dvl_Script___LetteringClass___MakeBaker_entry, self, result, argc, args);
    frame.Line(28);
    return frame.Return(Compiled_New(k_LetteringClassBaker, Compiled_GetMember(self, v___string),
                                     Compiled_GetMember(self, v___font), Compiled_GetMember(self, v___hAlign),
                                     ScriptVar(Compiled_GetMember(self, v___scale) == ScriptVar(1.0))));
}

// The baked draw for fonts that are not distance fields. Without a shadow pass the fifth argument
// has no effect, and the texture filter stays as the caller set it.
COMPILED_FUNCTION(dvl_Script___LetteringClass___DrawVertexBuffer)
{
    CompiledFrame frame(dvl_Script___LetteringClass___DrawVertexBuffer_entry, self, result, argc, args);
    frame.Line(29);
    const LetteringBakedPass main{1, v__shdLettering_u_vPositionAlphaScale, v__shdLettering_u_iColour};
    Lettering_DrawBaked(self, other, frame.Statics(), main, nullptr, ScriptVar(frame.Arg(0)).Real(),
                        ScriptVar(frame.Arg(1)).Real() + YOffset(self), frame.Arg(2), frame.Arg(3), frame.Arg(4));
    return frame.Return();
}

// The baked draw for distance-field fonts. Both shaders have a position uniform of the same name,
// so the handles are kept under separate statics for each shader.
COMPILED_FUNCTION(dvl_Script___LetteringClass___DrawVertexBufferSDF)
{
    CompiledFrame frame(dvl_Script___LetteringClass___DrawVertexBufferSDF_entry, self, result, argc, args);
    frame.Line(38);
    const LetteringBakedPass main{3, v__shdLetteringSDF_u_vPositionAlphaScale, v__shdLetteringSDF_u_iColour};
    const LetteringBakedPass shadow{4, v__shdLetteringSDFShadow_u_vPositionAlphaScale,
                                    v__shdLetteringSDFShadow_u_vColorSoftness};
    Lettering_DrawBaked(self, other, frame.Statics(), main, &shadow, ScriptVar(frame.Arg(0)).Real(),
                        ScriptVar(frame.Arg(1)).Real() + YOffset(self), frame.Arg(2), frame.Arg(3), frame.Arg(4));
    return frame.Return();
}

// Stores the arguments, takes what it needs from the font's info, picks the draw method and works
// out the vertical offset. The order matters at the end: __string must be stored and __height
// cleared before the offset is computed, because that step measures the one and may fill the
// other.
COMPILED_FUNCTION(dvl_Script___LetteringClass)
{
    CompiledFrame frame(dvl_Script___LetteringClass_entry, self, result, argc, args);
    frame.Line(13);
    Compiled_SetMember(self, v___wrapper, ScriptVar());
    // Starting from the current time gives an element that has never been drawn a usable last draw
    // time.
    Compiled_SetMember(self, v___lastDraw, Compiled_GetGlobal(v_current_time));
    frame.Line(15);
    Compiled_SetMember(self, v___key, ScriptVar(frame.Arg(0)));
    Compiled_SetMember(self, v___string, ScriptVar(frame.Arg(1)));
    Compiled_SetMember(self, v___hAlign, ScriptVar(frame.Arg(2)));
    Compiled_SetMember(self, v___vAlign, ScriptVar(frame.Arg(3)));
    Compiled_SetMember(self, v___font, ScriptVar(frame.Arg(4)));
    const ScriptVar scale(frame.Arg(5));
    Compiled_SetMember(self, v___scale, scale);
    frame.Line(16);
    const ScriptVar info = Compiled_CallScript(dvl_Script_LetteringCacheFontInfo, self, other, frame.Arg(4));
    // Where the font lookup returns no object, the element is still built: not dynamic, spread 0
    // and no texture. Reading members of such a result is avoided by this test.
    const bool known = info.Kind() == VALUE_OBJECT;
    Compiled_SetMember(self, v___fontIsDynamic, known ? Compiled_GetMember(info, v___isDynamic) : ScriptVar(false));
    Compiled_SetMember(self, v___fontSDFSpread, known ? Compiled_GetMember(info, v_sdfSpread) : ScriptVar(0.0));
    frame.Line(18);
    // Chosen once and stored on the element, so changing __scale later does not switch the method.
    // The two candidates are found through the class's statics, which must be filled before an
    // element is constructed.
    Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, scale == ScriptVar(1.0) ? v___Draw : v___DrawScale));
    frame.Line(19);
    Compiled_SetMember(self, v___vertexBuffer, ScriptVar());
    Compiled_SetMember(self, v___fontTexture, known ? Compiled_GetMember(info, v___forcedTexturePointer) : ScriptVar());
    Compiled_SetMember(self, v___width, ScriptVar());
    Compiled_SetMember(self, v___height, ScriptVar());
    frame.Line(21);
    // The height measurement in Lettering_PlainYOffset uses the current font, so the element's
    // font is set around it. It is put back at the end, which lets an element be made between
    // other draws without changing their font.
    const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, frame.Arg(4));
    frame.Line(22);
    Lettering_PlainYOffset(self, other, ScriptVar(frame.Arg(3)), scale);
    frame.Line(27);
    Compiled_SetMember(self, v___vertexBaker, ScriptVar());
    Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    return frame.Return();
}

// Tells whether a box size sets no limit. The kind is tested first, so a string or undefined
// answers false without being converted to a number. Negative infinity answers true as well, and
// NaN false.
bool Lettering_SizeUnbounded(const ScriptVar& size)
{
    const uint32_t kind = size.Kind();
    return (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) &&
           std::isinf(size.Real());
}

// Computes the shift that vertical alignment needs on the baked paths. The element's font must be
// the current one, and __string must be set. A text 48 high at scale 0.5 counts as 24: middle
// gives -12, bottom -24. Top needs no height and leaves it unmeasured; any other alignment value
// writes nothing.
void Lettering_PlainYOffset(VXObjectBase* self, VXObjectBase* other, const ScriptVar& vAlign, const ScriptVar& scale)
{
    if (vAlign == ScriptVar(0.0)) {
        Compiled_SetMember(self, v___yOffset, ScriptVar(0.0));
    } else if (vAlign == ScriptVar(1.0) || vAlign == ScriptVar(2.0)) {
        // A height that is known already is used as it stands, and one measured here is stored, so
        // that GetHeight later returns it without measuring again.
        ScriptVar height = Compiled_GetMember(self, v___height);
        if (height.Kind() == VALUE_UNDEFINED) {
            height = scale * Compiled_CallBuiltin(b_string_height, self, other, Compiled_GetMember(self, v___string));
            Compiled_SetMember(self, v___height, height);
        }
        const ScriptVar offset = vAlign == ScriptVar(1.0) ? height / ScriptVar(-2.0) : height * ScriptVar(-1.0);
        Compiled_SetMember(self, v___yOffset, offset);
    }
}

// Puts the plain element's methods into the statics given. It is separate from ClassMakeStatics so
// that it depends on no particular class. __Draw and __DrawScale have to be among them, since the
// constructor copies one of the two into Draw.
void Lettering_PlainStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v_GetWidth, Compiled_MethodValue(dvl_Script___LetteringClass_GetWidth));
    Compiled_SetMember(statics, v_GetHeight, Compiled_MethodValue(dvl_Script___LetteringClass_GetHeight));
    Compiled_SetMember(statics, v___Draw, Compiled_MethodValue(dvl_Script___LetteringClass___Draw));
    Compiled_SetMember(statics, v___DrawScale, Compiled_MethodValue(dvl_Script___LetteringClass___DrawScale));
    Compiled_SetMember(statics, v___DrawVertexBuffer,
                       Compiled_MethodValue(dvl_Script___LetteringClass___DrawVertexBuffer));
    Compiled_SetMember(statics, v___DrawVertexBufferSDF,
                       Compiled_MethodValue(dvl_Script___LetteringClass___DrawVertexBufferSDF));
    Compiled_SetMember(statics, v___MakeBaker, Compiled_MethodValue(dvl_Script___LetteringClass___MakeBaker));
}

namespace {
// No element exists yet when the statics are made, so the statics object itself stands in as self
// and other for the system lookup.
void ClassMakeStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v__system, Lettering_System(statics, statics));
    Lettering_PlainStatics(statics);
}
}  // namespace

// Ties together the constructor, the parent class and the function that fills the statics;
// Compiled_New takes such a record to make an element.
const CompiledClass k_LetteringClass{dvl_Script___LetteringClass_entry, &k_LetteringClassBase, ClassMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClass, v___LetteringClass, dvl_Script___LetteringClass)
