// Posing a skeleton: setup pose, skins, world transforms by transform mode,
// world vertices of attachments, their bounds and animation sampling.
#include "sprite/skeleton/Skeleton_Pose.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

// Local angles are kept in degrees while std::sin, std::cos and std::atan2 work in radians, so
// values cross over through these two factors.
constexpr float kDegRad = float(M_PI / 180.0);
constexpr float kRadDeg = float(180.0 / M_PI);

float CosDeg(float degrees) { return std::cos(degrees * kDegRad); }
float SinDeg(float degrees) { return std::sin(degrees * kDegRad); }

// Index of the last key at or before `time`; -1 before the first.
int64_t KeyAt(const std::vector<float>& times, float time)
{
    // The times must be sorted ascending. upper_bound finds the first key after `time`, so the key
    // before it is wanted: with times 0, 1, 2 and time 1 it yields index 2, hence key 1. Of
    // several keys at the same time the last one wins, and an empty list gives -1.
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    return int64_t(it - times.begin()) - 1;
}

}  // namespace

void Bounds::Add(float px, float py)
{
    // The first point sets both corners, so a box lying wholly away from the origin is not
    // stretched to include it. The corners mean nothing until `any` is set.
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

// Maps the linear progress t between two keys to the blend fraction. Stepped stays at 0, which
// holds the earlier key's value until KeyAt moves on to the next key.
float Curve::Apply(float t) const
{
    switch (kind) {
    case Linear: return t;
    case Stepped: return 0;
    case Bezier: break;
    }
    // x(s) rises from 0 to 1 (control x in 0..1): bisect for x(s) = t.
    auto bez = [](float p1, float p2, float s) {
        // One coordinate of a cubic Bezier whose end points are fixed at 0 and 1, so only the two
        // control values are passed in.
        const float u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // Each pass halves the interval, and 24 of them narrow it to about 6e-8, near the precision of
    // a float. With cx1 = 0 and cx2 = 1, t = 0.15625 leads to s = 0.25. The bisection relies on
    // x(s) never falling.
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
    // Bones and slots share their indexes with the data's lists, so parent, target and slot
    // indexes from the data apply directly here. The `data` pointers aim into those lists, which
    // must not be resized or reordered while the skeleton is in use.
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

// Resets the local values only. The applied values and world matrices keep their old state until
// UpdateWorldTransform runs.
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
        // The setup draw order is the slot order itself, each entry being a slot index.
        drawOrder[i] = int32_t(i);
        Slot& slot = slots[i];
        slot.color = slot.data->color;
        slot.dark = slot.data->dark;
        // The name is resolved through the current skin, so the same setup pose can show different
        // attachments after SetSkin. An empty name means the slot starts with nothing shown.
        slot.attachment = slot.data->attachment.empty() ? nullptr : GetAttachment(int32_t(i), slot.data->attachment);
    }
}

const Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const
{
    // The current skin comes first and the default skin fills the gaps, so a skin needs to hold
    // just the attachments it changes. The result is null when neither has the name.
    if (skin)
        if (const Attachment* a = skin->Find(slot, name)) return a;
    return data.defaultSkin ? data.defaultSkin->Find(slot, name) : nullptr;
}

// Swaps attachments for their namesakes in the new skin. A slot whose name the new skin lacks
// keeps what it shows, and passing null changes no slot at all, only later lookups.
void Skeleton::SetSkin(const Skin* newSkin)
{
    if (newSkin == skin) return;
    if (newSkin) {
        for (size_t i = 0; i < slots.size(); ++i) {
            Slot& slot = slots[i];
            const std::string* name = nullptr;
            // With a skin already set, the name comes from what the slot shows now, so a slot
            // emptied by an animation stays empty. With none set, the setup name is used instead,
            // whatever the slot shows.
            if (skin) name = slot.attachment ? &slot.attachment->name : nullptr;
            else name = slot.data->attachment.empty() ? nullptr : &slot.data->attachment;
            if (!name) continue;
            if (const Attachment* a = newSkin->Find(int32_t(i), *name)) slot.attachment = a;
        }
    }
    // Assigned last because the loop above tests `skin` for the previous one.
    skin = newSkin;
}

namespace {

// The skeleton's scale with y-down folded in: the root bones' parent matrix.
float RootScaleY(const Skeleton& s) { return s.yDown ? -s.scaleY : s.scaleY; }

// A 2x2 matrix plus an origin: (a, c) is the x axis and (b, d) the y axis in world space, so a
// point maps to (a*x + b*y + worldX, c*x + d*y + worldY).
struct ParentSpace {
    float a, b, c, d, worldX, worldY;
};

ParentSpace ParentOf(const Skeleton& s, const Bone& bone)
{
    // A root bone gets the skeleton's scale and position as its parent, so the constraint code can
    // invert a parent without a special case for roots. The result is a copy and does not follow
    // later changes to the parent.
    if (bone.data->parent < 0) return ParentSpace{s.scaleX, 0, 0, RootScaleY(s), s.x, s.y};
    const Bone& p = s.bones[size_t(bone.data->parent)];
    return ParentSpace{p.a, p.b, p.c, p.d, p.worldX, p.worldY};
}

// The bone's world matrix and position from its applied local values and
// its parent's world transform, by its transform mode.
void UpdateBone(const Skeleton& s, Bone& bone)
{
    const BoneData& d = *bone.data;
    const float sx = s.scaleX;
    const float sy = RootScaleY(s);
    // The y axis stands 90 degrees ahead of the x axis. Each axis has its own shear, so shearX
    // tilts only the first column (la, lc) and shearY only the second (lb, ld).
    const float rotationY = bone.arotation + 90 + bone.ashearY;
    float la = CosDeg(bone.arotation + bone.ashearX) * bone.ascaleX;
    float lb = CosDeg(rotationY) * bone.ascaleY;
    float lc = SinDeg(bone.arotation + bone.ashearX) * bone.ascaleX;
    float ld = SinDeg(rotationY) * bone.ascaleY;
    // Roots take the skeleton's scale and position directly, and their transform mode has no
    // effect.
    if (d.parent < 0) {
        bone.a = la * sx;
        bone.b = lb * sx;
        bone.c = lc * sy;
        bone.d = ld * sy;
        bone.worldX = bone.ax * sx + s.x;
        bone.worldY = bone.ay * sy + s.y;
        return;
    }
    // The parent's world transform must already be current, so parents have to be updated before
    // their children. The position goes through the parent's full matrix in every mode; the modes
    // differ only in the axes.
    const Bone& parent = s.bones[size_t(d.parent)];
    float pa = parent.a, pb = parent.b, pc = parent.c, pd = parent.d;
    bone.worldX = pa * bone.ax + pb * bone.ay + parent.worldX;
    bone.worldY = pc * bone.ax + pd * bone.ay + parent.worldY;
    switch (d.transformMode) {
    // Returns early because the parent's matrix already contains the skeleton's scale. The modes
    // that break out get it multiplied in at the end instead.
    case TransformMode::Normal:
        bone.a = pa * la + pb * lc;
        bone.b = pa * lb + pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
        return;
    case TransformMode::OnlyTranslation:
        bone.a = la;
        bone.b = lb;
        bone.c = lc;
        bone.d = ld;
        break;
    case TransformMode::NoRotationOrReflection: {
        // The squared length of the parent's x axis, which decides whether that axis has a usable
        // direction.
        float sc = pa * pa + pc * pc;
        float prx;
        if (sc > 0.0001f) {
            // The ratio is taken before pa and pc are divided by the skeleton's scale. The
            // parent's y axis is then rebuilt at a right angle to its x axis, and the absolute
            // determinant drops any mirroring.
            sc = std::fabs(pa * pd - pb * pc) / sc;
            pa /= sx;
            pc /= sy;
            pb = pc * sc;
            pd = pa * sc;
            prx = std::atan2(pc, pa) * kRadDeg;
        } else {
            pa = 0;
            pc = 0;
            prx = 90 - std::atan2(pd, pb) * kRadDeg;
        }
        // Subtracting the parent's angle cancels the rotation that its matrix adds back. With a
        // plain parent turned 30 degrees and a bone at 10, rx is -20 and the bone ends up at 10 in
        // the world.
        const float rx = bone.arotation + bone.ashearX - prx;
        const float ry = bone.arotation + bone.ashearY - prx + 90;
        la = CosDeg(rx) * bone.ascaleX;
        lb = CosDeg(ry) * bone.ascaleY;
        lc = SinDeg(rx) * bone.ascaleX;
        ld = SinDeg(ry) * bone.ascaleY;
        bone.a = pa * la - pb * lc;
        bone.b = pa * lb - pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
        break;
    }
    case TransformMode::NoScale:
    case TransformMode::NoScaleOrReflection: {
        // The bone's direction is sent through the parent's matrix and then cut to unit length,
        // which keeps the parent's rotation but not its scale. The rotation is used up here, so la
        // to ld below hold just shear and scale.
        const float cs = CosDeg(bone.arotation), sn = SinDeg(bone.arotation);
        float za = (pa * cs + pb * sn) / sx;
        float zc = (pc * cs + pd * sn) / sy;
        float sc = std::sqrt(za * za + zc * zc);
        // A direction too short to normalise is not divided by, which avoids a division by zero.
        if (sc > 0.00001f) sc = 1 / sc;
        za *= sc;
        zc *= sc;
        sc = std::sqrt(za * za + zc * zc);
        // NoScale keeps the parent's mirroring by flipping the y axis. A negative determinant that
        // comes from the skeleton's own scale does not count: with scales 1 and -1 both sides of
        // the test are true and nothing flips, since the final multiplication restores that sign.
        if (d.transformMode == TransformMode::NoScale && ((pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0))))
            sc = -sc;
        // The second axis is the first turned by 90 degrees; a negative `sc` points it the
        // opposite way.
        const float r = float(M_PI / 2) + std::atan2(zc, za);
        const float zb = std::cos(r) * sc, zd = std::sin(r) * sc;
        la = CosDeg(bone.ashearX) * bone.ascaleX;
        lb = CosDeg(90 + bone.ashearY) * bone.ascaleY;
        lc = SinDeg(bone.ashearX) * bone.ascaleX;
        ld = SinDeg(90 + bone.ashearY) * bone.ascaleY;
        bone.a = za * la + zb * lc;
        bone.b = za * lb + zb * ld;
        bone.c = zc * la + zd * lc;
        bone.d = zc * lb + zd * ld;
        break;
    }
    }
    // These modes built their matrix without the skeleton's scale, so it is applied here, x scale
    // to the first row and y scale to the second.
    bone.a *= sx;
    bone.b *= sx;
    bone.c *= sy;
    bone.d *= sy;
}

void UpdateBoneWith(const Skeleton& s, Bone& bone, float x, float y, float rotation, float scaleX, float scaleY,
                    float shearX, float shearY)
{
    // Constraints write these applied values and leave x, y, rotation and the rest alone, so the
    // animated pose survives and the next UpdateWorldTransform starts from it again.
    bone.ax = x;
    bone.ay = y;
    bone.arotation = rotation;
    bone.ascaleX = scaleX;
    bone.ascaleY = scaleY;
    bone.ashearX = shearX;
    bone.ashearY = shearY;
    UpdateBone(s, bone);
}

// The local values that give the bone's current world transform under its
// parent's (after a constraint set the world transform directly).
void UpdateAppliedTransform(const Skeleton& s, Bone& bone)
{
    const ParentSpace p = ParentOf(s, bone);
    const float det = p.a * p.d - p.b * p.c;
    // A parent squashed flat has no inverse, so the applied values stay as they were.
    if (det == 0) return;
    const float pid = 1 / det;
    const float dx = bone.worldX - p.worldX, dy = bone.worldY - p.worldY;
    // The world offset from the parent's origin goes through the inverse of the parent's matrix,
    // giving the position in the parent's space.
    bone.ax = dx * p.d * pid - dy * p.b * pid;
    bone.ay = dy * p.a * pid - dx * p.c * pid;
    const float ia = pid * p.d, id = pid * p.a, ib = pid * p.b, ic = pid * p.c;
    // Inverse parent times bone matrix: ra to rd are the bone's axes as seen from its parent.
    const float ra = ia * bone.a - ib * bone.c;
    const float rb = ia * bone.b - ib * bone.d;
    const float rc = id * bone.c - ic * bone.a;
    const float rd = id * bone.d - ic * bone.b;
    // A matrix cannot tell shearX from rotation, so shearX is fixed at zero and the x axis alone
    // supplies rotation and scaleX.
    bone.ashearX = 0;
    bone.ascaleX = std::sqrt(ra * ra + rc * rc);
    if (bone.ascaleX > 0.0001f) {
        const float rdet = ra * rd - rb * rc;
        bone.ascaleY = rdet / bone.ascaleX;
        bone.ashearY = std::atan2(ra * rb + rc * rd, rdet) * kRadDeg;
        bone.arotation = std::atan2(rc, ra) * kRadDeg;
    } else {
        bone.ascaleX = 0;
        bone.ascaleY = std::sqrt(rb * rb + rd * rd);
        bone.ashearY = 0;
        bone.arotation = 90 - std::atan2(rd, rb) * kRadDeg;
    }
}

// Corrects by a single turn, so the result lies within -180 to 180 only for input within -540 to
// 540. For example 270 becomes -90 and -200 becomes 160.
float WrapDegrees(float degrees)
{
    if (degrees > 180) return degrees - 360;
    if (degrees < -180) return degrees + 360;
    return degrees;
}

// One bone turned toward a world point.
void IkOne(const Skeleton& s, Bone& bone, float targetX, float targetY, float alpha)
{
    const ParentSpace p = ParentOf(s, bone);
    const float det = p.a * p.d - p.b * p.c;
    if (det == 0) return;
    // The target is brought into the parent's space and measured from the bone's own origin,
    // because the rotation to be found is a local one.
    const float x = targetX - p.worldX, y = targetY - p.worldY;
    const float tx = (x * p.d - y * p.b) / det - bone.ax;
    const float ty = (y * p.a - x * p.c) / det - bone.ay;
    // The turn still missing, not the final angle. Wrapping it before `alpha` is applied makes a
    // partial mix go the short way: from 170 toward -170 the raw -340 becomes 20, and an alpha of
    // 0.5 gives 180.
    float rotationIK = -bone.ashearX - bone.arotation + std::atan2(ty, tx) * kRadDeg;
    // A negative x scale makes the bone point backwards along its axis, so it needs half a turn
    // more.
    if (bone.ascaleX < 0) rotationIK += 180;
    rotationIK = WrapDegrees(rotationIK);
    UpdateBoneWith(s, bone, bone.ax, bone.ay, bone.arotation + rotationIK * alpha, bone.ascaleX, bone.ascaleY,
                   bone.ashearX, bone.ashearY);
}

// A bone and its child bent so that the child's tip reaches for a world
// point (law of cosines; with unequal parent scales, the ellipse's nearest
// or farthest point).
void IkTwo(const Skeleton& s, Bone& parent, Bone& child, float targetX, float targetY, int32_t bendDir, float alpha)
{
    if (alpha == 0) return;
    const float px = parent.ax, py = parent.ay;
    float psx = parent.ascaleX, psy = parent.ascaleY, csx = child.ascaleX;
    const float sx = psx;
    float os1, os2;
    int32_t s2;
    // The triangle is solved with positive scales. os1 and os2 hold the half turns that negative x
    // scales stand for, and s2 is -1 when exactly one of the parent's scales is negative, as
    // angles inside it then run the other way.
    if (psx < 0) {
        psx = -psx;
        os1 = 180;
        s2 = -1;
    } else {
        os1 = 0;
        s2 = 1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx;
        os2 = 180;
    } else {
        os2 = 0;
    }
    const float cx = child.ax;
    float cy, cwx, cwy;
    // With equal scales the child's tip travels on a circle around the joint, otherwise on an
    // ellipse. The ellipse case places the child on the parent's x axis, so its applied y becomes
    // 0.
    const bool uniform = std::fabs(psx - psy) <= 0.0001f;
    if (!uniform) {
        cy = 0;
        cwx = parent.a * cx + parent.worldX;
        cwy = parent.c * cx + parent.worldY;
    } else {
        cy = child.ay;
        cwx = parent.a * cx + parent.b * cy + parent.worldX;
        cwy = parent.c * cx + parent.d * cy + parent.worldY;
    }
    // The space the parent bone itself lives in. Joint and target are both converted to it,
    // relative to the parent's origin, so that lengths and angles can be compared.
    const ParentSpace pp = ParentOf(s, parent);
    const float det = pp.a * pp.d - pp.b * pp.c;
    if (det == 0) return;
    const float id = 1 / det;
    float x = cwx - pp.worldX, y = cwy - pp.worldY;
    const float dx = (x * pp.d - y * pp.b) * id - px, dy = (y * pp.a - x * pp.c) * id - py;
    // l1 is the distance from the parent's origin to the joint and l2 the child's length with its
    // own x scale. The parent's scale enters l2 further down.
    const float l1 = std::sqrt(dx * dx + dy * dy);
    float l2 = child.data->length * csx;
    // With the joint on the parent's origin there is no triangle, so the parent alone aims at the
    // target and the child is straightened. The parent goes first because the child's update reads
    // its new matrix.
    if (l1 < 0.0001f) {
        IkOne(s, parent, targetX, targetY, alpha);
        UpdateBoneWith(s, child, cx, cy, 0, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
        return;
    }
    x = targetX - pp.worldX;
    y = targetY - pp.worldY;
    const float tx = (x * pp.d - y * pp.b) * id - px, ty = (y * pp.a - x * pp.c) * id - py;
    const float dd = tx * tx + ty * ty;
    float a1 = 0, a2 = 0;
    if (uniform) {
        l2 *= psx;
        // With l1 = 3, l2 = 4 and a target 5 away, this is (25 - 9 - 16) / 24 = 0, a bend of 90
        // degrees. A target out of reach clamps to 1, a straight limb, and one too close clamps to
        // -1, folded back. A zero length counts as straight.
        float cosine = l1 * l2 > 0 ? (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2) : 1;
        cosine = std::clamp(cosine, -1.0f, 1.0f);
        a2 = std::acos(cosine) * float(bendDir);
        // The tip's place when the parent's angle is 0. The atan2 below gives the target's angle
        // minus the tip's: for the 3, 4, 5 case with bendDir 1 and the target on the x axis, about
        // -53 degrees.
        const float a = l1 + l2 * cosine, b = l2 * std::sin(a2);
        a1 = std::atan2(ty * a - tx * b, tx * a + ty * b);
    } else {
        // The tip traces an ellipse around (l1, 0) with half axes a and b. Its crossings with the
        // circle of radius sqrt(dd) are the roots of c2*r*r + c1*r + c = 0, where r is the x
        // coordinate of a crossing.
        const float a = psx * l2, b = psy * l2;
        const float aa = a * a, bb = b * b, ta = std::atan2(ty, tx);
        float c = bb * l1 * l1 + aa * dd - aa * bb;
        const float c1 = -2 * bb * l1, c2 = bb - aa;
        const float disc = c1 * c1 - 4 * c2 * c;
        bool solved = false;
        if (disc >= 0 && c2 != 0) {
            float q = std::sqrt(disc);
            // Giving q the sign of c1 makes the sum below add magnitudes, which avoids losing
            // digits when the two are nearly equal.
            if (c1 < 0) q = -q;
            q = -(c1 + q) / 2;
            const float r0 = q / c2, r1 = q != 0 ? c / q : r0;
            const float r = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
            // A crossing must lie within the target's distance, or the square root would have a
            // negative argument.
            if (r * r <= dd) {
                y = std::sqrt(dd - r * r) * float(bendDir);
                a1 = ta - std::atan2(y, r);
                // Dividing by the scales turns the ellipse back into a circle, which yields the
                // child's angle in its own unscaled terms.
                a2 = std::atan2(y / psy, (r - l1) / psx);
                solved = true;
            }
        }
        if (!solved) {
            // No crossing was found, so the ellipse's nearest and farthest points are sought. The
            // search starts with its two ends on the x axis, at angle pi and angle 0.
            float minAngle = float(M_PI), minX = l1 - a, minDist = minX * minX, minY = 0;
            float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
            // Other extremes lie where the distance's derivative is zero, at this cosine. The
            // value 2 stands for none and fails the range test that follows.
            c = aa != bb ? -a * l1 / (aa - bb) : 2;
            if (c >= -1 && c <= 1) {
                c = std::acos(c);
                x = a * std::cos(c) + l1;
                y = b * std::sin(c);
                const float d = x * x + y * y;
                if (d < minDist) {
                    minAngle = c;
                    minDist = d;
                    minX = x;
                    minY = y;
                }
                if (d > maxDist) {
                    maxAngle = c;
                    maxDist = d;
                    maxX = x;
                    maxY = y;
                }
            }
            // All of these are squared distances: a target nearer than their mean gets the nearest
            // point, otherwise the farthest.
            if (dd <= (minDist + maxDist) / 2) {
                a1 = ta - std::atan2(minY * float(bendDir), minX);
                a2 = minAngle * float(bendDir);
            } else {
                a1 = ta - std::atan2(maxY * float(bendDir), maxX);
                a2 = maxAngle * float(bendDir);
            }
        }
    }
    // The angle at which the child sits off the parent's x axis. The solution aims the line to the
    // joint, so this angle is taken off the parent and given to the child: a child at (3, 3) makes
    // 45 degrees.
    const float os = std::atan2(cy, cx) * float(s2);
    float rotation = parent.arotation;
    a1 = WrapDegrees((a1 - os) * kRadDeg + os1 - rotation);
    // The parent is written before the child, whose world matrix is built from it. Its applied
    // shear is cleared, since the solution leaves shear out.
    UpdateBoneWith(s, parent, px, py, rotation + a1 * alpha, sx, parent.ascaleY, 0, 0);
    rotation = child.arotation;
    a2 = WrapDegrees(((a2 + os) * kRadDeg - child.ashearX) * float(s2) + os2 - rotation);
    UpdateBoneWith(s, child, cx, cy, rotation + a2 * alpha, child.ascaleX, child.ascaleY, child.ashearX,
                   child.ashearY);
}

float WrapRadians(float r)
{
    if (r > float(M_PI)) return r - float(2 * M_PI);
    if (r < -float(M_PI)) return r + float(2 * M_PI);
    return r;
}

// Each bone's world transform moved toward the target's, then its local
// values made to match.
void ApplyTransform(Skeleton& s, const TransformConstraintData& c)
{
    // The target's axes are read once, before the loop changes any bone.
    const Bone& target = s.bones[size_t(c.target)];
    const float ta = target.a, tb = target.b, tc = target.c, td = target.d;
    // A mirrored target turns the other way, so the offset angles change sign with its
    // determinant.
    const float degRadReflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
    const float offsetRotation = c.offsetRotation * degRadReflect;
    const float offsetShearY = c.offsetShearY * degRadReflect;
    for (const int32_t index : c.bones) {
        Bone& bone = s.bones[size_t(index)];
        if (c.rotateMix != 0) {
            const float a = bone.a, b = bone.b, cc = bone.c, d = bone.d;
            // Both axes turn by the same mixed angle, so the bone's scale and shear survive this
            // step. Each later step works on the matrix left by the one before.
            const float r = WrapRadians(std::atan2(tc, ta) - std::atan2(cc, a) + offsetRotation) * c.rotateMix;
            const float cosine = std::cos(r), sine = std::sin(r);
            bone.a = cosine * a - sine * cc;
            bone.b = cosine * b - sine * d;
            bone.c = sine * a + cosine * cc;
            bone.d = sine * b + cosine * d;
        }
        if (c.translateMix != 0) {
            // The offset is given in the target's space, so it turns and scales with the target.
            const float tx = ta * c.offsetX + tb * c.offsetY + target.worldX;
            const float ty = tc * c.offsetX + td * c.offsetY + target.worldY;
            bone.worldX += (tx - bone.worldX) * c.translateMix;
            bone.worldY += (ty - bone.worldY) * c.translateMix;
        }
        if (c.scaleMix > 0) {
            float sc = std::sqrt(bone.a * bone.a + bone.c * bone.c);
            // Becomes a factor for the axis: length 2, target length 4, no offset and a mix of 0.5
            // give (2 + 1) / 2 = 1.5, hence a new length of 3. An axis near zero length is not
            // divided by.
            if (sc > 0.00001f) sc = (sc + (std::sqrt(ta * ta + tc * tc) - sc + c.offsetScaleX) * c.scaleMix) / sc;
            bone.a *= sc;
            bone.c *= sc;
            sc = std::sqrt(bone.b * bone.b + bone.d * bone.d);
            if (sc > 0.00001f) sc = (sc + (std::sqrt(tb * tb + td * td) - sc + c.offsetScaleY) * c.scaleMix) / sc;
            bone.b *= sc;
            bone.d *= sc;
        }
        if (c.shearMix > 0) {
            const float b = bone.b, d = bone.d;
            const float by = std::atan2(d, b);
            // Compares the angle between the target's axes with the angle between the bone's. Only
            // the bone's y axis is then turned, with its length kept.
            float r = WrapRadians(std::atan2(td, tb) - std::atan2(tc, ta) - (by - std::atan2(bone.c, bone.a)));
            r = by + (r + offsetShearY) * c.shearMix;
            const float sc = std::sqrt(b * b + d * d);
            bone.b = std::cos(r) * sc;
            bone.d = std::sin(r) * sc;
        }
        UpdateAppliedTransform(s, bone);
    }
}

// The children (and their children) of bones flagged in `moved` follow
// them; every flag is cleared.
void RefreshDescendants(Skeleton& s, std::vector<uint8_t>& moved)
{
    // One pass is enough provided that parents come before their children in the list. Bones
    // already flagged are skipped, as rebuilding them could undo what the constraint just set.
    for (size_t i = 0; i < s.bones.size(); ++i) {
        const int32_t parent = s.bones[i].data->parent;
        if (!moved[i] && parent >= 0 && moved[size_t(parent)]) {
            UpdateBone(s, s.bones[i]);
            moved[i] = 1;
        }
    }
    std::fill(moved.begin(), moved.end(), uint8_t(0));
}

}  // namespace

void Skeleton::UpdateWorldTransform()
{
    // Every bone is first rebuilt from its local values, so results of earlier constraints do not
    // pile up from call to call. The order of the list matters, as each bone reads its parent's
    // fresh matrix.
    for (Bone& bone : bones)
        UpdateBoneWith(*this, bone, bone.x, bone.y, bone.rotation, bone.scaleX, bone.scaleY, bone.shearX,
                       bone.shearY);
    if (data.ikConstraints.empty() && data.transformConstraints.empty()) return;
    std::vector<uint8_t> moved(bones.size(), 0);
    // All IK constraints run before the transform constraints, each group in data order.
    // Descendants are refreshed after each one, so the next constraint sees current targets and
    // parents.
    for (const IkConstraintData& c : data.ikConstraints) {
        const Bone& target = bones[size_t(c.target)];
        Bone& first = bones[size_t(c.bones[0])];
        // A constraint needs at least one bone; with two or more, the first is solved as the
        // parent and the second as its child.
        if (c.bones.size() == 1) IkOne(*this, first, target.worldX, target.worldY, c.mix);
        else IkTwo(*this, first, bones[size_t(c.bones[1])], target.worldX, target.worldY, c.bendDirection, c.mix);
        for (const int32_t b : c.bones) moved[size_t(b)] = 1;
        RefreshDescendants(*this, moved);
    }
    for (const TransformConstraintData& c : data.transformConstraints) {
        ApplyTransform(*this, c);
        for (const int32_t b : c.bones) moved[size_t(b)] = 1;
        RefreshDescendants(*this, moved);
    }
}

void Region_WorldVertices(const Attachment& region, const Bone& bone, float* out8)
{
    // The offsets are four x, y corners in the bone's space, and `out8` must have room for eight
    // floats.
    for (int i = 0; i < 4; ++i) {
        const float ox = region.offset[2 * i], oy = region.offset[2 * i + 1];
        out8[2 * i] = ox * bone.a + oy * bone.b + bone.worldX;
        out8[2 * i + 1] = ox * bone.c + oy * bone.d + bone.worldY;
    }
}

void Vertex_WorldVertices(const Attachment& attachment, const Skeleton& skeleton, const Slot& slot, float* out)
{
    // worldVerticesLength counts floats, two per vertex, and `out` must hold that many.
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
    // Weighted layout: `bones` holds a count and then that many bone indexes for each vertex,
    // while `vertices` holds x, y, weight for each influence. With bones 2, 0, 3, 1, 0 the first
    // vertex blends bones 0 and 3 and the second follows bone 0, using nine floats in all.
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

// Reads the world matrices as they stand, so UpdateWorldTransform must come first. Only regions
// and meshes count; with neither shown, no point is added.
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

namespace {

// Fires the timeline's events with from < time <= to.
void FireEvents(const Timeline& t, float from, float to, std::vector<const Event*>* events)
{
    // The open lower end keeps an event from firing twice when one step's end is the next step's
    // start.
    for (const Event& e : t.events)
        if (e.time > from && e.time <= to) events->push_back(&e);
}

}  // namespace

bool Timeline_Sample(const Timeline& t, float time, float* values, size_t* keyOut)
{
    const int64_t key = KeyAt(t.times, time);
    // `values` and `keyOut` are left untouched here, so a caller must check the result before
    // using them.
    if (key < 0) return false;  // before the first key
    const size_t k = size_t(key);
    *keyOut = k;
    const int32_t stride = t.Stride();
    // Such timelines have no numbers to blend; the caller uses the key index alone.
    if (stride == 0) return true;
    const float* v0 = &t.values[k * size_t(stride)];
    // The last key's values hold for any later time.
    if (k + 1 >= t.times.size()) {
        for (int32_t i = 0; i < stride; ++i) values[i] = v0[i];
        return true;
    }
    const float span = t.times[k + 1] - t.times[k];
    // The time becomes a 0 to 1 fraction of the span before the curve shapes it, and a span of
    // zero stays on the earlier key instead of dividing by it.
    const float f = span > 0 ? t.curves[k].Apply((time - t.times[k]) / span) : 0;
    const float* v1 = v0 + stride;
    for (int32_t i = 0; i < stride; ++i) {
        float delta = v1[i] - v0[i];
        // Rotations take the short way round.
        if (t.type == TimelineType::Rotate) delta -= 360 * std::floor(delta / 360 + 0.5f);
        values[i] = v0[i] + delta * f;
    }
    return true;
}

namespace {

float Mix(float from, float to, float alpha) { return from + (to - from) * alpha; }

float MixDegrees(float from, float to, float alpha)
{
    float delta = to - from;
    // Removes whole turns so the mix takes the short way: from 350 to 10 the delta of -340 becomes
    // 20. Unlike WrapDegrees, this copes with any number of turns.
    delta -= 360 * std::floor(delta / 360 + 0.5f);
    return from + delta * alpha;
}

// Moves the timeline's target toward `values` (in the timeline's own terms:
// offsets from the setup pose, scale factors, colour channels) by alpha.
void SetTarget(const Timeline& t, Skeleton& skeleton, const float* values, float alpha)
{
    switch (t.type) {
    case TimelineType::Rotate: {
        Bone& bone = skeleton.bones[size_t(t.target)];
        // With a setup rotation of 30 and a value of 10 the goal is 40, so a bone at 20 mixed by
        // 0.5 lands on 30.
        bone.rotation = MixDegrees(bone.rotation, bone.data->rotation + values[0], alpha);
        break;
    }
    case TimelineType::Translate: {
        Bone& bone = skeleton.bones[size_t(t.target)];
        bone.x = Mix(bone.x, bone.data->x + values[0], alpha);
        bone.y = Mix(bone.y, bone.data->y + values[1], alpha);
        break;
    }
    case TimelineType::Scale: {
        Bone& bone = skeleton.bones[size_t(t.target)];
        // Scale values multiply the setup scale, so 1 means unchanged: setup 2 and value 1.5 aim
        // for 3.
        bone.scaleX = Mix(bone.scaleX, bone.data->scaleX * values[0], alpha);
        bone.scaleY = Mix(bone.scaleY, bone.data->scaleY * values[1], alpha);
        break;
    }
    case TimelineType::Shear: {
        Bone& bone = skeleton.bones[size_t(t.target)];
        bone.shearX = Mix(bone.shearX, bone.data->shearX + values[0], alpha);
        bone.shearY = Mix(bone.shearY, bone.data->shearY + values[1], alpha);
        break;
    }
    case TimelineType::Color: {
        // Colour values are absolute, not relative to the slot's setup colour.
        Color& c = skeleton.slots[size_t(t.target)].color;
        c = Color{Mix(c.r, values[0], alpha), Mix(c.g, values[1], alpha), Mix(c.b, values[2], alpha),
                  Mix(c.a, values[3], alpha)};
        break;
    }
    default: break;
    }
}

}  // namespace

void Timeline_Apply(const Timeline& t, Skeleton& skeleton, float time, float alpha)
{
    float values[4] = {};
    size_t k = 0;
    // Events are fired through Animation_Events, not here. Before the first key the target is left
    // as it was, not reset to the setup pose.
    if (t.type == TimelineType::Event || !Timeline_Sample(t, time, values, &k)) return;
    switch (t.type) {
    case TimelineType::Attachment: {
        const std::string& name = t.names[k];
        // Attachment and draw order keys switch at once and ignore `alpha`. The name goes through
        // the current skin, and an empty one hides the attachment.
        skeleton.slots[size_t(t.target)].attachment =
            name.empty() ? nullptr : skeleton.GetAttachment(t.target, name);
        break;
    }
    case TimelineType::DrawOrder:
        // An empty list at a key stands for the setup order.
        if (t.drawOrders[k].empty()) {
            for (size_t i = 0; i < skeleton.drawOrder.size(); ++i) skeleton.drawOrder[i] = int32_t(i);
        } else {
            skeleton.drawOrder = t.drawOrders[k];
        }
        break;
    default: SetTarget(t, skeleton, values, alpha); break;
    }
}

void Timeline_MixToSetup(const Timeline& t, Skeleton& skeleton, float alpha)
{
    // Values that mean "setup pose" to SetTarget: zero for the offsets and one for the scale
    // factors. Colours are absolute and need the slot's own setup colour.
    static constexpr float kSetup[4] = {0, 0, 0, 0};
    static constexpr float kUnit[4] = {1, 1, 1, 1};
    switch (t.type) {
    case TimelineType::Rotate:
    case TimelineType::Translate:
    case TimelineType::Shear: SetTarget(t, skeleton, kSetup, alpha); break;
    case TimelineType::Scale: SetTarget(t, skeleton, kUnit, alpha); break;
    case TimelineType::Color: {
        const Color& c = skeleton.slots[size_t(t.target)].data->color;
        const float setup[4] = {c.r, c.g, c.b, c.a};
        SetTarget(t, skeleton, setup, alpha);
        break;
    }
    default: break;  // attachments and draw order switch, they do not fade
    }
}

void Animation_Events(const Animation& animation, float lastTime, float time, bool loop,
                      std::vector<const Event*>* events)
{
    const float duration = animation.duration;
    for (const Timeline& t : animation.timelines) {
        if (t.type != TimelineType::Event) continue;
        if (!loop || duration <= 0) {
            // The range ends at the duration when not looping. Once lastTime has passed it, both
            // ends are equal and nothing fires.
            if (lastTime < time) FireEvents(t, lastTime, std::min(time, std::max(duration, lastTime)), events);
            continue;
        }
        if (!(lastTime < time)) continue;
        // Each loop crossed fires its events once; a loop's start is
        // inclusive after the first part (capped at 1,000 loops a step).
        float from = lastTime < 0 ? -1 : std::fmod(lastTime, duration);
        double loops = lastTime < 0 ? 0 : std::floor(double(lastTime) / duration);
        const double endLoops = std::floor(double(time) / duration);
        // With duration 2, a step from 1.5 to 4.5 covers 1.5 to 2, one whole loop, and then 0 to
        // 0.5 in the call after this loop.
        for (int guard = 0; loops < endLoops && guard < 1000; ++guard, loops += 1) {
            FireEvents(t, from, duration, events);
            from = -1;
        }
        FireEvents(t, from, std::fmod(time, duration), events);
    }
}

void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     std::vector<const Event*>* events)
{
    // Events need the unwrapped times to count the loops crossed, so they are collected before
    // `time` is wrapped below.
    if (events) Animation_Events(animation, lastTime, time, loop, events);
    if (loop && animation.duration > 0) {
        time = std::fmod(time, animation.duration);
        // fmod keeps the sign of its argument, so with duration 2 a time of -0.5 is moved to 1.5.
        if (time < 0) time += animation.duration;
    }
    // Timelines run in list order at full strength, so a later one overrides an earlier one on the
    // same value. This changes local values only; UpdateWorldTransform must follow before vertices
    // are read.
    for (const Timeline& t : animation.timelines) Timeline_Apply(t, skeleton, time, 1);
}

}  // namespace skel
