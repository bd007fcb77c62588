// The HUD under the pointer and the function keys, on the game's own data
// file in world 3: the position and type queries, the top bar's windows,
// world clicks (targets, the other player's and the NPC's windows, pushes),
// the hotkey bar's cells and keys, the armed slot, the chooser, and what
// the bar draws. The player (1001) stands at tile (10, 7); the tests put
// their own entities around it, inside the view.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Call_Recorder.h"
#include "Dev_Server.h"
#include "World_Screen_Fixture.h"
#include "foundation/Foundation_Scripts.h"
#include "game/peer/Peer_Messages.h"
#include "hud/objGUI/objGUI.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

CompiledVariable v_items{"items"};
CompiledVariable v_spells{"spells"};
CompiledVariable v_view_camera{"view_camera"};
CompiledVariable v_menu_inventory{"menu_inventory"};
CompiledVariable v_menu_options{"menu_options"};
CompiledVariable v_menu_otherPlayer{"menu_otherPlayer"};
CompiledVariable v_menu_chat{"menu_chat"};
CompiledVariable v_menu_chat_draw{"menu_chat_draw"};
CompiledVariable v_menu_shop_npc{"menu_shop_npc"};
CompiledVariable v_menu_shop_npc_draw{"menu_shop_npc_draw"};
CompiledVariable v_pointer_null{"pointer_null"};
CompiledVariable v_room_speed{"room_speed"};
CompiledBuiltin b_alarm_get{"alarm_get"};
CompiledBuiltin b_alarm_set{"alarm_set"};

ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }
std::string Str(const ScriptVar& v) { return CallBuiltin("string", {v}).Text(); }

// Items by id (sprite 100 + id where it has one): 7 a potion, 12 a rune
// used on a target, 13 a rune that hits anywhere, 14 a rune with another
// reqTarget, 15 a rune and a potion at once, 16 to 19 and 21 to 24 more
// potions, 20 a helmet.
std::string Items()
{
    std::string out = "[";
    for (int k = 0; k < 30; ++k) {
        std::string tags;
        switch (k) {
        case 7: tags = R"([{"id":"potion","level":1,"vocation":1}])"; break;
        case 12: tags = R"([{"id":"rune","reqTarget":"yes"}])"; break;
        case 13: tags = R"([{"id":"value"},{"id":"rune","action":{"hitAnywhere":true}},{"id":"x","action":{"hitAnywhere":false}}])"; break;
        case 14: tags = R"([{"id":"rune","reqTarget":"never"}])"; break;
        case 15: tags = R"([{"id":"rune","reqTarget":"optional"},{"id":"potion","level":1,"vocation":1}])"; break;
        case 20: tags = R"([{"id":"helmet"}])"; break;
        default:
            if (k > 15 && k < 25) tags = R"([{"id":"potion","level":1,"vocation":1}])";
            break;
        }
        out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"sprite":)" +
               std::to_string(k < 25 ? k : 999) + (tags.empty() ? "" : R"(,"tags":)" + tags) + "}";
    }
    return out + "]";
}
// 0: a heal with a status effect; 1: a field on any tile; 2: no action;
// 3: hitAnywhere as a text the engine cannot read.
const char* kSpells = R"([{"minLevel":1,"vocationAllow":31,"cost":1,"sprite":26,"action":{"statusEffect":{"id":"haste"}}},)"
                      R"({"minLevel":1,"vocationAllow":31,"cost":1,"sprite":27,"action":{"hitAnywhere":true}},)"
                      R"({"minLevel":1,"vocationAllow":31,"cost":1,"sprite":28},)"
                      R"({"minLevel":1,"vocationAllow":31,"cost":1,"sprite":29,"action":{"hitAnywhere":"maybe"}}])";
// Inventory: 0 potion 7, 1 rune 12, 2 rune 13, 3 rune 14, 4 item 15.
const char* kInv = R"([{"id":7,"amt":5},{"id":12,"amt":3},{"id":13,"amt":2},{"id":14,"amt":1},{"id":15,"amt":1}])";

class HudPointerTest : public WorldScreenTest {
protected:
    // The view's top-left corner in the room.
    static double ViewX() { return CallBuiltin("camera_get_view_x", {Compiled_GetGlobalAt(v_view_camera, 0)}).Real(); }
    static double ViewY() { return CallBuiltin("camera_get_view_y", {Compiled_GetGlobalAt(v_view_camera, 0)}).Real(); }
    // The GUI point over the centre of a tile.
    static int GX(double tx) { return int(tx * 32 + 16 - ViewX()); }
    static int GY(double ty) { return int(ty * 32 + 16 - ViewY()); }

    static void Set(const ScriptVar& ins, const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {ins, ScriptVar(name), v});
    }
    static void SetGUI(const char* name, const ScriptVar& v) { Set(GUI(), name, v); }
    // Presses and releases of a device at a GUI point, a frame each.
    void Down(int x, int y, int device = 0)
    {
        if (device == 0) {
            IO_OnMouseMove(x * kScale, y * kScale);
            IO_OnMouseButtonDown(1, x * kScale, y * kScale);
        } else {
            IO_OnTouchDevice(device, x * kScale, y * kScale, true);
        }
        Step();
    }
    void Up(int x, int y, int device = 0)
    {
        if (device == 0) {
            IO_OnMouseMove(x * kScale, y * kScale);
            IO_OnMouseButtonUp(1, x * kScale, y * kScale);
        } else {
            IO_OnTouchDevice(device, x * kScale, y * kScale, false);
        }
        Step();
    }
    void Click(int x, int y, int device = 0)
    {
        Down(x, y, device);
        Up(x, y, device);
    }
    void Key(int vk)
    {
        IO_OnKeyDown(vk, false);
        Step();
        IO_OnKeyUp(vk);
        Step();
    }
    // The test's databases and inventory; a level-20 knight with mana.
    void Equip()
    {
        Compiled_SetGlobal(v_items, Json(Items()));
        Compiled_SetGlobal(v_spells, Json(kSpells));
        Set(Player(), "inv", Json(kInv));
        Set(Player(), "level", ScriptVar(20.0));
        Set(Player(), "vocation", ScriptVar(2.0));
        Set(Player(), "mp", ScriptVar(100.0));
    }
    static bool Is(const char* variable, const CompiledVariable& pair)
    {
        return Get(GUI(), variable) == Compiled_GetGlobal(pair);
    }
    static double Target() { return Get(GUI(), "attackTarget").Real(); }
};

