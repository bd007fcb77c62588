// The demo game's text, drawn at the end of the director's Draw event: the
// title in the data file's font, a line in a sprite font made with
// font_add_sprite_ext over the game's 96-character map, a line in a
// distance-field font it makes from a system font file, a caption in two
// colours with an inline sprite and a per-frame counter through the text
// library's `lettering` adaptor (every frame's counter is a new text, which
// the library's sweeper evicts once it is no longer drawn: the cached count
// stays flat), and the frame rate with the status line in the built-in
// font.
#include <cstdint>
#include <string>

#include "script/Compiled_Api.h"

namespace {

CompiledVariable v_fps{"fps"};
CompiledVariable v_status_line{"status_line"};
CompiledBuiltin b_draw_set_colour{"draw_set_colour"};
CompiledBuiltin b_draw_set_font{"draw_set_font"};
CompiledBuiltin b_draw_text{"draw_text"};
CompiledBuiltin b_draw_text_transformed{"draw_text_transformed"};
CompiledBuiltin b_font_add{"font_add"};
CompiledBuiltin b_font_exists{"font_exists"};
CompiledBuiltin b_font_enable_sdf{"font_enable_sdf"};
CompiledBuiltin b_string{"string"};
CompiledBuiltin b_font_add_sprite_ext{"font_add_sprite_ext"};
CompiledBuiltin b_array_length{"array_length"};
CompiledVariable v_lettering{"lettering"};
CompiledVariable v_base_format{"base_format"};
CompiledVariable v_scale{"scale"};
CompiledVariable v_draw{"draw"};
CompiledVariable v_elements{"__elementsArray"};
CompiledVariable v_system{"__LetteringSystem"};

// target.method(args...), with the target as the call's self.
template <class... A>
ScriptVar CallOn(const ScriptVar& target, const CompiledVariable& method, VXObjectBase* other, const A&... args)
{
    return Compiled_CallMethod(Compiled_GetMember(target, method), RValue_AsObject(&target.Value()), other, args...);
}
int64_t g_frames = 0;

// The sprite font's characters: printable ASCII, then the euro sign, one
// frame of "spr_glyphs" each.
const char* const kGlyphMap =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\xE2\x82\xAC";

// The title font is the data file's first font.
constexpr double kTitleFont = 0;
// The glyph sprite is the data file's third sprite ("spr_glyphs").
constexpr double kGlyphSprite = 2;
// The font made at run time; made again when a new run emptied the table.
ScriptVar g_sdfFont(-1.0);
ScriptVar g_spriteFont(-1.0);

}  // namespace

COMPILED_FUNCTION(dvl_Demo_DrawText)
{
    CompiledFrame frame(dvl_Demo_DrawText_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(double(0xFFFFFF)));
    Compiled_CallBuiltin(b_draw_set_font, self, other, ScriptVar(kTitleFont));
    Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(24.0), ScriptVar(16.0), ScriptVar("Runner Demo"));
    frame.Line(2);
    if (!Compiled_CallBuiltin(b_font_exists, self, other, g_spriteFont).Bool()) {
        g_spriteFont = Compiled_CallBuiltin(b_font_add_sprite_ext, self, other, ScriptVar(kGlyphSprite),
                                            ScriptVar(kGlyphMap), ScriptVar(true), ScriptVar(1.0));
    }
    if (Compiled_CallBuiltin(b_font_exists, self, other, g_spriteFont).Bool()) {
        Compiled_CallBuiltin(b_draw_set_font, self, other, g_spriteFont);
        Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(24.0), ScriptVar(52.0),
                             ScriptVar("Sprite font: 0123456789 \xE2\x82\xAC"));
    }
    if (!Compiled_CallBuiltin(b_font_exists, self, other, g_sdfFont).Bool()) {
        g_sdfFont = Compiled_CallBuiltin(b_font_add, self, other, ScriptVar("DejaVuSans.ttf"), ScriptVar(18.0),
                                         ScriptVar(false), ScriptVar(false), ScriptVar(32.0), ScriptVar(127.0));
        if (Compiled_CallBuiltin(b_font_exists, self, other, g_sdfFont).Bool())
            Compiled_CallBuiltin(b_font_enable_sdf, self, other, g_sdfFont, ScriptVar(true));
    }
    frame.Line(3);
    if (Compiled_CallBuiltin(b_font_exists, self, other, g_sdfFont).Bool()) {
        Compiled_CallBuiltin(b_draw_set_font, self, other, g_sdfFont);
        Compiled_CallBuiltin(b_draw_text_transformed, self, other, ScriptVar(24.0), ScriptVar(72.0),
                             ScriptVar("Distance-field text from font_add"), ScriptVar(1.5), ScriptVar(1.5),
                             ScriptVar(0.0));
    }
    frame.Line(4);
    const ScriptVar lettering = Compiled_GetGlobal(v_lettering);
    if (lettering.Kind() != VALUE_UNDEFINED) {
        ++g_frames;
        ScriptVar chain = Compiled_CallMethod(lettering, self, other,
                                              ScriptVar("[c_orange]Lettering[/c] with [spr_mover,1] and [c_lime]markup"));
        CallOn(CallOn(chain, v_scale, other, ScriptVar(1.0)), v_draw, other, ScriptVar(24.0), ScriptVar(104.0));
        const ScriptVar system = Compiled_CallMethod(Compiled_GetGlobal(v_system), self, other);
        const ScriptVar cached = Compiled_CallBuiltin(b_array_length, self, other, Compiled_GetMember(system, v_elements));
        const std::string counter = "Frame " + std::to_string(g_frames) + ", cached texts " +
                                    std::to_string(int64_t(cached.Real()));
        chain = Compiled_CallMethod(lettering, self, other, ScriptVar(counter.c_str()));
        chain = CallOn(chain, v_base_format, other, ScriptVar("GUI_outline"), ScriptVar(65535.0));
        CallOn(CallOn(chain, v_scale, other, ScriptVar(0.75)), v_draw, other, ScriptVar(24.0), ScriptVar(132.0));
    }
    Compiled_CallBuiltin(b_draw_set_font, self, other, ScriptVar(-1.0));
    Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(24.0), ScriptVar(688.0),
                         ScriptVar("fps ") + Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(self, v_fps)) +
                             ScriptVar("  ") + Compiled_GetMember(self, v_status_line));
    return frame.Return();
}
