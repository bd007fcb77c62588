// Member and indexed variable access (see Variable_Access.h).
//
// Hot paths: Variable_GetMember and Variable_SetMember on a struct whose
// member already exists and holds no array or native property, without an
// index, are an inline slot lookup and a copy. Everything else goes
// through RValue_GetIndexed / RValue_SetIndexed.
#include "script/Variable_Access.h"

#include "host/Error.h"
#include "script/Builtin_Variables.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/RefArray.h"
#include "script/Script_Owner.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"
#include "script/Variable_Instances.h"
#include "script/Variable_Names.h"

namespace {

constinit VXObjectBase* g_memberOwner = nullptr;
constinit RefDynamicArrayOfRValue* g_arrayRefOwner = nullptr;
constinit VariableInterpreterHooks g_interpreter{};
constinit VariableIndexError g_indexError{};
constinit bool g_instanceMissing = false;

// Prototype chains are walked to a bounded depth, so a cycle cannot hang a
// lookup.
constexpr int kPrototypeDepthLimit = 1024;

// The object's own slot for id, never created (VXObjectBase::FindSlot,
// inline here because every member access starts with it).
inline RValue* OwnSlot(const VXObjectBase* object, int32_t id)
{
    const int32_t i = object->SlotIndex(id);
    if (i >= 0) return &object->slots[i];
    if (!object->members) return nullptr;
    const MemberMap::Entry* e = object->members->Find(id);
    return e ? e->value : nullptr;
}

// The slot that answers a read of id on object: an own slot holding a
// value. An unset slot (a slot-array entry never written, or a cell a
// missed read made) does not hide a prototype's member.
inline RValue* SetSlot(const VXObjectBase* object, int32_t id)
{
    RValue* slot = OwnSlot(object, id);
    return (slot && slot->Kind() != VALUE_UNSET) ? slot : nullptr;
}

// Exactly kind 6 with a native "Property" object; the kind tests come first
// so that plain values never leave this function.
inline bool HoldsProperty(const RValue* v)
{
    return v->Kind() == VALUE_OBJECT && v->obj && v->obj->kind == OBJECT_KIND_PROPERTY && Property_Is(v);
}

// A value whose store into an object needs the write barrier.
inline bool NeedsBarrier(const RValue* v)
{
    const uint32_t k = v->Kind();
    return k == VALUE_ARRAY || k == VALUE_OBJECT;
}

inline bool IsInstanceBuiltin(const VXObjectBase* object, int32_t id)
{
    return object->kind == OBJECT_KIND_INSTANCE && uint32_t(id) <= uint32_t(kBuiltinVariableIdLimit) &&
           id < Variable_BuiltIn_InstanceBoundary();
}

// The referrer of a new or copied array stored into a member.
VXObjectBase* MemberReferrer() { return g_memberOwner ? g_memberOwner : Variable_GlobalObject(); }
VXObjectBase* RootReferrer()
{
    VXObjectBase* top = GCRootStack_Top();
    return top ? top : Variable_GlobalObject();
}

// A failed indexed access: the index error state, and out the number 0.
bool FailIndex(RValue* out, int32_t index, int32_t length)
{
    Variable_RecordIndexError(index, length);
    RValue_ReleaseRefs(out);
    out->InitReal(0.0);
    out->flags = 0;
    return false;
}

// A counted copy of a value, released on every exit.
struct HeldValue {
    RValue value;
    explicit HeldValue(const RValue* from) { RValue_CopyInit(&value, from); }
    ~HeldValue() { RValue_ReleaseRefs(&value); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
};

// The managed-object rule of Variable_SetMember: true when the write is
// refused (reported).
bool RefuseManagedWrite(VXObjectBase* instance, int32_t id, const RValue* value)
{
    int32_t depth = 0;
    const char* why = nullptr;
    if (!Instance_ManagedLock(&depth, &why)) return false;
    const int32_t objectIndex = Instance_ObjectIndex(instance);
    if (!(Instance_ObjectFlags(objectIndex) & kObjectFlagManaged)) return false;
    const char* objectName = Instance_ObjectName(objectIndex);
    if (!objectName) objectName = "<undefined>";
    if (depth > 0) {
        Error_Raise("Writing to variable '%s' in managed object '%s' which is read-only. %s", Variable_GetName(id),
                    objectName, why ? why : "");
        return true;
    }
    if (value->Kind() == VALUE_REF) {
        VXObjectBase* target = Instance_Find(value->v32);
        if (target && !(Instance_Flags(target) & INSTANCE_FLAG_MANAGED)) {
            const char* targetName = Instance_ObjectName(Instance_ObjectIndex(target));
            Error_Raise("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                        targetName ? targetName : "<undefined>", Variable_GetName(id), objectName);
            return true;
        }
    }
    return false;
}

}  // namespace

// --- Member access.

bool Variable_GetMember(VXObjectBase* object, int32_t id, int32_t index, RValue* out, bool write, bool grow)
{
    RValue_ReleaseRefs(out);
    RValue_SetUnset(out);
    if (!object) return false;
    if (IsInstanceBuiltin(object, id)) return Variable_BuiltIn_Get(object, id, index, out);

    if (RValue* slot = SetSlot(object, id)) {
        if (index == kNoArrayIndex && !write && slot->Kind() != VALUE_ARRAY && !HoldsProperty(slot)) {
            RValue_Assign(out, slot);
            return true;
        }
        MemberOwnerScope owner(object);
        return RValue_GetIndexed(out, slot, object, index, write, grow);
    }

    VXObjectBase* proto = object->prototype;
    if (!proto && g_interpreter.runningStaticStruct) {
        proto = g_interpreter.runningStaticStruct();
        if (proto == object) proto = nullptr;
    }
    for (int hops = 0; proto && hops < kPrototypeDepthLimit; proto = proto->prototype, ++hops) {
        if (RValue* slot = SetSlot(proto, id)) {
            // A native member read without an index goes straight to its
            // getter (the hot path of engine objects' members).
            if (index == kNoArrayIndex && !write && HoldsProperty(slot)) return Property_Get(slot->obj, object, out, index);
            MemberOwnerScope owner(proto);
            return RValue_GetIndexed(out, slot, object, index, write, grow);
        }
    }
    if (!write) return false;

    // A write into a member that does not exist makes it an empty array.
    MemberOwnerScope owner(object);
    RValue* slot = object->GetSlotForWrite(id);
    RValue_ReleaseRefs(slot);
    RefDynamicArrayOfRValue* array = RValue_InitArray(slot);
    GC_WriteBarrier(object, array);
    return RValue_GetIndexed(out, slot, object, index, write, grow);
}

bool Variable_SetMember(VXObjectBase* object, int32_t id, int32_t index, const RValue* value)
{
    if (!object) return false;
    if (object->kind == OBJECT_KIND_INSTANCE) {
        if (RefuseManagedWrite(object, id, value)) return true;
        if (IsInstanceBuiltin(object, id)) {
            const SBuiltinVariable* entry = Variable_BuiltIn_Entry(id);
            if (entry && entry->setter) {
                GCRootScope parent(object);
                return entry->setter(object, index, value);
            }
            Error_Raise("unable to set built in variable %s\n", Variable_BuiltIn_GetName(id));
            return false;
        }
    }

    RValue* slot = SetSlot(object, id);
    if (slot && index == kNoArrayIndex && slot->Kind() != VALUE_ARRAY && !HoldsProperty(slot)) {
        if (!NeedsBarrier(value)) {
            RValue_Assign(slot, value);
        } else {
            GCRootScope parent(object);
            RValue_Assign(slot, value);
        }
        return true;
    }

    GCRootScope parent(object);
    if (!slot) {
        // Only the direct prototype's native property runs instead of a new
        // member: that is where native classes keep their accessors.
        if (VXObjectBase* proto = object->prototype) {
            RValue* inherited = OwnSlot(proto, id);
            if (inherited && HoldsProperty(inherited)) {
                RValue_SetIndexed(inherited, value, object, index);
                return true;
            }
        }
        slot = object->GetSlotForWrite(id);
    }
    RValue_SetIndexed(slot, value, object, index);
    return true;
}

void Variable_StoreMember(VXObjectBase* object, int32_t id, const RValue* value)
{
    RValue* slot = object->GetSlotForWrite(id);
    if (HoldsProperty(slot)) {
        GCRootScope parent(object);
        Property_Set(slot->obj, object, value, kNoArrayIndex);
        return;
    }
    if (!NeedsBarrier(value)) {
        RValue_Assign(slot, value);
        return;
    }
    GCRootScope parent(object);
    RValue_Assign(slot, value);
}

// --- Indexed slot access.

bool RValue_GetIndexed(RValue* out, RValue* slot, VXObjectBase* self, int32_t index, bool write, bool grow)
{
    const bool indexed = index != kNoArrayIndex;
    const bool isArrayKind = slot->Kind() == VALUE_ARRAY;
    if (!isArrayKind || !slot->arr) {
        // A native property is read through its getter, never replaced: it
        // usually lives in a prototype that many objects share.
        if (HoldsProperty(slot)) return Property_Get(slot->obj, self, out, index);
        if (!indexed) {
            RValue_Assign(out, slot);
            return true;
        }
        if (!write) {
            // An array value without an array has no elements.
            if (isArrayKind) return FailIndex(out, index, 0);
            Error_Raise("trying to index a variable which is not an array");
            RValue_Assign(out, slot);
            return true;
        }
        if (index < 0) return FailIndex(out, index, 0);
        RValue_ReleaseRefs(slot);
        RefDynamicArrayOfRValue* made = RValue_InitArray(slot);
        GC_WriteBarrier(MemberReferrer(), made);
    }

    RefDynamicArrayOfRValue* array = slot->arr;
    array->SetOwnerIfNone();
    if (!indexed) {
        RValue_Assign(out, slot);
        return true;
    }
    if (index < 0) return FailIndex(out, index, array->length);

    if (write) {
        // Copy on write for every write, grown or not: another holder must
        // never see the store change.
        if (RefArray_CopyOnWrite() && array->owner != Script_CurrentOwner())
            array = RefArray_CopyOnWriteFor(slot, MemberReferrer(), true);
        if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
            Error_Raise("Unable to write to immutable array");
            return FailIndex(out, index, array->length);
        }
        if (grow && index >= array->length && !RefArray_EnsureIndex(array, index))
            return FailIndex(out, index, array->length);
    }
    if (index >= array->length) return FailIndex(out, index, array->length);

