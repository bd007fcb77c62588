// The per-kind object lists: for every event type and subtype, the indices
// (ascending) of the objects whose event map holds that event, so that an
// event pass looks only at the objects that have its event. Also the
// collision information: object flag 0x8 for every object that has a
// Collision event or is named by one, and, when the game needs it, the set
// of object pairs with a Collision event between them.
//
// Built once per game start (ObjectLists_Build), freed at shutdown; objects
// added or re-parented at run time do not change them. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kObjectListTypes = 15;
constexpr int32_t kObjectListSubtypes = 256;

struct ObjectList {
    int32_t capacity = 0;
    int32_t* objects = nullptr;  // tracked allocator, grows by 5
    int32_t count = 0;
};

// The list of (type, subtype); both must be in range.
ObjectList& ObjectLists_Get(int32_t type, int32_t subtype);

void ObjectLists_Build();
// Fills the lists of one type for subtypes 0 .. highestSubtype.
void ObjectLists_BuildEventList(int32_t type, int32_t highestSubtype);
void ObjectLists_CreateColPairs();
void ObjectLists_Free();

// The collision pair set: key (larger index << 32) | smaller index, in
// insertion order.
bool ObjectLists_HasColPair(int32_t a, int32_t b);
const std::vector<int64_t>& ObjectLists_ColPairs();
