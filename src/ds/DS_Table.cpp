// The index tables, "DsMutex", the index-level functions and the shutdown
// teardown (DS_Table.h).
#include "ds/DS_Table.h"

#include <cstring>

#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Sequence.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/RefString.h"

namespace {

// Empties the slot before the delete, so a lookup of that index from inside the destructor gets
// null. Deleting the null of a free slot does nothing, so gaps need no test.
template <class T>
void DestroyAll(DsTable<T>& table)
{
    for (int32_t i = 0; i < table.count; ++i) {
        T* container = table.slots[i];
        table.slots[i] = nullptr;
        delete container;
    }
}

// Returns void so that the void functions below can report and leave in one statement, `return
// NoStructure();`.
void NoStructure() { Error_Raise("Data structure with index does not exist."); }

}  // namespace

std::recursive_mutex& DsMutex()
{
    // Built on the first call, which C++ makes thread-safe. It has to be recursive: DsAll_Destroy
    // holds it while DsMap_DestroyIndex locks it again on the same thread.
    static std::recursive_mutex mutex;
    return mutex;
}
// Each Enter needs a Leave on the same thread. Where a C++ scope can hold the lock, DsMutexGuard
// does the pairing, on early returns too.
void DsMutex_Enter() { DsMutex().lock(); }
void DsMutex_Leave() { DsMutex().unlock(); }

// A linear scan for the first null slot. The slot returned is still null, so it counts as free
// until the caller stores into it: with slots {A, null, B} two calls in a row both return 1.
template <class T>
int32_t DsTable<T>::AllocIndex()
{
    for (int32_t i = 0; i < count; ++i) {
        if (!slots[i]) return i;
    }
    if (count >= capacity) {
        // Reached with count equal to capacity, so the table goes from 0 to 16 to 32 slots. The
        // block may move, which ends the life of a pointer taken from the GetTable functions.
        const int32_t grown = count + 16;
        T** block = static_cast<T**>(MemRealloc(slots, uint64_t(grown) * sizeof(T*)));
        // The members are untouched at this point, so a failed growth leaves the table usable as
        // it was.
        if (!block) return -1;
        // Null marks a free slot for Get and for the scan above, so the new tail must be cleared
        // before it can be seen. The old entries come over with the reallocation.
        std::memset(static_cast<void*>(block + capacity), 0, size_t(grown - capacity) * sizeof(T*));
        slots = block;
        capacity = grown;
    }
    slots[count] = nullptr;
    return count++;
}

template <class T>
int32_t DsTable<T>::Add(T* container)
{
    const int32_t index = AllocIndex();
    if (index < 0) {
        // Ownership passes to the table with the call itself, so callers can hand over a fresh
        // `new` and need no cleanup on -1.
        delete container;
        return -1;
    }
    slots[index] = container;
    return index;
}

// Either pointer may be null. For slots {A, null, B, null} the result is 2, highest is 2 and size
// is 4.
template <class T>
int32_t DsTable<T>::CountLive(int32_t* highest, int32_t* size) const
{
    int32_t live = 0;
    int32_t top = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (slots[i]) {
            ++live;
            top = i;
        }
    }
    if (highest) *highest = top;
    if (size) *size = count;
    return live;
}

// The member bodies live in this source file, so other files can link against them just for the
// types instantiated here. A new container kind needs its own line.
template struct DsTable<CDS_Map>;
template struct DsTable<CDS_List>;
template struct DsTable<CDS_Grid>;
template struct DsTable<CDS_Stack>;
template struct DsTable<CDS_Queue>;
template struct DsTable<CDS_Priority>;

