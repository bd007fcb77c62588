// Sprite collision masks, bounding boxes and the precise collision tests.
//
// Mask bits: rows of (width + 7) >> 3 bytes, top to bottom; pixel (x, y) is
// bit 0x80 >> (x & 7) of byte (x >> 3) + y x row bytes; set is solid.
//
// Mapping a room point into a sprite undoes the instance's placement:
// subtract the position, rotate back by the angle, divide by the scales,
// add the origin. The tests sample pixel centres (CollisionSprite) or whole
// pixels (CollisionSpritePixels and the shape tests, whose positions are
// taken half a pixel back so the same centres are sampled).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/Memory_Manager.h"
#include "host/Profiler.h"
#include "script/RValue.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Decides whether sprites overlap each other or a shape, pixel by pixel, and keeps the masks and
// boxes this relies on. Masks are built from frame bitmaps, drawn as shapes or unpacked from
// run-length streams into one list per sprite, and the tests fetch them through GetFrameMask,
// which falls back to the game file's masks and then to null, read as solid. The pose entry points
// at the end unpack an instance's placement and box and hand them to a test. Each two-dimensional
// test cuts the boxes to their overlap, maps each sampled point back into the sprite and stops at
// the first solid hit. Building or freeing masks replaces their storage, so a mask pointer must
// not be kept across such a call.
constexpr double kPi = 3.141592653589793;
constexpr float kEpsilon = 1e-5f;  // the math epsilon's default
constexpr float kFloatMax = 3.4028235e38f;

// A float truncated toward zero; NaN or a value past the int range (a far
// position, a box from the game file) gives INT32_MIN, as Real_ToInt32
// does. Written out here because the per-point loops call it for every
// sample, where a call costs as much as the rest of the point.
inline int32_t Truncate(float v)
{
    // Both comparisons are false for NaN, so it takes the INT32_MIN branch, and the cast is
    // reached just for values an int can hold; casting others is undefined in C++. 2.9 gives 2 and
    // -2.9 gives -2.
    return v > -2147483648.0f && v < 2147483648.0f ? int32_t(v) : INT32_MIN;
}

// floor and ceiling valid for |v| < 32768, as the samplers take them; the
// shift by 32768 wraps when the truncation gives INT32_MIN.
int32_t FastFloor(float v) { return int32_t(int64_t(Truncate(v + 32768.0f)) - 32768); }
// Mirrors the floor: truncating 32768 - v rounds down, and subtracting again turns that into
// rounding up. For 2.25 it truncates 32765.75 to 32765 and returns 3.
int32_t FastCeil(float v) { return int32_t(32768 - int64_t(Truncate(32768.0f - v))); }

// The pixel's alpha is its top byte, so 0x80FFFFFF gives 128.
uint8_t AlphaOf(uint32_t pixel) { return uint8_t(pixel >> 24); }

// The limits a sprite's mask points must lie in for CollisionSprite.
struct Limits {
    // Half-open: a point on left or top is inside, a point on right or bottom is outside.
    float left, top, right, bottom;
};

Limits LimitsOf(const CSprite* s)
{
    // The stored box names its last pixel, so one is added to reach that pixel's far edge: columns
    // 0 to 15 become the range 0 up to, not including, 16.
    Limits l{s->bboxLeft, s->bboxTop, s->bboxRight + 1, s->bboxBottom + 1};
    // A precise sprite's points go on to index mask bytes, so a box larger than the frame is cut
    // to it here; otherwise CollisionSprite would read outside the mask.
    if (s->collisionKind == SPRITE_COLLISION_PRECISE) {
        l.left = std::max(l.left, 0.0f);
        l.top = std::max(l.top, 0.0f);
        l.right = std::min(l.right, float(s->width));
        l.bottom = std::min(l.bottom, float(s->height));
    }
    return l;
}

// Mapping of world points into one sprite's mask.
struct Mapper {
    float x, y, sx, sy, xo, yo;
    // Chosen by the caller, not derived from the angle. Passing true with angle 0 gives the same
    // point, since c is 1 and s is 0; it just costs the multiplications.
    bool rotated;
    // Unscaled sprites (the common case) skip the two divisions, which
    // cost more than the rest of a point; dividing by 1 changes nothing.
    bool unit;
    float c, s;  // cos and sin of -angle

    Mapper(const CSprite* sprite, float px, float py, float xscale, float yscale, float angle, bool rotate)
        : x(px), y(py), sx(xscale), sy(yscale), xo(float(sprite->xorigin)), yo(float(sprite->yorigin)),
          rotated(rotate), unit(xscale == 1 && yscale == 1)
    {
        // The angle is negated because the mapping undoes the turn. The work is done in double and
        // narrowed once at the end, so the conversion to radians adds no float error.
        const double t = -double(angle) * kPi / 180.0;
        c = float(std::cos(t));
        s = float(std::sin(t));
    }
    // With a sprite at (100, 50), origin (8, 8) and scale 2, the point (110, 50) is 10 to the
    // right, 5 after the division, and lands on mask point (13, 8). The result is not bounded;
    // callers check it against the frame or the limits.
    void Map(float px, float py, float* mx, float* my) const
    {
        const float dx = px - x, dy = py - y;
        float u = dx, v = dy;
        // At angle 90, c is about 0 and s is -1, so u is -dy and v is dx: a point 10 pixels above
        // the position maps to 10 pixels along the sprite's own x axis. Positive angles therefore
        // turn counter-clockwise on screen with y down.
        if (rotated) {
            u = dy * s + dx * c;
            v = dy * c - dx * s;
        }
        if (!unit) {
            // A zero scale gives infinity or NaN here. The two sprite-against-sprite tests refuse
            // it before mapping anything.
            u /= sx;
            v /= sy;
        }
        *mx = u + xo;
        *my = v + yo;
    }
};

