// The demo game the runner plays by default: its movers drift by their
// Step events, its director changes rooms every 120 steps and ends the game
// in the last room.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <SDL.h>
#include <gif_lib.h>
#include <poll.h>
#include <unistd.h>

#include "RoomGame_Fixture.h"
#include "Unseen_Frame.h"
#include "draw/App_Surface.h"
#include "draw/Draw_Builtins.h"
#include "draw/Draw_Frame.h"
#include "draw/Font.h"
#include "draw/Font_Builtins.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "draw/GR_Text.h"
#include "draw/GUI_Transform.h"
#include "ds/DS_Table.h"
#include "graphics/D3DTexture.h"
#include "graphics/Effect_Info.h"
#include "graphics/Effect_Instance.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Debug_Overlay.h"
#include "debug/Debug_OverlayHost.h"
#include "draw/Debug_OverlayPass.h"
#include "draw/Debug_Text.h"
#include <imgui.h>
#include "platform/Platform_Window.h"
#include "host/Job_Manager.h"
#include "extension/Extension_Settings.h"
#include "sprite/Skeleton_Errors.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Sprite_Table.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_Builtins.h"
#include "data/Asset_Lookup.h"
#include "debug/VM_Exec.h"
#include "debug/VM_Main.h"
#include "instance/CInstance.h"
#include "physics/Physics_World.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Commands.h"
#include "instance/Gesture.h"
#include "instance/Object_Lists.h"
#include "particle/EmbeddedImages.h"
#include "particle/Particle_Builtins.h"
#include "particle/Particle_System.h"
#include "path/Path_Table.h"
#include "room/Layer.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Tracks.h"
#include "sequence/Sequence_Model.h"
#include "file/LoadSave.h"
#include "function/Gif_Writer.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "io/IO_Builtins.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "run/Window.h"
#include "run/Window_Builtins.h"
#include "instance/Object_Table.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexFormat.h"
#include "room/Camera.h"
#include "room/Effect_Manager.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/Internal_Builtins.h"
#include "script/Variable_Global.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "script/GC_Main.h"
#include "host/Random.h"
#include "host/Timing.h"
#include "net/NetworkManager.h"
#include "net/peer/Peer.h"
#include "rollback/Rollback_EngineListener.h"
#include "function/Function_Math.h"
#include "rollback/Rollback_FrameDriver.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"
#include "run/Run_Frame.h"
#include "instance/CEvent.h"
#include "instance/Event_Perform.h"

// The demo's fitted-text box width after a number of the director's steps.
double Demo_FitBoxWidth(double ticks);

// The demo's skeleton captions (demo/Demo_Skeletons.cpp).
const std::string& Demo_SkeletonCaption();
const std::string& Demo_WalkerCaption();

namespace {

// The room fixture's tear-down frees what the game made.
// Both runs register every builtin group as the runner does, so the demo's
// events find each builtin they call; the fixture frees what those groups'
// start-up and the demo made with them.
class DemoGameTest : public RoomGameTest {
protected:
    // The table the runner's start-up makes, whatever earlier tests of the
    // process left in it: one that holds a few groups a test registered for
    // itself would refuse the demo's file for a builtin of another.
    static void RegisterEveryBuiltin()
    {
        Function_Clear();
        InitDVLFunctions();
    }
    void TearDown() override
    {
        // A test's dialog host (on its stack) and gesture clock go however
        // the test ended.
        Dialog_SetHost(nullptr);
        Dialog_FreePending();
        Gesture_SetClock(nullptr);
        Gesture_Shutdown();
        m_unseen.Release();
        if (m_drawn) EndDrawnDemo();
        // The demo's particle systems and types (the effects' among them
        // outlive its rooms).
        Particle_ResetAll();
        Gamepad_Shutdown();
        // The T key's test switches the overlay on, and the game's data
        // structures (the list of rooms visited) outlive its rooms; the
        // next test starts with neither, as a process does.
        DebugOverlay_SetFlags(0);
        DsAll_Destroy();
        VertexBuffers_FreeAll();
        VertexFormat_FreeAll();
        RoomGameTest::TearDown();
    }
    // A window and device of the demo's size, every builtin the demo calls
    // (the groups a version-2 header brings included, which the
    // registration may have run without), and the demo loaded and started
    // in its first room. Particle shapes and the GIF builtins come along.
    void StartDrawnDemo()
    {
        m_drawn = true;
        PlatformWindowDesc desc;
        desc.width = 1280;
        desc.height = 720;
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
        ASSERT_TRUE(Graphics_Init(1280, 720, 0));
        GR_Draw_Init();
        EmbeddedImages_Register(EmbeddedImageTable);
        Particle_InitShapes();
        Variable_BuiltIn_Init();
        RegisterEveryBuiltin();
        int id;
        if (!Function_Find("view_get_camera", &id)) Camera_RegisterBuiltins();
        if (!Function_Find("matrix_build", &id)) Matrix_RegisterBuiltins();
        if (!Function_Find("@@NewDVLObject@@", &id)) Function_Internal_Init();
        if (!Function_Find("gif_open", &id)) Function_Gif_Init();
        if (!Function_Find("part_system_create_layer", &id)) {
            // Registered as the demo's version-2 header has it.
            const bool layered = g_GameFile.version2;
            g_GameFile.version2 = true;
            Function_Particle_Init();
            g_GameFile.version2 = layered;
        }
        Compiled_HandOver();
        ASSERT_TRUE(RunnerLoadGame(RUNNER_DEMO_DATA)) << Log();
        ASSERT_TRUE(GetHeaderInformation(g_GameFile.image, g_GameFile.size)) << Log();
        ASSERT_TRUE(LoadGameData() && PrepareGame()) << Log();
        IO_Init();
        Run_Flags().running = true;
        Run_StartGame();
    }
    // What StartDrawnDemo and the drawn frames made goes (at tear-down).
    void EndDrawnDemo()
    {
        m_drawn = false;
        RoomGame_ResetDrawing();
        GR_Text_Shutdown();
        Font_Shutdown();
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Platform_VideoQuit();
    }

    bool m_drawn = false;
    UnseenFrame m_unseen;  // the frames whose pixels no check reads
};

TEST_F(DemoGameTest, MoversMoveRoomsChangeAndTheGameEnds)
{
    Variable_BuiltIn_Init();
    RegisterEveryBuiltin();
    TextureLoadManager_Create();  // as the start-up makes it
    ScriptedDialogHost host;
    host.Expect({DialogKind::Input, "name", true, "Ada"});
    Dialog_SetHost(&host);
    static int64_t now = 0;
    // Gestures that earlier runs in this process began were timed by
    // another clock.
    Gesture_Shutdown();
    Gesture_SetClock([] { return now; });
    IO_Init();
    IO_Update();
    Compiled_HandOver();
    ASSERT_TRUE(RunnerLoadGame(RUNNER_DEMO_DATA)) << Log();
    ASSERT_TRUE(GetHeaderInformation(g_GameFile.image, g_GameFile.size)) << Log();
    ASSERT_TRUE(LoadGameData() && PrepareGame()) << Log();
    Run_Flags().running = true;
    Run_StartGame();
    ASSERT_EQ(Run_CurrentRoomIndex(), 0);

    CInstance* mover = CInstance_Find(100002);
    ASSERT_NE(mover, nullptr);
    const float startX = mover->x;
    EXPECT_NE(mover->hspeed, 0);

    std::vector<int> rooms{Run_CurrentRoomIndex()};
    int frames = 0;
    float hspeed = mover->hspeed;
    while (frames < 1000) {
        ++frames;
        now += 16667;
        // A click on frame 10 turns the movers back; typed text and Enter
        // on frame 20 ask for a name, answered at once.
        if (frames == 9) IO_OnMouseButtonDown(1, 50, 50);
        if (frames == 10) IO_OnMouseButtonUp(1, 50, 50);
        if (frames == 19) {
            IO_OnChar('h');
            IO_OnChar('i');
            IO_OnKeyDown(13, false);
        }
        // T held from frame 30 to 32 shows the texture groups' page.
        if (frames == 30) IO_OnKeyDown('T', false);
        if (frames == 32) IO_OnKeyUp('T');
        IO_Update();
        if (Run_PendingRoom() == kRoomNothingPending) Run_Update();
        if (frames == 1) {
            EXPECT_NE(mover->x, startX);
        }
        if (frames == 10) {
            EXPECT_EQ(mover->hspeed, -hspeed);
        }
        if (frames == 31) {
            EXPECT_TRUE(DebugOverlay_Flags() & kOverlayTextureGroups);
        }
        if (frames == 32) {
            EXPECT_FALSE(DebugOverlay_Flags() & kOverlayTextureGroups);
        }
        if (Run_HandleRoomChange()) break;
        if (Run_CurrentRoomIndex() != rooms.back()) rooms.push_back(Run_CurrentRoomIndex());
    }
    EXPECT_EQ(rooms, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(frames, 4 * 120);
    EXPECT_NE(Log().find("###game_end###0"), std::string::npos);
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].text, "hi");  // the typed text is the default
    EXPECT_TRUE(host.unscripted.empty());
}

// The movers are animated sprites drawn by the default drawing: after 119
// frames of the first room every mover's disc is on the screen target where
// the mover stands, in the colour of the frame it shows tinted by the blend
// it picked, over the room's colour or the back layer's panel.
// A click on the game window the way the window system delivers it, through
// SDL's event queue, the pump, the input snapshot and the gesture
// recogniser to the movers' tap event: once as a tool clicks (pressed and
// released between two frames), once as a hand does (held for some frames).
TEST_F(DemoGameTest, AClickThroughSdlsEventsTurnsTheMoversBack)
{
    PlatformWindowDesc desc;
    desc.width = 1280;
    desc.height = 720;
    ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
    Window_SetMainThread();
    Variable_BuiltIn_Init();
    RegisterEveryBuiltin();
    TextureLoadManager_Create();
    static int64_t now = 0;
    Gesture_Shutdown();
    Gesture_SetClock([] { return now; });
    IO_ResetAll();
    IO_Init();
    IO_Update();
    Compiled_HandOver();
    ASSERT_TRUE(RunnerLoadGame(RUNNER_DEMO_DATA)) << Log();
    ASSERT_TRUE(GetHeaderInformation(g_GameFile.image, g_GameFile.size)) << Log();
    ASSERT_TRUE(LoadGameData() && PrepareGame()) << Log();
    Run_Flags().running = true;
    Run_StartGame();
    CInstance* mover = CInstance_Find(100002);
    ASSERT_NE(mover, nullptr);
    auto frame = [] {
        now += 16667;
        ProcessMessages();
        IO_Update();
        Run_Update();
    };
    auto push = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Platform_WindowHandle()));
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = 640;
        e.button.y = 360;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    frame();
    const float hspeed = mover->hspeed;
    ASSERT_NE(hspeed, 0);
    push(SDL_MOUSEBUTTONDOWN);
    push(SDL_MOUSEBUTTONUP);
    frame();
    frame();
    EXPECT_EQ(mover->hspeed, -hspeed) << "a quick click";
    now += 1000000;  // a second later: a tap of its own, not a double tap
    push(SDL_MOUSEBUTTONDOWN);
    for (int i = 0; i < 5; ++i) frame();
    push(SDL_MOUSEBUTTONUP);
    frame();
    EXPECT_EQ(mover->hspeed, hspeed) << "a click held for five frames";
    IO_ResetAll();
    Platform_VideoQuit();
}

// A rectangle of the screen, right and bottom exclusive.
struct Box {
    int left, top, right, bottom;
    bool Meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

// The demo's text as a person reads it, from the traced lines of a frame
// and the screen's pixels: the title, the sprite-font line, the distance-field
// line and the status line are drawn, each inside the window, none over
// another, over the star or over the GUI layer's shapes, each showing its
// colour (white). The status line names the frame rate. The distance-field
// line is thresholded: its glyph edges go from the ground to white within
// two pixels, and its strokes reach white.
template <class Line>
void ExpectLegibleText(size_t count, Line line, D3DTexture* screen)
{
    const int32_t savedFont = GR_Text_GetFont();
    // The star (24 pixels about its middle, 340, 42) and the top of the
    // GUI layer's row of shapes.
    const Box star{328, 30, 352, 54};
    const int shapesTop = 720 - 88;
    std::vector<std::pair<std::string, Box>> boxes;
    bool title = false, sprite = false, sdf = false, status = false;
    for (size_t i = 0; i < count; ++i) {
        const auto [text, x, y, font] = line(i);
        SCOPED_TRACE(text);
        const CFontDV* data = font >= 0 ? Font_Data(font) : nullptr;
        const bool distanceField = data && data->IsSDFEnabled();
        const float scale = distanceField ? 1.5f : 1.0f;
        GR_Text_SetFont(font);
        const Box box{int(x), int(y), int(std::ceil(x + float(GR_Text_Width(text.c_str(), -1)) * scale)),
                      int(std::ceil(y + float(GR_Text_Height(text.c_str(), -1, -1)) * scale))};
        std::printf("text box %d,%d to %d,%d: %s\n", box.left, box.top, box.right, box.bottom, text.c_str());
        EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= 1280 && box.bottom <= 720);
        EXPECT_FALSE(box.Meets(star));
        EXPECT_LE(box.bottom, shapesTop);
        for (const auto& [other, placed] : boxes) EXPECT_FALSE(box.Meets(placed)) << "over \"" << other << "\"";
        boxes.emplace_back(text, box);
        const int w = box.right - box.left, h = box.bottom - box.top;
        if (w <= 0 || h <= 0 || box.left < 0 || box.top < 0 || box.right > 1280 || box.bottom > 720) continue;
        const std::vector<uint8_t> px = Graphics_GetTextureData(screen, box.left, box.top, w, h);
        ASSERT_EQ(px.size(), size_t(w) * size_t(h) * 4);
        auto at = [&](int c, int r) { return &px[(size_t(r) * size_t(w) + size_t(c)) * 4]; };
        int white = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) white += at(c, r)[0] > 230 && at(c, r)[1] > 230 && at(c, r)[2] > 230;
        EXPECT_GT(white, 20) << "the text's colour does not show";

