// The text form of the data structures (DS_Text.h) and each container's
// Write and Read.
#include "ds/DS_Text.h"

#include <cstring>

#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Sequence.h"
#include "ds/Stream.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

// The smallest record is a bare kind word, as an undefined value is written. Dividing the bytes
// left by this bounds how many records a text can hold.
constexpr int64_t kMinRecordBytes = 4;

// Writes the kind word, then a payload whose shape depends on the kind; arrays recurse.
// ReadValueAt must consume exactly the same fields, since records carry no length of their own.
void WriteValueAt(CStream* s, const RValue* v, int depth)
{
    const uint32_t kind = v->Kind();
    s->WriteInteger(int32_t(kind));
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: s->WriteReal(v->val); break;
    case VALUE_STRING: s->WriteString(RValue_StringText(v), int32_t(RValue_StringLength(v))); break;
    case VALUE_ARRAY: {
        // An array that holds itself, or nests too deep, is written empty.
        RefDynamicArrayOfRValue* array = v->arr;
        // The limit matches the reader: an array at depth kDsReadNestingLimit can still be read,
        // but its elements would lie one deeper, where ReadValueAt gives up.
        if (!array || depth >= kDsReadNestingLimit) {
            s->WriteInteger(0);
            break;
        }
        const int32_t n = array->length;
        s->WriteInteger(n);
        for (int32_t i = 0; i < n && i < array->length; ++i) WriteValueAt(s, array->ElementAt(i), depth + 1);
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: s->WriteInt64(v->v64); break;
    case VALUE_INT32: s->WriteInteger(v->v32); break;
    case VALUE_UNDEFINED: break;
    // The kind word is already out and no payload follows. ReadValueAt likewise takes nothing more
    // for such a kind, so the next record stays aligned.
    default: DebugConsole.Output("Attempting to WriteValue for unsupported type %d\n", int32_t(v->kind)); break;
    }
}

void ReadValueAt(CStream* s, int32_t g, RValue* out, int depth);

// A new array value of `n` records read into it.
void ReadArray(CStream* s, int32_t g, RValue* out, int32_t n, int depth)
{
    // `out` becomes a valid empty array before anything is read, so a count of 0 or a failed
    // resize still leaves a usable value.
    RefDynamicArrayOfRValue* array = RefDynamicArrayOfRValue::Create();
    out->arr = array;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    if (n <= 0 || !RefArray_SetLength(array, n)) return;
    // Roots the array while the nested reads below create further arrays.
    GCRootScope scope(array);
    for (int32_t i = 0; i < n; ++i) {
        RValue element = RValue_Undefined();
        ReadValueAt(s, g, &element, depth + 1);
        if (i < array->length) DsValue_Store(array->ElementAt(i), &element);
        // The local reference is dropped after the store, also when the element was not stored.
        RValue_ReleaseRefs(&element);
    }
}

// An array of n rows, each an int32 count and that many records.
void ReadRows(CStream* s, int32_t g, RValue* out, int32_t n, int depth)
{
    // Rows are arrays of their own, so nesting grows by two levels: for an outer array at depth 0
    // the rows are at 1 and their elements at 2.
    RefDynamicArrayOfRValue* outer = RefDynamicArrayOfRValue::Create();
    out->arr = outer;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    if (n <= 0 || !RefArray_SetLength(outer, n)) return;
    GCRootScope scope(outer);
    for (int32_t i = 0; i < n; ++i) {
        RValue row = RValue_Undefined();
        // Each row's count is cut to the bytes left at that moment, so a large count in one row
        // cannot force a large allocation.
        ReadArray(s, g, &row, DsText_ReadCount(s, kMinRecordBytes), depth + 1);
        if (i < outer->length) DsValue_Store(outer->ElementAt(i), &row);
        RValue_ReleaseRefs(&row);
    }
}

// `emptyForMissing` decides what a missing text becomes: the empty string, or a string value
// without text. The stream's buffer is freed here in either case.
void ReadString(CStream* s, RValue* out, bool emptyForMissing)
{
    int32_t length = 0;
    char* text = s->ReadString(&length);
    if (text) RValue_SetStringLength(out, text, uint32_t(length));
    else RValue_SetString(out, emptyForMissing ? "" : nullptr);
    MemoryManager::Free(text);
}

