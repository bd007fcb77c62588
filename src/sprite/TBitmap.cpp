// TBitmap and BitmapLoader (TBitmap.h).
#include "sprite/TBitmap.h"

#include <cstring>

#include "host/Memory_Manager.h"

namespace {

// Values are stored byte by byte, low byte first, so the block has the same layout on every host
// and p needs no alignment.
void PutU16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void PutU32(uint8_t* p, uint32_t v) { PutU16(p, v & 0xFFFF), PutU16(p + 2, v >> 16); }
uint32_t U16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

// The block must hold at least kBitmapHeaderSize bytes. Clearing it first leaves the header fields
// not written here, such as the compression, at zero. The stored data offset equals the header
// size, so the rows follow at once.
void WriteHeader(uint8_t* block, int32_t width, int32_t height, uint32_t bits)
{
    std::memset(block, 0, kBitmapHeaderSize);
    PutU32(block + 8, kBitmapHeaderSize);
    PutU32(block + 12, 40);
    PutU32(block + 16, uint32_t(width));
    PutU32(block + 20, uint32_t(height));
    PutU16(block + 24, 1);
    PutU16(block + 26, bits);
}

// Rows are packed with no padding to a word boundary: a 24-bit row of 5 pixels takes 15 bytes, not
// 16.
int32_t StrideFor(int32_t format, int32_t width)
{
    switch (format) {
    case kBitmap1: return width / 8;
    case kBitmap4: return width / 2;
    case kBitmap8: return width;
    case kBitmap15:
    case kBitmap16: return 2 * width;
    case kBitmap24: return 3 * width;
    default: return 4 * width;
    }
}

// Entry 0 only fills the table, as formats start at 1. A format out of range counts as 32 bits,
// matching the 4 bytes per pixel that StrideFor falls back to.
uint32_t BitsFor(int32_t format)
{
    static const uint32_t kBits[] = {32, 1, 4, 8, 15, 16, 24, 32};
    return format >= 1 && format <= 7 ? kBits[format] : 32;
}

int32_t FormatFor(uint32_t bits)
{
    switch (bits) {
    case 1: return kBitmap1;
    case 4: return kBitmap4;
    case 8: return kBitmap8;
    case 15: return kBitmap15;
    case 16: return kBitmap16;
    case 24: return kBitmap24;
    default: return kBitmap32;
    }
}

}  // namespace

TBitmap::~TBitmap() { FreeData(); }

// Every setter ends here so that the stride follows the size and format. An existing block is not
// resized, so set all three before the first Lock.
void TBitmap::Changed()
{
    m_stride = StrideFor(m_format, m_width);
    ++m_changes;
}

void TBitmap::SetWidth(int32_t width)
{
    m_width = width;
    Changed();
}

void TBitmap::SetHeight(int32_t height)
{
    m_height = height;
    Changed();
}

void TBitmap::SetFormat(int32_t format)
{
    m_format = format;
    Changed();
}

// The block is made on the first call and reused until FreeData. At 32 bits, 4 x 2 pixels give a
// stride of 16 and a block of 2 * 16 + 52 = 84 bytes. With a zero or negative side and no block,
// the result is null.
uint8_t* TBitmap::Lock(int32_t, uint8_t** rowPointer, int32_t* stride)
{
    if (!m_block && m_width > 0 && m_height > 0) {
        const uint64_t size = uint64_t(m_stride) * uint64_t(m_height) + kBitmapHeaderSize;
        m_block = static_cast<uint8_t*>(MemAlloc(size, true));
        m_blockSize = uint32_t(size);
        WriteHeader(m_block, m_width, m_height, BitsFor(m_format));
        m_pixels = m_block + kBitmapHeaderSize;
    }
    if (rowPointer) *rowPointer = m_pixels;
    if (stride) *stride = m_stride;
    return m_pixels;
}

