// The surface table, the target slots and the surface stack.
//
// Invariants: slot 0 always names the surface whose texture the renderer
// has bound as colour target 0 (-1: the renderer's own screen target); a
// stack entry is pushed for every successful slot-0 set, also when the
// surface was the target already, and each reset pops exactly one. The
// renderer's target-set stack moves only when the target really changes,
// so binding the current target again neither flushes nor touches it.
#include "draw/GR_Surface.h"
#include "draw/GUI_Transform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Error.h"
#include "platform/Platform_Device.h"
#include "sprite/GR_Quads.h"
#include "sprite/GR_Texture.h"
#include "sprite/TBitmap.h"

namespace {

// What a slot-0 set saves so that the matching reset can put it back: viewport, view or camera,
// the no-cull flag and all four slots. Because every slot is saved, targets set in slots 1 to 3
// after the push are undone by the same single reset.
struct StackEntry {
    int viewport[4] = {};
    SurfaceCameraState camera;
    bool noCull = false;
    int32_t slots[4] = {-1, -1, -1, -1};
};

// All the module's state in one place. The table owns the records, while slots and stack entries
// hold ids only, so an id in a slot has to be looked up again before its texture is used.
struct SurfaceState {
    // Node-based: a record's address holds until it is erased.
    std::unordered_map<int32_t, SurfaceRecord> table;
    // Next candidate for an automatic id. It only moves forward, so freed ids are not handed out
    // again automatically.
    int32_t nextId = 0;
    // The application surface's id and size are kept apart from its record, so the size can still
    // be answered when the record is gone.
    AppSurfaceState app;
    int32_t slots[4] = {-1, -1, -1, -1};
    bool noCull = false;
    // Fixed array, so a reference to an entry stays usable even after depth has dropped below it;
    // GR_Surface_ResetTarget relies on that.
    StackEntry stack[kSurfaceStackLimit];
    int depth = 0;
    // Any hook may be null. Each one is tested before its call, and the plain renderer view is
    // used in its place.
    SurfaceCameraHooks camera;
};
SurfaceState g_surf;

bool CameraSystem() { return g_surf.camera.cameraSystem && g_surf.camera.cameraSystem(); }

// Null covers four cases alike: no record, no texture id (-1), an id the texture table doesn't
// know, and a texture without a device texture. Callers need only this one test.
D3DTexture* DeviceTextureOf(const SurfaceRecord* r)
{
    if (!r || r->texture < 0) return nullptr;
    TextureRecord* t = GR_Texture_Find(r->texture);
    return t ? t->deviceTexture : nullptr;
}

// Sets the view through the camera hook while the camera system is on, otherwise straight in the
// renderer.
void SetViewArea(float x, float y, float w, float h, float angle)
{
    if (CameraSystem() && g_surf.camera.setViewArea) g_surf.camera.setViewArea(x, y, w, h, angle);
    else Graphics_SetViewArea(x, y, w, h, angle);
}

// Must run before the target, viewport or view change, since it records the values current at the
// call. The caller checks the stack limit first; there is no bounds test here.
void PushEntry()
{
    StackEntry& e = g_surf.stack[g_surf.depth++];
    Graphics_GetViewPort(&e.viewport[0], &e.viewport[1], &e.viewport[2], &e.viewport[3]);
    e.camera = SurfaceCameraState{};
    if (!(CameraSystem() && g_surf.camera.save && g_surf.camera.save(&e.camera))) {
        // Without a camera system, or when its save hook declines, camera -1 marks that no camera
        // was saved and the five raw view values are kept instead.
        e.camera.camera = -1;
        Graphics_GetViewArea(e.camera.view);
    }
    e.noCull = g_surf.noCull;
    std::copy(g_surf.slots, g_surf.slots + 4, e.slots);
}

}  // namespace

