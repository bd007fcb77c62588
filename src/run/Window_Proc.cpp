// The window procedure: each window event becomes input for the input
// layer or a change of the window state. Size changes, fullscreen and border
// changes are not applied here: they set the frame countdown, and the frame
// loop and the display layer act on it (Window_Display.cpp).
#include "host/Console.h"
#include "instance/Instance_Builtins.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_WindowInput.h"
#include "io/PauseEvent.h"
#include "platform/Platform_Keys.h"
#include "run/Run_Globals.h"
#include "run/Window.h"
#include "run/Window_Operations.h"

namespace {

constexpr int kKeyBackspace = 0x08;
constexpr int kKeyShift = 0x10;
constexpr int kKeyControl = 0x11;
constexpr int kKeyAlt = 0x12;
constexpr int kKeyF4 = 0x73;
constexpr int kKeyLeftControl = 0xA2, kKeyRightControl = 0xA3;
constexpr int kKeyLeftAlt = 0xA4, kKeyRightAlt = 0xA5;

TouchRecord g_touches[kTouchRecords];

// The record in use for this pointer id; a free record never matches, even
// when it still holds the id 0 its last contact left.
TouchRecord* FindTouch(int pointerId)
{
    for (TouchRecord& t : g_touches) {
        if (t.state != 0 && t.pointerId == pointerId) return &t;
    }
    return nullptr;
}

TouchRecord* FreeTouch()
{
    for (TouchRecord& t : g_touches) {
        if (t.state == 0) return &t;
    }
    return nullptr;
}

void Touch(const PlatformEvent& e)
{
    TouchRecord* t = e.kind == PlatformEventKind::TouchDown ? FreeTouch() : FindTouch(e.pointer);
    if (!t) return;
    const int index = int(t - g_touches);
    // The first ten contacts also drive the mouse devices of their number.
    const bool device = index < kMouseDevices;
    switch (e.kind) {
    case PlatformEventKind::TouchDown:
    case PlatformEventKind::TouchMove:
        t->x = e.a;
        t->y = e.b;
        t->pointerId = e.pointer;
        t->state = e.kind == PlatformEventKind::TouchDown ? kTouchNew : kTouchMoving;
        if (device) IO_OnTouchDevice(index, e.a, e.b, true);
        break;
    default:  // up
        if (device) IO_OnTouchDevice(index, e.a, e.b, false);
        t->x = e.a;
        t->y = e.b;
        t->pointerId = 0;
        t->state = 0;
        break;
    }
    IO_TouchPoints()[index] = {t->state, t->x, t->y, t->pointerId};
}

void Key(const PlatformEvent& e)
{
    const bool down = e.kind == PlatformEventKind::KeyDown;
    auto report = [&](int key) {
        if (down) Window_KeyDown(key, e.repeat);
        else Window_KeyUp(key);
    };
    switch (e.a) {
    case kKeyAlt:
        report(kKeyAlt);
        report(e.extended ? kKeyRightAlt : kKeyLeftAlt);
        break;
    case kKeyControl:
        report(kKeyControl);
        report(e.extended ? kKeyRightControl : kKeyLeftControl);
        break;
    case kKeyShift:
        report(kKeyShift);
        break;
    case kKeyF4:
        // Alt+F4 belongs to the system, which closes the window with it.
        if (down && (Platform_KeyModifiers() & kKeyModAlt)) break;
        report(kKeyF4);
        break;
    default:
        report(e.a);
        // Backspace is typed text too: it removes the last character.
        if (down && e.a == kKeyBackspace) IO_OnChar(8);
        break;
    }
}

// Decodes UTF-8 text into UTF-16 units for the typed text (a character
// above the basic plane gives its two halves); malformed bytes are skipped.
void TypeText(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t cp = *p;
        int extra = cp < 0x80 ? 0 : (cp & 0xE0) == 0xC0 ? 1 : (cp & 0xF0) == 0xE0 ? 2 : (cp & 0xF8) == 0xF0 ? 3 : -1;
        ++p;
        if (extra < 0) continue;
        if (extra > 0) cp &= 0x3Fu >> extra;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3Fu);
        }
        if (!ok || cp > 0x10FFFF) continue;
        if (cp >= 0x10000) {
            IO_OnChar(0xD800 + ((cp - 0x10000) >> 10));
            IO_OnChar(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            IO_OnChar(cp);
        }
    }
}

