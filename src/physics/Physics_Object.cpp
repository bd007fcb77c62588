// Instance bodies: building fixtures on bodies from definitions, the
// collision categories that follow the objects' Collision events, the
// physics object's setters and the destruction of bodies.
#include "physics/Physics_Object.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Names.h"
#include "instance/Object_Table.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_World.h"

namespace {

// Turns the vector by t radians: (10, 0) with t of half pi gives (0, 10). A zero vector skips the
// sine and cosine.
b2Vec2 Rotate(float u, float v, float t)
{
    if (u == 0 && v == 0) return b2Vec2(u, v);
    const float c = std::cos(t), s = std::sin(t);
    return b2Vec2(u * c - v * s, u * s + v * c);
}

const char* NameOf(const CInstance* instance)
{
    const char* name = Object_Name(instance->objectIndex);
    return name ? name : "";
}

// The pair list's pairs {a, b} (a the smaller index).
int32_t PairLow(int64_t key) { return int32_t(uint32_t(uint64_t(key))); }
// The larger index sits in the upper 32 bits and the smaller in the lower, so the pair {2, 5} is 5
// * 2^32 + 2. The unsigned casts keep an index of -1 intact in either half.
int32_t PairHigh(int64_t key) { return int32_t(uint64_t(key) >> 32); }

bool Finite(float v) { return std::isfinite(v); }

// The numbers the library would turn into an assertion or a body that is
// not a number: refused before any library call.
bool MaterialUsable(const b2FixtureDef& def)
{
    return Finite(def.density) && Finite(def.friction) && Finite(def.restitution);
}

}  // namespace

// --- Categories.

int32_t CPhysicsWorld::AssignCollisionCategories(int32_t o)
{
    // A slot ties an object to one category bit and a mask of the bits it meets. The result is a
    // slot index, or -1 when the object has no partners or no slot is free.
    const std::vector<int64_t>& pairs = ObjectLists_ColPairs();
    // 1.
    std::vector<int32_t> partners;
    // Pairs with -1 on the other side name no partner and are left out. An object paired with
    // itself becomes its own partner.
    for (const int64_t pair : pairs) {
        const int32_t a = PairLow(pair), b = PairHigh(pair);
        int32_t partner;
        if (a == o) partner = b;
        else if (b == o) partner = a;
        else continue;
        if (partner != -1) partners.push_back(partner);
    }
    // 2.
    const size_t n = partners.size();
    if (n == 0) return -1;
    // 3. A family member with as many pairs stands for its descendants.
    for (const CObject* object = Object_Data(o); object && object->parentIndex >= 0;) {
        const int32_t parent = object->parentIndex;
        const CObject* parentObject = Object_Data(parent);
        if (!parentObject) break;
        // Counts the parent's pairs by the same rule as the object's own. With 3 pairs for the
        // object, 3 for its parent and 2 for its grandparent, the walk stops at the parent, whose
        // slot is used. Relatives sharing a slot save category bits, of which there are few.
        size_t count = 0;
        for (const int64_t pair : pairs) {
            const int32_t a = PairLow(pair), b = PairHigh(pair);
            if ((a == parent && b != -1) || (b == parent && a != -1)) ++count;
        }
        if (count != n) break;
        o = parent;
        object = parentObject;
    }
    // 4.
    int32_t j = -1;
    for (int s = 0; s < kPhysicsCategorySlots; ++s)
        if (m_categories[s].object == o) {
            j = s;
            break;
        }
    // 5.
    if (j < 0) {
        // An object index of -1 marks a free slot. The bit follows from the slot's place, so slot
        // 3 gets category 8 and no two slots share a bit.
        for (int s = 0; s < kPhysicsCategorySlots; ++s)
            if (m_categories[s].object == -1) {
                j = s;
                break;
            }
        if (j < 0) {
            const char* name = Object_Name(o);
            Error_Raise("Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                        "collision overheads where possible.",
                        name ? name : "");
            return -1;
        }
        // The mask starts empty; the loop below fills it from the partners that hold a slot.
        m_categories[j] = PhysicsCategorySlot{o, 1u << j, 0};
    }
    // 6. The masks widen both ways.
    for (const int32_t partner : partners)
        for (int s = 0; s < kPhysicsCategorySlots; ++s)
            if (m_categories[s].object == partner) {
                // With categories 1 and 4, the first slot's mask gains 4 and the second's gains 1.
                // Bits are only added here, so a repeated call with the same pairs changes
                // nothing.
                m_categories[j].mask |= m_categories[s].category;
                m_categories[s].mask |= m_categories[j].category;
            }
    return j;
}

