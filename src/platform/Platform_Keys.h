// Keyboard translation: SDL's key events become the Windows virtual-key
// numbers that game code tests (65 for A, 17 for Control, 0x70 for F1...).
// The window procedure then routes them exactly as it would the system's
// key messages.
#pragma once

// Modifier set passed with every key event: Shift 1, Alt 2, Control 4.
enum : int {
    kKeyModShift = 1,
    kKeyModAlt = 2,
    kKeyModControl = 4,
};

// The virtual-key number of an SDL key (keycode, scancode and the modifier
// state at the event: the numeric keypad gives navigation keys with Num Lock
// off). *extended is set for the keys Windows marks as extended: the right
// Control and Alt keys, the navigation block beside the letters, the keypad's
// Enter and divide keys. 0 for a key with no virtual-key number.
int Platform_TranslateKey(int sdlKeycode, int sdlScancode, int sdlModState, bool* extended);

// The modifier set (kKeyMod*) of the keys held right now.
int Platform_KeyModifiers();

// The keys down on the keyboard right now, by virtual-key number: down[vk]
// for 0 to 255; 16 to 18 are either Shift, Control or Alt key, 160 to 165
// the left and right ones. On X11 this is the server's state of the whole
// keyboard, read through the display SDL opened, so a key held while
// another program has the focus reads as down. Where the system offers no
// such reading (Wayland, the offscreen driver, no window) it is SDL's
// keyboard state, which only follows keys pressed while one of the
// runner's windows had the focus.
void Platform_SystemKeys(bool down[256]);
// One key of Platform_SystemKeys; false outside 0 to 255.
bool Platform_SystemKeyDown(int vk);
// Pushes a key event for the virtual-key number into SDL's queue, as if the
// key had gone down or up; it comes back through the window's pump. False
// when no key of the keyboard gives that number.
bool Platform_PushKeyEvent(int vk, bool down);
// The Num Lock state of SDL's modifier set, and a change of it.
bool Platform_NumLockOn();
void Platform_SetNumLock(bool on);
