// Draw state and primitive shapes. Every shape reserves its vertices with
// Graphics_AllocVerts and writes them in place; untextured shapes pass the
// 1 x 1 white texture so that they batch with sprites. Shapes in the
// coloured layout (points, lines, circles) leave nothing to sample; those
// in the textured layout write u = v = 0, which samples the white pixel.
#include "draw/GR_Draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Transform.h"
#include "host/Error.h"
#include "sprite/GR_Texture.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Turns drawing calls into batched vertices, with one file-wide state for colour, alpha, circle
// tables, pixel shift, corner colour sets and the primitive being collected. Shapes either write
// their own vertices or pass on to a colour variant or core routine; a reservation that returns
// null drops that part of the drawing. GR_Draw_Init has to run before circles and rounded
// rectangles, as it builds the tables they read. Free-form primitives go through begin, vertices
// and end, and wait in a fixed array because the batch wants their count up front.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
// The field order is the byte layout in the batch: texture coordinates come first here, while
// ColourVertex starts with the position.
struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// The format numbers given to Graphics_AllocVerts equal these sizes, so a field added to either
// struct has to stop the build.
static_assert(sizeof(ColourVertex) == 16 && sizeof(TexturedVertex) == 24);

constexpr int32_t kColourFormat = 16;
constexpr int32_t kTexturedFormat = 24;
constexpr int kMaxPrecision = 64;
constexpr int kPrimitiveCapacity = 1001;

