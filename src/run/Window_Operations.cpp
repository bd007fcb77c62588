// Window state operations over the platform layer.
//
// Positions: the system here places a window by its client area, so the
// client top-left given to Window_SetPosition is where the window goes; the
// frame is taken into account only where the whole window must fit
// (Window_Center).
#include "run/Window_Operations.h"

#include <cstring>

#include "data/Game_Options.h"
#include "graphics/Graphics_Device.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "io/Dialog_Queue.h"
#include "io/IO_WindowInput.h"
#include "run/Run_CommandLine.h"
#include "run/Window.h"
#include "run/Window_Display.h"

namespace {

// In this mode Window_SetPosition and Window_Center do nothing, while size changes still go
// through.
bool WallpaperMode() { return Runner_Options().wallpaper; }

// The right and bottom edges lie just past the last pixel, as Window_KeepOnScreen builds them from
// position plus size.
struct Rect {
    int left, top, right, bottom;
};

// Each side is the smaller far edge less the larger near edge: a window from 100 to 300 on a
// display from 0 to 200 shares 100. Both must be positive, as two negative sides would multiply to
// a false area.
long long OverlapArea(const Rect& a, const PlatformRect& m)
{
    const int w = (a.right < m.right ? a.right : m.right) - (a.left > m.left ? a.left : m.left);
    const int h = (a.bottom < m.bottom ? a.bottom : m.bottom) - (a.top > m.top ? a.top : m.top);
    return (w > 0 && h > 0) ? (long long)w * h : 0;
}

// Squared distance between two rectangles (0 when they touch or overlap).
long long Distance2(const Rect& a, const PlatformRect& m)
{
    // On each axis this is the gap between the two spans, or 0 when they meet. A window that ends
    // at -50 beside a display that starts at 0 has a gap of 50, hence 2500 when level with it. The
    // squares order distances as well as roots would.
    const int dx = a.right < m.left ? m.left - a.right : m.right < a.left ? a.left - m.right : 0;
    const int dy = a.bottom < m.top ? m.top - a.bottom : m.bottom < a.top ? a.top - m.bottom : 0;
    return (long long)dx * dx + (long long)dy * dy;
}

// A display whose bounds cannot be read is left out, so an index in this list need not be the
// platform's display number.
std::vector<PlatformRect> ListDisplays()
{
    std::vector<PlatformRect> list;
    for (int i = 0, n = Platform_DisplayCount(); i < n; ++i) {
        PlatformRect r;
        if (Platform_DisplayBounds(i, &r)) list.push_back(r);
    }
    return list;
}

// The platform takes the four limits together, so each setter stores its own value first and then
// sends the whole set.
void ApplySizeLimits()
{
    const WindowState& w = Window_State();
    Platform_WindowSetSizeLimits(w.minWidth, w.minHeight, w.maxWidth, w.maxHeight);
}

}  // namespace

// Points into the stored caption, so it should not be kept across a call to Window_SetCaption.
const char* Window_GetCaption() { return Window_State().caption.c_str(); }

void Window_SetCaption(const char* caption)
{
    Window_State().caption = caption ? caption : "";
    Platform_WindowSetCaption(Window_State().caption.c_str());
    // The system dialogs are titled with the window's caption.
    Dialog_SetCaption(Window_State().caption);
}

// Setting 0x12345678 stores 0xFF345678, and this returns 0x345678.
uint32_t Window_GetColour() { return Window_State().colour & 0x00FFFFFFu; }
void Window_SetColour(uint32_t colour) { Window_State().colour = colour | 0xFF000000u; }

int Window_GetCursor() { return Window_State().cursor; }

int Window_CursorSlot(int cursor)
{
    switch (cursor) {
    case 0:
    case -2: return 0;
    case -1:
    case -5: return 1;
    case -3: return 2;
    case -4: return 3;
    case -6: return 4;
    case -7: return 5;
    case -8: return 6;
    case -9: return 7;
    case -10: return 8;
    case -11: return 9;
    case -12:
    case -21: return 10;
    case -19: return 12;
    case -22: return 14;
    // The constants -13 to -18 share slot 11. Others not listed, such as -20 or a positive number,
    // have no slot.
    default: return (cursor <= -13 && cursor >= -18) ? 11 : -1;
    }
}

