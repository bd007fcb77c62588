// Variables and struct members by name, member enumeration and removal,
// deep copies, static structs, and alarms.
//
// Names of builtin variables (x, alarm, ...) address the builtin only on
// instances and the global object; on structs every name is a member's,
// since structs have no builtin variables.
#include "function/Function_Variable.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "file/Async_Request.h"
#include "function/Function_Support.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Instance_Builtins.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Variables.h"
#include "script/GC_Barrier.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/RValue_Operators.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Static.h"
#include "script/Script_Struct.h"
#include "script/Script_Var.h"
#include "script/Variable_Access.h"
#include "script/Variable_Global.h"
#include "script/Variable_Names.h"

namespace {

// Reaches variables of instances, structs and the global object by a name or id that is only known
// when the call runs. ResolveTarget turns the first argument into an object and NameId turns the
// name into an id; ReadMember, Variable_SetMember and RemoveMember then do the access. An object
// can hold members both in laid-out slots and in a map, so walks over members visit the two in
// turn. Cloning recurses between CloneValue, CloneArray and CloneObject, which share one map of
// the copies made so far. Function_Variable_Init registers the builtins, often several names for
// one body.
void SetBool(RValue& result, bool b)
{
    RValue_ReleaseRefs(&result);
    result.InitBool(b);
}

void SetObject(RValue& result, VXObjectBase* object)
{
    RValue_ReleaseRefs(&result);
    result.obj = object;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

bool IsInstance(const VXObjectBase* o) { return o && o->kind == OBJECT_KIND_INSTANCE; }

// An object value, or an id through the instance walk (-5 the global
// object); null when nothing answers.
VXObjectBase* ResolveTarget(VXObjectBase* self, VXObjectBase* other, RValue* args, int n)
{
    if (args[n].Kind() == VALUE_OBJECT) return args[n].obj;
    const int32_t id = VXGI32(args, n);
    if (id == -5) return Variable_GlobalObject();
    return Instance_FindFirstById(self, other, id);
}

// The variable id of a name on a target: the builtin's for instances and the
// global object, else the user id (made when `create`); -1 for none.
int32_t NameId(VXObjectBase* target, const char* name, bool create)
{
    if (IsInstance(target) || target == Variable_GlobalObject()) {
        // Tried first for instances and the global object, so a builtin name never reaches a user
        // variable there.
        const int32_t builtin = Variable_BuiltIn_Find(name);
        if (builtin >= 0) return builtin;
    }
    // Only writers pass create. Reads and tests pass false, so asking for an unknown name does not
    // add it to the name table.
    if (create) return Variable_Instance_FindOrAdd(name);
    // A struct member named as a built-in variable ("x", "y") sits under
    // the built-in's id, where a by-name add puts it.
    const int32_t id = Variable_Instance_Find(name);
    return id >= 0 ? id : Variable_BuiltIn_Find(name);
}

bool IsInternalName(const char* name) { return name[0] == '@' && name[1] == '@'; }

// Member read; false (out undefined) when missing or unset.
bool ReadMember(VXObjectBase* target, int32_t id, RValue* out)
{
    *out = RValue_Undefined();
    if (!target || id < 0) return false;
    // A member that exists but is unset counts as missing. What the failed read may have put in
    // out is released before out goes back to undefined, so callers need no cleanup after false.
    // Since out is overwritten at entry without a release, it must come in holding no reference.
    if (!Variable_GetMember(target, id, kNoArrayIndex, out, false, false) || out->Kind() == VALUE_UNSET) {
        RValue_ReleaseRefs(out);
        *out = RValue_Undefined();
        return false;
    }
    return true;
}

// A slot of the object or of one up its prototype chain (inherited static
// members count).
bool HasSlot(VXObjectBase* object, int32_t id)
{
    for (VXObjectBase* o = object; o; o = o->prototype) {
        const int32_t slot = o->SlotIndex(id);
        // An unset slot does not end the search: the map cell is tried next, then the prototype.
        if (slot >= 0 && o->slots[slot].Kind() != VALUE_UNSET) return true;
        const RValue* cell = o->FindSlot(id);
        if (cell && cell->Kind() != VALUE_UNSET) return true;
    }
    return false;
}

bool HasVariable(VXObjectBase* target, const char* name)
{
    const int32_t id = NameId(target, name, false);
    if (id < 0) return false;
    // Instances and the global object are asked by a real read, since NameId may have given a
    // builtin's id. The value read is only a by-product and is released at once.
    if (IsInstance(target) || target == Variable_GlobalObject()) {
        RValue v;
        const bool found = ReadMember(target, id, &v);
        RValue_ReleaseRefs(&v);
        return found;
    }
    return HasSlot(target, id);
}

// --- Globals.

FUNCTION_BUILTIN(F_VariableGlobalExists)
{
    if (argc < 1) return;
    const char* name = VXGS(args, 0);
    VXObjectBase* global = Variable_GlobalObject();
    SetBool(result, global && HasVariable(global, name));
}

FUNCTION_BUILTIN(F_VariableGlobalGet)
{
    if (argc < 1) return;
    const char* name = VXGS(args, 0);
    VXObjectBase* global = Variable_GlobalObject();
    const int32_t builtin = Variable_BuiltIn_Find(name);
    // A builtin id below the instance boundary is not answered here at all. From the boundary up
    // it is read on the global object under its own id.
    if (!global || (builtin >= 0 && builtin < Variable_BuiltIn_InstanceBoundary())) return;
    RValue v;
    if (ReadMember(global, builtin >= 0 ? builtin : Variable_Instance_Find(name), &v)) {
        // The reference held by v moves into result, so the old content goes first and v is not
        // released afterwards.
        RValue_ReleaseRefs(&result);
        result = v;
    }
}

FUNCTION_BUILTIN(F_VariableGlobalSet)
{
    if (argc < 2) return;
    const char* name = VXGS(args, 0);
    VXObjectBase* global = Variable_GlobalObject();
    if (!global) return;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    // A builtin name never falls through to a user variable: below the boundary the write is
    // dropped, from there on it goes to the builtin.
    if (builtin >= 0) {
        if (builtin >= Variable_BuiltIn_InstanceBoundary()) Variable_SetMember(global, builtin, kNoArrayIndex, &args[1]);
        return;
    }
    Variable_SetMember(global, Variable_Instance_FindOrAdd(name), kNoArrayIndex, &args[1]);
}

// --- Members on a target.

FUNCTION_BUILTIN(F_VariableInstanceExists)
{
    SetBool(result, false);
    if (argc < 2) return;
    const char* name = VXGS(args, 1);
    if (args[0].Kind() == VALUE_OBJECT) {
        SetBool(result, args[0].obj && HasVariable(args[0].obj, name));
        return;
    }
    const int32_t id = VXGI32(args, 0);
    if (id == -5) {
        SetBool(result, Variable_GlobalObject() && HasVariable(Variable_GlobalObject(), name));
        return;
    }
    // Every live, active instance the target names is tried: not destroyed,
    // not being destroyed, not deactivated.
    auto live = [](const CInstance* i) { return !i->Has(kInstanceSkipMask | INSTANCE_IN_DEACTIVATED_LIST); };
    if (id == -3) {
        CRoom* room = Room_Current();
        for (CInstance* i = room ? room->activeHead : nullptr; i; i = i->next)
            if (live(i) && HasVariable(i, name)) return SetBool(result, true);
        return;
    }
    if (id >= 0 && id < kFirstInstanceId) {
        // Numbers below kFirstInstanceId are object indices. The list includes instances of
        // descendant objects, so one child holding the variable makes the answer true.
        const CObject* object = Object_Data(id);
        for (auto* node = object ? object->instancesWithDescendants.first : nullptr; node; node = node->next)
            if (live(node->item) && HasVariable(node->item, name)) return SetBool(result, true);
        return;
    }
    CInstance* instance = Instance_FindFirstById(self, other, id);
    SetBool(result, instance && live(instance) && HasVariable(instance, name));
}

FUNCTION_BUILTIN(F_VariableInstanceGet)
{
    if (argc < 2) return;
    VXObjectBase* target = ResolveTarget(self, other, args, 0);
    const char* name = VXGS(args, 1);
    if (!target) return;
    RValue v;
    if (ReadMember(target, NameId(target, name, false), &v)) {
        RValue_ReleaseRefs(&result);
        result = v;
    }
}

// Decides what SetVariable leaves in result: Plain nothing, Pre the value just given, Post the
// value from before the store. For a member going from 4 to 5, Pre answers 5 and Post answers 4.
enum class SetForm { Plain, Pre, Post };

void SetVariable(RValue& result, VXObjectBase* self, VXObjectBase* other, RValue* target, const char* name,
                 const RValue* value, SetForm form)
{
    if (IsInternalName(name)) {
        Error_Raise("illegal to use internal names (names that start with @@)");
        return;
    }
    VXObjectBase* object = ResolveTarget(self, other, target, 0);
    if (!object) return;
    // The name gets an id even if no object has used it before, which is what lets a set create a
    // member.
    const int32_t id = NameId(object, name, true);
    // The old value has to be read before the store replaces it; a member that did not exist yet
    // answers undefined.
    if (form == SetForm::Post) {
        RValue old;
        ReadMember(object, id, &old);
        RValue_ReleaseRefs(&result);
        result = old;
    }
    // The value is held for the store: a setter may drop the caller's.
    ScriptVar held(*value);
    Variable_SetMember(object, id, kNoArrayIndex, &held.Value());
    // The given value is answered, not what the member holds now; a setter that changed it on the
    // way does not show.
    if (form == SetForm::Pre) RValue_Assign(&result, &held.Value());
}

FUNCTION_BUILTIN(F_VariableInstanceSet)
{
    if (argc >= 3) SetVariable(result, self, other, &args[0], VXGS(args, 1), &args[2], SetForm::Plain);
}
FUNCTION_BUILTIN(F_VariableStructSetPre)
{
    if (argc >= 3) SetVariable(result, self, other, &args[0], VXGS(args, 1), &args[2], SetForm::Pre);
}
FUNCTION_BUILTIN(F_VariableStructSetPost)
{
    if (argc >= 3) SetVariable(result, self, other, &args[0], VXGS(args, 1), &args[2], SetForm::Post);
}

FUNCTION_BUILTIN(F_VariableGetNames)
{
    // An empty array is the answer for a missing argument or target, so scripts can loop over the
    // result without a test.
    Function_NewArrayResult(result, 0);
    if (argc < 1) return;
    VXObjectBase* target = ResolveTarget(self, other, args, 0);
    if (!target || (!target->members && !target->SlotLayout())) return;
    std::vector<const char*> names;
    auto add = [&](int32_t id) {
        const char* name = Variable_GetName(id);
        // Names starting with "<u" and ids without a name are skipped, so the array can be shorter
        // than the number F_VariableNamesCount gives.
        if (name && std::strncmp(name, "<u", 2) != 0) names.push_back(name);
    };
    target->VisitLaidOutMembers([&](int32_t id, const RValue*) { add(id); });
    // A hash of 0 marks a free map cell; the other cells carry the variable id as their key.
    if (const MemberMap* map = target->members)
        for (int32_t i = 0; i < map->capacity; ++i)
            if (map->entries[i].hash != 0) add(map->entries[i].key);
    RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, int64_t(names.size()));
    if (!out) return;
    for (size_t i = 0; i < names.size(); ++i) {
        RValue* slot = out->ElementAt(int32_t(i));
        *slot = RValue_Undefined();
        RValue_SetString(slot, names[i]);
    }
}

FUNCTION_BUILTIN(F_VariableNamesCount)
{
    if (argc < 1) return;
    VXObjectBase* target = ResolveTarget(self, other, args, 0);
    if (!target) {
        result.AssignReal(-1.0);
        return;
    }
    int32_t count = target->members ? target->members->used : 0;
    target->VisitLaidOutMembers([&](int32_t, const RValue*) { ++count; });
    result.AssignReal(double(count));
}

void RemoveMember(VXObjectBase* self, VXObjectBase* other, RValue* target, const char* name)
{
    VXObjectBase* object = ResolveTarget(self, other, target, 0);
    if (!object) return;
    // The member leaves whichever form holds it: a slot is left unset, a
    // map cell goes back to the pool (never a slot: it is the array's).
    const int32_t id = NameId(object, name, false);
    if (id >= 0 && object->RemoveMember(id)) return;
    // On an instance or the global object NameId prefers the builtin's id. If nothing was removed
    // there, a user member with the same name is tried. On a struct NameId already gave the user
    // id if there is one, so no second try is made.
    const int32_t named = Variable_Instance_Find(name);
    if (named >= 0 && named != id) object->RemoveMember(named);
}

FUNCTION_BUILTIN(F_VariableStructRemove)
{
    if (argc >= 2) RemoveMember(self, other, &args[0], VXGS(args, 1));
}

FUNCTION_BUILTIN(F_VariableGetHash)
{
    // The hash is the variable id itself, made on the spot for a new name, so it can be taken
    // before any object has the member.
    if (argc >= 1) result.AssignReal(Variable_Instance_FindOrAdd(VXGS(args, 0)));
}

FUNCTION_BUILTIN(F_StructGetFromHash)
{
    if (argc < 2) return;
    VXObjectBase* target = ResolveTarget(self, other, args, 0);
    RValue v;
    if (ReadMember(target, VXGI32(args, 1), &v)) {
        RValue_ReleaseRefs(&result);
        result = v;
    }
}

FUNCTION_BUILTIN(F_StructSetFromHash)
{
    if (argc < 3) return;
    VXObjectBase* target = ResolveTarget(self, other, args, 0);
    const int32_t id = VXGI32(args, 1);
    if (target && id >= 0) Variable_SetMember(target, id, kNoArrayIndex, &args[2]);
}

FUNCTION_BUILTIN(F_StructForeach)
{
    if (argc < 2 || args[0].kind != VALUE_OBJECT || !args[0].obj) {
        Error_Raise("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    RValue* func = VXGCallable(self, other, args, 1);
    if (!func) return;
    VXObjectBase* s = args[0].obj;
    if (!s->members && !s->SlotLayout()) return;
    // The ids first: the calls may change the map.
    std::vector<int32_t> ids;
    s->VisitLaidOutMembers([&](int32_t id, const RValue*) { ids.push_back(id); });
    for (int32_t i = 0; s->members && i < s->members->capacity; ++i)
        if (s->members->entries[i].hash != 0) ids.push_back(s->members->entries[i].key);
    // Rooted for the whole walk, since the calls may drop the last other reference to it.
    GCRootScope keep(s);
    for (int32_t id : ids) {
        // Looked up anew for each id: an earlier call may have removed the member, which is then
        // skipped, or moved its cell. Members added during the walk are not visited, as their ids
        // were not gathered.
        const RValue* cell = s->FindSlot(id);
        const char* name = Variable_GetName(id);
        if (!cell || !name) continue;
        RValue call[2];
        call[0] = RValue_Undefined();
        RValue_SetString(&call[0], name);
        RValue_CopyInit(&call[1], cell);
        ScriptVar out;
        const int rc = Method_CallIfMethod(self, other, &out.Value(), func, 2, call);
        RValue_ReleaseRefs(&call[0]);
        RValue_ReleaseRefs(&call[1]);
        // A code of 2 ends the walk, tested only after both arguments are released so that leaving
        // early loses no reference.
        if (rc == 2) return;
    }
}

// --- Deep copies.

struct CloneHash {
    // Only arrays and objects are entered as keys, but CloneValue looks up each value it meets, so
    // plain values have to hash too.
    size_t operator()(const RValue& v) const { return RValue_Hash(&v); }
};
struct CloneEqual {
    bool operator()(const RValue& a, const RValue& b) const
    {
        // Containers are the same only when they are the same object.
        if (a.Kind() == VALUE_ARRAY || a.Kind() == VALUE_OBJECT || b.Kind() == VALUE_ARRAY || b.Kind() == VALUE_OBJECT)
            return a.Kind() == b.Kind() && a.ptr == b.ptr;
        return RValue_Compare(&a, &b, Math_Epsilon, false) == 0;
    }
};
// Source container -> its copy (both uncounted: the sources live in the
// value being copied, the copies in the result being built).
using CloneMap = std::unordered_map<RValue, RValue, CloneHash, CloneEqual>;

// Declared ahead because CloneArray and CloneObject call it for their contents and it calls them
// back. depth is the number of container levels still to be copied.
void CloneValue(const RValue* v, RValue* out, double depth, CloneMap& map);

void CloneArray(const RValue* v, RValue* out, double depth, CloneMap& map)
{
    RefDynamicArrayOfRValue* source = v->arr;
    RValue copy = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&copy);
    // Entered before the elements are cloned: an array that contains itself then finds this copy,
    // and the clone has the same loop. Entered later, each pass round the loop would start another
    // copy until depth ran out.
    map.emplace(*v, copy);
    RValue_Assign(out, &copy);
    GCRootScope keep(array);
    // Going from the last index down, the first store already gives the copy its full length.
    for (int32_t i = source->length - 1; i >= 0; --i) {
        // The length is read again on each pass, so a source that got shorter meanwhile is not
        // read past its end.
        if (i >= source->length) continue;
        RValue element = RValue_Undefined();
        CloneValue(source->ElementAt(i), &element, depth - 1, map);
        copy.ArraySetElement(&element, nullptr, i);
        RValue_ReleaseRefs(&element);
    }
}

void CloneObject(const RValue* v, RValue* out, double depth, CloneMap& map)
{
    VXObjectBase* source = v->obj;
    RValue copy = RValue_Undefined();
    Struct_Create(&copy);
    VXObjectBase* object = copy.obj;
    // Class name and prototype are shared with the source, not cloned, so both structs see the
    // same static members.
    object->className = source->className;
    object->prototype = source->prototype;
    if (source->prototype) GC_WriteBarrier(object, source->prototype);
    map.emplace(*v, copy);
    RValue_Assign(out, &copy);
    if (!source->members && !source->SlotLayout()) return;
    GCRootScope keep(object);
    std::vector<int32_t> ids;
    source->VisitLaidOutMembers([&](int32_t id, const RValue*) { ids.push_back(id); });
    for (int32_t i = 0; source->members && i < source->members->capacity; ++i)
        if (source->members->entries[i].hash != 0) ids.push_back(source->members->entries[i].key);
    for (int32_t id : ids) {
        const RValue* cell = source->FindSlot(id);
        if (!cell) continue;
        VXObjectBase* member = RValue_AsObject(cell);
        if (member && member->IsMethod()) {
            auto* method = static_cast<CScriptRef*>(member);
            // A method bound to the source would go on changing the source when called on the
            // copy, so it is replaced by one bound to the copy. Methods with another self, or
            // none, are shared as they are. Neither case looks at depth.
            if (RValue_AsObject(&method->boundSelf) == source) {
                // Rebound to the copy.
                RValue rebound = RValue_Undefined();
                RValue_InitEmptyMethod(&rebound);
                auto* m = static_cast<CScriptRef*>(rebound.obj);
                m->codeEntry = method->codeEntry;
                m->builtin = method->builtin;
                m->function = method->function;
                m->staticStruct = method->staticStruct;
                m->capturedScope = method->capturedScope;
                m->hasInstance = method->hasInstance;
                m->construct = method->construct;
                m->name = method->name;
                m->prototype = method->prototype;
                m->className = method->className;
                m->flags = method->flags;
                m->boundSelf = RValue_Undefined();
                m->boundSelf.obj = object;
                m->boundSelf.kind = VALUE_OBJECT;
                // Each collector object stored into the new method needs its barrier: the self
                // always, the other three only when present.
                GC_WriteBarrier(m, object);
                if (m->staticStruct) GC_WriteBarrier(m, m->staticStruct);
                if (m->prototype) GC_WriteBarrier(m, m->prototype);
                if (m->capturedScope) GC_WriteBarrier(m, m->capturedScope);
                Variable_SetMember(object, id, kNoArrayIndex, &rebound);
            } else {
                Variable_SetMember(object, id, kNoArrayIndex, cell);
            }
            continue;
        }
        // A kind the clone writes nothing for (vectors, accessors, null,
        // iterators) leaves the copy's member unset.
        RValue element = RValue_Undefined();
        element.kind = VALUE_UNSET;
        CloneValue(cell, &element, depth - 1, map);
        Variable_SetMember(object, id, kNoArrayIndex, &element);
        RValue_ReleaseRefs(&element);
    }
}

void CloneValue(const RValue* v, RValue* out, double depth, CloneMap& map)
{
    // The lookup comes before the depth test and is what keeps sharing intact: a struct holding
    // one array in two members gets one copied array in both.
    auto found = map.find(*v);
    if (found != map.end()) {
        RValue_Assign(out, &found->second);
        return;
    }
    switch (v->Kind()) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_PTR: case VALUE_UNDEFINED: case VALUE_INT32:
    case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
        RValue_Assign(out, v);
        return;
    case VALUE_ARRAY:
        // At depth 0 the container is shared, not copied. With variable_clone(s, 1), s itself is
        // copied, its members are reached with depth 0, and an array among them is still the
        // source's own array.
        if (depth <= 0 || !v->arr) RValue_Assign(out, v);
        else CloneArray(v, out, depth, map);
        return;
    case VALUE_OBJECT:
        if (depth <= 0 || !v->obj) RValue_Assign(out, v);
        else CloneObject(v, out, depth, map);
        return;
    case VALUE_UNSET:
        Error_Raise("STRING argument is unset");
        return;
    default:
        return;
    }
}

FUNCTION_BUILTIN(F_VariableClone)
{
    if (argc < 1) return;
    double depth = argc >= 2 ? VXGR(args, 1) : 128.0;
    // Written as a negated test so that NaN, for which depth >= 0 is false, ends as 0 just like a
    // negative depth.
    if (!(depth >= 0)) depth = 0;
    CloneMap map;
    CloneValue(&args[0], &result, depth, map);
}

// --- Statics.

FUNCTION_BUILTIN(F_StaticGet)
{
    if (argc < 1) return;
    if (args[0].kind == VALUE_OBJECT && args[0].obj && !IsInstance(args[0].obj)) {
        // The static struct of a struct or method is its prototype. One without a prototype leaves
        // result untouched and is not tried as a number.
        if (args[0].obj->prototype) SetObject(result, args[0].obj->prototype);
        return;
    }
    if (VXObjectBase* s = Script_GetStatic(VXGI32(args, 0))) SetObject(result, s);
}

FUNCTION_BUILTIN(F_StaticSet)
{
    if (argc < 2) return;
    VXObjectBase* s = VXGStruct(args, 0);
    VXObjectBase* t = VXGStruct(args, 1);
    if (!s) return;
    // A null t clears the prototype, so s loses its inherited static members; there is then
    // nothing to tell the collector.
    s->prototype = t;
    if (t) GC_WriteBarrier(s, t);
}

// --- Alarms. Only an instance has alarms: with a struct as self they read
// -1 and are not written.

// The map goes with the event: the hand-out destroys it after the event ran.
FUNCTION_BUILTIN(F_EventPerformAsync)
{
    if (argc < 2) return;
    const int32_t kind = VXGI32(args, 0);
    const int32_t map = VXGI32(args, 1);
    // The order turns round here: scripts give the kind first, Async_PostMapEvent takes the map
    // first.
    Async_PostMapEvent(map, kind);
}

FUNCTION_BUILTIN(F_AlarmGet)
{
    const int32_t index = argc >= 1 ? VXGI32(args, 0) : -1;
    result.AssignReal(IsInstance(self) ? static_cast<CInstance*>(self)->GetAlarm(index) : -1);
}

FUNCTION_BUILTIN(F_AlarmSet)
{
    if (argc < 2) return;
    const int32_t index = VXGI32(args, 0);
    const int32_t value = VXGI32(args, 1);
    if (IsInstance(self)) static_cast<CInstance*>(self)->SetAlarm(index, value);
}

}  // namespace

