// The physics hooks of instances and rooms: worlds made for rooms and
// bodies for instances of objects with physics, and the phy_* variables'
// access to bodies.
#include "physics/Physics_Main.h"

#include <cmath>

#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Instance_Physics.h"
#include "instance/Object_Names.h"
#include "instance/Object_Table.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

// The result goes straight into "%s" messages, so an index without a name gives an empty text
// instead of a null pointer.
const char* NameOf(const CInstance* instance)
{
    const char* name = Object_Name(instance->objectIndex);
    return name ? name : "";
}

// The room gets a copy of the source's world when there is one, otherwise a new world from the
// source's settings. A room that already has a world keeps it, so a second call changes nothing.
// With physics off or an unusable scale the room stays without a world, and CreateBody and Update
// then do nothing for it.
void CopyWorld(CRoom* room, const CRoom* source)
{
    if (room->physicsWorld) return;
    if (source->physicsWorld) {
        room->physicsWorld = new CPhysicsWorld(*source->physicsWorld);
        return;
    }
    if (!source->physics) return;
    const float scale = source->pixelsToMetres;
    // CreateBody multiplies pixel lengths by the world's scale and Read divides 1 by it, so 0
    // would turn every position read into infinity or not a number.
    if (!(std::isfinite(scale) && scale > 0)) {
        MainConsole.Output("Room %s: pixels to metres must be above 0; the room has no physics world\n",
                           source->name.c_str());
        return;
    }
    // The frame rate as the update computes it, the header's game speed
    // standing for the frame timer's.
    const int32_t rate = Data_IsVersion2() ? int32_t(g_GameFile.header.gameSpeed) : source->speed;
    room->physicsWorld = new CPhysicsWorld(scale, rate);
    room->physicsWorld->SetGravity(float(source->gravityX), float(source->gravityY));
}

// The cleared pointer lets CopyWorld give the room a world again, as it returns early on any other
// value. A room without a world passes through unharmed, because deleting null does nothing.
void DestroyWorld(CRoom* room)
{
    delete room->physicsWorld;
    room->physicsWorld = nullptr;
}

// The instance must have a physics object; this is not checked. Its reference is cleared first, so
// nothing reaches the object through the instance while the body goes. Destroy has to come before
// the delete: deleting alone would leave the library body in the world, its user data still naming
// the instance.
void DestroyBody(CInstance* instance)
{
    CPhysicsObject* object = instance->physicsObject;
    instance->physicsObject = nullptr;
    object->Destroy();
    delete object;
}

