// The texture table (GR_Texture.h): creation, the lookup every textured
// draw goes through with its fallback, and freeing.
#include "sprite/GR_Texture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/Graphics_Device.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Image_Decode.h"
#include "sprite/Sprite_Table.h"
#include "sprite/TextureGroup.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Texture formats whose pixels are not 4 bytes (the rest are 4 or 1).
enum : int32_t {
    kFormatRGBA8 = 6,
    kFormatR16F = 9,
    kFormatR32F = 10,
    kFormatRGBA4 = 11,
    kFormatR8 = 12,
    kFormatRG8 = 13,
    kFormatRGBA16F = 14,
    kFormatRGBA32F = 15,
};
// Device creation flags.
constexpr uint32_t kCreateRenderTarget = 0x2;
// Joined to the flags by GR_Texture_Create for render targets alone, and there just while
// depthBuffers is on.
constexpr uint32_t kCreateDepth = 0x4;

struct TextureTable {
    std::vector<TextureRecord*> records;
    // Stored from outside through GR_Texture_SetWhiteId. Freeing that id or clearing the table
    // puts it back to -1, so it does not go on naming a slot that may be reused.
    int32_t whiteId = -1;
    bool depthBuffers = true;
    // 0 logs nothing, 1 logs textures that belong to a group, and higher values log those without
    // a group as well.
    int32_t debugLevel = 0;
};
// Never destroyed: records live until GR_Texture_FreeAll, which may come
// after static destructors have run (or never, in a tool).
TextureTable& g_table = *new TextureTable;

// Used to tell raw pixels from an image file by their length: a 10 x 10 texture of format 14 needs
// 10 x 10 x 8 = 800 bytes. A format not listed counts as one byte per pixel.
int BytesPerPixel(int32_t format)
{
    switch (format) {
    case kFormatRGBA8:
    case kFormatR32F: return 4;
    case kFormatR16F:
    case kFormatRGBA4:
    case kFormatRG8: return 2;
    case kFormatRGBA16F: return 8;
    case kFormatRGBA32F: return 16;
    default: return 1;
    }
}

// Takes over the device texture whatever the outcome: it ends up in a record or, when no slot is
// left, is destroyed here so that it does not leak. A null texture gives -1 without using a slot,
// so callers can pass a creation result straight in.
int32_t Adopt(D3DTexture* texture, int32_t width, int32_t height)
{
    if (!texture) return -1;
    const int32_t id = GR_Texture_AllocSlot();
    if (id < 0) {
        if (Texture_Device().destroy) Texture_Device().destroy(texture);
        return -1;
    }
    GR_Texture_SetDevice(g_table.records[size_t(id)], id, texture, width, height);
    return id;
}

TextureLoadManager* Manager() { return TextureLoadManager_Get(); }

// The fallback's device texture for a record that is not resident.
TextureRecord* LendFallback(TextureRecord* record)
{
    // Two candidates are tried in order: the first frame of the fallback sprite, then the embedded
    // image. The second is also reached when the sprite exists but its texture cannot be lent yet.
    TextureLoadManager* m = Manager();
    int32_t fallbackId = -1;
    bool fromSprite = false;
    if (m && m->fallbackSprite >= 0 && Sprite_Exists(m->fallbackSprite)) {
        fallbackId = Texture_SpriteFirstFrame(m->fallbackSprite);
        fromSprite = true;
    }
    auto lend = [record](int32_t id, bool allowPending) -> TextureRecord* {
        // EnsureLoaded is called rather than GR_Texture_Get, because Get would come back to
        // LendFallback when the fallback itself is absent. The load is forced, so the fallback
        // arrives even with implicit loading off. With allowPending this may succeed before there
        // is a texture, which is why the pointer is tested below.
        if (!GR_Texture_EnsureLoaded(id, allowPending, true, false, false)) return nullptr;
        TextureRecord* fallback = GR_Texture_Find(id);
        // A record that is itself borrowing is refused, so the pointer passed on belongs to the
        // record it is taken from.
        if (!fallback || fallback->borrowed || !fallback->deviceTexture) return nullptr;
        // The pointer and the flag are all that change; the record keeps its own sizes and UV
        // scale.
        record->deviceTexture = fallback->deviceTexture;
        // The flag keeps GR_Texture_IsResident false, so later calls still try to load the real
        // page, and it stops GR_Texture_Free from destroying a texture owned by another record.
        // GR_Texture_SetDevice clears it.
        record->borrowed = 1;
        return record;
    };
    if (fromSprite)
        if (TextureRecord* lent = lend(fallbackId, true)) return lent;
    if (TexturePageEntry* image = EMBI_FallbackImage())
        if (TextureRecord* lent = lend(image->texturePage, false)) return lent;
    return nullptr;
}

