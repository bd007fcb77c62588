// The physics world: creation, the frame's update and the copy back to the
// instances, gravity, debug drawing, the contact filter and the assertion
// hook.
#include "physics/Physics_World.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "host/Error.h"
#include "host/Profiler.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Motion.h"
#include "instance/Instance_Physics.h"
#include "physics/Physics_Draw.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Object.h"
#include "room/Room.h"
#include "room/Room_Table.h"

namespace {

// Null until reporting is switched on, and no code sets it back to null. Physics_Assert tests it
// before each call.
void (*g_assertHook)(bool, const wchar_t*) = nullptr;

// Installed in place of the library's default filter, whose category and mask fields are only 16
// bits wide.
class PhysicsContactFilter final : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return Physics_ShouldCollide(a, b); }
};

// A body without an instance carries user data 0 and gives null here, so callers must test the
// result.
CInstance* BodyInstance(b2Body* body) { return reinterpret_cast<CInstance*>(body->GetUserData().pointer); }

// (u, v) turned by t radians; (0, 0) stays as it is.
b2Vec2 Rotate(float u, float v, float t)
{
    // The early return skips the sine and cosine for a zero offset. Otherwise (1, 0) turned by pi
    // / 2 becomes (0, 1).
    if (u == 0 && v == 0) return b2Vec2(u, v);
    const float c = std::cos(t), s = std::sin(t);
    return b2Vec2(u * c - v * s, u * s + v * c);
}

}  // namespace

// --- The filter.

uintptr_t Physics_PackFilter(uint32_t category, uint32_t mask) { return uintptr_t(category) | uintptr_t(mask) << 32; }
uint32_t Physics_FixtureCategory(const b2Fixture* f)
{
    // The narrowing cast keeps the low 32 bits, which hold the category. The const_cast is there
    // because the library's GetUserData is not a const method.
    return uint32_t(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}
uint32_t Physics_FixtureMask(const b2Fixture* f)
{
    // The mask sits in the high half: category 1 with mask 6 packs to 0x0000000600000001, and the
    // shift gives 6 back.
    return uint32_t(uint64_t(const_cast<b2Fixture*>(f)->GetUserData().pointer) >> 32);
}

bool Physics_ShouldCollide(const b2Fixture* a, const b2Fixture* b)
{
    const int16 ga = a->GetFilterData().groupIndex, gb = b->GetFilterData().groupIndex;
    // Equal non-zero groups settle the matter before any mask is read: -1 and -1 never collide.
    // Groups 1 and 2 differ, so they fall through to the masks.
    if (ga == gb && ga != 0) return ga > 0;
    // Both directions must agree. Category 1 with mask 2 meets category 2 with mask 1, but if
    // either mask were 0 the pair would pass through each other.
    return (Physics_FixtureMask(a) & Physics_FixtureCategory(b)) != 0 &&
           (Physics_FixtureMask(b) & Physics_FixtureCategory(a)) != 0;
}

// --- The assertion hook.

void Physics_AssertReport(bool condition, const wchar_t* expression)
{
    if (condition) return;
    char text[1024];
    std::snprintf(text, sizeof text, "%ls %s", expression ? expression : L"", "");
    // The text goes in as an argument, not as the format, so a percent sign inside an expression
    // is printed as it stands.
    Error_Raise("%s", text);
}

void Physics_EnableAssertReports() { g_assertHook = Physics_AssertReport; }

void Physics_Assert(bool condition, const wchar_t* expression)
{
    if (g_assertHook) g_assertHook(condition, expression);
}

CPhysicsWorld* Physics_CurrentWorld()
{
    CRoom* room = Room_Current();
    // Null has two causes, no current room or a room without a physics world, and callers cannot
    // tell them apart.
    return room ? room->physicsWorld : nullptr;
}

// --- Shapes.

void Physics_ShiftShape(b2Shape* shape, b2Vec2 d)
{
    if (!shape) return;
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        static_cast<b2CircleShape*>(shape)->m_p += d;
        break;
    case b2Shape::e_edge: {
        auto* edge = static_cast<b2EdgeShape*>(shape);
        edge->m_vertex1 += d;
        edge->m_vertex2 += d;
        // The outer two are the neighbouring ghost vertices the library uses to smooth collisions
        // at the ends. Left behind, they would describe a different outline.
        edge->m_vertex0 += d;
        edge->m_vertex3 += d;
        break;
    }
    case b2Shape::e_polygon: {
        auto* polygon = static_cast<b2PolygonShape*>(shape);
        // The edge normals need no change, since a shift turns nothing. The centroid is stored
        // separately and has to move by the same amount.
        for (int32 i = 0; i < polygon->m_count; ++i) polygon->m_vertices[i] += d;
        polygon->m_centroid += d;
        break;
    }
    case b2Shape::e_chain: {
        auto* chain = static_cast<b2ChainShape*>(shape);
        for (int32 i = 0; i < chain->m_count; ++i) chain->m_vertices[i] += d;
        // The ghost vertices are copies held outside the vertex array, so the loop above does not
        // reach them.
        chain->m_prevVertex += d;
        chain->m_nextVertex += d;
        break;
    }
    default:
        break;
    }
}

