// The GIF writer and its builtins.
#include "function/Gif_Writer.h"

#include <gif_lib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ds/Buffer_Files.h"
#include "ds/Buffer_Table.h"
#include "function/Gif_Quantize.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace {

// Records GIFs in a table of slots and encodes each one when it is finished. Opening fills a free
// slot with an encoder and an output buffer, adding frames piles up saved images in the encoder,
// and finishing writes them all through WriteToBuffer, empties the slot and gives back the
// buffer's index. A null file marks a free slot, and the slot's position is the id that scripts
// hold. Surface pixels come through a reader that must be installed first; until then
// gif_add_surface answers -1.
struct OpenGif {
    GifFileType* file = nullptr;
    int32_t buffer = -1;
};

std::vector<OpenGif> g_gifs;
GifSurfaceReader g_reader = nullptr;

constexpr int32_t kGrowBuffer = 1;

// Reports the full length even when the buffer is gone, because giflib treats a shorter count as a
// write error. Close depends on this to discard output.
int WriteToBuffer(GifFileType* file, const GifByteType* bytes, int length)
{
    // The user data carries the buffer index itself: the GIF table may
    // move its records while a GIF is open.
    const auto buffer = int32_t(reinterpret_cast<intptr_t>(file->UserData));
    if (IBuffer* b = Buffer_Get(buffer)) b->WriteBytes(1, bytes, length);
    return length;
}

// giflib copies the colours, so the local arrays may go out of scope. It accepts map sizes that
// are powers of two, which 256 is.
ColorMapObject* FixedMap()
{
    GifRGB palette[256];
    Gif_FixedPalette(palette);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    return GifMakeMapObject(256, colours);
}

// Null for an id out of range or a free slot. The pointer goes stale once Gif_Open grows the
// table, so don't keep it across calls.
OpenGif* Find(int32_t gif)
{
    return gif >= 0 && size_t(gif) < g_gifs.size() && g_gifs[size_t(gif)].file ? &g_gifs[size_t(gif)] : nullptr;
}

// giflib's close frees the encoder but not the saved images.
void FreeImages(SavedImage* images, int count)
{
    // GifFreeSavedImages wants a whole file record, so an empty one is filled with just the two
    // fields it reads. It frees each image's raster, colour map and extension blocks; a null array
    // is left alone.
    GifFileType holder{};
    holder.SavedImages = images;
    holder.ImageCount = count;
    GifFreeSavedImages(&holder);
}

// Closes an encoder without writing into its buffer any more.
void Close(OpenGif& gif)
{
    if (gif.file) {
        FreeImages(gif.file->SavedImages, gif.file->ImageCount);
        gif.file->SavedImages = nullptr;
        gif.file->ImageCount = 0;
        // EGifCloseFile still writes the GIF trailer byte through WriteToBuffer; the index -1
        // stands for no buffer, so that byte goes nowhere.
        gif.file->UserData = reinterpret_cast<void*>(intptr_t(-1));
        int error = 0;
        EGifCloseFile(gif.file, &error);
    }
    gif.file = nullptr;
}

}  // namespace

void Gif_SetSurfaceReader(GifSurfaceReader reader) { g_reader = reader; }

int32_t Gif_Open(int32_t width, int32_t height, bool hasBackground, uint32_t background)
{
    // The GIF format stores the screen size in 16-bit fields, hence the upper bound.
    if (width < 1 || width > 65535 || height < 1 || height > 65535) return -1;
    size_t slot = 0;
    while (slot < g_gifs.size() && g_gifs[slot].file) ++slot;
    if (slot == g_gifs.size()) {
        // The table doubles: 0, 1, 2, 4 ...
        const size_t grown = g_gifs.empty() ? 1 : g_gifs.size() * 2;
        g_gifs.resize(grown);
    }
    // Taken after the resize, which may move the records. The failure returns below leave file
    // null, so the slot stays free for the next open.
    OpenGif& gif = g_gifs[slot];
    gif.buffer = Buffer_Create(16384, kGrowBuffer, 1);
    if (gif.buffer < 0) return -1;
    int error = 0;
    gif.file = EGifOpen(reinterpret_cast<void*>(intptr_t(gif.buffer)), WriteToBuffer, &error);
    if (!gif.file) {
        Buffer_Delete(gif.buffer);
        gif.buffer = -1;
        return -1;
    }
    gif.file->SWidth = width;
    gif.file->SHeight = height;
    gif.file->SColorResolution = 8;
    gif.file->SBackGroundColor = hasBackground ? Gif_FixedIndex(background) : 0;
    gif.file->SColorMap = FixedMap();
    return int32_t(slot);
}

