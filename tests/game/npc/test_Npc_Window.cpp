// The NPC window on the game's own data file in world 3: its pass (reach,
// header, dispatch), its requests as the scripted peer hears them, the
// shop, the bank and the depot read through recorders of what they draw
// and from the screen; and the road through the development server: the
// Trader, the banker Enoi and the Depot.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Call_Recorder.h"
#include "Npc_Fixture.h"
#include "Text_Recorder.h"
#include "game/peer/Peer_Messages.h"
#include "npc/scr_menu/scr_menu_npc.h"

RValue& dvl_Script_menu_shop_npc_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                      RValue** args);
RValue& dvl_Object_objGUI_Other_63(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

CompiledVariable v_items{"items"};
CompiledVariable v_menu_ranking{"menu_ranking"};

std::string Str(const ScriptVar& v) { return CallBuiltin("string", {v}).Text(); }
// A string value of `length` bytes, NULs included; null text: a string
// without text.
ScriptVar Bytes(const char* text, uint32_t length)
{
    RValue v = RValue_Undefined();
    if (text) RValue_SetStringLength(&v, text, length);
    else RValue_SetString(&v, nullptr);
    return ScriptVar::Adopt(v);
}

struct Drawing {
    std::vector<std::string> sprites;
    // The same with the frame, and the blend colour of draw_sprite_ext:
    // "sprite#frame@x,y", "sprite#frame~colour@x,y".
    std::vector<std::string> detailed;
    bool HasLike(const std::string& prefix, const std::string& suffix) const
    {
        for (const std::string& d : detailed)
            if (d.rfind(prefix, 0) == 0 && d.size() >= suffix.size() &&
                d.compare(d.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        return false;
    }
    std::vector<DrawnText> texts;
    bool HasSprite(const std::string& s) const
    {
        for (const std::string& d : sprites)
            if (d == s) return true;
        return false;
    }
    const DrawnText* Text(const std::string& t) const
    {
        for (const DrawnText& d : texts)
            if (d.text == t) return &d;
        return nullptr;
    }
    bool HasText(const std::string& t) const { return Text(t) != nullptr; }
};

constexpr double kNpcId = 3001;
constexpr const char* kEnd = R"({"Type":"Mark","row":999})";

class NpcWindowTest : public NpcWorldTest {
protected:
    static void SetGUI(const char* name, const ScriptVar& v) { Set(GUI(), name, v); }
    bool In(GamePeer& peer) { return EnterThrough(peer, {Peer_Listen(kEnd, 100000)}); }
    // An NPC of that name dx tiles right of the character, made current.
    ScriptVar Open(const std::string& name, int dx = 1, double id = kNpcId)
    {
        Spawn(R"({"type":2,"entityId":)" + std::to_string(int(id)) + R"(,"worldInd":3,"x":)" +
              std::to_string(10 + dx) + R"(,"y":7,"name":)" + name + "}");
        const ScriptVar npc = Find(id);
        SetGUI("npcSelected", npc);
        SetGUI("menu_state", Compiled_GetGlobal(v_menu_shop_npc));
        SetGUI("menu_state_draw", Compiled_GetGlobal(v_menu_shop_npc_draw));
        return npc;
    }
    // One pass, with a press at (px, py) when px >= 0.
    Drawing Pass(int px = -1, int py = -1, int button = 1)
    {
        if (px >= 0) {
            IO_OnMouseMove(px * kScale, py * kScale);
            IO_OnMouseButtonDown(button, px * kScale, py * kScale);
        }
        IO_Update();
        Drawing out;
        {
            CallRecorder sprites({"draw_sprite", "draw_sprite_ext"});
            TextRecorder texts;
            RValue result = RValue_Undefined();
            dvl_Script_menu_shop_npc_draw(Gui(), Gui(), result, 0, nullptr);
            RValue_Release(&result);
            for (const RecordedCall& c : Calls()) {
                const std::string at = "@" + c.args.at(2) + "," + c.args.at(3);
                out.sprites.push_back(c.args.at(0) + at);
                out.detailed.push_back(c.args.at(0) + "#" + c.args.at(1) +
                                       (c.name == "draw_sprite_ext" ? "~" + c.args.at(7) : "") + at);
            }
            out.texts = RecordedTexts();
        }
        if (px >= 0) {
            IO_OnMouseButtonUp(button, px * kScale, py * kScale);
            IO_Update();
        }
        return out;
    }
    static bool Closed()
    {
        return Get(GUI(), "menu_state_draw") == Compiled_GetGlobal(v_menu_closed_draw) &&
               Get(GUI(), "npcSelected") == ScriptVar(kNoone);
    }
    // What the game sent up to now (pings left out), after the end mark
    // was sent and heard.
    std::vector<std::string> Sent(GamePeer& peer) { return SentBesidesTheSession(peer, kEnd); }
    // In the world with the view caught up with the character, `items` the
    // item database and one Sword (item 1) carried.
    bool InTheView(GamePeer& peer, const char* items)
    {
        if (!In(peer)) return false;
        for (int i = 0; i < 60; ++i) Step();
        Items(items);
        Set(Player(), "inv", Json(R"([{"id":1,"amt":1}])"));
        return true;
    }
    // All the game sent besides the session: the Wand bought by `amount`.
    void ExpectTheWandBoughtAlone(GamePeer& peer, const std::string& amount)
    {
        const std::vector<std::string> sent = Sent(peer);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(Peer_JsonMatches(
            R"({"Type":"ActionShopNPC","itemSelected":{"id":2,"name":"Wand"},"action":"buy","amt":")" + amount + "\"}",
            sent[0]))
            << sent[0];
    }
    // The GUI point at the middle of the NPC's box in the world.
    static std::pair<int, int> OnScreen(const ScriptVar& npc)
    {
        const ScriptVar camera = CallBuiltin("view_get_camera", {ScriptVar(0.0)});
        const double gx = (Get(npc, "bbox_left").Real() + Get(npc, "bbox_right").Real()) / 2 -
                          CallBuiltin("camera_get_view_x", {camera}).Real();
        const double gy = (Get(npc, "bbox_top").Real() + Get(npc, "bbox_bottom").Real()) / 2 -
                          CallBuiltin("camera_get_view_y", {camera}).Real();
        return {int(gx), int(gy)};
    }
    // The shop's selection: "action name", or whether it holds nothing.
    static std::string Picked()
    {
        return Str(Get(GUI(), "actionDecided")) + " " + Str(Member(Get(GUI(), "itemSelected"), "name"));
    }
    static bool NothingPicked()
    {
        return Str(Get(GUI(), "itemSelected")).empty() && Str(Get(GUI(), "actionDecided")).empty() &&
               Str(Get(GUI(), "itemPrice")).empty();
    }
    static size_t CountOf(const std::vector<std::string>& sent, const std::string& pattern)
    {
        size_t n = 0;
        for (const std::string& m : sent) n += Peer_JsonMatches(pattern, m);
        return n;
    }
    // The item database of the shop tests.
    static void Items(const std::string& json) { Compiled_SetGlobal(v_items, Json(json)); }
    // Moves the NPC to the furthest whole x where the range script still
    // holds; returns that x.
    static double Boundary(const ScriptVar& npc, RValue& (*range)(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**))
    {
        const ScriptVar me = Get(CallBuiltin("instance_find", {ScriptVar(kObjPlayer), ScriptVar(0.0)}), "id");
        double x = Get(npc, "x").Real();
        while (Compiled_CallScript(range, Gui(), Gui(), me, npc).Bool()) Set(npc, "x", ScriptVar(++x));
        Set(npc, "x", ScriptVar(--x));
        return x;
    }
};

// Every listed name reaches its window number, every other name the shop
// (also "depot" and "Depot " and markup); the six depot names alone take
// the depot reach.
TEST(NpcNames, TheTableSendsEachNameToItsWindow)
{
    const std::pair<const char*, int> rows[] = {
        {"Vili", 0},          {"Ve", 0},
        {"Adam", 1},          {"Omar", 2},
        {"Odin", 3},          {"Herold", 4},
        {"A Pure Soul", 5},   {"A Lonely Soul", 6},
        {"Death Archangel", 7}, {"Nhir The Priest", 8},
        {"Exchanger", 9},     {"Book5", 10},
        {"Book4", 11},        {"Book3", 12},
        {"Book2", 13},        {"Book1", 14},
        {"Moraks", 15},       {"Protector Daniel", 16},
        {"Protector Rodet", 16}, {"Protector Ongral", 16},
        {"Protector Munir", 16}, {"Protector Melchor", 16},
        {"Arny", 17},         {"Depot", 18},
        {"Dallas", 19},       {"Azzael", 20},
        {"Forgotten King", 21}, {"Oraculum", 22},
        {"Caronte", 23},      {"Death Servant", 24},
        {"Frello", 25},       {"Oddy", 25},
        {"Zorak", 25},        {"Zaamaruh", 25},
        {"Kazzal", 26},       {"Enoi", 27},
        {"Zuhaah", 27},       {"Zamuel", 27},
        {"Zamkra", 27},
    };
    ASSERT_EQ(std::size(rows), 39u);
    for (const auto& [name, window] : rows) EXPECT_EQ(scr_menu_npc_WindowOf(ScriptVar(name)), window) << name;
    for (const char* shop : {"depot", "Depot ", "Trader", "", "[c_red]Tom", "Vil"})
        EXPECT_EQ(scr_menu_npc_WindowOf(ScriptVar(shop)), -1) << shop;
    EXPECT_EQ(scr_menu_npc_WindowOf(ScriptVar(5.0)), -1);
    for (const char* d : {"Depot", "Book1", "Book2", "Book3", "Book4", "Book5"})
        EXPECT_TRUE(scr_menu_npc_IsDepotName(ScriptVar(d))) << d;
    for (const char* d : {"depot", "Book6", "Enoi", ""}) EXPECT_FALSE(scr_menu_npc_IsDepotName(ScriptVar(d))) << d;
    // A name holding a NUL compares as the runtime's string equality reads
    // it, up to the NUL; a string without text as the empty name.
    struct Raw {
        const char* text;
        uint32_t length;
        int window;
        bool depot;
    };
    const Raw raws[] = {
        {"Adam\0Omar", 9, 1, false}, {"Depot\0", 6, 18, true}, {"\0Adam", 5, -1, false},
        {"Ve\0", 3, 0, false},       {"", 0, -1, false},        {nullptr, 0, -1, false},
    };
    for (const Raw& r : raws) {
        const ScriptVar name = Bytes(r.text, r.length);
        ASSERT_EQ(name.Kind(), uint32_t(VALUE_STRING));
        const std::string shown = r.text ? std::string(r.text, r.length) : "(no text)";
        EXPECT_EQ(scr_menu_npc_WindowOf(name), r.window) << shown;
        EXPECT_EQ(scr_menu_npc_IsDepotName(name), r.depot) << shown;
    }
}

// Each request kind reaches the server with Type and exactly its fields;
// a wrong number of values builds nothing.
TEST_F(NpcWindowTest, EachRequestKindCarriesExactlyItsFields)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    NpcPass pass{Gui(), Gui(), Player(), ScriptVar(), ScriptVar("x")};
    std::vector<std::string> expected;
    for (int k = 0; k < kNpcRequestForms; ++k) {
        const NpcRequest kind = NpcRequest(k);
        const int n = Npc_RequestFieldCount(kind);
        std::string json = std::string(R"({"Type":")") + Npc_RequestType(kind) + "\"";
        std::vector<ScriptVar> values;
        for (int f = 0; f < n; ++f) {
            values.push_back(ScriptVar(double(f + 1)));
            json += std::string(",\"") + Npc_RequestField(kind, f) + "\":" + std::to_string(f + 1);
        }
        expected.push_back(json + "}");
        switch (n) {
        case 0: Npc_Send(pass, kind); break;
        case 1: Npc_Send(pass, kind, {values[0]}); break;
        case 2: Npc_Send(pass, kind, {values[0], values[1]}); break;
        case 3: Npc_Send(pass, kind, {values[0], values[1], values[2]}); break;
        }
        EXPECT_EQ(Npc_Request(kind, {ScriptVar(1.0), ScriptVar(2.0), ScriptVar(3.0), ScriptVar(4.0)}).Kind(),
                  uint32_t(VALUE_UNDEFINED));
    }
    EXPECT_EQ(std::string(Npc_RequestType(NpcRequest::updateBankAsk)), "updateBank");
    EXPECT_EQ(Npc_RequestFieldCount(NpcRequest::updateBankAsk), 0);
    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), expected.size()) << (sent.empty() ? "" : sent[0]);
    for (size_t k = 0; k < sent.size(); ++k) {
        // Exact member sets: the pattern matches and so do the counts.
        EXPECT_TRUE(Peer_JsonMatches(expected[k], sent[k])) << expected[k] << " / " << sent[k];
        EXPECT_EQ(std::count(sent[k].begin(), sent[k].end(), ':'), std::count(expected[k].begin(), expected[k].end(), ':'))
            << sent[k];
    }
}

