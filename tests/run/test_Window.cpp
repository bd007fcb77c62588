// The game window in process on the offscreen driver: the window
// procedure's key routing, typed text, closing, sizing through the frame
// countdown, touch records, Alt+Enter, and the window operations.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "data/Game_File.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "io/Dialog_Queue.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_Main.h"
#include "platform/Platform_Keys.h"
#include "io/IO_WindowInput.h"
#include "platform/Platform_Window.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Window.h"
#include "run/Window_Display.h"
#include "run/Window_Operations.h"
#include "script/RValue.h"
#include "sprite/GR_Texture.h"
#include "sprite/Texture_DeviceRenderer.h"

namespace {

PlatformEvent Event(PlatformEventKind kind, int a = 0, int b = 0)
{
    PlatformEvent e{kind};
    e.a = a;
    e.b = b;
    return e;
}

PlatformEvent Key(PlatformEventKind kind, int vk, bool extended = false)
{
    PlatformEvent e{kind};
    e.a = vk;
    e.extended = extended;
    return e;
}

struct GameWindow : ::testing::Test {
    static inline std::vector<std::string> console;

    void SetUp() override
    {
        console.clear();
        Console_Settings().overlayLogHook = [](const char* text) { console.emplace_back(text); };
        g_GameFile.header.infoFlags = 0x40;  // resizable
        g_GameFile.header.windowWidth = 320;
        g_GameFile.header.windowHeight = 240;
        Window_SetMainThread();
        Run_InitGlobals();
        // Fresh input, seeded by a first snapshot as the first frame does.
        IO_ResetAll();
        IO_Update();
        Window_Create(320, 240);
        ASSERT_TRUE(Window_State().exists);
    }
    void TearDown() override
    {
        Window_Destroy();
        // The window's gamepad slots, which the input shutdown frees in the
        // runner.
        Gamepad_Shutdown();
        Platform_VideoQuit();
        Console_Settings().overlayLogHook = nullptr;
        g_GameFile.header = GameHeader{};
    }

    static bool Printed(const std::string& text)
    {
        for (const std::string& line : console) {
            if (line == text) return true;
        }
        return false;
    }
};

// The device's messages go to a box above the window, captioned with the
// game's display name; where no box can be shown, to the debug console.
TEST_F(GameWindow, DeviceMessagesShowInABoxCaptionedWithTheGame)
{
    static std::vector<std::pair<std::string, std::string>> boxes;
    static bool shown;
    boxes.clear();
    g_GameFile.header.displayName = "Box Game";
    Platform_SetMessageBoxHook([](const PlatformMessageBox& box) {
        boxes.emplace_back(box.title, box.text);
        EXPECT_TRUE(box.owned);
        return shown;
    });
    shown = true;
    Graphics_ShowMessage("device failed");
    shown = false;
    Graphics_ShowMessage("no box");
    Platform_SetMessageBoxHook(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], std::make_pair(std::string("Box Game"), std::string("device failed")));
    EXPECT_FALSE(Printed("device failed\n"));
    EXPECT_TRUE(Printed("no box\n"));
}

TEST_F(GameWindow, ControlAndAltReportTheGenericKeyThenTheSide)
{
    MainWindowProc(Key(PlatformEventKind::KeyDown, 0x11, true));
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(0x11));
    EXPECT_TRUE(IO_KeyDown(0xA3));
    EXPECT_FALSE(IO_KeyDown(0xA2));
    MainWindowProc(Key(PlatformEventKind::KeyUp, 0x11, true));
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(0x11));
    EXPECT_FALSE(IO_KeyDown(0xA3));

    MainWindowProc(Key(PlatformEventKind::KeyDown, 0x12));
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(0x12));
    EXPECT_TRUE(IO_KeyDown(0xA4));
    MainWindowProc(Key(PlatformEventKind::KeyDown, 0x10));
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(0x10));
    EXPECT_FALSE(IO_KeyDown(0xA0));
    EXPECT_FALSE(IO_KeyDown(0xA1));

    // Losing the focus lets go of every key.
    MainWindowProc(Event(PlatformEventKind::FocusLost));
    EXPECT_FALSE(Window_State().active);
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(0x12));
    MainWindowProc(Event(PlatformEventKind::FocusGained));
    EXPECT_TRUE(Window_State().active);
}

