// Reference-counted strings: a string value (kind 1) points at a small
// RefString record holding the text. Records are shared only by counting,
// never between unrelated values. The text is NUL-terminated UTF-8.
//
// Counting: the count is changed atomically (std::atomic_ref on the plain
// field, so the record keeps its 16-byte layout): the collector's thread
// may release a string that the main thread is copying at the same time.
// Whoever takes the count to zero frees the record and its text.
//
// Ownership of the text: a record owns its text (frees it with itself)
// unless bit 31 of `length` is set; the text then either is a literal of
// compiled code, which lives for the whole run, or lies inside the record's
// own block (RefString_NewInline) and goes with the record.
#pragma once
#include <atomic>
#include <cstdint>

#include "script/RValue.h"

struct RefString {
    const char* text;  // null for a missing text
    int32_t refcount;
    uint32_t length;   // byte length; bit 31: the text is not owned

    static constexpr uint32_t kNotOwned = 0x80000000u;

    uint32_t Length() const { return length & ~kNotOwned; }
    bool OwnsText() const { return (length & kNotOwned) == 0; }
    void Inc() { std::atomic_ref<int32_t>(refcount).fetch_add(1, std::memory_order_relaxed); }
    // Count - 1; at zero the owned text and the record are freed. The
    // caller's pointer is dangling afterwards.
    void Dec();
};
static_assert(sizeof(RefString) == 16);

// Fills a record with a tracked copy of text (refcount 1); null text gives a
// null text and length 0, as does a copy that cannot be allocated.
void RefString_CopyFrom(RefString* record, const char* text);
// A new record (tracked allocator) with a copy of `length` bytes of text and
// a terminating NUL; null when it cannot be allocated.
RefString* RefString_New(const char* text, uint32_t length);

// The text of a string value; null for other kinds, a null record or a
// missing text.
inline const char* RValue_StringText(const RValue* v)
{
    if (v->Kind() != VALUE_STRING || !v->str) return nullptr;
    return v->str->text;
}
// The byte length of a string value's text (0 when there is none).
inline uint32_t RValue_StringLength(const RValue* v)
{
    if (v->Kind() != VALUE_STRING || !v->str || !v->str->text) return 0;
    return v->str->Length();
}

// A new record (refcount 1) whose text, `length` bytes and a NUL, lies in
// the record's own block: one allocation for many small strings. Null when
// it cannot be allocated.
RefString* RefString_NewInline(const char* text, uint32_t length);

// String values (all produce kind 1).
// A literal of compiled code: no release; the record does not own the text
// and is never freed while its constant holds it.
void RValue_SetConstString(RValue* v, const char* literal);
// Release, then a new record holding a copy of text.
void RValue_SetString(RValue* v, const char* text);
// As RValue_SetString with an explicit byte length (the text may hold NULs
// up to length; the copy is NUL-terminated).
void RValue_SetStringLength(RValue* v, const char* text, uint32_t length);
// As RValue_SetString on a value that holds nothing (no release).
void RValue_InitString(RValue* v, const char* text);
// Release, then a new record whose fields copy `record` (the text is
// shared, not copied): for records that do not own their text.
void RValue_SetStringRecordCopy(RValue* v, const RefString* record);

// A tracked copy of a text (null for null); free with MemoryManager::Free.
char* Code_StrDup(const char* text);
// A new tracked block holding a followed by b; one null gives a copy of the
// other; both null give null.
char* String_Concat(const char* a, const char* b);
