// Vector sprites (Sprite_Vector.h): the checked payload reader, the fill
// helpers (gradient ramps) and the drawer.
//
// Payload words are 32-bit little-endian. Every count is checked against
// the bytes left before its array is read, and every 16-bit index against
// the vertex count it indexes, so the drawer indexes without checks.
// Coordinates are twentieths of a pixel.
#include "sprite/Sprite_Vector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Transform.h"
#include "host/Console.h"
#include "sprite/GR_Quads.h"
#include "sprite/GR_Texture.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

constexpr float kTwip = 0.05f;
// The cap of 16777216 entries keeps every count times its entry size far inside 64 bits, so the
// size checks below cannot wrap around.
constexpr uint32_t kMaxCount = 1u << 24;

// One fill style, with the fields that matter chosen by `kind`. ReadStyle fills it from the
// payload, VectorData_Read sets `bitmapShape`, and Sprite_LoadVectorData sets `ramp`. In the index
// fields -1 means none, and FillTexture tests for that before using them.
struct VecStyle {
    int32_t kind = 0;  // 1 solid, 2 gradient, 3 bitmap, else none
    uint32_t colour = 0;
    int32_t gradientType = 0;
    int32_t frameIndex = -1;
    float m[6] = {1, 0, 0, 0, 1, 0};
    std::vector<VectorGradientStop> stops;
    int32_t fillMode = 0;
    int32_t bitmapId = -1;
    int32_t bitmapShape = -1;  // the earlier bitmap shape of that id
    int32_t ramp = -1;  // texture id of the ramp made at load
};

// One tessellated piece: filled triangles and line triangles, each with its own vertices and an
// optional fringe. A negative style index means that half is not drawn. The triangle and fringe
// indices were checked while reading, which is what lets Emit use them directly.
struct VecGeometry {
    int32_t fillStyle = -1, lineStyle = -1;
    std::vector<float> fillVerts;      // k1 x 2
    std::vector<uint16_t> fillTris;    // k3 x 3
    std::vector<float> lineVerts;      // k4 x 2
    std::vector<uint16_t> lineTris;    // k5 x 3
    std::vector<uint16_t> fillFringe;  // k6 x 2
    std::vector<float> fillOffsets;    // k7 x 2
    std::vector<uint16_t> lineFringe;  // k8 x 2
    std::vector<float> lineOffsets;    // k9 x 2
};

// The style indices of a geometry block count within its own subshape, so fills and line colours
// must not be shared or reordered between subshapes.
struct VecSubshape {
    std::vector<VecStyle> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VecGeometry> geometry;
};

// Kind 1 is drawable and holds subshapes. Kind 2 is an image that bitmap fills refer to by `id`.
// For kind 2, the pixels come either from the sprite's frame list (`frameIndex` 0 or more) or from
// `image`, which the load turns into the texture in `fill`.
struct VecShape {
    int32_t kind = 0, id = 0;
    std::vector<VecSubshape> subshapes;
    int32_t imageKind = 0, width = 0, height = 0, frameIndex = -1;
    // Before version 8 the image travels in the payload: its three blocks
    // (data, alpha plane, palette) are kept until the load decodes them.
    std::vector<uint8_t> image;
    uint32_t blocks[3] = {0, 0, 0};
    VectorBitmapFill fill;
};

// One placement of a shape in a frame. The multipliers are in 256ths, so the default 256 leaves a
// colour as it is. The matrix is in the payload's own units, while `bounds` has been scaled to
// pixels.
struct VecObject {
    int32_t present = 0, shape = 0, depth = 0, clipDepth = 0;
    int32_t mul[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
    float bounds[4] = {0, 0, 0, 0};
    float m[6] = {1, 0, 0, 0, 1, 0};
};

struct VecFrame {
    float bounds[4] = {0, 0, 0, 0};
    std::vector<VecObject> objects;
};

}  // namespace

struct VectorData {
    int32_t version = 4;
    std::vector<uint8_t> jpegTables;  // until the load has decoded the fills
    std::vector<VecShape> shapes;
    int32_t frameCount = 0;
    float bounds[4] = {0, 0, 0, 0};  // left, right, top, bottom in pixels
    int32_t maskCount = 0, maskWidth = 0, maskHeight = 0;
    // These point into the caller's payload and are not owned, so they are valid only until
    // Sprite_LoadVectorData has handed them to the sprite and cleared them.
    std::vector<const uint8_t*> maskStreams;
    std::vector<int32_t> maskLengths;
    std::vector<VecFrame> frames;
};

namespace {

// A cursor over the payload. A failed read leaves `p` where it was, and each step forward is
// covered by an earlier size check, so `p` never passes `end` and Left() cannot go negative.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    const char* error = nullptr;

    uint64_t Left() const { return uint64_t(end - p); }
    bool Fail(const char* what)
    {
        // Only the first message is kept, since later failures may just follow from it. The false
        // result lets callers write `return r.Fail(...)`.
        if (!error) error = what;
        return false;
    }
    bool I32(int32_t* v)
    {
        if (Left() < 4) return Fail("the payload ends early");
        std::memcpy(v, p, 4);
        p += 4;
        return true;
    }
    bool U32(uint32_t* v) { return I32(reinterpret_cast<int32_t*>(v)); }
    bool F32(float* v)
    {
        if (Left() < 4) return Fail("the payload ends early");
        std::memcpy(v, p, 4);
        p += 4;
        return true;
    }
    bool Skip(uint64_t bytes)
    {
        if (Left() < bytes) return Fail("a block leaves the payload");
        p += bytes;
        return true;
    }
    // A count whose entries of `wordsEach` words must fit in what is left.
    bool Count(int32_t* n, uint64_t wordsEach, const char* what)
    {
        if (!I32(n)) return false;
        // The negative test comes before the unsigned conversion. `wordsEach` is the least an
        // entry can take, so this bounds the resize that follows, not the full size of the
        // entries. With 40 bytes left and 5 words each, a count of 2 passes and 3 fails.
        if (*n < 0 || uint32_t(*n) > kMaxCount || uint64_t(*n) * wordsEach * 4 > Left()) return Fail(what);
        return true;
    }
    // Makes no check of its own: the caller must already have shown that pairs * 8 bytes are left,
    // as ReadGeometry does with its total. The empty case is kept away from memcpy because data()
    // may then be null.
    bool Floats(std::vector<float>* out, int32_t pairs)
    {
        out->resize(size_t(pairs) * 2);
        if (!out->empty()) std::memcpy(out->data(), p, out->size() * 4);
        p += out->size() * 4;
        return true;
    }
    // Index words keep their low 16 bits, each below `limit`.
    bool Indices(std::vector<uint16_t>* out, int32_t groups, int32_t per, int32_t limit, const char* what)
    {
        // Like Floats, this relies on the caller's size check. The limit is tested on the cut
        // value, so the word 0x00010002 counts as index 2. On failure the cursor stays put and the
        // vector is only partly filled, which is harmless because the whole read is then
        // abandoned.
        out->resize(size_t(groups) * size_t(per));
        for (size_t i = 0; i < out->size(); ++i) {
            uint32_t w;
            std::memcpy(&w, p + 4 * i, 4);
            const uint16_t index = uint16_t(w & 0xFFFF);
            if (int32_t(index) >= limit) return Fail(what);
            (*out)[i] = index;
        }
        p += out->size() * 4;
        return true;
    }
};

