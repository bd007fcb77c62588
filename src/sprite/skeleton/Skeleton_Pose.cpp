// Posing a skeleton: setup pose, skins, world transforms by transform mode,
// world vertices of attachments, their bounds and animation sampling.
#include "sprite/skeleton/Skeleton_Pose.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

constexpr float kDegRad = float(M_PI / 180.0);
constexpr float kRadDeg = float(180.0 / M_PI);

float CosDeg(float degrees) { return std::cos(degrees * kDegRad); }
float SinDeg(float degrees) { return std::sin(degrees * kDegRad); }

// Index of the last key at or before `time`; -1 before the first.
int64_t KeyAt(const std::vector<float>& times, float time)
{
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    return int64_t(it - times.begin()) - 1;
}

}  // namespace

void Bounds::Add(float px, float py)
{
    if (!any) {
        minX = maxX = px;
        minY = maxY = py;
        any = true;
        return;
    }
    minX = std::min(minX, px);
    maxX = std::max(maxX, px);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
}

float Curve::Apply(float t) const
{
    switch (kind) {
    case Linear: return t;
    case Stepped: return 0;
    case Bezier: break;
    }
    // x(s) rises from 0 to 1 (control x in 0..1): bisect for x(s) = t.
    auto bez = [](float p1, float p2, float s) {
        const float u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    float lo = 0, hi = 1;
    for (int i = 0; i < 24; ++i) {
        const float mid = (lo + hi) / 2;
        if (bez(cx1, cx2, mid) < t) lo = mid;
        else hi = mid;
    }
    return bez(cy1, cy2, (lo + hi) / 2);
}

Skeleton::Skeleton(const SkeletonData& skeletonData) : data(skeletonData)
{
    bones.resize(data.bones.size());
    for (size_t i = 0; i < bones.size(); ++i) bones[i].data = &data.bones[i];
    slots.resize(data.slots.size());
    for (size_t i = 0; i < slots.size(); ++i) slots[i].data = &data.slots[i];
    SetToSetupPose();
}

void Skeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose()
{
    for (Bone& bone : bones) {
        const BoneData& d = *bone.data;
        bone.x = d.x;
        bone.y = d.y;
        bone.rotation = d.rotation;
        bone.scaleX = d.scaleX;
        bone.scaleY = d.scaleY;
        bone.shearX = d.shearX;
        bone.shearY = d.shearY;
    }
}

void Skeleton::SetSlotsToSetupPose()
{
    drawOrder.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        drawOrder[i] = int32_t(i);
        Slot& slot = slots[i];
        slot.color = slot.data->color;
        slot.dark = slot.data->dark;
        slot.attachment = slot.data->attachment.empty() ? nullptr : GetAttachment(int32_t(i), slot.data->attachment);
    }
}

const Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const
{
    if (skin)
        if (const Attachment* a = skin->Find(slot, name)) return a;
    return data.defaultSkin ? data.defaultSkin->Find(slot, name) : nullptr;
}

void Skeleton::SetSkin(const Skin* newSkin)
{
    if (newSkin == skin) return;
    if (newSkin) {
        for (size_t i = 0; i < slots.size(); ++i) {
            Slot& slot = slots[i];
            const std::string* name = nullptr;
            if (skin) name = slot.attachment ? &slot.attachment->name : nullptr;
            else name = slot.data->attachment.empty() ? nullptr : &slot.data->attachment;
            if (!name) continue;
            if (const Attachment* a = newSkin->Find(int32_t(i), *name)) slot.attachment = a;
        }
    }
    skin = newSkin;
}