// The frame: the header and its close, then the window; reach by name
// (depot and book names 32 px, others 64, the boundary in); a number
// nobody filled draws the panel and, for window 0, the second close
// button, hit from y 10 and not at y 8; a vanished NPC or a name that is
// no text closes.
TEST_F(NpcWindowTest, ThePassChecksReachDrawsTheHeaderAndDispatches)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    ScriptVar npc = Open(R"("Vili")");
    Drawing d = Pass();
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(d.sprites, (std::vector<std::string>{"80@160,66", "987@395,60", "893@95,2", "987@278,6"}));
    ASSERT_TRUE(d.HasText("Vili"));
    EXPECT_EQ(d.Text("Vili")->scale, 0.75);
    Pass(280, 8);
    EXPECT_TRUE(IsOpen());
    Pass(280, 10);
    EXPECT_TRUE(Closed());

    // The Forgotten King draws no panel; the header close closes with any
    // button and draws nothing after it.
    npc = Open(R"("Forgotten King")", 1, kNpcId + 1);
    EXPECT_EQ(Pass().sprites, (std::vector<std::string>{"80@160,66", "987@395,60"}));
    d = Pass(400, 65, 3);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(d.sprites, (std::vector<std::string>{"80@160,66", "987@395,60"}));

    // Reach: Depot at its 32 px boundary stays, one pixel further closes
    // though within shop reach; "depot" is a trader held to 64 px.
    npc = Open(R"("Depot")", 1, kNpcId + 2);
    const double depotEdge = Boundary(npc, dvl_Script_inRangeDepot);
    Pass();
    EXPECT_TRUE(IsOpen());
    Set(npc, "x", ScriptVar(depotEdge + 1));
    Pass();
    EXPECT_TRUE(Closed());
    // A book at the same place: its page at the boundary, closed beyond.
    npc = Open(R"("Book3")", 1, kNpcId + 6);
    Set(npc, "x", ScriptVar(depotEdge));
    EXPECT_TRUE(Pass().HasSprite("893@95,2"));
    EXPECT_TRUE(IsOpen());
    Set(npc, "x", ScriptVar(depotEdge + 1));
    EXPECT_TRUE(Pass().sprites.empty());
    EXPECT_TRUE(Closed());
    npc = Open(R"("depot")", 1, kNpcId + 3);
    const double shopEdge = Boundary(npc, dvl_Script_inRangeShop);
    EXPECT_GT(shopEdge, depotEdge + 1);
    EXPECT_TRUE(Pass().HasText("BUY AREA"));
    EXPECT_TRUE(IsOpen());
    Set(npc, "x", ScriptVar(shopEdge + 1));
    EXPECT_TRUE(Pass().sprites.empty());
    EXPECT_TRUE(Closed());

    // A name that is no text, and an NPC gone from the world.
    npc = Open(R"(["Enoi"])", 1, kNpcId + 4);
    EXPECT_TRUE(Pass().sprites.empty());
    EXPECT_TRUE(Closed());
    npc = Open(R"("[c_red]Tom")", 1, kNpcId + 5);
    d = Pass();
    EXPECT_TRUE(d.HasText("BUY AREA"));
    CallBuiltin("instance_destroy", {npc});
    EXPECT_TRUE(Pass().sprites.empty());
    EXPECT_TRUE(Closed());
    Sent(peer);
}

