// Writes the image fuzz target's seed corpus: small images of each format,
// made by the libraries themselves and by the writer's QOIF encoder.
//   fuzz_image_decode_seeds <folder>
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "GameData_Qoif.h"
#include "GameData_Sprites.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes depend on the index alone, so repeated runs give the same pixels. Byte 7, for
// instance, is 259 ^ 1 = 258, stored as 2.
Bytes Pattern(int w, int h, int channels)
{
    Bytes p(size_t(w) * h * channels);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 37) ^ (i / 7));
    return p;
}

// channels must match the bytes per pixel of format (4 for RGBA, 2 for GA): libpng works out how
// much to read from format and is not told the length of pixels.
Bytes Png(int w, int h, png_uint_32 format, int channels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = format;
    const Bytes pixels = Pattern(w, h, channels);
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call fills a buffer of
    // that size. Row stride 0 means tightly packed rows, as Pattern lays them out.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// giflib's write callback; UserData is the Bytes that Gif hands to EGifOpen. A return other than
// length would count as a failed write.
int AppendGif(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

Bytes Gif(int w, int h, bool transparent, bool interlace)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    ColorMapObject* map = GifMakeMapObject(16, nullptr);
    for (int i = 0; i < 16; ++i) map->Colors[i] = GifColorType{GifByteType(i * 16), GifByteType(255 - i * 16), 7};
    EGifSetGifVersion(gif, true);
    // A 6 by 5 image at 1, 1 on this 8 by 6 screen leaves columns 0 and 7 and row 0 uncovered.
    EGifPutScreenDesc(gif, w + 2, h + 1, 8, 0, map);
    if (transparent) {
        // Bit 0 of the first byte turns transparency on and the last byte names colour 3, so
        // pixels with (x + y) & 15 equal to 3 are transparent. The block applies to the image
        // after it, so it precedes the descriptor.
        const GifByteType block[4] = {1, 0, 0, 3};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
    }
    EGifPutImageDesc(gif, 1, 1, w, h, interlace, nullptr);
    Bytes line(static_cast<size_t>(w));
    // giflib does not reorder lines for interlace: in the 9 by 9 seed the second line written
    // belongs to row 8.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) line[size_t(x)] = uint8_t((x + y) & 15);
        EGifPutLine(gif, line.data(), w);
    }
    // Closing writes the trailer through AppendGif, so out is complete only now. giflib keeps its
    // own copy of map, so this one is freed here.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

Bytes Jpeg(int w, int h, int components, bool progressive)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output and may replace it as it grows: buffer and size are final only
    // after jpeg_finish_compress, and the block is the caller's to free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults are derived from in_color_space, so that must be set first; quality and
    // progression then adjust them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const Bytes pixels = Pattern(w, h, components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + info.next_scanline * w * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// A vector payload behind the target's "VXS!" selector.
Bytes Vector(int32_t version)
{
    GameDataVectorShape square;
    square.vertices = {0, 0, 8, 0, 8, 8, 0, 8};
    square.triangles = {0, 1, 2, 0, 2, 3};
    Bytes out = {'V', 'X', 'S', '!'};
    square.fringe = true;
    // Before version 8 a bitmap shape carries its image (32-bit pixels).
    GameDataVectorShape bitmap;
    bitmap.kind = 2, bitmap.id = 9, bitmap.imageKind = 6, bitmap.width = bitmap.height = 2;
    bitmap.data = Bytes(16, 0x80);
    // Copied after fringe is set, so it carries that too. Its bitmapId matches the id of bitmap.
    GameDataVectorShape filled = square;
    filled.fillKind = 3, filled.bitmapId = 9;
    const Bytes payload = version < 8 ? GameData_VectorPayload({bitmap, square, filled}, 8, 8, version)
                                      : GameData_VectorPayload({square, square}, 8, 8, version);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A bitmap fill behind the "VXF!" selector: kind, size, the alpha plane's
// and the palette's lengths, then alpha plane, palette and data.
Bytes Fill(uint8_t kind, uint8_t width, uint8_t height, const Bytes& alpha, const Bytes& palette, const Bytes& data)
{
    // Lengths are 16 bits, low byte first, so alpha and palette must each stay below 65536 bytes.
    // data has no length, as the target takes the remainder: 8 palette and 13 data bytes make 11 +
    // 8 + 13 = 32.
    Bytes out = {'V', 'X', 'F', '!', kind, width, height, uint8_t(alpha.size()), uint8_t(alpha.size() >> 8),
                 uint8_t(palette.size()), uint8_t(palette.size() >> 8)};
    out.insert(out.end(), alpha.begin(), alpha.end());
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_image_decode_seeds <folder>\n");
        return 2;
    }
    const Bytes rgba = Pattern(13, 7, 4);
    const Bytes qoif = QOIF_Encode(rgba.data(), 13, 7);
    const std::vector<Bytes> seeds = {
        Png(5, 3, PNG_FORMAT_RGBA, 4), Png(6, 4, PNG_FORMAT_GRAY, 1),
        Png(4, 4, PNG_FORMAT_RGB, 3),  Png(3, 5, PNG_FORMAT_GA, 2),
        Gif(6, 5, true, false),               Gif(9, 9, false, true),
        Jpeg(16, 8, 3, false),                Jpeg(9, 9, 1, true),
        qoif,                                 QOIF_Pack(qoif),
        Vector(8),                            Vector(5),
        Fill(5, 5, 2, {}, Bytes(8, 0x40), Bytes(13, 1)),
        Fill(6, 2, 2, {}, {}, Bytes(16, 0x7F)),
        Fill(1, 0, 0, {}, {}, Jpeg(9, 9, 1, true)),
    };
    // Names follow list position, so inserting a seed renames those after it. The folder must
    // already exist, since fopen does not create it.
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) {
            std::fprintf(stderr, "fuzz_image_decode_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
