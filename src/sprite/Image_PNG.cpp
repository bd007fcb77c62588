// PNG reading through libpng, from memory. The read function is bounded by
// the data length (a read past the end is a libpng error, so the reader
// long-jumps out), 16-bit channels are scaled to 8 bits, and libpng's user
// limits refuse a side over kImageMaxSide in the header, before any row is
// allocated.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "sprite/Image_Decode.h"

namespace {

struct MemoryReader {
    const uint8_t* data;
    uint64_t length;
    uint64_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->length - reader->position) png_error(png, "read past the end of the data");
    std::memcpy(out, reader->data + reader->position, count);
    reader->position += count;
}

// libpng's own warnings say nothing a game can act on.
void IgnoreWarning(png_structp, png_const_charp) {}
void LongJumpError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// One decode: the header and transforms in Open, the rows in Read. Any
// libpng error long-jumps back into whichever of them is running.
class PngDecoder {
public:
    PngDecoder(const uint8_t* data, uint64_t length) : m_reader{data, length, 8} {}
    ~PngDecoder()
    {
        if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
    }

    // Signature, header and the transforms to 8-bit RGBA; false on any fault.
    bool Open(int32_t* width, int32_t* height)
    {
        if (m_reader.length < 8 || png_sig_cmp(m_reader.data, 0, 8) != 0) {
            MainConsole.Output("Not a PNG\n");
            return false;
        }
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, LongJumpError, IgnoreWarning);
        if (!m_png) return false;
        m_info = png_create_info_struct(m_png);
        if (!m_info) return false;
        if (setjmp(png_jmpbuf(m_png))) return Failed();
        png_set_user_limits(m_png, kImageMaxSide, kImageMaxSide);
        // Ancillary chunks of unbounded size are never needed here.
        png_set_chunk_malloc_max(m_png, 8u << 20);
        png_set_read_fn(m_png, &m_reader, ReadFromMemory);
        png_set_sig_bytes(m_png, 8);
        png_read_info(m_png, m_info);

        const int type = png_get_color_type(m_png, m_info);
        const int depth = png_get_bit_depth(m_png, m_info);
        const bool transparency = png_get_valid(m_png, m_info, PNG_INFO_tRNS) != 0;
        // Rounded to the nearest 8-bit value, as other readers do.
        if (depth == 16) png_set_scale_16(m_png);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(m_png);
            png_set_gray_to_rgb(m_png);
        }
        if (type == PNG_COLOR_TYPE_PALETTE) png_set_expand(m_png);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB ||
            (type == PNG_COLOR_TYPE_PALETTE && !transparency))
            png_set_filler(m_png, 0xFF, PNG_FILLER_AFTER);
        m_passes = png_set_interlace_handling(m_png);
        png_read_update_info(m_png, m_info);

        m_width = png_get_image_width(m_png, m_info);
        m_height = png_get_image_height(m_png, m_info);
        // Every transform above ends in four 8-bit channels; anything else
        // (a file libpng reads in a way not foreseen) is refused.
        if (png_get_rowbytes(m_png, m_info) != uint64_t(m_width) * 4) return Failed();
        *width = int32_t(m_width);
        *height = int32_t(m_height);
        return true;
    }

    // The rows into `pixels` (width x height x 4 bytes).
    bool Read(uint8_t* pixels)
    {
        png_bytep* rows = static_cast<png_bytep*>(MemAlloc(uint64_t(m_height) * sizeof(png_bytep)));
        if (!rows) return false;
        for (uint32_t y = 0; y < m_height; ++y) rows[y] = pixels + uint64_t(y) * m_width * 4;
        m_rows = rows;
        if (setjmp(png_jmpbuf(m_png))) {
            MemoryManager::Free(m_rows);
            m_rows = nullptr;
            return Failed();
        }
        png_read_image(m_png, m_rows);
        MemoryManager::Free(m_rows);
        m_rows = nullptr;
        return true;
    }

private:
    bool Failed()
    {
        MainConsole.Output("ReadPNG :: a PNG error occured\n");
        return false;
    }

    MemoryReader m_reader;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    png_bytep* m_rows = nullptr;
    uint32_t m_width = 0, m_height = 0;
    int m_passes = 1;
};

void DownScale(uint8_t* pixels, int32_t* width, int32_t* height)
{
    int32_t scale = Image_TextureScale();
    while (scale >= 2 && *width >= 2 && *height >= 2) {
        const int32_t w = *width / 2, h = *height / 2;
        Image_HalveRGBA(w, h, pixels, *width, *height, pixels);
        *width = w;
        *height = h;
        scale /= 2;
    }
}

struct HeldImage {
    uint8_t* pixels = nullptr;
    int32_t width = -1, height = -1;
};
HeldImage g_held;

}  // namespace

uint8_t* ReadPNG_Owned(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height,
                       bool downScale)
{
    *width = *height = -1;
    if (!data) return nullptr;
    int32_t w, h;
    PngDecoder decoder(data, length);
    if (!decoder.Open(&w, &h)) return nullptr;
    auto* pixels = static_cast<uint8_t*>(MemAlloc(uint64_t(w) * uint64_t(h) * 4));
    if (!pixels) return nullptr;
    if (!decoder.Read(pixels)) {
        MemoryManager::Free(pixels);
        return nullptr;
    }
    if (downScale) DownScale(pixels, &w, &h);
    *width = w;
    *height = h;
    return pixels;
}

uint8_t* ReadPNG(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height,
                 bool downScale)
{
    if (!g_held.pixels) {
        g_held.pixels = ReadPNG_Owned(data, length, &g_held.width, &g_held.height, downScale);
        if (!g_held.pixels) g_held.width = g_held.height = -1;
    }
    *width = g_held.width;
    *height = g_held.height;
    return g_held.pixels;
}

void ReadPNG_Free()
{
    MemoryManager::Free(g_held.pixels);
    g_held = HeldImage{};
}

bool ReadPNG_GetSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (!data) return false;
    PngDecoder decoder(data, length);
    return decoder.Open(width, height);
}