// Fixtures carry a packed copy of their slot's category and mask in their user data. When a mask
// widens, the copies on existing fixtures are out of date until this pass rewrites them.
void CPhysicsWorld::RefreshFilters()
{
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext()) {
        auto* instance = reinterpret_cast<CInstance*>(body->GetUserData().pointer);
        if (!instance || !instance->physicsObject) continue;
        const int32_t c = instance->physicsObject->category;
        // Without a slot there is nothing to look up; such fixtures keep the 0 they were given at
        // creation.
        if (c < 0) continue;
        const uintptr_t packed = Physics_PackFilter(m_categories[c].category, m_categories[c].mask);
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            // Refilter makes the library look at the fixture's contacts again, so fixtures whose
            // value has not changed are spared it.
            if (f->GetUserData().pointer == packed) continue;
            f->GetUserData().pointer = packed;
            f->Refilter();
        }
    }
}

// --- Bodies.

int32_t CPhysicsWorld::CreateBodyForInstance(CPhysicsFixture* definition, CInstance* instance, float offsetX,
                                             float offsetY, bool keepOriginOffset)
{
    // The library asserts that it is not stepping; nothing here runs
    // inside a step, which the check keeps so.
    if (m_world->IsLocked()) {
        Physics_Assert(false, L"IsLocked() == false");
        return -1;
    }
    // 1.
    if (!definition->FinaliseShape(instance)) return -1;
    // 2.
    b2FixtureDef& def = definition->def;
    if (!def.shape) {
        Error_Raise("No fixture shape data present for %s\n", NameOf(instance));
        return -1;
    }
    // Image angles are in degrees and turn the other way from the body's, hence the sign: 90
    // becomes about -1.57 radians.
    const float t = -instance->imageAngle * kPhysicsPi / 180.0f;
    // This comes before the categories are assigned, so a definition refused here uses up no slot.
    if (!MaterialUsable(def) || !Finite(instance->x) || !Finite(instance->y) || !Finite(t) || !Finite(offsetX) ||
        !Finite(offsetY)) {
        Error_Raise("Physics fixture values that are not numbers for %s", NameOf(instance));
        return -1;
    }
    // 3.
    const int32_t j = AssignCollisionCategories(instance->objectIndex);
    const uintptr_t filter = j >= 0 ? Physics_PackFilter(m_categories[j].category, m_categories[j].mask) : 0;
    // 4.
    const b2BodyType kind = def.density > 0 ? b2_dynamicBody : definition->kinematic ? b2_kinematicBody : b2_staticBody;
    b2Shape* shape = const_cast<b2Shape*>(def.shape);
    // 5. Another fixture on the body the instance has.
    if (CPhysicsObject* object = instance->physicsObject) {
        b2Body* body = object->body;
        // The definition sets the type only of a body that has lost all its fixtures; otherwise
        // the existing type stays. The definition's damping and awake flag are not applied on this
        // path.
        if (!body->GetFixtureList()) body->SetType(kind);
        const b2Vec2 d = Rotate(offsetX * scale, offsetY * scale, t);
        // The library clones the shape when the fixture is made, so the definition's own shape is
        // moved just for that call and moved back afterwards. Without the way back offsets would
        // add up: with a shift of 1 metre, the second binding would sit at 2.
        Physics_ShiftShape(shape, d);
        b2Fixture* fixture = body->CreateFixture(&def);
        fixture->GetUserData().pointer = filter;
        fixture->Refilter();
        const int32_t id = object->AddFixture(fixture);
        Physics_ShiftShape(shape, -d);
        return id;
    }
    // 6. The instance's first fixture makes its body.
    b2BodyDef bodyDef;
    bodyDef.type = kind;
    bodyDef.angle = t;
    bodyDef.linearDamping = definition->linearDamping;
    bodyDef.angularDamping = definition->angularDamping;
    bodyDef.allowSleep = true;
    bodyDef.awake = definition->awake;
    bodyDef.fixedRotation = false;
    bodyDef.bullet = false;
    bodyDef.enabled = true;
    bodyDef.gravityScale = 1;
    bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    // There are two ways to place the offset: moving the body, or leaving the body at the
    // instance's position and moving the shape. With x 100, offset -16, no rotation and scale 0.1,
    // the body lies at 11.6 metres in the first case; in the second it lies at 10 and the shape is
    // shifted by -1.6.
    const b2Vec2 p = keepOriginOffset ? Rotate(offsetX, offsetY, t) : b2Vec2(0, 0);
    bodyDef.position.Set((instance->x - p.x) * scale, (instance->y - p.y) * scale);
    // Finite inputs can still overflow in the products above, so the finished position is checked
    // before the library sees it.
    if (!Finite(bodyDef.linearDamping) || !Finite(bodyDef.angularDamping) || !bodyDef.position.IsValid()) {
        Error_Raise("Physics fixture values that are not numbers for %s", NameOf(instance));
        return -1;
    }
    b2Body* body = m_world->CreateBody(&bodyDef);
    b2Vec2 d(0, 0);
    if (!keepOriginOffset) {
        d = Rotate(offsetX * scale, offsetY * scale, t);
        Physics_ShiftShape(shape, d);
    }
    b2Fixture* fixture = body->CreateFixture(&def);
    fixture->GetUserData().pointer = filter;
    auto* object = new CPhysicsObject(this, body);
    if (keepOriginOffset) {
        object->originX = offsetX;
        object->originY = offsetY;
    }
    // Before the first step the previous position equals the starting one, so reading it early
    // does not give 0.
    object->previousX = body->GetPosition().x;
    object->previousY = body->GetPosition().y;
    object->category = j;
    // RefreshFilters below skips instances without a physics object and objects without a
    // category, so both must be in place before it runs.
    instance->physicsObject = object;
    const int32_t id = object->AddFixture(fixture);
    if (!keepOriginOffset) Physics_ShiftShape(shape, -d);
    // 9. Masks this object widened reach the fixtures built before.
    RefreshFilters();
    return id;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (m_world->IsLocked()) {
        Physics_Assert(false, L"m_world->IsLocked() == false");
        return;
    }
    // Its joints leave the joint table, and no pending contact or current
    // contact keeps naming its fixtures.
    DeleteBodyJoints(object->body);
    ForgetBody(object->body);
    // The library destroys a body's joints and fixtures along with it, so the records and contacts
    // naming them have to be dealt with while those pointers are still valid.
    m_world->DestroyBody(object->body);
    // With the body null, a second Destroy does not come here again.
    object->body = nullptr;
}

