// libFuzzer target: a skeleton's atlas and JSON texts (a 4-byte atlas
// length, the atlas, then the JSON). What reads is posed in the setup pose
// and at a few times of every animation (looping, with events), and every
// shown attachment's world vertices and the bounds are computed; then an
// animation state mixes every animation into the next on two tracks, and
// the bounds' hit tests and the clipper run over each pose. Last, an
// instance's state takes a sequence of operations chosen by a hash of
// the input (animations, tracks, mixes, frames, skins, custom skins,
// attachments, bones, hit tests, copies), and then an instance of a sprite
// made from the texts takes a sequence of skeleton builtin calls with
// script values (names, tracks, frames, mixes, skins and skin arrays,
// attachments from sprites, bone maps, slot colours, bounds).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "draw/Draw_Builtins.h"
#include "ds/DS_Builtins.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sprite/skeleton/Skeleton_Data.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Skin.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Table.h"
#include "sprite/skeleton/Skeleton_Bounds.h"
#include "sprite/skeleton/Skeleton_Pose.h"
#include "sprite/skeleton/Skeleton_State.h"

namespace {

RValue Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

RValue Text(const char* text)
{
    RValue v = RValue_Undefined();
    RValue_InitString(&v, text ? text : "");
    return v;
}

// Calls the builtin with the values (released afterwards); the result is
// released too unless kept.
RValue Call(VXObjectBase* self, const char* name, std::vector<RValue> args, bool keep = false)
{
    int id;
    const char* found;
    BuiltinFunction f = nullptr;
    int count;
    if (Function_Find(name, &id)) Function_Get(id, &found, &f, &count);
    RValue result = RValue_Undefined();
    if (f) f(result, self, nullptr, int(args.size()), args.data());
    for (RValue& v : args) RValue_ReleaseRefs(&v);
    if (!keep) RValue_ReleaseRefs(&result);
    return result;
}

}  // namespace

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

    // The builtins on an instance of a sprite made from the same texts
    // (its pages are not read: nothing is drawn). A bitmap sprite with no
    // page entries stands for attachments made from sprites. One input in
    // four gets this part: its tables grow from run to run, which has the
    // fuzzer look for leaks after each such run.
    if (next() % 4) return 0;
    static const bool registered = [] {
        Function_Graphics_Init();
        Function_Data_Structures_Init();
        // Runtime errors (the skin array's types, a duplicate attachment, a
        // missing ds_list) are reported and dropped.
        Error_SetScriptHooks(nullptr,
                             [](const char*, const char*, const char*, int, const std::vector<std::string>&) {});
        return true;
    }();
    (void)registered;
    auto* sprite = new CSprite();
    sprite->kind = SPRITE_KIND_SKELETON;
    sprite->isSkeleton = true;
    sprite->frameCount = kSpriteSkeletonFrames;
    sprite->collisionKind = SPRITE_COLLISION_SKELETON;
    sprite->skeleton = CSkeletonSprite::CreateFromTexts(std::string(json, jsonLength),
                                                       std::string(atlasText, atlasLength), "");
    const int32_t skeletonSprite = Sprite_Add(sprite);
    const int32_t bitmap = Sprite_AddBox(8, 8, 4, 4, 1, 0);
    auto* self = new CInstance(0, 0, 100001, -1, false);
    self->SetSprite(skeletonSprite);
    const double map = Call(nullptr, "ds_map_create", {}, true).val;
    const double list = Call(nullptr, "ds_list_create", {}, true).val;
    std::vector<RValue> made;  // skin structs
    auto track = [&]() { return Real(double(int32_t(next() % 70) - 3)); };
    auto number = [&]() { return Real(value()); };
    for (int op = 0; op < 40; ++op) {
        switch (next() % 16) {
        case 0: Call(self, "skeleton_animation_set", {Text(animationName()), Real(next() % 2)}); break;
        case 1: Call(self, "skeleton_animation_set_ext", {Text(animationName()), track(), Real(next() % 2)}); break;
        case 2: Call(self, "skeleton_animation_mix", {Text(animationName()), Text(animationName()), number()}); break;
        case 3: Call(self, "skeleton_animation_set_frame", {track(), number()}); break;
        case 4: Call(self, "skeleton_animation_set_position", {track(), number()}); break;
        case 5:
            Call(self, "skeleton_animation_get_event_frames", {Text(animationName()), Text("footstep")});
            Call(self, "skeleton_animation_clear", {track()});
            break;
        case 6:
            self->SetImageIndex(value());
            self->SetImageAngle(value());
            Call(self, "skeleton_find_slot", {number(), number(), Real(list)});
            break;
        case 7: {
            RValue names = RValue_Undefined();
            RefDynamicArrayOfRValue* array = RValue_InitArray(&names);
            RefArray_SetLength(array, 3);
            RValue_InitString(array->ElementAt(0), d.skins.empty() ? "x" : d.skins[next() % d.skins.size()]->name.c_str());
            // Now and then an element of the wrong type (a runtime error).
            if (next() % 8) RValue_InitString(array->ElementAt(1), "missing");
            else array->ElementAt(1)->InitReal(7);
            RValue_InitString(array->ElementAt(2), "missing");
            made.push_back(Call(self, "skeleton_skin_create", {Text("made"), names}, true));
            break;
        }
        case 8:
            if (!made.empty()) {
                RValue skin = made[next() % made.size()];
                Call(self, "skeleton_skin_set", {skin});
            } else {
                Call(self, "skeleton_skin_set", {Text(d.skins.empty() ? "" : d.skins[next() % d.skins.size()]->name.c_str())});
            }
            break;
        case 9:
            Call(self, next() % 2 ? "skeleton_attachment_create_colour" : "skeleton_attachment_replace_colour",
                 {Text("made"), Real(next() % 2 ? bitmap : skeletonSprite), number(), number(), number(), number(),
                  number(), number(), number(), number()});
            break;
        case 10:
            if (next() % 2) Call(self, "skeleton_attachment_set", {Text(slotName()), Real(next() % 2 ? bitmap : -1)});
            else Call(self, "skeleton_attachment_set", {Text(slotName()), Text(attachmentName())});
            break;
        case 11: Call(self, "skeleton_attachment_destroy", {Text("made")}); break;
        case 12: {
            const char* bone = d.bones.empty() ? "missing" : d.bones[next() % d.bones.size()].name.c_str();
            Call(nullptr, "ds_map_clear", {Real(map)});
            for (const char* key : {"angle", "x", "worldX", "worldY", "xscale"})
                if (next() % 2) Call(nullptr, "ds_map_add", {Real(map), Text(key), next() % 4 ? number() : Text("v")});
            Call(self, next() % 2 ? "skeleton_bone_state_set" : "skeleton_bone_data_set", {Text(bone), Real(map)});
            Call(self, "skeleton_bone_state_get", {Text(bone), Real(map)});
            break;
        }
        case 13: Call(self, "skeleton_slot_colour_set", {Text(slotName()), number(), number()}); break;
        case 14:
            Call(self, "skeleton_get_minmax", {});
            Call(self, "skeleton_get_bounds", {number()});
            Call(self, "skeleton_slot_data_instance", {Real(list)});
            for (int32_t k = int32_t(Call(nullptr, "ds_list_size", {Real(list)}, true).val); k-- > 0;)
                Call(nullptr, "ds_map_destroy", {Call(nullptr, "ds_list_find_value", {Real(list), Real(k)}, true)});
            Call(nullptr, "ds_list_clear", {Real(list)});
            break;
        case 15: {
            auto* copy = new CInstance(0, 0, 100002, -1, false);
            copy->CopyFrom(*self, false);
            delete self;
            self = copy;
            break;
        }
        }
    }
    delete self;
    Call(nullptr, "ds_map_destroy", {Real(map)});
    Call(nullptr, "ds_list_destroy", {Real(list)});
    for (RValue& v : made)
        if (CSkeletonSkin* skin = SkeletonSkin_From(&v)) skin->FreeObject(false);
    Sprite_Delete(bitmap);
    Sprite_Delete(skeletonSprite);
    return 0;
}
