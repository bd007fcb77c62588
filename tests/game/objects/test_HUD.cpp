// The in-game HUD on the game's own data file: objGUI's starting state and
// layout, its target methods as the server hears them, the minimap's
// picture, the Draw GUI pass read back from the screen under the offscreen
// video driver, and the closed and website window pairs. The world room's
// GUI layer is 600 x 378 on the 1200 x 756 window: two screen pixels to a
// GUI unit. The player (1001) is in world 3 at tile (10, 7), a monster
// (2001) ten tiles away (out of reporting range) and another player (2004)
// beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Game_Fixture.h"
#include "draw/Draw_Frame.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "game/peer/Game_Peer.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "http/Http_Client.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "net/Network.h"
#include "platform/Platform_Window.h"
#include "room/Run_Room.h"
#include "run/OS_Queries.h"
#include "run/Run_Frame.h"
#include "run/Run_Main.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureLoadManager.h"

RValue& dvl_Object_objGUI_Alarm_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Object_objGUI_Alarm_3(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Object_objGUI_Alarm_6(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Object_objGUI_Draw_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Object_objGUI_Draw_64(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr int kWidth = 1200, kHeight = 756, kScale = 2;
constexpr double kObjGUI = 137;
constexpr double kPlayer = 1001, kMonster = 2001, kOther = 2004;
constexpr int kWorldRoom = 8;  // ROOM_LIST[3]

CompiledVariable v_Account{"Account"};
CompiledVariable v_LOBBY_PORT{"LOBBY_PORT"};
CompiledVariable v_gotoGameroom{"gotoGameroom"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_setTarget{"setTarget"};
CompiledVariable v_selectTarget{"selectTarget"};
CompiledVariable v_refreshMapBG{"refreshMapBG"};
CompiledVariable v_attackTarget{"attackTarget"};
CompiledVariable v_surfMinimap{"surfMinimap"};
CompiledVariable v_map_width{"map_width"};
CompiledVariable v_map_height{"map_height"};
CompiledVariable v_menu_state{"menu_state"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
CompiledVariable v_menu_clicked{"menu_clicked"};
CompiledVariable v_menu_closed{"menu_closed"};
CompiledVariable v_menu_closed_draw{"menu_closed_draw"};
CompiledVariable v_menu_website_draw{"menu_website_draw"};
CompiledVariable v_optPvp{"optPvp"};
CompiledVariable v_hp{"hp"};
CompiledVariable v_maxHp{"maxHp"};
CompiledVariable v_visible{"visible"};
CompiledVariable v_hotkeys{"hotkeys"};

std::string& Traces()
{
    static std::string text;
    return text;
}

std::string Defs(int n)
{
    std::string out = "[";
    for (int k = 0; k < n; ++k) out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + "}";
    return out + "]";
}

// The character as the dev server sends it: hurt, level 1 with 37 of the
// 100 experience points of level 2, an item hotkey whose item is gone.
std::string ResChar()
{
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna",)"
           R"("level":1,"experience":37,"hp":80,"maxHp":100,"mp":30,"maxMp":50,"canChangeName":true,"factor":2,)"
           R"("antilogout":0,"inv":[],"pvp":{"enabled":0,"timer":{"pvp":0,"skullExpire":{},"frags":[]}},)"
           R"("hotkeys":[["inv",5,3],["spells",2,1],-4,-4,-4,-4,-4,-4,-4,-4,-4,-4]},)"
           R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":50,"maxAtrDefense":100,)"
           R"("movementFactor":1,"timezone":0,"items":)" +
           Defs(255) + R"(,"spells":)" + Defs(38) + "}";
}

const char* kWorld =
    R"({"Type":"World","entities":[{"type":5,"entityId":2001,"worldInd":3,"x":20,"y":7,"name":"Rat","hp":10,"maxHp":10},)"
    R"({"type":1,"entityId":2004,"worldInd":3,"x":20,"y":12,"name":"Cedric"}]})";

const char* kRows = R"([{"id":2,"name":"Brenna","level":1,"lastLogin":1700000500000,"outfit":"Citizen",)"
                    R"("feet":6,"legs":7,"body":8,"head":9}])";

std::vector<std::vector<std::string>>& Launches()
{
    static std::vector<std::vector<std::string>> launches;
    return launches;
}

class HudTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        PlatformWindowDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
        ASSERT_TRUE(Graphics_Init(kWidth, kHeight, 0));
        GR_Draw_Init();
        Dialog_SetHost(&dialogs);
        for (int i = 0; i < 16; ++i) dialogs.Expect({DialogKind::Message, "", true, "", "", 0});
        Traces().clear();
        m_savedHook = Console_Settings().overlayLogHook;
        Console_Settings().overlayLogHook = [](const char* text) { Traces() += text; };
        Launches().clear();
        OS_SetUrlLauncher([](const char* const* argv) {
            std::vector<std::string> args;
            for (; *argv; ++argv) args.emplace_back(*argv);
            Launches().push_back(args);
            return true;
        });
        IO_ResetAll();
        IO_Init();
        IO_Update();
    }
    void TearDown() override
    {
        OS_SetUrlLauncher(nullptr);
        Console_Settings().overlayLogHook = m_savedHook;
        Dialog_FreePending();
        Dialog_SetHost(nullptr);
        IO_ResetAll();
        Run_PendingRoom() = kRoomNothingPending;
        RoomGame_ResetDrawing();
        GR_Text_Shutdown();
        Font_Shutdown();
        GameTest::TearDown();
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Platform_VideoQuit();
    }

    bool Start()
    {
        FrameTimer::SetFPS(60);
        if (!StartGame()) return false;
        ScriptException_InstallErrorHooks();
        Http_Init();
        Run_SetNetworkPass(Network_Process);
        return true;
    }
    // The game in world 3 with its entities and the HUD, without a server.
    bool Enter()
    {
        if (!Start()) return false;
        ConnectSink();
        Step();
        Dispatch(ResChar());
        Dispatch(kWorld);
        Step();
        return Run_CurrentRoomIndex() == kWorldRoom && Count(kObjGUI) == 1;
    }
    // The same through the peer: the session connects, the peer answers
    // ReqAccount with the character and the world, then runs `then`.
    bool EnterThrough(GamePeer& peer, std::vector<PeerStep> then)
    {
        if (!Start()) return false;
        Step();
        Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(kRows)}));
        Compiled_SetGlobal(v_LOBBY_PORT, ScriptVar(double(peer.WsPort())));
        std::vector<PeerStep> steps{Peer_Expect(R"({"Type":"ReqAccount"})"), Peer_Send(ResChar()), Peer_Send(kWorld)};
        steps.insert(steps.end(), then.begin(), then.end());
        peer.Play(steps);
        CInstance* client = FirstInstance(kObjClient);
        if (!client) return false;
        Compiled_CallMethod(Compiled_GetMember(client, v_gotoGameroom), client, client);
        return Until([&] {
            peer.Frame();
            return Run_CurrentRoomIndex() == kWorldRoom && Count(kObjGUI) == 1 && Exists(Find(kOther));
        });
    }
    void Dispatch(const std::string& json)
    {
        const ScriptVar msg = CallBuiltin("json_parse", {ScriptVar(json.c_str())});
        CInstance* client = FirstInstance(kObjClient);
        ASSERT_NE(client, nullptr);
        Compiled_CallScript(dvl_Script_scrClientJson, client, client, msg);
    }

    // One frame: input, the step and the drawing; the screen is kept.
    void Step()
    {
        IO_Update();
        ASSERT_TRUE(Graphics_StartFrame());
        TextureLoadManager_Get()->Update();
        CallBuiltin("instance_deactivate_object", {ScriptVar(double(kObjOnline))});
        ASSERT_TRUE(Frame());
        Draw_Frame();
        m_screen = Graphics_GetTextureData(Graphics_GetScreenTarget(), 0, 0, kWidth, kHeight);
        Graphics_EndDeviceFrame();
    }
    template <class F>
    bool Until(F done, int frames = 3000)
    {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // A press at a GUI point: down in one frame, up in the next.
    void Press(int x, int y)
    {
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonDown(1, x * kScale, y * kScale);
        Step();
        IO_OnMouseButtonUp(1, x * kScale, y * kScale);
        Step();
    }

    // Pixels of the GUI rectangle whose colour is near (r, g, b).
    int Count(int left, int top, int right, int bottom, int r, int g, int b, int tolerance = 8) const
    {
        int n = 0;
        for (int y = top * kScale; y < bottom * kScale; ++y)
            for (int x = left * kScale; x < right * kScale; ++x) {
                const uint8_t* p = &m_screen[(size_t(y) * kWidth + size_t(x)) * 4];
                if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                    std::abs(p[2] - b) <= tolerance)
                    ++n;
            }
        return n;
    }
    int White(int left, int top, int right, int bottom) const { return Count(left, top, right, bottom, 255, 255, 255, 30); }

    static int Count(double object) { return CallBuiltin("instance_number", {ScriptVar(object)}).Int(); }
    static ScriptVar GUI() { return CallBuiltin("instance_find", {ScriptVar(kObjGUI), ScriptVar(0.0)}); }
    static ScriptVar Player() { return Compiled_GetGlobal(v_playerIns); }
    static ScriptVar Find(double id) { return Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(id)); }
    static bool Exists(const ScriptVar& ins) { return CallBuiltin("instance_exists", {ins}).Bool(); }
    static ScriptVar Get(const ScriptVar& target, const char* name)
    {
        return target.Kind() == VALUE_OBJECT && !CallBuiltin("instance_exists", {target}).Bool()
                   ? CallBuiltin("variable_struct_get", {target, ScriptVar(name)})
                   : CallBuiltin("variable_instance_get", {target, ScriptVar(name)});
    }
    static ScriptVar At(const ScriptVar& a, int i) { return a[i]; }
    static ScriptVar Member(const ScriptVar& s, const char* name)
    {
        return CallBuiltin("variable_struct_get", {s, ScriptVar(name)});
    }
    static ScriptVar Call(const CompiledVariable& method, const ScriptVar& arg)
    {
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        return Compiled_CallMethod(Compiled_GetMember(gui, method), gui, gui, arg);
    }
    static void Event(RValue& (*fn)(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**))
    {
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        Compiled_CallScript(fn, gui, gui);
    }

    ScriptedDialogHost dialogs;
    std::vector<uint8_t> m_screen;

