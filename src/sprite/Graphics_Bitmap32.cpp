// CBitmap32 (Graphics_Bitmap32.h).
#include "sprite/Graphics_Bitmap32.h"

#include <algorithm>
#include <cstring>

#include "host/Memory_Manager.h"
#include "sprite/TBitmap.h"

namespace {
constexpr uint32_t kAlpha = 0xFF000000u;
// The alpha is the top byte, so it is zero exactly when the value is below 0x1000000: 0x00FFFFFF
// is transparent, 0x01000000 is not.
bool Transparent(uint32_t p) { return p < 0x1000000u; }
}  // namespace

// The old pixels are freed first, so the new contents must not be read from them. Validity is left
// alone: callers set m_valid themselves.
void CBitmap32::Allocate(int32_t width, int32_t height)
{
    MemoryManager::Free(m_pixels);
    m_width = width;
    m_height = height;
    m_size = int32_t(int64_t(width) * height * 4);
    m_pixels = static_cast<uint32_t*>(MemAlloc(uint64_t(width) * uint64_t(height) * 4, true));
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour)
{
    // Sizes below 1 are raised to 1, so this constructor yields at least one pixel.
    Allocate(std::max(width, 1), std::max(height, 1));
    m_valid = true;
    // Swaps the first and third colour bytes and makes the pixel opaque: 0x123456 becomes
    // 0xFF563412.
    const uint32_t pixel = kAlpha | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    std::fill(m_pixels, m_pixels + int64_t(m_width) * m_height, pixel);
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth)
    : CBitmap32(bitmap, removeBackground, smooth, false)
{
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha)
{
    // A null bitmap, or one that FromBitmap cannot read, leaves the object invalid; callers find
    // out through IsValid.
    if (!bitmap) return;
    FromBitmap(bitmap, keepAlpha);
    if (!m_valid) return;
    if (removeBackground) {
        // The order matters: FillEdges works on the pixels this makes transparent, and Smooth
        // comes last because it lowers the alpha values that FillEdges tests.
        RemoveBackground();
        FillEdges();
        if (smooth) Smooth();
    }
}

void CBitmap32::FromBitmap(IBitmap* bitmap, bool keepAlpha)
{
    // Declared at function level because source may point to it until the last row is copied.
    TBitmap converted;
    IBitmap* source = bitmap;
    const int32_t format = bitmap->GetFormat();
    // With keepAlpha only a 32-bit bitmap is accepted and nothing is converted. Otherwise 24-bit
    // and 32-bit bitmaps are read directly and other formats go through a TBitmap first.
    if (keepAlpha ? format != kBitmap32 : (format != kBitmap24 && format != kBitmap32)) {
        if (keepAlpha) return;
        converted.Assign(bitmap);
        source = &converted;
        if (converted.GetFormat() != kBitmap24 && converted.GetFormat() != kBitmap32) return;
    }
    const int32_t w = source->GetWidth(), h = source->GetHeight();
    if (w <= 0 || h <= 0) return;
    uint8_t* rows = nullptr;
    int32_t stride = 0;
    source->Lock(0, &rows, &stride);
    if (!rows) return;
    const int bytes = source->GetFormat() == kBitmap24 ? 3 : 4;
    // A stride shorter than one row of pixels is refused: 10 pixels of 24 bits need at least 30
    // bytes. A longer one is fine, as each row is located by the stride.
    if (stride < w * bytes) return;
    Allocate(w, h);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = rows + int64_t(y) * stride;
        uint32_t* out = m_pixels + int64_t(y) * w;
        if (keepAlpha) {
            std::memcpy(out, in, size_t(w) * 4);
            continue;
        }
        // Alpha is forced to opaque, also for 32-bit sources. The bytes 01 02 03 become
        // 0xFF030201.
        for (int32_t x = 0; x < w; ++x, in += bytes)
            out[x] = kAlpha | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
    }
    m_valid = true;
}

void CBitmap32::RemoveBackground()
{
    // The first pixel of the last stored row gives the key colour. Matching pixels are cleared
    // wherever they lie, connected to the border or not, and keep their colour bits.
    const uint32_t key = m_pixels[int64_t(m_height - 1) * m_width] & 0xFFFFFF;
    for (int64_t i = 0, n = int64_t(m_width) * m_height; i < n; ++i)
        if ((m_pixels[i] & 0xFFFFFF) == key) m_pixels[i] &= 0xFFFFFF;
}

// Filled pixels stay transparent, so the fill takes only from pixels that
// were opaque: it does not spread.
void CBitmap32::FillEdges()
{
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t& p = m_pixels[int64_t(y) * m_width + x];
            if (!Transparent(p)) continue;
            const int32_t neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            // Left, right, above and below are tried in that order, and the first pixel that is
            // not transparent gives its colour.
            for (const auto& n : neighbours) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= m_width || n[1] >= m_height) continue;
                const uint32_t q = m_pixels[int64_t(n[1]) * m_width + n[0]];
                if (Transparent(q)) continue;
                // Only the colour is taken: 0x00FF00FF beside 0xFF203040 becomes 0x00203040, still
                // invisible but without the key colour at the edge.
                p = (p & kAlpha) | (q & 0xFFFFFF);
                break;
            }
        }
}

