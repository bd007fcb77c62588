// An instance's skeleton state: tracks by name, frames, the update's wrap
// and direction rules, steps backwards, and events delivered after the
// advance, also when a listener releases the state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "sprite/Skeleton_Instance.h"

namespace {

// "walk" loops over 1 s with steps at 0.25 and 0.75 s; "still" has no
// length.
const char* const kJson = R"({
  "bones": [{"name": "root"}, {"name": "leg", "parent": "root"}],
  "events": [{"name": "step"}],
  "animations": [
    {"name": "walk", "bones": {"leg": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
     "events": [{"time": 0.25, "name": "step", "int": 1}, {"time": 0.75, "name": "step", "int": 2}]},
    {"name": "still", "bones": {"leg": {"rotate": [{"time": 0, "angle": 45}]}}}]})";

struct Kit {
    std::unique_ptr<skel::Atlas> atlas;
    std::unique_ptr<skel::SkeletonData> data;
    Kit()
    {
        std::string error;
        atlas = skel::Atlas_Read("", 0, "", nullptr, nullptr, &error);
        data = skel::SkeletonData_ReadJson(kJson, std::strlen(kJson), *atlas, &error);
        EXPECT_TRUE(data) << error;
    }
};

// Ten frames a second: "walk" is 10 frames long.
constexpr double kTenth = 0.1;

bool Step(CSkeletonInstance& s, float frame, const SkeletonInstanceListener* listener = nullptr,
          double perFrame = kTenth)
{
    return s.Update(frame, 0, 0, 1, 1, 0, perFrame, listener);
}

}  // namespace

TEST(SkeletonInstance, WrapDirectionAndStepsBackwards)
{
    Kit kit;
    ASSERT_TRUE(kit.data);
    // Forward from 9 to 1 plays on through the wrap: two frames.
    {
        CSkeletonInstance s(*kit.data);
        for (int f = 1; f <= 9; ++f) EXPECT_TRUE(Step(s, float(f)));
        EXPECT_EQ(s.LastDirection(), 1);
        Step(s, 1);
        EXPECT_NEAR(s.State().GetCurrent(0)->trackTime, 1.1f, 1e-5);
        EXPECT_NEAR(s.GetAnimationFrame(0, 10), 1, 1e-3);
        // Nothing changed: no step.
        EXPECT_FALSE(Step(s, 1));
    }
    // A step back larger than the track time wraps to the animation's end.
    {
        CSkeletonInstance s(*kit.data);
        Step(s, 6);  // half the loop or more away: no direction
        EXPECT_EQ(s.LastDirection(), 0);
        s.SetAnimationFrame(0, 1, 10);
        EXPECT_TRUE(s.dirty);
        Step(s, 1);  // back 5 frames from a track time of 0.1 s
        EXPECT_NEAR(s.State().GetCurrent(0)->trackTime, 0.6f, 1e-5);
        EXPECT_NEAR(s.Skeleton().bones[1].rotation, 54, 1e-2);  // the pose at 0.6 s
    }
}

TEST(SkeletonInstance, TracksByName)
{
    Kit kit;
    ASSERT_TRUE(kit.data);
    CSkeletonInstance s(*kit.data);
    EXPECT_EQ(s.GetAnimationName(0), "walk");  // the first animation, looping
    EXPECT_TRUE(s.IsTrackLooping(0));
    // Another track plays but answers false; tracks outside 0..63 do nothing.
    EXPECT_FALSE(s.SetAnimationOnTrack("walk", 1, false, 1));
    EXPECT_EQ(s.GetAnimationName(1), "walk");
    EXPECT_FALSE(s.SetAnimationOnTrack("walk", 64, false, 1));
    EXPECT_FALSE(s.SetAnimationOnTrack("walk", -1, false, 1));
    EXPECT_EQ(s.GetAnimationName(64), "");
    EXPECT_FALSE(s.SetAnimation("nope", true, 1));
    EXPECT_EQ(s.GetAnimationName(0), "walk");
    EXPECT_FLOAT_EQ(s.GetAnimationFrameCount(1.0 / 30, 0), 30);
    EXPECT_FLOAT_EQ(s.GetAnimationFrameCount(0, 0), 0);  // a speed of 0 counts no frames
    s.ClearTrack(1);
    EXPECT_EQ(s.GetAnimationName(1), "");
    // A zero-length animation: false, frame 0, dirty; the next update
    // advances a second.
    EXPECT_FALSE(s.SetAnimation("still", false, 1));
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(s.LastFrame(), 0);
    EXPECT_TRUE(Step(s, 0));
    EXPECT_FLOAT_EQ(s.State().GetCurrent(0)->trackTime, 1);
    EXPECT_TRUE(s.IsTrackFinished(0));
    EXPECT_NEAR(s.Skeleton().bones[1].rotation, 45, 1e-3);
}

