// The GUI transform. A GUI width or height of 0 is unset like -1, so that
// no scale is ever a division by zero; a back buffer or surface of no size
// gives scale 1.
#include "draw/GUI_Transform.h"

#include <cmath>

#include "draw/GR_Surface.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Transform.h"

namespace {

struct GuiState {
    GuiSettings settings;
    Matrix44 inverse = {};
    bool inverseKnown = false;  // built at least once
    bool drawing = false;
    void (*appRect)(int*, int*, int*, int*) = nullptr;
};
GuiState g_gui;

float BackWidth() { return float(Graphics_GetScreenWidth()); }
float BackHeight() { return float(Graphics_GetScreenHeight()); }

int SurfaceOrBack(int set, int app, int back)
{
    if (set > 0) return set;
    const AppSurfaceState& a = GR_Surface_App();
    if (GR_Surface_Exists(a.id) && app > 0) return app;
    return back;
}

float SafeRatio(float a, float b) { return b > 0.0f && std::isfinite(a / b) && a / b != 0.0f ? a / b : 1.0f; }

}  // namespace

GuiSettings& GUI_Settings() { return g_gui.settings; }

void GUI_Reset()
{
    g_gui.settings = GuiSettings{};
    g_gui.inverse = Matrix44{};
    g_gui.inverseKnown = false;
}

void GUI_SetAppSurfaceRectSource(void (*rect)(int*, int*, int*, int*)) { g_gui.appRect = rect; }

void GUI_AppSurfaceRect(int* left, int* top, int* right, int* bottom)
{
    *left = 0, *top = 0, *right = int(BackWidth()), *bottom = int(BackHeight());
    if (g_gui.appRect) g_gui.appRect(left, top, right, bottom);
}

int GUI_Width()
{
    return SurfaceOrBack(g_gui.settings.width, GR_Surface_App().width, Graphics_GetScreenWidth());
}

int GUI_Height()
{
    return SurfaceOrBack(g_gui.settings.height, GR_Surface_App().height, Graphics_GetScreenHeight());
}

void GUI_ComputeMatrix(Matrix44* matrix, Matrix44* inverse, float* sx, float* sy, float* ox, float* oy)
{
    const GuiSettings& s = g_gui.settings;
    const float W = BackWidth(), H = BackHeight();
    const float gw = float(GUI_Width()), gh = float(GUI_Height());
    int left = 0, top = 0, right = int(W), bottom = int(H);
    if (g_gui.appRect) g_gui.appRect(&left, &top, &right, &bottom);
    const float dw = float(right - left), dh = float(bottom - top);
    if (s.maximise) {
        *ox = -std::floor(W * 0.5f) + (s.maxOffsetX != kGuiOffsetNotGiven ? s.maxOffsetX : 0.0f);
        *oy = -std::floor(H * 0.5f) + (s.maxOffsetY != kGuiOffsetNotGiven ? s.maxOffsetY : 0.0f);
        *sx = s.maxScaleX != 0.0f && std::isfinite(s.maxScaleX) ? s.maxScaleX : 1.0f;
        *sy = s.maxScaleY != 0.0f && std::isfinite(s.maxScaleY) ? s.maxScaleY : 1.0f;
    } else {
        *sx = SafeRatio(dw, gw);
        *sy = SafeRatio(dh, gh);
        *ox = -dw * 0.5f;
        *oy = -dh * 0.5f;
    }
    Matrix_Identity(matrix);
    (*matrix)(0, 0) = *sx;
    (*matrix)(1, 1) = *sy;
    (*matrix)(3, 0) = *ox;
    (*matrix)(3, 1) = *oy;
    (*matrix)(3, 2) = 16000.0f;
    Matrix_Identity(inverse);
    (*inverse)(0, 0) = 1.0f / *sx;
    (*inverse)(1, 1) = 1.0f / *sy;
    (*inverse)(3, 0) = -(W / 2 + *ox) / *sx;
    (*inverse)(3, 1) = -(H / 2 + *oy) / *sy;
    (*inverse)(3, 2) = -1.0f;
    g_gui.inverse = *inverse;
    g_gui.inverseKnown = true;
}

namespace {

void SetBounds(float sx, float sy, float ox, float oy)
{
    const float W = BackWidth(), H = BackHeight();
    const float bounds[4] = {std::floor((-W / 2 - ox) / sx), std::floor((-H / 2 - oy) / sy),
                             std::ceil((W / 2 - ox) / sx), std::ceil((H / 2 - oy) / sy)};
    Graphics_SetViewBounds(bounds);
}

}  // namespace

void GUI_UpdateTransform()
{
    Matrix44 m, inv;
    float sx, sy, ox, oy;
    GUI_ComputeMatrix(&m, &inv, &sx, &sy, &ox, &oy);
    GR_Matrix_Set(kMatrixView, m.m);
    SetBounds(sx, sy, ox, oy);
}

void GUI_SetupView()
{
    const int W = Graphics_GetScreenWidth(), H = Graphics_GetScreenHeight();
    Graphics_SetViewPort(0, 0, W, H);
    // Near 0, not 1: the lowest depth, -16000 (where lower depths are
    // clamped), lies at z 0 behind the GUI matrix's 16000 and is still drawn;
    // the game's HUD draws there. The order of every other depth is kept.
    Matrix44 projection, m, inv;
    Matrix_BuildOrtho(&projection, float(W), -float(H), 0.0f, 32000.0f);
    GR_Matrix_Set(kMatrixProjection, projection.m);
    float sx, sy, ox, oy;
    GUI_ComputeMatrix(&m, &inv, &sx, &sy, &ox, &oy);
    GR_Matrix_Set(kMatrixView, m.m);
    SetBounds(sx, sy, ox, oy);
}

float GUI_FromWindowCoords(float x, float y, float* outX, float* outY)
{
    // Before the first frame has set up the GUI view the inverse is built
    // here, so that an early query maps through the GUI transform rather
    // than collapsing every position to the origin.
    if (!g_gui.inverseKnown) {
        Matrix44 m, inv;
        float sx, sy, ox, oy;
        GUI_ComputeMatrix(&m, &inv, &sx, &sy, &ox, &oy);
    }
    const Matrix44& m = g_gui.inverse;
    *outX = x * m(0, 0) + y * m(1, 0) + m(3, 0);
    *outY = x * m(0, 1) + y * m(1, 1) + m(3, 1);
    return *outY;
}

bool GUI_IsDrawing() { return g_gui.drawing; }

void GUI_SetDrawing(bool on) { g_gui.drawing = on; }
