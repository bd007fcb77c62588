// Argument objects: the script-visible "arguments" of an interpreted call.
// Class "Arguments", extensible, prototype the shared "Object" prototype;
// member "length" = the argument count (attributes 6), member key 1 = the
// element store (a plain struct, default kind undefined, whose slot array
// holds argument n in slot n), member "callee" = the called method
// (attributes 6) unless the call is strict.
//
// Main thread only.
#pragma once

#include "script/RValue.h"

class VXObjectBase;

// out (released first) := a new argument object for a call of callee with
// argc arguments (counted copies, attribute bits 7). The element store
// reserves room for the callee's declared argument count (its "length").
void JS_CreateArguments(RValue* out, VXObjectBase* callee, int argc, const RValue* args, bool strict);
// Get hook of argument objects: a digit name below the element count is
// that element; any other name is an ordinary member (JS_GetOwnProperty).
void Arguments_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name);
// [[Put]] of argument objects: a digit name assigns that element (the
// store grows as an array's does); other names are defined through the
// define-hook chain, not strict.
void Arguments_Put(VXObjectBase* object, const RValue* value, const char* name);
