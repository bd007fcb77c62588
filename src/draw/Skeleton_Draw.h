// Drawing skeleton sprites: a posed skeleton state as textured triangles
// (regions as two triangles, meshes as their own), clipped by clipping
// attachments, in the draw colour times the slot and attachment colours,
// turned about the skeleton's position. Main thread only.
#pragma once
#include <cstdint>

class CSkeletonSprite;
class CSkeletonInstance;

// Draws the state as its last update posed it. With skeleton blend modes
// on, each slot's blend mode picks the blend factors, which are restored
// afterwards.
void SkeletonDraw_State(const CSkeletonSprite& sprite, CSkeletonInstance& state, uint32_t colour, float alpha,
                        float angle, float x, float y);

// draw_skeleton with a state of its own: the animation by name (none or
// "": the first), the skin by name (none or "": the default), posed at
// `frame` of the sprite's rate. False when the sprite is not a loaded
// skeleton sprite.
bool SkeletonDraw_Animation(int32_t sprite, const char* animation, const char* skin, float frame, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha);