// No bounds are checked, so x and y must already lie in the frame. With 2 bytes a row, pixel (10,
// 2) is bit 0x20 of byte 5. A null mask counts as solid everywhere.
bool Solid(const uint8_t* mask, int32_t rowBytes, int32_t x, int32_t y)
{
    return !mask || (mask[int64_t(y) * rowBytes + (x >> 3)] & (0x80u >> (x & 7))) != 0;
}

// Whole-pixel check of a mask point inside [0, width) x [0, height).
bool SolidInFrame(const CSprite* sp, const uint8_t* mask, int64_t x, int64_t y)
{
    // Comes before the narrowing to 32 bits and before the mask read, so a huge coordinate is
    // rejected while still whole instead of wrapping into the frame.
    if (x < 0 || y < 0 || x >= sp->width || y >= sp->height) return false;
    return Solid(mask, sp->MaskRowBytes(), int32_t(x), int32_t(y));
}

// The whole-pixel tests work in 64 bits: a position past the int range
// neither wraps nor overflows. Truncation toward zero; NaN gives 0 and a
// float beyond +-2^62 is held there.
constexpr float kWholeLimit = 4.611686e18f;
int64_t Whole(float v)
{
    // NaN is the one value not equal to itself. It has to be caught first, because it would fail
    // both limit checks below and reach the cast.
    if (!(v == v)) return 0;
    if (v >= kWholeLimit) return int64_t(1) << 62;
    if (v <= -kWholeLimit) return -(int64_t(1) << 62);
    return int64_t(v);
}

// An inclusive range of whole pixels; empty when lo > hi.
struct PixelSpan {
    // Both ends belong to the range, so {5, 5} is one pixel.
    int64_t lo, hi;
    // Intersects in place: {3, 10} cut by {8, 20} becomes {8, 10}. Ranges that don't meet end with
    // lo above hi, and the loops over them then run zero times.
    void Cut(const PixelSpan& other)
    {
        lo = std::max(lo, other.lo);
        hi = std::min(hi, other.hi);
    }
};

// The pixels a sprite drawn at `position` can cover along one axis, turned
// or not: far from the origin a float box spans many more pixels than the
// sprite (floats are that coarse there), and the tests walk only these.
PixelSpan Reach(const CSprite* sp, float position, float xscale, float yscale)
{
    // Width and height are added together because a turned sprite can lay either side along this
    // axis, and the origin's distance is added in case it lies outside the frame. A 32 by 16
    // sprite with origin (16, 8) at scale 1 reaches 48 + 24 + 2 = 74 pixels each way. The estimate
    // is generous on purpose: it must not cut off a pixel the sprite covers.
    const double reach = std::fabs(double(xscale)) * (double(sp->width) + std::abs(double(sp->xorigin))) +
                         std::fabs(double(yscale)) * (double(sp->height) + std::abs(double(sp->yorigin))) + 2;
    return {Whole(float(std::floor(double(position) - reach))), Whole(float(std::ceil(double(position) + reach)))};
}

}  // namespace

// ---- Mask storage.

void CSprite::AllocateMasks(int32_t count)
{
    // Replaces whatever masks were there with cleared ones, so a frame that is never filled in
    // stays empty and hits nothing. A negative count leaves no masks.
    masks.assign(size_t(count > 0 ? count : 0), std::vector<uint8_t>(size_t(MaskBytes()), 0));
}

void CSprite::SetMaskPixel(int32_t mask, int32_t px, int32_t py, bool on)
{
    // Requests outside the mask list or the frame are ignored, which also makes the unsigned casts
    // below valid.
    if (mask < 0 || size_t(mask) >= masks.size() || px < 0 || py < 0 || px >= width || py >= height) return;
    uint8_t& byte = masks[size_t(mask)][size_t(py) * size_t(MaskRowBytes()) + size_t(px >> 3)];
    const uint8_t bit = uint8_t(0x80u >> (px & 7));
    byte = on ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}

// Built masks win over the game file's. The file's masks lie one after another, MaskBytes apart,
// and are not copied, so the pointer returned is into storage owned elsewhere.
const uint8_t* CSprite::GetFrameMask(int32_t frame) const
{
    if (!masks.empty()) {
        if (!separateMasks) return masks[0].data();
        const int32_t n = int32_t(masks.size());
        // Adding n before the second remainder wraps negative frames, as C++ keeps the sign of the
        // dividend: with 4 masks, frame -1 gives (-1 + 4) % 4 = 3, and frame 5 gives 1.
        return masks[size_t(((frame % n) + n) % n)].data();
    }
    if (fileMasks && fileMaskCount > 0) {
        if (!separateMasks) return fileMasks;
        const int32_t n = fileMaskCount;
        return fileMasks + int64_t(((frame % n) + n) % n) * MaskBytes();
    }
    return nullptr;
}

