// The keyboard's state read from the X server (Platform_Keys.h). Under X11
// the keymap of the whole keyboard can be asked for at any time, whichever
// window has the focus; its keycodes become virtual-key numbers through
// the keysyms of the current layout. The display is the one SDL opened for
// the game window: nothing here opens one, and on another video driver
// (Wayland, offscreen) nothing here runs.
//
// Compiled alone in a unity build: Xlib's macros (None, Bool, Status...)
// must not reach other sources.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "platform/Platform_SDL.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

struct KeysymEntry {
    KeySym keysym;
    int vk;
    int sided;  // the left or right key's own number, 0 when none
};

// Keys whose virtual-key number does not depend on the layout's letters.
constexpr KeysymEntry kKeysyms[] = {
    {XK_BackSpace, 0x08, 0},    {XK_Tab, 0x09, 0},          {XK_ISO_Left_Tab, 0x09, 0},
    {XK_Return, 0x0D, 0},       {XK_KP_Enter, 0x0D, 0},     {XK_Pause, 0x13, 0},
    {XK_Caps_Lock, 0x14, 0},    {XK_Escape, 0x1B, 0},       {XK_space, 0x20, 0},
    {XK_Prior, 0x21, 0},        {XK_Next, 0x22, 0},         {XK_End, 0x23, 0},
    {XK_Home, 0x24, 0},         {XK_Left, 0x25, 0},         {XK_Up, 0x26, 0},
    {XK_Right, 0x27, 0},        {XK_Down, 0x28, 0},         {XK_Print, 0x2C, 0},
    {XK_Insert, 0x2D, 0},       {XK_Delete, 0x2E, 0},       {XK_Super_L, 0x5B, 0},
    {XK_Super_R, 0x5C, 0},      {XK_Menu, 0x5D, 0},         {XK_KP_Multiply, 0x6A, 0},
    {XK_KP_Add, 0x6B, 0},       {XK_KP_Subtract, 0x6D, 0},  {XK_KP_Divide, 0x6F, 0},
    {XK_Num_Lock, 0x90, 0},     {XK_Scroll_Lock, 0x91, 0},
    {XK_Shift_L, 0x10, 0xA0},   {XK_Shift_R, 0x10, 0xA1},   {XK_Control_L, 0x11, 0xA2},
    {XK_Control_R, 0x11, 0xA3}, {XK_Alt_L, 0x12, 0xA4},     {XK_Meta_L, 0x12, 0xA4},
    {XK_Alt_R, 0x12, 0xA5},     {XK_Meta_R, 0x12, 0xA5},    {XK_ISO_Level3_Shift, 0x12, 0xA5},
    // Punctuation keys of a US layout (the OEM codes).
    {XK_semicolon, 0xBA, 0},    {XK_equal, 0xBB, 0},        {XK_comma, 0xBC, 0},
    {XK_minus, 0xBD, 0},        {XK_period, 0xBE, 0},       {XK_slash, 0xBF, 0},
    {XK_grave, 0xC0, 0},        {XK_bracketleft, 0xDB, 0},  {XK_backslash, 0xDC, 0},
    {XK_bracketright, 0xDD, 0}, {XK_apostrophe, 0xDE, 0},
};

// The keypad's digit keys: the digit's code with Num Lock on, the
// navigation key printed on them with it off (5 is Clear).
struct KeypadEntry {
    KeySym numeric, navigation;
    int numericVk, navigationVk;
};
constexpr KeypadEntry kKeypad[] = {
    {XK_KP_0, XK_KP_Insert, 0x60, 0x2D}, {XK_KP_1, XK_KP_End, 0x61, 0x23},
    {XK_KP_2, XK_KP_Down, 0x62, 0x28},   {XK_KP_3, XK_KP_Next, 0x63, 0x22},
    {XK_KP_4, XK_KP_Left, 0x64, 0x25},   {XK_KP_5, XK_KP_Begin, 0x65, 0x0C},
    {XK_KP_6, XK_KP_Right, 0x66, 0x27},  {XK_KP_7, XK_KP_Home, 0x67, 0x24},
    {XK_KP_8, XK_KP_Up, 0x68, 0x26},     {XK_KP_9, XK_KP_Prior, 0x69, 0x21},
    {XK_KP_Decimal, XK_KP_Delete, 0x6E, 0x2E},
};

// Letters and digits by their place on the keyboard (evdev key codes, 8
// below the X keycodes), for layouts whose keysyms are not Latin letters.
int FromPosition(int keycode)
{
    const int code = keycode - 8;
    if (code >= 2 && code <= 10) return '1' + (code - 2);
    if (code == 11) return '0';
    if (code >= 16 && code <= 25) return "QWERTYUIOP"[code - 16];
    if (code >= 30 && code <= 38) return "ASDFGHJKL"[code - 30];
    if (code >= 44 && code <= 50) return "ZXCVBNM"[code - 44];
    return 0;
}

// The display of the game window when it is on SDL's X11 driver.
Display* GameWindowDisplay()
{
    SDL_Window* window = PlatformSDL_Window();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!window || !driver || std::strcmp(driver, "x11") != 0) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

bool NumLockOn(Display* display)
{
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    return (state.locked_mods & XkbKeysymToModifiers(display, XK_Num_Lock)) != 0;
}

// Marks the virtual-key numbers of one keycode held down.
void MarkKeycode(Display* display, int keycode, int& numLock, bool down[256])
{
    const KeySym base = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0);
    const KeySym shifted = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 1);
    for (const KeypadEntry& k : kKeypad) {
        if (base != k.numeric && base != k.navigation && shifted != k.numeric) continue;
        if (numLock < 0) numLock = NumLockOn(display) ? 1 : 0;
        down[numLock ? k.numericVk : k.navigationVk] = true;
        return;
    }
    if (base >= XK_a && base <= XK_z) {
        down['A' + int(base - XK_a)] = true;
        return;
    }
    if (base >= XK_0 && base <= XK_9) {
        down['0' + int(base - XK_0)] = true;
        return;
    }
    if (base >= XK_F1 && base <= XK_F24) {
        down[0x70 + int(base - XK_F1)] = true;
        return;
    }
    for (const KeysymEntry& k : kKeysyms) {
        if (k.keysym != base) continue;
        down[k.vk] = true;
        if (k.sided) down[k.sided] = true;
        return;
    }
    if (const int vk = FromPosition(keycode)) down[vk] = true;
}

}  // namespace

bool PlatformX11_SystemKeys(bool down[256])
{
    Display* display = GameWindowDisplay();
    if (!display) return false;
    char keymap[32];
    XQueryKeymap(display, keymap);
    int numLock = -1;  // asked for only when a keypad key is down
    for (int keycode = 8; keycode < 256; ++keycode)
        if (keymap[keycode / 8] & (1 << (keycode % 8))) MarkKeycode(display, keycode, numLock, down);
    return true;
}

#else

bool PlatformX11_SystemKeys(bool*) { return false; }

#endif
