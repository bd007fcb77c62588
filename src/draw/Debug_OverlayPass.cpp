// The debug overlay's screen pass (Debug_OverlayPass.h).
#include "draw/Debug_OverlayPass.h"

#include "draw/Debug_Text.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Transform.h"
#include "host/Debug_Overlay.h"
#include "io/Dialog_Window.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Window.h"
#include "sprite/TextureGroup.h"

namespace {

void (*g_audioDisplay)() = nullptr;

struct Saved {
    Matrix44 view, projection;
    int viewport[4];
};

// The size of what the frame draws into: the bound target, else the back
// buffer.
void TargetSize(int* width, int* height)
{
    if (const D3DTexture* target = Graphics_GetRenderTarget(0)) {
        *width = target->width, *height = target->height;
        return;
    }
    Device_BackBufferSize(width, height);
}

Saved BeginScreenDraw()
{
    Saved s;
    RenderStateManager::SaveState();
    s.view = GR_Matrix(kMatrixView);
    s.projection = GR_Matrix(kMatrixProjection);
    Graphics_GetViewPort(&s.viewport[0], &s.viewport[1], &s.viewport[2], &s.viewport[3]);
    int w = 0, h = 0;
    TargetSize(&w, &h);
    // The last view's port may cover part of the target only.
    Graphics_SetViewPort(0, 0, w, h);
    DebugOverlay_SetupRenderState(w, h);
    Graphics_SetTexture(0, DebugText_FontTexture());
    return s;
}

void EndScreenDraw(const Saved& s)
{
    Graphics_Flush();
    Graphics_SetTexture(0, nullptr);
    GR_Matrix_SetAll(GR_Matrix(kMatrixWorld).m, s.view.m, s.projection.m);
    RenderStateManager::RestoreState(false);
    Graphics_SetViewPort(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
}

Saved g_screenMode;
int g_screenModeDepth = 0;

}  // namespace

void DebugOverlay_SetupRenderState(int w, int h)
{
    Matrix44 world, view, projection;
    Matrix_Identity(&world);
    Matrix_Identity(&view);
    if (w > 0 && h > 0) {
        view(3, 0) = -float(w / 2) - 1.0f / float(w);
        view(3, 1) = 1.0f / float(h) - float(h / 2);
        view(3, 2) = 16000.0f;
        Matrix_BuildOrtho(&projection, float(w), -float(h), 1.0f, 32000.0f);
    } else {
        Matrix_Identity(&projection);
    }
    GR_Matrix_SetAll(world.m, view.m, projection.m);
    RenderStateManager::SetRenderState(kRS_CullMode, 0);
    RenderStateManager::SetRenderState(kRS_ZTestEnable, 0);
    RenderStateManager::SetRenderState(kRS_LightingEnable, 0);
    RenderStateManager::SetRenderState(kRS_FogEnable, 0);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
}

void DebugOverlay_BeginScreenMode()
{
    if (g_screenModeDepth++ == 0) g_screenMode = BeginScreenDraw();
}

void DebugOverlay_EndScreenMode()
{
    if (g_screenModeDepth > 0 && --g_screenModeDepth == 0) EndScreenDraw(g_screenMode);
}

void DebugOverlay_TargetSize(int* width, int* height) { TargetSize(width, height); }

void DebugOverlay_Install()
{
    DebugText_Install();
    Graphics_SetOverlayHook(DebugOverlay_ScreenPass);
}

void DebugOverlay_SetAudioDisplay(void (*draw)()) { g_audioDisplay = draw; }

void DebugOverlay_ScreenPass()
{
    // Every frame, pages or none: the frame ends with the world matrix at
    // the identity whatever the game left there.
    if (!Graphics_HasDevice()) return;
    DebugOverlay_BeginScreenMode();
    if ((DebugOverlay_Flags() & kOverlayAudioSyncGroups) && g_audioDisplay) g_audioDisplay();
    // The audio page may have changed the word.
    if (DebugOverlay_Flags() & kOverlayTextureGroups) TextureGroup_DrawDebugInfo();
    // The dialogs drawn in the window lie above everything else.
    if (DialogWindow_Shown()) {
        int w = 0, h = 0, windowW = 0, windowH = 0;
        TargetSize(&w, &h);
        if (!Platform_WindowGetClientSize(&windowW, &windowH)) windowW = w, windowH = h;
        DialogWindow_Draw(w, h, windowW, windowH);
    }
    DebugOverlay_EndScreenMode();
}
