// Nine-slice layout and drawing (Sprite_NineSlice.h).
//
// The geometry is worked out in unsigned target pixels (0..|w|, 0..|h|),
// as quads of four corners (top-left, top-right, bottom-right,
// bottom-left) with their texture coordinates; drawing then mirrors by the
// signs of the target size, subtracts the origin offset, rotates and moves
// each point, and emits two triangles per quad, reversing the triangles'
// vertex order when exactly one side is mirrored so the winding stays.
#include "sprite/Sprite_NineSlice.h"

#include <algorithm>
#include <cmath>

#include "graphics/Graphics_Frame.h"
#include "script/RValue.h"
#include "sprite/GR_Quads.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

constexpr int kTriangleList = 4;
constexpr int kChunkQuads = 16384 / 6;

// Where the frame's pixels lie: the page rectangle and the trimmed area.
struct FrameSource {
    D3DTexture* texture = nullptr;
    float invW = 1, invH = 1;
    float pageX = 0, pageY = 0;           // page position of the trimmed area's top-left
    float tx = 0, ty = 0, tw = 0, th = 0;  // trimmed area in frame pixels
    float W = 0, H = 0;                    // untrimmed frame size
};

bool FindSource(const CSprite* sprite, int32_t frame, FrameSource* out)
{
    if (!sprite || sprite->kind != SPRITE_KIND_BITMAP || sprite->frameCount <= 0) return false;
    const int32_t n = sprite->WrapFrame(frame);
    out->W = float(sprite->width);
    out->H = float(sprite->height);
    int32_t id;
    if (sprite->HasFrameList()) {
        const TexturePageEntry* e = sprite->frames[size_t(n) % sprite->frames.size()];
        if (!e) return false;
        id = e->texturePage;
        out->pageX = e->sourceX, out->pageY = e->sourceY;
        out->tx = e->targetX, out->ty = e->targetY, out->tw = e->targetWidth, out->th = e->targetHeight;
    } else {
        if (sprite->textures.empty()) return false;
        id = sprite->textures[size_t(n) % sprite->textures.size()];
        out->tx = out->ty = 0, out->tw = out->W, out->th = out->H;
    }
    TextureRecord* record = GR_Texture_Get(id, true, false, false, true);
    if (!record) return false;
    out->texture = record->deviceTexture;
    out->invW = record->invTexWidth > 0 ? record->invTexWidth : 1.0f;
    out->invH = record->invTexHeight > 0 ? record->invTexHeight : 1.0f;
    return true;
}

struct Axis {
    float src[4];  // source positions x0..x3
    float dst[4];  // target positions X0..X3
};

// The layout along one axis: frame size S, absolute target size t, slices
// a (start) and b (end), trimmed area [lo, hi].
Axis Layout(float S, float t, float a, float b, float lo, float hi)
{
    Axis ax;
    float x1 = a, x2 = S - b, bPrime = b, k;
    if (t >= a + b) {
        const float span = S - a - b;
        k = span != 0 ? (t - a - b) / span : 0;
    } else {
        k = 0;
        if (t < a) {
            x1 = t;
            bPrime = 0;
        } else {
            bPrime = t - a;
        }
    }
    float s[4] = {0, x1, x2, x2 + bPrime};
    for (float& v : s) v = std::clamp(v, lo, hi);
    std::copy(s, s + 4, ax.src);
    ax.dst[0] = s[0];
    ax.dst[1] = s[1];
    ax.dst[2] = ax.dst[1] + (s[2] - s[1]) * k;
    ax.dst[3] = ax.dst[2] + (s[3] - s[2]);
    return ax;
}

void AddQuad(std::vector<CNineSliceData::CacheVertex>& out, float x0, float y0, float x1, float y1, float u0,
             float v0, float u1, float v1)
{
    out.push_back({x0, y0, u0, v0});
    out.push_back({x1, y0, u1, v0});
    out.push_back({x1, y1, u1, v1});
    out.push_back({x0, y1, u0, v1});
}

