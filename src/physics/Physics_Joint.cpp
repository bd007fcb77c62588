// Joints: the joint table, the world's creators and deletion, the value
// codes and the thirteen joint builtins.
#include "physics/Physics_Joint.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Game_Builtin_Args.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "script/Builtin_Args.h"

namespace {

// By id; ids count up from 1 and are never given twice.
std::map<int32_t, CPhysicsJoint*>& Table()
{
    // A function-local static is built at the first call, so a joint can be added from other
    // start-up code without depending on initialisation order. The map holds raw pointers: erasing
    // an entry frees nothing, which is why removal pairs the erase with a delete.
    static std::map<int32_t, CPhysicsJoint*> table;
    return table;
}
// The last id handed out. It is raised before use, so the first joint gets 1, and clearing the
// table does not turn it back.
int32_t g_lastId = 0;

// The library's own bound for lengths (metres).
constexpr float kLongest = 100000.0f;

// False for NaN as well as for both infinities.
bool Finite(float v) { return std::isfinite(v); }

// True when every argument is finite. The fold stops at the first one that is not.
template <typename... T>
bool AllFinite(T... values)
{
    return (Finite(values) && ...);
}

// What every creator checks before the library sees the bodies: both
// bodies in this world, two different bodies (the library asserts it) and
// numbers it can use.
bool BodiesUsable(const CPhysicsWorld* world, const CPhysicsObject* a, const CPhysicsObject* b)
{
    // The objects themselves are read without a null test, so callers must pass two real ones. An
    // object whose body is missing is refused here, before any creator dereferences it.
    if (!a->body || !b->body || a->world != world || b->world != world) {
        Physics_Assert(false, L"bodyA and bodyB in this world");
        return false;
    }
    // The bodies are compared, not the objects, because the library's rule is about bodies.
    if (a->body == b->body) {
        Physics_Assert(false, L"def->bodyA != def->bodyB");
        return false;
    }
    return true;
}

// Takes the outcome of AllFinite, so one message stands for whichever number was bad. The creators
// call it after BodiesUsable with a short-circuit, so a call that fails both checks reports the
// bodies alone.
bool NumbersUsable(bool finite)
{
    if (!finite) Physics_Assert(false, L"b2IsValid(value)");
    return finite;
}

// Creating a joint does not wake bodies in Box2D, and two sleeping bodies are left out of the
// solver. Without this a new joint between them would have no effect until something else woke
// one.
void Wake(b2Body* a, b2Body* b)
{
    a->SetAwake(true);
    b->SetAwake(true);
}

// The library class of the joint; only called once its kind is known.
template <typename T>
T* AsJoint(b2Joint* joint)
{
    // The cast is unchecked, so the record's kind must already match T. A rope is the odd case:
    // its kind is kJointRope but its library class is b2DistanceJoint.
    return static_cast<T*>(joint);
}

float InverseStep(const CPhysicsWorld* world) { return 1.0f / float(world->updateSpeed); }

}  // namespace

// --- The table.

CPhysicsJoint* PhysicsJoint_Find(int32_t id)
{
    // Uses find rather than the index operator, which would insert a null entry for an unknown id.
    const auto at = Table().find(id);
    return at == Table().end() ? nullptr : at->second;
}

// Goes from a library joint back to its record, or null when it has none. The joint's user data
// must be zero or point to a live record, because the record's fields are read before the table
// confirms it.
CPhysicsJoint* PhysicsJoint_FindByLibraryJoint(const b2Joint* joint)
{
    if (!joint) return nullptr;
    auto* record = reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
    // The record must point back at this joint and be the one the table holds under its id;
    // otherwise the joint counts as unregistered.
    return record && record->joint == joint && PhysicsJoint_Find(record->id) == record ? record : nullptr;
}

