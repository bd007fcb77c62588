// Keyboard, mouse and typed-text state, held twice. The window procedure
// writes the message state as events arrive (IO_On...); once per game step
// IO_Update turns it into the frame state that builtins and event passes
// read, so a whole step sees one picture and every press and release is
// seen for exactly one step.
//
// Keys are virtual-key codes 0 to 255, buttons 1 left, 2 right, 3 middle,
// 4 and 5 the extra buttons, devices 0 (the mouse) to 9 (touch contacts).
// Every query answers 0 and every setter does nothing outside these ranges.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct RValue;
class VXObjectBase;

constexpr int kMouseDevices = 10;
constexpr int kMouseButtons = 5;
constexpr int kInputKeys = 256;
constexpr int kInputTextUnits = 1025;
constexpr int kVirtualKeySlots = 128;
constexpr int kInputTouchPoints = 128;

// The state builtins and event passes read. Fixed size, copied whole by the
// frame file and the benchmarks.
struct IOFrameState {
    uint8_t keyDown[kInputKeys];
    uint8_t keyReleased[kInputKeys];
    uint8_t keyPressed[kInputKeys];
    int32_t lastKey;
    int32_t currentKey;
    int32_t lastChar;
    // UTF-16 units as typed, or code points as assigned; 0-terminated.
    uint32_t inputString[kInputTextUnits];
    uint8_t anyKeyPressed, anyKeyReleased, anyKeyHeld;
    int32_t mouseX[kMouseDevices], mouseY[kMouseDevices];
    int32_t mouseLastButton[kMouseDevices], mouseButton[kMouseDevices];
    // Index device * 5 + button - 1.
    uint8_t mouseDown[kMouseDevices * kMouseButtons];
    uint8_t mouseReleased[kMouseDevices * kMouseButtons];
    uint8_t mousePressed[kMouseDevices * kMouseButtons];
    uint8_t wheelUp[kMouseDevices], wheelDown[kMouseDevices];
    int32_t windowMouseX, windowMouseY;
    int32_t cursorScreen[2];
};

IOFrameState& IO_Frame();
// The number of units of the typed text (shared by both states).
int32_t& IO_InputStringLength();

// --- Message handlers (the window procedure). A dialog drawn in the
// window takes keys, text and its clicks first (io/Dialog_Window.h).
void IO_OnKeyDown(int vk, bool repeat);
void IO_OnKeyUp(int vk);
// One UTF-16 unit of typed text; 8 is Backspace.
void IO_OnChar(uint32_t unit);
// Sees every character the window types (the debug overlay registers it).
void IO_SetCharObserver(void (*observer)(uint32_t unit));
void IO_OnMouseButtonDown(int button, int x, int y);
void IO_OnMouseButtonUp(int button, int x, int y);
void IO_OnWheelUp();
void IO_OnWheelDown();
void IO_OnMouseMove(int x, int y);
// A touch contact of table entries 0 to 9: the device's frame position and
// its touch flag (devices 1 to 9 turn the flag into button 1).
void IO_OnTouchDevice(int device, int x, int y, bool down);

// --- Frame operations.
void IO_UpdateKeyboardMouse();
void IO_UpdateVirtualKeys();
void IO_ResetKeys();
void IO_KeyClear(int key);
void IO_MouseClearButton(int button, int device);
void IO_MouseClearDevice(int device);
// Restores the state of a fresh process (test set-up and IO_Init).
void IO_ResetAll();

// --- Queries and setters.
bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
bool IO_MouseButtonDown(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
bool IO_WheelUp(int device);
bool IO_WheelDown(int device);
int IO_GetLastKey();
int IO_GetCurrentKey();
int IO_GetLastChar();
void IO_SetCurrentKey(int key);
void IO_SetLastKey(int key);
void IO_SetLastChar(int byte);
int IO_GetMouseButton(int device);
int IO_GetMouseLastButton(int device);
void IO_SetMouseButton(int button, int device);
void IO_SetMouseLastButton(int button, int device);
// The typed text as UTF-8: a pair of UTF-16 halves becomes one character, a
// lone half its own three-byte sequence. The string is owned: any length
// comes through whole.
std::string IO_GetInputString();
// Replaces the typed text with at most 1024 code points of a UTF-8 text
// (malformed bytes are skipped); typing continues from it.
void IO_SetInputString(const char* utf8);
int IO_KeyMapGet(int key);
void IO_KeyMapSet(int key, int value);
void IO_KeyMapReset();

// The device's pointer position in window pixels of the frame state.
int IO_DeviceMouseRawX(int device);
int IO_DeviceMouseRawY(int device);
// Old names of the raw position, kept by the window mapping.
inline int IO_DeviceMouseX(int device) { return IO_DeviceMouseRawX(device); }
inline int IO_DeviceMouseY(int device) { return IO_DeviceMouseRawY(device); }

// Button 0: 1 when no button 1..5 is held (pressed, released); -1 when one
// is; 1..5 that button; anything else 0.
void IO_CheckMouseButton(RValue& result, int button, int device);
void IO_CheckMouseButtonPressed(RValue& result, int button, int device);
void IO_CheckMouseButtonReleased(RValue& result, int button, int device);
// keyboard_check: 0 no key held, 1 any key held, 2..255 that key.
bool IO_KeyboardCheck(int key);
bool IO_KeyboardCheckPressed(int key);
bool IO_KeyboardCheckReleased(int key);

// The system's own view of a key, read at the snapshot for the left and
// right Shift keys (160, 161); the platform's keyboard state by default.
using IOSystemKeyReader = bool (*)(int vk);
void IO_SetSystemKeyReader(IOSystemKeyReader reader);
// Window pixel to GUI coordinate for the virtual-key test; the identity
// until the GUI layer installs its transform.
using IOWindowToGui = void (*)(int x, int y, int* gx, int* gy);
void IO_SetWindowToGui(IOWindowToGui transform);

// --- Touch points: the window's table, copied before every frame.
struct IOTouchPoint {
    uint32_t state;  // bit 31 set while in contact
    int32_t x, y;
    int32_t pointerId;
};
IOTouchPoint* IO_TouchPoints();

// --- Virtual keys: rectangles in GUI space that drive a key or a button.
struct VirtualKey {
    uint16_t flags;  // bit 0 in use, bit 1 shown
    int16_t index;
    int32_t left, top, right, bottom;
    int32_t width, height;
    int32_t key;          // 0: drive mouseButton of device 0 instead
    int32_t mouseButton;  // 1..5
};
constexpr uint16_t kVirtualKeyInUse = 1;
constexpr uint16_t kVirtualKeyShown = 2;
// The slot, or null outside 0..127.
VirtualKey* IO_VirtualKey(int slot);
// First free slot, or -1 when all 128 are used.
int IO_VirtualKeyFindFree();
void IO_VirtualKeyDelete(int slot);
void IO_VirtualKeyClearAll();
// Takes a free slot for a rectangle driving a key: its handle (slot + 1),
// -1 when the table is full.
int IO_VirtualKeyAdd(int x, int y, int width, int height, int key);
// Draws the shown keys as white rectangles after the step (the drawing
// layer installs the routine: rectangles in window pixels).
using IOVirtualKeyDrawer = void (*)(const VirtualKey* keys, int count);
void IO_SetVirtualKeyDrawer(IOVirtualKeyDrawer drawer);
void IO_DrawVirtualKeys();
