// buffer_get_surface and buffer_set_surface: surface texels move as the
// texture holds them, in the texture's own bytes per pixel.
#include "ds/Buffer_Surface.h"

#include <vector>

#include "ds/Buffer_Args.h"
#include "ds/Buffer_Table.h"
#include "graphics/D3DTexture.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/RValue.h"
#include "sprite/GR_Texture.h"

namespace {

BufferSurfaceLookup g_lookup = nullptr;

struct SurfaceTexels {
    D3DTexture* texture = nullptr;
    int32_t width = 0, height = 0;
    int64_t bytesPerPixel = 0;
};

// The buffer and the surface's texture; raises and gives null for a bad
// buffer or a missing surface. `texels.texture` stays null for a surface
// without a texture (nothing is moved then).
IBuffer* Resolve(BufferArgs& a, SurfaceTexels* texels)
{
    IBuffer* buffer = Buffer_GetChecked(a.I32(0));
    if (!buffer) return nullptr;
    const int32_t surface = a.I32(1);
    int32_t texture = -1;
    if (!g_lookup || !g_lookup(surface, &texture, &texels->width, &texels->height)) {
        Error_Raise("surface does not exist %d", surface);
        return nullptr;
    }
    const TextureRecord* record = GR_Texture_Find(texture);
    if (record && record->deviceTexture && texels->width > 0 && texels->height > 0) {
        texels->texture = record->deviceTexture;
        texels->bytesPerPixel = Graphics_TextureFormatBytesPerPixel(record->deviceTexture->format);
    }
    return buffer;
}

void F_BufferGetSurface(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    SurfaceTexels texels;
    IBuffer* buffer = Resolve(a, &texels);
    if (!buffer) return;
    buffer->Seek(0, VXGI64(a.v, 2));
    if (!texels.texture) return;
    const std::vector<uint8_t> block = Graphics_GetTextureData(texels.texture, 0, 0, texels.width, texels.height);
    const int64_t rowBytes = int64_t(texels.width) * texels.bytesPerPixel;
    if (block.size() != size_t(rowBytes * texels.height)) return;
    // Row by row, so a buffer that cannot grow keeps the rows that fit.
    for (int32_t row = 0; row < texels.height; ++row)
        if (buffer->WriteBytes(BUFFER_U8, block.data() + row * rowBytes, rowBytes) != BUFFER_OK) break;
}

void F_BufferSetSurface(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    SurfaceTexels texels;
    IBuffer* buffer = Resolve(a, &texels);
    if (!buffer || !texels.texture) return;
    // The whole surface must lie inside the buffer's size from the offset;
    // a negative offset is refused like a short buffer.
    const int64_t offset = VXGI64(a.v, 2);
    const int64_t bytes = int64_t(texels.width) * texels.height * texels.bytesPerPixel;
    if (offset < 0 || offset > buffer->Size() || bytes > buffer->Size() - offset || !buffer->Data()) return;
    Graphics_SetTextureData(buffer->Data() + offset, texels.texture, 0, 0, texels.width, texels.height);
}

}  // namespace

void Buffer_SetSurfaceLookup(BufferSurfaceLookup lookup) { g_lookup = lookup; }

void Buffer_RegisterSurfaceBuiltins()
{
    Function_Add("buffer_get_surface", F_BufferGetSurface, 3, 0);
    Function_Add("buffer_set_surface", F_BufferSetSurface, 3, 0);
}