void LogDevice(const char* what, int32_t id, int32_t width, int32_t height)
{
    if (g_table.debugLevel == 0 || id < 0) return;
    const TextureRecord* record = GR_Texture_Find(id);
    const TextureGroup* group = record ? TextureGroup_Get(record->group) : nullptr;
    if (group)
        MainConsole.Output("%s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, group->name, id,
                           width, height);
    else if (g_table.debugLevel > 1)
        MainConsole.Output("%s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, id, width, height);
}

int32_t (*g_spriteFirstFrame)(int32_t sprite) = nullptr;

}  // namespace

void Texture_SetSpriteFirstFrame(int32_t (*firstFrame)(int32_t sprite)) { g_spriteFirstFrame = firstFrame; }
int32_t Texture_SpriteFirstFrame(int32_t sprite) { return g_spriteFirstFrame ? g_spriteFirstFrame(sprite) : -1; }

// The slot is not reserved by this call: inUse stays 0 until GR_Texture_SetDevice sets it, so a
// second call before that returns the same id. The search takes the lowest free slot and costs
// time in proportion to the table's size.
int32_t GR_Texture_AllocSlot()
{
    // The pageIndex test keeps slots of data-file pages out of reuse even when they are not in
    // use.
    for (size_t i = 0; i < g_table.records.size(); ++i)
        if (!g_table.records[i]->inUse && g_table.records[i]->pageIndex == -1) {
            *g_table.records[i] = TextureRecord{};
            return int32_t(i);
        }
    // The new id equals the current size, so stopping here keeps ids below the bit that marks
    // entry handles.
    if (g_table.records.size() >= size_t(kTextureIdLimit)) return -1;
    g_table.records.push_back(new TextureRecord{});
    return int32_t(g_table.records.size() - 1);
}

// The texture may be null, as for a page whose image comes later; the device size then falls back
// to the given width and height. A pointer already in the record is overwritten, not destroyed, as
// a borrowed one must be.
void GR_Texture_SetDevice(TextureRecord* record, int32_t id, D3DTexture* texture, int32_t width, int32_t height)
{
    const TextureDevice& device = Texture_Device();
    if (texture && device.setId) device.setId(texture, id);
    int32_t tw = width, th = height;
    if (texture && device.size) device.size(texture, &tw, &th);
    // At least 1, so the reciprocals below stay finite for a zero or negative size.
    if (tw <= 0) tw = 1;
    if (th <= 0) th = 1;
    // This is what claims the slot handed out by GR_Texture_AllocSlot.
    record->inUse = 1;
    record->borrowed = 0;
    record->deviceTexture = texture;
    record->width = int16_t(width);
    record->height = int16_t(height);
    record->texWidth = int16_t(tw);
    record->texHeight = int16_t(th);
    // The scale comes from the device texture, not from the used size: with 100 pixels used of a
    // 128 wide texture it is 1/128, and the used part ends at U = 100/128 = 0.78125.
    record->invTexWidth = 1.0f / float(tw);
    record->invTexHeight = 1.0f / float(th);
}

// Returns an id whenever a slot can be had, even if no device texture was made. Such a record is
// in use but not resident, with a size of 1 x 1 unless the data gave another, and a later load can
// fill it.
int32_t GR_Texture_CreateFromPageData(const uint8_t* data, int64_t length, bool flag)
{
    const int32_t id = GR_Texture_AllocSlot();
    if (id < 0) return -1;
    TextureRecord* record = g_table.records[size_t(id)];
    D3DTexture* texture = nullptr;
    int32_t w = 1, h = 1;
    if (data && length > 0) {
        int32_t pw, ph;
        // The length test comes first so that the 16 header bytes can be read; width and height
        // are taken from offsets 4 and 8.
        if (length >= 16 && std::memcmp(data, "RAW ", 4) == 0) {
            // {"RAW ", width, height, kind, pixels}: checked by the TXTR reader.
            std::memcpy(&w, data + 4, 4);
            std::memcpy(&h, data + 8, 4);
        } else if (Image_GetSize(data, uint64_t(length), &pw, &ph) && pw > 0 && ph > 0) {
            w = pw, h = ph;
        }
        const TextureDevice& device = Texture_Device();
        if (device.createFromImage) texture = device.createFromImage(data, length, w, h, false, flag);
    }
    GR_Texture_SetDevice(record, id, texture, w, h);
    // While this is -1 the slot counts as a run-time texture and is released by GR_Texture_Free;
    // the id becomes permanent once a page number is stored here.
    record->pageIndex = -1;
    return id;
}

