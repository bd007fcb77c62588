// The account windows on the game's own data file in world 3: the options
// hub, the supporter store, the disconnect question and the change-password
// opener, read from the screen and through recorders of what they draw;
// their messages as the scripted peer hears them; and the road through the
// development server: a new password, a disconnect and a login with it.
#include <iterator>
#include <string>
#include <vector>

#include "Call_Recorder.h"
#include "Dev_Server.h"
#include "Text_Recorder.h"
#include "World_Screen_Fixture.h"
#include "foundation/Foundation_Scripts.h"
#include "game/peer/Peer_Messages.h"
#include "hud/objGUI/objGUI.h"
#include "hud/scr_menu/scr_menu_window.h"

RValue& dvl_Script_menu_options_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Script_menu_ostrand_shop_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                          RValue** args);
RValue& dvl_Script_menu_disconnect_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                        RValue** args);

namespace {

CompiledVariable v_menu_options{"menu_options"};
CompiledVariable v_menu_options_draw{"menu_options_draw"};
CompiledVariable v_menu_ostrand_shop{"menu_ostrand_shop"};
CompiledVariable v_menu_ostrand_shop_draw{"menu_ostrand_shop_draw"};
CompiledVariable v_menu_disconnect{"menu_disconnect"};
CompiledVariable v_menu_disconnect_draw{"menu_disconnect_draw"};
CompiledVariable v_menu_change_password{"menu_change_password"};
CompiledVariable v_menu_change_password_draw{"menu_change_password_draw"};

using Script = RValue& (*)(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**);

ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }
std::string Str(const ScriptVar& v) { return CallBuiltin("string", {v}).Text(); }
double Now() { return Compiled_CallScript(dvl_Script_get_ms_now, nullptr, nullptr).Real(); }

constexpr const char* kNewPrompt = "Set your new password:";
constexpr const char* kUpdated = "Your password has been updated succesfully!";

// One drawing of a window: sprites as "sprite@x,y" (draw_sprite_ext as
// "sprite#frame@x,y") and the texts.
struct Drawing {
    std::vector<std::string> sprites;
    std::vector<DrawnText> texts;
    bool HasSprite(const std::string& s) const
    {
        for (const std::string& d : sprites)
            if (d == s) return true;
        return false;
    }
    bool HasText(const std::string& t) const
    {
        for (const DrawnText& d : texts)
            if (d.text == t) return true;
        return false;
    }
};