        if (text == "Runner Demo") title = true;
        if (text == "Sprite font: 0123456789 \xE2\x82\xAC" && data && data->sprite >= 0) {
            sprite = true;
            // Its spaces are as wide as a glyph, not a pixel.
            EXPECT_GT(GR_Text_Width("0 0", -1), GR_Text_Width("00", -1) + 4);
        }
        if (text.rfind("fps ", 0) == 0 && font < 0) {
            status = true;
            EXPECT_EQ(text.find("undefined"), std::string::npos);
            // The engine's frame rate, a number (0 in a test that runs no frame loop).
            EXPECT_TRUE(text.size() > 4 && text[4] >= '0' && text[4] <= '9');
        }
        if (distanceField) {
            sdf = true;
            // The ground: the commonest green level of the box.
            int histogram[256] = {};
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) ++histogram[at(c, r)[1]];
            const int ground = int(std::max_element(histogram, histogram + 256) - histogram);
            ASSERT_LT(ground, 160) << "the ground is too light to tell the text from";
            // 0 on the ground, 1 in the text's colour.
            auto level = [&](int c, int r) { return double(at(c, r)[1] - ground) / double(255 - ground); };
            auto groundAt = [&](int c, int r) {
                return c >= 0 && r >= 0 && c < w && r < h && level(c, r) < 0.15;
            };
            auto textAt = [&](int c, int r) { return c >= 0 && r >= 0 && c < w && r < h && level(c, r) > 0.85; };
            // An edge pixel lies within two pixels of the ground on one side
            // and of the full colour on the other, across or down.
            int edges = 0, wide = 0, full = 0;
            for (int r = 0; r < h; ++r) {
                for (int c = 0; c < w; ++c) {
                    const double v = level(c, r);
                    if (v > 0.85) ++full;
                    if (v < 0.15 || v > 0.85) continue;
                    ++edges;
                    bool sharp = false;
                    for (const auto& [dc, dr] : {std::pair{1, 0}, std::pair{0, 1}}) {
                        bool groundBefore = false, groundAfter = false, textBefore = false, textAfter = false;
                        for (int k = 1; k <= 2; ++k) {
                            groundBefore |= groundAt(c - k * dc, r - k * dr);
                            textBefore |= textAt(c - k * dc, r - k * dr);
                            groundAfter |= groundAt(c + k * dc, r + k * dr);
                            textAfter |= textAt(c + k * dc, r + k * dr);
                        }
                        sharp |= (groundBefore && textAfter) || (textBefore && groundAfter);
                    }
                    wide += sharp ? 0 : 1;
                }
            }
            EXPECT_GT(full, 100) << "the strokes never reach the text's colour";
            EXPECT_GT(edges, 0);
            EXPECT_LT(wide, edges / 10 + 1) << wide << " of " << edges << " edge pixels are not within 2 pixels";
        }
    }
    EXPECT_TRUE(title);
    EXPECT_TRUE(sprite);
    EXPECT_TRUE(sdf);
    EXPECT_TRUE(status);
    GR_Text_SetFont(savedFont);
}


// The director's fitted text (Demo_Text.cpp): the box outline, whose
// width follows the director's steps in the room, is drawn where that
// width puts its right edge, and the text's lime and white pixels all lie
// inside it. Its runs are traced lines the legibility check leaves out.
constexpr int kFitLeft = 400, kFitTop = 24, kFitBottom = 94;
bool InFitBox(float x, float y) { return x >= kFitLeft && x < 812 && y >= kFitTop && y < kFitBottom; }
void ExpectTextFittedInItsBox(D3DTexture* screen, double ticks)
{
    const int width = int(Demo_FitBoxWidth(ticks));
    SCOPED_TRACE("box width " + std::to_string(width));
    // The panel's right part, right of the title and above the
    // distance-field line.
    const int left = 370, top = 20, right = 812, bottom = 100;
    const std::vector<uint8_t> px = Graphics_GetTextureData(screen, left, top, right - left, bottom - top);
    ASSERT_EQ(px.size(), size_t(right - left) * size_t(bottom - top) * 4);
    auto at = [&](int x, int y) { return &px[(size_t(y - top) * size_t(right - left) + size_t(x - left)) * 4]; };
    auto outline = [&](int x, int y) {
        const uint8_t* p = at(x, y);
        return std::abs(p[0] - 0x80) < 24 && std::abs(p[1] - 0xC0) < 24 && std::abs(p[2] - 0xF0) < 24;
    };
    const int edge = kFitLeft + width - 1, middle = (kFitTop + kFitBottom) / 2;
    // The engine's outline may lie a pixel out of the rectangle's corners.
    EXPECT_TRUE(outline(kFitLeft - 1, middle) || outline(kFitLeft, middle));
    EXPECT_TRUE(outline(edge, middle) || outline(edge + 1, middle));
    if (edge + 3 < right) {
        EXPECT_FALSE(outline(edge + 3, middle));
    }
    int lime = 0, white = 0, outside = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint8_t* p = at(x, y);
            const bool isLime = p[1] > 200 && p[0] < 80 && p[2] < 80;
            const bool isWhite = p[0] > 230 && p[1] > 230 && p[2] > 230;
            if (!isLime && !isWhite) continue;
            const bool inside = x > kFitLeft && x < edge && y > kFitTop && y < kFitBottom - 1;
            if (!inside) ++outside;
            else ++(isLime ? lime : white);
        }
    EXPECT_GT(lime, 20);
    EXPECT_GT(white, 20);
    EXPECT_EQ(outside, 0);
}

// Where the arm's target is on the screen after `ticks` of the director's
// steps: "reach" takes it round (70, -40), (70, 40), (30, 40), (30, -40)
// from the root (y up) in 2 s at 60 frames a second, one frame a step; the
// root is drawn at (1120, 300).
void ArmTarget(double ticks, double* x, double* y)
{
    static const double corners[5][2] = {{70, -40}, {70, 40}, {30, 40}, {30, -40}, {70, -40}};
    const double t = std::fmod(ticks / 60.0, 2.0) / 0.5;
    const int k = std::min(int(t), 3);
    const double f = t - k;
    *x = 1120 + corners[k][0] + (corners[k + 1][0] - corners[k][0]) * f;
    *y = 300 - (corners[k][1] + (corners[k + 1][1] - corners[k][1]) * f);
}

// Pixels of the red skin's lower arm (its body or its rim) and of the
// yellow marker within 6 pixels of (x, y).
std::pair<int, int> ArmAndMarkerAround(D3DTexture* screen, double x, double y)
{
    const int left = int(std::lround(x)) - 6, top = int(std::lround(y)) - 6;
    const std::vector<uint8_t> p = Graphics_GetTextureData(screen, left, top, 13, 13);
    auto near = [](const uint8_t* q, uint32_t rgb) {
        return std::abs(int(q[0]) - int(rgb >> 16)) < 12 && std::abs(int(q[1]) - int((rgb >> 8) & 0xFF)) < 12 &&
               std::abs(int(q[2]) - int(rgb & 0xFF)) < 12;
    };
    int arm = 0, marker = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4) {
        if (near(&p[i], 0xF06060) || near(&p[i], 0x783030)) ++arm;
        if (near(&p[i], 0xF0D040) || near(&p[i], 0x786820)) ++marker;
    }
    return {arm, marker};
}

double DirectorTicks()
{
    for (int id = 100001; id < 100020; ++id)
        if (CInstance* i = CInstance_Find(id))
            if (const RValue* ticks = i->FindMemberByName("ticks")) return RValue_ToReal(ticks);
    ADD_FAILURE() << "no director";
    return 0;
}

// A baked distance-field text at scale 2, drawn white into a surface
// without and then with a red drop shadow offset (2, 3) and no softness:
// the shadow lies under the text moved by (4, 6), and the texture filter is
// as before the draw.
CompiledVariable v_lib_Draw{"Draw"};
CompiledVariable v_lib_Bake{"Bake"};
void ExpectShadowMoves()
{
    VXObjectBase* g = Variable_GlobalObject();
    const auto builtin = [&](const char* name, std::vector<ScriptVar> args) {
        int id;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue*> argv;
        for (ScriptVar& a : args) argv.push_back(&a.Value());
        ScriptVar result;
        Builtin_Call(g, g, result.Value(), int(argv.size()), id, argv.data());
        return result;
    };
    const auto call = [&](const ScriptVar& handle, const CompiledVariable& method, std::vector<ScriptVar> args) {
        std::vector<RValue*> argv;
        for (ScriptVar& a : args) argv.push_back(&a.Value());
        Compiled_CallMethodArgs(Compiled_GetMember(handle, method), RValue_AsObject(&handle.Value()), g,
                                int(argv.size()), argv.data());
    };
    constexpr int kW = 320, kH = 100;
    const ScriptVar handle = Compiled_CallScript(dvl_Script_Lettering, g, g, ScriptVar("Shadow"), ScriptVar(0.0),
                                                 ScriptVar(0.0), ScriptVar(1.0), ScriptVar(2.0));
    call(handle, v_lib_Bake, {});
    const ScriptVar surface = builtin("surface_create", {ScriptVar(double(kW)), ScriptVar(double(kH))});
    std::vector<uint8_t> plain, shadowed;
    for (std::vector<uint8_t>* out : {&plain, &shadowed}) {
        builtin("surface_set_target", {surface});
        builtin("draw_clear_alpha", {ScriptVar(0.0), ScriptVar(0.0)});
        builtin("gpu_set_tex_filter", {ScriptVar(false)});
        std::vector<ScriptVar> args{ScriptVar(10.0), ScriptVar(10.0), ScriptVar(double(0xFFFFFF)), ScriptVar(1.0)};
        if (out == &shadowed)
            args.push_back(Compiled_CallScript(dvl_Script_LetteringSDFDropShadow, g, g, ScriptVar(2.0), ScriptVar(3.0),
                                               ScriptVar(0.0), ScriptVar(double(0x0000FF)), ScriptVar(1.0)));
        call(handle, v_lib_Draw, args);
        EXPECT_FALSE(builtin("gpu_get_tex_filter", {}).Bool());
        builtin("surface_reset_target", {});
        D3DTexture* texture = GR_Texture_GetGPUTexture(GR_Surface_GetTexture(surface.Int()));
        ASSERT_NE(texture, nullptr);
        *out = Graphics_GetTextureData(texture, 0, 0, kW, kH);
    }
    builtin("surface_free", {surface});
    const auto at = [&](const std::vector<uint8_t>& px, int x, int y) { return &px[(size_t(y) * kW + size_t(x)) * 4]; };
    int text = 0, covered = 0, red = 0, redUnderText = 0;
    for (int y = 0; y + 6 < kH; ++y)
        for (int x = 0; x + 4 < kW; ++x) {
            if (at(plain, x, y)[3] > 200) {
                ++text;
                const uint8_t* moved = at(shadowed, x + 4, y + 6);
                covered += moved[3] > 200 && moved[0] > 200;   // red shadow or white text
            }
        }
    for (int y = 6; y < kH; ++y)
        for (int x = 4; x < kW; ++x) {
            const uint8_t* p = at(shadowed, x, y);
            if (p[3] > 200 && p[0] > 200 && p[1] < 40) {
                ++red;
                redUnderText += at(plain, x - 4, y - 6)[3] > 100;
            }
        }
    EXPECT_GT(text, 200);
    EXPECT_GT(covered, text * 9 / 10);
    EXPECT_GT(red, 50);
    EXPECT_GT(redUnderText, red * 9 / 10);
}

