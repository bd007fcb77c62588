// The textured-quad primitives (GR_Quads.h). Every primitive writes straight
// into the vertices the batch reserves; nothing is allocated per draw.
#include "sprite/GR_Quads.h"

#include <algorithm>
#include <cmath>

#include "script/RValue.h"
#include "sprite/GR_Texture.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// A quad takes 6 vertices as a triangle list and 4 as a fan; the count passed to Alloc has to
// agree with the kind.
constexpr int kTriangleList = 4;
constexpr int kTriangleFan = 6;
// The most vertices GR_TPE_DrawTiled reserves at once.
constexpr int kBatchLimit = 16384;
// Angles in radians below which Corners skips the rotation. The general primitives use the finer
// one, and GR_TPE_DrawTiled also takes it as its smallest scale.
constexpr float kThresholdTexture = 0.001f;
constexpr float kThresholdGeneral = 0.0001f;

// Alpha 0.5 gives 127.5, which becomes 127 when truncated and 128 when rounded, so the flag
// changes the pixels drawn. The clamp comes before the cast because converting an out-of-range
// float to an unsigned integer is undefined; alpha 1.5 ends as 255.
uint32_t AlphaByte(float alpha, bool rounded)
{
    float a = alpha * 255.0f;
    if (rounded) a = std::round(a);
    if (a < 0) a = 0;
    if (a > 255) a = 255;
    return uint32_t(a);
}

uint32_t OneColour(uint32_t colour, float alpha, bool rounded = false)
{
    // The top byte of the colour passed in is dropped: 0x120000FF at alpha 0.5 becomes 0x7F0000FF.
    return AlphaByte(alpha, rounded) << 24 | (colour & 0xFFFFFF);
}

void OneColours(uint32_t colour, float alpha, uint32_t out[4], bool rounded = false)
{
    out[0] = out[1] = out[2] = out[3] = OneColour(colour, alpha, rounded);
}

// The target's hook, when set, decides all four colours and may make them differ; otherwise the
// corners share one colour with truncated alpha.
void CornerColours(uint32_t colour, float alpha, uint32_t out[4])
{
    const QuadTarget& q = Texture_QuadTarget();
    if (q.cornerColours) q.cornerColours(colour, alpha, out);
    else OneColours(colour, alpha, out);
}

float Depth()
{
    const QuadTarget& q = Texture_QuadTarget();
    return q.depth ? q.depth() : 0.0f;
}

// Null means that no allocator is installed or that it gave no room. The primitives then draw
// nothing but still return true, keeping false for a missing texture or a refused size.
QuadVertex* Alloc(int kind, D3DTexture* texture, int count)
{
    const QuadTarget& q = Texture_QuadTarget();
    return q.allocVerts ? static_cast<QuadVertex*>(q.allocVerts(kind, texture, count)) : nullptr;
}

// The four corners (TL, TR, BR, BL) of offsets (left..right, top..bottom)
// from the anchor, turned by the angle when it passes the threshold.
void Corners(float x, float y, float left, float top, float right, float bottom, float angle, float threshold,
             float out[8])
{
    const float px[4] = {left, right, right, left};
    const float py[4] = {top, top, bottom, bottom};
    // The small-angle path leaves out sine and cosine, so unrotated quads keep exact coordinates.
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) out[2 * i] = x + px[i], out[2 * i + 1] = y + py[i];
        return;
    }
    // With y pointing down, a positive angle turns counter-clockwise on screen: at a quarter turn
    // the offset (10, 0) lands at (x, y - 10).
    const float s = std::sin(angle), c = std::cos(angle);
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = x + c * px[i] + s * py[i];
        out[2 * i + 1] = y - s * px[i] + c * py[i];
    }
}

void Vertex(QuadVertex& v, float x, float y, float z, float u, float vv, uint32_t colour)
{
    v.u = u, v.v = vv, v.colour = colour, v.x = x, v.y = y, v.z = z;
}

// Two triangles TL, TR, BR and BR, BL, TL.
bool Quad(D3DTexture* texture, const float corners[8], float u0, float v0, float u1, float v1,
          const uint32_t colours[4])
{
    QuadVertex* v = Alloc(kTriangleList, texture, 6);
    if (!v) return true;
    const float z = Depth();
    // Indexed like the corners (top-left, top-right, bottom-right, bottom-left), so one k picks
    // matching position, texture coordinate and colour.
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        Vertex(v[i], corners[2 * k], corners[2 * k + 1], z, us[k], vs[k], colours[k]);
    }
    return true;
}

