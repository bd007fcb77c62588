// Plain script objects and the shared prototypes: the "Object" prototype
// of plain structs, the prototype of method values and the function
// prototype of native function objects (both of class "[[Method]]"),
// native function objects themselves,
// and the native bodies of their "toString" members.
//
// Lifetimes: the shared prototypes are process-wide pointers to collector
// objects. Each joins the keep-alive container as soon as the container
// exists (the shared "Object" prototype is made on first use, which may
// come before the game data has made the container; it is added on its
// next use then), so no collection frees them. GCObjectTable_FreeAll frees
// every object at teardown and calls JS_ForgetSharedPrototypes, after which
// they are made again on first use.
//
// Main thread only.
#pragma once

#include "script/Builtin_Table.h"
#include "script/RValue.h"

class VXObjectBase;
class CScriptRef;

// out (released first) := a new plain struct: class "Object", extensible,
// the standard hooks, the shared "Object" prototype (made on first use).
void JS_ObjectConstruct(RValue* out);
// The shared "Object" prototype, made on first use.
VXObjectBase* JS_ObjectPrototype();
// A fresh object like the shared "Object" prototype: class "Object", no
// prototype, the standard hooks, its own "toString" printing structs. Not
// kept alive by anything: the caller links it (static structs).
VXObjectBase* JS_CreateObjectPrototype();

// The function prototype, or null until the game's global scripts first run
// and make it with JS_CreateFunctionPrototype (idempotent): a struct of class
// "[[Method]]" whose "toString" prints methods.
VXObjectBase* JS_FunctionPrototype();
VXObjectBase* JS_CreateFunctionPrototype();
// The prototype of method values, made on first use: a struct of class
// "[[Method]]" whose "toString" prints methods (so a method value converts
// to "function <name>"). Null only while it is being made.
VXObjectBase* JS_MethodPrototype();

// A native function object: a method of class "Function" wrapping a builtin
// body, prototype the function prototype (none while that does not exist),
// the instance test Function_HasInstance, the construct hook
// JS_ObjectConstruct when constructible, and "length" = the declared
// argument count (attributes 0).
CScriptRef* JS_CreateNativeFunction(BuiltinFunction function, int argumentCount, bool constructible);
// kInstanceTestYes when the value is an object with the method's static
// struct on its prototype chain, kInstanceTestNotAnObject when the value is
// no object, else kInstanceTestNo.
int32_t Function_HasInstance(VXObjectBase* method, const RValue* value);

// The body of the shared "toString" of structs: "{ name : text, ... }" over
// the set members of self's member map, in map order.
void Struct_ToString(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
// The body of the "toString" of methods: "function", then a blank and the
// method's name when it has one.
void Method_ToString(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

// Teardown: forgets the shared prototypes (their objects are being freed
// with the object table).
void JS_ForgetSharedPrototypes();
// Marks the shared prototypes that no container keeps (made before the game
// data made one): a collection that meets no object using them must not
// free what the next use hands out. The collector calls it with its roots.
void JS_MarkSharedPrototypes();