class AccountWindowsTest : public WorldScreenTest {
protected:
    static VXObjectBase* Gui() { return FirstInstance(int32_t(kObjGUI)); }
    static void Set(const ScriptVar& ins, const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {ins, ScriptVar(name), v});
    }
    void Down(int x, int y)
    {
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonDown(1, x * kScale, y * kScale);
        Step();
    }
    void Up(int x, int y)
    {
        IO_OnMouseButtonUp(1, x * kScale, y * kScale);
        Step();
    }
    // The drawing script called once, with a press at (px, py) when px >= 0.
    Drawing Draw(Script script, int px = -1, int py = -1)
    {
        if (px >= 0) {
            IO_OnMouseMove(px * kScale, py * kScale);
            IO_OnMouseButtonDown(1, px * kScale, py * kScale);
        }
        IO_Update();
        Drawing out;
        {
            CallRecorder sprites({"draw_sprite", "draw_sprite_ext"});
            TextRecorder texts;
            RValue result = RValue_Undefined();
            script(Gui(), Gui(), result, 0, nullptr);
            RValue_Release(&result);
            for (const RecordedCall& c : Calls()) {
                std::string s = c.args.at(0);
                if (c.name == "draw_sprite_ext") s += "#" + c.args.at(1);
                out.sprites.push_back(s + "@" + c.args.at(2) + "," + c.args.at(3));
            }
            out.texts = RecordedTexts();
        }
        if (px >= 0) {
            IO_OnMouseButtonUp(1, px * kScale, py * kScale);
            IO_Update();
        }
        return out;
    }
    static bool Is(const char* variable, const CompiledVariable& pair)
    {
        return Get(GUI(), variable) == Compiled_GetGlobal(pair);
    }
    static bool Closed() { return Is("menu_state", v_menu_closed) && Is("menu_state_draw", v_menu_closed_draw); }
    void Install(const CompiledVariable& input, const CompiledVariable& drawing)
    {
        Set(GUI(), "menu_state", Compiled_GetGlobal(input));
        Set(GUI(), "menu_state_draw", Compiled_GetGlobal(drawing));
    }
    // The product names the store lists now.
    static std::vector<std::string> Listed()
    {
        std::vector<std::string> names;
        const ScriptVar list = Get(GUI(), "storeStruct");
        for (int32_t i = 0; i < list.Length(); ++i) names.push_back(Str(list[i][0]));
        return names;
    }
    size_t Asked(const std::string& prompt) const
    {
        size_t n = 0;
        for (const DialogRequest& r : dialogs.asked) n += r.prompt == prompt;
        return n;
    }
    void Mark(int row)
    {
        Compiled_CallScript(dvl_Script_scrSend, Gui(), Gui(), Json(R"({"Type":"Mark","row":)" + std::to_string(row) + "}"));
    }
    // The game's messages after the mark of `row` up to the next mark,
    // pings left out.
    static std::vector<std::string> After(GamePeer& peer, int row)
    {
        std::vector<std::string> out;
        bool on = false;
        for (const std::string& m : peer.Received()) {
            if (Peer_JsonMatches(R"({"Type":"Mark"})", m)) {
                on = Peer_JsonMatches(R"({"Type":"Mark","row":)" + std::to_string(row) + "}", m);
                continue;
            }
            if (on && !Peer_JsonMatches(R"({"Type":"Ping"})", m)) out.push_back(m);
        }
        return out;
    }
    testing::AssertionResult Finish(GamePeer& peer)
    {
        testing::AssertionResult done = Await([&] {
            peer.Frame();
            return peer.Finished();
        });
        peer.Join();
        return done;
    }
    // The options entry buttons' green, per row of the window.
    int EntryGreen(int row) const { return Count(246, 92 + 24 * row, 334, 108 + 24 * row, 70, 120, 60, 6); }
};

// The hub: three entry buttons at y 91, 115 and 139 and no fourth; a press
// on "Store Shop" traces the name and makes the store current at once, the
// later entries are still drawn in that frame and the store draws from the
// next one; a press on the close button draws nothing after it.
TEST_F(AccountWindowsTest, TheHubShowsItsEntriesAndOpensTheStoreOnTheNextFrame)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    Install(v_menu_options, v_menu_options_draw);
    Step();
    for (int row = 0; row < 3; ++row) EXPECT_GT(EntryGreen(row), 1000) << row;
    EXPECT_EQ(EntryGreen(3), 0);
    const Drawing hub = Draw(dvl_Script_menu_options_draw);
    for (const char* s : {"982@160,66", "987@395,60", "460@245,91", "460@245,115", "460@245,139"})
        EXPECT_TRUE(hub.HasSprite(s)) << s;
    ASSERT_EQ(hub.texts.size(), 4u);
    EXPECT_EQ(hub.texts[0].text, "Account");
    EXPECT_EQ(hub.texts[0].scale, 0.75);
    EXPECT_EQ(hub.texts[3].text, "Change Password");
    EXPECT_EQ(hub.texts[3].x, 290);
    EXPECT_EQ(hub.texts[3].y, 148);
    EXPECT_EQ(hub.texts[3].scale, 0.6);

    // A press between two entries does nothing in the window.
    Draw(dvl_Script_menu_options_draw, 260, 112);
    EXPECT_TRUE(Is("menu_state", v_menu_options));

    Traces().clear();
    Down(250, 95);
    EXPECT_NE(Traces().find("Store Shop"), std::string::npos) << Traces();
    EXPECT_EQ(Count(166, 86, 208, 100, 40, 40, 56, 4), 0);
    EXPECT_TRUE(Is("menu_state", v_menu_ostrand_shop));
    EXPECT_TRUE(Is("menu_state_draw", v_menu_ostrand_shop_draw));
    EXPECT_GT(EntryGreen(1), 1000);
    EXPECT_GT(EntryGreen(2), 1000);
    Up(250, 95);
    EXPECT_EQ(EntryGreen(2), 0);
    EXPECT_GT(Count(166, 86, 208, 100, 40, 40, 56, 4), 500);  // the store's first category

    Install(v_menu_options, v_menu_options_draw);
    const Drawing closing = Draw(dvl_Script_menu_options_draw, 400, 65);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(closing.sprites, (std::vector<std::string>{"982@160,66", "987@395,60"}));
    ASSERT_EQ(closing.texts.size(), 1u);
}

