// The way game logic is written by hand as the functions the script
// compiler would produce: declarations that build the code-link tables, the
// frame that does a compiled function's prologue and epilogue, and helpers
// for member access, calls and throwing.
//
// A compiled function, with what it uses declared beside it:
//
//     static CompiledBuiltin b_array_length{"array_length"};
//     static CompiledVariable v_hp{"hp"};
//     static constinit CompiledString s_hit{"hit"};
//
//     COMPILED_FUNCTION(dvl_Script_take_damage)
//     {
//         CompiledFrame frame(dvl_Script_take_damage_entry, self, result, argc, args);
//         frame.Line(1);
//         ScriptVar target(frame.Arg(0));
//         ScriptVar hp = Compiled_GetMember(target, v_hp) - ScriptVar(frame.Arg(1));
//         Compiled_SetMember(target, v_hp, hp);
//         return frame.Return(hp);
//     }
//
// Declarations: every CompiledBuiltin, CompiledVariable and
// COMPILED_FUNCTION of the program enters a list when the program starts
// (static objects; the list heads are constant-initialised, so the order in
// which files register does not matter). Compiled_LinkRecord builds the
// code-link record from the lists, and loading the game binds every name
// (Code_Binding.h): nothing is listed by hand. The code index of a compiled
// function is its position among all compiled names in byte order; the
// game data numbers its code the same way.
//
// Linking: a file whose only use is its registrations must still be linked
// in (an object library, or a whole-archive link of a static one).
//
// Ids are read each time they are used: they are written once, at load.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Frame.h"
#include "script/Code_Table.h"
#include "script/Managed_Lock_Switch.h"
#include "script/RValue_Operators.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"

struct SCodeLink;

// --- Declarations.

// A builtin that compiled code calls by index. The id is -1 until bound
// (and when no builtin has the name); calling it then is a runtime error,
// never a call of builtin 0.
class CompiledBuiltin {
public:
    explicit CompiledBuiltin(const char* name);
    CompiledBuiltin(const CompiledBuiltin&) = delete;
    CompiledBuiltin& operator=(const CompiledBuiltin&) = delete;

    int32_t Id() const { return ref.id; }

    SNameId ref;
    CompiledBuiltin* next = nullptr;
};

// A variable name (member, global or builtin variable) that compiled code
// uses by id; -1 until bound.
class CompiledVariable {
public:
    explicit CompiledVariable(const char* name);
    CompiledVariable(const CompiledVariable&) = delete;
    CompiledVariable& operator=(const CompiledVariable&) = delete;

    int32_t Id() const { return ref.id; }

    SNameId ref;
    CompiledVariable* next = nullptr;
};

// One compiled function: its compiled name (dvl_Script_<name>,
// dvl_GlobalScript_<asset>, dvl_Object_<object>_<event>_<n>), the function
// and its info record. COMPILED_FUNCTION declares it.
class CompiledEntry {
public:
    CompiledEntry(const char* name, CompiledFunction function);
    CompiledEntry(const CompiledEntry&) = delete;
    CompiledEntry& operator=(const CompiledEntry&) = delete;

    const char* Name() const { return info.name; }
    // The position in the compiled-script table; -1 until the link record
    // is built.
    int32_t CodeIndex() const { return codeIndex; }

    CompiledFunction function;
    SNameId info;
    int32_t codeIndex = -1;
    CompiledEntry* next = nullptr;
};

// Declares compiled function `fn` with its entry `fn_entry`, and begins its
// definition. The parameters are named self, other, result, argc and args.
#define COMPILED_FUNCTION(fn)                                                                      \
    RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args); \
    static CompiledEntry fn##_entry{#fn, fn};                                                      \
    RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)

// A string constant of compiled code: a value whose record and text are part
// of the program, made at compile time (declare it constinit). Copies count
// the record like any string; the constant's own reference is never
// released, so the record is never freed.
class CompiledString {
public:
    template <size_t N>
    constexpr CompiledString(const char (&text)[N])
        : m_record{text, 1, uint32_t(N - 1) | RefString::kNotOwned}, m_value{}
    {
        m_value.str = &m_record;
        m_value.flags = 0;
        m_value.kind = VALUE_STRING;
    }
    CompiledString(const CompiledString&) = delete;
    CompiledString& operator=(const CompiledString&) = delete;

