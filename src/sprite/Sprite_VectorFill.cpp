// Bitmap fills of vector sprites whose payload carries the image itself
// (payloads before version 8): the image kinds, decoded into RGBA pixels
// and then into a texture of the fill's own.
//
// The blocks come from the payload and are untrusted: every decoder reads
// inside its block, the sizes are checked before anything is allocated, and
// a zlib alpha plane is inflated into at most width x height bytes.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "host/Memory_Manager.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_Decode.h"
#include "sprite/Sprite_Vector.h"

namespace {

// Pixels from one of the libraries' decoders, copied out of the tracked
// allocator.
bool Decoded(uint8_t* pixels, int32_t w, int32_t h, std::vector<uint8_t>* rgba)
{
    if (!pixels) return false;
    rgba->assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    MemoryManager::Free(pixels);
    return true;
}

// JPEG data after the shared tables. Both are whole streams (start and end
// markers): the tables' end marker and the data's start marker are dropped
// so the decoder reads one stream with the tables in front.
bool DecodeWithTables(const VectorFillBlocks& b, std::vector<uint8_t>* rgba, int32_t* width, int32_t* height)
{
    std::vector<uint8_t> joined;
    if (b.tables && b.tablesSize > 0) {
        const uint8_t* t = b.tables;
        uint64_t tn = b.tablesSize;
        if (tn >= 2 && t[tn - 2] == 0xFF && t[tn - 1] == 0xD9) tn -= 2;
        const uint8_t* d = b.data;
        uint64_t dn = b.dataSize;
        if (dn >= 2 && d[0] == 0xFF && d[1] == 0xD8) d += 2, dn -= 2;
        joined.reserve(tn + dn);
        joined.insert(joined.end(), t, t + tn);
        joined.insert(joined.end(), d, d + dn);
    } else {
        joined.assign(b.data, b.data + b.dataSize);
    }
    uint8_t* pixels = ReadJPEG(joined.data(), joined.size(), width, height);
    return Decoded(pixels, *width, *height, rgba);
}

// Byte i of the inflated plane becomes the alpha of pixel i; a short plane
// leaves the rest opaque.
bool ApplyAlphaPlane(const VectorFillBlocks& b, std::vector<uint8_t>* rgba)
{
    const size_t pixels = rgba->size() / 4;
    std::vector<uint8_t> plane(pixels);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    uint64_t left = b.alphaSize;
    const uint8_t* in = b.alpha;
    z.next_out = plane.data();
    z.avail_out = uInt(plane.size());
    int status = Z_OK;
    while (status == Z_OK && z.avail_out > 0) {
        if (z.avail_in == 0) {
            if (left == 0) break;
            const uint64_t step = std::min<uint64_t>(left, 1u << 30);
            z.next_in = const_cast<Bytef*>(in);
            z.avail_in = uInt(step);
            in += step, left -= step;
        }
        status = inflate(&z, Z_NO_FLUSH);
    }
    const size_t got = plane.size() - z.avail_out;
    inflateEnd(&z);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
    for (size_t i = 0; i < got; ++i) (*rgba)[i * 4 + 3] = plane[i];
    return true;
}

}  // namespace

bool VectorSprite_DecodeFillPixels(int32_t kind, int32_t width, int32_t height, const VectorFillBlocks& b,
                                   std::vector<uint8_t>* rgba, int32_t* outWidth, int32_t* outHeight)
{
    if (!rgba || !outWidth || !outHeight || kind < 0 || kind > 9 || !b.data) return false;
    int32_t w = 0, h = 0;
    uint8_t* pixels = nullptr;
    switch (kind) {
    case 0:
        if (!DecodeWithTables(b, rgba, &w, &h)) return false;
        break;
    case 1:
    case 2:
        pixels = ReadJPEG(b.data, b.dataSize, &w, &h);
        if (!Decoded(pixels, w, h, rgba)) return false;
        if (kind == 2 && b.alpha && b.alphaSize > 0 && !ApplyAlphaPlane(b, rgba)) return false;
        break;
    case 3:
        pixels = ReadPNG_Owned(b.data, b.dataSize, &w, &h, false);
        if (!Decoded(pixels, w, h, rgba)) return false;
        break;
    case 4:
        pixels = ReadGIF(b.data, b.dataSize, &w, &h, false, false);
        if (!Decoded(pixels, w, h, rgba)) return false;
        break;
    case 5:
    case 8: {
        // Rows of palette indices padded to whole words; indices past the
        // palette are transparent black.
        if (width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide) return false;
        const uint64_t stride = (uint64_t(width) + 3) & ~uint64_t(3);
        if (b.dataSize < stride * uint64_t(height - 1) + uint64_t(width)) return false;
        const uint64_t entries = b.palette ? b.paletteSize / 4 : 0;
        w = width, h = height;
        rgba->assign(size_t(w) * size_t(h) * 4, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t index = b.data[uint64_t(y) * stride + uint64_t(x)];
                if (index >= entries) continue;
                const uint8_t* e = b.palette + size_t(index) * 4;
                uint8_t* out = &(*rgba)[(size_t(y) * size_t(w) + size_t(x)) * 4];
                out[0] = e[2], out[1] = e[1], out[2] = e[0], out[3] = e[3];
            }
        break;
    }
    default: {
        // 32-bit pixels, blue first; a short block leaves the rest clear.
        if (width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide) return false;
        w = width, h = height;
        rgba->assign(size_t(w) * size_t(h) * 4, 0);
        const uint64_t pixels = std::min<uint64_t>(b.dataSize / 4, uint64_t(w) * uint64_t(h));
        for (uint64_t i = 0; i < pixels; ++i) {
            const uint8_t* in = b.data + i * 4;
            uint8_t* out = &(*rgba)[i * 4];
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        }
        break;
    }
    }
    *outWidth = w, *outHeight = h;
    return true;
}

void VectorSprite_DecodeBitmapFill(VectorBitmapFill* out, int32_t kind, int32_t width, int32_t height,
                                   const VectorFillBlocks& blocks)
{
    if (!out || kind > 9) return;
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    if (!VectorSprite_DecodeFillPixels(kind, width, height, blocks, &rgba, &w, &h)) return;
    const int32_t id = GR_Texture_CreateFromRGBA(w, h, rgba.data());
    if (id < 0) return;
    TextureRecord* r = GR_Texture_Get(id, true, false, false, true);
    out->texture = id;
    out->device = r ? r->deviceTexture : nullptr;
    out->width = w;
    out->height = h;
}
