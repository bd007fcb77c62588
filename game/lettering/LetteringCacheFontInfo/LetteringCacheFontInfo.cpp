// LetteringCacheFontInfo: the font's description as font_get_info gives it,
// its glyph rectangles normalised for the bakers (a quad's left edge is the
// pen plus offset - 1, its top the pen plus yOffset), a glyph table by code
// point, the texture to draw with and whether the font is dynamic; made
// once per font name and kept for the run.
//
// function LetteringCacheFontInfo(_font) {
//     static _system = __LetteringSystem();
//     static _cache = _system.__cacheFontInfo;
//     static _spriteFontData = _system.__spriteFontData;
//     var _name = font_get_name(_font);
//     var _info = _cache[$ _name];
//     if (_info != undefined) return _info;
//     _info = font_get_info(_font);
//     _cache[$ _name] = _info;
//     var _ascenderOffset = _info.ascenderOffset;
//     var _glyphs = _info.glyphs;
//     var _names = variable_struct_get_names(_glyphs);
//     _info.fastGlyphs = {};
//     for (var _i = 0; _i < array_length(_names); ++_i)
//         struct_set_from_hash(_info.fastGlyphs, ord(_names[_i]), _glyphs[$ _names[_i]]);
//     if (_info.texture < 0 && _info.spriteIndex >= 0) {
//         var _sprite = _info.spriteIndex;
//         var _xOrigin = sprite_get_xoffset(_sprite), _yOrigin = sprite_get_yoffset(_sprite);
//         var _frames = sprite_get_info(_sprite).frames;
//         _info.__forcedTexturePointer = sprite_get_texture(_sprite, 0);
//         _info.__isDynamic = false;
//         var _texelW = texture_get_texel_width(_info.__forcedTexturePointer);
//         var _texelH = texture_get_texel_height(_info.__forcedTexturePointer);
//         var _settings = _spriteFontData[$ _name];
//         if (_settings == undefined) __LetteringError("Spritefont ", _font, " (sprite=",
//             sprite_get_name(_sprite), ") has not been attached with LetteringAddSpriteFont()");
//         var _proportional = _settings.__proportional, _separation = _settings.__separation;
//         var _spriteWidth = sprite_get_width(_sprite);
//         for (var _i = 0; _i < array_length(_names); ++_i) {
//             var _glyph = _glyphs[$ _names[_i]];
//             var _image = _glyph.char;
//             var _frame = _frames[_image];
//             var _uvs = sprite_get_uvs(_sprite, _image);
//             _glyph.x = round(_uvs[0] / _texelW);
//             _glyph.y = round(_uvs[1] / _texelH);
//             _glyph.w = _frame.crop_width;
//             _glyph.h = _frame.crop_height;
//             if (_proportional) { _glyph.shift = _frame.crop_width + _separation; _glyph.offset = 1 - _xOrigin; }
//             else { _glyph.shift = _spriteWidth + _separation; _glyph.offset = 1 - _xOrigin + _frame.x_offset; }
//             _glyph.yOffset = 1 - _yOrigin + _frame.y_offset;
//         }
//         return _info;
//     }
//     _info.__forcedTexturePointer = font_get_texture(_font);
//     _info.__isDynamic = _info.freetype;
//     if (_info.__isDynamic) return _info;
//     for each glyph: x -= 1; y -= 1; w += 2; h += 2;
//         SDF: offset -= sdfSpread; yOffset = -(sdfSpread + ascenderOffset)
//         else: yOffset = -ascenderOffset
//     return _info;
// }
#include <cmath>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
constinit CompiledString s_spritefont{"Spritefont "};
constinit CompiledString s_sprite{" (sprite="};
constinit CompiledString s_notAttached{") has not been attached with LetteringAddSpriteFont()"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_LetteringCacheFontInfo)
{
    CompiledFrame frame(dvl_Script_LetteringCacheFontInfo_entry, self, result, argc, args);
    const ScriptVar system = Lettering_System(self, other);
    const ScriptVar cache = Compiled_GetMember(system, v___cacheFontInfo);
    const ScriptVar font(frame.Arg(0));
    frame.Line(5);
    const ScriptVar name = Compiled_CallBuiltin(b_font_get_name, self, other, font);
    ScriptVar info = Compiled_CallBuiltin(b_variable_struct_get, self, other, cache, name);
    frame.Line(7);
    if (info.Kind() != VALUE_UNDEFINED) return frame.Return(info);
    frame.Line(8);
    info = Compiled_CallBuiltin(b_font_get_info, self, other, font);
    // No font by that number: nothing to describe (the draw calls then
    // use the built-in font).
    if (info.Kind() != VALUE_OBJECT) return frame.Return(info);
    Compiled_CallBuiltin(b_variable_struct_set, self, other, cache, name, info);
    frame.Line(10);
    const double ascenderOffset = Compiled_GetMember(info, v_ascenderOffset).Real();
    const ScriptVar glyphs = Compiled_GetMember(info, v_glyphs);
    const ScriptVar names = Compiled_CallBuiltin(b_variable_struct_get_names, self, other, glyphs);
    frame.Line(13);
    const ScriptVar fast = Compiled_NewStruct();
    Compiled_SetMember(info, v_fastGlyphs, fast);
    const int32_t count = names.Length();
    // A glyph the table does not give back by its name (the runtime reads
    // "x" and "y" as the built-in variables) is left out.
    for (int32_t i = 0; i < count; ++i) {
        const ScriptVar glyphName = names[i];
        const ScriptVar glyph = Compiled_CallBuiltin(b_variable_struct_get, self, other, glyphs, glyphName);
        if (glyph.Kind() != VALUE_OBJECT) continue;
        Compiled_CallBuiltin(b_struct_set_from_hash, self, other, fast,
                             Compiled_CallBuiltin(b_ord, self, other, glyphName), glyph);
    }
    frame.Line(16);
    if (Compiled_GetMember(info, v_texture).Real() < 0 && Compiled_GetMember(info, v_spriteIndex).Real() >= 0) {
        const ScriptVar sprite = Compiled_GetMember(info, v_spriteIndex);
        const double xOrigin = Compiled_CallBuiltin(b_sprite_get_xoffset, self, other, sprite).Real();
        const double yOrigin = Compiled_CallBuiltin(b_sprite_get_yoffset, self, other, sprite).Real();
        const ScriptVar frames =
            Compiled_GetMember(Compiled_CallBuiltin(b_sprite_get_info, self, other, sprite), v_frames);
        frame.Line(20);
        const ScriptVar texture = Compiled_CallBuiltin(b_sprite_get_texture, self, other, sprite, ScriptVar(0.0));
        Compiled_SetMember(info, v___forcedTexturePointer, texture);
        Compiled_SetMember(info, v___isDynamic, ScriptVar(false));
        const double texelW = Compiled_CallBuiltin(b_texture_get_texel_width, self, other, texture).Real();
        const double texelH = Compiled_CallBuiltin(b_texture_get_texel_height, self, other, texture).Real();
        frame.Line(24);
        const ScriptVar settings =
            Compiled_CallBuiltin(b_variable_struct_get, self, other, Compiled_GetMember(system, v___spriteFontData), name);
        if (settings.Kind() == VALUE_UNDEFINED) {
            frame.Line(25);
            Compiled_CallScript(dvl_Script___LetteringError, self, other, s_spritefont, font, s_sprite,
                                Compiled_CallBuiltin(b_sprite_get_name, self, other, sprite), s_notAttached);
            return frame.Return();
        }
        const bool proportional = Compiled_GetMember(settings, v___proportional).Bool();
        const double separation = Compiled_GetMember(settings, v___separation).Real();
        const double spriteWidth = Compiled_CallBuiltin(b_sprite_get_width, self, other, sprite).Real();
        for (int32_t i = 0; i < count; ++i) {
            frame.Line(30);
            const ScriptVar glyph = Compiled_CallBuiltin(b_variable_struct_get, self, other, glyphs, names[i]);
            if (glyph.Kind() != VALUE_OBJECT) continue;
            const ScriptVar image = Compiled_GetMember(glyph, v_char);
            if (image.Real() < 0 || image.Real() >= frames.Length()) continue;
            const ScriptVar frameRecord = frames[image.Int()];
            const ScriptVar uvs = Compiled_CallBuiltin(b_sprite_get_uvs, self, other, sprite, image);
            const double cropWidth = Compiled_GetMember(frameRecord, v_crop_width).Real();
            Compiled_SetMember(glyph, v_x, ScriptVar(std::round(uvs[0].Real() / texelW)));
            Compiled_SetMember(glyph, v_y, ScriptVar(std::round(uvs[1].Real() / texelH)));
            Compiled_SetMember(glyph, v_w, ScriptVar(cropWidth));
            Compiled_SetMember(glyph, v_h, Compiled_GetMember(frameRecord, v_crop_height));
            if (proportional) {
                Compiled_SetMember(glyph, v_shift, ScriptVar(cropWidth + separation));
                Compiled_SetMember(glyph, v_offset, ScriptVar(1 - xOrigin));
            } else {
                Compiled_SetMember(glyph, v_shift, ScriptVar(spriteWidth + separation));
                Compiled_SetMember(glyph, v_offset,
                                   ScriptVar(1 - xOrigin + Compiled_GetMember(frameRecord, v_x_offset).Real()));
            }
            Compiled_SetMember(glyph, v_yOffset,
                               ScriptVar(1 - yOrigin + Compiled_GetMember(frameRecord, v_y_offset).Real()));
        }
        return frame.Return(info);
    }
    frame.Line(44);
    Compiled_SetMember(info, v___forcedTexturePointer, Compiled_CallBuiltin(b_font_get_texture, self, other, font));
    const ScriptVar dynamic = Compiled_GetMember(info, v_freetype);
    Compiled_SetMember(info, v___isDynamic, dynamic);
    frame.Line(46);
    if (dynamic.Bool()) return frame.Return(info);
    const bool sdf = Compiled_GetMember(info, v_sdfEnabled).Bool();
    const double spread = Compiled_GetMember(info, v_sdfSpread).Real();
    for (int32_t i = 0; i < count; ++i) {
        frame.Line(47);
        const ScriptVar glyph = Compiled_CallBuiltin(b_variable_struct_get, self, other, glyphs, names[i]);
        if (glyph.Kind() != VALUE_OBJECT) continue;
        Compiled_SetMember(glyph, v_x, ScriptVar(Compiled_GetMember(glyph, v_x).Real() - 1));
        Compiled_SetMember(glyph, v_y, ScriptVar(Compiled_GetMember(glyph, v_y).Real() - 1));
        Compiled_SetMember(glyph, v_w, ScriptVar(Compiled_GetMember(glyph, v_w).Real() + 2));
        Compiled_SetMember(glyph, v_h, ScriptVar(Compiled_GetMember(glyph, v_h).Real() + 2));
        if (sdf) {
            Compiled_SetMember(glyph, v_offset, ScriptVar(Compiled_GetMember(glyph, v_offset).Real() - spread));
            Compiled_SetMember(glyph, v_yOffset, ScriptVar(-(spread + ascenderOffset)));
        } else {
            Compiled_SetMember(glyph, v_yOffset, ScriptVar(-ascenderOffset));
        }
    }
    return frame.Return(info);
}

LETTERING_ASSET_INITIALISER(LetteringCacheFontInfo, v_LetteringCacheFontInfo, dvl_Script_LetteringCacheFontInfo)
