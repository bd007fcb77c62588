// The liquid particle builtins: settings, single particles, region
// deletes, flags and groups. They convert between room units (pixels,
// degrees, blue-green-red colour numbers with an alpha of 0 to 1) and the
// particle system's (metres, radians, colour bytes). Each looks for the
// current room's world first; without one it raises its text, reads no
// argument and returns the result it preset.
#include <box2d/box2d.h>

#include <cmath>
#include <memory>

#include "ds/DS_List.h"
#include "ds/DS_Table.h"
#include "host/Error.h"
#include "instance/Game_Builtin_Args.h"
#include "physics/Physics_Particle_Builtins.h"
#include "physics/Physics_World.h"
#include "script/Builtin_Args.h"

namespace {

// The arguments a builtin reads, the ones the call did not pass left
// undefined, so that no getter reads past the call's block.
template <int N>
struct Arguments {
    Arguments(int argc, RValue* args)
    {
        // Arguments beyond N are not copied: a call passing 5 values to a builtin that takes 3
        // fills v[0] to v[2] and drops the rest.
        for (int i = 0; i < N; ++i) v[i] = i < argc ? args[i] : RValue_Undefined();
    }
    RValue v[N];
};

// The world, or the text naming `shown` raised and none.
CPhysicsWorld* WorldFor(const char* shown)
{
    // Error_Raise is followed by a plain return of null, so a caller has to test the result and
    // leave before it touches the world.
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) Error_Raise("%s() The current room does not have a physics world representation", shown);
    return world;
}

// alpha * 255 in single precision, truncated toward zero, its low 8 bits.
uint8_t AlphaByte(float alpha)
{
    // 1 gives 255 and 0.5 gives 127 (127.5 cut off). Values outside 0 to 1 wrap instead of
    // stopping at the ends: 1.5 gives 382, whose low 8 bits are 126.
    const float a = std::trunc(alpha * 255.0f);
    // Converting a float that is no number, or one beyond the range of int64_t, is undefined
    // behaviour. The bound sits a little under 2 to the 63rd, about 9.22e18.
    if (!std::isfinite(a) || std::fabs(a) > 9.0e18f) return 0;
    return uint8_t(int64_t(a) & 0xFF);
}

// The lowest byte of the number is red: 0x102030 gives red 0x30, green 0x20 and blue 0x10. Bits 24
// to 31 are ignored, as the alpha comes in separately.
PhysicsParticleColour Colour(int32_t colour, float alpha)
{
    const uint32_t c = uint32_t(colour);
    return {uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF), AlphaByte(alpha)};
}

// Neither conversion wraps its angle: 540 degrees become three pi, and come back as 540 apart from
// rounding.
float Radians(float degrees) { return degrees * kPhysicsPi / 180.0f; }
float Degrees(float radians) { return radians * 180.0f / kPhysicsPi; }

// A list element as a number: reals, integers and booleans by their
// value, anything else 0.
float ElementNumber(const RValue* v)
{
    // A null element counts as 0 like one of another kind, so the caller needs no test of its own.
    if (!v) return 0;
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        // Single precision holds whole numbers exactly up to 16,777,216; larger integers are
        // rounded.
        return float(v->AsReal());
    default:
        return 0;
    }
}

// --- Settings.

#define PARTICLE_BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

}  // namespace

// Pixels times the world's scale give metres: with a scale of 0.1, a radius of 5 pixels is stored
// as 0.5 m. The getter divides by the same scale.
PARTICLE_BUILTIN(F_PhysicsParticleSetRadius)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_set_radius");
    if (!world) return;
    Arguments<1> a(argc, args);
    world->Particles().SetRadius(VXGF(a.v, 0) * world->scale);
}

