// The skeleton JSON reader (format in Skeleton_Data.h): json-c parses the
// text, then each section is checked and copied into SkeletonData. Every
// reference is resolved here, so the data never holds a dangling index.
#include <json-c/json.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "sprite/skeleton/Skeleton_Data.h"

namespace skel {

namespace {

// Carries the reason for a refusal from any depth of the reader up to SkeletonData_ReadJson, which
// catches it by type, copies the text into *error and returns null. Other exceptions, such as a
// failed allocation, are not caught there and pass on to the caller.
struct Failure {
    std::string text;
};

// Being noreturn, it lets callers use a value straight after its check: once a lookup has been
// tested with Fail, the code below may index or dereference without an else branch.
[[noreturn]] void Fail(const std::string& text) { throw Failure{text}; }

// Owns the parsed tree for the length of the read. json_object_put drops the single reference held
// here, which frees the tree on early returns and when a Failure unwinds; the json_object pointers
// handed around by the helpers below are borrowed from it and must not be put.
struct JsonHolder {
    json_object* root = nullptr;
    ~JsonHolder()
    {
        if (root) json_object_put(root);
    }
};

// The object must already have passed ObjectOf, since the foreach macro walks it as an object
// without a type check. A misspelt optional key would otherwise silently take its default, so
// unknown keys stop the read instead.
void CheckKeys(json_object* object, const char* where, std::initializer_list<std::string_view> allowed)
{
    json_object_object_foreach(object, key, value)
    {
        (void)value;
        if (std::find(allowed.begin(), allowed.end(), std::string_view(key)) == allowed.end())
            Fail(std::string("unknown key \"") + key + "\" in " + where);
    }
}

// json-c represents a JSON null as a null pointer, so a key that is absent and a key written as
// null look the same to callers: "x": null takes the fallback just as a missing "x" does.
json_object* Member(json_object* object, const char* key)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

// The checks below name what they checked as `where` + `suffix`; the text
// is put together only on failure (these run for every number read).
json_object* ObjectOf(json_object* value, const std::string& where, const char* suffix = "")
{
    // The null test covers both a missing section member and a null array element, so callers can
    // pass the result of Member or json_object_array_get_idx directly.
    if (!value || !json_object_is_type(value, json_type_object)) Fail(where + suffix + " is not an object");
    return value;
}

json_object* ArrayOf(json_object* value, const std::string& where, const char* suffix = "")
{
    if (!value || !json_object_is_type(value, json_type_array)) Fail(where + suffix + " is not an array");
    return value;
}

// For array elements, which have no default: a null element has neither number type and is
// refused. Number below does the same for object members but falls back when the member is absent.
float NumberValue(json_object* value, const std::string& where, const char* suffix = "")
{
    // json-c gives 1 and 1.0 different types, so both must be accepted.
    if (!json_object_is_type(value, json_type_double) && !json_object_is_type(value, json_type_int))
        Fail(where + suffix + " is not a number");
    const double d = json_object_get_double(value);
    // The bound sits just under the largest float, about 3.4e38, so that narrowing the double
    // cannot produce an infinity: 1e39 is a finite double but is refused here.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) Fail(where + suffix + " is not a finite number");
    return float(d);
}

// Gives the fallback only when the member is absent or null; a member of the wrong type is an
// error, not a default. The message is built from the key, so callers pass just the owner's
// description in `where`.
float Number(json_object* object, const char* key, float fallback, const std::string& where)
{
    json_object* value = Member(object, key);
    if (!value) return fallback;
    if (!json_object_is_type(value, json_type_double) && !json_object_is_type(value, json_type_int))
        Fail(where + " " + key + " is not a number");
    const double d = json_object_get_double(value);
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) Fail(where + " " + key + " is not a finite number");
    return float(d);
}

int32_t Integer(json_object* object, const char* key, int32_t fallback, const std::string& where)
{
    json_object* value = Member(object, key);
    if (!value) return fallback;
    const float f = Number(object, key, 0, where);
    // 2147483520 is the largest float below 2^31 (floats there are 128 apart), so whatever passes
    // fits int32_t and the cast below is defined. 2.5 fails the floor test.
    if (f != std::floor(f) || f < -2147483648.0f || f > 2147483520.0f) Fail(where + " " + key + " is not an integer");
    return int32_t(f);
}

// `fallback` must not be null, as it is turned into a std::string. An empty fallback often doubles
// as "missing": the lookup that follows then fails and names the problem.
std::string Text(json_object* object, const char* key, const char* fallback, const std::string& where)
{
    json_object* value = Member(object, key);
    if (!value) return fallback;
    if (!json_object_is_type(value, json_type_string)) Fail(where + " " + key + " is not a string");
    // Uses the stored length instead of stopping at the first zero byte, so an escaped zero
    // character inside the JSON string is kept.
    return std::string(json_object_get_string(value), size_t(json_object_get_string_len(value)));
}

// Refuses an empty name as well as a missing one; entries are found by name, and in several fields
// an empty string stands for none.
std::string Name(json_object* object, const std::string& where)
{
    std::string name = Text(object, "name", "", where);
    if (name.empty()) Fail(where + " has no name");
    return name;
}

// Returns -1 for anything that is not a hex digit; ParseColor must test for it before combining
// two digits.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "rrggbbaa" (or "rrggbb" when alpha is not allowed).
Color ParseColor(const std::string& text, bool withAlpha, const std::string& what)
{
    const size_t n = withAlpha ? 8 : 6;
    if (text.size() != n) Fail(what + " is not a colour");
    // Alpha starts at 1 so that a six-digit colour, which fills only three channels, comes out
    // opaque.
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < n / 2; ++i) {
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) Fail(what + " is not a colour");
        // Two digits make one byte, scaled to 0..1. "ff800040" gives r 1, g 128/255 (about 0.502),
        // b 0 and a 64/255 (about 0.251).
        channels[i] = float(hi * 16 + lo) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

size_t Length(json_object* array) { return json_object_array_length(array); }

// Fills `data` section by section, resolving names to indices or pointers against what is already
// there, so the sections must be read in dependency order. It keeps only the two references, which
// must outlive it. A Fail leaves `data` half filled, and the caller throws it away.
struct Reader {
    const Atlas& atlas;
    SkeletonData& data;

