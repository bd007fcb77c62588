// The platform window on the offscreen driver: SDL events become the
// window procedure's events (keys, Alt+Enter, sizing, touch). The picture
// drawn over the back buffer is the renderer's test (tests/graphics).
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/Platform_SDL.h"
#include "platform/Platform_Window.h"

namespace {

// The pump's clock, moved by the tests.
Uint32 g_ticks = 1000;
// Given to the pump in place of the real clock, so a test can step over the 150 ms of the sizing
// drag without sleeping.
Uint32 TestTicks() { return g_ticks; }

// Each test gets a new 64 by 48 window and an empty event list. Tests push SDL events into SDL's
// queue, call Pump, and read what the platform layer made of them from events.
struct WindowFixture : ::testing::Test {
    std::vector<PlatformEvent> events;
    std::vector<std::string> texts;

    void SetUp() override
    {
        PlatformWindowDesc desc;
        desc.width = 64;
        desc.height = 48;
        // The clock is a global that the sizing test moves forward, so each test sets it back to
        // the same start.
        g_ticks = 1000;
        PlatformSDL_SetTicks(&TestTicks);
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
        // Creating a window can queue SDL events of its own. They are pumped and thrown away here
        // so that the tests can count events from zero.
        Pump();
        events.clear();
    }
    void TearDown() override
    {
        Platform_VideoQuit();
        PlatformSDL_SetTicks(nullptr);
    }

    void Pump()
    {
        // The lambda captures nothing; the fixture reaches it through the user pointer given as
        // the last argument.
        Platform_WindowPump(
            [](const PlatformEvent& e, void* self) {
                static_cast<WindowFixture*>(self)->events.push_back(e);
                return true;
            },
            this);
    }

    // Looked up on each call because every test has a window of its own, with its own id.
    static Uint32 WindowId() { return SDL_GetWindowID(static_cast<SDL_Window*>(Platform_WindowHandle())); }

    static void PushKey(Uint32 type, SDL_Keycode key, SDL_Scancode scancode, Uint16 mod)
    {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = WindowId();
        e.key.keysym.sym = key;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }

    // The window id is a parameter so that a test can also send an event for a window that is not
    // ours.
    static void PushWindowEvent(Uint8 event, int a, int b, Uint32 windowId)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = event;
        e.window.data1 = a;
        e.window.data2 = b;
        SDL_PushEvent(&e);
    }
};

TEST_F(WindowFixture, KeysArriveAsVirtualKeysAndAltEnterAsTheMenuKey)
{
    PushKey(SDL_KEYDOWN, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL);
    PushKey(SDL_KEYUP, SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0);
    PushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
    Pump();
    // Three SDL events make four platform events: Alt+Enter arrives first as a plain Enter key
    // down and then once more as SysMenuKey.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, PlatformEventKind::KeyDown);
    EXPECT_EQ(events[0].a, 0x11);
    EXPECT_TRUE(events[0].extended);
    EXPECT_EQ(events[1].kind, PlatformEventKind::KeyUp);
    EXPECT_EQ(events[1].a, 0x11);
    EXPECT_EQ(events[2].kind, PlatformEventKind::KeyDown);
    EXPECT_EQ(events[2].a, 0x0D);
    EXPECT_EQ(events[3].kind, PlatformEventKind::SysMenuKey);
    EXPECT_EQ(events[3].a, 13);
}

TEST_F(WindowFixture, OwnSizeRequestsAreSizeEventsAndForeignOnesADrag)
{
    Platform_WindowSetClientSize(80, 60);
    Pump();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, PlatformEventKind::Size);
    EXPECT_EQ(events.back().button, 0);
    EXPECT_EQ(events.back().a, 80);
    EXPECT_EQ(events.back().b, 60);

    // Changes the engine did not ask for are the user dragging the frame:
    // one start, and an end once they stop.
    events.clear();
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 90, 70, WindowId());
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 100, 75, WindowId());
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 5, 5, WindowId() + 100);  // not our window
    Pump();
    // Two changes of our window and one of another give a single SizingStart, and no Size event
    // for the steps between.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, PlatformEventKind::SizingStart);
    // The drag ends once no change came for 150 ms.
    g_ticks += 149;
    // The last change came at tick 1000. At 1149 the drag is still open; the next millisecond
    // makes it 1150 and closes it.
    Pump();
    EXPECT_EQ(events.size(), 1u);
    g_ticks += 1;
    Pump();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, PlatformEventKind::SizingEnd);
    // The pushed events never resized the real window, so the end event is compared with the size
    // the platform reports and not with 100 by 75.
    int w = 0, h = 0;
    Platform_WindowGetClientSize(&w, &h);
    EXPECT_EQ(events[1].a, w);
    EXPECT_EQ(events[1].b, h);
}

TEST_F(WindowFixture, TouchPointsArriveInClientPixelsWithTheirPointerId)
{
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    // The id has a bit set above its low sixteen; the pointer expected below is the low part, 5.
    e.tfinger.fingerId = 0x10005;
    // SDL gives touch positions as fractions of the window: 0.5 of 64 is 32 and 0.25 of 48 is 12.
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    SDL_PushEvent(&e);
    Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, PlatformEventKind::TouchDown);
    EXPECT_EQ(events[0].pointer, 5);
    EXPECT_EQ(events[0].a, 32);
    EXPECT_EQ(events[0].b, 12);
}

}  // namespace