// A negative id asks for a free one; otherwise the surface is made under the given id, which is
// how GR_Surface_Resize keeps it. Returns the id, or -1 after erasing the record, so a failed
// create leaves no entry behind.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format)
{
    // Ids given explicitly by callers may lie ahead of the counter, so taken ones are stepped
    // over. With nextId 3 and both 3 and 4 in the table, the result is 5 and nextId becomes 6.
    if (id < 0) {
        while (g_surf.table.count(g_surf.nextId)) ++g_surf.nextId;
        id = g_surf.nextId++;
    }
    SurfaceRecord* r = &g_surf.table[id];
    r->id = id;
    const bool app = id == g_surf.app.id;
    // A zero or negative size never reaches the texture code; it gives -1 and takes the failure
    // path below.
    const int32_t texture = width > 0 && height > 0 ? GR_Texture_Create(width, height, true, 0, format) : -1;
    if (texture >= 0 && GR_Texture_Find(texture) && GR_Texture_Find(texture)->deviceTexture) {
        r->texture = texture;
        r->width = width;
        r->height = height;
        if (app) g_surf.app.width = width, g_surf.app.height = height;
        return id;
    }
    if (texture >= 0) GR_Texture_Free(texture);
    // The application surface falls back to 1 by 1, so its reported size is never zero after a
    // failure.
    if (app) g_surf.app.width = 1, g_surf.app.height = 1;
    g_surf.table.erase(id);
    return -1;
}

int32_t GR_Surface_Count() { return int32_t(g_surf.table.size()); }

bool GR_Surface_Exists(int32_t id) { return g_surf.table.count(id) != 0; }

SurfaceRecord* GR_Surface_GetRecord(int32_t id)
{
    auto it = g_surf.table.find(id);
    return it == g_surf.table.end() ? nullptr : &it->second;
}

// Copies of the records, in no particular order. Changing them does not touch the table.
std::vector<SurfaceRecord> GR_Surface_List()
{
    std::vector<SurfaceRecord> list;
    list.reserve(g_surf.table.size());
    for (const auto& entry : g_surf.table) list.push_back(entry.second);
    return list;
}

// The application surface answers from its own stored size, without needing a record. Any other
// unknown id gives -1.
int32_t GR_Surface_GetWidth(int32_t id)
{
    if (id == g_surf.app.id) return g_surf.app.width;
    const SurfaceRecord* r = GR_Surface_GetRecord(id);
    return r ? r->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id)
{
    if (id == g_surf.app.id) return g_surf.app.height;
    const SurfaceRecord* r = GR_Surface_GetRecord(id);
    return r ? r->height : -1;
}

int32_t GR_Surface_GetTexture(int32_t id)
{
    const SurfaceRecord* r = GR_Surface_GetRecord(id);
    return r ? r->texture : -1;
}

// The format is read from the device texture rather than the record, and is 0 when there is none.
int32_t GR_Surface_GetFormat(int32_t id)
{
    const D3DTexture* t = DeviceTextureOf(GR_Surface_GetRecord(id));
    return t ? t->format : 0;
}

// Accepts exactly the formats that GR_Surface_FormatName has a name for, so the two must be
// changed together.
bool GR_Surface_IsValidFormat(int32_t format) { return format == 6 || (format >= 9 && format <= 15); }

const char* GR_Surface_FormatName(int32_t format)
{
    switch (format) {
    case 6: return "surface_rgba8unorm";
    case 9: return "surface_r16float";
    case 10: return "surface_r32float";
    case 11: return "surface_rgba4unorm";
    case 12: return "surface_r8unorm";
    case 13: return "surface_rg8unorm";
    case 14: return "surface_rgba16float";
    case 15: return "surface_rgba32float";
    default: return "surface_unknown";
    }
}

// Frees the texture but keeps the record, so the id can be given a new texture. Returns null when
// the surface doesn't exist.
SurfaceRecord* GR_Surface_ReleaseTexture(int32_t id)
{
    SurfaceRecord* r = GR_Surface_GetRecord(id);
    if (!r) return nullptr;
    // Its texture must not stay bound as a target once freed.
    if (std::find(g_surf.slots, g_surf.slots + 4, id) != g_surf.slots + 4 && g_surf.depth > 0) GR_Surface_ResetTarget();
    if (r->texture >= 0) {
        // The renderer forgets it in every target set and stage.
        GR_Texture_Free(r->texture);
        r->texture = -1;
    }
    return r;
}

void GR_Surface_Free(int32_t id, bool force)
{
    if (id == g_surf.app.id && !force) return;
    if (!GR_Surface_Exists(id)) return;
    // Queued vertices may still use this texture, so they are sent before it is freed.
    Graphics_Flush();
    GR_Surface_ReleaseTexture(id);
    g_surf.table.erase(id);
}

