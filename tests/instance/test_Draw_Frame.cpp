// Whole frames read back from the screen target: the room through the
// application surface or straight to the back buffer, the letterbox of
// keep aspect, the Pre-Draw clear, the late report of an unbalanced
// surface stack, a deactivated first instance, the GUI size, and views
// drawn into their scaled ports or their own surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "RoomGame_Fixture.h"
#include "data/Game_File.h"
#include "draw/App_Surface.h"
#include "draw/Draw_Frame.h"
#include "draw/Draw_Views.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "draw/GUI_Transform.h"
#include "draw/Surface_Builtins.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Transform.h"
#include "host/Error.h"
#include "host/Profiler.h"
#include "host/Profiler_State.h"
#include "io/IO_WindowInput.h"
#include "instance/CInstance.h"
#include "platform/Platform_Window.h"
#include "room/Camera.h"
#include "room/Layer_Builtins.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

class DrawFrameTest : public RoomGameTest {
protected:
    void Open(int width, int height, uint32_t flags = 0)
    {
        PlatformWindowDesc desc;
        desc.width = width;
        desc.height = height;
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
        ASSERT_TRUE(Graphics_Init(width, height, flags));
        Errors().clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { Errors().emplace_back(message); });
    }
    void TearDown() override
    {
        RoomGame_ResetDrawing();
        Error_SetScriptHooks(nullptr, nullptr);
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Platform_VideoQuit();
        RoomGameTest::TearDown();
    }
    void DrawOne()
    {
        ASSERT_TRUE(Graphics_StartFrame());
        Draw_Frame();
        Graphics_EndDeviceFrame();
    }
    static Bytes Pixel(int x, int y) { return Graphics_GetTextureData(Graphics_GetScreenTarget(), x, y, 1, 1); }

    // A room of the window's size in a colour, with one instance per
    // object named, all on one layer.
    GameDataBuilder Game(int w, int h, uint32_t colour, const std::vector<std::pair<std::string, int>>& objects)
    {
        GameDataBuilder game;
        GameDataRoom room;
        room.name = "r0";
        room.width = w;
        room.height = h;
        room.colour = colour;
        for (const auto& [name, subtype] : objects) {
            bool known = false;
            for (auto& o : game.objects) {
                if (o.name == name) {
                    o.events.push_back({8, subtype, EventName(name, 8, subtype)});
                    known = true;
                }
            }
            if (!known) {
                GameDataObject object;
                object.name = name;
                object.events.push_back({8, subtype, EventName(name, 8, subtype)});
                game.objects.push_back(object);
                GameDataInstance i;
                i.object = name;
                room.instances.push_back(i);
            }
        }
        game.rooms.push_back(room);
        return game;
    }
};

const Bytes kRed{0xFF, 0, 0, 0xFF};
const Bytes kGreen{0, 0xFF, 0, 0xFF};
const Bytes kBlue{0, 0, 0xFF, 0xFF};
const Bytes kBlack{0, 0, 0, 0xFF};

EventHandler Fill(float x1, float y1, float x2, float y2, uint32_t colour, std::vector<std::string>* log = nullptr,
                  std::string name = "")
{
    return [=](VXObjectBase*) {
        if (log) log->push_back(name);
        GR_Draw_SetAlphaDirect(1.0f);
        GR_Draw_SetColourDirect(int32_t(colour));
        GR_Draw_Rectangle(x1, y1, x2, y2, false);
    };
}

TEST_F(DrawFrameTest, TheRoomWithAndWithoutTheApplicationSurface)
{
    Open(64, 48);
    GameDataBuilder game = Game(64, 48, 0xFF0000, {{"obj_a", 0}});
    ASSERT_TRUE(Start(game, {{EventName("obj_a", 8, 0), Fill(8, 8, 23, 23, 0x0000FF)}})) << Log();
    for (bool on : {true, false, true}) {
        AppSurface_Control().enabled = on;
        DrawOne();
        EXPECT_EQ(GR_Surface_Exists(GR_Surface_App().id), on);
        EXPECT_EQ(Pixel(10, 10), kRed) << on;
        EXPECT_EQ(Pixel(40, 30), kBlue) << on;  // the room colour
        EXPECT_EQ(Pixel(63, 47), kBlue) << on;
    }
    EXPECT_TRUE(Errors().empty());
}