TEST_F(HudPointerTest, QueriesFindTheFirstVisibleAndTellTargets)
{
    ASSERT_TRUE(Enter()) << Log();
    Spawn(R"({"type":5,"entityId":2101,"worldInd":3,"x":11,"y":7,"name":"A"},)"
          R"({"type":5,"entityId":2102,"worldInd":3,"x":11,"y":7,"name":"B"},)"
          R"({"type":2,"entityId":2103,"worldInd":3,"x":13,"y":7,"name":"Trader","sprite":"sprNpcTrader"},)"
          R"({"type":4,"entityId":2104,"worldInd":3,"x":14,"y":7,"itemId":0,"amount":3},)"
          R"({"type":1,"entityId":2105,"worldInd":3,"x":15,"y":7,"name":"Zed","visible":false})");
    const ScriptVar x(11 * 32 + 16.0), y(7 * 32 + 16.0), entity(kObjEntity);
    auto visible = [&](const ScriptVar& px, const ScriptVar& py, double obj) {
        return Compiled_CallScript(dvl_Script_instance_position_visible, nullptr, nullptr, px, py, ScriptVar(obj));
    };
    // The engine's own order at the point decides which one is first.
    const ScriptVar list = CallBuiltin("ds_list_create", {});
    CallBuiltin("instance_position_list", {x, y, ScriptVar(kObjMonster), list, ScriptVar(false)});
    ASSERT_EQ(CallBuiltin("ds_list_size", {list}).Real(), 2);
    const ScriptVar first = CallBuiltin("ds_list_find_value", {list, ScriptVar(0.0)});
    const ScriptVar second = CallBuiltin("ds_list_find_value", {list, ScriptVar(1.0)});
    CallBuiltin("ds_list_destroy", {list});
    EXPECT_EQ(visible(x, y, kObjMonster).Real(), first.Real());
    Set(first, "visible", ScriptVar(false));
    EXPECT_EQ(visible(x, y, kObjEntity).Real(), second.Real());
    Set(second, "visible", ScriptVar(false));
    EXPECT_EQ(visible(x, y, kObjMonster).Real(), kNoone);
    EXPECT_EQ(visible(ScriptVar(5.0), ScriptVar(5.0), kObjEntity).Real(), kNoone);

    // validType: visible players and monsters only; type before visible;
    // an object without type says so.
    auto valid = [](const ScriptVar& ins) {
        return Compiled_CallScript(dvl_Script_validType, nullptr, nullptr, ins).Bool();
    };
    Set(second, "visible", ScriptVar(true));
    EXPECT_TRUE(valid(second));
    EXPECT_FALSE(valid(first));
    Set(Find(2105), "visible", ScriptVar(false));
    EXPECT_FALSE(valid(Find(2105)));           // an invisible player
    Set(Find(2105), "visible", ScriptVar(true));
    EXPECT_TRUE(valid(Find(2105)));
    for (double npcDropDecor : {2103.0, 2104.0}) EXPECT_FALSE(valid(Find(npcDropDecor))) << npcDropDecor;
    Set(second, "type", ScriptVar("5"));       // the server's kind must be a number
    EXPECT_FALSE(valid(second));
    Set(second, "type", ScriptVar(3.0));
    EXPECT_FALSE(valid(second));
    Set(second, "type", ScriptVar(5.0));
    Traces().clear();
    EXPECT_FALSE(valid(GUI()));
    EXPECT_EQ(Traces(), "Error! Object: objGUI doesn't have a type! All entities must have a type!\n");

    // adjacentTo: the same instance at once; a tile apart touches, two do not.
    auto adjacent = [](const ScriptVar& a, const ScriptVar& b) {
        return Compiled_CallScript(dvl_Script_adjacentTo, nullptr, nullptr, a, b);
    };
    EXPECT_TRUE(adjacent(GUI(), GUI()).Bool());
    EXPECT_TRUE(adjacent(Player(), second).Bool());
    EXPECT_FALSE(adjacent(Player(), Find(2103)).Bool());
    // A first argument that names no instance answers undefined, no error.
    const ScriptVar gone = Find(2104);
    CallBuiltin("instance_destroy", {gone});
    ASSERT_EQ(CallBuiltin("instance_number", {ScriptVar(kObjDrop)}).Real(), 0);
    for (const ScriptVar& none : {ScriptVar(kNoone), gone, ScriptVar(kObjDrop)})
        EXPECT_EQ(adjacent(none, Player()).Kind(), VALUE_UNDEFINED) << none.Real();

    // instance_position_sprite: the first in list order with the sprite,
    // each instance traced.
    Traces().clear();
    const ScriptVar spr = Get(first, "sprite_index");
    EXPECT_EQ(Compiled_CallScript(dvl_Script_instance_position_sprite, nullptr, nullptr, x, y, entity, spr).Real(),
              first.Real());
    EXPECT_EQ(Traces().find("instance_position_sprite ins count: 2\n"), 0u) << Traces();
    EXPECT_EQ(Compiled_CallScript(dvl_Script_instance_position_sprite, nullptr, nullptr, x, y, entity,
                                  ScriptVar(-7.0)).Real(),
              kNoone);
}

TEST_F(HudPointerTest, TopBarButtonsToggleTheirWindowsAndMenuSwapClearsTheSelection)
{
    ASSERT_TRUE(Enter()) << Log();
    // Inventory (pad 9 at (410, 1)) opens, then closes; Account replaces it.
    Click(420, 8);
    EXPECT_TRUE(Is("menu_state", v_menu_inventory));
    Click(420, 8);
    EXPECT_TRUE(Is("menu_state", v_menu_closed));
    Click(420, 8);
    Click(516, 8);
    EXPECT_TRUE(Is("menu_state", v_menu_options));
    // Overlapping buttons all toggle, in the bar's order: with Account
    // over Inventory and Account open, Inventory replaces it, then
    // Account replaces Inventory.
    CallBuiltin("variable_struct_set", {Get(GUI(), "pad")[10], ScriptVar("x"), ScriptVar(410.0)});
    Click(420, 8);
    EXPECT_TRUE(Is("menu_state", v_menu_options));

    // menu_swap: the inputs it finds are destroyed, the selection cleared;
    // a struct is not taken for an instance.
    const ScriptVar input = CallBuiltin("instance_create_depth", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(0.0),
                                                                  ScriptVar(double(kObjOnline))});
    ASSERT_TRUE(Exists(input));
    SetGUI("slot_drop_input_ins", input);
    SetGUI("change_pwd_ins_old", Json("{}"));
    SetGUI("slot_selected", ScriptVar(3.0));
    Compiled_CallScript(dvl_Script_menu_swap, FirstInstance(int32_t(kObjGUI)), FirstInstance(int32_t(kObjGUI)),
                        Compiled_GetGlobal(v_menu_closed), Compiled_GetGlobal(v_menu_closed_draw),
                        Compiled_GetGlobal(v_menu_options), ScriptVar());
    EXPECT_TRUE(Is("menu_state", v_menu_closed));
    EXPECT_FALSE(Exists(input));
    EXPECT_EQ(Get(GUI(), "slot_selected").Real(), kNoone);
}

// The gesture that opens a window is the opener's: the press on the top
// bar's Inventory, dragged onto the grid and released there, selects no
// stack (the grid selects on a release); a click on a player drawn under
// the close button of the window it opens leaves that window open. The
// next click in each window is its own.
TEST_F(HudPointerTest, TheGestureThatOpensAWindowActsOnNothingInIt)
{
    ASSERT_TRUE(Enter()) << Log();
    Equip();
    const int slot1x = 260 + 32 + 16, slot1y = 76 + 16;  // the grid's second cell
    Down(420, 8);
    ASSERT_TRUE(Is("menu_state", v_menu_inventory));
    Up(slot1x, slot1y);
    Step();
    EXPECT_EQ(Get(GUI(), "slot_selected").Real(), kNoone);
    Click(slot1x, slot1y);
    EXPECT_EQ(Get(GUI(), "slot_selected").Real(), 1);
    Click(420, 8);
    ASSERT_TRUE(Is("menu_state", v_menu_closed));

    // Bob, far from the character, drawn under the middle of the close
    // button of the other player's window.
    Spawn(R"({"type":1,"entityId":2103,"worldInd":3,"x":4,"y":3,"name":"Bob"})");
    const ScriptVar bob = Find(2103);
    const ScriptVar bg = Get(GUI(), "party_bg_pos");
    const int cx = int(Member(bg, "x").Real() + 68 + CallBuiltin("sprite_get_width", {ScriptVar(987.0)}).Real() / 2);
    const int cy = int(Member(bg, "y").Real() + CallBuiltin("sprite_get_height", {ScriptVar(987.0)}).Real() / 2);
    for (const char* a : {"x", "draw_x"}) Set(bob, a, ScriptVar(ViewX() + cx));
    for (const char* a : {"y", "draw_y"}) Set(bob, a, ScriptVar(ViewY() + cy));
    Step();
    Click(cx, cy);
    EXPECT_EQ(Get(GUI(), "viewTarget").Real(), bob.Real());
    EXPECT_TRUE(Is("menu_state", v_menu_otherPlayer));
    Step();
    EXPECT_TRUE(Is("menu_state", v_menu_otherPlayer));
    Click(cx, cy);
    EXPECT_TRUE(Is("menu_state", v_menu_closed));

    // A quick second click: the first click's release and the press that
    // opens the inventory fall in one step. That press is the opening
    // gesture for as long as its button stays down: its release over the
    // grid selects nothing either.
    Down(40, 200);
    ASSERT_TRUE(Is("menu_state", v_menu_closed));
    IO_OnMouseButtonUp(1, 40 * kScale, 200 * kScale);
    IO_OnMouseMove(420 * kScale, 8 * kScale);
    IO_OnMouseButtonDown(1, 420 * kScale, 8 * kScale);
    Step();
    ASSERT_TRUE(Is("menu_state", v_menu_inventory));
    SetGUI("slot_selected", ScriptVar(kNoone));
    Step();
    Step();
    Up(slot1x, slot1y);
    Step();
    EXPECT_EQ(Get(GUI(), "slot_selected").Real(), kNoone) << "the opening press's release picked a stack";
    Click(slot1x, slot1y);
    EXPECT_EQ(Get(GUI(), "slot_selected").Real(), 1);
}

