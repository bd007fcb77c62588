// Fixture definitions: reusable descriptions of one collision shape with
// its material and the settings of a body a bind may create, kept in one
// global table by id. A bind builds a new library fixture from a
// definition's content at that moment and keeps no link to it, so a
// definition can change or go at any time. All lengths are in metres.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

class CInstance;

enum PhysicsShapeKind : int32_t {
    kPhysicsShapeNone = -1,
    kPhysicsShapeCircle = 0,
    kPhysicsShapeEdge = 1,
    kPhysicsShapePolygon = 2,
    kPhysicsShapeChain = 3,
};

// A polygon holds at most the library's vertex limit; a chain's buffer
// starts at 8 points and grows by half.
constexpr int32_t kPhysicsPolygonMaxPoints = b2_maxPolygonVertices;
constexpr int32_t kPhysicsChainFirstCapacity = 8;

class CPhysicsFixture {
public:
    CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Each replaces the shape and drops the points held.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // Appends a point to a polygon or a chain; false (with the polygon's
    // own message where it has one) when refused. A polygon point that
    // breaks convexity or winding is refused but kept.
    bool AddPoint(float x, float y);
    void ReservePoints(int32_t capacity);
    // An object's own polygon point, taken as it is (at most the polygon
    // limit); the bind checks the points.
    void AddPointUnchecked(float x, float y) { m_points.emplace_back(x, y); }
    // Hands the points to the library shape at the start of a bind; false
    // when the shape cannot be built (its message raised, naming the
    // instance's object), and the bind makes nothing.
    bool FinaliseShape(const CInstance* instance);

    PhysicsShapeKind ShapeKind() const { return m_kind; }
    bool IsBox() const { return m_isBox; }
    b2Shape* Shape() { return m_shape.get(); }
    int32_t PointCount() const { return int32_t(m_points.size()); }
    int32_t PointCapacity() const { return m_capacity; }
    const std::vector<b2Vec2>& Points() const { return m_points; }

    float linearDamping = 0;
    float angularDamping = 0;
    bool awake = true;
    bool kinematic = false;
    bool chainLoop = false;
    int32_t id = 0;
    // Shape (owned by m_shape), material and filter. Of the filter only the
    // group index is read: the category and mask bits of a fixture are the
    // world's (Physics_Object.h).
    b2FixtureDef def;

private:
    void ReplaceShape(PhysicsShapeKind kind, b2Shape* shape);

    PhysicsShapeKind m_kind = kPhysicsShapeNone;
    bool m_isBox = false;  // a polygon made by SetBoxShape: takes no points
    std::unique_ptr<b2Shape> m_shape;
    std::vector<b2Vec2> m_points;
    int32_t m_capacity = 0;
};

// The global table. Ids count from 1 and are never reused.
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Program exit (and tests): every definition goes; the id counter stays.
void PhysicsFixture_DeleteAll();
// A definition made and deleted by the engine itself takes an id too.
void PhysicsFixture_Release(CPhysicsFixture* fixture);

// The back end of physics_fixture_bind and physics_fixture_bind_ext: the
// fixture id within the body of the last instance bound, -1 for none.
class VXObjectBase;
// The instances a target argument names (-1 self, -2 other, -3 all of the
// current room's active instances, an instance id, or an object's
// instances with its descendants'), in that order; the caller skips the
// ones it must.
std::vector<CInstance*> Physics_TargetInstances(VXObjectBase* self, VXObjectBase* other, int32_t target);
int32_t Physics_BindFixture(VXObjectBase* self, int32_t fixtureId, int32_t target, float offsetX, float offsetY);

// The fixture builtins' registration (Physics_Builtins.cpp calls them in
// their place of the table).
struct RValue;
void F_PhysicsFixtureCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureSetKinematic(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureSetAwake(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureSetDensity(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureSetRestitution(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureSetFriction(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureSetCollisionGroup(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                       RValue* args);
void F_PhysicsFixtureSetSensor(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureSetLinearDamping(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                      RValue* args);
void F_PhysicsFixtureSetAngularDamping(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                       RValue* args);
void F_PhysicsFixtureSetCircleShape(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                    RValue* args);
void F_PhysicsFixtureSetBoxShape(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureSetEdgeShape(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureSetPolygonShape(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                     RValue* args);
void F_PhysicsFixtureSetChainShape(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                   RValue* args);
void F_PhysicsFixtureAddPoint(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureBind(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureBindExt(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PhysicsFixtureDelete(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
