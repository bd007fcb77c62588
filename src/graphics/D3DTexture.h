// Device textures: the record behind every texture page, surface, font page
// and the screen (its size, format, CPU pixels or encoded source image) and
// the device texture made from it on demand; texture formats; CPU-to-device
// copies and read-back; binding to the 8 pixel stages; the stack of
// render-target sets; the white placeholder and the screen render target.
//
// Ownership: the texture table (sprite/GR_Texture.h) and surfaces own their
// records; a record owns its CPU pixels, its device part and, unless it lies
// inside the game data file, its source image. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

struct DeviceTexture;

// The engine's texture formats (shared with surfaces and buffers).
enum : int32_t {
    kTexFormatRGBA8 = 6,
    kTexFormatR16F = 9,
    kTexFormatR32F = 10,
    kTexFormatRGBA4 = 11,
    kTexFormatR8 = 12,
    kTexFormatRG8 = 13,
    kTexFormatRGBA16F = 14,
    kTexFormatRGBA32F = 15,
};

// D3DTexture::flags.
enum : uint32_t {
    kTexRenderTarget = 0x1,      // made as a render target (no CPU pixels)
    kTexNoDecodeOption = 0x2,    // a page made with the decode option off
    kTexMarkedForMips = 0x10,
    kTexCountedInGroup = 0x80,
    kTexKeep = 0x100,            // from creation flag 0x40; kept by page flushes
    kTexWantsDepth = 0x200,
};

// D3DTexture_Create flags.
enum : uint32_t {
    kTexCreateRenderTarget = 0x2,
    kTexCreateDepth = 0x4,
    kTexCreateMips = 0x20,
    kTexCreateKeep = 0x40,
};

// The device part: the device texture and what came with it.
struct D3DTextureDevice {
    DeviceTexture* texture = nullptr;       // sampled (the resolve target when multisampled)
    DeviceTexture* multisample = nullptr;   // drawn into when multisampled
    DeviceTexture* depth = nullptr;         // depth-stencil, render targets with kTexWantsDepth
    int32_t mipLevels = 1;
    uint32_t flags = 0;                     // bits below
};
enum : uint32_t {
    kTexDeviceResolvePending = 0x1,
    kTexDeviceMultisampled = 0x2,
    kTexDeviceMipCapable = 0x4,
    kTexDeviceHasMips = 0x8,
};

struct D3DTexture {
    int32_t format = kTexFormatRGBA8;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLimit = 0;   // 0 none; n: at most n + 1 levels
    int32_t textureId = -1; // index in the texture table, -1 when none
    uint32_t flags = 0;
    D3DTextureDevice* device = nullptr;
    uint8_t* pixels = nullptr;  // width x height x bytes per pixel, or none
    const uint8_t* sourceImage = nullptr;
    int64_t sourceLength = 0;
    bool sourceOwned = false;   // false when it points into the game data file
    D3DTexture* next = nullptr;
    D3DTexture* prev = nullptr;
};

// Bytes per pixel of a format (1 for the block-compressed and unknown ones).
int Graphics_TextureFormatBytesPerPixel(int32_t format);
// True when the format has a device format (6 and 9..15 here).
bool Graphics_TextureFormatIsSupported(int32_t format);

// Decoding of source images: the image layer installs it. It fills pixels
// (4 bytes per pixel, rows top first) and the size, false when it cannot.
using D3DTextureDecodeFn = bool (*)(const uint8_t* data, int64_t length, bool downscale,
                                    std::vector<uint8_t>* pixels, int* width, int* height);
void D3DTexture_SetDecoder(D3DTextureDecodeFn decode);
// Told when a record becomes resident (its first device part is made: bit 7
// set) and when that part is freed again (bit 7 cleared), so that the
// texture table above can report uploads and releases and keep its groups'
// state. Remaking the part of a resident record tells nothing.
using D3DTextureResidencyFn = void (*)(const D3DTexture* texture, bool resident);
void D3DTexture_SetResidencyHook(D3DTextureResidencyFn hook);
// Whether image data lies in the program's own compiled-in images: a record
// never frees such data, owned or not. The embedded image table (a layer
// above) installs it.
using D3DTextureStaticTestFn = bool (*)(const void* data);
void D3DTexture_SetStaticImageTest(D3DTextureStaticTestFn test);

// Makes a record. Flags kTexCreateRenderTarget (mip limit 0, no size cap, no
// CPU pixels; with kTexCreateDepth a depth-stencil buffer too); otherwise the
// size is capped to the largest texture side and CPU pixels are allocated.
// A side of 0 gives an empty record. Sizes that do not fit give none.
D3DTexture* D3DTexture_Create(int32_t width, int32_t height, int32_t mipLimit, uint32_t flags, int32_t format);
// A record around an encoded image that is decoded when its device texture
// is first made; owned says whether the record frees the bytes. A raw
// "RAW " record gives its own format (kind 1 rgba4unorm, else rgba8unorm).
D3DTexture* D3DTexture_CreateFromImage(const uint8_t* data, int64_t length, int32_t width, int32_t height,
                                       int32_t format, bool owned, bool decodeOption);