TEST_F(HudPointerTest, WorldPressesTargetMonstersFirstAndOpenWindowsOnlyWhenClosed)
{
    ASSERT_TRUE(Enter()) << Log();
    Spawn(R"({"type":5,"entityId":2101,"worldInd":3,"x":13,"y":5,"name":"Rat"},)"
          R"({"type":1,"entityId":2102,"worldInd":3,"x":13,"y":5,"name":"Ann"},)"
          R"({"type":1,"entityId":2103,"worldInd":3,"x":8,"y":4,"name":"Bob"},)"
          R"({"type":2,"entityId":2104,"worldInd":3,"x":8,"y":4,"name":"Trader","sprite":"sprNpcTrader"},)"
          R"({"type":2,"entityId":2105,"worldInd":3,"x":9,"y":8,"name":"Depot","sprite":"sprNpcDepot"},)"
          R"({"type":5,"entityId":2106,"worldInd":3,"x":4,"y":9,"name":"Under the pad"})");
    Step();
    const ScriptVar rat = Find(2101);
    // A monster and a player on one point: the monster; again: no target.
    Click(GX(13), GY(5));
    EXPECT_EQ(Target(), rat.Real());
    EXPECT_TRUE(Is("menu_state", v_menu_closed)) << "a target opens no window";
    Click(GX(13), GY(5));
    EXPECT_EQ(Target(), kNoone);
    // Clicks hit where entities are drawn, and positions come back.
    Set(rat, "draw_x", ScriptVar(12 * 32 + 16.0));
    Click(GX(13), GY(5));
    EXPECT_EQ(Target(), kNoone);
    EXPECT_EQ(Get(GUI(), "viewTarget").Real(), Find(2102).Real()) << "Ann alone under the pointer";
    EXPECT_TRUE(Is("menu_state", v_menu_otherPlayer));
    Click(GX(12), GY(5));
    EXPECT_EQ(Target(), rat.Real());
    EXPECT_EQ(Get(rat, "x").Real(), 13 * 32 + 16);
    EXPECT_EQ(Get(rat, "temp_x").Real(), 13 * 32 + 16);
    Set(rat, "draw_x", ScriptVar(13 * 32 + 16.0));
    Call(v_setTarget, ScriptVar(kNoone));

    // With a window open another player or an NPC opens nothing (a window
    // that keeps itself open: the other player's closes without its player).
    ASSERT_TRUE(Is("menu_state", v_menu_otherPlayer));
    SetGUI("viewTarget", ScriptVar(kNoone));
    SetGUI("menu_state", Compiled_GetGlobal(v_menu_chat));
    SetGUI("menu_state_draw", Compiled_GetGlobal(v_menu_chat_draw));
    Click(GX(8), GY(4));
    EXPECT_TRUE(Is("menu_state", v_menu_chat));
    EXPECT_EQ(Get(GUI(), "npcSelected").Real(), kNoone);
    EXPECT_EQ(Get(GUI(), "viewTarget").Real(), kNoone);
    // Closed: Bob's window opens; the Trader on his tile is out of reach
    // (two and three tiles from the player at (10, 7)).
    SetGUI("menu_state", Compiled_GetGlobal(v_menu_closed));
    Click(GX(8), GY(4));
    EXPECT_EQ(Get(GUI(), "viewTarget").Real(), Find(2103).Real());
    EXPECT_TRUE(Is("menu_state", v_menu_otherPlayer));
    // Beside the player, both at once: the player's window, then the NPC's
    // over it.
    SetGUI("menu_state", Compiled_GetGlobal(v_menu_closed));
    Set(Find(2103), "x", ScriptVar(9 * 32 + 16.0));
    Set(Find(2103), "draw_x", ScriptVar(9 * 32 + 16.0));
    Set(Find(2103), "y", ScriptVar(8 * 32 + 16.0));
    Set(Find(2103), "draw_y", ScriptVar(8 * 32 + 16.0));
    Click(GX(9), GY(8));
    EXPECT_EQ(Get(GUI(), "viewTarget").Real(), Find(2103).Real());
    EXPECT_EQ(Get(GUI(), "npcSelected").Real(), Find(2105).Real());
    EXPECT_TRUE(Is("menu_state", v_menu_shop_npc));
    EXPECT_TRUE(Is("menu_state_draw", v_menu_shop_npc_draw));
    // Within 64 px the NPC's window toggles whatever npcSelected holds.
    Set(Find(2103), "visible", ScriptVar(false));
    SetGUI("menu_state", Compiled_GetGlobal(v_menu_closed));
    SetGUI("npcSelected", Find(2104));
    Click(GX(9), GY(8));
    EXPECT_EQ(Get(GUI(), "npcSelected").Real(), Find(2105).Real());
    EXPECT_TRUE(Is("menu_state", v_menu_shop_npc));

    // A press on the pad, the top bar or a hotkey cell, or one the open
    // window takes, never targets what lies under it.
    const ScriptVar under = Find(2106);
    const ScriptVar padCell = Get(GUI(), "pad")[3];  // (16, 320)
    auto place = [&](double gx, double gy) {
        for (const char* a : {"x", "draw_x"}) Set(under, a, ScriptVar(ViewX() + gx));
        for (const char* a : {"y", "draw_y"}) Set(under, a, ScriptVar(ViewY() + gy));
    };
    SetGUI("menu_state", Compiled_GetGlobal(v_menu_closed));
    for (const auto& at : std::vector<std::pair<int, int>>{{300, 8}, {520, 70}}) {
        place(at.first, at.second);
        Click(at.first, at.second);
        EXPECT_EQ(Target(), kNoone) << at.first << "," << at.second;
        SetGUI("menu_state", Compiled_GetGlobal(v_menu_closed));
    }
    // The same press in the open world targets it, from devices 1 and 2 too.
    for (int device : {0, 1, 2}) {
        place(250, 250);
        Click(250, 250, device);
        EXPECT_EQ(Target(), under.Real()) << device;
        Call(v_setTarget, ScriptVar(kNoone));
    }
    // Last, as it walks the player: a press on a pad cell.
    const double left = Member(padCell, "x").Real() + 8, top = Member(padCell, "y").Real() + 8;
    place(left, top);
    Click(int(left), int(top));
    EXPECT_EQ(Target(), kNoone);
}