void GR_Surface_FreeAll()
{
    Graphics_Flush();
    // The ids are copied out first because erasing inside a loop over the map would invalidate its
    // iterator.
    std::vector<int32_t> ids;
    ids.reserve(g_surf.table.size());
    for (const auto& entry : g_surf.table) ids.push_back(entry.first);
    for (int32_t id : ids) {
        GR_Surface_ReleaseTexture(id);
        g_surf.table.erase(id);
    }
    g_surf.app.id = kSurfaceNone;
    // Nothing a slot names is left.
    std::fill(g_surf.slots, g_surf.slots + 4, -1);
}

// The old contents are not carried over: the texture is freed and a new one is created as
// kTexFormatRGBA8, whatever the format was before. If that fails, the record is erased and false
// is returned.
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height)
{
    // Refused while the id is in a current slot or saved in a stack entry, since a later reset
    // would bind it again.
    if (GR_Surface_IsTarget(id)) {
        Error_Raise("Surface in use via surface_set_target(). It can not be resized until it has been removed "
                    "from the surface stack.");
        return false;
    }
    Graphics_Flush();
    SurfaceRecord* r = GR_Surface_ReleaseTexture(id);
    if (!r) return false;
    r->width = 0;
    r->height = 0;
    if (id == g_surf.app.id) g_surf.app.width = 1, g_surf.app.height = 1;
    return GR_Surface_Create(width, height, id, kTexFormatRGBA8) >= 0;
}

// Looks at the current slots and at those saved in each live stack entry, so a surface covered by
// a later target still counts.
bool GR_Surface_IsTarget(int32_t id)
{
    if (std::find(g_surf.slots, g_surf.slots + 4, id) != g_surf.slots + 4) return true;
    for (int i = 0; i < g_surf.depth; ++i) {
        const int32_t* s = g_surf.stack[i].slots;
        if (std::find(s, s + 4, id) != s + 4) return true;
    }
    return false;
}

