// The declarations' lists and the code-link record built from them, the
// compiled frame, and the member, call and throw helpers.
#include "script/Compiled_Api.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "script/Builtin_Variables.h"
#include "script/GC_Barrier.h"
#include "script/GameData_View.h"
#include "script/Object_Family.h"
#include "script/Object_Semantics.h"
#include "script/RValue_Operators.h"
#include "script/Script_Exception.h"
#include "script/Script_Static.h"
#include "script/Script_Struct.h"
#include "script/Variable_Access.h"
#include "script/Variable_Global.h"
#include "script/Variable_Instances.h"
#include "script/Variable_Targets.h"
#include "script/VXObjectBase.h"

namespace {

// The list heads are constant-initialised: a declaration in any file may
// register itself during start-up, before or after any other.
constinit CompiledBuiltin* g_builtins = nullptr;
constinit CompiledVariable* g_variables = nullptr;
constinit CompiledEntry* g_entries = nullptr;

// Instance ids start here (below are object indices and the keywords).
constexpr int32_t kFirstInstanceId = 100000;

// The record and the arrays it points at; built once, kept for the run.
struct LinkTables {
    std::vector<SNameId*> variables;
    std::vector<SNameId*> builtins;
    std::vector<SCompiledScript> scripts;
    SCodeLink record;
};

bool NameLess(const SNameId* a, const SNameId* b) { return std::strcmp(a->name, b->name) < 0; }

LinkTables BuildTables()
{
    LinkTables t;
    for (CompiledVariable* v = g_variables; v; v = v->next) t.variables.push_back(&v->ref);
    for (CompiledBuiltin* b = g_builtins; b; b = b->next) t.builtins.push_back(&b->ref);
    std::vector<CompiledEntry*> entries;
    for (CompiledEntry* e = g_entries; e; e = e->next) entries.push_back(e);
    // Registration order depends on the link; names give one order that
    // both the runner and the data writer can reproduce.
    std::stable_sort(t.variables.begin(), t.variables.end(), NameLess);
    std::stable_sort(t.builtins.begin(), t.builtins.end(), NameLess);
    std::sort(entries.begin(), entries.end(),
              [](const CompiledEntry* a, const CompiledEntry* b) { return std::strcmp(a->Name(), b->Name()) < 0; });
    t.variables.push_back(nullptr);
    t.builtins.push_back(nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
        CompiledEntry* e = entries[i];
        e->codeIndex = int32_t(i);
        e->info.id = kFunctionIdScript + int32_t(i);
        t.scripts.push_back(SCompiledScript{e->Name(), e->function, &e->info});
    }
    t.record.variableRefs = t.variables.data();
    t.record.builtinRefs = t.builtins.data();
    t.record.compiledScripts = t.scripts.data();
    t.record.codeEntryCount = uint32_t(t.scripts.size());
    t.record.stackTraceHead = StackTrace_HeadAddress();
    return t;
}

}  // namespace

CompiledBuiltin::CompiledBuiltin(const char* name) : ref{name, -1}, next(g_builtins) { g_builtins = this; }

CompiledVariable::CompiledVariable(const char* name) : ref{name, -1}, next(g_variables) { g_variables = this; }

CompiledEntry::CompiledEntry(const char* name, CompiledFunction f) : function(f), info{name, -1}, next(g_entries)
{
    g_entries = this;
}

const SCodeLink& Compiled_LinkRecord()
{
    // Made on first use, after every static declaration has registered.
    static const LinkTables* tables = new LinkTables(BuildTables());
    return tables->record;
}

// --- The frame.

VXObjectBase* CompiledFrame::Statics() const
{
    return m_entry.CodeIndex() < 0 ? nullptr : Script_GetCodeStatic(m_entry.CodeIndex());
}

// --- Members.

namespace {

// The object's own set slot for v when it answers the general read as a
// copy of it (an array is read through its owner's scope there); null
// otherwise.
const RValue* CopiedSlot(const VXObjectBase* object, const CompiledVariable& v)
{
    const RValue* slot = Compiled_PeekMember(object, v);
    return slot && slot->Kind() != VALUE_ARRAY ? slot : nullptr;
}

// The reads that need no general lookup: an instance's placed variable is
// the number its getter gives, a copied slot its value, made in out (which
// holds nothing yet). False, out untouched, otherwise.
bool ReadDirect(VXObjectBase* object, const CompiledVariable& v, RValue& out)
{
    if (const BuiltinVariablePlace* place = Compiled_InstancePlace(object, v)) {
        out.InitReal(Compiled_PlacedReal(object, *place));
        return true;
    }
    if (const RValue* slot = CopiedSlot(object, v)) {
        RValue_CopyInit(&out, slot);
        return true;
    }
    return false;
}

}  // namespace

