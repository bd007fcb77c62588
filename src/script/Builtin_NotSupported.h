// The shared bodies of builtin names whose service this platform does not
// have. None reads an argument, so no argument kind raises an error.
#pragma once

#include "script/RValue.h"

class VXObjectBase;

// The result becomes the real 0.
void Builtin_NotSupported_Zero(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
// The result becomes the real -1.
void Builtin_NotSupported_MinusOne(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
// Nothing at all: the result stays undefined.
void Builtin_NotSupported_Nothing(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
