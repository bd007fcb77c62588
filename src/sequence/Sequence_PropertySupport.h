// Helpers of the sequence classes' native property accessors: the array
// index a getter or setter was called with, the refusal of an index on a
// plain property, and the result setters.
#pragma once
#include <cstdint>

#include "host/Error.h"
#include "script/RValue.h"
#include "script/Variable_Access.h"

class VXObjectBase;

namespace sequence_property {

// The index of a getter (its first argument) and of a setter (its second).
inline int32_t GetIndex(int argc, RValue** args) { return argc > 0 && args[0] ? int32_t(args[0]->v64) : kNoArrayIndex; }
inline int32_t SetIndex(RValue** args) { return int32_t(args[1]->v64); }

// True for an access without an index; an index raises the error.
inline bool Unindexed(int32_t index)
{
    if (index == kNoArrayIndex) return true;
    Error_Raise("trying to index a property which is not an array");
    return false;
}

// The result setters release only what holds a reference: a getter's
// result is usually still undefined.
inline void ObjectValue(RValue& result, VXObjectBase* object)
{
    RValue_ReleaseRefs(&result);
    result.obj = object;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

inline void Real(RValue& result, double v)
{
    RValue_ReleaseRefs(&result);
    result.InitReal(v);
}

inline double RealOf(const RValue* v) { return v->Kind() == VALUE_REAL ? v->val : RValue_ToReal(v); }

}  // namespace sequence_property
