// The property semantics of script objects: the standard hooks, the lookups
// along prototype chains, [[Put]] with its attribute rules, accessors and
// the element stores of array-like objects (see Object_Semantics.h).
#include "script/Object_Semantics.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"
#include "script/JS_Conversions.h"
#include "script/Object_Arguments.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/Variable_Names.h"
#include "script/VXObjectBase.h"

namespace {

// The key of the element store among an array-like object's members.
constexpr int32_t kElementStoreKey = 1;
// Keys of an accessor object's members.
constexpr int32_t kGetterKey = 0;
constexpr int32_t kSetterKey = 1;

void SetUnset(RValue* out)
{
    RValue_ReleaseRefs(out);
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
}

void SetUndefined(RValue* out)
{
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
}

void SetBool(RValue* out, bool b)
{
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    out->InitBool(b);
}

bool IsAbsent(const RValue* v) { return v->Kind() == VALUE_UNSET || v->Kind() == VALUE_UNDEFINED; }

bool HasClass(const VXObjectBase* object, const char* name)
{
    return object->className && std::strcmp(object->className, name) == 0;
}

// The method object a getter or setter cell holds (value kind 11, or an
// object value), or null.
VXObjectBase* MethodIn(const RValue* cell)
{
    if (!cell) return nullptr;
    const uint32_t k = cell->Kind();
    if (k != VALUE_ACCESSOR && k != VALUE_OBJECT) return nullptr;
    return (cell->obj && cell->obj->IsMethod()) ? cell->obj : nullptr;
}

// The get hook of the object or the nearest one up its chain; the standard
// one when the chain has none (objects made without the semantics' set-up
// still show their members), as the define hook does.
GetOwnPropertyHook NearestGetHook(VXObjectBase* object)
{
    int hops = 0;
    for (VXObjectBase* p = object; p && hops < kPrototypeChainLimit; p = p->prototype, ++hops) {
        if (p->getOwnProperty) return p->getOwnProperty;
    }
    return JS_GetOwnProperty;
}

DefineOwnPropertyHook NearestDefineHook(VXObjectBase* object)
{
    int hops = 0;
    for (VXObjectBase* p = object; p && hops < kPrototypeChainLimit; p = p->prototype, ++hops) {
        if (p->defineOwnProperty) return p->defineOwnProperty;
    }
    return JS_DefineOwnProperty;
}

// Stores a counted copy of value with the given attribute bits into the
// object's own member of that name (its id added when new). The caller has
// the object on the write-parent stack.
void StoreMember(VXObjectBase* object, const char* name, const RValue* value, uint32_t attributes)
{
    RValue* cell = object->GetOrCreateMemberByName(name);
    if (!cell) return;
    RValue_Assign(cell, value);
    cell->flags = attributes;
}

int Rejected(bool strict) { return strict ? 2 : 0; }

}  // namespace

// --- The standard hooks.

void JS_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name)
{
    SetUnset(out);
    if (!object || !name) return;
    const int32_t id = Variable_FindByKind(name, 0);
    if (id < 0) return;
    if (const RValue* cell = object->FindSlot(id)) RValue_CopyInit(out, cell);
}