PARTICLE_BUILTIN(F_PhysicsParticleGetRadius)
{
    (void)argc, (void)args;
    Builtin_ResultReal(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_radius");
    if (!world) return;
    Builtin_ResultReal(result, world->Particles().Radius() / world->scale);
}

// The density goes in unscaled. Step uses it for the critical pressure, and with a density of 0 or
// less it leaves out the pressure push between pairs.
PARTICLE_BUILTIN(F_PhysicsParticleSetDensity)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_set_radius");
    if (!world) return;
    Arguments<1> a(argc, args);
    world->Particles().SetDensity(VXGF(a.v, 0));
}

PARTICLE_BUILTIN(F_PhysicsParticleGetDensity)
{
    (void)argc, (void)args;
    Builtin_ResultReal(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_density");
    if (!world) return;
    Builtin_ResultReal(result, world->Particles().Density());
}

// Step multiplies the damping by a pair's weight to get the share of the closing speed that it
// takes from both particles. A share of 0.5 stops the approach, since the two sides add up.
PARTICLE_BUILTIN(F_PhysicsParticleSetDamping)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_set_damping");
    if (!world) return;
    Arguments<1> a(argc, args);
    world->Particles().SetDamping(VXGF(a.v, 0));
}

PARTICLE_BUILTIN(F_PhysicsParticleGetDamping)
{
    (void)argc, (void)args;
    Builtin_ResultReal(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_damping");
    if (!world) return;
    Builtin_ResultReal(result, world->Particles().Damping());
}

// A factor on the world's gravity, applied in Step: 0 leaves the liquid weightless and a negative
// value makes it rise.
PARTICLE_BUILTIN(F_PhysicsParticleSetGravityScale)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_set_gravity_scale");
    if (!world) return;
    Arguments<1> a(argc, args);
    world->Particles().SetGravityScale(VXGF(a.v, 0));
}

PARTICLE_BUILTIN(F_PhysicsParticleGetGravityScale)
{
    (void)argc, (void)args;
    Builtin_ResultReal(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_gravity_scale");
    if (!world) return;
    Builtin_ResultReal(result, world->Particles().GravityScale());
}

// Grow reads this limit: 0 means no limit, a positive number caps the capacity, and a negative one
// stops the arrays from growing further.
PARTICLE_BUILTIN(F_PhysicsParticleSetMaxCount)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_set_max_count");
    if (!world) return;
    Arguments<1> a(argc, args);
    world->Particles().SetMaxCount(VXGI32(a.v, 0));
}

PARTICLE_BUILTIN(F_PhysicsParticleGetMaxCount)
{
    (void)argc, (void)args;
    Builtin_ResultReal(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_max_count");
    if (!world) return;
    Builtin_ResultReal(result, world->Particles().MaxCount());
}

// --- Single particles.

PARTICLE_BUILTIN(F_PhysicsParticleCreate)
{
    // -1 stands both for a missing world and, through CreateParticle, for a system that is full.
    Builtin_ResultReal(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_create");
    if (!world) return;
    Arguments<8> a(argc, args);
    const uint32_t flags = VXGU32(a.v, 0);
    const float s = world->scale;
    const b2Vec2 p(VXGF(a.v, 1) * s, VXGF(a.v, 2) * s);
    const b2Vec2 v(VXGF(a.v, 3) * s, VXGF(a.v, 4) * s);
    const int32_t colour = VXGI32(a.v, 5);
    const float alpha = VXGF(a.v, 6);
    // The category is read as 32 bits but kept in the 64-bit user data;
    // F_PhysicsParticleSetCategoryFlags cuts it back to 32 bits to compare.
    const int64_t category = VXGI32(a.v, 7);
    // The index returned is a place in the arrays and no lasting handle. RemoveZombies closes gaps
    // and JoinGroups reorders, so the same particle can have another index later.
    Builtin_ResultReal(result, world->Particles().CreateParticle(flags, p, v, Colour(colour, alpha), category));
}

// The particle is just marked here. It keeps its index and is still counted until the next Step
// with a positive time removes it. An index outside the particles does nothing.
PARTICLE_BUILTIN(F_PhysicsParticleDelete)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_delete");
    if (!world) return;
    Arguments<1> a(argc, args);
    world->Particles().DestroyParticle(VXGI32(a.v, 0));
}

// The sizes are half extents, as SetAsBox takes them: 10 and 20 cover 20 by 40 pixels centred on
// x, y.
PARTICLE_BUILTIN(F_PhysicsParticleDeleteRegionBox)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_delete_region_box");
    if (!world) return;
    Arguments<4> a(argc, args);
    const float s = world->scale;
    const float x = VXGF(a.v, 0) * s, y = VXGF(a.v, 1) * s;
    const float hw = VXGF(a.v, 2) * s, hh = VXGF(a.v, 3) * s;
    // Sizes that are not numbers make no box (a negative one holds nothing).
    if (!std::isfinite(hw) || !std::isfinite(hh)) return;
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    // The box is built about its own origin and the transform carries it to the room position. The
    // particles inside are marked and go in the next Step.
    world->Particles().DestroyParticlesInShape(box, b2Transform(b2Vec2(x, y), b2Rot(0)));
}