// The body of a new instance of an object with physics, from the object's
// physics properties, keeping the origin offset.
void CreateBody(CInstance* instance, CRoom* room)
{
    const CObject* object = instance->object;
    CPhysicsWorld* world = room->physicsWorld;
    // None of these cases is reported: the instance simply goes on without a body.
    if (!object || !object->usesPhysics || !world || !Sprite_Exists(instance->spriteIndex)) return;
    const int32_t count = object->physicsVertexCount;
    const PhysicsVertex* v = object->physicsVertices;
    if (count <= 0 || !v) {
        DebugConsole.Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    CPhysicsFixture* definition = PhysicsFixture_Create();
    // The temporary definition leaves the fixture table however this ends,
    // a raised error among the ways.
    struct Release {
        CPhysicsFixture* fixture;
        ~Release() { PhysicsFixture_Release(fixture); }
    } release{definition};
    const float scale = world->scale;
    const float xs = instance->imageXScale, ys = instance->imageYScale;
    float offsetX = 0, offsetY = 0;
    bool usable = true;
    // In shape 0 the first vertex is the circle's centre and the x of the second its radius, both
    // in pixels. A radius of 16 at scale 0.1 and image scale 2 gives 3.2 metres.
    if (object->physicsShape == 0) {
        if (count < 2) {
            Error_Raise("Corrupt shape data for %s\n", NameOf(instance));
            usable = false;
        } else {
            // A circle shape has one radius and can not follow a stretch into an ellipse. The
            // tolerance lets rounding differences between the two scales pass.
            if (std::fabs(xs - ys) >= 0.0001f) {
                Error_Raise("Image scale for physics object using circle collision should not vary across axes: %s\n",
                            NameOf(instance));
                usable = false;
            } else {
                // A mirrored instance keeps a circle of the same size.
                definition->SetCircleShape(v[1].x * scale * std::fabs(xs));
                // The offset stays in pixels and unrotated, since CreateBodyForInstance rotates
                // and scales it. A centre at x 8 with image scale 2 gives -16, and as the offset
                // is subtracted from the instance's position, an unrotated body lands 16 pixels to
                // its right.
                offsetX = -v[0].x * xs;
                offsetY = -v[0].y * xs;
            }
        }
    } else if (object->physicsShape == 1 || object->physicsShape == 2) {
        if (count > kPhysicsPolygonMaxPoints) {
            Error_Raise("Too many vertices in polygon shape for %s", NameOf(instance));
            usable = false;
        } else {
            definition->SetPolygonShape();
            // Mirroring on one axis turns the winding of the points round, and walking the list
            // backwards restores it: of 4 points, k = 0 takes v[3]. Mirroring on both axes is a
            // half turn, which keeps the winding, so the product is positive and the order stays.
            const bool reverse = xs * ys < 0;
            for (int32_t k = 0; k < count; ++k) {
                const PhysicsVertex& p = v[reverse ? count - 1 - k : k];
                // Straight into the list: the object's points are taken as
                // they are, the bind checks that the library can use them.
                definition->AddPointUnchecked(p.x * scale * xs, p.y * scale * ys);
            }
        }
    }
    if (usable) {
        definition->def.density = object->physicsDensity;
        definition->def.restitution = object->physicsRestitution;
        definition->def.friction = object->physicsFriction;
        definition->def.isSensor = object->physicsSensor;
        definition->def.filter.groupIndex = int16(object->physicsGroup);
        definition->linearDamping = object->physicsLinearDamping;
        definition->angularDamping = object->physicsAngularDamping;
        definition->awake = object->physicsAwake;
        definition->kinematic = object->physicsKinematic;
        // The returned fixture id is not needed: the call itself stores the new physics object in
        // the instance. The library clones the shape into the fixture, so the definition can be
        // released right after.
        world->CreateBodyForInstance(definition, instance, offsetX, offsetY, true);
    }
}

void Update(CRoom* room, int32_t frameRate, bool anyPath)
{
    if (room->physicsWorld) room->physicsWorld->Update(frameRate, anyPath, room);
}

bool Read(CInstance* instance, int which, RValue* out)
{
    const CPhysicsObject* object = instance->physicsObject;
    const b2Body* body = object->body;
    const CPhysicsWorld* current = Physics_CurrentWorld();
    const float k = current ? 1.0f / current->scale : 1.0f;
    const float divisor = float(Physics_FrameRate(Room_Current()));
    float value = 0;
    switch (which) {
    // The sign is the body's, opposite to the image angle: a body created at image angle 90 reads
    // -90 here.
    case kPhyRotation: value = body->GetAngle() * 180.0f / kPhysicsPi; break;
    case kPhyPositionX: value = body->GetPosition().x * k; break;
    case kPhyPositionY: value = body->GetPosition().y * k; break;
    case kPhyAngularVelocity: value = body->GetAngularVelocity() * 180.0f / kPhysicsPi; break;
    case kPhyLinearVelocityX: value = body->GetLinearVelocity().x * k; break;
    case kPhyLinearVelocityY: value = body->GetLinearVelocity().y * k; break;
    case kPhySpeedX: value = body->GetLinearVelocity().x * k / divisor; break;
    case kPhySpeedY: value = body->GetLinearVelocity().y * k / divisor; break;
    case kPhyAngularDamping: value = body->GetAngularDamping(); break;
    case kPhyLinearDamping: value = body->GetLinearDamping(); break;
    case kPhyBullet: value = body->IsBullet() ? 1 : 0; break;
    case kPhyFixedRotation: value = body->IsFixedRotation() ? 1 : 0; break;
    case kPhyActive: value = body->IsEnabled() ? 1 : 0; break;
    case kPhyMass: value = body->GetMass(); break;
    case kPhyInertia: value = body->GetInertia(); break;
    case kPhyComX: value = body->GetWorldCenter().x * k; break;
    case kPhyComY: value = body->GetWorldCenter().y * k; break;
    case kPhySpeed: {
        const float x = body->GetLinearVelocity().x * k / divisor, y = body->GetLinearVelocity().y * k / divisor;
        value = std::sqrt(x * x + y * y);
        break;
    }
    // A static body reads 0 for both this code and the kinematic one.
    case kPhyDynamic: value = body->GetType() == b2_dynamicBody ? 1 : 0; break;
    case kPhyKinematic: value = body->GetType() == b2_kinematicBody ? 1 : 0; break;
    case kPhySleeping: value = body->IsAwake() ? 0 : 1; break;
    // The previous position is kept in metres, so it needs the same conversion as the current one.
    case kPhyXPrevious: value = object->previousX * k; break;
    case kPhyYPrevious: value = object->previousY * k; break;
    default: return false;
    }
    out->AssignReal(value);
    return true;
}

// Undoes the conversions of Read. Codes that only Read knows, such as mass or the centre of mass,
// fall to the default and are ignored.
void Write(CInstance* instance, int which, double number)
{
    CPhysicsObject* object = instance->physicsObject;
    b2Body* body = object->body;
    const float v = float(number);
    // The library asserts on positions and velocities that are not numbers.
    if (!std::isfinite(v)) {
        Error_Raise("A physics property of \"%s\" can not be set to a value that is not a number", NameOf(instance));
        return;
    }
    const CPhysicsWorld* world = Physics_CurrentWorld();
    const float scale = world ? world->scale : 1.0f;
    const float rate = float(Physics_FrameRate(Room_Current()));
    switch (which) {
    // Rotation and angular velocity go on in degrees, because the setters convert to radians
    // themselves.
    case kPhyRotation: object->SetAngle(v); break;
    // The library sets both coordinates at once, so the one not written is taken from the body,
    // already in metres.
    case kPhyPositionX: object->SetPosition(v * scale, body->GetPosition().y); break;
    case kPhyPositionY: object->SetPosition(body->GetPosition().x, v * scale); break;
    case kPhyAngularVelocity: object->SetAngularVelocity(v); break;
    case kPhyLinearVelocityX: object->SetLinearVelocity(v * scale, body->GetLinearVelocity().y); break;
    case kPhyLinearVelocityY: object->SetLinearVelocity(body->GetLinearVelocity().x, v * scale); break;
    // Pixels per frame become metres per second: 0.5 at scale 0.1 and 60 frames gives 3.
    case kPhySpeedX: object->SetLinearVelocity(v * scale * rate, body->GetLinearVelocity().y); break;
    case kPhySpeedY: object->SetLinearVelocity(body->GetLinearVelocity().x, v * scale * rate); break;
    // The damping goes directly to the body and, unlike the setters of the physics object, does
    // not wake it.
    case kPhyAngularDamping: body->SetAngularDamping(v); break;
    case kPhyLinearDamping: body->SetLinearDamping(v); break;
    // Flags count as set above 0.5, so 1 is true and 0.5 itself is false.
    case kPhyBullet: body->SetBullet(number > 0.5); break;
    case kPhyFixedRotation: body->SetFixedRotation(number > 0.5); break;
    case kPhyActive: body->SetEnabled(number > 0.5); break;
    default: break;
    }
}

int32_t ContactPoints(CInstance* instance)
{
    const CPhysicsWorld* world = Physics_CurrentWorld();
    return world ? world->GetContactPointCount(instance) : 0;
}

// Without a current world the outputs are left unwritten, so the caller must look at the result
// before using them.
bool ContactAt(CInstance* instance, bool normal, int32_t index, float* x, float* y)
{
    const CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return false;
    return normal ? world->GetContactNormal(instance, index, x, y) : world->GetContactPoint(instance, index, x, y);
}

}  // namespace

// The functions above are local to this file, so rooms and instances reach them only through these
// pointers.
void Physics_InstallHooks()
{
    InstancePhysicsHooks& hooks = Instance_PhysicsHooks();
    hooks.copyWorld = CopyWorld;
    hooks.destroyWorld = DestroyWorld;
    hooks.createBody = CreateBody;
    hooks.destroyBody = DestroyBody;
    hooks.update = Update;
    hooks.read = Read;
    hooks.write = Write;
    hooks.contactPoints = ContactPoints;
    hooks.contactAt = ContactAt;
}

void Physics_Shutdown()
{
    PhysicsFixture_DeleteAll();
    PhysicsJoint_DeleteAll();
}

CInstance* Physics_FindInstance(int32_t id, VXObjectBase* self, VXObjectBase* other)
{
    if (id == -1) return Instance_Cast(self);
    if (id == -2) return Instance_Cast(other);
    if (id >= kFirstInstanceId) return CInstance_Find(id);
    // A negative id other than -1 and -2, an unknown object and an object without instances all
    // end in null, which callers have to expect.
    const CObject* object = Object_Data(id);
    if (!object || id < 0) return nullptr;
    return object->instancesWithDescendants.first ? object->instancesWithDescendants.first->item : nullptr;
}
