// The debugger's field formats and argument readers (Debug_Values.h).
#include "debug/Debug_Values.h"

#include <cstring>

#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "script/IBuffer.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"

namespace {

// Turns script values into the fields of a debugger reply, and a command's bytes back into
// numbers, texts and object pointers. Doubles and numbers of up to 32 bits pass through a real
// RValue and the buffer converts them to the field's type, while 64-bit payloads travel as int64
// values. The larger writers are built from the small ones, so their order of calls is the wire
// format. A handle becomes a pointer only when the object registry holds that address.
void WriteReal(IBuffer* buffer, int32_t type, double value)
{
    RValue r = RValue_Undefined();
    r.InitReal(value);
    buffer->Write(type, &r);
}

double ReadReal(IBuffer* packet, int32_t type)
{
    RValue r = RValue_Undefined();
    packet->Read(type, &r);
    return r.AsReal();
}

// The registered object at that address, or null: the registry is walked,
// the address itself is never read.
VXObjectBase* FindRegistered(uint64_t handle)
{
    if (handle == 0) return nullptr;
    const GCObjectTable& table = GCObjectTable_Get();
    for (int32_t i = 0; i < table.capacity; ++i)
        if (table.entries[i] && reinterpret_cast<uintptr_t>(table.entries[i]) == handle) return table.entries[i];
    return nullptr;
}

}  // namespace

void Debug_WriteU32(IBuffer* buffer, uint32_t value) { WriteReal(buffer, BUFFER_U32, double(value)); }
void Debug_WriteS32(IBuffer* buffer, int32_t value) { WriteReal(buffer, BUFFER_S32, double(value)); }
void Debug_WriteF64(IBuffer* buffer, double value) { WriteReal(buffer, BUFFER_F64, value); }

void Debug_WriteU64(IBuffer* buffer, uint64_t value)
{
    // A double holds whole numbers exactly only up to 2^53, so an address or int64 sent through
    // WriteReal could lose its low bits; 2^53 + 1 would arrive as 2^53.
    RValue r = RValue_Undefined();
    r.v64 = int64_t(value);
    r.kind = VALUE_INT64;
    buffer->Write(BUFFER_U64, &r);
}

void Debug_WriteString(IBuffer* buffer, const char* text)
{
    if (!text) text = "<null>";
    Debug_WriteU32(buffer, uint32_t(std::strlen(text) + 1));
    buffer->WriteString(text);
}

void Debug_WriteValue(const RValue* value, IBuffer* buffer)
{
    // The kind word goes out whole, while the switch looks at its low 28 bits, so flag bits above
    // them reach the reader without changing the payload's form.
    Debug_WriteU32(buffer, value->kind);
    switch (value->kind & 0x0FFFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL: Debug_WriteF64(buffer, value->val); break;
    case VALUE_STRING: Debug_WriteString(buffer, value->str ? value->str->text : nullptr); break;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: Debug_WriteU64(buffer, uint64_t(value->v64)); break;
    case VALUE_OBJECT:
        Debug_WriteU64(buffer, reinterpret_cast<uintptr_t>(value->obj));
        Debug_WriteS32(buffer, value->obj ? value->obj->kind : 0);
        break;
    case VALUE_INT32: Debug_WriteS32(buffer, value->v32); break;
    default: break;
    }
}

void Debug_WriteObjectRef(IBuffer* buffer, VXObjectBase* object)
{
    if (object && object->kind == OBJECT_KIND_INSTANCE) {
        Debug_WriteU32(buffer, uint32_t(static_cast<CInstance*>(object)->id));
        return;
    }
    Debug_WriteU32(buffer, 0xFFFFFFFFu);
    RValue value = RValue_Undefined();
    if (object) {
        value.obj = object;
        value.kind = VALUE_OBJECT;
    } else {
        value.kind = VALUE_UNSET;
    }
    Debug_WriteValue(&value, buffer);
}

int32_t Debug_WritePageHeader(IBuffer* buffer, int32_t size, int32_t* start)
{
    Debug_WriteU32(buffer, uint32_t(size));
    int32_t count;
    // With size 120, a start of -1 gives count 0 and start 0, a start of 50 gives 50, and a start
    // of 100 gives the last 20. With size 30, a start of -1 already gives all 30.
    if (*start < 0) {
        *start = 0;
        count = size <= kDebugPageSize ? size : 0;
    } else {
        count = *start >= size ? 0 : (size - *start > kDebugPageSize ? kDebugPageSize : size - *start);
    }
    Debug_WriteU32(buffer, uint32_t(count));
    return count;
}

DebugCountedSection::DebugCountedSection(IBuffer* buffer) : m_buffer(buffer), m_at(buffer->Position())
{
    Debug_WriteU32(buffer, 0);
}

void DebugCountedSection::Finish()
{
    // The end must be taken before seeking back. Placeholder and count are both u32, so the patch
    // covers exactly the placeholder and leaves the items alone.
    const int64_t end = m_buffer->Position();
    m_buffer->Seek(0, m_at);
    Debug_WriteU32(m_buffer, uint32_t(m_count));
    m_buffer->Seek(0, end);
}

// The step through int64_t keeps a negative real defined: the -3 of a read past the end becomes
// 0xFFFFFFFD, whereas converting it straight to uint32_t would be undefined.
uint32_t Debug_ReadU32(IBuffer* packet) { return uint32_t(int64_t(ReadReal(packet, BUFFER_U32))); }
int32_t Debug_ReadS32(IBuffer* packet) { return int32_t(ReadReal(packet, BUFFER_S32)); }

uint64_t Debug_ReadU64(IBuffer* packet)
{
    RValue r = RValue_Undefined();
    packet->Read(BUFFER_U64, &r);
    return r.Kind() == VALUE_INT64 ? uint64_t(r.v64) : uint64_t(int64_t(r.val));
}

char* Debug_ReadString(IBuffer* packet)
{
    const int32_t count = int32_t(Debug_ReadU32(packet));
    const int64_t left = packet->BytesLeft();
    // A missing count reads as 0xFFFFFFFD, which is negative here and so takes the bytes left; a
    // count of 10 with 4 left reads 4.
    const int64_t n = count < 0 || count > left ? left : count;
    auto* text = static_cast<char*>(MemAlloc(uint64_t(n) + 1, true));
    packet->ReadRaw(text, 1, n);
    text[n] = 0;
    return text;
}

VXObjectBase* Debug_FindLiveObject(uint64_t handle)
{
    VXObjectBase* object = FindRegistered(handle);
    return object && object->kind != OBJECT_KIND_ARRAY ? object : nullptr;
}

RefDynamicArrayOfRValue* Debug_FindLiveArray(uint64_t handle)
{
    VXObjectBase* object = FindRegistered(handle);
    return object && object->kind == OBJECT_KIND_ARRAY ? static_cast<RefDynamicArrayOfRValue*>(object) : nullptr;
}