// The Potions and Runes lists follow the vocation at the click; none, no
// known bit or no number give empty lists (the last traced).
TEST_F(AccountWindowsTest, PotionsAndRunesFollowTheVocation)
{
    ASSERT_TRUE(Enter()) << Log();
    const std::vector<std::string> knight{"x500 Great Life Fluid", "x500 Strong Life Fluid", "x500 Strong Mana Fluid",
                                          "x500 Life Fluid", "x500 Mana Fluid"};
    const std::vector<std::string> caster{"x500 Great Mana Fluid", "x500 Strong Mana Fluid", "x500 Life Fluid",
                                          "x500 Mana Fluid"};
    const std::vector<std::string> paladin{"x500 Great Spirit Fluid", "x500 Great Mana Fluid",
                                           "x500 Strong Life Fluid", "x500 Strong Mana Fluid", "x500 Life Fluid",
                                           "x500 Mana Fluid"};
    const std::vector<std::string> three{"x500 Fireball Runes", "x500 Avalanche Runes", "x300 Magic Wall Runes"};
    std::vector<std::string> four = three;
    four.push_back("x500 Spirit Of Death Runes");
    struct Row {
        const char* vocation;
        std::vector<std::string> potions, runes;
        bool traced;
    };
    const Row rows[] = {{"1", {}, {}, false},          {"2", knight, three, false}, {"4", caster, four, false},
                        {"8", paladin, four, false},   {"16", caster, four, false}, {"3", knight, three, false},
                        {"32", {}, {}, false},         {R"("eight")", {}, {}, true}};
    for (const Row& row : rows) {
        Set(Player(), "vocation", Json(row.vocation));
        Traces().clear();
        const Drawing potions = Draw(dvl_Script_menu_ostrand_shop_draw, 320, 90);
        EXPECT_EQ(Listed(), row.potions) << row.vocation;
        EXPECT_EQ(Str(Get(GUI(), "optStoreSelected")), row.potions.empty() ? "Potions" : row.potions.back());
        // The rows show in the frame of the click.
        EXPECT_EQ(potions.HasSprite("226@165,131"), !row.potions.empty()) << row.vocation;
        Draw(dvl_Script_menu_ostrand_shop_draw, 370, 90);
        EXPECT_EQ(Listed(), row.runes) << row.vocation;
        EXPECT_EQ(Traces().find("vocation is no number") != std::string::npos, row.traced) << Traces();
    }
}

