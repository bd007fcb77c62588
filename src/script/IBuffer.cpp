// The byte buffer model: construction, typed access, peek and poke, seeking,
// resizing, raw and block copies and filling (see IBuffer.h).
#include "script/IBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/Memory_Manager.h"
#include "host/Timing.h"
#include "script/Builtin_Args.h"
#include "script/RValue.h"
#include "script/RefString.h"

// Keeps typed values as bytes in one block and moves a position through it. A write aligns the
// position, turns the script value into its byte image and stores that; a read aligns the same way
// and decodes the bytes back. The buffer's kind decides what happens at the end of the block: a
// grow buffer gets a larger block, a wrap buffer goes on at the start, the others refuse. Copies
// first bring offsets and counts into range, then move the bytes in one piece or in several around
// the ends. The used size records how far content has reached.
int32_t IBuffer_Alignment(int32_t request)
{
    // Only the low nine bits count, so the result is a power of two from 1 to 512. A request of 3
    // gives 4, 300 gives 512, and both 0 and 512 give 1. The mask arithmetic in AlignUp and
    // AlignPosition depends on the power of two.
    const int32_t masked = request & 0x1FF;
    int32_t a = 1;
    while (a < masked) a <<= 1;
    return a;
}

// Leaves room for the alignment bytes added to each block, so that size plus alignment still fits
// the int32 m_allocSize.
int64_t IBuffer_MaxSize(int32_t alignment) { return int64_t(INT32_MAX) - alignment; }

namespace {

// Positions never pass this: a position plus any width, alignment or
// int32 count stays far inside int64.
constexpr int64_t kPositionLimit = int64_t(1) << 62;

}  // namespace

// Text and unknown types give 0, which Read and Peek take as the sign of a type without a fixed
// width.
int32_t IBuffer_TypeSize(int32_t type)
{
    switch (type) {
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_BOOL: return 1;
    case BUFFER_U16:
    case BUFFER_S16:
    case BUFFER_F16: return 2;
    case BUFFER_U32:
    case BUFFER_S32:
    case BUFFER_F32: return 4;
    case BUFFER_F64:
    case BUFFER_U64: return 8;
    default: return 0;
    }
}

// Goes through a float and rebuilds its bits in the 16-bit layout: sign, 5 exponent bits, 10
// fraction bits. 1.0 has float exponent 127 and fraction 0, so it becomes (127 - 112) << 10, which
// is 0x3C00.
uint16_t IBuffer_HalfFromReal(double d)
{
    float f;
    // Beyond the float range the value becomes an infinity (a plain
    // conversion would be undefined there).
    if (d > 3.4028234663852886e38) f = INFINITY;
    else if (d < -3.4028234663852886e38) f = -INFINITY;
    else f = float(d);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    // A magnitude above the infinity pattern is a NaN. It becomes one fixed NaN pattern with the
    // sign kept; its other bits are dropped.
    if (magnitude > 0x7F800000u) return sign | 0x7E00u;
    // 65520 lies halfway between 65504, the largest finite half, and 65536. Ties round away from
    // zero, so from here on the result is infinity.
    if (std::fabs(f) >= 65520.0f) return sign | 0x7C00u;
    const int32_t exponent = int32_t(magnitude >> 23);
    const uint32_t fraction = magnitude & 0x7FFFFFu;
    // Adding half a unit of the 10-bit fraction rounds ties away from zero;
    // a carry out of the fraction lands in the exponent.
    if (exponent >= 113) return uint16_t(sign | ((uint32_t(exponent - 112) << 10) + ((fraction + 0x1000u) >> 13)));
    // Below 2^-14 the half is subnormal and has no implicit leading 1, so that bit is added
    // explicitly and the whole significand shifted down. The fraction is rounded to 10 bits first;
    // what the shift then pushes out is cut off. 2^-15 has exponent 112, so 0x800000 >> 14 gives
    // 0x200.
    const uint32_t significand = ((fraction + 0x1000u) & ~0x1FFFu) + 0x800000u;
    const int32_t shift = 113 - exponent + 13;
    // Shifting a 32-bit value by 32 or more is undefined, and a number this small is a signed zero
    // anyway.
    if (shift >= 32) return sign;
    return uint16_t(sign | (significand >> shift));
}

