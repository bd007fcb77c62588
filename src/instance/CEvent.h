// CEvent: one event handler of an object, and the event map that finds an
// object's handlers by (type, subtype).
//
// Ownership: every CEvent is made by the object that defines it and lives
// until the object table is freed (Object_FreeAll); the maps of descendant
// objects hold the very same pointer, so an inherited entry is recognised by
// an owner index that differs from the holding object's index.
#pragma once
#include <cstdint>

#include "script/CHashMap.h"

class CCode;

struct CEvent {
    CCode* code = nullptr;  // the handler's code entry
    int32_t owner = -1;     // index of the object that defined it
};

// Event types the object lists and the collision preparation name.
enum : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_GESTURE = 13,
    EVENT_PRECREATE = 14,
};

// The map key of an event: type in the upper 32 bits, subtype in the lower.
inline int64_t Event_Key(int32_t type, int32_t subtype)
{
    return int64_t((uint64_t(uint32_t(type)) << 32) | uint32_t(subtype));
}
inline int32_t Event_KeyType(int64_t key) { return int32_t(uint64_t(key) >> 32); }
inline int32_t Event_KeySubtype(int64_t key) { return int32_t(uint32_t(uint64_t(key))); }

// The 64-bit key hash: the upper half of key * 0x9E3779B97F4A7C55 plus one
// (the map clears bit 31).
inline uint32_t Hash_Int64Key(int64_t key)
{
    return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
}

struct EventKeyTraits {
    static uint32_t Hash(int64_t key) { return Hash_Int64Key(key); }
    static bool Equal(int64_t a, int64_t b) { return a == b; }
};

// The entry arrays of the objects' maps (events and children). While the
// object chunk is read they are cut from the load's block, which the object
// table owns and frees with the objects (Object_Table.h); otherwise they
// come from the tracked allocator.
struct ObjectMapStorage {
    static void* Alloc(uint64_t bytes);
    static void Free(void* block);
};

using EventMap = CHashMap<int64_t, CEvent*, EventKeyTraits, ObjectMapStorage>;