    const RValue& Value() const { return m_value; }
    operator ScriptVar() const { return ScriptVar(m_value); }

private:
    RefString m_record;
    RValue m_value;
};

// A switch on strings: the cases' constants in case order, the case
// number being the position. Select compares the subject with each case by
// the runtime's equality and gives the first equal case, or -1 for the
// default branch, so a subject built at run time or a constant of another
// file selects the same case. Declare one per statement, constinit beside
// the function: the table refers to the constants themselves, which live as
// long as the program, so it holds no counts and nothing is released at
// exit.
template <size_t N>
class CompiledStringSwitch {
public:
    constexpr CompiledStringSwitch(const CompiledString* const (&cases)[N])
    {
        for (size_t i = 0; i < N; ++i) m_cases[i] = cases[i];
    }
    int Select(const ScriptVar& subject) const;

private:
    const CompiledString* m_cases[N] = {};
};

// The first of the n cases equal to the subject by RValue_Equal, or -1.
int Compiled_SelectString(const RValue& subject, const CompiledString* const* cases, size_t n);

template <size_t N>
int CompiledStringSwitch<N>::Select(const ScriptVar& subject) const
{
    return Compiled_SelectString(subject.Value(), m_cases, N);
}

// The code-link record of every declaration in the program, built on the
// first call and then the same: the variable and builtin tables (sorted by
// name, null-terminated, none of the variables counted as the game's own
// globals), the compiled-script table sorted by compiled name, and the
// stack-trace head. Building it gives each CompiledEntry its code index and
// its info id 100000 + code index.
// The loader above takes it through Compiled_HandOver (data/Code_Binding.h).
const SCodeLink& Compiled_LinkRecord();

// --- The frame.

// The prologue on construction, the epilogue on destruction (normal return
// and unwinding alike): CodeFrame's duties, plus the result made undefined
// (what it held is released: it must not be one of the arguments) and the
// arguments read in place. Declare it first in the function, so that every
// local is released before the frame ends.
class CompiledFrame {
public:
    CompiledFrame(const CompiledEntry& entry, VXObjectBase* self, RValue& result, int argc, RValue** args);
    CompiledFrame(const CompiledFrame&) = delete;
    CompiledFrame& operator=(const CompiledFrame&) = delete;

    // The source line of the next statement (for reports and stack traces).
    void Line(int line) { m_frame.SetLine(line); }
    // Argument i, or the shared undefined value past the caller's count.
    const RValue& Arg(int i) const { return Code_Argument(m_argc, m_args, i); }
    int ArgCount() const { return m_argc; }
    RValue** Args() const { return m_args; }
    // The function's static struct, made on first use; null before the link
    // record is built.
    VXObjectBase* Statics() const;
    // result := value; returns result for `return frame.Return(v);`.
    RValue& Return(const ScriptVar& value);
    RValue& Return() { return m_result; }

private:
    CodeFrame m_frame;
    const CompiledEntry& m_entry;
    RValue& m_result;
    int m_argc;
    RValue** m_args;
};

// Inline, as CodeFrame's: every compiled call runs them.
inline CompiledFrame::CompiledFrame(const CompiledEntry& entry, VXObjectBase* self, RValue& result, int argc,
                                    RValue** args)
    : m_frame(entry.Name(), self), m_entry(entry), m_result(result), m_argc(argc < 0 ? 0 : argc), m_args(args)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
}

inline RValue& CompiledFrame::Return(const ScriptVar& value)
{
    RValue_Assign(&m_result, &value.Value());
    return m_result;
}

// --- Members. The target is a struct or instance value; the writes push
// the target as the write parent themselves.

// Member v of the target (its prototype chain included); undefined when
// no object in the chain has it. A target that holds no object is read as
// an id (an instance id or object index), with the access reports.
ScriptVar Compiled_GetMember(const ScriptVar& target, const CompiledVariable& v);
void Compiled_SetMember(const ScriptVar& target, const CompiledVariable& v, const ScriptVar& value);
// The same on an object (self, other, a static struct).
ScriptVar Compiled_GetMember(VXObjectBase* object, const CompiledVariable& v);
void Compiled_SetMember(VXObjectBase* object, const CompiledVariable& v, const ScriptVar& value);
// --- Members read and written in place: what the general routines above do
// when the object's own slot answers, without the copy into a temporary.
// Every one falls back to the general routine when its fast case does not
// hold, so the results are the same.

