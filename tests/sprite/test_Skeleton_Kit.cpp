// The skeleton kit: atlas and JSON reading with their refusals, setup-pose
// world transforms by transform mode, world vertices, bounds, animation
// sampling, and the scrambling of the game data's texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sprite/skeleton/Skeleton_Data.h"
#include "sprite/skeleton/Skeleton_Pose.h"
#include "sprite/skeleton/Skeleton_Scramble.h"

using namespace skel;

namespace {

// The sizes are load-bearing for the tests below: box corners, texture coordinates and trimmed
// offsets are worked out from them, so a change here moves expected numbers in several tests. The
// box fills its whole original size, while trimmed is an 8 x 8 cut of a 16 x 16 frame.
const char* const kAtlas =
    "page.png\n"
    "size: 64,32\n"
    "box\n"
    "  xy: 0,0\n"
    "  size: 20,10\n"
    "trimmed\n"
    "  xy: 32,16\n"
    "  size: 8,8\n"
    "  orig: 16,16\n"
    "  offset: 4,2\n";

// A refused text comes back as a null pointer with the reason in error, which is how the refusal
// tests tell the cases apart.
std::unique_ptr<Atlas> ReadAtlas(const std::string& text, std::string* error)
{
    return Atlas_Read(text.data(), text.size(), "", nullptr, nullptr, error);
}

// The atlas has to be read first, because attachments are looked up in it by region name while the
// JSON is read; a path it lacks refuses the whole skeleton.
std::unique_ptr<SkeletonData> ReadJson(const Atlas& atlas, const std::string& json, std::string* error)
{
    return SkeletonData_ReadJson(json.data(), json.size(), atlas, error);
}

// Two bones: a root with the given fields and a child at (0, 10) with its
// own; the child's world matrix and position after the setup pose.
struct PoseCase {
    // Used only in failure messages.
    const char* name;
    // Pasted in after the root's name and a comma, so it must hold at least one field; empty text
    // would leave a trailing comma and break the JSON.
    const char* root;
    // Pasted in after the child's y, so it is either empty or starts with its own comma.
    const char* child;
    bool yDown;
    // The pair (a, c) is where the bone's x axis points in the world and (b, d) where its y axis
    // points. A quarter turn gives (0, 1) and (-1, 0), hence 0, -1, 1, 0.
    float a, b, c, d, x, y;
};

}  // namespace

TEST(SkeletonKit, AtlasReadsPagesAndRegions)
{
    std::string error;
    // The added text starts with a blank line, which closes the first page; the next line is then
    // read as a page name and not as another region.
    auto atlas = ReadAtlas(std::string(kAtlas) + "\nsecond.png\nsize: 8,8\npma: true\n", &error);
    ASSERT_TRUE(atlas) << error;
    ASSERT_EQ(atlas->pages.size(), 2u);
    EXPECT_EQ(atlas->pages[0].name, "page.png");
    EXPECT_EQ(atlas->pages[0].width, 64);
    EXPECT_FALSE(atlas->pages[0].premultiplied);
    EXPECT_TRUE(atlas->pages[1].premultiplied);
    const AtlasRegion* trimmed = atlas->FindRegion("trimmed");
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->originalWidth, 16);
    EXPECT_EQ(trimmed->offsetX, 4);
    // Texture coordinates are fractions of the page: 32 / 64 across, and for v2 the lower edge,
    // (16 + 8) / 32 = 0.75.
    EXPECT_FLOAT_EQ(trimmed->u, 0.5f);
    EXPECT_FLOAT_EQ(trimmed->v2, 0.75f);
    // Without orig the original size is the size.
    EXPECT_EQ(atlas->FindRegion("box")->originalHeight, 10);
}

