// Conversions and comparisons by the ECMAScript 5 rules over the runtime's
// value kinds (see JS_Conversions.h for the return codes).
//
// Number kinds are real, int32, int64 and ref. Where the rules compare two
// numbers, all four compare by value (an int64 against an int64 exactly), so
// the int32 5 equals the int32 5 and the real 5.
#include "script/JS_Conversions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/Error.h"
#include "host/UTF8.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/Object_Calls.h"
#include "script/Object_Semantics.h"
#include "script/Script_Hooks.h"
#include "script/Variable_Instances.h"
#include "script/VXObjectBase.h"

namespace {

// Bool is left out on purpose of this group: JS_AbstractEquals has to convert a bool before
// comparing it, and JS_StrictEquals adds bool to the group itself.
bool IsNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_REF; }

// A ref counts as primitive, while unset does not. Callers therefore have to treat unset
// separately, as TryMethod and JS_IsCallable do before they report an unhandled kind.
bool IsPrimitiveKind(uint32_t k)
{
    switch (k) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

// The value of a number kind (or bool) as a double.
double NumberValue(const RValue* v)
{
    // Each integer kind keeps its number in its own field, so the kind picks the field to read.
    // The default covers real and bool, which both use val. An int64 beyond 2^53 is rounded by the
    // cast.
    switch (v->Kind()) {
    case VALUE_INT32:
    case VALUE_REF:
        return double(v->v32);
    case VALUE_INT64:
        return double(v->v64);
    default:
        return v->val;
    }
}

// Two number values equal: int64 pairs exactly, else as doubles (NaN never,
// zeros of either sign equal).
bool NumbersEqual(const RValue* x, const RValue* y)
{
    // The exact comparison matters past 2^53: 9007199254740992 and 9007199254740993 become the
    // same double, yet are unequal here. An int64 against any other kind still goes through
    // double.
    if (x->Kind() == VALUE_INT64 && y->Kind() == VALUE_INT64) return x->v64 == y->v64;
    return NumberValue(x) == NumberValue(y);
}

// The old content of out is released before it is overwritten, so out must already hold an
// initialised value. The number arrives by value, so a caller may compute it from the same cell it
// is about to replace.
void SetReal(RValue* out, double d)
{
    RValue_ReleaseRefs(out);
    out->v64 = 0;
    out->val = d;
    out->flags = 0;
    out->kind = VALUE_REAL;
}

void SetInt64(RValue* out, int64_t n)
{
    RValue_ReleaseRefs(out);
    out->v64 = n;
    out->flags = 0;
    out->kind = VALUE_INT64;
}

bool SameText(const RValue* x, const RValue* y)
{
    const char* a = RValue_StringText(x);
    const char* b = RValue_StringText(y);
    const uint32_t na = RValue_StringLength(x);
    const uint32_t nb = RValue_StringLength(y);
    if (na != nb) return false;
    // Two empty strings are equal without touching their text pointers. The text of a string value
    // can be null, a case StringToNumber also tests for, and memcmp must not be given a null
    // pointer.
    if (na == 0) return true;
    return std::memcmp(a, b, na) == 0;
}

// Looks a method name up on an object: the own property through the get
// hooks, then the prototype chain; an accessor gives its getter's result.
// The result is a counted copy in out (unset when absent). Returns 0, or 2
// when the getter left a script exception unwinding.
int LookupMember(VXObjectBase* object, const char* name, RValue* out)
{
    // The getter's result has to land in the same cell that the lookup filled with the accessor.
    // The accessor is therefore copied to a local and out is reset first; no release is needed
    // because an accessor is an object and holds no count.
    JS_LookupProperty(object, out, name);
    if (!JS_IsAccessor(out)) return 0;
    const RValue accessor = *out;  // objects are not counted
    *out = RValue_Undefined();
    return JS_CallGetter(object, out, &accessor);
}

// Skipped covers three cases that the callers handle alike: the member is absent, it is not a
// method, or it returned something that is not primitive. Unwinding must stop the conversion at
// once, so that no further script runs over the pending exception.
enum class TryResult { Primitive, Skipped, Unwinding };

// Calls the named method when the object has one; a primitive result goes
// to out.
TryResult TryMethod(VXObjectBase* object, const char* name, RValue* out)
{
    RValue method = RValue_Undefined();
    if (LookupMember(object, name, &method) == 2) {
        RValue_ReleaseRefs(&method);
        return TryResult::Unwinding;
    }
    TryResult outcome = TryResult::Skipped;
    // Only a member that is a method is called, without arguments. A member that is a primitive,
    // an unset value or an ordinary object is passed over silently; any other kind is reported.
    // The out value is written only for a primitive result, so after Skipped or Unwinding it still
    // holds what the caller put there.
    if (VXObjectBase* m = RValue_AsObject(&method); m && m->IsMethod()) {
        RValue result = RValue_Undefined();
        if (Method_Invoke(object, object, &result, m, 0, nullptr) == 2) {
            outcome = TryResult::Unwinding;
        } else if (IsPrimitiveKind(result.Kind())) {
            RValue_Assign(out, &result);
            outcome = TryResult::Primitive;
        }
        RValue_ReleaseRefs(&result);
    } else if (!IsPrimitiveKind(method.Kind()) && method.Kind() != VALUE_UNSET && method.Kind() != VALUE_OBJECT) {
        Error_Raise("unhandled type for JS_IsCallable %d", int(method.Kind()));
    }
    RValue_ReleaseRefs(&method);
    return outcome;
}

// The end of a string value's text.
const char* TextEnd(const RValue* v) { return RValue_StringText(v) + RValue_StringLength(v); }

// An empty range counts as all space. That is what lets "12" through after strtod has stopped
// exactly at the end, while "12px" fails on the "p". Decoding by code point recognises white space
// outside ASCII too.
bool AllSpace(const char* at, const char* end)
{
    while (at < end) {
        if (!IsUnicodeSpace(utf8_next_char_in(&at, end))) return false;
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// JS_ToNumber of a string value.
void StringToNumber(RValue* out, const RValue* value, bool int64Allowed)
{
    const char* text = RValue_StringText(value);
    // A string value without text converts like the empty string, and must leave before the
    // pointer arithmetic below.
    if (!text) {
        SetReal(out, 0.0);
        return;
    }
    const char* end = TextEnd(value);
    const char* at = text;
    // Leading white space.
    while (at < end) {
        // The decoder advances the pointer it is given, so it works on a copy. Otherwise the first
        // character that is not white space would be swallowed along with the spaces before it.
        const char* next = at;
        if (!IsUnicodeSpace(utf8_next_char_in(&next, end))) break;
        at = next;
    }
    // Empty and blank texts convert to 0, not to NaN.
    if (at == end) {
        SetReal(out, 0.0);
        return;
    }
    const double nan = std::nan("");
    if (at[0] == '0' && at + 1 < end && (at[1] == 'x' || at[1] == 'X')) {
        const char* digits = at + 2;
        // At least one digit must follow the prefix, so "0x" and "0xg" are NaN. Trailing white
        // space is accepted after the digits, anything else there gives NaN.
        if (digits >= end || HexValue(*digits) < 0) {
            SetReal(out, nan);
            return;
        }
        uint64_t n = 0;
        while (digits < end && HexValue(*digits) >= 0) n = n * 16 + uint64_t(HexValue(*digits++));
        if (!AllSpace(digits, end)) {
            SetReal(out, nan);
            return;
        }
        const int64_t value64 = int64_t(n);
        // The test is made on the unsigned number, so digits that set the top bit also take the
        // int64 path. "0x7fffffff" gives the real 2147483647, "0x80000000" gives the int64
        // 2147483648, and "0xffffffffffffffff" gives the int64 -1. Callers must therefore be ready
        // for either kind, which is why they read the result through NumberValue.
        if (int64Allowed || n > uint64_t(INT32_MAX)) SetInt64(out, value64);
        else SetReal(out, double(value64));
        return;
    }
    const size_t left = size_t(end - at);
    // The word must be matched in exactly this spelling and may be followed only by white space:
    // "Infinity " is infinite, "Infinityx" is NaN. The length test keeps the comparison within the
    // value's own text.
    if (left >= 8 && std::strncmp(at, "Infinity", 8) == 0) {
        SetReal(out, AllSpace(at + 8, end) ? INFINITY : nan);
        return;
    }
    if ((at[0] == '-' || at[0] == '+') && left >= 9 && std::strncmp(at + 1, "Infinity", 8) == 0) {
        SetReal(out, AllSpace(at + 9, end) ? (at[0] == '-' ? -INFINITY : INFINITY) : nan);
        return;
    }
    // A text that begins with a letter is refused here. strtod would read words such as "inf" and
    // "nan" by itself, in any letter case, and the language does not count "inf" as a number.
    const bool numberStart = at[0] == '-' || at[0] == '+' || at[0] == '.' || (at[0] >= '0' && at[0] <= '9');
    if (!numberStart) {
        SetReal(out, nan);
        return;
    }
    // Texts are NUL-terminated, so strtod stops inside the text.
    char* stop = nullptr;
    const double d = std::strtod(at, &stop);
    // If strtod consumed nothing, as for "." or "-", stop is still at the start and the text is
    // NaN. If it stopped early, only white space may remain.
    if (stop == at || !AllSpace(stop, end)) {
        SetReal(out, nan);
        return;
    }
    SetReal(out, d);
}

}  // namespace

// The argument n is the number base: only the first n digits count. With 8 the character '8' is
// refused, with 11 both 'a' and 'A' are accepted. Clamping n to 16 keeps the index inside the two
// tables.
bool IsHexDigit(int character, int n)
{
    if (n <= 0) return false;
    if (n > 16) n = 16;
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    for (int i = 0; i < n; ++i) {
        if (character == lower[i] || character == upper[i]) return true;
    }
    return false;
}

int JS_NumberToText(double d, char* out)
{
    if (std::isnan(d)) return int(std::strlen(std::strcpy(out, "NaN")));
    if (std::isinf(d)) return int(std::strlen(std::strcpy(out, d < 0 ? "-Infinity" : "Infinity")));
    // This catches negative zero as well, since it compares equal to 0, so no sign is written for
    // it. It also guarantees below that the first digit is not zero.
    if (d == 0.0) return int(std::strlen(std::strcpy(out, "0")));

    // Shortest round-trip digits from the scientific form d.ddde±x.
    char sci[40];
    // The sign is taken off here and written separately, so the digit loop sees only digits and
    // the point. to_chars does not terminate its output, and the loop and atoi below rely on the
    // NUL added after it.
    const auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific);
    *res.ptr = '\0';
    char digits[24];
    int k = 0;
    const char* p = sci;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') digits[k++] = *p;
    }
    // For 1234.5 the scientific form is "1.2345e+03", giving the digits 12345, k = 5 and n = 4: n
    // is the number of digits before the decimal point.
    const int n = std::atoi(p + 1) + 1;  // d = 0.d1..dk * 10^n

    char* o = out;
    if (d < 0) *o++ = '-';
    if (n < -5 || n > k + 20) {
        *o++ = digits[0];
        // A single digit gets no point, so 1e-7 is written "1e-7" and 1.5e-7 is written "1.5e-7".
        if (k > 1) {
            *o++ = '.';
            for (int i = 1; i < k; ++i) *o++ = digits[i];
        }
        *o++ = 'e';
        *o++ = n - 1 >= 0 ? '+' : '-';
        // The exponent's sign has already been written, hence the absolute value. Printing the
        // number anew also drops the zero padding of the scientific form, where this exponent
        // would read "e-07".
        o += std::sprintf(o, "%d", std::abs(n - 1));
    } else if (n > 0) {
        // The loop runs to whichever is longer, the digits or the integer part. 1234.5 gets its
        // point at i = 4; 1200 has the digits 12 and n = 4, so two zeros are filled in and no
        // point is written.
        for (int i = 0; i < k || i < n; ++i) {
            if (i == n) *o++ = '.';
            *o++ = i < k ? digits[i] : '0';
        }
    } else {
        *o++ = '0';
        *o++ = '.';
        // For 0.000001 the digit is 1 and n is -5, so five zeros follow the point before the
        // digit. One power of ten lower, n is -6 and the exponent form is used instead.
        for (int i = 0; i < -n; ++i) *o++ = '0';
        for (int i = 0; i < k; ++i) *o++ = digits[i];
    }
    *o = '\0';
    return int(o - out);
}

