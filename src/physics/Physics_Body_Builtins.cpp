// The body builtins: each checks first (the caller's body, then the
// current room's world, as its table says) and acts afterwards, leaving
// the result it preset when a check fails.
#include "physics/Physics_Body_Builtins.h"

#include <algorithm>
#include <cstdio>

#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Game_Builtin_Args.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "script/Builtin_Args.h"

namespace {

// Turns script calls on physics bodies, fixtures and joints into calls on CPhysicsObject,
// CPhysicsWorld and CPhysicsJoint. A builtin copies its arguments into an Arguments block, looks
// up what it acts on, and raises an error and returns when that is missing. Force, mass and
// material builtins act on the caller's own body, joint creators take their two instances from
// arguments 0 and 1, and the other joint builtins find a joint by number. Nothing is kept here
// between calls.
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

// The arguments a builtin reads, the ones the call did not pass left
// undefined, so that no getter reads past the call's block.
template <int N>
struct Arguments {
    Arguments(int argc, RValue* args)
    {
        // Arguments past N are dropped, and args[i] is touched for i < argc alone. With N = 4 and
        // argc = 2, v[0] and v[1] are copies while v[2] and v[3] are undefined.
        for (int i = 0; i < N; ++i) v[i] = i < argc ? args[i] : RValue_Undefined();
    }
    RValue v[N];
};

// One error covers three cases: self does not cast to an instance, the instance has no physics
// object, or that object has no body. A non-null return therefore has a body, and after a null one
// the caller just returns, since the error is already raised.
CPhysicsObject* SelfBody(VXObjectBase* self)
{
    CInstance* instance = Instance_Cast(self);
    CPhysicsObject* object = instance ? instance->physicsObject : nullptr;
    if (!object || !object->body) {
        Error_Raise("%s", kNoBody);
        return nullptr;
    }
    return object;
}

// Raises the error itself, so a caller that gets null returns without raising a second one.
CPhysicsWorld* World()
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) Error_Raise("%s", kNoWorld);
    return world;
}

// Self body, then world.
bool BodyAndWorld(VXObjectBase* self, CPhysicsObject** object, CPhysicsWorld** world)
{
    *object = SelfBody(self);
    // Stops before the world is asked for, so a call that lacks both raises the body error alone.
    // *world is then left unset; callers read it only after a true return.
    if (!*object) return false;
    *world = World();
    return *world != nullptr;
}

}  // namespace

// --- Forces.

void F_PhysicsApplyForce(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world)) return;
    Arguments<4> a(argc, args);
    // Arguments 0 and 1 are multiplied by the world's scale, while 2 and 3 pass as given. With a
    // scale of 0.1, a first argument of 50 reaches the object as 5. The three builtins that follow
    // treat their arguments the same way.
    const float s = world->scale;
    object->ApplyForce(VXGF(a.v, 0) * s, VXGF(a.v, 1) * s, VXGF(a.v, 2), VXGF(a.v, 3));
}

void F_PhysicsApplyImpulse(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world)) return;
    Arguments<4> a(argc, args);
    const float s = world->scale;
    // Differs from F_PhysicsApplyForce only in the object method called; a change to the scaling
    // of one belongs in both.
    object->ApplyImpulse(VXGF(a.v, 0) * s, VXGF(a.v, 1) * s, VXGF(a.v, 2), VXGF(a.v, 3));
}

void F_PhysicsApplyLocalForce(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world)) return;
    Arguments<4> a(argc, args);
    const float s = world->scale;
    // Arguments 0 and 1 are scaled here too, before the object sees them, so ApplyLocalForce
    // receives them already in the world's units.
    object->ApplyLocalForce(VXGF(a.v, 0) * s, VXGF(a.v, 1) * s, VXGF(a.v, 2), VXGF(a.v, 3));
}

void F_PhysicsApplyLocalImpulse(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world)) return;
    Arguments<4> a(argc, args);
    const float s = world->scale;
    object->ApplyLocalImpulse(VXGF(a.v, 0) * s, VXGF(a.v, 1) * s, VXGF(a.v, 2), VXGF(a.v, 3));
}

void F_PhysicsApplyAngularImpulse(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    CPhysicsObject* object;
    CPhysicsWorld* world;
    // The world is required although its scale is not used: without one the call raises the error
    // and applies nothing.
    if (!BodyAndWorld(self, &object, &world)) return;
    Arguments<1> a(argc, args);
    object->ApplyAngularImpulse(VXGF(a.v, 0));
}