int JS_DefineOwnProperty(VXObjectBase* object, const char* name, RValue* value, bool strict)
{
    if (!object || !name || !value) return Rejected(strict);
    GCRootScope parent(object);
    ScriptVar current;
    JS_GetOwnPropertyHook(object, &current.Value(), name);
    const uint32_t f = current.Value().flags & kAttributeMask;
    uint32_t attributes = value->flags & kAttributeMask;

    if (IsAbsent(&current.Value())) {
        if (!object->IsExtensible()) return Rejected(strict);
        StoreMember(object, name, value, attributes);
        return kDefineDone;
    }
    if (value->Kind() == VALUE_UNSET) return kDefineDone;
    if (attributes == f && JS_SameValue(value, &current.Value())) return kDefineDone;

    const bool configurable = (f & VALUE_FLAG_CONFIGURABLE) != 0;
    if (!configurable) {
        if (attributes & VALUE_FLAG_CONFIGURABLE) return Rejected(strict);
        if ((attributes & VALUE_FLAG_ENUMERABLE) && !(f & VALUE_FLAG_ENUMERABLE)) return Rejected(strict);
    }
    const bool currentAccessor = JS_IsAccessor(&current.Value());
    const bool valueAccessor = JS_IsAccessor(value);
    if (currentAccessor != valueAccessor) {
        if (!configurable) return Rejected(strict);
        // Switching between data and accessor keeps enumerable and
        // configurable only where the current property has them.
        const uint32_t kept = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE;
        attributes = (attributes & ~kept) | (attributes & f & kept);
    } else if (currentAccessor) {
        Error_Raise("these are both accessors i guess??");
    } else if (!configurable && !(f & VALUE_FLAG_WRITABLE) &&
               ((attributes & VALUE_FLAG_WRITABLE) || !JS_SameValue(value, &current.Value()))) {
        return Rejected(strict);
    }
    StoreMember(object, name, value, attributes);
    return kDefineDone;
}

void JS_DeleteProperty(VXObjectBase* object, RValue* out, const char* name, bool strict)
{
    if (!object || !name) {
        SetBool(out, true);
        return;
    }
    if ((HasClass(object, "Array") || HasClass(object, "Arguments")) && JS_IsIndexName(name)) {
        VXObjectBase* store = JS_ElementStore(object);
        const int64_t n = JS_ElementNumber(name);
        if (store && n >= 0 && n < JS_ElementCount(store)) {
            RValue_ReleaseRefs(&store->slots[n]);
            store->slots[n] = RValue_Undefined();
            SetBool(out, true);
        } else {
            SetBool(out, false);
        }
        return;
    }
    const int32_t id = Variable_FindByKind(name, 0);
    RValue* cell = id >= 0 ? object->FindSlot(id) : nullptr;
    if (!cell || cell->Kind() == VALUE_UNSET) {
        SetBool(out, true);
        return;
    }
    if (!(cell->flags & VALUE_FLAG_CONFIGURABLE)) {
        SetBool(out, false);
        if (strict) Error_Raise("Trying to delete a non-configurable variable in a strict mode script.");
        return;
    }
    // The cell stays in the map, marked unset: absent to every lookup.
    RValue_ReleaseRefs(cell);
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNSET;
    SetBool(out, true);
}

void JS_InstallStandardHooks(VXObjectBase* object)
{
    object->getOwnProperty = JS_GetOwnProperty;
    object->deleteProperty = JS_DeleteProperty;
    object->defineOwnProperty = JS_DefineOwnProperty;
}

// --- Property access.

void JS_GetOwnPropertyHook(VXObjectBase* object, RValue* out, const char* name)
{
    SetUnset(out);
    if (object) NearestGetHook(object)(object, out, name);
}

void JS_GetProperty(VXObjectBase* object, RValue* out, const char* name)
{
    SetUnset(out);
    int hops = 0;
    for (VXObjectBase* p = object; p && hops < kPrototypeChainLimit; p = p->prototype, ++hops) {
        NearestGetHook(p)(p, out, name);
        if (out->Kind() != VALUE_UNSET) return;
    }
}

void JS_LookupProperty(VXObjectBase* object, RValue* out, const char* name)
{
    JS_GetOwnPropertyHook(object, out, name);
    if (out->Kind() == VALUE_UNSET && object && object->prototype) JS_GetProperty(object->prototype, out, name);
}

int JS_GetValue(VXObjectBase* object, RValue* out, const char* name)
{
    JS_GetProperty(object, out, name);
    if (!JS_IsAccessor(out)) return 0;
    // Accessor objects belong to the collector: the pointer needs no count.
    const RValue accessor = *out;
    *out = RValue_Undefined();
    return JS_CallGetter(object, out, &accessor);
}

bool JS_HasProperty(VXObjectBase* object, const char* name)
{
    ScriptVar found;
    JS_LookupProperty(object, &found.Value(), name);
    return found.Kind() != VALUE_UNSET;
}