void variable_struct_set_direct(VXObjectBase* self, VXObjectBase* other, RValue* target, RValue* name, RValue* value)
{
    RValue discard = RValue_Undefined();
    // Plain writes nothing to result, so discard only fills the parameter. name points at a single
    // value, hence index 0.
    SetVariable(discard, self, other, target, VXGS(name, 0), value, SetForm::Plain);
    RValue_ReleaseRefs(&discard);
}

void variable_struct_remove_direct(VXObjectBase* self, VXObjectBase* other, RValue* target, RValue* name)
{
    RemoveMember(self, other, target, VXGS(name, 0));
}

void Function_Variable_Init()
{
    Function_Add("variable_global_exists", F_VariableGlobalExists, 1, 0);
    Function_Add("variable_global_get", F_VariableGlobalGet, 1, 0);
    Function_Add("variable_global_set", F_VariableGlobalSet, 2, 0);
    // One body serves all three names, so the instance and struct forms accept the same targets
    // and give the same answers.
    for (const char* name : {"variable_instance_exists", "variable_struct_exists", "struct_exists"})
        Function_Add(name, F_VariableInstanceExists, 2, 0);
    for (const char* name : {"variable_instance_get", "variable_struct_get", "struct_get"})
        Function_Add(name, F_VariableInstanceGet, 2, 0);
    for (const char* name : {"variable_instance_set", "variable_struct_set", "struct_set"})
        Function_Add(name, F_VariableInstanceSet, 3, 0);
    Function_Add("variable_struct_set_pre", F_VariableStructSetPre, 3, 0);
    Function_Add("variable_struct_set_post", F_VariableStructSetPost, 3, 0);
    for (const char* name : {"variable_instance_get_names", "variable_struct_get_names", "struct_get_names"})
        Function_Add(name, F_VariableGetNames, 1, 0);
    for (const char* name : {"variable_instance_names_count", "variable_struct_names_count", "struct_names_count"})
        Function_Add(name, F_VariableNamesCount, 1, 0);
    Function_Add("variable_struct_remove", F_VariableStructRemove, 2, 0);
    Function_Add("struct_remove", F_VariableStructRemove, 2, 0);
    Function_Add("variable_get_hash", F_VariableGetHash, 1, 0);
    Function_Add("struct_get_from_hash", F_StructGetFromHash, 2, 0);
    Function_Add("struct_set_from_hash", F_StructSetFromHash, 3, 0);
    Function_Add("struct_foreach", F_StructForeach, 2, 0);
    // -1 because the depth argument is optional; F_VariableClone tests argc itself.
    Function_Add("variable_clone", F_VariableClone, -1, 0);
    Function_Add("static_get", F_StaticGet, 1, 0);
    Function_Add("static_set", F_StaticSet, 2, 0);
    Function_Event_Init();
    Function_Add("event_perform_async", F_EventPerformAsync, 2, 0);
    Function_Add("alarm_get", F_AlarmGet, 1, 0);
    Function_Add("alarm_set", F_AlarmSet, 2, 0);
}