void F_PhysicsApplyTorque(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    // Asks for the body alone, unlike the angular impulse above, so a missing current world does
    // not stop a torque.
    CPhysicsObject* object = SelfBody(self);
    if (!object) return;
    Arguments<1> a(argc, args);
    object->ApplyTorque(VXGF(a.v, 0));
}

void F_PhysicsMassProperties(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    CPhysicsObject* object;
    CPhysicsWorld* world;
    if (!BodyAndWorld(self, &object, &world)) return;
    Arguments<4> a(argc, args);
    const float s = world->scale;
    // Only the two middle arguments are multiplied by the scale; the first and the last pass as
    // given. With a scale of 0.1, the arguments 2, 30, 40, 5 arrive as 2, 3, 4, 5.
    object->SetMassProperties(VXGF(a.v, 0), VXGF(a.v, 1) * s, VXGF(a.v, 2) * s, VXGF(a.v, 3));
}

// --- Materials.

void F_PhysicsGetDensity(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    // Preset before the body check, so a caller without a body gets -1 along with the error. The
    // friction and restitution getters do the same.
    Builtin_ResultReal(result, -1);
    CPhysicsObject* object = SelfBody(self);
    if (!object) return;
    Arguments<1> a(argc, args);
    // Argument 0 goes to the object as an integer that selects what is read; this layer does not
    // check it.
    Builtin_ResultReal(result, object->GetDensity(VXGI32(a.v, 0)));
}

void F_PhysicsGetFriction(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    Builtin_ResultReal(result, -1);
    CPhysicsObject* object = SelfBody(self);
    if (!object) return;
    Arguments<1> a(argc, args);
    Builtin_ResultReal(result, object->GetFriction(VXGI32(a.v, 0)));
}

void F_PhysicsGetRestitution(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    Builtin_ResultReal(result, -1);
    CPhysicsObject* object = SelfBody(self);
    if (!object) return;
    Arguments<1> a(argc, args);
    Builtin_ResultReal(result, object->GetRestitution(VXGI32(a.v, 0)));
}

void F_PhysicsSetDensity(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    // The result is 0 whether or not the body was found, so a script cannot tell from it that the
    // density was set. The other two setters behave alike.
    Builtin_ResultReal(result, 0);
    CPhysicsObject* object = SelfBody(self);
    if (!object) return;
    Arguments<2> a(argc, args);
    object->SetDensity(VXGI32(a.v, 0), VXGF(a.v, 1));
}

void F_PhysicsSetFriction(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    Builtin_ResultReal(result, 0);
    CPhysicsObject* object = SelfBody(self);
    if (!object) return;
    Arguments<2> a(argc, args);
    // A negative friction is raised to 0 before it reaches the object: -0.5 is set as 0, while 0.3
    // stays 0.3. Density and restitution are passed without such a limit.
    object->SetFriction(VXGI32(a.v, 0), std::max(VXGF(a.v, 1), 0.0f));
}