void ReadValueAt(CStream* s, int32_t g, RValue* out, int depth)
{
    // `out` must hold a valid value on entry. It is released and made undefined first, so the
    // paths below that return without a payload leave it undefined.
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    if (depth > kDsReadNestingLimit) {
        // Too deep: the rest of the text reads as cut off.
        s->Seek(0, 2);
        return;
    }
    const int32_t kind = s->ReadInteger();
    // A legacy record has one shape whatever its kind: kind word, real, string. The real is read
    // just to move the stream on, and the result is a string.
    if (g == DS_RECORD_LEGACY) {
        s->ReadReal();
        ReadString(s, out, false);
        return;
    }
    switch (kind) {
    case VALUE_REAL:
        out->InitReal(s->ReadReal());
        return;
    // From the second generation on an empty or missing text reads as the
    // empty string; the first gives a string without text.
    case VALUE_STRING: ReadString(s, out, g != DS_RECORD_FIRST); return;
    case VALUE_ARRAY: {
        const int32_t n = DsText_ReadCount(s, kMinRecordBytes);
        // The count means different things by generation. The first always counts rows, so 1, 3,
        // a, b, c reads as [[a, b, c]].
        if (g == DS_RECORD_FIRST) return ReadRows(s, g, out, n, depth);
        if (g == DS_RECORD_SECOND) {
            // In the second generation an outer count of 1 stands for a flat array: 1, 3, a, b, c
            // reads as [a, b, c], while 2, 1, a, 2, b, c reads as [[a], [b, c]].
            if (n == 1) return ReadArray(s, g, out, DsText_ReadCount(s, kMinRecordBytes), depth);
            return ReadRows(s, g, out, n, depth);
        }
        // Later records hold a plain element count, and nested arrays are simply elements of kind
        // array.
        return ReadArray(s, g, out, n, depth);
    }
    default: break;
    }
    if (g != DS_RECORD_FIRST) {
        switch (kind) {
        case VALUE_BOOL:
            out->val = s->ReadReal();
            out->kind = VALUE_BOOL;
            return;
        case VALUE_PTR:
        case VALUE_INT64:
        case VALUE_REF:
            out->v64 = s->ReadInt64();
            // The three kinds share one 64-bit payload, so the kind word read is what keeps them
            // apart.
            out->kind = uint32_t(kind);
            return;
        case VALUE_INT32:
            // Clears all 64 bits first, because the 32-bit store below fills just half of the
            // payload.
            out->v64 = 0;
            out->v32 = s->ReadInteger();
            out->kind = VALUE_INT32;
            return;
        case VALUE_UNDEFINED: return;
        default: break;
        }
    }
    if (g == DS_RECORD_FIRST) {
        // The first generation carries no payload for other kinds: the value
        // keeps the kind read with payload 0 where that is a plain value;
        // any other kind word (an object without an object, the
        // nested-container marks) reads as undefined.
        switch (kind) {
        case VALUE_PTR:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
            out->v64 = 0;
            out->kind = uint32_t(kind);
            return;
        default: return;
        }
    }
    // Kinds the format does not carry read as undefined.
    DebugConsole.Output("Attempting to ReadValue for unsupported type %d\n", kind);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The terminating 0 counts as an end too, so the field scans below cannot run past the text.
bool FieldEnd(char c) { return c == 0 || c == ':' || c == ','; }

// A real of the plain-text form: up to 16 hex digits, the double's bytes
// most significant first; false for more digits.
bool ReadPlainReal(const char** cursor, double* out)
{
    const char* p = *cursor;
    const char* start = p;
    while (!FieldEnd(*p)) ++p;
    *cursor = p;
    // The cursor already stands at the field's end, so an overlong field is refused yet still
    // consumed and the caller can go on with the next one.
    if (p - start > 16) return false;
    uint8_t bytes[8] = {};
    // Digits fill the double from its top byte down, and missing ones stay 0: "3FF0000000000000"
    // gives 1.0 and "40" gives 2.0 on a little-endian machine. A lone last digit is ignored, and a
    // character that is not hex ends the conversion without failing it.
    for (int i = 0; i < 8 && start + 2 * i + 1 < p; ++i) {
        const int hi = HexDigit(start[2 * i]);
        const int lo = HexDigit(start[2 * i + 1]);
        if (hi < 0 || lo < 0) break;
        bytes[7 - i] = uint8_t(hi << 4 | lo);
    }
    std::memcpy(out, bytes, 8);
    return true;
}

// The plain-text map form: entries "flag:key:value" joined by ','.
void ReadPlainText(CDS_Map* map, const char* text)
{
    const char* p = text;
    while (*p) {
        // The flag digit says which fields are text: bit 0 the key, bit 1 the value.
        // "1:6162:3FF0000000000000" is the key "ab" with the real 1.0; flag 3 makes both text.
        const int flag = HexDigit(*p);
        // A malformed entry start ends the reading. Entries inserted before it stay in the map.
        if (flag < 0 || p[1] != ':') return;
        p += 2;
        RValue key = RValue_Undefined();
        RValue value = RValue_Undefined();
        bool ok = true;
        for (int field = 0; field < 2; ++field) {
            RValue* target = field == 0 ? &key : &value;
            if ((flag >> field) & 1) {
                int32_t length = 0;
                char* decoded = DsMap_DecodeHexText(&p, &length);
                RValue_SetStringLength(target, decoded ? decoded : "", uint32_t(length));
                MemoryManager::Free(decoded);
            } else {
                double d = 0;
                // The call stands before `&& ok` so that it runs, and moves the cursor, even after
                // the key has failed.
                ok = ReadPlainReal(&p, &d) && ok;
                target->AssignReal(d);
            }
            if (field == 0) {
                // An entry that stops after its key is dropped, but the loop still resumes at the
                // next ','.
                if (*p != ':') {
                    ok = false;
                    break;
                }
                ++p;
            }
        }
        if (ok) map->InsertUnchecked(&key, &value);
        RValue_ReleaseRefs(&key);
        RValue_ReleaseRefs(&value);
        while (!FieldEnd(*p) || *p == ':') ++p;
        // The skip above also passes surplus ':' fields, so p is at ',' or at the end here. A
        // trailing ',' leads to the terminator and ends the loop.
        if (*p == ',') ++p;
    }
}

}  // namespace