TEST_F(GameWindow, PushedKeysComeBackThroughThePump)
{
    ASSERT_TRUE(Platform_PushKeyEvent('K', true));
    ProcessMessages();
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed('K'));
    ASSERT_TRUE(Platform_PushKeyEvent('K', false));
    ProcessMessages();
    IO_Update();
    EXPECT_TRUE(IO_KeyReleased('K'));
    EXPECT_FALSE(Platform_PushKeyEvent(0xFF, true));  // no key gives it
    // Num Lock follows SDL's modifier set.
    Platform_SetNumLock(true);
    EXPECT_TRUE(Platform_NumLockOn());
    Platform_SetNumLock(false);
    EXPECT_FALSE(Platform_NumLockOn());
}

// A click sent by a tool: its press and release come in one round of
// messages. The frame after that round sees the button pressed and held,
// the next one released (the tap the gestures need); a release in a later
// round than its press goes through at once.
TEST_F(GameWindow, AClickWithinOneRoundIsSeenPressedThenReleased)
{
    auto push = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Platform_WindowHandle()));
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = 10;
        e.button.y = 20;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    RValue r;
    auto check = [&r](void (*test)(RValue&, int, int)) {
        r.InitReal(-1);
        test(r, 1, 0);
        return r.AsReal();
    };
    push(SDL_MOUSEBUTTONDOWN);
    push(SDL_MOUSEBUTTONUP);
    ProcessMessages();
    IO_Update();
    EXPECT_EQ(check(IO_CheckMouseButtonPressed), 1.0);
    EXPECT_EQ(check(IO_CheckMouseButton), 1.0);
    EXPECT_EQ(check(IO_CheckMouseButtonReleased), 0.0);
    EXPECT_NE(IO_TouchPoints()[0].state, 0u) << "the press is a contact";
    ProcessMessages();
    IO_Update();
    EXPECT_EQ(check(IO_CheckMouseButton), 0.0);
    EXPECT_EQ(check(IO_CheckMouseButtonReleased), 1.0);
    EXPECT_EQ(IO_TouchPoints()[0].state, 0u);
    EXPECT_EQ(Window_State().captureCount, 0);

    push(SDL_MOUSEBUTTONDOWN);
    ProcessMessages();
    IO_Update();
    push(SDL_MOUSEBUTTONUP);
    ProcessMessages();
    IO_Update();
    EXPECT_EQ(check(IO_CheckMouseButtonReleased), 1.0);
}

TEST_F(GameWindow, BackspaceReachesTheTypedText)
{
    PlatformEvent text{PlatformEventKind::Text};
    text.text = "h\xC3\xA9!";
    MainWindowProc(text);
    IO_Update();
    EXPECT_EQ(IO_GetInputString(), "h\xC3\xA9!");
    MainWindowProc(Key(PlatformEventKind::KeyDown, 0x08));
    MainWindowProc(Key(PlatformEventKind::KeyDown, 0x08));
    IO_Update();
    EXPECT_EQ(IO_GetInputString(), "h");
}

TEST_F(GameWindow, ClosingPrintsTheGameEndLineAndQuitsWithoutDestroying)
{
    Run_Flags().running = true;
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Platform_WindowHandle()));
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    ProcessMessages();
    EXPECT_TRUE(Printed("###game_end###254\n"));
    EXPECT_TRUE(Window_State().exists);
    // The quit message the close posted ends the loop when the pump meets it.
    ProcessMessages();
    EXPECT_TRUE(Run_Flags().quitReceived);
    EXPECT_FALSE(Run_Flags().running);
}