// Widening is exact, since a float can hold every half value. The exponent bias grows from 15 to
// 127, hence the 112 added for normal numbers: 0x3C00 has exponent 15, which becomes 127, giving
// 1.0.
double IBuffer_RealFromHalf(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    uint32_t exponent = (h >> 10) & 0x1Fu;
    uint32_t fraction = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F) {
        // Infinity has fraction 0 and stays infinity; a NaN keeps its nonzero fraction and so
        // stays a NaN.
        bits = sign | 0x7F800000u | (fraction << 13);
    } else if (exponent == 0) {
        if (fraction == 0) {
            bits = sign;
        } else {
            // A subnormal: normalise it.
            exponent = 113;
            // Shifts until the leading 1 reaches the implicit bit's place, lowering the exponent
            // each time. For 0x0001 that takes ten shifts, so the exponent ends at 103 and the
            // value is 2^-24.
            while (!(fraction & 0x400u)) {
                fraction <<= 1;
                --exponent;
            }
            bits = sign | (exponent << 23) | ((fraction & 0x3FFu) << 13);
        }
    } else {
        bits = sign | ((exponent + 112) << 23) | (fraction << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return double(f);
}

// --- Conversions from script values, by the getters' rules; a real in
// range takes the short way.

namespace {

// The getters take a non-const value, so the const of the callers' pointers is cast away here.
RValue* Arg(const RValue* v) { return const_cast<RValue*>(v); }

inline int32_t ValueI32(const RValue* v)
{
    // Within these bounds the cast to int64 is defined. It drops the fraction and then keeps the
    // low 32 bits, so -1.9 gives -1 and 4294967297.0 gives 1. A NaN fails both comparisons and
    // goes to the getter.
    if (v->Kind() == VALUE_REAL && v->val > -9.2e18 && v->val < 9.2e18)
        return int32_t(uint32_t(uint64_t(int64_t(v->val))));
    return VXGI32(Arg(v), 0);
}

inline uint32_t ValueU32(const RValue* v)
{
    // Negative reals are left to the getter too, so only values from 0 up take the short way.
    if (v->Kind() == VALUE_REAL && v->val >= 0.0 && v->val < 9.2e18) return uint32_t(uint64_t(int64_t(v->val)));
    return VXGU32(Arg(v), 0);
}

inline double ValueR(const RValue* v) { return v->Kind() == VALUE_REAL ? v->val : VXGR(Arg(v), 0); }

// The little-endian image of a number type in bytes (width of the type);
// false for a text or unknown type. Fill takes the unsigned 16- and 32-bit
// types through the signed getter (signedOnly).
inline bool NumberImage(int32_t type, const RValue* v, uint8_t* bytes, bool signedOnly = false)
{
    // The width stays the same; only the conversion of the value changes.
    if (signedOnly && (type == BUFFER_U16 || type == BUFFER_U32)) type = type == BUFFER_U16 ? BUFFER_S16 : BUFFER_S32;
    switch (type) {
    case BUFFER_U8:
    // Both byte types keep the low 8 bits, so 300 is stored as 44 and -1 as 255. They differ only
    // when read back.
    case BUFFER_S8: bytes[0] = uint8_t(ValueI32(v)); return true;
    case BUFFER_BOOL: bytes[0] = VXGB(Arg(v), 0) ? 1 : 0; return true;
    case BUFFER_U16: {
        const uint16_t n = uint16_t(ValueU32(v));
        std::memcpy(bytes, &n, 2);
        return true;
    }
    case BUFFER_S16: {
        const uint16_t n = uint16_t(ValueI32(v));
        std::memcpy(bytes, &n, 2);
        return true;
    }
    case BUFFER_U32: {
        const uint32_t n = ValueU32(v);
        std::memcpy(bytes, &n, 4);
        return true;
    }
    case BUFFER_S32: {
        const int32_t n = ValueI32(v);
        std::memcpy(bytes, &n, 4);
        return true;
    }
    case BUFFER_F16: {
        const uint16_t n = IBuffer_HalfFromReal(ValueR(v));
        std::memcpy(bytes, &n, 2);
        return true;
    }
    case BUFFER_F32: {
        // A finite double too large for a float becomes an infinity by hand, since the plain
        // conversion is undefined there. A NaN fails the comparison and is converted as it is.
        const float f = v->Kind() == VALUE_REAL ? (std::fabs(v->val) > 3.4028234663852886e38
                                                       ? (v->val > 0 ? INFINITY : -INFINITY)
                                                       : float(v->val))
                                                : VXGF(Arg(v), 0);
        std::memcpy(bytes, &f, 4);
        return true;
    }
    case BUFFER_F64: {
        const double d = ValueR(v);
        std::memcpy(bytes, &d, 8);
        return true;
    }
    case BUFFER_U64: {
        // Goes through the 64-bit conversion even for reals, as the 32-bit helpers would lose the
        // upper half.
        const int64_t n = RValue_ToInt64(v);
        std::memcpy(bytes, &n, 8);
        return true;
    }
    default: return false;
    }
}

// Decodes width bytes of a number type into out.
inline void NumberValue(int32_t type, const uint8_t* p, RValue* out)
{
    // The integer cases set only the payload and the kind, so callers must have released the old
    // value and cleared its flags. Multi-byte numbers are copied out with memcpy because p may
    // have any alignment.
    switch (type) {
    case BUFFER_U8:
    case BUFFER_BOOL: out->v32 = p[0]; out->kind = VALUE_INT32; return;
    case BUFFER_S8: out->v32 = int8_t(p[0]); out->kind = VALUE_INT32; return;
    case BUFFER_U16: {
        uint16_t n;
        std::memcpy(&n, p, 2);
        out->v32 = n;
        out->kind = VALUE_INT32;
        return;
    }
    case BUFFER_S16: {
        int16_t n;
        std::memcpy(&n, p, 2);
        out->v32 = n;
        out->kind = VALUE_INT32;
        return;
    }
    case BUFFER_U32: {
        uint32_t n;
        std::memcpy(&n, p, 4);
        // Values from 2^31 up do not fit a signed 32-bit result, so this type is returned as a
        // 64-bit integer whatever its size.
        out->v64 = n;
        out->kind = VALUE_INT64;
        return;
    }
    case BUFFER_S32: {
        int32_t n;
        std::memcpy(&n, p, 4);
        out->v32 = n;
        out->kind = VALUE_INT32;
        return;
    }
    case BUFFER_F16: {
        uint16_t n;
        std::memcpy(&n, p, 2);
        out->InitReal(IBuffer_RealFromHalf(n));
        return;
    }
    case BUFFER_F32: {
        float f;
        std::memcpy(&f, p, 4);
        out->InitReal(double(f));
        return;
    }
    case BUFFER_F64: {
        double d;
        std::memcpy(&d, p, 8);
        out->InitReal(d);
        return;
    }
    case BUFFER_U64: {
        int64_t n;
        std::memcpy(&n, p, 8);
        // The 64 bits are taken as signed, so a stored value with the top bit set reads back
        // negative.
        out->v64 = n;
        out->kind = VALUE_INT64;
        return;
    }
    default: out->InitReal(0.0); return;
    }
}

inline void SetReal(RValue* out, double d)
{
    // The references must go before the payload is overwritten; afterwards nothing would say what
    // the value held.
    RValue_ReleaseRefs(out);
    out->flags = 0;
    out->InitReal(d);
}

// The text from p up to its NUL or the end, as a new string value.
void TextValue(const uint8_t* p, int64_t room, RValue* out, int64_t* consumed)
{
    const void* nul = room > 0 ? std::memchr(p, 0, size_t(room)) : nullptr;
    // Without a NUL the text takes all the room. The count of consumed bytes includes a terminator
    // either way: with 5 bytes of room, "ab" and a NUL give length 2 and 3 consumed, while five
    // letters without a NUL give length 5 and 6 consumed.
    const int64_t length = nul ? static_cast<const uint8_t*>(nul) - p : std::max<int64_t>(room, 0);
    RValue_SetStringLength(out, reinterpret_cast<const char*>(p), uint32_t(length));
    *consumed = length + 1;
}

// Unlike %, the result is never negative: -3 modulo 10 gives 7. The modulus m must be above 0.
int64_t Modulo(int64_t a, int64_t m)
{
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

uint8_t* NewBlock(int64_t bytes) { return static_cast<uint8_t*>(MemAlloc(uint64_t(bytes), true)); }

// Moves the pointer up by at most alignment - 1 bytes, which is why blocks are allocated with
// alignment extra bytes. With alignment 16, 0x1003 becomes 0x1010. Works only for powers of two.
uint8_t* AlignUp(uint8_t* p, int32_t alignment)
{
    const uintptr_t a = uintptr_t(alignment);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

}  // namespace

// --- Construction.

IBuffer::IBuffer() = default;

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignmentRequest)
    : m_alignment(IBuffer_Alignment(alignmentRequest)), m_kind(kind)
{
    // An impossible size makes an empty buffer instead of failing. The block then still holds the
    // alignment bytes.
    if (size < 0 || size > IBuffer_MaxSize(m_alignment)) size = 0;
    m_allocSize = size + m_alignment;
    m_rawData = NewBlock(m_allocSize);
    m_data = AlignUp(m_rawData, m_alignment);
    m_size = size;
}

// Wraps an existing block without copying it. The data starts exactly at the block, not at an
// aligned address, and all of it counts as used from the start. With owns set, the destructor and
// Resize free the block.
IBuffer::IBuffer(void* block, int32_t size, int32_t kind, int32_t alignmentRequest, bool owns)
    : m_alignment(IBuffer_Alignment(alignmentRequest)), m_kind(kind), m_ownsData(owns)
{
    if (size < 0) size = 0;
    m_rawData = static_cast<uint8_t*>(block);
    m_data = m_rawData;
    // The sum is made in 64 bits and capped, because size alone may already be near INT32_MAX.
    m_allocSize = int32_t(std::min<int64_t>(int64_t(size) + m_alignment, INT32_MAX));
    m_size = size;
    m_usedSize = size;
}

IBuffer::~IBuffer()
{
    // m_rawData is the address that was allocated; m_data may lie a few bytes further on and must
    // not be freed.
    if (m_ownsData) MemoryManager::Free(m_rawData);
    m_rawData = m_data = nullptr;
    m_size = m_usedSize = 0;
}

// The used size only rises here, and never above the buffer's size. Resize is what can lower it.
void IBuffer::RaiseUsedSize(int64_t end)
{
    if (end > m_usedSize) m_usedSize = int32_t(std::min<int64_t>(end, m_size));
}

bool IBuffer::Resize(int64_t newSize)
{
    // Refused before anything is touched, so the buffer is unchanged when this returns false.
    if (newSize < 0 || newSize > IBuffer_MaxSize(m_alignment)) return false;
    // The new block must exist and hold the old bytes before the old one is freed. Pointers into
    // the old data, such as one from ReadString, do not survive this.
    uint8_t* block = NewBlock(newSize + m_alignment);
    uint8_t* data = AlignUp(block, m_alignment);
    if (m_data) std::memcpy(data, m_data, size_t(std::min<int64_t>(m_size, newSize)));
    // A block made by someone else stays theirs; the new one is ours.
    if (m_ownsData) MemoryManager::Free(m_rawData);
    m_ownsData = true;
    m_rawData = block;
    m_data = data;
    m_allocSize = int32_t(newSize + m_alignment);
    m_size = int32_t(newSize);
    // A position at or past the new end restarts at 0: position 8 in a buffer cut to 8 bytes
    // becomes 0. The wrap phase counts from the start as well, so it is cleared with it.
    if (m_position >= m_size) {
        m_position = 0;
        m_wrapPhase = 0;
    }
    // Bytes the position has already passed count as used, even if a seek skipped them; the new
    // size is the upper limit.
    m_usedSize = int32_t(std::min<int64_t>(std::max<int64_t>(m_usedSize, m_position), m_size));
    return true;
}

// Only shrinks. A negative size empties the buffer, and a size at or above the present one changes
// nothing.
void IBuffer::Truncate(int64_t size)
{
    if (size < 0) size = 0;
    if (size < m_size) Resize(size);
}

// Doubles the size until end fits, so a run of small writes does not copy the block each time.
// Size 10 with end 45 goes through 20 and 40 to 80; an empty buffer starts from 4.
bool IBuffer::GrowFor(int64_t end)
{
    if (end <= m_size) return true;
    if (end > IBuffer_MaxSize(m_alignment)) return false;
    int64_t wanted;
    if (m_size == 0) {
        wanted = 4;
    } else {
        wanted = int64_t(m_size) * 2;
    }
    while (wanted < end) wanted *= 2;
    // The cap cannot fall below end, because a larger end was refused above.
    wanted = std::min(wanted, IBuffer_MaxSize(m_alignment));
    return Resize(wanted);
}

// --- Positions.

void IBuffer::WrapPosition()
{
    if (m_position < m_size || m_size <= 0) return;
    // The phase remembers, modulo the alignment, how many bytes were passed in whole turns. With
    // size 10, alignment 4 and position 12, one turn is removed: the position becomes 2 and the
    // phase 2. Alignment thus goes on as if the buffer were one endless run of bytes.
    const int64_t turns = m_position / m_size;
    m_position -= turns * m_size;
    m_wrapPhase = int32_t(Modulo(m_wrapPhase + (turns % m_alignment) * (m_size % m_alignment), m_alignment));
}

void IBuffer::AlignPosition()
{
    if (m_alignment > 1) {
        const int64_t a = m_alignment;
        // Rounds up the endless position and takes the phase off again. With alignment 4, phase 2
        // and position 3, the sum 5 rounds to 8 and the new position is 6. With phase 0 this is
        // plain rounding up.
        m_position = ((m_position + m_wrapPhase + a - 1) & ~(a - 1)) - m_wrapPhase;
    }
    // Rounding can reach or pass the end. A wrap buffer comes round here; for the other kinds the
    // caller's check against m_size deals with it.
    if (m_kind == BUFFER_WRAP) WrapPosition();
}

// Base 0 counts from the start, 1 from the present position and 2 back from the end. Another base
// moves nothing and just returns the position.
int64_t IBuffer::Seek(int32_t base, int64_t offset)
{
    switch (base) {
    case 0:
        m_wrapPhase = 0;
        // The position may be set past the end. A grow buffer extends to it on the next write, and
        // the other kinds are checked at the next access.
        m_position = std::clamp<int64_t>(offset, 0, kPositionLimit);
        break;
    case 1:
        // Saturates instead of overflowing: such a position fails the next
        // access like any other past the end.
        m_position += std::clamp<int64_t>(offset, -kPositionLimit, kPositionLimit);
        m_position = std::min(m_position, kPositionLimit);
        if (m_kind == BUFFER_WRAP && m_size > 0) {
            if (m_position < 0) {
                // Rounds up to the number of whole turns that make the position non-negative. With
                // size 10, position -3 needs one turn and becomes 7. The phase goes back by the
                // same turns, which keeps later alignment in step.
                const int64_t turns = (-m_position + m_size - 1) / m_size;
                m_position += turns * m_size;
                m_wrapPhase = int32_t(
                    Modulo(m_wrapPhase - (turns % m_alignment) * (m_size % m_alignment), m_alignment));
            }
            WrapPosition();
        } else if (m_position < 0) {
            m_position = 0;
        }
        break;
    case 2:
        m_wrapPhase = 0;
        // The offset is a distance back from the end: with size 10, offset 3 gives 7. Negative
        // offsets count as 0 and ones beyond the size give the start.
        m_position = m_size - std::min<int64_t>(m_size, std::max<int64_t>(offset, 0));
        break;
    default: break;
    }
    return m_position;
}

// --- Typed access.

int IBuffer::WriteImage(const uint8_t* bytes, int64_t width)
{
    // Callers align the position beforehand; the bytes go exactly where it stands. The end is
    // worked out before growing, since Resize may change m_position.
    const int64_t end = m_position + width;
    if (end > m_size) {
        if (m_kind == BUFFER_GROW) {
            // Growing comes before the copy because it replaces m_data. If it fails, no byte has
            // been written.
            if (!GrowFor(end)) return BUFFER_NO_ROOM;
        } else if (m_kind != BUFFER_WRAP || m_size <= 0) {
            return BUFFER_NO_ROOM;
        }
    }
    // A write that exactly reaches the end also goes this way, so that the position returns to 0
    // and the phase takes in the finished turn. An image longer than the buffer keeps going round
    // and overwrites its own beginning.
    if (m_kind == BUFFER_WRAP && end >= m_size) {
        for (int64_t i = 0; i < width; ++i) {
            m_data[m_position++] = bytes[i];
            if (m_position >= m_size) {
                m_position = 0;
                m_wrapPhase = int32_t((m_wrapPhase + int64_t(m_size)) % m_alignment);
                // The last byte has just been written, so the whole buffer counts as used,
                // although the position is small again.
                m_usedSize = m_size;
            }
        }
    } else {
        std::memcpy(m_data + m_position, bytes, size_t(width));
        m_position = end;
    }
    RaiseUsedSize(m_position);
    return BUFFER_OK;
}

int IBuffer::Write(int32_t type, const RValue* value)
{
    AlignPosition();
    // Grow buffers pass because they can extend, and wrap buffers because they come round, unless
    // they are empty. This is tested before the type and value are looked at.
    if (m_position >= m_size && m_kind != BUFFER_GROW && (m_kind != BUFFER_WRAP || m_size <= 0))
        return BUFFER_NO_ROOM;
    // Single bytes skip the image and are stored directly. A wrap buffer may be left standing at
    // m_size; the AlignPosition of its next access brings it round.
    if (type == BUFFER_U8 || type == BUFFER_S8) {
        const uint8_t byte = uint8_t(ValueI32(value));
        if (m_position >= m_size && !GrowFor(m_position + 1)) return BUFFER_NO_ROOM;
        m_data[m_position++] = byte;
        if (m_position > m_usedSize) m_usedSize = int32_t(std::min<int64_t>(m_position, m_size));
        return BUFFER_OK;
    }
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        if (!value) return BUFFER_BAD_TYPE;
        const char* text = VXGS(Arg(value), 0);
        if (!text) return BUFFER_BAD_TYPE;
        // BUFFER_STRING stores the terminating NUL and BUFFER_TEXT does not, so "abc" takes 4
        // bytes or 3.
        const int64_t length = int64_t(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
        return WriteImage(reinterpret_cast<const uint8_t*>(text), length);
    }
    uint8_t bytes[8];
    if (!NumberImage(type, value, bytes)) return BUFFER_BAD_TYPE;
    return WriteImage(bytes, IBuffer_TypeSize(type));
}

int IBuffer::Read(int32_t type, RValue* out)
{
    // Gives the caller a defined real on each path: 0 stays for an unknown type, -3 marks a read
    // past the end, and a good read replaces it.
    SetReal(out, 0.0);
    AlignPosition();
    const bool wraps = m_kind == BUFFER_WRAP && m_size > 0;
    // The limit is the full size, not the used size, so bytes never written can be read too.
    if (m_position >= m_size && !wraps) {
        out->val = -3.0;
        return BUFFER_BAD_TYPE;
    }
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        int64_t consumed;
        // Text ends at the buffer's end even in a wrap buffer; it is not continued at the start.
        // Without a NUL the position lands one past the end.
        TextValue(m_data + m_position, m_size - m_position, out, &consumed);
        m_position += consumed;
        return BUFFER_OK;
    }
    const int64_t width = IBuffer_TypeSize(type);
    if (!width) return BUFFER_BAD_TYPE;
    const int64_t end = m_position + width;
    uint8_t gathered[8];
    const uint8_t* p;
    // For a wrap buffer, ending exactly at the end does not count as fitting. The loop below then
    // puts the position back to 0 and advances the phase, as WriteImage does.
    if (end < m_size || (end == m_size && !wraps)) {
        p = m_data + m_position;
        m_position = end;
    } else if (!wraps) {
        out->val = -3.0;
        return BUFFER_BAD_TYPE;
    } else {
        // The number lies across the end, so its bytes are collected into one piece before
        // decoding.
        for (int64_t i = 0; i < width; ++i) {
            gathered[i] = m_data[m_position++];
            if (m_position >= m_size) {
                m_position = 0;
                m_wrapPhase = int32_t((m_wrapPhase + int64_t(m_size)) % m_alignment);
            }
        }
        p = gathered;
    }
    NumberValue(type, p, out);
    return BUFFER_OK;
}

void IBuffer::Peek(int64_t offset, int32_t type, RValue* out)
{
    // Here, and for offsets out of range below, out keeps whatever it held; Read would overwrite
    // it. Peek also leaves the position alone and does not align the offset.
    if (offset < 0 || !m_data) return;
    const bool wraps = m_kind == BUFFER_WRAP && m_size > 0;
    if (wraps) offset %= m_size;
    else if (offset > m_size) return;
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        // An offset equal to the size is accepted and gives an empty string.
        if (offset > m_size) return;
        RValue_ReleaseRefs(out);
        out->flags = 0;
        // With its references released, the value is marked as holding nothing before it is made a
        // string.
        out->kind = VALUE_UNDEFINED;
        int64_t consumed;
        TextValue(m_data + offset, m_size - offset, out, &consumed);
        return;
    }
    const int64_t width = IBuffer_TypeSize(type);
    if (!width) {
        SetReal(out, 0.0);
        return;
    }
    uint8_t gathered[8];
    const uint8_t* p;
    if (offset + width <= m_size) {
        p = m_data + offset;
    } else if (!wraps) {
        return;
    } else {
        // With size 10, a 4-byte number at offset 8 is taken from bytes 8, 9, 0 and 1.
        for (int64_t i = 0; i < width; ++i) gathered[i] = m_data[(offset + i) % m_size];
        p = gathered;
    }
    // The old value is dropped only now, when the read can no longer fail.
    RValue_ReleaseRefs(out);
    out->flags = 0;
    NumberValue(type, p, out);
}