// A primitive passes through unchanged whatever the hint. Only an object can run script here, and
// so only an object can give code 2; an unset value or another unknown kind is reported and gives
// 1.
int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint)
{
    const uint32_t k = value->Kind();
    if (IsPrimitiveKind(k)) {
        RValue_Assign(out, value);
        return 0;
    }
    if (k == VALUE_OBJECT) {
        if (!value->obj) {
            // An object value without an object stands for null.
            RValue_ReleaseRefs(out);
            *out = RValue_Undefined();
            out->kind = VALUE_NULL;
            return 0;
        }
        return JS_OrdinaryToPrimitive(value->obj, out, hint);
    }
    Error_Raise("unhandled type for F_JS_ToPrimitive (%d)", int(k));
    return 1;
}

int JS_OrdinaryToPrimitive(VXObjectBase* object, RValue* out, int hint)
{
    bool stringOrder = hint == VALUE_STRING;
    // A string or number hint settles the order by itself. With any other hint the class name
    // decides: a "Date" object prefers its text, everything else its number. The class name may be
    // null, hence the test before strcmp.
    if (hint != VALUE_STRING && hint != VALUE_REAL && hint != VALUE_INT32 && hint != VALUE_INT64) {
        stringOrder = object->className && std::strcmp(object->className, "Date") == 0;
    }
    if (!stringOrder) {
        switch (TryMethod(object, "valueOf", out)) {
        case TryResult::Primitive: return 0;
        case TryResult::Unwinding: return 2;
        case TryResult::Skipped: SetReal(out, std::nan("")); return 0;
        }
    }
    // In string order valueOf is the fallback when toString is missing or gives no primitive. If
    // neither helps, the function returns 1 without having written out.
    for (const char* name : {"toString", "valueOf"}) {
        switch (TryMethod(object, name, out)) {
        case TryResult::Primitive: return 0;
        case TryResult::Unwinding: return 2;
        case TryResult::Skipped: break;
        }
    }
    return 1;
}

