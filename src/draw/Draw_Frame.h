// Drawing one frame of the current room: Pre-Draw, the views with their
// Draw events, Post-Draw, the application surface and the GUI layer.
#pragma once
#include <cstdint>

// Called by the draw part of the game step while draw events are enabled.
void Draw_Frame();

struct CLayer;
struct RValue;
// Runs a layer's begin or end script (a script index, -1 for none, or a
// method) in the layer-script instance, with the layer and the event
// published to game code for the call.
void Layer_RunScript(CLayer* layer, const RValue& script, int32_t type, int32_t subtype);