TEST_F(DemoGameTest, MoversAreDrawnWhereTheyStand)
{
    PlatformWindowDesc desc;
    desc.width = 1280;
    desc.height = 720;
    ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
    ASSERT_TRUE(Graphics_Init(1280, 720, 0));
    JobManager::Init(2);  // the workers run-time sprite loads use
    JobManager::StartWorkers();
    TextureLoadManager_Create();  // as the start-up makes it
    GR_Draw_Init();  // the circle tables of the start-up
    EmbeddedImages_Register(EmbeddedImageTable);  // as the pre-initialisation does
    Particle_InitShapes();
    Variable_BuiltIn_Init();
    RegisterEveryBuiltin();
    int id;
    if (!Function_Find("view_get_camera", &id)) Camera_RegisterBuiltins();
    if (!Function_Find("matrix_build", &id)) Matrix_RegisterBuiltins();
    if (!Function_Find("@@NewDVLObject@@", &id)) Function_Internal_Init();
    Compiled_HandOver();
    // The files beside the game (the pictures it adds as sprites) are
    // found in the game file's folder, as when the runner is given its path.
    static std::string s_folder;
    s_folder = std::string(RUNNER_DEMO_DATA).substr(0, std::string(RUNNER_DEMO_DATA).find_last_of('/') + 1);
    const auto bundleFolder = Extension_Settings().bundleFolder;
    Extension_Settings().bundleFolder = [] { return s_folder.c_str(); };
    ASSERT_TRUE(RunnerLoadGame(RUNNER_DEMO_DATA)) << Log();
    ASSERT_TRUE(GetHeaderInformation(g_GameFile.image, g_GameFile.size)) << Log();
    ASSERT_TRUE(LoadGameData() && PrepareGame()) << Log();
    Run_Flags().running = true;
    Run_StartGame();

    // The first room's particle-system elements made their systems: the
    // ring burst its 20 particles as the room started, the fountain streams.
    int32_t ringSystem = -1, fountainSystem = -1;
    const CLayer* effects = CLayerManager::GetLayerFromName(Room_Current(), "BackEffects");
    ASSERT_NE(effects, nullptr);
    for (const CLayerElement* e = effects->first; e; e = e->next) {
        if (e->kind != LAYER_ELEMENT_PARTICLE) continue;
        const auto* p = static_cast<const CLayerParticleElement*>(e);
        (p->assetIndex == 1 ? ringSystem : fountainSystem) = p->systemId;
    }
    ASSERT_TRUE(ParticleSystem_Exists(ringSystem) && ParticleSystem_Exists(fountainSystem));
    EXPECT_EQ(ParticleSystem_CountParticles(ringSystem), 20);
    EXPECT_EQ(ParticleSystem_CountParticles(fountainSystem), 0);

    // An effect type whose host is the struct its constructor script makes;
    // without a "cleanup" method its disposal does nothing. A type without
    // its script makes no instance.
    auto effect = std::make_unique<EffectInfo>();
    effect->name = "effect_panel";
    effect->kind = 2;
    effect->implementation = "scr_back_panel";
    Effects_AddInfo("effect_panel", std::move(effect));
    EffectInstance* made = Effects_CreateInstance("effect_panel");
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->host, nullptr);
    EXPECT_TRUE(made->host->HasMember("@@Dispose@@"));
    EXPECT_TRUE(made->host->HasMember("dvAffectsSingleLayerOnly"));
    Effect_CallEvent(made->host, "@@Dispose@@", 0, nullptr);
    EXPECT_EQ(Effects_CreateInstance("effect_without_script"), nullptr);

    for (int frame = 0; frame < 119; ++frame) {
        const int step = frame + 1;
        // The steps whose pixels the checks below read.
        if (step != 30 && step != 31 && step != 60 && step != 90) m_unseen.Begin();
        ASSERT_TRUE(Graphics_StartFrame());
        TextureLoadManager_Get()->Update();  // as the frame's update and draw step does
        if (frame == 1) {
            // The badge (the last sprite) loads on the workers: waiting for
            // it here makes its Image Loaded event come in this frame on a
            // machine of any speed.
            const CSprite* badge = Sprite_Data(Sprite_Count() - 1);
            for (int i = 0; i < 5000 && badge && badge->frames.empty(); ++i) {
                JobManager::RunMainThreadJobs(1000);
                TextureLoadManager_Get()->Update();
            }
        }
        Run_Update();
        // The star turns by its frame time source, two degrees a step.
        if (step == 90) {
            CInstance* star = CInstance_Find(100006);
            ASSERT_NE(star, nullptr);
            const RValue* angle = star->FindMemberByName("star_angle");
            ASSERT_NE(angle, nullptr);
            EXPECT_EQ(RValue_ToReal(angle), 2 * 90);
        }
        // The middle mover blinks red by tl_blink's moments 20 and 40.
        if (step == 25) {
            EXPECT_EQ(CInstance_Find(100003)->imageBlend, 0x0000FFu);
        }
        if (step == 45) {
            EXPECT_EQ(CInstance_Find(100003)->imageBlend, 0xC0C040u);
        }
        Draw_Frame();
        m_unseen.End();
        // The fitted text's box is halfway through its swing.
        if (step == 30) ExpectTextFittedInItsBox(Graphics_GetScreenTarget(), DirectorTicks());
        // The star's call_later tints it green from step 31 on: its white
        // middle shows the tint (red and blue scaled by 0.25 against green).
        if (step == 30 || step == 31) {
            const CRoom* room = Room_Current();
            const CCamera* camera = Camera_Manager().GetCamera(room->views[0].cameraId);
            const int x = 960 - int(camera->GetViewX()), y = 200 - int(camera->GetViewY());
            ASSERT_TRUE(x >= 0 && x < 1280 && y >= 0 && y < 720) << x << "," << y;
            std::vector<uint8_t> middle = Graphics_GetTextureData(Graphics_GetScreenTarget(), x, y, 1, 1);
            ASSERT_EQ(middle.size(), 4u);
            if (step == 30) {
                // Red is the pulse: ac_pulse at the half turn's part.
                const RValue* angle = CInstance_Find(100006)->FindMemberByName("star_angle");
                ASSERT_NE(angle, nullptr);
                const CAnimCurve* pulse = CAnimCurveManager::Curve(CAnimCurveManager::Find("ac_pulse"));
                ASSERT_TRUE(pulse && pulse->channels.size() == 1u);
                const float want = pulse->channels[0]->Evaluate(float(std::fmod(RValue_ToReal(angle), 180.0) / 180.0));
                EXPECT_GT(want, 0.8f);
                EXPECT_NEAR(int(middle[0]), int(std::lround(255 * want)), 3) << "red";
                EXPECT_GT(int(middle[2]), 200) << "blue";
            } else {
                EXPECT_LT(int(middle[0]), 100) << "red";
                EXPECT_GT(int(middle[1]), 200) << "green";
                EXPECT_LT(int(middle[2]), 100) << "blue";
            }
        }
        // The arm's hand stays on its moving target (the IK constraint) and
        // the marker with it (the transform constraint); where the target
        // was half a round earlier there is neither.
        if (step == 30 || step == 90) {
            D3DTexture* screen = Graphics_GetScreenTarget();
            const double ticks = DirectorTicks();
            double tx, ty, ox, oy;
            ArmTarget(ticks, &tx, &ty);
            ArmTarget(ticks + 60, &ox, &oy);
            const auto [arm, marker] = ArmAndMarkerAround(screen, tx, ty);
            EXPECT_GT(arm, 6) << "step " << step << " target " << tx << "," << ty;
            EXPECT_GT(marker, 6) << "step " << step;
            const auto [armAway, markerAway] = ArmAndMarkerAround(screen, ox, oy);
            EXPECT_EQ(armAway, 0) << "step " << step << " away " << ox << "," << oy;
            EXPECT_EQ(markerAway, 0) << "step " << step;
        }
        // After 60 frames the fountain's column shows its warm discs from
        // the emitter up to its reach (speed 8 against gravity 0.2: 160
        // pixels), and nothing of it above.
        if (step == 60) {
            const CCamera* camera = Camera_Manager().GetCamera(Room_Current()->views[0].cameraId);
            const int cx = int(camera->GetViewX()), cy = int(camera->GetViewY());
            int warm = 0;
            for (int y = 560; y <= 690; y += 2) {
                std::vector<uint8_t> p = Graphics_GetTextureData(Graphics_GetScreenTarget(), 1000 - cx, y - cy, 1, 1);
                if (p.size() == 4 && p[0] > 180 && p[0] > p[2] + 80) ++warm;
            }
            EXPECT_GT(warm, 20);
            for (int y = 420; y <= 520; y += 4) {
                for (int x = 980; x <= 1020; x += 10) {
                    std::vector<uint8_t> p = Graphics_GetTextureData(Graphics_GetScreenTarget(), x - cx, y - cy, 1, 1);
                    ASSERT_EQ(p.size(), 4u);
                    EXPECT_NEAR(int(p[0]), int(p[2]), 2) << x << "," << y;  // the grey ground
                }
            }
            EXPECT_GT(ParticleSystem_CountParticles(fountainSystem), 100);
            EXPECT_EQ(ParticleSystem_CountParticles(ringSystem), 0);
        }
        ASSERT_TRUE(Graphics_EndFrame(true));
        ASSERT_EQ(Run_PendingRoom(), kRoomNothingPending);
    }
    std::printf("draw calls in the demo's first room: %lld per frame\n",
                static_cast<long long>(Graphics_BatchStats().lastFrameBatches));
    // The text lines of the last frame: the sprite font's among them.
    struct Traced {
        std::string text;
        float x, y;
        int32_t font;
    };
    static std::vector<Traced> s_lines;
    s_lines.clear();
    GR_Text_SetTraceHook([](const TextTraceLine& line) {
        if (!InFitBox(line.x, line.y)) s_lines.push_back({line.text, line.x, line.y, line.font});
    });
    ASSERT_TRUE(Graphics_StartFrame());
    Draw_Frame();
    GR_Text_SetTraceHook(nullptr);
    D3DTexture* screen = Graphics_GetScreenTarget();
    // Near the end of its swing the box is narrower than halfway.
    EXPECT_LT(Demo_FitBoxWidth(DirectorTicks()), Demo_FitBoxWidth(30));
    ExpectTextFittedInItsBox(screen, DirectorTicks());
    auto pixel = [&](int x, int y) { return Graphics_GetTextureData(screen, x, y, 1, 1); };
    ExpectLegibleText(s_lines.size(), [&](size_t i) {
        return std::make_tuple(s_lines[i].text, s_lines[i].x, s_lines[i].y, s_lines[i].font);
    }, screen);
    // The blends the movers pick (white, teal, pink) and the disc colour of
    // each frame of the sprite, as bytes red, green, blue.
    const uint8_t blends[3][3] = {{0xFF, 0xFF, 0xFF}, {0x40, 0xC0, 0xC0}, {0xE0, 0x40, 0xA0}};
    const uint8_t frames[4][3] = {{240, 144, 32}, {64, 192, 192}, {224, 64, 160}, {250, 220, 60}};
    // The first room is larger than the window: view 0 follows a mover, so
    // screen pixels are room pixels less the camera's position.
    const CRoom* room = Room_Current();
    ASSERT_NE(room, nullptr);
    const CCamera* camera = Camera_Manager().GetCamera(room->views[0].cameraId);
    ASSERT_NE(camera, nullptr);
    const int cx = int(camera->GetViewX()), cy = int(camera->GetViewY());
    int checked = 0, onGround = 0;
    for (int instanceId : {100002, 100003, 100004, 100005}) {
        CInstance* mover = CInstance_Find(instanceId);
        ASSERT_NE(mover, nullptr);
        const int rx = int(std::floor(mover->x)), ry = int(std::floor(mover->y));
        const int x = rx - cx, y = ry - cy;
        if (x < 20 || y < 20 || x > 1260 || y > 700) continue;
        const int pick = int(std::fmod(double(mover->xstart + mover->ystart), 3.0));
        if (x < 820 && y < 210) continue;  // under the director's panel
        if (x < 640 && y > 590) continue;  // under the status line and the GUI layer's shapes
        if (x > 1080 && y < 84) continue;  // under the badge
        const int shown = int(mover->imageIndex) % 4;
        std::vector<uint8_t> p = pixel(x, y);
        ASSERT_EQ(p.size(), 4u);
        // The blinking mover is red from step 103 (moment 20 of its third
        // round) to 123.
        const uint8_t red[3] = {0xFF, 0, 0};
        const uint8_t* blend = instanceId == 100003 ? red : blends[pick];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(p[size_t(c)]), int(frames[shown][c]) * int(blend[c]) / 255, 2)
                << instanceId << " frame " << shown;
        // Just outside its disc lies, in the middle of the room, the back
        // layer's panel (#0A0F14); elsewhere the ground tilemap, never the
        // room's colour (#1E2A3A), and grey: its layer's filter takes the
        // colour out.
        std::vector<uint8_t> outside = pixel(x - 18, y);
        const bool onPanel = rx - 18 >= 320 && rx - 18 < 960 && ry >= 180 && ry < 540;
        if (onPanel) {
            EXPECT_NEAR(int(outside[0]), 0x0A, 1) << instanceId;
            EXPECT_NEAR(int(outside[2]), 0x14, 1) << instanceId;
        } else {
            EXPECT_FALSE(outside[0] == 0x1E && outside[1] == 0x2A && outside[2] == 0x3A) << instanceId;
            EXPECT_NEAR(int(outside[0]), int(outside[1]), 2) << instanceId;
            EXPECT_NEAR(int(outside[1]), int(outside[2]), 2) << instanceId;
            ++onGround;
        }
        ++checked;
    }
    EXPECT_GE(checked, 2);
    EXPECT_GE(onGround, 1);
    // The badge loaded at run time (Image Loaded event), nine-sliced with
    // 8-pixel borders and stretched to 160 x 48 at (1100, 16): its middle
    // and, six pixels in from its left side, the star's own column 6 (a
    // plain stretch would show the star's transparent column 0 there).
    for (const int bx : {1180, 1106}) {
        std::vector<uint8_t> badge = pixel(bx, 40);
        ASSERT_EQ(badge.size(), 4u);
        EXPECT_NEAR(int(badge[0]), 255, 2) << bx;
        EXPECT_NEAR(int(badge[1]), 230, 2) << bx;
        EXPECT_NEAR(int(badge[2]), 80, 2) << bx;
    }
    // The data file's skeletons loaded without the start-up error; the
    // director described them and loaded the walker again from its files
    // (Image Loaded status 0), naming its animations in its text.
    EXPECT_EQ(Skeleton_GetErrorCount(), 0) << Skeleton_GetLastError();
    EXPECT_EQ(Demo_SkeletonCaption(), "arm skins: default, red, blue; walker bones: 13");
    EXPECT_EQ(Demo_WalkerCaption(), "walker: walk, idle, status 0");
    // The GUI layer along the bottom: the filled rectangle in its colour,
    // the outlined one hollow.
    std::vector<uint8_t> filled = pixel(96, 720 - 32);
    ASSERT_EQ(filled.size(), 4u);
    EXPECT_NEAR(int(filled[0]), 0xF0, 2);
    EXPECT_NEAR(int(filled[1]), 0xC0, 2);
    EXPECT_NEAR(int(filled[2]), 0x40, 2);
    std::vector<uint8_t> hollow = pixel(40, 720 - 32);
    EXPECT_FALSE(hollow[0] == 0xF0 && hollow[1] == 0xF0 && hollow[2] == 0xF0);
    // The filled circle's centre in its colour, the outlined one's not.
    std::vector<uint8_t> disc = pixel(148, 720 - 32);
    EXPECT_NEAR(int(disc[0]), 0x40, 2);
    EXPECT_NEAR(int(disc[2]), 0xF0, 2);
    std::vector<uint8_t> ring = pixel(196, 720 - 32);
    EXPECT_FALSE(ring[0] == 0x40 && ring[1] == 0xA0 && ring[2] == 0xF0);
    // The text library's row on the panel: the caption baked with Bake and
    // the distance-field line baked beside its direct form, both white.
    for (const auto& [left, right] : {std::pair{24, 240}, std::pair{580, 800}}) {
        const std::vector<uint8_t> row = Graphics_GetTextureData(screen, left, 150, right - left, 40);
        int white = 0;
        for (size_t i = 0; i < row.size(); i += 4) white += row[i] > 230 && row[i + 1] > 230 && row[i + 2] > 230;
        EXPECT_GT(white, 40) << left;
    }
    ExpectShadowMoves();
    Graphics_EndDeviceFrame();
    JobManager::Shutdown();
    Extension_Settings().bundleFolder = bundleFolder;
    RoomGame_ResetDrawing();  // as a later test in this process expects them
    // The demo's fonts hold pages of the texture table.
    GR_Text_Shutdown();
    Font_Shutdown();
    Graphics_Shutdown();
    GR_Texture_FreeAll();
    Platform_VideoQuit();
}

