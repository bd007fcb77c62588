// The skeleton kit's data: what a skeleton JSON text and an atlas text
// become once read, and the two text formats themselves.
//
// Atlas text (at most 1 MiB, at most 64 pages). Pages are separated by
// blank lines. A page starts with the page image's file name (relative to
// the atlas's folder: no "..", no leading '/' or '\\', no ':'), followed by
// unindented page properties, then its regions. A region is an unindented
// name line followed by indented "key: value" lines:
//
//     walker.png
//     size: 256,128
//     pma: true              (optional; premultiplied alpha)
//     torso
//       xy: 0,0
//       size: 64,96
//       orig: 64,96          (optional; the untrimmed size, default size)
//       offset: 0,0          (optional; trimmed pixels left and below)
//       index: -1            (optional)
//
// A region must lie inside its page. Any other key is refused.
//
// Skeleton JSON text (at most 8 MiB, nesting at most 32). One object with
// the sections below; every section is optional, every other key (in any
// object) is refused, and every number must be finite.
//
//     "bones":  [ {"name", "parent" (an earlier bone; absent for roots),
//                  "length", "x", "y", "rotation", "scaleX", "scaleY",
//                  "shearX", "shearY",
//                  "transform": "normal" | "onlyTranslation" |
//                    "noRotationOrReflection" | "noScale" |
//                    "noScaleOrReflection"} ]               (at most 1,024)
//     "slots":  [ {"name", "bone", "attachment", "color": "rrggbbaa",
//                  "dark": "rrggbb",
//                  "blend": "normal" | "additive" | "multiply" | "screen"} ]
//                                                           (at most 1,024)
//     "skins":  [ {"name", "attachments": { slot: { name: attachment } } } ]
//                                       (at most 256; "default" is the default skin)
//     "events": [ {"name", "int", "float", "string"} ]
//     "ik":     [ {"name", "bones": [one bone, or a bone and its child],
//                  "target" (a bone outside those), "mix" (0..1, default 1),
//                  "bendPositive" (default true)} ]         (at most 1,024)
//     "transform": [ {"name", "bones": [bone...], "target" (not among
//                  them), "rotation", "x", "y", "scaleX", "scaleY",
//                  "shearY" (offsets, default 0), "rotateMix",
//                  "translateMix", "scaleMix", "shearMix" (0..1, default 1)} ]
//                                                           (at most 1,024)
//     "animations": [ {"name", "bones": { bone: { "rotate" | "translate" |
//                        "scale" | "shear": [key...] } },
//                      "slots": { slot: { "color" | "attachment": [key...] } },
//                      "drawOrder": [key...], "events": [key...]} ]
//                                                           (at most 1,024)
//
// An attachment: "type" "region" (default) | "mesh" | "boundingbox" |
// "clipping" | "point", and by type:
//   region: "path" (atlas region, default the attachment's name), "x", "y",
//           "rotation", "scaleX", "scaleY", "width", "height", "color";
//   mesh: "path", "uvs" (2 per vertex, 0..1 in the region), "triangles"
//         (vertex indices), "vertices", "hull", "color";
//   boundingbox: "vertexCount", "vertices", "color";
//   clipping: "end" (a slot), "vertexCount", "vertices", "color";
//   point: "x", "y", "rotation", "color".
// "vertices" holds x, y per vertex (bone space), or, weighted, per vertex a
// bone count n then n times (bone index, x, y, weight). At most 65,535
// vertices. Constraints act after the bones' own world transforms, the IK
// constraints first, then the transform constraints, each in data order;
// a transform constraint works in world space. A key: "time" (seconds, not decreasing), "curve" ("stepped" or
// [cx1, cy1, cx2, cy2] of a Bézier, linear when absent) and its values:
// rotate "angle"; translate, scale, shear "x", "y"; color "color";
// attachment "name" (null: none); drawOrder "offsets": [{"slot", "offset"}];
// events "name", "int", "float", "string". At most 65,536 keys a timeline.
//
// Ownership: a SkeletonData owns everything in it; attachments point at
// atlas regions, so the atlas must outlive the data read over it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skel {

constexpr uint64_t kMaxJsonBytes = 8u << 20;
constexpr uint64_t kMaxAtlasBytes = 1u << 20;
constexpr int32_t kMaxNesting = 32;
constexpr size_t kMaxBones = 1024;
constexpr size_t kMaxSlots = 1024;
constexpr size_t kMaxSkins = 256;
constexpr size_t kMaxAnimations = 1024;
constexpr size_t kMaxKeys = 65536;
constexpr size_t kMaxVertices = 65535;
constexpr size_t kMaxPages = 64;
constexpr size_t kMaxConstraints = 1024;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

// ---- Atlas.

struct AtlasPage {
    std::string name;  // the image's file name, relative to the folder
    int32_t width = 0, height = 0;
    bool premultiplied = false;
    // What the page callback made for the page (a texture record), or none.
    void* rendererObject = nullptr;
};

struct AtlasRegion {
    std::string name;
    int32_t page = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t originalWidth = 0, originalHeight = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t index = -1;
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

struct Atlas;
// Called for each page while the atlas is read (path: folder + page name);
// it may set the page's rendererObject and change its size.
using AtlasPageCreate = void (*)(AtlasPage& page, const std::string& path, void* user);
// Called for each page with a rendererObject when the atlas is freed.
using AtlasPageDispose = void (*)(AtlasPage& page, void* user);

struct Atlas {
    std::vector<AtlasPage> pages;
    std::vector<AtlasRegion> regions;
    AtlasPageDispose dispose = nullptr;
    void* disposeUser = nullptr;