void F_PhysicsSetRestitution(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
{
    Builtin_ResultReal(result, 0);
    CPhysicsObject* object = SelfBody(self);
    if (!object) return;
    Arguments<2> a(argc, args);
    object->SetRestitution(VXGI32(a.v, 0), VXGF(a.v, 1));
}

// --- Fixture removal and overlaps.

void F_PhysicsRemoveFixture(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    Builtin_ResultReal(result, -1);
    // The caller needs no body of its own here, since the fixtures belong to the target instances;
    // only a current world is required.
    if (!Physics_CurrentWorld()) {
        Error_Raise("Cannot bind a fixture if no physics world exists for the current room");
        return;
    }
    Arguments<2> a(argc, args);
    const int32_t target = Builtin_TargetArg(a.v, 0);
    const int32_t id = VXGI32(a.v, 1);
    for (CInstance* i : Physics_TargetInstances(self, other, target)) {
        // Tested before the call because a target may have no physics object. Skipped instances
        // leave the result as it was, so if none qualifies it stays -1.
        if (i->Has(kInstanceSkipMask) || !i->physicsObject) continue;
        // Each instance handled overwrites the result, so the script sees the outcome of the last
        // one: 1 if its fixture was removed, 0 if not.
        Builtin_ResultReal(result, i->physicsObject->RemoveFixture(id) ? 1 : 0);
    }
}

void F_PhysicsTestOverlap(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    Builtin_ResultReal(result, 0);
    // Done without SelfBody because the instance itself is needed later, for its id and as an
    // argument of TestOverlap.
    CInstance* caller = Instance_Cast(self);
    if (!caller || !caller->physicsObject) {
        Error_Raise("%s", kNoBody);
        return;
    }
    Arguments<4> a(argc, args);
    int32_t target = Builtin_TargetArg(a.v, 3);
    // A target of -1 means the caller, so it is replaced by the caller's id before the instances
    // are looked up.
    if (target == -1) target = caller->id;
    CPhysicsWorld* world = World();
    if (!world) return;
    const float x = VXGF(a.v, 0) * world->scale, y = VXGF(a.v, 1) * world->scale;
    // Degrees to radians: 90 becomes about 1.5708. The position above is scaled by the world, the
    // angle is not.
    const float angle = VXGF(a.v, 2) * kPhysicsPi / 180.0f;
    // An infinite or NaN position or angle answers 0 with no error, and no overlap test sees it.
    // The check follows the scaling, so a product that overflows is caught as well.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle)) return;
    for (CInstance* i : Physics_TargetInstances(self, other, target)) {
        if (i->Has(kInstanceSkipMask)) continue;
        // The first overlapping instance settles the answer and ends the search; the result stays
        // 0 only when no target overlaps.
        if (world->TestOverlap(caller, i, x, y, angle)) {
            Builtin_ResultReal(result, 1);
            return;
        }
    }
}

// --- Joints.

namespace {

// Steps 1 to 4 and 6 of every creator: the two instances, their bodies,
// the world. The gear's joint lookups come between in its own builtin.
bool JointBodies(RValue& result, VXObjectBase* self, VXObjectBase* other, RValue* args, const char* bodyText,
                 CPhysicsObject** a, CPhysicsObject** b)
{
    // Set first, so every failure in here, and a missing world or joint found later by the
    // creator, leaves the script with -1.
    Builtin_ResultReal(result, -1);
    for (int n = 0; n < 2; ++n) {
        // Arguments 0 and 1 name the two instances. If the first is not found, its error is raised
        // and the second is never looked up.
        CInstance* instance = Physics_FindInstance(VXGI32(args, n), self, other);
        if (!instance) {
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", VXGI32(args, n));
            Error_Raise("%s", text);
            return false;
        }
        (n == 0 ? *a : *b) = instance->physicsObject;
    }
    // The physics objects are tested for null before their bodies are read, since an instance can
    // be found and still have none.
    if (!*a || !*b || !(*a)->body || !(*b)->body) {
        // With a body missing, a missing world takes over the message, so the script hears of the
        // world first. When both bodies exist the world is not tested here, which is why each
        // creator still calls World afterwards.
        Error_Raise("%s", Physics_CurrentWorld() ? bodyText : kNoWorld);
        return false;
    }
    return true;
}

// Degrees times pi, then over 180, in single precision.
float JointRadians(float degrees) { return degrees * kPhysicsPi / 180.0f; }

}  // namespace

void F_PhysicsJointDistanceCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    // The arguments are copied before any check, because JointBodies reads the instance numbers
    // from this block. Missing ones are then undefined instead of lying past the call's own
    // arguments.
    Arguments<7> a(argc, args);
    CPhysicsObject *ia, *ib;
    if (!JointBodies(result, self, other, a.v,
                     "physics_joint_distance_create: An instance does not have an associated physics representation",
                     &ia, &ib))
        return;
    CPhysicsWorld* world = World();
    if (!world) return;
    // Arguments 2 to 5 go to the world without the scale that the force builtins apply. The value
    // the world returns replaces the preset -1.
    Builtin_ResultReal(result, world->CreateDistanceJoint(ia, ib, VXGF(a.v, 2), VXGF(a.v, 3), VXGF(a.v, 4),
                                                          VXGF(a.v, 5), VXGB(a.v, 6)));
}