int JS_ToNumber(RValue* out, const RValue* value, bool int64Allowed)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        SetReal(out, value->val);
        return 0;
    case VALUE_INT32:
    case VALUE_REF:
        SetReal(out, double(value->v32));
        return 0;
    case VALUE_INT64:
        SetReal(out, double(value->v64));
        return 0;
    case VALUE_NULL:
    case VALUE_UNDEFINED:
        SetReal(out, 0.0);
        return 0;
    case VALUE_STRING:
        StringToNumber(out, value, int64Allowed);
        return 0;
    case VALUE_OBJECT: {
        // An instance is its id; any other object goes through its valueOf.
        if (value->obj && value->obj->kind == OBJECT_KIND_INSTANCE) {
            SetReal(out, double(Instance_Id(value->obj)));
            return 0;
        }
        RValue primitive = RValue_Undefined();
        const int code = F_JS_ToPrimitive(&primitive, value, VALUE_REAL);
        // The recursion goes one level deep at most, because its operand is already primitive.
        // When the conversion failed, out keeps the caller's value and the code is passed on.
        if (code == 0) {
            if (primitive.Kind() == VALUE_OBJECT) SetReal(out, std::nan(""));
            else JS_ToNumber(out, &primitive, int64Allowed);
        }
        RValue_ReleaseRefs(&primitive);
        return code;
    }
    default:
        return 0;
    }
}

