// GIF reading through giflib: the whole file is read, record by record to
// its trailer, and any fault anywhere fails the read; only the first image
// is shown, with graphic-control transparency. The records are walked here
// rather than slurped, so that the cost stays linear in the file: the
// first image's size is checked before its raster is allocated, later
// images are decoded a row at a time into one scratch row and dropped, and
// extension blocks are read and not kept. The output has the logical
// screen's size; the first image is placed at its own position and clipped
// to the screen, pixels it does not cover stay transparent (all bytes 0),
// and so does a colour index past the colour map. The transparent index
// keeps its map colour.
#include <gif_lib.h>

#include <climits>
#include <cstring>
#include <vector>

#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "sprite/Image_Decode.h"

namespace {

struct MemoryReader {
    const uint8_t* data;
    uint64_t length;
    uint64_t position;
};

// Copies the whole request or nothing, so a short file ends the decode.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (count < 0 || uint64_t(count) > reader->length - reader->position) return 0;
    std::memcpy(out, reader->data + reader->position, size_t(count));
    reader->position += uint64_t(count);
    return count;
}

struct GifFile {
    GifFileType* gif = nullptr;
    MemoryReader reader;
    GifFile(const uint8_t* data, uint64_t length) : reader{data, length, 0}
    {
        int error = 0;
        gif = DGifOpen(&reader, ReadFromMemory, &error);
    }
    ~GifFile()
    {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

struct FirstImage {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> raster;
    std::vector<GifColorType> colours;
    int transparent = -1;
};

// giflib keeps a record of every image descriptor it reads, growing one
// array by a copy each time; the walk drops it after each image so that a
// file of many small images costs no more per image than one of few.
void DropSavedImages(GifFileType* gif)
{
    GifFreeSavedImages(gif);
    gif->SavedImages = nullptr;
    gif->ImageCount = 0;
}

// Decodes the current image's rows into `row(y)`; false on any fault.
template <typename Row>
bool ReadRows(GifFileType* gif, const GifImageDesc& d, Row row)
{
    if (d.Interlace) {
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < d.Height; y += kStep[pass])
                if (DGifGetLine(gif, row(y), d.Width) == GIF_ERROR) return false;
    } else {
        for (int y = 0; y < d.Height; ++y)
            if (DGifGetLine(gif, row(y), d.Width) == GIF_ERROR) return false;
    }
    return true;
}

// Reads every record to the trailer, keeping the first image and the
// transparency of the graphic-control block before it; false on any fault,
// and for a file without an image.
bool ReadFile(GifFileType* gif, FirstImage* image)
{
    bool haveFirst = false;
    std::vector<uint8_t> scratch;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == TERMINATE_RECORD_TYPE) return haveFirst;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
            // {length 4, flags, delay (2 bytes), transparent index}; bit 0 of
            // the flags says whether the index means anything.
            if (!haveFirst && code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4)
                image->transparent = (block[1] & 1) ? block[4] : -1;
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return false;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
        DropSavedImages(gif);
        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0 || d.Width > INT_MAX / d.Height) return false;
        if (haveFirst) {
            scratch.resize(size_t(d.Width));
            if (!ReadRows(gif, d, [&](int) { return scratch.data(); })) return false;
            continue;
        }
        if (d.Width > kImageMaxSide || d.Height > kImageMaxSide) return false;
        image->left = d.Left;
        image->top = d.Top;
        image->width = d.Width;
        image->height = d.Height;
        const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : d.ColorMap;
        if (map && map->Colors && map->ColorCount > 0)
            image->colours.assign(map->Colors, map->Colors + map->ColorCount);
        image->raster.resize(size_t(d.Width) * size_t(d.Height));
        if (!ReadRows(gif, d, [&](int y) { return image->raster.data() + size_t(y) * size_t(d.Width); }))
            return false;
        haveFirst = true;
    }
}

void Bleed(uint8_t* pixels, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels + (uint64_t(y) * width + x) * 4;
            if (p[3] != 0) continue;
            uint32_t sum[3] = {}, n = 0;
            for (int32_t yy = y - 1; yy <= y + 1; ++yy)
                for (int32_t xx = x - 1; xx <= x + 1; ++xx) {
                    if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
                    const uint8_t* q = pixels + (uint64_t(yy) * width + xx) * 4;
                    if (q[3] == 0) continue;
                    sum[0] += q[0], sum[1] += q[1], sum[2] += q[2];
                    ++n;
                }
            if (n == 0) continue;
            p[0] = uint8_t(sum[0] / n), p[1] = uint8_t(sum[1] / n), p[2] = uint8_t(sum[2] / n);
        }
}

bool ScreenSize(GifFileType* gif, int32_t* width, int32_t* height)
{
    if (gif->SWidth <= 0 || gif->SHeight <= 0 || gif->SWidth > kImageMaxSide ||
        gif->SHeight > kImageMaxSide)
        return false;
    *width = gif->SWidth;
    *height = gif->SHeight;
    return true;
}

}  // namespace

uint8_t* ReadGIF(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height, bool,
                 bool bleed)
{
    *width = *height = -1;
    if (!data) return nullptr;
    GifFile file(data, length);
    int32_t w, h;
    FirstImage image;
    if (!file.gif || !ScreenSize(file.gif, &w, &h) || !ReadFile(file.gif, &image)) {
        MainConsole.Output("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(MemAlloc(uint64_t(w) * uint64_t(h) * 4, true));
    if (!pixels) return nullptr;
    *width = w;
    *height = h;
    if (image.colours.empty()) return pixels;
    const int count = int(image.colours.size());
    for (int y = 0; y < image.height; ++y) {
        const int sy = image.top + y;
        if (sy < 0 || sy >= h) continue;
        for (int x = 0; x < image.width; ++x) {
            const int sx = image.left + x;
            if (sx < 0 || sx >= w) continue;
            const int c = image.raster[size_t(y) * size_t(image.width) + size_t(x)];
            if (c >= count) continue;
            uint8_t* p = pixels + (uint64_t(sy) * w + sx) * 4;
            p[0] = image.colours[c].Red;
            p[1] = image.colours[c].Green;
            p[2] = image.colours[c].Blue;
            p[3] = c == image.transparent ? 0 : 0xFF;
        }
    }
    if (bleed) Bleed(pixels, w, h);
    return pixels;
}

bool ReadGIF_GetSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (!data) return false;
    GifFile file(data, length);
    return file.gif && ScreenSize(file.gif, width, height);
}
