// The skeleton kit's animation state (tracks, mixing, events), bounds
// polygons with their hit tests, and the clipper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "sprite/skeleton/Skeleton_Bounds.h"
#include "sprite/skeleton/Skeleton_Data.h"
#include "sprite/skeleton/Skeleton_State.h"

using namespace skel;

namespace {

// One bone with a 20 x 20 bounding box about it (a concave notch on its
// right edge) and a clipping polygon; "wave" holds the bone at 0 degrees,
// "rest" at 90, "lift" moves it up by 5; "walk" loops over 1 s with steps
// at 0.25 and 0.75 s.
const char* const kJson = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
  "slots": [{"name": "hit", "bone": "arm", "attachment": "box"},
            {"name": "clip", "bone": "root", "attachment": "clip"}],
  "skins": [{"name": "default", "attachments": {
    "hit": {"box": {"type": "boundingbox", "vertexCount": 5,
                    "vertices": [-10, -10, 10, -10, 5, 0, 10, 10, -10, 10]}},
    "clip": {"clip": {"type": "clipping", "vertexCount": 5, "vertices": [0, 0, 10, 0, 5, 5, 10, 10, 0, 10]}}}}],
  "events": [{"name": "step", "string": "dust"}],
  "animations": [
    {"name": "wave", "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}]}}},
    {"name": "rest", "bones": {"arm": {"rotate": [{"time": 0, "angle": 90}]}}},
    {"name": "lift", "bones": {"arm": {"translate": [{"time": 0, "x": 0, "y": 5}]}}},
    {"name": "walk", "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}},
     "events": [{"time": 0.25, "name": "step", "int": 1}, {"time": 0.75, "name": "step", "int": 2}]}]})";

struct Kit {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    Kit()
    {
        std::string error;
        atlas = Atlas_Read("", 0, "", nullptr, nullptr, &error);
        data = SkeletonData_ReadJson(kJson, std::strlen(kJson), *atlas, &error);
        EXPECT_TRUE(data) << error;
    }
    const Animation* Anim(const char* name) const { return data->FindAnimation(name); }
};

}  // namespace

TEST(SkeletonState, MixCrossfadesAndHigherTracksLayerOver)
{
    Kit kit;
    ASSERT_TRUE(kit.data);
    AnimationStateData mixes(*kit.data);
    mixes.SetMix(kit.Anim("wave"), kit.Anim("rest"), 0.2f);
    AnimationState state(mixes);
    Skeleton pose(*kit.data);
    ASSERT_TRUE(state.SetAnimation(0, kit.Anim("wave"), true));
    state.Update(0.05f, nullptr);
    state.SetAnimation(0, kit.Anim("rest"), true);
    ASSERT_TRUE(state.GetCurrent(0)->mixingFrom);
    state.Update(0.1f, nullptr);
    state.Apply(pose);
    EXPECT_NEAR(pose.bones[1].rotation, 45, 1e-3);  // half way through 0.2 s
    state.Update(0.1f, nullptr);
    EXPECT_FALSE(state.GetCurrent(0)->mixingFrom);  // the mix ended
    state.Apply(pose);
    EXPECT_NEAR(pose.bones[1].rotation, 90, 1e-3);
    // Without a mix the change is at once.
    state.SetAnimation(0, kit.Anim("wave"), true);
    EXPECT_FALSE(state.GetCurrent(0)->mixingFrom);
    // Track 1 adds what it keys and replaces what track 0 keys too.
    state.SetAnimation(1, kit.Anim("lift"), false);
    state.Update(0.1f, nullptr);
    state.Apply(pose);
    EXPECT_NEAR(pose.bones[1].rotation, 0, 1e-3);
    EXPECT_NEAR(pose.bones[1].y, 5, 1e-3);
    state.SetAnimation(1, kit.Anim("rest"), false);
    state.Apply(pose);
    EXPECT_NEAR(pose.bones[1].rotation, 90, 1e-3);
    // Tracks outside 0..63 do nothing.
    EXPECT_FALSE(state.SetAnimation(-1, kit.Anim("rest"), true));
    EXPECT_FALSE(state.SetAnimation(AnimationState::kMaxTracks, kit.Anim("rest"), true));
    EXPECT_EQ(state.TrackCount(), 2);
    state.ClearTrack(1);
    EXPECT_FALSE(state.GetCurrent(1));
}