namespace {

// The number of a value for the integer conversions; false on a failed
// conversion (its code in *code).
bool ToNumberValue(const RValue* value, double* d, int* code)
{
    RValue n = RValue_Undefined();
    // The preset matters: JS_ToNumber returns 0 without writing out for a kind it does not know,
    // such as unset, and the integer conversions then see 0.
    n.InitReal(0.0);
    *code = JS_ToNumber(&n, value);
    if (*code != 0) {
        RValue_ReleaseRefs(&n);
        return false;
    }
    *d = NumberValue(&n);
    RValue_ReleaseRefs(&n);
    return true;
}

}  // namespace

int JS_ToInt32(RValue* out, const RValue* value)
{
    double d;
    int code;
    if (!ToNumberValue(value, &d, &code)) return code;
    if (std::isnan(d) || std::isinf(d) || d == 0.0) {
        SetReal(out, 0.0);
        return 0;
    }
    // fmod keeps the sign of its operand, so the remainder is first moved into 0 to 2^32 and its
    // upper half then down to the negative numbers. 4294967295 becomes -1, 2147483648 becomes
    // -2147483648, and -1 goes to 4294967295 and back to -1.
    double r = std::fmod(std::trunc(d), 4294967296.0);
    if (r < 0) r += 4294967296.0;
    if (r >= 2147483648.0) r -= 4294967296.0;
    // Adding 0.0 turns a negative zero into a positive one: -0.5 truncates to -0, which passes
    // both adjustments unchanged.
    SetReal(out, r + 0.0);
    return 0;
}

