// The field formats of the remote debugger's replies: the self-describing
// value encoding, the string field, the object reference, the page header
// of data-structure contents and the counted section; and the readers of a
// command's arguments (counted texts, object handles).
//
// Replies are written into the connection's grow buffer of alignment 1,
// little-endian, one typed write at a time; write results are not looked
// at (the buffer grows). Commands are read from a fixed buffer laid over
// the packet: a read past its end yields -3.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class IBuffer;
class VXObjectBase;
class RefDynamicArrayOfRValue;

// The page size of data-structure contents.
constexpr int32_t kDebugPageSize = 50;

void Debug_WriteU32(IBuffer* buffer, uint32_t value);
void Debug_WriteS32(IBuffer* buffer, int32_t value);
void Debug_WriteU64(IBuffer* buffer, uint64_t value);
void Debug_WriteF64(IBuffer* buffer, double value);
// u32 byte length + 1 (up to the first NUL), then the text and its NUL;
// none is written as "<null>".
void Debug_WriteString(IBuffer* buffer, const char* text);
// The value's kind word, then a payload chosen by its kind: reals and
// bools f64, strings a string field, arrays/ptr/int64/ref the 8 payload
// bytes, objects the address and the object kind, int32 an s32; every
// other kind the kind word alone.
void Debug_WriteValue(const RValue* value, IBuffer* buffer);
// A game instance: its id; anything else: 0xFFFFFFFF, then the object as
// an object value (or the unset value when there is none).
void Debug_WriteObjectRef(IBuffer* buffer, VXObjectBase* object);
// u32 size, u32 count; a negative start (a first look) becomes 0 and the
// count is the size up to 50 entries, else 0; otherwise size - start capped
// at 50, and 0 when start lies at or past the end. Returns the count.
int32_t Debug_WritePageHeader(IBuffer* buffer, int32_t size, int32_t* start);

// A count written as 0 and patched once the items are written.
class DebugCountedSection {
public:
    explicit DebugCountedSection(IBuffer* buffer);
    void Add() { ++m_count; }
    int32_t Count() const { return m_count; }
    // Writes the count over the placeholder; the position goes back to the
    // end.
    void Finish();

private:
    IBuffer* m_buffer;
    int64_t m_at;
    int32_t m_count = 0;
};

// Command arguments: -3 past the end.
uint32_t Debug_ReadU32(IBuffer* packet);
int32_t Debug_ReadS32(IBuffer* packet);
uint64_t Debug_ReadU64(IBuffer* packet);
// A counted text: u32 n, then n bytes (the last a NUL). A negative count or
// one above the bytes left reads what is left; the result always ends in a
// NUL (caller frees with MemoryManager::Free).
char* Debug_ReadString(IBuffer* packet);

// Object handles from the debugger: the live object of any kind but an
// array (command 8: a struct, an instance, a method, ...) or the live array
// (command 12) registered with the collector at that address, or null. The
// address is never followed before the registry holds it.
VXObjectBase* Debug_FindLiveObject(uint64_t handle);
RefDynamicArrayOfRValue* Debug_FindLiveArray(uint64_t handle);