const char* kShopItems =
    R"([{"id":0,"name":"Gold"},)"
    R"({"id":1,"name":"Sword","sprite":1025,"tags":[{"id":"melee","npc":"Trader","val":7,"bonusSkill":2,"bonusType":"sword","vocation":1},{"id":"value","npc":"Trader","val":10}]},)"
    R"({"id":2,"name":"Wand","sprite":1025,"tags":[{"id":"wand","npc":"Al, Trader","elementDmg":5,"level":8,"vocation":4},{"id":"value","npc":"Trader","val":1}]},)"
    R"({"id":3,"name":"Armor","sprite":1025,"tags":[{"id":"chest","npc":"Trader","val":3,"vocation":10},{"id":"value","npc":"Al","val":0}]},)"
    R"({"id":4,"name":"Legs","sprite":1025,"tags":[{"id":"legs","npc":"Trader","val":2,"vocation":28},{"id":"value","npc":"","val":5}]},)"
    R"({"id":5,"name":"Broken","tags":[{"id":"x","npc":"Trader"}]}])";

// Lists by substring, prices, tooltips, the amount buttons' requests, and
// nothing sent without a selection.
// Herold's second close button lies over the top bar's "Ranking" and the
// "Name" button, and his dialogue's panel over the world: a press on the
// close button closes the dialogue and opens nothing under it, a press on
// the panel targets no monster under it; with the dialogue closed the same
// presses reach the bar, the name prompt and the monster.
TEST_F(NpcWindowTest, TheDialogueTakesItsPressesFromTheTopBarAndTheWorld)
{
    ASSERT_TRUE(Enter()) << Log();
    for (int i = 0; i < 60; ++i) Step();  // the view catches up with the character
    const ScriptVar camera = CallBuiltin("view_get_camera", {ScriptVar(0.0)});
    const ScriptVar rat = Find(kMonster);
    const int ratX = 200, ratY = 200;  // on the dialogue's panel (95, 2) to (295, 258)
    for (const char* a : {"x", "draw_x"})
        Set(rat, a, ScriptVar(CallBuiltin("camera_get_view_x", {camera}).Real() + ratX));
    for (const char* a : {"y", "draw_y"})
        Set(rat, a, ScriptVar(CallBuiltin("camera_get_view_y", {camera}).Real() + ratY));
    const auto namePrompt = [] { return CallBuiltin("is_struct", {Get(GUI(), "toChangeName")}).Bool(); };
    const auto ranking = [] { return Get(GUI(), "menu_state") == Compiled_GetGlobal(v_menu_ranking); };
    const auto target = [] { return Get(GUI(), "attackTarget").Real(); };
    // (285, 11): the close button (278, 10)-(292, 24), "Ranking" (266, 1)-(310, 17)
    // and "Name" (281, 1)-(321, 13) all hold it.
    Open(R"("Herold")");
    Step();
    ASSERT_TRUE(IsOpen());
    Press(ratX, ratY);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(target(), kNoone) << "a press on the panel is the dialogue's";
    Press(285, 11);
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(ranking()) << "the close button's press opened the ranking under it";
    EXPECT_FALSE(namePrompt()) << "the close button's press asked for a name";
    // Closed: the same presses act on what lies there, the name button
    // alone where it lies on the Ranking button.
    Press(ratX, ratY);
    EXPECT_EQ(target(), rat.Real());
    Press(285, 11);
    EXPECT_FALSE(ranking()) << "the name button's press opened the ranking under it";
    EXPECT_TRUE(namePrompt());
    Press(270, 11);
    EXPECT_TRUE(ranking());
}

