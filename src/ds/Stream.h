// CStream: a small growable byte stream with one position for writing and
// reading. It carries the byte form of the data-structure texts (rendered
// as upper-case hexadecimal) and inflates zlib data for the image loader.
// Little-endian throughout; a string is an int32 byte count and the bytes.
//
// Reads never pass the end: a value that runs past it takes zeros for the
// missing bytes, and a string or a byte run is cut to the bytes present, so
// no length read from the stream decides an allocation by itself.
#pragma once
#include <cstdint>

class CStream {
public:
    // A zero-filled block of `capacity` bytes, position 0.
    explicit CStream(int64_t capacity = 0);
    // Borrows `size` bytes it will not free.
    CStream(const void* bytes, int64_t size);
    ~CStream() { Free(); }
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    void Free();

    void WriteInteger(int32_t v) { WriteBytes(&v, 4); }
    void WriteInt64(int64_t v) { WriteBytes(&v, 8); }
    void WriteReal(double v) { WriteBytes(&v, 8); }
    // int32 length (0 for no text), then the bytes.
    void WriteString(const char* text);
    void WriteString(const char* text, int32_t length);
    int64_t WriteBytes(const void* bytes, int64_t count);

    int32_t ReadInteger();
    int64_t ReadInt64();
    double ReadReal();
    // The int32 length, then a new tracked NUL-terminated copy of the bytes
    // present (at most that length); null for a length of 0 or less.
    // *length (may be null) receives the bytes copied.
    char* ReadString(int32_t* length = nullptr);
    int64_t ReadBytes(void* destination, int64_t count);
    // base 0: from the start, 1: from the position, 2: from the end.
    int64_t Seek(int64_t offset, int base);

    // Bytes 0 .. position - 1 as upper-case hex, a new tracked text; null
    // when nothing was written.
    char* ConvertToHex() const;
    // The contents become the bytes of the text's leading run of hex digit
    // pairs (either case); position 0. An empty text changes nothing.
    void ConvertFromHex(const char* text);

    // Inflates a zlib stream (with header) from the position into out;
    // 0, or a zlib error code. The output is capped at kInflateLimit bytes
    // (Z_MEM_ERROR beyond).
    int Inflate(CStream* out);
    static constexpr int64_t kInflateLimit = int64_t(256) << 20;

    int64_t Capacity() const { return m_capacity; }
    int64_t Position() const { return m_position; }
    int64_t Remaining() const { return m_position < m_capacity ? m_capacity - m_position : 0; }
    const uint8_t* Data() const { return m_data; }

private:
    bool Reserve(int64_t count);

    bool m_notOwned = false;
    int64_t m_capacity = 0;
    int64_t m_position = 0;
    uint8_t* m_data = nullptr;
};

// Reads an int32 n at the source's position; inflates the next n bytes (cut
// to the bytes present), or the whole block when n is 0, into a new stream
// at position 0. Null on a zlib failure or a negative n.
CStream* ZDecompressStream(CStream* source);