// Links both ways: the record holds the joint, and the joint's user data holds the record.
// Frequency and damping ratio are kept here as given, because the library joint stores only the
// stiffness and damping worked out from them.
int32_t PhysicsJoint_Add(CPhysicsWorld* world, b2Joint* joint, int32_t kind, float frequency, float damping)
{
    auto* record = new CPhysicsJoint;
    record->world = world;
    record->joint = joint;
    record->id = ++g_lastId;
    record->kind = kind;
    record->frequency = frequency;
    record->dampingRatio = damping;
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
    Table()[record->id] = record;
    return record->id;
}

// Frees the record and leaves the library joint alone, whose user data then points at freed
// memory. The joint therefore has to be destroyed straight afterwards, as DeleteJoint does.
void PhysicsJoint_Remove(CPhysicsJoint* record)
{
    Table().erase(record->id);
    delete record;
}

void PhysicsJoint_DeleteWorld(CPhysicsWorld* world)
{
    // The ids are copied first because DeleteJoint erases table entries, which would break the
    // loop over the map. One deletion can take others with it: with revolutes 1 and 2 geared by 3,
    // deleting 1 also deletes 3, and the later call for 3 finds no record and returns false.
    std::vector<int32_t> ids;
    for (const auto& [id, record] : Table())
        if (record->world == world) ids.push_back(id);
    for (const int32_t id : ids) world->DeleteJoint(id);
}

void PhysicsJoint_DeleteAll()
{
    // Frees the records without touching the library joints, so no world is called here. The table
    // is cleared right after, since its pointers no longer lead anywhere.
    for (auto& [id, record] : Table()) delete record;
    Table().clear();
}

// 0 until the first joint is made. The joint with this id may since have been deleted.
int32_t PhysicsJoint_LastId() { return g_lastId; }

// --- The world's joints.

int32_t CPhysicsWorld::CreateJoint(const b2JointDef& def, int32_t kind, float frequency, float damping)
{
    // Box2D locks the world during a step, so a creator called from a contact callback ends here
    // with -1 and no record.
    if (m_world->IsLocked()) {
        Physics_Assert(false, L"IsLocked() == false");
        return -1;
    }
    // The library copies what it needs from the definition, so the creators can pass one that
    // lives on their stack.
    b2Joint* joint = m_world->CreateJoint(&def);
    if (!joint) return -1;
    return PhysicsJoint_Add(this, joint, kind, frequency, damping);
}

bool CPhysicsWorld::DeleteJoint(int32_t id)
{
    // An unknown id and a joint of another world are treated alike: false, with no message.
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    if (!record || record->world != this) return false;
    if (m_world->IsLocked()) {
        Physics_Assert(false, L"IsLocked() == false");
        return false;
    }
    // The library destroys a gear joint before either joint it gears.
    if (record->kind == kJointRevolute || record->kind == kJointPrismatic) {
        // A gear joint keeps pointers to the two joints it gears, so it must not outlive either.
        // These two kinds are the ones CreateGearJoint accepts. The ids are gathered before
        // anything is deleted, because deleting while walking would free the list node being read.
        // The recursion is one level deep, as a gear is neither of these kinds.
        std::vector<int32_t> gears;
        for (b2Joint* j = m_world->GetJointList(); j; j = j->GetNext()) {
            if (j->GetType() != e_gearJoint) continue;
            auto* gear = static_cast<b2GearJoint*>(j);
            if (gear->GetJoint1() == record->joint || gear->GetJoint2() == record->joint)
                if (const CPhysicsJoint* g = PhysicsJoint_FindByLibraryJoint(j)) gears.push_back(g->id);
        }
        for (const int32_t g : gears) DeleteJoint(g);
    }
    // The pointer is copied out before the record is freed. The record goes first, so the table
    // does not name a joint that is already destroyed.
    b2Joint* joint = record->joint;
    PhysicsJoint_Remove(record);
    m_world->DestroyJoint(joint);
    return true;
}

