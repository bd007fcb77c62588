// libFuzzer target: a skeleton's atlas and JSON texts (a 4-byte atlas
// length, the atlas, then the JSON). What reads is posed in the setup pose
// and at a few times of every animation (looping, with events), and every
// shown attachment's world vertices and the bounds are computed; then an
// animation state mixes every animation into the next on two tracks, and
// the bounds' hit tests and the clipper run over each pose. Last, an
// instance's state takes a sequence of operations chosen by a hash of
// the input (animations, tracks, mixes, frames, skins, custom skins,
// attachments, bones, hit tests, copies).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sprite/skeleton/Skeleton_Data.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Skin.h"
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
    // Operations on an instance's state, chosen by the input's bytes.
    const auto& d = *skeletonData;
    // Every change of the input that still reads changes the sequence.
    uint64_t seed = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 1099511628211ull;
    auto next = [&]() -> uint32_t {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return uint32_t(seed >> 32);
    };
    auto animationName = [&]() -> const char* {
        const uint32_t n = next();
        return d.animations.empty() || n % 8 == 0 ? (n % 16 == 0 ? nullptr : "missing")
                                                 : d.animations[n % d.animations.size()].name.c_str();
    };
    auto slotName = [&]() -> const char* {
        const uint32_t n = next();
        return d.slots.empty() || n % 8 == 0 ? "missing" : d.slots[n % d.slots.size()].name.c_str();
    };
    auto attachmentName = [&]() -> const char* {
        const uint32_t n = next();
        for (const auto& skin : d.skins)
            if (!skin->entries.empty() && n % 4) return skin->entries[n % skin->entries.size()].name.c_str();
        return n % 2 ? nullptr : "missing";
    };
    static const float kValues[] = {0, 1, -1, 0.5f, 7, -13, 1000, 1e30f, -0.0001f, 90};
    auto value = [&]() { return kValues[next() % 10]; };
    auto* instance = new CSkeletonInstance(d);
    std::vector<CSkeletonSkin*> skins;
    for (int op = 0; op < 48; ++op) {
        float box[4];
        switch (next() % 16) {
        case 0: instance->SetAnimation(animationName(), next() % 2, value()); break;
        case 1: instance->SetAnimationOnTrack(animationName(), int32_t(next() % 70) - 3, next() % 2, 1); break;
        case 2: instance->SetMix(animationName(), animationName(), value()); break;
        case 3: instance->Update(value(), value(), value(), value(), value(), value(), 1.0 / 30, nullptr); break;
        case 4: instance->SetAnimationFrame(int32_t(next() % 4), value(), 30); break;
        case 5: instance->ClearTrack(int32_t(next() % 70) - 3); break;
        case 6: instance->SetSkin(d.skins.empty() || next() % 4 == 0 ? nullptr : d.skins[next() % d.skins.size()]->name.c_str()); break;
        case 7: instance->SetAttachment(slotName(), attachmentName()); break;
        case 8: (void)instance->FindSlotsAt(value(), value()); break;
        case 9: {
            const float v = value();
            CSkeletonInstance::BoneChange change;
            change.worldX = &v;
            change.angle = &v;
            instance->SetBoneState(d.bones.empty() ? "missing" : d.bones[next() % d.bones.size()].name.c_str(), change);
            break;
        }
        case 10:
            (void)instance->GetMinMax(&box[0], &box[1], &box[2], &box[3]);
            (void)instance->BoundsHitRectangle(value(), value(), value(), value());
            (void)instance->BoundsHitSkeleton(*instance);
            break;
        case 11: {
            auto* copy = new CSkeletonInstance(*instance, 1.0 / 30);
            CSkeletonInstance_Release(instance);
            instance = copy;
            break;
        }
        case 12: {
            // A skin gathered from some of the data's skins (and a missing
            // one), shown at once or later.
            std::vector<std::string> names{"missing"};
            for (const auto& skin : d.skins)
                if (next() % 2) names.push_back(skin->name);
            skins.push_back(new CSkeletonSkin(instance->CreateSkin("custom", names), d.serial));
            if (next() % 2) instance->SetCustomSkin(skins.back());
            break;
        }
        case 13:
            if (!skins.empty()) instance->SetCustomSkin(skins[next() % skins.size()]);
            break;
        case 14: {
            // No sprite exists here: the attachment is refused.
            SkeletonAttachmentSource source;
            source.name = "custom";
            source.sprite = int32_t(next() % 4) - 1;
            (void)instance->AddAttachmentFromSprite(source, next() % 2);
            (void)instance->DestroyCustomAttachment("custom");
            (void)instance->SetAttachment(slotName(), "custom", next() % 2);
            break;
        }
        case 15: {
            const float x = value(), y = value();
            (void)instance->BoundsHitEllipse(x, y, x + std::fabs(value()), y + std::fabs(value()));
            (void)instance->BoundsHitLine(value(), value(), value(), value());
            break;
        }
        }
    }
    CSkeletonInstance_Release(instance);
    for (CSkeletonSkin* skin : skins) skin->FreeObject(false);
    return 0;
}
