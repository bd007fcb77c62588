// The display quantities that the window layer and the coordinate mapping
// read, and the display duties around the window: re-applying a requested
// size while the frame countdown runs, switching fullscreen and the frame
// when it runs out, and drawing the frame's render target over the back
// buffer. The renderer's display layer writes and calls these; until it
// takes them over they live here, next to the window they describe.
//
// Main thread only.
#pragma once
#include <cstdint>

// The back buffer's size in pixels (the window's drawable area).
extern int32_t Display_BackBufferWidth;
extern int32_t Display_BackBufferHeight;
// The application surface is shown at its own aspect ratio, centred with
// bars (the header's info flag 0x10).
extern bool Display_KeepAspectRatio;
// The display size recorded when the window was made and at every
// fullscreen change; Window_Center centres on it.
extern int32_t Display_DesktopWidth;
extern int32_t Display_DesktopHeight;
// The frame's render target: its size.
extern int32_t Display_RenderTargetWidth;
extern int32_t Display_RenderTargetHeight;

// Records the sizes once the window exists (screen size 0 when unknown).
void Window_DisplayCreated(int screenWidth, int screenHeight);
// The frame loop's countdown step, once per frame: above 1 the requested
// size is applied again and the countdown drops; at 1 the display is reset
// (fullscreen and frame applied) and the countdown ends at 0.
void Window_FrameCountdownTick();
// Resizes the window to the requested client size unless the fullscreen
// switch is on, the window is fullscreen, or no size is requested; the
// tracked and back-buffer sizes follow.
void Window_ApplyRequestedSize();
// Brings the window to the fullscreen switch and the current frame style,
// records the new sizes and keeps a windowed window on a display.
void Window_ApplyDisplayChange();
// Says on the debug console that the system refused fullscreen; the window
// stays windowed until a later display reset gets it.
void Window_ReportFullscreenRefused();
// At present time: draws the screen render target over the back buffer as
// one full-window quad, upright.
void Window_BlitScreen();