// Exposes the bit test to other code with the same terms: coordinates must be inside the mask, and
// a null mask answers true.
bool CSprite::TestMaskBit(int32_t x, int32_t y, const uint8_t* mask, int32_t rowBytes)
{
    return Solid(mask, rowBytes, x, y);
}

bool CSprite::MaskPixel(int32_t frame, int32_t px, int32_t py) const
{
    if (px < 0 || py < 0 || px >= width || py >= height) return false;
    const uint8_t* mask = GetFrameMask(frame);
    // Without a mask the bounding box stands in for it, with its right and bottom edges included.
    // This is narrower than the collision tests, which treat a missing mask as solid beyond the
    // box too.
    if (!mask)
        return float(px) >= bboxLeft && float(px) <= bboxRight && float(py) >= bboxTop && float(py) <= bboxBottom;
    return Solid(mask, MaskRowBytes(), px, py);
}

// Drops the built masks alone; any file masks remain and GetFrameMask returns to them.
void CSprite::FreeMasks() { masks.clear(); }

// ---- Building masks and boxes.

void CSprite::BuildPreciseMasks()
{
    // Done before the early returns, so a sprite that no longer qualifies doesn't keep masks from
    // an earlier build.
    FreeMasks();
    if (collisionKind != SPRITE_COLLISION_PRECISE || !transparent) return;
    if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP || bitmaps.empty() || (HasFrameList() && !copiesOwned)) return;
    AllocateMasks(frameCount);
    // The list of bitmaps may be shorter than the frame count or hold nulls; those frames keep the
    // cleared mask from AllocateMasks.
    for (int32_t n = 0; n < frameCount && size_t(n) < bitmaps.size(); ++n)
        if (bitmaps[size_t(n)]) BuildFrameMask(nullptr, masks[size_t(n)].data(), bitmaps[size_t(n)], SPRITE_MASK_PRECISE);
}

void CSprite::ComputeBoundingBox()
{
    // Runs ahead of the returns so the radius is refreshed even for mode 2, whose box is left as
    // it was set.
    ComputeBoundingRadius();
    if (bboxMode == 2) return;
    if (!transparent || bboxMode == 1) {
        bboxLeft = 0, bboxTop = 0, bboxRight = float(width - 1), bboxBottom = float(height - 1);
        return;
    }
    if (frameCount <= 0) {
        bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
        return;
    }
    if (kind == SPRITE_KIND_VECTOR) {
        if (vector) {
            const SpriteRect r = VectorData_Bounds(vector);
            bboxLeft = r.left, bboxTop = r.top, bboxRight = r.right, bboxBottom = r.bottom;
        }
        return;
    }
    bool generated = false;
    // Frames without bitmaps of their own get temporary ones here. If one can't be made the loop
    // stops, and the box is measured from those made so far.
    if (bitmaps.empty() && kind == SPRITE_KIND_BITMAP) {
        generated = true;
        for (int32_t n = 0; n < frameCount; ++n) {
            CBitmap32* b = GenerateBitmapDataForFrame(this, n);
            if (!b) break;
            bitmaps.push_back(b);
        }
    }
    if (!bitmaps.empty()) {
        // Starts inside out, with left and top at the far edge and right and bottom at 0, so the
        // first usable box replaces them. Frames then widen the result to their union.
        float l = float(width - 1), t = float(height - 1), r = 0, b = 0;
        for (CBitmap32* bitmap : bitmaps) {
            if (!bitmap) continue;
            float* box = bitmap->GetBoundingBox();
            if (!box) continue;
            // A box with left past right holds nothing and must not stretch the union.
            if (box[0] <= box[2]) {
                l = std::min(l, box[0]), t = std::min(t, box[1]);
                r = std::max(r, box[2]), b = std::max(b, box[3]);
            }
            // The box returned by the bitmap belongs to this caller and has to be released through
            // the memory manager, also when it was empty.
            MemoryManager::Free(box);
        }
        bboxLeft = l, bboxTop = t, bboxRight = r, bboxBottom = b;
    }
    // Restores the empty list, but just for bitmaps made above; doing it for the sprite's own
    // would destroy its frames.
    if (generated) {
        for (CBitmap32* bitmap : bitmaps) delete bitmap;
        bitmaps.clear();
    }
}

