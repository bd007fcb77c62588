// SDL2 window, its operations and OpenGL context, and message boxes; the
// event pump is in Platform_Events.cpp.
#include "platform/Platform_Window.h"

#include <SDL.h>

#include "platform/Platform_SDL.h"

#include <cstring>
#include <string>

namespace {

SDL_Window* g_window = nullptr;
SDL_GLContext g_context = nullptr;
bool g_videoUp = false;
std::string g_lastError;
PlatformMessageBoxHook g_messageBoxHook = nullptr;
int g_fullscreenRefusals = 0;

// Whether an injected refusal stands for this switch into fullscreen.
bool FullscreenRefused()
{
    if (g_fullscreenRefusals <= 0) return false;
    --g_fullscreenRefusals;
    return true;
}

bool DriverIs(const char* name)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, name) == 0;
}

}  // namespace

bool Platform_VideoInit()
{
    if (g_videoUp) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        g_lastError = SDL_GetError();
        return false;
    }
    g_videoUp = true;
    // Hold the OpenGL library for the whole process: SDL would unload it with
    // the last window, and drivers that keep process-wide state (and leak
    // checkers that must name them) expect it to stay.
    SDL_GL_LoadLibrary(nullptr);
    return true;
}

void Platform_VideoQuit()
{
    Platform_WindowDestroy();
    // The video layer stays up for the process (a restart in the same
    // process opens a new window); only the events of this run are dropped
    // so that a late quit request cannot end the next run.
    if (g_videoUp) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

bool Platform_HasDisplay()
{
    if (!g_videoUp) {
        const char* env = SDL_getenv("SDL_VIDEODRIVER");
        if (env && (std::strcmp(env, "offscreen") == 0 || std::strcmp(env, "dummy") == 0)) return false;
        return SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY");
    }
    return !DriverIs("offscreen") && !DriverIs("dummy");
}

const char* Platform_VideoDriverName()
{
    const char* driver = g_videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver ? driver : "";
}

const char* Platform_LastError() { return g_lastError.c_str(); }

bool Platform_ScreenSize(int* width, int* height)
{
    SDL_DisplayMode mode;
    if (!g_videoUp || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

float Platform_DisplayRefreshRate()
{
    SDL_DisplayMode mode;
    if (!g_videoUp || SDL_GetCurrentDisplayMode(0, &mode) != 0) return 0.0f;
    return float(mode.refresh_rate);
}

namespace {

// A robust context that loses itself on a GPU reset lets the device see
// the reset and start again; where the driver offers none, a plain one.
SDL_GLContext CreateContext()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG | SDL_GL_CONTEXT_RESET_ISOLATION_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
    SDL_GLContext context = SDL_GL_CreateContext(g_window);
    if (!context) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
        context = SDL_GL_CreateContext(g_window);
    }
    if (!context) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
        context = SDL_GL_CreateContext(g_window);
    }
    return context;
}

}  // namespace

bool PlatformSDL_RecreateContext()
{
    if (!g_window) return false;
    if (g_context) {
        SDL_GL_MakeCurrent(g_window, nullptr);
        SDL_GL_DeleteContext(g_context);
    }
    g_context = CreateContext();
    if (!g_context) {
        g_lastError = SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(g_window, g_context);
    return true;
}

bool Platform_WindowCreate(const PlatformWindowDesc& desc)
{
    if (!Platform_VideoInit()) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.fullscreen && !FullscreenRefused()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    g_window = SDL_CreateWindow(desc.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                desc.width, desc.height, flags);
    if (!g_window) {
        g_lastError = SDL_GetError();
        return false;
    }
    g_context = CreateContext();
    if (!g_context) {
        g_lastError = SDL_GetError();
        SDL_DestroyWindow(g_window);
        g_window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(g_window, g_context);
    // Key events arrive as text too only while text input is on; typed text
    // is what the game reads, so it stays on for the run.
    SDL_StartTextInput();
    PlatformSDL_ResetEventState(desc.width, desc.height);
    return true;
}

void Platform_WindowDestroy()
{
    PlatformSDL_ForgetGLObjects();
    if (g_context) SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
    if (g_window) SDL_DestroyWindow(g_window);
    g_window = nullptr;
}

bool Platform_WindowExists() { return g_window != nullptr; }

void Platform_WindowSetCaption(const char* utf8)
{
    if (g_window) SDL_SetWindowTitle(g_window, utf8 ? utf8 : "");
}

bool Platform_WindowGetClientSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (!g_window) return false;
    SDL_GL_GetDrawableSize(g_window, width, height);
    return true;
}

void Platform_WindowSetClientSize(int width, int height)
{
    if (!g_window || width <= 0 || height <= 0) return;
    PlatformSDL_NoteRequestedSize(width, height);
    SDL_SetWindowSize(g_window, width, height);
}

bool Platform_WindowGetPosition(int* x, int* y)
{
    *x = 0;
    *y = 0;
    if (!g_window) return false;
    SDL_GetWindowPosition(g_window, x, y);
    return true;
}

void Platform_WindowSetPosition(int x, int y)
{
    if (g_window) SDL_SetWindowPosition(g_window, x, y);
}

void Platform_WindowGetBorders(int* top, int* left, int* bottom, int* right)
{
    *top = *left = *bottom = *right = 0;
    // Fails (leaving zeros) where the system draws no frame or does not say.
    if (g_window) SDL_GetWindowBordersSize(g_window, top, left, bottom, right);
}

void Platform_WindowSetBordered(bool bordered)
{
    if (g_window) SDL_SetWindowBordered(g_window, bordered ? SDL_TRUE : SDL_FALSE);
}

void Platform_WindowSetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    if (!g_window) return;
    // SDL takes no "no limit": 1 and a size beyond any screen stand for it.
    constexpr int kNoMaximum = 16384;
    SDL_SetWindowMinimumSize(g_window, minWidth > 0 ? minWidth : 1, minHeight > 0 ? minHeight : 1);
    SDL_SetWindowMaximumSize(g_window, maxWidth > 0 ? maxWidth : kNoMaximum,
                             maxHeight > 0 ? maxHeight : kNoMaximum);
}

