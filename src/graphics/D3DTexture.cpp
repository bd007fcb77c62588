// Device textures, their device parts and binding (see D3DTexture.h).
// Invariant: a stage's device binding is either a record's shader view or
// the placeholder; g_tex.bound holds the record (none for the placeholder).
#include "graphics/D3DTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/D3DStateManager.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Transform.h"
#include "host/Console.h"
#include "host/Debug_Profiler.h"
#include "host/Error.h"
#include "platform/Platform_Device.h"

namespace {

// The largest side a device texture may have; larger ones get a message
// and no device texture.
constexpr int32_t kMaxSide = 16384;
// Pushes on top of the base set, so the array holds kMaxPushedSets + 1 entries and setDepth runs
// from 0 to 8.
constexpr int kMaxPushedSets = 8;

// Borrowed records: a set never deletes its textures. Deleting a texture therefore has to take it
// out of the sets first, which ReplaceInSets does for every level, current or not.
struct TargetSet {
    D3DTexture* colours[4] = {};
    D3DTexture* depth = nullptr;
};

// Main state of the module. first heads the doubly linked list of live records, sets[setDepth] is
// the current target set, and placeholder and screen are records created and deleted here. Each of
// the three hooks may be null and is tested before use.
struct TextureState {
    D3DTexture* first = nullptr;
    D3DTexture* bound[8] = {};
    TargetSet sets[kMaxPushedSets + 1];
    int setDepth = 0;
    D3DTexture* placeholder = nullptr;
    D3DTexture* screen = nullptr;
    D3DTextureDecodeFn decode = nullptr;
    D3DTextureStaticTestFn isStatic = nullptr;
    D3DTextureResidencyFn residency = nullptr;
};
TextureState g_tex;

// Unknown is the mark of an unsupported format: SetupDevicePart refuses it and
// Graphics_TextureFormatIsSupported tests for it. A format added here also needs its size in
// Graphics_TextureFormatBytesPerPixel, which falls back to 1.
DeviceFormat ToDevice(int32_t format)
{
    switch (format) {
    case kTexFormatRGBA8: return DeviceFormat::RGBA8;
    case kTexFormatR16F: return DeviceFormat::R16F;
    case kTexFormatR32F: return DeviceFormat::R32F;
    case kTexFormatRGBA4: return DeviceFormat::BGRA4;
    case kTexFormatR8: return DeviceFormat::R8;
    case kTexFormatRG8: return DeviceFormat::RG8;
    case kTexFormatRGBA16F: return DeviceFormat::RGBA16F;
    case kTexFormatRGBA32F: return DeviceFormat::RGBA32F;
    default: return DeviceFormat::Unknown;
    }
}

void Link(D3DTexture* t)
{
    t->next = g_tex.first;
    if (g_tex.first) g_tex.first->prev = t;
    g_tex.first = t;
}

// Both links are cleared at the end, and the head moves only if it really is t, so unlinking a
// record that is not in the list changes nothing.
void Unlink(D3DTexture* t)
{
    if (t->prev) t->prev->next = t->next;
    else if (g_tex.first == t) g_tex.first = t->next;
    if (t->next) t->next->prev = t->prev;
    t->next = t->prev = nullptr;
}

uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The record is no longer resident: bit 7 goes, and the hook hears of it.
void LeaveResidency(D3DTexture* t)
{
    if (!(t->flags & kTexCountedInGroup)) return;
    t->flags &= ~kTexCountedInGroup;
    if (g_tex.residency) g_tex.residency(t, false);
}

// Frees the device objects only and leaves kTexCountedInGroup alone. A caller that is about to
// rebuild the part calls this by itself; one that gives the texture up calls LeaveResidency as
// well.
void ReleasePart(D3DTexture* t)
{
    D3DTextureDevice* part = t->device;
    if (!part) return;
    Device_ReleaseTexture(part->texture);
    Device_ReleaseTexture(part->multisample);
    Device_ReleaseTexture(part->depth);
    delete part;
    t->device = nullptr;
}

// Builds the device part from the first source that applies: the caller's pixels, the record's own
// pixel buffer, a raw image, or the decoder's output. If pixels is still null after that, the
// texture becomes a render target. On failure t->device stays null. The size comes from the source
// used, so it can differ from t->width and t->height.
bool SetupDevicePart(D3DTexture* t, int mipMode, const uint8_t* explicitPixels, int32_t ew, int32_t eh)
{
    if (!Device_Exists()) return false;
    const uint8_t* pixels = nullptr;
    int32_t w = t->width, h = t->height;
    // Must outlive the CreateTexture2D call below, since pixels may point into it.
    std::vector<uint8_t> decoded;
    if (explicitPixels) {
        pixels = explicitPixels;
        w = ew;
        h = eh;
    } else if (!t->sourceImage) {
        pixels = t->pixels;
    } else if (t->sourceLength >= 16 && std::memcmp(t->sourceImage, "RAW ", 4) == 0) {
        // The raw header is 16 bytes: tag, width, height and kind, each four bytes and
        // little-endian. A 10 x 10 image at 4 bytes per pixel needs 400 bytes after the header; a
        // shorter one is refused before pixels is set.
        w = int32_t(Read32(t->sourceImage + 4));
        h = int32_t(Read32(t->sourceImage + 8));
        int64_t need = int64_t(w) * int64_t(h) * Graphics_TextureFormatBytesPerPixel(t->format);
        if (w <= 0 || h <= 0 || t->sourceLength - 16 < need) return false;
        pixels = t->sourceImage + 16;
    } else if (g_tex.decode) {
        int dw = 0, dh = 0;
        if (!g_tex.decode(t->sourceImage, t->sourceLength, (t->flags & kTexNoDecodeOption) == 0, &decoded, &dw, &dh)) {
            return false;
        }
        pixels = decoded.data();
        w = dw;
        h = dh;
    } else {
        return false;
    }
    if (w > kMaxSide || h > kMaxSide) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                      "maximum allowable dimension (%d)\n",
                      int(w), int(h), int(kMaxSide));
        Graphics_ShowMessage(text);
        return false;
    }
    if (w <= 0 || h <= 0) return false;
    DeviceFormat format = ToDevice(t->format);
    if (format == DeviceFormat::Unknown) return false;
    const int bpp = Device_FormatBytesPerPixel(format);
    // Mip levels are made on the CPU by D3DTexture_HalveRGBA8, which handles four 8-bit channels
    // only, so other formats and render targets stay at one level.
    const bool mipCapable = t->format == kTexFormatRGBA8 && pixels;
    int levels = 1;
    if (mipCapable && (mipMode == 1 || (mipMode == 2 && (t->flags & kTexMarkedForMips)))) {
        // One level per halving of the longer side down to 1: 256 x 64 gives 9 levels. A mipLimit
        // of 3 then cuts that to 4, the base and three smaller ones; a limit below 1 leaves the
        // full chain.
        int side = std::max(w, h);
        while (side > 1) side >>= 1, ++levels;
        if (t->mipLimit >= 1) levels = std::min(levels, t->mipLimit + 1);
    }

    auto* part = new D3DTextureDevice;
    part->mipLevels = levels;
    if (mipCapable) part->flags |= kTexDeviceMipCapable;
    DeviceTextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.mipLevels = levels;
    desc.format = format;
    desc.bind = kDeviceBindShaderResource;
    DeviceResult r;
    // With antialiasing there are two textures: the multisampled one is drawn to, and the plain
    // one receives the resolve and is sampled. If the multisampled one can't be made, its flag
    // stays clear and ApplySet draws straight to the plain texture.
    if (!pixels) {
        int samples = Graphics_GetAALevel();
        if (samples > 1 && Device_MultisampleQualityLevels(format, samples) > 0) {
            DeviceTextureDesc ms = desc;
            ms.samples = samples;
            ms.bind = kDeviceBindRenderTarget;
            r = Device_CreateTexture2D(ms, nullptr, &part->multisample);
            GRAPHICS_CHECK(r, "GR_D3D_Device->CreateTexture2D");
            if (part->multisample) part->flags |= kTexDeviceMultisampled;
        }
        desc.bind |= kDeviceBindRenderTarget;
        r = Device_CreateTexture2D(desc, nullptr, &part->texture);
    } else {
        std::vector<DeviceSubresource> initial(static_cast<size_t>(levels));
        // Keeps every generated level alive until the texture is created. The pointers in initial
        // and src stay valid while this outer vector grows, because moving an inner vector keeps
        // its buffer.
        std::vector<std::vector<uint8_t>> mips;
        initial[0] = {pixels, int64_t(w) * bpp};
        int lw = w, lh = h;
        const uint8_t* src = pixels;
        for (int level = 1; level < levels; ++level) {
            int nw = 0, nh = 0;
            mips.push_back(D3DTexture_HalveRGBA8(src, lw, lh, &nw, &nh));
            src = mips.back().data();
            lw = nw;
            lh = nh;
            initial[size_t(level)] = {src, int64_t(lw) * 4};
        }
        r = Device_CreateTexture2D(desc, initial.data(), &part->texture);
        if (levels > 1) part->flags |= kTexDeviceHasMips;
    }
    GRAPHICS_CHECK(r, "GR_D3D_Device->CreateTexture2D");
    // The part is attached to the record just so that ReleasePart can free it, along with a
    // multisampled texture that may already exist.
    if (!part->texture) {
        t->device = part;
        ReleasePart(t);
        return false;
    }
    // Depth and colour buffers bound together need the same sample count, so it is read from the
    // multisampled texture that was really created. Without one, depth stays single-sampled like
    // the plain texture.
    if (!pixels && (t->flags & kTexWantsDepth)) {
        DeviceTextureDesc depth = desc;
        depth.format = DeviceFormat::D24S8;
        depth.bind = kDeviceBindDepthStencil;
        depth.mipLevels = 1;
        if (part->multisample) depth.samples = Device_TextureDesc(part->multisample).samples;
        GRAPHICS_CHECK(Device_CreateTexture2D(depth, nullptr, &part->depth), "GR_D3D_Device->CreateDepthStencilView");
    }
    t->device = part;
    // The flag makes the hook fire once per stay on the device: a part that is released and
    // remade, for another mip mode say, is not counted twice.
    if (!(t->flags & kTexCountedInGroup)) {
        t->flags |= kTexCountedInGroup;
        if (g_tex.residency) g_tex.residency(t, true);
    }
    return true;
}