// The middle room: a persistent system came along onto its layer of the
// same name; the director's snowfall streams star-shaped particles from the
// room's top edge down, and half a second in its orange explosion shows
// over the back panel.
// The demo as a live wallpaper: its first room declares the settings the
// host shows (section "look": "background" and "speed"), the host gets them
// when it connects, and its "speed 6" makes the band's stars move six
// pixels a frame at once, as two frames read back show.
std::string WallpaperMessage(PeerConn& c)
{
    for (int i = 0; i < 5000 && c.pending.size() < 4; ++i) {
        NetworkManager_ProcessAt(1000);
        pollfd p{c.fd, POLLIN, 0};
        if (poll(&p, 1, 1) > 0) break;
    }
    std::string head, text;
    if (!c.ReadExact(4, &head)) return "";
    const auto* b = reinterpret_cast<const uint8_t*>(head.data());
    c.ReadExact(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24, &text);
    return text;
}

std::string Framed(const std::string& text)
{
    const uint32_t n = uint32_t(text.size());
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + text;
}

TEST_F(DemoGameTest, TheWallpaperHostSpeedsUpTheStars)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    CInstance* band = nullptr;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
        if (i->objectIndex == Object_FindByName("obj_wallpaper")) band = i;
    ASSERT_NE(band, nullptr);
    auto speed = [&] { return RValue_ToReal(band->FindMemberByName("wp_speed")); };
    EXPECT_EQ(speed(), 2);

    PeerServer host;
    NetworkManager_StartAt("127.0.0.1", host.Port());
    PeerConn c = host.Accept(5000);
    ASSERT_GE(c.fd, 0);
    EXPECT_EQ(WallpaperMessage(c), R"({"type": "ping"})");
    c.WriteAll(Framed(R"({"type":"connected"})"));
    const std::string definition = WallpaperMessage(c);
    EXPECT_NE(definition.find(R"("type":"config_definition")"), std::string::npos) << definition;
    EXPECT_NE(definition.find(R"("name":"look")"), std::string::npos) << definition;
    const std::string config = WallpaperMessage(c);
    EXPECT_NE(config.find(R"("speed":2)"), std::string::npos) << config;

    c.WriteAll(Framed(R"({"type":"config_update","value":{"look":{"speed":6}}})"));
    for (int i = 0; i < 5000 && speed() != 6; ++i) {
        NetworkManager_ProcessAt(1000);
        pollfd p{c.fd, POLLIN, 0};
        poll(&p, 1, 1);
    }
    ASSERT_EQ(speed(), 6);

    // The left ends of the stars on the band's row 5 (those of stars 0, 3
    // and 6), in the band's own x.
    D3DTexture* screen = Graphics_GetScreenTarget();
    auto starts = [&] {
        std::vector<uint8_t> row = Graphics_GetTextureData(screen, 820, 5, 256, 1);
        std::vector<int> out;
        for (int x = 0; x < 256 && size_t(x) * 4 + 3 < row.size(); ++x) {
            const bool white = row[size_t(x) * 4] > 240 && row[size_t(x) * 4 + 1] > 240 && row[size_t(x) * 4 + 2] > 240;
            const bool before = x > 0 && row[size_t(x - 1) * 4] > 240 && row[size_t(x - 1) * 4 + 1] > 240 &&
                                row[size_t(x - 1) * 4 + 2] > 240;
            if (white && !before) out.push_back(x);
        }
        return out;
    };
    std::vector<int> frames[2];
    for (auto& seen : frames) {
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        seen = starts();
        ASSERT_TRUE(Graphics_EndFrame(true));
    }
    // Stars cut by the band's right edge start again at its left.
    ASSERT_EQ(frames[0].size(), 3u);
    std::vector<int> moved;
    for (int x : frames[0]) moved.push_back((x + 6) % 256);
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(frames[1], moved);
    NetworkManager_Shutdown();
    close(c.fd);
}

// The walker strides across the first room and a dust mark appears under
// a foot at each "footstep" (frames 15 and 45 of its one-second walk).
TEST_F(DemoGameTest, TheWalkerStridesAndLeavesDust)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    auto find = [](const char* object) -> CInstance* {
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
            if (i->objectIndex == Object_FindByName(object)) return i;
        return nullptr;
    };
    auto all = [](const char* object) {
        std::vector<CInstance*> found;
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
            if (i->objectIndex == Object_FindByName(object)) found.push_back(i);
        return found;
    };
    CInstance* walker = find("obj_walker");
    ASSERT_NE(walker, nullptr);
    D3DTexture* screen = Graphics_GetScreenTarget();
    auto near = [](const uint8_t* p, uint32_t rgb, int d) {
        return std::abs(int(p[0]) - int(rgb >> 16)) <= d && std::abs(int(p[1]) - int((rgb >> 8) & 0xFF)) <= d &&
               std::abs(int(p[2]) - int(rgb & 0xFF)) <= d;
    };
    // The mean room x of the torso's blue pixels about the walker.
    auto torsoX = [&] {
        const CCamera* camera = Camera_Manager().GetCamera(Room_Current()->views[0].cameraId);
        const int cx = int(camera->GetViewX()), cy = int(camera->GetViewY());
        const int left = std::clamp(int(walker->x) - 80 - cx, 0, 1279), top = std::clamp(int(walker->y) - 160 - cy, 0, 719);
        const int w = std::min(160, 1280 - left), h = std::min(160, 720 - top);
        const std::vector<uint8_t> p = Graphics_GetTextureData(screen, left, top, w, h);
        double sum = 0;
        int count = 0;
        for (int i = 0; i < w * h && size_t(4 * i + 3) < p.size(); ++i)
            if (near(&p[size_t(4 * i)], 0x4080C0, 10)) {
                sum += cx + left + i % w;
                ++count;
            }
        return count > 40 ? sum / count : -1.0;
    };
    // A mark appears at each step whose frames cross a footstep (frames
    // 15 and 45 of the walk's 60), under the walker as it stands then.
    std::vector<float> footX;
    int crossings = 0;
    double firstX = -1;
    for (int step = 1; step <= 60; ++step) {
        if (step != 10 && step != 60) m_unseen.Begin();  // the steps whose pixels are read
        ASSERT_TRUE(Graphics_StartFrame());
        // The events fire as the skeleton poses, in the step or the draw.
        const size_t marks = all("obj_dust").size();
        const float before = walker->imageIndex;
        Run_Update();
        Draw_Frame();
        m_unseen.End();
        const float after = walker->imageIndex < before ? walker->imageIndex + 60 : walker->imageIndex;
        int crossed = 0;
        for (const float foot : {15.0f, 45.0f, 75.0f}) crossed += before < foot && foot <= after ? 1 : 0;
        crossings += crossed;
        EXPECT_EQ(all("obj_dust").size(), marks + size_t(crossed)) << step;
        if (crossed) footX.push_back(walker->x);
        if (step == 10) firstX = torsoX();
        if (step == 60) {
            const double lastX = torsoX();
            ASSERT_GT(firstX, 0);
            ASSERT_GT(lastX, 0);
            EXPECT_NEAR(lastX - firstX, 50 * 1.8, 6);
            EXPECT_NEAR(lastX, walker->x, 12);
            const std::vector<CInstance*> dust = all("obj_dust");
            ASSERT_GE(crossings, 2);
            ASSERT_EQ(dust.size(), size_t(crossings));
            ASSERT_EQ(footX.size(), dust.size());
            // The first mark, clear of the walker now, sandy on the grey
            // ground.
            const CCamera* camera = Camera_Manager().GetCamera(Room_Current()->views[0].cameraId);
            for (size_t k = 0; k < dust.size(); ++k) {
                EXPECT_EQ(dust[k]->y, walker->y);
                EXPECT_NEAR(dust[k]->x, footX[k], 20) << k;
            }
            const std::vector<uint8_t> p = Graphics_GetTextureData(
                screen, int(dust[0]->x - camera->GetViewX()), int(dust[0]->y - camera->GetViewY()), 1, 1);
            ASSERT_EQ(p.size(), 4u);
            EXPECT_GT(int(p[0]), int(p[2]) + 20);
        }
        ASSERT_TRUE(Graphics_EndFrame(true));
        ASSERT_FALSE(Run_HandleRoomChange());
    }

}

// In the middle room the arm waves in red holding the mover's frame, and
// after a second turns blue and mixes into "rest" (the room is the screen
// there).
TEST_F(DemoGameTest, TheArmSwapsSkinsAndMixesIntoRest)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    Run_PendingRoom() = 1;
    ASSERT_FALSE(Run_HandleRoomChange());
    ASSERT_EQ(Room_Current()->name, std::string("room_middle"));
    CInstance* arm = nullptr;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
        if (i->objectIndex == Object_FindByName("obj_arm")) arm = i;
    ASSERT_TRUE(arm && arm->skeleton);
    EXPECT_TRUE(arm->skeleton->drawCollision);
    EXPECT_EQ(arm->skeleton->CustomAttachmentCount(), 1u);
    // Red and blue pixels about the arm.
    auto colours = [&] {
        const std::vector<uint8_t> p = Graphics_GetTextureData(Graphics_GetScreenTarget(), 1080, 200, 180, 180);
        std::pair<int, int> counts{0, 0};
        for (size_t i = 0; i + 3 < p.size(); i += 4) {
            const auto near = [&](uint32_t rgb) {
                return std::abs(int(p[i]) - int(rgb >> 16)) <= 8 && std::abs(int(p[i + 1]) - int((rgb >> 8) & 0xFF)) <= 8 &&
                       std::abs(int(p[i + 2]) - int(rgb & 0xFF)) <= 8;
            };
            counts.first += near(0xD03030) ? 1 : 0;
            counts.second += near(0x3040D0) ? 1 : 0;
        }
        return counts;
    };
    for (int step = 1; step <= 64; ++step) {
        if (step != 50 && step != 64) m_unseen.Begin();  // the steps whose pixels are read
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        m_unseen.End();
        if (step == 50) {
            EXPECT_EQ(arm->skeleton->GetSkinName(), "red");
            EXPECT_EQ(arm->skeleton->GetAnimationName(0), "wave");
            EXPECT_EQ(arm->skeleton->GetAttachmentName("marker"), "held");
            const auto [red, blue] = colours();
            EXPECT_GT(red, 100);
            EXPECT_EQ(blue, 0);
        }
        if (step == 64) {
            EXPECT_EQ(arm->skeleton->GetSkinName(), "blue");
            EXPECT_EQ(arm->skeleton->GetAnimationName(0), "rest");
            const skel::TrackEntry* track = arm->skeleton->State().GetCurrent(0);
            ASSERT_NE(track, nullptr);
            EXPECT_NE(track->mixingFrom, nullptr);
            EXPECT_EQ(arm->skeleton->GetAttachmentName("marker"), "held");
            const auto [red, blue] = colours();
            EXPECT_EQ(red, 0);
            EXPECT_GT(blue, 100);
        }
        ASSERT_TRUE(Graphics_EndFrame(true));
        ASSERT_FALSE(Run_HandleRoomChange());
    }
}

TEST_F(DemoGameTest, TheMiddleRoomSnowsAndExplodes)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    // A persistent system on the first room's "Back" layer goes onto the
    // middle room's layer of that name.
    const CLayer* back = CLayerManager::GetLayerFromName(Room_Current(), "Back");
    ASSERT_NE(back, nullptr);
    const int32_t kept = ParticleSystem_CreateEmpty(back->id, true);
    ASSERT_GE(kept, 0);
    Run_PendingRoom() = 1;
    ASSERT_FALSE(Run_HandleRoomChange());
    ASSERT_EQ(Room_Current()->name, std::string("room_middle"));
    const CLayer* keptOn = CLayerManager::GetLayerFromID(Room_Current(), ParticleSystem_GetLayer(kept));
    ASSERT_NE(keptOn, nullptr);
    EXPECT_EQ(std::string(keptOn->name), "Back");
    EXPECT_FALSE(keptOn->dynamic);

    // The snowfall's system stands on the Front layer.
    int32_t snow = -1;
    const CLayer* front = CLayerManager::GetLayerFromName(Room_Current(), "Front");
    ASSERT_NE(front, nullptr);
    for (const CLayerElement* e = front->first; e; e = e->next)
        if (e->kind == LAYER_ELEMENT_PARTICLE) snow = static_cast<const CLayerParticleElement*>(e)->systemId;
    ASSERT_TRUE(ParticleSystem_Exists(snow));

    D3DTexture* screen = Graphics_GetScreenTarget();
    // Right of the director's panel, below the top edge: the pixels that
    // turned bright and icy since the room's first frame.
    std::vector<uint8_t> before;
    auto icy = [&] {
        std::vector<uint8_t> now = Graphics_GetTextureData(screen, 720, 20, 360, 180);
        if (before.empty()) before = now;
        int count = 0;
        for (size_t i = 0; i + 3 < now.size() && i + 3 < before.size(); i += 4) {
            const bool bright = now[i] > 150 && now[i + 1] > 180 && now[i + 2] > 200;
            const bool was = before[i] > 150 && before[i + 1] > 180 && before[i + 2] > 200;
            if (bright && !was) ++count;
        }
        return count;
    };
    // Orange over the panel about the explosion's centre (480, 440).
    auto orange = [&] {
        int count = 0;
        for (const auto& [dx, dy] : {std::pair{0, 0}, {-8, 0}, {8, 0}, {0, -8}, {0, 8}}) {
            std::vector<uint8_t> p = Graphics_GetTextureData(screen, 480 + dx, 440 + dy, 1, 1);
            if (p.size() == 4 && p[0] > 80 && p[0] > p[2] + 40 && p[1] > p[2]) ++count;
        }
        return count;
    };
    for (int step = 1; step <= 40; ++step) {
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        if (step == 1) {
            EXPECT_EQ(icy(), 0);
        }
        if (step == 29) {
            EXPECT_EQ(orange(), 0);
        }
        if (step == 40) {
            EXPECT_GT(icy(), 5);
            EXPECT_EQ(orange(), 5);
            // Born on the top edge and falling: none above it.
            const CParticleEmitter* e = ParticleEmitter_Get(snow, 0);
            ASSERT_NE(e, nullptr);
            EXPECT_GT(e->particle_count, 60);
            for (int32_t i = 0; i < e->particle_count; ++i) EXPECT_GE(e->particles[size_t(i)].y, 0.0f);
        }
        ASSERT_TRUE(Graphics_EndFrame(true));
        ASSERT_FALSE(Run_HandleRoomChange());
    }
}