struct DrawState {
    // Alpha is the top byte, then blue, green and red, as MakeColourRGB packs them. The top byte
    // stays equal to the alpha field below; both setters keep it so.
    uint32_t colour = 0xFF000000u;
    uint32_t alpha = 255;
    int32_t precision = 24;
    // One entry more than the highest precision: entry n is the full turn, which closes the ring.
    float cosTable[kMaxPrecision + 1] = {};
    float sinTable[kMaxPrecision + 1] = {};
    // Shapes are shifted by one whole pixel, not a half.
    float offsetX = 1.0f;
    float offsetY = 1.0f;
    bool cornerIds = false;
    // The alpha for which the two white sets were last built. Its starting value has to agree with
    // the starting arrays, or the first white request would return a wrong set.
    float whiteAlpha = 1.0f;
    uint32_t whitePlain[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t whiteMarked[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    uint32_t colourSet[4] = {};
    // The free-form primitive being collected.
    int32_t primKind = 0;
    int32_t primTexture = -1;
    // Set while the primitive's texture is a page entry; vertex coordinates are then relative to
    // that entry's crop, not to the page.
    TexturePageEntry* primEntry = nullptr;
    float pageWidth = 1.0f;
    float pageHeight = 1.0f;
    int32_t primCount = 0;
    TexturedVertex prim[kPrimitiveCapacity] = {};
};
DrawState g_draw;

// The colour's own top byte is thrown away: with alpha 128, 0xFF0000FF becomes 0x800000FF.
uint32_t WithAlpha(uint32_t colour) { return (g_draw.alpha << 24) | (colour & 0xFFFFFF); }

D3DTexture* White() { return GR_Texture_GetGPUTexture(GR_Texture_WhiteId()); }

ColourVertex* AllocColour(int kind, int count)
{
    return static_cast<ColourVertex*>(Graphics_AllocVerts(kind, White(), kColourFormat, count));
}

TexturedVertex* AllocTextured(int kind, int count)
{
    return static_cast<TexturedVertex*>(Graphics_AllocVerts(kind, White(), kTexturedFormat, count));
}

void PutTextured(TexturedVertex* v, float x, float y, float z, uint32_t colour) { *v = {0.0f, 0.0f, colour, x, y, z}; }

// The alpha byte of a colour set: truncated, then clamped; NaN gives 0.
uint32_t AlphaByte(float alpha)
{
    const float a = alpha * 255.0f;
    // Written as a negated test because NaN fails every comparison and so lands here too.
    // Truncation makes 0.5, which is 127.5, give 127.
    if (!(a >= 0.0f)) return 0;
    if (a >= 255.0f) return 255;
    return uint32_t(a);
}

// The clamp comes before the cast, since casting a negative or too large float to an unsigned
// integer is undefined. NaN becomes 0, and 0.25 gives 63.
uint32_t ClampedAlphaByte(float alpha)
{
    if (!(alpha > 0.0f)) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    return uint32_t(alpha * 255.0f);
}

// n must lie in 1 to kMaxPrecision, which GR_Draw_SetCirclePrecision ensures. With 24 each step is
// 15 degrees, so entry 6 is a quarter turn.
void BuildCircleTables(int n)
{
    g_draw.precision = n;
    for (int i = 0; i <= n; ++i) {
        const float angle = float(2 * i) * 3.1415927f / float(n);
        g_draw.cosTable[i] = std::cos(angle);
        g_draw.sinTable[i] = std::sin(angle);
    }
}

// Copies the set out, because GR_Draw_GetColours returns shared storage that a later call may
// overwrite.
void QuadCornerColours(uint32_t colour, float alpha, uint32_t out[4])
{
    std::memcpy(out, GR_Draw_GetColours(int32_t(colour), alpha), 4 * sizeof(uint32_t));
}

// Goes back from the stored byte, so an alpha set as 0.5 comes out as 127 / 255, about 0.498.
float QuadDrawAlpha() { return float(g_draw.alpha) / 255.0f; }

}  // namespace

void GR_Draw_Init()
{
    BuildCircleTables(24);
    // The quad drawers below this layer take their colour sets from here.
    QuadTarget quads = Texture_QuadTarget();
    // The current target is read, three members are changed and the whole is put back, so its
    // other members keep their values.
    quads.cornerColours = QuadCornerColours;
    quads.cornerIds = GR_Draw_GetCornerIds;
    quads.drawAlpha = QuadDrawAlpha;
    Texture_SetQuadTarget(quads);
}

// The result is a multiple of 4 from 4 to 64, since rounded rectangles split the tables into four
// equal arcs: 3 gives 4, 30 gives 28 and 100 gives 64.
void GR_Draw_SetCirclePrecision(int32_t n)
{
    if (n < 4) n = 4;
    if (n > kMaxPrecision) n = kMaxPrecision;
    else n = (n / 4) * 4;
    BuildCircleTables(n);
}

int32_t GR_Draw_GetCirclePrecision() { return g_draw.precision; }

uint32_t GR_Draw_GetColour() { return g_draw.colour; }
uint32_t GR_Draw_GetAlpha() { return g_draw.alpha; }

void GR_Draw_SetColourDirect(int32_t colour) { g_draw.colour = WithAlpha(uint32_t(colour)); }

void GR_Draw_SetAlphaDirect(float alpha)
{
    g_draw.alpha = ClampedAlphaByte(alpha);
    // Repacks the current colour. Circles and free-form vertices use it unchanged, so they would
    // otherwise keep the old alpha.
    g_draw.colour = WithAlpha(g_draw.colour);
}

void GR_Draw_SetCornerIds(bool on) { g_draw.cornerIds = on; }
bool GR_Draw_GetCornerIds() { return g_draw.cornerIds; }

// Returns four corner colours in shared storage, so the caller must use or copy them before the
// next call. White has sets of its own, kept between calls and rebuilt only when alpha changes.
const uint32_t* GR_Draw_GetColours(int32_t colour, float alpha)
{
    const uint32_t a = AlphaByte(alpha);
    if ((uint32_t(colour) & 0xFFFFFF) == 0xFFFFFF) {
        // Changes of alpha up to 0.0001 keep the set that is already there.
        if (std::fabs(double(alpha) - double(g_draw.whiteAlpha)) > 0.0001 || std::isnan(alpha)) {
            g_draw.whiteAlpha = alpha;
            const uint32_t w = (a << 24) | 0xFFFFFF;
            // Clears the lowest bit of red and of blue, which then carry the corner number: none
            // for corner 0, red for 1, blue for 2 and both for 3.
            const uint32_t m = w & 0xFFFEFFFEu;
            for (uint32_t& c : g_draw.whitePlain) c = w;
            g_draw.whiteMarked[0] = m;
            g_draw.whiteMarked[1] = m | 1;
            g_draw.whiteMarked[2] = m | 0x10000;
            g_draw.whiteMarked[3] = m | 0x10001;
        }
        return g_draw.cornerIds ? g_draw.whiteMarked : g_draw.whitePlain;
    }
    const uint32_t w = (a << 24) | (uint32_t(colour) & 0xFFFFFF);
    if (g_draw.cornerIds) {
        // Example: 0x808080 at full alpha gives 0xFF808080, 0xFF808081, 0xFF818080 and 0xFF818081,
        // so a channel is off by one at most.
        const uint32_t m = w & 0xFFFEFFFEu;
        g_draw.colourSet[0] = m;
        g_draw.colourSet[1] = m | 1;
        g_draw.colourSet[2] = m | 0x10000;
        g_draw.colourSet[3] = w | 0x10001;
    } else {
        for (uint32_t& c : g_draw.colourSet) c = w;
    }
    return g_draw.colourSet;
}

// Each channel keeps its low 8 bits, so 256 wraps to 0 and -1 to 255. Red 255, green 128 and blue
// 0 make 0x0080FF.
uint32_t MakeColourRGB(int32_t red, int32_t green, int32_t blue)
{
    return (uint32_t(blue) & 255) << 16 | (uint32_t(green) & 255) << 8 | (uint32_t(red) & 255);
}

// ---- Points and lines ----

void GR_Draw_Point(float x, float y) { GR_Draw_PointColour(x, y, g_draw.colour); }

void GR_Draw_PointColour(float x, float y, uint32_t colour)
{
    ColourVertex* v = AllocColour(kPrimPointList, 1);
    if (!v) return;
    *v = {x + g_draw.offsetX, y + g_draw.offsetY, Graphics_GetDepth(), WithAlpha(colour)};
}

void GR_Draw_Line(float x1, float y1, float x2, float y2)
{
    GR_Draw_LineColour(x1, y1, x2, y2, g_draw.colour, g_draw.colour);
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2)
{
    ColourVertex* v = AllocColour(kPrimLineList, 2);
    if (!v) return;
    const float z = Graphics_GetDepth();
    // Both ends are shifted: a line from (0, 0) to (10, 0) is written from (1, 1) to (11, 1).
    v[0] = {x1 + g_draw.offsetX, y1 + g_draw.offsetY, z, WithAlpha(c1)};
    v[1] = {x2 + g_draw.offsetX, y2 + g_draw.offsetY, z, WithAlpha(c2)};
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width)
{
    GR_Draw_LineWidthColour(x1, y1, x2, y2, width, g_draw.colour, g_draw.colour);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2)
{
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // A line of no length has no direction and would divide by zero below. NaN also stops here.
    if (!(len > 0.0f)) return;
    x1 += g_draw.offsetX, y1 += g_draw.offsetY, x2 += g_draw.offsetX, y2 += g_draw.offsetY;
    const float h = width * 0.5f;
    // The direction scaled to half the width; swapping its parts and one sign turns it a quarter
    // turn. From (0, 0) to (10, 0) with width 4 it is (2, 0), so the corners lie 2 above and 2
    // below the line.
    const float px = (x2 - x1) * h / len, py = (y2 - y1) * h / len;
    ColourVertex* v = AllocColour(kPrimTriangleFan, 4);
    if (!v) return;
    const float z = Graphics_GetDepth();
    const uint32_t a = WithAlpha(c1), b = WithAlpha(c2);
    v[0] = {x1 - py, y1 + px, z, a};
    v[1] = {x2 - py, y2 + px, z, b};
    v[2] = {x2 + py, y2 - px, z, b};
    v[3] = {x1 + py, y1 - px, z, a};
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0f)) return;
    // The head is never longer than the line, so it can't reach back past the tail.
    const float s = std::min(len, size);
    const float hx = dx * s / len, hy = dy * s / len;
    // Gets the unshifted ends because the line drawer adds the offset itself; the head below adds
    // its own.
    GR_Draw_Line(x1, y1, x2, y2);
    TexturedVertex* v = AllocTextured(kPrimTriangleList, 3);
    if (!v) return;
    const float z = Graphics_GetDepth(), ox = g_draw.offsetX, oy = g_draw.offsetY;
    const uint32_t c = g_draw.colour;
    // The back corners lie a third of the head's length to either side. From (0, 0) to (10, 0)
    // with size 6 they are (4, 2) and (4, -2), before the shift.
    PutTextured(&v[0], x2 - hx - hy / 3 + ox, y2 - hy + hx / 3 + oy, z, c);
    PutTextured(&v[1], x2 + ox, y2 + oy, z, c);
    PutTextured(&v[2], x2 - hx + hy / 3 + ox, y2 - hy - hx / 3 + oy, z, c);
}

