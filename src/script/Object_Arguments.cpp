// Argument objects: creation, the element get hook and element assignment
// (see Object_Arguments.h).
#include "script/Object_Arguments.h"

#include "script/GC_Barrier.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Semantics.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

constexpr int32_t kElementStoreKey = 1;
// The declared count only reserves room; a "length" member that a script
// set to something huge must not reserve gigabytes.
constexpr int kDeclaredReserveLimit = 1024;

// The callee's declared argument count: its "length" through its hooks and
// prototype chain, 0 when absent or not a number.
int DeclaredCount(VXObjectBase* callee)
{
    if (!callee) return 0;
    ScriptVar length;
    JS_GetProperty(callee, &length.Value(), "length");
    switch (length.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        const int32_t n = RValue_ToInt32(&length.Value());
        return n < 0 ? 0 : (n > kDeclaredReserveLimit ? kDeclaredReserveLimit : n);
    }
    default:
        return 0;
    }
}

}  // namespace

void JS_CreateArguments(RValue* out, VXObjectBase* callee, int argc, const RValue* args, bool strict)
{
    if (argc < 0 || !args) argc = 0;
    JS_ObjectConstruct(out);
    VXObjectBase* object = out->obj;
    object->getOwnProperty = Arguments_GetOwnProperty;
    object->className = "Arguments";
    object->AddReal("length", argc, kAttributesReadOnly);

    const int declared = DeclaredCount(callee);
    const uint32_t capacity = uint32_t(declared > argc ? declared : argc);
    VXObjectBase* store = VXObjectBase_Alloc(capacity, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, true, 0);
    // Slots past the arguments are reserved room, not elements: unset, and
    // outside the element count.
    for (uint32_t i = 0; i < capacity; ++i) {
        store->slots[i].v64 = 0;
        store->slots[i].flags = 0;
        store->slots[i].kind = VALUE_UNSET;
    }
    store->slotCount = uint32_t(argc);
    {
        GCRootScope parent(object);
        RValue* cell = object->SlotAt(kElementStoreKey);
        RValue_ReleaseRefs(cell);
        cell->obj = store;
        cell->flags = 0;
        cell->kind = VALUE_OBJECT;
        GC_WriteBarrier(object, store);
    }
    {
        GCRootScope parent(store);
        for (int i = argc - 1; i >= 0; --i) {
            RValue_CopyInit(&store->slots[i], &args[i]);
            store->slots[i].flags = VALUE_FLAG_MEMBER;
        }
    }
    if (!strict && callee) {
        RValue calleeValue = RValue_Undefined();
        calleeValue.obj = callee;
        calleeValue.kind = VALUE_OBJECT;
        calleeValue.flags = kAttributesReadOnly;
        JS_DefineThroughChain(object, "callee", &calleeValue, false);
    }
}

void Arguments_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name)
{
    const int64_t n = JS_ElementNumber(name);
    VXObjectBase* store = n >= 0 ? JS_ElementStore(object) : nullptr;
    if (store && n < JS_ElementCount(store)) {
        RValue_ReleaseRefs(out);
        RValue_CopyInit(out, &store->slots[n]);
        return;
    }
    JS_GetOwnProperty(object, out, name);
}

void Arguments_Put(VXObjectBase* object, const RValue* value, const char* name)
{
    const int64_t n = JS_ElementNumber(name);
    VXObjectBase* store = n >= 0 ? JS_ElementStore(object) : nullptr;
    if (store && store->SetElement(int32_t(n), value)) {
        // The element keeps the attribute bits the put gave the value.
        store->slots[n].flags = value->flags & kAttributeMask;
        return;
    }
    RValue stored = *value;
    JS_DefineThroughChain(object, name, &stored, false);
}