// The middle room's paths: the follower runs round pth_loop from the data
// file, staying where the path's evaluation puts it; the walker goes round
// the grid's blocked block along the route mp_grid_path found, never
// entering a blocked cell; the loop is drawn in yellow through the points
// the path's drawing evaluates, the grid's cells red and green.
TEST_F(DemoGameTest, TheMiddleRoomFollowsAPathAndAGridRoute)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    Run_PendingRoom() = 1;
    ASSERT_FALSE(Run_HandleRoomChange());
    ASSERT_EQ(Room_Current()->name, std::string("room_middle"));

    const CPath* loop = Path_Data(Path_Find("pth_loop"));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->GetKind(), PATH_KIND_SMOOTH);
    EXPECT_TRUE(loop->GetClosed());
    EXPECT_EQ(loop->GetPrecision(), 4);
    CInstance* follower = nullptr;
    CInstance* walker = nullptr;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next) {
        if (i->objectIndex == Object_FindByName("obj_follower")) follower = i;
        if (i->objectIndex == Object_FindByName("obj_gridwalker")) walker = i;
    }
    ASSERT_TRUE(follower && walker);
    ASSERT_TRUE(follower->pathBlock && walker->pathBlock);
    const CPath* route = Path_Data(walker->pathBlock->pathIndex);
    ASSERT_NE(route, nullptr);

    // The grid: left 896, top 560, cells of 32; columns 4 and 5 of rows 0
    // to 2 blocked.
    auto blocked = [](float x, float y) {
        const int c = int(std::floor((x - 896) / 32)), r = int(std::floor((y - 560) / 32));
        return (c == 4 || c == 5) && r >= 0 && r <= 2;
    };
    ASSERT_GE(route->GetNumPoints(), 3);
    EXPECT_EQ(route->GetPoint(0).x, 912);
    EXPECT_EQ(route->GetPoint(route->GetNumPoints() - 1).x, 1200);
    for (int32_t k = 0; k < route->GetComputedCount(); ++k)
        EXPECT_FALSE(blocked(route->GetComputed()[k].x, route->GetComputed()[k].y)) << k;

    for (int step = 1; step <= 90; ++step) {
        if (step < 90) m_unseen.Begin();  // the last frame's pixels are read below
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        m_unseen.End();
        if (step < 90) {
            ASSERT_TRUE(Graphics_EndFrame(true));
        }
        ASSERT_FALSE(Run_HandleRoomChange());
        EXPECT_FALSE(blocked(walker->x, walker->y)) << step;
    }
    float x, y, speed;
    loop->GetPosition(follower->pathBlock->pathPosition, &x, &y, &speed);
    EXPECT_NEAR(follower->x, x, 1e-3);
    EXPECT_NEAR(follower->y, y, 1e-3);
    EXPECT_GT(follower->pathBlock->pathPosition, 0.1f);  // it went some way round
    EXPECT_GT(walker->x, 912);

    D3DTexture* screen = Graphics_GetScreenTarget();
    auto pixel = [&](int px, int py) { return Graphics_GetTextureData(screen, px, py, 1, 1); };
    // Yellow within a pixel of each drawn vertex, away from the follower.
    std::vector<PathDrawVertex> vertices(size_t(loop->DrawVertexCount()));
    ASSERT_GT(vertices.size(), 100u);
    loop->DrawVertices(0, 0, true, 0, 0, vertices.data());
    int looked = 0, yellow = 0;
    for (const PathDrawVertex& v : vertices) {
        if (std::hypot(v.x - follower->x, v.y - follower->y) < 40) continue;
        ++looked;
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx) {
                const std::vector<uint8_t> p = pixel(int(v.x) + dx, int(v.y) + dy);
                found = p.size() == 4 && p[0] > 200 && p[1] > 200 && p[2] < 100;
            }
        yellow += found ? 1 : 0;
    }
    EXPECT_GT(yellow * 10, looked * 8) << yellow << " of " << looked;

    // A blocked cell reads red, a free one away from the route green.
    const std::vector<uint8_t> red = pixel(1024 + 4, 560 + 4), green = pixel(896 + 4, 560 + 96 + 26);
    ASSERT_EQ(red.size(), 4u);
    ASSERT_EQ(green.size(), 4u);
    EXPECT_TRUE(red[0] > 200 && red[1] < 60 && red[2] < 60) << int(red[0]) << " " << int(red[1]) << " " << int(red[2]);
    EXPECT_TRUE(green[1] > 100 && green[0] < 60 && green[2] < 60)
        << int(green[0]) << " " << int(green[1]) << " " << int(green[2]);
    ASSERT_TRUE(Graphics_EndFrame(true));
}

// Every table of the demo's game file answers the lookup by name, each
// name with its own kind and index, and the index's name back.
TEST_F(DemoGameTest, EveryKindOfAssetIsFoundByName)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    struct Case {
        const char* name;
        int32_t kind;
    };
    const Case cases[] = {{"obj_mover", kAssetObject},    {"spr_mover", kAssetSprite},       {"room_end", kAssetRoom},
                          {"ts_ground", kAssetTileset},   {"fnt_title", kAssetFont},         {"pth_loop", kAssetPath},
                          {"tl_blink", kAssetTimeline},   {"__shdLettering", kAssetShader},  {"seq_banner", kAssetSequence},
                          {"ac_pulse", kAssetAnimCurve},  {"snd_tone", kAssetSound}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t kind = kAssetNone;
        const int32_t index = Asset_FindByName(c.name, &kind);
        ASSERT_GE(index, 0);
        EXPECT_EQ(kind, c.kind);
        const char* back = Asset_GetName(index, kind);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back, c.name);
    }
    int32_t kind = kAssetNone;
    EXPECT_EQ(Asset_FindByName("no_such_asset", &kind), -1);
    EXPECT_EQ(Asset_GetName(100000, kAssetRoom), nullptr);
    EXPECT_EQ(Asset_GetName(100000, kAssetObject), nullptr);
    EXPECT_EQ(Object_FindByName("obj_mover"), Asset_FindByName("obj_mover", &kind));
}

// room_end's bytecode mover sets up what a compiled obj_mover made at its
// place sets up, and each alone draws the same pixels there.
TEST_F(DemoGameTest, TheBytecodeMoverMatchesACompiledMoverAtItsPlace)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    VM_Init();  // the interpreter, as the runner's start-up installs it
    Run_PendingRoom() = 2;
    ASSERT_FALSE(Run_HandleRoomChange());
    ASSERT_EQ(Room_Current()->name, std::string("room_end"));
    CInstance* vm = nullptr;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next) {
        if (i->objectIndex == Object_FindByName("obj_vm_mover")) vm = i;
    }
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(vm->x, 900);
    ASSERT_EQ(vm->y, 300);

    // The room has no view: it fills the window as it is.
    const int px = 900, py = 300;
    auto drawn = [&] {
        Graphics_StartFrame();
        Draw_Frame();
        std::vector<uint8_t> patch = Graphics_GetTextureData(Graphics_GetScreenTarget(), px - 2, py - 2, 5, 5);
        Graphics_EndFrame(true);
        return patch;
    };
    const std::vector<uint8_t> byBytecode = drawn();
    ASSERT_EQ(byBytecode.size(), 100u);
    // Not the room's colour (#1E3A2A) where the mover stands.
    EXPECT_FALSE(byBytecode[48] == 0x1E && byBytecode[49] == 0x3A && byBytecode[50] == 0x2A);

    CInstance* compiled = Instance_CreateAtDepth(Object_FindByName("obj_mover"), 900, 300, vm->depth, nullptr);
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(vm->hspeed, compiled->hspeed);
    EXPECT_EQ(vm->vspeed, compiled->vspeed);
    EXPECT_EQ(vm->imageBlend, compiled->imageBlend);
    for (const char* name : {"colour", "blend"}) {
        const RValue* a = vm->FindMemberByName(name);
        const RValue* b = compiled->FindMemberByName(name);
        ASSERT_TRUE(a && b) << name;
        EXPECT_EQ(RValue_ToReal(a), RValue_ToReal(b)) << name;
    }
    Instance_Destroy(vm);
    EXPECT_EQ(drawn(), byBytecode);
    Code_SetBytecodeRunner(nullptr);
}

// room_end's bytecode mover draws through bytecode: its Draw event calls
// the bytecode script scr_vm_trail, whose draw_circle rings the mover; a
// tap throws inside a try that the same event catches and shows.
TEST_F(DemoGameTest, TheBytecodeMoverDrawsItsRingAndCatchesATap)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    VM_Init();
    Run_PendingRoom() = 2;
    ASSERT_FALSE(Run_HandleRoomChange());
    CInstance* vm = nullptr;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
        if (i->objectIndex == Object_FindByName("obj_vm_mover")) vm = i;
    ASSERT_NE(vm, nullptr);
    const auto caught = [] {
        size_t n = 0;
        for (size_t at = Log().find("tap on the bytecode mover was caught"); at != std::string::npos;
             at = Log().find("tap on the bytecode mover was caught", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(caught(), 0u);
    const double hspeed = vm->hspeed;
    Perform_Event_Pass(EVENT_GESTURE, 64, INT64_MAX);
    EXPECT_EQ(caught(), 1u) << Log();
    EXPECT_EQ(vm->hspeed, -hspeed);  // the turn before the try still happened

    // The ring, 56 px out, beyond the 32 px sprite: 3x3 patches on it
    // change when the mover goes.
    const int px = int(vm->x), py = int(vm->y);
    auto ringPatches = [&] {
        Graphics_StartFrame();
        Draw_Frame();
        std::vector<std::vector<uint8_t>> patches;
        for (auto [dx, dy] : {std::pair{56, 0}, {-56, 0}, {0, 56}, {0, -56}})
            patches.push_back(Graphics_GetTextureData(Graphics_GetScreenTarget(), px + dx - 1, py + dy - 1, 3, 3));
        Graphics_EndFrame(true);
        return patches;
    };
    const auto withRing = ringPatches();
    Instance_Destroy(vm);
    const auto without = ringPatches();
    for (size_t k = 0; k < withRing.size(); ++k) EXPECT_NE(withRing[k], without[k]) << k;
    EXPECT_EQ(VM_Running(), nullptr);
    Code_SetBytecodeRunner(nullptr);
}

// room_end's bytecode mover and a compiled obj_mover started beside the
// room's right edge move alike for 300 steps: both wrap around the edge,
// a tap halfway turns both back, and at the end they stand at the same
// place at the same speeds, each drawing the same colours there alone.
// The room's director goes first: it would change rooms after 120 steps,
// and with a room change pending a step ends before the movement (and the
// particles of the tap's explosion) and the bytecode mover's Draw event
// does not run.
TEST_F(DemoGameTest, TheBytecodeMoverMovesLikeACompiledOne)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    VM_Init();
    Run_PendingRoom() = 2;
    ASSERT_FALSE(Run_HandleRoomChange());
    CInstance* vm = nullptr;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next) {
        if (i->objectIndex == Object_FindByName("obj_vm_mover")) vm = i;
    }
    ASSERT_NE(vm, nullptr);
    CInstance* director = nullptr;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
        if (i->objectIndex == Object_FindByName("obj_director")) director = i;
    ASSERT_NE(director, nullptr);
    Instance_Destroy(director);
    CInstance* compiled = Instance_CreateAtDepth(Object_FindByName("obj_mover"), 900, 300, vm->depth, nullptr);
    ASSERT_NE(compiled, nullptr);
    TextureLoadManager_Create();  // as the start-up makes it: the game step's draw uses it
    const float width = float(Room_Current()->width);
    vm->SetPosition(width - 40, 300);
    compiled->SetPosition(width - 40, 300);
    bool wrapped = false;
    for (int step = 0; step < 300; ++step) {
        if (step == 150) {
            // The global tap, as the gesture recogniser sends it.
            Perform_Event_Pass(EVENT_GESTURE, 64, INT64_MAX);
            EXPECT_EQ(vm->hspeed, compiled->hspeed);
            EXPECT_LT(vm->hspeed, 0);
        }
        m_unseen.Begin();  // the positions are checked, not the pixels
        ASSERT_TRUE(Graphics_StartFrame());
        DoAStep();
        m_unseen.End();
        ASSERT_TRUE(Graphics_EndFrame(true));
        ASSERT_EQ(Run_PendingRoom(), kRoomNothingPending) << step;
        wrapped = wrapped || vm->x < width / 2;
        ASSERT_EQ(vm->x, compiled->x) << step;
        ASSERT_EQ(vm->y, compiled->y) << step;
    }
    EXPECT_TRUE(wrapped);
    // Turned back halfway: where they started (the wrap undone).
    EXPECT_EQ(vm->x, width - 40);
    EXPECT_EQ(vm->y, 300);
    EXPECT_EQ(vm->hspeed, compiled->hspeed);
    EXPECT_EQ(vm->vspeed, compiled->vspeed);

    // Each alone where both stand (the other moved out of the window).
    const int px = int(vm->x), py = int(vm->y);
    auto drawn = [&] {
        Graphics_StartFrame();
        Draw_Frame();
        std::vector<uint8_t> patch = Graphics_GetTextureData(Graphics_GetScreenTarget(), px - 2, py - 2, 5, 5);
        Graphics_EndFrame(true);
        return patch;
    };
    const float x = vm->x, y = vm->y;
    compiled->SetPosition(-500, -500);
    const std::vector<uint8_t> byBytecode = drawn();
    compiled->SetPosition(x, y);
    vm->SetPosition(-500, -500);
    const std::vector<uint8_t> byCompiled = drawn();
    ASSERT_EQ(byBytecode.size(), 100u);
    EXPECT_FALSE(byBytecode[48] == 0x1E && byBytecode[49] == 0x3A && byBytecode[50] == 0x2A);
    EXPECT_EQ(byBytecode, byCompiled);
    Code_SetBytecodeRunner(nullptr);
}