// The table is a function-local static without a destructor, so leaving the process deletes no
// container; DsAll_Destroy does that.
DsTable<CDS_Map>& DsMap_Table()
{
    static DsTable<CDS_Map> table;
    return table;
}
DsTable<CDS_List>& DsList_Table()
{
    static DsTable<CDS_List> table;
    return table;
}
DsTable<CDS_Grid>& DsGrid_Table()
{
    static DsTable<CDS_Grid> table;
    return table;
}
DsTable<CDS_Stack>& DsStack_Table()
{
    static DsTable<CDS_Stack> table;
    return table;
}
DsTable<CDS_Queue>& DsQueue_Table()
{
    static DsTable<CDS_Queue> table;
    return table;
}
DsTable<CDS_Priority>& DsPriority_Table()
{
    static DsTable<CDS_Priority> table;
    return table;
}

bool DsMap_DestroyIndex(int32_t index)
{
    // Held until after the delete, so that another thread taking the lock never meets a
    // half-destroyed map.
    DsMutexGuard lock;
    DsTable<CDS_Map>& table = DsMap_Table();
    CDS_Map* map = table.Get(index);
    if (!map) return false;
    table.slots[index] = nullptr;
    delete map;
    return true;
}

bool DsList_DestroyIndex(int32_t index)
{
    DsMutexGuard lock;
    DsTable<CDS_List>& table = DsList_Table();
    CDS_List* list = table.Get(index);
    if (!list) return false;
    table.slots[index] = nullptr;
    delete list;
    return true;
}

int32_t DsMap_AllocIndex()
{
    // This hold ends at the return while the slot is still null. Unless the caller already holds
    // the lock, another thread could be given the same index.
    DsMutexGuard lock;
    return DsMap_Table().AllocIndex();
}

int32_t DsList_AllocIndex() { return DsList_Table().AllocIndex(); }

int32_t DsList_CreateIndex()
{
    DsMutexGuard lock;
    return DsList_Table().Add(new CDS_List);
}

int32_t DsGrid_CreateIndex(int32_t width, int32_t height)
{
    // A refused size gives -1 before anything is built, the same answer as a table that cannot
    // grow.
    if (!CDS_Grid::SizeAllowed(width, height)) return -1;
    return DsGrid_Table().Add(new CDS_Grid(width, height));
}

namespace {

// Shared body of the typed map adds. `fill` runs under the lock, once the map is known to exist. A
// missing map or a null key gives false without raising an error.
template <class Fill>
bool AddByIndex(int32_t index, const char* key, Fill fill)
{
    DsMutexGuard lock;
    CDS_Map* map = DsMap_Table().Get(index);
    if (!map || !key) return false;
    RValue k = RValue_Undefined();
    RValue v = RValue_Undefined();
    RValue_InitString(&k, key);
    fill(&v);
    const bool added = map->Add(&k, &v);
    // The temporaries give up their own references whether or not the map took the pair.
    RValue_ReleaseRefs(&k);
    RValue_ReleaseRefs(&v);
    return added;
}

}  // namespace

bool DsMap_AddStringByIndex(int32_t map, const char* key, const char* value)
{
    return AddByIndex(map, key, [value](RValue* v) { RValue_InitString(v, value); });
}

bool DsMap_AddRealByIndex(int32_t map, const char* key, double value)
{
    return AddByIndex(map, key, [value](RValue* v) { v->InitReal(value); });
}

bool DsMap_AddInt64ByIndex(int32_t map, const char* key, int64_t value)
{
    return AddByIndex(map, key, [value](RValue* v) {
        // Set directly rather than through InitReal, because a double cannot hold every 64-bit
        // integer: 9007199254740993 would become 9007199254740992.
        v->v64 = value;
        v->kind = VALUE_INT64;
    });
}

void DsMap_AddListByIndex(int32_t mapIndex, const char* key, int32_t list)
{
    DsMutexGuard lock;
    CDS_Map* map = DsMap_Table().Get(mapIndex);
    if (!map) return NoStructure();
    if (!DsList_Table().Get(list)) return Error_Raise("Invalid list index for value");
    RValue k = RValue_Undefined();
    // A null key becomes the empty string here, whereas AddByIndex refuses it.
    RValue_InitString(&k, key ? key : "");
    RValue v = RValue_Undefined();
    v.InitReal(list);
    // The value is the list's index as a real. The mark in the kind is what tells it from an
    // ordinary number.
    v.kind = VALUE_REAL | kDsMarkList;
    map->Add(&k, &v);
    RValue_ReleaseRefs(&k);
}

