// Calling method objects from native code.
#pragma once

#include "script/RValue.h"

class VXObjectBase;

// Calls a method object: self (or the bound self) and other, the result in
// `result` (released first). Returns 0, or 2 when a script exception is
// unwinding.
int Method_Invoke(VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* method, int argc,
                  RValue* args);
// Method_Invoke with self as other when the value holds a method; 1 when it
// does not.
int Method_CallWithSelf(VXObjectBase* self, RValue* result, const RValue* method, int argc, RValue* args);