// The length alone decides how the bytes are read: for 2 x 2 pixels of format 14, exactly 32 bytes
// are raw pixels, and any other length is handed on as an image file.
int32_t GR_Texture_CreateFromPixels(int32_t width, int32_t height, const uint8_t* bytes, int64_t length,
                                    int32_t format)
{
    if (width <= 0 || height <= 0 || !bytes) return -1;
    const TextureDevice& device = Texture_Device();
    // The product is formed in 64 bits, so large sizes do not wrap round and match a short buffer.
    if (length == int64_t(width) * height * BytesPerPixel(format)) {
        if (!device.create) return -1;
        D3DTexture* texture = device.create(width, height, 0, format);
        if (!texture) return -1;
        // On failure the texture has no record yet, so it is destroyed directly and not through
        // GR_Texture_Free.
        if (device.fill && !device.fill(texture, bytes, length, width, height, format)) {
            device.destroy(texture);
            return -1;
        }
        return Adopt(texture, width, height);
    }
    return GR_Texture_CreateFromImageFile(bytes, length);
}

// The length passed on is computed with the same four bytes per pixel that the format has, so the
// image-file route is not taken.
int32_t GR_Texture_CreateFromRGBA(int32_t width, int32_t height, const uint8_t* pixels)
{
    return GR_Texture_CreateFromPixels(width, height, pixels, int64_t(width) * height * 4, kFormatRGBA8);
}

// The pixels are passed on without an intermediate copy, and the bitmap remains their owner.
int32_t GR_Texture_CreateFromBitmap(const CBitmap32& bitmap)
{
    int32_t size;
    const uint32_t* pixels = bitmap.GetPixelData(&size);
    if (!bitmap.IsValid() || !pixels) return -1;
    return GR_Texture_CreateFromRGBA(bitmap.GetWidth(), bitmap.GetHeight(), reinterpret_cast<const uint8_t*>(pixels));
}

int32_t GR_Texture_CreateFromImageFile(const uint8_t* data, int64_t length)
{
    int32_t w, h;
    // Bytes whose image size cannot be read are refused before a device texture or slot is used,
    // whereas GR_Texture_CreateFromPageData still returns an id for them.
    if (!data || length <= 0 || !Image_GetSize(data, uint64_t(length), &w, &h) || w <= 0 || h <= 0) return -1;
    const TextureDevice& device = Texture_Device();
    if (!device.createFromImage) return -1;
    return Adopt(device.createFromImage(data, length, w, h, true, true), w, h);
}

// Ownership passes even on failure: if the table is full the texture has been destroyed when this
// returns -1, so the caller must not use it afterwards.
int32_t GR_Texture_Wrap(D3DTexture* texture, int32_t width, int32_t height) { return Adopt(texture, width, height); }

int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget, uint32_t extraFlags, int32_t format)
{
    const TextureDevice& device = Texture_Device();
    if (!device.create) return -1;
    // The shift by three puts the extra flags above the two named bits: a render target with depth
    // and extra flag 1 gets 0x2 | 0x4 | 0x8 = 0xE. Without renderTarget the extra flags are
    // ignored.
    uint32_t flags = 0;
    if (renderTarget)
        flags = kCreateRenderTarget | (g_table.depthBuffers ? kCreateDepth : 0) | (extraFlags << 3);
    return Adopt(device.create(width, height, flags, format), width, height);
}

int32_t GR_Texture_CreateGlyphPage(int32_t width, int32_t height, const uint8_t* coverage)
{
    if (width <= 0 || height <= 0 || !coverage) return -1;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    auto* pixels = static_cast<uint32_t*>(MemAlloc(count * 4));
    // Coverage 0x80 becomes 0x80FFFFFF: the colour is white throughout and just the alpha varies.
    for (uint64_t i = 0; i < count; ++i) pixels[i] = 0xFFFFFFu | uint32_t(coverage[i]) << 24;
    const TextureDevice& device = Texture_Device();
    int32_t id = device.create ? Adopt(device.create(width, height, 0, kFormatRGBA8), width, height) : -1;
    if (id >= 0) {
        // The texture was adopted a moment ago and is resident, so this takes the fast path of
        // GR_Texture_Get and starts no load.
        TextureRecord* record = GR_Texture_Get(id, false, true, true, true);
        if (!record || record->borrowed || !device.fill ||
            !device.fill(record->deviceTexture, reinterpret_cast<uint8_t*>(pixels), int64_t(count * 4), width,
                         height, kFormatRGBA8)) {
            // Gives back both the device texture and the slot, so a failed fill leaves no blank
            // page behind.
            GR_Texture_Free(id);
            id = -1;
        }
    }
    // Success and failure meet here, so the temporary pixels are released on both.
    MemoryManager::Free(pixels);
    return id;
}