void DsText_WriteValue(CStream* stream, const RValue* value) { WriteValueAt(stream, value, 0); }

void DsText_ReadValue(CStream* stream, int32_t generation, RValue* out) { ReadValueAt(stream, generation, out, 0); }

// Takes the count word, then cuts it to what the remaining bytes could hold: with 40 bytes left
// and minBytes 4, a count of 1000000 becomes 10. Negative counts become 0. minBytes must be
// positive, as it is the divisor.
int32_t DsText_ReadCount(CStream* stream, int64_t minBytes)
{
    const int32_t n = stream->ReadInteger();
    if (n <= 0) return 0;
    const int64_t fits = stream->Remaining() / minBytes;
    return n < fits ? n : int32_t(fits);
}

// The first word is the container's base plus its generation, so 303 with base 300 is generation
// 3. The tag is checked for legacy texts too, though its generation is then ignored. On false,
// `generation` is not set.
bool DsText_Open(CStream* stream, const char* text, int32_t base, bool legacy, int32_t* generation)
{
    stream->ConvertFromHex(text ? text : "");
    const int32_t tag = stream->ReadInteger();
    if (tag < base + 1 || tag > base + 3) return false;
    *generation = legacy ? int32_t(DS_RECORD_LEGACY) : tag - base;
    return true;
}

char* DsText_Finish(CStream* stream)
{
    char* text = stream->ConvertToHex();
    // Substitutes a one-byte block when the conversion yields no text.
    if (!text) text = static_cast<char*>(MemAlloc(1, true));
    return text;
}

// Decodes up to the field's end and returns a block the caller must free. An odd last digit is
// dropped ("61626" gives "ab"), and a bad digit cuts the text there ("61zz62" gives "a"), yet the
// cursor still moves past the whole field. Decoded bytes may include 0, so `length` is the
// reliable size.
char* DsMap_DecodeHexText(const char** cursor, int32_t* length)
{
    const char* p = *cursor;
    const char* start = p;
    while (!FieldEnd(*p)) ++p;
    *cursor = p;
    const int64_t pairs = (p - start) / 2;
    char* text = static_cast<char*>(MemAlloc(uint64_t(pairs) + 1, true));
    int32_t n = 0;
    if (text) {
        for (; n < pairs; ++n) {
            const int hi = HexDigit(start[2 * n]);
            const int lo = HexDigit(start[2 * n + 1]);
            if (hi < 0 || lo < 0) break;
            text[n] = char(hi << 4 | lo);
        }
    }
    if (length) *length = n;
    return text;
}

// --- Writers.

