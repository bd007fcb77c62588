// The collision tests on one instance: against another instance, a point,
// a rectangle, an ellipse and a line. Each compares bounding boxes first
// and then, by the collision kind of the instance's mask sprite, goes on to
// an oriented-box test (rotated rectangles), the sprite's per-pixel test
// (precise sprites, only when the caller asks for precision) or the
// skeleton's bounds. An instance with a skeleton state and no mask meets
// other instances through Instance_CollisionSkeletonInstance.
//
// The mask sprite of an instance is its mask_index when that is 0 or more,
// else its sprite_index. Every test refreshes the boxes it reads (when
// marked dirty) unless it says otherwise; tests answer false for missing
// sprites, sprites without frames, destroyed instances and instances whose
// destroy is pending. Deactivated instances are the callers' to skip.
//
// Main thread only.
#pragma once
#include <cstdint>

class CInstance;
struct CSprite;

// Four corners in the order left-top, right-top, right-bottom, left-bottom
// of the unrotated box.
struct OrientedBox {
    float x[4];
    float y[4];

    // Separating axes: the normals of edges 0-1 and 1-2 of each box.
    bool Intersects(const OrientedBox& other) const;
    // The ellipse centred at (cx, cy) with half sizes hw, hh.
    bool IntersectsEllipse(float cx, float cy, float hw, float hh) const;
    bool IntersectsLine(float x1, float y1, float x2, float y2) const;
    bool ContainsPoint(float px, float py) const;
};

// The instance's collision box, scaled and rotated with it.
void Instance_GetOrientedBox(const CInstance* instance, OrientedBox* out);
// The mask sprite (mask_index, else sprite_index), or null.
const CSprite* Instance_MaskSprite(const CInstance* instance);

// Whether a and b collide; refreshBoxes recomputes dirty boxes first.
bool Collision_Instance(CInstance* a, CInstance* b, bool refreshBoxes);
// The test of an instance with a skeleton state and no mask against
// another: the boxes (the other's far edges reaching one further), then,
// when precise and either sprite is precise, its skeleton's bounds against
// the other's skeleton (when that one collides through its skeleton) or
// against the other's mask.
bool Instance_CollisionSkeletonInstance(CInstance* self, CInstance* other, bool precise);
bool Instance_CollisionPoint(CInstance* instance, float x, float y, bool precise);
// Instance_CollisionPoint for many instances at one point, the collision
// option's margin read once rather than for each instance (and again after
// any test that may have run code).
class CollisionPointTest {
public:
    CollisionPointTest(float x, float y, bool precise);
    bool Hits(CInstance* instance);

private:
    float m_x, m_y, m_margin;
    bool m_precise;
};
bool Instance_CollisionRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// The ellipse inscribed in the rectangle.
bool Instance_CollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// The line from (x1, y1) to (x2, y2).
bool Instance_CollisionLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
