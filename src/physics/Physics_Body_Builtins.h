// The builtins that act on bodies: forces, materials, fixture removal,
// overlap tests and joints.
#pragma once
#include "script/RValue.h"

class VXObjectBase;

// The parameter list has to stay in step with BuiltinFunction, because the registration table
// stores these functions without a cast.
#define PHYSICS_BODY_BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
PHYSICS_BODY_BUILTIN(F_PhysicsApplyForce);
PHYSICS_BODY_BUILTIN(F_PhysicsApplyImpulse);
PHYSICS_BODY_BUILTIN(F_PhysicsApplyAngularImpulse);
PHYSICS_BODY_BUILTIN(F_PhysicsApplyLocalForce);
PHYSICS_BODY_BUILTIN(F_PhysicsApplyLocalImpulse);
PHYSICS_BODY_BUILTIN(F_PhysicsApplyTorque);
PHYSICS_BODY_BUILTIN(F_PhysicsMassProperties);
PHYSICS_BODY_BUILTIN(F_PhysicsTestOverlap);
PHYSICS_BODY_BUILTIN(F_PhysicsRemoveFixture);
PHYSICS_BODY_BUILTIN(F_PhysicsGetFriction);
PHYSICS_BODY_BUILTIN(F_PhysicsGetDensity);
PHYSICS_BODY_BUILTIN(F_PhysicsGetRestitution);
PHYSICS_BODY_BUILTIN(F_PhysicsSetFriction);
PHYSICS_BODY_BUILTIN(F_PhysicsSetDensity);
PHYSICS_BODY_BUILTIN(F_PhysicsSetRestitution);
PHYSICS_BODY_BUILTIN(F_PhysicsJointDistanceCreate);
PHYSICS_BODY_BUILTIN(F_PhysicsJointRopeCreate);
PHYSICS_BODY_BUILTIN(F_PhysicsJointRevoluteCreate);
PHYSICS_BODY_BUILTIN(F_PhysicsJointPrismaticCreate);
PHYSICS_BODY_BUILTIN(F_PhysicsJointPulleyCreate);
PHYSICS_BODY_BUILTIN(F_PhysicsJointWheelCreate);
PHYSICS_BODY_BUILTIN(F_PhysicsJointGearCreate);
PHYSICS_BODY_BUILTIN(F_PhysicsJointWeldCreate);
PHYSICS_BODY_BUILTIN(F_PhysicsJointFrictionCreate);
PHYSICS_BODY_BUILTIN(F_PhysicsJointEnableMotor);
PHYSICS_BODY_BUILTIN(F_PhysicsJointGetValue);
PHYSICS_BODY_BUILTIN(F_PhysicsJointSetValue);
PHYSICS_BODY_BUILTIN(F_PhysicsJointDelete);
#undef PHYSICS_BODY_BUILTIN
