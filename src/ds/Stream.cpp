// CStream (Stream.h).
#include "ds/Stream.h"

#include <zlib.h>

#include <cstring>

#include "host/Console.h"
#include "host/Memory_Manager.h"

namespace {

// Moves bytes between memory, hex text and zlib data through one block, with a single position
// shared by reads and writes. Writes go through WriteBytes, which has Reserve grow an owned block
// first; reads go through ReadBytes, which stops at the capacity. Because the position is shared,
// a stream that was just written must be rewound with Seek before it is read. ConvertToHex takes
// what lies before the position, so it belongs right after the writes.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

CStream::CStream(int64_t capacity)
{
    if (capacity > 0) {
        m_data = static_cast<uint8_t*>(MemAlloc(uint64_t(capacity), true));
        if (m_data) m_capacity = capacity;
    }
}

CStream::CStream(const void* bytes, int64_t size)
    : m_notOwned(true), m_capacity(bytes && size > 0 ? size : 0),
      m_data(static_cast<uint8_t*>(const_cast<void*>(bytes)))
{
}

void CStream::Free()
{
    // A borrowed block is only forgotten. The position and m_notOwned stay as they were, so a
    // caller that refills the stream resets them itself.
    if (!m_notOwned && m_data) MemoryManager::Free(m_data);
    m_data = nullptr;
    m_capacity = 0;
}

bool CStream::Reserve(int64_t count)
{
    if (m_capacity - m_position >= count) return true;
    // A borrowed block cannot be reallocated, so a write that does not fit is refused whole.
    if (m_notOwned) return false;
    int64_t grown = 2 * m_capacity;
    // Doubling is not enough for an empty stream or a large write: capacity 0 and count 4 give 4,
    // while capacity 16 at position 16 with count 4 gives 32.
    if (grown < m_position + count) grown = m_position + count;
    auto* block = static_cast<uint8_t*>(MemRealloc(m_data, uint64_t(grown)));
    if (!block) return false;
    // Seek may have left a gap between the old end and the position; zeroing the new part makes
    // that gap read as zeros.
    std::memset(block + m_capacity, 0, size_t(grown - m_capacity));
    m_data = block;
    m_capacity = grown;
    return true;
}

int64_t CStream::WriteBytes(const void* bytes, int64_t count)
{
    if (count <= 0 || !bytes || !Reserve(count)) return 0;
    std::memcpy(m_data + m_position, bytes, size_t(count));
    m_position += count;
    return count;
}

void CStream::WriteString(const char* text) { WriteString(text, text ? int32_t(std::strlen(text)) : 0); }

void CStream::WriteString(const char* text, int32_t length)
{
    // The count written must match the bytes that follow, so a null text becomes a plain count of
    // 0 whatever length was passed.
    if (!text || length < 0) length = 0;
    WriteInteger(length);
    WriteBytes(text, length);
}

int64_t CStream::ReadBytes(void* destination, int64_t count)
{
    // Bytes past the end are left untouched in the destination, so the number readers start from
    // 0. With only 01 02 left, ReadInteger gives 0x0201, which is 513.
    const int64_t n = count < Remaining() ? count : Remaining();
    if (n <= 0) return 0;
    std::memcpy(destination, m_data + m_position, size_t(n));
    m_position += n;
    return n;
}

int32_t CStream::ReadInteger()
{
    int32_t v = 0;
    ReadBytes(&v, 4);
    return v;
}

int64_t CStream::ReadInt64()
{
    int64_t v = 0;
    ReadBytes(&v, 8);
    return v;
}

double CStream::ReadReal()
{
    double v = 0;
    ReadBytes(&v, 8);
    return v;
}

char* CStream::ReadString(int32_t* length)
{
    if (length) *length = 0;
    const int32_t declared = ReadInteger();
    if (declared <= 0) return nullptr;
    const int64_t n = declared < Remaining() ? declared : Remaining();
    // The extra byte comes zeroed from the allocation and serves as the terminator.
    char* text = static_cast<char*>(MemAlloc(uint64_t(n) + 1, true));
    if (!text) return nullptr;
    ReadBytes(text, n);
    if (length) *length = int32_t(n);
    return text;
}

int64_t CStream::Seek(int64_t offset, int base)
{
    switch (base) {
    case 0: m_position = offset; break;
    case 1: m_position += offset; break;
    case 2: m_position = m_capacity + offset; break;
    default: break;
    }
    // Only the lower end is clamped. A position beyond the capacity is allowed: Remaining then
    // gives 0, and the next write to an owned block grows it to reach there.
    if (m_position < 0) m_position = 0;
    return m_position;
}

char* CStream::ConvertToHex() const
{
    const int64_t n = m_position < m_capacity ? m_position : m_capacity;
    if (n <= 0) return nullptr;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char* text = static_cast<char*>(MemAlloc(uint64_t(n) * 2 + 1, false));
    if (!text) return nullptr;
    for (int64_t i = 0; i < n; ++i) {
        text[2 * i] = kDigits[m_data[i] >> 4];
        text[2 * i + 1] = kDigits[m_data[i] & 15];
    }
    text[2 * n] = 0;
    return text;
}

void CStream::ConvertFromHex(const char* text)
{
    if (!text || !*text) return;
    // The second digit is looked at only when the first is valid, so the scan never passes the
    // terminator. An odd last digit is dropped: "0A1" gives the single byte 0x0A.
    int64_t pairs = 0;
    while (HexDigit(text[2 * pairs]) >= 0 && HexDigit(text[2 * pairs + 1]) >= 0) ++pairs;
    Free();
    // The block allocated below belongs to the stream even if it borrowed one before; otherwise
    // Free would not release it and Reserve could not grow it.
    m_notOwned = false;
    m_position = 0;
    if (pairs == 0) return;
    m_data = static_cast<uint8_t*>(MemAlloc(uint64_t(pairs), false));
    if (!m_data) return;
    m_capacity = pairs;
    for (int64_t i = 0; i < pairs; ++i) {
        m_data[i] = uint8_t(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    }
}

int CStream::Inflate(CStream* out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return Z_MEM_ERROR;
    constexpr int64_t kChunk = 16384;
    unsigned char window[kChunk];
    int result = Z_OK;
    int64_t produced = 0;
    while (result == Z_OK) {
        if (z.avail_in == 0) {
            const int64_t n = Remaining() < kChunk ? Remaining() : kChunk;
            if (n == 0) {
                result = Z_DATA_ERROR;  // the input ran out before the end
                break;
            }
            z.next_in = m_data + m_position;
            z.avail_in = uInt(n);
            // Input is taken in whole chunks, so after the end of the zlib data the position may
            // already be past bytes that inflate did not use.
            m_position += n;
        }
        // A full window may mean more output is pending, so inflate runs again before new input is
        // fetched. If nothing was pending it reports Z_BUF_ERROR, which is turned back into Z_OK
        // below.
        do {
            z.next_out = window;
            z.avail_out = uInt(kChunk);
            result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_NEED_DICT) result = Z_DATA_ERROR;
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) break;
            const int64_t got = kChunk - int64_t(z.avail_out);
            produced += got;
            // Checked before the window is written, so the output never grows past the limit
            // however well the input compresses.
            if (produced > kInflateLimit) {
                result = Z_MEM_ERROR;
                break;
            }
            if (got > 0 && out->WriteBytes(window, got) != got) {
                result = Z_ERRNO;
                break;
            }
        } while (z.avail_out == 0 && result == Z_OK);
        if (result == Z_BUF_ERROR) result = Z_OK;  // needs more input
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? 0 : (result == Z_ERRNO ? -1 : result);
}

CStream* ZDecompressStream(CStream* source)
{
    const int32_t n = source->ReadInteger();
    DebugConsole.Output("ZDecompressStream %d\n", n);
    if (n < 0) return nullptr;
    CStream* out = new CStream();
    int result;
    if (n != 0) {
        const int64_t size = n < source->Remaining() ? n : source->Remaining();
        // A borrowed view confines Inflate to these bytes and keeps its chunked reading from
        // moving the source's position; the source then steps over exactly size bytes, whether
        // inflating works or not.
        CStream compressed(source->Data() + source->Position(), size);
        source->Seek(size, 1);
        result = compressed.Inflate(out);
    } else {
        source->Seek(0, 0);
        CStream whole(source->Capacity());
        whole.WriteBytes(source->Data(), source->Capacity());
        whole.Seek(0, 0);
        source->Seek(0, 2);
        result = whole.Inflate(out);
    }
    if (result != 0) {
        delete out;
        return nullptr;
    }
    DebugConsole.Output("Done ZDecompressStream\n");
    // Rewinds for the caller, who owns the stream. Its capacity can exceed the inflated size,
    // since Reserve doubles: 16384 bytes and then 100 more leave a block of 32768 with a zero
    // tail.
    out->Seek(0, 0);
    return out;
}
