// The GUI layer's own coordinate space: its settings (size, or a fixed
// scale centred on the back buffer), its view matrix and the inverse that
// maps window pixels to GUI coordinates. Main thread only.
#pragma once

struct Matrix44;

struct GuiSettings {
    // 0 or less: the application surface's size (the back buffer's when
    // there is none).
    int width = -1;
    int height = -1;
    bool maximise = false;
    float maxScaleX = 1.0f;
    float maxScaleY = 1.0f;
    float maxOffsetX = -1.0f;  // kGuiOffsetNotGiven: centred
    float maxOffsetY = -1.0f;
};
constexpr float kGuiOffsetNotGiven = 2147483648.0f;
GuiSettings& GUI_Settings();
// The settings and the kept inverse as at start-up (none built yet).
void GUI_Reset();

// Where the application surface lies in the window (left, top, right,
// bottom); the window installs it. Without it: the whole back buffer.
void GUI_SetAppSurfaceRectSource(void (*rect)(int* left, int* top, int* right, int* bottom));
void GUI_AppSurfaceRect(int* left, int* top, int* right, int* bottom);

// The GUI matrix (scale, then translation (ox, oy, 16000)) and its inverse,
// which is kept for GUI_FromWindowCoords.
void GUI_ComputeMatrix(Matrix44* matrix, Matrix44* inverse, float* sx, float* sy, float* ox, float* oy);
// The GUI matrix as view matrix and the GUI's visible bounds.
void GUI_UpdateTransform();
// Viewport, projection, view and visible bounds of the GUI layer.
void GUI_SetupView();
// Window position to GUI coordinates; returns y'.
float GUI_FromWindowCoords(float x, float y, float* outX, float* outY);

// True while the GUI passes of the frame run.
bool GUI_IsDrawing();
void GUI_SetDrawing(bool on);
// The GUI size in effect (the set one, or the surface's).
int GUI_Width();
int GUI_Height();
