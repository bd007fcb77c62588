// What instances and rooms ask of the physics world, which lives above
// them: the physics layer fills these hooks at start-up. Unset hooks do
// nothing, so an engine without the physics layer runs every room without
// a world.
//
// Ownership: a room's world (CRoom::physicsWorld) and an instance's body
// (CInstance::physicsObject) are the physics layer's objects; this layer
// only holds the pointers and asks the hooks to make and free them.
#pragma once
#include <cstdint>

class CInstance;
class CRoom;
struct RValue;

// The phy_* variables that read or write the body, in registration order.
enum PhysicsVariable : int {
    kPhyRotation, kPhyPositionX, kPhyPositionY, kPhyAngularVelocity, kPhyLinearVelocityX, kPhyLinearVelocityY, kPhySpeedX,
    kPhySpeedY, kPhyAngularDamping, kPhyLinearDamping, kPhyBullet, kPhyFixedRotation, kPhyActive, kPhyMass, kPhyInertia, kPhyComX,
    kPhyComY, kPhySpeed, kPhyDynamic, kPhyKinematic, kPhySleeping, kPhyXPrevious, kPhyYPrevious,
};

struct InstancePhysicsHooks {
    // A new live room copied from `source`: gives it a world when the
    // source has one or its settings ask for one.
    void (*copyWorld)(CRoom* room, const CRoom* source) = nullptr;
    // The room's world goes (its instances' bodies first).
    void (*destroyWorld)(CRoom* room) = nullptr;
    // Builds the body of an instance of an object with physics, when the
    // room has a world.
    void (*createBody)(CInstance* instance, CRoom* room) = nullptr;
    // Frees the instance's body in the world that owns it, and the
    // instance's reference.
    void (*destroyBody)(CInstance* instance) = nullptr;
    // The movement phase of a room with a world.
    void (*update)(CRoom* room, int32_t frameRate, bool anyPath) = nullptr;
    // The phy_* variables (the checks of the variables are done): read,
    // false for undefined, and write.
    bool (*read)(CInstance* instance, int which, RValue* out) = nullptr;
    void (*write)(CInstance* instance, int which, double value) = nullptr;
    // The contact whose Collision events run, as the instance sees it:
    // its point count, and the point (pixels) or the normal at an index;
    // false when there is none for the instance.
    int32_t (*contactPoints)(CInstance* instance) = nullptr;
    bool (*contactAt)(CInstance* instance, bool normal, int32_t index, float* x, float* y) = nullptr;
};
InstancePhysicsHooks& Instance_PhysicsHooks();

// The frame rate the physics world divides a second by: the frame timer's
// speed with a version-2 game file, else the room's speed.
int32_t Physics_FrameRate(const CRoom* room);

// The body rebuilt: the old one goes, a new one comes when the instance's
// object has physics and the room a world.
void Instance_RebuildPhysicsBody(CInstance* instance, CRoom* room);
void Instance_DestroyPhysicsBody(CInstance* instance);
void Instance_CreatePhysicsBody(CInstance* instance, CRoom* room);
