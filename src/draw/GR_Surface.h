// Surfaces: off-screen render targets that scripts and the frame draw into
// and then draw like textures. Owns the surface table, the application
// surface's id and cached size, the four target slots, the no-cull flag
// and the surface stack through which a surface becomes the target and the
// previous target, viewport and view come back.
//
// Ids are never reused: new ones come from a counter that only grows, so
// a script holding a freed id never reaches a newer surface. A record
// pointer from GR_Surface_GetRecord is valid until that surface is freed or
// resized. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class TBitmap;

struct SurfaceRecord {
    int32_t id = -1;
    int32_t texture = -1;  // -1 while being re-created
    int32_t width = 0;
    int32_t height = 0;
};

constexpr int32_t kSurfaceNone = int32_t(0xFEEEDEADu);
constexpr int kSurfaceStackLimit = 17;

// A negative id takes a new one; -1 when the texture cannot be made.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format);
bool GR_Surface_Exists(int32_t id);
// The number of live surfaces.
int32_t GR_Surface_Count();
SurfaceRecord* GR_Surface_GetRecord(int32_t id);
// Copies of every surface's record, in the table's iteration order.
std::vector<SurfaceRecord> GR_Surface_List();
// The application surface answers its cached size; -1 for an unknown id.
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
// 0 when the surface or its texture is missing.
int32_t GR_Surface_GetFormat(int32_t id);
bool GR_Surface_IsValidFormat(int32_t format);
const char* GR_Surface_FormatName(int32_t format);
// The application surface only when forced.
void GR_Surface_Free(int32_t id, bool force);
// Every surface; the application surface id becomes none. The counter is
// kept. Runs when the device is shut down or re-created.
void GR_Surface_FreeAll();
// Re-creates the texture at the new size in rgba8unorm; refused (with a
// runtime error) while the surface is a target.
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
SurfaceRecord* GR_Surface_ReleaseTexture(int32_t id);
bool GR_Surface_IsTarget(int32_t id);
bool GR_Surface_SetTarget(int32_t slot, int32_t id);
bool GR_Surface_ResetTarget();
int32_t GR_Surface_GetTarget();
int32_t GR_Surface_GetTargetSlot(int32_t slot);
int32_t GR_Surface_StackDepth();
// Stack entries that saved this camera get -2 (the camera is gone).
void GR_Surface_ForgetCamera(int32_t camera);
// A new 32-bit bitmap of the rectangle; the part outside the surface stays
// transparent. None without a device, for an unknown surface or one that
// is not rgba8unorm. The caller owns it.
TBitmap* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
// A CPU copy of the whole surface as rgba8unorm pixels; false when there
// is no such surface or it cannot be read. Sets *format either way.
bool GR_Surface_ReadPixels(int32_t id, int32_t* width, int32_t* height, int32_t* format, uint8_t** pixels);

// The rectangle read back in the surface's own format (rows top first),
// zeros where it leaves the surface; empty for an unknown surface, when no
// part lies inside, or when it cannot be read. Only the inside is read.
std::vector<uint8_t> GR_Surface_ReadRect(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
// Copies the rectangle (sx, sy, w, h) of the source into the destination
// with its top-left at (x, y), texel for texel on the device. The rectangle
// is cut to what lies inside both surfaces, so nothing outside either is
// read or written. Raises "Trying to use non-existing surface." for an
// unknown id; false when nothing was copied.
bool GR_Surface_CopyPart(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t sx, int32_t sy,
                         int32_t w, int32_t h);

// Drawing a surface like a texture; nothing happens for an unknown id
// except in DrawPart, which raises "Trying to use non-existing surface.".
void GR_Surface_Draw(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha);

// The application surface's id (kSurfaceNone when none) and cached size.
struct AppSurfaceState {
    int32_t id = kSurfaceNone;
    int32_t width = -1;
    int32_t height = -1;
};
AppSurfaceState& GR_Surface_App();

// While set, sprite drawing skips its test against the view.
bool GR_Surface_NoCull();
void GR_Surface_SetNoCull(bool on);

// What the stack saves and restores of the camera system. The camera code
// installs these; without them views are the renderer's plain view area.
struct SurfaceCameraState {
    int32_t camera = -1;  // -1 none, -2 destroyed since
    float view[5] = {};
    float viewMatrix[16] = {};
    float projMatrix[16] = {};
};
struct SurfaceCameraHooks {
    // True when the game uses cameras (header version 2 and above).
    bool (*cameraSystem)() = nullptr;
    // The active camera's id, view and matrices; false when none is active.
    bool (*save)(SurfaceCameraState* out) = nullptr;
    // Makes the saved camera (or, for -1, -2 or a vanished one, the active
    // camera with the saved view area) current with the saved matrices.
    void (*restore)(const SurfaceCameraState& state) = nullptr;
    // The view area through the active camera.
    void (*setViewArea)(float x, float y, float width, float height, float angle) = nullptr;
};
void GR_Surface_SetCameraHooks(const SurfaceCameraHooks& hooks);
