// The contact stack and the contact listener.
#include "physics/Physics_Contact.h"

#include <algorithm>
#include <cstring>

#include "host/Console.h"
#include "physics/Physics_World.h"

CPhysicsContactStack::CPhysicsContactStack()
    : m_records(std::make_unique<SPhysicsContact[]>(kContactStackGrowth)), m_capacity(kContactStackGrowth)
{
}

void CPhysicsContactStack::Push(b2Contact* contact)
{
    // The library leaves the world manifold of a contact without points
    // unset; such an entry is never read, but is kept tidy.
    b2WorldManifold world;
    std::memset(static_cast<void*>(&world), 0, sizeof world);
    contact->GetWorldManifold(&world);
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    for (int32_t i = 0; i < m_count; ++i) {
        SPhysicsContact& record = m_records[i];
        if (!((record.fixtureA == a && record.fixtureB == b) || (record.fixtureA == b && record.fixtureB == a)))
            continue;
        if (record.manifoldCount >= kContactManifolds) {
            DebugConsole.Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        record.manifolds[record.manifoldCount] = *contact->GetManifold();
        record.worldManifolds[record.manifoldCount] = world;
        ++record.manifoldCount;
        return;
    }
    if (m_count == m_capacity) {
        auto grown = std::make_unique<SPhysicsContact[]>(size_t(m_capacity) + kContactStackGrowth);
        std::copy(m_records.get(), m_records.get() + m_count, grown.get());
        m_records = std::move(grown);
        m_capacity += kContactStackGrowth;
    }
    SPhysicsContact& record = m_records[m_count++];
    record.manifoldCount = 1;
    record.fixtureA = a;
    record.fixtureB = b;
    record.manifolds[0] = *contact->GetManifold();
    record.worldManifolds[0] = world;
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