TEST_F(NpcWindowTest, TheShopListsSellsAndBuys)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    Items(kShopItems);
    Set(Player(), "inv", Json(R"([{"id":1,"amt":1}])"));
    Open(R"("Trader")");
    Traces().clear();
    Drawing d = Pass(170, 335);  // X1 with nothing selected
    EXPECT_TRUE(d.HasSprite("428@185,86"));
    EXPECT_TRUE(d.HasSprite("428@217,86"));
    EXPECT_TRUE(d.HasSprite("428@249,86"));
    EXPECT_TRUE(d.HasSprite("428@185,118"));   // the fourth, a row down
    EXPECT_TRUE(d.HasSprite("428@300,86"));    // sell: Sword (carried), Wand
    EXPECT_TRUE(d.HasSprite("1025@300,86"));
    EXPECT_FALSE(d.HasLike("1025#", "~4210752@300,86"));
    EXPECT_TRUE(d.HasLike("1025#", "~4210752@332,86"));
    EXPECT_FALSE(d.HasSprite("428@364,86"));
    EXPECT_TRUE(d.HasSprite("157@165,286"));
    for (const char* a : {"718@165,331", "718@213,331", "718@261,331"}) EXPECT_TRUE(d.HasSprite(a)) << a;
    EXPECT_EQ(Traces().find("without two trade tags") == std::string::npos, false) << Traces();
    Traces().clear();
    Pass();
    EXPECT_EQ(Traces().find("without two trade tags"), std::string::npos);

    // Prices: val 10 buys for "10" and sells for "3"; 1 for "1" and "1".
    struct Price {
        int x, y;
        const char* action;
        const char* price;
    };
    for (const Price& p : {Price{190, 90, "buy", "10"}, Price{305, 90, "sell", "3"}, Price{222, 90, "buy", "1"},
                           Price{337, 90, "sell", "1"}}) {
        d = Pass(p.x, p.y);
        EXPECT_EQ(Str(Get(GUI(), "actionDecided")), p.action);
        EXPECT_EQ(Str(Get(GUI(), "itemPrice")), p.price);
        EXPECT_TRUE(d.HasText(std::string("Price: ") + p.price)) << p.price;
    }
    // Tooltips of a purchase: attack with bonus, elemental, armour, level,
    // vocation labels; the name above.
    d = Pass(190, 90);
    EXPECT_TRUE(d.HasText("Attack: 7(+2 sword)"));
    EXPECT_TRUE(d.HasText("Allowed: Everyone"));
    EXPECT_EQ(d.Text("Sword")->y, 280);
    EXPECT_EQ(d.Text("Price: 10")->y, 316);
    d = Pass(222, 90);
    EXPECT_TRUE(d.HasText("Elemental: 5"));
    EXPECT_TRUE(d.HasText("Level: 8"));
    EXPECT_TRUE(d.HasText("Allowed: 4"));
    d = Pass(254, 90);
    EXPECT_TRUE(d.HasText("Armor: 3"));
    EXPECT_TRUE(d.HasText("Allowed: Knights/Paladins"));
    d = Pass(190, 122);
    EXPECT_TRUE(d.HasText("Allowed: Paladins/Mages"));

    // Al (a part of "Al, Trader") lists Wand to buy and Armor to buy back
    // at "0".
    Open(R"("Al")", 1, kNpcId + 1);
    d = Pass();
    EXPECT_TRUE(d.HasSprite("428@185,86"));
    EXPECT_FALSE(d.HasSprite("428@217,86"));
    Pass(305, 90);
    EXPECT_EQ(Str(Get(GUI(), "itemPrice")), "0");
    Pass(190, 90);
    Pass(215, 335);  // X10: the Wand bought at Al's
    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Peer_JsonMatches(
        R"({"Type":"ActionShopNPC","itemSelected":{"id":2,"name":"Wand","sprite":1025,"tags":[{"id":"wand","npc":"Al, Trader","elementDmg":5,"level":8,"vocation":4},{"id":"value","npc":"Trader","val":1}]},"action":"buy","amt":"X10"})",
        sent[0])) << sent[0];
}

