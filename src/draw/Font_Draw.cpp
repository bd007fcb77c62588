// The line routines of CFontDV: one UTF-32 line into glyph quads, plain,
// with a four-corner gradient, spaced (layout boxes), scaled and rotated.
// Each quad is the glyph rectangle with a one-pixel border on every side.
#include <cmath>

#include "draw/Font.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "host/Colour.h"
#include "sprite/GR_Quads.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Turns the caller's degrees into the radians that std::cos and std::sin take.
constexpr float kPi = 3.14159265358979323846f;

// Puts alpha into the top byte and keeps the low 24 bits of colour, so a top byte already in
// colour is dropped. The product is truncated: alpha 0.5 gives 127.5 and then 0x7F.
uint32_t ColourWord(uint32_t colour, float alpha)
{
    float a = alpha * 255.0f;
    // Written as a negated test so that NaN also becomes 0. A float outside the range of uint32_t
    // must not reach the cast below.
    if (!(a > 0)) a = 0;
    if (a > 255) a = 255;
    return uint32_t(a) << 24 | (colour & 0xFFFFFF);
}

// Six vertices TL, TR, BR, BR, BL, TL. False when the batch has no room.
bool EmitQuad(D3DTexture* texture, const float c[8], float u0, float v0, float u1, float v1,
              const uint32_t colours[4])
{
    auto* v = static_cast<QuadVertex*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
    if (!v) return false;
    const float z = Graphics_GetDepth();
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Corners run clockwise from the top left. The two triangles share the edge from corner 0 to
    // corner 2, so c and colours must use this same order.
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = QuadVertex{us[k], vs[k], colours[k], c[2 * k], c[2 * k + 1], z};
    }
    return true;
}

// The colours of a glyph spanning s..s2 of a line T wide.
void Gradient(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float s, float s2, float total, float alpha,
              uint32_t out[4])
{
    // Start and end of the glyph as fractions of the line: s 25 and s2 50 of a total of 100 give
    // 0.25 and 0.5. The next glyph starts at this s2, so the colours meet without a step. An empty
    // width gives 0 instead of a division by zero.
    const float a = total > 0 ? s / total : 0, b = total > 0 ? s2 / total : 0;
    out[0] = ColourWord(Colour_Merge(c1, c2, a), alpha);
    out[1] = ColourWord(Colour_Merge(c1, c2, b), alpha);
    // The bottom edge blends from c4 to c3, because the four colours run clockwise and c4 is the
    // bottom left.
    out[2] = ColourWord(Colour_Merge(c4, c3, b), alpha);
    out[3] = ColourWord(Colour_Merge(c4, c3, a), alpha);
}

// In a sprite font the w of a glyph is a frame index, which is range-checked here. The owner may
// come back null, but not together with a non-null entry, so callers may use it once the entry is
// tested.
TexturePageEntry* SpriteFrame(int32_t sprite, int32_t frame, CSprite** owner)
{
    CSprite* s = Sprite_Data(sprite);
    *owner = s;
    if (!s || frame < 0 || size_t(frame) >= s->frames.size()) return nullptr;
    return s->frames[size_t(frame)];
}

// How one line is drawn: the geometry of every glyph quad and its colours.
struct LineStyle {
    float xscale, yscale;
    // The defaults describe an unturned baseline, with which the shared pen arithmetic reduces to
    // plain x and y steps.
    float cs = 1, sn = 0;  // rotation of the baseline
    bool rotated = false;
    bool transformed = false;  // the transformed routines' geometry
    bool gradient = false;
    uint32_t colour = 0xFFFFFFFF;
    // Read only when gradient is set, clockwise from the top left; colour is read only when it is
    // not.
    uint32_t c[4] = {};
    float alpha = 1;
};

}  // namespace

// Finds the texture to sample and the factors that turn texels into texture coordinates. A page
// entry wins over the font's own textures and adds its position on the page. On false the outputs
// may be partly unset, so callers must draw nothing.
bool CFontDV::QuadTexture(D3DTexture** texture, float* u, float* v, float* pageX, float* pageY)
{
    int32_t id = dynamicTexture >= 0 ? dynamicTexture : ownedTexture;
    *pageX = *pageY = 0;
    if (TexturePageEntry* entry = PageEntry()) {
        id = entry->texturePage;
        *pageX = entry->sourceX;
        *pageY = entry->sourceY;
    } else if (id < 0) {
        return false;
    }
    // Loading comes before the lookup, since the device texture is read from the record right
    // after it.
    if (!GR_Texture_EnsureLoaded(id, false, false, false, true)) return false;
    TextureRecord* record = GR_Texture_Get(id, false, false, false, true);
    if (!record || !record->deviceTexture) return false;
    *texture = record->deviceTexture;
    *u = record->invTexWidth;
    *v = record->invTexHeight;
    return true;
}

