// Script arrays: the array object, its growth, copy on write and the element
// access of compiled code and the builtins (see RefArray.h for the store's
// invariants).
#include "script/RefArray.h"

#include <cstring>
#include <new>

#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/Script_Hooks.h"
#include "script/Script_Owner.h"

constinit bool g_arrayCopyOnWrite = true;

namespace {

// The referrer of a new array that replaces a variable's: the object on top
// of the write-parent stack, or the global object.
VXObjectBase* DefaultReferrer()
{
    VXObjectBase* top = GCRootStack_Top();
    return top ? top : Variable_GlobalObject();
}

// Grows the allocation to hold at least `needed` elements: twice the old
// capacity or what is needed, whichever is more, capped at the limit.
// Doubling copies each element about once over a loop of appends (growing
// by half copies it twice, which was a fifth of an append's time). Only
// the elements are carried over: the added slots are spare and are not
// cleared here (growing the length clears them), so a growth step writes
// each byte once.
bool Reserve(RefDynamicArrayOfRValue* array, int32_t needed)
{
    if (needed <= array->capacity) return true;
    int64_t wanted = int64_t(array->capacity) * 2;
    if (wanted < needed) wanted = needed;
    if (wanted > kArrayMaxLength) wanted = kArrayMaxLength;
    auto* grown = static_cast<RValue*>(MemAlloc(uint64_t(wanted) * sizeof(RValue), false));
    if (!grown) {
        Error_Raise("unable to grow array to %d elements", needed);
        return false;
    }
    if (array->length > 0)
        std::memcpy(static_cast<void*>(grown), array->items, size_t(array->length) * sizeof(RValue));
    MemoryManager::Free(array->items);
    array->items = grown;
    array->capacity = int32_t(wanted);
    return true;
}

}  // namespace

// --- The array object.

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : VXSelfDeletingObject(0, VALUE_UNSET)
{
    GCObjectTable_RegisterNew(this);
    kind = OBJECT_KIND_ARRAY;
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue()
{
    for (int32_t i = 0; i < length; ++i) RValue_ReleaseRefs(&items[i]);
    MemoryManager::Free(items);
    items = nullptr;
    length = 0;
    capacity = 0;
    MemoryManager::Free(cards);
    cards = nullptr;
    cardCount = 0;
}

RefDynamicArrayOfRValue* RefDynamicArrayOfRValue::Create() { return new RefDynamicArrayOfRValue(); }

RefDynamicArrayOfRValue* RefDynamicArrayOfRValue::CopyRange(RefDynamicArrayOfRValue* source, VXObjectBase* owner,
                                                            int32_t start, int32_t count)
{
    if (!source) return nullptr;
    if (start < 0) start = 0;
    if (start > source->length) start = source->length;
    if (count == INT32_MAX || count > source->length - start) count = source->length - start;
    if (count < 0) count = 0;
    RefDynamicArrayOfRValue* copy = Create();
    copy->owner = owner;
    if (count > 0 && Reserve(copy, count)) {
        GCRootScope parent(copy);
        for (int32_t i = 0; i < count; ++i) RValue_CopyInit(&copy->items[i], &source->items[start + i]);
        copy->length = count;
    }
    source->DecRef();
    return copy;
}

void RefDynamicArrayOfRValue::SetOwnerIfNone()
{
    if (!owner) owner = Script_CurrentOwner();
}

bool RefDynamicArrayOfRValue::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    // A long array is marked in slices, so one call's budget holds.
    GCMark_ArrayElements(this, 0);
    return true;
}

void RefDynamicArrayOfRValue::DestroyOnGCThread(bool keepMap, GCDeferList* defer)
{
    ReleaseMembers(keepMap, defer);
    for (int32_t i = 0; i < length; ++i) {
        RValue* v = &items[i];
        if (defer && GCDeferList_MustDefer(v)) {
            // Released on the main thread; the store stays until then (the
            // array is deleted only after the deferred values).
            defer->decref.push_back({v, false});
        } else {
            RValue_ReleaseRefs(v);
            *v = RValue_Undefined();
        }
    }
    length = 0;
    if (defer) defer->deferredArrays.push_back(this);
    else delete this;
}

// --- Length and growth.

bool RefArray_SetLength(RefDynamicArrayOfRValue* array, int32_t newLength)
{
    if (newLength < 0) {
        Error_Raise("index out of bounds request %d maximum size is %d", newLength, array->length);
        return false;
    }
    if (newLength > kArrayMaxLength) {
        Error_Raise("array length %d is beyond the largest array size %d", newLength, kArrayMaxLength);
        return false;
    }
    if (newLength > array->length) {
        if (!Reserve(array, newLength)) return false;
        RefArray_GrowWithinStore(array, newLength);
        return true;
    }
    // Dropped elements become spare again: released, and zeroed so that
    // no stale reference lingers in the store.
    for (int32_t i = newLength; i < array->length; ++i) RValue_ReleaseRefs(&array->items[i]);
    if (newLength < array->length) {
        std::memset(static_cast<void*>(&array->items[newLength]), 0,
                    size_t(array->length - newLength) * sizeof(RValue));
    }
    array->length = newLength;
    return true;
}