TEST_F(GameWindow, SizeChangesGoThroughTheTenFrameCountdown)
{
    WindowState& w = Window_State();
    PlatformEvent size = Event(PlatformEventKind::Size, 320, 240);
    MainWindowProc(size);  // the first one only clears the first-size flag
    EXPECT_FALSE(w.firstSize);
    EXPECT_EQ(w.frameCountdown, 0);

    MainWindowProc(Event(PlatformEventKind::Size, 400, 300));
    EXPECT_EQ(w.frameCountdown, 10);
    EXPECT_TRUE(w.windowChanged);
    EXPECT_EQ(w.requestedWidth, 400);
    // While it runs, further sizes change nothing.
    MainWindowProc(Event(PlatformEventKind::Size, 500, 500));
    EXPECT_EQ(w.requestedWidth, 400);

    for (int frame = 0; frame < 9; ++frame) {
        Window_FrameCountdownTick();
        EXPECT_EQ(w.frameCountdown, 9 - frame);
    }
    int cw = 0, ch = 0;
    Platform_WindowGetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 400);
    EXPECT_EQ(ch, 300);
    EXPECT_EQ(w.width, 400);
    EXPECT_EQ(Display_BackBufferWidth, 400);
    Window_FrameCountdownTick();  // the display reset
    EXPECT_EQ(w.frameCountdown, 0);
    Window_FrameCountdownTick();
    EXPECT_EQ(w.frameCountdown, 0);

    // A minimised window and a drag in progress leave the countdown alone;
    // the end of the drag starts it with the size it left.
    PlatformEvent minimised = Event(PlatformEventKind::Size, 0, 0);
    minimised.button = 1;
    MainWindowProc(minimised);
    MainWindowProc(Event(PlatformEventKind::SizingStart));
    MainWindowProc(Event(PlatformEventKind::Size, 450, 350));
    EXPECT_EQ(w.frameCountdown, 0);
    MainWindowProc(Event(PlatformEventKind::SizingEnd, 0, 350));
    EXPECT_EQ(w.frameCountdown, 10);
    EXPECT_EQ(w.requestedWidth, 1);
    EXPECT_EQ(w.requestedHeight, 350);
}

TEST_F(GameWindow, SetSizeAppliesAtOnceAndFullscreenWaitsForTheCountdown)
{
    WindowState& w = Window_State();
    Window_SetSize(0, 100);
    EXPECT_EQ(w.requestedWidth, -1);
    Window_SetSize(500, 400);
    EXPECT_EQ(w.frameCountdown, 10);
    EXPECT_EQ(Window_GetClientWidth(), 500);
    EXPECT_EQ(Window_GetClientHeight(), 400);

    w.frameCountdown = 1;  // a reset already due stays due
    Window_SetSize(510, 400);
    EXPECT_EQ(w.frameCountdown, 1);
    w.frameCountdown = 0;
    Window_SetSize(510, 400);  // already that size: only recorded
    EXPECT_EQ(w.frameCountdown, 0);

    Window_SetFullscreen(true);
    EXPECT_EQ(w.frameCountdown, 10);
    EXPECT_EQ(w.windowedWidth, 510);
    w.frameCountdown = 3;
    Window_SetFullscreen(true);
    EXPECT_EQ(w.frameCountdown, 3);
    Window_SetPosition(5, 5);  // ignored while fullscreen
    EXPECT_NE(Window_GetX(), 5);
}

