// The builtin function table: every builtin script function of the engine,
// registered by name at start-up, and the one call path (Builtin_Call) by
// which compiled code, method values and the interpreter reach them by index.
//
// Indices are positions in registration order, 0 .. count - 1; compiled code
// binds them by name once, at load, so the registration order of the groups
// (InitDVLFunctions) must not change between a build of the game code and the
// runner it links with.
//
// Function ids, shared with scripts and extension functions:
//   0 .. count - 1   builtin, the table index
//   100000 + n       script n
//   500000 + n       extension function n
//   -1               nothing of that name
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;

// A builtin's body. It finds the result undefined and writes its result
// there. The arguments are bitwise copies of the caller's values: the caller
// keeps ownership of what they refer to, so a builtin must not release them,
// and must copy with reference counting (RValue_CopyInit) anything it keeps.
// Self and other are the instances or structs the code runs on behalf of.
using BuiltinFunction = void (*)(RValue& result, VXObjectBase* self, VXObjectBase* other,
                                 int argc, RValue* args);

struct SBuiltinFunction {
    const char* name;          // a string constant of the program: stored, never copied
    BuiltinFunction function;
    int32_t argumentCount;     // declared count, -1 for any; calls may pass fewer
};

constexpr int kFunctionIdScript = 100000;
constexpr int kFunctionIdExtension = 500000;

// Appends an entry, growing the table by 500 entries when it is full. The
// fourth value of a registrar's line is accepted and never used.
void Function_Add(const char* name, BuiltinFunction function, int argumentCount, int reserved);
// The function id of a name, looked for in this order: a script (100000 +
// its slot), an extension function (500000 + its index), a builtin (the
// index of the first entry with exactly that name). True and the id; false
// and -1 for a null or empty name or one that nothing has.
bool Function_Find(const char* name, int* id);
// The builtins alone: true and the index of the first entry with exactly
// that name; false and -1 otherwise. For code that wants the builtin of a
// name (to call or replace its body) whatever a script of the game is
// called.
bool Builtin_Find(const char* name, int* index);
// The script and extension tables sit above this one: each owner installs
// its lookup by exact name (its slot or index n, -1 for none) as it fills
// its table. Until then Function_Find finds builtins only.
using FunctionNameLookup = int32_t (*)(const char* name);
void Function_SetScriptLookup(FunctionNameLookup lookup);
void Function_SetExtensionLookup(FunctionNameLookup lookup);
// Fills the outputs from entry index; leaves them untouched for an index
// outside 0 .. count - 1.
void Function_Get(int index, const char** name, BuiltinFunction* function, int* argumentCount);
// Gives the first entry with exactly that name a new body (the builtins that
// switch between a checking and an unchecked body); nothing for an unknown
// name.
void Function_Replace(const char* name, BuiltinFunction function);
// Frees the entries; count and capacity become 0 (shutdown).
void Function_Clear();
int Function_Count();
int Function_Capacity();

// The entry of the extension functions: ids from 500000 are passed to it
// whole. The extension layer registers it when it builds its call table;
// until then such an id leaves the result undefined.
using ExtensionCallEntry = void (*)(VXObjectBase* self, VXObjectBase* other, RValue& result, int32_t argc,
                                    int32_t id, RValue** args);
void Function_SetExtensionEntry(ExtensionCallEntry entry);

// Calls builtin index with n arguments given as pointers to the caller's
// values; returns the result. The builtin reads its arguments through the
// getters (Builtin_Args.h), which refuse an argument past the call's count
// with a runtime error naming the builtin (Builtin_ArgumentMissing); the
// block it gets holds at least as many values as the builtin declares
// (undefined past the call's), so no read goes past it. The old result is released and made
// undefined first. An extension function's id (500000 + n) calls that
// function through the extension entry. An index that names no builtin (an
// unresolved name is bound to -1) raises a runtime error and leaves the result undefined. The
// result must not be one of the arguments: it is released before the call
// while the builtin still reads the uncounted argument copies. The
// current builtin is the called one for the length of the call and is
// restored on every exit, an exception included.
RValue& Builtin_Call(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                     int index, RValue** args);

// Calls a builtin's body directly (a method value wrapping it) as
// Builtin_Call would: the running builtin and its argument count are set for
// the length of the call. args holds argc values.
void Builtin_CallBody(BuiltinFunction function, RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                      RValue* args);
// Whether element n (from 0) of args is an argument of the running
// builtin's call past the count the call passed: then "<name>() - wrong
// number of arguments (<n> given)" is raised and the caller (a getter) gives
// its fallback. False for any other block (values a builtin unpacked from an
// array), outside a builtin call, and inside compiled frames, which run no
// builtin of their own.
bool Builtin_ArgumentMissing(const RValue* args, int n);
// The entry of the running builtin, or null outside any builtin call. Valid
// only until the table next grows; read it, do not keep it.
const SBuiltinFunction* Builtin_Current();
// The running builtin's name for messages; "<unknown>" outside a call.
const char* Builtin_CurrentName();
// The running builtin's index (-1 outside any call) and setting it: compiled
// frames run no builtin of their own, so they clear it for their length and
// put the caller's back when they end.
// Inline: every compiled frame reads and writes it.
extern constinit int g_builtinCurrentIndex;
inline int Builtin_CurrentIndex() { return g_builtinCurrentIndex; }
inline void Builtin_SetCurrentIndex(int index) { g_builtinCurrentIndex = index; }