// In place: a pixel brought to alpha 0 counts as transparent when visited.
void CBitmap32::Smooth()
{
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            if (!Transparent(m_pixels[int64_t(y) * m_width + x])) continue;
            // Each transparent pixel takes 32 from the alpha of the pixels around it, so the loss
            // adds up: alpha 255 touching three of them ends at 255 - 96 = 159.
            for (int32_t yy = std::max(y - 1, 0); yy <= std::min(y + 1, m_height - 1); ++yy)
                for (int32_t xx = std::max(x - 1, 0); xx <= std::min(x + 1, m_width - 1); ++xx) {
                    uint32_t& q = m_pixels[int64_t(yy) * m_width + xx];
                    // The test prevents a borrow below zero. Alpha 255 therefore stops at 31 after
                    // seven steps, while 64 reaches 0 after two.
                    if ((q >> 24) >= 32) q -= 32u << 24;
                }
        }
}

CBitmap32::CBitmap32(const CBitmap32& other) { CopyFrom(other); }

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // A rectangle that reaches outside the source is refused, not clipped: x 5 with width 6 in a
    // 10 wide source gives 11 > 10. The sums are 64-bit so they cannot overflow.
    if (!source.m_valid || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        int64_t(x) + width > source.m_width || int64_t(y) + height > source.m_height)
        return;
    Allocate(width, height);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(m_pixels + int64_t(row) * width,
                    source.m_pixels + int64_t(y + row) * source.m_width + x, size_t(width) * 4);
    m_valid = true;
}

CBitmap32::~CBitmap32() { MemoryManager::Free(m_pixels); }

void CBitmap32::CopyFrom(const CBitmap32& other)
{
    // Without this a self-copy would free the pixels it is about to read.
    if (&other == this) return;
    MemoryManager::Free(m_pixels);
    // Allocate frees m_pixels again, so the pointer must be null by then.
    m_pixels = nullptr;
    m_valid = other.m_valid;
    m_width = other.m_width;
    m_height = other.m_height;
    m_size = other.m_size;
    if (other.m_pixels) {
        Allocate(other.m_width, other.m_height);
        std::memcpy(m_pixels, other.m_pixels, size_t(m_size));
    }
}

// The caller owns the returned array of four floats: left, top, right, bottom. The edges are
// inclusive, so a single visible pixel at (3, 2) gives 3, 2, 3, 2.
float* CBitmap32::GetBoundingBox() const
{
    auto* box = static_cast<float*>(MemAlloc(4 * sizeof(float), true));
    if (!m_valid || m_width <= 0 || m_height <= 0) return box;
    // The limits start inverted so that the first visible pixel sets them all. With none they stay
    // so: a fully transparent 4 x 4 bitmap gives 3, 3, 0, 0.
    int32_t left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            if (Transparent(m_pixels[int64_t(y) * m_width + x])) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    box[0] = float(left), box[1] = float(top), box[2] = float(right), box[3] = float(bottom);
    return box;
}

// Returns a new bitmap that the caller owns, or null when this one is invalid.
TBitmap* CBitmap32::ToTBitmap() const
{
    if (!m_valid) return nullptr;
    auto* bitmap = new TBitmap();
    bitmap->SetFormat(kBitmap32);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    uint8_t* rows = nullptr;
    int32_t stride = 0;
    bitmap->Lock(0, &rows, &stride);
    // Copied row by row because the target's stride need not equal the width times four.
    for (int32_t y = 0; y < m_height; ++y)
        std::memcpy(rows + int64_t(y) * stride, m_pixels + int64_t(y) * m_width, size_t(m_width) * 4);
    bitmap->Unlock();
    return bitmap;
}

void CBitmap32::SetAlphaFromBrightness(const CBitmap32& other)
{
    if (!m_pixels || !other.m_pixels) return;
    // Only the overlap from the top-left corner is changed; pixels beyond it keep their alpha.
    const int32_t w = std::min(m_width, other.m_width), h = std::min(m_height, other.m_height);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = m_pixels[int64_t(y) * m_width + x];
            const uint32_t q = other.m_pixels[int64_t(y) * other.m_width + x];
            const uint32_t brightness = ((q & 0xFF) + (q >> 8 & 0xFF) + (q >> 16 & 0xFF)) / 3;
            // Taking the minimum means alpha can fall but not rise: channels 10, 20 and 30 average
            // 20, so alpha 255 becomes 20 while alpha 10 stays 10.
            const uint32_t alpha = std::min(p >> 24, brightness);
            p = (p & 0xFFFFFF) | alpha << 24;
        }
}

void CBitmap32::Resize(int32_t width, int32_t height)
{
    if (!m_valid || width <= 0 || height <= 0 || (width == m_width && height == m_height)) return;
    auto* resized = static_cast<uint32_t*>(MemAlloc(uint64_t(width) * uint64_t(height) * 4, true));
    // Nearest-neighbour sampling, rounding down: going from 4 to 2 columns reads columns 0 and 2,
    // and from 2 to 4 reads 0, 0, 1, 1. The source index stays below the old size.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            resized[int64_t(y) * width + x] =
                m_pixels[int64_t(y) * m_height / height * m_width + int64_t(x) * m_width / width];
    // The old pixels are the source of the loop above, so they are freed after it.
    MemoryManager::Free(m_pixels);
    m_pixels = resized;
    m_width = width;
    m_height = height;
    m_size = int32_t(int64_t(width) * height * 4);
}