// --- Life.

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : updateSpeed(updateSpeed), scale(scale), m_world(std::make_unique<b2World>(b2Vec2(0, 10)))
{
    SetupDebugDrawAndListener();
}

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : updateSpeed(source.updateSpeed),
      iterations(source.iterations),
      scale(source.scale),
      m_world(std::make_unique<b2World>(source.m_world->GetGravity()))
{
    // Members not named in the list above start from their defaults, so the source's particles,
    // particle settings and pending contacts are not carried over.
    SetupDebugDrawAndListener();
}

void CPhysicsWorld::SetupDebugDrawAndListener()
{
    Physics_UseTwoSidedChains();
    paused = false;
    m_filter = std::make_unique<PhysicsContactFilter>();
    // The library world keeps a raw pointer to the filter, as it does to the drawer and listener
    // below. The unique_ptr members must therefore outlive their use by the world.
    m_world->SetContactFilter(m_filter.get());
    for (PhysicsCategorySlot& slot : m_categories) slot = PhysicsCategorySlot{};
    m_debugDraw = std::make_unique<CPhysicsDebugRender>(this);
    m_debugDraw->SetFlags(0);
    m_world->SetDebugDraw(m_debugDraw.get());
    m_listener = std::make_unique<CRunnerContactListener>(this);
    m_world->SetContactListener(m_listener.get());
}

