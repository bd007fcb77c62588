// The keyboard and mouse passes of the update: Keyboard, Key Press and Key
// Release events per key, and the Mouse events for buttons over instances,
// their global forms, enter and leave, and the wheel. The mouse pass first
// runs the gesture recogniser (Gesture.h).
#pragma once
#include <cstdint>

class CInstance;

// The room and GUI geometry the passes and gestures need from the window
// layer above; installed at start-up. Without it window, room and GUI
// coordinates are the same, no view exists, the display has 96 dpi and the
// window is visible.
struct InputMappingHooks {
    void (*windowToRoom)(int wx, int wy, int* rx, int* ry) = nullptr;
    // The topmost visible view under the point, -1 for none.
    int (*viewAt)(int wx, int wy) = nullptr;
    // Through one view; false when it does not map.
    bool (*viewToRoom)(int view, int wx, int wy, int* rx, int* ry) = nullptr;
    void (*windowToGui)(int wx, int wy, float* gx, float* gy) = nullptr;
    float (*dpiX)() = nullptr;
    float (*dpiY)() = nullptr;
    bool (*windowVisible)() = nullptr;
};
InputMappingHooks& Input_Mapping();

// Geometry through the hooks.
void Input_WindowToRoom(int wx, int wy, int* rx, int* ry);
void Input_WindowToGui(int wx, int wy, float* gx, float* gy);
float Input_DpiX();
float Input_DpiY();

void HandleKeyboard();
void HandleMouse();

// Starts a pass and runs (type, subtype) on every active instance of every
// object that handles it and was not created during the pass.
void Input_DispatchAll(int32_t type, int32_t subtype);
// Likewise, only for instances that cover the room point.
void Input_DispatchAt(int32_t type, int32_t subtype, int x, int y);