// Unlike the box, this needs no test of its numbers: a radius or centre that is no number gives
// bounds that fail each comparison in DestroyParticlesInShape, so nothing is marked.
PARTICLE_BUILTIN(F_PhysicsParticleDeleteRegionCircle)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_delete_region_circle");
    if (!world) return;
    Arguments<3> a(argc, args);
    const float s = world->scale;
    b2CircleShape circle;
    const float x = VXGF(a.v, 0) * s, y = VXGF(a.v, 1) * s;
    circle.m_p.SetZero();
    circle.m_radius = VXGF(a.v, 2) * s;
    world->Particles().DestroyParticlesInShape(circle, b2Transform(b2Vec2(x, y), b2Rot(0)));
}

PARTICLE_BUILTIN(F_PhysicsParticleDeleteRegionPoly)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_delete_region_poly");
    if (!world) return;
    Arguments<1> a(argc, args);
    // The list holds x and y by turns, in room pixels. An id that yields no list ends the call
    // here with nothing marked.
    CDS_List* list = DsList_GetChecked(VXGI32(a.v, 0));
    if (!list) return;
    const int32_t n = list->Size();
    if (n <= 0) return;
    // At most 8 points count: the rest of a long list is never read.
    b2Vec2 points[b2_maxPolygonVertices];
    // A last x without its y is dropped: 7 elements make 3 points. A list with one element gets
    // this far with a count of 0 and so ends in the box below.
    const int32_t count = std::min<int32_t>(n / 2, b2_maxPolygonVertices);
    const float s = world->scale;
    for (int32_t j = 0; j < count; ++j)
        points[j] = b2Vec2(ElementNumber(list->Get(2 * j)) * s, ElementNumber(list->Get(2 * j + 1)) * s);
    b2PolygonShape polygon;
    // Box2D widens a polygon's bounding box by this radius, but its TestPoint goes by the faces
    // alone, so the 1 cm does not enlarge the deleted region.
    polygon.m_radius = 0.01f;
    // Fewer than three points (or none apart) give the 2 x 2 m box about
    // the room's origin.
    if (!Physics_SetPolygon(&polygon, points, count))
        Physics_Assert(false, L"3 <= count && count <= b2_maxPolygonVertices");
    // The points are already room positions in metres, so no move or turn is applied.
    b2Transform identity;
    identity.SetIdentity();
    world->Particles().DestroyParticlesInShape(polygon, identity);
}

// The whole flag word is replaced, not merged, so flags to be kept must be passed again. Spring,
// elastic and barrier behaviour also needs bonds, which CreateGroup and JoinGroups make; setting
// the flag here adds none.
PARTICLE_BUILTIN(F_PhysicsParticleSetFlags)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_delete");
    if (!world) return;
    Arguments<2> a(argc, args);
    const int32_t index = VXGI32(a.v, 0);
    const uint32_t flags = VXGU32(a.v, 1);
    CPhysicsParticleSystem& particles = world->Particles();
    if (index >= 0 && index < particles.Count()) particles.Flags()[index] = flags;
}