// The first opening: panel, title, close button, the six category buttons
// five to a row and no rows; the premium scroll's row lower with its buy
// button at (340, 260); the paladin's six potions down to y 306; the coin
// packs in frames 1 and 2, the other icons in the HUD's frame; a press on
// the close button draws nothing after it.
TEST_F(AccountWindowsTest, TheStoreLaysOutItsCategoriesAndRows)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    const Drawing first = Draw(dvl_Script_menu_ostrand_shop_draw);
    EXPECT_EQ(first.sprites, (std::vector<std::string>{"80@160,66", "987@395,60", "718@165,85", "718@214,85",
                                                        "718@263,85", "718@312,85", "718@361,85", "718@165,105"}));
    ASSERT_EQ(first.texts.size(), 7u);
    EXPECT_EQ(first.texts[0].text, "Supporter's Store");
    EXPECT_EQ(first.texts[6].text, "Exchange");
    EXPECT_EQ(first.texts[6].x, 188);
    EXPECT_EQ(first.texts[6].y, 113);

    const std::string frame = Str(Get(GUI(), "image_index"));
    const Drawing premium = Draw(dvl_Script_menu_ostrand_shop_draw, 170, 90);
    for (const std::string& s : {std::string("857#") + frame + "@166,132", std::string("226@165,253"),
                                 std::string("428@166,254"), std::string("718@340,260"),
                                 std::string("825#") + frame + "@166,254"})
        EXPECT_TRUE(premium.HasSprite(s)) << s;
    bool scrollText = false;
    for (const DrawnText& t : premium.texts)
        if (t.text == "x1 premium scroll (tradeable)\n200 level required to buy.") scrollText = t.x == 260 && t.y == 266;
    EXPECT_TRUE(scrollText) << [&] {
        std::string all;
        for (const DrawnText& t : premium.texts) all += t.text + "@" + std::to_string(t.x) + "," + std::to_string(t.y) + " | ";
        return all;
    }();

    Set(Player(), "vocation", ScriptVar(8.0));
    const Drawing potions = Draw(dvl_Script_menu_ostrand_shop_draw, 320, 90);
    EXPECT_TRUE(potions.HasSprite("226@165,301"));
    EXPECT_TRUE(potions.HasText("x500 Life Fluid\n"));

    const Drawing exchange = Draw(dvl_Script_menu_ostrand_shop_draw, 170, 110);
    EXPECT_TRUE(exchange.HasSprite("502#1@166,132"));
    EXPECT_TRUE(exchange.HasSprite("502#2@166,166"));

    // The packs read back from the screen: frame 1 cyan, frame 2 magenta,
    // never frame 0's gold.
    Install(v_menu_ostrand_shop, v_menu_ostrand_shop_draw);
    Step();
    EXPECT_GT(Count(167, 133, 197, 163, 40, 200, 200, 6), 400);
    EXPECT_GT(Count(167, 167, 197, 197, 220, 80, 200, 6), 400);
    EXPECT_EQ(Count(160, 120, 200, 220, 230, 190, 40, 6), 0);

    const Drawing closing = Draw(dvl_Script_menu_ostrand_shop_draw, 400, 65);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(closing.sprites, (std::vector<std::string>{"80@160,66", "987@395,60"}));
    // The list outlives the window.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"x10 Transferable Harlun Coins", "x100 Transferable Harlun Coins"}));
}

// A press on a category is the store's alone: the store stays open and
// lists the category, whether it was opened from the Account window a
// frame before or set up in the frame of the press.
TEST_F(AccountWindowsTest, APressOnACategoryKeepsTheStoreOpen)
{
    ASSERT_TRUE(Enter()) << Log();
    Install(v_menu_options, v_menu_options_draw);
    Step();
    Down(250, 95);  // "Store Shop"
    Up(250, 95);
    ASSERT_TRUE(Is("menu_state_draw", v_menu_ostrand_shop_draw));
    Down(187, 93);  // "Premium"
    EXPECT_TRUE(Is("menu_state_draw", v_menu_ostrand_shop_draw));
    Up(187, 93);
    EXPECT_TRUE(Is("menu_state_draw", v_menu_ostrand_shop_draw));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"1 day premium", "7 days premium", "x1 premium scroll (tradeable)"}));

    Install(v_menu_closed, v_menu_closed_draw);
    Step();
    Install(v_menu_ostrand_shop, v_menu_ostrand_shop_draw);
    Press(236, 93);  // "Costumes"
    EXPECT_TRUE(Is("menu_state_draw", v_menu_ostrand_shop_draw));
    EXPECT_EQ(Listed().size(), 5u);
}