// The object's own set slot for v, when that slot answers a read of v as it
// stands: v is a named member (no builtin variable), the slot holds a value
// (an unset one does not hide a prototype's member) and no native property.
// Null otherwise: read through Compiled_GetMember then. Borrowed: valid
// until the member is next written or removed, or script code runs.
inline const RValue* Compiled_PeekMember(const VXObjectBase* object, const CompiledVariable& v)
{
    const int32_t id = v.Id();
    if (!object || id < kFirstVariableId) return nullptr;
    const RValue* slot;
    if (const int32_t i = object->SlotIndex(id); i >= 0) {
        slot = &object->slots[i];
    } else {
        if (!object->members) return nullptr;
        const MemberMap::Entry* e = object->members->Find(id);
        if (!e) return nullptr;
        slot = e->value;
    }
    const uint32_t kind = slot->Kind();
    if (kind == VALUE_UNSET) return nullptr;
    if (kind == VALUE_OBJECT && slot->obj && slot->obj->kind == OBJECT_KIND_PROPERTY) return nullptr;
    return slot;
}

// The place of an instance's builtin variable v when it has one (a field
// of the instance record that its getter reads as it stands): null for any
// other variable or object.
inline const BuiltinVariablePlace* Compiled_InstancePlace(const VXObjectBase* object, const CompiledVariable& v)
{
    const int32_t id = v.Id();
    if (uint32_t(id) >= uint32_t(kBuiltinPlaceIds) || !object || object->kind != OBJECT_KIND_INSTANCE) return nullptr;
    const BuiltinVariablePlace* place = &g_builtinVariablePlaces[id];
    return place->offset >= 0 ? place : nullptr;
}
// The number the getter of a placed variable gives.
inline double Compiled_PlacedReal(const VXObjectBase* object, const BuiltinVariablePlace& place)
{
    const char* at = reinterpret_cast<const char*>(object) + place.offset;
    if (place.flag) return (*reinterpret_cast<const uint32_t*>(at) & place.flag) ? 1.0 : 0.0;
    return double(*reinterpret_cast<const float*>(at));
}

// Member v as a number / truth value, converted as ScriptVar::Real and Bool
// convert the general read.
inline double Compiled_GetReal(VXObjectBase* object, const CompiledVariable& v)
{
    if (const BuiltinVariablePlace* place = Compiled_InstancePlace(object, v)) return Compiled_PlacedReal(object, *place);
    const RValue* slot = Compiled_PeekMember(object, v);
    if (slot && slot->Kind() == VALUE_REAL) return slot->val;
    return slot ? slot->AsReal() : Compiled_GetMember(object, v).Real();
}
inline bool Compiled_GetBool(VXObjectBase* object, const CompiledVariable& v)
{
    if (const BuiltinVariablePlace* place = Compiled_InstancePlace(object, v))
        return Compiled_PlacedReal(object, *place) > 0.5;
    const RValue* slot = Compiled_PeekMember(object, v);
    if (slot && (slot->Kind() == VALUE_REAL || slot->Kind() == VALUE_BOOL)) return slot->val > 0.5;
    return slot ? slot->AsBool() : Compiled_GetMember(object, v).Bool();
}

// Compiled_GetMember(object, v) == value, comparing the member in place.
inline bool Compiled_MemberEquals(VXObjectBase* object, const CompiledVariable& v, const ScriptVar& value)
{
    if (const RValue* own = Compiled_PeekMember(object, v)) return RValue_Equal(own, &value.Value());
    return Compiled_GetMember(object, v) == value;
}