namespace {

struct Seen {
    CSkeletonInstance* state = nullptr;
    const SkeletonInstanceListener* listener = nullptr;
    std::vector<std::pair<int, int32_t>> events;  // (frame, int value)
    int frame = 0;
    int updates = 0;
    bool releaseAtFirst = false;
    bool nested = false;
};

SkeletonInstanceListener ListenerOf(Seen& seen)
{
    SkeletonInstanceListener listener;
    listener.user = &seen;
    listener.animationUpdate = [](void* user) { ++static_cast<Seen*>(user)->updates; };
    listener.userEvent = [](void* user, int32_t track, const skel::Event& e) {
        Seen& s = *static_cast<Seen*>(user);
        EXPECT_EQ(track, 0);
        s.events.emplace_back(s.frame, e.intValue);
        // An update from inside the delivery delivers nothing.
        if (s.nested) s.state->Update(float(s.frame) + 8, 0, 0, 1, 1, 0, 1.0 / 16, s.listener);
        if (s.releaseAtFirst) CSkeletonInstance_Release(s.state);
    };
    return listener;
}

}  // namespace

TEST(SkeletonInstance, EventsAreDeliveredAfterTheAdvance)
{
    Kit kit;
    ASSERT_TRUE(kit.data);
    // Sixteen frames a second: the steps at 0.25 and 0.75 s are crossed at
    // frames 4 and 12, and again a loop later.
    Seen seen;
    const SkeletonInstanceListener listener = ListenerOf(seen);
    seen.listener = &listener;
    auto* s = new CSkeletonInstance(*kit.data);
    seen.state = s;
    for (seen.frame = 1; seen.frame <= 32; ++seen.frame) Step(*s, float(seen.frame), &listener, 1.0 / 16);
    EXPECT_EQ(seen.events, (std::vector<std::pair<int, int32_t>>{{4, 1}, {12, 2}, {20, 1}, {28, 2}}));
    EXPECT_EQ(seen.updates, 32);
    // Unchanged: still an Animation Update, no step.
    EXPECT_FALSE(Step(*s, 32, &listener, 1.0 / 16));
    EXPECT_EQ(seen.updates, 33);
    // Frame 32 wrapped to 0 (no direction); 33 goes forward again, and the
    // first step back after a forward one plays on across the wrap (15
    // frames, both steps); only the steps after it go backwards, silently.
    Step(*s, 33, &listener, 1.0 / 16);
    seen.events.clear();
    seen.frame = 32;
    Step(*s, 32, &listener, 1.0 / 16);
    EXPECT_EQ(seen.events.size(), 2u);
    seen.events.clear();
    const float before = s->State().GetCurrent(0)->trackTime;
    for (seen.frame = 31; seen.frame >= 25; --seen.frame) Step(*s, float(seen.frame), &listener, 1.0 / 16);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_NEAR(s->State().GetCurrent(0)->trackTime, before - 7.0f / 16, 1e-5);
    CSkeletonInstance_Release(s);

    // A nested update fires nothing; a release from the listener frees the
    // state once the update returns (ASan watches).
    Seen second;
    const SkeletonInstanceListener listener2 = ListenerOf(second);
    second.listener = &listener2;
    second.nested = true;
    second.releaseAtFirst = true;
    second.state = new CSkeletonInstance(*kit.data);
    bool result = true;
    for (second.frame = 1; second.frame <= 4; ++second.frame)
        result = Step(*second.state, float(second.frame), &listener2, 1.0 / 16);
    EXPECT_FALSE(result);
    EXPECT_EQ(second.events, (std::vector<std::pair<int, int32_t>>{{4, 1}}));
}