bool ReadStyle(Reader& r, int32_t version, int32_t frameList, VecStyle* s)
{
    // How much is read depends on `kind`, so each branch must consume exactly its own words or all
    // later styles are read out of step. An unknown kind takes just this one word and is passed
    // over when drawing.
    if (!r.I32(&s->kind)) return false;
    if (s->kind == 1) return r.U32(&s->colour);
    if (s->kind == 2) {
        if (!r.I32(&s->gradientType)) return false;
        if (version >= 8) {
            if (!r.I32(&s->frameIndex)) return false;
            // Only the upper end is refused. A negative index means the gradient has no image of
            // its own, and the load then builds a ramp from the stops.
            if (s->frameIndex >= frameList) return r.Fail("a gradient names a missing image");
        }
        for (float& m : s->m)
            if (!r.F32(&m)) return false;
        // Three more words follow the six matrix floats. They are stepped over so that the stop
        // count is read from the right place.
        if (!r.Skip(12)) return false;
        int32_t n;
        if (!r.Count(&n, 2, "a gradient's stops leave the payload")) return false;
        s->stops.resize(size_t(n));
        for (auto& stop : s->stops) {
            int32_t ratio;
            if (!r.U32(&stop.colour) || !r.I32(&ratio)) return false;
            // Positions are held to the 0 to 255 range that VectorGradient_ColourAt also clamps
            // its argument to, so stops and lookups share one scale.
            stop.position = std::clamp(ratio, 0, 255);
        }
        return true;
    }
    if (s->kind == 3) {
        if (!r.I32(&s->fillMode) || !r.I32(&s->bitmapId)) return false;
        for (float& m : s->m)
            if (!r.F32(&m)) return false;
        return r.Skip(12);
    }
    return true;
}

bool ReadGeometry(Reader& r, int32_t version, VecGeometry* g, int32_t fills, int32_t lines)
{
    int32_t first, k[9] = {};
    if (!r.I32(&first) || !r.I32(&g->fillStyle) || !r.I32(&g->lineStyle)) return false;
    // Negative styles are let through as "none"; DrawShape checks for them before indexing. The
    // upper limit is what allows it to index the subshape's fills and line colours without a
    // check.
    if (g->fillStyle >= fills || g->lineStyle >= lines) return r.Fail("a geometry block names a missing style");
    for (int i = 0; i < 5; ++i)
        if (!r.I32(&k[i])) return false;
    // Older versions lack these counts. They stay 0 from the initialiser, so the fringe arrays
    // come out empty and Emit draws no fringe for them.
    if (version >= 5 && (!r.I32(&k[5]) || !r.I32(&k[6]))) return false;
    if (version >= 6 && (!r.I32(&k[7]) || !r.I32(&k[8]))) return false;
    static const int kWords[9] = {2, 2, 3, 2, 3, 2, 2, 2, 2};
    uint64_t total = 0;
    // All nine arrays are measured together before one is read. This single check is what covers
    // the unchecked Floats, Skip and Indices calls below, so `kWords` must match the entry size
    // each of them consumes: a triangle is 3 words, a point or an edge 2.
    for (int i = 0; i < 9; ++i) {
        if (k[i] < 0 || uint32_t(k[i]) > kMaxCount) return r.Fail("a negative or absurd geometry count");
        total += uint64_t(k[i]) * uint64_t(kWords[i]) * 4;
    }
    if (total > r.Left()) return r.Fail("geometry arrays leave the payload");
    std::vector<uint16_t> pairs;
    r.Floats(&g->fillVerts, k[0]);
    // The second array is not needed for drawing, but it must be stepped over because the fill
    // triangles come right after it.
    r.Skip(uint64_t(k[1]) * 8);
    if (!r.Indices(&g->fillTris, k[2], 3, k[0], "a fill triangle indexes past its vertices")) return false;
    r.Floats(&g->lineVerts, k[3]);
    if (!r.Indices(&g->lineTris, k[4], 3, k[3], "a line triangle indexes past its vertices")) return false;
    // Emit uses a fringe index for both the vertex and its offset, so it must be below both
    // counts. With 10 vertices and 8 offsets, index 9 is refused although vertex 9 exists.
    if (!r.Indices(&g->fillFringe, k[5], 2, std::min(k[0], k[6]), "a fill fringe indexes past its vertices"))
        return false;
    r.Floats(&g->fillOffsets, k[6]);
    if (!r.Indices(&g->lineFringe, k[7], 2, std::min(k[3], k[8]), "a line fringe indexes past its vertices"))
        return false;
    r.Floats(&g->lineOffsets, k[8]);
    return true;
}

// Reads the kind and id, then the body that the kind calls for. Other kinds have no body here and
// end up without subshapes, so placing one draws nothing.
bool ReadShape(Reader& r, int32_t version, int32_t frameList, VecShape* shape)
{
    if (!r.I32(&shape->kind) || !r.I32(&shape->id)) return false;
    if (shape->kind == 1) {
        if (!r.Skip(16)) return false;
        int32_t subshapes;
        if (!r.Count(&subshapes, 3, "subshapes leave the payload")) return false;
        shape->subshapes.resize(size_t(subshapes));
        for (VecSubshape& sub : shape->subshapes) {
            int32_t f, l, g;
            if (!r.I32(&f) || !r.I32(&l) || !r.I32(&g)) return false;
            // Every style, line colour and geometry block takes at least one word, so the sum may
            // not exceed the words left. This limits the three resizes below before the entries
            // themselves are checked.
            if (f < 0 || l < 0 || g < 0 || uint64_t(f) + uint64_t(l) + uint64_t(g) > r.Left() / 4)
                return r.Fail("style or geometry counts leave the payload");
            sub.fills.resize(size_t(f));
            for (VecStyle& s : sub.fills)
                if (!ReadStyle(r, version, frameList, &s)) return false;
            sub.lineColours.resize(size_t(l));
            for (uint32_t& c : sub.lineColours)
                if (!r.U32(&c)) return false;
            sub.geometry.resize(size_t(g));
            for (VecGeometry& geo : sub.geometry)
                if (!ReadGeometry(r, version, &geo, f, l)) return false;
        }
        return true;
    }
    if (shape->kind == 2) {
        if (!r.I32(&shape->imageKind) || !r.I32(&shape->width) || !r.I32(&shape->height)) return false;
        if (shape->width < 0 || shape->height < 0 || shape->width > 16384 || shape->height > 16384)
            return r.Fail("a bitmap fill of absurd size");
        // From version 8 on, the image is an entry of the sprite's frame list and no pixel data
        // follows. A negative index is accepted here and later leaves the fill without a texture.
        if (version >= 8) {
            if (!r.I32(&shape->frameIndex)) return false;
            if (shape->frameIndex >= frameList) return r.Fail("a bitmap fill names a missing image");
            return true;
        }
        int32_t a, b, c;
        if (!r.I32(&a) || !r.I32(&b) || !r.I32(&c)) return false;
        if (a < 0 || b < 0 || c < 0) return r.Fail("negative bitmap fill lengths");
        const uint64_t bytes = uint64_t(a) + uint64_t(b) + uint64_t(c);
        // The three blocks lie back to back and only their sum is padded to a whole word: lengths
        // 5, 0 and 2 make 7 bytes, and the cursor moves by 8. The padded size is checked, so the
        // Skip below cannot fail.
        if (((bytes + 3) & ~uint64_t(3)) > r.Left()) return r.Fail("a bitmap fill's image leaves the payload");
        shape->image.assign(r.p, r.p + bytes);
        shape->blocks[0] = uint32_t(a), shape->blocks[1] = uint32_t(b), shape->blocks[2] = uint32_t(c);
        return r.Skip((bytes + 3) & ~uint64_t(3));
    }
    return true;
}

