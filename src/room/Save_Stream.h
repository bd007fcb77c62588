// Typed little-endian writes and checked reads of save-state sections over
// an IBuffer. A read past the end, or a count that cannot fit the bytes
// left, clears `ok`; every later read then gives 0, so a reader checks ok
// once at the end of a record.
#pragma once
#include <cstdint>

#include "script/IBuffer.h"
#include "script/RValue.h"

class SaveWriter {
public:
    explicit SaveWriter(IBuffer* buffer) : m_buffer(buffer) {}
    void S32(int32_t v) { Put(BUFFER_S32, double(v)); }
    void U32(uint32_t v) { Put(BUFFER_U32, double(v)); }
    void F32(float v) { Put(BUFFER_F32, double(v)); }
    void Text(const char* text) { m_buffer->WriteString(text ? text : ""); }

private:
    void Put(int type, double d)
    {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        m_buffer->Write(type, &v);
    }
    IBuffer* m_buffer;
};

class SaveReader {
public:
    explicit SaveReader(IBuffer* buffer) : m_buffer(buffer) {}
    int32_t S32() { return int32_t(Get(BUFFER_S32)); }
    uint32_t U32() { return uint32_t(Get(BUFFER_U32)); }
    float F32() { return float(Get(BUFFER_F32)); }
    bool Flag() { return S32() != 0; }
    const char* Text()
    {
        const char* text = ok ? m_buffer->ReadString() : nullptr;
        if (!text) ok = false;
        return text ? text : "";
    }
    // A count of records of at least `bytes` bytes each that the buffer can
    // still hold.
    int32_t Count(int64_t bytes)
    {
        const int32_t n = S32();
        if (!ok || n < 0 || (bytes > 0 && n > m_buffer->BytesLeft() / bytes)) ok = false;
        return ok ? n : 0;
    }
    bool ok = true;

private:
    double Get(int type)
    {
        RValue v = RValue_Undefined();
        if (!ok || m_buffer->Read(type, &v) != BUFFER_OK) {
            ok = false;
            return 0;
        }
        return RValue_ToReal(&v);
    }
    IBuffer* m_buffer;
};
