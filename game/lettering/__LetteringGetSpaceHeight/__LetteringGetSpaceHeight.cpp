// __LetteringGetSpaceHeight: the font's line height: the height of one space, measured once in that
// font (the draw font put back as found) and cached under the font's name.
//
// function __LetteringGetSpaceHeight(_font) {
//     static _system = __LetteringSystem();
//     static _cache = _system.__cacheSpaceHeight;
//     var _name = font_get_name(_font);
//     var _value = _cache[$ _name];
//     if (_value != undefined) return _value;
//     var _oldFont = draw_get_font();
//     draw_set_font(_font);
//     _value = string_height(" ");
//     draw_set_font(_oldFont);
//     _cache[$ _name] = _value;
//     return _value;
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
CompiledVariable v_cacheSpaceHeight{"__cacheSpaceHeight"};
constinit CompiledString s_getSpaceHeight_space{" "};
}  // namespace

COMPILED_FUNCTION(dvl_Script___LetteringGetSpaceHeight)
{
    CompiledFrame frame(dvl_Script___LetteringGetSpaceHeight_entry, self, result, argc, args);
    const ScriptVar cache = Compiled_GetMember(Lettering_System(self, other), v_cacheSpaceHeight);
    frame.Line(4);
    const ScriptVar name = Compiled_CallBuiltin(b_font_get_name, self, other, frame.Arg(0));
    frame.Line(5);
    ScriptVar value = Compiled_CallBuiltin(b_variable_struct_get, self, other, cache, name);
    frame.Line(6);
    if (value.Kind() != VALUE_UNDEFINED) return frame.Return(value);
    frame.Line(7);
    const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, frame.Arg(0));
    frame.Line(9);
    value = Compiled_CallBuiltin(b_string_height, self, other, s_getSpaceHeight_space);
    Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    frame.Line(11);
    Compiled_CallBuiltin(b_variable_struct_set, self, other, cache, name, value);
    return frame.Return(value);
}

LETTERING_ASSET_INITIALISER(__LetteringGetSpaceHeight, v___LetteringGetSpaceHeight, dvl_Script___LetteringGetSpaceHeight)