// Byte `i` of a packed colour, counted from the lowest. VectorData_Draw unpacks red, green, blue
// in the same order, so index 0 is red throughout.
uint32_t Channel(uint32_t c, int i) { return (c >> (8 * i)) & 0xFF; }

}  // namespace

// Finds the first stop from index 1 on that is at or past `position` and blends it with the one
// before. Positions before the first stop take its colour, those past the last take the last
// one's, and a single stop gives one colour everywhere. Without stops the result is 0.
uint32_t VectorGradient_ColourAt(const VectorGradientStop* stops, int32_t count, int32_t position)
{
    if (!stops || count <= 0) return 0;
    position = std::clamp(position, 0, 255);
    if (position < stops[0].position) return stops[0].colour;
    int32_t i = 1;
    while (i < count && stops[i].position < position) ++i;
    if (i >= count) return stops[count - 1].colour;
    const int32_t span = stops[i].position - stops[i - 1].position;
    // `e` is the share of the later stop in 256ths. Between stops at 0 and 255, position 128 gives
    // 128 * 256 / 255 = 128. When the two stops coincide the span is 0, and the earlier colour is
    // taken instead of dividing by zero.
    const int32_t e = span != 0 ? (position - stops[i - 1].position) * 256 / span : 0;
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch) {
        // Each product is truncated on its own. With e = 128, channels 100 and 200 give 50 + 100 =
        // 150, but two channels of 255 give 127 + 127 = 254.
        const uint32_t v = (uint32_t(e) * Channel(stops[i].colour, ch)) / 256 +
                           (uint32_t(256 - e) * Channel(stops[i - 1].colour, ch)) / 256;
        out |= std::min<uint32_t>(v, 255) << (8 * ch);
    }
    return out;
}

// Returns a new object that the caller frees with VectorData_Free, or null with `*error` set when
// `error` is given. `frameList` is the length of the sprite's frame list, against which image
// indices are checked. The blocks are read strictly in payload order.
VectorData* VectorData_Read(const uint8_t* data, uint64_t length, int32_t frameList, const char** error)
{
    if (!data) {
        if (error) *error = "no payload";
        return nullptr;
    }
    Reader r{data, data + length};
    auto* v = new VectorData();
    // A plain delete is enough here: textures are made only by Sprite_LoadVectorData, after the
    // read has succeeded, so a half-read object owns nothing but memory.
    auto fail = [&]() -> VectorData* {
        if (error) *error = r.error ? r.error : "malformed";
        delete v;
        return nullptr;
    };
    int32_t head;
    if (!r.I32(&head)) return fail();
    uint64_t tables;
    // A set top bit says that a version word follows, and the other 31 bits are the table length.
    // The head 0x80000010 means 16 bytes of tables with a version after the head; the head
    // 0x00000010 means 16 bytes and the default version 4.
    if (head < 0) {
        tables = uint32_t(head) & 0x7FFFFFFFu;
        if (!r.I32(&v->version)) return fail();
    } else {
        tables = uint64_t(head);
    }
    if (((tables + 3) & ~uint64_t(3)) > r.Left()) {
        r.Fail("the JPEG tables leave the payload");
        return fail();
    }
    v->jpegTables.assign(r.p, r.p + tables);
    r.Skip((tables + 3) & ~uint64_t(3));
    int32_t shapes;
    if (!r.Count(&shapes, 2, "shapes leave the payload")) return fail();
    v->shapes.resize(size_t(shapes));
    for (VecShape& s : v->shapes)
        if (!ReadShape(r, v->version, frameList, &s)) return fail();
    // A bitmap fill draws the first earlier bitmap shape of its id.
    for (size_t k = 0; k < v->shapes.size(); ++k)
        for (VecSubshape& sub : v->shapes[k].subshapes)
            for (VecStyle& st : sub.fills) {
                if (st.kind != 3) continue;
                // The search stops before shape k itself. If shapes 0 and 2 are both bitmaps with
                // id 7, a fill in shape 3 asking for id 7 gets shape 0. With no match
                // `bitmapShape` stays -1 and FillTexture returns no texture.
                for (size_t j = 0; j < k && st.bitmapShape < 0; ++j)
                    if (v->shapes[j].kind == 2 && v->shapes[j].id == st.bitmapId) st.bitmapShape = int32_t(j);
            }
    int32_t first;
    if (!r.I32(&first) || !r.Count(&v->frameCount, 5, "frames leave the payload")) return fail();
    for (float& b : v->bounds) {
        if (!r.F32(&b)) return fail();
        b *= kTwip;
    }
    if (!r.I32(&v->maskCount) || !r.I32(&v->maskWidth) || !r.I32(&v->maskHeight)) return fail();
    // No message is set here, so the caller receives the general "malformed".
    if (v->maskCount < 0 || uint32_t(v->maskCount) > kMaxCount || v->maskWidth < 0 || v->maskHeight < 0 ||
        v->maskWidth > 32768 || v->maskHeight > 32768)
        return fail();
    v->frames.resize(size_t(v->frameCount));
    for (VecFrame& f : v->frames) {
        int32_t objects;
        if (!r.I32(&objects)) return fail();
        for (float& b : f.bounds) {
            if (!r.F32(&b)) return fail();
            b *= kTwip;
        }
        // A display object is exactly 25 words, or 100 bytes. This check covers all of them, which
        // is why the results of the I32 calls below can be ignored.
        if (objects < 0 || uint64_t(objects) * 100 > r.Left()) {
            r.Fail("display objects leave the payload");
            return fail();
        }
        f.objects.resize(size_t(objects));
        for (VecObject& o : f.objects) {
            int32_t w[25];
            for (int32_t& x : w) r.I32(&x);
            o.present = w[0], o.shape = w[1], o.depth = w[2], o.clipDepth = w[3];
            // An absent object may carry any shape number. It is never looked up, because
            // DrawShape returns on `present` before it indexes the shapes.
            if (o.present && (o.shape < 0 || o.shape >= shapes)) {
                r.Fail("a display object names a missing shape");
                return fail();
            }
            // Stored as (w6, w5, w4, w7) and (w10, w9, w8, w11).
            o.mul[0] = w[6], o.mul[1] = w[5], o.mul[2] = w[4], o.mul[3] = w[7];
            // The first three components are stored in reverse, so they are turned round to match
            // the order of the draw colour in Tint: word 6 scales red and word 4 scales blue.
            o.add[0] = w[10], o.add[1] = w[9], o.add[2] = w[8], o.add[3] = w[11];
            // The words were read as integers but hold float bits, so they are copied rather than
            // converted. The matrix is not scaled to pixels here, because VectorData_Draw applies
            // that scale once for the whole frame.
            for (int i = 0; i < 4; ++i) std::memcpy(&o.bounds[i], &w[12 + i], 4), o.bounds[i] *= kTwip;
            for (int i = 0; i < 6; ++i) std::memcpy(&o.m[i], &w[16 + i], 4);
        }
    }
    // Each stream is a byte length, the bytes, and padding to a whole word. The padding must be
    // present even after the last stream, or the Skip fails the read.
    for (int32_t m = 0; m < v->maskCount; ++m) {
        int32_t len;
        if (!r.I32(&len) || len < 0 || uint64_t(len) > r.Left()) {
            r.Fail("a mask stream leaves the payload");
            return fail();
        }
        v->maskStreams.push_back(r.p);
        v->maskLengths.push_back(len);
        if (!r.Skip((uint64_t(len) + 3) & ~uint64_t(3))) return fail();
    }
    return v;
}