// Makes or remakes the device part (mip mode: 0 none, 1 on, 2 when marked,
// -1 never remake); pixels, when given, replace the record's own. With
// resolve, a pending multisample resolve is done. False when there is none.
bool D3DTexture_EnsureDeviceTexture(D3DTexture* texture, bool resolve, int mipMode, const uint8_t* pixels,
                                    int32_t width, int32_t height);
// Ensure with resolve and stage 0's requested mip mode.
bool D3DTexture_Prepare(D3DTexture* texture);
bool D3DTexture_Upload(D3DTexture* texture, const uint8_t* pixels, int32_t width, int32_t height);
void D3DTexture_ReleaseDevice(D3DTexture* texture);
// Copies a rectangle of the CPU pixels (clipped) into the device texture.
void D3DTexture_UploadRect(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Releases the device parts of every record, or of those without kTexKeep.
void D3DTexture_ReleaseAllDevice(bool all);

// Copies pixel data of the record's format into it (CPU pixels and device
// texture), repeating the last column and row once where the data is
// smaller than the texture. False on a format or length mismatch.
bool Graphics_CopySurface(D3DTexture* texture, int32_t width, int32_t height, const void* data, int64_t length,
                          int32_t format);

// Draws a region of the source as one white quad at (x, y) of the current
// target, through a view of the target's full size; matrices and viewport
// come back as they were. Blending applies as set.
void Graphics_CopySurfaceRect(float x, float y, D3DTexture* source, float sx, float sy, float width, float height);
// Forgets a texture everywhere it is bound and releases its device part,
// which makes it no longer resident; the record stays (the texture table
// frees it).
void Graphics_FreeTexture(D3DTexture* texture);
// Frees a surface's record entirely; refuses (runtime error) while it is a
// colour target of any render-target set, unless it is the screen target.
void Graphics_FreeSurface(D3DTexture* texture);
// Deletes a record (after Graphics_FreeTexture).
void D3DTexture_Delete(D3DTexture* texture);

// Binding to pixel stages 0..7; none binds the white placeholder.
void Graphics_SetTexture(int stage, D3DTexture* texture);
void Graphics_BindTexture(int stage, D3DTexture* texture, bool force);
// True when a texture (not the placeholder) is bound at the device on a stage.
bool Graphics_StageHasTexture(int stage);
// The texture bound at the device for a stage, none for the placeholder.
D3DTexture* Graphics_BoundTexture(int stage);

// The render-target stack: up to 8 pushed sets over the base set.
bool Graphics_SaveRenderTarget();
bool Graphics_RestoreRenderTarget();
bool Graphics_SetRenderTarget(int slot, D3DTexture* texture);
D3DTexture* Graphics_GetRenderTarget(int slot);
int Graphics_RenderTargetDepth();
// Binds the current set at the device (after the device was remade).
void Graphics_ApplyRenderTargets();

// Read-back: a new block of width x height pixels (rows top first, zeros
// where the rectangle leaves the texture), or empty when nothing is read.
// Sizes are 64-bit; a rectangle whose block cannot be allocated is refused.
std::vector<uint8_t> Graphics_GetTextureData(D3DTexture* texture, int32_t x, int32_t y, int32_t width,
                                             int32_t height);
std::vector<uint8_t> Graphics_GetRenderTargetRect(int32_t x, int32_t y, int32_t width, int32_t height,
                                                  int32_t* format);
// Writes a rectangle of pixels of the texture's format (clipped).
void Graphics_SetTextureData(const void* data, D3DTexture* texture, int32_t x, int32_t y, int32_t width,
                             int32_t height);

// True when the format can be sampled, rendered to and blended.
bool Graphics_GetFormatSupport(int32_t format);

// The white 16 x 16 placeholder and the screen render target.
void Graphics_CreatePlaceholderTextures();
void Graphics_FreePlaceholderTextures();
void Graphics_RecreateScreenTarget();
D3DTexture* Graphics_GetScreenTarget();
D3DTexture* Graphics_GetPlaceholder();

// One mip step of RGBA8 pixels: each side halved (a side of 1 stays), each
// channel the truncated mean of the 2 or 4 source pixels.
std::vector<uint8_t> D3DTexture_HalveRGBA8(const uint8_t* pixels, int width, int height, int* outWidth,
                                           int* outHeight);

// Every record, for device loss and shutdown.
D3DTexture* D3DTexture_First();
