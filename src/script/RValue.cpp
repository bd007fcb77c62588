// RValue lifecycle, copying and the number, bool and pointer conversions,
// kind names and the value hash.
#include "script/RValue.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "host/Crc32.h"
#include "host/Error.h"
#include "script/GC_Barrier.h"
#include "script/JS_Conversions.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Owner.h"
#include "script/VXObjectBase.h"

namespace {

// Copies never carry the owner bit of a ptr value.
constexpr uint32_t kCopiedFlags = ~uint32_t(VALUE_FLAG_OWNS_PTR);

void MakeUndefined(RValue* v)
{
    v->v64 = 0;
    // Only the owner bit goes; the member attribute bits stay, so flags 0xF become 0x7 and a
    // released member keeps its attributes.
    v->flags &= kCopiedFlags;
    v->kind = VALUE_UNDEFINED;
}

}  // namespace

// --- Lifecycle and copying.

void RValue_SetUnset(RValue* v)
{
    // Nothing is released here and the flags are left as they were, so the value must not hold a
    // counted string or array when this is called.
    v->v64 = 0;
    v->kind = VALUE_UNSET;
}

void RValue_Release(RValue* v)
{
    // The value is made undefined before anything is freed, so code that a
    // freed object's destructor runs never sees a dangling value here.
    const RValue old = *v;
    // The bitwise copy above takes no count of its own; it merely carries the one that this value
    // held, which the switch then gives up once.
    MakeUndefined(v);
    switch (old.Kind()) {
    case VALUE_STRING:
        if (old.str) old.str->Dec();
        break;
    case VALUE_ARRAY:
        if (RefDynamicArrayOfRValue* array = old.arr) {
            // Dropping the count does not free the array, which is the collector's job, so the
            // pointer can still be used for the owner call that follows.
            array->DecRef();
            array->SetOwnerIfNone();
        }
        break;
    case VALUE_PTR:
        // The cast from a plain pointer is unchecked: a value may carry the owner bit only when
        // its payload points at an RValueOwnedObject, whose virtual destructor then runs the right
        // cleanup. Without the bit the pointer is just dropped.
        if ((old.flags & VALUE_FLAG_OWNS_PTR) && old.ptr) delete static_cast<RValueOwnedObject*>(old.ptr);
        break;
    default:
        // Objects belong to the collector; the other kinds hold nothing.
        break;
    }
}

namespace {

// The copy of a reference into dest, whose barrier records `slot` as where
// the reference is stored (dest itself, or the value that dest is about to
// be moved into).
void CopyReferenceAt(RValue* dest, const RValue* src, const RValue* slot)
{
    switch (src->Kind()) {
    case VALUE_STRING:
        dest->str = src->str;
        if (dest->str) dest->str->Inc();
        break;
    case VALUE_ARRAY:
        dest->arr = src->arr;
        if (RefDynamicArrayOfRValue* array = dest->arr) {
            array->IncRef();
            array->SetOwnerIfNone();
            GC_WriteBarrierSlot(GCRootStack_Top(), array, slot);
        }
        break;
    case VALUE_OBJECT:
        dest->obj = src->obj;
        if (dest->obj) GC_WriteBarrierSlot(GCRootStack_Top(), dest->obj, slot);
        break;
    // RValue_IsRefKind looks at the low five bits only, so a kind such as 33 (33 & 31 = 1) can get
    // here although it is no string; its payload is copied raw and uncounted.
    default:
        dest->v64 = src->v64;
        break;
    }
}

void CopyInitAt(RValue* dest, const RValue* src, const RValue* slot)
{
    // The source is read in full before dest is written, so the copy also works when both are the
    // same value.
    const RValue saved = *src;
    dest->kind = saved.kind;
    dest->flags = saved.flags & kCopiedFlags;
    if (RValue_IsRefKind(saved.kind)) CopyReferenceAt(dest, &saved, slot);
    else dest->v64 = saved.v64;
}

}  // namespace

void RValue_CopyReference(RValue* dest, const RValue* src) { CopyReferenceAt(dest, src, dest); }

