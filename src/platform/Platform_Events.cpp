// The message pump over SDL events: each SDL event becomes the event the
// window procedure would have had from the system.
//
// Sizing: the system tells a window when the user starts and ends dragging
// its frame, and the window procedure ignores size messages in between. SDL
// only reports size changes, so a change that is neither the echo of a size
// the engine asked for nor a maximise, minimise or restore counts as a drag:
// the first one starts the drag, and the drag ends once no size change has
// come for kSizingQuietMillis.
#include <SDL.h>

#include "platform/Platform_Keys.h"
#include "platform/Platform_SDL.h"
#include "platform/Platform_Window.h"

namespace {

constexpr Uint32 kSizingQuietMillis = 150;

struct EventState {
    int lastWidth = 0, lastHeight = 0;            // client size last reported
    int requestedWidth = -1, requestedHeight = -1;  // pending echo of a request
    bool sizing = false;
    Uint32 lastSizingTicks = 0;
};
EventState g_events;
PlatformTicks g_ticks = nullptr;

Uint32 Ticks() { return g_ticks ? g_ticks() : SDL_GetTicks(); }

int MouseButtonNumber(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
    }
}

bool IsOurWindow(Uint32 windowId) { return windowId != 0 && windowId == PlatformSDL_WindowId(); }

// A touch point in client pixels (SDL gives it as a fraction of the window).
void TouchPoint(const SDL_TouchFingerEvent& f, int* x, int* y)
{
    int w = 0, h = 0;
    if (SDL_Window* window = PlatformSDL_Window()) SDL_GetWindowSize(window, &w, &h);
    *x = int(f.x * float(w));
    *y = int(f.y * float(h));
}

// Turns one SDL event into up to two window events; returns how many.
int Translate(const SDL_Event& e, PlatformEvent out[2])
{
    PlatformEvent& o = out[0];
    switch (e.type) {
    case SDL_QUIT:
        o.kind = PlatformEventKind::Quit;
        return 1;
    case SDL_WINDOWEVENT:
        if (!IsOurWindow(e.window.windowID)) return 0;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: o.kind = PlatformEventKind::Close; return 1;
        case SDL_WINDOWEVENT_FOCUS_GAINED: o.kind = PlatformEventKind::FocusGained; return 1;
        case SDL_WINDOWEVENT_FOCUS_LOST: o.kind = PlatformEventKind::FocusLost; return 1;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
            o.kind = PlatformEventKind::Size;
            o.button = e.window.event == SDL_WINDOWEVENT_MINIMIZED ? 1
                       : e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? 2 : 0;
            Platform_WindowGetClientSize(&o.a, &o.b);
            g_events.lastWidth = o.a;
            g_events.lastHeight = o.b;
            return 1;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            const int w = e.window.data1, h = e.window.data2;
            if (w == g_events.lastWidth && h == g_events.lastHeight) return 0;
            g_events.lastWidth = w;
            g_events.lastHeight = h;
            SDL_Window* window = PlatformSDL_Window();
            const Uint32 flags = window ? SDL_GetWindowFlags(window) : 0;
            if ((w == g_events.requestedWidth && h == g_events.requestedHeight) ||
                (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) {
                g_events.requestedWidth = g_events.requestedHeight = -1;
                o.kind = PlatformEventKind::Size;
                o.button = (flags & SDL_WINDOW_MAXIMIZED) ? 2 : (flags & SDL_WINDOW_MINIMIZED) ? 1 : 0;
                o.a = w;
                o.b = h;
                return 1;
            }
            g_events.lastSizingTicks = Ticks();
            if (g_events.sizing) return 0;
            g_events.sizing = true;
            o.kind = PlatformEventKind::SizingStart;
            return 1;
        }
        default: return 0;
        }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool extended = false;
        const int vk = Platform_TranslateKey(e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod,
                                             &extended);
        if (vk == 0) return 0;
        o.kind = e.type == SDL_KEYDOWN ? PlatformEventKind::KeyDown : PlatformEventKind::KeyUp;
        o.a = vk;
        o.repeat = e.key.repeat != 0;
        o.extended = extended;
        // Alt with Enter is the system's key-menu command for Enter; it
        // follows the key itself, as the system's menu character does.
        if (e.type == SDL_KEYDOWN && vk == 0x0D && !o.repeat && (e.key.keysym.mod & KMOD_ALT)) {
            out[1] = PlatformEvent{PlatformEventKind::SysMenuKey};
            out[1].a = 13;
            return 2;
        }
        return 1;
    }
    case SDL_TEXTINPUT:
        o.kind = PlatformEventKind::Text;
        o.text = e.text.text;
        return 1;
    case SDL_MOUSEMOTION:
        o.kind = PlatformEventKind::MouseMove;
        o.a = e.motion.x;
        o.b = e.motion.y;
        return 1;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        o.button = MouseButtonNumber(e.button.button);
        if (o.button == 0) return 0;
        o.kind = e.type == SDL_MOUSEBUTTONDOWN ? PlatformEventKind::MouseDown : PlatformEventKind::MouseUp;
        o.a = e.button.x;
        o.b = e.button.y;
        return 1;
    case SDL_MOUSEWHEEL:
        o.kind = PlatformEventKind::Wheel;
        o.a = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        return 1;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        o.kind = e.type == SDL_FINGERDOWN ? PlatformEventKind::TouchDown
                 : e.type == SDL_FINGERUP ? PlatformEventKind::TouchUp : PlatformEventKind::TouchMove;
        TouchPoint(e.tfinger, &o.a, &o.b);
        // The system's pointer id is 16 bits wide.
        o.pointer = int(e.tfinger.fingerId & 0xFFFF);
        return 1;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        o.kind = PlatformEventKind::DeviceChange;
        return 1;
    default:
        return 0;
    }
}

}  // namespace

void PlatformSDL_NoteRequestedSize(int width, int height)
{
    g_events.requestedWidth = width;
    g_events.requestedHeight = height;
}

void PlatformSDL_SetTicks(PlatformTicks ticks) { g_ticks = ticks; }

void PlatformSDL_ResetEventState(int width, int height)
{
    g_events = EventState{};
    g_events.lastWidth = width;
    g_events.lastHeight = height;
}

void Platform_WindowPump(PlatformEventHandler handler, void* context)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        PlatformEvent out[2] = {PlatformEvent{PlatformEventKind::Quit}, PlatformEvent{PlatformEventKind::Quit}};
        const int n = Translate(e, out);
        for (int i = 0; i < n; ++i) {
            if (!handler(out[i], context)) return;
        }
    }
    if (g_events.sizing && Ticks() - g_events.lastSizingTicks >= kSizingQuietMillis) {
        g_events.sizing = false;
        PlatformEvent end{PlatformEventKind::SizingEnd};
        Platform_WindowGetClientSize(&end.a, &end.b);
        handler(end, context);
    }
}