    RValue* element = array->ElementAt(index);
    if (!write) {
        g_arrayRefOwner = nullptr;
        if (HoldsProperty(element)) return Property_Get(element->obj, self, out, index);
        RValue_Assign(out, element);
        return true;
    }
    if (element->Kind() != VALUE_ARRAY) {
        RValue_ReleaseRefs(element);
        RefDynamicArrayOfRValue* inner = RValue_InitArray(element);
        GC_WriteBarrierSlot(array, inner, element);
    }
    RValue_ReleaseRefs(out);
    out->ptr = element;
    out->flags = 0;
    out->kind = VALUE_PTR;
    g_arrayRefOwner = array;
    return true;
}

bool RValue_SetIndexedGeneral(RValue* slot, const RValue* value, VXObjectBase* self, int32_t index)
{
    if (HoldsProperty(slot)) {
        RValue_SetValue(slot, value, self, index);
        return true;
    }
    if (index == kNoArrayIndex) {
        if (slot->Kind() == VALUE_ARRAY && value->Kind() == VALUE_ARRAY && value->arr && !value->arr->owner)
            value->arr->owner = Script_CurrentOwner();
        RValue_SetValue(slot, value, self, index);
        return true;
    }
    const bool holdsArray = slot->Kind() == VALUE_ARRAY && slot->arr;
    if (holdsArray) {
        // Fast path: an element of a mutable array that this writer may
        // write in place (the copy-on-write test below would not copy),
        // already in its store, and a value that needs no write barrier.
        // An element past the length is a spare slot: growing into it makes
        // it the number 0 (never a property), and the store does not move,
        // so a value taken from the same array stays valid.
        RefDynamicArrayOfRValue* array = slot->arr;
        VXObjectBase* current = Script_CurrentOwner();
        if (uint32_t(index) < uint32_t(array->capacity) && !(array->arrayFlags & ARRAY_FLAG_IMMUTABLE) &&
            !NeedsBarrier(value) &&
            (array->owner == current || array->refcount == 1 || !RefArray_CopyOnWrite())) {
            if (index >= array->length) RefArray_GrowWithinStore(array, index + 1);
            RValue* element = array->ElementAt(index);
            if (!HoldsProperty(element)) {
                if (!array->owner) array->owner = current;
                RValue_Assign(element, value);
                return true;
            }
        }
    }
    // A failed write changes nothing: the index is tested before the slot
    // can become an array.
    if (index < 0) {
        Variable_RecordIndexError(index, holdsArray ? slot->arr->length : 0);
        return false;
    }
    // The value may lie in the store that copying or growth replaces.
    HeldValue held(value);
    RefDynamicArrayOfRValue* array;
    if (!holdsArray) {
        RValue_ReleaseRefs(slot);
        array = RValue_InitArray(slot);
        GC_WriteBarrier(RootReferrer(), array);
    } else {
        array = RefArray_CopyOnWriteFor(slot, RootReferrer(), false);
    }
    array->SetOwnerIfNone();
    if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
        Error_Raise("Unable to write to immutable array");
        return false;
    }
    if (!RefArray_EnsureIndex(array, index)) return false;
    GCRootScope parent(array);
    RValue_SetValue(array->ElementAt(index), &held.value, self, index);
    return true;
}