void RValue_CopyInit(RValue* dest, const RValue* src) { CopyInitAt(dest, src, dest); }

void RValue::InitCopy(const RValue& from) { RValue_CopyInit(this, &from); }

void RValue_AssignSlow(RValue* dest, const RValue* src)
{
    if (dest == src) return;
    // The source is counted into a copy before the destination is released:
    // the source may be an element of the destination's array, or an
    // uncounted bitwise copy of what the destination holds (a builtin's
    // argument), and must outlive the release either way.
    RValue copy;
    CopyInitAt(&copy, src, dest);
    // Say dest holds the last count of a string and src is an uncounted bitwise copy of it: the
    // copy raises the count from 1 to 2, this release lowers it to 1, and the string survives. The
    // final plain assignment moves that count into dest, so it must not count again.
    RValue_ReleaseRefs(dest);
    *dest = copy;
}

void RValue_CopyTo(RValue* dest, const RValue* src)
{
    // The same sound order as RValue_Assign; a self-copy counts up and down.
    RValue copy;
    CopyInitAt(&copy, src, dest);
    RValue_ReleaseRefs(dest);
    *dest = copy;
}

void RValue::AssignBool(bool b)
{
    // The release must come before the payload is overwritten, as it needs the old pointer. The
    // flags are not reset, so a member keeps its attribute bits.
    RValue_ReleaseRefs(this);
    val = b ? 1.0 : 0.0;
    kind = VALUE_BOOL;
}

void RValue::AssignInt64(int64_t i)
{
    RValue_ReleaseRefs(this);
    v64 = i;
    kind = VALUE_INT64;
}

// --- Range-checked conversions of doubles.

int32_t Real_ToInt32(double d, int32_t outOfRange)
{
    // Written so that NaN fails the test.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return outOfRange;
    // The cast drops the fraction, which is why the lower bound above is one below INT32_MIN:
    // -2147483648.5 passes and becomes -2147483648.
    return int32_t(d);
}

int64_t Real_ToInt64(double d, int64_t outOfRange)
{
    // The bounds are exactly -2^63 and 2^63, both of which a double can hold. INT64_MAX itself
    // would round up to 2^63, so the upper test is a strict comparison with that value. NaN fails
    // both comparisons and gives the fallback.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return outOfRange;
    return int64_t(d);
}

// --- Parsing.

namespace {

// strtoll of base with C-library semantics; *used tells whether a digit was
// taken. Saturates at the int64 limits.
int64_t ParseInteger(const char* text, int base, bool* used)
{
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(text, &end, base);
    *used = end != text;
    return n;
}

// Narrows by saturating rather than wrapping: 3000000000 becomes 2147483647.
int32_t ClampToInt32(int64_t n)
{
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return int32_t(n);
}

// Only a lower-case b right at the start counts; "-0b1" or " 0b1" does not. The second character
// is read only after a '0' was found, so an empty text is not read past its terminator.
bool StartsBinary(const char* text) { return text[0] == '0' && text[1] == 'b'; }

}  // namespace

bool RValue_ParseNumber(const char* text, double* out)
{
    *out = 0.0;
    if (!text) return false;
    // This has to come before strtod, which would read "0b101" as 0 and stop at the b. Here it
    // gives 5, and "0b" without a binary digit fails.
    if (StartsBinary(text)) {
        bool used = false;
        int64_t n = ParseInteger(text + 2, 2, &used);
        if (!used) return false;
        *out = double(n);
        return true;
    }
    char* end = nullptr;
    double d = std::strtod(text, &end);
    // One number at the start is enough and whatever follows is ignored, so "12abc" reads as 12.
    if (end != text) {
        *out = d;
        return true;
    }
    // Accepts the text form of a reference, so "ref 12" gives 12. The tests stop at the first
    // mismatch and so never run past the end of a shorter text.
    if (text[0] == 'r' && text[1] == 'e' && text[2] == 'f' && text[3] == ' ') {
        d = std::strtod(text + 4, &end);
        if (end != text + 4) {
            *out = d;
            return true;
        }
    }
    return false;
}

// --- Conversions.