bool JS_CanPut(VXObjectBase* object, const char* name)
{
    if (!object) return false;
    ScriptVar own;
    JS_GetOwnPropertyHook(object, &own.Value(), name);
    if (JS_IsAccessor(&own.Value())) {
        const RValue* setter = own.Value().obj->FindSlot(kSetterKey);
        return setter && !IsAbsent(setter);
    }
    if (!IsAbsent(&own.Value())) return (own.Value().flags & VALUE_FLAG_WRITABLE) != 0;
    ScriptVar inherited;
    if (object->prototype) JS_GetProperty(object->prototype, &inherited.Value(), name);
    if (!IsAbsent(&inherited.Value()) && !JS_IsAccessor(&inherited.Value())) {
        return (inherited.Value().flags & VALUE_FLAG_WRITABLE) != 0;
    }
    return object->IsExtensible();
}

int JS_Put(VXObjectBase* object, const RValue* value, const char* name, bool strict)
{
    if (!object || !name || !value) return 0;
    if (!JS_CanPut(object, name)) {
        if (strict) Error_Raise("NoMessage");
        return 0;
    }
    ScriptVar own;
    JS_GetOwnPropertyHook(object, &own.Value(), name);
    // The stored value is a bitwise view of the caller's value with other
    // attribute bits; the define hook counts its own copy.
    RValue stored = *value;
    stored.flags &= ~(kAttributeMask | VALUE_FLAG_OWNS_PTR);
    // Only a missing member looks up the chain: an own member that holds
    // undefined is data like any other (an argument object's undefined
    // element is assigned in place).
    if (own.Kind() == VALUE_UNSET || JS_IsAccessor(&own.Value())) {
        ScriptVar found;
        JS_GetProperty(object, &found.Value(), name);
        if (JS_IsAccessor(&found.Value())) return JS_CallSetter(object, value, &found.Value());
        stored.flags |= VALUE_FLAG_MEMBER;
        JS_DefineThroughChain(object, name, &stored, strict);
        return 0;
    }
    stored.flags |= own.Value().flags & kAttributeMask;
    if (HasClass(object, "Array")) Array_Put(object, &stored, name);
    else if (HasClass(object, "Arguments")) Arguments_Put(object, &stored, name);
    else JS_DefineThroughChain(object, name, &stored, strict);
    return 0;
}

int JS_DefineThroughChain(VXObjectBase* object, const char* name, RValue* value, bool strict)
{
    if (!object) return Rejected(strict);
    return NearestDefineHook(object)(object, name, value, strict);
}

// --- Accessors.

bool JS_IsAccessor(const RValue* value)
{
    return value->Kind() == VALUE_OBJECT && value->obj && value->obj->kind == OBJECT_KIND_ACCESSOR;
}

int JS_CallGetter(VXObjectBase* self, RValue* out, const RValue* accessor)
{
    VXObjectBase* getter = JS_IsAccessor(accessor) ? MethodIn(accessor->obj->FindSlot(kGetterKey)) : nullptr;
    if (!getter) {
        SetUndefined(out);
        return 0;
    }
    return Method_Invoke(self, self, out, getter, 0, nullptr);
}

int JS_CallSetter(VXObjectBase* self, const RValue* value, const RValue* accessor)
{
    VXObjectBase* setter = JS_IsAccessor(accessor) ? MethodIn(accessor->obj->FindSlot(kSetterKey)) : nullptr;
    if (!setter) return 0;
    // The setter gets its own counted copy: a callee may overwrite its
    // argument, and the caller's value is const.
    ScriptVar argument(*value);
    ScriptVar result;
    return Method_Invoke(self, self, &result.Value(), setter, 1, &argument.Value());
}

// --- Array-like objects.

bool JS_IsIndexName(const char* name)
{
    if (!name || !*name) return false;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    return true;
}

int64_t JS_ElementNumber(const char* name)
{
    if (!JS_IsIndexName(name)) return -1;
    errno = 0;
    const long long n = std::strtoll(name, nullptr, 10);
    if (errno == ERANGE || n < 0 || n >= kElementLimit) return -1;
    return n;
}

