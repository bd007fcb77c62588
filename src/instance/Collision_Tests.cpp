// The collision tests (see Collision_Tests.h).
//
// Margins: with the integer collision option the boxes name whole pixels
// with inclusive right and bottom edges, so tests reach one pixel further
// (m1 = m0 = 1). Without it the far edges are exclusive: points use a hair
// of -0.00001 (m1) and rectangles and instances 0 (m0); after the boxes
// overlap, rectangle shapes must also share a whole pixel centre.
#include <algorithm>
#include <cmath>

#include "host/Profiler.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Collision_Tests.h"
#include "instance/Instance_Skeleton.h"
#include "sprite/Sprite_Table.h"

namespace {

constexpr uint32_t kNeverCollides = INSTANCE_DESTROYED | INSTANCE_DESTROY_PENDING;

float MarginPoint() { return Options_IntegerCollision() ? 1.0f : -0.00001f; }
float MarginBox() { return Options_IntegerCollision() ? 1.0f : 0.0f; }

const CSprite* MaskWithFrames(const CInstance* instance)
{
    const CSprite* sprite = Instance_MaskSprite(instance);
    return (sprite && sprite->frameCount > 0) ? sprite : nullptr;
}

SpritePose PoseOf(const CInstance* i, bool roundPosition)
{
    SpritePose pose;
    pose.x = roundPosition ? std::nearbyint(i->x) : i->x;
    pose.y = roundPosition ? std::nearbyint(i->y) : i->y;
    pose.xscale = i->imageXScale;
    pose.yscale = i->imageYScale;
    pose.angle = i->imageAngle;
    pose.frame = int32_t(i->imageIndex);
    pose.left = i->bboxLeft;
    pose.top = i->bboxTop;
    pose.right = i->bboxRight;
    pose.bottom = i->bboxBottom;
    return pose;
}

// Two spans share a whole pixel centre (the rounded far ends differ).
bool ShareCentres(float aLeft, float aTop, float aRight, float aBottom, float bLeft, float bTop, float bRight,
                  float bBottom)
{
    const float x0 = std::floor(std::max(aLeft, bLeft) + 0.5f), x1 = std::floor(std::min(aRight, bRight) + 0.5f);
    const float y0 = std::floor(std::max(aTop, bTop) + 0.5f), y1 = std::floor(std::min(aBottom, bBottom) + 0.5f);
    return x0 != x1 && y0 != y1;
}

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

// The instance's box against a rectangle's bounds, reaching margin further
// right and down.
bool BoxMisses(const CInstance* i, float x1, float y1, float x2, float y2, float margin)
{
    return std::min(x1, x2) >= i->bboxRight + margin || i->bboxLeft > std::max(x1, x2) ||
           std::min(y1, y2) >= i->bboxBottom + margin || i->bboxTop > std::max(y1, y2);
}

// Whether the instance has a skeleton state and no mask: its collisions
// with other instances go through its skeleton, whatever its collision kind.
// `mask` is the instance's mask sprite (its sprite, having no mask).
bool SkeletonWithoutMask(CInstance* i, const CSprite* mask)
{
    if (i->maskIndex >= 0) return false;
    if (!i->skeleton && (!mask || mask->kind != SPRITE_KIND_SKELETON)) return false;
    return i->GetSkeleton() != nullptr;
}

// The skeleton's bounds against another instance's mask: a set pixel of the
// mask at an integer point of the overlap of the bounds' box and the other's
// box that the bounds hold. An overlap too large to sample (over 2^24
// points) is decided by the boxes.
bool SkeletonAgainstSprite(const CSkeletonInstance& state, CInstance* other, const CSprite& mask)
{
    const skel::SkeletonBounds& bounds = state.Bounds();
    if (bounds.Count() == 0) return false;
    const double left = std::ceil(std::max(bounds.minX, other->bboxLeft));
    const double top = std::ceil(std::max(bounds.minY, other->bboxTop));
    const double right = std::floor(std::min(bounds.maxX, other->bboxRight));
    const double bottom = std::floor(std::min(bounds.maxY, other->bboxBottom));
    if (!(left <= right) || !(top <= bottom)) return false;
    if ((right - left + 1) * (bottom - top + 1) > double(1 << 24)) return true;
    const SpritePose pose = PoseOf(other, true);
    const int64_t columns = int64_t(right - left), rows = int64_t(bottom - top);
    for (int64_t r = 0; r <= rows; ++r)
        for (int64_t c = 0; c <= columns; ++c) {
            const float x = float(left + double(c)), y = float(top + double(r));
            if (state.BoundsHitPoint(x, y) && mask.MaskCollidePoint(pose, x, y)) return true;
        }
    return false;
}

}  // namespace

