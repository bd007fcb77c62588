// The builtin argument getters: one per wanted type, each reading argument n
// of a builtin's argument block, converting it by its own fixed rules and
// reporting a type error that names the running builtin (Builtin_Call sets
// it) and the argument.
//
// Errors go through Error_Raise. When errors are suppressed it returns, and
// the getter returns its fallback (0, 0.0, false, "", null or -1).
//
// Messages number the argument from 1 and print its kind name, except those
// of VXGArray and VXGCallable, which number it from 0 and print no kind.
//
// A "digit text" below is a string value whose text starts with a decimal
// digit: the number getters accept it, and any struct, by converting it with
// JS_ToNumber first; any other text is a type error (so "-5" is refused by
// all of them but VXGF).
//
// Lifetime: texts from VXGS and method values from VXGCallable that are not
// the argument itself live in the scratch area (Code_Scratch.h) and are valid
// until the next frame tick. The getters themselves keep no state.
//
// An argument number past the running call's count is refused with a
// runtime error naming the builtin (Builtin_ArgumentMissing, Builtin_Table.h)
// and the getter gives its fallback.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;

double VXGR(RValue* args, int n);
float VXGF(RValue* args, int n);
int32_t VXGI32(RValue* args, int n);
uint32_t VXGU32(RValue* args, int n);
int64_t VXGI64(RValue* args, int n);
bool VXGB(RValue* args, int n);
// The string's own text, or a copy of the value's text in the scratch area;
// never null.
const char* VXGS(RValue* args, int n);
void* VXGPointer(RValue* args, int n);
int64_t VXGPtrOrInt(RValue* args, int n);
// An object of kind 6 that is not an instance.
VXObjectBase* VXGStruct(RValue* args, int n);
// The array of an array value; with refuseImmutable, an immutable array is an
// error too.
RefDynamicArrayOfRValue* VXGArray(RValue* args, int n, bool refuseImmutable = false);
// A method value: the argument itself. A number naming a builtin or a script:
// a new unbound method value in the scratch area, made by the `method`
// builtin with the caller's self and other.
RValue* VXGCallable(VXObjectBase* self, VXObjectBase* other, RValue* args, int n);
