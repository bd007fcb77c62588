// Fixture definitions, their global table and the fixture builtins.
#include "physics/Physics_Fixture.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/Object_Names.h"
#include "instance/Object_Table.h"
#include "physics/Physics_World.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/VXObjectBase.h"

namespace {

// The table. Ids come from one counter, incremented before each creation.
struct FixtureTable {
    // Incremented before use, so the first id is 1 and 0 is never a fixture. Nothing sets it back,
    // not even PhysicsFixture_DeleteAll, so the id of a deleted fixture isn't given out again.
    int32_t lastId = 0;
    // The table owns the fixtures through plain pointers: erasing an entry doesn't free its
    // fixture, so each removal has to delete it as well.
    std::map<int32_t, CPhysicsFixture*> byId;
};
// The table is built on the first call, so code that runs during static initialisation can use it
// too.
FixtureTable& Table()
{
    static FixtureTable table;
    return table;
}

// Never returns null, so the result can go straight into a %s of an error message. No instance or
// no object name gives an empty string.
const char* NameOf(const CInstance* instance)
{
    const char* name = instance ? Object_Name(instance->objectIndex) : nullptr;
    return name ? name : "";
}

bool Finite(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Twice the area of the points in their order (positive either way round).
float PolygonArea(const b2Vec2* p, int32_t count)
{
    float twice = 0;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2& a = p[i];
        const b2Vec2& b = p[(i + 1) % count];
        // A fan of cross products around p[0]. Measuring from that point instead of the world's
        // origin keeps the numbers small, and so more exact, for a polygon far out.
        twice += (a.x - p[0].x) * (b.y - p[0].y) - (a.y - p[0].y) * (b.x - p[0].x);
    }
    // The sum is halved here: the unit square adds up to 2 and returns 1. Taking the absolute
    // value makes the winding irrelevant.
    return std::fabs(twice) * 0.5f;
}

// Whether the library can build a polygon from these points: it merges
// points closer than half its slop, needs three that remain and a hull
// with an area, and asserts otherwise.
bool PolygonUsable(const b2Vec2* p, int32_t count)
{
    // The upper limit also protects the welded array below, which has room for exactly that many
    // points.
    if (count < 3 || count > kPhysicsPolygonMaxPoints) return false;
    int32_t kept = 0;
    b2Vec2 welded[kPhysicsPolygonMaxPoints];
    const float weld = 0.5f * b2_linearSlop;
    for (int32_t i = 0; i < count; ++i) {
        if (!Finite(p[i])) return false;
        bool unique = true;
        // Each point is compared with those kept so far, and the search stops at the first one too
        // near. A square with one corner given twice keeps 4 of its 5 points. Squared distances
        // avoid a root.
        for (int32_t j = 0; j < kept && unique; ++j) unique = b2DistanceSquared(p[i], welded[j]) >= weld * weld;
        if (unique) welded[kept++] = p[i];
    }
    // The area test catches what the count can't: three distinct points on one line are kept but
    // enclose nothing.
    return kept >= 3 && PolygonArea(welded, kept) > 4 * b2_epsilon;
}

// A chain's neighbouring points must stand further apart than the
// library's slop.
bool ChainUsable(const std::vector<b2Vec2>& points)
{
    for (size_t i = 0; i < points.size(); ++i) {
        if (!Finite(points[i])) return false;
        if (i > 0 && b2DistanceSquared(points[i - 1], points[i]) <= b2_linearSlop * b2_linearSlop) return false;
    }
    return true;
}

}  // namespace

// --- A definition.

CPhysicsFixture::CPhysicsFixture()
{
    def.friction = 0.2f;
    def.restitution = 0;
    def.density = 0;
    def.isSensor = false;
    def.filter.categoryBits = 1;
    def.filter.maskBits = 0xFFFF;
    // Group 0 leaves the decision to the category and mask bits; in the library any other shared
    // group overrides them.
    def.filter.groupIndex = 0;
}

// Takes ownership of the new shape and frees the old one. def.shape is a plain pointer to the same
// object, so it must change in the same step or it would point at freed memory. Everything about
// points and boxes is reset, so callers set theirs afterwards.
void CPhysicsFixture::ReplaceShape(PhysicsShapeKind kind, b2Shape* shape)
{
    m_shape.reset(shape);
    m_kind = kind;
    m_isBox = false;
    def.shape = shape;
    m_points.clear();
    m_points.shrink_to_fit();
    m_capacity = 0;
}