// room_physics, the last room: after a second its boxes and balls rest on
// the floor under where they were dropped, the box dropped over the ramp
// lies on the ramp, each drawn in its own colour where its body is, and
// the places they fell from show the room's colour again.
TEST_F(DemoGameTest, ThePhysicsRoomsBodiesFallAndSettle)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    Run_PendingRoom() = 3;
    ASSERT_FALSE(Run_HandleRoomChange());
    ASSERT_EQ(Room_Current()->name, std::string("room_physics"));
    ASSERT_NE(Room_Current()->physicsWorld, nullptr);
    for (int step = 1; step <= 60; ++step) {
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        if (step < 60) {
            ASSERT_TRUE(Graphics_EndFrame(true));
        }
        ASSERT_FALSE(Run_HandleRoomChange());
    }
    D3DTexture* screen = Graphics_GetScreenTarget();
    auto near = [&](int x, int y, uint32_t rgb) {
        std::vector<uint8_t> p = Graphics_GetTextureData(screen, x, y, 1, 1);
        if (p.size() != 4) return false;
        return std::abs(int(p[0]) - int(rgb >> 16 & 0xFF)) <= 2 && std::abs(int(p[1]) - int(rgb >> 8 & 0xFF)) <= 2 &&
               std::abs(int(p[2]) - int(rgb & 0xFF)) <= 2;
    };
    constexpr uint32_t kBackground = 0x202830, kCrate = 0xD84A3A, kOrb = 0x3A7AD8;
    // The pendulum's four revolute joints and the cart's two wheel joints.
    EXPECT_EQ(Room_Current()->physicsWorld->World()->GetJointCount(), 6) << Log();
    // The floor's top is at 664; boxes and balls are 32 pixels across.
    const struct {
        int x, fromY;
        uint32_t colour;
    } onFloor[] = {{1000, 560, kCrate}, {1150, 520, kCrate}, {720, 590, kOrb}, {1230, 560, kOrb}};
    for (const auto& b : onFloor) {
        SCOPED_TRACE(b.x);
        CInstance* found = nullptr;
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
            if (i->xstart == float(b.x) && i->ystart == float(b.fromY)) found = i;
        ASSERT_NE(found, nullptr);
        EXPECT_NEAR(found->x, b.x, 2);
        EXPECT_NEAR(found->y, 648, 2);
        EXPECT_TRUE(near(b.x, 648, b.colour));
        EXPECT_TRUE(near(b.x, b.fromY, kBackground));
    }
    // The ramp: 256 by 32 about (820, 470), turned 15 degrees; the box
    // rests on its upper face, its centre 32 pixels from the ramp's middle
    // line.
    CInstance* onRamp = nullptr;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
        if (i->xstart == 820.0f && i->ystart == 380.0f) onRamp = i;
    ASSERT_NE(onRamp, nullptr);
    const double a = 15 * M_PI / 180;
    const double along = (onRamp->x - 820) * std::cos(a) - (onRamp->y - 470) * std::sin(a);
    const double across = (onRamp->x - 820) * std::sin(a) + (onRamp->y - 470) * std::cos(a);
    EXPECT_LT(std::fabs(along), 128);
    EXPECT_NEAR(across, -32, 2);
    // Flat on the ramp, on whichever side it came to lie.
    EXPECT_NEAR(std::remainder(onRamp->imageAngle - 15, 90.0), 0, 2);
    EXPECT_TRUE(near(int(std::lround(onRamp->x)), int(std::lround(onRamp->y)), kCrate));
    EXPECT_TRUE(near(820, 380, kBackground));
    ASSERT_TRUE(Graphics_EndFrame(true));
}

// The physics room's joints and events: the pendulum hung by revolute
// joints swings away from where it would rest, the space key pushes the
// cart on its wheel joints to the right, and a ball shows white for the
// frame in which it first lands.
TEST_F(DemoGameTest, ThePendulumSwingsTheCartRollsAndABallFlashes)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    Run_PendingRoom() = 3;
    ASSERT_FALSE(Run_HandleRoomChange());
    ASSERT_EQ(Room_Current()->name, std::string("room_physics"));
    auto find = [](float x, float y) {
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
            if (i->xstart == x && i->ystart == y) return i;
        return static_cast<CInstance*>(nullptr);
    };
    CInstance* cart = find(400, 612);
    CInstance* lastLink = find(440, 120);
    CInstance* ball = find(720, 590);
    ASSERT_TRUE(cart && lastLink && ball);
    D3DTexture* screen = Graphics_GetScreenTarget();
    auto colourAt = [&](double x, double y) {
        std::vector<uint8_t> p = Graphics_GetTextureData(screen, int(std::lround(x)), int(std::lround(y)), 1, 1);
        return p.size() == 4 ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : 0u;
    };
    constexpr uint32_t kWhite = 0xFFFFFF, kOrb = 0x3A7AD8, kCart = 0x3AB85A, kLink = 0xC8C8D0;
    int whiteFrames = 0;
    float cartBefore = 0;
    // The director leaves the room after 120 steps.
    for (int step = 1; step <= 110; ++step) {
        if (step == 50) IO_OnKeyDown(32, false);
        if (step == 51) IO_OnKeyUp(32);
        IO_Update();
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        if (colourAt(ball->x, ball->y) == kWhite) ++whiteFrames;
        if (step == 49) cartBefore = cart->x;
        if (step < 110) {
            ASSERT_TRUE(Graphics_EndFrame(true));
        }
        ASSERT_FALSE(Run_HandleRoomChange());
    }
    EXPECT_EQ(Room_Current()->physicsWorld->World()->GetJointCount(), 6) << Log();
    EXPECT_EQ(whiteFrames, 1);
    EXPECT_EQ(colourAt(ball->x, ball->y), kOrb);
    // The cart stood until the push and rolled right after it.
    EXPECT_NEAR(cartBefore, 400, 4);
    EXPECT_GT(cart->x, cartBefore + 20);
    // Left of its middle: the GUI layer's shapes may lie over the middle.
    EXPECT_EQ(colourAt(cart->x - 40, cart->y), kCart);
    // At rest the chain would hang straight down from the pin at (300,
    // 120), its last link's middle at (300, 260).
    EXPECT_GT(std::hypot(lastLink->x - 300, lastLink->y - 260), 10);
    EXPECT_EQ(colourAt(lastLink->x, lastLink->y), kLink);
    ASSERT_TRUE(Graphics_EndFrame(true));
}

// The tank in room_physics: a block of blue water poured on the first step
// and red drops settle between its walls (x 60 to 260, floor at 664) and
// are drawn there; F2 lays the debug drawing over the scene (the shapes'
// colours over the slabs) and F2 again takes it away.
TEST_F(DemoGameTest, TheTankPoursAndF2ShowsTheDebugDrawing)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    Run_PendingRoom() = 3;
    ASSERT_FALSE(Run_HandleRoomChange());
    ASSERT_EQ(Room_Current()->name, std::string("room_physics"));
    D3DTexture* screen = Graphics_GetScreenTarget();
    auto colourAt = [&](double x, double y) {
        std::vector<uint8_t> p = Graphics_GetTextureData(screen, int(std::lround(x)), int(std::lround(y)), 1, 1);
        return p.size() == 4 ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : 0u;
    };
    // A pixel of a drawn drop at the particle's place.
    CPhysicsParticleSystem& particles = Room_Current()->physicsWorld->Particles();
    auto drawnIn = [&](uint32_t colour) {
        int drawn = 0;
        for (int32_t i = 0; i < particles.Count(); ++i) {
            const b2Vec2 p = particles.Positions()[i];
            if (colourAt(p.x * 32, p.y * 32) == colour) ++drawn;
        }
        return drawn;
    };
    uint32_t slab = 0, slabDebug = 0, slabAfter = 0;
    for (int step = 1; step <= 100; ++step) {
        if (step == 90 || step == 94) IO_OnKeyDown(113, false);
        if (step == 91 || step == 95) IO_OnKeyUp(113);
        IO_Update();
        // The steps whose pixels are read.
        if (step != 89 && step != 92 && step != 96 && step != 100) m_unseen.Begin();
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        m_unseen.End();
        if (step == 89) {
            slab = colourAt(52, 520);
            // Water and drops rest inside the tank, drawn in their colours.
            ASSERT_GT(particles.Count(), 200);
            for (int32_t i = 0; i < particles.Count(); ++i) {
                const b2Vec2 p = 32.0f * particles.Positions()[i];
                EXPECT_GT(p.x, 60);
                EXPECT_LT(p.x, 260);
                EXPECT_LT(p.y, 664);
            }
            EXPECT_GT(drawnIn(0x3080E0), 100);
            EXPECT_GT(drawnIn(0xE02020), 5);
        }
        if (step == 92) slabDebug = colourAt(52, 520);
        if (step == 96) slabAfter = colourAt(52, 520);
        if (step < 100) {
            ASSERT_TRUE(Graphics_EndFrame(true));
        }
        ASSERT_FALSE(Run_HandleRoomChange());
    }
    EXPECT_NE(slabDebug, slab);
    EXPECT_EQ(slabAfter, slab);
    ASSERT_TRUE(Graphics_EndFrame(true));
}

// The first room's banner is a sequence from the data file on the front
// asset layer: a graphic track of the mover sprite (8 frames a second in a
// 60-frame-a-second sequence) keyed [0, 20) and [20, 60), with a "position"
// track driven by the Bezier curve asset ac_swing over the whole 60 frames
// and a "blend_multiply" colour track keyed white at 0 and 0x404040 at 59,
// whose keyframes the director reversed at the start: kept in that order,
// the track shows the last colour, 0x404040, from the head's start to 59.
// At head 10 its first keyframe shows the sprite's frame 1 (teal); at
// head 40 the second keyframe, 20 frames in, shows frame 2 (magenta). The
// track places the sprite by its origin (its middle) at the element's
// position moved by the curve.
TEST_F(DemoGameTest, TheBannerSequenceShowsTheFrameOfItsKeyframe)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    const CSequence* banner = Sequence_Get(Sequence_Find("seq_banner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->fromDataFile);
    EXPECT_EQ(banner->loopmode, kSeqPlayLoop);
    const CAnimCurve* swing = CAnimCurveManager::Curve(CAnimCurveManager::Find("ac_swing"));
    ASSERT_TRUE(swing && swing->channels.size() == 2u);
    const CLayer* front = CLayerManager::GetLayerFromName(Room_Current(), "FrontAssets");
    ASSERT_TRUE(front && front->first && front->first->kind == LAYER_ELEMENT_SEQUENCE);
    const auto* element = static_cast<const CLayerSequenceElement*>(front->first);
    int checked = 0;
    for (int step = 1; step <= 45 && checked < 2; ++step) {
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        const CSequenceInstance* instance = SequenceInstance_Find(element->instanceId);
        ASSERT_NE(instance, nullptr);
        const float head = instance->headPosition;
        if (head == 10.0f || head == 40.0f) {
            const float dx = swing->channels[0]->Evaluate(head / 60), dy = swing->channels[1]->Evaluate(head / 60);
            EXPECT_GT(std::hypot(dx, dy), 20) << "head " << head;  // away from the unmoved place
            const CCamera* camera = Camera_Manager().GetCamera(Room_Current()->views[0].cameraId);
            const int x = int(std::lround(300 + dx)) - int(camera->GetViewX());
            const int y = int(std::lround(600 + dy)) - int(camera->GetViewY());
            std::vector<uint8_t> p = Graphics_GetTextureData(Graphics_GetScreenTarget(), x, y, 1, 1);
            ASSERT_EQ(p.size(), 4u);
            const std::vector<int> frameColour =
                head == 10.0f ? std::vector<int>{64, 192, 192} : std::vector<int>{224, 64, 160};
            const float fade = float(0x40) / 255;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(int(p[size_t(c)]), int(std::lround(frameColour[size_t(c)] * fade)), 3) << "head " << head;
            ++checked;
        }
        ASSERT_TRUE(Graphics_EndFrame(true));
        ASSERT_FALSE(Run_HandleRoomChange());
    }
    EXPECT_EQ(checked, 2);
}

// The banner broadcasts "banner_half" at its frame 30: the director counts
// it exactly once a loop, in the step whose advance crossed frame 30, and
// shows the count in its status line (written once a second; the room
// moves on at step 120).
TEST_F(DemoGameTest, TheBannerTellsTheDirectorItsMiddleOnceALoop)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    const CLayer* front = CLayerManager::GetLayerFromName(Room_Current(), "FrontAssets");
    ASSERT_TRUE(front && front->first && front->first->kind == LAYER_ELEMENT_SEQUENCE);
    const auto* element = static_cast<const CLayerSequenceElement*>(front->first);
    CInstance* director = nullptr;
    for (int id = 100001; id < 100020 && !director; ++id)
        if (CInstance* i = CInstance_Find(id); i && i->FindMemberByName("banner_halves")) director = i;
    ASSERT_NE(director, nullptr);
    int expected = 0, atSecond = -1;
    for (int step = 1; step < 120; ++step) {
        Run_Update();
        const CSequenceInstance* instance = SequenceInstance_Find(element->instanceId);
        ASSERT_NE(instance, nullptr);
        if (instance->previousHeadPosition <= 30 && instance->headPosition > 30) ++expected;
        EXPECT_EQ(RValue_ToReal(director->FindMemberByName("banner_halves")), expected) << "step " << step;
        if (step == 60) atSecond = expected;  // when the status line is written
        ASSERT_FALSE(Run_HandleRoomChange());
    }
    EXPECT_GE(expected, 2);
    const RValue* line = director->FindMemberByName("status_line");
    ASSERT_NE(line, nullptr);
    TextBuffer text;
    RValue_ToString(line, &text);
    // The banner's moment at the same frame counted the same middles.
    EXPECT_NE(std::string(text.Text()).find("| banner " + std::to_string(atSecond) + " | moment " +
                                            std::to_string(atSecond)),
              std::string::npos)
        << text.Text();
    TextBuffer_Free(&text);
}