bool Platform_WindowSetFullscreen(bool on)
{
    if (!g_window) return false;
    if (on && !Platform_WindowIsFullscreen() && FullscreenRefused()) return false;
    return SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool Platform_WindowIsFullscreen()
{
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Platform_InjectFullscreenRefusals(int count) { g_fullscreenRefusals = count > 0 ? count : 0; }

void Platform_WindowSetAlwaysOnTop(bool on)
{
    // Drivers that keep no stacking order (offscreen) leave the flag as it
    // was.
    if (g_window) SDL_SetWindowAlwaysOnTop(g_window, on ? SDL_TRUE : SDL_FALSE);
}

bool Platform_WindowIsAlwaysOnTop()
{
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
}

void Platform_WindowMinimise()
{
    if (g_window) SDL_MinimizeWindow(g_window);
}

void Platform_WindowRestore()
{
    if (g_window) SDL_RestoreWindow(g_window);
}

void Platform_WindowRaise()
{
    if (!g_window) return;
    SDL_ShowWindow(g_window);
    SDL_RaiseWindow(g_window);
}

bool Platform_WindowHasKeyboardFocus() { return g_window && SDL_GetKeyboardFocus() == g_window; }

void* Platform_WindowHandle() { return g_window; }
void* Platform_GLContextHandle() { return g_context; }

bool Platform_WindowMonitorSize(int* width, int* height)
{
    *width = *height = 0;
    if (!g_window) return false;
    const int display = SDL_GetWindowDisplayIndex(g_window);
    SDL_Rect r;
    if (display < 0 || SDL_GetDisplayBounds(display, &r) != 0) return false;
    *width = r.w;
    *height = r.h;
    return true;
}

int Platform_WindowDisplay()
{
    if (!g_window) return -1;
    const int display = SDL_GetWindowDisplayIndex(g_window);
    return display < 0 ? -1 : display;
}

float Platform_WindowDisplayRefreshRate()
{
    const int display = Platform_WindowDisplay();
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0f;
    return float(mode.refresh_rate);
}

float Platform_WindowDesktopRefreshRate()
{
    const int display = Platform_WindowDisplay();
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) return 0.0f;
    return float(mode.refresh_rate);
}

void Platform_WindowShow()
{
    if (g_window) SDL_ShowWindow(g_window);
}

void Platform_GlobalMouse(int* x, int* y)
{
    *x = *y = 0;
    if (g_videoUp) SDL_GetGlobalMouseState(x, y);
}

void Platform_WarpMouseGlobal(int x, int y)
{
    if (g_videoUp) SDL_WarpMouseGlobal(x, y);
}

void Platform_WarpMouse(int x, int y)
{
    if (g_window) SDL_WarpMouseInWindow(g_window, x, y);
}

void Platform_CaptureMouse(bool on)
{
    // Not every video driver can capture; the releases then arrive only
    // while the pointer is over the window, as without capture.
    if (g_window) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void Platform_PostQuit()
{
    if (!g_videoUp) return;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

bool Platform_CloseAsked()
{
    if (!g_videoUp) return false;
    SDL_PumpEvents();
    SDL_Event e[64];
    if (SDL_PeepEvents(e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    const int n = SDL_PeepEvents(e, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (e[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    return false;
}

SDL_Window* PlatformSDL_Window() { return g_window; }
Uint32 PlatformSDL_WindowId() { return g_window ? SDL_GetWindowID(g_window) : 0; }

bool Platform_ShowMessageBox(const char* title, const char* text)
{
    PlatformMessageBox box;
    box.title = title ? title : "";
    box.text = text ? text : "";
    return Platform_ShowMessageBoxAs(box);
}

bool Platform_ShowMessageBoxAs(const PlatformMessageBox& box)
{
    if (g_messageBoxHook) return g_messageBoxHook(box);
    if (!Platform_HasDisplay()) return false;
    const Uint32 flags = box.icon == PlatformBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                         : box.icon == PlatformBoxIcon::Error ? SDL_MESSAGEBOX_ERROR
                                                              : SDL_MESSAGEBOX_INFORMATION;
    return SDL_ShowSimpleMessageBox(flags, box.title ? box.title : "", box.text ? box.text : "",
                                    box.owned ? g_window : nullptr) == 0;
}

void Platform_SetMessageBoxHook(PlatformMessageBoxHook hook) { g_messageBoxHook = hook; }

