// The game window and its OpenGL context over SDL2. The window procedure's
// duties become the handling of the events Platform_WindowPump hands out.
#pragma once
#include <cstdint>
#include <string>

struct PlatformWindowDesc {
    const char* title = "";
    int width = 640;
    int height = 480;
    bool resizable = false;
    bool borderless = false;
    bool fullscreen = false;
};

enum class PlatformEventKind {
    Quit,         // the application is asked to quit (also after Platform_PostQuit)
    Close,        // the user closed the window
    FocusGained,  // the window became the active window and has the keyboard focus
    FocusLost,    // another window (not one of ours) became active
    Size,         // a, b: client size; button: 0 restored, 1 minimised, 2 maximised
    SizingStart,  // the user began dragging the window's frame
    SizingEnd,    // the drag ended; a, b: the client size it left
    KeyDown,      // a: virtual-key number, repeat, extended (Platform_Keys.h)
    KeyUp,        // a: virtual-key number, extended
    SysMenuKey,   // a: the character typed with Alt held (13 for Alt+Enter)
    Text,         // text: UTF-8 typed text
    MouseMove,    // a, b: client position
    MouseDown,    // a, b: position; button: 1 left, 2 right, 3 middle, 4, 5 extra
    MouseUp,
    Wheel,        // a: the wheel's movement, positive away from the user
    TouchDown,    // a, b: client position; pointer: the contact's id
    TouchMove,
    TouchUp,
    DeviceChange, // a joystick or game controller was attached or removed
};

struct PlatformEvent {
    PlatformEventKind kind;
    int a = 0;
    int b = 0;
    int button = 0;
    int pointer = 0;
    bool repeat = false;
    bool extended = false;
    const char* text = nullptr;
};

// Returns false to stop the pump; the remaining events stay queued.
using PlatformEventHandler = bool (*)(const PlatformEvent& event, void* context);

// Starts the video layer; false (with the reason in Platform_LastError) when
// no video driver can start.
bool Platform_VideoInit();
void Platform_VideoQuit();
// True when a person can see the window: not the offscreen or dummy driver.
bool Platform_HasDisplay();
const char* Platform_VideoDriverName();
const char* Platform_LastError();

// Size of the primary screen in pixels; false when it cannot be read.
bool Platform_ScreenSize(int* width, int* height);
// Refresh rate of the current display mode in hertz, 0 when unknown.
float Platform_DisplayRefreshRate();

// Creates the window with an OpenGL 3.3 core context made current.
bool Platform_WindowCreate(const PlatformWindowDesc& desc);
void Platform_WindowDestroy();
bool Platform_WindowExists();
void Platform_WindowSetCaption(const char* utf8);
// Client size in pixels; false (and 0, 0) when there is no window.
bool Platform_WindowGetClientSize(int* width, int* height);
// Resizes the client area, keeping its top-left corner.
void Platform_WindowSetClientSize(int width, int height);
// The client area's top-left corner in desktop coordinates.
bool Platform_WindowGetPosition(int* x, int* y);
void Platform_WindowSetPosition(int x, int y);
// The frame around the client area (0 where the system draws none).
void Platform_WindowGetBorders(int* top, int* left, int* bottom, int* right);
void Platform_WindowSetBordered(bool bordered);
// Limits the client size the user can drag the frame to; 0 or less for no
// limit.
void Platform_WindowSetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
// Covers the screen (a borderless desktop-sized window) or leaves it;
// false when the system refused.
bool Platform_WindowSetFullscreen(bool on);
bool Platform_WindowIsFullscreen();
// For tests: the next `count` switches into fullscreen, a fullscreen
// window's creation included, are refused as a system refuses one it
// cannot give (the window stays as it was).
void Platform_InjectFullscreenRefusals(int count);
// Keeps the window above every other window, or lets others cover it.
void Platform_WindowSetAlwaysOnTop(bool on);
bool Platform_WindowIsAlwaysOnTop();
void Platform_WindowMinimise();
void Platform_WindowRestore();
// Shows the window on top of the others and gives it the keyboard focus.
void Platform_WindowRaise();
bool Platform_WindowHasKeyboardFocus();
void Platform_WindowShow();
// The system handles of the window and its OpenGL context (null without).
void* Platform_WindowHandle();
void* Platform_GLContextHandle();

// The mouse: moved to a client point; captured while buttons are held over
// the window so that releases outside it still arrive.
void Platform_WarpMouse(int x, int y);
// The cursor in desktop coordinates, and moving it there.
void Platform_GlobalMouse(int* x, int* y);
void Platform_WarpMouseGlobal(int x, int y);
void Platform_CaptureMouse(bool on);
// System cursors by the window layer's slot numbers: 0 arrow, 1 none, 2
// cross, 3 I-beam, 4 size NE/SW, 5 size N/S, 6 size NW/SE, 7 size W/E, 8 up
// arrow, 9 wait, 10 hand, 11 no, 12 application starting, 13 help, 14 size
// all. Slot 1 hides the cursor over the window.
void Platform_SetCursorSlot(int slot);

// The displays attached to the desktop, in desktop coordinates; the primary
// one is display 0.
struct PlatformRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
int Platform_DisplayCount();
bool Platform_DisplayBounds(int display, PlatformRect* rect);
// The size of the display the window is on; false without a window.
bool Platform_WindowMonitorSize(int* width, int* height);
// The index of the display the window is on, -1 without a window.
int Platform_WindowDisplay();
// Refresh rates of the window's display in hertz, 0 when unknown: the mode
// it runs in now, and the desktop's mode (the rate the compositor runs at).
float Platform_WindowDisplayRefreshRate();
float Platform_WindowDesktopRefreshRate();
// Logical pixels per inch of the primary screen; false when unknown.
bool Platform_DisplayDpi(float* horizontal, float* vertical);

// The clipboard's text.
bool Platform_ClipboardHasText();
// The text in UTF-8 (empty when there is none); false when none was there.
bool Platform_ClipboardGetText(std::string* text);
// Replaces the clipboard's contents; an empty text leaves it empty.
void Platform_ClipboardSetText(const char* utf8);

// Takes waiting events one by one and hands each to the handler until the
// queue is empty or the handler returns false.
void Platform_WindowPump(PlatformEventHandler handler, void* context);
// Queues a quit request that the next pump reports as PlatformEventKind::Quit.
void Platform_PostQuit();
// Whether a quit or a close of the window waits among the events, without
// taking any (main thread; the events stay for the next pump).
bool Platform_CloseAsked();

// A modal message box; never blocks when no person can see it (no display,
// offscreen driver): the caller then prints the text instead. Returns false
// when no box was shown.
bool Platform_ShowMessageBox(const char* title, const char* text);

enum class PlatformBoxIcon { Information, Warning, Error };
// A box with an OK button as asked for: caption, text, icon, and whether
// the game window owns it (false: a box of its own, with no owner window).
struct PlatformMessageBox {
    const char* title = "";
    const char* text = "";
    PlatformBoxIcon icon = PlatformBoxIcon::Information;
    bool owned = true;
};
// As Platform_ShowMessageBox, which shows an owned information box.
bool Platform_ShowMessageBoxAs(const PlatformMessageBox& box);
// For tests: every box goes to the hook in place of the screen, display or
// not, and the hook's answer is whether it was shown; null shows them again.
using PlatformMessageBoxHook = bool (*)(const PlatformMessageBox& box);
void Platform_SetMessageBoxHook(PlatformMessageBoxHook hook);