namespace {

// Slots "body" (half-transparent red) and "hand" (a 10 x 10 box, or the
// red skin's 20 x 20 "grip").
const char* const kSkinned = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "body", "bone": "root", "color": "ff000080"},
            {"name": "hand", "bone": "root", "attachment": "box"}],
  "skins": [{"name": "default", "attachments": {"hand": {"box": {"type": "boundingbox", "vertexCount": 4,
                 "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}}}},
            {"name": "red", "attachments": {"hand": {"grip": {"type": "boundingbox", "vertexCount": 4,
                 "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}}}],
  "events": [{"name": "step"}, {"name": "other"}],
  "animations": [
    {"name": "walk", "bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}},
     "events": [{"time": 0.25, "name": "step"}, {"time": 0.75, "name": "step"}]},
    {"name": "still", "bones": {"root": {"rotate": [{"time": 0, "angle": 0}]}}},
    {"name": "empty"}]})";

}  // namespace

TEST(SkeletonInstance, SkinsAttachmentsSlotColoursEventFramesAndBox)
{
    std::string error;
    auto atlas = skel::Atlas_Read("", 0, "", nullptr, nullptr, &error);
    auto data = skel::SkeletonData_ReadJson(kSkinned, std::strlen(kSkinned), *atlas, &error);
    ASSERT_TRUE(data) << error;
    CSkeletonInstance s(*data);
    EXPECT_EQ(s.GetSkinName(), "default");
    EXPECT_EQ(s.GetAttachmentName("hand"), "box");
    // Skins: another skin resets the slots (the setup "box" comes from the
    // default skin); the same name changes nothing.
    EXPECT_TRUE(s.SetSkin("red"));
    EXPECT_EQ(s.GetAttachmentName("hand"), "box");
    EXPECT_TRUE(s.SetAttachment("hand", "grip"));
    EXPECT_TRUE(s.SetSkin("red"));
    EXPECT_EQ(s.GetAttachmentName("hand"), "grip");
    EXPECT_FALSE(s.SetSkin("nope"));
    EXPECT_TRUE(s.SetSkin(nullptr));
    EXPECT_EQ(s.GetSkinName(), "default");
    EXPECT_EQ(s.GetAttachmentName("hand"), "box");
    // Attachments: the current skin's, else another skin's.
    const struct {
        const char* slot;
        const char* attachment;
        bool set;
        const char* shown;
    } attachments[] = {
        {"hand", "grip", true, "grip"},  // only the red skin holds it
        {"hand", "zz", false, "grip"},
        {"nope", "box", false, "grip"},
        {"hand", nullptr, true, ""},
        {"hand", "box", true, "box"},
    };
    for (const auto& a : attachments) {
        EXPECT_EQ(s.SetAttachment(a.slot, a.attachment), a.set) << (a.attachment ? a.attachment : "none");
        EXPECT_EQ(s.GetAttachmentName("hand"), a.shown);
    }
    EXPECT_TRUE(s.FindAttachment("hand", "grip"));
    EXPECT_FALSE(s.FindAttachment("hand", "zz"));
    EXPECT_FALSE(s.FindAttachment("body", "box"));
    // Slot colours: red in the low byte; a missing slot is white, alpha 1.
    EXPECT_EQ(s.GetSlotColour("body"), 0xFF0000FFu);
    EXPECT_NEAR(s.GetSlotAlpha("body"), 128.0f / 255, 1e-6);
    EXPECT_EQ(s.GetSlotColour("hand"), 0xFFFFFFFFu);
    EXPECT_EQ(s.GetSlotColour("nope"), 0xFFFFFFFFu);
    EXPECT_EQ(s.GetSlotAlpha("nope"), 1.0f);
    s.SetSlotColour("hand", 0x00FF00FFu);
    s.SetSlotAlpha("hand", 0.25f);
    EXPECT_EQ(s.GetSlotColour("hand"), 0xFFFF00FFu);
    EXPECT_EQ(s.GetSlotAlpha("hand"), 0.25f);
    // Event frames at 60 frames a second.
    std::vector<double> frames;
    EXPECT_TRUE(s.GetEventFrames("walk", "step", 60, &frames));
    EXPECT_EQ(frames, (std::vector<double>{15, 45}));
    for (const auto& [animation, event] : {std::pair<const char*, const char*>{"walk", "other"},
                                           {"nope", "step"}, {"still", "step"}, {"empty", "step"}}) {
        EXPECT_FALSE(s.GetEventFrames(animation, event, 60, &frames)) << animation << " " << event;
        EXPECT_TRUE(frames.empty());
    }
    // The box of the bounds follows the skeleton's position.
    float box[4] = {};
    s.Update(0, 100, 50, 1, 1, 0, 1.0 / 60, nullptr);
    ASSERT_TRUE(s.GetMinMax(&box[0], &box[1], &box[2], &box[3]));
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{95, 45, 105, 55}));
    s.SetAttachment("hand", nullptr);
    EXPECT_FALSE(s.GetMinMax(&box[0], &box[1], &box[2], &box[3]));
}

TEST(SkeletonInstance, SlotsUnderAPointAndBoneStates)
{
    // "back" a 20 x 10 region at the root, "front" a 6 x 6 box over it, "arm"
    // a bone 30 to the right turned a quarter.
    const char* const atlasText = "page.png\nsize: 64,32\nbox\n  xy: 0,0\n  size: 20,10\n";
    const char* const json = R"({
      "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 30, "rotation": 90}],
      "slots": [{"name": "back", "bone": "root", "attachment": "box"},
                {"name": "front", "bone": "root", "attachment": "hit"}],
      "skins": [{"name": "default", "attachments": {"back": {"box": {}},
        "front": {"hit": {"type": "boundingbox", "vertexCount": 4, "vertices": [-3, -3, 3, -3, 3, 3, -3, 3]}}}}],
      "animations": [{"name": "idle", "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}]}}}]})";
    std::string error;
    auto atlas = skel::Atlas_Read(atlasText, std::strlen(atlasText), "", nullptr, nullptr, &error);
    ASSERT_TRUE(atlas) << error;
    auto data = skel::SkeletonData_ReadJson(json, std::strlen(json), *atlas, &error);
    ASSERT_TRUE(data) << error;
    CSkeletonInstance s(*data);
    using Names = std::vector<std::string>;
    for (const float xscale : {1.0f, -1.0f}) {  // mirrored, the region winds the other way
        s.Update(0, 0, 0, xscale, 1, 0, 1.0 / 60, nullptr);
        EXPECT_EQ(s.FindSlotsAt(0, 0), (Names{"front", "back"})) << xscale;
        EXPECT_EQ(s.FindSlotsAt(8 * xscale, 0), (Names{"back"})) << xscale;
        EXPECT_EQ(s.FindSlotsAt(0, 8), Names{}) << xscale;
    }
    // Turned a quarter: the 20 x 10 region stands upright.
    s.Update(0, 0, 0, 1, 1, 90, 1.0 / 60, nullptr);
    EXPECT_EQ(s.FindSlotsAt(0, 8), (Names{"back"}));
    EXPECT_EQ(s.FindSlotsAt(8, 0), Names{});

    s.Update(0, 100, 50, 1, 1, 0, 1.0 / 60, nullptr);
    CSkeletonInstance::BoneState arm;
    ASSERT_TRUE(s.GetBoneState("arm", &arm));
    EXPECT_EQ(arm.parent, "root");
    EXPECT_NEAR(arm.worldX, 130, 1e-4);
    EXPECT_NEAR(arm.worldAngleX, 90, 1e-3);
    EXPECT_NEAR(std::fabs(arm.worldAngleY), 180, 1e-3);  // the y column points left
    EXPECT_NEAR(arm.worldScaleX, 1, 1e-5);
    EXPECT_FALSE(s.GetBoneState("nope", &arm));
    // A new world position goes through the parent's space; a root's
    // through the skeleton's.
    const float wx = 110, wy = 60;
    CSkeletonInstance::BoneChange change;
    change.worldX = &wx;
    change.worldY = &wy;
    ASSERT_TRUE(s.SetBoneState("root", change));
    CSkeletonInstance::BoneState root;
    s.GetBoneState("root", &root);
    EXPECT_NEAR(root.x, 10, 1e-4);
    EXPECT_NEAR(root.y, 10, 1e-4);
    EXPECT_NEAR(root.worldX, 110, 1e-4);
    ASSERT_TRUE(s.SetBoneState("arm", change));
    s.GetBoneState("arm", &arm);
    EXPECT_NEAR(arm.x, 0, 1e-4);
    EXPECT_NEAR(arm.worldY, 60, 1e-4);
    // The same world position: x and y set the local position.
    const float angle = 45, x = 5;
    CSkeletonInstance::BoneChange local;
    local.angle = &angle;
    local.x = &x;
    ASSERT_TRUE(s.SetBoneState("arm", local));
    s.GetBoneState("arm", &arm);
    EXPECT_NEAR(arm.worldX, 115, 1e-4);
    EXPECT_NEAR(arm.worldAngleX, 45, 1e-3);
}

TEST(SkeletonInstance, BoundsHitShapesThatCrossOrHoldEachOther)
{
    // A 20 x 20 box about the root (the skinned skeleton's red "grip").
    std::string error;
    auto atlas = skel::Atlas_Read("", 0, "", nullptr, nullptr, &error);
    auto data = skel::SkeletonData_ReadJson(kSkinned, std::strlen(kSkinned), *atlas, &error);
    ASSERT_TRUE(data) << error;
    CSkeletonInstance a(*data), b(*data), small(*data);
    a.SetSkin("red");
    a.SetAttachment("hand", "grip");
    b.SetSkin("red");
    b.SetAttachment("hand", "grip");
    a.Update(0, 0, 0, 1, 1, 0, 1.0 / 60, nullptr);    // -10..10
    b.Update(0, 15, 0, 1, 1, 0, 1.0 / 60, nullptr);   // 5..25: crosses a
    small.Update(0, 2, 2, 1, 1, 0, 1.0 / 60, nullptr); // -3..7 (the 10 x 10 box): inside a
    const struct {
        const char* what;
        bool hit;
        bool expected;
    } cases[] = {
        {"point inside", a.BoundsHitPoint(9, -9), true},
        {"point outside", a.BoundsHitPoint(11, 0), false},
        {"line crossing", a.BoundsHitLine(-20, 0, 0, 0), true},
        {"line inside", a.BoundsHitLine(-1, 0, 1, 0), true},
        {"line apart", a.BoundsHitLine(-20, 15, 20, 15), false},
        {"rectangle crossing", a.BoundsHitRectangle(5, 5, 30, 30), true},
        {"rectangle inside", a.BoundsHitRectangle(-1, -1, 1, 1), true},
        {"rectangle around", a.BoundsHitRectangle(-50, -50, 50, 50), true},
        {"rectangle apart", a.BoundsHitRectangle(11, 11, 30, 30), false},
        {"skeletons crossing", a.BoundsHitSkeleton(b), true},
        {"skeleton inside", a.BoundsHitSkeleton(small), true},
        {"skeleton around", small.BoundsHitSkeleton(a), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.hit, c.expected) << c.what;
    b.Update(0, 40, 0, 1, 1, 0, 1.0 / 60, nullptr);
    EXPECT_FALSE(a.BoundsHitSkeleton(b));
}

TEST(SkeletonInstance, CopyTakesAnimationSkinAttachmentsMixesAndPose)
{
    std::string error;
    auto atlas = skel::Atlas_Read("", 0, "", nullptr, nullptr, &error);
    auto data = skel::SkeletonData_ReadJson(kSkinned, std::strlen(kSkinned), *atlas, &error);
    ASSERT_TRUE(data) << error;
    CSkeletonInstance original(*data);
    original.SetMix("walk", "still", 0.5f);
    original.SetSkin("red");
    original.SetAttachment("hand", "grip");
    original.drawCollision = true;
    for (int f = 1; f <= 6; ++f) original.Update(float(f), 40, 30, 2, 1, 0, 0.1, nullptr);
    CSkeletonInstance copy(original, 0.1);
    EXPECT_EQ(copy.GetAnimationName(0), "walk");
    EXPECT_EQ(copy.GetSkinName(), "red");
    EXPECT_EQ(copy.GetAttachmentName("hand"), "grip");
    EXPECT_TRUE(copy.drawCollision);
    EXPECT_FALSE(copy.dirty);
    EXPECT_EQ(copy.LastDirection(), 0);
    EXPECT_FLOAT_EQ(copy.LastFrame(), 6);
    EXPECT_NEAR(copy.GetAnimationFrame(0, 10), 6, 1e-3);
    EXPECT_EQ(copy.Skeleton().x, 40);
    EXPECT_EQ(copy.Skeleton().scaleX, 2);
    float box[4];
    ASSERT_TRUE(copy.GetMinMax(&box[0], &box[1], &box[2], &box[3]));
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{20, 20, 60, 40}));
    // The mix table came along: walk into still crossfades.
    copy.SetAnimation("still", false, 1);
    EXPECT_TRUE(copy.State().GetCurrent(0)->mixingFrom);
    // The copy starts the original's animation unmixed: its mixes come
    // after it.
    ASSERT_TRUE(original.State().GetCurrent(0));
    original.SetMix("walk", "still", 5);
    original.SetAnimation("still", false, 1);
    ASSERT_TRUE(original.State().GetCurrent(0)->mixingFrom);
    CSkeletonInstance unmixed(original, 0.1);
    EXPECT_EQ(unmixed.GetAnimationName(0), "still");
    EXPECT_FALSE(unmixed.State().GetCurrent(0)->mixingFrom);
}