    // Appends bones in list order, each checked against those already stored. Parents therefore
    // come before children, so one forward pass over the finished array meets a parent before its
    // child.
    void Bones(json_object* list)
    {
        ArrayOf(list, "bones");
        if (Length(list) > kMaxBones) Fail("more than 1,024 bones");
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* o = ObjectOf(json_object_array_get_idx(list, i), "a bone");
            CheckKeys(o, "a bone",
                      {"name", "parent", "length", "x", "y", "rotation", "scaleX", "scaleY", "shearX", "shearY",
                       "transform"});
            BoneData b;
            b.name = Name(o, "a bone");
            const std::string where = "bone \"" + b.name + "\"";
            // The new bone is not in `data` yet, so a hit here is an earlier bone with the same
            // name. It also means a bone naming itself as parent is not found and is refused
            // below.
            if (data.FindBone(b.name) >= 0) Fail("duplicate " + where);
            // The index equals the position in data.bones, because a bone is either pushed or ends
            // the whole read. Code that indexes data.bones with a result of FindBone depends on
            // this.
            b.index = int32_t(i);
            if (Member(o, "parent")) {
                const std::string parent = Text(o, "parent", "", where);
                // Only earlier bones are known yet: no cycle can form.
                b.parent = data.FindBone(parent);
                if (b.parent < 0) Fail(where + " names parent \"" + parent + "\" that is not an earlier bone");
            }
            b.length = Number(o, "length", 0, where);
            b.x = Number(o, "x", 0, where);
            b.y = Number(o, "y", 0, where);
            b.rotation = Number(o, "rotation", 0, where);
            b.scaleX = Number(o, "scaleX", 1, where);
            b.scaleY = Number(o, "scaleY", 1, where);
            b.shearX = Number(o, "shearX", 0, where);
            b.shearY = Number(o, "shearY", 0, where);
            static constexpr std::string_view kModes[] = {"normal", "onlyTranslation", "noRotationOrReflection",
                                                          "noScale", "noScaleOrReflection"};
            const std::string mode = Text(o, "transform", "normal", where);
            const auto it = std::find(std::begin(kModes), std::end(kModes), mode);
            if (it == std::end(kModes)) Fail(where + " has the unknown transform \"" + mode + "\"");
            // The position in kModes becomes the enum value, so the table must stay in the order
            // of TransformMode: "noScale" is entry 3 and NoScale is 3.
            b.transformMode = TransformMode(it - std::begin(kModes));
            data.bones.push_back(std::move(b));
        }
    }