void VectorData_Free(VectorData* data)
{
    if (!data) return;
    for (VecShape& s : data->shapes) {
        // Only textures made by the load are released: decoded bitmap fills and gradient ramps.
        // Images named by a frame index belong to the sprite's frame list and are left alone.
        if (s.fill.texture >= 0) GR_Texture_Free(s.fill.texture);
        for (VecSubshape& sub : s.subshapes)
            for (VecStyle& st : sub.fills)
                if (st.ramp >= 0) GR_Texture_Free(st.ramp);
    }
    delete data;
}

int32_t VectorData_FrameCount(const VectorData* d) { return d ? d->frameCount : 0; }
int32_t VectorData_Version(const VectorData* d) { return d ? d->version : 0; }
SpriteRect VectorData_Bounds(const VectorData* d)
{
    // The stored order is left, right, top, bottom, while the rectangle is built as left, top,
    // right, bottom, hence the swapped middle indices here and in VectorData_FrameBounds.
    return d ? SpriteRect{d->bounds[0], d->bounds[2], d->bounds[1], d->bounds[3]} : SpriteRect{0, 0, 0, 0};
}
SpriteRect VectorData_FrameBounds(const VectorData* d, int32_t frame)
{
    // A frame out of range gives an empty rectangle, unlike VectorData_Draw, which wraps the frame
    // number round.
    if (!d || frame < 0 || frame >= d->frameCount) return SpriteRect{0, 0, 0, 0};
    const float* b = d->frames[size_t(frame)].bounds;
    return SpriteRect{b[0], b[2], b[1], b[3]};
}
int32_t VectorData_MaskCount(const VectorData* d) { return d ? d->maskCount : 0; }
int32_t VectorData_MaskWidth(const VectorData* d) { return d ? d->maskWidth : 0; }
int32_t VectorData_MaskHeight(const VectorData* d) { return d ? d->maskHeight : 0; }

