// The demo game's text. At the end of the director's Draw event, on its
// panel, one line under the other: the title in the data file's font, a
// line in a sprite font made with font_add_sprite_ext over the game's
// 95-character map, and a line in a distance-field font it makes from a
// system font file; under them, through the text library, a caption baked
// with Bake and drawn from its vertex buffer, and a line in the data file's
// distance-field font drawn directly and, beside it, baked with a soft drop
// shadow. To the right of the title, a formatted text fitted into a box
// drawn in outline, whose width swings with the director's steps in the
// room: the text wraps and shrinks to follow it, each width a new key (the
// widths left behind are swept from the cache once undrawn for a second).
// In its Draw GUI event, above the row of shapes, the frame rate with the
// status line in the built-in font.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "Demo_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

// The sprite font's characters: printable ASCII but the space, then the
// euro sign, one frame of "spr_glyphs" each. The font adds the space itself,
// as wide as its widest glyph (a blank frame would give it no width).
const char* const kGlyphMap =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\xE2\x82\xAC";

// Where the lines start; the panel behind them is drawn to hold them
// (Demo_Objects.cpp).
constexpr double kTextX = 24;
constexpr double kTitleY = 20;
constexpr double kSpriteLineY = 72;
constexpr double kSdfLineY = 100;

// The title font is the data file's first font.
constexpr double kTitleFont = 0;
// The glyph sprite is the data file's third sprite ("spr_glyphs").
constexpr double kGlyphSprite = 2;
// The data file's distance-field font ("fnt_sdf") and the library's row.
constexpr double kSdfFont = 1;
constexpr double kLibraryY = 150;

// The fitted text's box: its left, top and height fixed, its width swung
// from the narrowest to the widest and back once in the room's 120 steps,
// in whole steps of 5 pixels; the text keeps a margin inside the outline.
constexpr double kFitLeft = 400, kFitTop = 24, kFitHeight = 70;
constexpr double kFitNarrowest = 150, kFitWidest = 400, kFitPeriod = 120, kFitMargin = 4;
constexpr double kFitOutline = double(0xF0C080);
const char* const kFitText =
    "[c_lime]Fitted text[/c] wraps at the edge of its box and shrinks when its lines run out of room";

ScriptVar CallOn(const ScriptVar& handle, const CompiledVariable& method, VXObjectBase* other,
                 std::initializer_list<ScriptVar> args = {})
{
    std::vector<RValue*> argv;
    for (const ScriptVar& a : args) argv.push_back(const_cast<RValue*>(&a.Value()));
    return Compiled_CallMethodArgs(Compiled_GetMember(handle, method), RValue_AsObject(&handle.Value()), other,
                                   int(argv.size()), argv.data());
}

// The font made at run time; made again when a new run emptied the table.
ScriptVar g_sdfFont(-1.0);
ScriptVar g_spriteFont(-1.0);

}  // namespace

// The fitted text's box width after `ticks` steps in the room.
double Demo_FitBoxWidth(double ticks)
{
    const double swing = 0.5 - 0.5 * std::cos(2 * M_PI * ticks / kFitPeriod);
    return kFitNarrowest + 5 * std::round((kFitWidest - kFitNarrowest) * swing / 5);
}