bool Instance_CollisionSkeletonInstance(CInstance* self, CInstance* other, bool precise)
{
    Compute_BoundingBox(other, false);
    Compute_BoundingBox(self, false);
    // The far edges of the other instance reach one further whatever the
    // collision option.
    const float m = MarginPoint();
    if (other->bboxLeft >= self->bboxRight + m || self->bboxLeft >= other->bboxRight + 1 ||
        other->bboxTop >= self->bboxBottom + m || self->bboxTop >= other->bboxBottom + 1)
        return false;
    const CSprite* mask = MaskWithFrames(other);
    if (!mask) return false;
    const CSprite* own = Sprite_Data(self->spriteIndex);
    const bool ownPrecise = own && own->collisionKind == SPRITE_COLLISION_PRECISE;
    if (!precise || (!ownPrecise && mask->collisionKind != SPRITE_COLLISION_PRECISE)) return true;
    // Posing may run animation events, which may change either instance:
    // what the test reads is read after it.
    if (Instance_UsesSkeletonCollision(other)) {
        Instance_SkeletonForCollision(other);
        const CSkeletonInstance* state = Instance_SkeletonForCollision(self);
        const CSkeletonInstance* theirs = Instance_UsesSkeletonCollision(other) ? other->skeleton : nullptr;
        return state && theirs && state->BoundsHitSkeleton(*theirs);
    }
    const CSkeletonInstance* state = Instance_SkeletonForCollision(self);
    mask = MaskWithFrames(other);
    return state && mask && SkeletonAgainstSprite(*state, other, *mask);
}

bool Collision_Instance(CInstance* a, CInstance* b, bool refreshBoxes)
{
    ProfileSection section(Profiler::kCollisionInstance);
    if (a == b || a->Has(kNeverCollides) || b->Has(kNeverCollides)) return false;
    // Looked up once: past the skeleton routes nothing below runs code that
    // could change the sprites (only skeletons pose when their boxes are
    // refreshed).
    const CSprite* sa = Instance_MaskSprite(a);
    const CSprite* sb = Instance_MaskSprite(b);
    if (SkeletonWithoutMask(a, sa)) return Instance_CollisionSkeletonInstance(a, b, true);
    if (SkeletonWithoutMask(b, sb)) return Instance_CollisionSkeletonInstance(b, a, true);
    if (refreshBoxes) {
        Compute_BoundingBox(b, false);
        Compute_BoundingBox(a, false);
    }
    const float m = MarginBox();
    if (b->bboxLeft >= a->bboxRight + m || a->bboxLeft >= b->bboxRight + m || b->bboxTop >= a->bboxBottom + m ||
        a->bboxTop >= b->bboxBottom + m)
        return false;
    if (!sa || sa->frameCount <= 0 || !sb || sb->frameCount <= 0) return false;
    const bool preciseA = sa->collisionKind == SPRITE_COLLISION_PRECISE;
    const bool preciseB = sb->collisionKind == SPRITE_COLLISION_PRECISE;
    const bool rotated = sa->collisionKind == SPRITE_COLLISION_ROTATED || sb->collisionKind == SPRITE_COLLISION_ROTATED;
    if (rotated || ((preciseA || preciseB) && (a->imageAngle != 0 || b->imageAngle != 0))) {
        OrientedBox boxA, boxB;
        Instance_GetOrientedBox(a, &boxA);
        Instance_GetOrientedBox(b, &boxB);
        if (!boxA.Intersects(boxB)) return false;
    }
    if (preciseA || preciseB) {
        const bool whole = Options_IntegerCollision();
        return sa->MaskCollideInstances(PoseOf(a, false), *sb, PoseOf(b, false), whole);
    }
    if (Options_IntegerCollision()) return true;
    return ShareCentres(a->bboxLeft, a->bboxTop, a->bboxRight, a->bboxBottom, b->bboxLeft, b->bboxTop,
                        b->bboxRight, b->bboxBottom);
}

