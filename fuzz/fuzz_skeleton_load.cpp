// libFuzzer target: a skeleton's atlas and JSON texts (a 4-byte atlas
// length, the atlas, then the JSON). What reads is posed in the setup pose
// and at a few times of every animation (looping, with events), and every
// shown attachment's world vertices and the bounds are computed; then an
// animation state mixes every animation into the next on two tracks, and
// the bounds' hit tests and the clipper run over each pose.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sprite/skeleton/Skeleton_Data.h"
#include "sprite/skeleton/Skeleton_Bounds.h"
#include "sprite/skeleton/Skeleton_Pose.h"
#include "sprite/skeleton/Skeleton_State.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    uint32_t atlasLength;
    std::memcpy(&atlasLength, data, 4);
    if (atlasLength > size - 4) return 0;
    const char* atlasText = reinterpret_cast<const char*>(data + 4);
    const char* json = atlasText + atlasLength;
    const size_t jsonLength = size - 4 - atlasLength;
    std::string error;
    auto atlas = skel::Atlas_Read(atlasText, atlasLength, "", nullptr, nullptr, &error);
    if (!atlas) return 0;
    auto skeletonData = skel::SkeletonData_ReadJson(json, jsonLength, *atlas, &error);
    if (!skeletonData) return 0;
    skel::Skeleton pose(*skeletonData);
    std::vector<float> world;
    skel::SkeletonBounds bounds;
    skel::SkeletonClipping clipper;
    auto measure = [&]() {
        pose.UpdateWorldTransform();
        (void)pose.AttachmentBounds();
        for (const skel::Slot& slot : pose.slots) {
            const skel::Attachment* a = slot.attachment;
            if (!a) continue;
            world.resize(size_t(a->worldVerticesLength) + 8);
            if (a->type == skel::AttachmentType::Region)
                skel::Region_WorldVertices(*a, pose.bones[size_t(slot.data->bone)], world.data());
            else if (a->type != skel::AttachmentType::Point)
                skel::Vertex_WorldVertices(*a, pose, slot, world.data());
            if (a->type == skel::AttachmentType::Clipping) clipper.ClipStart(pose, slot, *a);
            else if (a->type == skel::AttachmentType::Mesh && clipper.IsClipping())
                clipper.ClipTriangles(world.data(), a->meshUVs.data(), a->triangles.data(), a->triangles.size());
            clipper.ClipEnd(slot);
        }
        clipper.ClipEnd();
        bounds.Update(pose);
        bounds.Rotate(pose.x, pose.y, 30);
        (void)bounds.ContainsPoint(1, 2);
        (void)bounds.IntersectsSegment(-50, -50, 50, 50);
    };
    measure();
    pose.yDown = true;
    for (const auto& skin : skeletonData->skins) {
        pose.SetSkin(skin.get());
        measure();
    }
    std::vector<const skel::Event*> events;
    for (const skel::Animation& animation : skeletonData->animations) {
        float last = -1;
        for (float t : {0.0f, 0.1f, 0.5f, 1.0f, 2.5f}) {
            skel::Animation_Apply(animation, pose, last, t * (animation.duration + 0.25f), true, &events);
            last = t;
            measure();
        }
    }
    skel::AnimationStateData mixes(*skeletonData);
    mixes.defaultMix = 0.1f;
    skel::AnimationState state(mixes);
    std::vector<skel::FiredEvent> fired;
    for (const skel::Animation& animation : skeletonData->animations) {
        state.SetAnimation(0, &animation, true);
        state.SetAnimation(1, &animation, false);
        for (int step = 0; step < 4; ++step) {
            state.Update(0.07f, &fired);
            state.Apply(pose);
            measure();
        }
    }
    return 0;
}