void F_PhysicsJointRopeCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    Arguments<8> a(argc, args);
    CPhysicsObject *ia, *ib;
    if (!JointBodies(result, self, other, a.v,
                     "physics_rope_distance_create: An instance does not have an associated physics representation",
                     &ia, &ib))
        return;
    CPhysicsWorld* world = World();
    if (!world) return;
    // Compared with the distance joint there is one more number, argument 6, which moves the
    // closing flag to argument 7.
    Builtin_ResultReal(result, world->CreateRopeJoint(ia, ib, VXGF(a.v, 2), VXGF(a.v, 3), VXGF(a.v, 4), VXGF(a.v, 5),
                                                      VXGF(a.v, 6), VXGB(a.v, 7)));
}

void F_PhysicsJointRevoluteCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    Arguments<11> a(argc, args);
    CPhysicsObject *ia, *ib;
    if (!JointBodies(result, self, other, a.v,
                     "physics_joint_revolute_create: An instance does not have an associated physics representation",
                     &ia, &ib))
        return;
    CPhysicsWorld* world = World();
    if (!world) return;
    // Only these two arguments are converted here: limits of -45 and 90 arrive as about -0.785 and
    // 1.571. Arguments 7 and 8 pass as given.
    const float lower = JointRadians(VXGF(a.v, 4)), upper = JointRadians(VXGF(a.v, 5));
    Builtin_ResultReal(result, world->CreateRevoluteJoint(ia, ib, VXGF(a.v, 2), VXGF(a.v, 3), lower, upper,
                                                          VXGB(a.v, 6), VXGF(a.v, 7),
                                                          VXGF(a.v, 8), VXGB(a.v, 9), VXGB(a.v, 10)));
}

void F_PhysicsJointPrismaticCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    Arguments<13> a(argc, args);
    CPhysicsObject *ia, *ib;
    if (!JointBodies(result, self, other, a.v,
                     "physics_joint_prismatic_create: An instance does not have an associated physics representation",
                     &ia, &ib))
        return;
    CPhysicsWorld* world = World();
    if (!world) return;
    // No argument goes through JointRadians here, unlike the revolute limits. The flags sit at 8,
    // 11 and 12, and the other arguments from 2 on are read as floats.
    Builtin_ResultReal(result, world->CreatePrismaticJoint(ia, ib, VXGF(a.v, 2), VXGF(a.v, 3), VXGF(a.v, 4),
                                                           VXGF(a.v, 5), VXGF(a.v, 6), VXGF(a.v, 7), VXGB(a.v, 8),
                                                           VXGF(a.v, 9), VXGF(a.v, 10), VXGB(a.v, 11), VXGB(a.v, 12)));
}

void F_PhysicsJointPulleyCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    Arguments<12> a(argc, args);
    CPhysicsObject *ia, *ib;
    if (!JointBodies(result, self, other, a.v,
                     "physics_joint_pulley_create: An instance does not have an associated physics representation",
                     &ia, &ib))
        return;
    CPhysicsWorld* world = World();
    if (!world) return;
    // Arguments 2 to 10 are nine floats in the script's order, followed by one flag; swapping two
    // of them would still compile.
    Builtin_ResultReal(result, world->CreatePulleyJoint(ia, ib, VXGF(a.v, 2), VXGF(a.v, 3), VXGF(a.v, 4), VXGF(a.v, 5),
                                                        VXGF(a.v, 6), VXGF(a.v, 7), VXGF(a.v, 8), VXGF(a.v, 9),
                                                        VXGF(a.v, 10), VXGB(a.v, 11)));
}

void F_PhysicsJointWheelCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    Arguments<12> a(argc, args);
    CPhysicsObject *ia, *ib;
    if (!JointBodies(result, self, other, a.v,
                     "physics_joint_pulley_create: An instance does not have an associated physics representation",
                     &ia, &ib))
        return;
    CPhysicsWorld* world = World();
    if (!world) return;
    // Argument 6 is a flag in the midst of the floats, so the numbering does not line up with the
    // pulley's, though both take 12 arguments.
    Builtin_ResultReal(result, world->CreateWheelJoint(ia, ib, VXGF(a.v, 2), VXGF(a.v, 3), VXGF(a.v, 4), VXGF(a.v, 5),
                                                       VXGB(a.v, 6), VXGF(a.v, 7), VXGF(a.v, 8), VXGF(a.v, 9),
                                                       VXGF(a.v, 10), VXGB(a.v, 11)));
}

