// The texture table: one record per texture page, surface or run-time
// texture, addressed by texture id. Ids of run-time textures are reused
// after they are freed; records are allocated one by one and stay
// allocated until GR_Texture_FreeAll, so a record pointer stays valid while
// its slot is in use. Main thread only.
#pragma once
#include <cstdint>

struct D3DTexture;

struct TextureRecord {
    D3DTexture* deviceTexture = nullptr;
    int16_t width = 0;
    int16_t height = 0;
    float invTexWidth = 0.0f;
    float invTexHeight = 0.0f;
    int16_t texWidth = 0;
    int16_t texHeight = 0;
    uint32_t pageOption = 0;
    int32_t pageIndex = -1;
    int32_t groupPageNumber = 0;
    int32_t group = -1;
    int32_t loadError = 0;
    uint8_t inUse = 0;
    uint8_t borrowed = 0;
    uint8_t internal = 0;
};

// First slot not in use, else a new one; the slot is cleared and left not
// in use for the caller to fill.
int32_t GR_Texture_AllocSlot();
// A run-time texture with a new device texture of that size (no initial
// data); render targets get the render-target flag, depth when depth
// buffers are on, and the extra flags shifted left by three bits. -1 when
// none can be made.
int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget, uint32_t extraFlags, int32_t format);
// A run-time texture filled from pixels of the format (width x height x
// bytes per pixel); -1 when the length does not match or none can be made.
int32_t GR_Texture_CreateFromPixels(int32_t width, int32_t height, const uint8_t* bytes, int64_t length,
                                    int32_t format);
// A record for a device texture made elsewhere (the table then owns it).
int32_t GR_Texture_Wrap(D3DTexture* texture, int32_t width, int32_t height);
// The record of a valid id in use, or none; no loading.
TextureRecord* GR_Texture_Find(int32_t id);
// The record ready for drawing, or none.
TextureRecord* GR_Texture_Get(int32_t id, bool allowPending, bool forceLoad, bool synchronous, bool viaGroup);
// The device texture of an id, none when absent or borrowed.
D3DTexture* GR_Texture_GetGPUTexture(int32_t id);
// Releases the device texture; frees run-time slots for reuse.
void GR_Texture_Free(int32_t id);
// Frees every texture and the whole table (shutdown).
void GR_Texture_FreeAll();
// Number of slots in the id space.
int32_t GR_Texture_Count();

// Depth buffers for run-time render targets (surface_depth_disable).
void GR_Texture_SetDepthBuffers(bool on);

// The 1 x 1 white texture made at start-up; -1 before.
int32_t GR_Texture_WhiteId();
void GR_Texture_SetWhiteId(int32_t id);