// The rules for another player under a world click: the guild rule, the
// press rules (level 20, no party test) for a player out of reach, the
// release rules (level 6, party exclusion) for one beside the player,
// whose press only arms a drag. Fields of the wrong kind fail their rule.
TEST_F(HudPointerTest, OtherPlayersAreTargetedByTheGuildPressAndReleaseRules)
{
    ASSERT_TRUE(Enter()) << Log();
    Spawn(R"({"type":1,"entityId":2101,"worldInd":3,"x":13,"y":5,"name":"Far"},)"
          R"({"type":1,"entityId":2102,"worldInd":3,"x":11,"y":7,"name":"Near"})");
    Step();
    const ScriptVar me = Player(), far = Find(2101), near = Find(2102);
    const ScriptVar null = Compiled_GetGlobal(v_pointer_null);
    struct Row {
        const char* what;
        bool nearby;  // the player beside (release rules) or out of reach (press rules)
        std::vector<std::pair<const char*, std::string>> mine, theirs;
        bool targeted;
    };
    const std::string on = R"({"enabled":1})", off = R"({"enabled":0})";
    const std::vector<Row> rows = {
        {"press: all at 20", false, {{"pvp", on}, {"level", "20"}, {"vocation", "2"}}, {{"level", "20"}, {"vocation", "4"}}, true},
        {"press: PvP off", false, {{"pvp", off}, {"level", "20"}, {"vocation", "2"}}, {{"level", "20"}, {"vocation", "4"}}, false},
        {"press: no PvP record", false, {{"pvp", "3"}, {"level", "20"}, {"vocation", "2"}}, {{"level", "20"}, {"vocation", "4"}}, false},
        {"press: theirs 19", false, {{"pvp", on}, {"level", "20"}, {"vocation", "2"}}, {{"level", "19"}, {"vocation", "4"}}, false},
        {"press: mine 19", false, {{"pvp", on}, {"level", "19"}, {"vocation", "2"}}, {{"level", "20"}, {"vocation", "4"}}, false},
        {"press: no vocation", false, {{"pvp", on}, {"level", "20"}, {"vocation", "2"}}, {{"level", "20"}, {"vocation", "1"}}, false},
        {"press: level as text", false, {{"pvp", on}, {"level", "20"}, {"vocation", "2"}}, {{"level", "\"20\""}, {"vocation", "4"}}, false},
        {"press: level 6 is not enough", false, {{"pvp", on}, {"level", "6"}, {"vocation", "2"}}, {{"level", "6"}, {"vocation", "4"}}, false},
        {"guilds differ", false, {{"pvp", on}, {"level", "1"}, {"guild", R"({"name":"A"})"}}, {{"level", "1"}, {"guild", R"({"name":"B"})"}}, true},
        {"guilds alike", false, {{"pvp", on}, {"level", "1"}, {"guild", R"({"name":"A"})"}}, {{"level", "1"}, {"guild", R"({"name":"A"})"}}, false},
        {"no guild", false, {{"pvp", on}, {"level", "1"}, {"guild", R"({"name":"A"})"}}, {{"level", "1"}, {"guild", "-1"}}, false},
        {"guild name no text", false, {{"pvp", on}, {"level", "1"}, {"guild", R"({"name":"A"})"}}, {{"level", "1"}, {"guild", R"({"name":5})"}}, false},
        {"guilds differ, PvP off", false, {{"pvp", off}, {"level", "1"}, {"guild", R"({"name":"A"})"}}, {{"level", "1"}, {"guild", R"({"name":"B"})"}}, false},
        {"release: level 6, other party", true, {{"pvp", on}, {"level", "6"}, {"vocation", "2"}, {"guild", "-1"}, {"partyId", "9"}}, {{"level", "6"}, {"vocation", "4"}, {"partyId", "5"}}, true},
        {"release: same party", true, {{"pvp", on}, {"level", "6"}, {"vocation", "2"}, {"partyId", "5"}}, {{"level", "6"}, {"vocation", "4"}, {"partyId", "5"}}, false},
        {"release: no party", true, {{"pvp", on}, {"level", "6"}, {"vocation", "2"}, {"partyId", "5"}}, {{"level", "6"}, {"vocation", "4"}, {"partyId", "null"}}, true},
        {"release: party as text", true, {{"pvp", on}, {"level", "6"}, {"vocation", "2"}, {"partyId", "5"}}, {{"level", "6"}, {"vocation", "4"}, {"partyId", "\"7\""}}, false},
        {"release: theirs 5", true, {{"pvp", on}, {"level", "6"}, {"vocation", "2"}, {"partyId", "9"}}, {{"level", "5"}, {"vocation", "4"}, {"partyId", "5"}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScriptVar t = row.nearby ? near : far;
        for (const auto& [name, json] : row.mine) Set(me, name, json == "null" ? null : Json(json));
        for (const auto& [name, json] : row.theirs) Set(t, name, json == "null" ? null : Json(json));
        SetGUI("menu_state", Compiled_GetGlobal(v_menu_closed));
        SetGUI("attackTarget", ScriptVar(kNoone));
        SetGUI("viewTarget", ScriptVar(kNoone));
        const double tx = row.nearby ? 11 : 13, ty = row.nearby ? 7 : 5;
        Down(GX(tx), GY(ty));
        EXPECT_EQ(Get(GUI(), "canDrag").Bool(), row.nearby);
        EXPECT_EQ(Target(), row.targeted && !row.nearby ? t.Real() : kNoone) << "at the press";
        Up(GX(tx), GY(ty));
        EXPECT_EQ(Target(), row.targeted ? t.Real() : kNoone);
        EXPECT_FALSE(Get(GUI(), "canDrag").Bool());
        // A player who is not targeted has their window opened instead (which
        // closes itself while the local player's PvP mode is on).
        EXPECT_EQ(Get(GUI(), "viewTarget") == t, !row.targeted);
    }
}

// Dragging a player beside the local one: a release that moved on both
// axes asks the server to push (then two seconds of cooldown, in which a
// push does nothing and the drag stays armed); one that moved on one axis
// only is a click. The step ends at the press that arms the drag, so the
// other devices wait for the next frame.
TEST_F(HudPointerTest, DraggingAnAdjacentPlayerPushesItOncePerCooldown)
{
    GamePeer peer({});
    const char* world = R"({"Type":"World","entities":[{"type":1,"entityId":2102,"worldInd":3,"x":11,"y":7,"name":"Ann"}]})";
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Chat","textual":"end"})")}, world, 2102)) << Log();
    Step();
    const ScriptVar ann = Find(2102);
    VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
    auto alarm8 = [&] { return Compiled_CallBuiltin(b_alarm_get, gui, gui, ScriptVar(8.0)).Real(); };

    // Press on Ann (device 0) and on empty ground (device 1) in one frame:
    // the drag is armed and device 1's press is not handled.
    Spawn(R"({"type":5,"entityId":2103,"worldInd":3,"x":8,"y":5,"name":"Rat"})");
    IO_OnTouchDevice(1, GX(8) * kScale, GY(5) * kScale, true);
    Down(GX(11), GY(7));
    EXPECT_TRUE(Get(GUI(), "canDrag").Bool());
    EXPECT_EQ(Get(GUI(), "entityPushed").Real(), ann.Real());
    EXPECT_EQ(Target(), kNoone) << "device 1 waited";
    IO_OnTouchDevice(1, GX(8) * kScale, GY(5) * kScale, false);
    Traces().clear();
    Up(GX(12), GY(8));
    EXPECT_FALSE(Get(GUI(), "canDrag").Bool());
    EXPECT_NE(Traces().find("1\n"), std::string::npos) << Traces();
    EXPECT_EQ(alarm8(), Compiled_GetGlobal(v_room_speed).Real() * 2);
    // In the cooldown: nothing, still armed.
    Down(GX(11), GY(7));
    Up(GX(12), GY(6));
    EXPECT_TRUE(Get(GUI(), "canDrag").Bool());
    // One axis only: a click at the release point, the drag over.
    Down(GX(11), GY(7));
    Up(GX(11), GY(9));
    EXPECT_FALSE(Get(GUI(), "canDrag").Bool());
    // After the cooldown a release that moved pushes there.
    Down(GX(11), GY(7));
    Compiled_CallBuiltin(b_alarm_set, gui, gui, ScriptVar(8.0), ScriptVar(-1.0));
    Up(GX(12), GY(6));
    EXPECT_FALSE(Get(GUI(), "canDrag").Bool());

    Compiled_CallScript(dvl_Script_scrSend, gui, gui, Json(R"({"Type":"Chat","textual":"end"})"));
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    }));
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    std::vector<std::string> pushes;
    for (const std::string& m : peer.Received())
        if (Peer_JsonMatches(R"({"Type":"pushPlayer"})", m)) pushes.push_back(m);
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"pushPlayer","player":2102,"x":12,"y":8})", pushes[0])) << pushes[0];
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"pushPlayer","player":2102,"x":12,"y":6})", pushes[1])) << pushes[1];
}