void CPhysicsWorld::DeleteBodyJoints(b2Body* body)
{
    // Each deletion may take gear joints with it, so the list is read
    // afresh every time.
    while (b2JointEdge* edge = body->GetJointList()) {
        // Each pass has to remove the edge at the head of the list for the loop to end, so the
        // world must not be locked when this is called.
        b2Joint* joint = edge->joint;
        if (CPhysicsJoint* record = PhysicsJoint_FindByLibraryJoint(joint); record && record->world == this) {
            DeleteJoint(record->id);
        } else {
            // A joint without a record in this world has no id to delete by, so it is destroyed
            // directly.
            m_world->DestroyJoint(joint);
        }
    }
}

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx,
                                           float by, bool collide)
{
    if (!BodiesUsable(this, a, b) || !NumbersUsable(AllFinite(ax, ay, bx, by))) return -1;
    Wake(a->body, b->body);
    b2DistanceJointDef def;
    // Initialize takes world anchors and sets the length, with its minimum and maximum, to their
    // present distance. With a scale of 0.1, anchors at (0, 0) and (100, 0) are held 10 metres
    // apart.
    def.Initialize(a->body, b->body, b2Vec2(ax * scale, ay * scale), b2Vec2(bx * scale, by * scale));
    // Zero stiffness makes the joint a rigid rod. Giving it a frequency later through SetValue
    // turns it into a spring.
    def.stiffness = 0;
    def.damping = 0;
    def.collideConnected = collide;
    return CreateJoint(def, kJointDistance);
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       float maxLength, bool collide)
{
    if (!BodiesUsable(this, a, b) || !NumbersUsable(AllFinite(ax, ay, bx, by, maxLength))) return -1;
    Wake(a->body, b->body);
    // A distance joint held only at its longest.
    b2DistanceJointDef def;
    // The bodies and anchors are filled in by hand because Initialize would fix the length at the
    // present distance.
    def.bodyA = a->body;
    def.bodyB = b->body;
    def.localAnchorA = a->body->GetLocalPoint(b2Vec2(ax * scale, ay * scale));
    def.localAnchorB = b->body->GetLocalPoint(b2Vec2(bx * scale, by * scale));
    // With a maxLength of 50 and a scale of 0.1 the bodies move freely up to 5 metres apart and
    // are stopped there. The rest length has no pull, as the stiffness is zero.
    def.minLength = 0;
    def.maxLength = maxLength * scale;
    def.length = def.maxLength;
    def.stiffness = 0;
    def.damping = 0;
    def.collideConnected = collide;
    return CreateJoint(def, kJointRope);
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool limit, float maxTorque, float speed, bool motor,
                                           bool collide)
{
    if (!BodiesUsable(this, a, b) || !NumbersUsable(AllFinite(x, y, lower, upper, maxTorque, speed))) return -1;
    Wake(a->body, b->body);
    b2RevoluteJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    // The limits go to the library unconverted, so they must be in radians here, whereas value
    // codes 19 and 20 work in degrees.
    def.lowerAngle = lower;
    def.upperAngle = upper;
    def.enableLimit = limit;
    def.maxMotorTorque = maxTorque;
    def.motorSpeed = speed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return CreateJoint(def, kJointRevolute);
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool limit, float maxForce,
                                            float speed, bool motor, bool collide)
{
    if (!BodiesUsable(this, a, b) || !NumbersUsable(AllFinite(x, y, axisX, axisY, lower, upper, maxForce, speed)))
        return -1;
    // The library asserts this order when it builds the joint. Testing before Wake leaves the
    // bodies undisturbed when the call is refused.
    if (lower > upper) {
        Physics_Assert(false, L"lower <= upper");
        return -1;
    }
    Wake(a->body, b->body);
    b2PrismaticJointDef def;
    // The axis is a direction in world space, so it is not scaled. The library stores it in the
    // first body's frame and normalises it.
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
    def.enableLimit = limit;
    // The translations are lengths and take the scale; the motor's force and speed are passed as
    // given.
    def.lowerTranslation = lower * scale;
    def.upperTranslation = upper * scale;
    def.enableMotor = motor;
    def.maxMotorForce = maxForce;
    def.motorSpeed = speed;
    def.collideConnected = collide;
    return CreateJoint(def, kJointPrismatic);
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAx, float groundAy,
                                         float groundBx, float groundBy, float localAx, float localAy, float localBx,
                                         float localBy, float ratio, bool collide)
{
    if (!BodiesUsable(this, a, b) ||
        !NumbersUsable(AllFinite(groundAx, groundAy, groundBx, groundBy, localAx, localAy, localBx, localBy, ratio)))
        return -1;
    // A ratio of 0 would leave the library a pulley it cannot hold; any
    // other ratio, also one not above the library's epsilon, is its own.
    if (ratio == 0) {
        Physics_Assert(false, L"def->ratio != 0.0f");
        return -1;
    }
    Wake(a->body, b->body);
    // The local anchors are turned into world points because the rope lengths below are measured
    // from the ground anchors, which are in world space.
    const b2Vec2 anchorA = a->body->GetWorldPoint(b2Vec2(localAx, localAy));
    const b2Vec2 anchorB = b->body->GetWorldPoint(b2Vec2(localBx, localBy));
    b2PulleyJointDef def;
    def.bodyA = a->body;
    def.bodyB = b->body;
    def.groundAnchorA = b2Vec2(groundAx * scale, groundAy * scale);
    def.groundAnchorB = b2Vec2(groundBx * scale, groundBy * scale);
    def.localAnchorA = a->body->GetLocalPoint(anchorA);
    def.localAnchorB = b->body->GetLocalPoint(anchorB);
    // The library keeps lengthA + ratio * lengthB constant from these starting values. With
    // lengths 4 and 6 and a ratio of 2 the sum is 16, so when side A grows to 6, side B shrinks to
    // 5.
    def.lengthA = (anchorA - def.groundAnchorA).Length();
    def.lengthB = (anchorB - def.groundAnchorB).Length();
    def.ratio = ratio;
    // The message does not stop the call: a ratio of -1 raises it and the joint is still created.
    if (!(ratio > b2_epsilon)) Physics_Assert(false, L"ratio > b2_epsilon");
    def.collideConnected = collide;
    return CreateJoint(def, kJointPulley);
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool motor, float maxTorque, float speed, float frequency,
                                        float damping, bool collide)
{
    if (!BodiesUsable(this, a, b) ||
        !NumbersUsable(AllFinite(x, y, axisX, axisY, maxTorque, speed, frequency, damping)))
        return -1;
    Wake(a->body, b->body);
    b2WheelJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
    def.enableMotor = motor;
    def.maxMotorTorque = maxTorque;
    def.motorSpeed = speed;
    // Turns a frequency in hertz and a damping ratio into stiffness and damping for the masses of
    // these two bodies. Two bodies of mass 2 act as a reduced mass of 1, so 1 Hz at ratio 0.5
    // gives a stiffness of about 39.5 and a damping of about 6.28. A frequency of 0 gives no
    // spring.
    b2LinearStiffness(def.stiffness, def.damping, frequency, damping, a->body, b->body);
    def.collideConnected = collide;
    return CreateJoint(def, kJointWheel, frequency, damping);
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1,
                                       CPhysicsJoint* joint2, float ratio)
{
    // The library can gear revolute and prismatic joints alone. Other kinds give -1 without a
    // message. Both records are read at once, so neither may be null.
    auto gearable = [](const CPhysicsJoint* j) { return j->kind == kJointRevolute || j->kind == kJointPrismatic; };
    if (!gearable(joint1) || !gearable(joint2)) return -1;
    // The geared joints must live here too: a gear across worlds would
    // tie bodies the step never sees together.
    if (joint1->world != this || joint2->world != this || joint1 == joint2) {
        Physics_Assert(false, L"joint1 and joint2 in this world");
        return -1;
    }
    if (!BodiesUsable(this, a, b) || !NumbersUsable(AllFinite(ratio))) return -1;
    Wake(a->body, b->body);
    b2GearJointDef def;
    def.bodyA = a->body;
    def.bodyB = b->body;
    // The gear keeps these two pointers for its whole life, which is why DeleteJoint removes gears
    // before the joints they use.
    def.joint1 = joint1->joint;
    def.joint2 = joint2->joint;
    def.ratio = ratio;
    def.collideConnected = false;
    return CreateJoint(def, kJointGear);
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                                       float frequency, float damping, bool collide)
{
    if (!BodiesUsable(this, a, b) || !NumbersUsable(AllFinite(x, y, referenceDegrees, frequency, damping))) return -1;
    Wake(a->body, b->body);
    b2WeldJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    // Replaces the angle difference that Initialize took from the bodies' present pose, so the
    // weld holds the angle asked for. Degrees become radians with the sign turned: 90 gives about
    // -1.571.
    def.referenceAngle = -(referenceDegrees * kPhysicsPi / 180.0f);
    // The angular form uses the bodies' rotational inertia where the wheel joint uses their mass.
    // A frequency of 0 leaves the weld rigid.
    b2AngularStiffness(def.stiffness, def.damping, frequency, damping, a->body, b->body);
    def.collideConnected = collide;
    return CreateJoint(def, kJointWeld, frequency, damping);
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide)
{
    if (!BodiesUsable(this, a, b) || !NumbersUsable(AllFinite(x, y, maxForce, maxTorque))) return -1;
    Wake(a->body, b->body);
    b2FrictionJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    // Both maxima are caps on how hard the joint resists sliding and turning. They are not lengths
    // and are passed unscaled.
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return CreateJoint(def, kJointFriction);
}

