// Shared between the SDL-backed files of the platform layer only; the
// engine includes Platform_Window.h.
#pragma once
#include <SDL.h>

// The game window, or null.
SDL_Window* PlatformSDL_Window();
// Fills down[vk] from the X server's keymap when the game window is on
// SDL's X11 driver (Platform_Keys.h); false, leaving `down` alone,
// otherwise.
bool PlatformX11_SystemKeys(bool down[256]);
// The window's numeric id (0 without a window): events of other windows
// (message boxes) are not the game window's.
Uint32 PlatformSDL_WindowId();
// The client size the platform last asked for; a size event that reports
// it is the echo of that request, not the user dragging the frame.
void PlatformSDL_NoteRequestedSize(int width, int height);
// The milliseconds the pump's sizing end is timed by (SDL_GetTicks when
// null); tests move a clock of their own.
using PlatformTicks = Uint32 (*)();
void PlatformSDL_SetTicks(PlatformTicks ticks);
// Forgets the sizing state of the events (a new window).
void PlatformSDL_ResetEventState(int width, int height);
// Releases the drawing device's objects before their context goes: a later
// context may come back at the same address.
void PlatformSDL_ForgetGLObjects();
// Replaces the window's OpenGL context by a new one (after a GPU reset
// lost it); false when none can be made.
bool PlatformSDL_RecreateContext();
