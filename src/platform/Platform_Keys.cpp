// SDL keys to Windows virtual-key numbers.
#include "platform/Platform_Keys.h"

#include <SDL.h>

#include <algorithm>

#include "platform/Platform_SDL.h"

namespace {

struct KeyEntry {
    SDL_Keycode key;
    int vk;
    bool extended;
};

// Keys whose SDL keycode does not depend on the layout.
constexpr KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, 0x08, false}, {SDLK_TAB, 0x09, false},       {SDLK_RETURN, 0x0D, false},
    {SDLK_KP_ENTER, 0x0D, true},   {SDLK_PAUSE, 0x13, false},     {SDLK_CAPSLOCK, 0x14, false},
    {SDLK_ESCAPE, 0x1B, false},    {SDLK_SPACE, 0x20, false},     {SDLK_PAGEUP, 0x21, true},
    {SDLK_PAGEDOWN, 0x22, true},   {SDLK_END, 0x23, true},        {SDLK_HOME, 0x24, true},
    {SDLK_LEFT, 0x25, true},       {SDLK_UP, 0x26, true},         {SDLK_RIGHT, 0x27, true},
    {SDLK_DOWN, 0x28, true},       {SDLK_PRINTSCREEN, 0x2C, true}, {SDLK_INSERT, 0x2D, true},
    {SDLK_DELETE, 0x2E, true},     {SDLK_LGUI, 0x5B, true},       {SDLK_RGUI, 0x5C, true},
    {SDLK_APPLICATION, 0x5D, true}, {SDLK_KP_MULTIPLY, 0x6A, false}, {SDLK_KP_PLUS, 0x6B, false},
    {SDLK_KP_MINUS, 0x6D, false},  {SDLK_KP_DIVIDE, 0x6F, true},  {SDLK_NUMLOCKCLEAR, 0x90, true},
    {SDLK_SCROLLLOCK, 0x91, false},
    // Windows reports one code for both keys of a pair; the extended bit
    // tells the right-hand Control and Alt apart.
    {SDLK_LSHIFT, 0x10, false},    {SDLK_RSHIFT, 0x10, false},    {SDLK_LCTRL, 0x11, false},
    {SDLK_RCTRL, 0x11, true},      {SDLK_LALT, 0x12, false},      {SDLK_RALT, 0x12, true},
    // Punctuation keys of a US layout (the OEM codes).
    {SDLK_SEMICOLON, 0xBA, false}, {SDLK_EQUALS, 0xBB, false},    {SDLK_COMMA, 0xBC, false},
    {SDLK_MINUS, 0xBD, false},     {SDLK_PERIOD, 0xBE, false},    {SDLK_SLASH, 0xBF, false},
    {SDLK_BACKQUOTE, 0xC0, false}, {SDLK_LEFTBRACKET, 0xDB, false}, {SDLK_BACKSLASH, 0xDC, false},
    {SDLK_RIGHTBRACKET, 0xDD, false}, {SDLK_QUOTE, 0xDE, false},
};

// The keypad's digit keys with Num Lock on and off (Windows then reports the
// navigation key printed on them; 5 becomes Clear).
struct KeypadEntry {
    SDL_Keycode key;
    int numeric;
    int navigation;
};
constexpr KeypadEntry kKeypad[] = {
    {SDLK_KP_0, 0x60, 0x2D}, {SDLK_KP_1, 0x61, 0x23}, {SDLK_KP_2, 0x62, 0x28},
    {SDLK_KP_3, 0x63, 0x22}, {SDLK_KP_4, 0x64, 0x25}, {SDLK_KP_5, 0x65, 0x0C},
    {SDLK_KP_6, 0x66, 0x27}, {SDLK_KP_7, 0x67, 0x24}, {SDLK_KP_8, 0x68, 0x26},
    {SDLK_KP_9, 0x69, 0x21}, {SDLK_KP_PERIOD, 0x6E, 0x2E},
};