TEST_F(GameWindow, AltEnterSwitchesFullscreenOnlyWhenTheOptionsAllowIt)
{
    WindowState& w = Window_State();
    PlatformEvent altEnter = Event(PlatformEventKind::SysMenuKey, 13);
    w.allowFullscreenSwitch = false;
    MainWindowProc(altEnter);
    EXPECT_FALSE(w.fullscreen);
    EXPECT_EQ(w.frameCountdown, 0);
    w.allowFullscreenSwitch = true;
    MainWindowProc(altEnter);
    EXPECT_TRUE(w.fullscreen);
    EXPECT_EQ(w.frameCountdown, 10);
    EXPECT_FALSE(Platform_WindowIsFullscreen());

    // The display changes when the countdown runs out, and back again.
    for (int frame = 0; frame < 10; ++frame) Window_FrameCountdownTick();
    EXPECT_TRUE(Platform_WindowIsFullscreen());
    MainWindowProc(altEnter);
    for (int frame = 0; frame < 10; ++frame) Window_FrameCountdownTick();
    EXPECT_FALSE(Platform_WindowIsFullscreen());
    EXPECT_EQ(Window_GetClientWidth(), 320);
    EXPECT_EQ(Window_GetClientHeight(), 240);
}

TEST_F(GameWindow, TouchLookupSkipsFreeRecordsAndOnlyTenDrivePointers)
{
    PlatformEvent down = Event(PlatformEventKind::TouchDown, 10, 20);
    down.pointer = 0;
    MainWindowProc(down);
    PlatformEvent up = Event(PlatformEventKind::TouchUp, 11, 21);
    MainWindowProc(up);
    IO_Update();
    EXPECT_EQ(IO_DeviceMouseX(0), 11);
    EXPECT_EQ(Window_TouchRecords()[0].state, 0u);

    // Record 0 is free and still holds pointer id 0: a move of pointer 0
    // must not bring it back to life.
    PlatformEvent move = Event(PlatformEventKind::TouchMove, 90, 90);
    move.pointer = 0;
    MainWindowProc(move);
    EXPECT_EQ(Window_TouchRecords()[0].state, 0u);
    IO_Update();
    EXPECT_EQ(IO_DeviceMouseX(0), 11);

    for (int i = 0; i < 11; ++i) {
        PlatformEvent contact = Event(PlatformEventKind::TouchDown, 100 + i, 5);
        contact.pointer = 50 + i;
        MainWindowProc(contact);
    }
    IO_Update();
    RValue held;
    held.InitReal(0);
    IO_CheckMouseButton(held, 1, 9);
    EXPECT_EQ(held.AsReal(), 1.0);
    EXPECT_EQ(IO_DeviceMouseX(9), 109);
    EXPECT_EQ(Window_TouchRecords()[10].state, kTouchNew);
    EXPECT_EQ(Window_TouchRecords()[10].pointerId, 60);
}

TEST_F(GameWindow, MouseButtonsAreCapturedUntilTheLastIsReleased)
{
    WindowState& w = Window_State();
    for (int button : {1, 2, 3}) {
        PlatformEvent e = Event(PlatformEventKind::MouseDown, 4, 5);
        e.button = button;
        MainWindowProc(e);
    }
    PlatformEvent release = Event(PlatformEventKind::MouseUp, 4, 5);
    release.button = 2;
    MainWindowProc(release);
    EXPECT_EQ(w.captureCount, 2);
    for (int i = 0; i < 3; ++i) MainWindowProc(release);
    EXPECT_EQ(w.captureCount, 0);

    IO_Update();
    RValue r;
    r.InitReal(0);
    IO_CheckMouseButtonPressed(r, 3, 0);
    EXPECT_EQ(r.AsReal(), 1.0);
    IO_CheckMouseButton(r, -1, 0);  // any: left and middle held
    EXPECT_EQ(r.AsReal(), 1.0);
    IO_CheckMouseButtonReleased(r, 2, 0);
    EXPECT_EQ(r.AsReal(), 1.0);
    IO_CheckMouseButton(r, 1, 10);  // no such device
    EXPECT_EQ(r.AsReal(), 0.0);
}

