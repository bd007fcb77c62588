// The object table (see Object_Table.h).
#include "instance/Object_Table.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/Memory_Manager.h"
#include "instance/CObject.h"
#include "script/Code_Table.h"

namespace {

// An event record and the room for its code entry.
struct EventRecord {
    CEvent event;
    alignas(CCode) unsigned char code[sizeof(CCode)];
};

// Event records in blocks that double up to kLargestBlock records. A record
// never moves: events are found by address until the table is freed.
struct EventStore {
    static constexpr size_t kFirstBlock = 64;
    static constexpr size_t kLargestBlock = 16384;
    struct Block {
        EventRecord* records;
        size_t used;
    };
    std::vector<Block> blocks;
    size_t lastSize = 0;  // records the newest block holds

    EventRecord* Take()
    {
        if (blocks.empty() || blocks.back().used == lastSize) {
            const size_t size = lastSize == 0 ? kFirstBlock : std::min(lastSize * 2, kLargestBlock);
            // Zero-filled, as everything made with new is.
            auto* records = static_cast<EventRecord*>(
                MemAllocAligned(size * sizeof(EventRecord), alignof(EventRecord), true));
            if (!records) throw std::bad_alloc();
            blocks.push_back({records, 0});
            lastSize = size;
        }
        Block& block = blocks.back();
        return &block.records[block.used++];
    }

    // Ends every record's code entry and frees the blocks.
    void Free()
    {
        for (const Block& block : blocks) {
            for (size_t k = 0; k < block.used; ++k)
                if (CCode* code = block.records[k].event.code) code->~CCode();
            MemoryManager::Free(block.records);
        }
        blocks.clear();
        lastSize = 0;
    }
};

// The objects of the object chunk and the first entry arrays of their maps,
// in one cleared block: a large game has a hundred thousand objects, each of
// which would otherwise take three blocks of its own. Objects fill the front
// (`objectCount` of them), map arrays are cut from the rest while the load
// is open; arrays dropped by a map stay where they are until the block goes.
struct LoadBlock {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t objectCount = 0;
    size_t objectsMade = 0;
    size_t arrayAt = 0;  // next free byte for map arrays
    bool open = false;   // map arrays come from the block

    bool Holds(const void* p) const
    {
        const auto* b = static_cast<const uint8_t*>(p);
        return bytes && b >= bytes && b < bytes + size;
    }
};

// Function-local statics only: the table has no global initialisation to
// order against other files.
struct ObjectTable {
    std::vector<CObject*> slots;  // by index; null: no object
    int32_t count = 0;
    int32_t internalIndex = -1;  // the internal object of the load
    EventStore events;
    LoadBlock block;
};

ObjectTable& Table()
{
    // Never destroyed: what a process leaves in the table at exit stays
    // reachable from it, as the objects of a running game are.
    static ObjectTable* table = new ObjectTable;
    return *table;
}

// Objects in the load's block are ended there; the block goes with the table.
void DestroyObject(CObject* object)
{
    if (!object) return;
    if (Table().block.Holds(object)) object->~CObject();
    else delete object;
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
    DestroyObject(Unlink(index));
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
    for (CObject* object : removed) DestroyObject(object);
}

void Object_FreeAll()
{
    Object_FreeRemoved();
    ObjectTable& t = Table();
    if (t.internalIndex >= 0) Object_Delete(t.internalIndex);
    for (CObject* object : t.slots) DestroyObject(object);
    t.slots.clear();
    t.slots.shrink_to_fit();
    MemoryManager::Free(t.block.bytes);
    t.block = LoadBlock{};
    // The code entries are the events' own: nothing else points at them.
    t.events.Free();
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

CEvent* Object_NewEvent(int32_t codeIndex, int32_t owner)
{
    EventRecord* record = Table().events.Take();
    record->event.owner = owner;
    if (Code_HasCode()) record->event.code = new (record->code) CCode(codeIndex, 0);
    return &record->event;
}

namespace {
// Bytes of the first entry arrays of one object's two maps.
constexpr size_t kObjectMapBytes = sizeof(EventMap::Entry) * 8 + sizeof(decltype(CObject::children)::Entry) * 4;
constexpr size_t kObjectBytes = (sizeof(CObject) + 15) & ~size_t(15);
}  // namespace

void Object_OpenLoadBlock(int32_t objects)
{
    LoadBlock& b = Table().block;
    if (b.bytes || objects <= 0) return;
    const size_t n = size_t(objects);
    // Room for the arrays the objects start with, and as much again for
    // the larger ones inherited events may need.
    const size_t size = n * kObjectBytes + 2 * n * kObjectMapBytes;
    auto* bytes = static_cast<uint8_t*>(MemAlloc(size, true));
    if (!bytes) return;  // each object then takes blocks of its own
    b.bytes = bytes;
    b.size = size;
    b.objectCount = n;
    b.arrayAt = n * kObjectBytes;
    b.open = true;
}

CObject* Object_Make(int32_t index)
{
    LoadBlock& b = Table().block;
    if (!b.open || b.objectsMade == b.objectCount) return new CObject(index);
    void* at = b.bytes + kObjectBytes * b.objectsMade++;
    return new (at) CObject(index);
}

void Object_CloseLoadBlock() { Table().block.open = false; }

void* ObjectMapStorage::Alloc(uint64_t bytes)
{
    LoadBlock& b = Table().block;
    const uint64_t rounded = (bytes + 15) & ~uint64_t(15);
    if (b.open && rounded <= b.size - b.arrayAt) {
        void* at = b.bytes + b.arrayAt;
        b.arrayAt += size_t(rounded);
        return at;
    }
    return MemAlloc(bytes, true);
}

void ObjectMapStorage::Free(void* block)
{
    if (!Table().block.Holds(block)) MemoryManager::Free(block);
}