private:
    void (*m_savedHook)(const char*) = nullptr;
};

TEST_F(HudTest, CreateSetsTheStartingStateTheLayoutAndTheAlarms)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar gui = GUI();
    const ScriptVar player = Player();

    // Values Create leaves for the HUD's features.
    EXPECT_EQ(Get(gui, "itemPrice").Kind(), uint32_t(VALUE_STRING));
    EXPECT_STREQ(Get(gui, "itemPrice").Text(), "");
    EXPECT_EQ(Get(gui, "attackTarget").Real(), kNoone);
    EXPECT_EQ(Get(gui, "taskSelected").Real(), -1);
    EXPECT_EQ(Get(gui, "slot_size").Real(), 32);
    EXPECT_EQ(Get(gui, "htk_speed").Real(), 0.025);
    EXPECT_EQ(Get(gui, "map_width").Real(), 2048.0 / 32);
    EXPECT_EQ(Get(gui, "map_x").Real(), 8);
    EXPECT_EQ(Get(gui, "map_y").Real(), 52);
    EXPECT_EQ(Get(gui, "optFactor").Real(), 2);
    EXPECT_EQ(Get(gui, "optPvp").Real(), 0);
    EXPECT_FALSE(Get(gui, "menu_clicked").Bool());
    EXPECT_TRUE(Get(gui, "menu_state") == Compiled_GetGlobal(v_menu_closed));
    EXPECT_TRUE(Get(gui, "menu_state_draw") == Compiled_GetGlobal(v_menu_closed_draw));
    EXPECT_STREQ(At(Get(gui, "optionsMenu"), 1).Text(), "Harlun's Website");
    EXPECT_EQ(At(At(Get(gui, "equip_pos"), 8), 0).Real(), 96);
    EXPECT_EQ(Member(Get(gui, "COLOR_LIST"), "sprDarkViolet").Real(), 6357089);
    EXPECT_EQ(CallBuiltin("variable_struct_names_count", {Get(gui, "COLOR_LIST")}).Int(), 18);

    // The exhausted item hotkey is already noone, the spell kept.
    const ScriptVar hotkeys = Get(gui, "hotkeys");
    ASSERT_EQ(hotkeys.Length(), 12);
    EXPECT_EQ(hotkeys[0].Real(), kNoone);
    EXPECT_STREQ(At(At(hotkeys, 1), 0).Text(), "spells");

    // The pad: 18 entries, 12 never built; the centre cell; the top bar
    // from 550 leftwards with W = 44.
    const ScriptVar pad = Get(gui, "pad");
    ASSERT_EQ(pad.Length(), 18);
    EXPECT_EQ(pad[12].Kind(), uint32_t(VALUE_UNDEFINED));
    struct Cell {
        int entry;
        const char* txt;
        double spr, x, y;
    } cells[] = {{0, "", 204, 68, 268},       {1, "", 386, 16, 216},        {4, "", 218, 120, 320},
                 {8, "", 917, 68, 320},       {16, "[c_red]Disconnect[/c]", 718, 550, 1},
                 {10, "Account", 718, 506, 1}, {9, "Inventory", 718, 410, 1}, {17, "Status", 718, 170, 1}};
    for (const Cell& c : cells) {
        const ScriptVar e = pad[c.entry];
        EXPECT_STREQ(Member(e, "txt").Text(), c.txt) << c.entry;
        EXPECT_EQ(Member(e, "spr").Real(), c.spr) << c.entry;
        EXPECT_EQ(Member(e, "x").Real(), c.x) << c.entry;
        EXPECT_EQ(Member(e, "y").Real(), c.y) << c.entry;
    }
    // Panels centred on their own sprite; hotkey records not centred.
    struct Box {
        const char* name;
        double x, y, w, h;
    } boxes[] = {{"party_bg_pos", 230, 114, 120, 64},       {"party_btn_invite", 268, 145, 44, 16},
                 {"party_spr_rply_bg", 220, 67, 140, 48},   {"party_btn_rply_deny", 302, 89, 44, 16}};
    for (const Box& b : boxes) {
        const ScriptVar r = Get(gui, b.name);
        EXPECT_EQ(Member(r, "x").Real(), b.x) << b.name;
        EXPECT_EQ(Member(r, "y").Real(), b.y) << b.name;
        EXPECT_EQ(Member(r, "width").Real(), b.w) << b.name;
        EXPECT_EQ(Member(r, "height").Real(), b.h) << b.name;
    }
    EXPECT_EQ(Member(Get(gui, "hotkeys_start"), "x").Real(), 550 - 384);
    EXPECT_EQ(Member(Get(gui, "hotkeys_start"), "i").Real(), 32);
    EXPECT_EQ(Member(Get(gui, "hotkeys_menu_start"), "x").Real(), 494 - 32);
    EXPECT_EQ(Member(Get(gui, "hotkeys_menu_start"), "i").Real(), 256);

    // A wider button moves the bar but not its first button; hotkeys is
    // the player's array itself (while nobody writes to it).
    CallBuiltin("variable_instance_set", {player, ScriptVar("hotkeys"), CallBuiltin("json_parse", {ScriptVar(R"([["spells",2,1],-4])")})});
    const ScriptVar back = CallBuiltin("asset_get_index", {ScriptVar("spr_btn_back")});
    ASSERT_EQ(CallBuiltin("sprite_get_width", {back}).Real(), 60);
    CallBuiltin("sprite_assign", {ScriptVar(718.0), back});
    const ScriptVar second = CallBuiltin("instance_create_depth", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(kObjGUI)});
    const ScriptVar wide = Get(second, "pad");
    EXPECT_EQ(Member(wide[16], "x").Real(), 550);
    EXPECT_EQ(Member(wide[10], "x").Real(), 490);
    EXPECT_EQ(Member(wide[17], "x").Real(), 550 - 60 - 336);
    EXPECT_TRUE(Get(second, "hotkeys") == Get(player, "hotkeys"));
    CallBuiltin("instance_destroy", {second});

    // Alarms: 0 traces only, 3 opens the chooser, 6 ends the hotkey's wait.
    Traces().clear();
    CallBuiltin("variable_instance_set", {gui, ScriptVar("hotkeyTarget"), ScriptVar(4.0)});
    Event(dvl_Object_objGUI_Alarm_0);
    EXPECT_NE(Traces().find("spell/rune"), std::string::npos) << Traces();
    EXPECT_FALSE(Get(gui, "hotkey_menu").Bool());
    Event(dvl_Object_objGUI_Alarm_3);
    EXPECT_TRUE(Get(gui, "hotkey_menu").Bool());
    Event(dvl_Object_objGUI_Alarm_6);
    EXPECT_EQ(Get(gui, "hotkeyTarget").Real(), -1);
}

