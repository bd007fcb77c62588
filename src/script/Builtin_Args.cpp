// The builtin argument getters.
//
// Each getter reads the value once, answers the common kinds without any
// call, and only for a digit text or a struct goes through JS_ToNumber and
// then applies its own rules to the number that gives. Conversions of a
// double to an integer are range-checked (Real_ToInt32, Real_ToInt64): a NaN
// or an out-of-range double gives the integer indefinite value (the lowest
// integer of the width), never undefined behaviour.
#include "script/Builtin_Args.h"

#include <cfloat>
#include <cstring>
#include <limits>

#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Code_Scratch.h"
#include "script/JS_Conversions.h"
#include "script/Object_Family.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Static.h"

namespace {

constexpr int64_t kIndefinite64 = INT64_MIN;
constexpr int32_t kIndefinite32 = INT32_MIN;

void TypeError(const RValue* v, int n, const char* expecting)
{
    Error_Raise("%s argument %d incorrect type (%s) expecting %s", Builtin_CurrentName(), n + 1,
                RValue_KindName(v), expecting);
}

bool StartsWithDigit(const char* text) { return text && text[0] >= '0' && text[0] <= '9'; }

// A string value whose text starts with a decimal digit.
bool IsDigitText(const RValue* v) { return StartsWithDigit(RValue_StringText(v)); }

// The number JS_ToNumber makes of a digit text or a struct: a real, or an
// int64 for large hexadecimal texts (any when int64Allowed). A failed
// conversion (already reported) gives the real 0.
RValue ToNumber(const RValue* v, bool int64Allowed)
{
    RValue number = RValue_Undefined();
    if (JS_ToNumber(&number, v, int64Allowed) != 0 ||
        (number.Kind() != VALUE_REAL && number.Kind() != VALUE_INT64)) {
        RValue_ReleaseRefs(&number);
        number.InitReal(0.0);
    }
    return number;
}

// The low 32 bits of a payload read as an integer (int32, int64, ref, ptr).
int32_t Low32(const RValue* v) { return int32_t(uint32_t(uint64_t(v->v64))); }

// Rounds to the nearest float; a finite double beyond the float range
// becomes an infinity rather than an undefined conversion.
float RealToFloat(double d)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (d > double(FLT_MAX)) return kInfinity;
    if (d < -double(FLT_MAX)) return -kInfinity;
    return float(d);  // NaN stays NaN
}

double ConvertR(const RValue* v, int n)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    case VALUE_INT32:
    case VALUE_REF: return double(Low32(v));
    case VALUE_INT64: return double(v->v64);
    case VALUE_STRING:
        if (!IsDigitText(v)) break;
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue number = ToNumber(v, false);
        return ConvertR(&number, n);
    }
    default: break;
    }
    TypeError(v, n, "a Number (VXGR)");
    return 0.0;
}

float ConvertF(const RValue* v, int n)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return RealToFloat(v->val);
    case VALUE_INT32:
    case VALUE_REF: return float(Low32(v));
    case VALUE_INT64: return float(v->v64);
    case VALUE_STRING: {
        // Also a negative number's text: "-" and a digit.
        const char* text = RValue_StringText(v);
        if (!StartsWithDigit(text) && !(text && text[0] == '-' && StartsWithDigit(text + 1))) break;
        [[fallthrough]];
    }
    case VALUE_OBJECT: {
        RValue number = ToNumber(v, false);
        return ConvertF(&number, n);
    }
    default: break;
    }
    TypeError(v, n, "a Number (VXGF)");
    return 0.0f;
}

int32_t ConvertI32(const RValue* v, int n)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return int32_t(uint32_t(uint64_t(Real_ToInt64(v->val, kIndefinite64))));
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return Low32(v);
    case VALUE_STRING:
        if (!IsDigitText(v)) break;
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue number = ToNumber(v, false);
        return ConvertI32(&number, n);
    }
    default: break;
    }
    TypeError(v, n, "a Number (VXGI32)");
    return 0;
}

uint32_t ConvertU32(const RValue* v, int n)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // A negative value wraps as a 32-bit integer would (-1 gives
        // 0xFFFFFFFF); any other keeps the low 32 bits of its int64.
        if (v->val < 0.0) return uint32_t(Real_ToInt32(v->val, kIndefinite32));
        return uint32_t(uint64_t(Real_ToInt64(v->val, kIndefinite64)));
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return uint32_t(Low32(v));
    case VALUE_STRING:
        if (!IsDigitText(v)) break;
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue number = ToNumber(v, false);
        return ConvertU32(&number, n);
    }
    default: break;
    }
    TypeError(v, n, "a Number (VXGU32)");
    return 0;
}

int64_t ConvertI64(const RValue* v, int n)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return Real_ToInt64(v->val, kIndefinite64);
    case VALUE_INT32:
    case VALUE_REF: return Low32(v);
    case VALUE_INT64: return v->v64;
    case VALUE_STRING:
        if (!IsDigitText(v)) break;
        [[fallthrough]];
    case VALUE_OBJECT: {
        // The integer mode: large hexadecimal texts stay exact.
        RValue number = ToNumber(v, true);
        return ConvertI64(&number, n);
    }
    default: break;
    }
    TypeError(v, n, "a Number");
    return 0;
}

// Frees the text buffer on every exit: a struct's "toString" may throw.
struct TextBufferScope {
    TextBuffer buffer;
    ~TextBufferScope() { TextBuffer_Free(&buffer); }
};

const char* ScratchText(const RValue* v)
{
    TextBufferScope text;
    RValue_ToString(v, &text.buffer);
    size_t size = text.buffer.length + 1;
    char* copy = static_cast<char*>(Code_ScratchAlloc(size));
    if (!copy) return "";
    std::memcpy(copy, text.buffer.Text(), size);
    return copy;
}