namespace {

// The point test after the box: the mask's frames, its rotation, then, for
// a precise mask when asked, the skeleton's bounds (a skeleton without a
// mask) or the mask's pixels.
bool PointWithinMask(CInstance* i, float px, float py, bool precise)
{
    const CSprite* sprite = MaskWithFrames(i);
    if (!sprite) return false;
    if (sprite->collisionKind == SPRITE_COLLISION_ROTATED) {
        OrientedBox box;
        Instance_GetOrientedBox(i, &box);
        if (!box.ContainsPoint(px, py)) return false;
    }
    if (!precise || sprite->collisionKind != SPRITE_COLLISION_PRECISE) return true;
    if (SkeletonWithoutMask(i, sprite)) {
        const CSkeletonInstance* state = Instance_SkeletonForCollision(i);
        return state && state->BoundsHitPoint(px, py);
    }
    return sprite->MaskCollidePoint(PoseOf(i, true), std::nearbyint(px), std::nearbyint(py));
}

bool PointWithinBox(const CInstance* i, float px, float py, float margin)
{
    return !(px >= i->bboxRight + margin || px < i->bboxLeft || py >= i->bboxBottom + margin || py < i->bboxTop ||
             i->Has(kNeverCollides));
}

}  // namespace

bool Instance_CollisionPoint(CInstance* i, float px, float py, bool precise)
{
    Compute_BoundingBox(i, false);
    return PointWithinBox(i, px, py, MarginPoint()) && PointWithinMask(i, px, py, precise);
}

CollisionPointTest::CollisionPointTest(float x, float y, bool precise)
    : m_x(x), m_y(y), m_margin(MarginPoint()), m_precise(precise)
{
}

bool CollisionPointTest::Hits(CInstance* i)
{
    // Only an instance with skeleton state may have its box refreshed by
    // other means than the dirty mark, and that refresh may run its
    // animation events, which may change the collision option: such an
    // instance takes the whole test, and the margin is read again after it.
    if (i->skeleton) {
        const bool hit = Instance_CollisionPoint(i, m_x, m_y, m_precise);
        m_margin = MarginPoint();
        return hit;
    }
    if (i->Has(INSTANCE_BBOX_DIRTY)) Collision_ComputeBox(i, true);
    return PointWithinBox(i, m_x, m_y, m_margin) && PointWithinMask(i, m_x, m_y, m_precise);
}

bool Instance_CollisionRectangle(CInstance* i, float x1, float y1, float x2, float y2, bool precise)
{
    Compute_BoundingBox(i, false);
    if (BoxMisses(i, x1, y1, x2, y2, MarginBox()) || i->Has(kNeverCollides)) return false;
    const CSprite* sprite = MaskWithFrames(i);
    if (!sprite) return false;
    if (sprite->collisionKind == SPRITE_COLLISION_ROTATED) {
        // The rectangle's corners in the order the oriented test reads them;
        // any edge normal is a sound separating axis, and the box test above
        // already settled the rectangle's own vertical one.
        const OrientedBox rect{{x1, x2, x1, x2}, {y1, y1, y2, y2}};
        OrientedBox box;
        Instance_GetOrientedBox(i, &box);
        if (!box.Intersects(rect)) return false;
    }
    float rx0 = std::min(x1, x2), ry0 = std::min(y1, y2), rx1 = std::max(x1, x2), ry1 = std::max(y1, y2);
    if (precise && i->Has(INSTANCE_PRECISE_TEST)) {
        if (Options_IntegerCollision()) {
            rx0 = std::nearbyint(rx0);
            ry0 = std::nearbyint(ry0);
            rx1 = std::nearbyint(rx1);
            ry1 = std::nearbyint(ry1);
        }
        if (Instance_UsesSkeletonCollision(i)) return i->skeleton->BoundsHitRectangle(rx0, ry0, rx1, ry1);
        return sprite->MaskCollideRectangle(PoseOf(i, false), rx0, ry0, rx1, ry1);
    }
    if (Options_IntegerCollision()) return true;
    return ShareCentres(i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom, rx0, ry0, rx1, ry1);
}

