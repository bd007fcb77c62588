// The application surface's control: whether the frame draws the room into
// it, whether the frame copies it onto the back buffer, the resize that
// scripts ask for, and the copy itself (letterboxed when the display keeps
// the aspect ratio). The record lives in the surface table (GR_Surface.h).
// Main thread only.
#pragma once
#include <cstdint>

struct AppSurfaceControl {
    bool enabled = true;
    bool active = true;     // enabled as it was at the start of this frame
    bool autoDraw = true;
    int32_t restoreWidth = -1;
    int32_t restoreHeight = -1;
    bool resizePending = false;
    int32_t pendingWidth = 0;
    int32_t pendingHeight = 0;
    bool creating = false;
    int32_t lastWidth = 640;  // the size last created with
    int32_t lastHeight = 480;
};
AppSurfaceControl& AppSurface_Control();

// At room start and after a game load: asks the renderer for the screen
// size the current room needs (the views' ports' extent, or the room's size
// without views), no larger than the window's client area, when it differs
// from the size the surface was last created with.
void ApplicationSurface_ResizeForRoom();
// Start of a frame: creates, re-creates, resizes or frees the surface as
// the control asks, and latches active.
void ApplicationSurface_Update();
// The rectangle (left, top, width, height) the surface takes on a target
// of that size: the whole target, or with keep aspect the largest centred
// rectangle of the surface's shape.
void ApplicationSurface_Fit(int32_t targetWidth, int32_t targetHeight, int32_t surfaceWidth, int32_t surfaceHeight,
                            bool keepAspect, float out[4]);
// Copies the surface onto the bound target, opaque and unblended when the
// states are plain.
void ApplicationSurface_Present(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                bool keepAspect, bool plainStates);
