// The shared fixed-result bodies (Builtin_NotSupported.h).
#include "script/Builtin_NotSupported.h"

// Answers a builtin call with a fixed number, or leaves the result as the caller prepared it.
void Builtin_NotSupported_Zero(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    // Builtin_Call has already released the old result, but Builtin_CallBody passes it on as it
    // stands.
    RValue_ReleaseRefs(&result);
    result.InitReal(0);
}

void Builtin_NotSupported_MinusOne(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    RValue_ReleaseRefs(&result);
    result.InitReal(-1);
}

void Builtin_NotSupported_Nothing(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
