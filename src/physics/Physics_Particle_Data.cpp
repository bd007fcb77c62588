// Particle data into a script's buffer: for each particle of a range, in
// index order, the fields the data flags select (1 flags, 2 position, 4
// velocity, 8 colour, 16 category), each a typed buffer write; the buffer's
// position is put back afterwards so that the script reads from where it
// wrote.
#include <cstring>

#include "ds/Buffer_Table.h"
#include "host/Error.h"
#include "instance/Game_Builtin_Args.h"
#include "physics/Physics_Particle_Builtins.h"
#include "physics/Physics_Particle_Data.h"
#include "physics/Physics_World.h"
#include "script/Builtin_Args.h"
#include "script/IBuffer.h"

namespace {

template <int N>
struct Arguments {
    Arguments(int argc, RValue* args)
    {
        for (int i = 0; i < N; ++i) v[i] = i < argc ? args[i] : RValue_Undefined();
    }
    RValue v[N];
};

uint32_t ColourValue(const PhysicsParticleColour& c)
{
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

int32_t RecordBytes(uint32_t flags)
{
    return (flags & 1 ? 4 : 0) + (flags & 2 ? 8 : 0) + (flags & 4 ? 8 : 0) + (flags & 8 ? 4 : 0) +
           (flags & 16 ? 4 : 0);
}

void Put(IBuffer* buffer, int32_t type, double value)
{
    RValue v;
    v.InitReal(value);
    buffer->Write(type, &v);
}

}  // namespace

void Physics_WriteParticleData(CPhysicsWorld* world, IBuffer* buffer, uint32_t flags, int32_t first, int32_t end)
{
    CPhysicsParticleSystem& particles = world->Particles();
    const int32_t count = particles.Count();
    if (first < 0 || first >= count || end < first || end > count) return;
    const int64_t start = buffer->Position();
    const float k = 1.0f / world->scale;
    const uint32_t* flagWords = particles.Flags();
    const b2Vec2* positions = particles.Positions();
    const b2Vec2* velocities = particles.Velocities();
    const PhysicsParticleColour* colours = particles.ColoursIfAny();
    const int64_t* userData = particles.UserData();
    const int32_t record = RecordBytes(flags);
    const int64_t total = int64_t(record) * (end - first);
    // A fixed or grow buffer whose alignment packs every value (1, 2 or 4,
    // the position on it) that already holds the whole range takes the
    // bytes the typed writes would make, in one pass.
    const int32_t alignment = buffer->Alignment();
    if ((buffer->Kind() == BUFFER_FIXED || buffer->Kind() == BUFFER_GROW) && alignment <= 4 && start >= 0 &&
        start % alignment == 0 && start + total <= buffer->Size()) {
        uint8_t* out = buffer->Data() + start;
        auto put = [&out](const void* bytes) {
            std::memcpy(out, bytes, 4);
            out += 4;
        };
        for (int32_t i = first; i < end; ++i) {
            if (flags & 1) put(&flagWords[i]);
            if (flags & 2) {
                const float x = positions[i].x * k, y = positions[i].y * k;
                put(&x);
                put(&y);
            }
            if (flags & 4) {
                const float x = velocities[i].x * k, y = velocities[i].y * k;
                put(&x);
                put(&y);
            }
            if (flags & 8) {
                const uint32_t c = colours ? ColourValue(colours[i]) : 0;
                put(&c);
            }
            if (flags & 16) {
                const int32_t category = int32_t(userData[i]);
                put(&category);
            }
        }
        buffer->RaiseUsedSize(start + total);
        return;
    }
    for (int32_t i = first; i < end; ++i) {
        if (flags & 1) Put(buffer, BUFFER_U32, flagWords[i]);
        if (flags & 2) {
            Put(buffer, BUFFER_F32, positions[i].x * k);
            Put(buffer, BUFFER_F32, positions[i].y * k);
        }
        if (flags & 4) {
            Put(buffer, BUFFER_F32, velocities[i].x * k);
            Put(buffer, BUFFER_F32, velocities[i].y * k);
        }
        if (flags & 8) Put(buffer, BUFFER_U32, colours ? ColourValue(colours[i]) : 0);
        if (flags & 16) Put(buffer, BUFFER_S32, int32_t(userData[i]));
    }
    buffer->Seek(0, start);
}

namespace {

// The world and the buffer of argument `bufferArg`, or none after the
// builtin's text or "Illegal Buffer Index".
bool WorldAndBuffer(const char* shown, RValue* args, int bufferArg, CPhysicsWorld** world, IBuffer** buffer)
{
    *world = Physics_CurrentWorld();
    if (!*world) {
        Error_Raise("%s() The current room does not have a physics world representation", shown);
        return false;
    }
    *buffer = Buffer_Get(VXGI32(args, bufferArg));
    if (!*buffer) {
        Error_Raise("Illegal Buffer Index");
        return false;
    }
    return true;
}

}  // namespace

void F_PhysicsParticleGetData(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    Builtin_ResultReal(result, -1);
    Arguments<2> a(argc, args);
    CPhysicsWorld* world;
    IBuffer* buffer;
    if (!WorldAndBuffer("physics_particle_data", a.v, 0, &world, &buffer)) return;
    const uint32_t flags = VXGU32(a.v, 1);
    Physics_WriteParticleData(world, buffer, flags, 0, world->Particles().Count());
}

void F_PhysicsParticleGroupGetData(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    Builtin_ResultReal(result, -1);
    Arguments<3> a(argc, args);
    CPhysicsWorld* world;
    IBuffer* buffer;
    if (!WorldAndBuffer("physics_particle_group_get_data", a.v, 1, &world, &buffer)) return;
    const uint32_t flags = VXGU32(a.v, 2);
    const CPhysicsParticleGroup* group = world->Particles().GroupOfId(VXGI32(a.v, 0));
    if (!group) return;
    Physics_WriteParticleData(world, buffer, flags, group->first, group->end);
}

void F_PhysicsParticleGetDataParticle(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    Builtin_ResultReal(result, -1);
    Arguments<3> a(argc, args);
    CPhysicsWorld* world;
    IBuffer* buffer;
    if (!WorldAndBuffer("physics_particle_get_data_particle", a.v, 1, &world, &buffer)) return;
    const uint32_t flags = VXGU32(a.v, 2);
    // Registered with two arguments, it reads three: a call without the
    // third has had the getter's error and writes nothing.
    if (argc < 3) return;
    const int32_t index = VXGI32(a.v, 0);
    if (index == INT32_MAX) return;
    Physics_WriteParticleData(world, buffer, flags, index, index + 1);
}
