// GIF reading through giflib: the whole file is read, record by record to
// its trailer, and any fault anywhere fails the read; only the first image
// is shown, with graphic-control transparency. The records are walked here
// rather than slurped, so that time and memory stay linear in the file and
// the screen: every image is decoded a row at a time into one scratch row,
// the first drawn straight onto the screen and the later ones dropped, and
// extension blocks are read and not kept. The output has the logical
// screen's size; the first image is placed at its own position and clipped
// to the screen, pixels it does not cover stay transparent (all bytes 0),
// and so does a colour index past the colour map. The transparent index
// keeps its map colour.
#include <gif_lib.h>

#include <algorithm>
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

// The output being filled: the logical screen's pixels.
struct Screen {
    uint8_t* pixels;
    int32_t width, height;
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

// Decodes the current image a row at a time into `row` and hands each to
// `use` (row number, indices); false on any fault.
template <typename Use>
bool ReadRows(GifFileType* gif, const GifImageDesc& d, std::vector<uint8_t>* row, Use use)
{
    row->resize(size_t(d.Width));
    auto one = [&](int y) {
        if (DGifGetLine(gif, row->data(), d.Width) == GIF_ERROR) return false;
        use(y, row->data());
        return true;
    };
    if (d.Interlace) {
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < d.Height; y += kStep[pass])
                if (!one(y)) return false;
    } else {
        for (int y = 0; y < d.Height; ++y)
            if (!one(y)) return false;
    }
    return true;
}

// Reads every record to the trailer; the first image is drawn onto the
// screen with the transparency of the graphic-control block before it,
// only its part on the screen being kept (an image may claim far more than
// the screen and the file hold). False on any fault, and for a file
// without an image.
bool ReadFile(GifFileType* gif, const Screen& screen)
{
    bool haveFirst = false;
    int transparent = -1;
    std::vector<uint8_t> row;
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
                transparent = (block[1] & 1) ? block[4] : -1;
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
            // Decoded for its faults only.
            if (!ReadRows(gif, d, &row, [](int, const uint8_t*) {})) return false;
            continue;
        }
        std::vector<GifColorType> colours;
        const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : d.ColorMap;
        if (map && map->Colors && map->ColorCount > 0) colours.assign(map->Colors, map->Colors + map->ColorCount);
        const int count = int(colours.size());
        const int left = d.Left, top = d.Top;
        const int columns = std::min(d.Width, screen.width - left);
        auto draw = [&](int y, const uint8_t* indices) {
            const int sy = top + y;
            if (sy >= screen.height) return;
            for (int x = 0; x < columns; ++x) {
                const int c = indices[x];
                if (c >= count) continue;
                uint8_t* p = screen.pixels + (uint64_t(sy) * uint64_t(screen.width) + uint64_t(left + x)) * 4;
                p[0] = colours[size_t(c)].Red;
                p[1] = colours[size_t(c)].Green;
                p[2] = colours[size_t(c)].Blue;
                p[3] = c == transparent ? 0 : 0xFF;
            }
        };
        if (!ReadRows(gif, d, &row, draw)) return false;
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
    if (!file.gif || !ScreenSize(file.gif, &w, &h)) {
        MainConsole.Output("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(MemAlloc(uint64_t(w) * uint64_t(h) * 4, true));
    if (!pixels) return nullptr;
    if (!ReadFile(file.gif, Screen{pixels, w, h})) {
        MemoryManager::Free(pixels);
        MainConsole.Output("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    *width = w;
    *height = h;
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