bool Sprite_LoadVectorData(CSprite* sprite, const uint8_t* data, uint64_t length, int32_t xorig, int32_t yorig,
                           bool runTime, const char** error)
{
    // The read comes first, so a bad payload returns false with the sprite untouched. The sprite's
    // frame list must already be filled, since its size is the limit for image indices.
    VectorData* v = VectorData_Read(data, length, int32_t(sprite->frames.size()), error);
    if (!v) return false;
    // `vector` is taken as an owned pointer only while the sprite is of the vector kind, so the
    // old data must be freed before `kind` and `vector` are overwritten.
    if (sprite->kind == SPRITE_KIND_VECTOR) VectorData_Free(sprite->vector);
    sprite->vector = v;
    sprite->kind = SPRITE_KIND_VECTOR;
    // Images carried in the payload become textures of their own.
    for (VecShape& s : v->shapes) {
        if (s.kind != 2 || s.frameIndex >= 0 || s.image.empty()) continue;
        VectorFillBlocks blocks;
        // The blocks are found by adding up lengths: with sizes 100, 20 and 30, the alpha plane
        // starts at byte 100 and the palette at 120. The pointers lead into `s.image`, so it may
        // be released only after the decode.
        const uint8_t* at = s.image.data();
        blocks.data = at, blocks.dataSize = s.blocks[0];
        blocks.alpha = at + s.blocks[0], blocks.alphaSize = s.blocks[1];
        blocks.palette = at + s.blocks[0] + s.blocks[1], blocks.paletteSize = s.blocks[2];
        blocks.tables = v->jpegTables.data(), blocks.tablesSize = v->jpegTables.size();
        VectorSprite_DecodeBitmapFill(&s.fill, s.imageKind, s.width, s.height, blocks);
        s.image = {};
    }
    // The JPEG tables are shared by all the fills, so they can go only once the loop above is
    // done.
    v->jpegTables = {};
    // Linear gradient ramps without an image of their own.
    for (VecShape& s : v->shapes)
        for (VecSubshape& sub : s.subshapes)
            for (VecStyle& st : sub.fills) {
                // A gradient with its own image needs no ramp. One with neither image nor stops
                // gets none either, and FillTexture then finds no texture for it.
                if (st.kind != 2 || st.frameIndex >= 0 || st.stops.empty()) continue;
                if (st.gradientType == 0) {
                    std::vector<uint32_t> texels(256);
                    // Texel i holds the colour at position i, so the ramp has one texel for each
                    // possible stop position.
                    for (int i = 0; i < 256; ++i)
                        texels[size_t(i)] = VectorGradient_ColourAt(st.stops.data(), int32_t(st.stops.size()), i);
                    st.ramp = GR_Texture_CreateFromRGBA(256, 1, reinterpret_cast<const uint8_t*>(texels.data()));
                } else if (st.gradientType == 1) {
                    std::vector<uint32_t> texels(64 * 64);
                    for (int y = -31; y <= 32; ++y)
                        for (int x = -31; x <= 32; ++x) {
                            // The centre of the circle is texel (31, 31). At x = 10, y = 0 the
                            // position is 10 / 31 * 255, cut to 82; at x = 31 it is 255. The
                            // corners come out higher, about 372 at (32, 32), and
                            // VectorGradient_ColourAt clamps them to the last position.
                            const int pos = int(std::sqrt(float(x * x + y * y)) / 31.0f * 255.0f);
                            texels[size_t(y + 31) * 64 + size_t(x + 31)] =
                                VectorGradient_ColourAt(st.stops.data(), int32_t(st.stops.size()), pos);
                        }
                    st.ramp = GR_Texture_CreateFromRGBA(64, 64, reinterpret_cast<const uint8_t*>(texels.data()));
                }
            }
    // With masks, the sprite takes its size from them, and at run time it collides precisely.
    // Without them the size comes from the right and bottom bounds, and at run time the collision
    // is the plain rectangle.
    if (v->maskCount > 0) {
        sprite->width = v->maskWidth;
        sprite->height = v->maskHeight;
        if (runTime) sprite->collisionKind = SPRITE_COLLISION_PRECISE;
        sprite->LoadRunLengthMasks(v->maskStreams.data(), v->maskLengths.data(), v->maskCount);
    } else {
        // The bounds are the payload's floats: NaN and values past int32 are cut.
        const auto side = [](float f) {
            // Only NaN differs from itself. The upper limit 2147483520 is the largest float below
            // 2^31; clamping to 2147483647 would round up to 2^31, which does not fit the
            // conversion.
            if (!(f == f)) return int32_t(0);
            return int32_t(std::clamp(f, -2147483648.0f, 2147483520.0f));
        };
        sprite->width = side(v->bounds[1]);
        sprite->height = side(v->bounds[3]);
        if (runTime) sprite->collisionKind = SPRITE_COLLISION_RECTANGLE;
    }
    // The streams point into the payload, which the caller may free.
    v->maskStreams.clear();
    v->maskLengths.clear();
    // Outside run time, a sprite whose collision is not precise keeps the box and origin it
    // already had, and the radius below is then worked out from those.
    if (runTime || sprite->collisionKind == SPRITE_COLLISION_PRECISE) {
        if (runTime) {
            sprite->preload = true;
            sprite->bboxMode = 0;
        }
        sprite->bboxLeft = v->bounds[0], sprite->bboxRight = v->bounds[1];
        sprite->bboxTop = v->bounds[2], sprite->bboxBottom = v->bounds[3];
        sprite->xorigin = xorig;
        sprite->yorigin = yorig;
    }
    sprite->frameCount = v->frameCount;
    sprite->transparent = true;
    // The farthest corner of the box from the origin.
    float radius = 0;
    const float xs[2] = {sprite->bboxLeft, sprite->bboxRight}, ys[2] = {sprite->bboxTop, sprite->bboxBottom};
    for (float x : xs)
        for (float y : ys)
            radius = std::max(radius, std::sqrt((x - float(sprite->xorigin)) * (x - float(sprite->xorigin)) +
                                                (y - float(sprite->yorigin)) * (y - float(sprite->yorigin))));
    // The distance is cut to a whole number: a box from (0, 0) to (10, 10) with its origin at (0,
    // 0) gives 14.14, stored as 14. The cap keeps a huge box within the integer range.
    sprite->cullRadius = radius == radius ? int32_t(std::min(radius, 2147483520.0f)) : INT32_MAX;
    return true;
}

// ---- Drawing.

namespace {

// Shared by all vector sprites. VectorData_Draw reads the switch and DrawShape passes the level on
// to FringeScale.
bool g_antiAlias = false;
float g_antiAliasLevel = 1.0f;

// Row-major 2D affine as a 4 x 4 (translation in the last row).
Matrix44 Affine(const float m[6])
{
    Matrix44 out;
    Matrix_Identity(&out);
    // The array means x' = m[0] * x + m[1] * y + m[2]. Emit multiplies a row vector by the matrix,
    // so each array row becomes a matrix column.
    out(0, 0) = m[0], out(1, 0) = m[1], out(3, 0) = m[2];
    out(0, 1) = m[3], out(1, 1) = m[4], out(3, 1) = m[5];
    return out;
}

// A colour through the draw colours and the object's colour transform, in
// 256ths with truncating divisions; solid colours are tinted by the draw
// colour, textures take the draw colour itself.
uint32_t Tint(uint32_t style, const uint32_t draw[4], const int32_t mul[4], const int32_t add[4], bool solid)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // For a solid channel of 200, a draw colour of 128, a multiplier of 128 and an addend of
        // 20, the steps are 100, then 50, then 70. The sums are kept in 64 bits because the
        // multipliers and addends come unchecked from the payload, and only the end result is
        // clamped to a byte.
        int64_t c = solid ? int64_t(Channel(style, i)) * draw[i] / 256 : int64_t(draw[i]);
        c = c * mul[i] / 256 + add[i];
        out |= uint32_t(std::clamp<int64_t>(c, 0, 255)) << (8 * i);
    }
    return out;
}

struct DrawContext {
    const VectorData* data;
    const CSprite* sprite;
    uint32_t draw[4];   // red, green, blue, alpha byte
    uint32_t outer[4];  // the same with alpha 0: fringes fade out
};

// How a vertex (in shape units) becomes texture coordinates: through the
// fill's matrix, scaled and offset, then onto the image's rectangle of its
// page; without a matrix every vertex samples the one texel (fu, fv).
struct UVMap {
    const float* m = nullptr;
    float su = 0, sv = 0, ou = 0, ov = 0;
    float eu = 1, ev = 1, fu = 0, fv = 0;

    void At(float x, float y, float* u, float* v) const
    {
        if (!m) {
            *u = fu, *v = fv;
            return;
        }
        *u = ((m[0] * x + m[1] * y + m[2]) * su + ou) * eu + fu;
        *v = ((m[3] * x + m[4] * y + m[5]) * sv + ov) * ev + fv;
    }
};

D3DTexture* EntryTexture(const CSprite* sprite, int32_t index, const TexturePageEntry** entry)
{
    // `*entry` is set even when no device texture is found and stays unset when the index is bad,
    // so callers test the entry and the returned texture separately.
    if (index < 0 || size_t(index) >= sprite->frames.size() || !sprite->frames[size_t(index)]) return nullptr;
    *entry = sprite->frames[size_t(index)];
    TextureRecord* r = GR_Texture_Get((*entry)->texturePage, true, false, false, true);
    return r ? r->deviceTexture : nullptr;
}