// The window is active again or not: the checks the system's activation
// messages make, in their order.
void Activation(bool gained)
{
    WindowState& w = Window_State();
    if (w.fullscreen && !Platform_WindowIsFullscreen()) {
        DebugConsole.Output("Trying to reset display as we're not in fullscreen\n");
        w.frameCountdown = 10;
    }
    if (!gained) PauseEvent_Register();
    if (w.exists && w.fullscreen) {
        if (gained) Platform_WindowRestore();
        else Platform_WindowMinimise();
    }
    IO_ResetKeys();
    IO_MouseClearDevice(0);
    w.active = gained;
}

void SizeChanged(const PlatformEvent& e)
{
    WindowState& w = Window_State();
    const int type = e.button;
    if (w.sizing || w.fullscreen || (type != 0 && type != 2) || w.displayResetting) return;
    if (w.firstSize) {
        w.firstSize = false;
        return;
    }
    if (w.frameCountdown > 0) return;
    w.windowChanged = true;
    // The next update raises the window-resized draw event.
    Run_WindowResizedFlag() = true;
    if (e.a != 0 && e.b != 0) {
        w.requestedWidth = e.a;
        w.requestedHeight = e.b;
    } else {
        w.requestedWidth = -1;
        w.requestedHeight = -1;
    }
    w.frameCountdown = 10;
}

void SizingEnded(const PlatformEvent& e)
{
    WindowState& w = Window_State();
    if (!w.sizing) return;
    w.sizing = false;
    w.windowChanged = true;
    Run_WindowResizedFlag() = true;
    w.requestedWidth = e.a > 1 ? e.a : 1;
    w.requestedHeight = e.b > 1 ? e.b : 1;
    w.frameCountdown = 10;
}

}  // namespace

TouchRecord* Window_TouchRecords() { return g_touches; }

void Window_KeyDown(int key, bool repeat) { IO_OnKeyDown(key, repeat); }
void Window_KeyUp(int key) { IO_OnKeyUp(key); }

bool MainWindowProc(const PlatformEvent& e)
{
    WindowState& w = Window_State();
    switch (e.kind) {
    case PlatformEventKind::Quit:
        Run_Flags().running = false;
        Run_Flags().quitReceived = true;
        return false;
    case PlatformEventKind::Close:
        // The window is not destroyed here: the quit ends the frame loop,
        // and shutdown destroys the window in order.
        MainConsole.Output("###game_end###254\n");
        Window_PostQuit();
        break;
    case PlatformEventKind::FocusGained: Activation(true); break;
    case PlatformEventKind::FocusLost: Activation(false); break;
    case PlatformEventKind::Size: SizeChanged(e); break;
    case PlatformEventKind::SizingStart: w.sizing = true; break;
    case PlatformEventKind::SizingEnd: SizingEnded(e); break;
    case PlatformEventKind::KeyDown:
    case PlatformEventKind::KeyUp: Key(e); break;
    case PlatformEventKind::SysMenuKey:
        if (e.a == 13 && w.allowFullscreenSwitch) Window_SetFullscreen(!w.fullscreen);
        break;
    case PlatformEventKind::Text: TypeText(e.text ? e.text : ""); break;
    case PlatformEventKind::MouseMove:
        w.lastMouseX = e.a;
        w.lastMouseY = e.b;
        IO_OnMouseMove(e.a, e.b);
        break;
    case PlatformEventKind::MouseDown:
        if (++w.captureCount == 1) Platform_CaptureMouse(true);
        IO_OnMouseButtonDown(e.button, e.a, e.b);
        break;
    case PlatformEventKind::MouseUp:
        if (--w.captureCount <= 0) {
            w.captureCount = 0;
            Platform_CaptureMouse(false);
        }
        IO_OnMouseButtonUp(e.button, e.a, e.b);
        break;
    case PlatformEventKind::Wheel:
        if (e.a > 0) IO_OnWheelUp();
        else if (e.a < 0) IO_OnWheelDown();
        break;
    case PlatformEventKind::TouchDown:
    case PlatformEventKind::TouchMove:
    case PlatformEventKind::TouchUp: Touch(e); break;
    case PlatformEventKind::DeviceChange:
        // The gamepad slots rescan their devices in their next update, and
        // the joystick pass after it looks for its joysticks again.
        Gamepad_NoteDeviceChange();
        Joystick_Scan();
        break;
    }
    return true;
}
