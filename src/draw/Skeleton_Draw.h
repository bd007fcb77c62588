// Drawing skeleton sprites: a posed skeleton state as textured triangles
// (regions as two triangles, meshes as their own), clipped by clipping
// attachments, in the draw colour times the slot and attachment colours,
// turned about the skeleton's position. Main thread only.
#pragma once
#include <cstdint>

class CSkeletonSprite;
class CSkeletonInstance;
class CInstance;

// Draws the state as its last update posed it. With skeleton blend modes
// on, each slot's blend mode picks the blend factors, which are restored
// afterwards.
void SkeletonDraw_State(const CSkeletonSprite& sprite, CSkeletonInstance& state, uint32_t colour, float alpha,
                        float angle, float x, float y);

// How many times the tint-black uniform was set (it is set only when the
// shader or its four values change).
int32_t SkeletonDraw_TintBlackWrites();

// The bounds of the state's last update as lines in the colour: the box's
// four edges and each polygon's closed outline.
void SkeletonDraw_Bounds(const CSkeletonInstance& state, uint32_t colour);

// draw_skeleton: the animation by name (none or "": the first), the skin
// by name (none or "": the default), posed at `frame` of the sprite's rate
// in a state of its own, or in the instance's when one is given and has
// state (there "" keeps what track 0 plays, and a change of animation
// poses afresh). False when the sprite is not a loaded skeleton sprite.
bool SkeletonDraw_Animation(int32_t sprite, const char* animation, const char* skin, float frame, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha,
                            CInstance* instance = nullptr);
// draw_skeleton_time: a state of its own posed at a time in seconds, the
// frame counted at the game speed.
bool SkeletonDraw_AtTime(int32_t sprite, const char* animation, const char* skin, float seconds, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha);
// draw_skeleton_collision: the bounds of a pose only.
bool SkeletonDraw_Collision(int32_t sprite, const char* animation, float frame, float x, float y, float xscale,
                            float yscale, float angle, uint32_t colour);
// draw_skeleton_instance: a copy of the instance's state, posed and drawn,
// the instance's own state untouched. False when it has none.
bool SkeletonDraw_InstanceCopy(CInstance* instance, const char* animation, const char* skin, float frame, float x,
                               float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
// Installs the sprite draw calls' skeleton drawer: the state of
// SkeletonDrawInstance when it has one (updated with its events, then
// drawn, bounds too when its flag is set), else a state of its own.
void SkeletonDraw_InstallHook();
