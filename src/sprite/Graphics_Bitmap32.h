// CBitmap32: a plain 32-bit image in memory, the form of sprite frames that
// are built, merged, saved or turned into masks at run time. Pixels are
// words whose bytes are in the order of their source (red, green, blue,
// alpha for decoded images), alpha in the top byte; a pixel is transparent
// when its alpha is 0. The bitmap owns its pixel buffer (tracked allocator).
#pragma once
#include <cstdint>

class IBitmap;
class TBitmap;

class CBitmap32 {
public:
    // width x height of `colour` (blue-green-red, as scripts give colours)
    // made opaque; a side of 0 or less becomes 1.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    // 24- and 32-bit bitmaps converted with alpha 255; removeBackground
    // makes every pixel of the bottom-left pixel's colour transparent (then
    // fills their colour from a neighbour), smooth softens the edges.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth);
    // With keepAlpha, 32-bit bitmaps only, alpha kept; else as above.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    CBitmap32(const CBitmap32& other);
    // The rectangle (x, y, width, height) of `source`; valid only when it
    // lies wholly inside the source.
    CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
    CBitmap32& operator=(const CBitmap32&) = delete;
    virtual ~CBitmap32();

    void CopyFrom(const CBitmap32& other);
    // left, top, right, bottom of the pixels whose alpha is not 0, in a new
    // block of four floats the caller frees (MemoryManager::Free); a fully
    // transparent bitmap keeps left > right.
    float* GetBoundingBox() const;
    // A new 32-bit TBitmap of the pixels (the caller's), or none.
    TBitmap* ToTBitmap() const;
    // alpha = min(alpha, brightness of the other's pixel) over the overlap.
    void SetAlphaFromBrightness(const CBitmap32& other);
    // Nearest-neighbour resize.
    void Resize(int32_t width, int32_t height);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool IsValid() const { return m_valid; }
    uint32_t* GetPixelData(int32_t* size) const
    {
        if (size) *size = m_size;
        return m_pixels;
    }

private:
    void FromBitmap(IBitmap* bitmap, bool keepAlpha);
    void Allocate(int32_t width, int32_t height);
    void RemoveBackground();
    void FillEdges();
    void Smooth();

    bool m_valid = false;
    int32_t m_width = 0, m_height = 0;
    int32_t m_size = 0;  // bytes: width x height x 4
    uint32_t* m_pixels = nullptr;
};