// One piece: source rectangle (frame pixels) onto a target rectangle.
void AddPiece(std::vector<CNineSliceData::CacheVertex>& out, const FrameSource& f, int32_t mode, float sx0, float sy0,
              float sx1, float sy1, float dx0, float dy0, float dx1, float dy1)
{
    if (mode == NINESLICE_HIDE || sx1 <= sx0 || sy1 <= sy0) return;
    if (sx1 <= f.tx || sy1 <= f.ty) return;
    const auto U = [&](float x) { return (f.pageX + x - f.tx) * f.invW; };
    const auto V = [&](float y) { return (f.pageY + y - f.ty) * f.invH; };
    const float tl = f.tx, tt = f.ty, tr = f.tx + f.tw, tb = f.ty + f.th;
    if (mode == NINESLICE_STRETCH) {
        // Clip the source to the trimmed area, moving the target edges in
        // proportion.
        const float cx0 = std::max(sx0, tl), cx1 = std::min(sx1, tr);
        const float cy0 = std::max(sy0, tt), cy1 = std::min(sy1, tb);
        if (cx1 <= cx0 || cy1 <= cy0) return;
        const float kx = (dx1 - dx0) / (sx1 - sx0), ky = (dy1 - dy0) / (sy1 - sy0);
        AddQuad(out, dx0 + (cx0 - sx0) * kx, dy0 + (cy0 - sy0) * ky, dx1 - (sx1 - cx1) * kx,
                dy1 - (sy1 - cy1) * ky, U(cx0), V(cy0), U(cx1), V(cy1));
        return;
    }
    const float sw = sx1 - sx0, sh = sy1 - sy0;
    const bool repeat = mode == NINESLICE_REPEAT || mode == NINESLICE_MIRROR;
    // A count past the int range tiles nothing.
    const int32_t cols = repeat ? Real_ToInt32(std::ceil((dx1 - dx0) / sw), 0) : 1;
    const int32_t rows = repeat ? Real_ToInt32(std::ceil((dy1 - dy0) / sh), 0) : 1;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            const float ox = dx0 + float(c) * sw, oy = dy0 + float(r) * sh;
            // The tile's source, cut where it passes the piece and to the
            // trimmed area.
            float a0 = sx0, a1 = sx0 + std::min(sw, dx1 - ox);
            float b0 = sy0, b1 = sy0 + std::min(sh, dy1 - oy);
            const float ca0 = std::max(a0, tl), ca1 = std::min(a1, tr);
            const float cb0 = std::max(b0, tt), cb1 = std::min(b1, tb);
            if (ca1 <= ca0 || cb1 <= cb0) continue;
            // A mirrored tile swaps the coordinates of its (cut) source, and
            // the part with pixels sits mirrored inside the tile.
            float u0 = U(ca0), u1 = U(ca1), v0 = V(cb0), v1 = V(cb1);
            float qx0, qx1, qy0, qy1;
            if (mode == NINESLICE_MIRROR && (c & 1)) {
                std::swap(u0, u1);
                qx0 = ox + (a1 - ca1), qx1 = ox + (a1 - ca0);
            } else {
                qx0 = ox + (ca0 - a0), qx1 = ox + (ca1 - a0);
            }
            if (mode == NINESLICE_MIRROR && (r & 1)) {
                std::swap(v0, v1);
                qy0 = oy + (b1 - cb1), qy1 = oy + (b1 - cb0);
            } else {
                qy0 = oy + (cb0 - b0), qy1 = oy + (cb1 - b0);
            }
            AddQuad(out, qx0, qy0, qx1, qy1, u0, v0, u1, v1);
        }
}