int JS_ToUint32(RValue* out, const RValue* value)
{
    double d;
    int code;
    if (!ToNumberValue(value, &d, &code)) return code;
    if (std::isnan(d) || std::isinf(d) || d == 0.0) {
        SetReal(out, 0.0);
        return 0;
    }
    // Out of the int64 range the truncation gives the smallest int64,
    // whose low 32 bits are 0.
    const int64_t n = Real_ToInt64(d, INT64_MIN);
    // Keeping the low 32 bits is the reduction modulo 2^32, for negative numbers too: -1 becomes
    // 4294967295.
    SetReal(out, double(uint32_t(uint64_t(n))));
    return 0;
}

int JS_ToString(RValue* out, const RValue* value)
{
    // The value is read only after out has been released and unset, so the two must not be the
    // same cell. If the conversion of an object fails, out stays unset.
    RValue_ReleaseRefs(out);
    RValue_SetUnset(out);
    char text[40];
    switch (value->Kind()) {
    case VALUE_REAL:
        JS_NumberToText(value->val, text);
        RValue_InitString(out, text);
        return 0;
    case VALUE_INT32:
    case VALUE_REF:
        std::snprintf(text, sizeof text, "%d", value->v32);
        RValue_InitString(out, text);
        return 0;
    case VALUE_INT64:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value->v64));
        RValue_InitString(out, text);
        return 0;
    case VALUE_STRING:
        RValue_CopyInit(out, value);
        return 0;
    case VALUE_UNDEFINED:
        RValue_InitString(out, "undefined");
        return 0;
    case VALUE_NULL:
        RValue_InitString(out, "null");
        return 0;
    case VALUE_BOOL:
        RValue_InitString(out, value->val != 0.0 ? "true" : "false");
        return 0;
    case VALUE_OBJECT: {
        RValue primitive = RValue_Undefined();
        int code = F_JS_ToPrimitive(&primitive, value, VALUE_STRING);
        if (code == 0) code = JS_ToString(out, &primitive);
        RValue_ReleaseRefs(&primitive);
        return code;
    }
    default:
        RValue_InitString(out, "[[unknown]]");
        return 0;
    }
}

bool JS_ToBoolean(const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: {
        const double d = NumberValue(value);
        return !(d == 0.0 || std::isnan(d));
    }
    case VALUE_OBJECT:
        return true;
    case VALUE_STRING:
        // Only the length counts, so "0" and "false" are both true.
        return RValue_StringLength(value) > 0;
    case VALUE_BOOL:
        return value->val != 0.0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return false;
    default:
        Error_Raise("unhandled type (%d) for JS_ToBoolean", int(value->Kind()));
        return false;
    }
}

bool JS_IsCallable(const RValue* value)
{
    const uint32_t k = value->Kind();
    if (k == VALUE_OBJECT) return value->obj && value->obj->IsMethod();
    // An unset value, such as a member that was not found, is simply not callable. Only kinds
    // outside the known set are reported.
    if (IsPrimitiveKind(k) || k == VALUE_UNSET) return false;
    Error_Raise("unhandled type for JS_IsCallable %d", int(k));
    return false;
}