TEST(SkeletonKit, AtlasRefusals)
{
    // Each text breaks one rule, and the reason is a piece of the expected message, not all of it.
    // Backslashes count as separators and a drive prefix counts as leaving the folder. The region
    // at 4,4 sized 8,8 ends at 12 on a page of 8.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"../up.png\nsize: 8,8\n", "leaves the folder"},
        {"/abs.png\nsize: 8,8\n", "leaves the folder"},
        {"C:page.png\nsize: 8,8\n", "leaves the folder"},
        {"dir\\..\\x.png\nsize: 8,8\n", "leaves the folder"},
        {"p.png\n", "without a size"},
        {"p.png\nsize: 8,8\nr\n  xy: 4,4\n  size: 8,8\n", "outside its page"},
        {"p.png\nsize: 8,8\nr\n  xy: 0,0\n", "without xy or size"},
        {"p.png\nsize: 8,8\nfilter: Linear\n", "unknown page key"},
        {"p.png\nsize: 8,8\nr\n  xy: 0,0\n  size: 1,1\n  rotate: true\n", "unknown region key"},
        {"p.png\nsize: 0,8\n", "bad page size"},
        {"p.png\nsize: 8,8\nr\n  xy: 0,0\n  size: 4,4\n  orig: 2,2\n", "larger than its original"},
    };
    for (const auto& c : cases) {
        // A new string for each case, so a reason left by the case before cannot satisfy the
        // search.
        std::string error;
        EXPECT_FALSE(ReadAtlas(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave " << error;
    }
    std::string many;
    // One page over the limit of 64. The names differ and the sizes are valid, so the page count
    // is the only thing left to refuse.
    for (int i = 0; i < 65; ++i) many += "p" + std::to_string(i) + ".png\nsize: 1,1\n\n";
    std::string error;
    EXPECT_FALSE(ReadAtlas(many, &error));
    EXPECT_NE(error.find("64 pages"), std::string::npos);
    // One byte over the size limit. Only the refusal is checked here, as error still holds the
    // message about pages from the call above.
    EXPECT_FALSE(ReadAtlas(std::string(size_t(kMaxAtlasBytes) + 1, 'a'), &error));
}

TEST(SkeletonKit, SetupPoseWorldTransforms)
{
    // The cosine of 30 degrees, about 0.866. With shearY 30 the root's y axis points at 120
    // degrees, (-0.5, h), so the child 10 along it lands at (-5, 10 * h).
    const float h = std::sqrt(3.0f) / 2;
    // The transform mode changes only the child's matrix; its position still goes through the
    // root's full matrix. In the no rotation case the root sends (0, 10) to (-20, 0), though the
    // child's own axes come out unturned at scale 2. With y down, the heights 7 + 10 end as -17.
    const PoseCase cases[] = {
        {"parent rotation", R"("rotation": 90)", "", false, 0, -1, 1, 0, -10, 0},
        {"parent scale", R"("scaleX": 2, "scaleY": 3)", "", false, 2, 0, 0, 3, 0, 30},
        {"parent shear", R"("shearY": 30)", "", false, 1, -0.5f, 0, h, -5, 10 * h},
        {"only translation", R"("rotation": 90, "scaleX": 2)", R"(, "transform": "onlyTranslation")", false, 1, 0, 0,
         1, -10, 0},
        {"no rotation", R"("rotation": 90, "scaleX": 2, "scaleY": 2)", R"(, "transform": "noRotationOrReflection")",
         false, 2, 0, 0, 2, -20, 0},
        {"no scale", R"("scaleX": 2, "scaleY": 2)", R"(, "transform": "noScale")", false, 1, 0, 0, 1, 0, 20},
        // A mirrored parent: noScale keeps the reflection, noScaleOrReflection
        // turns it into a half turn.
        {"no scale, mirrored", R"("scaleX": -2, "scaleY": 2)", R"(, "transform": "noScale")", false, -1, 0, 0, 1, 0,
         20},
        {"no scale or reflection", R"("scaleX": -2, "scaleY": 2)", R"(, "transform": "noScaleOrReflection")", false,
         -1, 0, 0, -1, 0, 20},
        {"y down", R"("x": 5, "y": 7)", "", true, 1, 0, 0, -1, 5, -17},
    };
    std::string error;
    auto atlas = ReadAtlas(kAtlas, &error);
    ASSERT_TRUE(atlas);
    for (const PoseCase& c : cases) {
        const std::string json = std::string(R"({"bones": [{"name": "root", )") + c.root +
                                 R"(}, {"name": "child", "parent": "root", "y": 10)" + c.child + "}]}";
        auto data = ReadJson(*atlas, json, &error);
        ASSERT_TRUE(data) << c.name << ": " << error;
        Skeleton pose(*data);
        // Set before the update, since the flip is worked into the world matrices there and not
        // when they are read.
        pose.yDown = c.yDown;
        pose.UpdateWorldTransform();
        // Bones keep the order of the JSON, where a parent must come before its children, so the
        // child is at index 1.
        const Bone& b = pose.bones[1];
        const float got[6] = {b.a, b.b, b.c, b.d, b.worldX, b.worldY};
        const float want[6] = {c.a, c.b, c.c, c.d, c.x, c.y};
        // Indices 0 to 3 in a failure are a, b, c, d; 4 and 5 are the position. The margin is
        // needed because the sine and cosine of 90 degrees are not exact in floats.
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << c.name << " value " << i;
    }
}

TEST(SkeletonKit, RegionAndMeshWorldVerticesAndBounds)
{
    std::string error;
    auto atlas = ReadAtlas(kAtlas, &error);
    ASSERT_TRUE(atlas);
    // The mesh has 3 vertices by its uvs but 19 vertex values, not 6, so it is weighted: each
    // vertex is a bone count, then bone index, x, y and weight for each of them. The last vertex
    // names bone 0 twice at 0.5.
    auto data = ReadJson(*atlas, R"({
        "bones": [{"name": "root", "x": 100, "rotation": 90}],
        "slots": [{"name": "a", "bone": "root", "attachment": "box"},
                  {"name": "m", "bone": "root", "attachment": "mesh"},
                  {"name": "t", "bone": "root", "attachment": "trimmed"}],
        "skins": [{"name": "default", "attachments": {
            "a": {"box": {"x": 10}},
            "m": {"mesh": {"type": "mesh", "path": "box", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                           "vertices": [1, 0, 0, 0, 1, 1, 0, 40, 0, 1, 2, 0, 0, 0, 0.5, 0, 0, 0, 0.5]}},
            "t": {"trimmed": {}}}}]})",
                         &error);
    ASSERT_TRUE(data) << error;
    Skeleton pose(*data);
    pose.UpdateWorldTransform();
    // The 20 x 10 box centred 10 along the bone, which points up: x 95..105,
    // y 0..20; corners bottom-left, top-left, top-right, bottom-right.
    float corners[8];
    // The root sends a local (x, y) to (100 - y, x). The box spans x 0..20 and y -5..5 on the
    // bone, so its bottom-left corner (0, -5) becomes (105, 0).
    Region_WorldVertices(*pose.slots[0].attachment, pose.bones[0], corners);
    const float want[8] = {105, 0, 95, 0, 95, 20, 105, 20};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(corners[i], want[i], 1e-4) << i;
    // The first corner is the bottom-left one, and v grows down the page, so it takes the region's
    // lower edge.
    EXPECT_FLOAT_EQ(pose.slots[0].attachment->uvs[1], atlas->FindRegion("box")->v2);
    // Weighted mesh: (0, 0), (40, 0) on the bone, and a half-half mix.
    float mesh[6];
    // The whole pose is passed in, not one bone as for a region, because a weighted vertex can
    // draw on several bones.
    Vertex_WorldVertices(*pose.slots[1].attachment, pose, pose.slots[1], mesh);
    EXPECT_NEAR(mesh[0], 100, 1e-4);
    EXPECT_NEAR(mesh[1], 0, 1e-4);
    // The bone points up, so the vertex 40 along it shows in world y.
    EXPECT_NEAR(mesh[3], 40, 1e-4);
    // The two halves must add up: 0.5 * 100 + 0.5 * 100 = 100. Dropping one influence would give
    // 50.
    EXPECT_NEAR(mesh[4], 100, 1e-4);
    EXPECT_NEAR(mesh[5], 0, 1e-4);
    // The trimmed 8 x 8 of a 16 x 16 region sits 4 from the left, 2 from
    // the bottom of its frame: bone-space x -4..4, y -6..2.
    const float* o = pose.slots[2].attachment->offset;
    // The frame is centred on the bone, -8..8 both ways: left is -8 + 4 = -4 and bottom is -8 + 2
    // = -6. Adding the trimmed size of 8 gives the top-right corner (4, 2) at o[4] and o[5].
    EXPECT_NEAR(o[0], -4, 1e-4);
    EXPECT_NEAR(o[1], -6, 1e-4);
    EXPECT_NEAR(o[4], 4, 1e-4);
    EXPECT_NEAR(o[5], 2, 1e-4);
    // The bounds join all three slots: the box gives the least x, 95; the mesh the greatest y, 40;
    // the trimmed region, turned to x 98..106 and y -4..4, gives the other two sides.
    const Bounds b = pose.AttachmentBounds();
    ASSERT_TRUE(b.any);
    EXPECT_NEAR(b.minX, 95, 1e-4);
    EXPECT_NEAR(b.maxX, 106, 1e-4);
    EXPECT_NEAR(b.minY, -4, 1e-4);
    EXPECT_NEAR(b.maxY, 40, 1e-4);
}

