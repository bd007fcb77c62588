// Mapping between window and room coordinates: a 640x480 application
// surface letterboxed in a 1280x720 window, two overlapping views, views
// that draw to surfaces, the reverse mapping, cameras, and sizes of zero.
#include <gtest/gtest.h>

#include "data/Game_File.h"
#include "draw/App_Surface.h"
#include "draw/GR_Surface.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "room/Camera.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "run/Run_Globals.h"
#include "run/Window.h"
#include "run/Window_Display.h"
#include "run/Window_Mapping.h"

namespace {

struct Mapping : ::testing::Test {
    CRoom room;

    void SetUp() override
    {
        g_GameFile.version2 = false;
        View_InitPorts();
        View_PortScaleX = View_PortScaleY = 1.0f;
        Window_State().width = 1280;
        Window_State().height = 720;
        Display_BackBufferWidth = 1280;
        Display_BackBufferHeight = 720;
        Display_KeepAspectRatio = true;
        GR_Surface_App().width = 640;
        GR_Surface_App().height = 480;
        room.width = 2560;
        room.height = 1440;
        room.views[0].enabled = true;
        room.views[1].enabled = true;
        // View 0 shows the room's corner over the whole surface; view 1, on
        // top, a small far part of it in the surface's lower right quarter.
        View_RegisterPort(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, -1);
        View_RegisterPort(1, 320, 240, 320, 240, 1000, 1000, 160, 120, 0, -1, -1);
        Room_SetCurrent(&room);
        IO_Clear();
    }
    void TearDown() override
    {
        Room_SetCurrent(nullptr);
        View_InitPorts();
        Display_KeepAspectRatio = false;
        AppSurface_Control() = AppSurfaceControl{};
        Run_Globals() = RunGlobals{};
        Window_State() = WindowState{};
        g_GameFile.version2 = false;
        Camera_Manager().Clear();
    }

    static void Map(int wx, int wy, int* x, int* y)
    {
        *x = *y = -99999;
        Window_ToRoomPosition(wx, wy, x, y);
    }
};

TEST_F(Mapping, LetterboxedSurfaceSitsBetweenBars)
{
    int l, t, r, b;
    Window_GetAppSurfacePosition(&l, &t, &r, &b);
    EXPECT_EQ(l, 160);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 1120);
    EXPECT_EQ(b, 720);
    int ox, oy;
    View_LetterboxOffsets(&ox, &oy);
    EXPECT_EQ(ox, 160);
    EXPECT_EQ(oy, 0);

    // A tall window puts the bars above and below.
    Display_BackBufferWidth = 640;
    Display_BackBufferHeight = 960;
    Window_GetAppSurfacePosition(&l, &t, &r, &b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 240);
    EXPECT_EQ(r, 640);
    EXPECT_EQ(b, 720);