namespace {

// Structs and instances convert through their number form, then by the
// caller's own table.
template <class T>
T ConvertThroughNumber(const RValue* v, T (*convert)(const RValue*))
{
    RValue n = RValue_Undefined();
    n.InitReal(0.0);
    // A failed conversion gives zero of the target type, and no error is raised at this point.
    if (JS_ToNumber(&n, v) != 0) return T(0);
    // The caller passes itself as convert, so the number form gets that caller's own rounding and
    // range rules: a struct whose number form is 3.7 gives 3 through RValue_ToInt32.
    T result = convert(&n);
    RValue_ReleaseRefs(&n);
    return result;
}

}  // namespace

double RValue_ToReal(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->val;
    case VALUE_STRING: {
        const char* text = RValue_StringText(v);
        if (!text) return 0.0;
        double d;
        if (RValue_ParseNumber(text, &d)) return d;
        Error_Raise("unable to convert string \"%s\" to number", text);
        return 0.0;
    }
    case VALUE_OBJECT:
        return ConvertThroughNumber(v, RValue_ToReal);
    case VALUE_INT32:
    case VALUE_REF:
        return double(v->v32);
    case VALUE_INT64:
        return double(v->v64);
    case VALUE_UNSET:
        Error_Raise("REAL argument is unset");
        return 0.0;
    // Undefined, null, arrays and pointers all end here. Error_Raise may return, so each error
    // path needs a result of its own.
    default:
        Error_Raise("REAL argument incorrect type %s", RValue_KindName(v));
        return 0.0;
    }
}

int32_t RValue_ToInt32(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // NaN and reals outside the range give INT32_MIN whatever their sign, unlike numeric text,
        // which saturates towards its own sign.
        return Real_ToInt32(v->val, INT32_MIN);
    case VALUE_STRING: {
        const char* text = RValue_StringText(v);
        if (!text) return 0;
        bool used = false;
        // Text is read as an integer and not as a real: "2.9" gives 2 and "1e3" gives 1, where
        // RValue_ToReal gives 1000.
        int64_t n = StartsBinary(text) ? ParseInteger(text + 2, 2, &used) : ParseInteger(text, 10, &used);
        if (!used) {
            Error_Raise("unable to convert string \"%s\" to integer", text);
            return 0;
        }
        return ClampToInt32(n);
    }
    case VALUE_ARRAY:
        Error_Raise("I32 argument is array");
        return 0;
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        // No range check applies to the wider kinds: on a little-endian machine this takes the low
        // 32 bits, so the int64 4294967297 gives 1.
        return v->v32;
    case VALUE_UNDEFINED:
        Error_Raise("I32 argument is undefined");
        return 0;
    case VALUE_OBJECT:
        return ConvertThroughNumber(v, RValue_ToInt32);
    case VALUE_UNSET:
        Error_Raise("I32 argument is unset");
        return 0;
    default:
        Error_Raise("I32 argument incorrect type %d", int(v->Kind()));
        return 0;
    }
}

int64_t RValue_ToInt64(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        const double d = v->val;
        // NaN becomes 0 here, not the fallback that RValue_ToInt32 uses. Infinities saturate by
        // sign, but a finite value out of range, such as 1e300, gives INT64_MIN.
        if (std::isnan(d)) return 0;
        if (std::isinf(d)) return d > 0 ? INT64_MAX : INT64_MIN;
        return Real_ToInt64(d, INT64_MIN);
    }
    case VALUE_STRING: {
        const char* text = RValue_StringText(v);
        if (!text) return 0;
        bool used = false;
        int64_t n = StartsBinary(text) ? ParseInteger(text + 2, 2, &used) : ParseInteger(text, 10, &used);
        if (!used) {
            Error_Raise("unable to convert string \"%s\" to int64", text);
            return 0;
        }
        return n;
    }
    case VALUE_ARRAY:
        Error_Raise("INT64 argument is array");
        return 0;
    case VALUE_PTR:
    case VALUE_INT64:
        return v->v64;
    case VALUE_UNDEFINED:
        Error_Raise("I64 argument is undefined");
        return 0;
    case VALUE_OBJECT:
        return ConvertThroughNumber(v, RValue_ToInt64);
    case VALUE_INT32:
    case VALUE_REF:
        return int64_t(v->v32);
    case VALUE_UNSET:
        Error_Raise("I64 argument is unset");
        return 0;
    default:
        Error_Raise("I64 argument incorrect type %d", int(v->Kind()));
        return 0;
    }
}

