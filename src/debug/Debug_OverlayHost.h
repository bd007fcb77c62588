// The on-screen debug overlay's host: the Dear ImGui context, fed from the
// engine's input state and drawn through the engine's own vertex batches
// (one batch per draw command, clipped by a scissor rectangle), with a
// main menu bar that carries the runner's and the game's version and a
// "Debug" menu of the overlay's windows. It runs in the frame profiler's
// frame begin and end, which the renderer calls each frame; while the
// overlay's flag word is 0 it makes no Dear ImGui output.
//
// Main thread only; the console hook it installs is called on any thread.
#pragma once
#include <cstdint>
#include <string>

struct ImDrawData;

// Dear ImGui's keys by name (the names of its later key enumeration); each
// one's value is its slot in the IO record's key-down table.
enum class OverlayKey : int32_t {
    None = 0,
    Backspace, Tab, Enter, Pause, Escape, Space,
    PageUp, PageDown, End, Home,
    LeftArrow, UpArrow, RightArrow, DownArrow,
    PrintScreen, Insert, Delete,
    Key0, Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    LeftSuper, RightSuper,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadMultiply, KeypadAdd, KeypadSubtract, KeypadDecimal, KeypadDivide,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    Semicolon, Equal, Comma, Minus, Period, Slash, GraveAccent,
    LeftBracket, Backslash, RightBracket, Apostrophe,
    Count
};

// A window of the overlay: its name in the "Debug" menu, the flag-word
// bits that keep its open state (none: only the menu and its close button
// open and close it), and what draws it while open. The word's overlay bit
// alone opens no window, and closing one never clears it.
struct DebugOverlayWindow {
    const char* name = "";
    uint32_t flagMask = 0;
    bool open = false;
    void (*draw)(DebugOverlayWindow& window) = nullptr;
    DebugOverlayWindow* next = nullptr;
};

// Makes the Dear ImGui context (dark style, the backend names and flags)
// and the windows once, hooks the overlay into the frame profiler's frames
// and sends every console message to the overlay's log from then on.
// Windows added before or after are listed in the order added.
void DebugOverlay_Init();
void DebugOverlay_AddWindow(DebugOverlayWindow* window);
// Frees the font atlas's texture (it belongs to no texture-table slot);
// the next frame with the overlay on makes it again.
void DebugOverlay_ReleaseFont();
// Undoes DebugOverlay_Init (a test that set the overlay up puts the
// process back): the font's texture, the hooks, the Dear ImGui context
// with every window place it learnt, and the windows' state go; the next
// Init starts as the process's first did.
void DebugOverlay_Shutdown();

// The key for a virtual-key code; None when unmapped.
OverlayKey DebugOverlay_VirtualKeyToImGuiKey(uint32_t code);
// One typed character for Dear ImGui; nothing before the context exists.
void DebugOverlay_AddInputCharacter(uint32_t character);

// The menu bar's two captions: the runner's version, and, with a game
// header loaded, " - v" with the game's major.minor.revision.build and the
// header's name text (empty without a header).
std::string DebugOverlay_RunnerCaption();
std::string DebugOverlay_GameCaption();

// Draws Dear ImGui's draw data into the frame's target in the screen
// pass's mode (pixels, the caller's states put back after); nothing for an
// empty display.
void DebugOverlay_RenderDrawData(ImDrawData* data);

// The console window ("Log"): the overlay's log text with Clear and Copy.
DebugOverlayWindow* DebugOverlay_LogWindow();
