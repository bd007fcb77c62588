// What the game's foundation scripts share beyond the compiled-code API:
// the language's nullish test.
#pragma once
#include "script/RValue.h"

// `a ?? b` takes b when a is undefined or a null pointer.
inline bool Foundation_IsMissing(const RValue& v)
{
    return v.Kind() == VALUE_UNDEFINED || (v.Kind() == VALUE_PTR && v.ptr == nullptr);
}