// Stores at exactly the given offset, without alignment, growth or a change of position. If the
// bytes do not fit, a wrap buffer continues at its start and the other kinds write nothing, not
// even the part that would fit.
void IBuffer::Poke(int64_t offset, int32_t type, const RValue* value)
{
    if (offset < 0 || type < BUFFER_U8 || type > BUFFER_TEXT || m_size <= 0) return;
    const bool wraps = m_kind == BUFFER_WRAP;
    if (wraps) offset %= m_size;
    else if (offset >= m_size) return;
    const uint8_t* bytes;
    uint8_t image[8];
    int64_t width;
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        const char* text = VXGS(Arg(value), 0);
        if (!text) return;
        bytes = reinterpret_cast<const uint8_t*>(text);
        width = int64_t(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
    } else {
        NumberImage(type, value, image);
        bytes = image;
        width = IBuffer_TypeSize(type);
    }
    if (offset + width <= m_size) {
        std::memcpy(m_data + offset, bytes, size_t(width));
        RaiseUsedSize(offset + width);
    } else if (wraps) {
        for (int64_t i = 0; i < width; ++i) m_data[(offset + i) % m_size] = bytes[i];
        // Bytes that run round the end have covered the last one, so the whole buffer becomes
        // used.
        m_usedSize = width >= m_size - offset ? m_size : m_usedSize;
    }
}

