// Calling method values from native code: the one routine that runs a
// method object (Method_Invoke) and its value-taking forms.
//
// A method object (CScriptRef, object kind 3) runs one of three bodies, in
// this order of preference: its code entry (bytecode, run by the
// interpreter through the code runner below), its native builtin, or its
// compiled function. A method with none of them does nothing. A bound self
// (an object value in the method) replaces the caller's self.
//
// Return codes: 0, or 2 when a script exception is unwinding after the call
// (the interpreter's unwinding state, Script_Exception.h); the forms that
// take a value return 1 when the value holds no method.
//
// Main thread only.
#pragma once

#include "script/RValue.h"

class VXObjectBase;
class CScriptRef;

// Calls a method object: self (or the bound self) and other, the result in
// `result` (released and made undefined first). While a builtin or a
// compiled function runs, self is the write parent. `args` (argc values)
// stays the caller's.
int Method_Invoke(VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* method, int argc,
                  RValue* args);
// Method_Invoke with the given self (and other) even when the method has a
// bound self; the method is left as it is. What runs a function stored in
// an object as that object's event, whatever struct it was made in.
int Method_InvokeAsSelf(VXObjectBase* self, VXObjectBase* other, RValue* result, const RValue* method, int argc,
                        RValue* args);
// Method_Invoke with self as other when the value holds a method; 1 when it
// does not.
int Method_CallWithSelf(VXObjectBase* self, RValue* result, const RValue* method, int argc, RValue* args);
// The same with a separate other.
int Method_CallIfMethod(VXObjectBase* self, VXObjectBase* other, RValue* result, const RValue* method, int argc,
                        RValue* args);
// True for a method value, and for a real, int32, int64 or bool whose int32
// is a builtin index or the id of an existing script.
bool RValue_IsCallable(const RValue* value);

// The bytecode interpreter's entry for methods that carry a code entry. It
// is given the arguments already padded with undefined to the method's
// declared count (its member "length"); it makes the call's locals object
// and, when the code asks for one, the argument object (JS_CreateArguments),
// opens the profiler section, runs the code and frees what it made. Until an
// interpreter installs one, such a method does nothing.
using MethodCodeRunner = void (*)(CScriptRef* method, VXObjectBase* self, VXObjectBase* other, RValue* result,
                                  int argc, RValue* args);
void Method_SetCodeRunner(MethodCodeRunner runner);
// The scope a method made now captures: the interpreter installs a source
// that gives the running bytecode call's locals object (null outside
// bytecode, and until one is installed).
using MethodScopeSource = VXObjectBase* (*)();
void Method_SetScopeSource(MethodScopeSource source);
VXObjectBase* Method_CurrentScope();