TEST(SkeletonKit, JsonRefusals)
{
    std::string error;
    auto atlas = ReadAtlas(kAtlas, &error);
    ASSERT_TRUE(atlas);
    // Balanced brackets, 41 deep once wrapped in the table. That is well-formed JSON, so the
    // expected parse error shows that depth itself is refused, before the check that the top level
    // is an object.
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    const struct {
        // A std::string and not a pointer, because the deep case is a temporary that the table has
        // to own.
        std::string json;
        const char* reason;
    } cases[] = {
        {R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b"}]})", "not an earlier bone"},
        {R"({"bones": [{"name": "a", "parent": "a"}]})", "not an earlier bone"},
        {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "duplicate bone"},
        {R"({"bones": [{"name": "a", "x": 1e999}]})", "finite"},
        {R"({"bones": [{"name": "a", "x": NaN}]})", "finite"},
        {R"({"bones": [{"name": "a", "colour": 1}]})", "unknown key"},
        {R"({"bones": [{"name": "a", "transform": "sideways"}]})", "unknown transform"},
        {R"({"ik": [], "path": []})", "unknown key"},
        {R"({"bones": [{"name": "a"}, {"name": "b"}], "ik": [{"name": "k", "bones": ["a"], "target": "b",
            "stretch": true}]})",
         "unknown key"},
        {R"({"bones": [{"name": "a"}], "ik": [{"name": "k", "bones": ["nope"], "target": "a"}]})", "unknown bone"},
        {R"({"bones": [{"name": "a"}], "ik": [{"name": "k", "bones": ["a"], "target": "a"}]})", "its own target"},
        {R"({"bones": [{"name": "a"}, {"name": "b"}, {"name": "t"}],
            "ik": [{"name": "k", "bones": ["a", "b"], "target": "t"}]})",
         "not a child"},
        {R"({"bones": [{"name": "a"}, {"name": "b", "parent": "a"}, {"name": "c", "parent": "b"}, {"name": "t"}],
            "ik": [{"name": "k", "bones": ["a", "b", "c"], "target": "t"}]})",
         "bad bone count"},
        {R"({"bones": [{"name": "a"}, {"name": "t"}], "ik": [{"name": "k", "bones": ["a"], "target": "t",
            "mix": 2}]})",
         "outside 0..1"},
        {R"({"bones": [{"name": "a"}], "transform": [{"name": "k", "bones": ["a"], "target": "zz"}]})",
         "unknown target"},
        {R"({"bones": [{"name": "a"}, {"name": "t"}], "transform": [{"name": "k", "bones": ["a", "a"],
            "target": "t"}]})",
         "bone twice"},
        {R"({"slots": [{"name": "s", "bone": "nope"}]})", "unknown bone"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r", "attachment": "x"}]})", "no skin holds"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
            "skins": [{"name": "default", "attachments": {"s": {"x": {"path": "missing"}}}}]})",
         "not in the atlas"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
            "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "box",
              "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3], "vertices": [0, 0, 1, 0, 1, 1]}}}}]})",
         "out of range"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
            "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "box",
              "uvs": [0, 0], "triangles": [], "vertices": [1, 5, 0, 0, 1]}}}}]})",
         "bone that does not exist"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
            "skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": 2,
              "vertices": [0, 0, 1, 1]}}}}]})",
         "at least 3"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
            "skins": [{"name": "default", "attachments": {"s": {"c": {"type": "clipping", "end": "zz",
              "vertexCount": 3, "vertices": [0, 0, 1, 1, 1, 0]}}}}]})",
         "unknown slot"},
        {R"({"bones": [{"name": "r"}], "animations": [{"name": "a", "bones": {"r": {"rotate":
            [{"time": 1}, {"time": 0.5}]}}}]})",
         "out of order"},
        {R"({"bones": [{"name": "r"}], "animations": [{"name": "a", "bones": {"r": {"bend": []}}}]})",
         "unknown timeline kind"},
        {R"({"animations": [{"name": "a", "events": [{"time": 0, "name": "nope"}]}]})", "unknown event"},
        {R"({"animations": [{"name": "a"}, {"name": "a"}]})", "duplicate animation"},
        {R"({"bones": [{"name": "r"}], "animations": [{"name": "a", "bones": {"r": {"rotate":
            [{"time": 0, "curve": [2, 0, 0, 1]}]}}}]})",
         "outside 0..1"},
        {R"({"bones": [])", "ends early"},
        {R"({} x)", "after its end"},
        {"[" + deep + "]", "parse"},
        {R"([1])", "not an object"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ReadJson(*atlas, c.json, &error)) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " gave " << error;
    }
    std::string bones = R"({"bones": [)";
    // One bone over the limit, each with its own name so that the duplicate check does not refuse
    // the text first.
    for (int i = 0; i < 1025; ++i) bones += std::string(i ? "," : "") + R"({"name": "b)" + std::to_string(i) + "\"}";
    EXPECT_FALSE(ReadJson(*atlas, bones + "]}", &error));
    EXPECT_NE(error.find("1,024 bones"), std::string::npos);
}