// The movers' sprite carries a sequence of its own, written into its sprite
// record: its origin, and a message keyframe halfway through the third
// image. In the last room (movers, no banner) every instance of the sprite
// whose animation crossed image 2.5 in a step sends "mover_glint" in that
// step, and the director's count follows them exactly.
TEST_F(DemoGameTest, TheMoversSpriteSendsItsSequencesMessageOnceALoop)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    const int32_t mover = Sprite_Find("spr_mover");
    const CSprite* sprite = Sprite_Data(mover);
    ASSERT_TRUE(sprite && sprite->hasSequence);
    EXPECT_EQ(sprite->xorigin, 16);
    EXPECT_EQ(sprite->yorigin, 16);
    const CSequence* own = Sequence_ForSprite(mover);
    ASSERT_TRUE(own && own->messageEventKeyframes && own->tracks);
    EXPECT_EQ(own->messageEventKeyframes->GetNumKeys(), 1);
    EXPECT_EQ(own->tracks->type, kSeqTrackSpriteFrames);
    // sprite_get_info lists the message (at frame 5 of the sequence's
    // eight) and the four frames' keys, two sequence frames each.
    {
        int id = -1;
        ASSERT_TRUE(Function_Find("sprite_get_info", &id));
        ScriptVar index{double(mover)};
        RValue* argv[] = {&index.Value()};
        ScriptVar info;
        Builtin_Call(nullptr, nullptr, info.Value(), 1, id, argv);
        const RValue* messages = RValue_AsObject(&info.Value())->FindMemberByName("messages");
        ASSERT_TRUE(messages && messages->Kind() == VALUE_ARRAY);
        ASSERT_EQ(messages->arr->Length(), 1);
        VXObjectBase* message = RValue_AsObject(messages->arr->ElementAt(0));
        EXPECT_EQ(RValue_ToReal(message->FindMemberByName("frame")), 5);
        EXPECT_STREQ(RValue_StringText(message->FindMemberByName("message")), "mover_glint");
        const RValue* frames = RValue_AsObject(&info.Value())->FindMemberByName("frame_info");
        ASSERT_TRUE(frames && frames->Kind() == VALUE_ARRAY);
        ASSERT_EQ(frames->arr->Length(), 4);
        for (int32_t k = 0; k < 4; ++k) {
            VXObjectBase* key = RValue_AsObject(frames->arr->ElementAt(k));
            EXPECT_EQ(RValue_ToReal(key->FindMemberByName("frame")), 2 * k);
            EXPECT_EQ(RValue_ToReal(key->FindMemberByName("duration")), 2);
            EXPECT_EQ(RValue_ToReal(key->FindMemberByName("image_index")), k);
        }
    }

    Run_PendingRoom() = 2;
    ASSERT_FALSE(Run_HandleRoomChange());
    ASSERT_EQ(Room_Current()->name, std::string("room_end"));
    CInstance* director = nullptr;
    for (CInstance* i = Room_Current()->activeHead; i && !director; i = i->next)
        if (i->FindMemberByName("mover_glints")) director = i;
    ASSERT_NE(director, nullptr);
    int expected = 0, atSecond = -1, animated = 0;
    for (int step = 1; step < 100; ++step) {
        std::vector<std::pair<int32_t, float>> before;
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
            if (i->spriteIndex == mover) before.emplace_back(i->id, i->imageIndex);
        Run_Update();
        for (const auto& [id, from] : before) {
            const CInstance* i = CInstance_Find(id);
            ASSERT_NE(i, nullptr);
            const float to = i->imageIndex;
            // Forward, at most one loop a step; a wrap crosses unless it
            // started and ended on the same side.
            const bool crossed = to >= from ? (from < 2.5f && to > 2.5f) : (from < 2.5f || to > 2.5f);
            expected += crossed;
            animated += to != from;
        }
        ASSERT_EQ(RValue_ToReal(director->FindMemberByName("mover_glints")), expected) << "step " << step;
        if (step == 60) atSecond = expected;
        ASSERT_FALSE(Run_HandleRoomChange());
    }
    EXPECT_GT(animated, 0);
    EXPECT_GE(expected, 3);  // each of the three movers at least once
    const RValue* line = director->FindMemberByName("status_line");
    ASSERT_NE(line, nullptr);
    TextBuffer text;
    RValue_ToString(line, &text);
    EXPECT_NE(std::string(text.Text()).find("| glint " + std::to_string(atSecond) + " |"), std::string::npos)
        << text.Text();
    TextBuffer_Free(&text);
}

// The director steers the banner through its instance struct: with S held
// from frame 30 the banner plays at double speed (the director sets its
// speedScale in its step, so the next advance takes it), its sprite is
// drawn where the position track puts it at the doubled head, and the
// status line shows the head; the colour track, reversed at the start,
// shows its last colour (0x404040) from the first frame.
TEST_F(DemoGameTest, TheDirectorSteersTheBannerFromScript)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    const CLayer* front = CLayerManager::GetLayerFromName(Room_Current(), "FrontAssets");
    ASSERT_TRUE(front && front->first && front->first->kind == LAYER_ELEMENT_SEQUENCE);
    const auto* element = static_cast<const CLayerSequenceElement*>(front->first);
    const CSequenceInstance* instance = SequenceInstance_Find(element->instanceId);
    ASSERT_NE(instance, nullptr);
    CInstance* director = nullptr;
    for (int id = 100001; id < 100020 && !director; ++id)
        if (CInstance* i = CInstance_Find(id); i && i->FindMemberByName("banner")) director = i;
    ASSERT_NE(director, nullptr);
    const RValue* held = director->FindMemberByName("banner");
    ASSERT_TRUE(held && held->Kind() == VALUE_OBJECT);
    EXPECT_EQ(held->obj, instance);
    const CAnimCurve* swing = CAnimCurveManager::Curve(CAnimCurveManager::Find("ac_swing"));
    ASSERT_TRUE(swing && swing->channels.size() == 2u);

    // A sequence frame per game frame (the demo's speed).
    FrameTimer::SetFPS(60);
    constexpr int kKeyS = 83;
    float headAt30 = -1, headAt60 = -1;
    std::vector<uint8_t> pixel;
    float dx = 0, dy = 0;
    for (int frame = 1; frame <= 60; ++frame) {
        if (frame == 30) IO_OnKeyDown(kKeyS, false);
        IO_Update();
        if (frame != 60) m_unseen.Begin();  // the last frame's pixel is read
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        m_unseen.End();
        instance = SequenceInstance_Find(element->instanceId);
        ASSERT_NE(instance, nullptr);
        if (frame == 1) {
            // The reversed colour track: the last colour first.
            const TrackEvalNode* mover = instance->activeTracks;
            while (mover && !(mover->track && mover->track->name == "mover")) mover = mover->nextSibling;
            ASSERT_NE(mover, nullptr);
            EXPECT_NEAR(mover->colormultiply[0], float(0x40) / 255, 1e-3f);
        }
        if (frame == 30) headAt30 = instance->headPosition;
        if (frame == 60) {
            headAt60 = instance->headPosition;
            dx = swing->channels[0]->Evaluate(headAt60 / 60);
            dy = swing->channels[1]->Evaluate(headAt60 / 60);
            const CCamera* camera = Camera_Manager().GetCamera(Room_Current()->views[0].cameraId);
            const int x = int(std::lround(300 + dx)) - int(camera->GetViewX());
            const int y = int(std::lround(600 + dy)) - int(camera->GetViewY());
            pixel = Graphics_GetTextureData(Graphics_GetScreenTarget(), x, y, 1, 1);
        }
        ASSERT_TRUE(Graphics_EndFrame(true));
        ASSERT_FALSE(Run_HandleRoomChange());
    }
    IO_OnKeyUp(kKeyS);
    IO_Update();
    FrameTimer::SetFPS(0);
    EXPECT_EQ(instance->speedScale, 2.0f);
    // Thirty advances at twice the speed after frame 30 (at single speed
    // the head would be back at 0).
    EXPECT_FLOAT_EQ(headAt30, 30);
    EXPECT_FLOAT_EQ(headAt60, 30);
    EXPECT_GT(std::hypot(dx, dy), 20);  // away from the unmoved place
    // The sprite's frame there, in the reversed track's dark colour.
    ASSERT_EQ(pixel.size(), 4u);
    const std::vector<std::vector<int>> frameColours = {{64, 192, 192}, {224, 64, 160}};
    bool matched = false;
    for (const std::vector<int>& colour : frameColours) {
        bool all = true;
        for (int c = 0; c < 3; ++c)
            all = all && std::abs(int(pixel[size_t(c)]) - int(std::lround(colour[size_t(c)] * 0x40 / 255.0))) <= 3;
        matched = matched || all;
    }
    EXPECT_TRUE(matched) << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]) << " at head " << headAt60;
    const RValue* line = director->FindMemberByName("status_line");
    ASSERT_NE(line, nullptr);
    TextBuffer text;
    RValue_ToString(line, &text);
    EXPECT_NE(std::string(text.Text()).find("| head "), std::string::npos) << text.Text();
    TextBuffer_Free(&text);
}

// The banner carries a star: an instance of obj_star its instance track
// made on the banner's layer at its first update, placed by the track's
// position (0, 0) at the element's place, shown and driven by the banner;
// and a ring burst from ps_ring that bursts again each time the head wraps
// round, and only then.
TEST_F(DemoGameTest, TheBannerCarriesAStarAndBurstsItsRingEachLoop)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    const CLayer* front = CLayerManager::GetLayerFromName(Room_Current(), "FrontAssets");
    ASSERT_TRUE(front && front->first && front->first->kind == LAYER_ELEMENT_SEQUENCE);
    const auto* element = static_cast<const CLayerSequenceElement*>(front->first);
    const int32_t star = Object_FindByName("obj_star");
    ASSERT_GE(star, 0);
    int wraps = 0, bursts = 0;
    int32_t lastCount = -1;
    for (int step = 1; step < 120; ++step) {
        m_unseen.Begin();  // no pixel is read
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        m_unseen.End();
        ASSERT_TRUE(Graphics_EndFrame(true));
        CSequenceInstance* instance = SequenceInstance_Find(element->instanceId);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->instanceStates.used, 1);
        const CInstance* made = CInstance_Find((*instance->instanceStates.begin()).value.instance);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->objectIndex, star);
        EXPECT_EQ(made->layer, front->id);
        EXPECT_FLOAT_EQ(made->x, element->x);
        EXPECT_FLOAT_EQ(made->y, element->y);
        EXPECT_TRUE(made->Has(INSTANCE_VISIBLE) && made->Has(INSTANCE_IN_SEQUENCE));
        EXPECT_EQ(made->sequenceInstance, instance);
        const SequenceTrackParticles* ring = nullptr;
        for (const auto& [track, made] : instance->particles) ring = &made;
        ASSERT_TRUE(ring && ring->system >= 0);
        const int32_t count = ParticleSystem_CountParticles(ring->system);
        // The ring burst with the banner's first drawing; later, particles
        // come only with a wrap.
        if (instance->wrapped) {
            ++wraps;
            if (count > lastCount) ++bursts;
        } else if (step > 1) {
            EXPECT_LE(count, lastCount) << "step " << step;
        }
        lastCount = count;
        ASSERT_FALSE(Run_HandleRoomChange());
    }
    EXPECT_GE(wraps, 1);
    EXPECT_EQ(bursts, wraps);
}

// F9 records twenty frames of the application surface, one every sixth
// drawn frame, into "demo.gif" in the save area; giflib reads it back at
// the surface's size, each frame with a delay of ten hundredths.
TEST_F(DemoGameTest, F9RecordsTheApplicationSurfaceIntoAGif)
{
    char folder[] = "/tmp/demo_gif_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    static std::string s_folder;
    s_folder = std::string(folder) + "/";
    LoadSave_Settings().saveFolder = [] { return s_folder.c_str(); };
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    const std::string path = s_folder + "demo.gif";
    int frames = 0;
    for (; frames < 200 && access(path.c_str(), F_OK) != 0; ++frames) {
        if (frames == 1) IO_OnKeyDown(120, false);
        if (frames == 2) IO_OnKeyUp(120);
        IO_Update();
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        ASSERT_TRUE(Graphics_EndFrame(true));
        ASSERT_FALSE(Run_HandleRoomChange());
    }
    EXPECT_LT(frames, 130);  // twenty frames, six drawn frames apart
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr) << error;
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 1280);
    EXPECT_EQ(gif->SHeight, 720);
    EXPECT_EQ(gif->ImageCount, 20);
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 10) << i;
    }
    // The frames show the game moving: the first and last differ.
    const SavedImage& first = gif->SavedImages[0];
    const SavedImage& last = gif->SavedImages[gif->ImageCount - 1];
    EXPECT_NE(std::memcmp(first.RasterBits, last.RasterBits, 1280 * 720), 0);
    DGifCloseFile(gif, &error);
    std::remove(path.c_str());
    std::remove((s_folder + "demo.ini").c_str());
    rmdir(folder);
    LoadSave_Settings() = LoadSaveSettings{};
}

// F12 lays the debug overlay over the running demo: the menu bar at once,
// the frame-statistics window's title bar only after its five skipped
// draws (at Dear ImGui's first place for a window, (60, 60), 0.8 of the
// width wide); a second F12 takes the whole overlay away.
TEST_F(DemoGameTest, F12ShowsTheDebugOverlayOverTheDemo)
{
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    DebugOverlay_Install();
    DebugOverlay_Init();
    // The overlay goes as the test ends, however it ends: the next test (or
    // the next run of this one) sets it up as the process's first.
    struct TakeDown {
        ~TakeDown()
        {
            DebugOverlay_Shutdown();
            Graphics_SetOverlayHook(nullptr);
            Debug_SetTextDrawer(DebugTextDrawer{});
            DebugText_Shutdown();
        }
    } takeDown;
    auto pixel = [](int x, int y) {
        std::vector<uint8_t> p = Graphics_GetTextureData(Graphics_GetScreenTarget(), x, y, 1, 1);
        return p.size() == 4 ? std::array<int, 3>{p[0], p[1], p[2]} : std::array<int, 3>{-1, -1, -1};
    };
    auto near = [](std::array<int, 3> got, const ImVec4& want) {
        return std::abs(got[0] - int(want.x * 255 + 0.5f)) <= 2 && std::abs(got[1] - int(want.y * 255 + 0.5f)) <= 2 &&
               std::abs(got[2] - int(want.z * 255 + 0.5f)) <= 2;
    };
    const ImVec4 menuBar = ImGui::GetStyle().Colors[ImGuiCol_MenuBarBg];
    const ImVec4 title = ImGui::GetStyle().Colors[ImGuiCol_TitleBgActive];
    auto frame = [&](int n) {
        if (n == 1) IO_OnKeyDown(123, false);
        if (n == 2) IO_OnKeyUp(123);
        IO_Update();
        ASSERT_TRUE(Graphics_StartFrame());
        Run_Update();
        Draw_Frame();
        ASSERT_TRUE(Graphics_EndFrame(true));
        ASSERT_FALSE(Run_HandleRoomChange());
    };
    frame(0);
    EXPECT_EQ(DebugOverlay_Flags(), 0u);
    EXPECT_FALSE(near(pixel(200, 3), menuBar));
    // The press is handled in the frame's step; that frame's end draws the
    // overlay's first Dear ImGui frame.
    int shownAt = 0;
    for (int n = 1; n <= 10 && !shownAt; ++n) {
        frame(n);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(near(pixel(200, 3), menuBar)) << n;
        if (near(pixel(800, 65), title)) shownAt = n;
    }
    EXPECT_EQ(DebugOverlay_Flags(), kOverlayOn | kOverlayFrameStats | kOverlayAudio);
    // Skipped five times; the sixth draw begins the window, which Dear
    // ImGui keeps hidden for that frame while it fits the height to the
    // content; the seventh shows it.
    EXPECT_EQ(shownAt, 7);
    IO_OnKeyDown(123, false);
    frame(0);
    IO_OnKeyUp(123);
    frame(0);
    EXPECT_EQ(DebugOverlay_Flags(), 0u);
    EXPECT_FALSE(near(pixel(200, 3), menuBar));
    EXPECT_FALSE(near(pixel(800, 65), title));
}