// Clears the mask, draws the shape and then adds the bits of merged. The clearing comes first, so
// merged must be null or a different buffer of MaskBytes bytes. A shape not handled here leaves
// just the merged bits.
void CSprite::BuildFrameMask(const uint8_t* merged, uint8_t* mask, const CBitmap32* bitmap, int32_t shape) const
{
    const int32_t rowBytes = MaskRowBytes();
    const int64_t bytes = MaskBytes();
    std::memset(mask, 0, size_t(bytes));
    if (shape == SPRITE_MASK_PRECISE) {
        if (bitmap && bitmap->IsValid()) {
            const uint32_t* pixels = bitmap->GetPixelData(nullptr);
            // Bitmap and frame may differ in size; the smaller of the two keeps both the pixel
            // reads and the mask writes in bounds.
            const int32_t w = std::min(width, bitmap->GetWidth()), h = std::min(height, bitmap->GetHeight());
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if (AlphaOf(pixels[int64_t(y) * bitmap->GetWidth() + x]) != 0)
                        mask[int64_t(y) * rowBytes + (x >> 3)] |= uint8_t(0x80u >> (x & 7));
        }
    } else if (shape == SPRITE_MASK_ELLIPSE || shape == SPRITE_MASK_DIAMOND) {
        const float cx = (bboxLeft + bboxRight) / 2, cy = (bboxTop + bboxBottom) / 2;
        // Edges are pixel indices, so half a pixel is added to reach the outer edge. For columns 0
        // to 9 the centre is 4.5 and the radius 5: column 0 gives -0.9, inside on the middle rows,
        // while corner (0, 0) gives 0.81 + 0.81 in the ellipse and is left out.
        const float rx = cx - bboxLeft + 0.5f, ry = cy - bboxTop + 0.5f;
        if (rx > 0 && ry > 0) {
            for (int32_t y = Truncate(bboxTop); y <= Truncate(bboxBottom); ++y)
                for (int32_t x = Truncate(bboxLeft); x <= Truncate(bboxRight); ++x) {
                    // The box can extend past the frame, and a write there would land in another
                    // row or outside the buffer.
                    if (x < 0 || y < 0 || x >= width || y >= height) continue;
                    const float nx = (float(x) - cx) / rx, ny = (float(y) - cy) / ry;
                    const bool in = shape == SPRITE_MASK_ELLIPSE ? nx * nx + ny * ny < 1
                                                                  : std::fabs(nx) + std::fabs(ny) < 1;
                    if (in) mask[int64_t(y) * rowBytes + (x >> 3)] |= uint8_t(0x80u >> (x & 7));
                }
        }
    }
    if (merged)
        for (int64_t i = 0; i < bytes; ++i) mask[i] |= merged[i];
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, SpriteRect manual, int32_t shape, int32_t tolerance)
{
    if (kind != SPRITE_KIND_BITMAP) return;
    // Comes before the frame-list return, so built masks are gone even when nothing new can be
    // made.
    FreeMasks();
    // Frames on the game file's pages have no pixels here to build from.
    if (HasFrameList() && !copiesOwned) return;
    bboxMode = mode;
    if (mode == 1) {
        bboxLeft = 0, bboxTop = 0, bboxRight = float(width - 1), bboxBottom = float(height - 1);
    } else if (mode == 2) {
        // Manual edges are held to valid pixel indices: on a 32-pixel-wide sprite, 40 becomes 31.
        bboxLeft = std::clamp(manual.left, 0.0f, float(width - 1));
        bboxRight = std::clamp(manual.right, 0.0f, float(width - 1));
        bboxTop = std::clamp(manual.top, 0.0f, float(height - 1));
        bboxBottom = std::clamp(manual.bottom, 0.0f, float(height - 1));
    } else if (mode == 0) {
        float l = kFloatMax, t = kFloatMax, r = -kFloatMax, b = -kFloatMax;
        for (int32_t n = 0; n < frameCount && size_t(n) < bitmaps.size(); ++n) {
            const CBitmap32* bitmap = bitmaps[size_t(n)];
            if (!bitmap || !bitmap->IsValid()) continue;
            const uint32_t* pixels = bitmap->GetPixelData(nullptr);
            const int32_t bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
            // x1 at -1 marks a frame with no visible pixel yet; it is tested below before the trim
            // is used.
            int32_t x0 = bw, x1 = -1, y0 = bh, y1 = -1;
            for (int32_t y = 0; y < bh; ++y)
                for (int32_t x = 0; x < bw; ++x) {
                    const uint8_t a = AlphaOf(pixels[int64_t(y) * bw + x]);
                    // Two extents are gathered at once. The collision box counts pixels whose
                    // alpha exceeds the tolerance, while the trim below counts alpha above 0, so
                    // with tolerance 20 a pixel of alpha 10 is still drawn but doesn't widen the
                    // box.
                    if (int32_t(a) > tolerance) {
                        l = std::min(l, float(x)), r = std::max(r, float(x));
                        t = std::min(t, float(y)), b = std::max(b, float(y));
                    }
                    if (a != 0) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
            // Page entries are changed just when the sprite owns its copies.
            if (copiesOwned && size_t(n) < frames.size() && frames[size_t(n)]) {
                TexturePageEntry* e = frames[size_t(n)];
                if (x1 >= 0) {
                    e->sourceX = int16_t(e->sourceX + x0);
                    e->sourceY = int16_t(e->sourceY + y0);
                    // The trim's place within the frame: visible columns 4 to 11 give a targetX of
                    // 4 and, counting both ends, a width of 8.
                    e->targetX = int16_t(x0), e->targetY = int16_t(y0);
                    e->sourceWidth = e->targetWidth = int16_t(x1 - x0 + 1);
                    e->sourceHeight = e->targetHeight = int16_t(y1 - y0 + 1);
                } else {
                    // An entry with nothing visible keeps a size of 1 by 1 rather than zero.
                    e->targetX = e->targetY = 0;
                    e->targetWidth = e->targetHeight = 1;
                }
            }
        }
        // Right still below left means no pixel passed the tolerance; the extreme starting values
        // are then replaced by a zero box.
        if (r < l || frameCount <= 0) l = t = r = b = 0;
        bboxLeft = l, bboxTop = t, bboxRight = r, bboxBottom = b;
    }
    // A rectangle needs no mask bits, since the box describes it fully.
    if (shape == SPRITE_MASK_RECTANGLE) return;
    AllocateMasks(frameCount);
    for (int32_t n = 0; n < frameCount; ++n) {
        const CBitmap32* bitmap = size_t(n) < bitmaps.size() ? bitmaps[size_t(n)] : nullptr;
        const uint8_t* merged = (!separate && n > 0) ? masks[0].data() : nullptr;
        BuildFrameMask(merged, masks[size_t(n)].data(), bitmap, shape);
    }
}

SpriteRect CSprite::GetScaledBoundingBox(float sx, float sy, bool integerCollision) const
{
    // With integer collision the far edges name the last pixel covered, so one is taken off: a
    // 16-pixel sprite spans 0 to 15 rather than 0 to 16.
    const float e = integerCollision ? 1.0f : 0.0f;
    float L = bboxLeft, T = bboxTop, R = bboxRight + 1, B = bboxBottom + 1;
    const float ox = float(xorigin), oy = float(yorigin);
    // Sizes are worked out unmirrored and the signs applied at the end, which lets the nine-slice
    // layout deal with positive lengths.
    const float ax = std::fabs(sx), ay = std::fabs(sy);
    SpriteRect out;
    // Every kind scales its own box: a vector sprite's holds its shape's
    // bounds from the load, and its far edges gain the pixel as a bitmap's do.
    if (!nineSlice || !nineSlice->enabled) {
        // The result is relative to the instance's position and not turned. Columns 0 to 15 with
        // origin 8 at scale 2 give -16 to 16, or -16 to 15 with integer collision.
        out = SpriteRect{(L - ox) * ax, (T - oy) * ay, (R - ox) * ax, (B - oy) * ay};
    } else {
        // Moves a source position v to the stretched layout: the end slices keep their size and
        // the centre takes the rest. With W 30, slices of 10 and E 60, the centre becomes 40, so v
        // 15 goes to 5 / 10 x 40 + 10 = 30 and v 25 to 5 + 50 = 55.
        auto axis = [](float v, float W, float E, float l, float r) {
            float left = l, centre;
            // The target is shorter than the first slice, so that slice is cut to it and no centre
            // remains.
            if (l > E) {
                left = E;
                centre = 0;
            } else {
                centre = std::max(0.0f, E - (r + l));
            }
            if (v <= left) return v;
            if (v >= W - r) return v - (W - r) + (centre + left);
            const float span = W - r - l;
            // Slices that use up the whole source leave no centre to divide by.
            return span != 0 ? (v - l) / span * centre + l : l;
        };
        const float W = float(width), H = float(height);
        const float E = W * ax, F = H * ay;
        const float nl = float(nineSlice->left), nt = float(nineSlice->top);
        const float nr = float(nineSlice->right), nb = float(nineSlice->bottom);
        // When the target can't hold both slices a position can pass its end, so it is held there.
        L = std::min(axis(L, W, E, nl, nr), E);
        R = std::min(axis(R, W, E, nl, nr), E);
        T = std::min(axis(T, H, F, nt, nb), F);
        B = std::min(axis(B, H, F, nt, nb), F);
        out = SpriteRect{L - ox * ax, T - oy * ay, R - ox * ax, B - oy * ay};
    }
    // A negative scale mirrors about the origin: -8 to 24 becomes 8 to -24, and the swap below
    // puts it in order as -24 to 8.
    if (sx < 0) out.left = -out.left, out.right = -out.right;
    if (sy < 0) out.top = -out.top, out.bottom = -out.bottom;
    if (out.left > out.right) std::swap(out.left, out.right);
    if (out.top > out.bottom) std::swap(out.top, out.bottom);
    // Must follow the swaps; taken earlier, the pixel would come off the wrong side of a mirrored
    // box.
    out.right -= e;
    out.bottom -= e;
    return out;
}

void CSprite::LoadRunLengthMasks(const uint8_t* const* streams, const int32_t* lengths, int32_t count)
{
    if (collisionKind != SPRITE_COLLISION_PRECISE || count <= 0) return;
    AllocateMasks(count);
    const int32_t rowBytes = MaskRowBytes();
    for (int32_t m = 0; m < count; ++m) {
        uint8_t* mask = masks[size_t(m)].data();
        int64_t pixel = 0;
        // Runs are counted through the whole frame and may cross rows. This total ends a stream
        // that is too long, and being 0 for an empty frame it keeps the division by width from
        // being reached.
        const int64_t total = int64_t(width) * std::max(height, 0);
        for (int32_t i = 0; i < lengths[m] && pixel < total; ++i) {
            const uint8_t control = streams[m][i];
            // The low seven bits hold the run length less one and the top bit says whether it is
            // solid: 0x83 is four solid pixels, 0x03 four clear ones.
            const int32_t run = (control & 0x7F) + 1;
            for (int32_t k = 0; k < run && pixel < total; ++k, ++pixel) {
                // A clear run writes nothing but still advances the position. Pixels beyond the
                // end of a short stream stay clear as well.
                if (!(control & 0x80)) continue;
                const int64_t y = pixel / width, x = pixel % width;
                mask[y * rowBytes + (x >> 3)] |= uint8_t(0x80u >> (x & 7));
            }
        }
    }
}

// ---- The precise tests.

bool CSprite::CollisionSprite(int32_t frame, const SpriteRect& box, float x, float y, float xscale, float yscale,
                              float angle, const CSprite* other, int32_t otherFrame, const SpriteRect& otherBox,
                              float ox, float oy, float oxscale, float oyscale, float oangle) const
{
    if (!other || xscale == 0 || yscale == 0 || oxscale == 0 || oyscale == 0) return false;
    const Limits la = LimitsOf(this), lb = LimitsOf(other);
    const bool rotA = std::fabs(angle) > kEpsilon, rotB = std::fabs(oangle) > kEpsilon;
    const Mapper ma(this, x, y, xscale, yscale, angle, rotA);
    const Mapper mb(other, ox, oy, oxscale, oyscale, oangle, rotB);
    const uint8_t* maskA = GetFrameMask(frame);
    const uint8_t* maskB = other->GetFrameMask(otherFrame);
    const int32_t rowA = MaskRowBytes(), rowB = other->MaskRowBytes();
    // An overlap from 10.2 to 13.7 samples 10.5, 11.5, 12.5 and 13.5: the floor plus a half is the
    // first centre, and the ceiling, 14, is an exclusive end.
    const float x0 = float(FastFloor(std::max(box.left, otherBox.left))) + 0.5f;
    const float x1 = float(FastCeil(std::min(box.right, otherBox.right)));
    const float y0 = float(FastFloor(std::max(box.top, otherBox.top))) + 0.5f;
    const float y1 = float(FastCeil(std::min(box.bottom, otherBox.bottom)));
    for (float px = x0; px < x1; px += 1) {
        float ax = 0, ay = 0, bx = 0, by = 0;
        // An unrotated sprite's column is tested against its x limits once.
        if (!rotA) {
            // Without rotation the mapped x doesn't depend on y, so one row stands for the whole
            // column. The y value from this call is not used.
            ma.Map(px, y0, &ax, &ay);
            if (ax < la.left || ax >= la.right) continue;
        }
        if (!rotB) {
            mb.Map(px, y0, &bx, &by);
            if (bx < lb.left || bx >= lb.right) continue;
        }
        for (float py = y0; py < y1; py += 1) {
            ma.Map(px, py, &ax, &ay);
            // The limits are checked before the mask because Solid has no bounds check. The other
            // sprite is mapped only once this one is solid, which saves work on misses.
            if (ax < la.left || ax >= la.right || ay < la.top || ay >= la.bottom) continue;
            if (maskA && !Solid(maskA, rowA, Truncate(ax), Truncate(ay))) continue;
            mb.Map(px, py, &bx, &by);
            if (bx < lb.left || bx >= lb.right || by < lb.top || by >= lb.bottom) continue;
            if (maskB && !Solid(maskB, rowB, Truncate(bx), Truncate(by))) continue;
            return true;
        }
    }
    return false;
}

bool CSprite::CollisionSpritePixels(int32_t frame, const SpriteRect& box, float x, float y, float xscale,
                                    float yscale, float angle, const CSprite* other, int32_t otherFrame,
                                    const SpriteRect& otherBox, float ox, float oy, float oxscale, float oyscale,
                                    float oangle) const
{
    if (!other || frameCount <= 0 || other->frameCount <= 0 || xscale == 0 || yscale == 0 || oxscale == 0 ||
        oyscale == 0)
        return false;
    const uint8_t* maskA = GetFrameMask(frame);
    const uint8_t* maskB = other->GetFrameMask(otherFrame);
    // Both ends are truncated and included, unlike CollisionSprite, whose end is exclusive.
    PixelSpan is{Whole(std::max(box.left, otherBox.left)), Whole(std::min(box.right, otherBox.right))};
    PixelSpan js{Whole(std::max(box.top, otherBox.top)), Whole(std::min(box.bottom, otherBox.bottom))};
    // Columns must be reachable by both sprites. Without these cuts, a far position with coarse
    // floats could make the loops run over a huge box.
    is.Cut(Reach(this, x, xscale, yscale));
    is.Cut(Reach(other, ox, oxscale, oyscale));
    js.Cut(Reach(this, y, xscale, yscale));
    js.Cut(Reach(other, oy, oxscale, oyscale));
    const auto unit = [](float v) { return std::fabs(v - 1) <= kEpsilon; };
    // If either sprite is turned, both take the rotating path; the whole-number route needs
    // neither turned and all four scales at 1.
    const bool rotated = std::fabs(angle) > kEpsilon || std::fabs(oangle) > kEpsilon;
    if (!rotated && unit(xscale) && unit(yscale) && unit(oxscale) && unit(oyscale)) {
        // Integers only.
        const int64_t dax = xorigin - Whole(std::nearbyint(x)), day = yorigin - Whole(std::nearbyint(y));
        const int64_t dbx = other->xorigin - Whole(std::nearbyint(ox));
        const int64_t dby = other->yorigin - Whole(std::nearbyint(oy));
        for (int64_t i = is.lo; i <= is.hi; ++i)
            for (int64_t j = js.lo; j <= js.hi; ++j)
                if (SolidInFrame(this, maskA, i + dax, j + day) && SolidInFrame(other, maskB, i + dbx, j + dby))
                    return true;
        return false;
    }
    // A mirrored sprite is moved back one pixel so its first column falls just before the
    // position. At x 10, scale -1 and origin 0, room column 9 maps to (9 - 9) / -1 = 0 and column
    // 8 to 1; unmoved, column 10 would read column 0.
    const Mapper ma(this, xscale < 0 ? x - 1 : x, yscale < 0 ? y - 1 : y, xscale, yscale, angle, rotated);
    const Mapper mb(other, oxscale < 0 ? ox - 1 : ox, oyscale < 0 ? oy - 1 : oy, oxscale, oyscale, oangle, rotated);
    for (int64_t i = is.lo; i <= is.hi; ++i)
        for (int64_t j = js.lo; j <= js.hi; ++j) {
            float ax, ay, bx, by;
            // Truncated toward zero: a point less than a pixel before the
            // mask reads its first column or row; NaN reads nothing.
            ma.Map(float(i), float(j), &ax, &ay);
            if (!(ax > -1 && ay > -1) || !SolidInFrame(this, maskA, Whole(ax), Whole(ay))) continue;
            mb.Map(float(i), float(j), &bx, &by);
            if (!(bx > -1 && by > -1) || !SolidInFrame(other, maskB, Whole(bx), Whole(by))) continue;
            return true;
        }
    return false;
}

bool CSprite::CollisionEllipse(int32_t frame, const SpriteRect& box, float x, float y, float xscale, float yscale,
                               float angle, const SpriteRect& ellipse) const
{
    const uint8_t* mask = GetFrameMask(frame);
    // With no mask the answer is true without comparing any positions, so this test alone doesn't
    // show that the box and the ellipse meet.
    if (!mask) return true;
    if (frameCount <= 0) return false;
    const float cx = (ellipse.left + ellipse.right) / 2, cy = (ellipse.top + ellipse.bottom) / 2;
    const float rx = (ellipse.right - ellipse.left) / 2, ry = (ellipse.bottom - ellipse.top) / 2;
    // Walks just the overlap of the two boxes, with both ends included; if they don't meet the
    // range is empty and the result is false.
    const int32_t i0 = Truncate(std::max(box.left, ellipse.left)), i1 = Truncate(std::min(box.right, ellipse.right));
    const int32_t j0 = Truncate(std::max(box.top, ellipse.top)), j1 = Truncate(std::min(box.bottom, ellipse.bottom));
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    const Mapper m(this, x - 0.5f, y - 0.5f, xscale, yscale, angle, true);
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j) {
            // An ellipse of zero width or height holds no pixel (0 / 0 is
            // not inside), so it never collides.
            const float nx = (float(i) - cx) / rx, ny = (float(j) - cy) / ry;
            if (!(nx * nx + ny * ny <= 1)) continue;
            int32_t mx, my;
            if (plain) {
                // The unscaled, unturned shortcut. At x 100 with origin 8, column 105 gives 13;
                // the general path gives 105 - 99.5 + 8 = 13.5, floored to the same 13.
                mx = Truncate(float(i) + float(xorigin) - x);
                my = Truncate(float(j) + float(yorigin) - y);
            } else {
                float fx, fy;
                m.Map(float(i), float(j), &fx, &fy);
                // Floored before the conversion so a point just outside stays outside: -0.3
                // becomes -1 and is rejected, where truncation alone would read column 0.
                mx = Truncate(std::floor(fx));
                my = Truncate(std::floor(fy));
            }
            if (SolidInFrame(this, mask, mx, my)) return true;
        }
    return false;
}

