// The hooks through which instances and rooms reach the physics world.
#include "instance/Instance_Physics.h"

#include "data/Game_File.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "room/Room.h"

// Sends the making and freeing of bodies through one shared hook table, built on first use;
// callers fill it through the returned reference, and each hook is tested before its call.
InstancePhysicsHooks& Instance_PhysicsHooks()
{
    static InstancePhysicsHooks hooks;
    return hooks;
}

int32_t Physics_FrameRate(const CRoom* room)
{
    if (Data_IsVersion2()) return int32_t(FrameTimer::GetFPS());
    return room ? room->speed : 0;
}

void Instance_DestroyPhysicsBody(CInstance* instance)
{
    if (!instance->physicsObject) return;
    if (Instance_PhysicsHooks().destroyBody) Instance_PhysicsHooks().destroyBody(instance);
    // Cleared even when no destroyBody hook is set, so a repeated call returns at the first test.
    instance->physicsObject = nullptr;
}

void Instance_CreatePhysicsBody(CInstance* instance, CRoom* room)
{
    if (room && room->physicsWorld && Instance_PhysicsHooks().createBody)
        Instance_PhysicsHooks().createBody(instance, room);
}

void Instance_RebuildPhysicsBody(CInstance* instance, CRoom* room)
{
    // The old body goes even when room is null or has no world; the instance then ends without
    // one.
    Instance_DestroyPhysicsBody(instance);
    Instance_CreatePhysicsBody(instance, room);
}
