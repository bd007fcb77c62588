// The game window and its OpenGL context over SDL2. The window procedure's
// duties become the handling of the events Platform_WindowPump hands out.
#pragma once
#include <cstdint>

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
    FocusGained,
    FocusLost,
    Resized,      // a, b: new client width and height
    KeyDown,      // a: SDL key code, b: repeat
    KeyUp,        // a: SDL key code
    Text,         // text: UTF-8 typed text
    MouseMove,    // a, b: client position
    MouseDown,    // a, b: position; button: 1 left, 2 right, 3 middle, 4, 5 extra
    MouseUp,
    Wheel,        // a: +1 up, -1 down
};

struct PlatformEvent {
    PlatformEventKind kind;
    int a = 0;
    int b = 0;
    int button = 0;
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
void Platform_WindowGetClientSize(int* width, int* height);

// Takes waiting events one by one and hands each to the handler until the
// queue is empty or the handler returns false.
void Platform_WindowPump(PlatformEventHandler handler, void* context);
// Queues a quit request that the next pump reports as PlatformEventKind::Quit.
void Platform_PostQuit();

// The OpenGL context of the window.
void Platform_GLClear(float r, float g, float b, float a);
void Platform_GLPresent();
// Requests the number of vertical blanks a present waits for; false when
// the driver cannot wait for them.
bool Platform_GLSetSwapInterval(int interval);
// True when presents can be paced by vertical blanks (a real display and a
// driver that honours the swap interval; not the software renderer).
bool Platform_GLCanWaitForVBlank();
const char* Platform_GLRendererName();

// A modal message box; never blocks when no person can see it (no display,
// offscreen driver): the caller then prints the text instead. Returns false
// when no box was shown.
bool Platform_ShowMessageBox(const char* title, const char* text);
// Error dialog with Abort and, when allowed, Ignore; *abort receives the
// choice. False when no box could be shown.
bool Platform_ShowErrorBox(const char* title, const char* text, bool allowIgnore, bool* abort);