// ---- Rectangles ----

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    const uint32_t c = g_draw.colour;
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, outline);
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline)
{
    // Only the second corner moves, so the far pixel is covered: 0 to 9 becomes 0 to 10. This
    // comes before the swap, so 9 to 0 becomes 1 to 9.
    x2 += g_draw.offsetX;
    y2 += g_draw.offsetY;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // A far edge on a whole number is pushed just past it, 10 to 10.01, while 10.5 stays.
    if (x2 == std::floor(x2)) x2 += 0.01f;
    if (y2 == std::floor(y2)) y2 += 0.01f;
    const float z = Graphics_GetDepth();
    TexturedVertex* v = AllocTextured(outline ? kPrimLineStrip : kPrimTriangleFan, 5);
    if (!v) return;
    // The corners take the draw alpha, whatever the colours' own top bytes.
    PutTextured(&v[0], x1, y1, z, WithAlpha(c1));
    PutTextured(&v[1], x2, y1, z, WithAlpha(c2));
    PutTextured(&v[2], x2, y2, z, WithAlpha(c3));
    PutTextured(&v[3], x1, y2, z, WithAlpha(c4));
    // Closes the outline. In the filled fan it only adds a triangle without area, so both kinds
    // can share five vertices.
    v[4] = v[0];
    if (!outline) return;
    // Every corner pixel is lit, which a line strip alone may leave out.
    TexturedVertex corners[4] = {v[0], v[1], v[2], v[3]};
    // The corners were copied out first, so nothing is read through v after this second
    // reservation.
    TexturedVertex* p = AllocTextured(kPrimPointList, 4);
    if (!p) return;
    std::copy(corners, corners + 4, p);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline)
{
    GR_Draw_RoundRectColour(x1, y1, x2, y2, rx, ry, g_draw.colour, g_draw.colour, outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                             bool outline)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 == std::floor(x2)) x2 += 0.01f;
    if (y2 == std::floor(y2)) y2 += 0.01f;
    // The core writes its colours as given, so the draw alpha has to go in here.
    GR_Draw_RoundRectCore(x1, y1, x2, y2, rx, ry, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_RoundRectCore(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                           uint32_t edge, bool outline)
{
    x1 += g_draw.offsetX, x2 += g_draw.offsetX, y1 += g_draw.offsetY, y2 += g_draw.offsetY;
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The radii arguments act as full arc widths, limited to the size of the rectangle and halved
    // where they are used.
    const float ax = std::min(w, rx), ay = std::min(h, ry);
    // Distance from the middle to the arc centres. A width of 100 with rx 20 gives 40, and the
    // arc's 10 more reaches the edge at 50.
    const float hx = w / 2 - ax / 2, hy = h / 2 - ay / 2;
    const int n = g_draw.precision, q = n / 4;
    // One centre, four arcs of q + 1 points and one closing vertex: for 24 that is 1 + 28 + 1 =
    // 30, or n + 6.
    TexturedVertex* v = AllocTextured(outline ? kPrimLineStrip : kPrimTriangleFan, n + 6);
    if (!v) return;
    const float z = Graphics_GetDepth();
    PutTextured(&v[0], cx, cy, z, centre);
    int k = 1;
    // The arc centres follow the signs of cosine and sine through the four quarters of the table,
    // so this order must match it.
    const float ox[4] = {cx + hx, cx - hx, cx - hx, cx + hx};
    const float oy[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
    for (int arc = 0; arc < 4; ++arc) {
        // Both ends are included, so a quarter angle is written twice, once around each
        // neighbouring centre. The step between the two is the straight side.
        for (int i = arc * q; i <= (arc + 1) * q; ++i) {
            PutTextured(&v[k++], ax * g_draw.cosTable[i] / 2 + ox[arc], ay * g_draw.sinTable[i] / 2 + oy[arc], z, edge);
        }
    }
    v[k] = v[1];
    // An outline has no centre, so the first vertex is laid on the first edge point and its
    // segment has no length.
    if (outline) v[0] = v[1];
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    const uint32_t light = 0xFFFFFF, dark = 0x808080;
    // The first colour goes to the upper left triangle and the second to the lower right. The face
    // drawn last is inset by 2 and leaves them showing as a bevel; a pressed button swaps them.
    const uint32_t a = up ? light : dark, b = up ? dark : light;
    GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, a, a, a, false);
    GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, b, b, b, false);
    const uint32_t c = g_draw.colour;
    GR_Draw_RectangleColour(x1 + 2, y1 + 2, x2 - 2, y2 - 2, c, c, c, c, false);
}