char* CDS_List::Write() const
{
    CStream s;
    // The base 300 that CDS_List::Read expects, plus generation 3. The other writers build their
    // tags the same way, so writer and reader must change together.
    s.WriteInteger(303);
    s.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) {
        const RValue element = SlotValue(i);
        DsText_WriteValue(&s, &element);
    }
    return DsText_Finish(&s);
}

char* CDS_Map::Write() const
{
    CStream s;
    s.WriteInteger(403);
    // Must equal the number of entries ForEach visits, because the reader takes this many key and
    // value pairs.
    s.WriteInteger(Size());
    ForEach([&s](const DsMapEntry& e) {
        DsText_WriteValue(&s, &e.key);
        DsText_WriteValue(&s, &e.value);
    });
    return DsText_Finish(&s);
}

char* CDS_Grid::Write() const
{
    CStream s;
    s.WriteInteger(603);
    s.WriteInteger(m_width);
    s.WriteInteger(m_height);
    // A grid with an empty side has no cells to walk, however wide it is.
    for (int32_t x = 0; m_height > 0 && x < m_width; ++x) {
        // Cells go out column by column: a grid 2 wide and 3 high writes (0,0), (0,1), (0,2),
        // (1,0) and so on. CDS_Grid::Read walks them in the same order.
        for (int32_t y = 0; y < m_height; ++y) DsText_WriteValue(&s, Cell(x, y));
    }
    return DsText_Finish(&s);
}

char* CDS_Stack::Write() const
{
    CStream s;
    s.WriteInteger(103);
    s.WriteInteger(m_count);
    // From the bottom to the top, so that pushing the records in order rebuilds the same stack.
    for (int32_t i = 0; i < m_count; ++i) DsText_WriteValue(&s, &m_items[i]);
    return DsText_Finish(&s);
}

char* CDS_Queue::Write() const
{
    CStream s;
    s.WriteInteger(203);
    s.WriteInteger(m_end);
    s.WriteInteger(m_head);
    s.WriteInteger(m_capacity);
    RValue zero = RValue_Undefined();
    zero.InitReal(0);
    // Writes the whole capacity, not just the live elements. After three enqueues and one dequeue
    // on a new queue that is end 3, head 1, capacity 16 and 16 records. Slots from m_written on
    // are raw memory and must not be read, so a real 0 stands in for them.
    for (int32_t i = 0; i < m_capacity; ++i) DsText_WriteValue(&s, i < m_written ? Slot(i) : &zero);
    return DsText_Finish(&s);
}

char* CDS_Priority::Write() const
{
    CStream s;
    s.WriteInteger(503);
    s.WriteInteger(m_count);
    // All priorities come before all values; the reader fills its two arrays in that order.
    for (int32_t i = 0; i < m_count; ++i) DsText_WriteValue(&s, &m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i) DsText_WriteValue(&s, &m_values[i]);
    return DsText_Finish(&s);
}

// --- Readers.

namespace {

// Reads n records into slots 0 .. n - 1 of a container (store rule, proxy
// made on the first collector value).
template <class Store>
void ReadRecords(CStream* s, int32_t g, int32_t n, Store store)
{
    for (int32_t i = 0; i < n; ++i) {
        RValue v = RValue_Undefined();
        DsText_ReadValue(s, g, &v);
        store(i, &v);
        // `store` gets a temporary whose references end here, so it has to keep its own.
        RValue_ReleaseRefs(&v);
    }
}

}  // namespace

bool CDS_List::Read(const char* text, bool legacy)
{
    CStream s;
    int32_t g;
    if (!DsText_Open(&s, text, 300, legacy, &g)) return false;
    // Cleared after the tag check, so a text that is not a list leaves the old contents alone.
    Clear();
    const int32_t n = DsText_ReadCount(&s, kMinRecordBytes);
    // True means the text was recognised; if the room cannot be had, the list is left empty.
    if (n > 0 && !Reserve(n)) return true;
    ReadRecords(&s, g, n, [this](int32_t, const RValue* v) { Add(v); });
    return true;
}

bool CDS_Stack::Read(const char* text, bool legacy)
{
    CStream s;
    int32_t g;
    if (!DsText_Open(&s, text, 100, legacy, &g)) return false;
    Clear();
    const int32_t n = DsText_ReadCount(&s, kMinRecordBytes);
    ReadRecords(&s, g, n, [this](int32_t, const RValue* v) { Push(v); });
    return true;
}