void Skeleton::UpdateWorldTransform()
{
    const float sx = scaleX;
    const float sy = yDown ? -scaleY : scaleY;
    for (Bone& bone : bones) {
        const BoneData& d = *bone.data;
        const float rotationY = bone.rotation + 90 + bone.shearY;
        float la = CosDeg(bone.rotation + bone.shearX) * bone.scaleX;
        float lb = CosDeg(rotationY) * bone.scaleY;
        float lc = SinDeg(bone.rotation + bone.shearX) * bone.scaleX;
        float ld = SinDeg(rotationY) * bone.scaleY;
        if (d.parent < 0) {
            bone.a = la * sx;
            bone.b = lb * sx;
            bone.c = lc * sy;
            bone.d = ld * sy;
            bone.worldX = bone.x * sx + x;
            bone.worldY = bone.y * sy + y;
            continue;
        }
        const Bone& parent = bones[size_t(d.parent)];
        float pa = parent.a, pb = parent.b, pc = parent.c, pd = parent.d;
        bone.worldX = pa * bone.x + pb * bone.y + parent.worldX;
        bone.worldY = pc * bone.x + pd * bone.y + parent.worldY;
        switch (d.transformMode) {
        case TransformMode::Normal:
            bone.a = pa * la + pb * lc;
            bone.b = pa * lb + pb * ld;
            bone.c = pc * la + pd * lc;
            bone.d = pc * lb + pd * ld;
            continue;
        case TransformMode::OnlyTranslation:
            bone.a = la;
            bone.b = lb;
            bone.c = lc;
            bone.d = ld;
            break;
        case TransformMode::NoRotationOrReflection: {
            float s = pa * pa + pc * pc;
            float prx;
            if (s > 0.0001f) {
                s = std::fabs(pa * pd - pb * pc) / s;
                pa /= sx;
                pc /= sy;
                pb = pc * s;
                pd = pa * s;
                prx = std::atan2(pc, pa) * kRadDeg;
            } else {
                pa = 0;
                pc = 0;
                prx = 90 - std::atan2(pd, pb) * kRadDeg;
            }
            const float rx = bone.rotation + bone.shearX - prx;
            const float ry = bone.rotation + bone.shearY - prx + 90;
            la = CosDeg(rx) * bone.scaleX;
            lb = CosDeg(ry) * bone.scaleY;
            lc = SinDeg(rx) * bone.scaleX;
            ld = SinDeg(ry) * bone.scaleY;
            bone.a = pa * la - pb * lc;
            bone.b = pa * lb - pb * ld;
            bone.c = pc * la + pd * lc;
            bone.d = pc * lb + pd * ld;
            break;
        }
        case TransformMode::NoScale:
        case TransformMode::NoScaleOrReflection: {
            const float cs = CosDeg(bone.rotation), sn = SinDeg(bone.rotation);
            float za = (pa * cs + pb * sn) / sx;
            float zc = (pc * cs + pd * sn) / sy;
            float s = std::sqrt(za * za + zc * zc);
            if (s > 0.00001f) s = 1 / s;
            za *= s;
            zc *= s;
            s = std::sqrt(za * za + zc * zc);
            if (d.transformMode == TransformMode::NoScale && ((pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0))))
                s = -s;
            const float r = float(M_PI / 2) + std::atan2(zc, za);
            const float zb = std::cos(r) * s, zd = std::sin(r) * s;
            la = CosDeg(bone.shearX) * bone.scaleX;
            lb = CosDeg(90 + bone.shearY) * bone.scaleY;
            lc = SinDeg(bone.shearX) * bone.scaleX;
            ld = SinDeg(90 + bone.shearY) * bone.scaleY;
            bone.a = za * la + zb * lc;
            bone.b = za * lb + zb * ld;
            bone.c = zc * la + zd * lc;
            bone.d = zc * lb + zd * ld;
            break;
        }
        }
        bone.a *= sx;
        bone.b *= sx;
        bone.c *= sy;
        bone.d *= sy;
    }
}

void Region_WorldVertices(const Attachment& region, const Bone& bone, float* out8)
{
    for (int i = 0; i < 4; ++i) {
        const float ox = region.offset[2 * i], oy = region.offset[2 * i + 1];
        out8[2 * i] = ox * bone.a + oy * bone.b + bone.worldX;
        out8[2 * i + 1] = ox * bone.c + oy * bone.d + bone.worldY;
    }
}

void Vertex_WorldVertices(const Attachment& attachment, const Skeleton& skeleton, const Slot& slot, float* out)
{
    const size_t count = size_t(attachment.worldVerticesLength) / 2;
    if (attachment.bones.empty()) {
        const Bone& bone = skeleton.bones[size_t(slot.data->bone)];
        for (size_t v = 0; v < count; ++v) {
            const float vx = attachment.vertices[2 * v], vy = attachment.vertices[2 * v + 1];
            out[2 * v] = vx * bone.a + vy * bone.b + bone.worldX;
            out[2 * v + 1] = vx * bone.c + vy * bone.d + bone.worldY;
        }
        return;
    }
    size_t b = 0, f = 0;
    for (size_t v = 0; v < count; ++v) {
        const int32_t n = attachment.bones[b++];
        float wx = 0, wy = 0;
        for (int32_t k = 0; k < n; ++k, ++b, f += 3) {
            const Bone& bone = skeleton.bones[size_t(attachment.bones[b])];
            const float vx = attachment.vertices[f], vy = attachment.vertices[f + 1], w = attachment.vertices[f + 2];
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * w;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * w;
        }
        out[2 * v] = wx;
        out[2 * v + 1] = wy;
    }
}