// The messages of the item and spell uses the peer heard between two of
// the test's marks (the HUD's "no target" report), marks and pings left out.
std::vector<std::vector<std::string>> Segments(const std::vector<std::string>& received)
{
    std::vector<std::vector<std::string>> out(1);
    for (const std::string& m : received) {
        if (Peer_JsonMatches(R"({"Type":"AttackUpdate"})", m)) {
            out.emplace_back();
            continue;
        }
        for (const char* kind : {"UseItem", "UseSpell", "HotkeyUpdate"})
            if (Peer_JsonMatches(std::string(R"({"Type":")") + kind + "\"}", m)) out.back().push_back(m);
    }
    return out;
}

// The keys F1 to F12 and clicks on the cells use or arm their slots; an
// armed slot is used by the next world press on a player or monster (or
// on the tile, for what may hit anywhere) within range, and disarmed a
// step later; a long press opens the chooser, whose release sends the bar.
TEST_F(HudPointerTest, KeysCellsAndTheArmedSlotUseWhatTheSlotsHold)
{
    struct Row {
        const char* what;
        const char* hotkeys;
        std::function<void()> act;
        std::vector<const char*> heard;  // patterns, in order
        double armed;                    // hotkeyTarget afterwards
    };
    auto targetRat = [&] { SetGUI("attackTarget", Find(2101)); };
    auto armed = [&](double k) { SetGUI("hotkeyTarget", ScriptVar(k)); };
    // The cell of slot k (two columns of 48 from hotkeys_start).
    auto cell = [&](int k, int& x, int& y) {
        const ScriptVar start = Get(GUI(), "hotkeys_start");
        x = int(Member(start, "x").Real()) + 48 * (k % 2) + 24;
        y = int(Member(start, "y").Real()) + 48 * (k / 2) + 24;
    };
    auto clickCell = [&](int k) {
        int x, y;
        cell(k, x, y);
        Click(x, y);
    };
    auto disarmed = [&] {
        Step();
        EXPECT_EQ(Get(GUI(), "hotkeyTarget").Real(), -1);
    };
    const char* potion = R"([["inv",7,5],["inv",12,3],["inv",13,2],["inv",14,1],["inv",15,1],["spells",0,1],)"
                         R"(["spells",1,1],["spells",2,1],["spells",3,1],["runes",12,3],["foo",7,1],["inv",99,1]])";
    std::vector<Row> rows = {
        {"F1 drinks the potion and disarms", potion, [&] { armed(4); Key(112); },
         {R"({"Type":"UseItem","slotInd":0,"endpoint":1001})"}, -1},
        {"a click on cell 0 does the same", potion, [&] { armed(4); clickCell(0); },
         {R"({"Type":"UseItem","slotInd":0,"endpoint":1001})"}, -1},
        {"F2 throws the rune at the target", potion, [&] { targetRat(); Key(113); },
         {R"({"Type":"UseItem","slotInd":1,"endpoint":2101})"}, -1},
        {"F2 without a target arms it", potion, [&] { Key(113); }, {}, 1},
        {"F4: another reqTarget arms it, target or not", potion, [&] { targetRat(); Key(115); }, {}, 3},
        {"F5: a rune and a potion at once, in tag order", potion, [&] { targetRat(); Key(116); },
         {R"({"Type":"UseItem","slotInd":4,"endpoint":2101})", R"({"Type":"UseItem","slotInd":4,"endpoint":1001})"}, -1},
        {"F6 casts the heal on the player", potion, [&] { Key(117); }, {R"({"Type":"UseSpell","spell":0,"target":1001})"}, -1},
        {"F7 arms the field", potion, [&] { Key(118); }, {}, 6},
        {"F8: a spell without action is cast", potion, [&] { Key(119); }, {R"({"Type":"UseSpell","spell":2,"target":1001})"}, -1},
        {"F9: an unreadable hitAnywhere does nothing", potion, [&] { armed(2); Key(120); }, {}, 2},
        {"F10: runes like inv", potion, [&] { targetRat(); Key(121); },
         {R"({"Type":"UseItem","slotInd":1,"endpoint":2101})"}, -1},
        {"F11 another kind, F12 an item outside the database", potion, [&] { Key(122); Key(123); clickCell(10); }, {}, -1},
        {"F12 beyond a shorter bar, an empty slot", R"([-4,["inv",7,5]])", [&] { Key(123); Key(112); clickCell(0); }, {}, -1},
        {"the potion gone: nothing sent, the armed slot stays armed", R"([["inv",7,5]])",
         [&] { Set(Player(), "inv", Json(R"([{"id":12,"amt":3}])")); armed(3); Key(112); Set(Player(), "inv", Json(kInv)); },
         {}, 3},
        // The armed slot and the next world press.
        {"armed wall rune on open ground in range: the tile", potion,
         [&] { armed(2); Click(GX(12), GY(6)); disarmed(); }, {R"({"Type":"UseItem","slotInd":2,"endpoint":{"x":12,"y":6}})"}, -1},
        {"armed wall rune out of range: nothing", potion, [&] { armed(2); Click(GX(15), GY(7)); disarmed(); }, {}, -1},
        {"armed fire rune on the rat", potion, [&] { armed(1); Click(GX(12), GY(7)); disarmed(); },
         {R"({"Type":"UseItem","slotInd":1,"endpoint":2101})"}, -1},
        {"armed fire rune on an NPC: no target", potion, [&] { armed(1); Click(GX(9), GY(8)); disarmed(); }, {}, -1},
        {"armed field on open ground: the tile", potion, [&] { armed(6); Click(GX(12), GY(6)); disarmed(); },
         {R"({"Type":"UseSpell","spell":1,"target":{"x":12,"y":6}})"}, -1},
        {"armed field on the rat", potion, [&] { armed(6); Click(GX(12), GY(7)); disarmed(); },
         {R"({"Type":"UseSpell","spell":1,"target":2101})"}, -1},
        {"armed slot that is empty", R"([-4])", [&] { armed(0); Click(GX(12), GY(6)); disarmed(); }, {}, -1},
        {"while armed a press on the rat targets nothing", potion,
         [&] { armed(10); Click(GX(12), GY(7)); EXPECT_EQ(Target(), kNoone); disarmed(); }, {}, -1},
    };
    GamePeer peer({});
    std::vector<PeerStep> steps;
    for (size_t i = 0; i <= rows.size() + 2; ++i) steps.push_back(Peer_Listen(R"({"Type":"AttackUpdate"})"));
    const char* world =
        R"({"Type":"World","entities":[{"type":5,"entityId":2101,"worldInd":3,"x":12,"y":7,"name":"Rat","hp":10,"maxHp":10},)"
        R"({"type":2,"entityId":2102,"worldInd":3,"x":9,"y":8,"name":"Trader","sprite":"sprNpcTrader"}]})";
    ASSERT_TRUE(EnterThrough(peer, steps, world, 2101)) << Log() << Traces();
    Equip();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetGUI("hotkeys", Json(row.hotkeys));
        SetGUI("hotkeyTarget", ScriptVar(-1.0));
        row.act();
        EXPECT_EQ(Get(GUI(), "hotkeyTarget").Real(), row.armed);
        SetGUI("attackTarget", ScriptVar(kNoone));
        Call(v_setTarget, ScriptVar(kNoone));
    }

    // The chooser: a long press on cell 5 opens it after half a second;
    // held over its second row (spell 1) the slot takes it, arrows scroll
    // it 12 x 0.025 a frame, and the release sends the bar.
    SetGUI("hotkeys", Json(potion));
    int x, y;
    cell(5, x, y);
    Down(x, y);
    const int half = int(Compiled_GetGlobal(v_room_speed).Real() * 0.5);
    for (int i = 0; i <= half; ++i) Step();
    EXPECT_TRUE(Get(GUI(), "hotkey_menu").Bool());
    const ScriptVar menu = Get(GUI(), "hotkeys_menu_start");
    const int mx = int(Member(menu, "x").Real()), my = int(Member(menu, "y").Real());
    IO_OnMouseMove((mx + 16) * kScale, (my + 16 + 32 + 16) * kScale);
    Step();
    EXPECT_EQ(Str(Get(GUI(), "hotkeys")[5]), R"([ "spells",1,1 ])");
    IO_OnMouseMove((mx + 16) * kScale, (my + 16 + 8 * 32 + 8) * kScale);
    Step();
    EXPECT_NEAR(Get(GUI(), "hotkey_scroll").Real(), 0.3, 1e-9);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_NEAR(Get(GUI(), "hotkey_scroll").Real(), 1, 1e-9) << "9 entries, 8 rows";
    Up(mx + 16, my + 16 + 8 * 32 + 8);
    EXPECT_FALSE(Get(GUI(), "hotkey_menu").Bool());
    Call(v_setTarget, ScriptVar(kNoone));
    // A release over a cell while the chooser is open uses that cell and
    // sends no bar.
    Down(x, y);
    for (int i = 0; i <= half; ++i) Step();
    EXPECT_TRUE(Get(GUI(), "hotkey_menu").Bool());
    int x0, y0;
    cell(0, x0, y0);
    Up(x0, y0);
    EXPECT_FALSE(Get(GUI(), "hotkey_menu").Bool());
    Call(v_setTarget, ScriptVar(kNoone));

    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    const auto heard = Segments(peer.Received());
    ASSERT_GE(heard.size(), rows.size() + 3);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const std::vector<std::string>& got = heard[i + 1];
        ASSERT_EQ(got.size(), rows[i].heard.size()) << (got.empty() ? "" : got[0]);
        for (size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(Peer_JsonMatches(rows[i].heard[k], got[k])) << got[k];
    }
    const std::vector<std::string>& chooser = heard[rows.size() + 1];
    ASSERT_EQ(chooser.size(), 1u);
    EXPECT_TRUE(Peer_JsonMatches(
        R"({"Type":"HotkeyUpdate","entityId":1001,"hotkeys":[["inv",7,5],["inv",12,3],["inv",13,2],["inv",14,1],)"
        R"(["inv",15,1],["spells",1,1],["spells",1,1],["spells",2,1],["spells",3,1],["runes",12,3],["foo",7,1],)"
        R"(["inv",99,1]]})",
        chooser[0]))
        << chooser[0];
    const std::vector<std::string>& over = heard[rows.size() + 2];
    ASSERT_EQ(over.size(), 1u);
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"UseItem","slotInd":0,"endpoint":1001})", over[0])) << over[0];
}