// Appends raw bytes at the position without aligning it. It writes everything or nothing, and only
// a grow buffer may pass its end; a wrap buffer is refused there.
int IBuffer::WriteBytes(int32_t type, const void* bytes, int64_t length)
{
    if (type != BUFFER_U8) return BUFFER_UNSUPPORTED;
    if (length <= 0) return BUFFER_OK;
    if (length > INT32_MAX) return BUFFER_NO_ROOM;
    const int64_t end = m_position + length;
    if (end > m_size) {
        if (m_kind != BUFFER_GROW) return BUFFER_NO_ROOM;
        // Takes the larger of twice the size and what is needed: size 10 at position 10 with 5
        // more bytes becomes 20.
        if (!Resize(std::max<int64_t>(int64_t(m_size) * 2, end))) return BUFFER_NO_ROOM;
    }
    std::memcpy(m_data + m_position, bytes, size_t(length));
    m_position = end;
    RaiseUsedSize(m_position);
    return BUFFER_OK;
}

void IBuffer::WriteString(const char* text)
{
    // A null text is written as an empty string, which is a single NUL byte.
    if (!text) text = "";
    AlignPosition();
    WriteImage(reinterpret_cast<const uint8_t*>(text), int64_t(std::strlen(text)) + 1);
}

// Returns a pointer into the buffer itself, not a copy, so it holds only until those bytes change
// or the block is replaced. Null means no complete string was found.
const char* IBuffer::ReadString()
{
    // AlignPosition can change both the position and the phase, so both are saved and put back on
    // failure. A failed call leaves the buffer as it was.
    const int64_t saved = m_position;
    const int32_t savedPhase = m_wrapPhase;
    AlignPosition();
    if (m_position >= m_usedSize) {
        m_position = saved;
        m_wrapPhase = savedPhase;
        return nullptr;
    }
    const uint8_t* start = m_data + m_position;
    // The search stops at the used size, unlike Read, which looks through the whole buffer. A NUL
    // beyond the used bytes does not end a string.
    const void* nul = std::memchr(start, 0, size_t(m_usedSize - m_position));
    if (!nul) {
        m_position = saved;
        m_wrapPhase = savedPhase;
        return nullptr;
    }
    m_position = static_cast<const uint8_t*>(nul) - m_data + 1;
    return reinterpret_cast<const char*>(start);
}