bool CSprite::CollisionLine(int32_t frame, const SpriteRect& box, float x, float y, float xscale, float yscale,
                            float angle, float x1, float y1, float x2, float y2) const
{
    const uint8_t* mask = GetFrameMask(frame);
    if (!mask) return true;
    if (frameCount <= 0) return false;
    if (x1 == x2 || y1 == y2)
        return CollisionRectangle(frame, box, x, y, xscale, yscale, angle,
                                  SpriteRect{x1, std::min(y1, y2), x2, std::max(y1, y2)});
    const Mapper m(this, x - 0.5f, y - 0.5f, xscale, yscale, angle, true);
    // Maps one line sample into the mask; samples outside the frame are not solid, so a line may
    // run past the sprite.
    const auto solidAt = [&](float px, float py) {
        float fx, fy;
        m.Map(px, py, &fx, &fy);
        return SolidInFrame(this, mask, Truncate(std::floor(fx)), Truncate(std::floor(fy)));
    };
    // Steps along the longer axis, one sample per row or column, so consecutive samples leave no
    // gap. It also keeps the divisor of the slope the larger difference.
    if (std::fabs(x2 - x1) < std::fabs(y2 - y1)) {
        // Whole end points are swapped, keeping each x with its y, so the loop can count upwards.
        if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
        const int32_t j0 = Truncate(std::max(box.top, y1)), j1 = Truncate(std::min(box.bottom, y2));
        for (int32_t j = j0; j <= j1; ++j) {
            // For a line from (0, 0) to (2, 10), row 5 gives x = 0 + 5 x 2 / 10 = 1.
            const float px = x1 + (float(j) - y1) * (x2 - x1) / (y2 - y1);
            if (solidAt(px, float(j))) return true;
        }
    } else {
        if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
        const int32_t i0 = Truncate(std::max(box.left, x1)), i1 = Truncate(std::min(box.right, x2));
        for (int32_t i = i0; i <= i1; ++i) {
            const float py = y1 + (float(i) - x1) * (y2 - y1) / (x2 - x1);
            if (solidAt(float(i), py)) return true;
        }
    }
    return false;
}