void Window_SetCursor(int cursor)
{
    Window_State().cursor = cursor;
    const int slot = Window_CursorSlot(cursor);
    if (slot >= 0 && Game_Options().showCursor) Platform_SetCursorSlot(slot);
}

bool Window_GetFullscreen() { return Window_State().fullscreen; }

void Window_SetFullscreen(bool on)
{
    WindowState& w = Window_State();
    // Also protects the saved windowed size: a second request for fullscreen must not replace it
    // with the back buffer's fullscreen size.
    if (on == w.fullscreen) return;
    if (on) {
        w.windowedWidth = Display_BackBufferWidth;
        w.windowedHeight = Display_BackBufferHeight;
    }
    // The flag changes at once, though the display follows only when the countdown runs out.
    // Position and size calls made in between already see the new mode.
    w.fullscreen = on;
    w.frameCountdown = 10;
}

bool Window_GetShowBorder()
{
    const WindowState& w = Window_State();
    // Compares the stored styles without asking the platform, so in fullscreen it tells what was
    // last chosen for the window.
    return w.currentStyle == w.borderedStyle;
}

void Window_SetShowBorder(bool show)
{
    WindowState& w = Window_State();
    const uint32_t style = show ? w.borderedStyle : w.borderlessStyle;
    if (style == w.currentStyle) return;
    w.currentStyle = style;
    // The choice is kept in currentStyle, but the frame is left alone while fullscreen.
    if (w.fullscreen) return;
    // The client area keeps its place and size; only the frame comes or goes.
    int x = 0, y = 0;
    Platform_WindowGetPosition(&x, &y);
    w.frameCountdown = 10;
    Platform_WindowSetBordered(show);
    Platform_WindowSetPosition(x, y);
}

int Window_GetClientWidth()
{
    int width = 0, height = 0;
    if (!Platform_WindowGetClientSize(&width, &height)) DebugConsole.Output("GetClientRect failed (%d)\n", 0);
    return width;
}

int Window_GetClientHeight()
{
    int width = 0, height = 0;
    if (!Platform_WindowGetClientSize(&width, &height)) DebugConsole.Output("GetClientRect failed (%d)\n", 0);
    return height;
}

int Window_GetX()
{
    int x = 0, y = 0;
    Platform_WindowGetPosition(&x, &y);
    return x;
}

int Window_GetY()
{
    int x = 0, y = 0;
    Platform_WindowGetPosition(&x, &y);
    return y;
}

void Window_SetPosition(int x, int y)
{
    // A fullscreen or wallpaper window keeps its place, and the request is dropped, not saved for
    // later.
    if (Window_State().fullscreen || WallpaperMode()) return;
    Platform_WindowSetPosition(x, y);
}

// The request is stored before the checks that can end the call, so it is kept even in fullscreen
// or when the client area already has this size. The countdown restarts at 10 unless it is 1 or
// above 10: 5 becomes 10, while 1 and 30 stay.
void Window_SetSize(int width, int height)
{
    if (width <= 0 || height <= 0) return;
    WindowState& w = Window_State();
    w.requestedWidth = width;
    w.requestedHeight = height;
    int cw = 0, ch = 0;
    // When the size cannot be read, the call goes on as if it differed.
    if (!Platform_WindowGetClientSize(&cw, &ch)) DebugConsole.Output("GetClientRect failed (%d)\n", 0);
    else if (cw == width && ch == height) return;
    if (w.fullscreen) return;
    // A reset already due (countdown 1) stays due.
    if (w.frameCountdown <= 10 && w.frameCountdown != 1) w.frameCountdown = 10;
    w.windowChanged = true;
    Graphics_ApplyWindowSize();
}

void Window_SetRectangle(int x, int y, int width, int height)
{
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    // Needed here because Window_SetPosition does not set the flag and Window_SetSize can return
    // before it does.
    Window_State().windowChanged = true;
}

void Window_Center()
{
    if (Window_State().fullscreen || WallpaperMode()) return;
    int cw = 0, ch = 0, top = 0, left = 0, bottom = 0, right = 0;
    Platform_WindowGetClientSize(&cw, &ch);
    Platform_WindowGetBorders(&top, &left, &bottom, &right);
    // The whole window with its frame is centred, then the frame's left and top are added back,
    // since the position is that of the client area. On a 1920 wide desktop, a client width of 800
    // with borders of 8 gives (1920 - 816) / 2 + 8 = 560.
    const int outerW = cw + left + right, outerH = ch + top + bottom;
    Platform_WindowSetPosition((Display_DesktopWidth - outerW) / 2 + left, (Display_DesktopHeight - outerH) / 2 + top);
}