// Category 0 selects all particles, so those created with category 0 cannot be picked out alone.
// The word is replaced as a whole, as for a single particle.
PARTICLE_BUILTIN(F_PhysicsParticleSetCategoryFlags)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_delete");
    if (!world) return;
    Arguments<2> a(argc, args);
    const int32_t category = VXGI32(a.v, 0);
    const uint32_t flags = VXGU32(a.v, 1);
    CPhysicsParticleSystem& particles = world->Particles();
    for (int32_t i = 0; i < particles.Count(); ++i)
        if (category == 0 || int32_t(particles.UserData()[i]) == category) particles.Flags()[i] = flags;
}

// Particles marked for deletion are included until the next Step takes them out.
PARTICLE_BUILTIN(F_PhysicsParticleCount)
{
    (void)argc, (void)args;
    Builtin_ResultReal(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_count");
    if (!world) return;
    Builtin_ResultReal(result, world->Particles().Count());
}

// --- Groups.

PARTICLE_BUILTIN(F_PhysicsParticleGroupBegin)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_begin");
    if (!world) return;
    Arguments<12> a(argc, args);
    // A group is built over several calls that share this pending definition: begin fills the
    // settings, a circle, box or polygon call sets the shape, add point extends a polygon, and end
    // creates the particles. Begin does not touch the shape.
    PhysicsParticleGroupDef& def = world->PendingGroup();
    const float s = world->scale;
    def.flags = VXGU32(a.v, 0);
    def.groupFlags = VXGU32(a.v, 1);
    def.position = b2Vec2(VXGF(a.v, 2) * s, VXGF(a.v, 3) * s);
    // The sign is turned round: 90 degrees from the script become minus half a pi.
    def.angle = Radians(-VXGF(a.v, 4));
    def.linearVelocity = b2Vec2(VXGF(a.v, 5) * s, VXGF(a.v, 6) * s);
    def.angularVelocity = Radians(VXGF(a.v, 7));
    const int32_t colour = VXGI32(a.v, 8);
    const float alpha = VXGF(a.v, 9);
    def.colour = Colour(colour, alpha);
    def.strength = VXGF(a.v, 10);
    // Once the last particle is gone, RemoveZombies frees the group and empties its table slot, so
    // the script's id stops finding it.
    def.destroyAutomatically = true;
    def.userData = VXGI32(a.v, 11);
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupCircle)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_circle");
    if (!world) return;
    Arguments<1> a(argc, args);
    auto circle = std::make_unique<b2CircleShape>();
    circle->m_p.SetZero();
    // A negative radius counts by its size here, while the region delete treats it as an empty
    // circle. The centre stays at the shape's origin, because the group's position is applied in
    // CreateGroup.
    circle->m_radius = std::fabs(VXGF(a.v, 0) * world->scale);
    world->SetGroupShape(std::move(circle));
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupBox)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_box");
    if (!world) return;
    Arguments<2> a(argc, args);
    // These are half sizes in pixels. A size of 0 becomes 1 pixel, so the box keeps an area that
    // Physics_SetPolygon can work with in the end call.
    float hw = VXGF(a.v, 0), hh = VXGF(a.v, 1);
    if (hw == 0) hw = 1;
    if (hh == 0) hh = 1;
    auto box = std::make_unique<b2PolygonShape>();
    box->m_radius = 0.01f;
    box->SetAsBox(hw * world->scale, hh * world->scale);
    world->SetGroupShape(std::move(box));
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupPolygon)
{
    (void)result, (void)argc, (void)args;
    CPhysicsWorld* world = WorldFor("physics_particle_group_polygon");
    if (!world) return;
    auto polygon = std::make_unique<b2PolygonShape>();
    // An empty polygon is just a store for points at this stage. It has no valid normals or hull
    // until the end call passes the points through Physics_SetPolygon.
    polygon->m_count = 0;
    polygon->m_radius = 0.01f;
    polygon->m_centroid.SetZero();
    world->SetGroupShape(std::move(polygon));
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupAddPoint)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_add_point");
    if (!world) return;
    Arguments<2> a(argc, args);
    const float x = VXGF(a.v, 0), y = VXGF(a.v, 1);
    b2Shape* shape = world->GroupShape();
    // A box is a polygon shape too, so a point added after the box call joins its four corners and
    // can widen the hull built at the end. With a circle or no shape the point is dropped.
    if (!shape || shape->GetType() != b2Shape::e_polygon) return;
    auto* polygon = static_cast<b2PolygonShape*>(shape);
    // Points after the eighth are ignored without an error; the vertex array has no room for them.
    if (polygon->m_count >= b2_maxPolygonVertices) return;
    // Points are relative to the group's position and unturned, since CreateGroup applies the
    // position and angle.
    polygon->m_vertices[polygon->m_count++] = b2Vec2(x * world->scale, y * world->scale);
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupEnd)
{
    (void)argc, (void)args;
    Builtin_ResultReal(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_group_end");
    if (!world) return;
    // The definition is copied and the pending one is not reset here, so another end call without
    // a begin works from the same settings.
    PhysicsParticleGroupDef def = world->PendingGroup();
    b2Shape* shape = world->GroupShape();
    if (shape && shape->GetType() == b2Shape::e_polygon) {
        // The collected points become a convex polygon; too few of them
        // (or all on one line) give the 2 x 2 m box about the group's
        // position, which stays the current shape.
        auto* polygon = static_cast<b2PolygonShape*>(shape);
        // The points are lifted out first because Physics_SetPolygon rewrites the vertices,
        // normals and count of the polygon they came from.
        b2Vec2 points[b2_maxPolygonVertices];
        const int32 n = polygon->m_count;
        for (int32 i = 0; i < n; ++i) points[i] = polygon->m_vertices[i];
        if (!Physics_SetPolygon(polygon, points, n))
            Physics_Assert(false, L"3 <= count && count <= b2_maxPolygonVertices");
    }
    CPhysicsParticleSystem& particles = world->Particles();
    CPhysicsParticleGroup* group = particles.CreateGroup(def);
    // The id handed to the script is the group's slot in the table, not its place among the
    // groups.
    Builtin_ResultReal(result, particles.AddToTable(group));
}

// The first group survives with its id and takes over the particles of the second, whose id is
// freed and may be given to a later group. An unknown id, or the same id twice, changes nothing.
PARTICLE_BUILTIN(F_PhysicsParticleGroupJoin)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_join");
    if (!world) return;
    Arguments<2> a(argc, args);
    CPhysicsParticleSystem& particles = world->Particles();
    CPhysicsParticleGroup* target = particles.GroupOfId(VXGI32(a.v, 0));
    CPhysicsParticleGroup* source = particles.GroupOfId(VXGI32(a.v, 1));
    particles.JoinGroups(target, source);
}

