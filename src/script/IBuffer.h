// IBuffer: a byte buffer read and written as a stream of typed little-endian
// values, in one of five kinds (fixed, grow, wrap, fast, vertex). Scripts
// reach buffers through the buffer table (ds/Buffer_Table.h); the engine
// also keeps its own grow buffers of alignment 1 for snapshots, instance
// records and the profiler.
//
// Sizes are int32 byte counts, and size + alignment must fit an int32 (the
// block holds both). Positions and every offset, end and sum are computed
// in 64 bits: a position far past the end (a seek can put it anywhere) makes
// the next access fail, never wrap around to a small number.
//
// Invariants: 0 <= used size <= size; 0 <= wrap phase < alignment; the
// bytes of a new block and bytes added by growth read as zeros; `data` lies
// in the block and is aligned, except around memory made by someone else.
// The block is freed only when the buffer owns it.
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
    BUFFER_TEXT = 13,
};

enum BufferKind : int {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,
    BUFFER_VBUFFER = 4,
};

// Results of Write, WriteBytes and Read.
enum BufferResult : int {
    BUFFER_OK = 0,
    BUFFER_BAD_TYPE = -1,    // unknown type or missing text; also a failed Read
    BUFFER_NO_ROOM = -2,     // full at the position and may neither grow nor wrap
    BUFFER_UNSUPPORTED = -4, // a type this buffer does not take
};

// The largest size a buffer of this alignment may have (size + alignment
// fits an int32).
int64_t IBuffer_MaxSize(int32_t alignment);
// The alignment a request gives: (request & 0x1FF) rounded up to a power of
// two, so 0 and 1 give 1 and 512 gives 1 too.
int32_t IBuffer_Alignment(int32_t request);
// Width of a type in bytes: 0 for texts and unknown types.
int32_t IBuffer_TypeSize(int32_t type);
// IEEE 754 binary16 conversions of type 7 (ties away from zero).
uint16_t IBuffer_HalfFromReal(double d);
double IBuffer_RealFromHalf(uint16_t h);

class IBuffer {
public:
    // An empty grow buffer of alignment 1 with no block.
    IBuffer();
    // A new zeroed block of size bytes. size must lie in 0..IBuffer_MaxSize.
    IBuffer(int32_t size, int32_t kind, int32_t alignmentRequest);
    // Around an existing block, as it is (not re-aligned); freed by the
    // destructor only when owns. The used size starts at size.
    IBuffer(void* block, int32_t size, int32_t kind, int32_t alignmentRequest, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Typed access (result codes above). A Read past the end returns -1 and
    // sets the out value to the real -3.
    virtual int Write(int32_t type, const RValue* value);
    virtual int Read(int32_t type, RValue* out);
    // At an offset, without moving the position and without alignment; out
    // of range they do nothing.
    virtual void Peek(int64_t offset, int32_t type, RValue* out);
    virtual void Poke(int64_t offset, int32_t type, const RValue* value);
    // Block write of type 1 at the position, no alignment; a grow buffer
    // grows to max(2 * size, end).
    int WriteBytes(int32_t type, const void* bytes, int64_t length);
    // base 0 start, 1 relative, 2 end; returns the new position.
    int64_t Seek(int32_t base, int64_t offset);
    // False (and nothing changes) for a negative size or one over the limit.
    bool Resize(int64_t newSize);
    // Copies from this buffer's used bytes into destination (see
    // IBuffer_CopyMemoryIn); destination must not be this buffer.
    void Copy(int64_t sourceOffset, int64_t size, IBuffer* destination, int64_t destOffset);
    void Fill(int64_t offset, int64_t size, int32_t type, const RValue* value);

    // Engine helpers: a NUL-terminated text (type 11) at the aligned
    // position; null writes an empty text.
    void WriteString(const char* text);
    // The text at the aligned position, valid until the buffer next changes;
    // null (position unchanged) when no NUL lies before the used end.
    const char* ReadString();
    // Raw bytes at the position, no alignment; they return the bytes moved.
    int64_t WriteRaw(const void* bytes, int64_t elementSize, int64_t count);
    int64_t ReadRaw(void* bytes, int64_t elementSize, int64_t count);
    // Cuts the buffer to size bytes (loaders and tests of cut data).
    void Truncate(int64_t size);

    uint8_t* Data() const { return m_data; }
    int32_t Size() const { return m_size; }
    int32_t UsedSize() const { return m_usedSize; }
    int64_t Position() const { return m_position; }
    int32_t Alignment() const { return m_alignment; }
    int32_t Kind() const { return m_kind; }
    int32_t WrapPhase() const { return m_wrapPhase; }
    bool OwnsData() const { return m_ownsData; }
    // The used bytes after the position.
    int64_t BytesLeft() const { return m_position < m_usedSize ? m_usedSize - m_position : 0; }
    // used = min(max(used, end), size).
    void RaiseUsedSize(int64_t end);

    // Pending asynchronous jobs that will write into the buffer; changed on
    // the thread that runs the job step.
    int32_t refCount = 0;

protected:
    // Position moved to the next aligned offset (measured with the wrap
    // phase); a wrap buffer brings it back into range.
    void AlignPosition();
    void WrapPosition();
    // Grows a grow buffer so that end fits, doubling; false when it cannot.
    bool GrowFor(int64_t end);
    // The shared tail of Write once the value is in bytes.
    int WriteImage(const uint8_t* bytes, int64_t width);

    uint8_t* m_rawData = nullptr;
    uint8_t* m_data = nullptr;
    int32_t m_allocSize = 0;
    int32_t m_size = 0;
    int32_t m_alignment = 1;
    int32_t m_kind = BUFFER_GROW;
    int64_t m_position = 0;
    int32_t m_usedSize = 0;
    int32_t m_wrapPhase = 0;
    bool m_ownsData = true;

    friend int64_t IBuffer_CopyMemoryIn(IBuffer*, const uint8_t*, int64_t, int64_t, int64_t, int64_t, bool, bool,
                                        bool);
};

// Kinds 0, 1, 2 and 4.
class Buffer_Standard final : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// Kind 3: only single bytes, no alignment, no growth; reads give reals.
class Buffer_Fast final : public IBuffer {
public:
    using IBuffer::IBuffer;
    int Write(int32_t type, const RValue* value) override;
    int Read(int32_t type, RValue* out) override;
    void Peek(int64_t offset, int32_t type, RValue* out) override;
    void Poke(int64_t offset, int32_t type, const RValue* value) override;
};

// The common copy into a buffer (Copy, Base64Decode, loads, vertex copies).
// A count below 0 means the source length. mayGrow lets a grow destination
// grow to exactly destOffset + count. Returns the destination offset after
// the last byte, or -1. The destination's position does not move; its used
// size covers what was written.
int64_t IBuffer_CopyMemoryIn(IBuffer* destination, const uint8_t* source, int64_t sourceLength,
                             int64_t sourceOffset, int64_t count, int64_t destOffset, bool mayGrow, bool destWraps,
                             bool sourceWraps);
// The same between two plain blocks: no growth, no used size. Returns
// destOffset + count for a copy in one piece, the final destination offset
// for a piecewise one, or -1.
int64_t IBuffer_CopyMemory(uint8_t* destination, int64_t destLength, const uint8_t* source, int64_t sourceLength,
                           int64_t sourceOffset, int64_t count, int64_t destOffset, bool destWraps, bool sourceWraps);
