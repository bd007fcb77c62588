// The small classes of the object family: method values, weak references,
// the keep-alive container and native properties.
#include "script/Object_Family.h"

#include "host/Error.h"
#include "script/GC_Barrier.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Table.h"
#include "script/Script_Hooks.h"

namespace {

// Builds and runs the helper objects behind callable values, references that do not keep their
// target alive, a container that does, and getter/setter pairs. The three classes enter themselves
// in the object table in their constructors, and the two that keep other objects alive extend
// marking to cover them. A weak reference and its target point at each other, so both sides must
// change together; its "ref" member is itself a native property. The GCContainer functions share
// one current container through a pointer.
GCObjectContainer* g_container = nullptr;

// The weak reference's "ref" getter: the target, or undefined once it is
// gone. args[0] holds the array index as an int64 (INT32_MIN for none).
RValue& WeakRef_GetRef(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    // Property_Get passes an index on every read, kNoArrayIndex for a plain one, so only a real
    // index is refused.
    if (argc > 0 && args && args[0] && RValue_ToInt64(args[0]) != kNoArrayIndex) {
        Error_Raise("trying to index a property which is not an array");
        return result;
    }
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    if (self && self->kind == OBJECT_KIND_WEAKREF) {
        // No barrier is raised here; Property_Get does that for an object result once the getter
        // has returned.
        if (VXObjectBase* target = static_cast<CWeakRef*>(self)->Target()) {
            result.obj = target;
            result.kind = VALUE_OBJECT;
        }
    }
    return result;
}

void* FunctionAsPointer(CompiledFunction f) { return reinterpret_cast<void*>(f); }
CompiledFunction PointerAsFunction(void* p) { return reinterpret_cast<CompiledFunction>(p); }

void SetPtrSlot(RValue* slot, void* pointer)
{
    slot->ptr = pointer;
    slot->flags = 0;
    slot->kind = VALUE_PTR;
}

}  // namespace

// --- CScriptRef.

CScriptRef::CScriptRef() : VXSelfDeletingObject(0, VALUE_UNSET)
{
    boundSelf = RValue_Undefined();
    RValue_SetUnset(&boundSelf);
    GCObjectTable_RegisterNew(this);
    kind = OBJECT_KIND_METHOD;
    // Null while the prototype itself is being built: its toString member is a CScriptRef too, and
    // constructing that one comes back here before the prototype exists.
    prototype = JS_MethodPrototype();
    if (prototype) GC_WriteBarrier(this, prototype);
}

CScriptRef::~CScriptRef() { RValue_ReleaseRefs(&boundSelf); }

bool CScriptRef::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    // These three are fields of this class, not script members, so they need marking of their own;
    // otherwise a live method could be left pointing at a freed object.
    if (VXObjectBase* self = RValue_AsObject(&boundSelf)) self->Mark(false);
    if (staticStruct) staticStruct->Mark(false);
    if (capturedScope) capturedScope->Mark(false);
    return true;
}

// --- CWeakRef.

CWeakRef::CWeakRef() : VXSelfDeletingObject(0, VALUE_UNSET)
{
    GCObjectTable_RegisterNew(this);
    kind = OBJECT_KIND_WEAKREF;
    className = "WeakRef";
    // Bound to this object, so the getter receives this weak reference even when the property is
    // read through another object.
    VXObjectBase* property = Property_Create(this, WeakRef_GetRef, nullptr);
    AddObject("ref", property, 0);
}

CWeakRef::~CWeakRef()
{
    // Freed without BeforeDestroy (teardown): leave no stale entry behind.
    if (target) BeforeDestroy();
}

VXObjectBase* CWeakRef::Target() const { return GC_IsDoomed(target) ? nullptr : target; }

void CWeakRef::SetTarget(VXObjectBase* object)
{
    // Setting the same target again must not add a second list entry, because BeforeDestroy takes
    // out just one.
    if (target == object) return;
    if (target) BeforeDestroy();
    target = object;
    if (object) object->AddWeakRef(this);
}

void CWeakRef::BeforeDestroy()
{
    if (VXObjectBase* t = target) {
        for (uint32_t i = 0; i < t->weakRefCount; ++i) {
            if (t->weakRefs[i] == this) {
                // The last entry fills the gap, so order is not kept: removing index 0 of three
                // moves entry 2 to 0 and leaves a count of two.
                t->weakRefs[i] = t->weakRefs[--t->weakRefCount];
                break;
            }
        }
        target = nullptr;
    }
    VXObjectBase::BeforeDestroy();
}

// --- GCObjectContainer.

