// The six index tables of the data structures, the lock "DsMutex", the
// index-level functions through which the engine and native extensions fill
// maps and lists, and the teardown of every container at shutdown.
//
// Indices: the lowest free slot is reused first; a table grows by 16 slots
// and its count (slots handed out so far) never decreases. A table owns its
// containers: destroying an index deletes the container and nulls the slot.
//
// Locking: "DsMutex" is one recursive lock. It guards the map and list
// tables against the threads that build asynchronous event maps
// (CreateDsMap) and extensions; it is held by every map builtin but the
// secure four, by list creation and clearing, by the clears and destroys
// of maps and lists (nested destruction included) and by DsAll_Destroy.
// Grids, stacks, queues and priority queues are main-thread only.
#pragma once
#include <cstdint>
#include <mutex>

class CDS_Map;
class CDS_List;
class CDS_Grid;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;

std::recursive_mutex& DsMutex();
// The scope guard of "DsMutex".
class DsMutexGuard {
public:
    DsMutexGuard() { DsMutex().lock(); }
    ~DsMutexGuard() { DsMutex().unlock(); }
    DsMutexGuard(const DsMutexGuard&) = delete;
    DsMutexGuard& operator=(const DsMutexGuard&) = delete;
};
void DsMutex_Enter();
void DsMutex_Leave();

template <class T>
struct DsTable {
    T** slots = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    T* Get(int32_t index) const { return (index >= 0 && index < count) ? slots[index] : nullptr; }
    // The lowest free index, reserved (slot left null).
    int32_t AllocIndex();
    // Stores a new container in the lowest free slot; returns the index
    // (-1, the container deleted, when the table cannot grow).
    int32_t Add(T* container);
    // Live slots; highest live index (-1 for none) and count.
    int32_t CountLive(int32_t* highest, int32_t* size) const;
};

DsTable<CDS_Map>& DsMap_Table();
DsTable<CDS_List>& DsList_Table();
DsTable<CDS_Grid>& DsGrid_Table();
DsTable<CDS_Stack>& DsStack_Table();
DsTable<CDS_Queue>& DsQueue_Table();
DsTable<CDS_Priority>& DsPriority_Table();

// Destruction of one index, the slot emptied first so that a cycle of marks
// that leads back here finds it gone. False when the slot held nothing.
bool DsMap_DestroyIndex(int32_t index);
bool DsList_DestroyIndex(int32_t index);

// Index-level functions (DsMutex as each says).
int32_t DsMap_AllocIndex();  // locks; the caller stores the map under the same hold
int32_t DsList_AllocIndex(); // no lock
int32_t DsList_CreateIndex(); // locks
int32_t DsGrid_CreateIndex(int32_t width, int32_t height);
bool DsMap_AddStringByIndex(int32_t map, const char* key, const char* value);
bool DsMap_AddRealByIndex(int32_t map, const char* key, double value);
bool DsMap_AddInt64ByIndex(int32_t map, const char* key, int64_t value);
void DsMap_AddListByIndex(int32_t map, const char* key, int32_t list);
void DsMap_ClearByIndex(int32_t map);
void DsList_AddInt64ByIndex(int32_t list, int64_t value);
void DsList_AddMapByIndex(int32_t list, int32_t map);
void DsList_ClearByIndex(int32_t list);
// The list of an index, or null after "Data structure with index does not
// exist.".
CDS_List* DsList_GetChecked(int32_t index);
CDS_Map* DsMap_GetByIndex(int32_t index);
void DsMap_DestroyByIndex(int32_t index);
CDS_Grid** DsGrid_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Stack** DsStack_GetTable(int32_t* count);

// Statistics: live slots, highest live index and table size.
int32_t DsMap_CountLive(int32_t* highest, int32_t* size);
int32_t DsList_CountLive(int32_t* highest, int32_t* size);
int32_t DsGrid_CountLive(int32_t* highest, int32_t* size);
int32_t DsStack_CountLive(int32_t* highest, int32_t* size);
int32_t DsQueue_CountLive(int32_t* highest, int32_t* size);
int32_t DsPriority_CountLive(int32_t* highest, int32_t* size);

// Shutdown: destroys every container of every kind (maps, lists, stacks,
// queues, grids, priority queues), holding "DsMutex". The counts stay, so
// the next creates reuse indices from 0. (`async_load` names no map outside
// an asynchronous event, so nothing is left naming a destroyed map.)
void DsAll_Destroy();