TEST_F(HudTest, TheMinimapHoldsOnePixelPerTileOfTheNamedLayers)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar gui = GUI();
    ScriptVar surface = Get(gui, "surfMinimap");
    ASSERT_TRUE(CallBuiltin("surface_exists", {surface}).Bool());
    EXPECT_EQ(CallBuiltin("surface_get_width", {surface}).Real(), 64);
    EXPECT_EQ(CallBuiltin("surface_get_height", {surface}).Real(), 64);

    // A wall tile on Walls1 at (3, 2) over the grass of Base; Ground1 and
    // the other five names gone: the two left are drawn, the rest trace.
    const ScriptVar walls = CallBuiltin("layer_tilemap_get_id", {CallBuiltin("layer_get_id", {ScriptVar("walls1")})});
    CallBuiltin("tilemap_set", {walls, ScriptVar(3.0), ScriptVar(3.0), ScriptVar(2.0)});
    for (const char* name : {"Ground1", "Ground2", "Walls2", "Decor1", "Decor2"})
        CallBuiltin("layer_destroy", {CallBuiltin("layer_get_id", {ScriptVar(name)})});
    // A room 50 x 40 tiles, then 31.25 wide: the surface is 31 pixels.
    CallBuiltin("variable_instance_set", {gui, ScriptVar("map_width"), ScriptVar(50.0)});
    CallBuiltin("variable_instance_set", {gui, ScriptVar("map_height"), ScriptVar(40.0)});
    Traces().clear();
    Call(v_refreshMapBG, ScriptVar());
    auto lines = [](const char* text) {
        size_t n = 0;
        for (size_t at = 0; (at = Traces().find(text, at)) != std::string::npos; ++at) ++n;
        return n;
    };
    EXPECT_EQ(lines("layer_tilemap_get_id() - specified tilemap not found"), 5u) << Traces();
    EXPECT_EQ(lines("draw_tilemap() - couldn't find specified tilemap"), 5u) << Traces();
    surface = Get(gui, "surfMinimap");
    EXPECT_EQ(CallBuiltin("surface_get_width", {surface}).Real(), 50);
    EXPECT_EQ(CallBuiltin("surface_get_height", {surface}).Real(), 40);
    // 2048 pixels shrunk to 50: tile (3, 2) lands on pixel (2, 1) or so;
    // read the picture at its full size instead, through the tile colours.
    auto pixel = [&](double x, double y) {
        const uint32_t c = uint32_t(CallBuiltin("surface_getpixel", {surface, ScriptVar(x), ScriptVar(y)}).Real());
        return std::vector<int>{int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    };
    const std::vector<int> grass = pixel(30, 30);
    EXPECT_NEAR(grass[0], 76, 12);
    EXPECT_NEAR(grass[1], 140, 12);
    EXPECT_NEAR(grass[2], 60, 12);
    // The 64-tile room in 50 pixels: tile 3 of 64 covers pixels 2.3..3.1.
    const std::vector<int> wall = pixel(2, 1);
    EXPECT_GT(wall[0], grass[0]) << "the wall's red";
    EXPECT_LT(wall[1], grass[1]) << "the wall's green";

    CallBuiltin("variable_instance_set", {gui, ScriptVar("map_width"), ScriptVar(31.25)});
    Call(v_refreshMapBG, ScriptVar());
    EXPECT_EQ(CallBuiltin("surface_get_width", {Get(gui, "surfMinimap")}).Real(), 31);
}