TEST(SkeletonKit, ConstraintsMoveBonesAndTheirChildren)
{
    // upper and lower: a two-bone arm of 10 + 10 along x; hand at lower's
    // tip; goal at (10, 10); leader at (5, 5) turned 30 degrees.
    const std::string bones = R"("bones": [{"name": "r"}, {"name": "upper", "parent": "r", "length": 10},
        {"name": "lower", "parent": "upper", "x": 10, "length": 10}, {"name": "hand", "parent": "lower", "x": 10},
        {"name": "goal", "parent": "r", "x": 10, "y": 10}, {"name": "gun", "parent": "r"},
        {"name": "leader", "parent": "r", "x": 5, "y": 5, "rotation": 30}, {"name": "follower", "parent": "r",
        "x": -3}])";
    // The goal is sqrt(200) away and both arm bones are 10 long, so the elbow is a right angle:
    // the arm goes along x then up, or up then along x. A half mix goes half way from the
    // unconstrained pose: the follower's x from -3 to 5 gives 1, its angle from 0 to 30 gives 15.
    const struct {
        const char* constraints;
        const char* bone;
        float x, y, angle;
    } cases[] = {
        // Law of cosines: the elbow bends one way or the other, the tip
        // (and the hand on it) reaches the goal.
        {R"("ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "goal"}])", "lower", 10, 0, 90},
        {R"("ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "goal"}])", "hand", 10, 10, 90},
        {R"("ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "goal", "bendPositive": false}])",
         "lower", 0, 10, 0},
        {R"("ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "goal", "bendPositive": false}])",
         "hand", 10, 10, 0},
        {R"("ik": [{"name": "aim", "bones": ["gun"], "target": "goal"}])", "gun", 0, 0, 45},
        {R"("ik": [{"name": "aim", "bones": ["gun"], "target": "goal", "mix": 0.5}])", "gun", 0, 0, 22.5f},
        {R"("transform": [{"name": "t", "bones": ["follower"], "target": "leader", "rotation": 10,
            "scaleMix": 0, "shearMix": 0}])",
         "follower", 5, 5, 40},
        {R"("transform": [{"name": "t", "bones": ["follower"], "target": "leader", "rotateMix": 0.5,
            "translateMix": 0.5}])",
         "follower", 1, 2.5f, 15},
    };
    std::string error;
    auto atlas = ReadAtlas(kAtlas, &error);
    for (const auto& c : cases) {
        auto data = ReadJson(*atlas, "{" + bones + ", " + c.constraints + "}", &error);
        ASSERT_TRUE(data) << error;
        Skeleton pose(*data);
        pose.UpdateWorldTransform();
        const Bone& b = pose.bones[size_t(data->FindBone(c.bone))];
        EXPECT_NEAR(b.worldX, c.x, 1e-3) << c.constraints << " " << c.bone;
        EXPECT_NEAR(b.worldY, c.y, 1e-3) << c.constraints << " " << c.bone;
        // The world angle is read from the bone's x axis (a, c), so a positive scale would not
        // change it.
        EXPECT_NEAR(std::atan2(b.c, b.a) * 180 / M_PI, c.angle, 1e-2) << c.constraints << " " << c.bone;
        // The pose's own values stay for the next frame.
        EXPECT_EQ(b.rotation, b.data->rotation);
    }
}