bool CSprite::CollisionPoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px,
                             float py) const
{
    if (frameCount <= 0) return false;
    // The half pixel makes a whole coordinate sample a pixel's centre: point 105 against position
    // 100 with origin 8 gives 13.5, which floors to column 13.
    const float dx = px - (x - 0.5f), dy = py - (y - 0.5f);
    int32_t mx, my;
    if (std::fabs(angle) < 0.0001f) {
        mx = Truncate(std::floor(dx / xscale + float(xorigin)));
        my = Truncate(std::floor(dy / yscale + float(yorigin)));
    } else {
        const double t = -double(angle) * kPi / 180.0;
        const float s = float(std::sin(t)), c = float(std::cos(t));
        mx = Truncate(std::floor((dy * s + dx * c) / xscale + float(xorigin)));
        my = Truncate(std::floor((dy * c - dx * s) / yscale + float(yorigin)));
    }
    // Also turns away a zero scale: the division gives infinity or NaN, which Truncate makes
    // INT32_MIN, below 0.
    if (mx < 0 || my < 0 || mx >= width || my >= height) return false;
    const uint8_t* mask = GetFrameMask(frame);
    // Unlike the area tests, a missing mask makes just the frame solid, because the bounds were
    // checked first.
    return !mask || Solid(mask, MaskRowBytes(), mx, my);
}

