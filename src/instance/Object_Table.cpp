// The object table (see Object_Table.h).
#include "instance/Object_Table.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

#include "instance/CObject.h"
#include "script/Code_Table.h"

namespace {

// Function-local statics only: the table has no global initialisation to
// order against other files.
struct ObjectTable {
    std::vector<CObject*> slots;  // by index; null: no object
    int32_t count = 0;
    int32_t internalIndex = -1;  // the internal object of the load
    std::vector<CEvent*> events;
};

ObjectTable& Table()
{
    // Never destroyed: what a process leaves in the table at exit stays
    // reachable from it, as the objects of a running game are.
    static ObjectTable* table = new ObjectTable;
    return *table;
}

// Takes the object at index out of the table; null when there is none.
CObject* Unlink(int32_t index)
{
    ObjectTable& t = Table();
    if (index < 0 || size_t(index) >= t.slots.size()) return nullptr;
    CObject* object = t.slots[size_t(index)];
    t.slots[size_t(index)] = nullptr;
    return object;
}

}  // namespace

void Object_TableInit()
{
    Object_FreeAll();
}

int32_t Object_Count() { return Table().count; }
void Object_SetCount(int32_t count)
{
    ObjectTable& t = Table();
    t.count = count;
    // The loader inserts up to the count: one allocation for all of them.
    if (count > 0) t.slots.reserve(size_t(count) + 1);
}

CObject* const* Object_Slots() { return Table().slots.data(); }
int32_t Object_SlotCount() { return int32_t(Table().slots.size()); }

void Object_Insert(CObject* object)
{
    ObjectTable& t = Table();
    const size_t index = size_t(object->index);
    if (index >= t.slots.size()) t.slots.resize(index + 1, nullptr);
    assert(!t.slots[index] && "an object index enters the table once");
    t.slots[index] = object;
}

CObject* Object_Data(int32_t index)
{
    const ObjectTable& t = Table();
    return index >= 0 && size_t(index) < t.slots.size() ? t.slots[size_t(index)] : nullptr;
}

bool Object_Exists(int32_t index) { return Object_Data(index) != nullptr; }

int32_t Object_FindByName(const char* name)
{
    int32_t found = -1;
    Object_ForEach([&](CObject* object) {
        if (found < 0 && object->name && std::strcmp(object->name, name) == 0)
            found = object->index;
    });
    return found;
}

int32_t Object_AddInternal()
{
    ObjectTable& t = Table();
    const int32_t index = t.count;
    CObject* object = new CObject(index);
    char name[48];
    std::snprintf(name, sizeof name, "__VXInternalObject__%d", index);
    object->SetName(name);
    Object_Insert(object);
    t.count = index + 1;
    return index;
}

bool Object_Delete(int32_t index)
{
    delete Unlink(index);
    return true;
}

namespace {
// Objects taken out of the table while events may still walk their
// instance lists; freed when the step's lists are next brought up to date.
std::vector<CObject*>& RemovedObjects()
{
    static std::vector<CObject*> removed;
    return removed;
}
}  // namespace

bool Object_DeleteDeferred(int32_t index)
{
    if (CObject* object = Unlink(index)) RemovedObjects().push_back(object);
    return true;
}

void Object_FreeRemoved()
{
    std::vector<CObject*> removed = std::move(RemovedObjects());
    RemovedObjects().clear();
    for (CObject* object : removed) delete object;
}

void Object_FreeAll()
{
    Object_FreeRemoved();
    ObjectTable& t = Table();
    if (t.internalIndex >= 0) Object_Delete(t.internalIndex);
    for (CObject* object : t.slots) delete object;
    t.slots.clear();
    t.slots.shrink_to_fit();
    // The code entries are the events' own: nothing else points at them.
    for (CEvent* event : t.events) {
        delete event->code;
        delete event;
    }
    t.events.clear();
    t.internalIndex = -1;
    t.count = 0;
}

void Object_SetInternalIndex(int32_t index) { Table().internalIndex = index; }

void Object_ClearInstanceLists()
{
    Object_ForEach([](CObject* object) {
        object->instances.Clear();
        object->instancesWithDescendants.Clear();
    });
}

bool Object_IsAncestor(const CObject* object, int32_t index)
{
    for (int32_t parent = object->parentIndex; parent >= 0;) {
        if (parent == index) return true;
        const CObject* up = Object_Data(parent);
        if (!up) return false;
        parent = up->parentIndex;
    }
    return false;
}

CEvent* Object_NewEvent(CCode* code, int32_t owner)
{
    CEvent* event = new CEvent{code, owner};
    Table().events.push_back(event);
    return event;
}
