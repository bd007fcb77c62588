// Test image files, made with libpng, giflib and libjpeg.
#include "Image_Files.h"

#include "host/Job_Manager.h"

#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace {

// Encodes PNG, GIF and JPEG files into byte vectors from plain samples, and adds helpers that run
// commands and read or write whole files. The PNG and GIF encoders call back into the append
// functions, which grow the vector passed as user pointer; JPEG data collects in a buffer of
// libjpeg's and is copied out at the end. JobManager_ForTest ties the job workers to an object's
// lifetime, from Init to Shutdown.
void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// giflib takes the returned count as the bytes written; a smaller one would count as a failed
// write.
int AppendGif(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

}  // namespace

// samples holds packed rows from the top, each filled up to a whole byte, with 16-bit values high
// byte first. palette is RGB triples. trns is one alpha byte per entry for palette images,
// otherwise a colour in 16-bit values.
Bytes MakePNG(uint32_t width, uint32_t height, int colourType, int bitDepth, const Bytes& samples,
              bool interlaced, const Bytes& palette, const Bytes& trns)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a nonzero value; the structs are freed and
    // the failure becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png write failed");
    }
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    // An incomplete last triple is dropped: 7 bytes give two colours.
    for (size_t i = 0; i + 2 < palette.size(); i += 3)
        colours.push_back(png_color{palette[i], palette[i + 1], palette[i + 2]});
    if (!colours.empty()) png_set_PLTE(png, info, colours.data(), int(colours.size()));
    if (!trns.empty()) {
        if (colourType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
        } else {
            png_color_16 colour{};
            // At least two bytes are needed here: {0, 255} is grey 255. Six or more also fill red,
            // green and blue.
            colour.gray = uint16_t(trns[0] << 8 | trns[1]);
            if (trns.size() >= 6) {
                colour.red = uint16_t(trns[0] << 8 | trns[1]);
                colour.green = uint16_t(trns[2] << 8 | trns[3]);
                colour.blue = uint16_t(trns[4] << 8 | trns[5]);
            }
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    png_write_info(png, info);
    // libpng works out the row size from the header set above, which covers depths below 8: 10
    // pixels of 1 bit take 2 bytes.
    const size_t stride = png_get_rowbytes(png, info);
    if (samples.size() < stride * height) throw std::invalid_argument("too few samples");
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<uint8_t*>(samples.data()) + y * stride;
    // libpng picks each Adam7 pass's pixels from full rows, so callers give the same samples for
    // interlaced and plain images.
    if (interlaced) png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes MakePNG_RGBA(uint32_t width, uint32_t height, const Bytes& rgba)
{
    return MakePNG(width, height, PNG_COLOR_TYPE_RGBA, 8, rgba);
}

// indices holds one byte per pixel, w * h in all. A negative transparent leaves out the graphics
// extension, and localColours 0 leaves out the local palette.
Bytes MakeGIF(int sw, int sh, int left, int top, int w, int h, const Bytes& indices,
              const Bytes& paletteRGB, int transparent, int gceFlags, int localColours)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    int count = 2;
    while (count * 3 < int(paletteRGB.size())) count *= 2;
    // GIF colour tables hold a power of two entries, so count doubles until the palette fits: 5
    // colours are 15 bytes, giving 2, 4, then 8. The spare entries stay black.
    ColorMapObject* map = GifMakeMapObject(count, nullptr);
    for (int i = 0; i < count; ++i)
        if (3 * i + 2 < int(paletteRGB.size()))
            map->Colors[i] = GifColorType{paletteRGB[3 * i], paletteRGB[3 * i + 1], paletteRGB[3 * i + 2]};
    // Graphics extensions belong to GIF89a, and the version must be chosen before the screen
    // descriptor writes the header.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, sw, sh, 8, 0, map) == GIF_ERROR) throw std::runtime_error("gif screen");
    if (transparent >= 0) {
        // The two zeros are the frame delay. The block applies to the image that follows, so it
        // must be written before the image descriptor.
        const GifByteType block[4] = {GifByteType(gceFlags), 0, 0, GifByteType(transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
    }
    // giflib makes no map for a count that is not a power of two, so localColours must be one.
    // Four colours give greys 0, 30, 60 and 90.
    ColorMapObject* local = localColours > 0 ? GifMakeMapObject(localColours, nullptr) : nullptr;
    for (int i = 0; i < localColours; ++i)
        local->Colors[i] = GifColorType{GifByteType(i * 30), GifByteType(i * 30), GifByteType(i * 30)};
    if (EGifPutImageDesc(gif, left, top, w, h, false, local) == GIF_ERROR)
        throw std::runtime_error("gif image");
    for (int y = 0; y < h; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + y * w), w);
    EGifCloseFile(gif, &error);
    // giflib copied both maps when they were passed in, so these remain ours to free.
    GifFreeMapObject(map);
    if (local) GifFreeMapObject(local);
    return out;
}

Bytes MakeJPEG(int width, int height, int components, const Bytes& samples, int quality)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from null and 0, libjpeg allocates the buffer and may move it as it grows, so both
    // values are read only after the finish call. Destroying the compressor does not free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + info.next_scanline * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

std::string ImageMagick()
{
    // The program itself, not a wrapper that may stand before it on the path.
    for (const char* path : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
        if (access(path, X_OK) == 0) return path;
    return std::string();
}

// True only if the command exits with status 0. Its standard output is kept even when it fails;
// standard error is not captured.
bool RunCommand(const std::string& command, Bytes* output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    output->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->insert(output->end(), buffer, buffer + n);
    return pclose(pipe) == 0;
}

Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

JobManager_ForTest::JobManager_ForTest()
{
    JobManager::Init(2);
    JobManager::StartWorkers();
}
JobManager_ForTest::~JobManager_ForTest() { JobManager::Shutdown(); }
void JobManager_ForTest::Pause()
{
    // Runs waiting main-thread jobs, then sleeps a millisecond so that the workers can get on.
    JobManager::RunMainThreadJobs(1000);
    usleep(1000);
}