VXObjectBase* JS_ElementStore(VXObjectBase* object)
{
    if (!object || !(HasClass(object, "Array") || HasClass(object, "Arguments"))) return nullptr;
    const RValue* cell = object->FindSlot(kElementStoreKey);
    VXObjectBase* store = cell ? RValue_AsObject(cell) : nullptr;
    return (store && store->kind == OBJECT_KIND_STRUCT) ? store : nullptr;
}

int32_t JS_ElementCount(const VXObjectBase* store)
{
    // Only a slot array numbered from 0 holds elements.
    if (!store || !store->slots || store->slotBase != 0) return 0;
    return int32_t(store->slotCount);
}

bool JS_GetElement(const RValue* object, const RValue* index, RValue* out)
{
    VXObjectBase* o = RValue_AsObject(object);
    if (!o) return false;
    if (HasClass(o, "Array")) {
        SetUndefined(out);
        int64_t i = -1;
        switch (index->Kind()) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
            i = RValue_ToInt32(index);
            break;
        case VALUE_STRING:
            i = JS_ElementNumber(RValue_StringText(index));
            break;
        default:
            break;
        }
        VXObjectBase* store = JS_ElementStore(o);
        if (i >= 0 && i < JS_ElementCount(store)) RValue_CopyInit(out, &store->slots[i]);
        return true;
    }
    const char* name = RValue_StringText(index);
    if (!name) return false;
    JS_GetOwnProperty(o, out, name);
    return out->Kind() != VALUE_UNSET;
}

void Array_Put(VXObjectBase* object, const RValue* value, const char* name)
{
    VXObjectBase* store = JS_IsIndexName(name) ? JS_ElementStore(object) : nullptr;
    if (store) {
        const int64_t n = JS_ElementNumber(name);
        if (n >= 0) {
            store->SetElement(int32_t(n), value);
        } else {
            GCRootScope parent(store);
            StoreMember(store, name, value, 0);
        }
        return;
    }
    RValue stored = *value;
    JS_DefineThroughChain(object, name, &stored, false);
}

// --- Element stores and constructor links (members of VXObjectBase that
// belong to the script semantics).

bool VXObjectBase::SetElement(int32_t index, const RValue* value)
{
    if (index < 0 || index >= kElementLimit) return false;
    // A slot array that holds variables is no element store.
    if (slots && slotBase != 0) return false;
    GCRootScope parent(this);
    // Counted before the slot array can move: the value may be one of its
    // elements.
    ScriptVar copy(*value);
    const uint32_t capacity = slots ? slotCapacity : 0;
    const uint32_t count = slots ? slotCount : 0;
    if (uint32_t(index) >= capacity) {
        uint32_t wanted = capacity * 3 / 2;
        if (wanted < uint32_t(index) + 1) wanted = uint32_t(index) + 1;
        void* grown = MemRealloc(slots, uint64_t(wanted) * sizeof(RValue));
        if (!grown) throw std::bad_alloc();
        slots = static_cast<RValue*>(grown);
        for (uint32_t i = capacity; i < wanted; ++i) {
            slots[i].v64 = 0;
            slots[i].flags = 0;
            slots[i].kind = VALUE_UNSET;
        }
        slotCapacity = wanted;
        slotBase = 0;
        if (!capacity) slotCount = 0;
    }
    if (uint32_t(index) >= count) {
        for (uint32_t i = count; i < uint32_t(index); ++i) {
            if (slots[i].Kind() == VALUE_UNSET) slots[i] = RValue_Undefined();
        }
        slotCount = uint32_t(index) + 1;
    }
    RValue* slot = &slots[index];
    RValue_ReleaseRefs(slot);
    *slot = copy.Value();
    copy.Value() = RValue_Undefined();  // the reference moved into the slot
    slot->flags = kAttributesReadOnly;
    return true;
}

void VXObjectBase::LinkStatics(VXObjectBase* staticStruct, VXObjectBase* parentStatic)
{
    prototype = staticStruct;
    GC_WriteBarrier(this, staticStruct);
    // A struct is never its own prototype.
    if (staticStruct && parentStatic != staticStruct) {
        staticStruct->prototype = parentStatic;
        GC_WriteBarrier(staticStruct, parentStatic);
    }
}