// application_surface_enable through the builtin table.
void EnableApplicationSurface(bool on)
{
    int id;
    if (!Function_Find("application_surface_enable", &id)) Surface_RegisterApplicationSurfaceBuiltins();
    ASSERT_TRUE(Function_Find("application_surface_enable", &id));
    const char* name;
    BuiltinFunction function;
    int count;
    Function_Get(id, &name, &function, &count);
    RValue args[1];
    args[0].InitReal(on ? 1.0 : 0.0);
    RValue result = RValue_Undefined();
    function(result, nullptr, nullptr, 1, args);
}

TEST_F(DrawFrameTest, TurnedOnAgainTheApplicationSurfaceHasTheSizeItWasTurnedOffAt)
{
    Open(64, 48);
    GameDataBuilder game = Game(64, 48, 0xFF0000, {});
    ASSERT_TRUE(Start(game, {})) << Log();
    AppSurfaceControl& c = AppSurface_Control();
    c.resizePending = true;
    c.pendingWidth = 32;
    c.pendingHeight = 16;
    DrawOne();
    ASSERT_EQ(GR_Surface_GetWidth(GR_Surface_App().id), 32);
    EnableApplicationSurface(false);
    DrawOne();
    EXPECT_FALSE(GR_Surface_Exists(GR_Surface_App().id));
    EXPECT_EQ(GR_Surface_App().width, 64);  // the back buffer's size meanwhile
    EnableApplicationSurface(false);        // already off: the size to restore stays
    EnableApplicationSurface(true);
    DrawOne();
    EXPECT_TRUE(GR_Surface_Exists(GR_Surface_App().id));
    EXPECT_EQ(GR_Surface_GetWidth(GR_Surface_App().id), 32);
    EXPECT_EQ(GR_Surface_GetHeight(GR_Surface_App().id), 16);
}

TEST_F(DrawFrameTest, KeepAspectLetterboxesTheApplicationSurface)
{
    // 640 x 480 on 1920 x 1080: 1440 x 1080 at x 240.
    float fit[4];
    ApplicationSurface_Fit(1920, 1080, 640, 480, true, fit);
    EXPECT_FLOAT_EQ(fit[0], 240);
    EXPECT_FLOAT_EQ(fit[2], 1440);
    EXPECT_FLOAT_EQ(fit[3], 1080);
    ApplicationSurface_Fit(100, 300, 100, 100, true, fit);
    EXPECT_FLOAT_EQ(fit[1], 100);
    EXPECT_FLOAT_EQ(fit[3], 100);
    ApplicationSurface_Fit(100, 300, 0, 100, true, fit);  // no size: fills
    EXPECT_FLOAT_EQ(fit[3], 300);

    Open(64, 64, kDisplayKeepAspect);
    GameDataBuilder game = Game(64, 32, 0x00FF00, {});
    ASSERT_TRUE(Start(game, {})) << Log();
    // Made at the back buffer's size, then resized in the same frame.
    AppSurfaceControl& c = AppSurface_Control();
    c.resizePending = true;
    c.pendingWidth = 64;
    c.pendingHeight = 32;
    DrawOne();
    EXPECT_EQ(GR_Surface_GetHeight(GR_Surface_App().id), 32);
    EXPECT_EQ(Pixel(32, 32), kGreen);
    EXPECT_EQ(Pixel(32, 17), kGreen);
    EXPECT_EQ(Pixel(32, 46), kGreen);
    EXPECT_EQ(Pixel(32, 5), kBlack);   // the bars keep the back buffer's clear
    EXPECT_EQ(Pixel(32, 58), kBlack);
}

