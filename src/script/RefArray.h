// Script arrays: RefDynamicArrayOfRValue, a script object (kind 5) holding a
// contiguous store of values, a reference count and an owner.
//
// Counting and lifetime: every value holding the array counts once; the
// count decides copy on write but never frees the array, which belongs to
// the collector like every object.
//
// Copy on write: a writer that is not the array's owner, while others still
// hold the array (count above 1), writes into its own copy. The switch
// (RefArray_SetCopyOnWrite, on by default) turns this off.
//
// Element store invariants:
// - `length` elements are visible to scripts; `capacity` >= length elements
//   are allocated. Slots from length to capacity are spare: nothing reads
//   them, and whatever they hold means nothing (no reference is counted in
//   them). Growing the length into spare slots first makes them the number 0
//   (all bytes zero), so new elements read as 0, and a loop that appends
//   writes each slot once, where the value goes, instead of zeroing the
//   store ahead. Growth of the store is geometric, so appending in a loop
//   costs amortised constant time.
// - Indices are int32 in 0 .. kArrayMaxLength - 1. A negative index or one
//   beyond the limit is reported, never written.
// - Element pointers (ElementAt, the For* accessors) point into the store and
//   are invalidated by anything that grows the array or copies it on write.
// - Cards (the collector's): a large array older than an object stored into
//   it keeps one byte per kGCCardElements elements, never above the youngest
//   generation of an object younger than the array that an element of that
//   card refers to (kGCCardClean: none). Stores of references into elements
//   therefore pass the element's address to the barrier
//   (GC_WriteBarrierSlot, as RValue_CopyReference does); code that moves
//   references between elements of one array must store them the same way.
#pragma once
#include <cstdint>
#include <cstring>

#include "script/Script_Owner.h"
#include "script/VXObjectBase.h"

// The largest array length: 2^27 elements (2 GiB of values).
constexpr int32_t kArrayMaxLength = 1 << 27;

enum ArrayFlags : uint32_t {
    ARRAY_FLAG_IMMUTABLE = 0x1,
};

class RefDynamicArrayOfRValue final : public VXSelfDeletingObject {
public:
    // Refcount 1, no owner, length 0, no store; registered in the object
    // table, kind 5.
    static RefDynamicArrayOfRValue* Create();
    // Null for a null source. Else a new array (refcount 1, the given owner)
    // holding counted copies of source elements start .. start + count - 1
    // (count INT32_MAX: to the end; the range is clipped to the source);
    // the source's count is then decremented (the caller's reference moves
    // to the copy).
    static RefDynamicArrayOfRValue* CopyRange(RefDynamicArrayOfRValue* source, VXObjectBase* owner,
                                              int32_t start, int32_t count);

    void IncRef() { ++refcount; }
    void DecRef() { --refcount; }
    int32_t Length() const { return length; }
    // Element i, unchecked: 0 <= i < Length().
    RValue* ElementAt(int32_t i) { return &items[i]; }
    void SetOwnerIfNone();

    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    void DestroyOnGCThread(bool keepMap, GCDeferList* defer) override;

    int32_t refcount = 1;
    uint32_t arrayFlags = 0;   // ArrayFlags
    RValue* items = nullptr;   // capacity values, or null
    VXObjectBase* owner = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;      // allocated elements; never seen by scripts
    uint8_t* cards = nullptr;  // cardCount cards, or null (see above)
    int32_t cardCount = 0;

    ~RefDynamicArrayOfRValue() override;

private:
    RefDynamicArrayOfRValue();
};

// Grows the length to newLength (length < newLength <= capacity): the
// spare slots that become elements are made the number 0.
inline void RefArray_GrowWithinStore(RefDynamicArrayOfRValue* array, int32_t newLength)
{
    RValue* slot = array->items + array->length;
    if (newLength - array->length == 1) {
        slot->v64 = 0;
        slot->flags = 0;
        slot->kind = VALUE_REAL;
    } else {
        std::memset(static_cast<void*>(slot), 0, size_t(newLength - array->length) * sizeof(RValue));
    }
    array->length = newLength;
}

// Sets the length. Growing makes the new elements read as the number 0;
// shrinking releases the dropped elements. Reports and returns false for a
// negative length, one beyond kArrayMaxLength, or when memory runs out.
bool RefArray_SetLength(RefDynamicArrayOfRValue* array, int32_t length);
// Makes sure index is a valid element, growing the array when needed.
// Reports and returns false for a negative or too large index.
bool RefArray_EnsureIndex(RefDynamicArrayOfRValue* array, int32_t index);

// The copy-on-write switch (on at start-up; the game's options may change
// it at load). The variable is visible here only so that the inline element
// writer reads it without a call.
extern constinit bool g_arrayCopyOnWrite;
void RefArray_SetCopyOnWrite(bool on);
inline bool RefArray_CopyOnWrite() { return g_arrayCopyOnWrite; }

// Copy on write for a write into the array held by `holder` (kind 2 with an
// array): when the switch is on, the current owner is not the array's owner
// and (unless ignoreCount) the count is not 1, the holder gets a new array
// owned by the current owner and the write barrier runs with referrer (the
// global object when null). Returns the array to write into.
RefDynamicArrayOfRValue* RefArray_CopyOnWriteFor(RValue* holder, VXObjectBase* referrer, bool ignoreCount);

// Element slot for writing: makes the value an array when it is not one,
// copies on write, grows to index. Null for a negative or too large index
// (reported). See RValue::ArrayElementForWrite for the slot's lifetime.
//
// Inline here is only the common case: an array that this writer may write
// in place (copy on write would not copy), mutable, whose store already
// holds the slot. Appending in a loop takes it but for the growth steps;
// spare slots read as 0, so growing into one only moves the length.
// Everything else is RValue_ArrayGetForWriteGeneral.
RValue* RValue_ArrayGetForWriteGeneral(RValue* v, int32_t index);
inline RValue* RValue_ArrayGetForWrite(RValue* v, int32_t index)
{
    if (v->Kind() == VALUE_ARRAY && v->arr) {
        RefDynamicArrayOfRValue* array = v->arr;
        if (uint32_t(index) < uint32_t(array->capacity) && !(array->arrayFlags & ARRAY_FLAG_IMMUTABLE) &&
            (array->refcount == 1 || array->owner == Script_CurrentOwner() || !RefArray_CopyOnWrite())) {
            if (index >= array->length) RefArray_GrowWithinStore(array, index + 1);
            return array->ElementAt(index);
        }
    }
    return RValue_ArrayGetForWriteGeneral(v, index);
}
// Element index of an array value, or null (no array, index outside); an
// unset value also reports "ARRAY argument is unset".
RValue* RValue_ArrayElementAt(const RValue* v, int32_t index);
// Makes v (holding nothing) an array value holding a new empty array owned
// by the current owner.
RefDynamicArrayOfRValue* RValue_InitArray(RValue* v);