TEST_F(GameWindow, StateOperations)
{
    Window_SetColour(0x00FF00);
    EXPECT_EQ(Window_GetColour(), 0x00FF00u);
    Window_SetCursor(-20);
    EXPECT_EQ(Window_GetCursor(), -20);
    EXPECT_EQ(Window_CursorSlot(-20), -1);
    EXPECT_EQ(Window_CursorSlot(-1), 1);
    EXPECT_EQ(Window_CursorSlot(-2), 0);
    EXPECT_EQ(Window_CursorSlot(-15), 11);
    Window_SetCaption(nullptr);
    EXPECT_STREQ(Window_GetCaption(), "");
    Window_SetCaption("Demo");
    EXPECT_STREQ(Window_GetCaption(), "Demo");
    EXPECT_EQ(Dialog_Caption(), "Demo");  // the system dialogs' title
    EXPECT_TRUE(Window_GetShowBorder());
    Window_SetShowBorder(false);
    EXPECT_FALSE(Window_GetShowBorder());
    EXPECT_EQ(Window_State().frameCountdown, 10);
    EXPECT_EQ(Window_GetBaseWidth(), 320);

    // Only while the window is active does the pointer move.
    Window_State().active = false;
    Window_SetMousePosition(3, 3);
    Window_State().active = true;
}

TEST_F(GameWindow, MonitorListIsRebuiltAndAWindowOffEveryDisplayComesBack)
{
    const size_t displays = size_t(Platform_DisplayCount());
    ASSERT_GT(displays, 0u);
    EXPECT_EQ(Window_State().monitors.size(), displays);
    Window_Destroy();
    Window_Create(320, 240);
    EXPECT_EQ(Window_State().monitors.size(), displays);

    PlatformRect screen;
    ASSERT_TRUE(Platform_DisplayBounds(0, &screen));
    Window_SetPosition(screen.right + 500, screen.bottom + 500);
    Window_KeepOnScreen();
    EXPECT_EQ(Window_GetX(), screen.right - Window_State().width);
    EXPECT_EQ(Window_GetY(), screen.bottom - Window_State().height);
    Window_SetPosition(screen.left - 2000, screen.top + 10);
    Window_KeepOnScreen();
    EXPECT_EQ(Window_GetX(), screen.left);
    EXPECT_EQ(Window_GetY(), screen.top + 10);

    double* records = nullptr;
    const int n = Window_GetVisibleRects(-100, -100, -50, -50, &records);
    ASSERT_EQ(n, int(displays));
    EXPECT_EQ(records[0], 0.0);
    EXPECT_EQ(records[3], 0.0);
    EXPECT_EQ(records[6], screen.right);
    MemoryManager::Free(records);
}

// The gamepad slots come with the window: twelve, or only the four XInput
// slots under -nodirectinput.
TEST_F(GameWindow, CreationSetsUpTheGamepadSlots)
{
    EXPECT_EQ(Gamepad_SlotCount(), 12);
    Window_Destroy();
    Runner_Options().noDirectInput = true;
    Window_Create(320, 240);
    Runner_Options().noDirectInput = false;
    EXPECT_EQ(Gamepad_SlotCount(), 4);
    EXPECT_EQ(Gamepad_Slot(4), nullptr);
}

}  // namespace