// The radius is in world units and is stored unchecked; FinaliseShape refuses a negative or
// non-finite one.
void CPhysicsFixture::SetCircleShape(float radius)
{
    auto* circle = new b2CircleShape;
    circle->m_p.SetZero();
    circle->m_radius = radius;
    ReplaceShape(kPhysicsShapeCircle, circle);
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    auto* box = new b2PolygonShape;
    if (std::isfinite(halfWidth) && std::isfinite(halfHeight)) {
        box->SetAsBox(halfWidth, halfHeight);
    } else {
        // Left without vertices: the bind refuses it.
        box->m_count = 0;
    }
    ReplaceShape(kPhysicsShapePolygon, box);
    // Must follow ReplaceShape, which clears the flag. Without it the box would count as a polygon
    // whose points are still to be added.
    m_isBox = true;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    auto* edge = new b2EdgeShape;
    ReplaceShape(kPhysicsShapeEdge, edge);
    // Filled after ReplaceShape, which empties the list. AddPoint refuses edges, so an edge always
    // has exactly these two points when FinaliseShape reads them.
    m_points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
    m_capacity = 2;
    edge->SetTwoSided(m_points[0], m_points[1]);
}

// The points gather in m_points while the library's polygon stays empty; FinaliseShape hands them
// over in one go.
void CPhysicsFixture::SetPolygonShape()
{
    auto* polygon = new b2PolygonShape;
    polygon->m_count = 0;
    ReplaceShape(kPhysicsShapePolygon, polygon);
    ReservePoints(kPhysicsChainFirstCapacity);
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    chainLoop = loop;
    ReplaceShape(kPhysicsShapeChain, new b2ChainShape);
    // This must come after ReplaceShape, which sets the capacity back to 0.
    ReservePoints(kPhysicsChainFirstCapacity);
}

void CPhysicsFixture::ReservePoints(int32_t capacity)
{
    m_capacity = capacity;
    m_points.reserve(size_t(capacity));
}

// Points are in world units. A false return makes F_PhysicsFixtureAddPoint raise its own error, on
// top of any raised here.
bool CPhysicsFixture::AddPoint(float x, float y)
{
    if (m_kind == kPhysicsShapeNone) {
        Error_Raise("physics_fixture_add_point called without shape having been set");
        return false;
    }
    if (m_kind == kPhysicsShapePolygon && !m_isBox) {
        if (PointCount() >= kPhysicsPolygonMaxPoints) return false;
        m_points.emplace_back(x, y);
        const int32_t count = PointCount();
        if (count <= 2) return true;
        // Every edge is tested again for each new point, since the point also moves the closing
        // edge. One or two points have no winding yet and were accepted above.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t k = (i + 1) % count;
            const b2Vec2 e = m_points[size_t(k)] - m_points[size_t(i)];
            for (int32_t j = 0; j < count; ++j) {
                if (j == i || j == k) continue;
                const b2Vec2 d = m_points[size_t(j)] - m_points[size_t(i)];
                // The cross product is positive when point j lies on the inner side of the edge.
                // (0,0), (1,0), (0,1) gives 1 and passes; with the last two swapped it gives -1
                // and is refused. The small tolerance lets points on one line through.
                if (e.x * d.y - e.y * d.x <= -0.00001f) {
                    // The point stays in the list: every later point is
                    // refused the same way until the polygon starts again.
                    Error_Raise("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                    return false;
                }
            }
        }
        return true;
    }
    if (m_kind == kPhysicsShapeChain) {
        // Room grows by half each time it runs out, so 16 points would make room for 24. Chains
        // have no upper limit on points here.
        if (PointCount() >= m_capacity) ReservePoints(PointCount() * 3 / 2);
        m_points.emplace_back(x, y);
        return true;
    }
    // Circles, edges and boxes keep no point list.
    return false;
}