// The managed-object rule asked of an instance write (the lock is on):
// true when it may refuse it, so the write takes the general route.
bool Compiled_ManagedWriteMayRefuse();
// The slot a number can be stored into in place: the object's own slot for
// the named member v already holds a number (so nothing is released, no
// property runs and no write barrier applies) and no instance write rule
// can refuse it. Null otherwise.
inline RValue* Compiled_NumberSlot(VXObjectBase* object, const CompiledVariable& v)
{
    RValue* slot = const_cast<RValue*>(Compiled_PeekMember(object, v));
    if (!slot || (slot->Kind() != VALUE_REAL && slot->Kind() != VALUE_BOOL)) return nullptr;
    if (Instance_ManagedLockMayRefuse() && object->kind == OBJECT_KIND_INSTANCE && Compiled_ManagedWriteMayRefuse())
        return nullptr;
    return slot;
}
// Compiled_SetMember(object, v, ScriptVar(d)) / ScriptVar(b).
inline void Compiled_SetReal(VXObjectBase* object, const CompiledVariable& v, double d)
{
    if (RValue* slot = Compiled_NumberSlot(object, v)) {
        slot->val = d;
        slot->flags = 0;
        slot->kind = VALUE_REAL;
        return;
    }
    Compiled_SetMember(object, v, ScriptVar(d));
}
// The slot a value that refers to no object (neither array nor struct) is
// assigned straight into, as the general write would store it: the
// object's own set slot for v (Compiled_PeekMember), when that slot holds
// no array and no instance write rule can refuse the store. Null
// otherwise, and for no object: the store goes the general way then.
inline RValue* Compiled_PlainValueSlot(VXObjectBase* object, const CompiledVariable& v)
{
    if (!object || (object->kind == OBJECT_KIND_INSTANCE && Instance_ManagedLockMayRefuse())) return nullptr;
    RValue* slot = const_cast<RValue*>(Compiled_PeekMember(object, v));
    return slot && slot->Kind() != VALUE_ARRAY ? slot : nullptr;
}
// Compiled_SetMember(object, v, ScriptVar(value)) without the copy into a
// temporary: a value that refers to no object is assigned into its plain
// slot when there is one; any other store goes through Compiled_SetMember.
inline void Compiled_SetMemberValue(VXObjectBase* object, const CompiledVariable& v, const RValue& value)
{
    const uint32_t kind = value.Kind();
    if (kind != VALUE_ARRAY && kind != VALUE_OBJECT) {
        if (RValue* slot = Compiled_PlainValueSlot(object, v)) {
            RValue_Assign(slot, &value);
            return;
        }
    }
    Compiled_SetMember(object, v, ScriptVar(value));
}
// A flag set in place (a placed flag whose setter only sets its bit) when
// no instance write rule can refuse it; false otherwise.
inline bool Compiled_SetPlacedFlag(VXObjectBase* object, const BuiltinVariablePlace& place, bool on)
{
    if (Instance_ManagedLockMayRefuse() && Compiled_ManagedWriteMayRefuse()) return false;
    auto* field = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(object) + place.offset);
    if (on) *field |= place.flag;
    else *field &= ~place.flag;
    return true;
}
inline void Compiled_SetBool(VXObjectBase* object, const CompiledVariable& v, bool b)
{
    if (const BuiltinVariablePlace* place = Compiled_InstancePlace(object, v);
        place && place->plainWrite && Compiled_SetPlacedFlag(object, *place, b))
        return;
    if (RValue* slot = Compiled_NumberSlot(object, v)) {
        slot->val = b ? 1.0 : 0.0;
        slot->flags = 0;
        slot->kind = VALUE_BOOL;
        return;
    }
    Compiled_SetMember(object, v, ScriptVar(b));
}

// member v += d, as Compiled_SetMember(object, v, Compiled_GetMember(object,
// v) + ScriptVar(d)); in place when the member is the object's own number.
inline void Compiled_AddReal(VXObjectBase* object, const CompiledVariable& v, double d)
{
    if (RValue* slot = Compiled_NumberSlot(object, v); slot && slot->Kind() == VALUE_REAL) {
        slot->val += d;
        slot->flags = 0;
        return;
    }
    Compiled_SetMember(object, v, Compiled_GetMember(object, v) + ScriptVar(d));
}

// A target resolved once: a struct or instance value is its object; an
// instance id is the instance it names while that lives (not destroyed nor
// being destroyed), looked up here once rather than on every member access.
// Anything else (an object index, all, noone, a missing instance) keeps no
// object, and its accesses go through the general routines with the value,
// with their reports. Resolve again after running code that may destroy the
// instance.
class CompiledTarget {
public:
    explicit CompiledTarget(const ScriptVar& value);
    CompiledTarget(const CompiledTarget&) = delete;
    CompiledTarget& operator=(const CompiledTarget&) = delete;