// Size, format and stride stay, so a later Lock makes a new block of the same shape. m_pixels
// points into m_block and must be reset with it.
void TBitmap::FreeData()
{
    MemoryManager::Free(m_block);
    m_block = m_pixels = nullptr;
    m_blockSize = 0;
}

const uint8_t* TBitmap::Block(uint32_t* size)
{
    *size = m_blockSize;
    return m_block;
}

// The old block is freed before the copy, so the argument must not point into this bitmap's own
// block. The rows are taken as 32-bit whatever depth the header gives.
void TBitmap::Attach(const uint8_t* block, uint32_t size)
{
    FreeData();
    if (!block || size < kBitmapHeaderSize) return;
    m_block = static_cast<uint8_t*>(MemAlloc(size));
    std::memcpy(m_block, block, size);
    m_blockSize = size;
    const uint32_t offset = U32(m_block + 8);
    m_width = int32_t(U32(m_block + 16));
    m_height = int32_t(U32(m_block + 20));
    m_format = kBitmap32;
    m_stride = 4 * m_width;
    ++m_changes;
    // A header that names rows beyond the block leaves the bitmap empty.
    const uint64_t need = uint64_t(offset) + uint64_t(uint32_t(m_stride)) * uint32_t(m_height);
    // The sum is 64-bit so that a large header value cannot wrap past the test. For 2 x 2 pixels
    // at offset 52, need is 52 + 8 * 2 = 68 bytes.
    if (m_width < 0 || m_height < 0 || offset < kBitmapHeaderSize || need > size) {
        FreeData();
        m_width = m_height = m_stride = 0;
        return;
    }
    m_pixels = m_block + offset;
}

void TBitmap::Assign(IBitmap* source)
{
    // Without this return, FreeData would destroy the very block about to be copied.
    if (source == this) return;
    FreeData();
    m_width = source->GetWidth();
    m_height = source->GetHeight();
    uint32_t size = 0;
    const uint8_t* block = source->Block(&size);
    // A source without a block still passes on its width and height. This bitmap keeps its own
    // format, and the next Lock allocates the rows.
    if (!block || size < kBitmapHeaderSize) {
        Changed();
        return;
    }
    m_block = static_cast<uint8_t*>(MemAlloc(size));
    std::memcpy(m_block, block, size);
    m_blockSize = size;
    m_width = int32_t(U32(m_block + 16));
    m_height = int32_t(U32(m_block + 20));
    // Unlike Attach, the depth comes from the header. It must be set before Changed, which derives
    // the stride used in the bounds test below.
    m_format = FormatFor(U16(m_block + 26));
    Changed();
    // The data offset is kept as this block lays it out (the header has no
    // signature), so the rows start at the offset itself.
    const uint32_t offset = U32(m_block + 8);
    const uint64_t need = uint64_t(offset) + uint64_t(uint32_t(m_stride)) * uint32_t(m_height);
    if (m_width < 0 || m_height < 0 || offset < kBitmapHeaderSize || need > size) {
        FreeData();
        m_width = m_height = m_stride = 0;
        return;
    }
    m_pixels = m_block + offset;
}

// A negative side becomes 0, which gives a block of the header alone, and pixels is then not read.
BitmapLoader::BitmapLoader(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    m_blockSize = uint32_t(kBitmapHeaderSize + bytes);
    m_block = static_cast<uint8_t*>(MemAlloc(m_blockSize));
    WriteHeader(m_block, width, height, 32);
    if (bytes) std::memcpy(m_block + kBitmapHeaderSize, pixels, bytes);
}

BitmapLoader::~BitmapLoader() { MemoryManager::Free(m_block); }

// Attach copies the block, so each bitmap is independent and may outlive the loader.
IBitmap* BitmapLoader::CreateBitmap(int32_t index)
{
    if (index < 0 || index >= m_frames) return nullptr;
    auto* bitmap = new TBitmap();
    bitmap->Attach(m_block, m_blockSize);
    return bitmap;
}