ScriptVar Compiled_GetMember(VXObjectBase* object, const CompiledVariable& v)
{
    ScriptVar out;
    if (ReadDirect(object, v, out.Value())) return out;
    if (object && !Variable_GetMember(object, v.Id(), kNoArrayIndex, &out.Value(), false, false)) {
        out = ScriptVar();
    }
    if (out.Kind() == VALUE_UNSET) out = ScriptVar();
    return out;
}

void Compiled_SetMember(VXObjectBase* object, const CompiledVariable& v, const ScriptVar& value)
{
    if (!object) return;
    // A value that refers to no object needs no write parent (the store
    // makes no reference, and whatever copies the member makes root the
    // object themselves).
    const uint32_t kind = value.Kind();
    if (kind != VALUE_ARRAY && kind != VALUE_OBJECT) {
        if (RValue* slot = Compiled_PlainValueSlot(object, v)) {
            RValue_Assign(slot, &value.Value());
            return;
        }
        Variable_SetMember(object, v.Id(), kNoArrayIndex, &value.Value());
        return;
    }
    GCRootScope parent(object);
    Variable_SetMember(object, v.Id(), kNoArrayIndex, &value.Value());
}

bool Compiled_ManagedWriteMayRefuse()
{
    // The managed-object rule of instance writes (Variable_SetMember).
    int32_t depth = 0;
    const char* why = nullptr;
    return Instance_ManagedLock(&depth, &why);
}

CompiledTarget::CompiledTarget(const ScriptVar& value) : m_value(value), m_object(RValue_AsObject(&value.Value()))
{
    const uint32_t kind = value.Kind();
    if (m_object || (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_REF)) return;
    const int32_t id = RValue_ToInt32(&value.Value());
    if (id < kFirstInstanceId) return;
    VXObjectBase* instance = Instance_Find(id);
    if (instance && !(Instance_Flags(instance) & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING)))
        m_object = instance;
}

ScriptVar Compiled_GetMember(const CompiledTarget& t, const CompiledVariable& v)
{
    if (VXObjectBase* object = t.Object()) {
        ScriptVar out;
        if (ReadDirect(object, v, out.Value())) return out;
        if (Variable_GetMember(object, v.Id(), kNoArrayIndex, &out.Value(), false, false)) {
            if (out.Kind() == VALUE_UNSET) out = ScriptVar();
            return out;
        }
    }
    return Compiled_GetMember(t.Value(), v);
}

namespace {

// The instance id a value names as a whole number or a reference; -1 for
// any other value (an object index, all, noone, a fraction, a struct).
int64_t InstanceIdOf(const RValue& v)
{
    if (v.Kind() == VALUE_REF) return int32_t(uint32_t(v.v64));
    if (v.Kind() == VALUE_REAL && v.val >= kFirstInstanceId && v.val <= INT32_MAX && v.val == double(int64_t(v.val)))
        return int64_t(v.val);
    return -1;
}

}  // namespace

bool Compiled_InstanceExists(const CompiledBuiltin& instanceExists, VXObjectBase* self, VXObjectBase* other,
                             const ScriptVar& value)
{
    const int64_t id = InstanceIdOf(value.Value());
    if (id < kFirstInstanceId) return Compiled_CallBuiltin(instanceExists, self, other, value).Bool();
    const VXObjectBase* instance = Instance_Find(int32_t(id));
    return instance && Instance_IsActive(instance);
}

