// Shared pieces of the general builtins (see Function_Support.h).
#include "function/Function_Support.h"

#include <cmath>

#include "host/Error.h"
#include "host/Memory_Manager.h"
#include <algorithm>
#include <cstring>
#include "script/GC_Barrier.h"
#include "script/RValue_Operators.h"
#include "script/RefArray.h"
#include "script/RefString.h"

// Turns script arguments into bounded array ranges and builds the array and string values that
// builtins hand back. Array_WalkArgs reads the optional offset and count and passes them to
// Array_Walk, whose start, step and count the caller then iterates. Function_NewArrayResult sizes
// an array before its elements are filled. For strings, TextBuilder grows one block as text is
// added, and Finish moves that block into the result's record.
ArrayWalk Array_Walk(int32_t length, double offset, double count)
{
    ArrayWalk walk;
    if (length <= 0) return walk;
    if (std::isnan(offset)) offset = 0;
    if (std::isnan(count)) count = 0;
    // A negative offset counts back from the end and stops at 0: with length 5, -2 gives 3 and -9
    // gives 0. A positive one is capped at 5, where a forward walk has no room left.
    double s = offset >= 0 ? std::min(offset, double(length)) : std::max(offset + length, 0.0);
    s = std::trunc(s);
    double room;
    if (count >= 0) {
        room = length - s;
    } else {
        walk.step = -1;
        // A start at the end would first name the element past the last.
        if (s >= length) s = length - 1;
        // Going backward, the start element and those before it are in reach: start 3 leaves room
        // for 4, so a count of -10 visits 3, 2, 1, 0.
        room = s + 1;
        count = -count;
    }
    walk.start = int32_t(s);
    walk.count = int32_t(std::trunc(std::min(count, room)));
    return walk;
}

double Function_OptReal(int argc, RValue* args, int n, double fallback)
{
    return n < argc ? VXGR(args, n) : fallback;
}

bool Function_OptBool(int argc, RValue* args, int n, bool fallback) { return n < argc ? VXGB(args, n) : fallback; }

ArrayWalk Array_WalkArgs(int32_t length, int argc, RValue* args, int offsetAt)
{
    const double offset = Function_OptReal(argc, args, offsetAt, 0.0);
    // The default count is the whole length; Array_Walk cuts it to what remains after the offset.
    const double count = Function_OptReal(argc, args, offsetAt + 1, double(length));
    return Array_Walk(length, offset, count);
}

RefDynamicArrayOfRValue* Function_NewArrayResult(RValue& result, int64_t length)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (length <= 0) return array;
    if (length > kArrayMaxLength) {
        Error_Raise("%s :: array size %lld is larger than an array can hold", Builtin_CurrentName(),
                    static_cast<long long>(length));
        return nullptr;
    }
    return RefArray_SetLength(array, int32_t(length)) ? array : nullptr;
}

void Function_FillElement(RefDynamicArrayOfRValue* array, int32_t i, const RValue* value)
{
    RValue* slot = array->ElementAt(i);
    // A plain value overwrites the slot without releasing what was there, so the array must be
    // newly made.
    if (!RValue_IsRefKind(value->kind) && value->Kind() != VALUE_PTR) {
        *slot = *value;
        return;
    }
    GCRootScope parent(array);
    RValue_Assign(slot, value);
}

void Function_NoteMoved(RefDynamicArrayOfRValue* array, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to && i < array->length; ++i) {
        RValue* v = array->ElementAt(i);
        VXObjectBase* child = v->Kind() == VALUE_ARRAY ? static_cast<VXObjectBase*>(v->arr) : RValue_AsObject(v);
        if (child) GC_WriteBarrierSlot(array, child, v);
    }
}

bool Function_NameStaysInside(const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
    for (const char* p = name;;) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        // Only a whole step of two dots is refused: "a/../b" fails, while "a..b" passes.
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
        if (!*end) return true;
        p = end + 1;
    }
}

void Function_SetText(RValue& result, const char* text, uint64_t length)
{
    if (length > kStringResultMaxBytes) {
        Error_Raise("%s :: string too long (%llu bytes)", Builtin_CurrentName(),
                    static_cast<unsigned long long>(length));
        RValue_SetString(&result, "");
        return;
    }
    RValue_SetStringLength(&result, text ? text : "", uint32_t(length));
}

TextBuilder::~TextBuilder() { MemoryManager::Free(m_data); }

bool TextBuilder::Grow(uint64_t needed)
{
    if (m_failed) return false;
    // Doubling keeps repeated appends cheap: a full block of 64 asked for 65 becomes 128.
    uint64_t wanted = std::max<uint64_t>(needed, uint64_t(m_capacity) * 2);
    if (wanted < 64) wanted = 64;
    if (needed > kStringResultMaxBytes) {
        Error_Raise("%s :: string too long (%llu bytes)", Builtin_CurrentName(), static_cast<unsigned long long>(needed));
        m_failed = true;
        return false;
    }
    // Doubling may pass the limit although needed does not, so the capped size still holds needed.
    if (wanted > kStringResultMaxBytes) wanted = kStringResultMaxBytes;
    auto* grown = static_cast<char*>(MemAlloc(wanted + 1));
    if (!grown) {
        m_failed = true;
        return false;
    }
    if (m_length) std::memcpy(grown, m_data, m_length);
    MemoryManager::Free(m_data);
    m_data = grown;
    m_capacity = size_t(wanted);
    return true;
}

bool TextBuilder::Reserve(uint64_t n)
{
    if (n <= m_capacity) return !m_failed;
    return Grow(n);
}

void TextBuilder::Finish(RValue& result)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    if (m_failed || !m_data) {
        RValue_SetString(&result, "");
        return;
    }
    auto* record = static_cast<RefString*>(MemAlloc(sizeof(RefString), true));
    if (!record) {
        RValue_SetString(&result, "");
        return;
    }
    // The block has one byte beyond m_capacity, so the terminator fits even when the text fills
    // it.
    m_data[m_length] = '\0';
    record->text = m_data;
    record->refcount = 1;
    record->length = uint32_t(m_length);
    // The record owns the block now; if the pointer stayed, the destructor would free the result's
    // text.
    m_data = nullptr;
    m_length = m_capacity = 0;
    result.str = record;
    result.flags = 0;
    result.kind = VALUE_STRING;
}