// After a fullscreen start, leaving fullscreen brings the window back at
// the header's size, centred on its monitor, once; later switches keep the
// window where it is.
TEST_F(GameWindow, LeavingAFullscreenStartCentresTheStartUpSizeOnce)
{
    Window_Destroy();
    g_GameFile.header.infoFlags = 0x40 | 0x1;  // resizable, fullscreen start
    Window_Create(320, 240);
    ASSERT_TRUE(Window_State().exists);
    ASSERT_TRUE(Platform_WindowIsFullscreen());
    auto printedResize = [] {
        for (const std::string& text : console) {
            if (text.find("Resizing window...") != std::string::npos) return true;
        }
        return false;
    };

    Window_SetFullscreen(false);
    for (int frame = 0; frame < 10; ++frame) Window_FrameCountdownTick();
    ASSERT_FALSE(Platform_WindowIsFullscreen());
    EXPECT_EQ(Window_GetClientWidth(), 320);
    EXPECT_EQ(Window_GetClientHeight(), 240);
    int top = 0, left = 0, bottom = 0, right = 0;
    Platform_WindowGetBorders(&top, &left, &bottom, &right);
    EXPECT_EQ(Window_GetX(), (Display_DesktopWidth - (320 + left + right)) / 2 + left);
    EXPECT_EQ(Window_GetY(), (Display_DesktopHeight - (240 + top + bottom)) / 2 + top);
    EXPECT_TRUE(printedResize());

    console.clear();
    Window_SetPosition(7, 9);
    Window_SetFullscreen(true);
    for (int frame = 0; frame < 10; ++frame) Window_FrameCountdownTick();
    Window_SetFullscreen(false);
    for (int frame = 0; frame < 10; ++frame) Window_FrameCountdownTick();
    EXPECT_FALSE(printedResize());
}

// The display reset on a real device: a requested size changes the screen
// size at once and, at the reset, centres the window when it differs from
// the back buffer; the request is then forgotten, except while the window
// stays fullscreen. Entering fullscreen at a new size says so.
TEST_F(GameWindow, DisplayResetsPlaceTheWindowAndForgetTheRequest)
{
    WindowState& w = Window_State();
    Texture_InstallRenderer();
    ASSERT_TRUE(Graphics_Init(320, 240, 0));
    const auto printed = [](const char* what) {
        for (const std::string& text : console) {
            if (text.find(what) != std::string::npos) return true;
        }
        return false;
    };
    const auto screen = [] {
        int sw = 0, sh = 0;
        Graphics_GetScreenSize(&sw, &sh);
        return std::make_pair(sw, sh);
    };
    const auto countdown = [] {
        for (int frame = 0; frame < 10; ++frame) Window_FrameCountdownTick();
    };
    int top = 0, left = 0, bottom = 0, right = 0;
    Platform_WindowGetBorders(&top, &left, &bottom, &right);

    Window_SetPosition(7, 9);
    Window_SetSize(200, 150);
    EXPECT_EQ(screen(), std::make_pair(200, 150));
    EXPECT_FALSE(printed("Resizing window..."));
    countdown();
    EXPECT_TRUE(printed("Resizing window..."));
    EXPECT_EQ(w.requestedWidth, -1);
    EXPECT_EQ(Window_GetClientWidth(), 200);
    EXPECT_EQ(Window_GetX(), (Display_DesktopWidth - (200 + left + right)) / 2 + left);
    EXPECT_EQ(Window_GetY(), (Display_DesktopHeight - (150 + top + bottom)) / 2 + top);

    // A reset at the size the back buffer has keeps the window in place.
    console.clear();
    Window_SetPosition(7, 9);
    w.frameCountdown = 1;
    Window_FrameCountdownTick();
    EXPECT_FALSE(printed("Resizing window..."));
    EXPECT_EQ(Window_GetX(), 7);

    // Fullscreen at the current size, then with a size requested on the way.
    Window_SetFullscreen(true);
    countdown();
    ASSERT_TRUE(Platform_WindowIsFullscreen());
    EXPECT_FALSE(printed("Resizing fullscreen window..."));
    Window_SetFullscreen(false);
    countdown();
    Window_SetSize(300, 200);
    Window_SetFullscreen(true);
    countdown();
    EXPECT_TRUE(printed("Resizing fullscreen window..."));
    EXPECT_EQ(w.requestedWidth, -1);

    // A size requested while fullscreen waits for the way back; the back
    // buffer stays as it is.
    Window_SetSize(250, 180);
    console.clear();
    w.frameCountdown = 1;
    Window_FrameCountdownTick();
    EXPECT_EQ(w.requestedWidth, 250);
    EXPECT_FALSE(printed("Resizing swap chain..."));
    console.clear();
    Window_SetFullscreen(false);
    countdown();
    EXPECT_TRUE(printed("Resizing window..."));
    EXPECT_TRUE(printed("Resizing swap chain..."));
    EXPECT_EQ(Window_GetClientWidth(), 250);
    EXPECT_EQ(Window_GetClientHeight(), 180);
    EXPECT_EQ(w.requestedWidth, -1);

    Graphics_Shutdown();
    GR_Texture_FreeAll();
}