bool Compiled_VariableInstanceExists(const CompiledBuiltin& variableInstanceExists, VXObjectBase* self,
                                     VXObjectBase* other, const ScriptVar& target, const CompiledVariable& v)
{
    const int64_t id = InstanceIdOf(target.Value());
    const int32_t member = v.Id();
    if (id < kFirstInstanceId || member < kFirstVariableId)
        return Compiled_CallBuiltin(variableInstanceExists, self, other, target, ScriptVar(v.ref.name)).Bool();
    // The builtin tries the instance the id names when it lives, is not
    // being destroyed, is active and is not kept in the deactivated list.
    VXObjectBase* instance = Instance_Find(int32_t(id));
    constexpr uint32_t kNotTried = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING | INSTANCE_FLAG_DEACTIVATED |
                                   INSTANCE_FLAG_IN_DEACTIVATED_LIST;
    if (!instance || (Instance_Flags(instance) & kNotTried)) return false;
    // A set slot of its own that holds a value answers at once; otherwise
    // the member read the builtin makes (a native property's getter, the
    // prototypes) decides.
    if (Compiled_PeekMember(instance, v)) return true;
    RValue out = RValue_Undefined();
    const bool found = Variable_GetMember(instance, member, kNoArrayIndex, &out, false, false) &&
                       out.Kind() != VALUE_UNSET;
    RValue_ReleaseRefs(&out);
    return found;
}

namespace {
CompiledMapFind g_mapFind = nullptr;
}

void Compiled_SetMapFind(CompiledMapFind find) { g_mapFind = find; }

bool Compiled_MapFind(const ScriptVar& map, const ScriptVar& key, ScriptVar& value)
{
    // Emptied in place: the reader copies into a value that holds nothing.
    RValue_ReleaseRefs(&value.Value());
    value.Value() = RValue_Undefined();
    return g_mapFind && g_mapFind(const_cast<RValue*>(&map.Value()), const_cast<RValue*>(&key.Value()), value.Value());
}

namespace {
CompiledTextRun g_textRun = nullptr;
}

CompiledTextRun Compiled_SetTextRun(CompiledTextRun draw)
{
    const CompiledTextRun replaced = g_textRun;
    g_textRun = draw;
    return replaced;
}

void Compiled_DrawTextRun(int argc, RValue* const* args)
{
    if (g_textRun) g_textRun(argc, args);
}

ScriptVar Compiled_GetMember(const ScriptVar& target, const CompiledVariable& v)
{
    if (VXObjectBase* object = RValue_AsObject(&target.Value())) return Compiled_GetMember(object, v);
    ScriptVar out;
    Variable_GetOnTargetChecked(&target.Value(), v.Id(), kNoArrayIndex, &out.Value(), false, false);
    if (out.Kind() == VALUE_UNSET) out = ScriptVar();
    return out;
}

void Compiled_SetMember(const ScriptVar& target, const CompiledVariable& v, const ScriptVar& value)
{
    if (VXObjectBase* object = RValue_AsObject(&target.Value())) {
        Compiled_SetMember(object, v, value);
        return;
    }
    RValue_SetVariableOn(&target.Value(), v.Id(), kNoArrayIndex, &value.Value());
}

// Game-wide builtin variables (room, room_width, ...) have ids below the
// first variable id; they are read and written through their routines,
// which ignore self.
static bool IsBuiltinId(int32_t id) { return id >= 0 && id < kFirstVariableId; }

ScriptVar Compiled_GetGlobal(const CompiledVariable& v) { return Compiled_GetGlobalAt(v, kNoArrayIndex); }

void Compiled_SetGlobal(const CompiledVariable& v, const ScriptVar& value)
{
    Compiled_SetGlobalAt(v, kNoArrayIndex, value);
}

ScriptVar Compiled_GetGlobalAt(const CompiledVariable& v, int32_t index)
{
    ScriptVar out;
    if (IsBuiltinId(v.Id())) Variable_BuiltIn_Get(Variable_GlobalObject(), v.Id(), index, &out.Value());
    else Variable_Global_Get(v.Id(), index, &out.Value(), false, false);
    if (out.Kind() == VALUE_UNSET) out = ScriptVar();
    return out;
}

void Compiled_SetGlobalAt(const CompiledVariable& v, int32_t index, const ScriptVar& value)
{
    if (IsBuiltinId(v.Id())) Variable_BuiltIn_Set(Variable_GlobalObject(), v.Id(), index, &value.Value());
    else Variable_Global_SetIndexed(v.Id(), index, &value.Value());
}

// --- Calls and throw.

ScriptVar Compiled_CallMethodArgs(const ScriptVar& callee, VXObjectBase* self, VXObjectBase* other, int argc,
                                  RValue** args)
{
    ScriptVar result;
    Method_Call(self, other, result.Value(), argc, &callee.Value(), args);
    return result;
}

