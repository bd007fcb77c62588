// The renderer behind the texture table and the quad primitives: device
// textures (graphics/D3DTexture.h) as the TextureDevice, the frame's vertex
// batch and drawing state as the QuadTarget, and the image decoders as the
// device textures' decoder of page images.
#include "sprite/Texture_DeviceRenderer.h"

#include <cstdlib>
#include <cstring>

#include "data/Game_File.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "host/Memory_Manager.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_Decode.h"
#include "sprite/Texture_Device.h"

namespace {

constexpr int32_t kTexturedVertexFormat = 24;

D3DTexture* CreateFromImage(const uint8_t* data, int64_t length, int32_t width, int32_t height, bool copyBytes,
                            bool decodeOption)
{
    if (!copyBytes)
        return D3DTexture_CreateFromImage(data, length, width, height, kTexFormatRGBA8, false, decodeOption);
    // The record frees an owned source with free().
    auto* copy = static_cast<uint8_t*>(std::malloc(size_t(length)));
    if (!copy) return nullptr;
    std::memcpy(copy, data, size_t(length));
    D3DTexture* texture = D3DTexture_CreateFromImage(copy, length, width, height, kTexFormatRGBA8, true, decodeOption);
    if (!texture) std::free(copy);
    return texture;
}

D3DTexture* Create(int32_t width, int32_t height, uint32_t flags, int32_t format)
{
    return D3DTexture_Create(width, height, 0, flags, format);
}

bool Fill(D3DTexture* texture, const uint8_t* pixels, int64_t length, int32_t width, int32_t height, int32_t format)
{
    return Graphics_CopySurface(texture, width, height, pixels, length, format);
}

bool Upload(D3DTexture* texture, const uint8_t* pixels, int32_t width, int32_t height)
{
    return D3DTexture_Upload(texture, pixels, width, height);
}

void Destroy(D3DTexture* texture)
{
    Graphics_FreeTexture(texture);
    D3DTexture_Delete(texture);
}

void Release(D3DTexture* texture) { Graphics_FreeTexture(texture); }
bool OnGPU(const D3DTexture* texture) { return (texture->flags & kTexCountedInGroup) != 0; }
bool Prepare(D3DTexture* texture) { return D3DTexture_Prepare(texture); }
bool IsRenderTarget(const D3DTexture* texture) { return (texture->flags & kTexRenderTarget) != 0; }
void Size(const D3DTexture* texture, int32_t* width, int32_t* height)
{
    *width = texture->width;
    *height = texture->height;
}
void SetId(D3DTexture* texture, int32_t id) { texture->textureId = id; }
// A non-zero option marks the page for mipmaps, the option giving the
// level limit.
void SetPageOption(D3DTexture* texture, uint32_t option)
{
    texture->flags |= kTexMarkedForMips;
    texture->mipLimit = int32_t(option);
}

bool Decode(const uint8_t* data, int64_t length, bool downscale, std::vector<uint8_t>* pixels, int* width, int* height)
{
    int32_t w = -1, h = -1;
    // A GIF page's transparent pixels take their opaque neighbours' colour,
    // so filtering at their edge shows no palette colour.
    const ImageFormat format = Image_Format(data, uint64_t(length));
    uint8_t* decoded = format == ImageFormat::PNG ? ReadPNG_Owned(data, uint64_t(length), &w, &h, downscale)
                       : format == ImageFormat::GIF ? ReadGIF(data, uint64_t(length), &w, &h, false, true)
                                                    : Image_Decode(data, uint64_t(length), &w, &h);
    if (!decoded) return false;
    pixels->assign(decoded, decoded + uint64_t(w) * uint64_t(h) * 4);
    MemoryManager::Free(decoded);
    *width = w;
    *height = h;
    return true;
}

void* AllocVerts(int kind, D3DTexture* texture, int count)
{
    return Graphics_AllocVerts(kind, texture, kTexturedVertexFormat, count);
}

void DrawArea(float* left, float* top, float* right, float* bottom)
{
    float bounds[4];
    Graphics_GetViewBounds(bounds);
    *left = bounds[0], *top = bounds[1], *right = bounds[2], *bottom = bounds[3];
}

bool Version2() { return g_GameFile.version2; }

bool ReadRect(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
              std::vector<uint8_t>* pixels)
{
    if (texture->format != kTexFormatRGBA8) return false;
    *pixels = Graphics_GetTextureData(texture, x, y, width, height);
    return !pixels->empty();
}
int32_t Format(const D3DTexture* texture) { return texture->format; }

// The texture debug lines of an upload and a release (by the texture's id
// and its size as made), then the state of the texture's group.
void Residency(const D3DTexture* texture, bool resident)
{
    if (resident) GR_Texture_LogUnpacked(texture->textureId, texture->width, texture->height);
    else GR_Texture_LogFlushed(texture->textureId, texture->width, texture->height);
    GR_Texture_RefreshGroupState(texture->textureId);
}

}  // namespace

void Texture_InstallRenderer()
{
    TextureDevice device;
    device.createFromImage = CreateFromImage;
    device.create = Create;
    device.fill = Fill;
    device.upload = Upload;
    device.destroy = Destroy;
    device.release = Release;
    device.onGPU = OnGPU;
    device.prepare = Prepare;
    device.isRenderTarget = IsRenderTarget;
    device.size = Size;
    device.setId = SetId;
    device.setPageOption = SetPageOption;
    device.releaseAll = D3DTexture_ReleaseAllDevice;
    device.formatSupported = Graphics_GetFormatSupport;
    device.flushBatch = Graphics_Flush;
    device.readRect = ReadRect;
    device.format = Format;
    Texture_SetDevice(device);

    QuadTarget quads;
    quads.allocVerts = AllocVerts;
    quads.depth = Graphics_GetDepth;
    quads.drawArea = DrawArea;
    quads.version2 = Version2;
    Texture_SetQuadTarget(quads);

    D3DTexture_SetDecoder(Decode);
    D3DTexture_SetResidencyHook(Residency);
}