// What the chooser and the bar draw, through a recorder of the sprite
// draws: rows from round(hotkey_scroll) after clamping it, spells first;
// the cells in two columns with the highlight of the armed one, icons at
// 0.2 for a count of 0, "rune" and "runes" like "inv", and slots beyond
// the bar or naming nothing of their database drawn empty.
TEST_F(HudPointerTest, TheChooserAndTheBarDrawWhatTheSlotsHold)
{
    ASSERT_TRUE(Enter()) << Log();
    Equip();
    VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
    // The sprite draws of the recorded calls: "sprite@x,y" (",alpha" when
    // not 1) for sprites below 600 and the HUD's own.
    auto sprites = [] {
        std::string out;
        for (const RecordedCall& c : Calls()) {
            const double spr = std::stod(c.args.at(0));
            if (spr >= 600 && spr != 994 && spr != 737) continue;
            out += (out.empty() ? "" : " ") + c.args[0] + "@" + c.args.at(2) + "," + c.args.at(3);
            if (c.name == "draw_sprite_ext" && c.args.at(8) != "1") out += "," + c.args[8];
        }
        return out;
    };
    auto menu = [&](double scroll) {
        SetGUI("hotkey_scroll", ScriptVar(scroll));
        CallRecorder recorder({"draw_sprite", "draw_sprite_ext"});
        objGUI_DrawHotkeyMenu(gui, gui);
        return sprites();
    };
    // 4 spells and 13 items: 17 entries, the scroll clamped to 0..9.
    Set(Player(), "inv", Json(R"([{"id":7,"amt":1},{"id":12,"amt":1},{"id":13,"amt":1},{"id":14,"amt":1},)"
                              R"({"id":15,"amt":1},{"id":16,"amt":1},{"id":17,"amt":1},{"id":18,"amt":1},)"
                              R"({"id":19,"amt":1},{"id":21,"amt":1},{"id":22,"amt":1},{"id":23,"amt":1},)"
                              R"({"id":24,"amt":1},{"id":20,"amt":1}])"));
    const std::string rows = "428@463,61 26@455,53 428@463,93 27@455,85 428@463,125 28@455,117 428@463,157 29@455,149 "
                             "428@463,189 7@463,189 428@463,221 12@463,221 428@463,253 13@463,253 428@463,285 14@463,285";
    EXPECT_EQ(menu(0), "569@463,41 " + rows + " 246@463,317");
    EXPECT_EQ(menu(-3), "569@463,41 " + rows + " 246@463,317");
    EXPECT_EQ(Get(GUI(), "hotkey_scroll").Real(), 0);
    EXPECT_NE(menu(2.5).find("569@463,41 428@463,61 28@455,53 "), std::string::npos) << "2.5 shows entry 2";
    EXPECT_NE(menu(3.5).find("569@463,41 428@463,61 7@463,61 "), std::string::npos) << "3.5 shows entry 4";
    EXPECT_EQ(Get(GUI(), "hotkey_scroll").Real(), 3.5) << "a fraction stays";
    EXPECT_NE(menu(20).find("428@463,285 24@463,285 246@463,317"), std::string::npos) << "the last entry last";
    EXPECT_EQ(Get(GUI(), "hotkey_scroll").Real(), 9);
    // Four entries: four rows, the bottom after the fourth.
    Compiled_SetGlobal(v_spells, Json("[]"));
    Set(Player(), "inv", Json(R"([{"id":7,"amt":1},{"id":12,"amt":1},{"id":13,"amt":1},{"id":20,"amt":1},{"id":14,"amt":1}])"));
    EXPECT_EQ(menu(2), "569@463,41 428@463,61 7@463,61 428@463,93 12@463,93 428@463,125 13@463,125 "
                       "428@463,157 14@463,157 246@463,189");
    EXPECT_EQ(Get(GUI(), "hotkey_scroll").Real(), 0);
    Compiled_SetGlobal(v_spells, Json(kSpells));

    // The bar: eight slots for twelve cells, slot 5 armed.
    SetGUI("hotkeys", Json(R"([["inv",7,0],-4,["spells",0,1],["rune",12,3],["runes",13,2],["spells",99,1],)"
                           R"(["inv",99,1],["foo",1,1]])"));
    SetGUI("hotkeyTarget", ScriptVar(5.0));
    SetGUI("image_speed", ScriptVar(0.0));
    {
        CallRecorder recorder({"draw_sprite", "draw_sprite_ext"});
        objGUI_DrawHotkeyBar(gui, gui, Player());
        EXPECT_EQ(sprites(), "994@502,50,0.65 7@510,58,0.2 994@550,50,0.65 994@502,98,0.65 26@502,98 "
                             "994@550,98,0.65 12@558,106 994@502,146,0.65 13@510,154 994@550,146,0.65 737@550,146,0.65 "
                             "994@502,194,0.65 994@550,194,0.65 994@502,242,0.65 994@550,242,0.65 994@502,290,0.65 "
                             "994@550,290,0.65");
    }
    EXPECT_NEAR(Get(GUI(), "image_speed").Real(), 0.15, 1e-6);
    // A slot of another kind draws only its frame but still sets the
    // icons' speed; empty slots leave it alone.
    for (const auto& [bar, speed] : {std::pair{R"([-4,-4])", 0.0}, std::pair{R"([-4,["foo",1,1]])", 0.15}}) {
        SetGUI("hotkeys", Json(bar));
        SetGUI("image_speed", ScriptVar(0.0));
        objGUI_DrawHotkeyBar(gui, gui, Player());
        EXPECT_NEAR(Get(GUI(), "image_speed").Real(), speed, 1e-6) << bar;
    }
}

