// The object table: every object of the game by index, from the object
// chunk until shutdown, plus the internal objects that object_add makes.
// Indices are dense, so the table is an array indexed by them; indices
// without a record in the chunk have an empty slot. Table order (used by
// the walks and Object_FindByName) is that of a chained table of 512
// buckets (bucket = index & 511) whose chains grow at the tail: bucket 0
// upward, each bucket's indices ascending (objects enter the table in
// ascending index order).
//
// The table also keeps every CEvent the objects make, so that inherited
// pointers in descendants' maps stay valid until Object_FreeAll.
//
// Main thread only.
#pragma once
#include <cstdint>

class CCode;
class CObject;
struct CEvent;

// Empties the table (freeing what it held) and sets the object count to 0.
void Object_TableInit();
// One past the highest index in use, the internal objects included.
int32_t Object_Count();
void Object_SetCount(int32_t count);
// Inserts the object (owned by the table from now on) under its index.
void Object_Insert(CObject* object);

// The object chunk's load: from Object_OpenLoadBlock to
// Object_CloseLoadBlock, Object_Make cuts new objects, and the objects' maps
// cut their arrays, from pieces of memory the table owns until
// Object_FreeAll (a new object of its own when no piece can be had).
void Object_OpenLoadBlock();
CObject* Object_Make(int32_t index);
void Object_CloseLoadBlock();

CObject* Object_Data(int32_t index);
bool Object_Exists(int32_t index);
// The index of the first object in table order with this name, else -1.
int32_t Object_FindByName(const char* name);
// A new internal object at index Object_Count(), named
// "__VXInternalObject__<index>"; returns its index.
int32_t Object_AddInternal();
// Unlinks and destroys the object at index. Always true.
bool Object_Delete(int32_t index);
// object_delete: unlinks the object now and destroys it when the step's
// lists are next brought up to date (Object_FreeRemoved), so that an event
// pass walking its instance list (perhaps the deleting event's own) never
// reads freed memory. Always true.
bool Object_DeleteDeferred(int32_t index);
void Object_FreeRemoved();
// Deletes the internal object of the load, then every object, the events
// and the table; the count becomes 0.
void Object_FreeAll();
// Empties both instance lists of every object (before a saved game is
// restored).
void Object_ClearInstanceLists();
// True when index is the parent index of the object or of one of its
// ancestors; the object itself is not compared.
bool Object_IsAncestor(const CObject* object, int32_t index);

void Object_SetInternalIndex(int32_t index);

// A new event record of object `owner`, kept by the table until
// Object_FreeAll, with a new code entry for code index `codeIndex` when the
// game has code (null otherwise). Records and their entries are made in
// blocks, not one allocation each: a large game has hundreds of thousands.
CEvent* Object_NewEvent(int32_t codeIndex, int32_t owner);

// Calls visit(object) for every object in table order.
template <class Visit>
void Object_ForEach(Visit&& visit);

// The walk's helpers: the slots (index -> object or null) and their number.
constexpr int32_t kObjectOrderStride = 512;
CObject* const* Object_Slots();
int32_t Object_SlotCount();

template <class Visit>
void Object_ForEach(Visit&& visit)
{
    // The slots are read again after every visit: a visit may add objects.
    for (int32_t b = 0; b < kObjectOrderStride; ++b)
        for (int32_t i = b; i < Object_SlotCount(); i += kObjectOrderStride)
            if (CObject* object = Object_Slots()[i]) visit(object);
}
