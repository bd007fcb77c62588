// The game window: creation fitted to the screen, the window procedure that
// turns the window's events into input and window-state changes, the
// message pump of the frame loop, and destruction at shutdown. The
// operations game code calls on the window are in Window_Operations.h.
//
// Main thread only (ProcessMessages refuses any other thread).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform_Window.h"

// Window styles: which frame the window has. Only the frame matters here;
// the values are kept so that the bordered test reads as it always has.
enum : uint32_t {
    kStyleBorderedResizable = 0x00CF0000u,
    kStyleBorderedFixed = 0x00CA0000u,
    kStyleBorderless = 0x80080000u,
    kStyleFullscreen = 0x80000000u,
};

// The window state that game code reads and writes, and the window
// procedure's own flags.
struct WindowState {
    bool exists = false;
    bool active = true;                  // the window is the active window
    bool firstShow = false;              // set at creation, cleared by the first present
    std::string caption;
    uint32_t colour = 0xFF000000u;       // top byte always 0xFF; blue-green-red below
    int cursor = -1;                     // the cursor constant last set
    bool fullscreen = false;             // the fullscreen switch
    uint32_t borderedStyle = kStyleBorderedFixed;
    uint32_t borderlessStyle = kStyleBorderless;
    uint32_t currentStyle = kStyleBorderedFixed;
    int minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;  // 0 or less: no limit
    int baseWidth = 0, baseHeight = 0;   // the header's window size
    int width = 0, height = 0;           // tracked client size
    int requestedWidth = -1, requestedHeight = -1;
    int frameCountdown = 0;              // frames until the display is rebuilt
    bool windowChanged = false;
    int windowedWidth = 0, windowedHeight = 0;  // back buffer when fullscreen went on
    bool startupSizeKept = false;        // a fullscreen start: windowed* is the header's size

    bool sizing = false;                 // the user is dragging the frame
    bool firstSize = true;               // the first size event only clears this
    bool displayResetting = false;       // the display layer is rebuilding
    int captureCount = 0;                // mouse buttons held over the window
    int lastMouseX = 0, lastMouseY = 0;  // client pixels
    // Alt+Enter switches fullscreen. One of the game options' window
    // switches; on until the options say otherwise.
    bool allowFullscreenSwitch = true;

    // The displays attached to the desktop, rebuilt at every window
    // creation, and the primary one's index.
    std::vector<PlatformRect> monitors;
    int primaryMonitor = 0;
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

// Touch contacts: state 0 free, 0x80000003 a new contact, 0x80000002 a
// moving one (the top bit marks a record in use).
struct TouchRecord {
    uint32_t state = 0;
    int32_t x = 0, y = 0;
    int32_t reserved = 0;
    int32_t pointerId = 0;
};
constexpr int kTouchRecords = 128;
constexpr uint32_t kTouchNew = 0x80000003u;
constexpr uint32_t kTouchMoving = 0x80000002u;
TouchRecord* Window_TouchRecords();

// The window's size for the screen: the header's width and height made to
// fit a screen of the given size (0 when unknown), scaling the other side
// too when keepAspect is set. The caption allowance is the height a frame
// and caption take.
void Window_FitToScreen(int screenWidth, int screenHeight, int captionAllowance, bool keepAspect,
                        int* width, int* height);

// Creates the game window at the header's size (fitted to the screen); on
// failure prints "Failed to create mainwindow\n" and leaves no window.
void Window_Create(int width, int height);
// A message box above the game window captioned with the game's display
// name (device failures, oversized textures); the graphics device shows its
// messages through it.
void Window_ShowMessageBox(const char* text);
void Window_Destroy();
// Handles one window event (the window procedure); false ends the pump.
bool MainWindowProc(const PlatformEvent& event);
// Reports a key to the input layer with the modifier keys held.
void Window_KeyDown(int key, bool repeat);
void Window_KeyUp(int key);
// Empties the message queue; only on the main thread.
void ProcessMessages();
// Asks the loop to end: the next pump sees a quit message.
void Window_PostQuit();
// Shows the window on top and gives it the focus (the debugger link).
void Window_BringToFront();
// Refresh rate of the current display mode, 0 when it cannot be read.
float Display_GetFrequency();

// The main thread is the one that entered the entry point.
void Window_SetMainThread();
bool Window_OnMainThread();
// SIGINT and SIGTERM close the window like its close button does, and stop
// a game file load that is under way.
void Window_InstallCloseSignals();