namespace {

uint32_t BlendChannel(uint32_t a, uint32_t b, int shift, float t)
{
    const float ca = float((a >> shift) & 255), cb = float((b >> shift) & 255);
    // With t from 0 to 1 the result stays within 0 to 255 and can't spill into the next channel.
    // Halfway from 0 to 255 rounds to 128.
    return uint32_t(std::lround(ca * (1.0f - t) + cb * t)) << shift;
}

// The top byte comes out as 0; RectIn puts the draw alpha there.
uint32_t Blend(uint32_t a, uint32_t b, float t)
{
    return BlendChannel(a, b, 0, t) | BlendChannel(a, b, 8, t) | BlendChannel(a, b, 16, t);
}

void RectIn(float x1, float y1, float x2, float y2, uint32_t colour, bool outline)
{
    const uint32_t c = WithAlpha(colour);
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, outline);
}

}  // namespace

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low,
                       uint32_t middle, uint32_t high, int32_t direction, bool showBack, bool showBorder)
{
    if (showBack) {
        RectIn(x1, y1, x2, y2, back, false);
        if (showBorder) RectIn(x1, y1, x2, y2, 0, true);
    }
    // NaN counts as empty.
    if (!(amount > 0.0f)) return;
    amount = std::min(100.0f, amount);
    const float f = amount / 100.0f;
    // The direction picks the edge that stays put while the bar shrinks. From x 0 to 200 at 25
    // percent, the default gives 0 to 50 and direction 1 gives 150 to 200.
    switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
    }
    // The middle colour is reached at exactly 50. An amount of 25 is halfway from low to middle,
    // and 75 halfway from middle to high.
    const uint32_t bar = amount > 50.0f ? Blend(middle, high, (amount - 50.0f) / 50.0f)
                                        : Blend(low, middle, amount / 50.0f);
    RectIn(x1, y1, x2, y2, bar, false);
    // This border follows the filled part, not the whole box, which got its own above if the back
    // is shown.
    if (showBorder) RectIn(x1, y1, x2, y2, 0, true);
}