// An image held as a page entry: coordinates over the whole image map onto
// the part of the page the entry covers (a trimmed entry holds the target
// rectangle of the image, scaled by source over target size).
void MapOntoEntry(const TexturePageEntry* entry, UVMap* uv)
{
    const TextureRecord* r = GR_Texture_Find(entry->texturePage);
    if (!r) return;
    // Take an image 100 wide, kept from x = 10 for 80 pixels, stored 40 wide at x = 200 on a page
    // 1024 wide. Then sx = 0.5, eu = 50 / 1024 and fu = 195 / 1024, so image pixel 10 (u = 0.1)
    // lands on 200 / 1024, the left edge of the stored part. A target size of 0 gives scale 0
    // instead of a division by zero.
    const float sx = entry->targetWidth > 0 ? float(entry->sourceWidth) / float(entry->targetWidth) : 0.0f;
    const float sy = entry->targetHeight > 0 ? float(entry->sourceHeight) / float(entry->targetHeight) : 0.0f;
    uv->eu = float(entry->originalWidth) * sx * r->invTexWidth;
    uv->ev = float(entry->originalHeight) * sy * r->invTexHeight;
    uv->fu = (float(entry->sourceX) - float(entry->targetX) * sx) * r->invTexWidth;
    uv->fv = (float(entry->sourceY) - float(entry->targetY) * sy) * r->invTexHeight;
}

// Solid colours sample the top-left texel of the first frame-list entry.
D3DTexture* SolidTexture(const CSprite* sprite, UVMap* uv)
{
    // `uv->m` is left null, so UVMap::At gives every vertex this one texel and the vertex colour
    // alone varies across the piece.
    const TexturePageEntry* entry = nullptr;
    D3DTexture* texture = EntryTexture(sprite, 0, &entry);
    if (entry) {
        const TextureRecord* r = GR_Texture_Find(entry->texturePage);
        uv->fu = r ? float(entry->sourceX) * r->invTexWidth : 0;
        uv->fv = r ? float(entry->sourceY) * r->invTexHeight : 0;
    }
    return texture;
}

// The fringe scale: fringe offsets are in shape units, so they are divided
// by half the larger length, in viewport pixels, of the shape's unit
// vectors, which keeps fringes one width on screen at any scale.
float FringeScale(const Matrix44& m, float level)
{
    const Matrix44& wvp = GR_Matrix(kMatrixWorldViewProjection);
    int vx = 0, vy = 0, vw = 0, vh = 0;
    Graphics_GetViewPort(&vx, &vy, &vw, &vh);
    const float z = Graphics_GetDepth();
    const auto pixels = [&](float x, float y, float* px, float* py) {
        // A row vector times the world-view-projection matrix, followed by the divide by w. The
        // half viewport size turns the -1 to 1 range into pixels; the centre is not added because
        // only differences are used.
        const float cx = x * wvp(0, 0) + y * wvp(1, 0) + z * wvp(2, 0) + wvp(3, 0);
        const float cy = x * wvp(0, 1) + y * wvp(1, 1) + z * wvp(2, 1) + wvp(3, 1);
        const float cw = x * wvp(0, 3) + y * wvp(1, 3) + z * wvp(2, 3) + wvp(3, 3);
        *px = cw != 0 ? cx / cw * float(vw) * 0.5f : 0.0f;
        *py = cw != 0 ? cy / cw * float(vh) * 0.5f : 0.0f;
    };
    float x0, y0, x1, y1, x2, y2;
    pixels(m(3, 0), m(3, 1), &x0, &y0);
    pixels(m(3, 0) + m(0, 0), m(3, 1) + m(0, 1), &x1, &y1);
    pixels(m(3, 0) + m(1, 0), m(3, 1) + m(1, 1), &x2, &y2);
    // If one shape unit covers 0.05 pixels, q is 0.025 and the scale is 40, so an offset of length
    // 1 moves a point 40 units, or 2 pixels, at level 1. A matrix that collapses to nothing or
    // overflows falls back to a scale of 1 before the level is applied.
    const float q = 0.5f * std::max(std::hypot(x1 - x0, y1 - y0), std::hypot(x2 - x0, y2 - y0));
    return (q > 0 && std::isfinite(q) ? 1.0f / q : 1.0f) * level;
}

// One tessellated piece: its triangles and, with a fringe scale above 0,
// its anti-aliasing fringe. A fringe pair (a, b) is an edge of the fill's
// outline; vertex i's outer point is vertex i moved by offset i times the
// fringe scale, so each pair gives the quad inner a, inner b, outer b,
// outer a as two triangles fading from the inner colour to the outer one.
struct Piece {
    // The members are references, so the geometry must outlive the piece. DrawShape builds one
    // only for the length of an Emit call.
    const std::vector<float>& verts;
    const std::vector<uint16_t>& tris;
    const std::vector<uint16_t>& fringe;
    const std::vector<float>& offsets;
};

void Emit(const Piece& p, const Matrix44& m, float fringeScale, uint32_t inner, uint32_t outer, D3DTexture* texture,
          const UVMap& uv)
{
    // Without a vertex allocator there is nowhere to write, so nothing is drawn. A refused
    // allocation further down ends the piece at that point, keeping the chunks already written.
    const QuadTarget& target = Texture_QuadTarget();
    if (!target.allocVerts) return;
    const float z = Graphics_GetDepth();
    const auto put = [&](QuadVertex& v, float x, float y, uint32_t colour) {
        v.x = x * m(0, 0) + y * m(1, 0) + m(3, 0);
        v.y = x * m(0, 1) + y * m(1, 1) + m(3, 1);
        v.z = z;
        v.colour = colour;
        // Texture coordinates come from the untransformed shape position, so a fill stays fixed to
        // its shape however the sprite is scaled or turned.
        uv.At(x, y, &v.u, &v.v);
    };
    // 16380 divides by both 3 and 6, so no triangle or quad is split between allocations. A list
    // of 60000 indices goes out as three chunks of 16380 and one of 10860. A new value must keep
    // both divisions exact.
    constexpr size_t kChunk = 16380;  // whole triangles and whole fringe quads
    for (size_t start = 0; start < p.tris.size(); start += kChunk) {
        const size_t n = std::min(kChunk, p.tris.size() - start);
        auto* out = static_cast<QuadVertex*>(target.allocVerts(4, texture, int(n)));
        if (!out) return;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = p.tris[start + k];
            put(out[k], p.verts[2 * i], p.verts[2 * i + 1], inner);
        }
    }
    // Written as a negation so that NaN also counts as no fringe. A scale of 0 comes from
    // anti-aliasing being off or its level being 0.
    if (!(fringeScale > 0) || p.fringe.empty()) return;
    const size_t quads = p.fringe.size() / 2;
    // The fringe is counted in quads of 6 vertices, 2730 to a chunk: 3000 quads make one chunk of
    // 16380 vertices and one of 1620.
    for (size_t start = 0; start < quads; start += kChunk / 6) {
        const size_t n = std::min(kChunk / 6, quads - start);
        auto* out = static_cast<QuadVertex*>(target.allocVerts(4, texture, int(n * 6)));
        if (!out) return;
        for (size_t k = 0; k < n; ++k) {
            const size_t a = p.fringe[2 * (start + k)], b = p.fringe[2 * (start + k) + 1];
            const float ax = p.verts[2 * a], ay = p.verts[2 * a + 1];
            const float bx = p.verts[2 * b], by = p.verts[2 * b + 1];
            const float oax = ax + p.offsets[2 * a] * fringeScale, oay = ay + p.offsets[2 * a + 1] * fringeScale;
            const float obx = bx + p.offsets[2 * b] * fringeScale, oby = by + p.offsets[2 * b + 1] * fringeScale;
            QuadVertex* q = out + 6 * k;
            put(q[0], ax, ay, inner);
            put(q[1], bx, by, inner);
            put(q[2], obx, oby, outer);
            put(q[3], ax, ay, inner);
            put(q[4], obx, oby, outer);
            put(q[5], oax, oay, outer);
        }
    }
}