bool CSprite::CollisionRectangle(int32_t frame, const SpriteRect& box, float x, float y, float xscale, float yscale,
                                 float angle, const SpriteRect& rect) const
{
    const uint8_t* mask = GetFrameMask(frame);
    if (!mask) return true;
    if (frameCount <= 0) return false;
    // The rectangle must arrive with left not above right and top not above bottom; a reversed
    // pair gives an empty range and no hit.
    PixelSpan is{Whole(std::max(box.left, rect.left)), Whole(std::min(box.right, rect.right))};
    PixelSpan js{Whole(std::max(box.top, rect.top)), Whole(std::min(box.bottom, rect.bottom))};
    // Uses the sprite's own reach so that a huge rectangle costs no more than the pixels the
    // sprite can cover.
    is.Cut(Reach(this, x, xscale, yscale));
    js.Cut(Reach(this, y, xscale, yscale));
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    const Mapper m(this, x - 0.5f, y - 0.5f, xscale, yscale, angle, true);
    for (int64_t j = js.lo; j <= js.hi; ++j)
        for (int64_t i = is.lo; i <= is.hi; ++i) {
            int64_t mx, my;
            if (plain) {
                mx = Whole(float(i) - (x - 0.5f) + float(xorigin));
                my = j - Whole(y) + yorigin;
            } else {
                float fx, fy;
                m.Map(float(i), float(j), &fx, &fy);
                // Floor before Whole, since Whole truncates toward zero and would pull points just
                // before the frame into its first column.
                mx = Whole(std::floor(fx));
                my = Whole(std::floor(fy));
            }
            if (SolidInFrame(this, mask, mx, my)) return true;
        }
    return false;
}

