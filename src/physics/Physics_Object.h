// An instance's part in its room's physics: its library body, the fixtures
// built on it by id, the offset between the body's origin and the
// instance's position, the body's position before the last step and the
// instance's collision category.
//
// The body's user data is the instance; the instance holds this object
// (CInstance::physicsObject), and whoever clears that reference deletes
// it. The object names the world that owns its body: Destroy always acts on
// that world, whichever room is current.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <utility>
#include <vector>

class CPhysicsWorld;

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body) : world(world), body(body) {}

    // Gives a fixture of the body the next id (ids count from 0 and are
    // never reused).
    int32_t AddFixture(b2Fixture* fixture);
    b2Fixture* FindFixture(int32_t id) const;
    // Removes the body (with its joints) from its world and forgets the
    // fixtures; the caller deletes the object.
    void Destroy();

    // Each ends by waking the body. Metres, degrees, metres per second,
    // degrees per second.
    void SetPosition(float x, float y);
    void SetAngle(float degrees);
    void SetLinearVelocity(float x, float y);
    void SetAngularVelocity(float degreesPerSecond);

    // Forces and impulses (metres, library units) act on a dynamic body
    // only, waking it first; values that are not numbers are refused.
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float jx, float jy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float jx, float jy);
    void ApplyAngularImpulse(float impulse);
    void ApplyTorque(float torque);
    // Fixture materials by id: 0 / nothing for an id the body lacks.
    float GetDensity(int32_t id) const;
    float GetFriction(int32_t id) const;
    float GetRestitution(int32_t id) const;
    void SetDensity(int32_t id, float density);
    void SetFriction(int32_t id, float friction);
    void SetRestitution(int32_t id, float restitution);
    // Removes the fixture (pending contacts forget it); false when the body
    // has no fixture with the id.
    bool RemoveFixture(int32_t id);
    void SetMassProperties(float mass, float cx, float cy, float inertia);

    CPhysicsWorld* world;
    b2Body* body;
    float originX = 0, originY = 0;      // pixels, before rotation
    float previousX = 0, previousY = 0;  // metres
    int32_t category = -1;
    int32_t nextFixtureId = 0;
    std::vector<std::pair<int32_t, b2Fixture*>> fixtures;  // ascending ids
};