COMPILED_FUNCTION(dvl_Demo_DrawText)
{
    CompiledFrame frame(dvl_Demo_DrawText_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(double(0xFFFFFF)));
    Compiled_CallBuiltin(b_draw_set_font, self, other, ScriptVar(kTitleFont));
    Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(kTextX), ScriptVar(kTitleY), ScriptVar("Runner Demo"));
    frame.Line(2);
    if (!Compiled_CallBuiltin(b_font_exists, self, other, g_spriteFont).Bool()) {
        g_spriteFont = Compiled_CallBuiltin(b_font_add_sprite_ext, self, other, ScriptVar(kGlyphSprite),
                                            ScriptVar(kGlyphMap), ScriptVar(true), ScriptVar(1.0));
    }
    if (Compiled_CallBuiltin(b_font_exists, self, other, g_spriteFont).Bool()) {
        Compiled_CallBuiltin(b_draw_set_font, self, other, g_spriteFont);
        Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(kTextX), ScriptVar(kSpriteLineY),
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
        Compiled_CallBuiltin(b_draw_text_transformed, self, other, ScriptVar(kTextX), ScriptVar(kSdfLineY),
                             ScriptVar("Distance-field text from font_add"), ScriptVar(1.5), ScriptVar(1.5),
                             ScriptVar(0.0));
    }
    frame.Line(4);
    // Bake finishes the caption's buffer at its first draw; later calls
    // find it baked and return at once.
    const ScriptVar caption = Compiled_CallScript(dvl_Script_Lettering, self, other, ScriptVar("Baked caption"),
                                                  ScriptVar(0.0), ScriptVar(0.0), ScriptVar(kTitleFont), ScriptVar(1.0));
    CallOn(caption, v_Bake, other);
    CallOn(caption, v_Draw, other, {ScriptVar(kTextX), ScriptVar(kLibraryY)});
    frame.Line(5);
    const ScriptVar line("Soft shadow");
    Compiled_CallScript(dvl_Script_LetteringDrawNative, self, other, ScriptVar(360.0), ScriptVar(kLibraryY), line,
                        ScriptVar(double(0xFFFFFF)), ScriptVar(1.0), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(kSdfFont),
                        ScriptVar(1.5));
    const ScriptVar shadowed = Compiled_CallScript(dvl_Script_Lettering, self, other, line, ScriptVar(0.0),
                                                   ScriptVar(0.0), ScriptVar(kSdfFont), ScriptVar(1.5));
    CallOn(shadowed, v_Bake, other);
    const ScriptVar shadow = Compiled_CallScript(dvl_Script_LetteringSDFDropShadow, self, other, ScriptVar(2.0),
                                                 ScriptVar(2.0), ScriptVar(4.0), ScriptVar(0.0), ScriptVar(0.8));
    CallOn(shadowed, v_Draw, other,
           {ScriptVar(580.0), ScriptVar(kLibraryY), ScriptVar(double(0xFFFFFF)), ScriptVar(1.0), shadow});
    frame.Line(6);
    const double width = Demo_FitBoxWidth(Compiled_GetMember(self, v_ticks).Real());
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(kFitOutline));
    Compiled_CallBuiltin(b_draw_rectangle, self, other, ScriptVar(kFitLeft), ScriptVar(kFitTop),
                         ScriptVar(kFitLeft + width - 1), ScriptVar(kFitTop + kFitHeight - 1), ScriptVar(true));
    const ScriptVar fitted = Compiled_CallScript(
        dvl_Script_LetteringFitExt, self, other, ScriptVar(kFitText), ScriptVar(0.0), ScriptVar(0.0),
        ScriptVar(kTitleFont), ScriptVar(1.0), ScriptVar(width - 2 * kFitMargin), ScriptVar(kFitHeight - 2 * kFitMargin));
    CallOn(fitted, v_Draw, other, {ScriptVar(kFitLeft + kFitMargin), ScriptVar(kFitTop + kFitMargin)});
    return frame.Return();
}

// The frame rate and the status line, in the built-in font, on the GUI
// layer just above its row of shapes (whose top is `top`).
COMPILED_FUNCTION(dvl_Demo_DrawStatus)
{
    CompiledFrame frame(dvl_Demo_DrawStatus_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar top = argc > 0 ? ScriptVar(*args[0]) : ScriptVar(0.0);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(double(0xFFFFFF)));
    Compiled_CallBuiltin(b_draw_set_font, self, other, ScriptVar(-1.0));
    Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(16.0), top - ScriptVar(26.0),
                         ScriptVar("fps ") + Compiled_CallBuiltin(b_string, self, other, Compiled_GetGlobal(v_fps)) +
                             ScriptVar("  ") + Compiled_GetMember(self, v_status_line));
    return frame.Return();
}