CPhysicsWorld::~CPhysicsWorld()
{
    // Detached before the listener is deleted, so that nothing in the teardown below can report
    // through a dangling pointer.
    m_world->SetContactListener(nullptr);
    m_listener.reset();
    // The joints this world owns leave the joint table.
    PhysicsJoint_DeleteWorld(this);
    // Every instance whose body lives here loses its physics object; the
    // bodies go with the library world.
    for (b2Body* body = m_world->GetBodyList(); body;) {
        b2Body* next = body->GetNext();
        if (CInstance* instance = BodyInstance(body)) {
            // The body must match too: an instance whose physics object names some other body
            // keeps that object.
            if (instance->physicsObject && instance->physicsObject->body == body) {
                delete instance->physicsObject;
                instance->physicsObject = nullptr;
            }
        }
        body = next;
    }
    m_world->SetContactFilter(nullptr);
    m_world->SetDebugDraw(nullptr);
    // Reset by hand while the filter and drawer still exist, after the loop above has finished
    // reading the bodies.
    m_world.reset();
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    m_world->SetGravity(b2Vec2(x, y));
    // Sleeping bodies are not integrated, so without the wake-up below they would hang still under
    // the new gravity. With zero gravity there is nothing for them to respond to.
    if (x == 0 && y == 0) return;
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

// The particles are passed separately because they live beside the library world, which knows
// nothing of them.
void CPhysicsWorld::DrawDebug(uint32_t flags) { m_debugDraw->DrawWorld(m_world.get(), m_particles, flags); }

// --- The frame.

void CPhysicsWorld::Update(int32_t frameRate, bool anyPath, CRoom* room)
{
    const ProfilerScope section(Profiler::kPhysicsWorldUpdate);
    // 2.
    if (frameRate <= 0) return;
    // 3. Paths: a body that is not dynamic follows its instance.
    if (anyPath && room) {
        for (CInstance* i = room->activeHead; i;) {
            // Read before the path event runs, since script code there may take the instance out
            // of the list.
            CInstance* next = i->next;
            if (i->pathBlock) {
                if (Instance_FollowPath(i)) Perform_Event_Safe(i, i, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
                // Looked up after the event, which may have changed or removed the physics object.
                // Dynamic bodies are left out: the simulation moves them, and the copy back in
                // step 8 overwrites their instance's position.
                if (CPhysicsObject* object = i->physicsObject)
                    if (object->world == this && object->body->GetType() != b2_dynamicBody)
                        object->SetPosition(i->x * scale, i->y * scale);
            }
            i = next;
        }
    }
    // 4.
    if (paused) return;
    // 5. Destroyed instances lose their bodies before the step.
    for (b2Body* body = m_world->GetBodyList(); body;) {
        // Taken first because the body may be destroyed within this pass.
        b2Body* next = body->GetNext();
        if (CInstance* instance = BodyInstance(body)) {
            if (instance->Has(INSTANCE_DESTROYED)) {
                Instance_DestroyPhysicsBody(instance);
            } else if (CPhysicsObject* object = instance->physicsObject) {
                // Keeps the position from before the frame's sub-steps, in metres.
                object->previousX = body->GetPosition().x;
                object->previousY = body->GetPosition().y;
            }
        }
        body = next;
    }
    // 6. Sub-steps of at most 1 / update speed, the last taking what is
    //    left of the frame's 1 / frame rate seconds.
    const float n = float(updateSpeed);
    const float h = 1.0f / n;
    // r counts the sub-steps still owed. At update speed 60 and frame rate 40 it starts at 1.5,
    // giving one step of 1/60 s and one of 0.5/60 s, together 1/40 s. At speed 30 and rate 60 it
    // starts at 0.5, giving a single step of 1/60 s.
    for (float r = n / float(frameRate); r > 0; r -= 1.0f) {
        const float t = r > 1 ? h : r * h;
        m_world->Step(t, iterations, iterations);
        // Runs after the bodies with the same t, so particles collide with fixtures where this
        // sub-step left them.
        m_particles.Step(m_world.get(), t);
    }
    // 7.
    m_world->ClearForces();
    // 8. The instances follow their bodies.
    const float k = 1.0f / scale;
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext()) {
        CInstance* instance = BodyInstance(body);
        if (!instance) continue;
        const float a = body->GetAngle();
        float ox = 0, oy = 0;
        if (const CPhysicsObject* object = instance->physicsObject) {
            // The origin offset turns with the body. It is added after the conversion by k, so it
            // is in pixels already.
            const b2Vec2 o = Rotate(object->originX, object->originY, a);
            ox = o.x;
            oy = o.y;
        }
        const b2Vec2& p = body->GetPosition();
        instance->x = p.x * k + ox;
        instance->y = p.y * k + oy;
        // Image angles run the opposite way to body angles: a body at pi / 2 gives -90 degrees.
        instance->SetImageAngle(-a * 180.0f / kPhysicsPi);
        instance->instanceFlags |= INSTANCE_BBOX_DIRTY;
        instance->MarkCollisionDirty();
    }
    // 9. The Collision events, the record appended last first. A record
    //    whose fixture went (removed, or its body destroyed during an
    //    earlier event) is skipped.
    while (SPhysicsContact* record = m_contacts.Pop()) {
        if (!record->fixtureA || !record->fixtureB) continue;
        CInstance* a = BodyInstance(record->fixtureA->GetBody());
        CInstance* b = BodyInstance(record->fixtureB->GetBody());
        // The record has left the stack, so this pointer is how the contact queries find it and
        // how ForgetFixture can still clear its fixtures during the events.
        m_current = record;
        if (a && b && !a->Has(kInstanceGoneMask) && !b->Has(kInstanceGoneMask)) {
            // Both indices are read before either event, so the second event still names the
            // object a had before the first one ran.
            const int32_t objectA = a->objectIndex, objectB = b->objectIndex;
            Perform_Event_Safe(a, b, EVENT_COLLISION, objectB);
            Perform_Event_Safe(b, a, EVENT_COLLISION, objectA);
        }
        m_current = nullptr;
    }
}

// --- Contacts.

void CPhysicsWorld::ForgetFixture(const b2Fixture* fixture)
{
    m_contacts.Forget(fixture);
    if (m_current) {
        if (m_current->fixtureA == fixture) m_current->fixtureA = nullptr;
        if (m_current->fixtureB == fixture) m_current->fixtureB = nullptr;
    }
}

void CPhysicsWorld::ForgetBody(const b2Body* body)
{
    // Walks the body's fixture list, so it must be called while the fixtures are still attached.
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ForgetFixture(f);
}

const SPhysicsContact* CPhysicsWorld::ContactOf(const CInstance* instance) const
{
    // A contact that lost a fixture during its events answers nothing.
    const SPhysicsContact* c = m_current;
    if (!c || !instance || !c->fixtureA || !c->fixtureB) return nullptr;
    const bool inA = BodyInstance(c->fixtureA->GetBody()) == instance;
    const bool inB = BodyInstance(c->fixtureB->GetBody()) == instance;
    // An instance outside the pair gets null, which the callers turn into 0 or false.
    return inA || inB ? c : nullptr;
}

int32_t CPhysicsWorld::GetContactPointCount(const CInstance* instance) const
{
    const SPhysicsContact* c = ContactOf(instance);
    if (!c) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < c->manifoldCount; ++i) n += c->manifolds[i].pointCount;
    return n;
}

