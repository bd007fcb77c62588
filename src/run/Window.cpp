// The game window over the platform layer: its creation, the pump, the run
// globals it starts, and destruction.
#include "run/Window.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <vector>

#include "data/Game_File.h"
#include "data/Game_Options.h"
#include "draw/Draw_Frame.h"
#include "draw/GR_Surface.h"
#include "draw/GUI_Transform.h"
#include "graphics/Graphics_Device.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "io/Gamepad_Slots.h"
#include "platform/Platform_Thread.h"
#include "platform/Platform_Window.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Window_Display.h"
#include "run/Window_Mapping.h"
#include "run/Window_Operations.h"

namespace {

uint64_t g_mainThread = 0;
std::atomic<bool> g_closeSignalled{false};

void OnCloseSignal(int) { g_closeSignalled.store(true); }

// Mouse-button releases held back to the next round of messages. A press
// and its release that arrive in one round (a click sent by a tool, a quick
// tap on a touchpad) would otherwise reach the input state together, and
// the frame after the round would see the button released without ever
// seeing it down: no press, no tap. Held, the release reaches the input
// state in the next round, after a frame has seen the press.
uint32_t g_pressedThisRound = 0;  // bit per button
std::vector<PlatformEvent> g_heldReleases;

bool TrackedButton(const PlatformEvent& event) { return event.button >= 1 && event.button < 32; }

bool PumpHandler(const PlatformEvent& event, void*)
{
    if (event.kind == PlatformEventKind::MouseDown && TrackedButton(event)) g_pressedThisRound |= 1u << event.button;
    if (event.kind == PlatformEventKind::MouseUp && TrackedButton(event) && (g_pressedThisRound >> event.button & 1)) {
        g_heldReleases.push_back(event);
        return true;
    }
    return MainWindowProc(event);
}

}  // namespace

WindowState& Window_State()
{
    static WindowState state;
    return state;
}

RunGlobals& Run_Globals()
{
    static RunGlobals globals;
    return globals;
}

RunFlags& Run_Flags()
{
    static RunFlags flags;
    return flags;
}

void Run_InitGlobals()
{
    RunGlobals& g = Run_Globals();
    g = RunGlobals{};
    Run_TransitionKind() = 0;
    g.captionScore = "Score: '";
    g.captionLives = "Lives: ";
    g.captionHealth = "Health: ";
    Run_Flags() = RunFlags{};
    View_InitPorts();
}

void Window_SetMainThread() { g_mainThread = Platform_ThreadCurrentId(); }
bool Window_OnMainThread() { return Platform_ThreadCurrentId() == g_mainThread; }

void Window_InstallCloseSignals()
{
    struct sigaction sa {};
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Loading a large game file happens before the window pumps; the
    // loader asks for the request between its pieces.
    GameFile_Settings().closeRequested = [] { return g_closeSignalled.load(); };
    // A builtin's long loop stops for a close signal or the close button;
    // the frame loop then ends the game.
    Timing_SetStopHook([] { return g_closeSignalled.load() || (Window_OnMainThread() && Platform_CloseAsked()); });
}

void Window_FitToScreen(int screenWidth, int screenHeight, int captionAllowance, bool keepAspect,
                        int* width, int* height)
{
    if (screenWidth > 0 && screenWidth < *width) {
        if (keepAspect) *height = int(float(*height) * (float(screenWidth) / float(*width)));
        *width = screenWidth;
    }
    if (screenHeight > 0 && screenHeight - captionAllowance < *height) {
        const int room = screenHeight - captionAllowance;
        if (keepAspect && *height > 0) *width = int(float(*width) * (float(room) / float(*height)));
        *height = room;
    }
}

void Window_ShowMessageBox(const char* text)
{
    // Above the game window, with the game's display name as its caption;
    // where no person can see a box (headless, errors printed, no display)
    // the text goes to the debug console.
    const RunnerOptions& o = Runner_Options();
    PlatformMessageBox box;
    box.title = g_GameFile.header.displayName.c_str();
    box.text = text ? text : "";
    if (o.headless || !o.showErrorDialogs || !Platform_ShowMessageBoxAs(box)) DebugConsole.Output("%s\n", box.text);
}