    VXObjectBase* Object() const { return m_object; }
    const ScriptVar& Value() const { return m_value; }

private:
    const ScriptVar& m_value;
    VXObjectBase* m_object;
};
// Member v of the target: read on its object when it has one, with the
// reports of a read by id where that read would fail.
ScriptVar Compiled_GetMember(const CompiledTarget& t, const CompiledVariable& v);
inline double Compiled_GetReal(const CompiledTarget& t, const CompiledVariable& v)
{
    if (const BuiltinVariablePlace* place = Compiled_InstancePlace(t.Object(), v))
        return Compiled_PlacedReal(t.Object(), *place);
    const RValue* slot = Compiled_PeekMember(t.Object(), v);
    if (slot && slot->Kind() == VALUE_REAL) return slot->val;
    return Compiled_GetMember(t, v).Real();
}

// --- Array elements read in place.

// Element `index` of the array `array` holds, borrowed (no counted copy):
// what ScriptVar's element read copies, with the same taking of the array by
// the running owner. Null, with nothing reported, when the value holds no
// array or the index lies outside it: read through operator[] then for the
// report. Valid until the array is next written or script code runs.
inline const RValue* Compiled_PeekElement(const ScriptVar& array, int32_t index)
{
    const RValue& v = array.Value();
    if (v.Kind() != VALUE_ARRAY || !v.arr || index < 0 || index >= v.arr->Length()) return nullptr;
    if (!v.arr->owner) v.arr->SetOwnerIfNone();
    return v.arr->ElementAt(index);
}
inline const RValue* Compiled_PeekElement(const RValue* array, int32_t index)
{
    if (!array || array->Kind() != VALUE_ARRAY || !array->arr || index < 0 || index >= array->arr->Length())
        return nullptr;
    if (!array->arr->owner) array->arr->SetOwnerIfNone();
    return array->arr->ElementAt(index);
}
// The length of the array `v` holds; -1 when it holds none (a null array
// reads as 0, as ScriptVar::Length).
inline int32_t Compiled_ArrayLength(const RValue* v)
{
    if (!v || v->Kind() != VALUE_ARRAY) return -1;
    return v->arr ? v->arr->Length() : 0;
}

// Global variable v.
ScriptVar Compiled_GetGlobal(const CompiledVariable& v);
void Compiled_SetGlobal(const CompiledVariable& v, const ScriptVar& value);
// Global variable v read in place, for a reader that only looks: the global
// object's own slot for a named variable when it holds a value that
// Compiled_GetGlobal would copy out as it stands (set, no native property).
// Null for a game-wide builtin variable, an unset global (which may read as
// a builtin function's method) or before the global object exists: read
// through Compiled_GetGlobal then. No copy and no count is taken: valid
// until the global is next written or script code runs.
inline const RValue* Compiled_PeekGlobal(const CompiledVariable& v)
{
    return Compiled_PeekMember(Variable_GlobalObject(), v);
}
// Element `index` of a game-wide builtin array variable (view_camera[0],
// view_visible[0]) or of a global array.
ScriptVar Compiled_GetGlobalAt(const CompiledVariable& v, int32_t index);
void Compiled_SetGlobalAt(const CompiledVariable& v, int32_t index, const ScriptVar& value);

// --- Calls. Arguments are ScriptVar, RValue or CompiledString, passed to
// the callee by pointer and read in place (wrap numbers: ScriptVar(3)).

inline RValue* Compiled_ArgPointer(const ScriptVar& v) { return const_cast<RValue*>(&v.Value()); }
inline RValue* Compiled_ArgPointer(const RValue& v) { return const_cast<RValue*>(&v); }
inline RValue* Compiled_ArgPointer(const CompiledString& s) { return const_cast<RValue*>(&s.Value()); }

template <class... A>
ScriptVar Compiled_CallBuiltin(const CompiledBuiltin& builtin, VXObjectBase* self, VXObjectBase* other,
                               const A&... args)
{
    RValue* argv[sizeof...(A) + 1] = {Compiled_ArgPointer(args)...};
    ScriptVar result;
    Builtin_Call(self, other, result.Value(), int(sizeof...(A)), builtin.Id(), argv);
    return result;
}

// The same with an argument block the caller made: argc pointers.
inline ScriptVar Compiled_CallBuiltinArgs(const CompiledBuiltin& builtin, VXObjectBase* self, VXObjectBase* other,
                                          int argc, RValue** args)
{
    ScriptVar result;
    Builtin_Call(self, other, result.Value(), argc, builtin.Id(), args);
    return result;
}