namespace {

// The shared walk of the plain, colour and transformed routines.
void DrawGlyphLine(CFontDV& font, float x, float y, const uint32_t* line, const LineStyle& st)
{
    const float xs = st.xscale, ys = st.yscale;
    // The pen moves up by the ascender offset, across the turned baseline.
    x -= float(font.ascenderOffset) * st.sn * ys;
    y -= float(font.ascenderOffset) * st.cs * ys;
    // Only Gradient needs the width, so plain lines skip the measuring pass.
    const float total = st.gradient ? float(font.GetTextWidth(line, 0)) : 0;
    // Distance along the line for the gradient. It grows by advances only; kerning moves the pen
    // but not s.
    float s = 0;
    const uint32_t single = ColourWord(st.colour, st.alpha);

    if (font.sprite >= 0) {
        // The sprite's origin lands on the pen at the glyph's offset.
        for (const uint32_t* c = line; *c != 0; ++c) {
            const FontGlyph* g = font.GetGlyph(*c);
            // A code without a glyph takes no room: the pen stays where it is.
            if (!g) continue;
            const float advance = float(g->shift) * xs;
            if (*c != ' ') {
                CSprite* sprite;
                if (TexturePageEntry* e = SpriteFrame(font.sprite, g->w, &sprite)) {
                    const float off = float(g->offset) * xs;
                    const float px = x + off * st.cs, py = y - off * st.sn;
                    // Recovers the angle in radians from the stored sine and cosine.
                    const float angle = std::atan2(st.sn, st.cs);
                    if (st.gradient) {
                        uint32_t cols[4];
                        // Full alpha here, because st.alpha is handed to the draw call separately.
                        Gradient(st.c[0], st.c[1], st.c[2], st.c[3], s, s + advance, total, 1.0f, cols);
                        // Top-left of the frame: the pen less the turned origin.
                        const float ox = float(sprite->xorigin) * xs, oy = float(sprite->yorigin) * ys;
                        GR_TPE_DrawGeneral(e, 0, 0, float(sprite->width), float(sprite->height),
                                           px - ox * st.cs - oy * st.sn, py + ox * st.sn - oy * st.cs, xs, ys, angle,
                                           cols[0], cols[1], cols[2], cols[3], st.alpha);
                    } else {
                        GR_TPE_Draw(e, float(sprite->xorigin), float(sprite->yorigin), px, py, xs, ys, angle,
                                    st.colour, st.alpha);
                    }
                }
                s += advance;
            } else if (!st.transformed) {
                s += advance;
            }
            x += advance * st.cs;
            y -= advance * st.sn;
        }
        // Sprite frames bring their own texture entries, so none of the page and distance field
        // setup below applies.
        return;
    }

    D3DTexture* texture = nullptr;
    float U, V, pageX, pageY;
    // Must come before Font_BeginSDF, so that this early return leaves no begun state behind.
    if (!font.QuadTexture(&texture, &U, &V, &pageX, &pageY)) return;
    const bool sdf = font.IsSDFEnabled();
    // With distance fields the quad starts this many pixels further left and up; otherwise the
    // term vanishes.
    const float t = sdf ? float(font.sdfSpread) : 0.0f;
    if (sdf) Font_BeginSDF(&font);
    const float i = font.texelInset;
    const FontGlyph* previous = nullptr;
    uint32_t previousCode = 0;
    for (const uint32_t* c = line; *c != 0; ++c) {
        const FontGlyph* g = font.GetGlyph(*c);
        if (!g) {
            // A missing glyph breaks the pair, so its two neighbours are not kerned against each
            // other.
            previous = nullptr;
            continue;
        }
        // Pairs are stored with the right-hand glyph and looked up by the code on its left, so a
        // glyph with count 0 needs no search.
        if (previous && g->count > 0) {
            if (const FontKerning* k = font.FindKerning(previousCode, g)) {
                x += float(k->amount) * xs * st.cs;
                y -= float(k->amount) * xs * st.sn;
            }
        }
        const float advance = float(g->shift) * xs;
        // Glyphs without area, such as a space, emit no quad but still advance the pen below.
        if (int32_t(g->w) * int32_t(g->h) > 0) {
            // A glyph cached just now may have flushed the batch or moved
            // on the page; the texture stays the same.
            float q[8];
            if (!st.transformed) {
                // Here the step back over the border is one unscaled pixel, while the width with
                // both borders is scaled. With offset 2, scale 2, x 100, w 8 and no inset or
                // spread, left is 103 and right 123; the transformed branch gives 102 and 122.
                const float left = (float(g->offset) - t) * xs + x - 1 - i;
                const float top = y - 1 - t - i;
                const float right = (float(g->offset) - t) * xs + x - 1 + float(g->w + 2) * xs + i;
                const float bottom = y - 1 - t + float(g->h + 2) * ys + i;
                const float r[8] = {left, top, right, top, right, bottom, left, bottom};
                for (int k = 0; k < 8; ++k) q[k] = r[k];
            } else if (!st.rotated) {
                // Unturned: the border pixel scales with the text, and the
                // texel inset widens the rectangle on every side.
                const float left = (float(g->offset) - t - 1) * xs + x - i;
                const float top = y - (t + 1) * ys - i;
                const float right = (float(g->offset) - t - 1) * xs + x + float(g->w + 2) * xs + i;
                const float bottom = y - (t + 1) * ys + float(g->h + 2) * ys + i;
                const float r[8] = {left, top, right, top, right, bottom, left, bottom};
                for (int k = 0; k < 8; ++k) q[k] = r[k];
            } else {
                // The quad's top left relative to the pen, in unscaled glyph pixels; the next two
                // lines scale and turn it.
                const float lx = float(g->offset) - t - 1, ly = -(t + 1);
                // Along the baseline is (cs, -sn) and down the glyph is (sn, cs), as screen y
                // grows downwards. At 90 degrees and scale 1, lx 1 and ly -1 put the corner at x -
                // 1, y - 1.
                const float tlx = x + lx * st.cs * xs + ly * st.sn * ys;
                const float tly = y - lx * st.sn * xs + ly * st.cs * ys;
                const float wx = float(g->w + 2) * xs, hy = float(g->h + 2) * ys;
                q[0] = tlx - i, q[1] = tly - i;
                q[2] = tlx + wx * st.cs - i, q[3] = tly - wx * st.sn - i;
                q[4] = tlx + wx * st.cs + hy * st.sn + i, q[5] = tly - wx * st.sn + hy * st.cs + i;
                q[6] = tlx + hy * st.sn + i, q[7] = tly + hy * st.cs + i;
            }
            // Covers the same w + 2 texels as the quad: x 10 and w 8 span 9 to 19 without inset.
            // The position is read after GetGlyph, which may have just moved the glyph on the
            // page.
            const float u0 = (pageX + float(g->x) - 1 - i) * U, u1 = (pageX + float(g->x) - 1 + float(g->w) + 2 + i) * U;
            const float v0 = (pageY + float(g->y) - 1 - i) * V, v1 = (pageY + float(g->y) - 1 + float(g->h) + 2 + i) * V;
            uint32_t cols[4] = {single, single, single, single};
            if (st.gradient) Gradient(st.c[0], st.c[1], st.c[2], st.c[3], s, s + advance, total, st.alpha, cols);
            // Leaves the loop rather than the function, so that Font_EndSDF still runs.
            if (!EmitQuad(texture, q, u0, v0, u1, v1, cols)) break;
        }
        s += advance;
        // A positive angle turns the line anticlockwise: at 90 degrees an advance of 10 moves the
        // pen 10 pixels up.
        x += advance * st.cs;
        y -= advance * st.sn;
        previous = g;
        previousCode = *c;
    }
    if (sdf) Font_EndSDF();
}

}  // namespace

