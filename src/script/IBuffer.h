// IBuffer: a byte buffer with a read/write position, and the typed
// little-endian reads and writes that values, saves and snapshots use.
//
// This is the growable form: writes past the end extend the data. Reads
// never go past the end: a read that does not fit fails, leaves the out
// value as the number 0 and does not move the position.
#pragma once
#include <cstddef>
#include <cstdint>

struct RValue;

// Buffer data types (the type codes of the buffer builtins).
enum BufferType : int {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,
    BUFFER_U64 = 12,
};

class IBuffer {
public:
    explicit IBuffer(int alignment = 1);
    ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Writes one value of a number type (5, 6, 8, 9, 12) at the position
    // after aligning it: the number is taken from a real or int64 value
    // (U64 writes the int64 bits exactly). False for another type.
    bool Write(int type, const RValue* value);
    // Reads one value of a number type: a real, except U64, which gives an
    // int64 value holding the bits. False when the data ends first.
    bool Read(int type, RValue* out);
    // A NUL-terminated text (type 11); null writes an empty text.
    void WriteString(const char* text);
    // The text at the position, valid until the buffer next changes; null
    // when no NUL lies before the end.
    const char* ReadString();
    // base 0: from the start, 1: from the position, 2: from the end. The
    // position is clamped to 0 .. size.
    void Seek(int base, int64_t offset);

    int64_t Position() const { return m_position; }
    int64_t Size() const { return m_size; }
    int64_t BytesLeft() const { return m_size - m_position; }
    const uint8_t* Data() const { return m_data; }
    // Cuts the data to size bytes (a truncated save in tests and loaders).
    void Truncate(int64_t size);

private:
    void Align();
    bool Reserve(int64_t end);

    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_capacity = 0;
    int64_t m_position = 0;
    int m_alignment;
};