// ---- Circles, ellipses and triangles ----

void GR_Draw_Circle(float x, float y, float r, bool outline)
{
    GR_Draw_EllipseCore(x - r, y - r, x + r, y + r, g_draw.colour, g_draw.colour, outline);
}

void GR_Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline)
{
    // EllipseCore writes colours unchanged. The current colour already holds the draw alpha, but
    // these arguments need it added.
    GR_Draw_EllipseCore(x - r, y - r, x + r, y + r, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    GR_Draw_EllipseCore(x1, y1, x2, y2, g_draw.colour, g_draw.colour, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline)
{
    GR_Draw_EllipseCore(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    x1 += g_draw.offsetX, x2 += g_draw.offsetX, y1 += g_draw.offsetY, y2 += g_draw.offsetY;
    // The absolute value lets the corners come in either order.
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const float z = Graphics_GetDepth();
    const int n = g_draw.precision;
    const float* cs = g_draw.cosTable;
    const float* sn = g_draw.sinTable;
    if (outline) {
        // The extra point is the full-turn entry, which brings the strip back to its start. An
        // outline uses the edge colour alone.
        ColourVertex* v = AllocColour(kPrimLineStrip, n + 1);
        if (!v) return;
        for (int i = 0; i <= n; ++i) v[i] = {rx * cs[i] + cx, ry * sn[i] + cy, z, edge};
        return;
    }
    // A list of separate triangles around the centre, three vertices for each step: 72 at
    // precision 24.
    ColourVertex* v = AllocColour(kPrimTriangleList, n * 3);
    if (!v) return;
    float px = rx * cs[0] + cx, py = ry * sn[0] + cy;
    for (int i = 0; i < n; ++i, v += 3) {
        const float nx = rx * cs[i + 1] + cx, ny = ry * sn[i + 1] + cy;
        v[0] = {cx, cy, z, centre};
        v[1] = {px, py, z, edge};
        v[2] = {nx, ny, z, edge};
        // The end of this slice starts the next, so neighbours share the same edge values and
        // leave no gap.
        px = nx, py = ny;
    }
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    const uint32_t c = g_draw.colour & 0xFFFFFF;
    GR_Draw_TriangleColour(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                            uint32_t c3, bool outline)
{
    const float ox = g_draw.offsetX, oy = g_draw.offsetY, z = Graphics_GetDepth();
    // The outline needs a fourth vertex to return to the first corner.
    TexturedVertex* v = AllocTextured(outline ? kPrimLineStrip : kPrimTriangleList, outline ? 4 : 3);
    if (!v) return;
    PutTextured(&v[0], x1 + ox, y1 + oy, z, WithAlpha(c1));
    PutTextured(&v[1], x2 + ox, y2 + oy, z, WithAlpha(c2));
    PutTextured(&v[2], x3 + ox, y3 + oy, z, WithAlpha(c3));
    if (outline) v[3] = v[0];
}

// ---- Free-form primitives ----

void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture)
{
    g_draw.primKind = kind;
    // Starting again discards vertices that were collected but not ended.
    g_draw.primCount = 0;
    g_draw.primEntry = nullptr;
    g_draw.primTexture = -1;
    if (texture == -1) return;
    // Only handles the texture table or the entry table gave out are read;
    // a number is never taken for an address.
    if (texture >= 0 && texture < kTextureIdLimit && GR_Texture_Find(int32_t(texture)) &&
        GR_Texture_EnsureLoaded(int32_t(texture), false, false, false, false)) {
        // With a plain texture id the entry stays null, so u and v are used as given.
        g_draw.primTexture = int32_t(texture);
        return;
    }
    if (TexturePageEntry* e = TPE_FromHandle(texture)) {
        g_draw.primEntry = e;
        g_draw.primTexture = e->texturePage;
        TextureRecord* r = GR_Texture_Get(e->texturePage, false, false, false, false);
        // An unknown page size becomes 1, so the division in AppendVertex can't be by zero.
        g_draw.pageWidth = r && r->width > 0 ? float(r->width) : 1.0f;
        g_draw.pageHeight = r && r->height > 0 ? float(r->height) : 1.0f;
        return;
    }
    Error_Raise("Illegal texture supplied.");
}

namespace {

void AppendVertex(float x, float y, float u, float v, uint32_t colour)
{
    // Vertices beyond the array's capacity are dropped and the ones before them are still drawn.
    if (g_draw.primCount >= kPrimitiveCapacity) return;
    // Coordinates from 0 to 1 span the crop. With sourceX 64, targetWidth 32 and a page 256 wide,
    // u 0.5 becomes (16 + 64) / 256 = 0.3125.
    if (const TexturePageEntry* e = g_draw.primEntry) {
        // The crop (target) size, from the entry's place on its page.
        u = (float(e->targetWidth) * u + float(e->sourceX)) / g_draw.pageWidth;
        v = (float(e->targetHeight) * v + float(e->sourceY)) / g_draw.pageHeight;
    }
    // The depth is taken now, so a change of depth between vertices shows within one primitive.
    g_draw.prim[g_draw.primCount++] = {u, v, colour, x, y, Graphics_GetDepth()};
}

// Alpha comes from the argument alone; the current draw alpha plays no part.
uint32_t VertexColour(uint32_t colour, float alpha) { return (ClampedAlphaByte(alpha) << 24) | (colour & 0xFFFFFF); }

}  // namespace

void GR_Draw_Vertex(float x, float y) { AppendVertex(x, y, 0, 0, g_draw.colour); }
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha)
{
    AppendVertex(x, y, 0, 0, VertexColour(colour, alpha));
}
void GR_Draw_VertexTexture(float x, float y, float u, float v) { AppendVertex(x, y, u, v, g_draw.colour); }
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha)
{
    AppendVertex(x, y, u, v, VertexColour(colour, alpha));
}

void GR_Draw_PrimitiveEnd()
{
    const int32_t n = g_draw.primCount;
    // Counts complete primitives to decide whether to draw: five vertices make three triangles in
    // a strip. With no vertices the strips and the fan go negative, which the test below also
    // catches.
    int32_t whole = 0;
    switch (g_draw.primKind) {
    case kPrimPointList: whole = n; break;
    case kPrimLineList: whole = n / 2; break;
    case kPrimLineStrip: whole = n - 1; break;
    case kPrimTriangleList: whole = n / 3; break;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: whole = n - 2; break;
    // A kind outside these six draws nothing.
    default: return;
    }
    if (whole < 1) return;
    D3DTexture* texture = g_draw.primTexture >= 0 ? GR_Texture_GetGPUTexture(g_draw.primTexture) : nullptr;
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(g_draw.primKind, texture, kTexturedFormat, n));
    if (!v) return;
    // The array and its count are left alone, so GR_Draw_PrimitiveCount still answers afterwards
    // and a second end would submit the same vertices again.
    std::copy(g_draw.prim, g_draw.prim + n, v);
}

int32_t GR_Draw_PrimitiveCount() { return g_draw.primCount; }

void GR_Draw_Clear(uint32_t colour)
{
    // Shapes still waiting in the batch have to be drawn before the clear, or they would appear on
    // top of it.
    Graphics_Flush();
    Graphics_Clear(colour, 1.0f, 3);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha)
{
    Graphics_Flush();
    // Replaces the colour's top byte with the given alpha, where GR_Draw_Clear passes its colour
    // on as it is.
    Graphics_Clear((ClampedAlphaByte(alpha) << 24) | (colour & 0xFFFFFF), 1.0f, 3);
}
