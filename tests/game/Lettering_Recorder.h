// Stand-ins for the engine builtins the text library calls, for tests and
// the markup fuzz target: a fixed-pitch font (10 pixels a character, lines
// 12 pixels high), a few sprites, a time-source table that keeps the
// callbacks, and a recorder of every draw with the draw state in force.
// Register them before the names are bound (after the general builtins,
// which they replace where both exist).
#pragma once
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
};
State& Get();
void Clear();

// show_error raises its message as the engine does. Font 3 is the default font, font 7 a second one; sprite 10 is "sprTag"
// (16 x 12, origin (0, 0)), sprite 11 "sprWhite" (8 x 8, origin (4, 4)),
// asset 20 "objNotASprite" is no sprite.
void Register();

// Runs every time source's callback once (one frame's time-source step).
void Tick();

}  // namespace LetteringRecorder
