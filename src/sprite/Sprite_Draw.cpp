// Sprite drawing: every draw call chooses the frame (CSprite::Draw floors a
// fractional frame, the others truncate; all wrap into the frame count),
// culls the sprite against the view by its bounding sphere, and hands the
// frame to the drawer of its kind: the textured-quad primitives for bitmap
// frames, the nine-slice drawer, or the vector drawer. Skeleton sprites go
// to the skeleton drawer's hook with the frame as given.
#include <cmath>

#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Profiler.h"
#include "script/RValue.h"
#include "sprite/GR_Quads.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Only the GR_ quad primitives are given radians; the vector, nine-slice and skeleton drawers are
// handed the angle in degrees, as it came in.
constexpr float kDegToRad = 3.1415927f / 180.0f;
constexpr const char* kNineSliceRefused = "This function can't be used to draw sprites that have nine-slice drawing enabled";

// A script's frame index truncated toward zero; NaN or an index past the
// int range counts as INT32_MIN, as the instance variables take it.
int32_t FrameIndex(float frame) { return Real_ToInt32(frame, INT32_MIN); }

// The hook is optional. With none installed the answer is false, so sprites are still culled.
bool CullingOff()
{
    const SpriteHooks& hooks = Sprite_Hooks();
    return hooks.cullingOff && hooks.cullingOff();
}

// Whether the sprite at (x, y) with the radius may be seen.
bool InView(const CSprite* sprite, float x, float y, float radius)
{
    // Skeleton sprites are loaded with a cullRadius of 0, so a sphere test would judge them by a
    // single point; they count as in view instead.
    if (CullingOff() || sprite->kind == SPRITE_KIND_SKELETON) return true;
    // The sphere sits on the draw position at the current depth, not on the middle of the image,
    // so the radius has to reach the farthest part of the sprite as measured from its origin.
    const float centre[3] = {x, y, Graphics_GetDepth()};
    return GR_SphereInView(centre, radius);
}

// Nine-slice data can be present but switched off, so the pointer and the flag are both checked;
// other kinds ignore the data even when they have it.
bool NineSliced(const CSprite* sprite)
{
    return sprite->kind == SPRITE_KIND_BITMAP && sprite->nineSlice && sprite->nineSlice->enabled;
}

// Callers ask HasFrameList first, since an empty list would make the modulo divide by zero. The
// index must already be wrapped, because a negative one turns huge in the cast. The result may be
// null: the loader leaves a hole for a frame whose offset is 0.
TexturePageEntry* EntryOf(const CSprite* sprite, int32_t n)
{
    return sprite->frames[size_t(n) % sprite->frames.size()];
}

int32_t TextureOf(const CSprite* sprite, int32_t n)
{
    return sprite->textures.empty() ? -1 : sprite->textures[size_t(n) % sprite->textures.size()];
}

// Skeleton sprites take the frame as it is (a fraction poses between
// frames); the drawer wraps it into the animation.
void DrawSkeletonFrame(const CSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour, float alpha)
{
    // Without the hook a skeleton sprite draws nothing and logs nothing.
    if (Sprite_Hooks().drawSkeleton)
        Sprite_Hooks().drawSkeleton(sprite, frame, x, y, xscale, yscale, angle, colour, alpha);
}

}  // namespace