GCObjectContainer::GCObjectContainer() : VXSelfDeletingObject(0, VALUE_UNSET)
{
    GCObjectTable_RegisterNew(this);
    kind = OBJECT_KIND_CONTAINER;
}

GCObjectContainer::~GCObjectContainer()
{
    if (g_container == this) g_container = nullptr;
}

bool GCObjectContainer::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    for (auto& e : objects) e.value->Mark(false);
    return true;
}

GCObjectContainer* GCContainer_Get() { return g_container; }

GCObjectContainer* GCContainer_Create()
{
    if (!g_container) {
        g_container = new GCObjectContainer();
        if (VXObjectBase* global = Variable_GlobalObject()) global->AddObject("ObjectContainer", g_container, 0);
    }
    return g_container;
}

void GCContainer_Forget() { g_container = nullptr; }

void GCContainer_Add(VXObjectBase* object)
{
    // An object offered too early is dropped, not queued, so the caller has to offer it again; the
    // shared prototypes do this on each use until they are held.
    if (!g_container || !object) return;
    g_container->objects.Insert(object, object);
    GC_WriteBarrierTracedRoot(g_container, object);
}

void GCContainer_Remove(VXObjectBase* object)
{
    if (!g_container || !object) return;
    g_container->objects.Remove(object);
    auto& map = g_container->objects;
    // With 15 entries a capacity of 64 shrinks, as 64 is above 60; with 16 it stays.
    if (map.capacity > 4 * map.used) map.Shrink(8);
}

// --- Native properties.

VXObjectBase* Property_Create(VXObjectBase* target, CompiledFunction getter, CompiledFunction setter)
{
    VXObjectBase* property = VXObjectBase_Alloc(3, VALUE_UNSET, OBJECT_KIND_PROPERTY, true, 0);
    property->flags |= OBJECT_FLAG_EXTENSIBLE;
    property->className = "Property";
    SetPtrSlot(&property->slots[PROPERTY_TARGET], target);
    SetPtrSlot(&property->slots[PROPERTY_GETTER], getter ? FunctionAsPointer(getter) : nullptr);
    SetPtrSlot(&property->slots[PROPERTY_SETTER], setter ? FunctionAsPointer(setter) : nullptr);
    return property;
}

namespace {

VXObjectBase* PropertyTarget(VXObjectBase* property, VXObjectBase* self)
{
    auto* bound = static_cast<VXObjectBase*>(property->slots[PROPERTY_TARGET].ptr);
    return bound ? bound : self;
}

}  // namespace

bool Property_Get(VXObjectBase* property, VXObjectBase* self, RValue* out, int32_t index)
{
    CompiledFunction getter = PointerAsFunction(property->slots[PROPERTY_GETTER].ptr);
    if (!getter) {
        Error_Raise("Unable to get property");
        return false;
    }
    VXObjectBase* target = PropertyTarget(property, self);
    if (!target) {
        Error_Raise("Dynamically bound property called with NULL self");
        return false;
    }
    RValue indexValue = RValue_Undefined();
    indexValue.v64 = index;
    indexValue.kind = VALUE_INT64;
    RValue* args[1] = {&indexValue};
    // Released only after both checks, so a false return leaves out as it was.
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    getter(target, target, *out, 1, args);
    const uint32_t k = out->Kind();
    if ((k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) && out->obj) {
        GC_WriteBarrier(GCRootStack_Top(), out->obj);
    }
    // Means that the getter ran, not that it succeeded: WeakRef_GetRef may have raised an error
    // and left undefined.
    return true;
}

bool Property_Set(VXObjectBase* property, VXObjectBase* self, const RValue* value, int32_t index)
{
    CompiledFunction setter = PointerAsFunction(property->slots[PROPERTY_SETTER].ptr);
    if (!setter) {
        Error_Raise("Unable to set property");
        return false;
    }
    VXObjectBase* target = PropertyTarget(property, self);
    if (!target) {
        Error_Raise("Dynamically bound property called with NULL self");
        return false;
    }
    RValue indexValue = RValue_Undefined();
    indexValue.v64 = index;
    indexValue.kind = VALUE_INT64;
    RValue copy;
    // The setter gets a copy, so assigning to its argument leaves the caller's value alone; the
    // copy and the setter's unused result are both released afterwards.
    RValue_CopyInit(&copy, value);
    RValue* args[2] = {&copy, &indexValue};
    RValue result = RValue_Undefined();
    setter(target, target, result, 1, args);
    RValue_ReleaseRefs(&result);
    RValue_ReleaseRefs(&copy);
    return true;
}