bool RefArray_EnsureIndex(RefDynamicArrayOfRValue* array, int32_t index)
{
    if (index < 0) {
        Error_Raise("index out of bounds request %d maximum size is %d", index, array->length);
        return false;
    }
    if (index < array->length) return true;
    if (index >= kArrayMaxLength) {
        Error_Raise("array index %d is beyond the largest array size %d", index, kArrayMaxLength);
        return false;
    }
    return RefArray_SetLength(array, index + 1);
}

// --- Copy on write.

void RefArray_SetCopyOnWrite(bool on) { g_arrayCopyOnWrite = on; }

RefDynamicArrayOfRValue* RefArray_CopyOnWriteFor(RValue* holder, VXObjectBase* referrer, bool ignoreCount)
{
    RefDynamicArrayOfRValue* array = holder->arr;
    if (!g_arrayCopyOnWrite || !array) return array;
    VXObjectBase* current = Script_CurrentOwner();
    if (array->owner == current) return array;
    if (!ignoreCount && array->refcount == 1) return array;

    RefDynamicArrayOfRValue* copy = RefDynamicArrayOfRValue::Create();
    copy->owner = current;
    if (array->length > 0 && Reserve(copy, array->length)) {
        GCRootScope parent(copy);
        for (int32_t i = 0; i < array->length; ++i) RValue_CopyInit(&copy->items[i], &array->items[i]);
        copy->length = array->length;
    }
    array->DecRef();
    holder->arr = copy;
    GC_WriteBarrier(referrer ? referrer : DefaultReferrer(), copy);
    return copy;
}

// --- Element access.

RefDynamicArrayOfRValue* RValue_InitArray(RValue* v)
{
    RefDynamicArrayOfRValue* array = RefDynamicArrayOfRValue::Create();
    array->owner = Script_CurrentOwner();
    v->arr = array;
    v->flags &= ~uint32_t(VALUE_FLAG_OWNS_PTR);
    v->kind = VALUE_ARRAY;
    return array;
}

RValue* RValue_ArrayGetForWriteGeneral(RValue* v, int32_t index)
{
    RefDynamicArrayOfRValue* array;
    if (v->Kind() != VALUE_ARRAY || !v->arr) {
        RValue_ReleaseRefs(v);
        array = RValue_InitArray(v);
        GC_WriteBarrier(DefaultReferrer(), array);
    } else {
        array = RefArray_CopyOnWriteFor(v, nullptr, false);
    }
    if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) Error_Raise("Unable to write to immutable array");
    if (!RefArray_EnsureIndex(array, index)) return nullptr;
    return array->ElementAt(index);
}

RValue* RValue::ArrayElementForWrite(int32_t index)
{
    RValue* slot = RValue_ArrayGetForWrite(this, index);
    if (slot) GCRootStack_Push(arr);
    return slot;
}

RValue* RValue::ArrayElementForRead(int32_t index)
{
    if (Kind() == VALUE_ARRAY && arr) {
        arr->SetOwnerIfNone();
        if (index >= 0 && index < arr->length) return arr->ElementAt(index);
        Error_Raise("index out of bounds request %d maximum size is %d", index, arr->length);
        return nullptr;
    }
    Error_Raise("trying to index variable that is not an array");
    return this;
}

bool RValue::ArraySetElement(const RValue* value, VXObjectBase* self, int32_t index)
{
    if (Kind() != VALUE_ARRAY || !arr) {
        Error_Raise("trying to index variable that is not an array");
        return false;
    }
    RefDynamicArrayOfRValue* array = arr;
    if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) Error_Raise("Unable to write to immutable array");
    if (index < 0) {
        Variable_RecordIndexError(index, array->length);
        return false;
    }
    // The value may lie in this array's store, which growth moves: it is
    // counted into a copy first.
    RValue copy;
    RValue_CopyInit(&copy, value);
    bool stored = false;
    if (RefArray_EnsureIndex(array, index)) {
        GCRootScope parent(array);
        RValue* element = array->ElementAt(index);
        if (Property_Is(element)) Property_Set(element->obj, self, &copy, index);
        else RValue_Assign(element, &copy);
        stored = true;
    }
    RValue_ReleaseRefs(&copy);
    return stored;
}

RValue* RValue_ArrayElementAt(const RValue* v, int32_t index)
{
    if (v->Kind() == VALUE_UNSET) {
        Error_Raise("ARRAY argument is unset");
        return nullptr;
    }
    if (v->Kind() != VALUE_ARRAY || !v->arr) return nullptr;
    if (index < 0 || index >= v->arr->length) return nullptr;
    return v->arr->ElementAt(index);
}