// --- The record.

void CPhysicsJoint::ApplySpring()
{
    // Works the library's stiffness and damping out again from the record's frequency and damping
    // ratio, so it must run after either changes. It uses the bodies' masses at the time of the
    // call. Kinds without a spring are left as they are, a rope included, although the library
    // sees it as a distance joint.
    b2Body* a = joint->GetBodyA();
    b2Body* b = joint->GetBodyB();
    float stiffness = 0, damping = 0;
    switch (kind) {
    case kJointDistance: {
        auto* d = static_cast<b2DistanceJoint*>(joint);
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        d->SetStiffness(stiffness);
        d->SetDamping(damping);
        // A spring pulls towards the length from anywhere; without one the
        // length is held exactly.
        const float length = d->GetLength();
        // The order matters because the library keeps the minimum at or below the maximum. Going
        // from a rigid length of 10 to 4, the old minimum of 10 would hold the maximum at 10, so
        // the minimum drops first, then the maximum is set, and the minimum is raised last.
        d->SetMinLength(0);
        d->SetMaxLength(stiffness > 0 ? kLongest : length);
        // Minimum and maximum now both equal the length, which makes the joint a rigid rod again.
        if (stiffness <= 0) d->SetMinLength(length);
        break;
    }
    case kJointWheel:
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
        break;
    case kJointWeld:
        b2AngularStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
        break;
    default:
        break;
    }
}

