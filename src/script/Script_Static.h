// Static structs and method values.
//
// Every compiled function may own one static struct: the holder of its
// `static` variables and, for a constructor, the prototype of the structs
// `new` makes with it. Static structs are keyed by code index (the
// function's position in the compiled-script table), never by script id:
// a script id and a code index are two numberings, and keying by both would
// let two different functions share one struct.
//
// Lifetime: a static struct lives for the whole run. The collector's
// keep-alive container holds it; this file's map and the code entries cache
// the pointer. Script_ForgetStatics empties the caches before the objects
// are freed at shutdown (or at a test's teardown).
//
// Method values (kind 6 holding a CScriptRef, Object_Family.h) belong to the
// collector, as does whatever they bind.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "script/Code_Table.h"
#include "script/RValue.h"

class VXObjectBase;

// The static struct of a function id: for 100000 + n, script n's (the
// struct of the script's code), or, when there is no script n, the struct
// of code index n. Made on first use and the same struct every time after.
// Null for ids below 100000, for a script without code and for a code index
// that names no compiled entry.
VXObjectBase* Script_GetStatic(int32_t id);
// The static struct of the code at code index `codeIndex`, as
// Script_GetStatic finds it. Compiled code finds its own statics by its code
// index: a script number equal to it must not lead it to another script's.
VXObjectBase* Script_GetCodeStatic(int32_t codeIndex);
// A new static struct: extensible, class "[[Method]]", the shared "Object"
// prototype, the standard hooks, kept alive by the collector's container.
VXObjectBase* Script_CreateStaticStruct();
// Forgets every cached static struct (shutdown and tests, before the
// objects themselves are freed).
void Script_ForgetStatics();

// Makes result a method value (what it held is released first) calling
// `function`, bound to self when self is not null. A function that a script
// is bound to gives the method the script's static struct (made on first
// use and then named after the script) and, for a constructor script, the
// constructor flag.
void Method_Create(RValue* result, CompiledFunction function, VXObjectBase* self);
// A value that holds nothing becomes kind 6 holding a new method with
// nothing set (no function, builtin or bound self).
void RValue_InitEmptyMethod(RValue* value);
// The unbound method value of a function number: a builtin index (a method
// whose native handler is that builtin) or a script id (Method_Create of
// the script's compiled function, or a method running the script's bytecode
// entry, its "length" the declared argument count). out holds nothing on entry. False,
// leaving out undefined, when the number names neither.
bool Method_FromFunctionId(RValue* out, int32_t id);
// The bytecode entry of a script without compiled code, made on first use
// (the script owns it; a constructor script's entry carries flag bit 31),
// or null when the script has no bytecode or the verifier refused it.
class CScript;
CCode* Script_BytecodeEntry(CScript* script);
// True when the number is a builtin index or the id of an existing script.
bool Method_IsFunctionId(int32_t id);

// Calls a method value, or a function number (made a method first). The
// result is released and made undefined, then the call fills it. A
// compiled function runs with the method's bound self (when bound) or the
// caller's self, and reads the caller's arguments in place; a builtin or
// interpreter method gets counted copies. Errors: "attempting to call
// invalid function with script index %d" for a number that names nothing,
// "argument is not a method, unable to call" for a callee that is not a
// method (the result is then left as it was). `result` must not be one of
// the arguments.
RValue& Method_Call(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, const RValue* callee,
                    RValue** args);
