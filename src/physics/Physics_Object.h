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

    CPhysicsWorld* world;
    b2Body* body;
    float originX = 0, originY = 0;      // pixels, before rotation
    float previousX = 0, previousY = 0;  // metres
    int32_t category = -1;
    int32_t nextFixtureId = 0;
    std::vector<std::pair<int32_t, b2Fixture*>> fixtures;  // ascending ids
};