// ---- The instance code's entry points.

namespace {
// The pose carries its box ready made, and nothing here recomputes it; it must match the pose's
// position, scale and angle or the tests search the wrong pixels.
SpriteRect BoxOf(const SpritePose& p) { return SpriteRect{p.left, p.top, p.right, p.bottom}; }
}  // namespace

bool CSprite::MaskCollideInstances(const SpritePose& a, const CSprite& other, const SpritePose& b,
                                   bool integerPositions) const
{
    // The scope object lives until the return, so the time of whichever test runs is counted.
    const ProfilerScope section(Profiler::kPreciseCollision);
    // Picks the sampling rule: whole pixels for integer positions, pixel centres otherwise. The
    // two can differ at edges, so a caller should keep to one setting.
    if (integerPositions)
        return CollisionSpritePixels(a.frame, BoxOf(a), a.x, a.y, a.xscale, a.yscale, a.angle, &other, b.frame,
                                     BoxOf(b), b.x, b.y, b.xscale, b.yscale, b.angle);
    return CollisionSprite(a.frame, BoxOf(a), a.x, a.y, a.xscale, a.yscale, a.angle, &other, b.frame, BoxOf(b), b.x,
                           b.y, b.xscale, b.yscale, b.angle);
}

bool CSprite::MaskCollidePoint(const SpritePose& p, float px, float py) const
{
    return CollisionPoint(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, px, py);
}

bool CSprite::MaskCollideRectangle(const SpritePose& p, float x1, float y1, float x2, float y2) const
{
    // Corners may come in any order; sorting each axis gives the ordered rectangle that
    // CollisionRectangle needs.
    return CollisionRectangle(p.frame, BoxOf(p), p.x, p.y, p.xscale, p.yscale, p.angle,
                              SpriteRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
}

bool CSprite::MaskCollideEllipse(const SpritePose& p, float x1, float y1, float x2, float y2) const
{
    // Sorted for the same reason: reversed corners would leave no pixels to walk.
    return CollisionEllipse(p.frame, BoxOf(p), p.x, p.y, p.xscale, p.yscale, p.angle,
                            SpriteRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
}

bool CSprite::MaskCollideLine(const SpritePose& p, float x1, float y1, float x2, float y2) const
{
    // The end points are passed as given. Sorting each axis on its own, as for the rectangle,
    // would change the slope: (0, 10) to (10, 0) would become (0, 0) to (10, 10).
    return CollisionLine(p.frame, BoxOf(p), p.x, p.y, p.xscale, p.yscale, p.angle, x1, y1, x2, y2);
}