PARTICLE_BUILTIN(F_PhysicsParticleGroupDelete)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_delete");
    if (!world) return;
    Arguments<1> a(argc, args);
    CPhysicsParticleSystem& particles = world->Particles();
    const int32_t id = VXGI32(a.v, 0);
    if (CPhysicsParticleGroup* group = particles.GroupOfId(id)) {
        particles.DestroyParticlesInGroup(group);
        // The id stops working at once, while the group object stays until RemoveZombies finds it
        // empty. Its particles still point to it up to then.
        particles.ClearSlot(id);
    }
}

namespace {

// Selects what GroupQuery reports, so that the builtins made by GROUP_QUERY share one lookup and
// one set of conversions.
enum class GroupValue { Count, Mass, Inertia, CentreX, CentreY, VelX, VelY, AngVel, X, Y, Angle, Flags };

void GroupQuery(RValue& result, int argc, RValue* args, const char* shown, GroupValue what)
{
    Builtin_ResultReal(result, -1);
    CPhysicsWorld* world = WorldFor(shown);
    if (!world) return;
    Arguments<1> a(argc, args);
    CPhysicsParticleSystem& particles = world->Particles();
    const CPhysicsParticleGroup* group = particles.GroupOfId(VXGI32(a.v, 0));
    if (!group) {
        // An unknown id answers 0 and a missing world -1, so a script cannot tell an unknown group
        // from one whose value is 0.
        Builtin_ResultReal(result, 0);
        return;
    }
    // Lengths come out divided by the scale (not times its reciprocal,
    // which rounds differently).
    const float s = world->scale;
    // Mass and inertia stay in the system's units. The centre and velocities are averaged over the
    // particles on each call, while X, Y and Angle read the group's own frame, which SolveRigid
    // moves for rigid groups alone.
    double value = 0;
    switch (what) {
    case GroupValue::Count: value = group->Count(); break;
    case GroupValue::Mass: value = particles.GroupMass(group); break;
    case GroupValue::Inertia: value = particles.GroupInertia(group); break;
    case GroupValue::CentreX: value = particles.GroupCentre(group).x / s; break;
    case GroupValue::CentreY: value = particles.GroupCentre(group).y / s; break;
    case GroupValue::VelX: value = particles.GroupLinearVelocity(group).x / s; break;
    case GroupValue::VelY: value = particles.GroupLinearVelocity(group).y / s; break;
    case GroupValue::AngVel: value = Degrees(particles.GroupAngularVelocity(group)); break;
    case GroupValue::X: value = group->Position().x / s; break;
    case GroupValue::Y: value = group->Position().y / s; break;
    case GroupValue::Angle: value = Degrees(group->Angle()); break;
    case GroupValue::Flags: value = group->GroupFlags(); break;
    }
    Builtin_ResultReal(result, value);
}

}  // namespace

