// The window operations game code calls (through the window_* builtins):
// caption, colour, cursor, fullscreen, border, size limits, position and
// size, the mouse position and the displays. Changes that need the display
// rebuilt (fullscreen, border, size) set the frame countdown; the frame loop
// and the display layer apply them when it runs out.
//
// Main thread only.
#pragma once
#include <cstdint>

const char* Window_GetCaption();
// Keeps a copy (null counts as the empty text) and shows it as the title.
void Window_SetCaption(const char* caption);
// The colour without its top byte; stored with the top byte 0xFF.
uint32_t Window_GetColour();
void Window_SetColour(uint32_t colour);
int Window_GetCursor();
// Stores the constant; shows its system cursor when the game's options
// show the cursor (an unknown constant is stored and shows nothing new).
void Window_SetCursor(int cursor);
// The cursor slot of a constant (Platform_SetCursorSlot), -1 for none.
int Window_CursorSlot(int cursor);
bool Window_GetFullscreen();
void Window_SetFullscreen(bool on);
bool Window_GetShowBorder();
void Window_SetShowBorder(bool show);
// The client area's size; 0 (with "GetClientRect failed (%d)\n" on the
// debug console) when there is no window.
int Window_GetClientWidth();
int Window_GetClientHeight();
// The client area's top-left corner in desktop coordinates.
int Window_GetX();
int Window_GetY();
void Window_SetPosition(int x, int y);
void Window_SetSize(int width, int height);
void Window_SetRectangle(int x, int y, int width, int height);
void Window_Center();
void Window_SetMinWidth(int pixels);
void Window_SetMaxWidth(int pixels);
void Window_SetMinHeight(int pixels);
void Window_SetMaxHeight(int pixels);
int Window_GetBaseWidth();
int Window_GetBaseHeight();
// Mouse device 0's position in client pixels.
int Window_GetMouseX();
int Window_GetMouseY();
// Moves the pointer to the client point; only while the window is active.
void Window_SetMousePosition(int x, int y);
bool Window_HasFocus();

// One record per display: the visible part of the rectangle on it (left,
// top, right, bottom; zeros when they do not overlap), then the display's
// own rectangle. Returns the display count; *records is a tracked block the
// caller frees (null when there are no displays).
int Window_GetVisibleRects(double left, double top, double right, double bottom, double** records);
// Moves a window that lies on no display back onto the nearest one.
void Window_KeepOnScreen();
