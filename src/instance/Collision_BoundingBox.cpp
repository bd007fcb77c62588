// Bounding boxes of instances and their oriented collision boxes.
//
// The box of an instance is its mask sprite's box placed, scaled and (when
// image_angle is not 0) rotated with the instance, in room coordinates.
// With the integer collision option the edges are whole pixels and right
// and bottom name the last pixel covered (so a 16-pixel sprite at 10 spans
// 10 to 25); without it right and bottom are the far edges (10 to 26).
// Rounding is the processor's default, ties to even. All arithmetic is
// single precision.
//
// A vector sprite's box is its own box scaled with the instance and
// never rounded to whole pixels when unrotated. A skeleton sprite that
// collides as a skeleton takes the box of its instance's posed bounds.
#include <algorithm>
#include <cmath>

#include "host/Profiler.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Collision_Tests.h"
#include "instance/Instance_Skeleton.h"
#include "sprite/Sprite_Table.h"

namespace {

constexpr float kPi = 3.1415927f;

bool g_integerCollision = false;

struct ProfileSection {
    explicit ProfileSection(int section) : active(Profiler::ProfilingThisFrame())
    {
        if (active) Profiler::Push(Profiler::kKindRunner, section);
    }
    ~ProfileSection()
    {
        if (active) Profiler::Pop();
    }
    bool active;
};

bool IsVector(const CSprite* sprite) { return sprite->kind == SPRITE_KIND_VECTOR && sprite->vector; }

// The sprite's box relative to the instance position, scaled, before any
// rotation: l, t, r, b (left may exceed right under a negative scale). A
// vector sprite's is its scaled box, whose far edges the whole-pixel
// option moves out by one again.
void ScaledLocalBox(const CSprite* sprite, float sx, float sy, float* l, float* t, float* r, float* b)
{
    if (IsVector(sprite)) {
        const SpriteRect box = sprite->GetScaledBoundingBox(sx, sy, g_integerCollision);
        const float e = g_integerCollision ? 1.0f : 0.0f;
        *l = box.left;
        *t = box.top;
        *r = box.right + e;
        *b = box.bottom + e;
        return;
    }
    const float L = sprite->bboxLeft, R = sprite->bboxRight, T = sprite->bboxTop, B = sprite->bboxBottom;
    const float ox = float(sprite->xorigin), oy = float(sprite->yorigin);
    const float minX = R > L ? L : R, maxX = R > L ? R : L;
    const float minY = B > T ? T : B, maxY = B > T ? B : T;
    *l = sx * (minX - ox);
    *r = (maxX - ox + 1) * sx;
    *t = sy * (minY - oy);
    *b = (maxY - oy + 1) * sy;
}

}  // namespace

bool& Options_IntegerCollision() { return g_integerCollision; }

const CSprite* Instance_MaskSprite(const CInstance* instance)
{
    return Sprite_Data(instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex);
}

void Compute_BoundingBox(CInstance* instance, bool force)
{
    if (force || instance->Has(INSTANCE_BBOX_DIRTY) || (instance->skeleton && Instance_SkeletonMoved(instance)))
        Collision_ComputeBox(instance, true);
}