TEST_F(HudTest, ThePassDrawsTheRowTheBarsTheFiguresAndTheToggle)
{
    ASSERT_TRUE(Enter()) << Log();
    Step();
    // The hit-point bar 80 % full: red to x = 64 of 1..80; mana 60 %
    // purple; experience 37 % yellow.
    EXPECT_GT(Count(3, 3, 60, 5, 255, 0, 0), 100) << "hit points";
    EXPECT_EQ(Count(68, 3, 79, 5, 255, 0, 0), 0);
    EXPECT_GT(Count(3, 16, 45, 18, 128, 0, 128, 12), 60) << "mana";
    EXPECT_EQ(Count(52, 16, 79, 18, 128, 0, 128, 12), 0);
    EXPECT_GT(Count(3, 30, 26, 32, 255, 255, 0), 40) << "experience";
    EXPECT_EQ(Count(34, 30, 79, 32, 255, 255, 0), 0);
    // The figures over the bars ("80/100", "30/50", "37%") in white.
    EXPECT_GT(White(20, 3, 50, 11), 6) << "hp figure";
    EXPECT_GT(White(25, 31, 45, 38), 4) << "37%";
    // Ping and frame rate at the bottom left, the anti-logout prefix.
    EXPECT_GT(White(1, 354, 40, 376), 10);
    EXPECT_GT(White(8, 42, 40, 48), 4);
    // The pad's cells (0.65 over the world) and the top bar's buttons.
    EXPECT_GT(Count(16, 216, 64, 264, 64, 64, 80, 40) + Count(16, 216, 64, 264, 110, 110, 130, 60), 500) << "pad";
    EXPECT_GT(White(500, 2, 550, 16), 4) << "Account";
    // The toggle in mode 0: frame 1 of sprite 162 at (546, 31).
    EXPECT_GT(Count(548, 33, 568, 53, 40, 170, 60), 300) << "mode 0";
    // The change-name button at (281, 1).
    EXPECT_GT(Count(283, 2, 319, 11, 46, 111, 216), 100) << "change-name";

    // Figures that are no numbers, and maxima of 0: empty bars, no error.
    const ScriptVar player = Player();
    CallBuiltin("variable_instance_set", {player, ScriptVar("hp"), ScriptVar("lots")});
    CallBuiltin("variable_instance_set", {player, ScriptVar("maxMp"), ScriptVar(0.0)});
    CallBuiltin("variable_instance_set", {player, ScriptVar("canChangeName"), ScriptVar("yes")});
    CallBuiltin("variable_instance_set", {GUI(), ScriptVar("optPvp"), ScriptVar(7.0)});
    Step();
    EXPECT_EQ(Count(3, 3, 79, 5, 255, 0, 0), 0);
    EXPECT_EQ(Count(3, 16, 79, 18, 128, 0, 128, 12), 0);
    EXPECT_EQ(Count(540, 25, 575, 60, 40, 170, 60), 0) << "no toggle for mode 7";
    EXPECT_EQ(Count(283, 2, 319, 11, 46, 111, 216), 0) << "canChangeName is not true";
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();

    // Without the local player the row and the toggle are drawn alone.
    CallBuiltin("instance_deactivate_object", {player});
    CallBuiltin("variable_instance_set", {GUI(), ScriptVar("optPvp"), ScriptVar(2.0)});
    Step();
    EXPECT_GT(Count(548, 33, 568, 53, 220, 40, 40), 300) << "mode 2";
    EXPECT_EQ(White(20, 3, 50, 11), 0);
    CallBuiltin("instance_activate_object", {player});
}