// The forced path skips the same-texture and target checks in Graphics_BindTexture and puts the
// placeholder on each stage that held t.
void ForceUnbind(const D3DTexture* t)
{
    for (int stage = 0; stage < 8; ++stage) {
        if (g_tex.bound[stage] == t) Graphics_BindTexture(stage, nullptr, true);
    }
}

// Puts another texture (or none) in the old one's place in every set.
void ReplaceInSets(const D3DTexture* old, D3DTexture* fresh)
{
    for (auto& set : g_tex.sets) {
        for (auto& c : set.colours) {
            if (c == old) c = fresh;
        }
        if (set.depth == old) set.depth = fresh;
    }
}

// Sends the current set to the device, creating missing device parts on the way. Call it after
// every change to sets or setDepth, since the device doesn't follow the arrays by itself. Empty
// slots stay null in place, so a texture in slot 2 is still bound as target 2.
void ApplySet()
{
    if (!Device_Exists()) return;
    TargetSet& set = g_tex.sets[g_tex.setDepth];
    DeviceTexture* colours[4] = {};
    DeviceTexture* depth = nullptr;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        D3DTexture* t = set.colours[i];
        if (!t) continue;
        if (!t->device) D3DTexture_EnsureDeviceTexture(t, false, -1, nullptr, 0, 0);
        if (!t->device) continue;
        if (t->device->multisample) {
            // Drawing will land in the multisampled texture, so the plain one is out of date until
            // D3DTexture_EnsureDeviceTexture is called with resolve set.
            t->device->flags |= kTexDeviceResolvePending;
            colours[i] = t->device->multisample;
        } else {
            colours[i] = t->device->texture;
        }
        // Direct3D doesn't allow one resource to be read by a shader and written as a target at
        // once, so the texture leaves all sampler stages before it is bound.
        ForceUnbind(t);
        any = true;
    }
    if (D3DTexture* d = set.depth) {
        if (!d->device) D3DTexture_EnsureDeviceTexture(d, false, -1, nullptr, 0, 0);
        if (d->device && d->device->depth) {
            depth = d->device->depth;
            any = true;
        }
    }
    if (!any) Device_SetRenderTargets(nullptr, 0, nullptr);
    else Device_SetRenderTargets(colours, 4, depth);
}

}  // namespace

