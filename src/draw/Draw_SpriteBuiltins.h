// The sprite draw builtins (draw_self, the draw_sprite family) and the
// default drawing of an instance without a Draw event.
#pragma once

class CInstance;

void Draw_RegisterSpriteBuiltins();
// Draws the instance's sprite at its place, frame, scales, angle, blend
// and alpha (nothing without a sprite).
void Draw_InstanceDefault(const CInstance* instance);