void BuildGeometry(const CNineSliceData& d, const FrameSource& f, float w, float h, bool allStretch,
                   std::vector<CNineSliceData::CacheVertex>& out)
{
    out.clear();
    const Axis ax = Layout(f.W, std::fabs(w), float(d.left), float(d.right), f.tx, f.tx + f.tw);
    const Axis ay = Layout(f.H, std::fabs(h), float(d.top), float(d.bottom), f.ty, f.ty + f.th);
    // Modes by piece, rows top to bottom, columns left to right.
    const int32_t m[3][3] = {{0, d.tileMode[1], 0}, {d.tileMode[0], d.tileMode[4], d.tileMode[2]},
                             {0, d.tileMode[3], 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            int32_t mode = allStretch ? 0 : m[r][c];
            if (mode < 0 || mode > 4) mode = NINESLICE_BLANK_REPEAT;
            AddPiece(out, f, mode, ax.src[c], ay.src[r], ax.src[c + 1], ay.src[r + 1], ax.dst[c], ay.dst[r],
                     ax.dst[c + 1], ay.dst[r + 1]);
        }
}

void Emit(const std::vector<CNineSliceData::CacheVertex>& quads, D3DTexture* texture, float x, float y, float w,
          float h, float ox, float oy, float angle, uint32_t colour, float alpha)
{
    const float sx = w < 0 ? -1.0f : 1.0f, sy = h < 0 ? -1.0f : 1.0f;
    float a = alpha * 255.0f;
    a = std::clamp(a, 0.0f, 255.0f);
    const uint32_t c = uint32_t(a) << 24 | (colour & 0xFFFFFF);
    const float z = Graphics_GetDepth();
    const bool rotate = angle != 0;
    const float rad = angle * 3.1415927f / 180.0f;
    // Counter-clockwise on screen, y down.
    const float cs = std::cos(rad), sn = -std::sin(rad);
    const bool reverse = (w < 0) != (h < 0);
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    static const int kReversed[6] = {0, 2, 1, 2, 0, 3};
    const int* order = reverse ? kReversed : kOrder;
    const QuadTarget& target = Texture_QuadTarget();
    if (!target.allocVerts) return;
    const size_t quadCount = quads.size() / 4;
    for (size_t start = 0; start < quadCount; start += kChunkQuads) {
        const size_t n = std::min<size_t>(kChunkQuads, quadCount - start);
        auto* v = static_cast<QuadVertex*>(target.allocVerts(kTriangleList, texture, int(n * 6)));
        if (!v) return;
        for (size_t q = 0; q < n; ++q)
            for (int k = 0; k < 6; ++k) {
                const CNineSliceData::CacheVertex& p = quads[(start + q) * 4 + size_t(order[k])];
                float px = p.x * sx - ox, py = p.y * sy - oy;
                if (rotate) {
                    const float rx = px * cs - py * sn, ry = px * sn + py * cs;
                    px = rx, py = ry;
                }
                QuadVertex& out = v[q * 6 + size_t(k)];
                out.x = px + x, out.y = py + y, out.z = z;
                out.colour = c;
                out.u = p.u, out.v = p.v;
            }
    }
}

}  // namespace

const std::vector<CNineSliceData::CacheVertex>& CNineSliceData::Geometry(float w, float h, int32_t frame,
                                                                         const CSprite* sprite)
{
    const int32_t id = sprite ? sprite->index : -1;
    if (!dirty && m_keyW == w && m_keyH == h && m_keyFrame == frame && m_keySprite == id) return m_cache;
    FrameSource f;
    if (!FindSource(sprite, frame, &f)) {
        m_cache.clear();
        return m_cache;
    }
    BuildGeometry(*this, f, w, h, false, m_cache);
    m_keyW = w, m_keyH = h, m_keyFrame = frame, m_keySprite = id;
    m_originX = f.W != 0 ? std::fabs(w) / f.W * float(sprite->xorigin) * (w < 0 ? -1.0f : 1.0f) : 0;
    m_originY = f.H != 0 ? std::fabs(h) / f.H * float(sprite->yorigin) * (h < 0 ? -1.0f : 1.0f) : 0;
    dirty = false;
    return m_cache;
}

void CNineSliceData::Draw(float x, float y, float w, float h, float angle, uint32_t colour, float alpha,
                          int32_t frame, const CSprite* sprite, bool ignoreOrigin)
{
    if (!sprite || sprite->kind != SPRITE_KIND_BITMAP || sprite->frameCount <= 0) return;
    frame = sprite->WrapFrame(frame);
    FrameSource f;
    if (!FindSource(sprite, frame, &f)) return;
    float ox = 0, oy = 0;
    if (!ignoreOrigin) {
        ox = f.W != 0 ? std::fabs(w) / f.W * float(sprite->xorigin) * (w < 0 ? -1.0f : 1.0f) : 0;
        oy = f.H != 0 ? std::fabs(h) / f.H * float(sprite->yorigin) * (h < 0 ? -1.0f : 1.0f) : 0;
    }
    const bool allStretch = std::all_of(tileMode, tileMode + 5, [](int32_t m) { return m == 0; });
    if (allStretch) {
        std::vector<CacheVertex> quads;
        quads.reserve(36);
        BuildGeometry(*this, f, w, h, true, quads);
        Emit(quads, f.texture, x, y, w, h, ox, oy, angle, colour, alpha);
        return;
    }
    const std::vector<CacheVertex>& quads = Geometry(w, h, frame, sprite);
    Emit(quads, f.texture, x, y, w, h, ox, oy, angle, colour, alpha);
}