// Slot 0 pushes a stack entry and moves viewport and view to the new surface. Slots 1 to 3 only
// bind an extra target, push nothing and are undone by the next reset that pops.
bool GR_Surface_SetTarget(int32_t slot, int32_t id)
{
    if (slot < 0 || slot > 3) return false;
    const bool change = id != g_surf.slots[slot];
    D3DTexture* texture = nullptr;
    SurfaceRecord* r = nullptr;
    if (change) {
        if (!Graphics_HasDevice()) return false;
        // What is queued was drawn for the old target and must be sent before the binding moves.
        Graphics_Flush();
        r = GR_Surface_GetRecord(id);
        if (!r) {
            Error_Raise("Trying to set a surface target that does not exist.");
            return false;
        }
        texture = DeviceTextureOf(r);
        if (!texture) return false;
    }
    if (g_surf.depth >= kSurfaceStackLimit) {
        Error_Raise("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    // An extra slot leaves viewport, view and stack alone.
    if (slot != 0) {
        if (!change) return true;
        g_surf.slots[slot] = id;
        return Graphics_SetRenderTarget(slot, texture);
    }
    PushEntry();
    // The surface is already the target: the entry just pushed balances the later reset, and
    // viewport and view stay as they are.
    if (!change) return true;
    if (!Graphics_SaveRenderTarget()) {
        Error_Raise("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!Graphics_SetRenderTarget(0, texture)) return false;
    Graphics_SetViewPort(0, 0, r->width, r->height);
    SetViewArea(0, 0, float(r->width), float(r->height), 0);
    g_surf.slots[0] = id;
    return true;
}

// Pops one entry and brings back what it saved. When the slots already match the entry, the
// renderer's target and the saved view are left alone and only the depth and no-cull flag change.
bool GR_Surface_ResetTarget()
{
    if (g_surf.depth <= 0) {
        Error_Raise("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    StackEntry& e = g_surf.stack[g_surf.depth - 1];
    const bool restore = !std::equal(e.slots, e.slots + 4, g_surf.slots);
    if (restore) {
        // Both failures return before the depth drops, so the entry stays on the stack.
        if (!Graphics_HasDevice()) return false;
        Graphics_Flush();
        if (!Graphics_RestoreRenderTarget()) return false;
    }
    --g_surf.depth;
    std::copy(e.slots, e.slots + 4, g_surf.slots);
    g_surf.noCull = e.noCull;
    // Leaving the last surface during GUI drawing sets up the GUI view afresh instead of restoring
    // the saved viewport and view.
    if (GUI_IsDrawing() && g_surf.depth == 0) {
        GUI_SetupView();
        return true;
    }
    if (restore) {
        Graphics_SetViewPort(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
        if (CameraSystem() && g_surf.camera.restore) g_surf.camera.restore(e.camera);
        else Graphics_SetViewArea(e.camera.view[0], e.camera.view[1], e.camera.view[2], e.camera.view[3], e.camera.view[4]);
    }
    return true;
}

int32_t GR_Surface_GetTarget() { return g_surf.slots[0]; }
// An out-of-range slot reads like an empty one, -1.
int32_t GR_Surface_GetTargetSlot(int32_t slot) { return slot >= 0 && slot < 4 ? g_surf.slots[slot] : -1; }
int32_t GR_Surface_StackDepth() { return g_surf.depth; }

// Live entries that saved this camera are marked -2, which differs from the -1 used when no camera
// was saved, so the restore hook is not handed the old id.
void GR_Surface_ForgetCamera(int32_t camera)
{
    for (int i = 0; i < g_surf.depth; ++i) {
        if (g_surf.stack[i].camera.camera == camera) g_surf.stack[i].camera.camera = -2;
    }
}

// The caller owns the returned block and releases it with free. True with null pixels means the
// surface exists but is not RGBA8, so the format must be checked before the pixels are used.
bool GR_Surface_ReadPixels(int32_t id, int32_t* width, int32_t* height, int32_t* format, uint8_t** pixels)
{
    *pixels = nullptr;
    *format = 0;
    const SurfaceRecord* r = GR_Surface_GetRecord(id);
    D3DTexture* t = DeviceTextureOf(r);
    if (!t || !Graphics_HasDevice()) return false;
    *format = t->format;
    *width = r->width;
    *height = r->height;
    if (t->format != kTexFormatRGBA8) return true;
    std::vector<uint8_t> block = Graphics_GetTextureData(t, 0, 0, r->width, r->height);
    if (block.empty()) return false;
    *pixels = static_cast<uint8_t*>(std::malloc(block.size()));
    if (!*pixels) return false;
    std::memcpy(*pixels, block.data(), block.size());
    return true;
}

// Returns a new 32-bit bitmap that the caller owns, or null. A rectangle reaching outside the
// texture is logged but still produces a bitmap of the full size asked for.
TBitmap* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!Graphics_HasDevice()) return nullptr;
    const SurfaceRecord* r = GR_Surface_GetRecord(id);
    D3DTexture* t = DeviceTextureOf(r);
    if (!t) return nullptr;
    Graphics_Flush();
    if (t->format != kTexFormatRGBA8) {
        DebugConsole.Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                            GR_Surface_FormatName(t->format), "surface_rgba8unorm");
        return nullptr;
    }
    // Sizes in 64 bits: the bitmap's block is addressed in 32.
    const int64_t bytes = int64_t(w) * int64_t(h) * 4;
    if (w <= 0 || h <= 0 || bytes + kBitmapHeaderSize > int64_t(UINT32_MAX)) return nullptr;
    if (x < 0 || y < 0 || int64_t(x) + w > t->width || int64_t(y) + h > t->height) {
        DebugConsole.Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                            w, h);
    }
    // Only the part inside the texture is read; the rest stays zero.
    std::vector<uint8_t> block = Graphics_GetTextureData(t, x, y, w, h);
    // An empty read becomes a fully zero image of the requested size.
    if (block.empty()) block.assign(size_t(bytes), 0);
    auto* bitmap = new TBitmap;
    bitmap->SetFormat(kBitmap32);
    bitmap->SetWidth(w);
    bitmap->SetHeight(h);
    uint8_t* rows = nullptr;
    int32_t stride = 0;
    bitmap->Lock(0, &rows, &stride);
    if (!rows) {
        delete bitmap;
        return nullptr;
    }
    // Copied row by row, because the bitmap's stride need not equal w * 4, the row size of the
    // block.
    for (int32_t row = 0; row < h; ++row) {
        std::memcpy(rows + int64_t(row) * stride, block.data() + int64_t(row) * w * 4, size_t(w) * 4);
    }
    bitmap->Unlock();
    return bitmap;
}

std::vector<uint8_t> GR_Surface_ReadRect(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    D3DTexture* t = DeviceTextureOf(GR_Surface_GetRecord(id));
    if (!t || !Graphics_HasDevice()) return {};
    return Graphics_GetTextureData(t, x, y, w, h);
}

// Copies pixels without blending or scaling. Returns false when a surface is missing or when
// nothing is left of the box after cutting.
bool GR_Surface_CopyPart(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t sx, int32_t sy,
                         int32_t w, int32_t h)
{
    const SurfaceRecord* to = GR_Surface_GetRecord(destination);
    const SurfaceRecord* from = GR_Surface_GetRecord(source);
    if (!to || !from) {
        Error_Raise("Trying to use non-existing surface.");
        return false;
    }
    D3DTexture* dt = DeviceTextureOf(to);
    D3DTexture* st = DeviceTextureOf(from);
    if (!dt || !st || !dt->device || !st->device) return false;
    // Cut the box to the source, then to the destination, moving both
    // corners together; 64-bit so that no sum of script values wraps.
    int64_t x0 = sx, y0 = sy, x1 = int64_t(sx) + w, y1 = int64_t(sy) + h;
    // Offset from source to destination coordinates; adding it to a source corner gives the
    // matching destination corner.
    const int64_t ox = int64_t(x) - sx, oy = int64_t(y) - sy;
    // For example sx -10, w 50, x 5, with a source 100 wide and a destination 30 wide: ox is 15,
    // x0 becomes 0 and x1 becomes min(40, 100, 15) = 15, so 15 columns land at destination 15.
    x0 = std::max<int64_t>({x0, 0, -ox});
    y0 = std::max<int64_t>({y0, 0, -oy});
    x1 = std::min<int64_t>({x1, st->width, dt->width - ox});
    y1 = std::min<int64_t>({y1, st->height, dt->height - oy});
    if (x1 <= x0 || y1 <= y0) return false;
    // Pushing the destination sends what is queued to the old target first.
    if (!GR_Surface_SetTarget(0, destination)) return false;
    // Queued vertices for the destination itself land before the copy.
    Graphics_Flush();
    D3DTexture_EnsureDeviceTexture(st, true, -1, nullptr, 0, 0);
    const bool ok = Device_CopyTextureRegion(dt->device->texture, int(x0 + ox), int(y0 + oy), st->device->texture,
                                             int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    // Pops the entry pushed above whether or not the copy worked, keeping the stack balanced.
    GR_Surface_ResetTarget();
    return ok;
}

// ---- Drawing ----

void GR_Surface_Draw(int32_t id, float x, float y)
{
    if (const SurfaceRecord* r = GR_Surface_GetRecord(id)) GR_Texture_DrawSimple(r->texture, x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha)
{
    if (const SurfaceRecord* r = GR_Surface_GetRecord(id))
        GR_Texture_Draw(r->texture, 0, 0, x, y, xscale, yscale, angle * 0.017453292f, colour, alpha);
}

// Turns the wanted size into scales: 200 on a surface 100 wide gives 2. The size tests prevent a
// division by zero, and the negated comparisons also reject NaN.
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    const SurfaceRecord* r = GR_Surface_GetRecord(id);
    if (!r || !(width > 0) || !(height > 0) || r->width <= 0 || r->height <= 0) return;
    GR_Texture_Draw(r->texture, 0, 0, x, y, width / float(r->width), height / float(r->height), 0, colour, alpha);
}

// Unlike the other draw calls here, which skip an unknown id silently, this one raises an error
// and reports false.
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, uint32_t colour, float alpha)
{
    const SurfaceRecord* r = GR_Surface_GetRecord(id);
    if (!r) {
        Error_Raise("Trying to use non-existing surface.");
        return false;
    }
    return GR_Texture_DrawPart(r->texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha)
{
    if (const SurfaceRecord* r = GR_Surface_GetRecord(id))
        GR_Texture_DrawGeneral(r->texture, left, top, width, height, x, y, xscale, yscale, angle * 0.017453292f, c1,
                               c2, c3, c4, alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha)
{
    if (const SurfaceRecord* r = GR_Surface_GetRecord(id))
        GR_Texture_DrawTiled(r->texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, regionLeft, regionTop,
                             regionWidth, regionHeight, colour, alpha);
}

// A reference to the live state: what a caller writes here changes the id and size the functions
// above work with.
AppSurfaceState& GR_Surface_App() { return g_surf.app; }
bool GR_Surface_NoCull() { return g_surf.noCull; }
// Affects the current target only until the next reset, which puts back the value saved at the
// push.
void GR_Surface_SetNoCull(bool on) { g_surf.noCull = on; }
// Replaces the whole set; hooks left null fall back to the plain view handling.
void GR_Surface_SetCameraHooks(const SurfaceCameraHooks& hooks) { g_surf.camera = hooks; }