// Unknown formats count as 1 byte. D3DTexture_Create can thus still allocate a buffer for them,
// but SetupDevicePart gives them no device texture.
int Graphics_TextureFormatBytesPerPixel(int32_t format)
{
    switch (format) {
    case kTexFormatRGBA8: case kTexFormatR32F: return 4;
    case kTexFormatR16F: case kTexFormatRGBA4: case kTexFormatRG8: return 2;
    case kTexFormatRGBA16F: return 8;
    case kTexFormatRGBA32F: return 16;
    default: return 1;
    }
}

bool Graphics_TextureFormatIsSupported(int32_t format) { return ToDevice(format) != DeviceFormat::Unknown; }

void D3DTexture_SetDecoder(D3DTextureDecodeFn decode) { g_tex.decode = decode; }
void D3DTexture_SetStaticImageTest(D3DTextureStaticTestFn test) { g_tex.isStatic = test; }
void D3DTexture_SetResidencyHook(D3DTextureResidencyFn hook) { g_tex.residency = hook; }

// Returns a linked record without a device part; that is built on first use. The pixel buffer
// comes from malloc uncleared, so the caller has to fill it before the texture is used.
D3DTexture* D3DTexture_Create(int32_t width, int32_t height, int32_t mipLimit, uint32_t flags, int32_t format)
{
    if (width < 0 || height < 0) return nullptr;
    auto* t = new D3DTexture;
    t->format = format;
    if (flags & kTexCreateMips) t->flags |= kTexMarkedForMips;
    if (flags & kTexCreateKeep) t->flags |= kTexKeep;
    if (flags & kTexCreateRenderTarget) {
        t->flags |= kTexRenderTarget;
        if (flags & kTexCreateDepth) t->flags |= kTexWantsDepth;
        // A target gets no pixel buffer, and it is this null, not kTexRenderTarget, that makes
        // SetupDevicePart build a render target. The size is not cut to Graphics_MaxTextureSize as
        // it is below.
        t->mipLimit = 0;
        t->width = width;
        t->height = height;
    } else {
        const int32_t cap = Graphics_MaxTextureSize();
        t->width = std::min(width, cap);
        t->height = std::min(height, cap);
        t->mipLimit = mipLimit;
        const int64_t bytes = int64_t(t->width) * int64_t(t->height) * Graphics_TextureFormatBytesPerPixel(format);
        if (bytes > 0) {
            t->pixels = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
            if (!t->pixels) {
                delete t;
                return nullptr;
            }
        }
    }
    Link(t);
    return t;
}

