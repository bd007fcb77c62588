// __LetteringAdaptor: the one fluent adaptor through which the game draws
// its interface texts, and the interface font GUI_outline it builds at
// start.
//
// GUI_outline = font_add_sprite_ext(605, " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~€", true, 0);
// LetteringAttachSpritefont(GUI_outline, true, 0);
//
// function lettering(_string) {
//     static _adaptor = new (function() constructor {
//         static __Reset = function(_string) {
//             __string = _string; __hAlign = undefined; __vAlign = undefined;
//             __fontScale = undefined; __color = undefined; __alpha = undefined;
//             return self;
//         }
//         static base_format = function(_font, _colour) { __color = _colour; return self; }
//         static scale = function(_s) { __fontScale = _s; return self; }
//         static align = function(_h, _v) { __hAlign = _h; __vAlign = _v; return self; }
//         static draw = function(_x, _y) {
//             var _filter = gpu_get_tex_filter();
//             gpu_set_tex_filter(true);
//             try {
//                 LetteringExt(__string, __hAlign, __vAlign, GUI_outline, __fontScale).Draw(_x, _y, __color, __alpha);
//             } finally {
//                 gpu_set_tex_filter(_filter);
//             }
//         }
//     })();
//     return _adaptor.__Reset(_string);
// }
//
// The filter comes back also when the entry point or the handle raises. A
// filter found on is left as it is around a draw that cannot change it.
#include <optional>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
constinit CompiledString s_glyphMap{
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\xE2\x82\xAC"};
constexpr double kGlyphSprite = 605;

ScriptVar SelfValue(VXObjectBase* self) { return Compiled_ObjectValue(self); }

// Member v of the adaptor, borrowed where it is the adaptor's own (the
// entry point and the library's draws read it while nothing writes the
// adaptor), else read into `hold`.
const RValue& Member(VXObjectBase* self, const CompiledVariable& v, ScriptVar& hold)
{
    if (const RValue* slot = Compiled_PeekMember(self, v)) return *slot;
    hold = Compiled_GetMember(self, v);
    return hold.Value();
}

// member v := undefined; nothing is written when it holds undefined already.
void SetUndefined(VXObjectBase* self, const CompiledVariable& v)
{
    if (const RValue* slot = Compiled_PeekMember(self, v); slot && slot->Kind() == VALUE_UNDEFINED) return;
    Compiled_SetMemberValue(self, v, *Code_SharedUndefined());
}

// __Reset's body: the text, and the other members undefined.
void ResetMembers(VXObjectBase* self, const RValue& text)
{
    Compiled_SetMemberValue(self, v___string, text);
    SetUndefined(self, v___hAlign);
    SetUndefined(self, v___vAlign);
    SetUndefined(self, v___fontScale);
    SetUndefined(self, v___color);
    SetUndefined(self, v___alpha);
}

}  // namespace

COMPILED_FUNCTION(dvl_Script___LetteringAdaptor___Reset)
{
    CompiledFrame frame(dvl_Script___LetteringAdaptor___Reset_entry, self, result, argc, args);
    frame.Line(7);
    ResetMembers(self, frame.Arg(0));
    frame.Line(9);
    return frame.Return(SelfValue(self));
}

COMPILED_FUNCTION(dvl_Script___LetteringAdaptor_base_format)
{
    CompiledFrame frame(dvl_Script___LetteringAdaptor_base_format_entry, self, result, argc, args);
    frame.Line(11);
    Compiled_SetMemberValue(self, v___color, frame.Arg(1));
    return frame.Return(SelfValue(self));
}

COMPILED_FUNCTION(dvl_Script___LetteringAdaptor_scale)
{
    CompiledFrame frame(dvl_Script___LetteringAdaptor_scale_entry, self, result, argc, args);
    frame.Line(12);
    Compiled_SetMemberValue(self, v___fontScale, frame.Arg(0));
    return frame.Return(SelfValue(self));
}

COMPILED_FUNCTION(dvl_Script___LetteringAdaptor_align)
{
    CompiledFrame frame(dvl_Script___LetteringAdaptor_align_entry, self, result, argc, args);
    frame.Line(13);
    Compiled_SetMemberValue(self, v___hAlign, frame.Arg(0));
    Compiled_SetMemberValue(self, v___vAlign, frame.Arg(1));
    return frame.Return(SelfValue(self));
}

