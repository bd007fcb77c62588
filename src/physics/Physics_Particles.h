// The liquid particles of a physics world: parallel arrays indexed by
// particle index (flags, position, velocity, colour, 64-bit user data and
// group), the settings of the system, groups made by filling a shape, and
// the step that moves them inside each of the world's sub-steps.
//
// Everything here is in the library's units: metres, seconds, radians.
// A group's particles occupy one contiguous index range; removing
// particles (flag bit 2, at the start of the next step) closes the gaps,
// so later indices move down.
//
// The step: gravity times the gravity scale, pressure between particles
// closer than the diameter (static-pressure particles relax theirs over
// several passes so that a resting column holds its height; powder and
// tensile particles have none of their own), damping of approaching pairs,
// viscous averaging between viscous particles, powder's short-range
// repulsion, surface tension between tensile particles, colour mixing
// between touching colour-mixing particles, particles of a solid group
// pushing out those of other groups that reach inside it, elastic triads
// turned back to their shape and springs back to their length, rigid
// groups moving as one body, wall particles held at zero, the velocity
// limit of one diameter per step, barriers (a particle about to cross the
// line between two barrier particles moves with the line instead), the
// move, and collision against the world's fixtures (pushed out along the
// surface normal, the velocity reflected with the fixture's friction and
// restitution, the body taking the opposite impulse).
//
// Springs and elastic triads are made between a group's neighbouring
// particles when the group is made, and between the two groups' particles
// when groups join; their rest shape is the one they were made in. Barrier
// lines are made the same way between neighbouring barrier particles.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t kParticleZombie = 2;
constexpr uint32_t kParticleWall = 4;
constexpr uint32_t kParticleSpring = 8;
constexpr uint32_t kParticleElastic = 16;
constexpr uint32_t kParticleViscous = 32;
constexpr uint32_t kParticlePowder = 64;
constexpr uint32_t kParticleTensile = 128;
constexpr uint32_t kParticleColourMixing = 256;
constexpr uint32_t kParticleBarrier = 1024;
constexpr uint32_t kParticleStaticPressure = 2048;
constexpr uint32_t kParticleGroupSolid = 1;
constexpr uint32_t kParticleGroupRigid = 2;

struct PhysicsParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool IsZero() const { return (r | g | b | a) == 0; }
};

struct PhysicsParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    PhysicsParticleColour colour;
    float strength = 1;
    const b2Shape* shape = nullptr;
    bool destroyAutomatically = true;
    int64_t userData = 0;
};

class CPhysicsParticleGroup {
public:
    int32_t First() const { return first; }
    int32_t Count() const { return end - first; }
    uint32_t GroupFlags() const { return groupFlags; }
    void SetGroupFlags(uint32_t flags) { groupFlags = flags; }
    b2Vec2 Position() const { return transform.p; }
    float Angle() const { return transform.q.GetAngle(); }

    int32_t first = 0;
    int32_t end = 0;
    uint32_t groupFlags = 0;
    float strength = 1;
    b2Transform transform;
    bool destroyAutomatically = true;
    int64_t userData = 0;
    int32_t slot = -1;  // the world's table slot naming it, -1 once none does
};

class CPhysicsParticleSystem {
public:
    CPhysicsParticleSystem();
    ~CPhysicsParticleSystem();
    CPhysicsParticleSystem(const CPhysicsParticleSystem&) = delete;
    CPhysicsParticleSystem& operator=(const CPhysicsParticleSystem&) = delete;

    // --- Settings.
    void SetRadius(float radius) { m_diameter = 2 * radius; }
    float Radius() const { return m_diameter / 2; }
    void SetDensity(float density) { m_density = density; }
    float Density() const { return m_density; }
    void SetDamping(float damping) { m_damping = damping; }
    float Damping() const { return m_damping; }
    void SetGravityScale(float scale) { m_gravityScale = scale; }
    float GravityScale() const { return m_gravityScale; }
    // 0: no limit; negative: the arrays never grow.
    void SetMaxCount(int32_t count) { m_maxCount = count; }
    int32_t MaxCount() const { return m_maxCount; }
    // The spacing of the particles filling a group's shape.
    float Stride() const { return 0.75f * m_diameter; }
    float ParticleMass() const { return m_density * Stride() * Stride(); }