void Collision_ComputeBox(CInstance* instance, bool updateTree)
{
    ProfileSection section(Profiler::kComputeBoundingBox);
    const float oldLeft = instance->bboxLeft, oldTop = instance->bboxTop;
    const float oldRight = instance->bboxRight, oldBottom = instance->bboxBottom;
    const CSprite* sprite = Instance_MaskSprite(instance);
    if (!sprite) {
        // No sprite: a point that never collides and stays out of the tree.
        instance->bboxLeft = instance->bboxRight = instance->x;
        instance->bboxTop = instance->bboxBottom = instance->y;
        instance->instanceFlags &= ~uint32_t(INSTANCE_PRECISE_TEST | INSTANCE_BBOX_DIRTY);
        return;
    }
    if (Instance_UsesSkeletonCollision(instance) && sprite->bboxMode == 0) {
        // The posed bounds' box; without bounds a point that stays out of
        // the tree.
        Instance_UpdateSkeleton(instance);
        const CSkeletonInstance* state = instance->skeleton;
        instance->instanceFlags &= ~uint32_t(INSTANCE_BBOX_DIRTY);
        if (!state || state->Bounds().Count() == 0) {
            instance->bboxLeft = instance->bboxRight = instance->x;
            instance->bboxTop = instance->bboxBottom = instance->y;
            instance->instanceFlags &= ~uint32_t(INSTANCE_PRECISE_TEST);
            return;
        }
        const skel::SkeletonBounds& bounds = state->Bounds();
        instance->bboxLeft = bounds.minX;
        instance->bboxTop = bounds.minY;
        instance->bboxRight = bounds.maxX;
        instance->bboxBottom = bounds.maxY;
        instance->instanceFlags |= INSTANCE_PRECISE_TEST;
        if (updateTree) Collision_UpdateTree(instance, oldLeft, oldTop, oldRight, oldBottom);
        return;
    }
    const bool whole = g_integerCollision;
    const float x = instance->x, y = instance->y;
    const float sx = instance->imageXScale, sy = instance->imageYScale;
    float left, top, right, bottom;
    if (instance->imageAngle == 0 && IsVector(sprite)) {
        const SpriteRect box = sprite->GetScaledBoundingBox(sx, sy, whole);
        left = box.left + x;
        top = box.top + y;
        right = box.right + x;
        bottom = box.bottom + y;
    } else if (instance->imageAngle == 0) {
        const float ox = float(sprite->xorigin), oy = float(sprite->yorigin);
        left = (sprite->bboxLeft - ox) * sx + x;
        right = sx * (sprite->bboxRight - sprite->bboxLeft + 1) + left;
        if (whole) {
            left = std::nearbyint(left);
            right = std::nearbyint(right);
        }
        if (left > right) std::swap(left, right);
        top = (sprite->bboxTop - oy) * sy + y;
        bottom = sy * (sprite->bboxBottom - sprite->bboxTop + 1) + top;
        if (whole) {
            top = std::nearbyint(top);
            bottom = std::nearbyint(bottom);
        }
        if (top > bottom) std::swap(top, bottom);
        if (whole) {
            right -= 1;
            bottom -= 1;
        }
    } else {
        float l, t, r, b;
        ScaledLocalBox(sprite, sx, sy, &l, &t, &r, &b);
        const float a = instance->imageAngle * kPi / 180.0f;
        const float c = std::cos(a), s = std::sin(a);
        left = x + std::min(c * l, c * r) + std::min(s * t, s * b);
        right = x + std::max(c * l, c * r) + std::max(s * t, s * b);
        top = y + std::min(c * t, c * b) - std::max(s * l, s * r);
        bottom = y + std::max(c * t, c * b) - std::min(s * l, s * r);
        if (whole) {
            left = std::nearbyint(left);
            top = std::nearbyint(top);
            right = std::nearbyint(right) - 1;
            bottom = std::nearbyint(bottom) - 1;
        }
    }
    instance->bboxLeft = left;
    instance->bboxTop = top;
    instance->bboxRight = right;
    instance->bboxBottom = bottom;
    if (sprite->collisionKind == SPRITE_COLLISION_PRECISE) instance->instanceFlags |= INSTANCE_PRECISE_TEST;
    else instance->instanceFlags &= ~uint32_t(INSTANCE_PRECISE_TEST);
    instance->instanceFlags &= ~uint32_t(INSTANCE_BBOX_DIRTY);
    if (updateTree) Collision_UpdateTree(instance, oldLeft, oldTop, oldRight, oldBottom);
}

// --- Oriented boxes.

void Instance_GetOrientedBox(const CInstance* instance, OrientedBox* out)
{
    float l = 0, t = 0, r = 0, b = 0;
    if (const CSprite* sprite = Instance_MaskSprite(instance))
        ScaledLocalBox(sprite, instance->imageXScale, instance->imageYScale, &l, &t, &r, &b);
    const float a = -instance->imageAngle * kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float X = instance->x - 0.5f, Y = instance->y - 0.5f;
    const float u[4] = {l, r, r, l};
    const float v[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) {
        out->x[i] = X + c * u[i] - s * v[i];
        out->y[i] = Y + c * v[i] + s * u[i];
    }
}