TextureRecord* TextureForDraw(int32_t id)
{
    // The record is fetched only after loading has succeeded; callers return false on null.
    if (!GR_Texture_EnsureLoaded(id, false, false, false, true)) return nullptr;
    return GR_Texture_Get(id, false, false, false, true);
}

TextureRecord* EntryTexture(TexturePageEntry* entry)
{
    // Unlike TextureForDraw this makes no separate load call. A null entry yields null, so callers
    // must test the result before they touch the entry.
    return entry ? GR_Texture_Get(entry->texturePage, false, false, false, true) : nullptr;
}

// Clips a part given in untrimmed-frame coordinates to the entry's target
// rectangle (step 1), moving the anchor along the turned axes.
void ClipToTarget(const TexturePageEntry* e, float angle, float xscale, float yscale, float& left, float& top,
                  float& width, float& height, float& x, float& y)
{
    const float s = std::sin(angle), c = std::cos(angle);
    // The part begins in the trimmed margin: with targetX 10, left 4 and width 20, d is 6, so left
    // becomes 0, width 14, and the unrotated anchor moves right by 6 scaled pixels. From here on
    // left counts from the target rectangle; in the other branch a left of 15 becomes 5.
    if (e->targetX > left) {
        const float d = e->targetX - left;
        left = 0;
        width -= d;
        x += d * c * xscale;
        y -= d * s * yscale;
    } else {
        left -= e->targetX;
    }
    // The same along the turned vertical axis: at a quarter turn and scale 1, skipping 6 rows
    // moves the anchor 6 to the right, just where Corners would put the offset (0, 6).
    if (e->targetY > top) {
        const float d = e->targetY - top;
        top = 0;
        height -= d;
        x += d * s * xscale;
        y += d * c * yscale;
    } else {
        top -= e->targetY;
    }
}

}  // namespace

// Gives other code access to Quad. The corners run top-left, top-right, bottom-right, bottom-left,
// and uv holds u0, v0, u1, v1, already divided by the texture size.
bool GR_WriteQuad(D3DTexture* texture, const float corners[8], const float uv[4], const uint32_t colours[4])
{
    return Quad(texture, corners, uv[0], uv[1], uv[2], uv[3], colours);
}

bool GR_Texture_Draw(int32_t id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha)
{
    TextureRecord* r = TextureForDraw(id);
    if (!r) return false;
    // A record without a size would give a quad of no area. The 8 x 8 size is written to the
    // record and so holds for later draws; 0.125 is 1/8 and has to change along with it.
    if (r->width == 0 || r->height == 0) {
        r->width = r->height = r->texWidth = r->texHeight = 8;
        r->invTexWidth = r->invTexHeight = 0.125f;
    }
    // Puts the origin pixel on (x, y), which is also the centre of rotation: origin 16, scale 2
    // and width 32 span -32 to 32.
    const float left = -xorigin * xscale, top = -yorigin * yscale;
    float corners[8];
    Corners(x, y, left, top, r->width * xscale + left, r->height * yscale + top, angle, kThresholdTexture,
            corners);
    uint32_t colours[4];
    OneColours(colour, alpha, colours);
    // The picture may fill only part of its texture: 100 pixels in a 128-pixel texture end at u =
    // 0.78125.
    return Quad(r->deviceTexture, corners, 0, 0, r->width * r->invTexWidth, r->height * r->invTexHeight, colours);
}

bool GR_TPE_Draw(TexturePageEntry* e, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                 float angle, uint32_t colour, float alpha)
{
    TextureRecord* r = EntryTexture(e);
    if (!r) return false;
    // An empty target rectangle is widened to one pixel so that the quad has an area. The change
    // is made in the entry itself, so later users see it.
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
    // The target offset puts the trimmed picture back in its untrimmed frame: targetX 10, origin
    // 16 and scale 2 start at -12.
    const float left = (e->targetX - xorigin) * xscale, top = (e->targetY - yorigin) * yscale;
    float corners[8];
    Corners(x, y, left, top, e->targetWidth * xscale + left, e->targetHeight * yscale + top, angle,
            kThresholdTexture, corners);
    uint32_t colours[4];
    CornerColours(colour, alpha, colours);
    return Quad(r->deviceTexture, corners, e->sourceX * r->invTexWidth, e->sourceY * r->invTexHeight,
                (e->sourceX + e->sourceWidth) * r->invTexWidth, (e->sourceY + e->sourceHeight) * r->invTexHeight,
                colours);
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    TextureRecord* r = TextureForDraw(id);
    if (!r) return false;
    float corners[8];
    // The anchor is the part's own top-left corner, so no origin is taken off. The part is not
    // clipped to the picture.
    Corners(x, y, 0, 0, width * xscale, height * yscale, angle, kThresholdTexture, corners);
    uint32_t colours[4];
    OneColours(colour, alpha, colours);
    return Quad(r->deviceTexture, corners, left * r->invTexWidth, top * r->invTexHeight,
                (left + width) * r->invTexWidth, (top + height) * r->invTexHeight, colours);
}

