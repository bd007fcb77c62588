// The input layer's drawing (Input_Draw.h).
#include "draw/Input_Draw.h"

#include "draw/Debug_OverlayPass.h"
#include "draw/GR_Text.h"
#include "draw/GUI_Transform.h"
#include "host/Debug_Overlay.h"
#include "instance/Input_Events.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "platform/Platform_Window.h"

// Draws the shown virtual keys as white rectangles and, through InputDraw_Install, hands that
// drawer, the text calls and the window-to-GUI conversions to the input layer as callbacks. A
// key's GUI edges are scaled into the window, shifted by the surface's offset and rescaled to the
// overlay's target. With a 1280 pixel window, left 160, GUI width 480 and a 640 pixel target, x 10
// becomes 10 * 2 + 160 = 180, then 90.
void InputDraw_VirtualKeys(const VirtualKey* keys, int count)
{
    int targetW = 0, targetH = 0;
    DebugOverlay_TargetSize(&targetW, &targetH);
    int windowW = 0, windowH = 0;
    if (!Platform_WindowGetClientSize(&windowW, &windowH) || windowW <= 0 || windowH <= 0)
        windowW = targetW, windowH = targetH;
    // With neither a window nor a target size there is nothing to scale by, and the divisions
    // below would be by 0.
    if (windowW <= 0 || windowH <= 0) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    GUI_AppSurfaceRect(&left, &top, &right, &bottom);
    const GuiSettings& gui = GUI_Settings();
    // An unset GUI size falls back to the window's, which keeps both divisors above 0.
    const float gw = float(gui.width > 0 ? gui.width : windowW);
    const float gh = float(gui.height > 0 ? gui.height : windowH);
    // GUI units to window pixels, then window pixels to the target's.
    const float sx = float(windowW - 2 * left) / gw, sy = float(windowH - 2 * top) / gh;
    const float tx = float(targetW) / float(windowW), ty = float(targetH) / float(windowH);
    DebugOverlay_BeginScreenMode();
    for (int i = 0; i < count; ++i) {
        const VirtualKey& v = keys[i];
        if (!(v.flags & kVirtualKeyShown)) continue;
        const float x1 = (float(v.left) * sx + float(left)) * tx, y1 = (float(v.top) * sy + float(top)) * ty;
        const float x2 = (float(v.right) * sx + float(left)) * tx, y2 = (float(v.bottom) * sy + float(top)) * ty;
        Debug_DrawRect(x1, y1, x2 - x1, y2 - y1, 0xFFFFFFFF);
    }
    DebugOverlay_EndScreenMode();
}

void InputDraw_Install()
{
    IO_SetVirtualKeyDrawer(InputDraw_VirtualKeys);
    // The virtual-key test and the gesture maps see GUI positions through
    // the transform of device_mouse_x_to_gui; the keys take them truncated.
    IO_SetWindowToGui([](int wx, int wy, int* gx, int* gy) {
        float fx = 0, fy = 0;
        GUI_FromWindowCoords(float(wx), float(wy), &fx, &fy);
        *gx = int(fx);
        *gy = int(fy);
    });
    // The gesture maps keep the fraction, so the floats go straight through.
    Input_Mapping().windowToGui = [](int wx, int wy, float* gx, float* gy) {
        GUI_FromWindowCoords(float(wx), float(wy), gx, gy);
    };
    IOHostHooks& host = IO_Host();
    host.drawText = [](float x, float y, const char* text) { GR_Text_Draw(x, y, text, -1, -1); };
    host.textWidth = [](const char* text) { return float(GR_Text_Width(text, -1)); };
}
