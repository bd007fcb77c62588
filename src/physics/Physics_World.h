// A room's physics world: the engine's wrapper around one library world.
// It converts between room units (pixels, image angles in degrees) and the
// library's (metres, radians), steps the library world once per frame in
// sub-steps of its own update speed, copies every body back to its
// instance and keeps the room's collision categories.
//
// Units: metres = pixels * scale; a body's angle in radians is
// -(image angle) * pi / 180, pi being the float 3.1415927; every
// conversion is done in 32-bit floats.
//
// Ownership: the room owns its world (CRoom::physicsWorld). A body whose
// user data is an instance belongs to that instance's CPhysicsObject, which
// names its world; when a world goes, every instance whose body it holds
// loses its physics object, so no instance is left with a body of a world
// that is gone.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "physics/Physics_Contact.h"
#include "physics/Physics_Particles.h"

class CInstance;
class CPhysicsDebugRender;
class CPhysicsFixture;
class CPhysicsJoint;
class CPhysicsObject;
class CRoom;

constexpr float kPhysicsPi = 3.1415927f;
constexpr int kPhysicsCategorySlots = 32;

// Slot j of the category table, once taken, carries category bits 1 << j
// and keeps its object until the world ends.
struct PhysicsCategorySlot {
    int32_t object = -1;  // -1: free
    uint32_t category = 0;
    uint32_t mask = 0;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A copied room's world: the source's update speed, iterations, scale
    // and gravity; no bodies, categories or pause.
    explicit CPhysicsWorld(const CPhysicsWorld& source);
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
    ~CPhysicsWorld();

    // Wakes every sleeping dynamic body unless the gravity is (0, 0).
    void SetGravity(float x, float y);
    // Script debug-draw flags; drawing happens at once.
    void DrawDebug(uint32_t flags);
    // The frame's physics: paths (when anyPath), the sub-steps, the copy
    // back to the instances. Frame rate 0 or less: nothing at all.
    void Update(int32_t frameRate, bool anyPath, CRoom* room);

    // Builds one library fixture from the definition on the instance's
    // body, making the body first when it has none. Offsets in pixels.
    // Returns the fixture's id within the body, -1 when nothing was built.
    int32_t CreateBodyForInstance(CPhysicsFixture* definition, CInstance* instance, float offsetX, float offsetY,
                                  bool keepOriginOffset);
    // The category slot of the object (or of the ancestor standing for it),
    // taken when needed; -1 without Collision events or a free slot.
    int32_t AssignCollisionCategories(int32_t objectIndex);
    // Removes the body (and its fixtures and contacts) from the library
    // world; the physics object stays the caller's.
    void DestroyBody(CPhysicsObject* object);