bool GR_TPE_DrawPart(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    TextureRecord* r = EntryTexture(e);
    if (!r) return false;
    // Must come before the two limits below, which compare with the target size and so need left
    // and top counted from the target rectangle.
    ClipToTarget(e, angle, xscale, yscale, left, top, width, height, x, y);
    // With a target width of 50, a part at 40 that is 20 wide keeps 10.
    if (left + width > e->targetWidth) width = e->targetWidth - left;
    if (top + height > e->targetHeight) height = e->targetHeight - top;
    // A part lying wholly in the trimmed margin is a successful draw of nothing, not a failure.
    if (width <= 0 || height <= 0) return true;
    // Source texels per target pixel, for entries stored at another size than they are shown:
    // source 32 for target 64 gives 0.5, so left 10 samples 5 texels into the source.
    const float rx = e->targetWidth ? float(e->sourceWidth) / e->targetWidth : 1.0f;
    const float ry = e->targetHeight ? float(e->sourceHeight) / e->targetHeight : 1.0f;
    float corners[8];
    Corners(x, y, 0, 0, width * xscale, height * yscale, angle, kThresholdTexture, corners);
    uint32_t colours[4];
    CornerColours(colour, alpha, colours);
    const float u0 = e->sourceX + left * rx, v0 = e->sourceY + top * ry;
    return Quad(r->deviceTexture, corners, u0 * r->invTexWidth, v0 * r->invTexHeight,
                (u0 + width * rx) * r->invTexWidth, (v0 + height * ry) * r->invTexHeight, colours);
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha)
{
    TextureRecord* r = TextureForDraw(id);
    if (!r) return false;
    float corners[8];
    Corners(x, y, 0, 0, width * xscale, height * yscale, angle, kThresholdGeneral, corners);
    // The colours go to the top-left, top-right, bottom-right and bottom-left corners. Alpha is
    // truncated here but rounded in GR_TPE_DrawGeneral, so 0.5 gives 127 here and 128 there.
    const uint32_t colours[4] = {OneColour(c1, alpha), OneColour(c2, alpha), OneColour(c3, alpha),
                                 OneColour(c4, alpha)};
    return Quad(r->deviceTexture, corners, left * r->invTexWidth, top * r->invTexHeight,
                (left + width) * r->invTexWidth, (top + height) * r->invTexHeight, colours);
}

bool GR_TPE_DrawGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                        float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha)
{
    TextureRecord* r = EntryTexture(e);
    if (!r) return false;
    uint32_t colours[4] = {OneColour(c1, alpha, true), OneColour(c2, alpha, true), OneColour(c3, alpha, true),
                           OneColour(c4, alpha, true)};
    const QuadTarget& q = Texture_QuadTarget();
    if (q.cornerIds && q.cornerIds()) {
        // Low bit of red and of blue: 00 top-left, 10 top-right, 01
        // bottom-right, 11 bottom-left.
        static const uint32_t kIds[4] = {0x000000, 0x000001, 0x010000, 0x010001};
        // Both bits are cleared first so that the caller's colour cannot disturb the id. Red and
        // blue change by one step at most: 0xFFFFFFFF at the top-left becomes 0xFFFEFFFE.
        for (int i = 0; i < 4; ++i) colours[i] = (colours[i] & ~0x010001u) | kIds[i];
    }
    ClipToTarget(e, angle, xscale, yscale, left, top, width, height, x, y);
    width = std::min<float>(e->targetWidth, width);
    height = std::min<float>(e->targetHeight, height);
    float corners[8];
    Corners(x, y, 0, 0, width * xscale, height * yscale, angle, kThresholdGeneral, corners);
    const float uv[4] = {(e->sourceX + left) * r->invTexWidth, (e->sourceY + top) * r->invTexHeight,
                         (e->sourceX + left + width) * r->invTexWidth, (e->sourceY + top + height) * r->invTexHeight};
    return GR_WriteQuad(r->deviceTexture, corners, uv, colours);
}