// Checks the gathered values and builds the library's shape, so that bad input ends in an error
// naming the instance's object and not in one of the library's asserts. It may run again on the
// same definition, since polygons and chains are rebuilt each time.
bool CPhysicsFixture::FinaliseShape(const CInstance* instance)
{
    switch (m_kind) {
    case kPhysicsShapeCircle: {
        const auto* circle = static_cast<const b2CircleShape*>(m_shape.get());
        // A radius of 0 passes. The condition is written as a negated "is valid", so NaN is
        // refused too.
        if (!(std::isfinite(circle->m_radius) && circle->m_radius >= 0) || !Finite(circle->m_p)) {
            Error_Raise("Invalid circle radius in physics fixture for %s", NameOf(instance));
            return false;
        }
        return true;
    }
    case kPhysicsShapePolygon: {
        auto* polygon = static_cast<b2PolygonShape*>(m_shape.get());
        if (m_isBox) {
            // SetAsBox has already made the vertices, so they are checked in place. A box of size
            // 0 has corners that merge into one, and a non-finite one has no vertices; both fail
            // here.
            if (!PolygonUsable(polygon->m_vertices, polygon->m_count)) {
                Error_Raise("Invalid box size in physics fixture for %s", NameOf(instance));
                return false;
            }
            return true;
        }
        if (PointCount() <= 2 || !PolygonUsable(m_points.data(), PointCount())) {
            char text[1024];
            std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", NameOf(instance));
            Error_Raise("%s", text);
            // Drops any hull left by an earlier successful call, so the refused polygon can't be
            // used with old vertices.
            polygon->m_count = 0;
            return false;
        }
        polygon->Set(m_points.data(), PointCount());
        return true;
    }
    case kPhysicsShapeChain: {
        auto* chain = static_cast<b2ChainShape*>(m_shape.get());
        // The library asserts that a chain is empty before it is created, so one built by an
        // earlier call has to be cleared first.
        chain->Clear();
        const int32_t needed = chainLoop ? 3 : 2;
        if (PointCount() < needed) {
            Error_Raise("Too few vertices in chain shape fixture for %s", NameOf(instance));
            return false;
        }
        // A loop adds an edge from the last point back to the first, so that pair must be far
        // enough apart as well. Repeating the first point to close a loop is therefore refused.
        if (!ChainUsable(m_points) ||
            (chainLoop && b2DistanceSquared(m_points.front(), m_points.back()) <= b2_linearSlop * b2_linearSlop)) {
            Error_Raise("Chain shape fixture for %s has points too close together", NameOf(instance));
            return false;
        }
        if (chainLoop) {
            chain->CreateLoop(m_points.data(), PointCount());
        } else {
            // The ghost vertices carry the end edges on.
            const b2Vec2& first = m_points[0];
            const b2Vec2& second = m_points[1];
            const b2Vec2& last = m_points[m_points.size() - 1];
            const b2Vec2& beforeLast = m_points[m_points.size() - 2];
            // Each ghost mirrors the neighbouring point through the end: for a chain starting
            // (0,0), (1,0) the first ghost is (-1,0). The ends then behave as if the line ran
            // straight on. The check for two points above keeps the indexes valid.
            chain->CreateChain(m_points.data(), PointCount(), first + (first - second), last + (last - beforeLast));
        }
        return true;
    }
    case kPhysicsShapeEdge:
        if (!Finite(m_points[0]) || !Finite(m_points[1])) {
            Error_Raise("Invalid edge in physics fixture for %s", NameOf(instance));
            return false;
        }
        return true;
    default:
        return true;
    }
}

// --- The table.

CPhysicsFixture* PhysicsFixture_Create()
{
    auto* fixture = new CPhysicsFixture;
    fixture->id = ++Table().lastId;
    Table().byId[fixture->id] = fixture;
    return fixture;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id)
{
    const auto found = Table().byId.find(id);
    return found == Table().byId.end() ? nullptr : found->second;
}

// Pointers got earlier from PhysicsFixture_Find are invalid after this. An unknown id changes
// nothing and returns false.
bool PhysicsFixture_Delete(int32_t id)
{
    const auto found = Table().byId.find(id);
    if (found == Table().byId.end()) return false;
    delete found->second;
    Table().byId.erase(found);
    return true;
}

void PhysicsFixture_Release(CPhysicsFixture* fixture)
{
    if (fixture) PhysicsFixture_Delete(fixture->id);
}

void PhysicsFixture_DeleteAll()
{
    for (auto& entry : Table().byId) delete entry.second;
    Table().byId.clear();
}

// --- Binding.

std::vector<CInstance*> Physics_TargetInstances(VXObjectBase* self, VXObjectBase* other, int32_t target)
{
    std::vector<CInstance*> targets;
    if (target == -1 || target == -2) {
        if (CInstance* named = Instance_Cast(target == -1 ? self : other)) targets.push_back(named);
    } else if (target == -3) {
        if (CRoom* room = Room_Current())
            for (CInstance* i = room->activeHead; i; i = i->next) targets.push_back(i);
    } else if (target >= kFirstInstanceId) {
        if (CInstance* i = CInstance_Find(target)) targets.push_back(i);
    } else if (const CObject* object = Object_Data(target); object && target >= 0) {
        for (auto* node = object->instancesWithDescendants.first; node; node = node->next)
            targets.push_back(node->item);
    }
    return targets;
}

int32_t Physics_BindFixture(VXObjectBase* self, int32_t fixtureId, int32_t target, float offsetX, float offsetY)
{
    CPhysicsFixture* definition = PhysicsFixture_Find(fixtureId);
    if (!definition) {
        Error_Raise("The physics fixture does not exist");
        return -1;
    }
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        Error_Raise("Cannot bind a fixture if no physics world exists for the current room");
        return -1;
    }
    // The caller stands for both self and other: other names it too.
    const std::vector<CInstance*> targets = Physics_TargetInstances(self, self, target);
    // With several targets the result of the last one wins. It stays -1 when the target matches
    // nothing or each instance is skipped.
    int32_t result = -1;
    for (CInstance* i : targets) {
        if (i->Has(kInstanceSkipMask)) continue;
        result = world->CreateBodyForInstance(definition, i, offsetX, offsetY, false);
    }
    return result;
}

