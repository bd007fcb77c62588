// The debug overlay's screen pass: at the end of every device frame it sets
// a projection in pixels of the target (origin top left, y down) with depth
// test, culling, lighting and fog off and blending on, draws the text pages
// that are switched on in the debug font, then puts the view, projection,
// viewport and states back; the world matrix is left at the identity. The
// audio sync-group page (bit 0x20) is drawn by the audio subsystem through the display it
// registers; the texture-group page (bit 0x80) by the texture groups. The
// dialogs drawn in the window (io/Dialog_Window.h) come last, on top.
#pragma once

// Installs the debug text helpers and the pass in the device frame.
void DebugOverlay_Install();
// Registers the audio sync-group page's drawing.
void DebugOverlay_SetAudioDisplay(void (*draw)());
void DebugOverlay_ScreenPass();
// The pass's drawing mode for other screen drawing (the virtual keys):
// pixels of the bound target, states saved on entry and put back on leave.
void DebugOverlay_BeginScreenMode();
void DebugOverlay_EndScreenMode();
// The overlay's transform and states for a target of the size: pixels with
// the origin top left and y down (the identity for an empty target); depth
// test, culling, lighting and fog off, blending on. Records nothing.
void DebugOverlay_SetupRenderState(int width, int height);
// The bound target's size in pixels (the back buffer's without one).
void DebugOverlay_TargetSize(int* width, int* height);
