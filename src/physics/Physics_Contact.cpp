// The contact stack and the contact listener.
#include "physics/Physics_Contact.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "host/Console.h"
#include "physics/Physics_World.h"

namespace {

size_t PairHash(const b2Fixture* a, const b2Fixture* b)
{
    uintptr_t lo = reinterpret_cast<uintptr_t>(a), hi = reinterpret_cast<uintptr_t>(b);
    if (lo > hi) std::swap(lo, hi);
    uint64_t h = uint64_t(lo) * 0x9E3779B97F4A7C15ull ^ uint64_t(hi);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return size_t(h ^ (h >> 32));
}

bool SamePair(const SPhysicsContact& record, const b2Fixture* a, const b2Fixture* b)
{
    return (record.fixtureA == a && record.fixtureB == b) || (record.fixtureA == b && record.fixtureB == a);
}

// The contact of a chain's edge with a circle or a polygon. The library's
// own makes the chain's edges one-sided, so that a body meeting an edge
// from behind passes through it; here every edge of a chain is solid from
// both sides. The chain is always fixture A.
class TwoSidedChainContact final : public b2Contact {
public:
    TwoSidedChainContact(b2Fixture* a, int32 indexA, b2Fixture* b, int32 indexB) : b2Contact(a, indexA, b, indexB) {}

    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2EdgeShape edge;
        static_cast<const b2ChainShape*>(m_fixtureA->GetShape())->GetChildEdge(&edge, m_indexA);
        edge.m_oneSided = false;
        const b2Shape* other = m_fixtureB->GetShape();
        if (other->GetType() == b2Shape::e_circle)
            b2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<const b2CircleShape*>(other), xfB);
        else
            b2CollideEdgeAndPolygon(manifold, &edge, xfA, static_cast<const b2PolygonShape*>(other), xfB);
    }

    static b2Contact* Create(b2Fixture* a, int32 indexA, b2Fixture* b, int32 indexB, b2BlockAllocator* allocator)
    {
        return new (allocator->Allocate(sizeof(TwoSidedChainContact))) TwoSidedChainContact(a, indexA, b, indexB);
    }

    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator)
    {
        static_cast<TwoSidedChainContact*>(contact)->~TwoSidedChainContact();
        allocator->Free(contact, sizeof(TwoSidedChainContact));
    }

    // The library fills its table of contact makers on its first contact;
    // filled here first, the chain's entries are then replaced.
    static void Install()
    {
        if (!s_initialized) {
            InitializeRegisters();
            s_initialized = true;
        }
        AddType(Create, Destroy, b2Shape::e_chain, b2Shape::e_circle);
        AddType(Create, Destroy, b2Shape::e_chain, b2Shape::e_polygon);
    }
};

}  // namespace

void Physics_UseTwoSidedChains()
{
    static const bool installed = (TwoSidedChainContact::Install(), true);
    (void)installed;
}

CPhysicsContactStack::CPhysicsContactStack()
    : m_records(std::make_unique<SPhysicsContact[]>(kContactStackGrowth)),
      m_capacity(kContactStackGrowth),
      m_slots(32, -1)
{
}

SPhysicsContact* CPhysicsContactStack::Find(const b2Fixture* a, const b2Fixture* b)
{
    const size_t mask = m_slots.size() - 1;
    for (size_t s = PairHash(a, b) & mask;; s = (s + 1) & mask) {
        const int32_t i = m_slots[s];
        if (i < 0) return nullptr;
        if (i < m_count && SamePair(m_records[i], a, b)) return &m_records[i];
    }
}

void CPhysicsContactStack::Index(int32_t record)
{
    // At most half full, so that every probe ends on an empty slot.
    if (2 * (m_used + 1) > int32_t(m_slots.size())) {
        // The new table takes every record, this one included.
        m_slots.assign(m_slots.size() * 2, -1);
        Reindex();
        return;
    }
    const SPhysicsContact& r = m_records[record];
    const size_t mask = m_slots.size() - 1;
    size_t s = PairHash(r.fixtureA, r.fixtureB) & mask;
    while (m_slots[s] >= 0) s = (s + 1) & mask;
    m_slots[s] = record;
    ++m_used;
}

void CPhysicsContactStack::Reindex()
{
    std::fill(m_slots.begin(), m_slots.end(), -1);
    m_used = 0;
    const size_t mask = m_slots.size() - 1;
    for (int32_t i = 0; i < m_count; ++i) {
        const SPhysicsContact& r = m_records[i];
        if (!r.fixtureA || !r.fixtureB) continue;
        size_t s = PairHash(r.fixtureA, r.fixtureB) & mask;
        while (m_slots[s] >= 0) s = (s + 1) & mask;
        m_slots[s] = i;
        ++m_used;
    }
}

void CPhysicsContactStack::Push(b2Contact* contact)
{
    // The manifolds go straight into the record. The library leaves the
    // world manifold of a contact without points unset; such an entry is
    // never read, but is kept tidy.
    auto put = [contact](SPhysicsContact& record) {
        b2WorldManifold& world = record.worldManifolds[record.manifoldCount];
        std::memset(static_cast<void*>(&world), 0, sizeof world);
        contact->GetWorldManifold(&world);
        record.manifolds[record.manifoldCount] = *contact->GetManifold();
        ++record.manifoldCount;
    };
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    // The first report after the stack was emptied starts a clean index.
    if (m_count == 0 && m_used > 0) Reindex();
    if (SPhysicsContact* found = Find(a, b)) {
        if (found->manifoldCount >= kContactManifolds) {
            DebugConsole.Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        put(*found);
        return;
    }
    if (m_count == m_capacity) {
        auto grown = std::make_unique<SPhysicsContact[]>(size_t(m_capacity) + kContactStackGrowth);
        std::copy(m_records.get(), m_records.get() + m_count, grown.get());
        m_records = std::move(grown);
        m_capacity += kContactStackGrowth;
    }
    SPhysicsContact& record = m_records[m_count++];
    record.manifoldCount = 0;
    record.fixtureA = a;
    record.fixtureB = b;
    put(record);
    Index(m_count - 1);
}

SPhysicsContact* CPhysicsContactStack::Pop()
{
    if (m_count == 0) return nullptr;
    return &m_records[--m_count];
}

void CPhysicsContactStack::Forget(const b2Fixture* fixture)
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_records[i].fixtureA == fixture) m_records[i].fixtureA = nullptr;
        if (m_records[i].fixtureB == fixture) m_records[i].fixtureB = nullptr;
    }
}

void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->AddContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_world->AddContact(contact); }