    Atlas() = default;
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;
    ~Atlas();
    const AtlasRegion* FindRegion(const std::string& name) const;
    // Recomputes each region's texture coordinates from its page's size.
    void UpdateUVs();
};

// Reads an atlas text; pages are announced to `create` (may be null) in
// order. Null with the reason in *error on refusal.
std::unique_ptr<Atlas> Atlas_Read(const char* text, uint64_t length, const std::string& folder,
                                  AtlasPageCreate create, void* user, std::string* error);

// ---- Skeleton data.

enum class TransformMode : int32_t {
    Normal = 0,
    OnlyTranslation = 1,
    NoRotationOrReflection = 2,
    NoScale = 3,
    NoScaleOrReflection = 4,
};

enum class BlendMode : int32_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct BoneData {
    std::string name;
    int32_t index = 0;
    int32_t parent = -1;  // always an earlier bone
    float length = 0, x = 0, y = 0, rotation = 0;
    float scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    TransformMode transformMode = TransformMode::Normal;
};

// Turns one bone, or a bone and its child, so that the last reaches for
// the target bone's world position.
struct IkConstraintData {
    std::string name;
    std::vector<int32_t> bones;  // one bone, or a parent and its child
    int32_t target = 0;
    float mix = 1;
    int32_t bendDirection = 1;  // 1 or -1
};

// Moves the bones' world transforms toward the target's (plus offsets).
struct TransformConstraintData {
    std::string name;
    std::vector<int32_t> bones;
    int32_t target = 0;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
};

struct SlotData {
    std::string name;
    int32_t index = 0;
    int32_t bone = 0;
    Color color;
    bool hasDark = false;
    Color dark{0, 0, 0, 1};
    std::string attachment;  // the setup attachment's name, "" for none
    BlendMode blend = BlendMode::Normal;
};

enum class AttachmentType : int32_t { Region = 0, BoundingBox = 1, Mesh = 2, Point = 3, Clipping = 4 };

struct Attachment {
    AttachmentType type = AttachmentType::Region;
    std::string name;
    std::string path;
    Color color;
    const AtlasRegion* region = nullptr;  // region and mesh
    // Region and point: the placement in bone space.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    // Region: the quad's corners in bone space (bottom-left, top-left,
    // top-right, bottom-right; x, y each) and their texture coordinates.
    float offset[8] = {};
    float uvs[8] = {};
    // Mesh, bounding box and clipping: bone indices (weighted: per vertex a
    // count then that many indices; empty when unweighted) and vertices
    // (unweighted x, y; weighted x, y, weight per bone).
    std::vector<int32_t> bones;
    std::vector<float> vertices;
    int32_t worldVerticesLength = 0;  // 2 per vertex
    // Mesh: texture coordinates within the region and within the page.
    std::vector<float> regionUVs, meshUVs;
    std::vector<uint16_t> triangles;
    int32_t hullLength = 0;
    int32_t endSlot = -1;  // clipping
};

struct Skin {
    struct Entry {
        int32_t slot;
        std::string name;
        std::unique_ptr<Attachment> attachment;
    };
    std::string name;
    // Sorted by (slot, name) for lookups.
    std::vector<Entry> entries;
    const Attachment* Find(int32_t slot, const std::string& name) const;
    // Puts the entries in (slot, name) order after they were added.
    void Sort();
};

struct EventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

enum class TimelineType : int32_t {
    Rotate,
    Translate,
    Scale,
    Shear,
    Color,
    Attachment,
    DrawOrder,
    Event,
};

// How values move from one key to the next.
struct Curve {
    enum Kind : uint8_t { Linear, Stepped, Bezier } kind = Linear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
    // The eased fraction for a linear fraction t in 0..1.
    float Apply(float t) const;
};

struct Timeline {
    TimelineType type = TimelineType::Rotate;
    int32_t target = 0;  // bone or slot index
    std::vector<float> times;
    // Per key: rotate 1 value, translate/scale/shear 2, color 4.
    std::vector<float> values;
    std::vector<Curve> curves;
    std::vector<std::string> names;                  // attachment ("" none)
    std::vector<std::vector<int32_t>> drawOrders;    // empty: setup order
    std::vector<Event> events;
    int32_t Stride() const;
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
};

struct SkeletonData {
    // Tells data read at different times apart, even at a reused address.
    uint64_t serial = NextSerial();
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    const Skin* defaultSkin = nullptr;
    std::vector<EventData> events;
    std::vector<Animation> animations;
    std::vector<IkConstraintData> ikConstraints;
    std::vector<TransformConstraintData> transformConstraints;

    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    const Skin* FindSkin(const std::string& name) const;
    const Animation* FindAnimation(const std::string& name) const;
    const EventData* FindEvent(const std::string& name) const;
    static uint64_t NextSerial();
};

// Reads a skeleton JSON text over an atlas (regions are looked up in it).
// Null with the reason in *error on refusal.
std::unique_ptr<SkeletonData> SkeletonData_ReadJson(const char* text, uint64_t length, const Atlas& atlas,
                                                    std::string* error);
// Recomputes the attachments' texture coordinates from their regions (after
// the atlas's page sizes changed and Atlas::UpdateUVs ran).
void SkeletonData_RefreshUVs(SkeletonData& data);
// Places a region attachment's corners and texture coordinates from its
// region and its x, y, rotation, scales, width and height.
void RegionAttachment_UpdateOffsets(Attachment& attachment);

}  // namespace skel