// Uses the font's own scale; the transformed variants use only the scales passed in.
void CFontDV::DrawLine(float x, float y, const uint32_t* line, uint32_t colour, float alpha)
{
    LineStyle st{xscale, yscale};
    st.colour = colour;
    st.alpha = alpha;
    DrawGlyphLine(*this, x, y, line, st);
}

void CFontDV::DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha)
{
    LineStyle st{xscale, yscale};
    st.gradient = true;
    st.c[0] = c1, st.c[1] = c2, st.c[2] = c3, st.c[3] = c4;
    st.alpha = alpha;
    DrawGlyphLine(*this, x, y, line, st);
}

void CFontDV::DrawLineTransformed(float x, float y, const uint32_t* line, float xs, float ys, float angle,
                                  uint32_t colour, float alpha)
{
    LineStyle st{xs, ys};
    st.transformed = true;
    // Smaller angles count as none, which keeps the quads axis-aligned and takes the unturned
    // branch.
    if (std::fabs(angle) >= 0.001f) {
        const float a = angle * kPi / 180.0f;
        st.cs = std::cos(a), st.sn = std::sin(a);
        st.rotated = true;
    }
    st.colour = colour;
    st.alpha = alpha;
    DrawGlyphLine(*this, x, y, line, st);
}

void CFontDV::DrawLineTransformedColour(float x, float y, const uint32_t* line, float xs, float ys, float angle,
                                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    LineStyle st{xs, ys};
    st.transformed = true;
    if (std::fabs(angle) >= 0.001f) {
        const float a = angle * kPi / 180.0f;
        st.cs = std::cos(a), st.sn = std::sin(a);
        st.rotated = true;
    }
    st.gradient = true;
    st.c[0] = c1, st.c[1] = c2, st.c[2] = c3, st.c[3] = c4;
    st.alpha = alpha;
    DrawGlyphLine(*this, x, y, line, st);
}