void CPhysicsJoint::EnableMotor(bool on)
{
    // Leaving before Wake keeps the bodies of a joint without a motor asleep.
    if (kind != kJointRevolute && kind != kJointPrismatic && kind != kJointWheel) return;
    Wake(joint->GetBodyA(), joint->GetBodyB());
    if (kind == kJointRevolute) static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
    else if (kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
    else static_cast<b2WheelJoint*>(joint)->EnableMotor(on);
}

float CPhysicsJoint::GetValue(int32_t code) const
{
    // Library lengths are in metres, so dividing by the scale gives the caller's units: at 0.1, an
    // anchor at 10 metres reads as 100. Codes 0 to 6 work for every kind. The others return 0 when
    // the kind does not have the value, which cannot be told from a real 0.
    const float scale = world->scale;
    switch (code) {
    case 0: return joint->GetAnchorA().x / scale;
    case 1: return joint->GetAnchorA().y / scale;
    case 2: return joint->GetAnchorB().x / scale;
    case 3: return joint->GetAnchorB().y / scale;
    case 4: return joint->GetReactionForce(InverseStep(world)).x;
    case 5: return joint->GetReactionForce(InverseStep(world)).y;
    case 6: return joint->GetReactionTorque(InverseStep(world));
    case 7:
        if (kind == kJointRevolute) return AsJoint<b2RevoluteJoint>(joint)->GetMotorSpeed();
        if (kind == kJointPrismatic) return AsJoint<b2PrismaticJoint>(joint)->GetMotorSpeed();
        if (kind == kJointWheel) return AsJoint<b2WheelJoint>(joint)->GetMotorSpeed();
        return 0;
    case 8:
        if (kind == kJointRevolute) return AsJoint<b2RevoluteJoint>(joint)->GetJointAngle();
        if (kind == kJointWeld) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
        return 0;
    case 9:
        if (kind == kJointRevolute) return AsJoint<b2RevoluteJoint>(joint)->GetMotorTorque(InverseStep(world));
        if (kind == kJointWheel) return AsJoint<b2WheelJoint>(joint)->GetMotorTorque(InverseStep(world));
        return 0;
    case 10:
        if (kind == kJointRevolute) return AsJoint<b2RevoluteJoint>(joint)->GetMaxMotorTorque();
        if (kind == kJointWheel) return AsJoint<b2WheelJoint>(joint)->GetMaxMotorTorque();
        return 0;
    case 11:
        if (kind == kJointPrismatic) return AsJoint<b2PrismaticJoint>(joint)->GetJointTranslation() / scale;
        if (kind == kJointWheel) return AsJoint<b2WheelJoint>(joint)->GetJointTranslation() / scale;
        return 0;
    case 12:
        if (kind == kJointPrismatic) return AsJoint<b2PrismaticJoint>(joint)->GetJointSpeed();
        if (kind == kJointWheel) return AsJoint<b2WheelJoint>(joint)->GetJointAngularSpeed();
        return 0;
    case 13: return kind == kJointPrismatic ? AsJoint<b2PrismaticJoint>(joint)->GetMotorForce(InverseStep(world)) : 0;
    case 14: return kind == kJointPrismatic ? AsJoint<b2PrismaticJoint>(joint)->GetMaxMotorForce() : 0;
    // For a distance joint this is the rest length, not the present distance between the anchors.
    case 15:
        if (kind == kJointDistance) return AsJoint<b2DistanceJoint>(joint)->GetLength() / scale;
        // The length side A had when the pulley was made; it does not follow the bodies as they
        // move.
        if (kind == kJointPulley) return AsJoint<b2PulleyJoint>(joint)->GetLengthA() / scale;
        return 0;
    case 16: return kind == kJointPulley ? AsJoint<b2PulleyJoint>(joint)->GetLengthB() / scale : 0;
    // Codes 17 and 18 are answered from the record, since the library joint no longer knows the
    // frequency or ratio it was given.
    case 17: return kind == kJointDistance || kind == kJointWheel || kind == kJointWeld ? dampingRatio : 0;
    case 18: return kind == kJointDistance || kind == kJointWheel || kind == kJointWeld ? frequency : 0;
    // The library holds the limits in radians; pi / 2 reads as 90.
    case 19: return kind == kJointRevolute ? AsJoint<b2RevoluteJoint>(joint)->GetLowerLimit() * 180.0f / kPhysicsPi : 0;
    case 20: return kind == kJointRevolute ? AsJoint<b2RevoluteJoint>(joint)->GetUpperLimit() * 180.0f / kPhysicsPi : 0;
    case 21: return kind == kJointRevolute && AsJoint<b2RevoluteJoint>(joint)->IsLimitEnabled() ? 1 : 0;
    // The kind check separates a rope from an ordinary distance joint, as both share the library
    // class cast to here.
    case 22: return kind == kJointRope ? AsJoint<b2DistanceJoint>(joint)->GetMaxLength() / scale : 0;
    case 23: return kind == kJointFriction ? AsJoint<b2FrictionJoint>(joint)->GetMaxTorque() : 0;
    case 24: return kind == kJointFriction ? AsJoint<b2FrictionJoint>(joint)->GetMaxForce() : 0;
    default: return 0;
    }
}

void CPhysicsJoint::SetValue(int32_t code, float value)
{
    // The library asserts on numbers that are not, and on negative maxima
    // of a friction joint.
    if (!Finite(value)) {
        Physics_Assert(false, L"b2IsValid(value)");
        return;
    }
    // Fewer codes can be set than read: anchors, reactions and measured angles or speeds have no
    // case here and fall through to the default, which changes nothing. A code that does not suit
    // the joint's kind is ignored too.
    switch (code) {
    case 7:
        if (kind != kJointRevolute && kind != kJointPrismatic && kind != kJointWheel) return;
        // A sleeping pair would not respond to the new speed, so both bodies are woken first.
        Wake(joint->GetBodyA(), joint->GetBodyB());
        if (kind == kJointRevolute) AsJoint<b2RevoluteJoint>(joint)->SetMotorSpeed(value);
        else if (kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
        else static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(value);
        return;
    case 10:
        if (kind == kJointRevolute) AsJoint<b2RevoluteJoint>(joint)->SetMaxMotorTorque(value);
        else if (kind == kJointWheel) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(value);
        return;
    case 14:
        if (kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
        return;
    case 15:
        if (kind != kJointDistance) return;
        static_cast<b2DistanceJoint*>(joint)->SetLength(value);
        // The minimum and maximum still carry the old length at this point, and ApplySpring brings
        // them into line with the new one.
        ApplySpring();
        return;
    case 17:
    case 18:
        // The value goes into the record first because ApplySpring reads both numbers from there.
        // Setting the frequency of a distance joint to 0 makes it rigid again at its current
        // length.
        if (kind != kJointDistance && kind != kJointWheel && kind != kJointWeld) return;
        (code == 17 ? dampingRatio : frequency) = value;
        ApplySpring();
        return;
    case 19:
    case 20: {
        if (kind != kJointRevolute) return;
        // The library sets both limits together, so the one not being changed is read back and
        // passed along.
        float lower = AsJoint<b2RevoluteJoint>(joint)->GetLowerLimit(), upper = AsJoint<b2RevoluteJoint>(joint)->GetUpperLimit();
        (code == 19 ? lower : upper) = value * kPhysicsPi / 180.0f;
        // Each code is checked against the other limit as it stands, so the order of two calls
        // matters. To move 0..45 degrees to 60..90, set the upper limit first: a lower limit of 60
        // is refused while the upper is still 45. A refused call leaves the old limits.
        if (lower > upper) {
            Physics_Assert(false, L"lower <= upper");
            return;
        }
        AsJoint<b2RevoluteJoint>(joint)->SetLimits(lower, upper);
        return;
    }
    case 21:
        // The number serves as a switch with its threshold at 0.5, matching the 1 or 0 that
        // GetValue returns for this code.
        if (kind == kJointRevolute) AsJoint<b2RevoluteJoint>(joint)->EnableLimit(value > 0.5f);
        return;
    case 22:
        if (kind == kJointRope) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(value);
        return;
    case 23:
    case 24:
        if (kind != kJointFriction) return;
        // Zero is accepted and takes away that part of the resistance. A negative value leaves the
        // old maximum in place.
        if (value < 0) {
            Physics_Assert(false, L"b2IsValid(value) && value >= 0.0f");
            return;
        }
        if (code == 23) AsJoint<b2FrictionJoint>(joint)->SetMaxTorque(value);
        else AsJoint<b2FrictionJoint>(joint)->SetMaxForce(value);
        return;
    default:
        return;
    }
}
