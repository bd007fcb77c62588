// The in-game HUD on the game's own data file: objGUI's starting state and
// layout, its target methods as the server hears them, the minimap's
// picture, the Draw GUI pass read back from the screen under the offscreen
// video driver, and the closed and website window pairs. The world room's
// GUI layer is 600 x 378 on the 1200 x 756 window: two screen pixels to a
// GUI unit. The player (1001) is in world 3 at tile (10, 7), a monster
// (2001) ten tiles away (out of reporting range) and another player (2004)
// beside it.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Text_Recorder.h"
#include "World_Screen_Fixture.h"
#include "foundation/Hud_Fit.h"

namespace {

class HudTest : public WorldScreenTest {};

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
    } boxes[] = {{"party_bg_pos", 257, 96, 66, 100},       {"party_btn_invite", 268, 145, 44, 16},
                 {"party_spr_rply_bg", 220, 55, 140, 72},   {"party_btn_rply_deny", 302, 89, 44, 16}};
    for (const Box& b : boxes) {
        const ScriptVar r = Get(gui, b.name);
        EXPECT_EQ(Member(r, "x").Real(), b.x) << b.name;
        EXPECT_EQ(Member(r, "y").Real(), b.y) << b.name;
        EXPECT_EQ(Member(r, "width").Real(), b.w) << b.name;
        EXPECT_EQ(Member(r, "height").Real(), b.h) << b.name;
    }
    EXPECT_EQ(Member(Get(gui, "hotkeys_start"), "x").Real(), 550 - 48);
    EXPECT_EQ(Member(Get(gui, "hotkeys_start"), "i").Real(), 32);
    EXPECT_EQ(Member(Get(gui, "hotkeys_menu_start"), "x").Real(), 494 - 31);
    EXPECT_EQ(Member(Get(gui, "hotkeys_menu_start"), "i").Real(), 31);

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
    // The room's seven layers, each in its own tile colour: a cell of each
    // layer's own tiles, one pixel a tile.
    struct Cell {
        const char* layer;
        int x, y, r, g, b;
    };
    constexpr Cell kCells[] = {{"Base", 2, 2, 76, 140, 60},     {"Ground1", 24, 4, 168, 150, 110},
                               {"Ground2", 33, 22, 96, 72, 44},  {"Walls1", 28, 33, 110, 90, 80},
                               {"Walls2", 46, 20, 150, 60, 50},  {"Decor1", 40, 40, 34, 96, 58},
                               {"Decor2", 35, 44, 196, 120, 176}};
    for (const Cell& cell : kCells) {
        const uint32_t c = uint32_t(
            CallBuiltin("surface_getpixel", {surface, ScriptVar(double(cell.x)), ScriptVar(double(cell.y))}).Real());
        EXPECT_NEAR(int(c & 0xFF), cell.r, 12) << cell.layer;
        EXPECT_NEAR(int((c >> 8) & 0xFF), cell.g, 12) << cell.layer;
        EXPECT_NEAR(int((c >> 16) & 0xFF), cell.b, 12) << cell.layer;
    }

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

    // No tile anywhere: the picture is opaque black.
    for (const char* name : {"Base", "Walls1"})
        CallBuiltin("layer_destroy", {CallBuiltin("layer_get_id", {ScriptVar(name)})});
    Call(v_refreshMapBG, ScriptVar());
    surface = Get(gui, "surfMinimap");
    for (double at : {0.0, 15.0, 30.0}) {
        const double c = CallBuiltin("surface_getpixel_ext", {surface, ScriptVar(at), ScriptVar(at)}).Real();
        EXPECT_EQ(uint32_t(c), 0xFF000000u) << at;
    }
}