namespace {
// The compiled function of an instance's member v when the read takes the
// instance's own set slot (ReadDirect) and finds there a method of a
// compiled function that Method_Call would run with the instance as self:
// bound to the instance itself or to no self. Null otherwise.
CompiledFunction OwnMemberFunction(const VXObjectBase* instance, const CompiledVariable& v)
{
    if (Compiled_InstancePlace(instance, v)) return nullptr;
    const RValue* slot = CopiedSlot(instance, v);
    if (!slot || slot->Kind() != VALUE_OBJECT || !slot->obj || !slot->obj->IsMethod()) return nullptr;
    const auto* method = static_cast<const CScriptRef*>(slot->obj);
    const VXObjectBase* bound = RValue_AsObject(&method->boundSelf);
    if (!method->function || (bound && bound != instance)) return nullptr;
    return method->function;
}

// The compiled function that calling member v of the object runs with the
// object as self, when the member's slot is found in place: for an
// instance its own member (OwnMemberFunction); for another object its own
// set slot for v, else the nearest prototype's (the general read's chain),
// holding a method of a compiled function bound to no self. Null for
// anything else (a native property, a bound method, a chain the general
// read may end otherwise): call through the read then.
CompiledFunction MemberFunction(const VXObjectBase* object, const CompiledVariable& v)
{
    const int32_t id = v.Id();
    if (!object || id < kFirstVariableId) return nullptr;
    if (object->kind == OBJECT_KIND_INSTANCE) return OwnMemberFunction(object, v);
    // The object itself, then at most as many prototypes as the read walks.
    constexpr int kChain = 1 + kPrototypeChainLimit;
    const VXObjectBase* o = object;
    for (int hops = 0; o && hops < kChain; o = o->prototype, ++hops) {
        const RValue* slot = nullptr;
        if (const int32_t i = o->SlotIndex(id); i >= 0) {
            slot = &o->slots[i];
        } else if (o->members) {
            if (const MemberMap::Entry* e = o->members->Find(id)) slot = e->value;
        }
        if (!slot || slot->Kind() == VALUE_UNSET) continue;
        if (slot->Kind() != VALUE_OBJECT || !slot->obj || !slot->obj->IsMethod()) return nullptr;
        const auto* method = static_cast<const CScriptRef*>(slot->obj);
        if (!method->function || method->boundSelf.Kind() == VALUE_OBJECT) return nullptr;
        return method->function;
    }
    return nullptr;
}

// Runs member v of the object as MemberFunction finds it, into result;
// false, nothing run, when it finds none.
bool CallInPlace(VXObjectBase* object, const CompiledVariable& v, VXObjectBase* other, int argc, RValue** args,
                 ScriptVar& result)
{
    const CompiledFunction function = MemberFunction(object, v);
    if (!function) return false;
    function(object, other, result.Value(), argc < 0 ? 0 : argc, args);
    return true;
}
}  // namespace

ScriptVar Compiled_CallMemberArgs(const ScriptVar& target, const CompiledVariable& v, VXObjectBase* other, int argc,
                                  RValue** args)
{
    VXObjectBase* object = RValue_AsObject(&target.Value());
    if (ScriptVar result; CallInPlace(object, v, other, argc, args, result)) return result;
    return Compiled_CallMethodArgs(Compiled_GetMember(target, v), object, other, argc, args);
}

ScriptVar Compiled_CallOwnMemberArgs(VXObjectBase* self, const CompiledVariable& v, VXObjectBase* other, int argc,
                                     RValue** args)
{
    if (ScriptVar result; CallInPlace(self, v, other, argc, args, result)) return result;
    return Compiled_CallMethodArgs(Compiled_GetMember(self, v), self, other, argc, args);
}

bool Compiled_WeakRefAlive(const ScriptVar& ref)
{
    const VXObjectBase* object = RValue_AsObject(&ref.Value());
    return object && object->kind == OBJECT_KIND_WEAKREF && static_cast<const CWeakRef*>(object)->Target() != nullptr;
}

namespace {
// The builtin that binds a method to a self.
CompiledBuiltin b_method{"method"};
}  // namespace

