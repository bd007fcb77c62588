// The game window: creation fitted to the screen, the handling of its events
// (close, focus, size, keys and mouse), the message pump of the frame loop,
// and destruction at shutdown.
#pragma once
#include <cstdint>
#include <string>

struct PlatformEvent;

// The window state that game code reads and writes.
struct WindowState {
    bool exists = false;
    bool active = true;
    int width = 0, height = 0;            // tracked client size
    int baseWidth = 0, baseHeight = 0;    // the header's window size
    int windowedWidth = 0, windowedHeight = 0;
    uint32_t borderedStyle = 0, borderlessStyle = 0x80080000u, currentStyle = 0;
    bool fullscreen = false;
    int frameCountdown = 0;
    bool windowChanged = false;
    int requestedWidth = -1, requestedHeight = -1;
    int cursor = -1;
    bool firstSize = true;
    bool sizing = false;
    int lastMouseX = 0, lastMouseY = 0;
};
WindowState& Window_State();

// Info flags of the header tested by the window.
enum : uint32_t {
    kInfoStartFullscreen = 0x1,
    kInfoKeepAspect = 0x10,
    kInfoShowCursor = 0x20,
    kInfoResizable = 0x40,
    kInfoBorderless = 0x4000,
};

// Creates the game window at the header's size (fitted to the screen); on
// failure prints "Failed to create mainwindow\n" and leaves no window.
void Window_Create(int width, int height);
void Window_Destroy();
// Handles one window event (the window procedure); false ends the pump.
bool MainWindowProc(const PlatformEvent& event);
// Empties the message queue; only on the main thread.
void ProcessMessages();
// Asks the loop to end: the next pump sees a quit message.
void Window_PostQuit();
void Window_SetCaption(const char* caption);
// Refresh rate of the current display mode, 0 when it cannot be read.
float Display_GetFrequency();
float Depth_Clamp(float depth);
void Graphics_SetDepth(float depth);
float Graphics_GetDepth();

// The main thread is the one that entered the entry point.
void Window_SetMainThread();
bool Window_OnMainThread();
// SIGINT and SIGTERM close the window like its close button does.
void Window_InstallCloseSignals();