D3DTexture* D3DTexture_CreateFromImage(const uint8_t* data, int64_t length, int32_t width, int32_t height,
                                       int32_t format, bool owned, bool decodeOption)
{
    auto* t = new D3DTexture;
    // A raw record names its own format: kind 1 is rgba4unorm, any other
    // rgba8unorm.
    if (data && length >= 16 && std::memcmp(data, "RAW ", 4) == 0)
        format = Read32(data + 12) == 1 ? kTexFormatRGBA4 : kTexFormatRGBA8;
    // The given size is kept as it is, while the device texture takes its size from the image
    // data. No pixel buffer is made, so Graphics_CopySurface refuses such a record and
    // D3DTexture_UploadRect does nothing with it.
    t->format = format;
    t->width = width;
    t->height = height;
    t->sourceImage = data;
    t->sourceLength = length;
    t->sourceOwned = owned;
    if (!decodeOption) t->flags |= kTexNoDecodeOption;
    Link(t);
    return t;
}

// Makes sure t has a device part that suits mipMode: 0 wants no mips, 1 wants them, 2 follows the
// texture's kTexMarkedForMips, and -1 accepts a part as it stands and builds a new one with one
// level. Returns false when no part could be made.
bool D3DTexture_EnsureDeviceTexture(D3DTexture* t, bool resolve, int mipMode, const uint8_t* pixels, int32_t width,
                                    int32_t height)
{
    if (!t) return false;
    if (t->device) {
        const bool hasMips = (t->device->flags & kTexDeviceHasMips) != 0;
        const bool capable = (t->device->flags & kTexDeviceMipCapable) != 0;
        // A part is remade only if its mips differ from the wish and the wish can be met. With
        // mode 1, a one-level R8 texture is not mip-capable and is kept; without that test it
        // would be rebuilt on every call. Explicit pixels force a rebuild each time.
        bool remake = (mipMode == 1 && !hasMips && capable) || (mipMode == 0 && hasMips) ||
                      (mipMode == 2 && ((t->flags & kTexMarkedForMips) != 0) != hasMips && capable) || pixels;
        if (remake) ReleasePart(t);
    }
    if (!t->device && !SetupDevicePart(t, mipMode, pixels, width, height)) return false;
    if (resolve && (t->device->flags & kTexDeviceResolvePending) && t->device->multisample) {
        Device_ResolveTexture(t->device->texture, t->device->multisample);
        t->device->flags &= ~kTexDeviceResolvePending;
    }
    return true;
}

// The mip mode is taken from stage 0, whichever stage the texture will be bound to.
bool D3DTexture_Prepare(D3DTexture* t)
{
    return D3DTexture_EnsureDeviceTexture(t, true, int(RenderStateManager::GetSamplerState(0, kSS_MipEnable)), nullptr,
                                          0, 0);
}

// The pixels go into the device part only, not into the record. If that part is released, the next
// one is built from the record's own buffer or image.
bool D3DTexture_Upload(D3DTexture* t, const uint8_t* pixels, int32_t width, int32_t height)
{
    return D3DTexture_EnsureDeviceTexture(t, true, int(RenderStateManager::GetSamplerState(0, kSS_MipEnable)), pixels,
                                          width, height);
}

// The record and its source data stay, so the next D3DTexture_EnsureDeviceTexture builds the part
// again and reports it to the residency hook anew.
void D3DTexture_ReleaseDevice(D3DTexture* t)
{
    if (!t) return;
    LeaveResidency(t);
    ReleasePart(t);
}

// Copies a changed part of t->pixels to level 0 of an existing device texture. Without one there
// is nothing to do, because the whole buffer is read when the part is built.
void D3DTexture_UploadRect(D3DTexture* t, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!t || !t->pixels || !t->device || !t->device->texture) return;
    int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    // Added in 64 bits so that a large x plus width can't overflow. With x = -4 and width = 10 the
    // clipped columns are 0 to 6, the end excluded.
    int32_t x1 = int32_t(std::min<int64_t>(int64_t(x) + width, t->width));
    int32_t y1 = int32_t(std::min<int64_t>(int64_t(y) + height, t->height));
    if (x1 <= x0 || y1 <= y0) return;
    const int64_t bpp = Graphics_TextureFormatBytesPerPixel(t->format);
    const int64_t pitch = int64_t(t->width) * bpp;
    Device_UpdateTexture(t->device->texture, 0, x0, y0, x1 - x0, y1 - y0, t->pixels + y0 * pitch + x0 * bpp, pitch);
}

