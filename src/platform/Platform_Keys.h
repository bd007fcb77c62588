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

// Whether the key of a virtual-key number is down in SDL's keyboard state
// right now. SDL only knows keys pressed while one of its windows had the
// focus: a key held in another program reads as up. 160 to 165 name the
// left and right Shift, Control and Alt keys.
bool Platform_SystemKeyDown(int vk);
// Pushes a key event for the virtual-key number into SDL's queue, as if the
// key had gone down or up; it comes back through the window's pump. False
// when no key of the keyboard gives that number.
bool Platform_PushKeyEvent(int vk, bool down);
// The Num Lock state of SDL's modifier set, and a change of it.
bool Platform_NumLockOn();
void Platform_SetNumLock(bool on);