// --- Raw and block copies.

int64_t IBuffer::WriteRaw(const void* bytes, int64_t elementSize, int64_t count)
{
    int64_t n;
    // Negative factors count as 0, and a product too large for 64 bits writes nothing. The result
    // of the call is in bytes, not in elements.
    if (__builtin_mul_overflow(std::max<int64_t>(elementSize, 0), std::max<int64_t>(count, 0), &n)) return 0;
    n = std::min<int64_t>(n, INT32_MAX);  // more than any buffer holds
    if (n == 0) {
        // Even an empty write makes the bytes before the position count as used.
        RaiseUsedSize(m_position);
        return 0;
    }
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    if (m_kind == BUFFER_GROW) {
        // Grows to exactly what is needed, where GrowFor would double. If that fails, nothing is
        // written.
        if (m_position + n > m_size && !Resize(m_position + n)) return 0;
    } else if (m_kind == BUFFER_WRAP) {
        if (m_size <= 0) return 0;
        m_position = Modulo(m_position, m_size);
        int64_t left = n;
        while (left > 0) {
            // Each piece runs to the end of the buffer at most, then the position starts again at
            // 0. With size 4, position 2 and 10 bytes, the pieces are 2, 4 and 4, and later ones
            // overwrite earlier ones.
            const int64_t piece = std::min<int64_t>(left, m_size - m_position);
            std::memcpy(m_data + m_position, from, size_t(piece));
            from += piece;
            left -= piece;
            m_position += piece;
            RaiseUsedSize(m_position);
            if (m_position >= m_size) m_position = 0;
        }
        return n;
    }
    if (m_position < 0) m_position = 0;
    if (m_position >= m_size) return 0;
    // A buffer that cannot grow takes what fits: size 10, position 8 and 5 bytes writes 2 and
    // returns 2.
    const int64_t moved = std::min<int64_t>(n, m_size - m_position);
    std::memcpy(m_data + m_position, from, size_t(moved));
    m_position += moved;
    RaiseUsedSize(m_position);
    return moved;
}