// Number kinds are compared first, across kinds, then operands of the same kind. For the rest one
// operand is converted and the comparison starts over: true == "1" becomes 1 == "1", then 1 == 1.
// Each round replaces a bool, string or object by something simpler, so the recursion ends. On a
// failed conversion out is not written.
int JS_AbstractEquals(RValue* out, const RValue* x, const RValue* y)
{
    const uint32_t kx = x->Kind();
    const uint32_t ky = y->Kind();
    auto answer = [out](bool equal) {
        SetReal(out, equal ? 1.0 : 0.0);
        return 0;
    };
    if (IsNumberKind(kx) && IsNumberKind(ky)) return answer(NumbersEqual(x, y));
    if (kx == ky) {
        switch (kx) {
        case VALUE_UNDEFINED:
        case VALUE_NULL: return answer(true);
        case VALUE_STRING: return answer(SameText(x, y));
        case VALUE_OBJECT: return answer(x->obj == y->obj);
        case VALUE_BOOL: return answer(x->val == y->val);
        default: return answer(false);
        }
    }
    // The converted operand is compared again by these same rules.
    auto again = [&](const RValue* nx, const RValue* ny) { return JS_AbstractEquals(out, nx, ny); };
    RValue converted = RValue_Undefined();
    int code = -1;
    if (IsNumberKind(kx) && ky == VALUE_STRING) {
        code = JS_ToNumber(&converted, y);
        if (code) Error_Raise("Failed to convert right-hand-side of == to a number.");
        else code = again(x, &converted);
    } else if (kx == VALUE_STRING && IsNumberKind(ky)) {
        code = JS_ToNumber(&converted, x);
        if (code) Error_Raise("Failed to convert left-hand-side of == to a number.");
        else code = again(&converted, y);
    } else if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
        return answer(true);
    } else if (kx == VALUE_BOOL) {
        code = JS_ToNumber(&converted, x);
        if (code) Error_Raise("Failed to convert left-hand-side of == to a number.");
        else code = again(&converted, y);
    } else if (ky == VALUE_BOOL) {
        code = JS_ToNumber(&converted, y);
        if (code) Error_Raise("Failed to convert right-hand-side of == to a number.");
        else code = again(x, &converted);
    } else if ((IsNumberKind(kx) || kx == VALUE_STRING) && ky == VALUE_OBJECT) {
        code = F_JS_ToPrimitive(&converted, y, VALUE_REAL);
        if (code) Error_Raise("Failed to convert right-hand-side of == to a primitive.");
        else code = again(x, &converted);
    } else if (kx == VALUE_OBJECT && (IsNumberKind(ky) || ky == VALUE_STRING)) {
        code = F_JS_ToPrimitive(&converted, x, VALUE_REAL);
        if (code) Error_Raise("Failed to convert left-hand-side of == to a primitive.");
        else code = again(&converted, y);
    } else {
        // Null and undefined equal only themselves and each other. Against 0 or an empty string
        // they end up here without being converted.
        return answer(false);
    }
    RValue_ReleaseRefs(&converted);
    return code;
}

bool JS_StrictEquals(const RValue* x, const RValue* y)
{
    const uint32_t kx = x->Kind();
    const uint32_t ky = y->Kind();
    // Bool stands with the number kinds here, so true and the real 1 are strictly equal. Other
    // differing kinds are unequal at once, among them null against undefined and "1" against 1.
    auto numberLike = [](uint32_t k) { return IsNumberKind(k) || k == VALUE_BOOL; };
    if (kx != ky && !(numberLike(kx) && numberLike(ky))) return false;
    switch (kx) {
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
    case VALUE_BOOL:
        if (numberLike(ky) && kx != VALUE_BOOL && ky != VALUE_BOOL) return NumbersEqual(x, y);
        return NumberValue(x) == (ky == VALUE_BOOL ? y->val : NumberValue(y));
    case VALUE_STRING:
        return SameText(x, y);
    case VALUE_OBJECT:
        return x->obj == y->obj;
    default:
        return false;
    }
}

