// The desktop around the game window: displays, their DPI, the system
// cursors and the clipboard, over SDL.
#include <SDL.h>

#include "platform/Platform_SDL.h"
#include "platform/Platform_Window.h"

namespace {

// The window layer's cursor slots as SDL system cursors. SDL has no up arrow
// and no help cursor: the arrow stands in for both. Slot 1 (none) is handled
// by hiding the cursor.
constexpr SDL_SystemCursor kCursorSlots[15] = {
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_CROSSHAIR,
    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZENESW,  SDL_SYSTEM_CURSOR_SIZENS,
    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_ARROW,
    SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZEALL,
};
SDL_Cursor* g_cursors[15] = {};

}  // namespace

void Platform_SetCursorSlot(int slot)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || slot < 0 || slot >= 15) return;
    if (slot == 1) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // Made on first use and kept for the process, like the system's own.
    if (!g_cursors[slot]) g_cursors[slot] = SDL_CreateSystemCursor(kCursorSlots[slot]);
    if (g_cursors[slot]) SDL_SetCursor(g_cursors[slot]);
    SDL_ShowCursor(SDL_ENABLE);
}

int Platform_DisplayCount()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    const int n = SDL_GetNumVideoDisplays();
    return n < 0 ? 0 : n;
}

bool Platform_DisplayBounds(int display, PlatformRect* rect)
{
    SDL_Rect r;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayBounds(display, &r) != 0) return false;
    rect->left = r.x;
    rect->top = r.y;
    rect->right = r.x + r.w;
    rect->bottom = r.y + r.h;
    return true;
}

bool Platform_DisplayDpi(float* horizontal, float* vertical)
{
    float diagonal = 0.0f;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayDPI(0, &diagonal, horizontal, vertical) != 0)
        return false;
    return *horizontal > 0.0f && *vertical > 0.0f;
}

bool Platform_ClipboardHasText()
{
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText() == SDL_TRUE;
}

bool Platform_ClipboardGetText(std::string* text)
{
    text->clear();
    if (!Platform_ClipboardHasText()) return false;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return false;
    text->assign(utf8);
    SDL_free(utf8);
    return true;
}

void Platform_ClipboardSetText(const char* utf8)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(utf8 ? utf8 : "");
}
