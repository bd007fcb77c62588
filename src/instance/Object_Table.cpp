// The object table (see Object_Table.h).
#include "instance/Object_Table.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "instance/CObject.h"
#include "script/Code_Table.h"

namespace {

// Function-local statics only: the table has no global initialisation to
// order against other files.
struct ObjectTable {
    ObjectNode* heads[kObjectBuckets] = {};
    ObjectNode* tails[kObjectBuckets] = {};
    int32_t count = 0;
    int32_t internalIndex = -1;  // the internal object of the load
    std::vector<CEvent*> events;
};

ObjectTable& Table()
{
    static ObjectTable table;
    return table;
}

ObjectNode* FindNode(int32_t index)
{
    for (ObjectNode* node = Table().heads[index & (kObjectBuckets - 1)]; node; node = node->next)
        if (node->key == index) return node;
    return nullptr;
}

void Unlink(ObjectNode* node)
{
    ObjectTable& t = Table();
    const int32_t bucket = node->key & (kObjectBuckets - 1);
    if (node->previous) node->previous->next = node->next;
    else t.heads[bucket] = node->next;
    if (node->next) node->next->previous = node->previous;
    else t.tails[bucket] = node->previous;
}

}  // namespace

void Object_TableInit()
{
    Object_FreeAll();
}

int32_t Object_Count() { return Table().count; }
void Object_SetCount(int32_t count) { Table().count = count; }

ObjectNode* Object_BucketHead(int32_t bucket) { return Table().heads[bucket]; }

void Object_Insert(CObject* object)
{
    ObjectTable& t = Table();
    const int32_t bucket = object->index & (kObjectBuckets - 1);
    ObjectNode* node = new ObjectNode{t.tails[bucket], nullptr, object->index, object};
    if (t.tails[bucket]) t.tails[bucket]->next = node;
    else t.heads[bucket] = node;
    t.tails[bucket] = node;
}

CObject* Object_Data(int32_t index)
{
    ObjectNode* node = FindNode(index);
    return node ? node->object : nullptr;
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
    if (ObjectNode* node = FindNode(index)) {
        Unlink(node);
        delete node->object;
        delete node;
    }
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
    if (ObjectNode* node = FindNode(index)) {
        Unlink(node);
        RemovedObjects().push_back(node->object);
        delete node;
    }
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
    for (int32_t b = 0; b < kObjectBuckets; ++b) {
        while (ObjectNode* node = t.heads[b]) Object_Delete(node->key);
    }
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