bool Gif_IsOpen(int32_t gif) { return Find(gif) != nullptr; }

int32_t Gif_AddFrame(int32_t id, const uint32_t* pixels, int32_t width, int32_t height, int32_t delay, int32_t x,
                     int32_t y, bool quantize)
{
    OpenGif* gif = Find(id);
    if (!gif) return -1;
    GifFileType* file = gif->file;
    const int64_t frameWidth = file->SWidth, frameHeight = file->SHeight;
    const int64_t count = frameWidth * frameHeight;
    // Allocated with malloc because giflib releases an image's raster with free once the image
    // owns it.
    auto* raster = static_cast<GifByteType*>(std::malloc(size_t(count)));
    if (!raster) return -1;
    std::memset(raster, file->SBackGroundColor, size_t(count));
    ColorMapObject* map = nullptr;
    // Maps a frame cell to its source pixel, with (x, y) as the offset into the source. With x =
    // 10 and a source 50 wide, cells 0 to 39 read columns 10 to 49 and cell 40 falls outside. The
    // 64-bit sums keep a large x or y from overflowing.
    const auto inside = [&](int64_t i, int64_t j, int64_t* source) {
        const int64_t sx = int64_t(x) + i, sy = int64_t(y) + j;
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) return false;
        *source = sy * width + sx;
        return true;
    };
    if (!quantize) {
        for (int64_t j = 0; j < frameHeight; ++j)
            for (int64_t i = 0; i < frameWidth; ++i) {
                int64_t s;
                if (inside(i, j, &s)) raster[j * frameWidth + i] = Gif_FixedIndex(pixels[s]);
            }
    } else {
        // Zero-filled, so cells the source doesn't cover go into the palette learning as zero
        // pixels; Gif_Quantize then overwrites the whole raster.
        uint32_t* work = new (std::nothrow) uint32_t[size_t(count)]();
        if (!work) {
            std::free(raster);
            return -1;
        }
        for (int64_t j = 0; j < frameHeight; ++j)
            for (int64_t i = 0; i < frameWidth; ++i) {
                int64_t s;
                if (inside(i, j, &s)) work[j * frameWidth + i] = pixels[s];
            }
        if (count < 503) Error_Raise("Gif too small");
        GifRGB palette[256];
        Gif_Quantize(work, count, palette, raster);
        delete[] work;
        GifColorType colours[256];
        for (int k = 0; k < 256; ++k) colours[k] = {palette[k].r, palette[k].g, palette[k].b};
        map = GifMakeMapObject(256, colours);
    }
    // Appends an empty image and raises ImageCount. Until the fields below are set, the raster and
    // the map belong to this function, so the failure path frees both.
    SavedImage* image = GifMakeSavedImage(file, nullptr);
    if (!image) {
        std::free(raster);
        GifFreeMapObject(map);
        return -1;
    }
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = int(frameWidth);
    image->ImageDesc.Height = int(frameHeight);
    image->ImageDesc.Interlace = false;
    // Null for a fixed-palette frame, which makes viewers use the global map that Gif_Open
    // installed; a quantized frame brings its own.
    image->ImageDesc.ColorMap = map;
    image->RasterBits = raster;
    // Sub-block id 1, then a 16-bit repeat count, low byte first; 0 means loop forever.
    static const GifByteType kLoop[3] = {1, 0, 0};
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                         const_cast<GifByteType*>(reinterpret_cast<const GifByteType*>("NETSCAPE2.0")));
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                         const_cast<GifByteType*>(kLoop));
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    // GIF delays count hundredths of a second, so 10 shows the frame for 0.1 s.
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    // The image appended above is the last one, hence ImageCount - 1.
    EGifGCBToSavedExtension(&control, file, file->ImageCount - 1);
    return 0;
}

