// Stand-ins for the engine builtins the text library calls, for tests and
// the markup fuzz target: a fixed-pitch font (10 pixels a character, lines
// 12 pixels high), a few sprites, a time-source table that keeps the
// callbacks, and a recorder of every draw with the draw state in force.
// string_width_ext and string_height_ext wrap by words at their width;
// draw_text_ext and draw_text_ext_transformed record the text with "|" and
// the wrap width (whole pixels) after it.
// Register them before the names are bound (after the general builtins,
// which they replace where both exist).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/Script_Var.h"

namespace LetteringRecorder {

struct TextDraw {
    double x, y;
    std::string text;
    double xscale, yscale;
    double colour, alpha;
    double font;
    double hAlign, vAlign;
};
struct SpriteDraw {
    double sprite, image, x, y, xscale, yscale, colour, alpha;
};

// A vertex buffer as the stand-ins write it: each vertex's position,
// colour word (0 when none was written) and texture coordinate.
struct Vertex {
    double x = 0, y = 0, u = 0, v = 0;
    uint32_t colour = 0;
};
struct Buffer {
    double format = -1;
    bool begun = false, ended = false, frozen = false, deleted = false;
    std::vector<Vertex> vertices;
};
// A vertex_submit with the shader and its uniforms in force.
struct Submit {
    double buffer, texture, shader;
    std::vector<double> position;   // "u_vPositionAlphaScale"
    std::vector<double> second;     // "u_iColour" or "u_vColorSoftness"
    bool filter;
};

// Draw state and records.
struct State {
    double font = -1, colour = 16777215, alpha = 1, hAlign = 0, vAlign = 0;
    bool filter = false;
    std::vector<TextDraw> texts;
    std::vector<SpriteDraw> sprites;
    std::vector<std::string> trace;        // show_debug_message lines
    std::vector<std::string> calls;        // vertex formats, time sources, filters
    std::vector<ScriptVar> timeSources;    // the callbacks, in creation order
    int fontInfoRequests = 0;
    std::vector<double> widthFonts;        // the draw font at each string_width
    std::vector<Buffer> buffers;           // by vertex buffer index
    std::vector<Submit> submits;
    double shader = -1;
};
State& Get();
void Clear();

// show_error raises its message as the engine does. Font 3 is the default font, font 7 a second one,
// font 9 a distance-field font (spread 8), font 8 a dynamic one; fonts 3 and 9
// have glyphs for the letters and digits (w 8, h 12, offset 1, shift 10, at
// x = 10 x their place in "A..Za..z0..9" on a 1024 x 256 texture); sprite 10 is "sprTag"
// (16 x 12, origin (0, 0)), sprite 11 "sprWhite" (8 x 8, origin (4, 4)),
// asset 20 "objNotASprite" is no sprite.
void Register();

// Runs every time source's callback once (one frame's time-source step).
void Tick();

}  // namespace LetteringRecorder