    // Needs the bones to be read first. The setup attachment is stored as a name only, because
    // skins refer to slots and so come later; Skins checks the name at its end.
    void Slots(json_object* list)
    {
        ArrayOf(list, "slots");
        if (Length(list) > kMaxSlots) Fail("more than 1,024 slots");
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* o = ObjectOf(json_object_array_get_idx(list, i), "a slot");
            CheckKeys(o, "a slot", {"name", "bone", "attachment", "color", "dark", "blend"});
            SlotData s;
            s.name = Name(o, "a slot");
            const std::string where = "slot \"" + s.name + "\"";
            if (data.FindSlot(s.name) >= 0) Fail("duplicate " + where);
            s.index = int32_t(i);
            const std::string bone = Text(o, "bone", "", where);
            s.bone = data.FindBone(bone);
            if (s.bone < 0) Fail(where + " names unknown bone \"" + bone + "\"");
            // A null or absent attachment leaves the name empty, which is the mark for a slot that
            // shows nothing in the setup pose.
            if (json_object* a = Member(o, "attachment"); a && !json_object_is_type(a, json_type_null))
                s.attachment = Text(o, "attachment", "", where);
            if (Member(o, "color")) s.color = ParseColor(Text(o, "color", "", where), true, where + " color");
            if (Member(o, "dark")) {
                // hasDark is set only when the key is present, so an explicit "000000" can be told
                // apart from no dark colour although both leave the same value in `dark`.
                s.dark = ParseColor(Text(o, "dark", "", where), false, where + " dark");
                s.hasDark = true;
            }
            static constexpr std::string_view kBlends[] = {"normal", "additive", "multiply", "screen"};
            const std::string blend = Text(o, "blend", "normal", where);
            const auto it = std::find(std::begin(kBlends), std::end(kBlends), blend);
            if (it == std::end(kBlends)) Fail(where + " has the unknown blend \"" + blend + "\"");
            // As with the bone modes, the table order must match the enum: "multiply" is entry 2
            // and Multiply is 2.
            s.blend = BlendMode(it - std::begin(kBlends));
            data.slots.push_back(std::move(s));
        }
    }

    // Vertices of a mesh, bounding box or clipping attachment: `count`
    // vertices, unweighted (2 numbers each) or weighted.
    void Vertices(json_object* o, size_t count, Attachment& a, const std::string& where)
    {
        // Also keeps count * 2 within int32_t for worldVerticesLength.
        if (count > kMaxVertices) Fail(where + " has more than 65,535 vertices");
        json_object* list = ArrayOf(Member(o, "vertices"), where, " vertices");
        const size_t n = Length(list);
        // Everything is converted and checked as a number first, so the weighted pass below works
        // on plain floats and only has to check counts and indices.
        std::vector<float> values(n);
        for (size_t i = 0; i < n; ++i) values[i] = NumberValue(json_object_array_get_idx(list, i), where, " vertex");
        // Counts the coordinates after the vertices are placed in the world, two per vertex,
        // whether or not they are weighted; it is not the size of `vertices`, which holds three
        // values per bone influence when weighted.
        a.worldVerticesLength = int32_t(count * 2);
        // The length alone tells the two forms apart. A weighted vertex takes at least 5 numbers
        // (a count of 1 plus 4), so three vertices give 6 numbers unweighted but 15 or more
        // weighted. `bones` stays empty here, which marks the unweighted form.
        if (n == count * 2) {
            a.vertices = std::move(values);
            return;
        }
        // Weighted: per vertex a bone count, then (bone, x, y, weight).
        a.vertices.reserve(n);
        // Splits the flat list into two arrays. The vertex 2, 0, 10, 5, 0.75, 3, -4, 5, 0.25 adds
        // 2, 0, 3 to `bones` and 10, 5, 0.75, -4, 5, 0.25 to `vertices`.
        size_t at = 0;
        for (size_t v = 0; v < count; ++v) {
            if (at >= n) Fail(where + " has too few weighted vertices");
            const float bonesF = values[at++];
            // A count of 0 is refused, so a weighted vertex has at least one bone. The upper bound
            // also keeps the conversion to size_t and the product below small.
            if (bonesF != std::floor(bonesF) || bonesF < 1 || bonesF > float(kMaxBones))
                Fail(where + " has a bad bone count");
            const size_t bones = size_t(bonesF);
            // `at` cannot exceed n here, because the check above ran before it was advanced, so
            // the unsigned subtraction does not wrap.
            if (n - at < bones * 4) Fail(where + " has too few weighted vertices");
            a.bones.push_back(int32_t(bones));
            for (size_t k = 0; k < bones; ++k) {
                const float bone = values[at];
                // The index is checked against the bones already read, so the bones section must
                // be complete before any skin is read.
                if (bone != std::floor(bone) || bone < 0 || bone >= float(data.bones.size()))
                    Fail(where + " names a bone that does not exist");
                a.bones.push_back(int32_t(bone));
                a.vertices.push_back(values[at + 1]);
                a.vertices.push_back(values[at + 2]);
                a.vertices.push_back(values[at + 3]);
                at += 4;
            }
        }
        // Leftover numbers mean the counts and the vertex total disagree, and the bones may have
        // been paired with the wrong values.
        if (at != n) Fail(where + " has extra vertex values");
    }

    // Reads the type first, because the set of allowed keys depends on it. `name` is the key the
    // attachment had inside its slot, and it doubles as the atlas path when none is given. The
    // returned attachment borrows its region from the atlas.
    std::unique_ptr<Attachment> ReadAttachment(json_object* o, const std::string& name, const std::string& where)
    {
        ObjectOf(o, where);
        auto a = std::make_unique<Attachment>();
        a->name = name;
        const std::string type = Text(o, "type", "region", where);
        if (Member(o, "color")) a->color = ParseColor(Text(o, "color", "", where), true, where + " color");
        // Only these two types draw an image. The others keep a null region, which code working on
        // texture coordinates must respect.
        if (type == "region" || type == "mesh") {
            a->path = Text(o, "path", name.c_str(), where);
            a->region = atlas.FindRegion(a->path);
            if (!a->region) Fail(where + " names region \"" + a->path + "\" that is not in the atlas");
        }
        if (type == "region") {
            a->type = AttachmentType::Region;
            CheckKeys(o, where.c_str(),
                      {"type", "path", "x", "y", "rotation", "scaleX", "scaleY", "width", "height", "color"});
            a->x = Number(o, "x", 0, where);
            a->y = Number(o, "y", 0, where);
            a->rotation = Number(o, "rotation", 0, where);
            a->scaleX = Number(o, "scaleX", 1, where);
            a->scaleY = Number(o, "scaleY", 1, where);
            // Defaults to the untrimmed size, so a region without width and height gets a scale of
            // 1 per pixel in RegionOffsets.
            a->width = Number(o, "width", float(a->region->originalWidth), where);
            a->height = Number(o, "height", float(a->region->originalHeight), where);
            // Must come after all placement fields are set, as the corners are computed from them
            // once and stored.
            RegionOffsets(*a);
        } else if (type == "mesh") {
            a->type = AttachmentType::Mesh;
            CheckKeys(o, where.c_str(), {"type", "path", "uvs", "triangles", "vertices", "hull", "color"});
            json_object* uvs = ArrayOf(Member(o, "uvs"), where, " uvs");
            if (Length(uvs) % 2) Fail(where + " has an odd uv count");
            const size_t count = Length(uvs) / 2;
            // Checked before the triangles: with at most 65,535 vertices the highest index is
            // 65,534, so the uint16_t conversion below loses nothing.
            if (count > kMaxVertices) Fail(where + " has more than 65,535 vertices");
            a->regionUVs.reserve(Length(uvs));
            for (size_t i = 0; i < Length(uvs); ++i)
                a->regionUVs.push_back(NumberValue(json_object_array_get_idx(uvs, i), where, " uv"));
            json_object* triangles = ArrayOf(Member(o, "triangles"), where, " triangles");
            // Whole triangles only, and at most 3 * 65,536 * 4 = 786,432 indices, which is 262,144
            // triangles.
            if (Length(triangles) % 3 || Length(triangles) > 3 * kMaxKeys * 4) Fail(where + " has a bad triangle list");
            a->triangles.reserve(Length(triangles));
            for (size_t i = 0; i < Length(triangles); ++i) {
                const float t = NumberValue(json_object_array_get_idx(triangles, i), where, " triangle");
                if (t != std::floor(t) || t < 0 || t >= float(count)) Fail(where + " has a vertex index out of range");
                a->triangles.push_back(uint16_t(t));
            }
            // The vertex count comes from the uvs, so `vertices` must describe exactly as many
            // vertices as there are uv pairs.
            Vertices(o, count, *a, where);
            // The text gives the hull in vertices, while hullLength is kept in coordinates: a hull
            // of 4 becomes 8. Without the key the whole mesh counts as hull.
            a->hullLength = Integer(o, "hull", int32_t(count), where) * 2;
            if (a->hullLength < 0 || a->hullLength > int32_t(count * 2)) Fail(where + " has a bad hull");
            MeshUVs(*a);
        } else if (type == "boundingbox" || type == "clipping") {
            const bool clipping = type == "clipping";
            a->type = clipping ? AttachmentType::Clipping : AttachmentType::BoundingBox;
            if (clipping) CheckKeys(o, where.c_str(), {"type", "end", "vertexCount", "vertices", "color"});
            else CheckKeys(o, where.c_str(), {"type", "vertexCount", "vertices", "color"});
            // The default of -1 makes a missing vertexCount fail the next test. That test also
            // rules out negative values before the cast to size_t.
            const int32_t count = Integer(o, "vertexCount", -1, where);
            if (count < 3) Fail(where + " needs a vertexCount of at least 3");
            Vertices(o, size_t(count), *a, where);
            // Without an end the slot index stays -1. With one, the slot must already be known,
            // which holds because slots are read before skins.
            if (clipping && Member(o, "end")) {
                const std::string end = Text(o, "end", "", where);
                a->endSlot = data.FindSlot(end);
                if (a->endSlot < 0) Fail(where + " ends at unknown slot \"" + end + "\"");
            }
        } else if (type == "point") {
            a->type = AttachmentType::Point;
            CheckKeys(o, where.c_str(), {"type", "x", "y", "rotation", "color"});
            a->x = Number(o, "x", 0, where);
            a->y = Number(o, "y", 0, where);
            a->rotation = Number(o, "rotation", 0, where);
        } else {
            Fail(where + " has the unknown type \"" + type + "\"");
        }
        return a;
    }

    // Works out the quad in bone space: the trimmed rectangle is placed within the untrimmed one,
    // which is centred on the origin, then turned by the rotation and moved by x, y. It finishes
    // with the texture coordinates, so one call brings both arrays up to date. The region must not
    // be null.
    static void RegionOffsets(Attachment& a)
    {
        const AtlasRegion& r = *a.region;
        // A region without an original size divides by 1 instead of 0.
        const float ow = r.originalWidth > 0 ? float(r.originalWidth) : 1.0f;
        const float oh = r.originalHeight > 0 ? float(r.originalHeight) : 1.0f;
        // Units of bone space per atlas pixel. With an original width of 64, a width of 128 and
        // scaleX 1 this is 2.
        const float regionScaleX = a.width / ow * a.scaleX;
        const float regionScaleY = a.height / oh * a.scaleY;
        // Trimmed pixels: offsetX on the left, offsetY at the bottom.
        const float localX = -a.width / 2 * a.scaleX + float(r.offsetX) * regionScaleX;
        const float localY = -a.height / 2 * a.scaleY + float(r.offsetY) * regionScaleY;
        // With original width 64, width 64, offsetX 2 and a trimmed width of 60, localX is -32 + 2
        // = -30 and localX2 is -30 + 60 = 30.
        const float localX2 = localX + float(r.width) * regionScaleX;
        const float localY2 = localY + float(r.height) * regionScaleY;
        const float radians = a.rotation * float(M_PI / 180.0);
        const float c = std::cos(radians), s = std::sin(radians);
        // The corners run bottom-left, top-left, top-right, bottom-right. RegionUVs uses the same
        // order, so changing one without the other would twist or mirror the image.
        const float xs[4] = {localX, localX, localX2, localX2};
        const float ys[4] = {localY, localY2, localY2, localY};
        for (int i = 0; i < 4; ++i) {
            a.offset[2 * i] = xs[i] * c - ys[i] * s + a.x;
            a.offset[2 * i + 1] = xs[i] * s + ys[i] * c + a.y;
        }
        RegionUVs(a);
    }

    // Bottom-left, top-left, top-right, bottom-right: the image's top row
    // is v, its bottom row v2.
    static void RegionUVs(Attachment& a)
    {
        const AtlasRegion& r = *a.region;
        const float uv[8] = {r.u, r.v2, r.u, r.v, r.u2, r.v, r.u2, r.v2};
        std::memcpy(a.uvs, uv, sizeof uv);
    }

    // Maps coordinates within the region onto the page. regionUVs is left untouched, so this can
    // be run again whenever the region's page coordinates change.
    static void MeshUVs(Attachment& a)
    {
        const AtlasRegion& r = *a.region;
        a.meshUVs.resize(a.regionUVs.size());
        for (size_t i = 0; i + 1 < a.regionUVs.size(); i += 2) {
            // A plain interpolation across the region: with u 0.25 and u2 0.5, a region coordinate
            // of 0.5 gives 0.375.
            a.meshUVs[i] = r.u + a.regionUVs[i] * (r.u2 - r.u);
            a.meshUVs[i + 1] = r.v + a.regionUVs[i + 1] * (r.v2 - r.v);
        }
    }

    // Always run: the slots' setup attachments are checked at its end.
    void Skins(json_object* list)
    {
        // `list` is null when the text has no skins. The loop then does nothing, but a slot that
        // names a setup attachment is still refused at the end.
        if (list) ArrayOf(list, "skins");
        const size_t count = list ? Length(list) : 0;
        if (count > kMaxSkins) Fail("more than 256 skins");
        for (size_t i = 0; i < count; ++i) {
            json_object* o = ObjectOf(json_object_array_get_idx(list, i), "a skin");
            CheckKeys(o, "a skin", {"name", "attachments"});
            auto skin = std::make_unique<Skin>();
            skin->name = Name(o, "a skin");
            const std::string where = "skin \"" + skin->name + "\"";
            if (data.FindSkin(skin->name)) Fail("duplicate " + where);
            if (json_object* slots = Member(o, "attachments")) {
                ObjectOf(slots, where, " attachments");
                json_object_object_foreach(slots, slotName, attachments)
                {
                    // The key of the outer object is a slot name and the key of the inner one an
                    // attachment name, so the same attachment name may appear under several slots.
                    const int32_t slot = data.FindSlot(slotName);
                    if (slot < 0) Fail(where + " names unknown slot \"" + std::string(slotName) + "\"");
                    ObjectOf(attachments, where, " slot attachments");
                    json_object_object_foreach(attachments, attachmentName, value)
                    {
                        if (!*attachmentName) Fail(where + " has an attachment without a name");
                        const std::string what = where + " attachment \"" + attachmentName + "\"";
                        skin->entries.push_back(
                            Skin::Entry{slot, attachmentName, ReadAttachment(value, attachmentName, what)});
                    }
                }
            }
            // Find does a binary search, so the entries must be in order before the setup check
            // below or any later lookup.
            skin->Sort();
            // The raw pointer stays valid when the skin is moved into data.skins and when that
            // vector grows, because the Skin itself lives on the heap. Without a skin of this name
            // defaultSkin remains null.
            if (skin->name == "default") data.defaultSkin = skin.get();
            data.skins.push_back(std::move(skin));
        }
        // Slots name setup attachments: some skin must hold each.
        for (const SlotData& s : data.slots) {
            if (s.attachment.empty()) continue;
            bool found = false;
            // Any skin will do, not just the default one, so a slot's setup attachment may exist
            // only while a certain skin is in use.
            for (const auto& skin : data.skins) found = found || skin->Find(s.index, s.attachment);
            if (!found)
                Fail("slot \"" + s.name + "\" names setup attachment \"" + s.attachment + "\" that no skin holds");
        }
    }

    // Must finish before the animations are read: event keys store pointers to elements of
    // data.events, and adding another event afterwards could move them.
    void Events(json_object* list)
    {
        ArrayOf(list, "events");
        // Events share the limit constant of the animations.
        if (Length(list) > kMaxAnimations) Fail("more than 1,024 events");
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* o = ObjectOf(json_object_array_get_idx(list, i), "an event");
            CheckKeys(o, "an event", {"name", "int", "float", "string"});
            EventData e;
            e.name = Name(o, "an event");
            const std::string where = "event \"" + e.name + "\"";
            if (data.FindEvent(e.name)) Fail("duplicate " + where);
            e.intValue = Integer(o, "int", 0, where);
            e.floatValue = Number(o, "float", 0, where);
            e.stringValue = Text(o, "string", "", where);
            data.events.push_back(std::move(e));
        }
    }

    // The constrained bones of a constraint: named bones, none of them the
    // target, at most `most`.
    std::vector<int32_t> ConstrainedBones(json_object* o, int32_t target, size_t most, const std::string& where)
    {
        json_object* list = ArrayOf(Member(o, "bones"), where, " bones");
        if (Length(list) < 1 || Length(list) > most) Fail(where + " has a bad bone count");
        std::vector<int32_t> bones;
        for (size_t k = 0; k < Length(list); ++k) {
            json_object* n = json_object_array_get_idx(list, k);
            if (!json_object_is_type(n, json_type_string)) Fail(where + " bones are not names");
            const int32_t bone = data.FindBone(json_object_get_string(n));
            if (bone < 0) Fail(where + " names unknown bone \"" + std::string(json_object_get_string(n)) + "\"");
            if (bone == target) Fail(where + " constrains its own target");
            // Refusing repeats also means the list cannot be longer than the number of bones in
            // the skeleton.
            if (std::find(bones.begin(), bones.end(), bone) != bones.end()) Fail(where + " names a bone twice");
            bones.push_back(bone);
        }
        return bones;
    }

    // A missing target reads as an empty name. Bones cannot have an empty name, so it fails the
    // lookup like an unknown one.
    int32_t ConstraintTarget(json_object* o, const std::string& where)
    {
        const std::string target = Text(o, "target", "", where);
        const int32_t bone = data.FindBone(target);
        if (bone < 0) Fail(where + " names unknown target \"" + target + "\"");
        return bone;
    }

    // Number has already refused values that are not finite, so the two comparisons are enough to
    // guarantee 0..1.
    float Mix(json_object* o, const char* key, const std::string& where)
    {
        const float mix = Number(o, key, 1, where);
        if (mix < 0 || mix > 1) Fail(where + " " + key + " lies outside 0..1");
        return mix;
    }

    // Reads bones by index, so it needs the bones section to be complete. Constraints are stored
    // in text order, which is the order they are to act in.
    void IkConstraints(json_object* list)
    {
        ArrayOf(list, "ik");
        if (Length(list) > kMaxConstraints) Fail("more than 1,024 IK constraints");
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* o = ObjectOf(json_object_array_get_idx(list, i), "an IK constraint");
            CheckKeys(o, "an IK constraint", {"name", "bones", "target", "mix", "bendPositive"});
            IkConstraintData c;
            c.name = Name(o, "an IK constraint");
            const std::string where = "IK constraint \"" + c.name + "\"";
            // Names must be unique among IK constraints only; a transform constraint may share the
            // name.
            for (const IkConstraintData& other : data.ikConstraints)
                if (other.name == c.name) Fail("duplicate " + where);
            c.target = ConstraintTarget(o, where);
            c.bones = ConstrainedBones(o, c.target, 2, where);
            // Requires a direct parent link, not just any ancestor, and the parent listed first.
            // If bone 5 has parent 4, then 4, 5 passes while 5, 4 is refused.
            if (c.bones.size() == 2 && data.bones[size_t(c.bones[1])].parent != c.bones[0])
                Fail(where + ": its second bone is not a child of its first");
            c.mix = Mix(o, "mix", where);
            if (json_object* bend = Member(o, "bendPositive")) {
                if (!json_object_is_type(bend, json_type_boolean)) Fail(where + " bendPositive is not a flag");
                // Stored as a sign instead of a flag; an absent key leaves the default of 1.
                c.bendDirection = json_object_get_boolean(bend) ? 1 : -1;
            }
            data.ikConstraints.push_back(std::move(c));
        }
    }

    // Follows the same steps as the IK reader, but takes up to 1,024 bones and asks for no parent
    // link between them. The offsets default to 0, the scale offsets too, since they are added to
    // the target's values and do not multiply them.
    void TransformConstraints(json_object* list)
    {
        ArrayOf(list, "transform");
        if (Length(list) > kMaxConstraints) Fail("more than 1,024 transform constraints");
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* o = ObjectOf(json_object_array_get_idx(list, i), "a transform constraint");
            CheckKeys(o, "a transform constraint",
                      {"name", "bones", "target", "rotation", "x", "y", "scaleX", "scaleY", "shearY", "rotateMix",
                       "translateMix", "scaleMix", "shearMix"});
            TransformConstraintData c;
            c.name = Name(o, "a transform constraint");
            const std::string where = "transform constraint \"" + c.name + "\"";
            for (const TransformConstraintData& other : data.transformConstraints)
                if (other.name == c.name) Fail("duplicate " + where);
            c.target = ConstraintTarget(o, where);
            c.bones = ConstrainedBones(o, c.target, kMaxBones, where);
            c.offsetRotation = Number(o, "rotation", 0, where);
            c.offsetX = Number(o, "x", 0, where);
            c.offsetY = Number(o, "y", 0, where);
            c.offsetScaleX = Number(o, "scaleX", 0, where);
            c.offsetScaleY = Number(o, "scaleY", 0, where);
            c.offsetShearY = Number(o, "shearY", 0, where);
            c.rotateMix = Mix(o, "rotateMix", where);
            c.translateMix = Mix(o, "translateMix", where);
            c.scaleMix = Mix(o, "scaleMix", where);
            c.shearMix = Mix(o, "shearMix", where);
            data.transformConstraints.push_back(std::move(c));
        }
    }

    // The keys of one timeline; `read` takes each key object's values.
    template <typename F>
    Timeline Keys(json_object* list, TimelineType type, int32_t target, const std::string& where,
                  std::initializer_list<std::string_view> keys, bool curves, F read)
    {
        // Checks and stores what the timeline kinds share (times and curves) and leaves the values
        // to `read`, which must add one key's worth to `t`: the arrays are matched by key index,
        // so adding too few or too many would shift the later keys.
        ArrayOf(list, where);
        if (Length(list) > kMaxKeys) Fail(where + " has more than 65,536 keys");
        Timeline t;
        t.type = type;
        t.target = target;
        t.times.reserve(Length(list));
        // Stride depends on t.type, so the type has to be set before this line. It is 0 for kinds
        // that keep their data outside `values`.
        t.values.reserve(Length(list) * size_t(t.Stride()));
        if (curves) t.curves.reserve(Length(list));
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* key = ObjectOf(json_object_array_get_idx(list, i), where, " key");
            CheckKeys(key, where.c_str(), keys);
            const float time = Number(key, "time", 0, where);
            // Equal times are allowed, which lets a value jump at one moment or several events
            // fire together; going back is not. Consumers can rely on ascending times.
            if (time < 0 || (!t.times.empty() && time < t.times.back())) Fail(where + " has keys out of order");
            // Stored before `read` runs, because the event reader takes its time from
            // t.times.back().
            t.times.push_back(time);
            read(key, t);
            // Attachment, draw-order and event keys switch at once instead of blending, so their
            // curves array stays empty.
            if (!curves) continue;
            Curve curve;
            if (json_object* c = Member(key, "curve")) {
                // "stepped" is the one accepted string; any other, even "linear", goes to the
                // array check and is refused there.
                if (json_object_is_type(c, json_type_string) && std::strcmp(json_object_get_string(c), "stepped") == 0) {
                    curve.kind = Curve::Stepped;
                } else {
                    ArrayOf(c, where, " curve");
                    if (Length(c) != 4) Fail(where + " curve needs four numbers");
                    float v[4];
                    for (size_t k = 0; k < 4; ++k) v[k] = NumberValue(json_object_array_get_idx(c, k), where, " curve");
                    // Control points with x within 0..1 keep the curve's x from running backwards,
                    // so a time maps to one value. The y values are free, which allows overshoot.
                    if (v[0] < 0 || v[0] > 1 || v[2] < 0 || v[2] > 1) Fail(where + " curve x lies outside 0..1");
                    curve = Curve{Curve::Bezier, v[0], v[1], v[2], v[3]};
                }
            }
            // Adds one curve per key, a linear one when the key has none, so curves[i] belongs to
            // times[i].
            t.curves.push_back(curve);
        }
        return t;
    }

    // Turns each animation into a flat list of timelines: bones first, then slots, draw order and
    // events. Targets are resolved to indices here, so bones, slots and events must have been read
    // before.
    void Animations(json_object* list)
    {
        ArrayOf(list, "animations");
        if (Length(list) > kMaxAnimations) Fail("more than 1,024 animations");
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* o = ObjectOf(json_object_array_get_idx(list, i), "an animation");
            CheckKeys(o, "an animation", {"name", "bones", "slots", "drawOrder", "events"});
            Animation anim;
            anim.name = Name(o, "an animation");
            const std::string where = "animation \"" + anim.name + "\"";
            if (data.FindAnimation(anim.name)) Fail("duplicate " + where);
            if (json_object* bones = Member(o, "bones")) {
                ObjectOf(bones, where, " bones");
                json_object_object_foreach(bones, boneName, timelines)
                {
                    const int32_t bone = data.FindBone(boneName);
                    if (bone < 0) Fail(where + " names unknown bone \"" + std::string(boneName) + "\"");
                    ObjectOf(timelines, where, " bone timelines");
                    json_object_object_foreach(timelines, kind, keys)
                    {
                        const std::string what = where + " " + boneName + " " + kind;
                        if (std::strcmp(kind, "rotate") == 0) {
                            // The callback captures local names by reference; that holds because
                            // Keys calls it before returning and does not store it.
                            anim.timelines.push_back(Keys(keys, TimelineType::Rotate, bone, what,
                                                          {"time", "curve", "angle"}, true,
                                                          [&](json_object* k, Timeline& t) {
                                                              t.values.push_back(Number(k, "angle", 0, what));
                                                          }));
                        } else {
                            static constexpr std::pair<const char*, TimelineType> kKinds[] = {
                                {"translate", TimelineType::Translate},
                                {"scale", TimelineType::Scale},
                                {"shear", TimelineType::Shear}};
                            const auto* found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                                             [&](const auto& p) { return std::strcmp(p.first, kind) == 0; });
                            if (found == std::end(kKinds)) Fail(what + ": unknown timeline kind");
                            // A scale key without x or y means unscaled, so its default is 1; for
                            // translate and shear no change is 0.
                            const float fallback = found->second == TimelineType::Scale ? 1.0f : 0.0f;
                            anim.timelines.push_back(Keys(keys, found->second, bone, what, {"time", "curve", "x", "y"},
                                                          true, [&](json_object* k, Timeline& t) {
                                                              t.values.push_back(Number(k, "x", fallback, what));
                                                              t.values.push_back(Number(k, "y", fallback, what));
                                                          }));
                        }
                    }
                }
            }
            if (json_object* slots = Member(o, "slots")) {
                ObjectOf(slots, where, " slots");
                json_object_object_foreach(slots, slotName, timelines)
                {
                    const int32_t slot = data.FindSlot(slotName);
                    if (slot < 0) Fail(where + " names unknown slot \"" + std::string(slotName) + "\"");
                    ObjectOf(timelines, where, " slot timelines");
                    json_object_object_foreach(timelines, kind, keys)
                    {
                        const std::string what = where + " " + slotName + " " + kind;
                        if (std::strcmp(kind, "color") == 0) {
                            anim.timelines.push_back(Keys(keys, TimelineType::Color, slot, what,
                                                          {"time", "curve", "color"}, true,
                                                          [&](json_object* k, Timeline& t) {
                                                              const Color c =
                                                                  ParseColor(Text(k, "color", "ffffffff", what), true, what);
                                                              // Adds four floats in r, g, b, a order, matching the
                                                              // stride of 4. A key without a colour counts as
                                                              // opaque white.
                                                              t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a});
                                                          }));
                        } else if (std::strcmp(kind, "attachment") == 0) {
                            anim.timelines.push_back(Keys(
                                keys, TimelineType::Attachment, slot, what, {"time", "name"}, false,
                                [&](json_object* k, Timeline& t) {
                                    json_object* n = Member(k, "name");
                                    // A null name and a missing one both store an empty string,
                                    // meaning the slot shows nothing from this key on.
                                    t.names.push_back(n && !json_object_is_type(n, json_type_null)
                                                          ? Text(k, "name", "", what)
                                                          : std::string());
                                }));
                        } else {
                            Fail(what + ": unknown timeline kind");
                        }
                    }
                }
            }
            if (json_object* order = Member(o, "drawOrder")) {
                const std::string what = where + " drawOrder";
                // There is one draw-order timeline for the whole skeleton, so its target of 0 does
                // not refer to a slot. The same goes for events below.
                anim.timelines.push_back(Keys(order, TimelineType::DrawOrder, 0, what, {"time", "offsets"}, false,
                                              [&](json_object* k, Timeline& t) { t.drawOrders.push_back(DrawOrder(k, what)); }));
            }
            if (json_object* events = Member(o, "events")) {
                const std::string what = where + " events";
                anim.timelines.push_back(Keys(events, TimelineType::Event, 0, what,
                                              {"time", "name", "int", "float", "string"}, false,
                                              [&](json_object* k, Timeline& t) {
                                                  const std::string name = Text(k, "name", "", what);
                                                  Event e;
                                                  // Points into data.events, so an Event is valid only
                                                  // as long as the SkeletonData it was read into.
                                                  e.data = data.FindEvent(name);
                                                  if (!e.data) Fail(what + " names unknown event \"" + name + "\"");
                                                  e.time = t.times.back();
                                                  // Values the key leaves out come from the event's
                                                  // own definition: if that has int 5, a key without
                                                  // "int" fires with 5.
                                                  e.intValue = Integer(k, "int", e.data->intValue, what);
                                                  e.floatValue = Number(k, "float", e.data->floatValue, what);
                                                  e.stringValue = Text(k, "string", e.data->stringValue.c_str(), what);
                                                  t.events.push_back(std::move(e));
                                              }));
            }
            // Times do not decrease, so the last one of a timeline is its latest, and the duration
            // is the greatest of these. An empty key list is accepted and must be skipped, as
            // back() on an empty vector is undefined; an animation without keys lasts 0 seconds.
            for (const Timeline& t : anim.timelines)
                if (!t.times.empty()) anim.duration = std::max(anim.duration, t.times.back());
            data.animations.push_back(std::move(anim));
        }
    }

    // A draw-order key: slots moved by offsets from the setup order; the
    // rest keep their relative order in the free places.
    std::vector<int32_t> DrawOrder(json_object* key, const std::string& where)
    {
        json_object* offsets = Member(key, "offsets");
        // An empty result stands for the setup order. An empty offsets array gives a full list
        // instead, but with the slots in the same order.
        if (!offsets) return {};
        ArrayOf(offsets, where, " offsets");
        const int32_t n = int32_t(data.slots.size());
        // order[place] is the slot drawn at that place, and -1 marks a place still free. With 4
        // slots and slot 0 moved by 2, place 2 gets slot 0, slots 1, 2, 3 fill the rest, and the
        // result is 1, 2, 0, 3.
        std::vector<int32_t> order(size_t(n), -1);
        std::vector<int32_t> unchanged;
        int32_t original = 0;
        for (size_t i = 0; i < Length(offsets); ++i) {
            json_object* o = ObjectOf(json_object_array_get_idx(offsets, i), where, " offset");
            CheckKeys(o, where.c_str(), {"slot", "offset"});
            const std::string name = Text(o, "slot", "", where);
            const int32_t slot = data.FindSlot(name);
            if (slot < 0) Fail(where + " names unknown slot \"" + name + "\"");
            // `original` is one past the last slot handled, so this refuses a slot listed twice as
            // well as slots out of order. It also keeps the loop below from passing over a slot.
            if (slot < original) Fail(where + " offsets are not in slot order");
            while (original < slot) unchanged.push_back(original++);
            // At this point `original` equals the slot's index. The sum is done in 64 bits so that
            // an extreme offset cannot overflow before the range check.
            const int64_t to = int64_t(original) + Integer(o, "offset", 0, where);
            if (to < 0 || to >= n || order[size_t(to)] != -1) Fail(where + " moves a slot out of range");
            order[size_t(to)] = original++;
        }
        while (original < n) unchanged.push_back(original++);
        // Fills the free places from the back with the unmoved slots, also taken from the back,
        // which keeps their relative order. Each moved slot took one place and one entry, so free
        // places and unmoved slots are equal in number and `next` ends at 0.
        size_t next = unchanged.size();
        for (int32_t i = n - 1; i >= 0; --i)
            if (order[size_t(i)] == -1) order[size_t(i)] = unchanged[--next];
        return order;
    }
};

}  // namespace

