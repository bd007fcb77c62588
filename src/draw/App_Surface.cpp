// The application surface's upkeep and its copy onto the back buffer.
#include "draw/App_Surface.h"

#include <algorithm>

#include "draw/GR_Surface.h"
#include "graphics/D3DStateManager.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Shader.h"
#include "room/Room.h"
#include "room/Room_Table.h"

namespace {

AppSurfaceControl g_control;

}  // namespace

AppSurfaceControl& AppSurface_Control() { return g_control; }

// Derives the screen size from the current room: its own size, or with views on, the extent that
// reaches the right and bottom edge of the enabled view ports. Ports at x 0 and x 640, both
// 640x480, give 1280x480.
void ApplicationSurface_ResizeForRoom()
{
    const CRoom* room = Room_Current();
    if (!room) return;
    int32_t w = room->width, h = room->height;
    if (room->viewsEnabled) {
        // The 8x8 floor keeps the size positive when no view is enabled.
        w = 8, h = 8;
        for (const RoomView& view : room->views) {
            if (!view.enabled) continue;
            w = std::max(w, view.portX + view.portW);
            h = std::max(h, view.portY + view.portH);
        }
    }
    int clampedW = w, clampedH = h;
    Graphics_ClampScreenSize(&clampedW, &clampedH);
    if (clampedW != g_control.lastWidth || clampedH != g_control.lastHeight)
        Graphics_SetScreenSize(clampedW, clampedH);
}

// Brings the surface in line with the control block: creates it if missing, then applies a pending
// resize, or frees it when disabled. The order matters, since the resize needs an id that exists.
void ApplicationSurface_Update()
{
    AppSurfaceControl& c = g_control;
    AppSurfaceState& app = GR_Surface_App();
    if (c.enabled) {
        // Enabled again: the size it had when it was turned off.
        if (!c.active) app.width = c.restoreWidth, app.height = c.restoreHeight;
        if (!GR_Surface_Exists(app.id)) {
            // A size never known (the first frame) is the screen size the
            // room asked for (the back buffer's until a room asks).
            int screenW = 0, screenH = 0;
            Graphics_GetScreenSize(&screenW, &screenH);
            if (screenW <= 0 || screenH <= 0) screenW = Graphics_GetScreenWidth(), screenH = Graphics_GetScreenHeight();
            int32_t w = app.width > 0 ? app.width : screenW;
            int32_t h = app.height > 0 ? app.height : screenH;
            // The flag is raised around this one call only, so code reached from it can tell this
            // creation from others.
            c.creating = true;
            const int32_t id = GR_Surface_Create(w, h, -1, kTexFormatRGBA8);
            c.creating = false;
            app.id = id >= 0 ? id : kSurfaceNone;
            if (id >= 0) {
                app.width = w, app.height = h;
                c.lastWidth = w, c.lastHeight = h;
            } else {
                app.width = 1, app.height = 1;
            }
        }
        // The request is cleared before the attempt, so a failed resize is not retried on the next
        // update and the recorded size stays as it was.
        if (c.resizePending) {
            c.resizePending = false;
            if (GR_Surface_Resize(app.id, c.pendingWidth, c.pendingHeight)) {
                app.width = c.pendingWidth, app.height = c.pendingHeight;
            }
        }
    } else {
        // While disabled, the recorded size follows the screen's, and the id is reset so no freed
        // surface is referred to.
        app.width = Graphics_GetScreenWidth();
        app.height = Graphics_GetScreenHeight();
        if (GR_Surface_Exists(app.id)) GR_Surface_Free(app.id, true);
        app.id = kSurfaceNone;
    }
    // The next update reads this to detect re-enabling; it stays false after a failed creation, so
    // the restore size is taken again.
    c.active = c.enabled && GR_Surface_Exists(app.id);
}

// Writes x, y, width, height into out. A 640x480 source in 1920x1080 would need height 1440 at
// full width, so it becomes 1440 wide with 240 left free on each side; 1280x720 in 800x600 becomes
// 450 high, starting at y 75.
void ApplicationSurface_Fit(int32_t W, int32_t H, int32_t sw, int32_t sh, bool keepAspect, float out[4])
{
    // Filling the whole target is the result for equal proportions too, and for an empty source,
    // which would otherwise divide by zero.
    out[0] = 0, out[1] = 0, out[2] = float(W), out[3] = float(H);
    if (!keepAspect || sw <= 0 || sh <= 0) return;
    const double wide = double(W) * double(sh) / double(sw);  // the height at full width
    if (double(H) > wide) {
        out[3] = float(wide);
        out[1] = float((double(H) - wide) * 0.5);
    } else if (double(H) < wide) {
        const double width = double(sw) / double(sh) * double(H);
        out[2] = float(width);
        out[0] = float((double(W) - width) * 0.5);
    }
}

void ApplicationSurface_Present(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                bool keepAspect, bool plainStates)
{
    // Drawing queued so far must go out under its own states before they change below.
    Graphics_Flush();
    const SurfaceRecord* r = GR_Surface_GetRecord(surface);
    if (!r || r->texture < 0) return;
    CShader* shader = Shader_Current();
    if (plainStates) {
        // Opaque and unblended, without depth, stencil, fog or culling: set
        // on the device alone, so the requested states (and the scripts'
        // state stack) stay as they are and come back afterwards.
        for (int state : {kRS_CullMode, kRS_ZTestEnable, kRS_LightingEnable, kRS_FogEnable, kRS_BlendEnable,
                          kRS_AlphaTestEnable, kRS_StencilEnable}) {
            D3DStateManager::ApplyRenderState(state, 0);
        }
        if (shader) {
            Shader_SetPending(nullptr);
            Shader_ApplyPending();
        }
    }
    float fit[4];
    ApplicationSurface_Fit(width, height, r->width, r->height, keepAspect, fit);
    GR_Surface_DrawStretched(surface, float(x) + fit[0], float(y) + fit[1], fit[2], fit[3], 0xFFFFFF, 1.0f);
    // The copy has to reach the device before the requested states and the shader return.
    Graphics_Flush();
    if (plainStates) {
        RenderStateManager::ForceAll();
        if (shader) {
            Shader_SetPending(shader);
            Shader_ApplyPending();
        }
    }
}