TEST_F(DrawFrameTest, ARoomStartAsksForTheScreenSizeItsViewsNeed)
{
    // The views' ports' extent (at least 8 x 8), or the room's size without
    // views, no larger than the 128 x 64 client area.
    struct Case {
        const char* name;
        int roomW, roomH;
        std::vector<std::array<int32_t, 4>> ports;  // visible views' ports
        int wantW, wantH;
    };
    const Case cases[] = {
        {"no views", 100, 40, {}, 100, 40},
        {"no views, larger than the window", 300, 300, {}, 128, 64},
        {"two ports", 640, 480, {{0, 0, 32, 16}, {40, 4, 20, 20}}, 60, 24},
        {"a tiny port", 640, 480, {{0, 0, 4, 2}}, 8, 8},
        {"a port past the window", 640, 480, {{10, 10, 200, 20}}, 128, 30},
    };
    Open(128, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDataBuilder game = Game(c.roomW, c.roomH, 0x000000, {});
        GameDataRoom& room = game.rooms[0];
        if (!c.ports.empty()) room.flags = 1;
        for (const auto& port : c.ports) {
            GameDataView view;
            view.enabled = true;
            view.portX = port[0], view.portY = port[1], view.portW = port[2], view.portH = port[3];
            room.views.push_back(view);
        }
        Graphics_SetScreenSize(128, 64);
        ASSERT_TRUE(Start(game, {})) << Log();
        int w = 0, h = 0;
        Graphics_GetScreenSize(&w, &h);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        // The first frame makes the application surface at that size.
        DrawOne();
        EXPECT_EQ(GR_Surface_GetWidth(GR_Surface_App().id), c.wantW);
        EXPECT_EQ(GR_Surface_GetHeight(GR_Surface_App().id), c.wantH);
        RoomGame_ResetDrawing();
        RoomGameTest::TearDown();
    }
    // The size the surface was last created with is not asked for again.
    GameDataBuilder game = Game(100, 40, 0x000000, {});
    AppSurface_Control().lastWidth = 100;
    AppSurface_Control().lastHeight = 40;
    Graphics_SetScreenSize(128, 64);
    ASSERT_TRUE(Start(game, {})) << Log();
    int w = 0, h = 0;
    Graphics_GetScreenSize(&w, &h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
}

TEST_F(DrawFrameTest, PreDrawClearsInTheWindowColourBeforeItsFirstEvent)
{
    Open(64, 48);
    GameDataBuilder game = Game(64, 48, 0, {{"obj_pre", 76}});
    game.rooms[0].showColour = false;
    ASSERT_TRUE(Start(game, {{EventName("obj_pre", 8, 76), Fill(0, 0, 7, 7, 0x0000FF, &log, "pre")}})) << Log();
    Room_Current()->clearDisplayBuffer = true;
    Draw_SetWindowColourSource([]() -> uint32_t { return 0x00FF00; });
    AppSurface_Control().enabled = false;
    DrawOne();
    EXPECT_EQ(Joined(), "pre");
    EXPECT_EQ(Pixel(3, 3), kRed);
    EXPECT_EQ(Pixel(30, 30), kGreen);
}

TEST_F(DrawFrameTest, ADepthSetInPreDrawTakesEffectAfterDrawBegin)
{
    // No upkeep of the active lists between Pre-Draw and the views: an
    // instance that changes its depth in Pre-Draw keeps its place through
    // Draw Begin and moves for the Draw pass.
    Open(64, 48);
    GameDataBuilder game = Game(64, 48, 0, {{"obj_a", 76}, {"obj_a", 72}, {"obj_a", 0}, {"obj_b", 72}, {"obj_b", 0}});
    ASSERT_TRUE(Start(game, {{EventName("obj_a", 8, 76),
                              [&](VXObjectBase* self) {
                                  auto* i = static_cast<CInstance*>(self);
                                  i->depth = -100;
                                  Instance_LayerChangeList().AddUnique(i);
                              }},
                             {EventName("obj_a", 8, 72), Note(&log, "begin:a")},
                             {EventName("obj_b", 8, 72), Note(&log, "begin:b")},
                             {EventName("obj_a", 8, 0), Note(&log, "a")},
                             {EventName("obj_b", 8, 0), Note(&log, "b")}}))
        << Log();
    DrawOne();
    EXPECT_EQ(Joined(), "begin:a begin:b b a");
}

TEST_F(DrawFrameTest, UnbalancedStackIsReportedAtTheNextFramesCheck)
{
    Open(64, 48);
    int32_t surface = -1;
    GameDataBuilder game = Game(64, 48, 0, {{"obj_gui", 64}});
    ASSERT_TRUE(Start(game, {{EventName("obj_gui", 8, 64),
                              [&](VXObjectBase*) {
                                  log.push_back("gui");
                                  GR_Surface_SetTarget(0, surface);
                              }}}))
        << Log();
    surface = GR_Surface_Create(8, 8, -1, 6);
    DrawOne();
    EXPECT_EQ(Joined(), "gui");
    EXPECT_TRUE(Errors().empty());  // the check ran before the GUI passes
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    DrawOne();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    EXPECT_EQ(Joined(), "gui");  // no GUI that frame
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
}

TEST_F(DrawFrameTest, ADeactivatedFirstInstanceEndsItsLayersWalk)
{
    Open(64, 48);
    GameDataBuilder game = Game(64, 48, 0, {{"obj_a", 0}, {"obj_b", 0}});
    ASSERT_TRUE(Start(game, {{EventName("obj_a", 8, 0), Fill(0, 0, 7, 7, 0x0000FF, &log, "a")},
                             {EventName("obj_b", 8, 0), Fill(10, 0, 17, 7, 0x00FF00, &log, "b")}}))
        << Log();
    DrawOne();
    EXPECT_EQ(Joined(), "a b");
    CInstance* first = Room_Current()->activeHead;
    ASSERT_NE(first, nullptr);
    log.clear();
    first->instanceFlags |= INSTANCE_DEACTIVATED;
    DrawOne();
    first->instanceFlags &= ~uint32_t(INSTANCE_DEACTIVATED);
    EXPECT_EQ(Joined(), "");
}

TEST_F(DrawFrameTest, ViewsDrawIntoScaledPortsOrTheirSurfacesAtTheirIndex)
{
    // Two 32 x 32 views side by side over a 64 x 32 room, on a 128 x 64
    // application surface: the view scale is 2, so the second view's port
    // is (64, 0, 64, 64). Each view's Draw event sees its own index.
    Open(128, 64);
    std::vector<int32_t> views;
    std::vector<float> depths;
    GameDataBuilder game = Game(64, 32, 0x000000, {{"obj_a", 0}});
    GameDataRoom& room = game.rooms[0];
    room.flags = 1;
    GameDataView left;
    left.enabled = true;
    left.viewW = left.viewH = left.portW = left.portH = 32;
    GameDataView right = left;
    right.viewX = right.portX = 32;
    room.views = {left, right};
    ASSERT_TRUE(Start(game, {{EventName("obj_a", 8, 0),
                              [&](VXObjectBase*) {
                                  views.push_back(Draw_CurrentView());
                                  depths.push_back(Graphics_GetDepth());
                                  GR_Draw_SetAlphaDirect(1.0f);
                                  GR_Draw_SetColourDirect(Draw_CurrentView() == 0 ? 0x0000FF : 0x00FF00);
                                  GR_Draw_Rectangle(0, 0, 63, 31, false);
                              }}}))
        << Log();
    DrawOne();
    EXPECT_EQ(views, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Pixel(10, 10), kRed);
    EXPECT_EQ(Pixel(60, 60), kRed);
    EXPECT_EQ(Pixel(70, 10), kGreen);
    EXPECT_EQ(Pixel(127, 63), kGreen);
    EXPECT_EQ(Draw_CurrentView(), 0);

    // layer_force_draw_depth: every layer draws at the forced depth.
    Layer_DrawDepthForced() = true;
    Layer_ForcedDrawDepth() = 123;
    depths.clear();
    DrawOne();
    Layer_DrawDepthForced() = false;
    EXPECT_EQ(depths, (std::vector<float>{123, 123}));

    // A view with a surface of its own draws into the whole surface.
    const int32_t surface = GR_Surface_Create(16, 16, -1, 6);
    Room_Current()->views[0].surfaceId = surface;
    Room_Current()->views[1].enabled = false;
    views.clear();
    DrawOne();
    EXPECT_EQ(views, (std::vector<int32_t>{0}));
    EXPECT_EQ(GR_Surface_ReadRect(surface, 1, 1, 1, 1), kRed);
    EXPECT_EQ(GR_Surface_ReadRect(surface, 15, 15, 1, 1), kRed);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DrawFrameTest, ResettingASurfaceGivesTheDefaultCameraBackItsViewArea)
{
    // Without views the room is drawn through the default camera; a surface
    // set and reset in the Draw event leaves that camera with the room's
    // view area again, not the surface's.
    Open(64, 48);
    std::vector<float> widths;
    int32_t surface = -1;
    GameDataBuilder game = Game(64, 48, 0, {{"obj_a", 0}});
    ASSERT_TRUE(Start(game, {{EventName("obj_a", 8, 0),
                              [&](VXObjectBase*) {
                                  const CCamera* active = Camera_Manager().GetActiveCamera();
                                  ASSERT_NE(active, nullptr);
                                  widths.push_back(active->GetViewWidth());
                                  EXPECT_TRUE(GR_Surface_SetTarget(0, surface));
                                  widths.push_back(Camera_Manager().GetActiveCamera()->GetViewWidth());
                                  EXPECT_TRUE(GR_Surface_ResetTarget());
                                  EXPECT_EQ(Camera_Manager().GetActiveCamera(), active);
                                  widths.push_back(active->GetViewWidth());
                                  widths.push_back(active->GetViewHeight());
                              }}}))
        << Log();
    ASSERT_TRUE(Data_IsVersion2());
    surface = GR_Surface_Create(16, 8, -1, 6);
    DrawOne();
    EXPECT_EQ(widths, (std::vector<float>{64, 16, 64, 48}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DrawFrameTest, ACameraDestroyedUnderASurfaceLeavesItsViewToTheActiveCamera)
{
    // The camera saved by the push is gone at the reset: the active camera
    // takes the saved view area and then the saved matrices.
    Open(64, 48);
    GameDataBuilder game = Game(64, 48, 0, {});
    ASSERT_TRUE(Start(game, {})) << Log();
    ASSERT_TRUE(Data_IsVersion2());
    CCameraManager& cameras = Camera_Manager();
    const int id = cameras.CreateCamera();
    CCamera* camera = cameras.GetCamera(id);
    ASSERT_NE(camera, nullptr);
    Camera_ApplyViewArea(0, 0, 32, 24, 0, camera);
    Matrix44 view = camera->GetViewMat();
    view(3, 0) += 5;  // not what the view area would build
    camera->SetViewMat(view);
    cameras.SetActiveCamera(id);
    const int32_t surface = GR_Surface_Create(16, 8, -1, 6);
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
    CCamera* active = cameras.GetActiveCamera();
    ASSERT_NE(active, nullptr);
    ASSERT_NE(active, camera);
    cameras.DestroyCamera(id);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(cameras.GetActiveCamera(), active);
    EXPECT_EQ(active->GetViewWidth(), 32);
    EXPECT_EQ(active->GetViewHeight(), 24);
    EXPECT_EQ(std::vector<float>(active->GetViewMat().m, active->GetViewMat().m + 16),
              std::vector<float>(view.m, view.m + 16));
}

TEST_F(DrawFrameTest, TheGuiSize)
{
    Open(64, 48);
    GameDataBuilder game = Game(64, 48, 0, {{"obj_gui", 64}});
    ASSERT_TRUE(Start(game, {{EventName("obj_gui", 8, 64), Fill(0, 0, 7, 5, 0x0000FF)}})) << Log();
    GUI_Settings().width = 32;
    GUI_Settings().height = 24;
    DrawOne();
    // Two window pixels per GUI unit.
    EXPECT_EQ(Pixel(15, 11), kRed);
    EXPECT_EQ(Pixel(17, 13), kBlack);
    float bounds[4];
    Graphics_GetViewBounds(bounds);
    EXPECT_FLOAT_EQ(bounds[0], 0);
    EXPECT_FLOAT_EQ(bounds[2], 32);
    EXPECT_FLOAT_EQ(bounds[3], 24);
    // The GUI's projection spans every depth a drawing can have: behind the
    // GUI matrix's z of 16000, the lowest (-16000) lies on the near plane
    // and the highest (16000) on the far one.
    float projection[16];
    GR_Matrix_Get(kMatrixProjection, projection);
    for (const auto& [depth, z] : {std::pair{-16000.0f, 0.0f}, std::pair{16000.0f, 1.0f}})
        EXPECT_NEAR((depth + 16000.0f) * projection[10] + projection[14], z, 1e-6f) << depth;
    float gx, gy;
    GUI_FromWindowCoords(40, 20, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 20);
    EXPECT_FLOAT_EQ(gy, 10);
    // A size of 0 is unset, like -1: the surface's size, scale 1.
    for (int unset : {0, -1}) {
        GUI_Settings().width = unset;
        GUI_Settings().height = 24;
        Matrix44 m, inv;
        float sx, sy, ox, oy;
        GUI_ComputeMatrix(&m, &inv, &sx, &sy, &ox, &oy);
        EXPECT_FLOAT_EQ(sx, 1) << unset;
        EXPECT_FLOAT_EQ(sy, 2) << unset;
        EXPECT_EQ(GUI_Width(), 64);
    }
}

}  // namespace

namespace {

int32_t g_cursor = -1;

TEST_F(DrawFrameTest, TheCursorSpriteFollowsTheMouseOverTheGuiInProfiledSections)
{
    Open(64, 48);
    GameDataBuilder game = Game(64, 48, 0x000000, {{"obj_gui", 64}});
    // The GUI fills the window red; the cursor is drawn over it.
    ASSERT_TRUE(Start(game, {{EventName("obj_gui", 8, 64), Fill(0, 0, 63, 47, 0x0000FF)}})) << Log();
    // A two-frame 4 x 4 cursor: green, then blue; its image is the step count.
    std::vector<uint32_t> page(8 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) page[size_t(y * 8 + x)] = x < 4 ? 0xFF00FF00u : 0xFFFF0000u;
    const int32_t texture = GR_Texture_CreateFromRGBA(8, 4, reinterpret_cast<const uint8_t*>(page.data()));
    g_cursor = Sprite_AddBox(4, 4, 0, 0, 2, 0);
    for (int f = 0; f < 2; ++f) {
        TexturePageEntry e;
        e.sourceX = int16_t(4 * f);
        e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = e.originalWidth = e.originalHeight = 4;
        e.texturePage = texture;
        Sprite_Data(g_cursor)->frames.push_back(TPE_Get(TPE_Add(e)));
    }
    Draw_SetCursorSource([] { return g_cursor; }, [] { return int64_t(1); });
    IO_Frame().windowMouseX = 30;
    IO_Frame().windowMouseY = 20;

    Profiler::Start(nullptr, 0);
    Profiler::SetEnabled(true);
    Profiler::BeginFrame();
    DrawOne();
    Profiler::EndFrame();
    EXPECT_EQ(Pixel(31, 21), kBlue);
    EXPECT_EQ(Pixel(29, 19), kRed);
    EXPECT_EQ(Pixel(35, 25), kRed);
    // DrawRoom holds DrawTheRoom; the cursor is a sprite draw inside DrawRoom.
    std::vector<uint32_t> keys;
    for (const ProfilerNode& n : Profiler_State().nodes) keys.push_back(n.key);
    auto has = [&](int section) {
        return std::find(keys.begin(), keys.end(), (uint32_t(Profiler::kKindRunner) << 28) | uint32_t(section)) !=
               keys.end();
    };
    EXPECT_TRUE(has(Profiler::kDrawRoom));
    EXPECT_TRUE(has(Profiler::kDrawTheRoom));
    EXPECT_TRUE(has(Profiler::kSpriteDraw));
    Profiler::Shutdown();

    // No cursor sprite: the GUI shows through.
    g_cursor = -1;
    DrawOne();
    EXPECT_EQ(Pixel(31, 21), kRed);
    Sprite_Shutdown();
    TPE_Clear();
}

}  // namespace