ScriptVar Compiled_CallMethodAsArgs(const ScriptVar& callee, VXObjectBase* self, VXObjectBase* other, int argc,
                                    RValue** args)
{
    VXObjectBase* object = RValue_AsObject(&callee.Value());
    if (object && object->IsMethod()) {
        const auto* ref = static_cast<const CScriptRef*>(object);
        // For a game script's function, method() makes a method of that
        // function bound to self, which Method_Call calls with self.
        if (!ref->builtin && ref->function && GameData_ScriptByFunction(ref->function)) {
            ScriptVar result;
            ref->function(self, other, result.Value(), argc, args);
            return result;
        }
    }
    const ScriptVar bound = Compiled_CallBuiltin(b_method, self, other, Compiled_ObjectValue(self), callee);
    return Compiled_CallMethodArgs(bound, self, other, argc, args);
}

void Compiled_Throw(const ScriptVar& value) { Script_Throw(value.Value()); }

// --- Initialisers.

void Compiled_BindFunction(VXObjectBase* self, const CompiledVariable& name, CompiledFunction function)
{
    if (!self) return;
    RValue* slot = self->GetSlotForWrite(name.Id());
    GCRootStack_Push(self);
    RValue method = RValue_Undefined();
    Method_Create(&method, function, self);
    if (slot) RValue_Assign(slot, &method);
    GCRootStack_Pop(1);
    RValue_ReleaseRefs(&method);
}

void Compiled_StoreMember(VXObjectBase* object, const CompiledVariable& v, const ScriptVar& value)
{
    if (!object) return;
    GCRootScope parent(object);
    if (RValue* slot = object->GetSlotForRead(v.Id())) RValue_Assign(slot, &value.Value());
}

int Compiled_SelectString(const RValue& subject, const CompiledString* const* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (RValue_Equal(&subject, &cases[i]->Value())) return int(i);
    }
    return -1;
}

// --- Structs and classes.

ScriptVar Compiled_NewStruct()
{
    ScriptVar out;
    Struct_Create(&out.Value());
    JS_MakePlainObject(&out.Value());
    return out;
}

ScriptVar Compiled_ObjectValue(VXObjectBase* object)
{
    RValue v = RValue_Undefined();
    if (object) {
        v.obj = object;
        v.flags = 0;
        v.kind = VALUE_OBJECT;
    }
    return ScriptVar(v);
}

ScriptVar Compiled_MethodValue(CompiledFunction function, VXObjectBase* self)
{
    ScriptVar out;
    Method_Create(&out.Value(), function, self);
    return out;
}

namespace {
// The mark of a static struct whose class statics exist (or are being
// made); a name no script can write.
CompiledVariable v_classStaticsMade{"@@class_statics@@"};
}  // namespace

VXObjectBase* Compiled_ClassStatics(const CompiledClass& cls)
{
    const int32_t index = cls.constructor.CodeIndex();
    VXObjectBase* statics = index < 0 ? nullptr : Script_GetCodeStatic(index);
    if (!statics) return nullptr;
    RValue mark = RValue_Undefined();
    if (Variable_GetMember(statics, v_classStaticsMade.Id(), kNoArrayIndex, &mark, false, false) &&
        mark.Kind() != VALUE_UNDEFINED && mark.Kind() != VALUE_UNSET) {
        RValue_ReleaseRefs(&mark);
        return statics;
    }
    RValue_ReleaseRefs(&mark);
    Compiled_SetMember(statics, v_classStaticsMade, ScriptVar(true));
    VXObjectBase_SetClassNameOnce(statics, cls.constructor.Name());
    if (cls.parent) {
        if (VXObjectBase* parentStatics = Compiled_ClassStatics(*cls.parent)) {
            VXObjectBase_SetPrototype(statics, parentStatics);
        }
    }
    if (cls.makeStatics) cls.makeStatics(statics);
    return statics;
}

ScriptVar Compiled_NewArgs(const CompiledClass& cls, int argc, RValue** args)
{
    VXObjectBase* statics = Compiled_ClassStatics(cls);
    ScriptVar out = Compiled_NewStruct();
    VXObjectBase* object = RValue_AsObject(&out.Value());
    GCRootScope root(object);
    if (statics) VXObjectBase_SetPrototype(object, statics);
    // The bodies, the parent's first, outermost ancestor first.
    const CompiledClass* chain[16];
    int depth = 0;
    for (const CompiledClass* c = cls.parent; c && depth < 16; c = c->parent) chain[depth++] = c;
    for (int i = depth - 1; i >= 0; --i) {
        ScriptVar ignored;
        chain[i]->constructor.function(object, object, ignored.Value(), 0, args);
    }
    ScriptVar ignored;
    cls.constructor.function(object, object, ignored.Value(), argc, args);
    return out;
}