// The drawn bar on the screen: the count over an item's cell, and the time
// a spell's status effect still runs over its cell, gone once it ended.
TEST_F(HudPointerTest, TheBarShowsCountsAndEffectTimes)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    Equip();
    // Icons of one frame each, so that only the texts change.
    CallBuiltin("variable_struct_set", {Compiled_GetGlobal(v_items)[7], ScriptVar("sprite"), ScriptVar(78.0)});
    CallBuiltin("variable_struct_set", {Compiled_GetGlobal(v_spells)[0], ScriptVar("sprite"), ScriptVar(77.0)});
    SetGUI("hotkeys", Json(R"([["inv",7,5],["spells",0,1]])"));
    auto region = [&](int x, int y) {
        Step();
        std::vector<uint8_t> out;
        for (int py = y * kScale; py < (y + 10) * kScale; ++py)
            for (int px = (x - 12) * kScale; px < (x + 12) * kScale; ++px)
                out.insert(out.end(), &m_screen[(size_t(py) * kWidth + size_t(px)) * 4],
                           &m_screen[(size_t(py) * kWidth + size_t(px)) * 4] + 3);
        return out;
    };
    // Slot 0 at (502, 50): its count at (510, 50); slot 1 at (550, 50):
    // its time at (558, 58).
    const auto five = region(510, 50);
    SetGUI("hotkeys", Json(R"([["inv",7,4],["spells",0,1]])"));
    const auto four = region(510, 50);
    EXPECT_NE(five, four);
    const auto none = region(558, 58);
    const double now = Compiled_CallScript(dvl_Script_get_ms_now, nullptr, nullptr).Real();
    Set(Player(), "statusEffects", Json(R"([{"id":"other","duration":)" + std::to_string(int64_t(now) + 900000) +
                                        R"(},{"id":"haste","duration":)" + std::to_string(int64_t(now) + 90000) + "}]"));
    EXPECT_NE(region(558, 58), none) << "1m 29s or 1m 30s";
    Set(Player(), "statusEffects", Json(R"([{"id":"haste","duration":)" + std::to_string(int64_t(now) - 1000) + "}]"));
    EXPECT_EQ(region(558, 58), none) << "ended";
}


// The character as the dev server sends it, with the bar of a new
// account: the potion (item 7), the fireball rune (11), the heal (spell
// 0), the wall rune (13) and the fireball rune as "runes" (the icons come
// from the game's own sprite lists).
std::string KitCharacter()
{
    std::string items = "[";
    for (int k = 0; k < 30; ++k) {
        std::string item = R"({"id":)" + std::to_string(k) + "}";
        if (k == 7) item = R"({"id":7,"tags":[{"id":"potion","level":1,"vocation":1}]})";
        if (k == 11) item = R"({"id":11,"tags":[{"id":"rune","reqTarget":"yes"}]})";
        if (k == 13) item = R"({"id":13,"tags":[{"id":"rune","action":{"hitAnywhere":true}}]})";
        items += (k ? "," : "") + item;
    }
    items += "]";
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna",)"
           R"("level":1,"experience":37,"hp":80,"maxHp":100,"mp":30,"maxMp":50,"canChangeName":false,"factor":2,)"
           R"("antilogout":0,"vocation":2,"inv":[{"id":7,"amt":5},{"id":11,"amt":10},{"id":13,"amt":5}],)"
           R"("pvp":{"enabled":0,"timer":{"pvp":0,"skullExpire":{},"frags":[]}},)"
           R"("hotkeys":[["inv",7,5],["inv",11,3],["spells",0,1],["inv",13,2],["runes",11,3],-4,-4,-4,-4,-4,-4,-4]},)"
           R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":50,"maxAtrDefense":100,)"
           R"("movementFactor":1,"timezone":0,"items":)" +
           items +
           R"(,"spells":[{"id":0,"minLevel":1,"vocationAllow":31,"cost":10,"action":{"statusEffect":{"id":"haste"}}},)"
           R"({"id":1,"minLevel":1,"vocationAllow":6,"cost":20,"action":{"conjuredItem":{"id":11}}},)"
           R"({"id":2,"minLevel":1,"vocationAllow":31,"cost":5,"action":{"hitAnywhere":true}}]})";
}

// The whole road against the peer, with the pointer and the keys as a
// player uses them: the rat clicked (its ring under it), F1 drinks (the
// heal and the new count on the cell), F2 arms the rune (its cell lit) and
// a click on the rat throws it, a long press on cell 5 opens the chooser
// and the release sends the bar with the spell chosen, Ann is dragged two
// tiles, and the Inventory button opens and closes its window.
TEST_F(HudPointerTest, ThePlayerTargetsUsesHotkeysPushesAndOpensWindows)
{
    m_screen.Watch();
    GamePeer peer({});
    const char* world =
        R"({"Type":"World","entities":[{"type":5,"entityId":2001,"worldInd":3,"x":12,"y":6,"name":"Rat","hp":10,"maxHp":10},)"
        R"({"type":1,"entityId":2004,"worldInd":3,"x":11,"y":8,"name":"Ann"}]})";
    const std::vector<PeerStep> steps = {
        Peer_Listen(R"({"Type":"AttackUpdate","id":2001})"),
        Peer_Listen(R"({"Type":"UseItem","slotInd":0,"endpoint":1001})"),
        Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"healEntity","entityId":1001,"heal":15},)"
                  R"({"event":"updateInv","entityId":1001,"inv":[{"id":7,"amt":4},{"id":11,"amt":10},{"id":13,"amt":5}],"equip":[]}]})"),
        Peer_Listen(R"({"Type":"UseItem","slotInd":1,"endpoint":2001})"),
        Peer_Listen(R"({"Type":"HotkeyUpdate","entityId":1001})"),
        Peer_Listen(R"({"Type":"pushPlayer","player":2004,"x":13,"y":10})"),
        Peer_Listen(R"({"Type":"Chat","textual":"end"})"),
    };
    ASSERT_TRUE(EnterThrough(peer, steps, world, 2001, KitCharacter())) << Log() << Traces();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            peer.Frame();
            Step();
        }
    };
    frames(2);
    const ScriptVar rat = Find(2001);
    auto ring = [&] { return Count(GX(12) - 16, GY(6) - 16, GX(12) + 16, GY(6) + 16, 230, 30, 30, 6); };
    const int before = ring();
    Click(GX(12), GY(6));
    frames(2);
    EXPECT_EQ(Target(), rat.Real());
    EXPECT_GT(ring(), before + 20) << "the target ring under the rat";

    // F1: the potion, then the server's heal and the new count on cell 0.
    auto countGlyphs = [&] {
        std::vector<int> out;
        const int x = int(Member(Get(GUI(), "hotkeys_start"), "x").Real()) + 8, y = 50;
        for (int py = y; py < y + 8; ++py)
            for (int px = x - 8; px < x + 8; ++px) out.push_back(White(px, py, px + 1, py + 1));
        return out;
    };
    const std::vector<int> five = countGlyphs();
    const double hp = Get(Player(), "hp").Real();
    Key(112);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(Player(), "hp").Real() > hp;
    })) << Traces();
    frames(1);
    EXPECT_EQ(Str(Get(GUI(), "hotkeys")[0]), R"([ "inv",7,4 ])");
    EXPECT_NE(countGlyphs(), five) << "the count shows 4";

    // F2 without a target arms the rune: cell 1 lit; a click on the rat
    // throws it.
    Click(GX(12), GY(6));
    ASSERT_EQ(Target(), kNoone);
    // Yellow over the dark cell: red and green well above blue (the rune's
    // icon has a gold frame of its own: what the highlight adds to it).
    auto lit = [&] {
        const int x = int(Member(Get(GUI(), "hotkeys_start"), "x").Real()) + 48;
        int n = 0;
        for (int py = 50 * kScale; py < 98 * kScale; ++py)
            for (int px = x * kScale; px < (x + 48) * kScale; ++px) {
                const uint8_t* c = &m_screen[(size_t(py) * kWidth + size_t(px)) * 4];
                n += c[0] > c[2] + 60 && c[1] > c[2] + 40;
            }
        return n;
    };
    const int icon = lit();
    Key(113);
    EXPECT_EQ(Get(GUI(), "hotkeyTarget").Real(), 1);
    EXPECT_GT(lit(), icon + 100);
    Click(GX(12), GY(6));
    frames(1);
    EXPECT_EQ(Get(GUI(), "hotkeyTarget").Real(), -1);
    EXPECT_EQ(lit(), icon);

    // A long press on cell 5, over the chooser's second row, released.
    const ScriptVar start = Get(GUI(), "hotkeys_start");
    const int cx = int(Member(start, "x").Real()) + 72, cy = int(Member(start, "y").Real()) + 120;
    Down(cx, cy);
    frames(int(Compiled_GetGlobal(v_room_speed).Real() * 0.5) + 1);
    ASSERT_TRUE(Get(GUI(), "hotkey_menu").Bool());
    const ScriptVar menu = Get(GUI(), "hotkeys_menu_start");
    const int mx = int(Member(menu, "x").Real()) + 16, my = int(Member(menu, "y").Real()) + 16 + 48;
    IO_OnMouseMove(mx * kScale, my * kScale);
    frames(1);
    Up(mx, my);
    EXPECT_EQ(Str(Get(GUI(), "hotkeys")[5]), R"([ "spells",1,1 ])");

    // Ann dragged two tiles; the Inventory button twice.
    Down(GX(11), GY(8));
    EXPECT_TRUE(Get(GUI(), "canDrag").Bool());
    Up(GX(13), GY(10));
    Click(420, 8);
    EXPECT_TRUE(Is("menu_state", v_menu_inventory));
    Click(420, 8);
    EXPECT_TRUE(Is("menu_state", v_menu_closed));

    VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
    Compiled_CallScript(dvl_Script_scrSend, gui, gui, Json(R"({"Type":"Chat","textual":"end"})"));
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    std::string bar;
    for (const std::string& m : peer.Received())
        if (Peer_JsonMatches(R"({"Type":"HotkeyUpdate"})", m)) bar = m;
    // The "runes" slot holds item 11 as the second slot does: recounted alike.
    EXPECT_TRUE(Peer_JsonMatches(R"({"hotkeys":[["inv",7,4],["inv",11,10],["spells",0,1],["inv",13,5],["runes",11,10],)"
                                 R"(["spells",1,1],-4,-4,-4,-4,-4,-4]})",
                                 bar))
        << bar;
}