    // --- Contacts (the listener's reports, read by the Collision events).
    void AddContact(b2Contact* contact) { m_contacts.Push(contact); }
    // Pending records and the current contact that name the fixture forget
    // it, so that neither the dispatch nor the queries reach it again.
    void ForgetFixture(const b2Fixture* fixture);
    // The same for every fixture of the body.
    void ForgetBody(const b2Body* body);
    // The current contact's points for an instance of its pair: the count,
    // and by index across its manifolds the normal (unscaled) and the
    // point (pixels). 0 or false outside a Collision event or for an
    // instance that is not one of the pair.
    int32_t GetContactPointCount(const CInstance* instance) const;
    bool GetContactNormal(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetContactPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
    const CPhysicsContactStack& Contacts() const { return m_contacts; }
    b2ContactListener* Listener() { return m_listener.get(); }
    // Whether the instance's fixtures, placed at (x, y) metres turned by
    // angle radians, overlap the other's body where it stands (child 0 of
    // each shape).
    bool TestOverlap(const CInstance* instance, const CInstance* other, float x, float y, float angle) const;

    // --- Joints (Physics_Joint.cpp). Positions in pixels, the creators
    // return the new joint's id or -1.
    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                bool collide);
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                            float maxLength, bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                                bool limit, float maxTorque, float speed, bool motor, bool collide);
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                 float lower, float upper, bool limit, float maxForce, float speed, bool motor,
                                 bool collide);
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAx, float groundAy, float groundBx,
                              float groundBy, float localAx, float localAy, float localBx, float localBy, float ratio,
                              bool collide);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             bool motor, float maxTorque, float speed, float frequency, float damping, bool collide);
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2,
                            float ratio);
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                            float frequency, float damping, bool collide);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                float maxTorque, bool collide);
    // Deletes the joint with the id when this world owns it (gear joints
    // over it first); false when there is none.
    bool DeleteJoint(int32_t id);
    // The joints on the body, before the body goes.
    void DeleteBodyJoints(b2Body* body);

    // --- Liquid particles (library units; the builtins convert).
    CPhysicsParticleSystem& Particles() { return m_particles; }
    // The definition physics_particle_group_begin fills and
    // physics_particle_group_end reads, and the shape the shape builtins
    // make for it (kept for later groups).
    PhysicsParticleGroupDef& PendingGroup() { return m_groupDef; }
    b2Shape* GroupShape() { return m_groupShape.get(); }
    void SetGroupShape(std::unique_ptr<b2Shape> shape)
    {
        m_groupShape = std::move(shape);
        m_groupDef.shape = m_groupShape.get();
    }

    b2World* World() { return m_world.get(); }
    const PhysicsCategorySlot& Category(int j) const { return m_categories[j]; }

    int32_t updateSpeed;
    int32_t iterations = 10;
    float scale;
    bool paused = false;

private:
    void SetupDebugDrawAndListener();
    // Every fixture of every body with a category takes its slot's bits.
    void RefreshFilters();
    // The selected manifold of the current contact for the instance and
    // index, with the index within it.
    const SPhysicsContact* ContactOf(const CInstance* instance) const;
    bool SelectPoint(const CInstance* instance, int32_t index, int32_t* manifold, int32_t* point) const;
    // Fills the record of a new joint (the library joint made from the
    // definition); -1 when the library refused.
    int32_t CreateJoint(const b2JointDef& def, int32_t kind, float frequency = 0, float damping = 0);

    std::unique_ptr<b2World> m_world;
    std::unique_ptr<b2ContactFilter> m_filter;
    std::unique_ptr<CPhysicsDebugRender> m_debugDraw;
    std::unique_ptr<CRunnerContactListener> m_listener;
    CPhysicsContactStack m_contacts;
    SPhysicsContact* m_current = nullptr;
    PhysicsCategorySlot m_categories[kPhysicsCategorySlots];
    CPhysicsParticleSystem m_particles;
    PhysicsParticleGroupDef m_groupDef;
    std::unique_ptr<b2Shape> m_groupShape;
};

// The filter of a fixture: 32 category bits and 32 mask bits kept in the
// fixture's user data (the library's own fields are 16 bits wide), the
// group index in the library's filter. Two fixtures collide when each
// one's mask shares a bit with the other's category, unless a shared
// non-zero group decides alone (positive: always, negative: never).
uintptr_t Physics_PackFilter(uint32_t category, uint32_t mask);
uint32_t Physics_FixtureCategory(const b2Fixture* fixture);
uint32_t Physics_FixtureMask(const b2Fixture* fixture);
bool Physics_ShouldCollide(const b2Fixture* a, const b2Fixture* b);

// Moves a library shape by an offset in metres (circle centre, edge ends,
// polygon vertices and centroid, chain vertices and their ghosts).
void Physics_ShiftShape(b2Shape* shape, b2Vec2 offset);

// The engine's checks in front of library calls whose preconditions the
// library asserts report through one process-wide hook: (condition,
// expression). It does nothing until Physics_EnableAssertReports.
void Physics_Assert(bool condition, const wchar_t* expression);
void Physics_AssertReport(bool condition, const wchar_t* expression);

// The current room's world, or none.
CPhysicsWorld* Physics_CurrentWorld();