namespace {

struct Axis {
    float x, y;
};

// The unit normal of the edge from corner i to corner j; false for an edge
// of no length (a box scaled to nothing on one axis), which has no normal:
// such an axis separates nothing, and nothing lies strictly inside the box
// along it.
bool EdgeNormal(const OrientedBox& box, int i, int j, Axis* out)
{
    const float nx = -(box.y[j] - box.y[i]);
    const float ny = box.x[j] - box.x[i];
    const float len = std::sqrt(nx * nx + ny * ny);
    if (!(len > 0)) return false;
    *out = {nx / len, ny / len};
    return true;
}

void Project(const OrientedBox& box, Axis axis, float* lo, float* hi)
{
    *lo = *hi = box.x[0] * axis.x + box.y[0] * axis.y;
    for (int i = 1; i < 4; ++i) {
        const float p = box.x[i] * axis.x + box.y[i] * axis.y;
        *lo = std::min(*lo, p);
        *hi = std::max(*hi, p);
    }
}

bool ApartOn(const OrientedBox& a, const OrientedBox& b, Axis axis)
{
    float aLo, aHi, bLo, bHi;
    Project(a, axis, &aLo, &aHi);
    Project(b, axis, &bLo, &bHi);
    return aHi <= bLo || bHi <= aLo;
}

}  // namespace

bool OrientedBox::Intersects(const OrientedBox& other) const
{
    const OrientedBox* boxes[2] = {this, &other};
    for (const OrientedBox* box : boxes)
        for (int edge = 0; edge < 2; ++edge) {
            Axis axis;
            if (EdgeNormal(*box, edge, edge + 1, &axis) && ApartOn(*this, other, axis)) return false;
        }
    return true;
}

bool OrientedBox::IntersectsEllipse(float cx, float cy, float hw, float hh) const
{
    // Squeezing x by ry / rx turns the ellipse into a circle of radius ry.
    if (hw == 0) return false;
    const float k = std::fabs(hh / hw);
    const float radius = std::fabs(hh);
    OrientedBox scaled = *this;
    for (float& px : scaled.x) px *= k;
    const float scx = cx * k;
    for (int edge = 0; edge < 2; ++edge) {
        Axis axis;
        if (!EdgeNormal(scaled, edge, edge + 1, &axis)) continue;
        float lo, hi;
        Project(scaled, axis, &lo, &hi);
        const float centre = scx * axis.x + cy * axis.y;
        if (centre - radius >= hi || centre + radius <= lo) return false;
    }
    return true;
}

bool OrientedBox::IntersectsLine(float x1, float y1, float x2, float y2) const
{
    auto apart = [&](Axis axis) {
        float lo, hi;
        Project(*this, axis, &lo, &hi);
        const float p1 = x1 * axis.x + y1 * axis.y, p2 = x2 * axis.x + y2 * axis.y;
        return std::max(p1, p2) <= lo || hi <= std::min(p1, p2);
    };
    for (int edge = 0; edge < 2; ++edge) {
        Axis axis;
        if (EdgeNormal(*this, edge, edge + 1, &axis) && apart(axis)) return false;
    }
    float nx = -(y2 - y1), ny = x2 - x1;
    const float len = std::sqrt(nx * nx + ny * ny);
    if (len > 0) {
        nx /= len;
        ny /= len;
        if (apart({nx, ny})) return false;
    }
    return true;
}

bool OrientedBox::ContainsPoint(float px, float py) const
{
    for (int edge = 0; edge < 2; ++edge) {
        Axis axis;
        if (!EdgeNormal(*this, edge, edge + 1, &axis)) return false;
        float lo, hi;
        Project(*this, axis, &lo, &hi);
        const float p = px * axis.x + py * axis.y;
        if (!(p > lo && p < hi)) return false;
    }
    return true;
}