bool CDS_Queue::Read(const char* text, bool legacy)
{
    CStream s;
    int32_t g;
    if (!DsText_Open(&s, text, 200, legacy, &g)) return false;
    Clear();
    int32_t end = s.ReadInteger();
    int32_t head = s.ReadInteger();
    const int32_t n = DsText_ReadCount(&s, kMinRecordBytes);
    // The record count becomes the new capacity, mirroring Write, which emits one record per slot
    // of capacity.
    if (!Renew(n)) return true;
    // Indices that the slots read cannot back are cut to them.
    end = end < 0 ? 0 : (end > n ? n : end);
    // Keeps 0 <= head <= end <= n. With n = 4, a text giving end 10 and head 6 ends up with both
    // at 4, an empty queue.
    head = head < 0 ? 0 : (head > end ? end : head);
    ReadRecords(&s, g, n, [this, head, end](int32_t i, const RValue* v) {
        // Slots outside the elements hold no reference: a text that puts a
        // string or an array there leaves them undefined.
        if ((i < head || i >= end) && (RValue_IsRefKind(v->kind) || DsValue_IsCollectorKind(v))) return;
        Store(Slot(i), v);
    });
    // Set after the slots are filled, so the queue counts as empty while its records are still
    // being read.
    m_end = end;
    m_head = head;
    return true;
}

bool CDS_Priority::Read(const char* text, bool legacy)
{
    CStream s;
    int32_t g;
    if (!DsText_Open(&s, text, 500, legacy, &g)) return false;
    Clear();
    // Each element needs two records, a priority and a value, hence twice the minimum size.
    const int32_t n = DsText_ReadCount(&s, 2 * kMinRecordBytes);
    if (n > 0 && !Grow(n)) return true;
    ReadRecords(&s, g, n, [this](int32_t i, const RValue* v) { Store(&m_priorities[i], v); });
    ReadRecords(&s, g, n, [this](int32_t i, const RValue* v) { Store(&m_values[i], v); });
    // The pairs become visible once both arrays are filled.
    m_count = n;
    return true;
}

bool CDS_Grid::Read(const char* text, bool legacy)
{
    CStream s;
    int32_t g;
    if (!DsText_Open(&s, text, 600, legacy, &g)) return false;
    int32_t width = s.ReadInteger();
    int32_t height = s.ReadInteger();
    // Sizes the records left cannot back are cut to them; a grid with a
    // side of 0 or less has no records and keeps its sizes.
    if (width > 0 && height > 0) {
        // With 40 bytes left 10 cells fit: width 100 and height 5 become 10 and 1. The product is
        // taken in 64 bits because two large int32 sides would overflow.
        const int64_t fits = s.Remaining() / kMinRecordBytes;
        if (width > fits) width = int32_t(fits);
        if (width > 0 && int64_t(width) * height > fits) height = int32_t(fits / width);
    }
    SetSize(width, height);
    // Walks the grid's own sizes after SetSize rather than the numbers read, so cells are
    // addressed within what the grid really has.
    for (int32_t x = 0; m_height > 0 && x < m_width; ++x) {
        for (int32_t y = 0; y < m_height; ++y) {
            RValue v = RValue_Undefined();
            DsText_ReadValue(&s, g, &v);
            Store(Cell(x, y), &v);
            RValue_ReleaseRefs(&v);
        }
    }
    return true;
}

bool CDS_Map::Read(const char* text)
{
    // Unlike the other readers, this clears before looking at the text, so a refused text leaves
    // the map empty.
    Clear();
    // Tested left to right, so text[1] is not touched when the text is empty.
    if (!text || !text[0] || !text[1]) return false;
    // ':' is not a hex digit, so in second place it tells the plain-text form from the hex form.
    if (text[1] == ':') {
        ReadPlainText(this, text);
        return true;
    }
    CStream s;
    int32_t g;
    if (!DsText_Open(&s, text, 400, false, &g)) return false;
    const int32_t n = DsText_ReadCount(&s, 2 * kMinRecordBytes);
    for (int32_t i = 0; i < n; ++i) {
        RValue key = RValue_Undefined();
        RValue value = RValue_Undefined();
        // Key first, then value, as Write emits them; both must be read before the next pair
        // starts.
        DsText_ReadValue(&s, g, &key);
        DsText_ReadValue(&s, g, &value);
        Add(&key, &value);
        RValue_ReleaseRefs(&key);
        RValue_ReleaseRefs(&value);
    }
    return true;
}