    Display_KeepAspectRatio = false;
    Window_GetAppSurfacePosition(&l, &t, &r, &b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(b, 960);
}

// A frame drawn straight to the back buffer (the application surface not in
// use) has no bars, whatever size the surface record still holds.
TEST_F(Mapping, NoBarsWhileTheApplicationSurfaceIsNotInUse)
{
    AppSurface_Control().active = false;
    int l, t, r, b;
    Window_GetAppSurfacePosition(&l, &t, &r, &b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 1280);
    EXPECT_EQ(b, 720);
    int ox, oy;
    View_LetterboxOffsets(&ox, &oy);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    // Pre-initialisation puts it back in use.
    View_InitPorts();
    View_LetterboxOffsets(&ox, &oy);
    EXPECT_EQ(ox, 160);
}

TEST_F(Mapping, TopmostViewWhosePortHoldsThePointWins)
{
    struct Case {
        int wx, wy;
        int x, y;
        int view;
    };
    const Case cases[] = {
        // Inside both ports: through view 1, the higher number.
        {1000, 600, 1120, 1080, 1},
        // Inside port 0 only.
        {400, 150, 160, 100, 0},
        // In the left bar, outside every port: through the lowest view.
        {50, 150, -73, 100, -1},
    };
    for (const Case& c : cases) {
        int x, y;
        Map(c.wx, c.wy, &x, &y);
        EXPECT_EQ(x, c.x) << c.wx << "," << c.wy;
        EXPECT_EQ(y, c.y) << c.wx << "," << c.wy;
        EXPECT_EQ(View_FindAtWindowPoint(c.wx, c.wy), c.view) << c.wx << "," << c.wy;
    }
}

TEST_F(Mapping, ViewsThatAreHiddenOrDrawToSurfacesAreNeverUsed)
{
    int x, y;
    room.views[1].surfaceId = 5;
    Map(1000, 600, &x, &y);
    EXPECT_EQ(x, 560);
    EXPECT_EQ(y, 400);
    room.views[1].surfaceId = -1;
    room.views[1].enabled = false;
    EXPECT_EQ(View_FindAtWindowPoint(1000, 600), 0);

    // No view at all: the window is scaled to the room past the bars.
    room.views[0].enabled = false;
    Map(1120, 360, &x, &y);
    EXPECT_EQ(x, 2560);
    EXPECT_EQ(y, 720);
    EXPECT_EQ(View_FindAtWindowPoint(1120, 360), -1);
}

TEST_F(Mapping, DeviceMouseInTheRoom)
{
    IO_ResetAll();
    IO_Update();
    IO_OnMouseMove(1000, 600);
    IO_OnTouchDevice(3, 400, 150, false);
    IO_Update();
    EXPECT_EQ(Device_MouseRoomX(0), 1120);
    EXPECT_EQ(Device_MouseRoomY(0), 1080);
    EXPECT_EQ(Device_MouseRoomX(3), 160);
    EXPECT_EQ(Device_MouseRoomX(10), 0);
    EXPECT_EQ(Device_MouseRoomY(-1), 0);
    // Through one named view, hit or not.
    EXPECT_EQ(View_MouseRoomX(0), 560);
    EXPECT_EQ(View_MouseRoomX(1), 1120);
    EXPECT_EQ(View_MouseRoomX(2), 0);  // not registered
    Room_SetCurrent(nullptr);
    EXPECT_EQ(Device_MouseRoomX(0), 1000);
    EXPECT_EQ(Device_MouseRoomY(0), 600);
}

TEST_F(Mapping, RoomToWindowMapsThroughTheSlotsLastRegistration)
{
    int wx, wy;
    View_RoomToWindow(1, 1120.0f, 1080.0f, &wx, &wy);
    EXPECT_EQ(wx, 560);
    EXPECT_EQ(wy, 400);
    // Slot 1 no longer drawn: it keeps the values it was registered with
    // and still maps through them.
    View_UnregisterPort(1);
    EXPECT_EQ(View_RegisteredCount(), 1);
    View_RoomToWindow(1, 1120.4f, 1080.6f, &wx, &wy);
    EXPECT_EQ(wx, 561);
    EXPECT_EQ(wy, 401);
    // A slot never registered holds no view: the point comes back rounded.
    View_RoomToWindow(5, 2.5f, 3.5f, &wx, &wy);
    EXPECT_EQ(wx, 2);  // halves to even
    EXPECT_EQ(wy, 4);
    View_RoomToWindow(40, 2.5f, 3.5f, &wx, &wy);
    EXPECT_EQ(wx, 2);  // halves to even
    EXPECT_EQ(wy, 4);
}

TEST_F(Mapping, RotatedViewMapsTheSameThroughItsCamera)
{
    View_RegisterPort(0, 0, 0, 640, 480, 0, 0, 640, 480, 90, -1, -1);
    room.views[1].enabled = false;
    int legacyX, legacyY;
    ASSERT_TRUE(View_WindowToRoom(0, 460, 90, &legacyX, &legacyY));
    EXPECT_EQ(legacyX, 500);
    EXPECT_EQ(legacyY, 120);

    g_GameFile.version2 = true;
    const int id = Camera_Manager().CreateCamera();
    CCamera* camera = Camera_Manager().GetCamera(id);
    camera->SetViewRect(0, 0, 640, 480);
    camera->SetAngle(90);
    int x = 0, y = 0;
    EXPECT_FALSE(View_WindowToRoom(0, 460, 90, &x, &y));  // the slot names no camera
    View_RegisterPort(0, 0, 0, 640, 480, 0, 0, 640, 480, 90, -1, id);
    ASSERT_TRUE(View_WindowToRoom(0, 460, 90, &x, &y));
    EXPECT_EQ(x, legacyX);
    EXPECT_EQ(y, legacyY);

    int wx, wy;
    View_RoomToWindow(0, float(x), float(y), &wx, &wy);
    EXPECT_NEAR(wx, 200, 1);  // the surface pixel of window point (460, 90)
    EXPECT_NEAR(wy, 60, 1);
}

TEST_F(Mapping, EmptyWindowSurfaceViewsAndPortsDoNotDivideByZero)
{
    Window_State().width = 0;
    Window_State().height = 0;
    Display_BackBufferWidth = 0;
    Display_BackBufferHeight = 0;
    GR_Surface_App().width = 0;
    GR_Surface_App().height = 0;
    View_PortScaleX = View_PortScaleY = 0.0f;
    int x, y;
    Map(30, 40, &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);

    room.views[0].enabled = room.views[1].enabled = false;
    Map(30, 40, &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);

    View_RegisterPort(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1);
    x = y = 7;
    EXPECT_FALSE(View_WindowToRoom(2, 30, 40, &x, &y));
    EXPECT_EQ(x, 7);
    int wx, wy;
    View_RoomToWindow(2, 5.0f, 6.0f, &wx, &wy);
    EXPECT_EQ(wx, 5);
    EXPECT_EQ(wy, 6);
    int l, t, r, b;
    Window_GetAppSurfacePosition(&l, &t, &r, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 0);
}

}  // namespace