// A shop that opens shows no selection it did not make. The Sword picked
// at the Trader, the window closed and Al's opened by a click on Al: no
// tooltip, and X1 sends nothing (kept, it sold Al the Trader's good at
// the Trader's price); the Trader's window opened again has none either.
// A pick made in the open window is the one its X1 sends.
TEST_F(NpcWindowTest, AShopThatOpensShowsNoSelectionItDidNotMake)
{
    GamePeer peer({});
    ASSERT_TRUE(InTheView(peer, kShopItems)) << Log();
    Spawn(R"({"type":2,"entityId":3001,"worldInd":3,"x":11,"y":7,"name":"Trader"})"
          R"({"type":2,"entityId":3002,"worldInd":3,"x":9,"y":7,"name":"Al"})");
    const ScriptVar trader = Find(3001), al = Find(3002);
    // A press on the NPC in the world, at the middle of its box.
    auto openAt = [&](const ScriptVar& npc) {
        const auto [gx, gy] = OnScreen(npc);
        Press(gx, gy);
        return IsOpen() && Get(GUI(), "npcSelected") == npc;
    };
    ASSERT_TRUE(openAt(trader));
    Press(190, 90);
    ASSERT_EQ(Picked(), "buy Sword");
    Press(400, 65);
    ASSERT_TRUE(Closed());
    ASSERT_TRUE(openAt(al));
    EXPECT_TRUE(NothingPicked());
    Drawing d = Pass();
    EXPECT_FALSE(d.HasText("Sword"));
    EXPECT_FALSE(d.HasText("Price: 10"));
    Press(170, 335);  // X1 with nothing picked here
    Press(400, 65);
    ASSERT_TRUE(openAt(trader));
    EXPECT_TRUE(NothingPicked());
    Press(170, 335);
    Press(222, 90);  // the Wand, then X10
    Press(215, 335);
    ExpectTheWandBoughtAlone(peer, "X10");
}

// The click on the Trader in the world opens the window and is spent: the
// Wand's cell, drawn under the pointer in the same frame, is not picked,
// and neither the press nor its release sends anything. The next press
// there picks the Wand, and X1 buys it.
TEST_F(NpcWindowTest, TheClickThatOpensAShopPicksNothingInIt)
{
    GamePeer peer({});
    ASSERT_TRUE(InTheView(peer, kShopItems)) << Log();
    // Two tiles left of and above the character: within reach, and drawn
    // where the window lists the Wand (its cell at (217, 86)).
    Spawn(R"({"type":2,"entityId":3001,"worldInd":3,"x":8,"y":5,"name":"Trader"})");
    const ScriptVar trader = Find(3001);
    const auto [gx, gy] = OnScreen(trader);
    ASSERT_TRUE(gx >= 217 && gx < 249 && gy >= 86 && gy < 118) << gx << "," << gy;

    IO_OnMouseMove(gx * kScale, gy * kScale);
    IO_OnMouseButtonDown(1, gx * kScale, gy * kScale);
    Step();
    ASSERT_TRUE(IsOpen());
    ASSERT_TRUE(Get(GUI(), "npcSelected") == trader);
    EXPECT_TRUE(NothingPicked()) << Picked();
    IO_OnMouseButtonUp(1, gx * kScale, gy * kScale);
    Step();
    Step();
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(NothingPicked());
    EXPECT_FALSE(Pass().HasText("Wand"));

    Press(gx, gy);
    EXPECT_EQ(Picked(), "buy Wand");
    Press(170, 335);
    ExpectTheWandBoughtAlone(peer, "X1");
}