// The counterpart of WriteRaw, with the same rules for the count. A wrap buffer delivers all bytes
// asked for, repeating its content if needed; the other kinds stop at the end of the buffer,
// whatever the used size is.
int64_t IBuffer::ReadRaw(void* bytes, int64_t elementSize, int64_t count)
{
    int64_t n;
    if (__builtin_mul_overflow(std::max<int64_t>(elementSize, 0), std::max<int64_t>(count, 0), &n)) return 0;
    n = std::min<int64_t>(n, INT32_MAX);  // more than any buffer holds
    if (n == 0 || m_size <= 0) return 0;
    uint8_t* to = static_cast<uint8_t*>(bytes);
    if (m_kind == BUFFER_WRAP) {
        m_position = Modulo(m_position, m_size);
        int64_t left = n;
        while (left > 0) {
            const int64_t piece = std::min<int64_t>(left, m_size - m_position);
            std::memcpy(to, m_data + m_position, size_t(piece));
            to += piece;
            left -= piece;
            m_position += piece;
            if (m_position >= m_size) m_position = 0;
        }
        return n;
    }
    if (m_position < 0) m_position = 0;
    if (m_position >= m_size) return 0;
    const int64_t moved = std::min<int64_t>(n, m_size - m_position);
    std::memcpy(to, m_data + m_position, size_t(moved));
    m_position += moved;
    return moved;
}