constexpr uint32_t kAddressWrap = 0, kAddressClamp = 1;

// The mode stays set after the piece is emitted. Solid fills do not touch it, and VectorData_Draw
// puts the caller's modes back at the end.
void SetAddress(uint32_t mode)
{
    RenderStateManager::SetSamplerState(0, kSS_AddressU, mode);
    RenderStateManager::SetSamplerState(0, kSS_AddressV, mode);
}

// The texture and coordinates of a fill style; none when it draws nothing.
D3DTexture* FillTexture(const DrawContext& ctx, const VecStyle& style, UVMap* uv)
{
    const TexturePageEntry* entry = nullptr;
    if (style.kind == 1) return SolidTexture(ctx.sprite, uv);
    if (style.kind == 2) {
        // The gradient square -16384..16384 covers the image.
        uv->m = style.m;
        // Maps the square onto 0 to 1: a matrix result of 8192 gives 8192 / 32768 + 0.5 = 0.75.
        uv->su = uv->sv = 1.0f / 32768.0f;
        uv->ou = uv->ov = 0.5f;
        SetAddress(kAddressClamp);
        // A ramp made at load is a whole texture of its own, so the default extent of 1 and offset
        // of 0 fit it. An image from the frame list shares a page and must go through
        // MapOntoEntry.
        if (style.ramp >= 0) {
            TextureRecord* r = GR_Texture_Get(style.ramp, true, false, false, true);
            return r ? r->deviceTexture : nullptr;
        }
        D3DTexture* texture = EntryTexture(ctx.sprite, style.frameIndex, &entry);
        if (entry) MapOntoEntry(entry, uv);
        return texture;
    }
    if (style.kind == 3 && style.bitmapShape >= 0) {
        const VecShape& s = ctx.data->shapes[size_t(style.bitmapShape)];
        uv->m = style.m;
        SetAddress(style.fillMode == 0 || style.fillMode == 2 ? kAddressWrap : kAddressClamp);
        if (s.frameIndex < 0) {
            // The fill matrix gives image pixels, so dividing by the size gives 0 to 1: pixel 32
            // of a 64-wide image becomes 0.5. A size missing from the shape is taken from the
            // decoded image.
            const int32_t w = s.width > 0 ? s.width : s.fill.width, h = s.height > 0 ? s.height : s.fill.height;
            uv->su = w > 0 ? 1.0f / float(w) : 0.0f;
            uv->sv = h > 0 ? 1.0f / float(h) : 0.0f;
            if (s.fill.texture < 0) return nullptr;
            TextureRecord* r = GR_Texture_Get(s.fill.texture, true, false, false, true);
            return r ? r->deviceTexture : nullptr;
        }
        uv->su = s.width > 0 ? 1.0f / float(s.width) : 0.0f;
        uv->sv = s.height > 0 ? 1.0f / float(s.height) : 0.0f;
        D3DTexture* texture = EntryTexture(ctx.sprite, s.frameIndex, &entry);
        if (entry) MapOntoEntry(entry, uv);
        return texture;
    }
    return nullptr;
}

// Draws one display object. Each geometry block may give a fill and then a line over it. The
// object's matrix is applied before the frame's, so `m` leads from shape units straight to the
// draw position.
void DrawShape(const DrawContext& ctx, const VecObject& o, const Matrix44& frameMatrix, bool antiAlias)
{
    if (!o.present) return;
    const VecShape& shape = ctx.data->shapes[size_t(o.shape)];
    Matrix44 m;
    Matrix_Multiply(&m, Affine(o.m), frameMatrix);
    const float fringeScale = antiAlias ? FringeScale(m, g_antiAliasLevel) : 0.0f;
    // Fringes fade to the addends without their first component.
    const int32_t add2[4] = {0, o.add[1], o.add[2], o.add[3]};
    for (const VecSubshape& sub : shape.subshapes)
        for (const VecGeometry& g : sub.geometry) {
            if (g.fillStyle >= 0 && !g.fillTris.empty()) {
                // Indices are 16 bits wide and reach only 65536 vertices. The `continue` here,
                // like those below, leaves the whole block, so its line part is not drawn either.
                if (g.fillVerts.size() / 2 > 65536) {
                    DebugConsole.Output("SWF subshape has too many verts!!\n");
                    continue;
                }
                if (antiAlias && g.fillOffsets.size() / 2 > 65536) {
                    DebugConsole.Output("SWF subshape has too many aa verts!!\n");
                    continue;
                }
                const VecStyle& style = sub.fills[size_t(g.fillStyle)];
                UVMap uv;
                D3DTexture* texture = FillTexture(ctx, style, &uv);
                // A gradient or bitmap without a texture is dropped, while a solid fill goes on
                // even with a null texture, since its colour lies in the vertices.
                if (style.kind < 1 || style.kind > 3 || (style.kind != 1 && !texture)) continue;
                const bool solid = style.kind == 1;
                Emit(Piece{g.fillVerts, g.fillTris, g.fillFringe, g.fillOffsets}, m, fringeScale,
                     Tint(style.colour, ctx.draw, o.mul, o.add, solid), Tint(style.colour, ctx.outer, o.mul, add2, solid),
                     texture, uv);
            }
            if (g.lineStyle >= 0 && !g.lineTris.empty()) {
                if (antiAlias && g.lineOffsets.size() / 2 > 65536) {
                    DebugConsole.Output("SWF subshape has too many aa verts!!\n");
                    continue;
                }
                UVMap uv;
                D3DTexture* texture = SolidTexture(ctx.sprite, &uv);
                const uint32_t colour = sub.lineColours[size_t(g.lineStyle)];
                Emit(Piece{g.lineVerts, g.lineTris, g.lineFringe, g.lineOffsets}, m, fringeScale,
                     Tint(colour, ctx.draw, o.mul, o.add, true), Tint(colour, ctx.outer, o.mul, add2, true), texture,
                     uv);
            }
        }
}

}  // namespace