TEST_F(HudTest, TheWebsitePairOpensTheBrowserOnceAndCloses)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar gui = GUI();
    CallBuiltin("variable_instance_set", {gui, ScriptVar("menu_state_draw"), Compiled_GetGlobal(v_menu_website_draw)});
    Step();
    ASSERT_EQ(Launches().size(), 1u);
    EXPECT_EQ(Launches()[0].back(), "https://rpgonline.example");
    EXPECT_TRUE(Get(gui, "menu_clicked").Bool());
    EXPECT_TRUE(Get(gui, "menu_state_draw") == Compiled_GetGlobal(v_menu_closed_draw));
    EXPECT_TRUE(Get(gui, "menu_state") == Compiled_GetGlobal(v_menu_closed));
    Step();
    EXPECT_EQ(Launches().size(), 1u);
    // The closed pair leaves menu_clicked as it was.
    EXPECT_TRUE(Get(gui, "menu_clicked").Bool());
}

// The server hears every target change: selecting the monster twice drops
// it again, noone sends null, a vanished target is reported once; the
// toggle sends the mode it shows and shows the mode the server answers,
// dropping a player target in modes 1 and 2.
TEST_F(HudTest, TargetsAndTheToggleAsTheServerSeesThem)
{
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Expect(R"({"Type":"AttackUpdate","id":null})"),
                                    Peer_Expect(R"({"Type":"AttackUpdate","id":2001})"),
                                    Peer_Expect(R"({"Type":"AttackUpdate","id":null})"),
                                    Peer_Expect(R"({"Type":"AttackUpdate","id":null})"),
                                    Peer_Expect(R"({"Type":"AttackUpdate","id":2001})"),
                                    Peer_Expect(R"({"Type":"AttackUpdate","id":null})"),
                                    Peer_Expect(R"({"Type":"PvPSet","enable":0})"),
                                    Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"pvpSet","entityId":1001,"enable":1}]})"),
                                    Peer_Expect(R"({"Type":"AttackUpdate","id":2004})"),
                                    Peer_Expect(R"({"Type":"PvPSet","enable":1})"),
                                    Peer_Expect(R"({"Type":"AttackUpdate","id":null})")}))
        << Log() << Traces();
    const ScriptVar gui = GUI();
    const ScriptVar rat = Find(kMonster);
    // The HUD in the world room: the bars and the mode-0 toggle.
    Step();
    EXPECT_GT(Count(3, 3, 60, 5, 255, 0, 0), 100) << "hit points";
    EXPECT_GT(Count(548, 33, 568, 53, 40, 170, 60), 300) << "mode 0";

    EXPECT_TRUE(Call(v_selectTarget, rat).Bool());
    EXPECT_TRUE(Get(gui, "attackTarget") == rat);
    EXPECT_TRUE(Call(v_selectTarget, rat).Bool());
    EXPECT_EQ(Get(gui, "attackTarget").Real(), kNoone);
    // Nothing to select: no message.
    EXPECT_FALSE(Call(v_selectTarget, ScriptVar(kNoone)).Bool());
    CallBuiltin("variable_instance_set", {rat, ScriptVar("visible"), ScriptVar(false)});
    EXPECT_FALSE(Call(v_selectTarget, rat).Bool());
    CallBuiltin("variable_instance_set", {rat, ScriptVar("visible"), ScriptVar(true)});
    Call(v_setTarget, ScriptVar(kNoone));
    // The target upkeep: reported once when the monster is gone.
    Call(v_setTarget, rat);
    CallBuiltin("instance_destroy", {rat});
    Step();
    Step();
    EXPECT_EQ(Get(gui, "attackTarget").Real(), kNoone);

    // The toggle: mode 0 keeps the target; the server's pvpSet shows 907.
    Press(556, 41);
    ASSERT_TRUE(Until([&] {
        peer.Frame();
        return Get(gui, "optPvp").Real() == 1;
    })) << Traces();
    Step();
    EXPECT_GT(Count(548, 33, 568, 53, 230, 190, 30), 300) << "mode 1 (sprite 907)";
    const ScriptVar cedric = Find(kOther);
    Call(v_setTarget, cedric);
    Press(556, 41);
    EXPECT_EQ(Get(gui, "attackTarget").Real(), kNoone) << "a player target is dropped in mode 1";
    ASSERT_TRUE(Until([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    EXPECT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
}

}  // namespace