// The `method` builtin's body, found by name and remembered by index (the
// table only grows, and a replaced body is read afresh each time).
BuiltinFunction MethodBuiltin()
{
    static int s_index = -1;
    const char* name = nullptr;
    BuiltinFunction body = nullptr;
    int count = 0;
    Function_Get(s_index, &name, &body, &count);
    if (!name || std::strcmp(name, "method") != 0) {
        body = nullptr;
        if (Builtin_Find("method", &s_index)) Function_Get(s_index, &name, &body, &count);
    }
    return body;
}

}  // namespace

// Each getter first refuses an argument the call did not pass.
double VXGR(RValue* args, int n) { return Builtin_ArgumentMissing(args, n) ? 0.0 : ConvertR(&args[n], n); }
float VXGF(RValue* args, int n) { return Builtin_ArgumentMissing(args, n) ? 0.0f : ConvertF(&args[n], n); }
int32_t VXGI32(RValue* args, int n) { return Builtin_ArgumentMissing(args, n) ? 0 : ConvertI32(&args[n], n); }
uint32_t VXGU32(RValue* args, int n) { return Builtin_ArgumentMissing(args, n) ? 0u : ConvertU32(&args[n], n); }
int64_t VXGI64(RValue* args, int n) { return Builtin_ArgumentMissing(args, n) ? 0 : ConvertI64(&args[n], n); }

bool VXGB(RValue* args, int n)
{
    if (Builtin_ArgumentMissing(args, n)) return false;
    const RValue* v = &args[n];
    switch (v->Kind()) {
    case VALUE_REAL: return v->val > 0.5;
    case VALUE_BOOL: return v->val != 0.0;  // NaN counts as true
    case VALUE_PTR:
    case VALUE_OBJECT: return v->ptr != nullptr;
    case VALUE_INT32:
    case VALUE_REF: return Low32(v) > 0;
    case VALUE_INT64: return v->v64 > 0;
    case VALUE_UNDEFINED: return false;
    default: break;
    }
    TypeError(v, n, "a Boolean (VXGB)");
    return false;
}

const char* VXGS(RValue* args, int n)
{
    if (Builtin_ArgumentMissing(args, n)) return "";
    const RValue* v = &args[n];
    switch (v->Kind()) {
    case VALUE_STRING: {
        const char* text = RValue_StringText(v);
        return text ? text : "";
    }
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: return ScratchText(v);
    default: break;
    }
    TypeError(v, n, "a String (VXGS)");
    return "";
}

void* VXGPointer(RValue* args, int n)
{
    if (Builtin_ArgumentMissing(args, n)) return nullptr;
    const RValue* v = &args[n];
    if (v->Kind() == VALUE_PTR) return v->ptr;
    TypeError(v, n, "a Pointer");
    return nullptr;
}

int64_t VXGPtrOrInt(RValue* args, int n)
{
    if (Builtin_ArgumentMissing(args, n)) return -1;
    const RValue* v = &args[n];
    switch (v->Kind()) {
    case VALUE_REAL: return Real_ToInt64(v->val, kIndefinite64);
    case VALUE_PTR:
    case VALUE_INT64: return v->v64;
    case VALUE_INT32:
    case VALUE_REF: return Low32(v);
    default: break;
    }
    TypeError(v, n, "a Number or Pointer");
    return -1;
}

VXObjectBase* VXGStruct(RValue* args, int n)
{
    if (Builtin_ArgumentMissing(args, n)) return nullptr;
    const RValue* v = &args[n];
    // The whole kind word: a kind 6 with bits above the kind is refused.
    if (v->kind == VALUE_OBJECT && v->obj && v->obj->kind != OBJECT_KIND_INSTANCE) return v->obj;
    Error_Raise("%s argument %d incorrect type (%s) needs to be a struct", Builtin_CurrentName(), n + 1,
                RValue_KindName(v));
    return nullptr;
}

RefDynamicArrayOfRValue* VXGArray(RValue* args, int n, bool refuseImmutable)
{
    if (Builtin_ArgumentMissing(args, n)) return nullptr;
    const RValue* v = &args[n];
    if (v->Kind() != VALUE_ARRAY || !v->arr) {
        Error_Raise("%s :: argument %d is not an array", Builtin_CurrentName(), n);
        return nullptr;
    }
    if (refuseImmutable && (v->arr->arrayFlags & ARRAY_FLAG_IMMUTABLE)) {
        Error_Raise("%s :: argument %d cannot be an immutable array", Builtin_CurrentName(), n);
        return nullptr;
    }
    return v->arr;
}

RValue* VXGCallable(VXObjectBase* self, VXObjectBase* other, RValue* args, int n)
{
    if (Builtin_ArgumentMissing(args, n)) return nullptr;
    RValue* v = &args[n];
    switch (v->Kind()) {
    case VALUE_OBJECT:
        if (v->obj && v->obj->IsMethod()) return v;
        break;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        int32_t id = RValue_ToInt32(v);
        BuiltinFunction method = MethodBuiltin();
        // Without the `method` builtin no method value can be made; that is
        // the runner's own fault, reported as this argument's error.
        if (!Method_IsFunctionId(id) || !method) break;
        RValue pair[2] = {RValue_Undefined(), RValue_Undefined()};
        pair[1].InitInt(id);
        auto* result = static_cast<RValue*>(Code_ScratchAlloc(sizeof(RValue)));
        if (!result) return nullptr;
        *result = RValue_Undefined();
        method(*result, self, other, 2, pair);
        return result;
    }
    default: break;
    }
    Error_Raise("%s :: argument %d is neither a method or a function", Builtin_CurrentName(), n);
    return nullptr;
}
