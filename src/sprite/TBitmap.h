// The platform bitmap (TBitmap behind IBitmap) and the loader of decoded
// frames (BitmapLoader behind IBitmapLoader): the form decoded images take
// on their way into CBitmap32.
//
// A bitmap's data block is laid out as a BMP file without its 2-byte
// signature: a 52-byte header (data offset at 8, header size 40 at 12, width
// at 16, height at 20, planes at 24, bits per pixel at 26, compression at
// 28, all little-endian), then the pixel rows. The bitmap owns its block.
#pragma once
#include <cstdint>

// Pixel formats: 1, 4, 8, 15, 16, 24 and 32 bits per pixel.
enum TBitmapFormat : int32_t {
    kBitmap1 = 1,
    kBitmap4 = 2,
    kBitmap8 = 3,
    kBitmap15 = 4,
    kBitmap16 = 5,
    kBitmap24 = 6,
    kBitmap32 = 7,
};

constexpr uint32_t kBitmapHeaderSize = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() = 0;
    // The pixel rows (allocating a zeroed block when there is none) and the
    // stride; `row` is not used (the rows are contiguous).
    virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
    virtual void Unlock() = 0;
    virtual void Assign(IBitmap* source) = 0;
    virtual void FreeData() = 0;
    // The data block and its size (for Assign between bitmaps).
    virtual const uint8_t* Block(uint32_t* size) = 0;
    // Takes over a copy of `block` (header and rows).
    virtual void Attach(const uint8_t* block, uint32_t size) = 0;
};

class TBitmap final : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void SetWidth(int32_t width) override;
    int32_t GetWidth() override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() override { return m_height; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() override { return m_format; }
    uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
    void Unlock() override {}
    void Assign(IBitmap* source) override;
    void FreeData() override;
    const uint8_t* Block(uint32_t* size) override;
    void Attach(const uint8_t* block, uint32_t size) override;

    int32_t Stride() const { return m_stride; }
    int32_t ChangeCount() const { return m_changes; }

private:
    void Changed();

    uint8_t* m_block = nullptr;
    uint32_t m_blockSize = 0;
    uint8_t* m_pixels = nullptr;
    int32_t m_format = kBitmap32;
    int32_t m_width = 0, m_height = 0, m_stride = 0;
    int32_t m_changes = -1;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool Query() = 0;
    virtual int32_t FrameCount() = 0;
    // A new bitmap (the caller's) of frame `index`; none past the count.
    virtual IBitmap* CreateBitmap(int32_t index) = 0;
};

class BitmapLoader final : public IBitmapLoader {
public:
    // One frame of width x height 32-bit pixels (copied).
    BitmapLoader(const uint8_t* pixels, int32_t width, int32_t height);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool Query() override { return false; }
    int32_t FrameCount() override { return m_frames; }
    IBitmap* CreateBitmap(int32_t index) override;

private:
    uint8_t* m_block = nullptr;
    uint32_t m_blockSize = 0;
    int32_t m_frames = 1;
};
