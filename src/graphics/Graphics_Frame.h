// The frame as the renderer sees it: begun before the game step, ended after
// it (the last flush, the present and its pacing); the viewport and scissor;
// the view area that turns a 2D view of the room into view and projection
// matrices; camera matrices, view bounds and frustum planes. Main thread
// only.
#pragma once
#include <cstdint>

struct Matrix44;

// Begins a frame; false without a device.
bool Graphics_StartFrame();
void Graphics_BeginDeviceFrame();
// Ends the frame; with present set the frame is shown now, otherwise only
// paced against the display. False without a device.
bool Graphics_EndFrame(bool present);
void Graphics_EndDeviceFrame();
// The debug overlay's pass, run by the device frame's end before its last
// flush (installed by the layer that draws the overlay).
void Graphics_SetOverlayHook(void (*render)());
int64_t Graphics_FrameNumber();
bool Graphics_InFrame();

void Graphics_SetViewPort(int x, int y, int width, int height);
void Graphics_SetDeviceViewport(int x, int y, int width, int height);
void Graphics_GetViewPort(int* x, int* y, int* width, int* height);
void Graphics_SetScissor(int x, int y, int width, int height);
void Graphics_SetScreenSize(int width, int height);
void Graphics_GetScreenSize(int* width, int* height);
// The screen size bounds: the back buffer's size.
void Graphics_ClampScreenSize(int* width, int* height);

void Graphics_SetViewArea(float x, float y, float width, float height, float angle);
void Graphics_GetViewArea(float out[5]);
// Records the view area and its bounds, leaving the matrices alone.
void Graphics_SetViewAreaRecord(float x, float y, float width, float height, float angle);
// left, top, right, bottom.
void Graphics_GetViewBounds(float out[4]);
// For views whose matrices are set directly (the GUI layer).
void Graphics_SetViewBounds(const float bounds[4]);
// View and projection for a rectangle at an angle, without view bounds.
void Graphics_SetupView(float x, float y, float width, float height, float angle);
// room size, used when a perspective camera gives the view area.
void Graphics_SetRoomSizeSource(void (*roomSize)(int* width, int* height));
void Graphics_SetCameraMatrices(const Matrix44& view, const Matrix44& projection, const Matrix44* inverseView,
                                const Matrix44* inverseViewProjection);
// left, right, top, bottom, near, far; (a, b, c, d) each.
void Graphics_GetFrustumPlanes(float out[6][4]);

// The drawing depth: the z of every vertex drawing writes, clamped to
// -16000..16000.
float Depth_Clamp(float depth);
void Graphics_SetDepth(float depth);
float Graphics_GetDepth();

// ---- Presentation and pacing ----

// The frame loop's fields that pacing reads.
struct GraphicsPacingInputs {
    double gameSpeed = 60.0;     // frames per second
    int vsyncInterval = 0;       // 0 none, 1..4 vblanks per frame
    bool sleepTiming = false;    // timing method chosen by script: sleep-based
    bool resetPending = false;   // the display-reset counter is 1
    bool windowActive = true;
    bool* firstShow = nullptr;   // the first-show flag, cleared by the first present
};
void Graphics_SetPacingInputs(const GraphicsPacingInputs& inputs);

// The clock, sleep and vblank wait the pacing uses; tests inject their own.
// waitVBlank is null when the swap chain has no containing output (always
// here): pacing then falls back to sleep-based timing. The deferred-work
// hook receives the sleep budget and returns what is left of it.
struct GraphicsPacingClock {
    int64_t (*now)() = nullptr;
    void (*sleep)(int64_t micros) = nullptr;
    bool (*waitVBlank)() = nullptr;
    int64_t (*runPending)(int64_t micros) = nullptr;
    float (*displayFrequency)() = nullptr;
    // The compositor's refresh rate (0 when it gives none) and the display
    // the window is on (-1 when unknown).
    float (*compositionRate)() = nullptr;
    int (*monitor)() = nullptr;
};
void Graphics_SetPacingClock(const GraphicsPacingClock& clock);
// Back to the real clock and no containing output.
void Graphics_ResetPacing();

bool Graphics_Present();
bool Graphics_WaitVSync();
// The sync interval of the last present, the last vblank-wait and present
// durations (microseconds).
int Graphics_LastSyncInterval();
int64_t Graphics_LastVBlankWait();
int64_t Graphics_LastPresentTime();

// Submits the pending vertex batch and the pending render states.
void Graphics_Flush();

// The display's current refresh rate in hertz; 60 until a display reports
// another rate.
float Graphics_GetRefreshRate();
// True once vblank waits proved unreliable (or cannot be made) and presents
// fell back to sleep-based timing; the frame loop then stops choosing swap
// intervals from the refresh rate.
bool Graphics_IsSleepTimingFallback();
void Graphics_ClearSleepTimingFallback();

// Draws the screen render target over the whole back buffer as one quad
// (format 24, triangle strip), upright, states saved and restored.
void Graphics_DrawScreenToBackBuffer();