template <class... A>
ScriptVar Compiled_CallScript(CompiledFunction function, VXObjectBase* self, VXObjectBase* other,
                              const A&... args)
{
    RValue* argv[sizeof...(A) + 1] = {Compiled_ArgPointer(args)...};
    ScriptVar result;
    function(self, other, result.Value(), int(sizeof...(A)), argv);
    return result;
}

// A number as the builtins take a single-precision argument: beyond the
// float range it is an infinity of its sign, NaN stays NaN.
inline float Compiled_Float(double d)
{
    constexpr double kFloatMax = 3.40282346638528859811704183484516925e+38;
    if (d > kFloatMax) return __builtin_inff();
    if (d < -kFloatMax) return -__builtin_inff();
    return float(d);
}

// instance_exists(value), with the builtin of that name declared by the
// caller: an instance id (a whole number or a reference) is answered here
// from the instance table, as the builtin answers it; any other value is
// handed to the builtin.
bool Compiled_InstanceExists(const CompiledBuiltin& instanceExists, VXObjectBase* self, VXObjectBase* other,
                             const ScriptVar& value);

// variable_instance_exists(target, name of v), with the builtin of that name
// declared by the caller: an instance id (a whole number or a reference)
// is answered here from the instance table and one lookup of v among the
// instance's members, as the builtin answers it; any other target, or a v
// that names a builtin variable, is handed to the builtin.
bool Compiled_VariableInstanceExists(const CompiledBuiltin& variableInstanceExists, VXObjectBase* self,
                                     VXObjectBase* other, const ScriptVar& target, const CompiledVariable& v);

// ds_map_find_value(map, key) after ds_exists(map, ds_type_map), in one
// call under the data-structure lock: false when no map of that number
// exists (nothing is reported then); true with the value, undefined for a
// key the map does not hold, otherwise. The data-structure layer installs
// the reader as it registers the map builtins; without it no map exists.
using CompiledMapFind = bool (*)(RValue* map, RValue* key, RValue& value);
void Compiled_SetMapFind(CompiledMapFind find);
bool Compiled_MapFind(const ScriptVar& map, const ScriptVar& key, ScriptVar& value);

// A prepared text drawn in one call, for the text library: no script can
// call it (it is no builtin). The block is x, y, font, halign, valign,
// colour, alpha and scale (undefined: unscaled), then four values a run:
// its colour (undefined: the block's), its text and its offset from
// (x, y). The font, alpha and alignments are set and each run is drawn in
// its colour as draw_text would draw it at (x, y) + offset, or, with a
// scale, as draw_text_transformed would at that scale and (x, y) + scale x
// offset; then the default draw state is put back (no font, white, alpha
// 1, left and top). A block of another length is refused with a runtime
// error. The drawing layer installs the drawer as it registers the text
// builtins; without it nothing is drawn. Installing returns the drawer it
// replaces.
using CompiledTextRun = void (*)(int argc, RValue* const* args);
CompiledTextRun Compiled_SetTextRun(CompiledTextRun draw);
void Compiled_DrawTextRun(int argc, RValue* const* args);

// Calls a method value (or a function number) through Method_Call.
ScriptVar Compiled_CallMethodArgs(const ScriptVar& callee, VXObjectBase* self, VXObjectBase* other, int argc,
                                  RValue** args);
template <class... A>
ScriptVar Compiled_CallMethod(const ScriptVar& callee, VXObjectBase* self, VXObjectBase* other, const A&... args)
{
    RValue* argv[sizeof...(A) + 1] = {Compiled_ArgPointer(args)...};
    return Compiled_CallMethodArgs(callee, self, other, int(sizeof...(A)), argv);
}
// target.v(args...) with the target as self: Compiled_CallMethod of the
// member read. A member that is an unbound method of a compiled function,
// found in place along the target's prototype chain as the read finds it,
// is called without copying the method value out of its slot; so is an
// instance's own member method of a compiled function bound to the
// instance itself or to no self.
ScriptVar Compiled_CallMemberArgs(const ScriptVar& target, const CompiledVariable& v, VXObjectBase* other, int argc,
                                  RValue** args);