TEST(SkeletonState, EventsFireOncePerCrossing)
{
    Kit kit;
    ASSERT_TRUE(kit.data);
    AnimationStateData mixes(*kit.data);
    AnimationState state(mixes);
    state.SetAnimation(2, kit.Anim("walk"), true);
    // Steps of 1/16 s: the keys at 0.25 and 0.75 s are crossed at steps 4
    // and 12, then a loop later at 20 and 28.
    std::vector<int> fired;
    std::vector<FiredEvent> events;
    for (int step = 1; step <= 32; ++step) {
        events.clear();
        state.Update(0.0625f, &events);
        for (const FiredEvent& e : events) {
            fired.push_back(step);
            EXPECT_EQ(e.track, 2);
            EXPECT_EQ(e.event->data->name, "step");
            EXPECT_EQ(e.event->stringValue, "dust");  // the data's default
        }
    }
    EXPECT_EQ(fired, (std::vector<int>{4, 12, 20, 28}));
    // No step and a step back fire nothing; one long step fires each
    // crossing (0.75 of this loop, then 0.25 and 0.75 of two more).
    events.clear();
    state.Update(0, &events);
    state.Update(-0.5f, &events);
    EXPECT_TRUE(events.empty());
    state.GetCurrent(2)->trackTime = 0.5f;
    state.Update(2.5f, &events);
    std::vector<int32_t> ints;
    for (const FiredEvent& e : events) ints.push_back(e.event->intValue);
    EXPECT_EQ(ints, (std::vector<int32_t>{2, 1, 2, 1, 2}));
}

TEST(SkeletonState, BoundsHitTestsAndRotation)
{
    Kit kit;
    ASSERT_TRUE(kit.data);
    for (const float scaleX : {1.0f, -1.0f}) {
        Skeleton pose(*kit.data);
        pose.scaleX = scaleX;  // mirrored polygons wind the other way
        pose.UpdateWorldTransform();
        SkeletonBounds bounds;
        bounds.Update(pose);
        ASSERT_EQ(bounds.Count(), 1u);
        EXPECT_EQ(bounds.Polygon(0).attachment->name, "box");
        EXPECT_FLOAT_EQ(bounds.minX, -10);
        EXPECT_FLOAT_EQ(bounds.maxY, 10);
        EXPECT_TRUE(bounds.ContainsPoint(-2, 0));
        EXPECT_EQ(bounds.ContainsPoint(8 * scaleX, 0), false);  // in the notch
        EXPECT_FALSE(bounds.ContainsPoint(15, 0));
        EXPECT_TRUE(bounds.IntersectsSegment(-20, 0, 0, 0));
        EXPECT_FALSE(bounds.IntersectsSegment(-20, 20, 20, 20));
        // A quarter turn about the origin: the notch looks up.
        bounds.Rotate(0, 0, 90);
        EXPECT_FALSE(bounds.ContainsPoint(0, 8 * scaleX));
        EXPECT_TRUE(bounds.ContainsPoint(0, -5 * scaleX));
    }
}

TEST(SkeletonState, ClipperKeepsTheHullsInsideWithTheirTextureCoordinates)
{
    Kit kit;
    ASSERT_TRUE(kit.data);
    Skeleton pose(*kit.data);
    pose.UpdateWorldTransform();
    SkeletonClipping clipper;
    const Slot& clipSlot = pose.slots[1];
    clipper.ClipStart(pose, clipSlot, *clipSlot.attachment);
    ASSERT_TRUE(clipper.IsClipping());
    EXPECT_EQ(clipper.Hull().size(), 8u);  // the notch is gone: a square
    // A triangle over the square's corner; u, v = x / 20, y / 20.
    const float vertices[] = {0, 0, 20, 0, 0, 20};
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    const uint16_t triangles[] = {0, 1, 2};
    clipper.ClipTriangles(vertices, uvs, triangles, 3);
    ASSERT_FALSE(clipper.clippedTriangles.empty());
    float area = 0;
    const auto& v = clipper.clippedVertices;
    for (size_t t = 0; t + 2 < clipper.clippedTriangles.size(); t += 3) {
        const size_t a = clipper.clippedTriangles[t], b = clipper.clippedTriangles[t + 1],
                     c = clipper.clippedTriangles[t + 2];
        area += std::fabs((v[2 * b] - v[2 * a]) * (v[2 * c + 1] - v[2 * a + 1]) -
                          (v[2 * c] - v[2 * a]) * (v[2 * b + 1] - v[2 * a + 1])) / 2;
    }
    EXPECT_NEAR(area, 100, 1e-2);
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        EXPECT_LE(v[i], 10 + 1e-4);
        EXPECT_NEAR(clipper.clippedUVs[i], v[i] / 20, 1e-5);
        EXPECT_NEAR(clipper.clippedUVs[i + 1], v[i + 1] / 20, 1e-5);
    }
    // The slot before the end slot does not end it; the draw's end does.
    clipper.ClipEnd(pose.slots[0]);
    EXPECT_TRUE(clipper.IsClipping());
    clipper.ClipEnd();
    EXPECT_FALSE(clipper.IsClipping());
}