// Parses the whole text first, then lets Reader copy it into a new SkeletonData, so nothing in the
// result points into the JSON tree or `text`. `error` must not be null, as it is written on each
// refusal; on success it is left as it was.
std::unique_ptr<SkeletonData> SkeletonData_ReadJson(const char* text, uint64_t length, const Atlas& atlas,
                                                    std::string* error)
{
    // Also makes the later conversion of the length to int lossless.
    if (length > kMaxJsonBytes) {
        *error = "the skeleton JSON is larger than 8 MiB";
        return nullptr;
    }
    if (!text || length == 0) {
        *error = "the skeleton JSON is empty";
        return nullptr;
    }
    // The depth limit is enforced by the parser itself, so deeply nested text is refused before
    // the readers see it.
    json_tokener* tokener = json_tokener_new_ex(kMaxNesting);
    if (!tokener) {
        *error = "out of memory";
        return nullptr;
    }
    // Declared before anything that can throw, so the tree is released on whichever way the
    // function is left.
    JsonHolder json;
    json.root = json_tokener_parse_ex(tokener, text, int(length));
    // Both the status and the end position live in the tokener, so they have to be read before it
    // is freed.
    const json_tokener_error status = json_tokener_get_error(tokener);
    const size_t end = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    if (!json.root || status != json_tokener_success) {
        *error = std::string("the skeleton JSON does not parse: ") +
                 (status == json_tokener_continue ? "it ends early" : json_tokener_error_desc(status));
        return nullptr;
    }
    // The parser stops after the first complete value and does not object to what follows. Only
    // white space may remain; strchr also matches its own terminator, so zero bytes at the end
    // pass too.
    for (size_t i = end; i < length; ++i)
        if (!std::strchr(" \t\r\n", text[i])) {
            *error = "the skeleton JSON has text after its end";
            return nullptr;
        }
    auto data = std::make_unique<SkeletonData>();
    try {
        json_object* root = ObjectOf(json.root, "the skeleton JSON");
        CheckKeys(root, "the skeleton", {"bones", "slots", "skins", "events", "animations", "ik", "transform"});
        Reader reader{atlas, *data};
        // The order of these calls is fixed by their lookups and not by the text: constraints and
        // slots need bones, skins need bones and slots, and animations need bones, slots and
        // events.
        if (json_object* v = Member(root, "bones")) reader.Bones(v);
        if (json_object* v = Member(root, "ik")) reader.IkConstraints(v);
        if (json_object* v = Member(root, "transform")) reader.TransformConstraints(v);
        if (json_object* v = Member(root, "slots")) reader.Slots(v);
        // Called without a presence test, unlike the others, because the check of setup
        // attachments has to run even when there are no skins.
        reader.Skins(Member(root, "skins"));
        if (json_object* v = Member(root, "events")) reader.Events(v);
        if (json_object* v = Member(root, "animations")) reader.Animations(v);
    } catch (const Failure& failure) {
        *error = failure.text;
        return nullptr;
    }
    return data;
}

