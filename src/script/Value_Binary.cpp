// The binary form of values (game saves and snapshots): the kind word, then
// the payload by kind; arrays as a count and their elements.
//
// Safety rules: writing never recurses into an array it is already writing
// (a cycle is written as an empty array); reading never trusts a count
// beyond what the remaining bytes could hold, rejects unknown kinds, and
// gives back an undefined value on any failure, with nothing leaked.
#include <vector>

#include "script/IBuffer.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

// Each element takes at least its 4-byte kind word.
constexpr int64_t kMinimumElementBytes = 4;

void WriteU32(IBuffer* b, uint32_t n)
{
    RValue v = RValue_Undefined();
    v.InitReal(double(n));
    b->Write(BUFFER_U32, &v);
}

void WriteS32(IBuffer* b, int32_t n)
{
    RValue v = RValue_Undefined();
    v.InitReal(double(n));
    b->Write(BUFFER_S32, &v);
}

void WriteU64(IBuffer* b, int64_t bits)
{
    RValue v = RValue_Undefined();
    v.v64 = bits;
    v.kind = VALUE_INT64;
    b->Write(BUFFER_U64, &v);
}

void WriteValue(const RValue* v, IBuffer* b, std::vector<const RefDynamicArrayOfRValue*>& open)
{
    WriteU32(b, v->kind);
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        RValue d = RValue_Undefined();
        d.InitReal(v->val);
        b->Write(BUFFER_F64, &d);
        break;
    }
    case VALUE_STRING:
        b->WriteString(RValue_StringText(v));
        break;
    case VALUE_ARRAY: {
        const RefDynamicArrayOfRValue* array = v->arr;
        bool cut = !array || int(open.size()) >= kValueNestingLimit;
        for (const RefDynamicArrayOfRValue* a : open) cut = cut || a == array;
        if (cut) {
            WriteS32(b, 0);
            break;
        }
        WriteS32(b, array->length);
        open.push_back(array);
        for (int32_t i = 0; i < array->length; ++i) WriteValue(&array->items[i], b, open);
        open.pop_back();
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        WriteU64(b, v->v64);
        break;
    case VALUE_INT32:
        WriteS32(b, v->v32);
        break;
    default:
        break;
    }
}

bool KnownKind(uint32_t kind) { return kind <= VALUE_REF || kind == VALUE_UNSET; }

bool ReadValue(RValue* v, IBuffer* b, int depth)
{
    RValue word = RValue_Undefined();
    if (b->Read(BUFFER_S32, &word) != BUFFER_OK) return false;
    const uint32_t kind = uint32_t(RValue_ToInt32(&word));
    if (!KnownKind(kind)) return false;
    v->v64 = 0;
    v->flags = 0;
    v->kind = kind;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        RValue d = RValue_Undefined();
        if (b->Read(BUFFER_F64, &d) != BUFFER_OK) return false;
        v->val = d.val;
        return true;
    }
    case VALUE_STRING: {
        const char* text = b->ReadString();
        if (!text) {
            *v = RValue_Undefined();
            return false;
        }
        v->kind = VALUE_UNDEFINED;
        RValue_SetString(v, text);
        return true;
    }
    case VALUE_ARRAY: {
        v->kind = VALUE_UNDEFINED;
        RValue count = RValue_Undefined();
        if (depth >= kValueNestingLimit || b->Read(BUFFER_S32, &count) != BUFFER_OK) return false;
        const int32_t n = RValue_ToInt32(&count);
        if (n < 0 || n > kArrayMaxLength || int64_t(n) * kMinimumElementBytes > b->BytesLeft()) return false;
        RefDynamicArrayOfRValue* array = RValue_InitArray(v);
        if (n > 0 && !RefArray_SetLength(array, n)) return false;
        for (int32_t i = 0; i < n; ++i) {
            if (!ReadValue(array->ElementAt(i), b, depth + 1)) {
                // The failed element lets go of what it read; the
                // caller's release of v lets the array go.
                RValue_ReleaseRefs(array->ElementAt(i));
                *array->ElementAt(i) = RValue{};
                return false;
            }
        }
        return true;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: {
        RValue bits = RValue_Undefined();
        if (b->Read(BUFFER_U64, &bits) != BUFFER_OK) return false;
        v->v64 = bits.v64;
        return true;
    }
    case VALUE_INT32: {
        RValue n = RValue_Undefined();
        if (b->Read(BUFFER_S32, &n) != BUFFER_OK) return false;
        v->v32 = RValue_ToInt32(&n);
        return true;
    }
    default:
        // Objects are not saved: an object comes back with no object.
        return true;
    }
}

}  // namespace

void RValue_WriteToBuffer(const RValue* v, IBuffer* buffer)
{
    std::vector<const RefDynamicArrayOfRValue*> open;
    WriteValue(v, buffer, open);
}

bool RValue_ReadFromBuffer(RValue* v, IBuffer* buffer)
{
    RValue_ReleaseRefs(v);
    *v = RValue_Undefined();
    if (ReadValue(v, buffer, 0)) return true;
    RValue_ReleaseRefs(v);
    *v = RValue_Undefined();
    return false;
}