template <class... A>
ScriptVar Compiled_CallMember(const ScriptVar& target, const CompiledVariable& v, VXObjectBase* other,
                              const A&... args)
{
    RValue* argv[sizeof...(A) + 1] = {Compiled_ArgPointer(args)...};
    return Compiled_CallMemberArgs(target, v, other, int(sizeof...(A)), argv);
}
// self.v(args...): Compiled_CallMember with the object itself as the
// target, as Compiled_CallMethod(Compiled_GetMember(self, v), self, ...)
// calls it.
ScriptVar Compiled_CallOwnMemberArgs(VXObjectBase* self, const CompiledVariable& v, VXObjectBase* other, int argc,
                                     RValue** args);
template <class... A>
ScriptVar Compiled_CallOwnMember(VXObjectBase* self, const CompiledVariable& v, VXObjectBase* other,
                                 const A&... args)
{
    RValue* argv[sizeof...(A) + 1] = {Compiled_ArgPointer(args)...};
    return Compiled_CallOwnMemberArgs(self, v, other, int(sizeof...(A)), argv);
}
// weak_ref_alive(ref), answered in place: true while ref is a weak
// reference whose target lives, false for any other value.
bool Compiled_WeakRefAlive(const ScriptVar& ref);
// Calls a method value with self in place of the self it is bound to, as
// method(self, callee)(args) does; a compiled function is called without
// making that method.
ScriptVar Compiled_CallMethodAsArgs(const ScriptVar& callee, VXObjectBase* self, VXObjectBase* other, int argc,
                                    RValue** args);
template <class... A>
ScriptVar Compiled_CallMethodAs(const ScriptVar& callee, VXObjectBase* self, VXObjectBase* other, const A&... args)
{
    RValue* argv[sizeof...(A) + 1] = {Compiled_ArgPointer(args)...};
    return Compiled_CallMethodAsArgs(callee, self, other, int(sizeof...(A)), argv);
}

// --- Initialisers.

// Binds a function of an asset to self's member of its name, as an asset's
// initialiser does for each function it declares: the member slot (made
// when missing), self pushed as the write parent, the method value over the
// function bound to self (with the function's static struct), the store,
// the pop. Record the declaration's line on the frame first.
void Compiled_BindFunction(VXObjectBase* self, const CompiledVariable& name, CompiledFunction function);
// Stores value into the object's own member v, made when missing (the
// global object has no prototype, so its read slot is its own), with the
// object pushed as the write parent while it assigns.
void Compiled_StoreMember(VXObjectBase* object, const CompiledVariable& v, const ScriptVar& value);

// --- Structs and classes.

// A new plain struct (class "Object", extensible, no members).
ScriptVar Compiled_NewStruct();
// The value of an object (a struct native code keeps a pointer to);
// undefined for null.
ScriptVar Compiled_ObjectValue(VXObjectBase* object);
// The method value of a compiled function, bound to self when given; an
// unbound one called as a member of a struct runs with that struct as self.
ScriptVar Compiled_MethodValue(CompiledFunction function, VXObjectBase* self = nullptr);

// A constructor as the script compiler writes one: its compiled function
// (the constructor body, run with the new struct as self), an optional
// parent class, and the routine that creates the class's statics (its
// shared methods among them) in the function's static struct. The static
// struct is the prototype of every instance, and its own prototype is the
// parent's static struct, so a member an instance lacks is looked up among
// the class's statics and then among the parent's.
struct CompiledClass {
    const CompiledEntry& constructor;
    const CompiledClass* parent;
    void (*makeStatics)(VXObjectBase* statics);
};
// The class's static struct, its statics made on the first call: the
// parent's first, then the class's own. A construction that starts while
// the statics are being made (the statics' routine reaching the class
// again) sees them half made, as a script's statics are.
VXObjectBase* Compiled_ClassStatics(const CompiledClass& cls);
// `new cls(args...)`: a new struct whose prototype is the class's static
// struct (made first), the parent's body run on it with no arguments, then
// the class's body with the arguments; the struct.
ScriptVar Compiled_NewArgs(const CompiledClass& cls, int argc, RValue** args);
template <class... A>
ScriptVar Compiled_New(const CompiledClass& cls, const A&... args)
{
    RValue* argv[sizeof...(A) + 1] = {Compiled_ArgPointer(args)...};
    return Compiled_NewArgs(cls, int(sizeof...(A)), argv);
}

// `throw value`: a script exception carrying the value. Catch it with
// `catch (const VXDVLException& e)` (Script_Exception.h).
[[noreturn]] void Compiled_Throw(const ScriptVar& value);