// room_rollback under the sync test, driven as the rollback frame step
// does: every frame is saved through the engine's listener, rolled back one
// frame and simulated again. The two managed movers are deterministic for
// 300 frames; a managed instance that stamps itself with get_timer() is
// reported with both states and their difference.
class DemoRollbackTest : public DemoGameTest {
protected:
    static bool SyncFrame()
    {
        RollbackSession* session = Rollback_CurrentSession();
        uint8_t input[2] = {};
        int32_t flags = 0;
        if (Rollback_GetFrameInputs(session, input, 2, &flags) != kRollbackOK) return false;
        if (Run_PendingRoom() == kRoomNothingPending) Run_Update();
        Rollback_SetCurrentFrame(Rollback_GetCurrentFrame() + 1);
        Rollback_SetConfirmedFrame(uint64_t(Rollback_GetConfirmedFrame(session)));
        Rollback_NextFrame(session);
        return true;
    }
    // The simulation again, once the clock has moved on from the first run
    // far enough to show in single precision, the precision the differ
    // compares reals in.
    static bool SyncFrameLater()
    {
        const float now = float(Timing_Time());
        while (float(Timing_Time()) == now) {
        }
        return SyncFrame();
    }
    void SetUp() override
    {
        DemoGameTest::SetUp();
        Variable_BuiltIn_Init();
        RegisterEveryBuiltin();
        Compiled_HandOver();
        ASSERT_TRUE(RunnerLoadGame(RUNNER_DEMO_DATA)) << Log();
        ASSERT_TRUE(GetHeaderInformation(g_GameFile.image, g_GameFile.size)) << Log();
        ASSERT_TRUE(LoadGameData() && PrepareGame()) << Log();
        Run_Flags().running = true;
        Run_StartGame();
        Run_PendingRoom() = Room_FindByName("room_rollback");
        ASSERT_FALSE(Run_HandleRoomChange());
        ASSERT_EQ(Room_Current()->name, std::string("room_rollback"));
        // The harness runs the room itself: the game the host created goes,
        // and the host, which would end the game, leaves.
        ASSERT_NE(Rollback_SessionState().session, nullptr);
        Rollback_ResetSessionState();
        Run_SetFrameCallback(nullptr);
        Rollback_SetActive(0);
        Math_SetSeedLock(false);
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
            if (i->objectIndex == Object_FindByName("obj_rollback_host")) {
                Room_Current()->DeleteInstance(i, true);
                break;
            }
        Random_SetSeed(77);
        Rollback_SetCurrentFrame(0);
        Rollback_InitSession(&m_session);
        Rollback_CurrentSession() = &m_session;
        Rollback_StartReplayCheckSession(&m_session, Rollback_GetSessionListener(), "dravon", 1, 2, false, false);
        Rollback_SetAdvanceHook(&SyncFrame);
        Rollback_Poll(&m_session);
    }
    void TearDown() override
    {
        Rollback_EndSession(&m_session);
        Rollback_CurrentSession() = nullptr;
        Rollback_SetAdvanceHook(nullptr);
        Rollback_ResetSessionState();
        RollbackInput_Reset();
        Rollback_SetCurrentFrame(0);
        Rollback_SetConfirmedFrame(0);
        DemoGameTest::TearDown();
    }
    std::vector<CInstance*> Managed() const
    {
        std::vector<CInstance*> out;
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
            if (i->Has(INSTANCE_MANAGED)) out.push_back(i);
        return out;
    }

    RollbackSession m_session;
};

TEST_F(DemoRollbackTest, MoversStayDeterministicForThreeHundredFrames)
{
    ASSERT_EQ(Managed().size(), 2u);
    const float startX = Managed()[0]->x, startY = Managed()[0]->y;
    testing::internal::CaptureStderr();
    for (int f = 0; f < 300; ++f) ASSERT_TRUE(SyncFrame());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Rollback_GetCurrentFrame(), 300);
    const std::vector<CInstance*> movers = Managed();
    ASSERT_EQ(movers.size(), 2u);
    // hspeed 1 + x mod 3: 3 for the mover at 200, 2 for the one at 400.
    EXPECT_FLOAT_EQ(movers[0]->x, startX + 300 * 3);
    EXPECT_FLOAT_EQ(movers[1]->x, 400 + 300 * 2);
    EXPECT_NE(movers[0]->y, startY) << "the random walk moved it";
    EXPECT_EQ(m_session.stats.savedInstanceCount, 2);
}

TEST_F(DemoRollbackTest, AMoverReadingTheClockIsReported)
{
    Room_Current()->AddInstance(640, 360, Object_FindByName("obj_rollback_stamp"));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(SyncFrame());  // frame 1 is never compared
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Rollback_SetAdvanceHook(&SyncFrameLater);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(SyncFrame());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Checksum for frame 2 does not match saved (", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    const std::string rule = "--------------------------\n";
    const size_t first = out.find(rule);
    ASSERT_NE(first, std::string::npos) << out;
    const size_t second = out.find(rule, out.find(rule, first + 1) + 1);
    const size_t diff = out.find("============= Diff =============");
    const size_t stamp = out.find("diff in varMap.stamp: ");
    ASSERT_NE(second, std::string::npos) << out;
    ASSERT_NE(stamp, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_LT(second, diff);
    EXPECT_LT(diff, stamp);
    EXPECT_EQ(out.find("diff in", stamp + 1), std::string::npos) << out.substr(diff);
}

// rollback_create_game in room_rollback: a two-player sync test that the
// frame driver runs in place of the game step, drawing every frame; the
// rollback start event's struct, the frame counters, nothing reported; F3
// is no key of the frame driver; rollback_leave_game resets it and the game
// step is back.
TEST_F(DemoGameTest, CreateGameRunsRoomRollbackUnderTheFrameDriver)
{
    TextureLoadManager_Create();  // as the start-up makes it: the game step's draw uses it
    // No time for the collector in a frame, as on a busy machine: every
    // pass runs in slices across the frames, rolled-back frames run with a
    // pass under way, and the game may end in the middle of a sweep.
    struct BudgetBack {
        int64_t budget = GC_GetTargetFrameTime();
        ~BudgetBack() { GC_SetTargetFrameTime(budget); }
    } budgetBack;
    GC_SetTargetFrameTime(0);
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    Run_PendingRoom() = Room_FindByName("room_rollback");
    ASSERT_FALSE(Run_HandleRoomChange());
    auto call = [](const char* name, std::vector<RValue> args) {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue*> pointers;
        for (RValue& a : args) pointers.push_back(&a);
        RValue result = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, result, int(args.size()), id, pointers.data());
        return result;
    };
    RValue two = RValue_Undefined();
    two.InitReal(2);
    call("rollback_create_game", {two});
    RollbackSessionState& s = Rollback_SessionState();
    ASSERT_NE(s.session, nullptr);
    // The host's game is replaced by this one.
    EXPECT_EQ(s.playerCount, 2);
    EXPECT_EQ(s.sessionType, kSessionSyncTest);
    EXPECT_EQ(s.playerInfo.size(), 2u);
    EXPECT_EQ(s.playerInfo[1].name, "player 1");
    EXPECT_TRUE(s.playerInfo[1].guest);
    testing::internal::CaptureStderr();
    // 50 frames: the host, which is not managed, steps twice a frame.
    // F3 pressed before frame 20 prints no state summary on the debug
    // console: the driver has no key of its own.
    std::string summary;
    for (int f = 0; f < 50; ++f) {
        ASSERT_TRUE(Graphics_StartFrame());
        if (f == 20) IO_OnKeyDown(114, false);
        if (f == 21) IO_OnKeyUp(114);
        if (f == 20 || f == 21) testing::internal::CaptureStdout();
        DoAStep();
        if (f == 20 || f == 21) summary += testing::internal::GetCapturedStdout();
        ASSERT_TRUE(Graphics_EndFrame(true));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(summary.find("** state summary **"), std::string::npos) << summary;
    EXPECT_TRUE(s.gameRunning);
    EXPECT_TRUE(s.startEventSent);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 50);
    EXPECT_EQ(Rollback_GetConfirmedFrame(s.session), 49);
    EXPECT_EQ(Run_PendingRoom(), kRoomNothingPending);
    EXPECT_EQ(s.eventId, 0);
    ASSERT_EQ(s.eventParam.kind, VALUE_OBJECT);
    EXPECT_EQ(s.playerInstances.size(), 2u);

    call("rollback_leave_game", {});
    EXPECT_TRUE(s.resetPending);
    DoAStep();
    EXPECT_EQ(s.session, nullptr);
    EXPECT_EQ(Rollback_CurrentSession(), nullptr);
    EXPECT_EQ(s.sessionType, kSessionNone);
    EXPECT_EQ(s.eventParam.kind, VALUE_UNDEFINED);
    EXPECT_FALSE(Rollback_IsActive());
    Rollback_SetCurrentFrame(0);
    Rollback_SetConfirmedFrame(0);
    Math_SetSeedLock(false);
}

// The demo's two ships in room_rollback, the host's two-player sync test:
// Right held for 60 frames moves player 0's ship (the arrow keys) by 60 x 4
// pixels, then D held for 30 frames moves player 1's ship (W, A, S, D
// through the mock definition) by 30 x 4, with every frame rolled back and
// simulated again and no mismatch reported. The screen shows each ship at
// its place, nothing at the places they left, and the host's line with the
// rollback frame, the confirmed frame and the last event id.
TEST_F(DemoGameTest, RoomRollbackShipsFollowTheArrowKeysAndTheMockKeys)
{
    TextureLoadManager_Create();
    StartDrawnDemo();
    if (HasFatalFailure()) return;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Run_PendingRoom() = Room_FindByName("room_rollback");
    ASSERT_FALSE(Run_HandleRoomChange());
    static std::string s_line;
    s_line.clear();
    GR_Text_SetTraceHook([](const TextTraceLine& line) {
        if (std::strncmp(line.text, "rollback_current_frame ", 23) == 0) s_line = line.text;
    });
    auto frames = [](int n) {
        for (int f = 0; f < n; ++f) {
            ASSERT_TRUE(Graphics_StartFrame());
            DoAStep();
            ASSERT_TRUE(Graphics_EndFrame(true));
        }
    };
    frames(1);  // the game starts and the ships are made
    if (HasFatalFailure()) return;
    RollbackSessionState& s = Rollback_SessionState();
    ASSERT_TRUE(s.gameRunning);
    ASSERT_EQ(s.playerInstances.size(), 2u);
    CInstance* ships[2] = {CInstance_Find(s.playerInstances[0]), CInstance_Find(s.playerInstances[1])};
    ASSERT_NE(ships[0], nullptr);
    ASSERT_NE(ships[1], nullptr);
    EXPECT_TRUE(ships[1]->Has(INSTANCE_MANAGED));
    IO_OnKeyDown(39, false);  // Right
    frames(60);
    IO_OnKeyUp(39);
    IO_OnKeyDown('D', false);
    frames(30);
    IO_OnKeyUp('D');
    frames(1);
    GR_Text_SetTraceHook(nullptr);
    Console_Flush();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(out.find("rollback start: { "), std::string::npos) << out;
    EXPECT_EQ(out.find("does not match"), std::string::npos) << out;
    EXPECT_FLOAT_EQ(ships[0]->x, 160 + 60 * 4);
    EXPECT_FLOAT_EQ(ships[0]->y, 560);
    EXPECT_FLOAT_EQ(ships[1]->x, 160 + 30 * 4);
    EXPECT_FLOAT_EQ(ships[1]->y, 640);

    auto pixel = [](int x, int y) {
        std::vector<uint8_t> p = Graphics_GetTextureData(Graphics_GetScreenTarget(), x, y, 1, 1);
        return p.size() == 4 ? std::array<int, 3>{p[0], p[1], p[2]} : std::array<int, 3>{-1, -1, -1};
    };
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        return std::abs(got[0] - want[0]) <= 8 && std::abs(got[1] - want[1]) <= 8 && std::abs(got[2] - want[2]) <= 8;
    };
    // The room's colour "#182030" and each ship's fill (the frame of its
    // player). A ship's picture spans 12 pixels left of its origin.
    const std::array<int, 3> back{0x18, 0x20, 0x30};
    const std::array<int, 3> fill[2] = {{255, 150, 40}, {60, 200, 230}};
    const int moved[2] = {60 * 4, 30 * 4};
    for (int p = 0; p < 2; ++p) {
        const int x = 160 + moved[p], y = 560 + 80 * p;
        EXPECT_TRUE(near(pixel(x - 4, y), fill[p])) << p;
        EXPECT_FALSE(near(pixel(x - 12, y), back)) << p;
        EXPECT_TRUE(near(pixel(x - 13, y), back)) << p;
        EXPECT_TRUE(near(pixel(160 - 4, y), back)) << p << ": the place it left";
    }
    // 92 frames: the line drawn in the last shows the frame as it was then.
    EXPECT_EQ(Rollback_GetCurrentFrame(), 92);
    EXPECT_EQ(s_line, "rollback_current_frame 92   rollback_confirmed_frame 91   rollback_event_id 0");
    Rollback_EndGame();
    DoAStep();
    Rollback_SetCurrentFrame(0);
    Rollback_SetConfirmedFrame(0);
    Math_SetSeedLock(false);
}

}  // namespace