void D3DTexture_ReleaseAllDevice(bool all)
{
    for (D3DTexture* t = g_tex.first; t; t = t->next) {
        if (all || !(t->flags & kTexKeep)) {
            for (int stage = 0; stage < 8; ++stage) {
                // Clearing the record keeps the early return in Graphics_BindTexture from taking
                // the texture as still bound, so the next bind builds its part again.
                if (g_tex.bound[stage] == t) g_tex.bound[stage] = nullptr;
            }
            LeaveResidency(t);
            ReleasePart(t);
        }
    }
}

// Copies an image into the record's pixel buffer from the top left corner, then brings the device
// up to date. A null texture or an empty size counts as done and returns true; a wrong format, too
// little data or a missing buffer returns false.
bool Graphics_CopySurface(D3DTexture* t, int32_t w, int32_t h, const void* data, int64_t length, int32_t format)
{
    if (!t || w <= 0 || h <= 0) return true;
    if (format != t->format) {
        DebugConsole.Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const int64_t bpp = Graphics_TextureFormatBytesPerPixel(format);
    const int64_t rows = std::min(t->height, h);
    // Source rows are w pixels apart even if fewer are copied. For 100 x 50 RGBA8 into 64 x 64,
    // rows is 50 and 20000 bytes are required, though only 64 pixels of each row are used.
    if (length < bpp * rows * int64_t(w)) {
        DebugConsole.Output("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    if (!t->pixels) return false;
    const int64_t cols = std::min(t->width, w);
    const int64_t pitch = int64_t(t->width) * bpp;
    const auto* src = static_cast<const uint8_t*>(data);
    for (int64_t y = 0; y < rows; ++y) {
        std::memcpy(t->pixels + y * pitch, src + y * int64_t(w) * bpp, size_t(cols * bpp));
        // Repeats the last pixel of the row once to its right, and the block below repeats the
        // last row once underneath, corner included. A linear filter reading just past the image
        // then meets its edge colour and not old buffer contents.
        if (w < t->width) std::memcpy(t->pixels + y * pitch + w * bpp, src + (y * w + w - 1) * bpp, size_t(bpp));
    }
    if (h < t->height) {
        std::memcpy(t->pixels + h * pitch, src + int64_t(h - 1) * w * bpp, size_t(cols * bpp));
        if (w < t->width) {
            std::memcpy(t->pixels + h * pitch + w * bpp, src + (int64_t(h - 1) * w + w - 1) * bpp, size_t(bpp));
        }
    }
    // A one-level texture can be updated in place. One with mips is dropped, because its smaller
    // levels would still show the old image; the next use rebuilds the chain from t->pixels.
    if (t->device && t->device->texture && t->device->mipLevels == 1) {
        Device_UpdateTexture(t->device->texture, 0, 0, 0, t->width, t->height, t->pixels, pitch);
    } else if (t->device) {
        ReleasePart(t);
    }
    return true;
}

// Takes the texture out of use but keeps the record, its pixels and its place in the list. The
// batch, the render state, the target sets and the stages let go of it before the device objects
// are released.
void Graphics_FreeTexture(D3DTexture* t)
{
    if (!t) return;
    Graphics_ForgetBatchTexture(t);
    RenderStateManager::ForgetTexture(t);
    ReplaceInSets(t, nullptr);
    ForceUnbind(t);
    LeaveResidency(t);
    ReleasePart(t);
}

// Deletes a surface unless it is still a colour target in the current set or in any pushed one
// below it, as restoring that set would bring it back. The screen target is exempt from this
// check.
void Graphics_FreeSurface(D3DTexture* t)
{
    if (!t) return;
    RenderStateManager::ForgetTexture(t);
    Graphics_ForgetBatchTexture(t);
    if (t != g_tex.screen) {
        for (int i = 0; i <= g_tex.setDepth; ++i) {
            for (auto* c : g_tex.sets[i].colours) {
                if (c == t) {
                    Error_Raise("Cannot free this surface - call surface_reset_target before calling surface_free\n");
                    return;
                }
            }
        }
    }
    D3DTexture_Delete(t);
}

// Ends the record for good. Graphics_FreeTexture has to run first, while the pointer is still
// valid for finding and clearing references. An owned sourceImage is released with free, so it
// must have come from malloc, unless the static test claims it.
void D3DTexture_Delete(D3DTexture* t)
{
    if (!t) return;
    Graphics_FreeTexture(t);
    // Data of the program's own images stays, whoever made the record.
    if (t->sourceOwned && !(g_tex.isStatic && g_tex.isStatic(t->sourceImage)))
        std::free(const_cast<uint8_t*>(t->sourceImage));
    std::free(t->pixels);
    Unlink(t);
    if (g_tex.placeholder == t) g_tex.placeholder = nullptr;
    if (g_tex.screen == t) g_tex.screen = nullptr;
    delete t;
}

// The render state manager gets the texture first, even if the bind below is then refused or
// skipped.
void Graphics_SetTexture(int stage, D3DTexture* texture)
{
    RenderStateManager::SetTexture(stage, texture);
    Graphics_BindTexture(stage, texture, false);
}

// Puts a texture or the placeholder on a stage. force skips both the same-texture shortcut and the
// target checks. Without a device nothing is bound and the record in g_tex.bound stays as it was.
void Graphics_BindTexture(int stage, D3DTexture* texture, bool force)
{
    if (stage < 0 || stage > 7) return;
    if (!force) {
        if (g_tex.bound[stage] == texture) return;
        // Inside a pushed set, a texture that is being drawn to is refused with a message and the
        // stage keeps its old binding.
        if (texture && g_tex.setDepth > 0) {
            const TargetSet& set = g_tex.sets[g_tex.setDepth];
            if (set.depth == texture) {
                DebugConsole.Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            for (auto* c : set.colours) {
                if (c == texture) {
                    DebugConsole.Output("Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
            }
        }
    }
    if (!Device_Exists()) return;
    auto bindPlaceholder = [&] {
        g_tex.bound[stage] = nullptr;
        D3DTexture* p = g_tex.placeholder;
        if (p && !p->device) D3DTexture_EnsureDeviceTexture(p, false, 0, nullptr, 0, 0);
        Device_SetShaderResource(stage, p && p->device ? p->device->texture : nullptr);
        ++DebugProfiler_State().tswaps;
    };
    if (!texture) {
        bindPlaceholder();
        return;
    }
    // Must come before bound[stage] is set, since the empty entry is what tells that the stage
    // goes from placeholder to texture and needs its sampler applied.
    if (!g_tex.bound[stage]) D3DStateManager::StageTextureBound(stage);
    // This may resolve a multisampled target or rebuild the part for the stage's mip mode, so the
    // shader view is fetched only afterwards.
    D3DTexture_EnsureDeviceTexture(texture, true, int(RenderStateManager::GetAppliedSamplerState(stage, kSS_MipEnable)),
                                   nullptr, 0, 0);
    if (!texture->device) {
        bindPlaceholder();
        return;
    }
    g_tex.bound[stage] = texture;
    Device_SetShaderResource(stage, texture->device->texture);
    ++DebugProfiler_State().tswaps;
}

bool Graphics_StageHasTexture(int stage) { return stage >= 0 && stage < 8 && g_tex.bound[stage] != nullptr; }
D3DTexture* Graphics_BoundTexture(int stage) { return (stage >= 0 && stage < 8) ? g_tex.bound[stage] : nullptr; }

// Pushes a copy of the current set. The targets stay the same, so the device needs no call, and a
// following Graphics_SetRenderTarget changes one slot of the copy. Returns false with 8 sets
// already pushed.
bool Graphics_SaveRenderTarget()
{
    if (g_tex.setDepth >= kMaxPushedSets) return false;
    g_tex.sets[g_tex.setDepth + 1] = g_tex.sets[g_tex.setDepth];
    ++g_tex.setDepth;
    return true;
}

bool Graphics_RestoreRenderTarget()
{
    // Batched draws belong to the set being left and must be drawn before the targets change. With
    // nothing pushed, the base set is simply applied again.
    Graphics_Flush();
    if (g_tex.setDepth > 0) --g_tex.setDepth;
    ApplySet();
    return true;
}

bool Graphics_SetRenderTarget(int slot, D3DTexture* texture)
{
    Graphics_Flush();
    if (slot < 0 || slot > 3) return false;
    TargetSet& set = g_tex.sets[g_tex.setDepth];
    set.colours[slot] = texture;
    // The depth buffer follows slot 0: a texture there brings its own depth, if it has one, and
    // null takes depth away as well. Slots 1 to 3 leave it alone.
    if (slot == 0) set.depth = texture;
    ApplySet();
    return true;
}

D3DTexture* Graphics_GetRenderTarget(int slot)
{
    return (slot >= 0 && slot < 4) ? g_tex.sets[g_tex.setDepth].colours[slot] : nullptr;
}

int Graphics_RenderTargetDepth() { return g_tex.setDepth; }
void Graphics_ApplyRenderTargets() { ApplySet(); }

// Reads a rectangle back as w * h tightly packed pixels. Parts outside the texture are zero; a
// rectangle wholly outside, a failed read or a size above 2^34 bytes gives an empty vector.
std::vector<uint8_t> Graphics_GetTextureData(D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h)
{
    std::vector<uint8_t> block;
    // Pending draws may target this texture, so they must reach the device before it is read.
    Graphics_Flush();
    if (!t || w <= 0 || h <= 0) return block;
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, t->width), y1 = std::min<int64_t>(int64_t(y) + h, t->height);
    if (x1 <= x0 || y1 <= y0) return block;
    if (!D3DTexture_EnsureDeviceTexture(t, true, -1, nullptr, 0, 0)) return block;
    const int64_t bpp = Graphics_TextureFormatBytesPerPixel(t->format);
    const int64_t bytes = int64_t(w) * int64_t(h) * bpp;
    if (bytes > (int64_t(1) << 34)) return block;
    try {
        block.assign(size_t(bytes), 0);
    } catch (...) {
        return {};
    }
    const int64_t cw = x1 - x0, ch = y1 - y0;
    // A block wholly inside the texture is read in place; one that reaches
    // past an edge is read through a buffer of the part inside (the rest
    // stays zero). A second screen-sized buffer for every full read cost a
    // fresh mapping and its page faults each time.
    const bool inside = cw == w && ch == h;
    std::vector<uint8_t> region(inside ? 0 : size_t(cw * ch * bpp));
    DeviceResult r = Device_ReadTexture(t->device->texture, int(x0), int(y0), int(cw), int(ch),
                                        inside ? block.data() : region.data(), cw * bpp);
    GRAPHICS_CHECK(r, "GR_D3D_Context->Map");
    if (r != kDeviceOk) return {};
    if (inside) return block;
    for (int64_t row = 0; row < ch; ++row) {
        // Shifts each row by the clipped amount. With x = -2 and w = 4, x0 is 0 and cw is 2, so
        // two pixels land at columns 2 and 3 and the first two stay zero.
        std::memcpy(block.data() + ((y0 - y + row) * w + (x0 - x)) * bpp, region.data() + row * cw * bpp,
                    size_t(cw * bpp));
    }
    return block;
}

// Reads the screen target, whichever set is current. Without one the format is given as RGBA8 and
// the block is empty.
std::vector<uint8_t> Graphics_GetRenderTargetRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* format)
{
    if (format) *format = g_tex.screen ? g_tex.screen->format : kTexFormatRGBA8;
    return Graphics_GetTextureData(g_tex.screen, x, y, w, h);
}

// Writes a packed w * h block to level 0 of the device texture, clipped to its edges. t->pixels is
// not changed.
void Graphics_SetTextureData(const void* data, D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h)
{
    Graphics_Flush();
    if (!t || !data || w <= 0 || h <= 0) return;
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, t->width), y1 = std::min<int64_t>(int64_t(y) + h, t->height);
    if (x1 <= x0 || y1 <= y0) return;
    if (!D3DTexture_EnsureDeviceTexture(t, false, -1, nullptr, 0, 0)) return;
    const int64_t bpp = Graphics_TextureFormatBytesPerPixel(t->format);
    // Skips the rows and columns cut off at the top and left: with x = -2 the source starts two
    // pixels into each row, while the pitch stays the full w.
    const auto* src = static_cast<const uint8_t*>(data) + ((y0 - y) * w + (x0 - x)) * bpp;
    Device_UpdateTexture(t->device->texture, 0, int(x0), int(y0), int(x1 - x0), int(y1 - y0), src, int64_t(w) * bpp);
}

bool Graphics_GetFormatSupport(int32_t format)
{
    if (!Device_Exists()) {
        return format == 6 || format == 9 || format == 10 || format == 12 || format == 13 || format == 14 || format == 15;
    }
    return Device_FormatSupported(ToDevice(format));
}

void Graphics_CreatePlaceholderTextures()
{
    if (!g_tex.placeholder) {
        g_tex.placeholder = D3DTexture_Create(16, 16, 0, 0, kTexFormatRGBA8);
        // All bytes 0xFF make opaque white, so sampling an empty stage leaves a colour multiplied
        // by it unchanged.
        if (g_tex.placeholder) std::memset(g_tex.placeholder->pixels, 0xFF, 16 * 16 * 4);
    }
    Graphics_RecreateScreenTarget();
}

// With no placeholder left, unbinding a stage sets a null shader resource.
void Graphics_FreePlaceholderTextures()
{
    D3DTexture_Delete(g_tex.placeholder);
    g_tex.placeholder = nullptr;
    D3DTexture_Delete(g_tex.screen);
    g_tex.screen = nullptr;
}

// Swaps in a target of the present screen size. At least 1 x 1 is asked for, so a zero-sized
// screen still yields a valid texture.
void Graphics_RecreateScreenTarget()
{
    D3DTexture* old = g_tex.screen;
    int w = std::max(1, Graphics_GetScreenWidth()), h = std::max(1, Graphics_GetScreenHeight());
    D3DTexture* fresh =
        D3DTexture_Create(w, h, 0, kTexCreateRenderTarget | kTexCreateDepth | kTexCreateKeep, kTexFormatRGBA8);
    if (old) {
        // Has to precede the delete, which would otherwise empty the slots that held the old
        // screen instead of handing them to the new one.
        ReplaceInSets(old, fresh);
        D3DTexture_Delete(old);
    }
    // Set after the delete, because D3DTexture_Delete clears g_tex.screen when it removes the old
    // record.
    g_tex.screen = fresh;
    if (fresh) D3DTexture_EnsureDeviceTexture(fresh, false, -1, nullptr, 0, 0);
    ApplySet();
}

D3DTexture* Graphics_GetScreenTarget() { return g_tex.screen; }
D3DTexture* Graphics_GetPlaceholder() { return g_tex.placeholder; }
D3DTexture* D3DTexture_First() { return g_tex.first; }

// Halves an RGBA8 level with a box filter: each channel the truncated mean
// of the 2 or 4 source pixels; an odd side drops its last row or column.
std::vector<uint8_t> D3DTexture_HalveRGBA8(const uint8_t* src, int w, int h, int* outW, int* outH)
{
    // A side never falls below 1, so uneven shapes go on halving: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
    int dw = std::max(1, w / 2), dh = std::max(1, h / 2);
    std::vector<uint8_t> dst(size_t(dw) * size_t(dh) * 4);
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            // For a side of 2 or more, 2 * x + 1 stays inside it: width 5 gives dw = 2 and reads
            // columns 0 to 3. A side of 1 has no second pixel, so the cases below average along
            // the other side only. Four values 255, 0, 0, 0 give 63.
            int sx = w == 1 ? 0 : 2 * x, sy = h == 1 ? 0 : 2 * y;
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int px, int py) { return int(src[(size_t(py) * size_t(w) + size_t(px)) * 4 + size_t(c)]); };
                int v;
                if (w == 1 && h == 1) v = at(0, 0);
                else if (w == 1) v = (at(0, sy) + at(0, sy + 1)) >> 1;
                else if (h == 1) v = (at(sx, 0) + at(sx + 1, 0)) >> 1;
                else v = (at(sx, sy) + at(sx + 1, sy) + at(sx, sy + 1) + at(sx + 1, sy + 1)) >> 2;
                dst[(size_t(y) * size_t(dw) + size_t(x)) * 4 + size_t(c)] = uint8_t(v);
            }
        }
    }
    *outW = dw;
    *outH = dh;
    return dst;
}


