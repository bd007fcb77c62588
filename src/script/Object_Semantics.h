// The name-based view of script objects, by the property model of
// ECMAScript 5: properties found through each object's hooks and its
// prototype chain, attribute bits in the flags word of member values
// (bit 0 enumerable, bit 1 configurable, bit 2 writable), accessor
// properties (object kind 2: key 0 the getter, key 1 the setter, both
// method values of value kind 11), and the element stores of array-like
// objects (member key 1: a struct whose slot array holds element n in slot
// n, its slot count being the element count).
//
// Values handed out: every routine that writes a property into `out`
// releases what out held and stores a counted copy (attribute bits kept),
// so the caller releases out afterwards. A view that did not count would
// dangle as soon as a getter or toString changed the member it was read
// from.
//
// Absence: an unset value (kind 0xFFFFFF) means "no such property". Where
// the attribute rules say "absent" they count undefined as absent too,
// because the member cells that a read creates hold the object's default
// kind with no attribute bits.
//
// Names are looked up without adding a variable id wherever a routine only
// reads (so looking up the keys of arbitrary data never grows the name
// tables); only the routines that create a member add the name.
//
// Prototype chains are walked to a bounded depth (kPrototypeChainLimit), so
// a prototype cycle cannot hang a lookup.
//
// Return codes of the routines that can run script code (getters,
// setters): 0 done, 2 a script exception is unwinding (the caller stops and
// returns 2 itself).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;

// Attribute bits of member values.
constexpr uint32_t kAttributeMask = 0x7;
constexpr uint32_t kAttributesReadOnly = 0x6;  // "length", "toString", "callee"

// The result of the define hook when the change was made; a rejection
// returns 2 * strict.
constexpr int kDefineDone = 1;

constexpr int kPrototypeChainLimit = 1024;

// Element numbers are 0 .. kElementLimit - 1: a larger index would ask for
// an element store of gigabytes.
constexpr int64_t kElementLimit = int64_t(1) << 27;

// --- The standard property hooks.

// out := a copy of the object's own member of that name, unset when it has
// none. Never adds a variable id.
void JS_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name);
// Defines (creates or changes) the own member by the attribute rules; the
// value's flags word carries the wanted attribute bits. The object is the
// write parent while the value is stored. Returns kDefineDone, or 2 * strict
// when the rules reject the change (nothing changed then).
int JS_DefineOwnProperty(VXObjectBase* object, const char* name, RValue* value, bool strict);
// out := a bool: true when the member is gone (or never was). A member that
// is not configurable stays (false; with strict an error is raised).
void JS_DeleteProperty(VXObjectBase* object, RValue* out, const char* name, bool strict);

// Gives the object the three standard hooks.
void JS_InstallStandardHooks(VXObjectBase* object);

// --- Property access.

// The first get hook on the object or up its chain (the standard one when
// the chain has none, as for define), called on the object itself.
void JS_GetOwnPropertyHook(VXObjectBase* object, RValue* out, const char* name);
// For each object p of the chain from the object: p's get hook (or the
// nearest one above p, or the standard one) called on p; out := the first
// result that is set.
void JS_GetProperty(VXObjectBase* object, RValue* out, const char* name);
// The own property through the hooks, else JS_GetProperty on the prototype:
// the lookup behind "has", "can put" and method lookups.
void JS_LookupProperty(VXObjectBase* object, RValue* out, const char* name);
// JS_GetProperty; an accessor yields its getter's result with the object as
// self (undefined without a getter). Returns 0 or 2.
int JS_GetValue(VXObjectBase* object, RValue* out, const char* name);
bool JS_HasProperty(VXObjectBase* object, const char* name);
bool JS_CanPut(VXObjectBase* object, const char* name);
// Assignment by the [[Put]] rules: the setter of an accessor runs, new
// members get attribute bits 7, array-like objects store elements. A put
// that JS_CanPut refuses changes nothing ("NoMessage" is raised when
// strict). Returns 0 or 2.
int JS_Put(VXObjectBase* object, const RValue* value, const char* name, bool strict);
// Calls the define hook of the object, or the nearest one up its chain (the
// standard one when none), on the object.
int JS_DefineThroughChain(VXObjectBase* object, const char* name, RValue* value, bool strict);

// True when the value holds an accessor object (object kind 2).
bool JS_IsAccessor(const RValue* value);
// Calls the accessor's getter (key 0) with self and no argument into out,
// or its setter (key 1) with the one value. Without a getter out becomes
// undefined; without a setter nothing happens. Returns 0 or 2.
int JS_CallGetter(VXObjectBase* self, RValue* out, const RValue* accessor);
int JS_CallSetter(VXObjectBase* self, const RValue* value, const RValue* accessor);

// --- Array-like objects ("Array" and "Arguments").

// True for a non-empty name made only of decimal digits.
bool JS_IsIndexName(const char* name);
// The element number of a digit name, or -1 when the name is not all
// digits or the number is kElementLimit or more.
int64_t JS_ElementNumber(const char* name);
// The element store (member key 1) of an "Array" or "Arguments" object, or
// null (other objects may hold anything under key 1).
VXObjectBase* JS_ElementStore(VXObjectBase* object);
// The number of elements of an element store (0 for null).
int32_t JS_ElementCount(const VXObjectBase* store);
// Class "Array": out := a copy of element int32(index), undefined outside
// the elements; true. Other objects: the own member named by a string
// index, false when absent or the index is not a string.
bool JS_GetElement(const RValue* object, const RValue* index, RValue* out);
// [[Put]] of an "Array" object: a digit name is an element of its element
// store (VXObjectBase::SetElement), or an ordinary member of the element
// store (attribute bits 0) when it is no valid element number; any other
// name is defined through the define-hook chain, not strict.
void Array_Put(VXObjectBase* object, const RValue* value, const char* name);