    // --- Particles.
    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    // The new particle's index, -1 when the arrays are full.
    int32_t CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour,
                           int64_t userData);
    // Marks the particle for removal at the next step; an index outside
    // [0, count) is ignored.
    void DestroyParticle(int32_t index);
    // Marks every particle inside the shape placed by the transform (and
    // strictly inside its bounding box); returns how many were marked.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);

    uint32_t* Flags() { return m_flags.data(); }
    b2Vec2* Positions() { return m_positions.data(); }
    b2Vec2* Velocities() { return m_velocities.data(); }
    int64_t* UserData() { return m_userData.data(); }
    // The colours, made (all zero) when there are none yet.
    PhysicsParticleColour* Colours();
    // The colours when any particle was given one or a draw asked for them.
    const PhysicsParticleColour* ColoursIfAny() const { return m_hasColours ? m_colours.data() : nullptr; }

    // --- Groups: every group this system holds lives until its particles
    // are gone (or the system goes).
    CPhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& def);
    // Moves the source's particles next to the target's, into the target;
    // the source goes. The same group twice: nothing.
    void JoinGroups(CPhysicsParticleGroup* target, CPhysicsParticleGroup* source);
    void DestroyParticlesInGroup(CPhysicsParticleGroup* group);
    float GroupMass(const CPhysicsParticleGroup* group) const;
    float GroupInertia(const CPhysicsParticleGroup* group) const;
    b2Vec2 GroupCentre(const CPhysicsParticleGroup* group) const;
    b2Vec2 GroupLinearVelocity(const CPhysicsParticleGroup* group) const;
    float GroupAngularVelocity(const CPhysicsParticleGroup* group) const;

    // --- The group table: ids are slots; a new group takes the lowest
    // empty slot, the table growing to (3 * (size + 1)) / 2 when full.
    int32_t AddToTable(CPhysicsParticleGroup* group);
    // The group of the id, none for an invalid one.
    CPhysicsParticleGroup* GroupOfId(int32_t id) const;
    void ClearSlot(int32_t id);
    int32_t TableSize() const { return int32_t(m_table.size()); }

    // Springs and barrier lines (pairs) and elastic triads alive.
    int32_t BondCount() const { return int32_t(m_bonds.size()); }
    int32_t TriadCount() const { return int32_t(m_triads.size()); }

    // One sub-step of dt seconds in the world (gravity, fixtures).
    void Step(b2World* world, float dt);

private:
    struct Pair {
        int32_t a, b;
        float weight;
        b2Vec2 normal;  // from a to b
    };
    // A spring or a barrier line between two particles.
    struct Bond {
        int32_t a, b;
        uint32_t flags;  // both particles' flags together
        float length;    // at rest
        float strength;
    };
    // Three elastic particles and their places about their middle at rest.
    struct Triad {
        int32_t a, b, c;
        b2Vec2 pa, pb, pc;
        float strength;
    };
    bool Grow();
    void BuildGrid();
    template <typename Visit>
    void ForEachInCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit visit) const;
    void FindPairs();
    void SolveBodies(b2World* world);
    void SolveRigid(float dt);
    // Springs, triads and barrier lines among the particles [first, end)
    // of one group; with `side` (1 for the particles of one of two joining
    // groups), only those reaching across both.
    void MakeBonds(int32_t first, int32_t end, float strength, const std::vector<uint8_t>* side);
    // Moves the bonds to the particles' new indices (-1: removed, and the
    // bond with it).
    void RemapBonds(const std::vector<int32_t>& newIndex);
    void SolveStaticPressure(float criticalPressure);
    void SolveDepth();
    void SolveBonds(float dt);
    void SolveBarriers(float dt);
    // Removes the marked particles, closing the gaps; groups left empty go.
    void RemoveZombies();
    // Puts the particles in the order given (old indices, new order).
    void Reorder(const std::vector<int32_t>& order);
    void ReleaseGroup(CPhysicsParticleGroup* group);

    float m_diameter = 1;
    float m_density = 1;
    float m_damping = 1;
    float m_gravityScale = 1;
    int32_t m_maxCount = 0;

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    bool m_hasColours = false;
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_positions;
    std::vector<b2Vec2> m_velocities;
    std::vector<PhysicsParticleColour> m_colours;
    std::vector<int64_t> m_userData;
    std::vector<CPhysicsParticleGroup*> m_groupOf;

    std::vector<std::unique_ptr<CPhysicsParticleGroup>> m_groups;
    std::vector<CPhysicsParticleGroup*> m_table;

    // The step's scratch: cell of each particle, particles by cell bucket,
    // pairs, weights.
    std::vector<int32_t> m_cellX, m_cellY;
    std::vector<int32_t> m_bucketStart, m_bucketItems, m_bucketFill;
    uint32_t m_bucketMask = 0;
    std::vector<Pair> m_pairs;
    std::vector<float> m_weights, m_pressures;
    std::vector<float> m_staticPressures, m_accumulation, m_depths;
    std::vector<b2Vec2> m_normalSums;

    std::vector<Bond> m_bonds;
    std::vector<Triad> m_triads;
    // Every particle flag in use and every group flag, as of the last
    // step's start: the step skips what no particle needs.
    uint32_t m_allFlags = 0;
    uint32_t m_allGroupFlags = 0;
};

// Sets the polygon from the points (at most 8 kept). Points that make no
// polygon (fewer than three apart, all on one line, or not numbers) give
// the 2 x 2 m box centred on the shape's origin instead, and false.
bool Physics_SetPolygon(b2PolygonShape* polygon, const b2Vec2* points, int32_t count);
