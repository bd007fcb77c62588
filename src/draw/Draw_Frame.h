// Drawing one frame of the current room: Pre-Draw, the views with their
// Draw events, Post-Draw, the application surface and the GUI layer.
#pragma once
#include <cstdint>

// Called by the draw part of the game step while draw events are enabled.
void Draw_Frame();
// The room once for the current view: its clear, Draw Begin, the layers'
// Draw pass and Draw End.
class CRoom;
void DrawTheRoom(CRoom* room);

// The window colour that the Pre-Draw clear uses; the window installs it.
uint32_t Draw_WindowColour();
void Draw_SetWindowColourSource(uint32_t (*colour)());
// The sprite drawn at the mouse after the GUI (cursor_sprite, -1 for none)
// and the number of steps run, its image index; the run layer installs
// them. Without them no cursor is drawn.
void Draw_SetCursorSource(int32_t (*sprite)(), int64_t (*steps)());

struct CLayer;
struct RValue;
// Runs a layer's begin or end script (a script index, -1 for none, or a
// method) in the layer-script instance, with the layer and the event
// published to game code for the call.
void Layer_RunScript(CLayer* layer, const RValue& script, int32_t type, int32_t subtype);
// The layer's shader for what the layer draws (as shader_set; -1 leaves the
// current one), and shader_reset after it when the layer had one.
void Layer_SetShader(const CLayer* layer);
void Layer_ResetShader(const CLayer* layer);