// The common last step of Draw and DrawInstance, which have already culled the sprite and wrapped
// n; nothing is checked again here. The two messages tell the log which path failed, the page
// entry or the plain texture, and each must hold exactly one %s for the name.
void CSprite::DrawFrame(int32_t n, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha, const char* message, const char* messageIds) const
{
    if (kind == SPRITE_KIND_VECTOR) {
        VectorData_Draw(vector, this, n, float(xorigin), float(yorigin), x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (kind == SPRITE_KIND_SKELETON) {
        // The frame is whole by now. Draw and DrawInstance branch off to the skeleton hook before
        // calling here, so that the fraction is kept.
        DrawSkeletonFrame(this, float(n), x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (NineSliced(this)) {
        // The slices want the final size rather than a scale: a sprite 64 wide at xscale 2 is
        // passed as 128.
        nineSlice->Draw(x, y, float(width) * xscale, float(height) * yscale, angle, colour, alpha, n, this, false);
        return;
    }
    const float radians = angle * kDegToRad;
    if (HasFrameList()) {
        if (!GR_TPE_Draw(EntryOf(this, n), float(xorigin), float(yorigin), x, y, xscale, yscale, radians, colour,
                         alpha))
            DebugConsole.Output(message, name ? name : "");
    } else if (!GR_Texture_Draw(TextureOf(this, n), float(xorigin), float(yorigin), x, y, xscale, yscale, radians,
                                colour, alpha)) {
        // A null name is replaced by an empty string because %s must not be given a null pointer.
        DebugConsole.Output(messageIds, name ? name : "");
    }
}

// The frame is floored before it is wrapped, so -0.5 becomes -1 here, where the truncating calls
// make it 0.
void CSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) const
{
    const ProfilerScope section(Profiler::kSpriteDraw);
    // This comes before WrapFrame, as an empty sprite has no range to wrap into.
    if (frameCount <= 0) return;
    // A sprite with its own sequence draws nothing for a negative frame instead of wrapping it.
    // The test uses the raw value, so -0.5 is already refused.
    if (hasSequence && frame < 0) return;
    const int32_t n = WrapFrame(FrameIndex(std::floor(frame)));
    // The larger scale by absolute value keeps the sphere big enough under mirroring and any
    // rotation: radius 10 at scales -3 and 2 gives 30.
    const float radius = float(cullRadius) * std::fmax(std::fabs(xscale), std::fabs(yscale));
    if (!InView(this, x, y, radius)) return;
    if (kind == SPRITE_KIND_SKELETON)
        return DrawSkeletonFrame(this, frame, x, y, xscale, yscale, angle, colour, alpha);
    DrawFrame(n, x, y, xscale, yscale, angle, colour, alpha, "Error attempting to draw sprite %s\n",
              "Error attempting to draw sprite %s\n");
}

// Differs from Draw in two ways: the index is truncated, not floored, and a negative index is
// wrapped even when the sprite has its own sequence.
void CSprite::DrawInstance(float imageIndex, float x, float y, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha) const
{
    const ProfilerScope section(Profiler::kSpriteDraw);
    const float radius = float(cullRadius) * std::fmax(std::fabs(xscale), std::fabs(yscale));
    if (!InView(this, x, y, radius)) return;
    if (frameCount <= 0) return;
    if (kind == SPRITE_KIND_SKELETON)
        return DrawSkeletonFrame(this, imageIndex, x, y, xscale, yscale, angle, colour, alpha);
    const int32_t n = WrapFrame(FrameIndex(imageIndex));
    DrawFrame(n, x, y, xscale, yscale, angle, colour, alpha, "Error attempting to draw sprite (3) %s\n",
              "Error attempting to draw sprite (4) %s\n");
}

// Draws at scale 1, unrotated, in opaque white, which lets bitmap frames use the cheaper-argument
// DrawSimple primitives. The frame is truncated, but a negative one is still refused for a sprite
// with a sequence.
void CSprite::DrawSimple(float frame, float x, float y) const
{
    const ProfilerScope section(Profiler::kSpriteDrawSimple);
    if (frameCount <= 0) return;
    if (hasSequence && frame < 0) return;
    const int32_t n = WrapFrame(FrameIndex(frame));
    if (!InView(this, x, y, float(cullRadius))) return;
    if (kind == SPRITE_KIND_VECTOR) {
        VectorData_Draw(vector, this, n, float(xorigin), float(yorigin), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
        return;
    }
    if (kind == SPRITE_KIND_SKELETON) return DrawSkeletonFrame(this, frame, x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
    if (NineSliced(this)) {
        nineSlice->Draw(x, y, float(width), float(height), 0, 0xFFFFFFFFu, 1, n, this, false);
        return;
    }
    if (HasFrameList()) {
        // The simple primitives take no origin, so it is subtracted first: x 100 with xorigin 16
        // is passed as 84.
        if (!GR_TPE_DrawSimple(EntryOf(this, n), x - float(xorigin), y - float(yorigin)))
            DebugConsole.Output("Error attempting to draw sprite (7) %s\n", name ? name : "");
    } else if (!GR_Texture_DrawSimple(TextureOf(this, n), x - float(xorigin), y - float(yorigin))) {
        DebugConsole.Output("Error attempting to draw sprite (6) %s\n", name ? name : "");
    }
}

// The unscaled form of DrawInstance: as there, a negative index is wrapped and never refused for
// having a sequence.
void CSprite::DrawInstanceSimple(float imageIndex, float x, float y) const
{
    const ProfilerScope section(Profiler::kSpriteDrawSimple);
    if (!InView(this, x, y, float(cullRadius))) return;
    if (frameCount <= 0) return;
    // Truncation turns -0.5 into frame 0 for vector and plain bitmap sprites; the nine-slice
    // branch below works out its own index and can show another frame.
    const int32_t n = WrapFrame(FrameIndex(imageIndex));
    if (kind == SPRITE_KIND_VECTOR) {
        VectorData_Draw(vector, this, n, float(xorigin), float(yorigin), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
        return;
    }
    if (kind == SPRITE_KIND_SKELETON) return DrawSkeletonFrame(this, imageIndex, x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
    if (NineSliced(this)) {
        // The slices take the index wrapped into the frames first, then
        // truncated: -0.5 of four frames is frame 3.
        const int32_t sliced = WrapFrame(FrameIndex(WrapFloat(imageIndex, float(frameCount))));
        nineSlice->Draw(x, y, float(width), float(height), 0, 0xFFFFFFFFu, 1, sliced, this, false);
        return;
    }
    if (HasFrameList()) {
        if (!GR_TPE_DrawSimple(EntryOf(this, n), x - float(xorigin), y - float(yorigin)))
            DebugConsole.Output("Error attempting to draw sprite (9) %s\n", name ? name : "");
    } else if (!GR_Texture_DrawSimple(TextureOf(this, n), x - float(xorigin), y - float(yorigin))) {
        DebugConsole.Output("Error attempting to draw sprite (8) %s\n", name ? name : "");
    }
}

// Fits the whole frame into the w by h box with its top left at (x, y). The sprite's origin is
// left out by passing 0, 0, and no view test is made. The early return also guards the divisions
// by width and height.
void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) const
{
    if (frameCount <= 0 || w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    if (hasSequence && frame < 0) return;
    const int32_t n = WrapFrame(frame);
    // A sprite 50 wide stretched to 200 gets sx 4.
    const float sx = w / float(width), sy = h / float(height);
    if (kind == SPRITE_KIND_VECTOR) {
        VectorData_Draw(vector, this, n, 0, 0, x, y, sx, sy, 0, colour, alpha);
        return;
    }
    if (kind == SPRITE_KIND_SKELETON) return;
    if (NineSliced(this)) {
        // The box size goes in directly, since the slices work from a final size and not from sx
        // and sy.
        nineSlice->Draw(x, y, w, h, 0, colour, alpha, n, this, true);
        return;
    }
    if (HasFrameList()) {
        if (!GR_TPE_Draw(EntryOf(this, n), 0, 0, x, y, sx, sy, 0, colour, alpha))
            DebugConsole.Output("Error attempting to draw sprite (10) %s\n", name ? name : "");
    } else if (!GR_Texture_Draw(TextureOf(this, n), 0, 0, x, y, sx, sy, 0, colour, alpha)) {
        DebugConsole.Output("Error attempting to draw sprite (11) %s\n", name ? name : "");
    }
}

// Draws the rectangle (left, top, w, h) of a bitmap frame at (x, y). The sprite's origin plays no
// part, and there is no view test. Vector and skeleton sprites return silently, while nine-slice
// sprites raise a script error.
void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) const
{
    if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP) return;
    if (hasSequence && frame < 0) return;
    if (NineSliced(this)) {
        Error_Raise("%s", kNineSliceRefused);
        return;
    }
    const int32_t n = WrapFrame(frame);
    if (HasFrameList()) {
        if (!GR_TPE_DrawPart(EntryOf(this, n), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha))
            DebugConsole.Output("Error attempting to draw sprite (12) %s\n", name ? name : "");
    } else if (!GR_Texture_DrawPart(TextureOf(this, n), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)) {
        DebugConsole.Output("Error attempting to draw sprite (13) %s\n", name ? name : "");
    }
}

// Draws a rotated part of a bitmap frame with four colours. cullRadius describes the whole sprite
// around its origin, so the view test here builds its own sphere from the part's scaled size.
void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) const
{
    if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP) return;
    if (hasSequence && frame < 0) return;
    const double W = double(w) * xscale, H = double(h) * yscale;
    const double a = double(angle) * 3.141592653589793 / 180.0;
    // This is the middle of the part, (W/2, H/2), turned about (x, y) with y pointing down. For a
    // 40 by 20 part at 90 degrees it lies at x + 10, y - 20, and half the diagonal gives a radius
    // of about 22.4.
    const float cx = float(x + (W * std::cos(a) + H * std::sin(a)) / 2);
    const float cy = float(y + (H * std::cos(a) - W * std::sin(a)) / 2);
    if (!InView(this, cx, cy, float(std::sqrt(W * W + H * H) / 2))) return;
    if (NineSliced(this)) {
        Error_Raise("%s", kNineSliceRefused);
        return;
    }
    const int32_t n = WrapFrame(frame);
    const float radians = angle * kDegToRad;
    if (HasFrameList()) {
        if (!GR_TPE_DrawGeneral(EntryOf(this, n), left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4,
                                alpha))
            DebugConsole.Output("Error attempting to draw sprite (14) %s\n", name ? name : "");
    } else if (!GR_Texture_DrawGeneral(TextureOf(this, n), left, top, w, h, x, y, xscale, yscale, radians, c1, c2,
                                       c3, c4, alpha)) {
        DebugConsole.Output("Error attempting to draw sprite (15) %s\n", name ? name : "");
    }
}

// The corners are passed on as given, so origin, scale and rotation do not apply, and no view test
// is made.
void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) const
{
    if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP) return;
    if (hasSequence && frame < 0) return;
    if (NineSliced(this)) {
        Error_Raise("%s", kNineSliceRefused);
        return;
    }
    // Corner drawing has only a page-entry path; a sprite without a frame list draws nothing and
    // logs nothing.
    if (!HasFrameList()) return;
    if (!GR_TPE_DrawCorners(EntryOf(this, WrapFrame(frame)), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha))
        DebugConsole.Output("Error attempting to draw sprite (5) %s\n", name ? name : "");
}

// Bitmap frames leave the repetition to the tiling primitives. VectorData_Draw places one copy per
// call, so for vector sprites the grid is worked out here.
void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float left, float top, float w, float h, uint32_t colour, float alpha) const
{
    if (frameCount <= 0) return;
    if (hasSequence && frame < 0) return;
    const int32_t n = WrapFrame(frame);
    if (kind == SPRITE_KIND_VECTOR) {
        // Copies of the frame every scaled frame size over the area.
        if (xscale == 0 || yscale == 0) return;
        const float fw = std::fabs(xscale) * float(width), fh = std::fabs(yscale) * float(height);
        // The distance from a tile's left or top edge to its origin. Mirroring makes the product
        // negative, and adding the tile size corrects it: width 64, xorigin 16 and xscale -1 give
        // -16 + 64 = 48.
        float ox = float(xorigin) * xscale, oy = float(yorigin) * yscale;
        if (ox < 0) ox += fw;
        if (oy < 0) oy += fh;
        const float l = htiled ? left : 0, t = vtiled ? top : 0;
        float dx = x - l - ox, dy = y - t - oy;
        // fmod keeps the sign of its first argument, so the size is added and the remainder taken
        // again to land in 0 up to fw: with fw 64, -10 becomes 54. The guard avoids a remainder by
        // zero, which would be NaN.
        if (fw > 0) dx = std::fmod(std::fmod(dx, fw) + fw, fw);
        if (fh > 0) dy = std::fmod(std::fmod(dy, fh) + fh, fh);
        // On a tiled axis the first copy starts at or just before the area's edge: dx 36 with fw
        // 64 starts at -28. The origin offset is added back because the drawer places a sprite by
        // its origin.
        const float x0 = ox + l + (dx > 0 ? dx - fw : dx), y0 = oy + t + (dy > 0 ? dy - fh : dy);
        // A frame of no size, or a count past the int range, tiles nothing.
        const int32_t cols = htiled ? Real_ToInt32(std::ceil(w / fw), -1) + 1 : 1;
        // The extra row, like the extra column, makes up for the first copy starting early. A
        // height of 480 with fh 64 needs 8 rows, but starting at -60 those end at 452, so 9 are
        // drawn.
        const int32_t rows = vtiled ? Real_ToInt32(std::ceil(h / fh), -1) + 1 : 1;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c)
                VectorData_Draw(vector, this, n, float(xorigin), float(yorigin), x0 + float(c) * fw,
                                y0 + float(r) * fh, xscale, yscale, 0, colour, alpha);
        return;
    }
    // Only skeleton sprites and unknown kinds leave here; they have no tiled form.
    if (kind != SPRITE_KIND_BITMAP) return;
    if (NineSliced(this)) {
        Error_Raise("%s", kNineSliceRefused);
        return;
    }
    if (HasFrameList()) {
        if (!GR_TPE_DrawTiled(EntryOf(this, n), float(xorigin), float(yorigin), x, y, xscale, yscale, htiled, vtiled,
                              left, top, w, h, colour, alpha))
            DebugConsole.Output("Error attempting to draw sprite (16) %s\n", name ? name : "");
    } else if (!GR_Texture_DrawTiled(TextureOf(this, n), float(xorigin), float(yorigin), x, y, xscale, yscale, htiled,
                                     vtiled, left, top, w, h, colour, alpha)) {
        DebugConsole.Output("Error attempting to draw sprite (17) %s\n", name ? name : "");
    }
}
