// CObject: defaults, clearing, names and the instance lists (see CObject.h).
#include "instance/CObject.h"

#include <cstdlib>
#include <cstring>

#include "data/Asset_Lookup.h"

// Keeps an object's instance lists in step with its ancestors' and tells the asset lookup when the
// name changes.
CObject::CObject(int32_t objectIndex) : index(objectIndex) {}

CObject::~CObject()
{
    Clear();
    // Clear leaves the vertices alone, so they are freed here.
    std::free(physicsVertices);
}

void CObject::Clear()
{
    sprite = -1;
    depth = 0;
    parent = nullptr;
    flags = OBJECT_VISIBLE | OBJECT_COLLIDABLE;
    parentIndex = -1;
    mask = -1;
    std::free(name);
    name = nullptr;
    Asset_NamesChanged();
    instances.Clear();
    instancesWithDescendants.Clear();
    events.Clear();
}

void CObject::SetName(const char* text)
{
    // The copy is made before the old name is freed, so text may be this object's own name.
    SetNameOwned(text ? strdup(text) : nullptr);
}

void CObject::SetNameOwned(char* text)
{
    std::free(name);
    name = text;
    // The object may be in the table already: its name answers lookups.
    Asset_NamesChanged();
}

void CObject::AddInstance(CInstance* instance)
{
    instances.Append(instance);
    for (CObject* object = this; object; object = object->parent)
        object->instancesWithDescendants.Append(instance);
}

void CObject::RemoveInstance(CInstance* instance)
{
    instances.Remove(instance);
    // Must walk the same parents as AddInstance did; if parent changed in between, former
    // ancestors would keep the pointer.
    for (CObject* object = this; object; object = object->parent)
        object->instancesWithDescendants.Remove(instance);
}

void CObject::MarkCollidable()
{
    // Either flag also ends the descent: children are not reached through such an object.
    if (flags & (OBJECT_COLLISION | OBJECT_MADE_COLLIDABLE)) return;
    flags |= OBJECT_MADE_COLLIDABLE;
    for (const auto& child : children) child.value->MarkCollidable();
}