TEST(SkeletonKit, AnimationSampling)
{
    std::string error;
    auto atlas = ReadAtlas(kAtlas, &error);
    auto data = ReadJson(*atlas, R"({
        "bones": [{"name": "r", "rotation": 10, "x": 1}],
        "slots": [{"name": "s", "bone": "r"}],
        "skins": [{"name": "default", "attachments": {"s": {"box": {}}}}],
        "events": [{"name": "e", "int": 3}],
        "animations": [{"name": "a",
          "bones": {"r": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90, "curve": "stepped"},
                                     {"time": 2, "angle": 0}],
                          "translate": [{"time": 0, "x": 0, "curve": [0.5, 0, 0.5, 1]}, {"time": 1, "x": 10}]}},
          "slots": {"s": {"attachment": [{"time": 0.5, "name": "box"}, {"time": 1.5, "name": null}]}},
          "events": [{"time": 0.5, "name": "e"}, {"time": 1.5, "name": "e", "int": 7}]}]})",
                         &error);
    ASSERT_TRUE(data) << error;
    const Animation& a = data->animations[0];
    // The time of the latest key in any timeline, here the last rotate key; translate stops at 1
    // and the events at 1.5.
    EXPECT_FLOAT_EQ(a.duration, 2);
    Skeleton pose(*data);
    std::vector<const Event*> events;
    // Events fire when later than the previous time and no later than the new one. Starting at -1
    // leaves nothing out, and the event at exactly 0.5 fires now, so the next call, which starts
    // from 0.5, does not fire it again.
    Animation_Apply(a, pose, -1, 0.5f, true, &events);
    EXPECT_NEAR(pose.bones[0].rotation, 10 + 45, 1e-3);  // linear half way
    EXPECT_NEAR(pose.bones[0].x, 1 + 5, 1e-3);            // symmetric Bézier at its middle
    ASSERT_TRUE(pose.slots[0].attachment);
    ASSERT_EQ(events.size(), 1u);
    // The key gives no int of its own, so it takes the event's 3; the later key overrides it with
    // 7.
    EXPECT_EQ(events[0]->intValue, 3);
    events.clear();
    Animation_Apply(a, pose, 0.5f, 1.75f, true, &events);
    // Key values are added to the setup pose and not to the last result: 100 again starts from 10,
    // where piling onto the earlier 55 would give 145.
    EXPECT_NEAR(pose.bones[0].rotation, 10 + 90, 1e-3);  // stepped holds
    // A key with a null name empties the slot, and it holds from 1.5 on.
    EXPECT_FALSE(pose.slots[0].attachment);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->intValue, 7);
    // Looping across the end fires the rest of the loop, then its start.
    events.clear();
    // The new time is passed unwrapped, past the duration of 2, and stands for 0.6 in the next
    // loop. Nothing is left between 1.75 and 2, so only the event at 0.5 fires.
    Animation_Apply(a, pose, 1.75f, 2.6f, true, &events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->intValue, 3);
}

TEST(SkeletonKit, ScrambleRoundTrip)
{
    // Longer than two runs of the 256-step keystream, so the round trip also covers the key
    // starting over. As 7 is odd, i * 7 passes through every byte value.
    std::string text(600, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
    std::string copy = text;
    Skeleton_Scramble(reinterpret_cast<uint8_t*>(copy.data()), copy.size());
    EXPECT_NE(copy, text);
    // The keystream covers every byte value once a period.
    std::vector<bool> seen(256);
    uint8_t key = kSkeletonKeySeed;
    // 256 steps that mark 256 different keys mean that none repeats early; a shorter cycle would
    // leave gaps in seen.
    for (int i = 0; i < 256; ++i, key = Skeleton_NextKey(key)) seen[key] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
    // Only the bytes and their length are passed, so unscrambling has to start the keystream again
    // by itself and not carry on from the call above.
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(copy.data()), copy.size());
    EXPECT_EQ(copy, text);
}