Bounds Skeleton::AttachmentBounds() const
{
    Bounds bounds;
    std::vector<float> world;
    for (const Slot& slot : slots) {
        const Attachment* a = slot.attachment;
        if (!a) continue;
        if (a->type == AttachmentType::Region) {
            float corners[8];
            Region_WorldVertices(*a, bones[size_t(slot.data->bone)], corners);
            for (int i = 0; i < 4; ++i) bounds.Add(corners[2 * i], corners[2 * i + 1]);
        } else if (a->type == AttachmentType::Mesh) {
            world.resize(size_t(a->worldVerticesLength));
            Vertex_WorldVertices(*a, *this, slot, world.data());
            for (size_t i = 0; i + 1 < world.size(); i += 2) bounds.Add(world[i], world[i + 1]);
        }
    }
    return bounds;
}

void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     std::vector<const Event*>* events)
{
    if (loop && animation.duration > 0) {
        time = std::fmod(time, animation.duration);
        if (time < 0) time += animation.duration;
        if (lastTime >= 0) {
            lastTime = std::fmod(lastTime, animation.duration);
            if (lastTime < 0) lastTime += animation.duration;
        }
    }
    for (const Timeline& t : animation.timelines) {
        if (t.type == TimelineType::Event) {
            if (!events) continue;
            auto fire = [&](float from, float to) {
                for (const Event& e : t.events)
                    if (e.time > from && e.time <= to) events->push_back(&e);
            };
            if (loop && lastTime > time) {
                // Wrapped: the rest of the loop, then its start.
                fire(lastTime, animation.duration);
                fire(-1, time);
            } else if (lastTime < time) {
                fire(lastTime, time);
            }
            continue;
        }
        const int64_t key = KeyAt(t.times, time);
        if (key < 0) continue;  // before the first key: the pose stays
        const size_t k = size_t(key);
        const int32_t stride = t.Stride();
        float values[4] = {};
        if (stride > 0) {
            const float* v0 = &t.values[k * size_t(stride)];
            if (k + 1 < t.times.size()) {
                const float span = t.times[k + 1] - t.times[k];
                const float f = span > 0 ? t.curves[k].Apply((time - t.times[k]) / span) : 0;
                const float* v1 = v0 + stride;
                for (int32_t i = 0; i < stride; ++i) {
                    float delta = v1[i] - v0[i];
                    // Rotations take the short way round.
                    if (t.type == TimelineType::Rotate) delta -= 360 * std::floor(delta / 360 + 0.5f);
                    values[i] = v0[i] + delta * f;
                }
            } else {
                for (int32_t i = 0; i < stride; ++i) values[i] = v0[i];
            }
        }
        switch (t.type) {
        case TimelineType::Rotate: {
            Bone& bone = skeleton.bones[size_t(t.target)];
            bone.rotation = bone.data->rotation + values[0];
            break;
        }
        case TimelineType::Translate: {
            Bone& bone = skeleton.bones[size_t(t.target)];
            bone.x = bone.data->x + values[0];
            bone.y = bone.data->y + values[1];
            break;
        }
        case TimelineType::Scale: {
            Bone& bone = skeleton.bones[size_t(t.target)];
            bone.scaleX = bone.data->scaleX * values[0];
            bone.scaleY = bone.data->scaleY * values[1];
            break;
        }
        case TimelineType::Shear: {
            Bone& bone = skeleton.bones[size_t(t.target)];
            bone.shearX = bone.data->shearX + values[0];
            bone.shearY = bone.data->shearY + values[1];
            break;
        }
        case TimelineType::Color:
            skeleton.slots[size_t(t.target)].color = Color{values[0], values[1], values[2], values[3]};
            break;
        case TimelineType::Attachment: {
            const std::string& name = t.names[k];
            skeleton.slots[size_t(t.target)].attachment =
                name.empty() ? nullptr : skeleton.GetAttachment(t.target, name);
            break;
        }
        case TimelineType::DrawOrder:
            if (t.drawOrders[k].empty()) {
                for (size_t i = 0; i < skeleton.drawOrder.size(); ++i) skeleton.drawOrder[i] = int32_t(i);
            } else {
                skeleton.drawOrder = t.drawOrders[k];
            }
            break;
        case TimelineType::Event: break;
        }
    }
}

}  // namespace skel