// Adds charSpacing after every code, the last one included, and wordSpacing on top after a space;
// neither is scaled. With shifts 10, 5, 10, scale 1, charSpacing 2 and wordSpacing 4, the B of "A
// B" starts at 10 + 2 + 5 + 2 + 4 = 23.
void CFontDV::DrawLineSpaced(float x, float y, const uint32_t* line, uint32_t colour, float alpha, float charSpacing,
                             float wordSpacing)
{
    const float xs = xscale, ys = yscale;
    if (sprite >= 0) {
        for (const uint32_t* c = line; *c != 0; ++c) {
            const FontGlyph* g = GetGlyph(*c);
            if (g && *c != ' ') {
                CSprite* s;
                if (TexturePageEntry* e = SpriteFrame(sprite, g->w, &s))
                    // The frame's top-left lands on the pen.
                    GR_TPE_Draw(e, float(s->xorigin), float(s->yorigin), x + float(s->xorigin) * xs + float(g->offset) * xs,
                                y + float(s->yorigin) * ys, xs, ys, 0, colour, alpha);
            }
            if (g) x += float(g->shift) * xs;
            // Outside the glyph test, so a code without a glyph still takes its spacing.
            x += charSpacing;
            if (*c == ' ') x += wordSpacing;
        }
        return;
    }
    // Applies to glyph fonts only; the sprite branch has returned. A lineHeight of 20 with
    // ascender 15 and no offset moves the line down by 5 scaled pixels.
    y += float(lineHeight - ascender - ascenderOffset) * ys;
    D3DTexture* texture = nullptr;
    float U, V, pageX, pageY;
    if (!QuadTexture(&texture, &U, &V, &pageX, &pageY)) return;
    const bool sdf = IsSDFEnabled();
    const float t = sdf ? float(sdfSpread) : 0.0f;
    if (sdf) Font_BeginSDF(this);
    const float i = texelInset;
    const uint32_t word = ColourWord(colour, alpha);
    const uint32_t cols[4] = {word, word, word, word};
    const FontGlyph* previous = nullptr;
    uint32_t previousCode = 0;
    for (const uint32_t* c = line; *c != 0; ++c) {
        const FontGlyph* g = GetGlyph(*c);
        if (g) {
            if (previous && g->count > 0)
                if (const FontKerning* k = FindKerning(previousCode, g)) x += float(k->amount) * xs;
            if (int32_t(g->w) * int32_t(g->h) > 0) {
                const float left = (float(g->offset) - t) * xs + x - 1 - i, top = y - 1 - t - i;
                // left already contains -i: the first i undoes it and the second widens the far
                // side. With left 8.5, i 0.5, w 8 and scale 1, right is 19.5.
                const float right = left + i + float(g->w + 2) * xs + i, bottom = top + i + float(g->h + 2) * ys + i;
                const float q[8] = {left, top, right, top, right, bottom, left, bottom};
                if (!EmitQuad(texture, q, (pageX + float(g->x) - 1 - i) * U, (pageY + float(g->y) - 1 - i) * V,
                              (pageX + float(g->x) + float(g->w) + 1 + i) * U,
                              (pageY + float(g->y) + float(g->h) + 1 + i) * V, cols))
                    break;
            }
            x += float(g->shift) * xs;
        }
        // Null after a missing glyph, which stops kerning across the gap.
        previous = g;
        previousCode = *c;
        x += charSpacing;
        if (*c == ' ') x += wordSpacing;
    }
    if (sdf) Font_EndSDF();
}
