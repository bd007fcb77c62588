// Joints: the global joint table, by ids counted from 1 that are never
// given twice, and the joint's readable and writable values by code.
//
// A record names the world that made its joint; deleting the joint and
// the codes that convert units use that world, whichever room is current.
// A gear joint refers to the library joints of two other records: when
// either of those goes, the gear joints over it go first.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

// The kinds are the library's joint type numbers; a rope is a distance
// joint with a maximum length only, kept under its own kind.
enum PhysicsJointKind : int32_t {
    kJointRevolute = 1,
    kJointPrismatic = 2,
    kJointDistance = 3,
    kJointPulley = 4,
    kJointGear = 6,
    kJointWheel = 7,
    kJointWeld = 8,
    kJointFriction = 9,
    kJointRope = 10,
};

class CPhysicsJoint {
public:
    // Wakes both bodies and switches the motor of a revolute, prismatic or
    // wheel joint; other kinds are left alone.
    void EnableMotor(bool on);
    // Value codes 0 to 24; 0 for any other code or a code of another kind.
    float GetValue(int32_t code) const;
    // Writes the settable codes of the joint's kind; anything else is
    // ignored.
    void SetValue(int32_t code, float value);
    // The spring of a distance, wheel or weld joint from the frequency and
    // damping ratio kept here (0 Hz: rigid).
    void ApplySpring();

    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    int32_t kind = 0;
    // As set by the script, read back by codes 17 and 18.
    float frequency = 0;
    float dampingRatio = 0;
};

CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByLibraryJoint(const b2Joint* joint);
// Enters a new record for a library joint; returns its id.
int32_t PhysicsJoint_Add(CPhysicsWorld* world, b2Joint* joint, int32_t kind, float frequency, float damping);
// Removes the record from the table and frees it (the library joint is
// the caller's).
void PhysicsJoint_Remove(CPhysicsJoint* record);
// Every record of the world is deleted with its library joint.
void PhysicsJoint_DeleteWorld(CPhysicsWorld* world);
// Program exit: the records go (their worlds are gone).
void PhysicsJoint_DeleteAll();
// The last id given (0 before the first joint).
int32_t PhysicsJoint_LastId();