// What an open window holds is where its panel is drawn, from the
// sprite's origin: the store's panel (sprite 80, origin 69, 12, 319 x 324)
// drawn at (160, 66) covers (91, 54) to (410, 378): a press left of and
// above (160, 66) on it is the window's, one just beside its right or
// bottom edge is not.
TEST_F(AccountWindowsTest, AWindowHoldsThePanelAsDrawnFromItsOrigin)
{
    ASSERT_TRUE(Enter()) << Log();
    ASSERT_EQ(CallBuiltin("sprite_get_xoffset", {ScriptVar(80.0)}).Real(), 69);
    ASSERT_EQ(CallBuiltin("sprite_get_yoffset", {ScriptVar(80.0)}).Real(), 12);
    Install(v_menu_ostrand_shop, v_menu_ostrand_shop_draw);
    Step();
    EXPECT_TRUE(scr_menu_Holds(Gui(), 92, 55));
    EXPECT_TRUE(scr_menu_Holds(Gui(), 409, 377));
    EXPECT_FALSE(scr_menu_Holds(Gui(), 90, 200));
    EXPECT_FALSE(scr_menu_Holds(Gui(), 412, 200));
    EXPECT_FALSE(scr_menu_Holds(Gui(), 300, 380));
}

// The texts over the world draw in the GUI pass at depths from their y;
// the HUD draws after them, so a damage number under an open window is
// covered by the window's panel, and shows again once it closes.
TEST_F(AccountWindowsTest, AnOpenWindowCoversTheTextsOverTheWorld)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar camera = CallBuiltin("view_get_camera", {ScriptVar(0.0)});
    const double wx = CallBuiltin("camera_get_view_x", {camera}).Real() + 250;
    const double wy = CallBuiltin("camera_get_view_y", {camera}).Real() + 250;
    constexpr double kObjTextDamage = 63;
    const ScriptVar label = CallBuiltin("instance_create_depth", {ScriptVar(wx), ScriptVar(wy), ScriptVar(-5000.0),
                                                                  ScriptVar(kObjTextDamage)});
    Set(label, "text", ScriptVar("8888"));
    Set(label, "size", ScriptVar(1.0));
    Set(label, "textColor", ScriptVar(255.0));  // red
    // Red glyphs anywhere on the store's panel (91, 54) to (410, 378).
    auto red = [&] { return Count(100, 60, 400, 370, 190, 0, 0, 30); };
    Step();
    ASSERT_GT(red(), 50) << "the number over the world";
    Install(v_menu_ostrand_shop, v_menu_ostrand_shop_draw);
    Step();
    EXPECT_EQ(red(), 0) << "the number shows through the store";
    Install(v_menu_closed, v_menu_closed_draw);
    Step();
    EXPECT_GT(red(), 50);
}

// A press on a price sends one buyShop naming the product and closes the
// store in the same frame; the store reopens on the same list. A store
// answer's text, with markup or a megabyte long, goes to the message box as
// typed.
TEST_F(AccountWindowsTest, APriceSendsOnePurchaseAndClosesTheStore)
{
    GamePeer peer({});
    const std::string big(1 << 20, 'z');
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":0})", 1000000),
                                    Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"storeProduct","entityId":1001,)"
                                              R"("inv":[],"msg":"[c_red]Bought"}]})"),
                                    Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"storeProduct","entityId":1001,)"
                                              R"("inv":[],"msg":")" + big + "\"}]}"),
                                    Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)}))
        << Log() << Traces();
    Set(Player(), "vocation", ScriptVar(8.0));
    Install(v_menu_ostrand_shop, v_menu_ostrand_shop_draw);
    Mark(1);
    Down(320, 90);
    Up(320, 90);
    ASSERT_EQ(Listed().at(1), "x500 Great Mana Fluid");
    Down(345, 174);  // the second row's price
    EXPECT_TRUE(Closed());
    Up(345, 174);
    Mark(0);
    // Both texts reach the message box as the server typed them (the box
    // shows what fits).
    ASSERT_TRUE(Await([&] {
        return Asked("[System Message]\n[c_red]Bought") == 1 && Asked("[System Message]\n" + big) == 1;
    })) << Traces();
    Mark(-1);
    ASSERT_TRUE(Finish(peer)) << Traces();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    const std::vector<std::string> heard = After(peer, 1);
    ASSERT_EQ(heard.size(), 1u) << heard[1];
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"buyShop","optionProduct":"x500 Great Mana Fluid"})", heard[0])) << heard[0];

    Install(v_menu_ostrand_shop, v_menu_ostrand_shop_draw);
    EXPECT_TRUE(Draw(dvl_Script_menu_ostrand_shop_draw).HasText("x500 Great Spirit Fluid\nRequire level 80."));
}

