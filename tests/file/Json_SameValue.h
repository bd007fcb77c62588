// Whether two script values read from JSON are the same in every way a
// script or the writer can tell: kinds and flags, the bits of reals, the
// bytes of strings, array elements in order, and struct members in the
// same cells of equally sized member maps (the order json_stringify writes
// them in). Shared by the JSON tests and the JSON fuzz target.
#pragma once
#include <cstring>

#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"

inline bool Json_SameValue(const RValue* a, const RValue* b)
{
    if (a->kind != b->kind || a->flags != b->flags) return false;
    switch (a->Kind()) {
    case VALUE_STRING: {
        const uint32_t n = RValue_StringLength(a);
        return n == RValue_StringLength(b) && std::memcmp(RValue_StringText(a), RValue_StringText(b), n) == 0;
    }
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* x = a->arr;
        RefDynamicArrayOfRValue* y = b->arr;
        if (!x || !y) return x == y;
        if (x->Length() != y->Length()) return false;
        for (int32_t i = 0; i < x->Length(); ++i)
            if (!Json_SameValue(x->ElementAt(i), y->ElementAt(i))) return false;
        return true;
    }
    case VALUE_OBJECT: {
        const MemberMap* x = a->obj ? a->obj->members : nullptr;
        const MemberMap* y = b->obj ? b->obj->members : nullptr;
        if (!x || !y) return x == y;
        if (x->capacity != y->capacity || x->used != y->used) return false;
        for (int32_t i = 0; i < x->capacity; ++i) {
            const auto& p = x->entries[i];
            const auto& q = y->entries[i];
            if (p.hash != q.hash || (p.hash && p.key != q.key)) return false;
            if (p.hash && (!p.value) != (!q.value)) return false;
            if (p.hash && p.value && !Json_SameValue(p.value, q.value)) return false;
        }
        return true;
    }
    case VALUE_PTR:
        return a->ptr == b->ptr;
    default:
        return a->v64 == b->v64;
    }
}
