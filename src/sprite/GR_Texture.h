// The texture table: one record per texture page, surface or run-time
// texture, addressed by texture id. Ids of data-file pages are fixed from
// loading on (their records keep pageIndex >= 0 and are never handed out
// again); ids of run-time textures are reused after they are freed. Records
// are allocated one by one and stay allocated until GR_Texture_FreeAll, so
// a record pointer stays valid while its slot is in use. Ids stay below
// kTextureIdLimit, which tags texture-page entry handles (Texture_PageEntry.h).
//
// The device side goes through Texture_Device.h. Main thread only; the load
// manager's workers never touch the table.
#pragma once
#include <cstdint>

struct D3DTexture;

constexpr int32_t kTextureIdLimit = 1 << 30;

struct TextureRecord {
    D3DTexture* deviceTexture = nullptr;
    int16_t width = 0;  // the size the texture is used at
    int16_t height = 0;
    float invTexWidth = 0.0f;  // 1 / the device texture's size (UV scale)
    float invTexHeight = 0.0f;
    int16_t texWidth = 0;  // the device texture's size
    int16_t texHeight = 0;
    uint32_t pageOption = 0;     // the TXTR record's second word
    int32_t pageIndex = -1;      // page of the data file; -1 for run-time textures
    int32_t groupPageNumber = 0; // names the external page file
    int32_t group = -1;
    int32_t loadError = 0;       // -1 after a failed load
    uint8_t inUse = 0;
    uint8_t borrowed = 0;  // deviceTexture is the fallback's, never freed here
    uint8_t internal = 0;  // of an "__VX__" group: loaded on demand even in explicit mode
};

// First slot not in use, else a new one; cleared and left not in use for
// the caller to fill. -1 past kTextureIdLimit.
int32_t GR_Texture_AllocSlot();
// A page of the data file from its image bytes (none: an external page,
// loaded later); the flag is the TXTR record's decode option.
int32_t GR_Texture_CreateFromPageData(const uint8_t* data, int64_t length, bool flag);
// A run-time texture filled from pixels of the format when the length is
// width x height x bytes per pixel, else from the bytes as an image file.
int32_t GR_Texture_CreateFromPixels(int32_t width, int32_t height, const uint8_t* bytes, int64_t length,
                                    int32_t format);
// A run-time texture from RGBA pixels; -1 for none.
int32_t GR_Texture_CreateFromRGBA(int32_t width, int32_t height, const uint8_t* pixels);
// A run-time texture of a 32-bit bitmap's pixels; -1 for none (an invalid
// bitmap).
class CBitmap32;
int32_t GR_Texture_CreateFromBitmap(const CBitmap32& bitmap);
// A run-time texture decoded lazily from image-file bytes (copied).
int32_t GR_Texture_CreateFromImageFile(const uint8_t* data, int64_t length);
// A record for a device texture made elsewhere (the table then owns it).
int32_t GR_Texture_Wrap(D3DTexture* texture, int32_t width, int32_t height);
// A run-time texture with a new device texture of that size (no initial
// data); render targets get the render-target flag, depth when depth
// buffers are on, and the extra flags shifted left by three bits.
int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget, uint32_t extraFlags, int32_t format);
// A white page whose alpha is the coverage (font glyphs); -1 on failure.
int32_t GR_Texture_CreateGlyphPage(int32_t width, int32_t height, const uint8_t* coverage);

// Makes sure a load of the texture (or its group) is under way or done.
bool GR_Texture_EnsureLoaded(int32_t id, bool allowPending, bool forceLoad, bool synchronous, bool viaGroup);
// The record ready for drawing, with the fallback's device texture lent
// while the page is not resident; none when nothing can be shown.
TextureRecord* GR_Texture_Get(int32_t id, bool allowPending, bool forceLoad, bool synchronous, bool viaGroup);
// The record of a valid id in use, or none; no loading.
TextureRecord* GR_Texture_Find(int32_t id);
// The device texture of an id, none when absent or borrowed.
D3DTexture* GR_Texture_GetGPUTexture(int32_t id);
void GR_Texture_Prefetch(int32_t id);
TextureRecord* GR_Texture_Touch(int32_t id, int32_t priority);
// width x invTexWidth (height x invTexHeight) of a texture handle (an id or
// an entry handle); 1.0 for -1 and whatever cannot be found.
float GR_Texture_GetUVWidth(int32_t handle);
float GR_Texture_GetUVHeight(int32_t handle);

// Releases the device texture (not a borrowed one); frees run-time slots.
void GR_Texture_Free(int32_t id);
// Frees every texture and the whole table (shutdown).
void GR_Texture_FreeAll();
// Frees the records and the table, not the device textures.
void GR_Texture_ClearTable();
// Releases the device resources of every texture, or those not kept.
void GR_Texture_Flush(bool all);
void GR_Texture_RefreshGroupState(int32_t id);
bool GR_Texture_IsFormatSupported(int32_t format);

// Number of slots in the id space.
int32_t GR_Texture_Count();
// Resident: a device texture of its own.
bool GR_Texture_IsResident(const TextureRecord* record);
// Sets the record's device texture and the sizes that come with it.
void GR_Texture_SetDevice(TextureRecord* record, int32_t id, D3DTexture* texture, int32_t width, int32_t height);

// Depth buffers for run-time render targets (surface_depth_disable).
void GR_Texture_SetDepthBuffers(bool on);
bool GR_Texture_DepthBuffers();
// The 1 x 1 white texture made at start-up; -1 before.
int32_t GR_Texture_WhiteId();
void GR_Texture_SetWhiteId(int32_t id);

// The texture debug level (texture_debug_messages) and the log lines the
// device side writes when a texture is unpacked or flushed.
void GR_Texture_SetDebugLevel(int32_t level);
int32_t GR_Texture_DebugLevel();
void GR_Texture_LogUnpacked(int32_t id, int32_t width, int32_t height);
void GR_Texture_LogFlushed(int32_t id, int32_t width, int32_t height);

// The first frame's texture id of a sprite (-1 when it has none), for the
// fallback sprite; the sprite table installs it.
void Texture_SetSpriteFirstFrame(int32_t (*firstFrame)(int32_t sprite));
int32_t Texture_SpriteFirstFrame(int32_t sprite);