namespace {

// The source side of both copies: the offset brought into range and the
// count cut, or wrapping kept when the range passes the end (a wrapping
// source goes round as often as the count asks).
void ClampSource(int64_t sourceLength, int64_t* sourceOffset, int64_t* count, bool* sourceWraps)
{
    // A negative count means the whole source length.
    if (*count < 0) *count = sourceLength;
    // sourceLength must be at least 1, which both callers check. With length 10, offset -2 and
    // count 5, a wrapping source starts at 8 and still wraps, as 13 passes 10. Without wrapping,
    // offset 12 becomes 9 and the count is cut to 1.
    if (*sourceWraps) {
        *sourceOffset = Modulo(*sourceOffset, sourceLength);
        *sourceWraps = *sourceOffset + *count > sourceLength;
    } else {
        *sourceOffset = std::clamp<int64_t>(*sourceOffset, 0, sourceLength - 1);
        *count = std::min(*count, sourceLength - *sourceOffset);
    }
}

// A wrapping destination takes the bytes round its end: more than its
// length overwrite themselves, so only the last destLength bytes are
// copied, from where they would have started. Keeps wrapping on when it
// skips, so the returned offset is taken modulo the length.
void ClampWrappingDest(int64_t destLength, int64_t* destOffset, int64_t sourceLength, int64_t* sourceOffset,
                       int64_t* count, bool* destWraps, bool* sourceWraps)
{
    *destOffset = Modulo(*destOffset, destLength);
    if (*count > destLength) {
        // With a destination of 4 bytes, offset 1 and count 10, the first 6 bytes would be
        // overwritten anyway. The copy starts 6 further on in the source, at destination offset (1
        // + 6) % 4 = 3, and moves 4 bytes.
        const int64_t skip = *count - destLength;
        *destOffset = (*destOffset + skip) % destLength;
        *sourceOffset += skip;
        // Skipping may have carried the offset past the source's end, so it is brought back and
        // the need to wrap is judged again for the shorter count.
        if (*sourceWraps) {
            *sourceOffset %= sourceLength;
            *sourceWraps = *sourceOffset + destLength > sourceLength;
        }
        *count = destLength;
        *destWraps = true;
    } else {
        *destWraps = *destOffset + *count > destLength;
    }
}

// Copies count bytes in pieces bounded by the room before each end; calls
// piece(destination offset after the piece) after each.
template <class AfterPiece>
int64_t CopyPieces(uint8_t* dest, int64_t destLength, int64_t destOffset, const uint8_t* source,
                   int64_t sourceLength, int64_t sourceOffset, int64_t count, AfterPiece afterPiece)
{
    // A side that does not wrap is given INT64_MAX as its length, so neither its room nor the
    // modulo has an effect. Both offsets must start below their lengths; each piece then has at
    // least one byte and the loop ends.
    while (count > 0) {
        const int64_t piece = std::min({count, destLength - destOffset, sourceLength - sourceOffset});
        std::memcpy(dest + destOffset, source + sourceOffset, size_t(piece));
        count -= piece;
        destOffset += piece;
        // Called before the modulo, so a piece that ends at the buffer's end reports the full
        // length and not 0.
        afterPiece(destOffset);
        destOffset %= destLength;
        sourceOffset = (sourceOffset + piece) % sourceLength;
    }
    return destOffset;
}

}  // namespace

// Copies plain memory into a buffer without using or setting its position for the copy. Returns
// the offset just after the last byte written, or -1 when nothing can be copied. When the pieces
// go round, that offset is taken modulo the size.
int64_t IBuffer_CopyMemoryIn(IBuffer* d, const uint8_t* source, int64_t sourceLength, int64_t sourceOffset,
                             int64_t count, int64_t destOffset, bool mayGrow, bool destWraps, bool sourceWraps)
{
    if (!d || !source || sourceLength < 1) return -1;
    ClampSource(sourceLength, &sourceOffset, &count, &sourceWraps);
    if (mayGrow && d->m_kind == BUFFER_GROW) {
        destOffset = std::max<int64_t>(destOffset, 0);
        if (destOffset > IBuffer_MaxSize(d->m_alignment)) return -1;
        destWraps = false;
        // Resizing can free the old block, so source must not point into d's own data. It has to
        // happen before m_data is used below.
        if (destOffset + count > d->m_size && !d->Resize(destOffset + count)) return -1;
    } else {
        if (d->m_size <= 0) return -1;
        if (destWraps) {
            ClampWrappingDest(d->m_size, &destOffset, sourceLength, &sourceOffset, &count, &destWraps, &sourceWraps);
        } else {
            destOffset = std::max<int64_t>(destOffset, 0);
            if (destOffset >= d->m_size) return -1;
            count = std::min<int64_t>(count, d->m_size - destOffset);
        }
    }
    if (count <= 0) return destOffset;
    // With no end to cross on either side, one memcpy does it. Here the returned offset may equal
    // the size.
    if (!destWraps && !sourceWraps) {
        std::memcpy(d->m_data + destOffset, source + sourceOffset, size_t(count));
        d->RaiseUsedSize(destOffset + count);
        return destOffset + count;
    }
    return CopyPieces(d->m_data, destWraps ? d->m_size : INT64_MAX, destOffset, source,
                      sourceWraps ? sourceLength : INT64_MAX, sourceOffset, count,
                      [d](int64_t end) { d->RaiseUsedSize(end); });
}

// The same rules between two plain blocks, with no growing and no used size to keep. A destination
// offset at or past the end gives -1 unless the destination wraps.
int64_t IBuffer_CopyMemory(uint8_t* dest, int64_t destLength, const uint8_t* source, int64_t sourceLength,
                           int64_t sourceOffset, int64_t count, int64_t destOffset, bool destWraps, bool sourceWraps)
{
    if (!dest || !source || destLength <= 0 || sourceLength <= 0) return -1;
    ClampSource(sourceLength, &sourceOffset, &count, &sourceWraps);
    if (destWraps) {
        ClampWrappingDest(destLength, &destOffset, sourceLength, &sourceOffset, &count, &destWraps, &sourceWraps);
    } else {
        destOffset = std::max<int64_t>(destOffset, 0);
        if (destOffset >= destLength) return -1;
        count = std::min(count, destLength - destOffset);
    }
    if (count <= 0) return destOffset;
    if (!destWraps && !sourceWraps) {
        std::memcpy(dest + destOffset, source + sourceOffset, size_t(count));
        return destOffset + count;
    }
    return CopyPieces(dest, destWraps ? destLength : INT64_MAX, destOffset, source,
                      sourceWraps ? sourceLength : INT64_MAX, sourceOffset, count, [](int64_t) {});
}