bool Instance_CollisionEllipse(CInstance* i, float x1, float y1, float x2, float y2, bool precise)
{
    Compute_BoundingBox(i, false);
    if (BoxMisses(i, x1, y1, x2, y2, MarginPoint()) || i->Has(kNeverCollides)) return false;
    // A flat ellipse is its rectangle.
    if (std::nearbyint(x1) == std::nearbyint(x2) || std::nearbyint(y1) == std::nearbyint(y2))
        return Instance_CollisionRectangle(i, x1, y1, x2, y2, precise);
    const float X0 = std::nearbyint(std::min(x1, x2)), X1 = std::nearbyint(std::max(x1, x2));
    const float Y0 = std::nearbyint(std::min(y1, y2)), Y1 = std::nearbyint(std::max(y1, y2));
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    if ((cx < i->bboxLeft || cx > i->bboxRight) && (cy < i->bboxTop || cy > i->bboxBottom)) {
        // The ellipse's centre is diagonally off the box: a box corner must
        // lie inside the ellipse.
        const double ecx = (double(X0) + X1) / 2, ecy = (double(Y0) + Y1) / 2;
        const double rx = (double(X1) - X0) / 2, ry = (double(Y1) - Y0) / 2;
        const float corners[4][2] = {{i->bboxLeft, i->bboxTop},
                                     {i->bboxLeft, i->bboxBottom},
                                     {i->bboxRight, i->bboxTop},
                                     {i->bboxRight, i->bboxBottom}};
        bool inside = false;
        for (const auto& c : corners) {
            const double nx = (c[0] - ecx) / rx, ny = (c[1] - ecy) / ry;
            if (nx * nx + ny * ny <= 1.0) {
                inside = true;
                break;
            }
        }
        if (!inside) return false;
    }
    const CSprite* sprite = MaskWithFrames(i);
    if (!sprite) return false;
    if (sprite->collisionKind == SPRITE_COLLISION_ROTATED) {
        OrientedBox box;
        Instance_GetOrientedBox(i, &box);
        if (!box.IntersectsEllipse(cx, cy, std::fabs(x1 - x2) / 2, std::fabs(y2 - y1) / 2)) return false;
    }
    if (precise && i->Has(INSTANCE_PRECISE_TEST) && Instance_UsesSkeletonCollision(i))
        return i->skeleton->BoundsHitEllipse(X0, Y0, X1, Y1);
    if (precise && i->Has(INSTANCE_PRECISE_TEST))
        return sprite->MaskCollideEllipse(PoseOf(i, true), X0, Y0, X1, Y1);
    return true;
}

bool Instance_CollisionLine(CInstance* i, float x1, float y1, float x2, float y2, bool precise)
{
    Compute_BoundingBox(i, false);
    const float m = MarginPoint();
    if (BoxMisses(i, x1, y1, x2, y2, m) || i->Has(kNeverCollides)) return false;
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clip the line to the box's horizontal span, then reject it when it
    // passes wholly above or below the box there.
    if (x2 != x1) {
        const float slope = (y2 - y1) / (x2 - x1);
        if (i->bboxLeft > x1) {
            y1 += (i->bboxLeft - x1) * slope;
            x1 = i->bboxLeft;
        }
        const float clippedX2 = std::min(x2, i->bboxRight + m);
        y2 = y1 + (clippedX2 - x1) * slope;
        x2 = clippedX2;
    }
    if ((y1 < i->bboxTop && y2 < i->bboxTop) || (y1 >= i->bboxBottom + m && y2 >= i->bboxBottom + m)) return false;
    const CSprite* sprite = MaskWithFrames(i);
    if (!sprite) return false;
    if (sprite->collisionKind == SPRITE_COLLISION_ROTATED) {
        OrientedBox box;
        Instance_GetOrientedBox(i, &box);
        if (!box.IntersectsLine(x1, y1, x2, y2)) return false;
    }
    if (precise && i->Has(INSTANCE_PRECISE_TEST) && Instance_UsesSkeletonCollision(i))
        return i->skeleton->BoundsHitLine(x1, y1, x2, y2);
    if (precise && i->Has(INSTANCE_PRECISE_TEST))
        return sprite->MaskCollideLine(PoseOf(i, false), std::nearbyint(x1), std::nearbyint(y1), std::nearbyint(x2),
                                       std::nearbyint(y2));
    return true;
}