// A switch into fullscreen that the system refuses says so and leaves the
// window as it was; the next display reset tries again. A refused
// fullscreen start says the same.
TEST_F(GameWindow, ARefusedFullscreenIsToldAndTriedAgain)
{
    const char* refused = "Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n";
    WindowState& w = Window_State();
    Platform_InjectFullscreenRefusals(1);
    Window_SetFullscreen(true);
    for (int frame = 0; frame < 10; ++frame) Window_FrameCountdownTick();
    EXPECT_TRUE(Printed(refused));
    EXPECT_FALSE(Platform_WindowIsFullscreen());
    EXPECT_EQ(Window_GetClientWidth(), 320);
    console.clear();
    w.frameCountdown = 1;
    Window_FrameCountdownTick();
    EXPECT_TRUE(Platform_WindowIsFullscreen());
    EXPECT_FALSE(Printed(refused));

    Window_Destroy();
    g_GameFile.header.infoFlags = 0x40 | 0x1;  // resizable, fullscreen start
    Platform_InjectFullscreenRefusals(1);
    Window_Create(320, 240);
    ASSERT_TRUE(Window_State().exists);
    EXPECT_TRUE(Printed(refused));
    EXPECT_FALSE(Platform_WindowIsFullscreen());
    Window_State().frameCountdown = 1;
    Window_FrameCountdownTick();
    EXPECT_TRUE(Platform_WindowIsFullscreen());
}

// Fullscreen is a borderless window of its monitor's size over that
// monitor.
TEST_F(GameWindow, FullscreenCoversTheMonitorBorderless)
{
    Window_SetPosition(7, 9);
    Window_SetFullscreen(true);
    for (int frame = 0; frame < 10; ++frame) Window_FrameCountdownTick();
    ASSERT_TRUE(Platform_WindowIsFullscreen());
    PlatformRect monitor;
    ASSERT_TRUE(Platform_DisplayBounds(Platform_WindowDisplay(), &monitor));
    EXPECT_EQ(Window_GetX(), monitor.left);
    EXPECT_EQ(Window_GetY(), monitor.top);
    EXPECT_EQ(Window_GetClientWidth(), monitor.right - monitor.left);
    EXPECT_EQ(Window_GetClientHeight(), monitor.bottom - monitor.top);
    int top = 0, left = 0, bottom = 0, right = 0;
    Platform_WindowGetBorders(&top, &left, &bottom, &right);
    EXPECT_EQ(top + left + bottom + right, 0);
}

// Back in a window after fullscreen, other windows may cover it again.
TEST_F(GameWindow, AWindowBackFromFullscreenIsNotTopMost)
{
    Window_SetFullscreen(true);
    for (int frame = 0; frame < 10; ++frame) Window_FrameCountdownTick();
    ASSERT_TRUE(Platform_WindowIsFullscreen());
    Platform_WindowSetAlwaysOnTop(true);
    const bool stacked = Platform_WindowIsAlwaysOnTop();
    Window_SetFullscreen(false);
    for (int frame = 0; frame < 10; ++frame) Window_FrameCountdownTick();
    ASSERT_FALSE(Platform_WindowIsFullscreen());
    if (!stacked) GTEST_SKIP() << "the video driver keeps no stacking order";
    EXPECT_FALSE(Platform_WindowIsAlwaysOnTop());
}