void IBuffer::Copy(int64_t sourceOffset, int64_t size, IBuffer* destination, int64_t destOffset)
{
    if (!destination || destination == this) return;
    // Nothing when the offset is at or past the used bytes or the size is 0;
    // otherwise `size` bytes (all for a size below 0) are taken from the
    // buffer's whole size, as far as it reaches, not only from its used
    // bytes.
    const int64_t used = m_usedSize;
    // With 10 used bytes, size 5 at offset 12 gives min(5, 0) and returns. Size 20 at offset 4
    // gives 6 and goes on, still asking for 20 bytes. A negative size makes the minimum negative,
    // so it goes on as well.
    if (std::min(size, used - std::min(sourceOffset, used)) == 0) return;
    const bool mayGrow = destination->m_kind == BUFFER_GROW || destination->m_size == 0;
    IBuffer_CopyMemoryIn(destination, m_data, m_size, sourceOffset, size, destOffset, mayGrow,
                         destination->m_kind == BUFFER_WRAP, m_kind == BUFFER_WRAP);
}

// Repeats one value over a range, starting each copy at an aligned offset and writing zeros in the
// gaps between. With alignment 4, a 2-byte value over 8 bytes from offset 0 fills 0-1 and 4-5 and
// zeroes 2-3 and 6-7. The position is not moved.
void IBuffer::Fill(int64_t offset, int64_t size, int32_t type, const RValue* value)
{
    if (m_size <= 0 || type < BUFFER_U8 || type > BUFFER_TEXT) return;
    uint8_t image[8];
    const uint8_t* bytes = image;
    int64_t width;
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        const char* text = VXGS(Arg(value), 0);
        bytes = reinterpret_cast<const uint8_t*>(text);
        width = int64_t(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
    } else {
        NumberImage(type, value, image, true);
        width = IBuffer_TypeSize(type);
    }
    // A negative size means the whole buffer; the range is then cut so that it covers no byte
    // twice and, unless the buffer wraps, stays before the end.
    if (size < 0) size = m_size;
    const bool wraps = m_kind == BUFFER_WRAP;
    if (wraps) {
        offset = Modulo(offset, m_size);
        size = std::min<int64_t>(size, m_size);
    } else {
        if (offset < 0 || offset >= m_size) return;
        size = std::min<int64_t>(size, m_size - offset);
    }
    // Bytes are addressed as range positions 0..size-1 from the offset; a
    // wrap buffer takes them modulo its size.
    const int64_t a = m_alignment;
    // Splits a run where it meets the end of the buffer. Outside wrap buffers the range already
    // fits, so it is one piece.
    auto put = [&](int64_t at, const uint8_t* from, int64_t n, bool zero) {
        for (int64_t done = 0; done < n;) {
            const int64_t pos = wraps ? (offset + at + done) % m_size : offset + at + done;
            const int64_t piece = std::min(n - done, int64_t(m_size) - pos);
            if (zero) std::memset(m_data + pos, 0, size_t(piece));
            else std::memcpy(m_data + pos, from + done, size_t(piece));
            done += piece;
        }
    };
    int64_t at = 0;
    while (at < size) {
        const int64_t absolute = offset + at;
        // Alignment is judged on the offset before it is taken modulo the size, so the spacing
        // stays even across the end of a wrap buffer.
        const int64_t misaligned = absolute % a;
        if (misaligned) {
            // The gap is cut at the end of the range, so the zeros do not run past it.
            const int64_t gap = std::min(a - misaligned, size - at);
            put(at, nullptr, gap, true);
            at += gap;
            continue;
        }
        // A copy that does not fit in what is left ends the fill, and so
        // does a close request.
        if (width <= 0 || at + width > size || Timing_StopRequested()) break;
        // The width is above 0 here; an empty text was stopped by the test above, since it would
        // never advance the loop.
        put(at, bytes, width, false);
        at += width;
    }
    // A range that went past the end has covered the last byte, so the whole buffer is used.
    // Otherwise the used size rises only to where the fill stopped.
    if (wraps && offset + at > m_size) RaiseUsedSize(m_size);
    else RaiseUsedSize(offset + at);
}

// --- The fast kind.

int Buffer_Fast::Write(int32_t type, const RValue* value)
{
    // The fast kind handles unsigned bytes only and skips alignment, growth and wrapping, so one
    // bounds check is enough.
    if (type != BUFFER_U8) return BUFFER_UNSUPPORTED;
    if (m_position >= m_size) return BUFFER_NO_ROOM;
    m_data[m_position] = uint8_t(ValueI32(value));
    // The position is at or past the used size here, so this write extends it to just after the
    // new byte.
    if (m_position >= m_usedSize) m_usedSize = int32_t(m_position + 1);
    ++m_position;
    return BUFFER_OK;
}

// Differs from IBuffer::Read in its results: the byte comes back as a real and not an integer, and
// a read at the end leaves 0 with BUFFER_NO_ROOM instead of -3.
int Buffer_Fast::Read(int32_t type, RValue* out)
{
    SetReal(out, 0.0);
    if (type != BUFFER_U8) return BUFFER_UNSUPPORTED;
    if (m_position >= m_size) return BUFFER_NO_ROOM;
    out->val = double(m_data[m_position++]);
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int64_t offset, int32_t type, RValue* out)
{
    // Out is always overwritten: a wrong type or an offset out of range gives 0, where
    // IBuffer::Peek may leave the old value.
    SetReal(out, 0.0);
    if (type == BUFFER_U8 && offset >= 0 && offset < m_size) out->val = double(m_data[offset]);
}

void Buffer_Fast::Poke(int64_t offset, int32_t type, const RValue* value)
{
    // Anything but an unsigned byte inside the buffer is ignored without a result to tell the
    // caller.
    if (type != BUFFER_U8 || offset < 0 || offset >= m_size) return;
    m_data[offset] = uint8_t(ValueI32(value));
    if (offset + 1 > m_usedSize) m_usedSize = int32_t(offset + 1);
}
