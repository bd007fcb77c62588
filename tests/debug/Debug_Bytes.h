// Byte strings for the debugger's tests: little-endian words, reals, texts
// and what a reply buffer holds, compared byte for byte.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "script/IBuffer.h"
#include "script/RValue.h"

namespace debug_bytes {

using Bytes = std::vector<uint8_t>;

inline Bytes Le32(std::initializer_list<uint32_t> words)
{
    Bytes out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}
inline Bytes Le64(uint64_t v)
{
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes F64(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return Le64(bits);
}
inline Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text) + 1); }

inline Bytes Written(IBuffer& buffer) { return Bytes(buffer.Data(), buffer.Data() + buffer.Position()); }

// A byte string written as a reply writes it: words, reals with their
// kind word, counted texts.
struct Out {
    Bytes bytes;
    Out& U32(uint32_t w)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
        return *this;
    }
    Out& U64(uint64_t w)
    {
        for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
        return *this;
    }
    Out& Real(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return U32(VALUE_REAL).U64(bits);
    }
    Out& Text(const char* text)
    {
        U32(uint32_t(std::strlen(text) + 1));
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return *this;
    }
};

}  // namespace debug_bytes