bool GR_Texture_IsResident(const TextureRecord* record)
{
    return record && record->deviceTexture && !record->borrowed;
}

// The result depends on allowPending: when it is set, a load that is merely queued or not
// permitted counts as success, so true does not mean that a device texture exists. Without it,
// true means that the texture is resident or that its group is marked as loaded.
bool GR_Texture_EnsureLoaded(int32_t id, bool allowPending, bool forceLoad, bool synchronous, bool viaGroup)
{
    TextureRecord* record = GR_Texture_Find(id);
    if (!record) return false;
    TextureLoadManager* m = Manager();
    const bool resident = GR_Texture_IsResident(record);
    // In explicit mode nothing is started here, except for internal records or when the caller
    // forces it. Without a manager not even those can load.
    if (!m || (!forceLoad && !record->internal && !m->implicitLoading)) return allowPending || resident;
    const bool asynchronous = m->asyncLoading && !synchronous;
    // Groups of load kind 1 are fetched as a whole. This branch comes before the test for
    // residency, so a resident texture can still cause the rest of its group to be fetched.
    TextureGroup* group = viaGroup ? TextureGroup_Get(record->group) : nullptr;
    if (group && group->loadKind == 1) {
        if (group->loaded) return true;
        // A request for the group already exists, so no second one is made.
        if (m->FindGroupRequest(record->group, true) >= 0) return allowPending || resident;
        TextureGroupRequest* request = m->NewGroupRequest(record->group, true);
        m->QueueFetch(request, asynchronous);
        // A synchronous request is finished with here and deleted; an asynchronous one has to
        // outlive this call.
        if (!asynchronous) delete request;
        // The record is looked up again because the load may have changed it; the value in
        // resident dates from before.
        return allowPending || GR_Texture_IsResident(GR_Texture_Find(id));
    }
    if (resident) return true;
    // The texture is known not to be resident at this point, so a pending request counts as
    // success just when the caller accepts that.
    if (m->HasPageRequest(id, true)) return allowPending;
    TexturePageRequest* request = m->NewPageRequest(id, true);
    m->LoadTextureFile(request, asynchronous);
    if (!asynchronous) TextureLoadManager::DeletePageRequest(request);
    return allowPending || GR_Texture_IsResident(GR_Texture_Find(id));
}

TextureRecord* GR_Texture_Find(int32_t id)
{
    // The sign is tested before the cast, which would turn a negative id into a huge index. Entry
    // handles fail the size test, as they lie at or above kTextureIdLimit.
    if (id < 0 || size_t(id) >= g_table.records.size()) return nullptr;
    TextureRecord* record = g_table.records[size_t(id)];
    return record->inUse ? record : nullptr;
}

// With allowPending the record may come back while its deviceTexture is still null, so such
// callers must test the pointer before drawing.
TextureRecord* GR_Texture_Get(int32_t id, bool allowPending, bool forceLoad, bool synchronous, bool viaGroup)
{
    TextureRecord* record = GR_Texture_Find(id);
    if (!record) return nullptr;
    // The fast path: resident, nothing to ask the manager.
    if (GR_Texture_IsResident(record)) return record;
    if (GR_Texture_EnsureLoaded(id, allowPending, forceLoad, synchronous, viaGroup)) return record;
    // Reached when EnsureLoaded reported failure although the texture has arrived; the mismatch is
    // logged and the texture used.
    if (GR_Texture_IsResident(record)) {
        MainConsole.Output("State error for texture %d\n", id);
        return record;
    }
    return LendFallback(record);
}

D3DTexture* GR_Texture_GetGPUTexture(int32_t id)
{
    // Get may start a load and lend the fallback on the way. The borrowed flag is tested so that
    // the caller gets null and not another record's texture.
    TextureRecord* record = GR_Texture_Get(id, false, false, false, true);
    return record && !record->borrowed ? record->deviceTexture : nullptr;
}