void VectorSprite_SetAntiAlias(bool on) { g_antiAlias = on; }
bool VectorSprite_AntiAlias() { return g_antiAlias; }
// The level is held to 0 to 1. Both comparisons are false for NaN, so that also becomes 0, which
// turns the fringes off.
void VectorSprite_SetAntiAliasLevel(float level) { g_antiAliasLevel = level > 1.0f ? 1.0f : (level > 0.0f ? level : 0.0f); }
float VectorSprite_AntiAliasLevel() { return g_antiAliasLevel; }

// Draws one frame by walking its objects in stored order. Objects with a clip depth only mark the
// stencil, and those after them are limited by it until the clip's range ends. All render and
// sampler states changed on the way are saved first and put back at the end.
void VectorData_Draw(const VectorData* data, const CSprite* sprite, int32_t frame, float ox, float oy, float x,
                     float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    if (!data || data->shapes.empty() || data->frames.empty()) return;
    using RS = RenderStateManager;
    const uint32_t saved[6] = {RS::GetRenderState(kRS_StencilRef), RS::GetRenderState(kRS_StencilEnable),
                               RS::GetRenderState(kRS_StencilFunc), RS::GetRenderState(kRS_StencilPass),
                               RS::GetRenderState(kRS_ColourWriteEnable), RS::GetRenderState(kRS_ZWriteEnable)};
    const uint32_t savedU = RS::GetSamplerState(0, kSS_AddressU), savedV = RS::GetSamplerState(0, kSS_AddressV);
    float a = alpha * 255.0f;
    // The product is cut, not rounded: alpha 0.5 gives 127. Values outside the byte range are
    // limited to 0 or 255.
    const uint32_t alphaByte = a >= 256 ? 255 : a < 0 ? 0 : uint32_t(a);
    const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    DrawContext ctx{data, sprite, {red, green, blue, alphaByte}, {red, green, blue, 0}};
    const bool antiAlias = g_antiAlias;
    // Frame matrix: origin, scale (twentieths to pixels), rotation, place.
    Matrix44 t1, s, r, t2, m;
    Matrix_Identity(&t1);
    // The origin is given in pixels but applied before the scale, so it is turned into twentieths:
    // an origin of 10 moves the shape by -200 units.
    t1(3, 0) = -ox / kTwip, t1(3, 1) = -oy / kTwip;
    Matrix_Identity(&s);
    s(0, 0) = xscale * kTwip, s(1, 1) = yscale * kTwip;
    Matrix_BuildRotationZ(&r, angle);
    Matrix_Identity(&t2);
    t2(3, 0) = x, t2(3, 1) = y;
    // The order matters: the origin is moved to zero first so that scaling and rotation turn about
    // it, and the place on screen is added last.
    Matrix_Multiply(&m, t1, s);
    Matrix_Multiply(&m, m, r);
    Matrix_Multiply(&m, m, t2);
    const int32_t n = data->frameCount;
    // The double remainder also wraps negative frames: with 5 frames, -1 gives (-1 + 5) % 5 = 4.
    // The divisor is not 0, because the frame list has `frameCount` entries and was found not
    // empty above.
    const VecFrame& f = data->frames[size_t(((frame % n) + n) % n)];
    // Clip layers still open, in the order they were opened. `depth` equals the length of this
    // list between steps. The pointers lead into the frame's object list, which does not change
    // while drawing.
    std::vector<const VecObject*> clips;
    uint32_t depth = 0;
    const auto restoreWrites = [&] {
        RS::SetRenderState(kRS_ColourWriteEnable, saved[4]);
        RS::SetRenderState(kRS_ZWriteEnable, saved[5]);
    };
    for (const VecObject& o : f.objects) {
        // Close every clip layer this object lies above, the latest first:
        // ranges need not nest, so an earlier one may end before a later.
        for (size_t k = clips.size(); k-- > 0;) {
            // A layer holds up to and including its clip depth: with clipDepth 5, an object at
            // depth 5 is still clipped and one at depth 6 closes the layer. Counting `k` down
            // keeps the remaining indices valid after the erase.
            if (clips[k]->clipDepth >= o.depth) continue;
            RS::SetRenderState(kRS_StencilFunc, 8);
            RS::SetRenderState(kRS_StencilPass, 8);
            RS::SetRenderState(kRS_ColourWriteEnable, 0);
            RS::SetRenderState(kRS_ZWriteEnable, 0);
            // Closing draws the clip shape a second time with the same matrix and again without a
            // fringe, so that it covers the same pixels as when it was opened. Colour and depth
            // writes are off, so only the stencil is affected.
            DrawShape(ctx, *clips[k], m, false);
            clips.erase(clips.begin() + std::ptrdiff_t(k));
            --depth;
            // The reference follows the number of layers that remain open, so the objects after
            // this are tested against those layers only.
            RS::SetRenderState(kRS_StencilRef, depth);
            RS::SetRenderState(kRS_StencilFunc, 3);
            RS::SetRenderState(kRS_StencilPass, 1);
            restoreWrites();
        }
        const bool clip = o.clipDepth > 0;
        if (clip) {
            clips.push_back(&o);
            RS::SetRenderState(kRS_StencilEnable, 1);
            RS::SetRenderState(kRS_StencilFunc, 8);
            RS::SetRenderState(kRS_StencilPass, 7);
            RS::SetRenderState(kRS_ColourWriteEnable, 0);
            RS::SetRenderState(kRS_ZWriteEnable, 0);
            ++depth;
        }
        // With no layer open, the stencil test is switched off, whatever state the caller had set.
        // It is switched on again when the next clip opens.
        if (depth == 0) RS::SetRenderState(kRS_StencilEnable, 0);
        DrawShape(ctx, o, m, antiAlias && !clip);
        if (clip) {
            // The reference is raised only after the clip shape itself has been drawn. From here
            // on, objects are tested against the new number of layers and may write colour and
            // depth again.
            RS::SetRenderState(kRS_StencilRef, depth);
            RS::SetRenderState(kRS_StencilFunc, 3);
            RS::SetRenderState(kRS_StencilPass, 1);
            restoreWrites();
        }
    }
    // Layers whose range reaches past the last object are closed here in the same way, so that
    // their marks do not stay in the stencil for later drawing. The reference need not be lowered,
    // as it is restored next.
    if (!clips.empty()) {
        RS::SetRenderState(kRS_StencilFunc, 8);
        RS::SetRenderState(kRS_StencilPass, 8);
        RS::SetRenderState(kRS_ColourWriteEnable, 0);
        RS::SetRenderState(kRS_ZWriteEnable, 0);
        for (const VecObject* o : clips) DrawShape(ctx, *o, m, false);
    }
    RS::SetRenderState(kRS_StencilRef, saved[0]);
    RS::SetRenderState(kRS_StencilEnable, saved[1]);
    RS::SetRenderState(kRS_StencilFunc, saved[2]);
    RS::SetRenderState(kRS_StencilPass, saved[3]);
    restoreWrites();
    RS::SetSamplerState(0, kSS_AddressU, savedU);
    RS::SetSamplerState(0, kSS_AddressV, savedV);
}
