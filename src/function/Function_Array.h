// The array builtins and the array entries that compiled code and other
// builtins call directly.
#pragma once
#include <cstdint>

struct RValue;
class RefDynamicArrayOfRValue;

// Registers the array builtins (part of the "Math.." group).
void Function_Array_Init();

// array_get for compiled code: value may be a ptr to a slot (followed); for
// an array the element (or, asReference, a ptr to its slot), else undefined
// without a message. Returns result.
RValue* array_get_direct(RValue* result, RValue* value, int32_t index, bool asReference);

// A negative length counts as 0; growing fills with the real 0. True.
bool RefDynamicArrayOfRValue_SetLength(RefDynamicArrayOfRValue* array, int32_t length);
// 0 when equal in the sense of array_equals (arrays inside compared the same
// way; a pair already under comparison counts as equal), else non-zero.
int RefDynamicArrayOfRValue_Compare(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b);

// The element orders of array_sort with true and false: RValue_Compare with
// the math epsilon and its negation.
int32_t ArraySort_CompareAscending(const RValue* a, const RValue* b);
int32_t ArraySort_CompareDescending(const RValue* a, const RValue* b);
