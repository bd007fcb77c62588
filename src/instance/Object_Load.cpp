// Loading the object chunk and preparing the objects (see Object_Load.h).
#include "instance/Object_Load.h"

#include <cstdint>
#include <vector>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Check.h"
#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "instance/CObject.h"
#include "instance/Object_Names.h"
#include "instance/Object_Table.h"

namespace {

bool& AnyManaged()
{
    static bool managed = false;
    return managed;
}

}  // namespace

bool Object_AnyManaged() { return AnyManaged(); }

namespace {

// Joins every object to its parent, in table order (the order in which
// children enter their parent's map), from `parents`: each slot's parent
// index as its object gives it (anything for an empty slot). Returns the
// slots' parents (-1: none). Table order strides through the table, so each
// visit fetches what visits further on will write: the object and its
// parent, then the parent's child map.
std::vector<int32_t> JoinParents(CObject* const* slots, int32_t slotCount, std::vector<int32_t> parents)
{
    for (int32_t i = 0; i < slotCount; ++i) {
        const int32_t p = parents[size_t(i)];
        parents[size_t(i)] = slots[i] && p >= 0 && p <= 99999 && p < slotCount && slots[p] ? p : -1;
    }
    constexpr int32_t kStep = kObjectOrderStride;
    auto parentAt = [&](int32_t i) { return i < slotCount && parents[size_t(i)] >= 0 ? slots[parents[size_t(i)]] : nullptr; };
    for (int32_t b = 0; b < kObjectOrderStride; ++b)
        for (int32_t i = b; i < slotCount; i += kStep) {
            if (CObject* parent = parentAt(i + 8 * kStep)) {
                __builtin_prefetch(slots[i + 8 * kStep], 1);
                __builtin_prefetch(&parent->children, 1);
            }
            if (CObject* parent = parentAt(i + 4 * kStep)) __builtin_prefetch(parent->children.entries, 1);
            CObject* parent = parentAt(i);
            if (!parent) continue;
            CObject* object = slots[i];
            object->parent = parent;
            parent->children.Insert(object->index, object);
        }
    return parents;
}

void PrepareCollisionEvents(std::vector<int32_t> parentIndices)
{
    CObject* const* slots = Object_Slots();
    const int32_t slotCount = Object_SlotCount();
    const std::vector<int32_t> parents = JoinParents(slots, slotCount, std::move(parentIndices));
    const int64_t start = Timing_Time();
    // Parents before their children: a child then finds in its parent's
    // map everything its further ancestors give (the nearest definition
    // first), and copies from that one map instead of walking the chain.
    std::vector<uint8_t> copied(size_t(slotCount), 0);
    std::vector<int32_t> chain;
    for (int32_t k = 0; k < slotCount; ++k) {
        if (!slots[k]) continue;
        for (int32_t at = k; at >= 0 && !copied[size_t(at)]; at = parents[size_t(at)]) chain.push_back(at);
        // The chain ends at a root or at an object whose map is complete.
        while (!chain.empty()) {
            const int32_t at = chain.back();
            chain.pop_back();
            slots[at]->CopyParentEvents();
            copied[size_t(at)] = 1;
        }
    }
    // An object's expansion reads its own map, its parent's (expanded
    // first) and its targets' child maps, never another walk's progress:
    // index order gives what table order gives, with the table read in turn.
    for (int32_t k = 0; k < slotCount; ++k)
        if (CObject* object = slots[k]) object->ExpandCollisionEvents();
    MainConsole.Output("Collision Event time(microsecs)=%ld\n", long(Timing_Time() - start));
}

}  // namespace

bool OBJT_Load(uint8_t* data, uint32_t size, uint8_t* base)
{
    // Objects answer the asset lookup by name (asset_get_index).
    Asset_SetTableLookup(kAssetObject, AssetTableLookup{Object_FindByName, [](int32_t index) -> const char* {
                                                            return Object_Exists(index) ? Object_Name(index) : nullptr;
                                                        }});
    if (!GameFile_CheckObjects(ImageView{g_GameFile.formBase, g_GameFile.formSize}, data, size))
        return false;
    return Object_Load(data, size, base);
}

bool Object_Load(const uint8_t* data, uint32_t, const uint8_t* base)
{
    // A second load starts from nothing.
    Object_TableInit();
    AnyManaged() = false;
    const int32_t count = Image_I32(data);
    Object_SetCount(count);
    Object_OpenLoadBlock();
    // Parent indices as the objects are read, so that joining them reads
    // no object twice.
    std::vector<int32_t> parentIndices(size_t(count > 0 ? count : 0), -1);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = Image_U32(data + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* record = base + offset;
        CObject* object = Object_Make(i);
        object->LoadFromChunk(record, base);
        const char* name = reinterpret_cast<const char*>(base + Image_U32(record));
        if (name[0] != '\0') object->SetName(name);
        if (object->flags & OBJECT_MANAGED) AnyManaged() = true;
        parentIndices[size_t(i)] = object->parentIndex;
        Object_Insert(object);
    }
    // Every object of the chunk is in: the table's slots are the chunk's.
    parentIndices.resize(size_t(Object_SlotCount()), -1);
    PrepareCollisionEvents(std::move(parentIndices));
    Object_CloseLoadBlock();
    Object_SetInternalIndex(Object_AddInternal());
    return true;
}

void Object_PrepareCollisionEvents()
{
    const int32_t slotCount = Object_SlotCount();
    std::vector<int32_t> parentIndices(size_t(slotCount), -1);
    for (int32_t i = 0; i < slotCount; ++i)
        if (const CObject* object = Object_Slots()[i]) parentIndices[size_t(i)] = object->parentIndex;
    PrepareCollisionEvents(std::move(parentIndices));
}

bool Object_Prepare()
{
    DebugConsole.Output("Preparing %d objects:\n", Object_Count());
    return true;
}