bool CPhysicsWorld::SelectPoint(const CInstance* instance, int32_t index, int32_t* manifold, int32_t* point) const
{
    const SPhysicsContact* c = ContactOf(instance);
    if (!c || index < 0) return false;
    int32_t prefix = 0;
    for (int32_t i = 0; i < c->manifoldCount; ++i) {
        const int32_t n = c->manifolds[i].pointCount;
        // Indices run on across manifolds. With manifolds of 2 and 1 points, index 2 fails 2 < 2,
        // the prefix becomes 2, and the result is manifold 1, point 0. Index 3 finds nothing and
        // leaves the outputs unset.
        if (index < prefix + n) {
            *manifold = i;
            *point = index - prefix;
            return true;
        }
        prefix += n;
    }
    return false;
}

bool CPhysicsWorld::GetContactNormal(const CInstance* instance, int32_t index, float* x, float* y) const
{
    int32_t m, j;
    // Success also means m_current is not null, so it can be read directly below. Points of one
    // manifold share its normal.
    if (!SelectPoint(instance, index, &m, &j)) return false;
    *x = m_current->worldManifolds[m].normal.x;
    *y = m_current->worldManifolds[m].normal.y;
    return true;
}

bool CPhysicsWorld::GetContactPoint(const CInstance* instance, int32_t index, float* x, float* y) const
{
    int32_t m, j;
    if (!SelectPoint(instance, index, &m, &j)) return false;
    const float k = 1.0f / scale;
    *x = m_current->worldManifolds[m].points[j].x * k;
    *y = m_current->worldManifolds[m].points[j].y * k;
    return true;
}

bool CPhysicsWorld::TestOverlap(const CInstance* instance, const CInstance* other, float x, float y, float angle) const
{
    if (!instance->physicsObject || !other->physicsObject) return false;
    const b2Body* mine = instance->physicsObject->body;
    const b2Body* theirs = other->physicsObject->body;
    if (!mine || !theirs) return false;
    // Only the first instance's body is placed hypothetically; it is not moved. The test is purely
    // geometric, so collision filters play no part.
    const b2Transform at(b2Vec2(x, y), b2Rot(angle));
    for (const b2Fixture* f = mine->GetFixtureList(); f; f = f->GetNext())
        for (const b2Fixture* g = theirs->GetFixtureList(); g; g = g->GetNext())
            if (b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, at, theirs->GetTransform())) return true;
    return false;
}