// The answer is always for x < y; leftFirst only sets which operand is converted first. Scripts
// can observe that order, since the conversion may call their methods, so a caller that swaps the
// operands to express "greater than" can keep the left one first.
int JS_LessThan(RValue* out, const RValue* x, const RValue* y, bool leftFirst)
{
    RValue px = RValue_Undefined();
    RValue py = RValue_Undefined();
    int code = 0;
    auto convert = [&](RValue* into, const RValue* from) {
        // After a failure the second operand is not converted, so its methods do not run while an
        // exception unwinds, and the first code is the one returned.
        if (code) return;
        code = F_JS_ToPrimitive(into, from, VALUE_REAL);
        if (code == 1) Error_Raise("Comparison failed to convert left argument to primitive value.");
    };
    if (leftFirst) {
        convert(&px, x);
        convert(&py, y);
    } else {
        convert(&py, y);
        convert(&px, x);
    }
    if (code == 0) {
        if (px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
            const char* a = RValue_StringText(&px);
            const char* b = RValue_StringText(&py);
            const uint32_t na = RValue_StringLength(&px);
            const uint32_t nb = RValue_StringLength(&py);
            bool less;
            // Prefixes are settled on bytes before anything is decoded. Equal texts land here and
            // are not less; "abc" < "ab" is false and "ab" < "abc" is true. The zero-length tests
            // keep a null text away from memcmp.
            if (na >= nb && (nb == 0 || std::memcmp(a, b, nb) == 0)) {
                less = false;  // x starts with y
            } else if (nb >= na && (na == 0 || std::memcmp(a, b, na) == 0)) {
                less = true;  // y starts with x
            } else {
                const char* ea = a + na;
                const char* eb = b + nb;
                less = true;
                bool decided = false;
                while (a < ea && b < eb) {
                    const uint32_t ca = utf8_next_char_in(&a, ea);
                    const uint32_t cb = utf8_next_char_in(&b, eb);
                    if (ca != cb) {
                        less = ca < cb;
                        decided = true;
                        break;
                    }
                }
                // Neither text is a prefix of the other, so their bytes differ somewhere. Arriving
                // here undecided means that every decoded pair of code points matched all the
                // same.
                if (!decided) Error_Raise("I don't think we should get here...");
            }
            SetReal(out, less ? 1.0 : 0.0);
        } else {
            RValue nx = RValue_Undefined();
            RValue ny = RValue_Undefined();
            // Unless both operands are strings, both become numbers: "10" < "9" is true as text,
            // but "10" < 9 compares 10 with 9 and is false.
            code = JS_ToNumber(&nx, &px);
            if (code == 0) code = JS_ToNumber(&ny, &py);
            if (code == 0) {
                const double a = NumberValue(&nx);
                const double b = NumberValue(&ny);
                if (std::isnan(a) || std::isnan(b)) {
                    // The undefined result lets a caller tell "not comparable" from "not less". A
                    // caller that builds x >= y by negating x < y needs this, because with a NaN
                    // both must be false.
                    RValue_ReleaseRefs(out);
                    *out = RValue_Undefined();
                } else if (a == b) {
                    SetReal(out, 0.0);
                } else if (a == INFINITY) {
                    SetReal(out, 0.0);
                } else if (b == INFINITY) {
                    SetReal(out, 1.0);
                } else if (b == -INFINITY) {
                    SetReal(out, 0.0);
                } else if (a == -INFINITY) {
                    SetReal(out, 1.0);
                } else {
                    SetReal(out, a < b ? 1.0 : 0.0);
                }
            }
            RValue_ReleaseRefs(&nx);
            RValue_ReleaseRefs(&ny);
        }
    }
    RValue_ReleaseRefs(&px);
    RValue_ReleaseRefs(&py);
    return code;
}

bool JS_SameValue(const RValue* x, const RValue* y)
{
    const uint32_t k = x->Kind();
    // The kinds must match before any value is looked at. The int32 5 and the real 5 therefore
    // differ here, although JS_StrictEquals finds them equal.
    if (k != y->Kind() || k > VALUE_REF) return false;
    switch (k) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return NumbersEqual(x, y);
    case VALUE_STRING:
        return SameText(x, y);
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_OBJECT:
        return x->obj == y->obj;
    default:
        return false;
    }
}