void F_PhysicsJointGearCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    Arguments<5> a(argc, args);
    CPhysicsObject *ia, *ib;
    if (!JointBodies(result, self, other, a.v,
                     "physics_joint_gear_create: An instance does not have an associated physics representation", &ia,
                     &ib))
        return;
    // Looked up after the bodies and before the world, so an unknown joint is reported ahead of a
    // missing world. Either way the result remains -1.
    CPhysicsJoint* j1 = PhysicsJoint_Find(VXGI32(a.v, 2));
    CPhysicsJoint* j2 = PhysicsJoint_Find(VXGI32(a.v, 3));
    if (!j1 || !j2) {
        Error_Raise("A joint does not exist");
        return;
    }
    CPhysicsWorld* world = World();
    if (!world) return;
    // The gear takes the two joints found above as well as the two bodies; argument 4 is the only
    // number passed straight through.
    Builtin_ResultReal(result, world->CreateGearJoint(ia, ib, j1, j2, VXGF(a.v, 4)));
}

void F_PhysicsJointWeldCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    Arguments<8> a(argc, args);
    CPhysicsObject *ia, *ib;
    if (!JointBodies(result, self, other, a.v,
                     "physics_joint_pulley_create: An instance does not have an associated physics representation",
                     &ia, &ib))
        return;
    CPhysicsWorld* world = World();
    if (!world) return;
    // Argument 6 is handed on as the script gave it, with no conversion from degrees at this
    // level.
    Builtin_ResultReal(result, world->CreateWeldJoint(ia, ib, VXGF(a.v, 2), VXGF(a.v, 3), VXGF(a.v, 4), VXGF(a.v, 5),
                                                      VXGF(a.v, 6), VXGB(a.v, 7)));
}

void F_PhysicsJointFrictionCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    Arguments<7> a(argc, args);
    CPhysicsObject *ia, *ib;
    if (!JointBodies(result, self, other, a.v,
                     "physics_joint_pulley_create: An instance does not have an associated physics representation",
                     &ia, &ib))
        return;
    CPhysicsWorld* world = World();
    if (!world) return;
    // Takes the same argument types as the distance joint: four floats, then a flag.
    Builtin_ResultReal(result, world->CreateFrictionJoint(ia, ib, VXGF(a.v, 2), VXGF(a.v, 3), VXGF(a.v, 4),
                                                          VXGF(a.v, 5), VXGB(a.v, 6)));
}

void F_PhysicsJointEnableMotor(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    Arguments<2> a(argc, args);
    // The joint is found by its number alone; neither the caller's body nor the current room's
    // world is consulted, here or in the two value builtins below.
    CPhysicsJoint* joint = PhysicsJoint_Find(VXGI32(a.v, 0));
    if (!joint) {
        Error_Raise("A joint does not exist");
        return;
    }
    joint->EnableMotor(VXGB(a.v, 1));
}

void F_PhysicsJointGetValue(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    // An unknown joint raises the error and still answers 0, so a script cannot tell that 0 from a
    // value that really is 0.
    Builtin_ResultReal(result, 0);
    Arguments<2> a(argc, args);
    CPhysicsJoint* joint = PhysicsJoint_Find(VXGI32(a.v, 0));
    if (!joint) {
        Error_Raise("A joint does not exist");
        return;
    }
    // Argument 1 is an integer that selects which of the joint's values is read; it is passed to
    // the joint unchecked.
    Builtin_ResultReal(result, double(joint->GetValue(VXGI32(a.v, 1))));
}

void F_PhysicsJointSetValue(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    Arguments<3> a(argc, args);
    CPhysicsJoint* joint = PhysicsJoint_Find(VXGI32(a.v, 0));
    if (!joint) {
        Error_Raise("A joint does not exist");
        return;
    }
    // The value is read as a float, so a script's 0.1 is stored only to single precision. Argument
    // 1 selects the value as it does for reading.
    joint->SetValue(VXGI32(a.v, 1), VXGF(a.v, 2));
}

void F_PhysicsJointDelete(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    // A current world is demanded before the joint is looked up; without one the error is raised
    // and the joint stays. A number that matches no joint is ignored silently, unlike in the
    // builtins above, so deleting the same joint twice raises nothing.
    if (!World()) return;
    Arguments<1> a(argc, args);
    // The joint's own world, which need not be the current room's.
    if (CPhysicsJoint* joint = PhysicsJoint_Find(VXGI32(a.v, 0))) joint->world->DeleteJoint(joint->id);
}
