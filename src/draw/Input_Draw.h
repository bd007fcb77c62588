// What the input layer shows through the draw layer: the shown virtual
// keys as white rectangles after each step, and the highscore table's
// text in the current font, colour and alignment.
#pragma once

struct VirtualKey;

// Installs both with the input layer.
void InputDraw_Install();
// The virtual key drawer: each shown key's GUI rectangle mapped into the
// window (the application surface's offset on both sides) and filled.
void InputDraw_VirtualKeys(const VirtualKey* keys, int count);