// The four limit setters store the number as given, without comparing minimum and maximum.
void Window_SetMinWidth(int pixels)
{
    Window_State().minWidth = pixels;
    ApplySizeLimits();
}

void Window_SetMaxWidth(int pixels)
{
    Window_State().maxWidth = pixels;
    ApplySizeLimits();
}

void Window_SetMinHeight(int pixels)
{
    Window_State().minHeight = pixels;
    ApplySizeLimits();
}

void Window_SetMaxHeight(int pixels)
{
    Window_State().maxHeight = pixels;
    ApplySizeLimits();
}

int Window_GetBaseWidth() { return Window_State().baseWidth; }
int Window_GetBaseHeight() { return Window_State().baseHeight; }

int Window_GetMouseX() { return IO_DeviceMouseX(0); }
int Window_GetMouseY() { return IO_DeviceMouseY(0); }

void Window_SetMousePosition(int x, int y)
{
    // The flag follows the focus events handled in Window_Proc.cpp, so a game in the background
    // does not pull the pointer away.
    if (!Window_State().active) return;
    Platform_WarpMouse(x, y);
}

// Asks the platform at the time of the call, unlike the stored active flag that
// Window_SetMousePosition goes by.
bool Window_HasFocus() { return Platform_WindowHasKeyboardFocus(); }

int Window_GetVisibleRects(double left, double top, double right, double bottom, double** records)
{
    const std::vector<PlatformRect> displays = ListDisplays();
    *records = nullptr;
    if (displays.empty()) return 0;
    // Eight doubles for each display. The first four of a record are written only on overlap, so
    // the zeros promised for other displays rely on this block starting out zeroed.
    double* out = static_cast<double*>(MemAlloc(sizeof(double) * 8 * displays.size(), true));
    for (size_t i = 0; i < displays.size(); ++i) {
        const PlatformRect& m = displays[i];
        double* r = out + 8 * i;
        // Rectangles that only touch do not overlap. One from 1800 to 2100 across displays 0 to
        // 1920 and 1920 to 3840 gives 1800 to 1920 in the first record and 1920 to 2100 in the
        // second.
        if (right > m.left && left < m.right && bottom > m.top && top < m.bottom) {
            r[0] = left > m.left ? left : m.left;
            r[1] = top > m.top ? top : m.top;
            r[2] = right < m.right ? right : m.right;
            r[3] = bottom < m.bottom ? bottom : m.bottom;
        }
        r[4] = m.left;
        r[5] = m.top;
        r[6] = m.right;
        r[7] = m.bottom;
    }
    *records = out;
    return int(displays.size());
}

void Window_KeepOnScreen()
{
    WindowState& w = Window_State();
    const std::vector<PlatformRect> displays = ListDisplays();
    if (displays.empty()) return;
    int x = 0, y = 0;
    Platform_WindowGetPosition(&x, &y);
    const Rect window{x, y, x + w.width, y + w.height};
    for (const PlatformRect& m : displays) {
        // A single shared pixel on one display is enough to leave the window where it is.
        if (OverlapArea(window, m) > 0) return;
    }
    const PlatformRect* nearest = &displays[0];
    for (const PlatformRect& m : displays) {
        // The strict comparison keeps the earlier display when two are equally near.
        if (Distance2(window, m) < Distance2(window, *nearest)) nearest = &m;
    }
    // Pulled back just far enough to sit on the display's edge: past its
    // right or bottom edge as well as before its left or top one, so that a
    // window lost on any side comes back.
    if (window.right > nearest->right) x = nearest->right - w.width;
    else if (window.left < nearest->left) x = nearest->left;
    // On a display from 0 to 1080, a window 600 high at y 1500 ends at 2100 and is moved to 480;
    // one at -900 ends at -300 and is moved to 0.
    if (window.bottom > nearest->bottom) y = nearest->bottom - w.height;
    else if (window.top < nearest->top) y = nearest->top;
    Window_SetPosition(x, y);
    // Returns early when the client area already has the stored size, so the flag is set again
    // below for a window that only moved.
    Window_SetSize(w.width, w.height);
    w.windowChanged = true;
}