// --- The physics object.

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture)
{
    // An id is used up even when the fixture is null or belongs to another body; it is then not
    // stored, and FindFixture answers null for it. Rising ids appended at the end keep the list
    // sorted, as the search below requires.
    const int32_t id = nextFixtureId++;
    if (fixture && fixture->GetBody() == body) fixtures.emplace_back(id, fixture);
    return id;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t id) const
{
    // The binary search stops at the first id not below the wanted one, so the id itself must
    // still be compared: among 0, 2 and 5, a search for 3 lands on 5 and gives null.
    const auto at = std::lower_bound(fixtures.begin(), fixtures.end(), id,
                                     [](const std::pair<int32_t, b2Fixture*>& e, int32_t key) { return e.first < key; });
    return at != fixtures.end() && at->first == id ? at->second : nullptr;
}

void CPhysicsObject::Destroy()
{
    if (world && body) world->DestroyBody(this);
    fixtures.clear();
    fixtures.shrink_to_fit();
}

void CPhysicsObject::SetPosition(float x, float y)
{
    // Moving the body does not wake it in the library, so that is done separately.
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject::SetAngle(float degrees)
{
    body->SetTransform(body->GetPosition(), degrees * kPhysicsPi / 180.0f);
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float x, float y)
{
    const float q = x * x + y * y;
    // The library ignores velocities on static bodies, so the type has to change before the
    // velocity is set. A zero velocity leaves a static body static.
    if (q > 0 && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) {
        if (q > 0) body->SetAwake(true);
        body->SetLinearVelocity(b2Vec2(x, y));
    }
    body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float w)
{
    // Unlike a linear velocity, a spin does not turn a static body kinematic: the value is dropped
    // and only the waking remains.
    if (body->GetType() != b2_staticBody) {
        const float r = w * kPhysicsPi / 180.0f;
        if (r * r > 0) body->SetAwake(true);
        body->SetAngularVelocity(r);
    }
    body->SetAwake(true);
}

// --- Forces, materials and mass.

namespace {

// The common gate of the forces and impulses. The numbers are checked before the type, so a bad
// value is reported even for a body that would ignore the force.
bool Usable(b2Body* body, std::initializer_list<float> values)
{
    for (const float v : values)
        if (!std::isfinite(v)) {
            Physics_Assert(false, L"b2IsValid(value)");
            return false;
        }
    if (!body || body->GetType() != b2_dynamicBody) return false;
    if (!body->IsAwake()) body->SetAwake(true);
    return true;
}

}  // namespace

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy)
{
    // The point comes first in these methods but second in the library, so the pairs change places
    // here. A force acts over the next step, while an impulse changes the velocity at once: 10 on
    // a mass of 2 adds 5 metres per second.
    if (Usable(body, {px, py, fx, fy})) body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float jx, float jy)
{
    if (Usable(body, {px, py, jx, jy})) body->ApplyLinearImpulse(b2Vec2(jx, jy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy)
{
    // The direction is only rotated, the point rotated and moved. For a body at (5, 0) turned by
    // 90 degrees, the vector (1, 0) becomes (0, 1) and the point (1, 0) becomes (5, 1).
    if (Usable(body, {px, py, fx, fy}))
        body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float jx, float jy)
{
    if (Usable(body, {px, py, jx, jy}))
        body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(jx, jy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (Usable(body, {impulse})) body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (Usable(body, {torque})) body->ApplyTorque(torque, true);
}

float CPhysicsObject::GetDensity(int32_t id) const
{
    const b2Fixture* f = FindFixture(id);
    return f ? f->GetDensity() : 0;
}

float CPhysicsObject::GetFriction(int32_t id) const
{
    const b2Fixture* f = FindFixture(id);
    return f ? f->GetFriction() : 0;
}

float CPhysicsObject::GetRestitution(int32_t id) const
{
    const b2Fixture* f = FindFixture(id);
    return f ? f->GetRestitution() : 0;
}

void CPhysicsObject::SetDensity(int32_t id, float density)
{
    b2Fixture* f = FindFixture(id);
    if (!f) return;
    // The library asserts on a density that is negative or not a number.
    if (!(std::isfinite(density) && density >= 0)) {
        Physics_Assert(false, L"b2IsValid(density) && density >= 0.0f");
        return;
    }
    f->SetDensity(density);
    // The library does not update the mass when a density changes. Recomputing it from the
    // fixtures also replaces any mass given through SetMassProperties.
    body->ResetMassData();
}

void CPhysicsObject::SetFriction(int32_t id, float friction)
{
    // Contacts that already exist keep the friction mixed when they began; new ones use this
    // value.
    if (b2Fixture* f = FindFixture(id)) f->SetFriction(friction);
}

void CPhysicsObject::SetRestitution(int32_t id, float restitution)
{
    if (b2Fixture* f = FindFixture(id)) f->SetRestitution(restitution);
}

bool CPhysicsObject::RemoveFixture(int32_t id)
{
    b2Fixture* f = FindFixture(id);
    if (!f || !body) return false;
    // Checked before anything is forgotten, so a refused removal leaves the contacts and the list
    // as they were.
    if (body->GetWorld()->IsLocked()) {
        Physics_Assert(false, L"m_world->IsLocked() == false");
        return false;
    }
    if (world) world->ForgetFixture(f);
    body->DestroyFixture(f);
    // FindFixture has just found the id, so the search can not miss. The other ids stay: removing
    // 1 from 0, 1 and 2 leaves 0 and 2, and the next fixture gets 3.
    fixtures.erase(std::find_if(fixtures.begin(), fixtures.end(),
                                [id](const std::pair<int32_t, b2Fixture*>& e) { return e.first == id; }));
    return true;
}

void CPhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia)
{
    if (!body || body->GetType() != b2_dynamicBody || body->GetWorld()->IsLocked()) return;
    if (!(std::isfinite(mass) && std::isfinite(cx) && std::isfinite(cy) && std::isfinite(inertia))) {
        Physics_Assert(false, L"b2IsValid(massData)");
        return;
    }
    b2MassData data;
    data.mass = mass;
    data.center.Set(cx, cy);
    data.I = inertia;
    // The library takes the inertia about the centre of mass and asserts
    // that it stays positive; an inertia too small for the centre's
    // offset is refused.
    if (!body->IsFixedRotation() && inertia > 0) {
        const float m = mass > 0 ? mass : 1.0f;
        // The inertia is moved to the centre of mass by subtracting mass times the squared offset.
        // With mass 2 and centre (3, 0) that is 18, so an inertia of 10 is refused and 20 leaves
        // 2. A mass of 0 or less counts as 1, as in the library.
        if (inertia - m * b2Dot(data.center, data.center) <= 0) {
            Physics_Assert(false, L"m_I > 0.0f");
            return;
        }
    }
    body->SetMassData(&data);
}
