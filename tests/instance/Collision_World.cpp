/*
 * Builds and takes down the world around each test. SetUp makes an empty current room; a test then
 * adds sprites, objects that name a sprite by index, and instances of those objects, in that
 * order. TearDown frees instances first, then the room and the shared tables.
 */
#include "Collision_World.h"

#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Object_Table.h"
#include "path/MPGrid.h"
#include "path/Path_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "sprite/Sprite_Table.h"

void CollisionWorld::SetUp()
{
    Object_TableInit();
    Options_IntegerCollision() = false;
    room = new CRoom;
    Room_SetCurrent(room);
    Collision_ResetTree();
}

void CollisionWorld::TearDown()
{
    // Both lists are gathered before anything is deleted, so the walk never reads next from a
    // freed instance.
    std::vector<CInstance*> all;
    for (CInstance* i = room->activeHead; i; i = i->next) all.push_back(i);
    for (CInstance* i = room->deactivatedHead; i; i = i->next) all.push_back(i);
    for (CInstance* i : all) {
        room->DeleteInstance(i, true);
        i->FreeObject(false);
    }
    // Cleared before the delete, so the current room never points at freed memory.
    Room_SetCurrent(nullptr);
    delete room;
    Collision_Free();
    Instance_ChangedObjectList().Clear();
    Instance_ActivationChangeList().Clear();
    Object_FreeAll();
    Sprite_Shutdown();
    Path_FreeAll();
    MPGrid_FreeAll();
    Options_IntegerCollision() = false;
}

int32_t CollisionWorld::AddObject(int32_t sprite, bool solid, bool collision, int32_t parent)
{
    // The first object gets index 0 and leaves the count at 1, which Object_SetCount receives
    // below.
    auto* object = new CObject(objectCount++);
    object->sprite = sprite;
    if (solid) object->flags |= OBJECT_SOLID;
    if (collision) object->flags |= OBJECT_COLLISION;
    object->parentIndex = parent;
    // A parent must be added before its children, since it is looked up here by index.
    object->parent = parent >= 0 ? Object_Data(parent) : nullptr;
    if (object->parent) object->parent->children.Insert(object->index, object);
    Object_Insert(object);
    Object_SetCount(objectCount);
    return object->index;
}

int32_t CollisionWorld::AddSprite(int32_t kind, int32_t width, int32_t height, int32_t frames)
{
    return Sprite_AddBox(width, height, 0, 0, frames, kind);
}

CInstance* CollisionWorld::Add(float x, float y, int32_t object) { return room->AddInstance(x, y, object); }
