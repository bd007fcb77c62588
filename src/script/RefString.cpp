// Reference-counted string records and the ways string values are made.
#include "script/RefString.h"

#include <cstring>

#include "host/Memory_Manager.h"

namespace {

RefString* AllocRecord()
{
    return static_cast<RefString*>(MemAlloc(sizeof(RefString), true));
}

// Stores a record (possibly null: allocation failed) as a string value.
void StoreRecord(RValue* v, RefString* record)
{
    v->str = record;
    v->flags &= ~uint32_t(VALUE_FLAG_OWNS_PTR);
    v->kind = VALUE_STRING;
}

// Lengths are 31-bit: bit 31 of the record's length is the not-owned mark.
uint32_t TextLength(const char* text)
{
    size_t n = std::strlen(text);
    return n > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(n);
}

}  // namespace

void RefString::Dec()
{
    // Release order for the holders' last uses, acquire for the freeing side.
    if (std::atomic_ref<int32_t>(refcount).fetch_sub(1, std::memory_order_acq_rel) > 1) return;
    if (OwnsText() && text) MemoryManager::Free(const_cast<char*>(text));
    text = nullptr;
    length = 0;
    MemoryManager::Free(this);
}

void RefString_CopyFrom(RefString* record, const char* text)
{
    record->refcount = 1;
    record->text = nullptr;
    record->length = 0;
    if (!text) return;
    const uint32_t n = TextLength(text);
    char* copy = static_cast<char*>(MemAlloc(uint64_t(n) + 1));
    if (!copy) return;
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    record->text = copy;
    record->length = n;
}

RefString* RefString_New(const char* text, uint32_t length)
{
    length &= ~RefString::kNotOwned;
    RefString* record = AllocRecord();
    if (!record) return nullptr;
    record->refcount = 1;
    if (!text) return record;
    char* copy = static_cast<char*>(MemAlloc(uint64_t(length) + 1));
    if (!copy) return record;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    record->text = copy;
    record->length = length;
    return record;
}

RefString* RefString_NewInline(const char* text, uint32_t length)
{
    length &= ~RefString::kNotOwned;
    auto* record = static_cast<RefString*>(MemAlloc(sizeof(RefString) + uint64_t(length) + 1));
    if (!record) return nullptr;
    char* inline_text = reinterpret_cast<char*>(record + 1);
    if (length) std::memcpy(inline_text, text, length);
    inline_text[length] = '\0';
    record->text = inline_text;
    record->refcount = 1;
    // Not owned apart: freeing the record frees the text with it.
    record->length = length | RefString::kNotOwned;
    return record;
}

void RValue_SetConstString(RValue* v, const char* literal)
{
    RefString* record = AllocRecord();
    if (record) {
        record->text = literal;
        record->refcount = 1;
        record->length = literal ? (TextLength(literal) | RefString::kNotOwned) : 0;
    }
    StoreRecord(v, record);
}

void RValue_InitString(RValue* v, const char* text)
{
    RefString* record = AllocRecord();
    if (record) RefString_CopyFrom(record, text);
    StoreRecord(v, record);
}

void RValue_SetString(RValue* v, const char* text)
{
    // The text may belong to the value being released (s = s's own text):
    // the new record is made first.
    RefString* record = AllocRecord();
    if (record) RefString_CopyFrom(record, text);
    RValue_ReleaseRefs(v);
    StoreRecord(v, record);
}

void RValue_SetStringLength(RValue* v, const char* text, uint32_t length)
{
    RefString* record = RefString_New(text, length);
    RValue_ReleaseRefs(v);
    StoreRecord(v, record);
}

void RValue_SetStringRecordCopy(RValue* v, const RefString* source)
{
    RefString* record;
    if (source && source->OwnsText() && source->text) {
        // Sharing an owned text would free it twice: such a record gets its
        // own copy.
        record = RefString_New(source->text, source->Length());
    } else {
        record = AllocRecord();
        if (record) {
            record->refcount = 1;
            if (source) {
                record->text = source->text;
                record->length = source->length;
            }
        }
    }
    RValue_ReleaseRefs(v);
    StoreRecord(v, record);
}

char* Code_StrDup(const char* text)
{
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MemAlloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

char* String_Concat(const char* a, const char* b)
{
    if (!a) return Code_StrDup(b);
    if (!b) return Code_StrDup(a);
    const size_t na = std::strlen(a);
    const size_t nb = std::strlen(b);
    char* joined = static_cast<char*>(MemAlloc(na + nb + 1));
    if (!joined) return nullptr;
    std::memcpy(joined, a, na);
    std::memcpy(joined + na, b, nb + 1);
    return joined;
}