// The variant follows antilogout, a time: later than now shows the red
// warning, earlier, zero, missing or no number the lime question (a
// missing one traced once); without the local player nothing is drawn and
// no press acts; Cancel closes.
TEST_F(AccountWindowsTest, TheDisconnectQuestionWarnsDuringAFight)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    struct Row {
        const char* what;
        ScriptVar antilogout;
        bool fight;
    };
    const Row rows[] = {{"missing", ScriptVar(), false},
                        {"future", ScriptVar(Now() + 65000), true},
                        {"no number", ScriptVar("soon"), false},
                        {"past", ScriptVar(Now() - 1000), false},
                        {"zero", ScriptVar(0.0), false}};
    Install(v_menu_disconnect, v_menu_disconnect_draw);
    for (const Row& row : rows) {
        Set(Player(), "antilogout", row.antilogout);
        Traces().clear();
        Step();
        Step();
        const int lime = Count(231, 89, 274, 103, 0, 255, 0, 40), red = Count(231, 89, 274, 103, 255, 0, 0, 40);
        EXPECT_EQ(lime > 20, !row.fight) << row.what << " lime " << lime;
        EXPECT_EQ(red > 20, row.fight) << row.what << " red " << red;
        const Drawing d = Draw(dvl_Script_menu_disconnect_draw);
        EXPECT_TRUE(d.HasText(row.fight ? "[c_red]Warning![/c]\nYour are involved in a fight\nDo you really want to "
                                          "disconnect?"
                                        : "Logout Window\nDo you really want to disconnect?"))
            << row.what;
        EXPECT_TRUE(d.HasText("Cancel"));
        EXPECT_EQ(d.sprites, (std::vector<std::string>{"991@210,66", "718@230,88", "718@300,88"}));
        size_t traced = 0;
        for (size_t at = Traces().find("antilogout is no number"); at != std::string::npos;
             at = Traces().find("antilogout is no number", at + 1))
            ++traced;
        EXPECT_EQ(traced, row.antilogout.Kind() == VALUE_UNDEFINED || row.antilogout.Kind() == VALUE_STRING ? 1u : 0u)
            << row.what;
    }

    const ScriptVar me = Player();
    Compiled_SetGlobal(v_playerIns, ScriptVar(kNoone));
    EXPECT_TRUE(Draw(dvl_Script_menu_disconnect_draw, 240, 95).sprites.empty());
    EXPECT_TRUE(Draw(dvl_Script_menu_disconnect_draw, 310, 95).sprites.empty());
    EXPECT_TRUE(Is("menu_state", v_menu_disconnect));
    EXPECT_EQ(Run_PendingRoom(), kRoomNothingPending);
    Compiled_SetGlobal(v_playerIns, me);

    Set(GUI(), "npcSelected", ScriptVar(5.0));
    Draw(dvl_Script_menu_disconnect_draw, 310, 95);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Get(GUI(), "npcSelected").Real(), kNoone);
}