// Draws a rectangle of source into colour target 0 as two triangles, in target pixels and at the
// current depth. Matrices and viewport are put back afterwards.
void Graphics_CopySurfaceRect(float x, float y, D3DTexture* source, float sx, float sy, float width, float height)
{
    D3DTexture* target = Graphics_GetRenderTarget(0);
    if (!source || !target || !Graphics_HasDevice() || source->width <= 0 || source->height <= 0) return;
    // Earlier batched vertices need the old matrices and viewport, so they are drawn before either
    // changes. The second flush draws the quad before the old ones return.
    Graphics_Flush();
    const Matrix44 saved[3] = {GR_Matrix(kMatrixView), GR_Matrix(kMatrixProjection), GR_Matrix(kMatrixWorld)};
    int vx, vy, vw, vh;
    Graphics_GetViewPort(&vx, &vy, &vw, &vh);
    Matrix44 identity;
    Matrix_Identity(&identity);
    GR_Matrix_Set(kMatrixWorld, identity.m);
    Graphics_SetupView(0, 0, float(target->width), float(target->height), 0);
    Graphics_SetDeviceViewport(0, 0, target->width, target->height);
    // Has to match the 24-byte size passed to Graphics_AllocVerts: 8 for u and v, 4 for colour, 12
    // for the position.
    struct Vertex {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    if (auto* q = static_cast<Vertex*>(Graphics_AllocVerts(kPrimTriangleList, source, 24, 6))) {
        // Texture coordinates are fractions of the source size: sx = 16 and width = 32 on a
        // 64-pixel source give u from 0.25 to 0.75.
        const float u0 = sx / float(source->width), v0 = sy / float(source->height);
        const float u1 = (sx + width) / float(source->width), v1 = (sy + height) / float(source->height);
        const float x1 = x + width, y1 = y + height, z = Graphics_GetDepth();
        q[0] = {u0, v0, 0xFFFFFFFFu, x, y, z};
        q[1] = {u1, v0, 0xFFFFFFFFu, x1, y, z};
        q[2] = {u1, v1, 0xFFFFFFFFu, x1, y1, z};
        q[3] = {u1, v1, 0xFFFFFFFFu, x1, y1, z};
        q[4] = {u0, v1, 0xFFFFFFFFu, x, y1, z};
        q[5] = {u0, v0, 0xFFFFFFFFu, x, y, z};
    }
    Graphics_Flush();
    // The saved array is in the order view, projection, world, while this call takes world first,
    // hence the indices 2, 0, 1.
    GR_Matrix_SetAll(saved[2].m, saved[0].m, saved[1].m);
    Graphics_SetDeviceViewport(vx, vy, vw, vh);
}