void DsMap_ClearByIndex(int32_t index)
{
    DsMutexGuard lock;
    CDS_Map* map = DsMap_Table().Get(index);
    if (!map) return NoStructure();
    map->Clear();
}

void DsList_AddInt64ByIndex(int32_t index, int64_t value)
{
    CDS_List* list = DsList_Table().Get(index);
    if (!list) return NoStructure();
    RValue v = RValue_Undefined();
    v.v64 = value;
    v.kind = VALUE_INT64;
    list->Add(&v);
}

void DsList_AddMapByIndex(int32_t index, int32_t map)
{
    DsMutexGuard lock;
    CDS_List* list = DsList_Table().Get(index);
    if (!list) return NoStructure();
    RValue v = RValue_Undefined();
    v.InitReal(map);
    list->Add(&v);
    // The mark goes on the stored element, not on `v`. The lock spans both calls, so the last
    // element is still the one just added.
    list->Get(list->Size() - 1)->kind |= kDsMarkMap;
}

void DsList_ClearByIndex(int32_t index)
{
    DsMutexGuard lock;
    CDS_List* list = DsList_Table().Get(index);
    if (!list) return NoStructure();
    list->Clear();
}

CDS_List* DsList_GetChecked(int32_t index)
{
    CDS_List* list = DsList_Table().Get(index);
    if (!list) NoStructure();
    return list;
}

CDS_Map* DsMap_GetByIndex(int32_t index)
{
    // The lock covers the lookup alone. A caller that uses the map while other threads may destroy
    // it must hold DsMutex around the whole use.
    DsMutexGuard lock;
    return DsMap_Table().Get(index);
}

void DsMap_DestroyByIndex(int32_t index) { DsMap_DestroyIndex(index); }

// Hands out the live slot array, in which free indices are null. The next growth of the table may
// move it.
CDS_Grid** DsGrid_GetTable(int32_t* count)
{
    if (count) *count = DsGrid_Table().count;
    return DsGrid_Table().slots;
}
CDS_Priority** DsPriority_GetTable(int32_t* count)
{
    if (count) *count = DsPriority_Table().count;
    return DsPriority_Table().slots;
}
CDS_Queue** DsQueue_GetTable(int32_t* count)
{
    if (count) *count = DsQueue_Table().count;
    return DsQueue_Table().slots;
}
CDS_Stack** DsStack_GetTable(int32_t* count)
{
    if (count) *count = DsStack_Table().count;
    return DsStack_Table().slots;
}

int32_t DsMap_CountLive(int32_t* h, int32_t* s) { return DsMap_Table().CountLive(h, s); }
int32_t DsList_CountLive(int32_t* h, int32_t* s) { return DsList_Table().CountLive(h, s); }
int32_t DsGrid_CountLive(int32_t* h, int32_t* s) { return DsGrid_Table().CountLive(h, s); }
int32_t DsStack_CountLive(int32_t* h, int32_t* s) { return DsStack_Table().CountLive(h, s); }
int32_t DsQueue_CountLive(int32_t* h, int32_t* s) { return DsQueue_Table().CountLive(h, s); }
int32_t DsPriority_CountLive(int32_t* h, int32_t* s) { return DsPriority_Table().CountLive(h, s); }

void DsAll_Destroy()
{
    DsMutexGuard lock;
    // The count is read again on each pass, and an index already emptied by a nested destruction
    // just returns false.
    for (int32_t i = 0; i < DsMap_Table().count; ++i) DsMap_DestroyIndex(i);
    for (int32_t i = 0; i < DsList_Table().count; ++i) DsList_DestroyIndex(i);
    DestroyAll(DsStack_Table());
    DestroyAll(DsQueue_Table());
    DestroyAll(DsGrid_Table());
    DestroyAll(DsPriority_Table());
}