void Window_Create(int width, int height)
{
    WindowState& w = Window_State();
    // Each pass of the entry loop starts from a fresh window state; the
    // monitor list in particular is rebuilt, never added to.
    w = WindowState{};
    Gamepad_CreateRawPads();
    // The device below applies sizes and display changes through these.
    GraphicsWindowHooks device;
    device.applyRequestedSize = Window_ApplyRequestedSize;
    device.applyDisplayChange = Window_ApplyDisplayChange;
    device.showMessage = Window_ShowMessageBox;
    device.blitScreen = Window_BlitScreen;
    device.freeSurfaces = GR_Surface_FreeAll;
    device.processMessages = ProcessMessages;
    device.windowActive = [] { return Window_State().active; };
    Graphics_SetWindowHooks(device);
    Draw_SetWindowColourSource(Window_GetColour);
    GUI_SetAppSurfaceRectSource(Window_GetAppSurfacePosition);
    const uint32_t info = g_GameFile.header.infoFlags;
    if (Runner_Options().wallpaper) {
        // Sitting behind the desktop icons has no counterpart here.
        MainConsole.Output("Live wallpaper mode is not available on this platform; running in a window\n");
    }
    if (!Platform_VideoInit()) {
        MainConsole.Output("Failed to create mainwindow\n");
        return;
    }

    for (int i = 0, n = Platform_DisplayCount(); i < n; ++i) {
        PlatformRect r;
        if (Platform_DisplayBounds(i, &r)) w.monitors.push_back(r);
    }
    w.primaryMonitor = 0;

    int screenW = 0, screenH = 0;
    Platform_ScreenSize(&screenW, &screenH);
    // The height a caption and a sizing frame take, which a bordered window
    // must leave on the screen; the system only says once a window exists.
    constexpr int kCaptionAllowance = 40;
    const int allowance = (info & kInfoBorderless) ? 0 : kCaptionAllowance;
    Window_FitToScreen(screenW, screenH, allowance, (info & kInfoKeepAspect) != 0, &width, &height);

    w.width = width;
    w.height = height;
    w.borderedStyle = (info & kInfoResizable) ? kStyleBorderedResizable : kStyleBorderedFixed;
    w.currentStyle = (info & kInfoBorderless) ? w.borderlessStyle : w.borderedStyle;
    w.baseWidth = g_GameFile.header.windowWidth;
    w.baseHeight = g_GameFile.header.windowHeight;
    const bool startFullscreen = (info & kInfoStartFullscreen) != 0;
    if (startFullscreen) {
        w.windowedWidth = w.baseWidth;
        w.windowedHeight = w.baseHeight;
        w.startupSizeKept = true;
    }
    w.fullscreen = startFullscreen;

    QuietConsole.Output("AdjustWindowRectEx\n");
    QuietConsole.Output("RegisterClassEx\n");
    QuietConsole.Output("CreateWindowEx\n");
    PlatformWindowDesc desc;
    desc.title = "";
    desc.width = width > 0 ? width : 1;
    desc.height = height > 0 ? height : 1;
    desc.resizable = (info & kInfoResizable) != 0;
    desc.borderless = w.currentStyle == w.borderlessStyle;
    desc.fullscreen = startFullscreen;
    if (!Platform_WindowCreate(desc)) {
        MainConsole.Output("Failed to create mainwindow\n");
        return;
    }
    w.exists = true;
    w.firstShow = true;
    if (startFullscreen && !Platform_WindowIsFullscreen()) Window_ReportFullscreenRefused();
    Window_SetCaption(g_GameFile.header.displayName.c_str());
    Window_DisplayCreated(screenW, screenH);

    if ((info & kInfoShowCursor) && Game_Options().showCursor) {
        w.cursor = 0;
        Platform_SetCursorSlot(0);
    } else {
        w.cursor = -1;
        Platform_SetCursorSlot(1);
    }
    // Last, the slot table and the devices attached now; -nodirectinput
    // leaves the other devices out and the table at the four XInput slots.
    Gamepad_InitSlots(!Runner_Options().noDirectInput);
}

void Window_Destroy()
{
    Platform_WindowDestroy();
    WindowState& w = Window_State();
    w.exists = false;
    w.captureCount = 0;
    g_heldReleases.clear();
    g_pressedThisRound = 0;
}

void ProcessMessages()
{
    if (!Window_OnMainThread()) return;
    if (g_closeSignalled.exchange(false)) MainWindowProc(PlatformEvent{PlatformEventKind::Close});
    std::vector<PlatformEvent> held;
    held.swap(g_heldReleases);
    g_pressedThisRound = 0;
    for (const PlatformEvent& release : held) MainWindowProc(release);
    Platform_WindowPump(PumpHandler, nullptr);
}

void Window_PostQuit() { Platform_PostQuit(); }

void Window_BringToFront()
{
    if (Window_State().exists) Platform_WindowRaise();
}

float Display_GetFrequency() { return Platform_DisplayRefreshRate(); }

