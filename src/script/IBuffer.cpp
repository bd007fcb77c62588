// The growable byte buffer's typed reads and writes (see IBuffer.h).
#include "script/IBuffer.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "host/Memory_Manager.h"
#include "script/RValue.h"

IBuffer::IBuffer(int alignment) : m_alignment(alignment > 0 ? alignment : 1) {}

IBuffer::~IBuffer() { MemoryManager::Free(m_data); }

void IBuffer::Align()
{
    const int64_t rest = m_position % m_alignment;
    if (rest) m_position += m_alignment - rest;
}

bool IBuffer::Reserve(int64_t end)
{
    if (end <= m_capacity) return true;
    int64_t wanted = m_capacity ? m_capacity * 2 : 64;
    while (wanted < end) wanted *= 2;
    void* grown = MemRealloc(m_data, uint64_t(wanted));
    if (!grown) return false;
    m_data = static_cast<uint8_t*>(grown);
    m_capacity = wanted;
    return true;
}

namespace {

int TypeSize(int type)
{
    switch (type) {
    case BUFFER_U32:
    case BUFFER_S32:
    case BUFFER_F32:
        return 4;
    case BUFFER_F64:
    case BUFFER_U64:
        return 8;
    default:
        return 0;
    }
}

// The number a write takes from a value: int64 values exactly.
double NumberOf(const RValue* v)
{
    if (v->Kind() == VALUE_INT64) return double(v->v64);
    return RValue_ToReal(v);
}

}  // namespace

bool IBuffer::Write(int type, const RValue* value)
{
    const int size = TypeSize(type);
    if (!size) return false;
    Align();
    if (!Reserve(m_position + size)) return false;
    uint8_t bytes[8];
    switch (type) {
    case BUFFER_U32: {
        const uint32_t n = uint32_t(Real_ToInt64(NumberOf(value), 0));
        std::memcpy(bytes, &n, 4);
        break;
    }
    case BUFFER_S32: {
        const int32_t n = int32_t(uint32_t(Real_ToInt64(NumberOf(value), 0)));
        std::memcpy(bytes, &n, 4);
        break;
    }
    case BUFFER_F32: {
        // Beyond the float range the value becomes an infinity (a plain
        // conversion would be undefined there).
        const double d = NumberOf(value);
        const float f = d > FLT_MAX ? INFINITY : d < -FLT_MAX ? -INFINITY : float(d);
        std::memcpy(bytes, &f, 4);
        break;
    }
    case BUFFER_F64: {
        const double d = NumberOf(value);
        std::memcpy(bytes, &d, 8);
        break;
    }
    case BUFFER_U64: {
        const int64_t n = value->Kind() == VALUE_INT64 ? value->v64 : Real_ToInt64(NumberOf(value), 0);
        std::memcpy(bytes, &n, 8);
        break;
    }
    }
    std::memcpy(m_data + m_position, bytes, size_t(size));
    m_position += size;
    if (m_position > m_size) m_size = m_position;
    return true;
}

bool IBuffer::Read(int type, RValue* out)
{
    RValue_ReleaseRefs(out);
    out->InitReal(0.0);
    const int size = TypeSize(type);
    if (!size) return false;
    int64_t at = m_position;
    const int64_t rest = at % m_alignment;
    if (rest) at += m_alignment - rest;
    if (at + size > m_size) return false;
    const uint8_t* p = m_data + at;
    switch (type) {
    case BUFFER_U32: {
        uint32_t n;
        std::memcpy(&n, p, 4);
        out->InitReal(double(n));
        break;
    }
    case BUFFER_S32: {
        int32_t n;
        std::memcpy(&n, p, 4);
        out->InitReal(double(n));
        break;
    }
    case BUFFER_F32: {
        float f;
        std::memcpy(&f, p, 4);
        out->InitReal(double(f));
        break;
    }
    case BUFFER_F64: {
        double d;
        std::memcpy(&d, p, 8);
        out->InitReal(d);
        break;
    }
    case BUFFER_U64: {
        int64_t n;
        std::memcpy(&n, p, 8);
        out->v64 = n;
        out->kind = VALUE_INT64;
        break;
    }
    }
    m_position = at + size;
    return true;
}

void IBuffer::WriteString(const char* text)
{
    if (!text) text = "";
    const size_t n = std::strlen(text) + 1;
    if (!Reserve(m_position + int64_t(n))) return;
    std::memcpy(m_data + m_position, text, n);
    m_position += int64_t(n);
    if (m_position > m_size) m_size = m_position;
}

const char* IBuffer::ReadString()
{
    if (m_position >= m_size) return nullptr;
    const void* nul = std::memchr(m_data + m_position, 0, size_t(m_size - m_position));
    if (!nul) return nullptr;
    const char* text = reinterpret_cast<const char*>(m_data + m_position);
    m_position = static_cast<const uint8_t*>(nul) - m_data + 1;
    return text;
}

void IBuffer::Seek(int base, int64_t offset)
{
    int64_t at = base == 1 ? m_position + offset : base == 2 ? m_size + offset : offset;
    if (at < 0) at = 0;
    if (at > m_size) at = m_size;
    m_position = at;
}

void IBuffer::Truncate(int64_t size)
{
    if (size < 0) size = 0;
    if (size < m_size) m_size = size;
    if (m_position > m_size) m_position = m_size;
}