bool RValue_ToBool(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // The threshold is one half and not zero: 0.5, negative numbers and NaN are false, 0.51 is
        // true.
        return v->val > 0.5;
    case VALUE_STRING: {
        const char* text = RValue_StringText(v);
        if (!text) return false;
        double d;
        // Numbers are tried before the words, with the same threshold, so "0.4" is false. Text
        // that is neither, the empty text included, raises the error.
        if (RValue_ParseNumber(text, &d)) return d > 0.5;
        if (strcasecmp(text, "true") == 0) return true;
        if (strcasecmp(text, "false") == 0) return false;
        Error_Raise("unable to convert string \"%s\" to bool", text);
        return false;
    }
    case VALUE_ARRAY:
        Error_Raise("bool argument is array");
        return false;
    case VALUE_PTR:
    case VALUE_OBJECT:
        // A struct is judged by its pointer alone and is not turned into a number first, as the
        // numeric conversions do.
        return v->ptr != nullptr;
    case VALUE_UNDEFINED:
        // Undefined is quietly false here, while the numeric conversions raise an error for it.
        return false;
    case VALUE_INT32:
    case VALUE_REF:
        return v->v32 > 0;
    case VALUE_INT64:
        return v->v64 > 0;
    case VALUE_UNSET:
        Error_Raise("bool argument is unset");
        return false;
    default:
        Error_Raise("bool argument incorrect type %d", int(v->Kind()));
        return false;
    }
}

int64_t RValue_ToPointer(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return Real_ToInt64(v->val, INT64_MIN);
    case VALUE_STRING: {
        const char* text = RValue_StringText(v);
        if (!text) return 0;
        bool used = false;
        // Read as hexadecimal with or without 0x: "ff" gives 255. The digit test is not consulted,
        // so text without a hex digit gives 0 and no error.
        return ParseInteger(text, 16, &used);
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT64:
        // Yields the address as a plain integer; no count is taken, so the result does not keep an
        // array or object alive.
        return v->v64;
    case VALUE_INT32:
    case VALUE_REF:
        return int64_t(v->v32);
    case VALUE_UNDEFINED:
        Error_Raise("PTR argument is undefined");
        return 0;
    case VALUE_UNSET:
        Error_Raise("PTR argument is unset");
        return 0;
    default:
        Error_Raise("PTR argument incorrect type %d", int(v->Kind()));
        return 0;
    }
}

const char* RValue_KindName(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    // A null object pointer is named "struct", since the method test needs an object to ask.
    case VALUE_OBJECT: return (v->obj && v->obj->IsMethod()) ? "method" : "struct";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    case VALUE_REF: return "ref";
    default: return "unknown";
    }
}

uint32_t RValue_Hash(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
        // Reals hash by their whole part, so 3.2 and 3.9 both give 3; equal hashes therefore do
        // not mean equal values. NaN and reals out of range share one hash.
        return uint32_t(Real_ToInt32(v->val, INT32_MIN));
    case VALUE_STRING: {
        const char* text = RValue_StringText(v);
        return v->str ? Crc32_String(text) : 0;
    }
    case VALUE_ARRAY:
        // Hashes the address of the element store and not the contents: two arrays with equal
        // elements differ, and the hash changes when the store moves.
        return v->arr ? uint32_t(reinterpret_cast<uintptr_t>(v->arr->items)) : 0;
    case VALUE_UNDEFINED:
        return 1;
    case VALUE_UNSET:
        Error_Raise("HASH argument is unset");
        return uint32_t(v->v64);
    default:
        // Keeps the low 32 bits of the payload. The int64 5 thus hashes like the real 5.0, and
        // both bools give 0, because the low half of 1.0 is zero.
        return uint32_t(v->v64);
    }
}