void RValue_SetValue(RValue* slot, const RValue* value, VXObjectBase* self, int32_t index)
{
    if (HoldsProperty(slot)) {
        Property_Set(slot->obj, self, value, index);
        return;
    }
    RValue_Assign(slot, value);
}

// --- The member owner and the interpreter's part.

VXObjectBase* Variable_MemberOwner() { return g_memberOwner; }

MemberOwnerScope::MemberOwnerScope(VXObjectBase* owner) : m_saved(g_memberOwner) { g_memberOwner = owner; }
MemberOwnerScope::~MemberOwnerScope() { g_memberOwner = m_saved; }

RefDynamicArrayOfRValue* Variable_ArrayRefOwner() { return g_arrayRefOwner; }
void Variable_SetArrayRefOwner(RefDynamicArrayOfRValue* owner) { g_arrayRefOwner = owner; }

void Variable_SetInterpreterHooks(const VariableInterpreterHooks* hooks)
{
    g_interpreter = hooks ? *hooks : VariableInterpreterHooks{};
}

VXObjectBase* Variable_InterpreterSelf() { return g_interpreter.currentSelf ? g_interpreter.currentSelf() : nullptr; }

// --- The access error state.

VariableIndexError& Variable_IndexError() { return g_indexError; }

void Variable_RecordIndexError(int32_t index, int32_t length)
{
    g_indexError.set = true;
    g_indexError.index = index;
    g_indexError.second = 0;
    g_indexError.length = length;
    g_indexError.id = -1;
}

bool& Variable_InstanceMissing() { return g_instanceMissing; }

void Variable_ClearAccessErrors()
{
    g_indexError = VariableIndexError{};
    g_instanceMissing = false;
}
