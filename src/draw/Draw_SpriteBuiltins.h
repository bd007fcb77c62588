// The sprite draw builtins (draw_self, the draw_sprite family) and the
// default drawing of an instance without a Draw event.
#pragma once
#include <cstdint>

class CInstance;

void Draw_RegisterSpriteBuiltins();
// Draws the instance's sprite at its place, frame, scales, angle, blend
// and alpha (nothing without a sprite).
void Draw_InstanceDefault(const CInstance* instance);

// The entries compiled scripts call without the builtin table. They behave
// as draw_self, draw_sprite and draw_sprite_ext, except that any negative
// sub-image takes the instance's image index cut toward zero, a missing
// sprite raises "Unable to render sprite %d", and draw_sprite_ext_direct
// passes only the colour's low 24 bits (and returns 0).
void draw_self_direct(CInstance* self);
void draw_sprite_direct(CInstance* self, int32_t sprite, float subimg, float x, float y);
int32_t draw_sprite_ext_direct(CInstance* self, int32_t sprite, float subimg, float x, float y, float xscale,
                               float yscale, float angle, int32_t colour, float alpha);