// Against the development server (tools/devserver): the bar chosen in the
// game is the account's after a restart, and a drag of Ann pushes her
// where the server puts her. The server's monsters and people stand still.
class HudDevServerTest : public HudPointerTest {
protected:
    void SetUp() override
    {
        HudPointerTest::SetUp();
        ASSERT_GT(server.web, 0);
    }
    // The session's socket closed while the server still runs: the next
    // test's game hears nothing of it.
    void TearDown() override
    {
        const ScriptVar socket = Compiled_GetGlobal(dev_server_names::v_clientSocket);
        if (World_IsNumber(socket) && socket.Real() >= 0) CallBuiltin("network_destroy", {socket});
        HudPointerTest::TearDown();
    }
    // Logged in as Brenna (1002) and in her world with the HUD.
    testing::AssertionResult Login()
    {
        const auto step = [this] { Step(); };
        testing::AssertionResult in =
            DevServer_EnterTheWorld(server, 5, [] { return FirstInstance(int32_t(kObjClient)); }, step);
        if (!in) return in;
        return server.Until([&] { return Count(kObjGUI) == 1 && Exists(Player()) && Exists(Find(5101)); }, step);
    }
    // A chat line of the player's comes back from the server: everything
    // the game sent before it has been handled there.
    testing::AssertionResult RoundTrip(const char* line)
    {
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        Compiled_CallScript(dvl_Script_scrSend, gui, gui,
                            Json(std::string(R"({"Type":"Chat","textual":")") + line + "\"}"));
        return server.Until(
            [&] {
                const ScriptVar history = Get(GUI(), "chatMessages");
                for (int32_t i = 0; i < history.Length(); ++i)
                    if (Str(Member(history[i], "msgs")) == line) return true;
                return false;
            },
            [this] { Step(); });
    }
    DevServer server{{"--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"}};
};

TEST_F(HudDevServerTest, TheChosenSlotIsBackAfterARestart)
{
    ASSERT_TRUE(Start()) << Log();
    Step();
    ASSERT_TRUE(Login()) << Traces();
    ASSERT_EQ(Str(Get(GUI(), "hotkeys")[5]), "-4");

    // A long press on cell 5, released over the chooser's second row.
    const ScriptVar start = Get(GUI(), "hotkeys_start");
    const int cx = int(Member(start, "x").Real()) + 72, cy = int(Member(start, "y").Real()) + 120;
    Down(cx, cy);
    for (int i = 0; i <= int(Compiled_GetGlobal(v_room_speed).Real() * 0.5); ++i) Step();
    ASSERT_TRUE(Get(GUI(), "hotkey_menu").Bool());
    const ScriptVar menu = Get(GUI(), "hotkeys_menu_start");
    const int mx = int(Member(menu, "x").Real()) + 16, my = int(Member(menu, "y").Real()) + 16 + 48;
    IO_OnMouseMove(mx * kScale, my * kScale);
    Step();
    Up(mx, my);
    const std::string chosen = Str(Get(GUI(), "hotkeys")[5]);
    ASSERT_NE(chosen, "-4");
    ASSERT_TRUE(RoundTrip("saved")) << Traces();

    CallBuiltin("game_restart", {});
    ASSERT_TRUE(Until([&] { return Run_CurrentRoomIndex() == 1 && Count(kObjGUI) == 0; }, 100));
    ASSERT_TRUE(Login()) << Traces();
    EXPECT_EQ(Str(Get(GUI(), "hotkeys")[5]), chosen);
    EXPECT_EQ(Str(Get(GUI(), "hotkeys")[0]), R"([ "inv",7,5 ])");
}

TEST_F(HudDevServerTest, AnnDraggedAwayIsPushedByTheServer)
{
    ASSERT_TRUE(Start()) << Log();
    Step();
    ASSERT_TRUE(Login()) << Traces();
    const ScriptVar me = Player(), ann = Find(5101);
    // At the centre of the tile.
    auto at = [&](const ScriptVar& ins, double tx, double ty) {
        return Get(ins, "x").Real() == tx * 32 + 16 && Get(ins, "y").Real() == ty * 32 + 16;
    };
    ASSERT_TRUE(at(me, 10, 10));
    ASSERT_TRUE(at(ann, 12, 8));

    // Up and right to (11, 9), beside her.
    IO_OnKeyDown(38, false);
    IO_OnKeyDown(39, false);
    ASSERT_TRUE(Until([&] { return !at(me, 10, 10); }, 200)) << Traces();
    IO_OnKeyUp(38);
    IO_OnKeyUp(39);
    ASSERT_TRUE(at(me, 11, 9));

    // Dragged two tiles to (13, 7): the server teleports her there.
    Down(GX(12), GY(8));
    ASSERT_TRUE(Get(GUI(), "canDrag").Bool());
    Up(GX(13), GY(7));
    EXPECT_FALSE(Get(GUI(), "canDrag").Bool());
    EXPECT_TRUE(server.Until([&] { return at(ann, 13, 7); }, [this] { Step(); })) << Traces();
}

}  // namespace