void GR_Texture_Prefetch(int32_t id)
{
    // The first call follows the loading mode and returns true just for a resident texture or a
    // loaded group; otherwise the load it may have started is left to run.
    if (GR_Texture_EnsureLoaded(id, false, false, false, true)) GR_Texture_Get(id, false, true, false, true);
}

TextureRecord* GR_Texture_Touch(int32_t id, int32_t) { return GR_Texture_Get(id, false, false, false, true); }

namespace {
float UVExtent(int32_t handle, bool width)
{
    if (handle == -1) return 1.0f;
    int32_t id = handle;
    // With allowPending set this fails only when no record in use has that id, so failure means a
    // free slot, an entry handle or a bad number.
    if (!GR_Texture_EnsureLoaded(handle, true, false, false, true)) {
        // A number inside the table is a freed texture id, not an entry handle, and must not be
        // looked up as one.
        if (handle >= 0 && handle < GR_Texture_Count()) return 1.0f;
        const TexturePageEntry* entry = TPE_FromHandle(handle);
        if (!entry) return 1.0f;
        id = entry->texturePage;
    }
    const TextureRecord* record = GR_Texture_Get(id, true, false, false, true);
    if (!record) return 1.0f;
    // A 100 pixel wide texture on a 128 wide device texture gives 100 x 1/128 = 0.78125.
    return width ? record->width * record->invTexWidth : record->height * record->invTexHeight;
}
}  // namespace

float GR_Texture_GetUVWidth(int32_t handle) { return UVExtent(handle, true); }
float GR_Texture_GetUVHeight(int32_t handle) { return UVExtent(handle, false); }

void GR_Texture_Free(int32_t id)
{
    if (id < 0 || size_t(id) >= g_table.records.size()) return;
    TextureRecord* record = g_table.records[size_t(id)];
    if (record->deviceTexture && !record->borrowed) {
        if (Texture_Device().destroy) Texture_Device().destroy(record->deviceTexture);
        record->deviceTexture = nullptr;
    }
    // One member is gone, so the group no longer counts as loaded; otherwise EnsureLoaded would
    // return early and not fetch it again.
    if (TextureGroup* group = TextureGroup_Get(record->group)) group->loaded = 0;
    // Data-file pages stay in use without a device texture, so their ids remain valid and can be
    // loaded again.
    if (record->pageIndex == -1) record->inUse = 0;
    if (id == g_table.whiteId) g_table.whiteId = -1;
}

void GR_Texture_FreeAll()
{
    // Must come before the table is cleared, since that deletes the records holding the device
    // texture pointers.
    for (size_t i = 0; i < g_table.records.size(); ++i) GR_Texture_Free(int32_t(i));
    GR_Texture_ClearTable();
    // No surface may name a texture that is gone: the surface table goes too.
    if (void (*freeSurfaces)() = Graphics_WindowHooks().freeSurfaces) freeSurfaces();
}

// Every record pointer handed out earlier is invalid after this, and ids start again from 0.
void GR_Texture_ClearTable()
{
    for (TextureRecord* record : g_table.records) delete record;
    g_table.records.clear();
    g_table.whiteId = -1;
}

void GR_Texture_Flush(bool all)
{
    if (Texture_Device().releaseAll) Texture_Device().releaseAll(all);
}

void GR_Texture_RefreshGroupState(int32_t id)
{
    if (TextureRecord* record = GR_Texture_Find(id)) TextureGroup_RefreshState(record->group);
}

bool GR_Texture_IsFormatSupported(int32_t format)
{
    return Texture_Device().formatSupported && Texture_Device().formatSupported(format);
}

int32_t GR_Texture_Count() { return int32_t(g_table.records.size()); }
void GR_Texture_SetDepthBuffers(bool on) { g_table.depthBuffers = on; }
bool GR_Texture_DepthBuffers() { return g_table.depthBuffers; }
int32_t GR_Texture_WhiteId() { return g_table.whiteId; }
void GR_Texture_SetWhiteId(int32_t id) { g_table.whiteId = id; }
void GR_Texture_SetDebugLevel(int32_t level) { g_table.debugLevel = level; }
int32_t GR_Texture_DebugLevel() { return g_table.debugLevel; }
void GR_Texture_LogUnpacked(int32_t id, int32_t w, int32_t h) { LogDevice("Texture unpacked", id, w, h); }
void GR_Texture_LogFlushed(int32_t id, int32_t w, int32_t h) { LogDevice("Texture flushed", id, w, h); }