TEST_F(HudTest, ThePassDrawsTheRowTheBarsTheFiguresAndTheToggle)
{
    m_screen.Watch();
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

// Whatever the server sends, the bars fill within their frames and their
// figures stay over them, drawn smaller where they are wide (the player
// keeps the values as sent).
TEST_F(HudTest, BarsAndFiguresStayInTheirBoxesWhateverTheValues)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    Step();
    // Right of the bars (x 81 on) only the world shows.
    const int beside = White(81, 1, 200, 41);
    const struct {
        const char* what;
        const char* recover;  // hp and mp of a charRecover
        const char* maxima;   // maxHp, maxMp and experience set directly
        bool hpFull;
        bool legible;  // the hit-point figure at a readable size
    } cases[] = {
        {"a maximum below 0", R"("hp":5,"mp":5)", "[-100,50,37]", false, true},
        {"2^63 hit points, mana below 0", R"("hp":9223372036854775808,"mp":-5)", "[100,50,37]", true, true},
        // Hundreds of digits: drawn too small to read, but inside.
        {"every figure huge", R"("hp":1e300,"mp":1e300)", "[1e300,9223372036854775807,1e300]", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dispatch(std::string(R"({"Type":"Deltas","deltas":[{"event":"charRecover","entityId":1001,)") + c.recover +
                 "}]}");
        const ScriptVar m = CallBuiltin("json_parse", {ScriptVar(c.maxima)});
        CallBuiltin("variable_instance_set", {Player(), ScriptVar("maxHp"), m[0]});
        CallBuiltin("variable_instance_set", {Player(), ScriptVar("maxMp"), m[1]});
        CallBuiltin("variable_instance_set", {Player(), ScriptVar("experience"), m[2]});
        Step();
        EXPECT_EQ(Count(81, 1, 200, 41, 255, 0, 0), 0) << "no red past the frames";
        EXPECT_EQ(White(81, 1, 200, 41), beside) << "no figure past the bars";
        EXPECT_EQ(White(70, 1, 81, 41), 0) << "the figures end short of the bars' ends";
        if (c.hpFull) {
            EXPECT_GT(Count(3, 3, 20, 5, 255, 0, 0) + Count(60, 3, 78, 5, 255, 0, 0), 60);
        }
        if (c.legible) {
            EXPECT_GT(White(2, 2, 69, 12), 6) << "the hit-point figure";
        }
    }
    EXPECT_GT(Get(Player(), "hp").Real(), 1e299) << "the value as sent";
    // Values no message carries: not a number, infinities.
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<const char*, double> odd[] = {{"hp", std::nan("")}, {"maxHp", 100}, {"mp", -inf},
                                                  {"maxMp", 50},         {"experience", inf}};
    for (const auto& [name, value] : odd)
        CallBuiltin("variable_instance_set", {Player(), ScriptVar(name), ScriptVar(value)});
    Step();
    EXPECT_EQ(Count(81, 1, 200, 41, 255, 0, 0), 0);
    EXPECT_EQ(White(81, 1, 200, 41), beside);
    EXPECT_EQ(White(70, 1, 81, 41), 0);
    EXPECT_GT(White(2, 2, 69, 12), 6) << "the hit-point figure";
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

// The figures show the player's numbers as the server sent them, past
// their maximum too, over bars that are full: 104 % of the level between
// a kill and the level-up (level 1 needs 100 with formulaVariation 50),
// 120 of 100 hit points, 55 of 50 mana.
TEST_F(HudTest, FiguresPastTheirMaximumShowTheirNumbersOverFullBars)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar player = Player();
    CallBuiltin("variable_instance_set", {player, ScriptVar("experience"), ScriptVar(104.0)});
    CallBuiltin("variable_instance_set", {player, ScriptVar("hp"), ScriptVar(120.0)});
    CallBuiltin("variable_instance_set", {player, ScriptVar("mp"), ScriptVar(55.0)});
    TextRecorder recorder;
    RecordedTexts().clear();
    Step();
    const struct {
        double y;
        const char* text;
    } figures[] = {{7, "120/100"}, {21, "55/50"}, {34, "104%"}};
    for (const auto& f : figures) {
        SCOPED_TRACE(f.text);
        std::vector<DrawnText> at;
        for (const DrawnText& t : RecordedTexts())
            if (t.x == 35 && t.y == f.y) at.push_back(t);
        ASSERT_EQ(at.size(), 1u);
        EXPECT_EQ(at[0].text, f.text);
        EXPECT_EQ(at[0].colour, 16777215);
        EXPECT_DOUBLE_EQ(at[0].scale, 0.65 * Screen_HudFit(nullptr, nullptr)) << "it fits at its scale";
    }
    // Full bars: the fill reaches the frame's right end.
    EXPECT_GT(Count(70, 3, 79, 5, 255, 0, 0), 20) << "hit points";
    EXPECT_GT(Count(70, 16, 79, 18, 128, 0, 128, 12), 20) << "mana";
    EXPECT_GT(Count(70, 30, 79, 32, 255, 255, 0), 20) << "experience";
    EXPECT_EQ(Get(player, "hp").Real(), 120) << "the value as sent";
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
    // The closed pair leaves menu_clicked as the HUD's pointer pass left it.
    EXPECT_FALSE(Get(gui, "menu_clicked").Bool());
}

// The server hears every target change: selecting the monster twice drops
// it again, noone sends null, a vanished target is reported once; the
// toggle sends the mode it shows and shows the mode the server answers,
// dropping a player target in modes 1 and 2.
TEST_F(HudTest, TargetsAndTheToggleAsTheServerSeesThem)
{
    m_screen.Watch();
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
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(gui, "optPvp").Real() == 1;
    })) << Traces();
    Step();
    EXPECT_GT(Count(548, 33, 568, 53, 230, 190, 30), 300) << "mode 1 (sprite 907)";
    const ScriptVar cedric = Find(kOther);
    Call(v_setTarget, cedric);
    Press(556, 41);
    EXPECT_EQ(Get(gui, "attackTarget").Real(), kNoone) << "a player target is dropped in mode 1";
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    EXPECT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
}

}  // namespace
