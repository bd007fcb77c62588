// Plain structs, the shared prototypes, native function objects and the
// "toString" bodies of structs and methods (see Object_Prototypes.h).
#include "script/Object_Prototypes.h"

#include <vector>

#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Semantics.h"
#include "script/RefString.h"
#include "script/Script_Hooks.h"
#include "script/Script_Var.h"
#include "script/Variable_Names.h"
#include "script/VXObjectBase.h"

namespace {

// A shared prototype and whether the keep-alive container holds it yet.
struct SharedPrototype {
    VXObjectBase* object = nullptr;
    bool contained = false;
    // The variable tables its "toString" member's id came from.
    int32_t generation = 0;

    // Forgets a prototype made over other tables (another game's names):
    // the next use makes one again. The old one stays with the container
    // until the objects are freed.
    void ForgetIfStale()
    {
        if (object && generation != Variable_TablesGeneration()) *this = SharedPrototype{};
    }
    void Made(VXObjectBase* made)
    {
        object = made;
        generation = Variable_TablesGeneration();
    }

    // Puts the object into the container once the container exists.
    void KeepAlive()
    {
        if (contained || !object || !GCContainer_Get()) return;
        GCContainer_Add(object);
        contained = true;
    }
};

SharedPrototype& ObjectPrototype()
{
    static SharedPrototype shared;
    return shared;
}

SharedPrototype& FunctionPrototype()
{
    static SharedPrototype shared;
    return shared;
}

SharedPrototype& MethodValuePrototype()
{
    static SharedPrototype shared;
    return shared;
}

// A prototype struct: no prototype, extensible, the standard hooks, and a
// "toString" member holding a native function object around body.
VXObjectBase* NewPrototype(const char* className, BuiltinFunction body)
{
    VXObjectBase* proto = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    proto->flags |= OBJECT_FLAG_EXTENSIBLE;
    proto->className = className;
    JS_InstallStandardHooks(proto);
    proto->AddObject("toString", JS_CreateNativeFunction(body, 0, false), kAttributesReadOnly);
    return proto;
}

// Frees a text buffer however the scope is left (a member's toString may
// raise a script exception).
struct TextBufferScope {
    TextBuffer buffer;
    ~TextBufferScope() { TextBuffer_Free(&buffer); }
};

// Appends the text of member value `cell` of self, as struct printing
// writes it.
void AppendMemberText(TextBuffer* out, VXObjectBase* self, const RValue* cell)
{
    if (cell->Kind() == VALUE_UNDEFINED) {
        TextBuffer_AppendText(out, "undefined");
        return;
    }
    if (const VXObjectBase* object = RValue_AsObject(cell); object && RValue_ToStringIsPrinting(object)) {
        TextBuffer_AppendText(out, "\"Warning: recursive struct found\"");
        return;
    }
    // The indexed read: a native property is printed as its getter's value.
    ScriptVar value;
    if (Property_Is(cell)) Property_Get(cell->obj, self, &value.Value(), kNoArrayIndex);
    else value = *cell;
    RValue_ToString(&value.Value(), out);
}

}  // namespace

// --- Plain structs and the shared prototypes.

VXObjectBase* JS_CreateObjectPrototype() { return NewPrototype("Object", Struct_ToString); }

VXObjectBase* JS_ObjectPrototype()
{
    SharedPrototype& shared = ObjectPrototype();
    shared.ForgetIfStale();
    if (!shared.object) shared.Made(JS_CreateObjectPrototype());
    shared.KeepAlive();
    return shared.object;
}

void JS_ObjectConstruct(RValue* out)
{
    VXObjectBase* proto = JS_ObjectPrototype();
    VXObjectBase* object = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    object->className = "Object";
    JS_InstallStandardHooks(object);
    object->prototype = proto;
    GC_WriteBarrier(object, proto);
    RValue_ReleaseRefs(out);
    out->obj = object;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
}

VXObjectBase* JS_FunctionPrototype()
{
    SharedPrototype& shared = FunctionPrototype();
    if (shared.object && shared.generation != Variable_TablesGeneration()) return JS_CreateFunctionPrototype();
    shared.KeepAlive();
    return shared.object;
}