bool GR_TPE_DrawCorners(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4, uint32_t colour, float alpha)
{
    TextureRecord* r = EntryTexture(e);
    if (!r) return false;
    // The points are final positions in the order Quad expects. Origin, scale and target offset
    // play no part, and the whole source rectangle is stretched over them.
    const float corners[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    uint32_t colours[4];
    CornerColours(colour, alpha, colours);
    return Quad(r->deviceTexture, corners, e->sourceX * r->invTexWidth, e->sourceY * r->invTexHeight,
                (e->sourceX + e->sourceWidth) * r->invTexWidth, (e->sourceY + e->sourceHeight) * r->invTexHeight,
                colours);
}

bool GR_Texture_DrawSimple(int32_t id, float x, float y)
{
    TextureRecord* r = TextureForDraw(id);
    if (!r) return false;
    const float corners[8] = {x, y, x + r->width, y, x + r->width, y + r->height, x, y + r->height};
    const QuadTarget& q = Texture_QuadTarget();
    uint32_t colours[4];
    // White leaves the texture's colours as they are; the alpha comes from the target, or is 1
    // when it offers none.
    CornerColours(0xFFFFFF, q.drawAlpha ? q.drawAlpha() : 1.0f, colours);
    return Quad(r->deviceTexture, corners, 0, 0, r->width * r->invTexWidth, r->height * r->invTexHeight, colours);
}

bool GR_TPE_DrawSimple(TexturePageEntry* e, float x, float y)
{
    TextureRecord* r = EntryTexture(e);
    if (!r) return false;
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
    // The right and bottom edges build on the shifted left and top, so the trimmed margin moves
    // the picture without changing its size.
    const float l = x + e->targetX, t = y + e->targetY, rr = l + e->targetWidth, b = t + e->targetHeight;
    const float corners[8] = {l, t, rr, t, rr, b, l, b};
    const QuadTarget& q = Texture_QuadTarget();
    uint32_t colours[4];
    CornerColours(0xFFFFFF, q.drawAlpha ? q.drawAlpha() : 1.0f, colours);
    return Quad(r->deviceTexture, corners, e->sourceX * r->invTexWidth, e->sourceY * r->invTexHeight,
                (e->sourceX + e->sourceWidth) * r->invTexWidth, (e->sourceY + e->sourceHeight) * r->invTexHeight,
                colours);
}

bool GR_Texture_DrawTiled(int32_t id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                          bool htiled, bool vtiled, float regionLeft, float regionTop, float regionWidth,
                          float regionHeight, uint32_t colour, float alpha)
{
    TextureRecord* r = TextureForDraw(id);
    if (!r) return false;
    // A tile past the int64 range (or NaN) draws nothing, as one of no size.
    const int64_t w = Real_ToInt64(r->width * xscale, 0), h = Real_ToInt64(r->height * yscale, 0);
    // Both sizes serve as divisor and loop step below, so zero would divide by zero and a negative
    // one would step backwards. Mirrored scales are therefore refused too.
    if (w <= 0 || h <= 0) return false;
    // Finds the first tile on one axis. Position 70 with size 32 wraps to 6, then to -26, so the
    // row begins left of zero; for a region starting at 100 it advances again to 70, the tile that
    // covers 100. An untiled axis just keeps the rounded position.
    auto first = [](float position, int64_t size, float regionStart, bool tiled) {
        int64_t at = int64_t(std::lround(position));
        if (!tiled) return at;
        at %= size;
        if (at > 0) at -= size;
        while (at + size < regionStart) at += size;
        return at;
    };
    const int64_t firstColumn = first(x, w, regionLeft, htiled), firstRow = first(y, h, regionTop, vtiled);
    const float uMax = r->width * r->invTexWidth, vMax = r->height * r->invTexHeight;
    const uint32_t c = OneColour(colour, alpha, true);
    const float z = Depth();
    // Tiles are drawn at their unrounded size, while the loops advance by the whole-number w and
    // h.
    const float tileW = r->width * xscale, tileH = r->height * yscale;
    // The equality test grants one pass to an untiled axis, wherever it lies. A tiled axis runs to
    // the region's far edge: from -26 by 32 up to 100 gives -26, 6, 38 and 70.
    for (int64_t col = firstColumn; col == firstColumn || (htiled && col < regionLeft + regionWidth); col += w)
        for (int64_t row = firstRow; row == firstRow || (vtiled && row < regionTop + regionHeight); row += h) {
            // Each tile is its own fan, since one fan cannot hold separate quads. A refused
            // reservation ends the whole draw.
            QuadVertex* v = Alloc(kTriangleFan, r->deviceTexture, 4);
            if (!v) return true;
            const float l = float(col) - xorigin * xscale, t = float(row) - yorigin * yscale;
            Vertex(v[0], l, t, z, 0, 0, c);
            Vertex(v[1], l + tileW, t, z, uMax, 0, c);
            Vertex(v[2], l + tileW, t + tileH, z, uMax, vMax, c);
            Vertex(v[3], l, t + tileH, z, 0, vMax, c);
        }
    return true;
}

bool GR_TPE_DrawTiled(TexturePageEntry* e, float xorigin, float yorigin, float x, float y, float xscale,
                      float yscale, bool htiled, bool vtiled, float, float, float, float, uint32_t colour,
                      float alpha)
{
    // Rejects scales near zero, which would make the step tiny and the number of tiles enormous.
    if (std::fabs(xscale) < kThresholdGeneral || std::fabs(yscale) < kThresholdGeneral) return false;
    TextureRecord* r = EntryTexture(e);
    if (!r) return false;
    const QuadTarget& q = Texture_QuadTarget();
    // Holds only if both hooks are present, version2 answers true and orthographic answers false.
    // Then, as with no tiled axis, a single unrotated copy is drawn.
    const bool perspective = q.version2 && q.version2() && q.orthographic && !q.orthographic();
    if (perspective || (!htiled && !vtiled)) {
        GR_TPE_Draw(e, xorigin, yorigin, x, y, xscale, yscale, 0, colour, alpha);
        return true;
    }
    float left = 0, top = 0, right = 0, bottom = 0;
    if (q.drawArea) q.drawArea(&left, &top, &right, &bottom);
    // The step is the untrimmed size, so trimmed margins remain as gaps between copies. The
    // absolute scale keeps the grid advancing right and down even when mirrored.
    const float stepX = e->originalWidth * std::fabs(xscale), stepY = e->originalHeight * std::fabs(yscale);
    if (stepX <= 0 || stepY <= 0) return false;
    int64_t columns = 1, rows = 1;
    float firstX = x, firstY = y;
    if (htiled) {
        // Rounds up and adds two spare columns, because the grid starts up to two steps before the
        // area: a width of 301 with step 100 gives 400 / 100 + 2 = 6.
        columns = Real_ToInt64(((right - left) + stepX - 1) / stepX + 2, 0);
        // fmod keeps the sign of its first argument, so the extra step back is what guarantees a
        // start at or before the left edge. With left 0 and step 100, x = 250 starts at -50 and x
        // = -30 at -130.
        firstX = std::fmod(x - left, stepX) + left - stepX;
    }
    if (vtiled) {
        rows = Real_ToInt64(((bottom - top) + stepY - 1) / stepY + 2, 0);
        firstY = std::fmod(y - top, stepY) + top - stepY;
    }
    uint32_t c[4];
    CornerColours(colour, alpha, c);
    const float u0 = e->sourceX * r->invTexWidth, v0 = e->sourceY * r->invTexHeight;
    const float u1 = (e->sourceX + e->sourceWidth) * r->invTexWidth;
    const float v1 = (e->sourceY + e->sourceHeight) * r->invTexHeight;
    // Keeps the sign of the scale, so a negative one mirrors each quad about its own start.
    const float w = e->targetWidth * xscale, h = e->targetHeight * yscale;
    const float offsetX = e->targetX * std::fabs(xscale), offsetY = e->targetY * std::fabs(yscale);
    const float z = Depth();
    // Counts vertices still to be written, not quads: a grid of 5 by 4 starts at 120.
    int64_t left6 = columns * rows * 6;
    QuadVertex* v = nullptr;
    int64_t room = 0;
    for (int64_t row = 0; row < rows; ++row)
        for (int64_t col = 0; col < columns; ++col) {
            if (room == 0) {
                int64_t chunk = std::min<int64_t>(left6, kBatchLimit);
                // Trims the reservation to whole quads so that none is split between two batches:
                // 16384 becomes 16380, or 2730 quads.
                if (chunk > 6) chunk -= chunk % 6;
                v = Alloc(kTriangleList, r->deviceTexture, int(chunk));
                if (!v) return true;
                // Counted in quads. It reaches 0 exactly when v has run through the reservation,
                // so the next quad reserves again before writing.
                room = chunk / 6;
            }
            const float l = firstX + col * stepX + offsetX, t = firstY + row * stepY + offsetY;
            // Bottom-left, top-left, top-right, top-right, bottom-right,
            // bottom-left.
            Vertex(v[0], l, t + h, z, u0, v1, c[0]);
            Vertex(v[1], l, t, z, u0, v0, c[1]);
            Vertex(v[2], l + w, t, z, u1, v0, c[2]);
            Vertex(v[3], l + w, t, z, u1, v0, c[2]);
            Vertex(v[4], l + w, t + h, z, u1, v1, c[3]);
            Vertex(v[5], l, t + h, z, u0, v1, c[0]);
            v += 6;
            --room;
            left6 -= 6;
        }
    return true;
}
