// Views before drawing: legacy following within borders and speeds,
// clamped to the room; the port records and the view scale Views_Update
// hands the frame loop.
#include <gtest/gtest.h>

#include <vector>

#include "data/Game_File.h"
#include "draw/Draw_Views.h"
#include "draw/GR_Surface.h"
#include "room/Room.h"

namespace {

TEST(Views, LegacyFollowingKeepsTheTargetInsideTheBorders)
{
    struct Case {
        float viewX, viewW;
        int32_t border, speed;
        float target, room;
        float want;
    } cases[] = {
        {0, 640, 32, -1, 300, 2000, 0},       // inside the borders: stays
        {0, 640, 32, -1, 620, 2000, 12},      // past the right border
        {500, 640, 32, -1, 520, 2000, 488},   // past the left border
        {0, 640, 32, 5, 620, 2000, 5},        // at most the speed per step
        {0, 640, 400, -1, 1000, 2000, 680},   // borders wider than half: centred
        {0, 640, 32, -1, 1990, 2000, 1360},   // clamped to the room's right edge
        {100, 640, 32, -1, 10, 2000, 0},      // and its left edge
        {0, 640, 32, -1, 620.9f, 2000, 12},   // the position floored
        {0, 640, 32, -1, 300, 500, -140},     // wider than the room: ends at room width - w
    };
    for (const Case& c : cases) {
        RoomView v;
        v.viewX = c.viewX, v.viewW = c.viewW, v.viewH = 480;
        v.hborder = c.border, v.vborder = 32;
        v.hspeed = c.speed, v.vspeed = -1;
        View_Follow(v, c.target, 100, c.room, 3000);
        EXPECT_FLOAT_EQ(v.viewX, c.want) << c.viewX << " " << c.target;
        EXPECT_FLOAT_EQ(v.viewY, 0);
    }
}

struct Ports {
    static inline std::vector<int> registered, cleared;
    static inline float sx = 0, sy = 0;
};

TEST(Views, PortsAreRegisteredForVisibleViewsAndGiveTheScale)
{
    ViewPortHooks& hooks = Draw_ViewPortHooks();
    const ViewPortHooks saved = hooks;
    hooks.registerPort = [](int slot, const RoomView&) { Ports::registered.push_back(slot); };
    hooks.clearPort = [](int slot) { Ports::cleared.push_back(slot); };
    hooks.setScale = [](float x, float y) { Ports::sx = x, Ports::sy = y; };
    AppSurfaceState& app = GR_Surface_App();
    const AppSurfaceState savedApp = app;
    app.width = 800, app.height = 300;
    const bool savedVersion = g_GameFile.version2;
    g_GameFile.version2 = false;

    CRoom room;
    room.viewsEnabled = true;
    room.views[0].enabled = true;
    room.views[0].portX = 0, room.views[0].portW = 200, room.views[0].portH = 300;
    room.views[3].enabled = true;
    room.views[3].portX = 200, room.views[3].portW = 200, room.views[3].portY = 0, room.views[3].portH = 150;
    Views_Update(&room);
    EXPECT_EQ(Ports::registered, (std::vector<int>{0, 3}));
    EXPECT_EQ(Ports::cleared.size(), 8u);
    EXPECT_FLOAT_EQ(Ports::sx, 2);  // 800 over ports 0 .. 400
    EXPECT_FLOAT_EQ(Ports::sy, 1);

    // Ports of no size: the scale stays 1.
    room.views[0].portW = room.views[3].portW = 0;
    room.views[3].portX = 0;
    Views_Update(&room);
    EXPECT_FLOAT_EQ(Ports::sx, 1);

    // Views off: every record cleared, none registered.
    Ports::registered.clear();
    Ports::cleared.clear();
    room.viewsEnabled = false;
    Views_Update(&room);
    EXPECT_TRUE(Ports::registered.empty());
    EXPECT_EQ(Ports::cleared.size(), 8u);

    g_GameFile.version2 = savedVersion;
    app = savedApp;
    hooks = saved;
}

}  // namespace