// A carried item's sell slot is drawn in its colours, one not carried in
// dark grey.
TEST_F(NpcWindowTest, SellSlotsOfItemsNotCarriedAreGrey)
{
    m_screen.Watch();
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    Items(kShopItems);
    Set(Player(), "inv", Json(R"([{"id":1,"amt":1}])"));
    Open(R"("Trader")");
    Step();
    Step();
    ASSERT_TRUE(IsOpen());
    EXPECT_GT(Count(300, 86, 316, 102, 255, 255, 255, 10), 200);
    EXPECT_EQ(Count(300, 86, 316, 102, 64, 64, 64, 10), 0);
    EXPECT_GT(Count(332, 86, 348, 102, 64, 64, 64, 10), 200);
    EXPECT_EQ(Count(332, 86, 348, 102, 255, 255, 255, 10), 0);
    Sent(peer);
}

// The lists follow the item database: a listed record changed in place
// (its trade tag no longer naming the trader, or gone) leaves the lists at
// the next pass, and a new database is listed at once.
TEST_F(NpcWindowTest, ShopListsFollowTheItemDatabase)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    Items(kShopItems);
    Open(R"("Trader")");
    Drawing d = Pass();
    EXPECT_TRUE(d.HasSprite("428@185,118"));   // sells Sword, Wand, Armor, Legs
    const ScriptVar sword = ScriptVar(Compiled_GetGlobal(v_items))[1];
    CallBuiltin("variable_struct_set", {Member(sword, "tags")[0], ScriptVar("npc"), ScriptVar("Al")});
    d = Pass();
    EXPECT_TRUE(d.HasSprite("428@249,86"));
    EXPECT_FALSE(d.HasSprite("428@185,118"));

    Items(R"([{"id":1,"name":"Sword","sprite":1025,"tags":[{"id":"melee","npc":"Trader","val":7},)"
          R"({"id":"value","npc":"Al","val":10}]}])");
    d = Pass();
    EXPECT_TRUE(d.HasSprite("428@185,86"));
    EXPECT_FALSE(d.HasSprite("428@217,86"));
    EXPECT_FALSE(d.HasSprite("428@300,86"));   // bought by Al only
    Traces().clear();
    CallBuiltin("variable_struct_remove", {ScriptVar(Compiled_GetGlobal(v_items))[0], ScriptVar("tags")});
    d = Pass();
    EXPECT_FALSE(d.HasSprite("428@185,86"));
    EXPECT_NE(Traces().find("without two trade tags"), std::string::npos) << Traces();
    Sent(peer);
}

// The bank: remarks by balance, the amount prompt (pending sends nothing,
// cancel gives 1, an answer is sent as typed), and the balance asked for
// once and then at most every 5 s of open window.
TEST_F(NpcWindowTest, TheBankShowsTheBalanceAndMovesCoins)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    Open(R"("Enoi")");
    struct Remark {
        double deposited;
        const char* remark;
    };
    const std::string full = "WOW! You are millonaire! ", almost = "WOW! You are almost millonaire! ";
    for (const Remark& r : {Remark{1000000, "WOW! You are millonaire! "}, Remark{750000, ""},
                            Remark{750001, "WOW! You are almost millonaire! "}}) {
        Set(Player(), "bank", Json(R"({"deposited":)" + std::to_string(long(r.deposited)) + "}"));
        const Drawing d = Pass();
        EXPECT_EQ(d.HasText(full), full == r.remark) << r.deposited;
        EXPECT_EQ(d.HasText(almost), almost == r.remark) << r.deposited;
        EXPECT_TRUE(d.HasText("Your balance is: " + Str(ScriptVar(r.deposited))));
    }
    Drawing d = Pass();
    EXPECT_TRUE(d.HasText("Amount selected: 1"));
    EXPECT_TRUE(d.HasSprite("901@98,118"));
    EXPECT_TRUE(d.HasSprite("901@98,138"));
    EXPECT_TRUE(d.HasSprite("901@98,159"));
    Pass(100, 140);  // Withdraw 1

    // The prompt: while it is open the line shows no amount and nothing is
    // sent; the answer "500" is shown and sent as typed.
    dialogs.Expect({DialogKind::Input, "deposit/receive", true, "500", "", 30});
    Pass(100, 120);
    d = Pass();
    EXPECT_TRUE(d.HasText("Amount selected: "));
    Traces().clear();
    Pass(100, 161);
    EXPECT_NE(Traces().find("still being asked"), std::string::npos);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(GUI(), "toBank").Kind() == VALUE_STRING;
    }));
    EXPECT_TRUE(Pass().HasText("Amount selected: 500"));
    Pass(100, 161);  // Deposit 500
    dialogs.Expect({DialogKind::Input, "deposit/receive", false, "", "", 2});
    Pass(100, 120);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(GUI(), "toBank") == ScriptVar(1.0);
    }));
    Pass(100, 161);  // Deposit 1

    // No balance: one request at once, then one each 300 steps.
    Set(Player(), "bank", Json("{}"));
    for (int k = 0; k < 600; ++k) {
        d = Pass();
        ASSERT_FALSE(d.HasSprite("901@98,118"));
    }
    const std::vector<std::string> sent = Sent(peer);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"updateBank","optionBank":"Withdraw","quantity":1})", sent[0])) << sent[0];
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"updateBank","optionBank":"Deposit","quantity":"500"})", sent[1])) << sent[1];
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"updateBank","optionBank":"Deposit","quantity":1})", sent[2])) << sent[2];
    const size_t asks = CountOf(sent, R"({"Type":"updateBank"})") - 3;
    EXPECT_GE(asks, 1u);
    EXPECT_LE(asks, 3u);
    EXPECT_EQ(sent.size(), 3 + asks);
}

