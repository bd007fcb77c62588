// The object table (see Object_Table.h).
#include "instance/Object_Table.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "data/Asset_Lookup.h"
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
            // Not cleared: a record is made in place when taken (its event
            // set, the room for its code entry left for the entry).
            auto* records = static_cast<EventRecord*>(
                MemAllocAligned(size * sizeof(EventRecord), alignof(EventRecord), false));
            if (!records) throw std::bad_alloc();
            blocks.push_back({records, 0});
            lastSize = size;
        }
        Block& block = blocks.back();
        return new (&block.records[block.used++]) EventRecord;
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

// The objects of the object chunk and the entry arrays of their maps, cut
// in turn from pieces of the allocator's largest pool class: a large game
// has a hundred thousand objects, each of which would otherwise take three
// blocks of its own, and one object's record, maps and arrays lie side by
// side. Pieces are given back with the table; arrays a map drops stay in
// their piece until then.
struct LoadBlock {
    static constexpr size_t kPieceBytes = 16384;
    std::vector<void*> pieces;
    uint8_t* at = nullptr;  // next free byte of the newest piece
    size_t left = 0;        // bytes left there
    bool open = false;      // objects and map arrays come from the pieces

    // `bytes` (a multiple of 8, at most a piece) from the newest piece or a
    // new one; null when no piece can be had.
    void* Cut(size_t bytes)
    {
        if (bytes > left) {
            void* piece = MemAlloc(kPieceBytes, true);
            if (!piece) return nullptr;
            pieces.push_back(piece);
            at = static_cast<uint8_t*>(piece);
            left = kPieceBytes;
        }
        void* cut = at;
        at += bytes;
        left -= bytes;
        return cut;
    }

    void Free()
    {
        for (void* piece : pieces) MemoryManager::Free(piece);
        pieces.clear();
        at = nullptr;
        left = 0;
        open = false;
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

// Objects cut from the load's pieces are ended there; the pieces go with
// the table.
void DestroyObject(CObject* object)
{
    if (!object) return;
    if (object->inLoadPieces) object->~CObject();
    else delete object;
}

// Takes the object at index out of the table; null when there is none.
CObject* Unlink(int32_t index)
{
    ObjectTable& t = Table();
    if (index < 0 || size_t(index) >= t.slots.size()) return nullptr;
    CObject* object = t.slots[size_t(index)];
    t.slots[size_t(index)] = nullptr;
    if (object) Asset_NamesChanged();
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
    Asset_NamesChanged();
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
    t.block.Free();
    // The code entries are the events' own: nothing else points at them.
    t.events.Free();
    t.internalIndex = -1;
    t.count = 0;
    Asset_NamesChanged();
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

constexpr size_t kObjectBytes = (sizeof(CObject) + 7) & ~size_t(7);
static_assert(kObjectBytes <= LoadBlock::kPieceBytes);

// Every map array begins 8 bytes into its block, after a word that tells
// where the block came from, so that release needs nothing but the array.
constexpr uint64_t kArrayInPiece = 0x4F424A50494543ull;  // left in its piece
constexpr uint64_t kArrayOwnBlock = 0x4F424A424C4Bull;   // a block of its own
constexpr size_t kArrayHeader = 8;

}  // namespace

void Object_OpenLoadBlock() { Table().block.open = true; }

CObject* Object_Make(int32_t index)
{
    LoadBlock& b = Table().block;
    void* at = b.open ? b.Cut(kObjectBytes) : nullptr;
    if (!at) return new CObject(index);
    auto* object = new (at) CObject(index);
    object->inLoadPieces = true;
    return object;
}

void Object_CloseLoadBlock() { Table().block.open = false; }

void* ObjectMapStorage::Alloc(uint64_t bytes)
{
    LoadBlock& b = Table().block;
    const uint64_t total = ((bytes + 7) & ~uint64_t(7)) + kArrayHeader;
    uint64_t origin = kArrayInPiece;
    void* block = b.open && total <= LoadBlock::kPieceBytes ? b.Cut(size_t(total)) : nullptr;
    if (!block) {
        origin = kArrayOwnBlock;
        block = MemAlloc(total, true);
        if (!block) return nullptr;
    }
    std::memcpy(block, &origin, sizeof origin);
    return static_cast<uint8_t*>(block) + kArrayHeader;
}

void ObjectMapStorage::Free(void* array)
{
    if (!array) return;
    uint8_t* block = static_cast<uint8_t*>(array) - kArrayHeader;
    uint64_t origin;
    std::memcpy(&origin, block, sizeof origin);
    if (origin == kArrayOwnBlock) MemoryManager::Free(block);
}
