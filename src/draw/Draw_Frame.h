// Drawing one frame of the current room: Pre-Draw, the views with their
// Draw events, Post-Draw, the application surface and the GUI layer.
#pragma once

// Called by the draw part of the game step while draw events are enabled.
void Draw_Frame();
