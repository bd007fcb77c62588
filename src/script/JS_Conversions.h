// Conversions and comparisons of script values by the ECMAScript 5 rules,
// adapted to the value kinds: what the object semantics, the interpreter and
// the value conversions use for structs and instances.
//
// Every function that can fail returns a code: 0 success, 1 a conversion
// failed (reported through Error_Raise), 2 a script exception is unwinding.
// On a non-zero code the out value is as the caller preset it (or as the
// function's line says).
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;

// Conversion hints are value kinds: VALUE_STRING asks for a string; VALUE_REAL,
// VALUE_INT32 and VALUE_INT64 for a number; anything else is the default.
int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint);
int JS_OrdinaryToPrimitive(VXObjectBase* object, RValue* out, int hint);
// out becomes a real, or an int64 for a hexadecimal text outside the int32
// range (any hexadecimal text when int64Allowed). out is released first.
int JS_ToNumber(RValue* out, const RValue* value, bool int64Allowed = false);
int JS_ToInt32(RValue* out, const RValue* value);
int JS_ToUint32(RValue* out, const RValue* value);
// out (released first) becomes a string value.
int JS_ToString(RValue* out, const RValue* value);
bool JS_ToBoolean(const RValue* value);
bool JS_IsCallable(const RValue* value);
// out: the real 1 or 0.
int JS_AbstractEquals(RValue* out, const RValue* x, const RValue* y);
bool JS_StrictEquals(const RValue* x, const RValue* y);
// out: the real 1 or 0, or undefined when a NaN is involved.
int JS_LessThan(RValue* out, const RValue* x, const RValue* y, bool leftFirst);
bool JS_SameValue(const RValue* x, const RValue* y);

// The shortest decimal text that reads back as the same double, in the
// number-to-string form of the language ("1e+21", "0.000001", "-0" as "0").
// Writes at most 32 bytes plus the NUL; returns the length.
int JS_NumberToText(double d, char* out);
bool IsHexDigit(int character, int n);
// The white space of number parsing (see JS_Unicode.cpp).
bool IsUnicodeSpace(uint32_t codePoint);