// The shown name serves just the error text; the last argument names the GroupValue and so decides
// what is computed.
#define GROUP_QUERY(name, shown, what) \
    PARTICLE_BUILTIN(name) { GroupQuery(result, argc, args, shown, GroupValue::what); }
GROUP_QUERY(F_PhysicsParticleGroupCount, "physics_particle_group_count", Count)
GROUP_QUERY(F_PhysicsParticleGroupGetMass, "physics_particle_group_get_mass", Mass)
GROUP_QUERY(F_PhysicsParticleGroupGetInertia, "physics_particle_group_get_inertia", Inertia)
GROUP_QUERY(F_PhysicsParticleGroupGetCentreX, "physics_particle_group_get_centre_x", CentreX)
GROUP_QUERY(F_PhysicsParticleGroupGetCentreY, "physics_particle_group_get_centre_y", CentreY)
GROUP_QUERY(F_PhysicsParticleGroupGetVelX, "physics_particle_group_get_vel_x", VelX)
GROUP_QUERY(F_PhysicsParticleGroupGetVelY, "physics_particle_group_get_vel_y", VelY)
GROUP_QUERY(F_PhysicsParticleGroupGetAngVel, "physics_particle_group_get_x", AngVel)
GROUP_QUERY(F_PhysicsParticleGroupGetX, "physics_particle_group_get_x", X)
GROUP_QUERY(F_PhysicsParticleGroupGetY, "physics_particle_group_get_y", Y)
GROUP_QUERY(F_PhysicsParticleGroupGetAngle, "physics_particle_group_get_angle", Angle)
GROUP_QUERY(F_PhysicsParticleGetGroupFlags, "physics_particle_create", Flags)

PARTICLE_BUILTIN(F_PhysicsParticleSetGroupFlags)
{
    (void)result;
    // The group's flags are replaced as a whole. Step gathers them afresh each time, so the change
    // counts from the next step.
    CPhysicsWorld* world = WorldFor("physics_particle_group_delete");
    if (!world) return;
    Arguments<2> a(argc, args);
    CPhysicsParticleGroup* group = world->Particles().GroupOfId(VXGI32(a.v, 0));
    const uint32_t flags = VXGU32(a.v, 1);
    if (group) group->SetGroupFlags(flags);
}