// The depot: header first, then the chosen tab's cells with rarity and
// amount, a selection per tab, the tabs' hit rectangle of sprite 296, and
// the answer of the prompt sent as addItemDepot.
TEST_F(NpcWindowTest, TheDepotShowsTwoTabsAndAsksHowMany)
{
    m_screen.Watch();
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    Items(kShopItems);
    // The first stack's item has no sprite, so its rarity frame shows.
    Set(Player(), "inv", Json(R"([{"id":5,"amt":1,"rarity":3},{"id":2,"amt":7,"rarity":"x"},{"id":999,"amt":2},5])"));
    Set(Player(), "depot", Json(R"([{"id":3,"amt":2,"rarity":1}])"));
    Open(R"("Depot")");
    Drawing d = Pass();
    EXPECT_TRUE(d.HasText("Select an option first"));
    EXPECT_FALSE(d.HasSprite("718@354,330"));
    EXPECT_FALSE(d.HasSprite("893@95,2"));

    // A press inside 296's 18 px height, below 718's 16.
    Pass(282, 98);
    EXPECT_EQ(Str(Get(GUI(), "optDepotSelection")), "inventory");
    d = Pass();
    EXPECT_TRUE(d.HasText("My inventory items"));
    for (const char* s : {"428@204,126", "428@236,126", "428@268,126", "428@300,126", "718@354,330"})
        EXPECT_TRUE(d.HasSprite(s)) << s;
    EXPECT_TRUE(d.HasLike("310#2", "@204,126"));
    EXPECT_FALSE(d.HasLike("310#", "@236,126"));  // rarity "x": no frame
    EXPECT_TRUE(d.HasLike("1025#", "~16777215@236,126"));
    EXPECT_TRUE(d.HasText("7"));
    EXPECT_EQ(d.Text("7")->x, 236 + 21);
    EXPECT_EQ(d.Text("7")->h, 2);
    EXPECT_FALSE(d.HasText("1"));
    EXPECT_FALSE(d.HasText("2"));  // the slot naming no item shows its cell only
    EXPECT_TRUE(d.HasText("Selected: "));
    Pass(240, 130);
    EXPECT_TRUE(Pass().HasText("Selected: Wand"));
    Pass(300 + 4, 126 + 4);  // the record that is no slot: nothing chosen
    EXPECT_TRUE(Pass().HasText("Selected: Wand"));

    Pass(345, 85);
    d = Pass();
    EXPECT_TRUE(d.HasText("My depot items"));
    EXPECT_TRUE(d.HasText("Selected: "));
    EXPECT_TRUE(d.HasText("Get Item"));
    EXPECT_TRUE(d.HasSprite("428@174,126"));

    // Closed and opened again: the tab and the selections are kept.
    Pass(400, 65);
    EXPECT_TRUE(Closed());
    Open(R"("Depot")", 1, kNpcId + 1);
    Pass(282, 85);
    EXPECT_TRUE(Pass().HasText("Selected: Wand"));
    dialogs.Expect({DialogKind::Input, "add to depot", true, "4", "", 2});
    Pass(360, 335);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(GUI(), "toAddDepot").Kind() == VALUE_STRING;
    }));
    // The rarity frame on screen: rarity 3's colour in the first cell.
    Step();
    EXPECT_GT(Count(204, 126, 214, 136, 170, 60, 230, 12), 20);
    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"addItemDepot","itemId":{"id":2,"name":"Wand"},"itemAmt":"4"})", sent[0]))
        << sent[0];
}