COMPILED_FUNCTION(dvl_Script___LetteringAdaptor_draw)
{
    CompiledFrame frame(dvl_Script___LetteringAdaptor_draw_entry, self, result, argc, args);
    frame.Line(15);
    const ScriptVar filter = Compiled_CallBuiltin(b_gpu_get_tex_filter, self, other);
    frame.Line(16);
    // A filter on already (as the game's frames leave it) is neither
    // switched on nor put back around a cached text drawn from its entry's
    // plan, which leaves it alone: both calls would set what is set. An
    // entry point that makes the text, or any other draw, may change it,
    // and it is put back then.
    const bool filterOn = filter.Kind() == VALUE_BOOL && filter.Value().val > 0.5;
    std::optional<LetteringFilterRestore> restore;
    if (!filterOn) {
        Compiled_CallBuiltin(b_gpu_set_tex_filter, self, other, ScriptVar(true));
        restore.emplace(self, other, filter);
    }
    frame.Line(18);
    ScriptVar text, hAlign, vAlign, fontScale, colour, alpha;
    const RValue& string = Member(self, v___string, text);
    const RValue& h = Member(self, v___hAlign, hAlign);
    const RValue& v = Member(self, v___vAlign, vAlign);
    const RValue& s = Member(self, v___fontScale, fontScale);
    // The interface font, read where it lies; copied for the entry point,
    // which runs script code.
    ScriptVar fontHold;
    const RValue* peeked = Compiled_PeekGlobal(v_GUI_outline);
    if (!peeked) {
        fontHold = Compiled_GetGlobal(v_GUI_outline);
        peeked = &fontHold.Value();
    }
    // A text drawn before whose handle lives is the entry point's first
    // answer, taken here without calling it.
    LetteringCache::Entry* entry = Lettering_LiveEntry(kLetteringExtSuffix, string, h, v, *peeked, s);
    ScriptVar handle;
    if (entry) {
        handle = Compiled_ObjectValue(entry->wrapper);
    } else {
        if (!restore) restore.emplace(self, other, filter);
        const ScriptVar font(*peeked);
        handle = Compiled_CallScript(dvl_Script_LetteringExt, self, other, string, h, v, font, s);
        entry = LetteringCache::LastAnswered();
    }
    const RValue& tint = Member(self, v___color, colour);
    const RValue& opacity = Member(self, v___alpha, alpha);
    // A cached text draws from its entry's plan when that answers for it.
    if (!entry || !Lettering_DrawEntry(*entry, handle, frame.Arg(0), frame.Arg(1), tint, opacity)) {
        if (!restore) restore.emplace(self, other, filter);
        // Copies: a Draw put in by a script may run the adaptor again.
        Lettering_CallOn(handle, v_Draw, other, frame.Arg(0), frame.Arg(1), ScriptVar(tint), ScriptVar(opacity));
    }
    return frame.Return();
}

// The adaptor's anonymous constructor: no members of its own.
COMPILED_FUNCTION(dvl_Script___LetteringAdaptor_constructor)
{
    CompiledFrame frame(dvl_Script___LetteringAdaptor_constructor_entry, self, result, argc, args);
    return frame.Return();
}

namespace {
void MakeStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v___Reset, Compiled_MethodValue(dvl_Script___LetteringAdaptor___Reset));
    Compiled_SetMember(statics, v_base_format, Compiled_MethodValue(dvl_Script___LetteringAdaptor_base_format));
    Compiled_SetMember(statics, v_scale, Compiled_MethodValue(dvl_Script___LetteringAdaptor_scale));
    Compiled_SetMember(statics, v_align, Compiled_MethodValue(dvl_Script___LetteringAdaptor_align));
    Compiled_SetMember(statics, v_draw, Compiled_MethodValue(dvl_Script___LetteringAdaptor_draw));
}
const CompiledClass k_LetteringAdaptor{dvl_Script___LetteringAdaptor_constructor_entry, nullptr, MakeStatics};
}  // namespace

COMPILED_FUNCTION(dvl_Script_lettering)
{
    CompiledFrame frame(dvl_Script_lettering_entry, self, result, argc, args);
    VXObjectBase* statics = frame.Statics();
    frame.Line(4);
    ScriptVar adaptor = Compiled_GetMember(statics, v__adaptor);
    if (adaptor.Kind() != VALUE_OBJECT) {
        adaptor = Compiled_New(k_LetteringAdaptor);
        Compiled_SetMember(statics, v__adaptor, adaptor);
    }
    frame.Line(28);
    // The adaptor's __Reset is its class's (nothing gives it one of its
    // own): called as that function, without looking the method up. For a
    // text that refers to no object its body runs here, without a frame of
    // its own: it calls nothing and raises nothing, so no trace could show
    // one, and it stores nothing whose owner the frame would decide.
    VXObjectBase* object = RValue_AsObject(&adaptor.Value());
    if (object && !Compiled_PeekMember(object, v___Reset)) {
        const uint32_t kind = frame.Arg(0).Kind();
        if (kind != VALUE_ARRAY && kind != VALUE_OBJECT) {
            ResetMembers(object, frame.Arg(0));
            return frame.Return(adaptor);
        }
        return frame.Return(Compiled_CallScript(dvl_Script___LetteringAdaptor___Reset, object, other, frame.Arg(0)));
    }
    return frame.Return(Lettering_CallOn(adaptor, v___Reset, other, frame.Arg(0)));
}

COMPILED_FUNCTION(dvl_GlobalScript___LetteringAdaptor)
{
    CompiledFrame frame(dvl_GlobalScript___LetteringAdaptor_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar font = Compiled_CallBuiltin(b_font_add_sprite_ext, self, other, ScriptVar(kGlyphSprite), s_glyphMap,
                                                ScriptVar(true), ScriptVar(0.0));
    Compiled_SetGlobal(v_GUI_outline, font);
    frame.Line(2);
    Compiled_CallScript(dvl_Script_LetteringAttachSpritefont, self, other, font, ScriptVar(true), ScriptVar(0.0));
    frame.Line(4);
    Compiled_BindFunction(self, v_lettering, dvl_Script_lettering);
    return frame.Return();
}