int32_t Gif_Finish(int32_t id)
{
    OpenGif* gif = Find(id);
    if (!gif) return -1;
    // EGifSpew closes the encoder once it has written everything; a failure
    // before that (an allocation) leaves it open.
    SavedImage* images = gif->file->SavedImages;
    // Read before EGifSpew, because on success the file record itself is gone afterwards.
    const int count = gif->file->ImageCount;
    // Writing the screen descriptor replaces the global map with a copy
    // (which the close frees), dropping the map given.
    ColorMapObject* screenMap = gif->file->SColorMap;
    if (EGifSpew(gif->file) == GIF_ERROR) {
        // A changed pointer means the copy was already made, so the original has to be freed here.
        // An unchanged one is freed by the close, and freeing it here too would be a double free.
        if (gif->file->SColorMap != screenMap) GifFreeMapObject(screenMap);
        Close(*gif);
    } else {
        FreeImages(images, count);
        GifFreeMapObject(screenMap);
    }
    gif->file = nullptr;
    const int32_t buffer = gif->buffer;
    // The slot gives up the buffer without deleting it; whoever receives the index must do that.
    gif->buffer = -1;
    return buffer;
}

void Gif_CloseAll()
{
    for (OpenGif& gif : g_gifs) {
        Close(gif);
        gif.buffer = -1;
    }
    g_gifs.clear();
}

namespace {

#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

BUILTIN(F_GifOpen)
{
    // Set first, so that each early return below leaves -1 as the answer.
    result.AssignReal(-1.0);
    if (argc < 2) {
        Error_Raise("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = VXGI32(args, 0), height = VXGI32(args, 1);
    const bool hasBackground = argc > 2;
    const uint32_t colour = hasBackground ? uint32_t(VXGI32(args, 2)) : 0;
    result.AssignReal(Gif_Open(width, height, hasBackground, colour));
}

BUILTIN(F_GifAddSurface)
{
    result.AssignReal(-1.0);
    const int32_t gif = VXGI32(args, 0), surface = VXGI32(args, 1), delay = VXGI32(args, 2);
    // An offset counts only when both parts are given: with four arguments, x is ignored as well.
    const int32_t x = argc >= 5 ? VXGI32(args, 3) : 0, y = argc >= 5 ? VXGI32(args, 4) : 0;
    const bool quantize = argc >= 6 ? VXGI32(args, 5) != 0 : true;
    GifSurfacePixels source;
    // The tests run in this order so that no surface is read back for a GIF that isn't open.
    if (!Gif_IsOpen(gif) || !g_reader || !g_reader(surface, &source)) return;
    if (!source.rgba8) {
        MainConsole.Output("gif_add_surface - can't add surface with format %s, must be %s\n", source.formatName,
                           "rgba8unorm");
        return;
    }
    // Gif_AddFrame indexes by width and height, so the block must match them exactly. The empty
    // test also catches a 0 x 0 surface, whose count does match. No frame is added, yet the script
    // gets 0.
    if (source.pixels.size() != size_t(int64_t(source.width) * source.height) || source.pixels.empty()) {
        result.AssignReal(0.0);
        return;
    }
    result.AssignReal(Gif_AddFrame(gif, source.pixels.data(), source.width, source.height, delay, x, y, quantize));
}

BUILTIN(F_GifSave)
{
    const int32_t gif = VXGI32(args, 0);
    const char* name = VXGS(args, 1);
    // Empties the slot before the file is written, so the id can't be saved a second time.
    const int32_t buffer = Gif_Finish(gif);
    if (buffer < 0) return result.AssignReal(-1.0);
    if (IBuffer* b = Buffer_Get(buffer)) IBuffer_Save(b, name, 0, -1);
    Buffer_Delete(buffer);
    result.AssignReal(0.0);
}

BUILTIN(F_GifSaveBuffer) { result.AssignReal(Gif_Finish(VXGI32(args, 0))); }

}  // namespace

void Function_Gif_Init()
{
    Function_Add("gif_open", F_GifOpen, -1, 0);
    Function_Add("gif_add_surface", F_GifAddSurface, 3, 0);
    Function_Add("gif_save", F_GifSave, 2, 0);
    Function_Add("gif_save_buffer", F_GifSaveBuffer, 1, 0);
}
