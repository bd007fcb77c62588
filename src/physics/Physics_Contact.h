// The contacts of one frame's physics step: every report of a touching
// fixture pair made during the sub-steps is merged into one record per
// unordered pair, holding up to 8 of the pair's manifolds. After the step
// the world pops the records, last made first, and runs the two
// instances' Collision events of each with the record as the current
// contact, which the phy_collision_* variables read.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

class CPhysicsWorld;

constexpr int32_t kContactManifolds = 8;
constexpr int32_t kContactStackGrowth = 10;

struct SPhysicsContact {
    int32_t manifoldCount = 0;
    b2Fixture* fixtureA = nullptr;  // none once the fixture went
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[kContactManifolds];
    b2WorldManifold worldManifolds[kContactManifolds];
};

class CPhysicsContactStack {
public:
    CPhysicsContactStack();

    // Merges the contact's manifold into its pair's record, or appends one.
    void Push(b2Contact* contact);
    // The record appended last, or none when the stack is empty. It stays
    // valid until the next push.
    SPhysicsContact* Pop();
    // Pending records that name the fixture forget it.
    void Forget(const b2Fixture* fixture);

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    const SPhysicsContact& At(int32_t i) const { return m_records[i]; }

private:
    // The record of the unordered pair, or none.
    SPhysicsContact* Find(const b2Fixture* a, const b2Fixture* b);
    void Index(int32_t record);
    void Reindex();

    std::unique_ptr<SPhysicsContact[]> m_records;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    // Open addressing by fixture pair to record index (-1: empty), so that
    // a frame's many reports find their records in constant time. Entries
    // are checked against the record they name: one left by a popped or
    // forgotten record matches nothing.
    std::vector<int32_t> m_slots;
    int32_t m_used = 0;
};

// Chains collide from both sides of each of their edges, as edges do. Set
// once for the process, before the first world makes a contact.
void Physics_UseTwoSidedChains();

// Hands the library's reports to the world: sensor pairs when they begin
// to touch, solved pairs after each solve.
class CRunnerContactListener final : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_world;
};