VXObjectBase* JS_CreateFunctionPrototype()
{
    SharedPrototype& shared = FunctionPrototype();
    shared.ForgetIfStale();
    if (!shared.object) {
        shared.Made(NewPrototype("[[Method]]", Method_ToString));
        // Its own "toString" was made before it existed: give it the
        // prototype every later function object gets.
        const RValue* cell = shared.object->FindSlot(Variable_FindByKind("toString", 0));
        if (VXObjectBase* toString = cell ? RValue_AsObject(cell) : nullptr) {
            toString->prototype = shared.object;
            GC_WriteBarrier(toString, shared.object);
        }
    }
    shared.KeepAlive();
    return shared.object;
}

VXObjectBase* JS_MethodPrototype()
{
    SharedPrototype& shared = MethodValuePrototype();
    shared.ForgetIfStale();
    if (!shared.object) {
        // Its "toString" is a method too: made while this one is being
        // made, it gets no prototype from here (its own is the function
        // prototype).
        static bool making = false;
        if (making) return nullptr;
        struct Making {
            Making() { making = true; }
            ~Making() { making = false; }
        } scope;
        shared.Made(NewPrototype("[[Method]]", Method_ToString));
    }
    shared.KeepAlive();
    return shared.object;
}

void JS_MarkSharedPrototypes()
{
    for (const SharedPrototype* shared : {&ObjectPrototype(), &FunctionPrototype(), &MethodValuePrototype()})
        if (shared->object && !shared->contained) shared->object->Mark(true);
}

void JS_ForgetSharedPrototypes()
{
    ObjectPrototype() = SharedPrototype{};
    FunctionPrototype() = SharedPrototype{};
    MethodValuePrototype() = SharedPrototype{};
}

// --- Native function objects.

CScriptRef* JS_CreateNativeFunction(BuiltinFunction function, int argumentCount, bool constructible)
{
    auto* method = new CScriptRef();
    method->builtin = function;
    method->className = "Function";
    JS_InstallStandardHooks(method);
    // Not the method values' prototype: the function prototype, or none
    // while it does not exist.
    method->prototype = JS_FunctionPrototype();
    if (method->prototype) GC_WriteBarrier(method, method->prototype);
    method->hasInstance = Function_HasInstance;
    if (constructible) method->construct = JS_ObjectConstruct;
    method->AddInt("length", argumentCount, 0);
    return method;
}

int32_t Function_HasInstance(VXObjectBase* method, const RValue* value)
{
    const VXObjectBase* object = RValue_AsObject(value);
    if (!object) return kInstanceTestNotAnObject;
    if (!method || !method->IsMethod()) return kInstanceTestNo;
    const VXObjectBase* target = static_cast<CScriptRef*>(method)->staticStruct;
    if (!target) return kInstanceTestNo;
    int hops = 0;
    for (const VXObjectBase* p = object->prototype; p && hops < kPrototypeChainLimit; p = p->prototype, ++hops) {
        if (p == target) return kInstanceTestYes;
    }
    return kInstanceTestNo;
}

// --- The "toString" bodies.

void Struct_ToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*)
{
    TextBufferScope text;
    TextBuffer_AppendText(&text.buffer, "{ ");
    if (self && (self->members || self->SlotLayout())) {
        // The keys are taken first: a member's toString may add members
        // to self, and the map may rebuild under an iteration.
        std::vector<int32_t> keys;
        self->VisitLaidOutMembers([&](int32_t id, const RValue*) { keys.push_back(id); });
        if (self->members)
            for (auto& e : *self->members) keys.push_back(e.key);
        // The element store of an array-like object is no member.
        const VXObjectBase* store = JS_ElementStore(self);
        bool first = true;
        for (int32_t key : keys) {
            const RValue* cell = self->FindSlot(key);
            if (!cell || cell->Kind() == VALUE_UNSET) continue;
            if (store && RValue_AsObject(cell) == store) continue;
            const char* name = Variable_GetName(key);
            if (!first) TextBuffer_AppendText(&text.buffer, ", ");
            first = false;
            TextBuffer_AppendText(&text.buffer, name);
            TextBuffer_AppendText(&text.buffer, " : ");
            AppendMemberText(&text.buffer, self, cell);
        }
    }
    TextBuffer_AppendText(&text.buffer, " }");
    RValue_SetString(&result, text.buffer.Text());
}

void Method_ToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*)
{
    const char* name = (self && self->IsMethod()) ? static_cast<CScriptRef*>(self)->name : nullptr;
    if (!name || !*name) {
        RValue_SetString(&result, "function");
        return;
    }
    TextBufferScope text;
    TextBuffer_AppendText(&text.buffer, "function ");
    TextBuffer_AppendText(&text.buffer, name);
    RValue_SetString(&result, text.buffer.Text());
}
