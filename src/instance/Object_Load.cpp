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
    int32_t records = 0;
    for (int32_t i = 0; i < count; ++i) records += Image_U32(data + 4 + 4 * i) != 0;
    Object_OpenLoadBlock(records);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = Image_U32(data + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* record = base + offset;
        CObject* object = Object_Make(i);
        object->LoadFromChunk(record, base);
        const char* name = reinterpret_cast<const char*>(base + Image_U32(record));
        if (name[0] != '\0') object->SetName(name);
        if (object->flags & OBJECT_MANAGED) AnyManaged() = true;
        Object_Insert(object);
    }
    Object_PrepareCollisionEvents();
    Object_CloseLoadBlock();
    Object_SetInternalIndex(Object_AddInternal());
    return true;
}

void Object_PrepareCollisionEvents()
{
    Object_ForEach([](CObject* object) {
        if (object->parentIndex < 0 || object->parentIndex > 99999) return;
        CObject* parent = Object_Data(object->parentIndex);
        if (!parent) return;
        object->parent = parent;
        parent->children.Insert(object->index, object);
    });
    const int64_t start = Timing_Time();
    // Parents before their children: a child then finds in its parent's
    // map everything its further ancestors give (the nearest definition
    // first), and copies from that one map instead of walking the chain.
    CObject* const* slots = Object_Slots();
    const int32_t slotCount = Object_SlotCount();
    std::vector<uint8_t> copied(size_t(slotCount), 0);
    std::vector<CObject*> chain;
    for (int32_t k = 0; k < slotCount; ++k) {
        for (CObject* object = slots[k]; object && !copied[size_t(object->index)]; object = object->parent)
            chain.push_back(object);
        // The chain ends at a root or at an object whose map is complete.
        while (!chain.empty()) {
            CObject* object = chain.back();
            chain.pop_back();
            object->CopyParentEvents();
            copied[size_t(object->index)] = 1;
        }
    }
    Object_ForEach([](CObject* object) { object->ExpandCollisionEvents(); });
    MainConsole.Output("Collision Event time(microsecs)=%ld\n", long(Timing_Time() - start));
}

bool Object_Prepare()
{
    DebugConsole.Output("Preparing %d objects:\n", Object_Count());
    return true;
}