// Letters and digits by their place on the keyboard, for layouts whose
// keycodes are not Latin letters (the code then follows the key's position).
int FromScancode(int scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0) return '0';
    return 0;
}

}  // namespace

int Platform_TranslateKey(int sdlKeycode, int sdlScancode, int sdlModState, bool* extended)
{
    *extended = false;
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return sdlKeycode;
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) return 0x70 + (sdlKeycode - SDLK_F1);
    if (sdlKeycode >= SDLK_F13 && sdlKeycode <= SDLK_F24) return 0x7C + (sdlKeycode - SDLK_F13);
    for (const KeypadEntry& k : kKeypad) {
        if (k.key == sdlKeycode) return (sdlModState & KMOD_NUM) ? k.numeric : k.navigation;
    }
    for (const KeyEntry& k : kKeys) {
        if (k.key == sdlKeycode) {
            *extended = k.extended;
            return k.vk;
        }
    }
    return FromScancode(sdlScancode);
}

int Platform_KeyModifiers()
{
    const SDL_Keymod mods = SDL_GetModState();
    int set = 0;
    if (mods & KMOD_SHIFT) set |= kKeyModShift;
    if (mods & KMOD_ALT) set |= kKeyModAlt;
    if (mods & KMOD_CTRL) set |= kKeyModControl;
    return set;
}

namespace {

// The keys that have a virtual-key number of their own for each side
// besides the one of the pair.
struct SidedKey {
    SDL_Scancode scancode;
    int vk;
};
constexpr SidedKey kSidedKeys[] = {
    {SDL_SCANCODE_LSHIFT, 0xA0}, {SDL_SCANCODE_RSHIFT, 0xA1}, {SDL_SCANCODE_LCTRL, 0xA2},
    {SDL_SCANCODE_RCTRL, 0xA3},  {SDL_SCANCODE_LALT, 0xA4},   {SDL_SCANCODE_RALT, 0xA5},
};

// The scancode whose key gives the virtual-key number, or UNKNOWN.
SDL_Scancode ScancodeOf(int vk)
{
    for (const SidedKey& k : kSidedKeys)
        if (k.vk == vk) return k.scancode;
    const int mods = SDL_GetModState();
    for (int s = 1; s < SDL_NUM_SCANCODES; ++s) {
        const SDL_Scancode sc = SDL_Scancode(s);
        bool extended = false;
        if (Platform_TranslateKey(SDL_GetKeyFromScancode(sc), s, mods, &extended) == vk) return sc;
    }
    return SDL_SCANCODE_UNKNOWN;
}

}  // namespace

void Platform_SystemKeys(bool down[256])
{
    std::fill(down, down + 256, false);
    if (PlatformX11_SystemKeys(down)) return;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (!keys) return;
    const int mods = SDL_GetModState();
    for (int s = 1; s < count; ++s) {
        if (!keys[s]) continue;
        bool extended = false;
        const int vk = Platform_TranslateKey(SDL_GetKeyFromScancode(SDL_Scancode(s)), s, mods, &extended);
        if (vk > 0 && vk < 256) down[vk] = true;
    }
    for (const SidedKey& k : kSidedKeys)
        if (k.scancode < count && keys[k.scancode]) down[k.vk] = true;
}

bool Platform_SystemKeyDown(int vk)
{
    if (vk < 0 || vk > 255) return false;
    bool down[256];
    Platform_SystemKeys(down);
    return down[vk];
}

bool Platform_PushKeyEvent(int vk, bool down)
{
    const SDL_Scancode sc = ScancodeOf(vk);
    if (sc == SDL_SCANCODE_UNKNOWN) return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = Uint16(SDL_GetModState());
    return SDL_PushEvent(&e) == 1;
}

bool Platform_NumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }

void Platform_SetNumLock(bool on)
{
    const SDL_Keymod mods = SDL_GetModState();
    SDL_SetModState(SDL_Keymod(on ? (mods | KMOD_NUM) : (mods & ~KMOD_NUM)));
}
