// Key translation: SDL keys to the Windows virtual-key numbers game code
// tests, with the extended bit that tells the right-hand Control and Alt
// apart.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/Platform_Keys.h"

namespace {

// Each row sends one key through Platform_TranslateKey and checks both answers: the returned
// number and the extended flag written through the pointer.
TEST(KeyTranslation, TableOfKeys)
{
    // mods is the SDL modifier state. In these rows it decides only the keypad digits: SDLK_KP_7
    // gives 0x67 with KMOD_NUM and 0x24 without. A vk of 0 is the answer for a key that has no
    // translation here, as in the SDLK_MUTE row.
    struct Case {
        SDL_Keycode key;
        SDL_Scancode scancode;
        int mods;
        int vk;
        bool extended;
    };
    // Pairs that share a number are listed together: both Enter keys give 0x0D and only the keypad
    // one is extended, while the two Shift keys give 0x10 with no flag to tell them apart.
    const Case cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 0, 'A', false},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_SHIFT, 'Z', false},
        {SDLK_0, SDL_SCANCODE_0, 0, '0', false},
        {SDLK_9, SDL_SCANCODE_9, 0, '9', false},
        {SDLK_F1, SDL_SCANCODE_F1, 0, 0x70, false},
        {SDLK_F4, SDL_SCANCODE_F4, 0, 0x73, false},
        {SDLK_F12, SDL_SCANCODE_F12, 0, 0x7B, false},
        {SDLK_F13, SDL_SCANCODE_F13, 0, 0x7C, false},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0, 0x11, false},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0, 0x11, true},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0, 0x10, false},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0, 0x10, false},
        {SDLK_LALT, SDL_SCANCODE_LALT, 0, 0x12, false},
        {SDLK_RALT, SDL_SCANCODE_RALT, 0, 0x12, true},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, 0x08, false},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 0x0D, false},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, 0x0D, true},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, 0x1B, false},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 0, 0x20, false},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, 0x25, true},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0, 0x28, true},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0, 0x2E, true},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, 0x67, false},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, 0, 0x24, false},  // Home without Num Lock
        {SDLK_KP_5, SDL_SCANCODE_KP_5, 0, 0x0C, false},  // Clear
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, 0x6B, false},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, 0xBA, false},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 0, 0xBD, false},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0, 0xC0, false},
        // A letter of another alphabet keeps the code of the key's place.
        {SDL_Keycode(0x0444), SDL_SCANCODE_A, 0, 'A', false},
        {SDLK_MUTE, SDL_SCANCODE_MUTE, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected flag proves that the call writes it for every
        // row, false included; a flag left untouched would fail the check.
        bool extended = !c.extended;
        EXPECT_EQ(Platform_TranslateKey(c.key, c.scancode, c.mods, &extended), c.vk) << SDL_GetKeyName(c.key);
        EXPECT_EQ(extended, c.extended) << SDL_GetKeyName(c.key);
    }
}

}  // namespace
