// A modal dialog drawn in the game window, answered through the real road:
// SDL events pushed as a person's typing reach the window procedure in the
// dialog's own frame loop, which presents frames with the dialog on top;
// a quit while it is up cancels it; and without a device it cancels at
// once instead of waiting for frames nobody can see.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "data/Game_File.h"
#include "draw/Debug_OverlayPass.h"
#include "draw/Debug_Text.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/VertexFormat.h"
#include "host/Debug_Overlay.h"
#include "io/Dialog_Queue.h"
#include "io/Dialog_Window.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Window.h"
#include "run/Run_Globals.h"
#include "run/Run_InputHooks.h"
#include "run/Window.h"
#include "sprite/GR_Texture.h"
#include "sprite/Texture_DeviceRenderer.h"

namespace {

struct ModalDialog : ::testing::Test {
    void SetUp() override
    {
        g_GameFile.header.windowWidth = 320;
        g_GameFile.header.windowHeight = 240;
        Window_SetMainThread();
        Run_InitGlobals();
        IO_ResetAll();
        IO_Update();
        Window_Create(320, 240);
        ASSERT_TRUE(Window_State().exists);
        Texture_InstallRenderer();
        ASSERT_TRUE(Graphics_Init(320, 240, 0));
        DebugOverlay_Install();
        Run_InstallInputHooks();
        Dialog_SetHost(&Dialog_WindowHost());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        Dialog_SetHost(nullptr);
        DialogWindow_SetModalFrame(nullptr);
        DialogWindow_Reset();
        Graphics_SetOverlayHook(nullptr);
        Debug_SetTextDrawer(DebugTextDrawer{});
        DebugText_Shutdown();
        VertexFormat_FreeAll();
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Window_Destroy();
        Gamepad_Shutdown();  // the window made the gamepad slots
        Platform_VideoQuit();
        Run_Flags() = RunFlags{};
        g_GameFile.header = GameHeader{};
    }
    static void PushText(const char* text)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
};

TEST_F(ModalDialog, TypedEventsAnswerItInItsOwnFrameLoop)
{
    const int64_t before = Graphics_FrameNumber();
    PushText("Bo");
    PushText("b\xC3\xA9");
    ASSERT_TRUE(Platform_PushKeyEvent(0x08, true));  // Backspace over the é
    ASSERT_TRUE(Platform_PushKeyEvent(0x08, false));
    ASSERT_TRUE(Platform_PushKeyEvent(0x0D, true));
    std::string answer;
    EXPECT_TRUE(InputQuery("Name?", "", &answer));
    EXPECT_EQ(answer, "Bob");
    EXPECT_GT(Graphics_FrameNumber(), before) << "the loop drew its frames";
    // The game sees nothing of the typing, and the release of Enter after
    // the dialog closed is the dialog's too.
    ASSERT_TRUE(Platform_PushKeyEvent(0x0D, false));
    ProcessMessages();
    IO_Update();
    EXPECT_EQ(IO_GetInputString(), "");
    EXPECT_FALSE(IO_KeyReleased(0x0D));
}

TEST_F(ModalDialog, AQuitWhileItIsUpCancelsIt)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    std::string answer = "kept";
    EXPECT_FALSE(InputQuery("Name?", "x", &answer));
    EXPECT_EQ(answer, "kept");
    EXPECT_TRUE(Run_Flags().quitReceived);
}

TEST_F(ModalDialog, WithoutADeviceItCancelsAtOnce)
{
    Graphics_Shutdown();
    EXPECT_FALSE(ShowQuestion("Sure?"));
}

}  // namespace
