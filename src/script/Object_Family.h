// The small classes of the script-object family: method values
// (CScriptRef), weak references (CWeakRef), the keep-alive container
// (GCObjectContainer) and native properties ("Property" objects, kind 4).
//
// Lifetimes: all of them are collector-owned objects registered in the
// object table by their constructors. A weak reference never keeps its
// target alive: the target's BeforeDestroy clears it (target becomes null),
// and a weak reference freed first takes itself off its target's list. The
// container keeps every object in it alive until GCContainer_Remove.
#pragma once
#include <cstdint>

#include "script/Builtin_Table.h"
#include "script/CHashMap.h"
#include "script/Code_Table.h"
#include "script/VXObjectBase.h"

// A method value: a compiled function, a native builtin or a code entry of
// the interpreter, with an optional bound self.
class CScriptRef final : public VXSelfDeletingObject {
public:
    CScriptRef();
    ~CScriptRef() override;

    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;

    CCode* codeEntry = nullptr;            // interpreter code; null for compiled functions
    BuiltinFunction builtin = nullptr;     // set when the method wraps a builtin
    CompiledFunction function = nullptr;   // the compiled function
    RValue boundSelf;                      // kind 6 when bound, unset when not
    VXObjectBase* staticStruct = nullptr;  // prototype of structs `new` makes from it
    // The locals of the bytecode function that made the method: the calls
    // of the method link their own locals to it.
    VXObjectBase* capturedScope = nullptr;
    // The instance test's answer: an InstanceTest value.
    int32_t (*hasInstance)(VXObjectBase* method, const RValue* value) = nullptr;
    void (*construct)(RValue* out) = nullptr;
    const char* name = nullptr;            // not owned
};

// Answers of a method's instance test.
enum InstanceTest : int32_t {
    kInstanceTestNo = 0,
    kInstanceTestYes = 1,
    kInstanceTestNotAnObject = 2,  // the value tested is no object
};

// A weak reference: member "ref" reads the target, or undefined once the
// target is freed.
class CWeakRef final : public VXSelfDeletingObject {
public:
    CWeakRef();
    ~CWeakRef() override;

    // Takes itself off its target's list, clears the target, then clears
    // the weak references to itself.
    void BeforeDestroy() override;

    // Sets the target and enters this weak reference in its list.
    void SetTarget(VXObjectBase* object);
    // The target as scripts see it: null once it is gone, or found
    // unreachable by a sweep that has not freed it yet.
    VXObjectBase* Target() const;

    VXObjectBase* target = nullptr;
};

// The keep-alive container: keys and values of its map are the objects it
// holds.
class GCObjectContainer final : public VXSelfDeletingObject {
public:
    GCObjectContainer();
    ~GCObjectContainer() override;

    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;

    CHashMap<VXObjectBase*, VXObjectBase*> objects{8};
};

// The global container (null until made), made while the game data loads.
GCObjectContainer* GCContainer_Get();
GCObjectContainer* GCContainer_Create();
// Forgets the global container (shutdown; the object is freed with the
// table).
void GCContainer_Forget();
// Keeps an object alive; nothing before the container exists.
void GCContainer_Add(VXObjectBase* object);
// Lets it go again; the map shrinks when it has become sparse.
void GCContainer_Remove(VXObjectBase* object);

// Native properties: object kind 4 with three slots (keys 0, 1, 2): the
// bound target, the getter and the setter, as ptr values. A null target
// binds the property to whatever object it is read on.
enum PropertySlot : int32_t { PROPERTY_TARGET = 0, PROPERTY_GETTER = 1, PROPERTY_SETTER = 2 };
VXObjectBase* Property_Create(VXObjectBase* target, CompiledFunction getter, CompiledFunction setter);
// True when the value holds exactly a native "Property" object (inline:
// every member read of an engine object asks it).
inline bool Property_Is(const RValue* v)
{
    return v->Kind() == VALUE_OBJECT && v->obj && v->obj->kind == OBJECT_KIND_PROPERTY && v->obj->slots &&
           v->obj->slotCount >= 3;
}
// Runs the getter into out (released first) against self (or the bound
// target); index is the array index (INT32_MIN for none). False and an
// error when the property has no getter or no target.
bool Property_Get(VXObjectBase* property, VXObjectBase* self, RValue* out, int32_t index);
// Runs the setter with the value; false and an error without one.
bool Property_Set(VXObjectBase* property, VXObjectBase* self, const RValue* value, int32_t index);