// --- The builtins.

namespace {

// "must exist".
CPhysicsFixture* FixtureArg(RValue* args)
{
    CPhysicsFixture* fixture = PhysicsFixture_Find(VXGI32(args, 0));
    if (!fixture) Error_Raise("The physics fixture does not exist");
    return fixture;
}

// "needs the world": its scale, or none.
CPhysicsWorld* WorldForLengths()
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) Error_Raise("The current room does not have a physics world representation");
    return world;
}

}  // namespace

void F_PhysicsFixtureCreate(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    Builtin_ResultReal(result, PhysicsFixture_Create()->id);
}

void F_PhysicsFixtureDelete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // An unknown id is ignored without an error, unlike in the setters, which go through
    // FixtureArg.
    PhysicsFixture_Delete(VXGI32(args, 0));
}

void F_PhysicsFixtureSetCircleShape(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    if (!fixture) return;
    CPhysicsWorld* world = WorldForLengths();
    if (!world) return;
    // Lengths are turned into world units here, once: 32 pixels at a scale of 0.1 become 3.2. The
    // definition keeps that value even if the scale changes later.
    fixture->SetCircleShape(VXGF(args, 1) * world->scale);
}

void F_PhysicsFixtureSetBoxShape(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    if (!fixture) return;
    CPhysicsWorld* world = WorldForLengths();
    if (!world) return;
    // Both arguments are half sizes, so 16 and 8 make a box 32 by 16 pixels.
    fixture->SetBoxShape(VXGF(args, 1) * world->scale, VXGF(args, 2) * world->scale);
}

void F_PhysicsFixtureSetEdgeShape(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    if (!fixture) return;
    CPhysicsWorld* world = WorldForLengths();
    if (!world) return;
    const float s = world->scale;
    fixture->SetEdgeShape(VXGF(args, 1) * s, VXGF(args, 2) * s, VXGF(args, 3) * s, VXGF(args, 4) * s);
}

void F_PhysicsFixtureSetPolygonShape(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Needs no physics world, since no length is converted until points are added.
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->SetPolygonShape();
}

void F_PhysicsFixtureSetChainShape(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->SetChainShape(VXGB(args, 1));
}

void F_PhysicsFixtureAddPoint(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    if (!fixture) return;
    CPhysicsWorld* world = WorldForLengths();
    if (!world) return;
    // A concave polygon raises two errors, first the one in AddPoint that names the fixture and
    // then this one. The same message also covers circles, edges and boxes, which take no points.
    if (!fixture->AddPoint(VXGF(args, 1) * world->scale, VXGF(args, 2) * world->scale))
        Error_Raise("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void F_PhysicsFixtureSetDensity(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->def.density = VXGF(args, 1);
}

void F_PhysicsFixtureSetFriction(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) {
        const float friction = VXGF(args, 1);
        // Negative friction becomes 0.
        fixture->def.friction = friction < 0 ? 0 : friction;
    }
}

void F_PhysicsFixtureSetRestitution(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->def.restitution = VXGF(args, 1);
}

void F_PhysicsFixtureSetSensor(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->def.isSensor = VXGB(args, 1);
}

void F_PhysicsFixtureSetCollisionGroup(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // The library's group index has 16 bits, so larger numbers wrap: 70000 becomes 4464. In the
    // library, fixtures sharing a positive group always collide and those sharing a negative one
    // never do.
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->def.filter.groupIndex = int16(VXGI32(args, 1));
}

void F_PhysicsFixtureSetLinearDamping(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Damping belongs to a body in the library and not to a fixture, so it is kept beside def and
    // not in it; the same goes for angular damping, awake and kinematic.
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->linearDamping = VXGF(args, 1);
}

void F_PhysicsFixtureSetAngularDamping(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->angularDamping = VXGF(args, 1);
}

void F_PhysicsFixtureSetAwake(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->awake = VXGB(args, 1);
}

void F_PhysicsFixtureSetKinematic(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Takes no value: the call can only switch the flag on.
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->kinematic = true;
}

void F_PhysicsFixtureBind(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    Builtin_ResultReal(result, Physics_BindFixture(self, VXGI32(args, 0), Builtin_TargetArg(args, 1), 0, 0));
}

void F_PhysicsFixtureBindExt(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    // The offsets are passed on as the script gave them, without the scaling that the shape
    // setters apply to their lengths.
    Builtin_ResultReal(result, Physics_BindFixture(self, VXGI32(args, 0), Builtin_TargetArg(args, 1), VXGF(args, 2),
                                                   VXGF(args, 3)));
}