// Confirming in a fight restarts the game at the login room after the
// frame; the connection closes and the server hears nothing more.
TEST_F(AccountWindowsTest, ConfirmingRestartsAtTheLoginAndSendsNothing)
{
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":0})", 1000000),
                                    Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)}))
        << Log() << Traces();
    Set(Player(), "antilogout", ScriptVar(Now() + 65000));
    Install(v_menu_disconnect, v_menu_disconnect_draw);
    Mark(0);
    Down(240, 95);
    Up(240, 95);
    ASSERT_TRUE(Until([] { return Run_CurrentRoomIndex() == 1 && Count(kObjGUI) == 0; }, 100));
    Finish(peer);
    const std::vector<std::string> failures = peer.Failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("Mark"), std::string::npos) << failures[0];
    EXPECT_TRUE(After(peer, 0).empty()) << After(peer, 0)[0];
}

// "Change Password" opens the window, which opens the masked prompt on the
// next frame and closes; a typed password goes out once with the notice,
// a cancelled or empty one sends nothing; no typed text is traced, logged
// or kept.
TEST_F(AccountWindowsTest, ChangePasswordOpensTheMaskedPromptOnTheNextFrame)
{
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)})) << Log() << Traces();
    struct Row {
        bool ok;
        const char* typed;
        bool sent;
    };
    const std::string long_(5000, 'x');
    const std::string typedLong = "n3w" + long_;
    const Row rows[] = {{true, "n3w pass [c_red]", true}, {false, "n3w cancelled", false}, {true, "", false},
                        {true, typedLong.c_str(), true}};
    Traces().clear();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        Mark(int(i));
        dialogs.Expect({DialogKind::Input, kNewPrompt, row.ok, row.typed, "", 0});
        Install(v_menu_options, v_menu_options_draw);
        const size_t before = Asked(kNewPrompt);
        Down(250, 143);
        EXPECT_TRUE(Is("menu_state", v_menu_change_password));
        EXPECT_EQ(Asked(kNewPrompt), before);
        Up(250, 143);
        EXPECT_EQ(Asked(kNewPrompt), before + 1);
        EXPECT_TRUE(Closed());
        ASSERT_TRUE(Until([] { return Dialog_QueuedCount() == 0; }));
        Step();
        const ScriptVar flag = Get(GUI(), "toChangePwd");
        EXPECT_TRUE(flag.Kind() == VALUE_STRING && std::string(flag.Text()).empty()) << i;
    }
    Mark(-1);
    ASSERT_TRUE(Finish(peer)) << Traces();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::vector<std::string> heard = After(peer, int(i));
        ASSERT_EQ(heard.size(), rows[i].sent ? 1u : 0u) << i;
        if (rows[i].sent) {
            const ScriptVar m = Json(heard[0]);
            EXPECT_EQ(Str(Member(m, "Type")), "changePwd");
            EXPECT_EQ(std::string(Member(m, "pwd").Text()), rows[i].typed);
        }
    }
    size_t masked = 0;
    for (const DialogRequest& r : dialogs.asked) masked += r.masked && r.prompt == kNewPrompt;
    EXPECT_EQ(masked, std::size(rows));
    EXPECT_EQ(Asked(kUpdated), 2u);
    EXPECT_EQ(Traces().find("n3w"), std::string::npos) << Traces();
    EXPECT_EQ(Log().find("n3w"), std::string::npos);
}