// The depot's grids by their rule: five columns for the inventory, seven
// for the depot, 32 apart, the row back to 0 after 100 rows (the 501st
// carried stack lands on the first); a stack of 2 without `rarity` shows
// its item and number and no frame; "Get Item" with nothing chosen still
// asks, the line reading "Selected: " alone, and a cancelled answer sends
// nothing.
TEST_F(NpcWindowTest, TheDepotGridsWrapAndAskWithoutAChoice)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    Items(kShopItems);
    std::string inv = "[";
    for (int k = 0; k < 501; ++k) inv += std::string(k ? "," : "") + R"({"id":2,"amt":1,"rarity":0})";
    Set(Player(), "inv", Json(inv + "]"));
    Set(Player(), "depot", Json(R"([{"id":2,"amt":2},{"id":3,"amt":1,"rarity":-1},{"id":3,"amt":1},{"id":3,"amt":1},)"
                                R"({"id":3,"amt":1},{"id":3,"amt":1},{"id":3,"amt":1},{"id":3,"amt":1,"rarity":4}])"));
    Open(R"("Depot")");
    Pass(282, 85);
    Drawing d = Pass();
    EXPECT_EQ(std::count(d.sprites.begin(), d.sprites.end(), "428@204,126"), 2);
    for (const char* s : {"428@332,126", "428@204,158", "428@236,158"}) EXPECT_TRUE(d.HasSprite(s)) << s;
    EXPECT_FALSE(d.HasSprite("428@364,126"));
    EXPECT_FALSE(d.HasLike("310#", ""));  // rarity 0: no frame

    Pass(345, 85);
    d = Pass();
    for (const char* s : {"428@174,126", "428@366,126", "428@174,158"}) EXPECT_TRUE(d.HasSprite(s)) << s;
    EXPECT_FALSE(d.HasSprite("428@398,126"));
    EXPECT_FALSE(d.HasSprite("428@206,158"));
    EXPECT_TRUE(d.HasLike("1025#", "~16777215@174,126"));
    EXPECT_FALSE(d.HasLike("310#", "@174,126"));
    EXPECT_FALSE(d.HasLike("310#", "@206,126"));  // rarity -1
    EXPECT_TRUE(d.HasLike("310#3", "@174,158"));
    ASSERT_TRUE(d.HasText("2"));
    EXPECT_EQ(d.Text("2")->x, 174 + 21);
    EXPECT_EQ(d.Text("2")->y, 126 + 21);
    EXPECT_EQ(d.Text("2")->h, 2);
    EXPECT_EQ(d.Text("2")->v, 1);
    EXPECT_FALSE(d.HasText("1"));

    EXPECT_TRUE(d.HasText("Selected: "));
    dialogs.Expect({DialogKind::Input, "get from depot", false, "", "", 1});
    const size_t asked = dialogs.asked.size();
    Pass(360, 335);
    ASSERT_EQ(dialogs.asked.size(), asked + 1);
    EXPECT_EQ(dialogs.asked.back().prompt, "How many items do you want to get from depot?");
    EXPECT_EQ(dialogs.asked.back().text, "1");
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(GUI(), "toGetDepot") == ScriptVar(1.0);
    }));
    EXPECT_TRUE(Pass().HasText("Selected: "));
    EXPECT_TRUE(Sent(peer).empty());
}

// Against the development server: ten of a good bought at the Trader and a
// potion sold (the bank's balance moves), Enoi's balance, a deposit of 100,
// and a stack stored at the Depot and taken back.
class NpcDevServerTest : public NpcWindowTest {
protected:
    // Opens the NPC's window beside it and runs a pass with a press.
    Drawing At(const char* name, int px = -1, int py = -1)
    {
        Beside(name);
        return Pass(px, py);
    }
    double Balance() const
    {
        const ScriptVar bank = Get(Player(), "bank");
        return Member(bank, "deposited").Real();
    }
    double Carried(double id) const
    {
        const ScriptVar inv = Get(Player(), "inv");
        for (int32_t k = 0; k < inv.Length(); ++k)
            if (Member(inv[k], "id").Real() == id) return Member(inv[k], "amt").Real();
        return 0;
    }
};

TEST_F(NpcDevServerTest, TraderBankerAndDepotAnswer)
{
    DevServer server{{"--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"}};
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(EnterTheWorld(server)) << Traces();
    ASSERT_TRUE(Wait([&] { return NpcNamed("Trader").Kind() != VALUE_UNDEFINED && NpcNamed("Enoi").Kind() != VALUE_UNDEFINED; }));
    EXPECT_EQ(Balance(), 1500);

    // The Trader: the first good, ten of it (price 10 each).
    Drawing d = At("Trader", 190, 90);
    EXPECT_TRUE(d.HasText("Price: 10")) << d.texts.size();
    At("Trader", 215, 335);
    ASSERT_TRUE(Wait([&] { return Carried(70) == 10; }));
    EXPECT_EQ(Balance(), 1400);
    // Sell one potion: which of the sell slots is the potion.
    d = At("Trader");
    int potionX = -1;
    for (int k = 0; k < 6 && potionX < 0; ++k) {
        At("Trader", 305 + 32 * (k % 3), 90 + 32 * (k / 3));
        if (Member(Get(GUI(), "itemSelected"), "id") == ScriptVar(7.0)) potionX = k;
    }
    ASSERT_GE(potionX, 0);
    const double potions = Carried(7);
    At("Trader", 170, 335);
    ASSERT_TRUE(Wait([&] { return Carried(7) == potions - 1; }));
    EXPECT_EQ(Balance(), 1408);

    // Enoi: the balance, then 100 deposited from the purse.
    d = At("Enoi");
    EXPECT_TRUE(d.HasText("Your balance is: 1408"));
    dialogs.Expect({DialogKind::Input, "deposit/receive", true, "100", "", 2});
    At("Enoi", 100, 120);
    ASSERT_TRUE(Wait([&] { return Get(GUI(), "toBank").Kind() == VALUE_STRING; }));
    At("Enoi", 100, 161);
    ASSERT_TRUE(Wait([&] { return Balance() == 1508; }));

    // The Depot: two potions stored, one taken back.
    At("Depot", 282, 85);
    At("Depot", 206, 128);  // the potion is the first stack
    dialogs.Expect({DialogKind::Input, "add to depot", true, "2", "", 2});
    At("Depot", 360, 335);
    ASSERT_TRUE(Wait([&] { return Carried(7) == potions - 3; }));
    const ScriptVar depot = Get(Player(), "depot");
    ASSERT_EQ(depot.Length(), 3);
    At("Depot", 345, 85);
    At("Depot", 174 + 2 * 32 + 4, 130);
    dialogs.Expect({DialogKind::Input, "get from depot", true, "1", "", 2});
    At("Depot", 360, 335);
    ASSERT_TRUE(Wait([&] { return Carried(7) == potions - 2; }));
}

}  // namespace