// Updates texture coordinates only; the corners in bone space do not depend on the page size.
// Attachments keep their addresses, so pointers to them stay good.
void SkeletonData_RefreshUVs(SkeletonData& data)
{
    for (const auto& skin : data.skins)
        for (Skin::Entry& e : skin->entries) {
            Attachment& a = *e.attachment;
            // The other types have no region and are skipped, as both helpers dereference it.
            if (a.type == AttachmentType::Region) Reader::RegionUVs(a);
            else if (a.type == AttachmentType::Mesh) Reader::MeshUVs(a);
        }
}

// For callers that change a region attachment's placement after reading. It does nothing for other
// types or when no region is set.
void RegionAttachment_UpdateOffsets(Attachment& attachment)
{
    if (attachment.type == AttachmentType::Region && attachment.region) Reader::RegionOffsets(attachment);
}

// Must be run again after entries are added or renamed. The order has to match the comparison in
// Skin::Find, or its binary search will miss entries that exist.
void Skin::Sort()
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.name < b.name;
    });
}

// Runs as the default value of SkeletonData::serial, so creating the object is enough to give it a
// new number.
uint64_t SkeletonData::NextSerial()
{
    // Atomic, so data may be created on several threads without two getting the same number.
    // Counting starts at 1, which leaves 0 unused.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

// ---- Lookups.

const Attachment* Skin::Find(int32_t slot, const std::string& name) const
{
    // The key holds a pointer to the name to avoid copying the string for a lookup.
    const auto it = std::lower_bound(entries.begin(), entries.end(), std::make_pair(slot, &name),
                                     [](const Entry& e, const std::pair<int32_t, const std::string*>& k) {
                                         return e.slot != k.first ? e.slot < k.first : e.name < *k.second;
                                     });
    // lower_bound gives the first entry not less than the key, which may be a different one or the
    // end, so slot and name are compared again. The skin keeps ownership of the result.
    return it != entries.end() && it->slot == slot && it->name == name ? it->attachment.get() : nullptr;
}

int32_t Timeline::Stride() const
{
    switch (type) {
    case TimelineType::Rotate: return 1;
    case TimelineType::Translate:
    case TimelineType::Scale:
    case TimelineType::Shear: return 2;
    case TimelineType::Color: return 4;
    // Attachment, draw-order and event timelines store their keys in names, drawOrders and events,
    // so they have no floats in `values`.
    default: return 0;
    }
}

// A linear search, meant for resolving names while loading or setting up; keep the index instead
// of calling it per frame. During loading it sees only the bones read so far, which the parent
// check relies on.
int32_t SkeletonData::FindBone(const std::string& name) const
{
    for (const BoneData& b : bones)
        if (b.name == name) return b.index;
    return -1;
}

int32_t SkeletonData::FindSlot(const std::string& name) const
{
    for (const SlotData& s : slots)
        if (s.name == name) return s.index;
    return -1;
}

// The pointer stays valid while the skin is in the data, even if more skins are added.
const Skin* SkeletonData::FindSkin(const std::string& name) const
{
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}

// Points into the animations vector, so adding or removing animations can invalidate it; a skin
// pointer does not have this limit.
const Animation* SkeletonData::FindAnimation(const std::string& name) const
{
    for (const Animation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

// Event keys store this pointer, so the events vector must not change once animations have been
// read.
const EventData* SkeletonData::FindEvent(const std::string& name) const
{
    for (const EventData& e : events)
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace skel