// The registry binds every window script and the ones nothing calls; the
// status-effect lookup finds an effect by name.
TEST_F(AccountWindowsTest, TheRegistryBindsEveryScript)
{
    ASSERT_TRUE(Enter()) << Log();
    for (const char* name :
         {"menu_closed", "menu_closed_draw", "menu_inventory", "menu_inventory_draw", "menu_options",
          "menu_options_draw", "menu_offerts", "menu_offerts_draw", "menu_ostrand_guild", "menu_ostrand_guild_draw",
          "menu_ranking", "menu_ranking_draw", "menu_customize", "menu_customize_draw", "menu_disconnect",
          "menu_disconnect_draw", "menu_status", "menu_status_draw", "menu_ostrand_shop", "menu_ostrand_shop_draw",
          "menu_website", "menu_website_draw", "menu_change_password", "menu_change_password_draw",
          "menu_otherPlayer", "menu_otherPlayer_draw", "menu_party_reply", "menu_party_reply_draw", "menu_shop_npc", "menu_shop_npc_draw", "menu_swap",
          "change_name", "menu_equipment", "menu_equipment_draw", "buff_exist", "buff_set",
          "menu_otherPlayer_closed"})
        EXPECT_TRUE(CallBuiltin("is_method", {CallBuiltin("variable_global_get", {ScriptVar(name)})}).Bool()) << name;

    const ScriptVar buffExist = CallBuiltin("variable_global_get", {ScriptVar("buff_exist")});
    auto exists = [&](const char* name) { return Compiled_CallMethod(buffExist, Gui(), Gui(), ScriptVar(name)).Bool(); };
    Set(Player(), "statusEffects", Json(R"([{"name":"haste"},7,{"name":"poison"}])"));
    EXPECT_TRUE(exists("poison"));
    EXPECT_FALSE(exists("burn"));
    Set(Player(), "statusEffects", ScriptVar(3.0));
    EXPECT_FALSE(exists("poison"));
}

// The road against the development server, as a player takes it: the top
// bar's Account button, "Change Password", the new password typed; the
// disconnect button and its confirmation; the old password refused and
// the new one let in.
class AccountDevServerTest : public AccountWindowsTest {
protected:
    void TearDown() override
    {
        const ScriptVar socket = Compiled_GetGlobal(dev_server_names::v_clientSocket);
        if (World_IsNumber(socket) && socket.Real() >= 0) CallBuiltin("network_destroy", {socket});
        AccountWindowsTest::TearDown();
    }
    testing::AssertionResult Login(const char* password)
    {
        const auto step = [this] { Step(); };
        testing::AssertionResult in =
            DevServer_EnterTheWorld(server, 5, [] { return FirstInstance(int32_t(kObjClient)); }, step, password);
        if (!in) return in;
        return server.Until([&] { return Count(kObjGUI) == 1 && Exists(Player()); }, step);
    }
    // Presses HUD button k of the top bar.
    void PressPad(int k)
    {
        const ScriptVar pad = Get(GUI(), "pad")[k];
        const int x = int(Member(pad, "x").Real()) + 3, y = int(Member(pad, "y").Real()) + 3;
        Down(x, y);
        Up(x, y);
    }
    DevServer server{{"--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"}};
};

TEST_F(AccountDevServerTest, ANewPasswordThenADisconnectThenTheLoginWithIt)
{
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Start()) << Log();
    Step();
    ASSERT_TRUE(Login("player")) << Traces();

    dialogs.Expect({DialogKind::Input, kNewPrompt, true, "n3w-secret", "", 0});
    PressPad(10);
    ASSERT_TRUE(Is("menu_state", v_menu_options));
    Down(250, 143);
    Up(250, 143);
    ASSERT_TRUE(server.Until([&] { return Asked(kUpdated) == 1; }, [this] { Step(); })) << Traces();

    PressPad(16);
    ASSERT_TRUE(Is("menu_state", v_menu_disconnect));
    Down(240, 95);
    Up(240, 95);
    ASSERT_TRUE(Until([&] { return Run_CurrentRoomIndex() == 1 && Count(kObjGUI) == 0; }, 100));

    // The old password is refused, the new one lets the player in.
    DevServer_Login(server.web, [] { return FirstInstance(int32_t(kObjClient)); }, "player");
    ASSERT_TRUE(server.Until([&] { return Asked("[System Message]\nUsername / Password is incorrect") == 1; },
                             [this] { Step(); }))
        << Traces();
    ASSERT_TRUE(Login("n3w-secret")) << Traces();
    EXPECT_EQ(Traces().find("n3w"), std::string::npos);
    EXPECT_EQ(Log().find("n3w"), std::string::npos);
}

}  // namespace
