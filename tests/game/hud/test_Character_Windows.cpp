// The character windows on the game's own data file in world 3: the status
// window's lines (the experience still needed, the promotion prefix, the
// blessings, the premium time, the gold, the frags, and a value missing
// or of another kind), the ranking window's tabs and lines, both windows'
// close button, and both opened from the top bar against the scripted
// peer. The texts a window draws are read through a stand-in for the
// text library's `lettering` that records each chain's settings.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Call_Recorder.h"
#include "Text_Recorder.h"
#include "World_Screen_Fixture.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "foundation/Foundation_Scripts.h"
#include "game/peer/Peer_Events.h"
#include "game/peer/Peer_Messages.h"
#include "session/scrClient/scrClient_Events.h"

RValue& dvl_Script_menu_status_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Script_menu_ranking_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

CompiledVariable v_menu_status{"menu_status"};
CompiledVariable v_menu_status_draw{"menu_status_draw"};
CompiledVariable v_menu_ranking{"menu_ranking"};
CompiledVariable v_menu_ranking_draw{"menu_ranking_draw"};

ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }

// The experience total of level n on the table with F = 50.
double Total(double n) { return std::ceil((50 * n * n * n - 150 * n * n + 400 * n) / 3); }

// The status values as the dev server sends them: a knight with Advanced
// and Exalted bought (Superior not), three of five blessings, 40 coins,
// 1500 gold in the bank, two frags; premium until `expires`.
std::string StatusValues(const std::string& expires)
{
    return R"("vocation":2,"promotions":{"Advanced":{"bought":true},"Superior":{"bought":false},)"
           R"("Exalted":{"bought":true}},"bless":[{"bought":true},{"bought":false},{"bought":true},)"
           R"({"bought":true},{"bought":false}],"coins":40,"premium":{"expires":)" +
           expires + R"(},"bank":{"coins":3,"deposited":1500},)"
           R"("pvp":{"enabled":0,"timer":{"pvp":0,"skullExpire":{},"frags":[{"victim":"Bob"},{"victim":"Ann"}]}})";
}

class CharacterWindowsTest : public WorldScreenTest {
protected:
    static void Set(const ScriptVar& ins, const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {ins, ScriptVar(name), v});
    }
    static void SetGUI(const char* name, const ScriptVar& v) { Set(GUI(), name, v); }
    // Every status value of the player from one JSON record.
    static void SetStatus(const std::string& record)
    {
        const ScriptVar values = Json("{" + record + "}");
        const ScriptVar names = CallBuiltin("variable_struct_get_names", {values});
        for (int32_t i = 0; i < names.Length(); ++i)
            Set(Player(), names[i].Text(), Member(values, names[i].Text()));
    }
    static double Now() { return Compiled_CallScript(dvl_Script_get_ms_now, nullptr, nullptr).Real(); }
    static std::string Expires(double fromNow) { return std::to_string(int64_t(Now() + fromNow)); }
    // One drawing of a window with the HUD as self: its texts.
    static std::vector<DrawnText> DrawWindow(CompiledFunction drawing)
    {
        TextRecorder recorder;
        Event(drawing);
        return RecordedTexts();
    }
    static std::vector<std::string> Texts(const std::vector<DrawnText>& drawn)
    {
        std::vector<std::string> out;
        for (const DrawnText& t : drawn) out.push_back(t.text);
        return out;
    }
    // The status window's eight lines (after the title).
    static std::vector<std::string> StatusLines()
    {
        std::vector<std::string> texts = Texts(DrawWindow(dvl_Script_menu_status_draw));
        if (!texts.empty()) texts.erase(texts.begin());
        return texts;
    }
    static bool Is(const char* variable, const CompiledVariable& pair)
    {
        return Get(GUI(), variable) == Compiled_GetGlobal(pair);
    }
    static void Open(const CompiledVariable& input, const CompiledVariable& drawing)
    {
        SetGUI("menu_state", Compiled_GetGlobal(input));
        SetGUI("menu_state_draw", Compiled_GetGlobal(drawing));
    }
    // A press at a GUI point held for this frame (released by Release).
    void Hold(int x, int y)
    {
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonDown(1, x * kScale, y * kScale);
        Step();
    }
    void Release(int x, int y)
    {
        IO_OnMouseButtonUp(1, x * kScale, y * kScale);
        Step();
    }
    // The sprite draws and texts of one frame with the pointer pressed at
    // (x, y): "sprite@x,y" and the texts, in order.
    std::vector<std::string> PressedFrame(int x, int y)
    {
        std::vector<std::string> out;
        {
            TextRecorder texts;
            CallRecorder sprites({"draw_sprite"});
            Hold(x, y);
            for (const RecordedCall& c : Calls()) out.push_back(c.args.at(0) + "@" + c.args.at(2) + "," + c.args.at(3));
            for (const DrawnText& t : RecordedTexts()) out.push_back(t.text);
        }
        Release(x, y);
        return out;
    }
};

bool Has(const std::vector<std::string>& list, const std::string& item)
{
    for (const std::string& s : list)
        if (s == item) return true;
    return false;
}

// The experience still needed in its three forms, the layout and colours
// of the lines, and the frags in red only when there are some.
TEST_F(CharacterWindowsTest, StatusLinesShowTheNeededExperienceAndTheCharacter)
{
    ASSERT_TRUE(Enter()) << Log();
    SetStatus(StatusValues(Expires(90061000 + 30000)));
    const std::vector<DrawnText> drawn = DrawWindow(dvl_Script_menu_status_draw);
    ASSERT_EQ(drawn.size(), 9u);
    EXPECT_EQ(drawn[0].text, "Character Status");
    EXPECT_EQ(drawn[0].x, 285);
    EXPECT_EQ(drawn[0].y, 66);
    EXPECT_EQ(drawn[0].scale, 0.75);
    // Level 1 with 37 of 100 points (F = 50): 63 still needed.
    const char* lines[] = {"Vocation: Advanced knight", "Level: 1",     "Next Level: 63", "Bless: 3/5",
                           "Harlun Coins: 40",          "Premium: 1d 1h", "Gold: 1500",   "Frags: 2"};
    for (int k = 1; k <= 8; ++k) {
        const DrawnText& t = drawn[size_t(k)];
        EXPECT_EQ(t.text, lines[k - 1]);
        EXPECT_EQ(t.x, 285) << t.text;
        EXPECT_EQ(t.y, 71 + 12 * k) << t.text;
        EXPECT_EQ(t.scale, 0.6) << t.text;
        EXPECT_EQ(t.h, 1) << t.text;
        EXPECT_EQ(t.v, 1) << t.text;
        EXPECT_EQ(t.colour, k == 8 ? 255 : 16777215) << t.text;
    }
    Set(Player(), "pvp", Json(R"({"timer":{"frags":[]}})"));
    EXPECT_EQ(DrawWindow(dvl_Script_menu_status_draw).back().colour, 16777215);
    EXPECT_EQ(DrawWindow(dvl_Script_menu_status_draw).back().text, "Frags: 0");

    // R from the level's span less the experience: level 1 spans 100.
    struct Row {
        double level, experience;
        const char* shown;
    } rows[] = {
        {1, 100 - 2345678.0, "2KK"}, {1, 100 - 1000000.0, "1KK"}, {1, 100 - 999999.0, "999K"},
        {1, 100 - 100000.0, "100K"}, {1, 100 - 99999.0, "99999"}, {1, 40, "60"},
        {1, 100.5, "-1"},            // floor of a fraction below zero
        {230, Total(230) - Total(229) - 2345678, "2KK"},
    };
    for (const Row& row : rows) {
        Set(Player(), "level", ScriptVar(row.level));
        Set(Player(), "experience", ScriptVar(row.experience));
        EXPECT_EQ(StatusLines().at(2), std::string("Next Level: ") + row.shown) << row.level << " " << row.experience;
    }
}

// The prefix's nested tests, the blessings counted over the whole array
// against a fixed "/5", the premium time, and a value missing or of
// another kind: its label alone (or read as empty for the collections).
TEST_F(CharacterWindowsTest, StatusPrefixBlessingsPremiumAndValuesOfAnotherKind)
{
    ASSERT_TRUE(Enter()) << Log();
    SetStatus(StatusValues(Expires(90061000 + 30000)));
    struct Promotion {
        const char* promotions;
        const char* line;
    } promotions[] = {
        {R"({"Advanced":{"bought":true},"Superior":{"bought":false},"Exalted":{"bought":true}})", "Advanced knight"},
        {R"({"Advanced":{"bought":false},"Superior":{"bought":true},"Exalted":{"bought":true}})", "knight"},
        {R"({"Advanced":{"bought":true},"Superior":{"bought":true},"Exalted":{"bought":false}})", "Superior knight"},
        {R"({"Advanced":{"bought":1},"Superior":{"bought":true},"Exalted":{"bought":true}})", "Exalted knight"},
        {R"({"Advanced":true})", "knight"},
        {R"("all")", "knight"},
    };
    for (const Promotion& p : promotions) {
        Set(Player(), "promotions", Json(p.promotions));
        EXPECT_EQ(StatusLines().at(0), std::string("Vocation: ") + p.line) << p.promotions;
    }
    struct Bless {
        const char* bless;
        const char* line;
    } blessings[] = {
        {"[]", "Bless: 0/5"},
        {R"([{"bought":true},{"bought":true},{"bought":true},{"bought":true},{"bought":true},{"bought":true}])",
         "Bless: 6/5"},
        {R"([{"bought":1},{"bought":"true"},{"bought":false},{},7,{"bought":true}])", "Bless: 2/5"},
        {R"({"bought":true})", "Bless: 0/5"},
    };
    for (const Bless& b : blessings) {
        Set(Player(), "bless", Json(b.bless));
        EXPECT_EQ(StatusLines().at(3), b.line) << b.bless;
    }
    Set(Player(), "premium", Json(R"({"expires":)" + Expires(-5000) + "}"));
    EXPECT_EQ(StatusLines().at(5), "Premium: ") << "ended";
    Set(Player(), "premium", Json(R"({"expires":)" + Expires(12 * 86400000.0 + 5 * 3600000.0 + 30000) + "}"));
    EXPECT_EQ(StatusLines().at(5), "Premium: 12d 5h");

    // Each value missing or of another kind, once.
    struct Mend {
        const char* member;
        const char* value;  // nullptr: undefined
        size_t line;
        const char* shown;
    } mends[] = {
        {"vocation", R"("knight")", 0, "Vocation: "},
        {"level", nullptr, 1, "Level: "},
        {"level", R"("7")", 2, "Next Level: "},
        {"experience", R"({})", 2, "Next Level: "},
        {"coins", R"("40")", 4, "Harlun Coins: "},
        {"premium", nullptr, 5, "Premium: "},
        {"premium", R"({"expires":"soon"})", 5, "Premium: "},
        {"bank", R"({"coins":1500})", 6, "Gold: "},
        {"bank", "1500", 6, "Gold: "},
        {"pvp", R"({"timer":{"frags":"two"}})", 7, "Frags: 0"},
        {"pvp", nullptr, 7, "Frags: 0"},
    };
    for (const Mend& m : mends) {
        SetStatus(StatusValues(Expires(90061000 + 30000)));
        Set(Player(), "level", ScriptVar(1.0));
        Set(Player(), m.member, m.value ? Json(m.value) : ScriptVar());
        const std::vector<std::string> lines = StatusLines();
        ASSERT_EQ(lines.size(), 8u) << m.member;
        EXPECT_EQ(lines[m.line], m.shown) << m.member << " " << (m.value ? m.value : "undefined");
    }
    // Without the player every line is its label alone.
    const ScriptVar player = Player();
    Compiled_SetGlobal(v_playerIns, ScriptVar(kNoone));
    EXPECT_EQ(StatusLines(), (std::vector<std::string>{"Vocation: ", "Level: ", "Next Level: ", "Bless: 0/5",
                                                       "Harlun Coins: ", "Premium: ", "Gold: ", "Frags: 0"}));
    Compiled_SetGlobal(v_playerIns, player);
}

// The close button of both windows: a press on it closes the window in
// that frame with nothing drawn below it; a press elsewhere changes
// nothing and leaves menu_clicked alone.
TEST_F(CharacterWindowsTest, CloseButtonsCloseInTheFrameOfThePress)
{
    ASSERT_TRUE(Enter()) << Log();
    const double w = CallBuiltin("sprite_get_width", {ScriptVar(987.0)}).Real();
    const double h = CallBuiltin("sprite_get_height", {ScriptVar(987.0)}).Real();
    ASSERT_GT(w, 0);
    SetGUI("rankList", Json(R"([[57,2,"Ann"]])"));
    SetGUI("optionRank", ScriptVar("Level"));
    struct Window {
        const CompiledVariable& input;
        const CompiledVariable& drawing;
        std::vector<std::string> frame;  // what a closing frame draws
        const char* line;                // a text below the close check
    } windows[] = {
        {v_menu_status, v_menu_status_draw, {"982@160,66", "987@395,60", "Character Status"}, "Level: 1"},
        {v_menu_ranking, v_menu_ranking_draw, {"80@160,66", "987@395,60", "Ranking"}, "1. Ann (Knight) 57"},
    };
    for (const Window& win : windows) {
        SCOPED_TRACE(win.frame[2]);
        Open(win.input, win.drawing);
        // Outside: the window stays and draws in full; the right and
        // bottom edges are inside.
        SetGUI("npcSelected", ScriptVar(55.0));
        std::vector<std::string> drawn = PressedFrame(395 + int(w) + 1, 60);
        EXPECT_TRUE(Is("menu_state", win.input));
        EXPECT_TRUE(Has(drawn, win.line));
        EXPECT_STREQ(Get(GUI(), "optionRank").Text(), "Level");
        drawn = PressedFrame(395 + int(w), 60 + int(h));
        for (const std::string& item : win.frame) EXPECT_TRUE(Has(drawn, item)) << item;
        EXPECT_FALSE(Has(drawn, win.line));
        EXPECT_TRUE(Is("menu_state", v_menu_closed));
        EXPECT_TRUE(Is("menu_state_draw", v_menu_closed_draw));
        EXPECT_EQ(Get(GUI(), "npcSelected").Real(), kNoone);
        // The closed pair draws nothing of the window.
        drawn = PressedFrame(10, 300);
        EXPECT_FALSE(Has(drawn, win.frame[0]));
        EXPECT_FALSE(Has(drawn, win.line));
    }
    // A press outside leaves menu_clicked as the window found it.
    Open(v_menu_status, v_menu_status_draw);
    SetGUI("menu_clicked", ScriptVar(false));
    {
        TextRecorder texts;
        Event(dvl_Script_menu_status_draw);
    }
    EXPECT_FALSE(Get(GUI(), "menu_clicked").Bool());
}

// The ranking window's frame: tabs 48 px apart with their labels, the
// heading once per entry only while a tab's label is chosen, the lines
// with their vocation suffixes by exact value, server texts made literal,
// entries of another shape skipped and lines below the GUI not drawn.
TEST_F(CharacterWindowsTest, RankingDrawsTabsHeadingAndLines)
{
    ASSERT_TRUE(Enter()) << Log();
    // First opening: no list yet, no heading.
    std::vector<DrawnText> drawn = DrawWindow(dvl_Script_menu_ranking_draw);
    std::vector<std::string> texts = Texts(drawn);
    EXPECT_EQ(texts, (std::vector<std::string>{"Ranking", "Level", "Melee", "Magic", "Ranged", "Shield"}));
    EXPECT_EQ(drawn[0].x, 280);
    EXPECT_EQ(drawn[0].y, 66);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(drawn[size_t(k + 1)].x, 173 + 48 * k);
        EXPECT_EQ(drawn[size_t(k + 1)].y, 84);
        EXPECT_EQ(drawn[size_t(k + 1)].scale, 0.6);
        EXPECT_EQ(drawn[size_t(k + 1)].h, 0);
    }
    {
        CallRecorder sprites({"draw_sprite"});
        TextRecorder recorder;
        Event(dvl_Script_menu_ranking_draw);
        EXPECT_EQ(Recorded(), "draw_sprite(80,0,160,66) draw_sprite(987,0,395,60) draw_sprite(718,0,165,81) "
                              "draw_sprite(718,0,213,81) draw_sprite(718,0,261,81) draw_sprite(718,0,309,81) "
                              "draw_sprite(718,0,357,81)");
    }
    EXPECT_EQ(Get(GUI(), "npcSelected").Real(), kNoone);

    // A list without a chosen tab: lines, no heading.
    const std::string marked = "[c_red]Bob";
    SetGUI("rankList", Json(R"([[57,2,"Ann"],[50,6,"Cid"],[40,0,"Dag"],[30,1,"Eve"],[20,4,"Fay"],[10,8,"Gus"],)"
                            R"([9,16,"Hal"],[8,"2","Ida"],[7,2,")" + marked + R"("],[6,2],"x",[4,32,"Kai"],)"
                            R"([5,2,"Jon",1],[3,2,"Lo"]])"));
    SetGUI("optionRank", ScriptVar("Everything"));
    drawn = DrawWindow(dvl_Script_menu_ranking_draw);
    const std::string literal = scrClient_ShownText(ScriptVar(marked.c_str()), nullptr, nullptr).Text();
    ASSERT_NE(literal, marked) << "the markup is made literal";
    struct Line {
        int j;
        std::string text;
    };
    const std::vector<Line> lines = {
        {0, "1. Ann (Knight) 57"}, {1, "2. Cid 50"},          {2, "3. Dag 40"},           {3, "4. Eve (Non-Voc) 30"},
        {4, "5. Fay (Sorcerer) 20"}, {5, "6. Gus (Paladin) 10"}, {6, "7. Hal (Druid) 9"},  {7, "8. Ida 8"},
        {8, "9. " + literal + " (Knight) 7"}, {11, "12. Kai 4"},  // "Lo" at 412 is below
    };
    ASSERT_EQ(drawn.size(), 6 + lines.size()) << "entries of another shape and lines below 378 are skipped";
    for (size_t i = 0; i < lines.size(); ++i) {
        const DrawnText& t = drawn[6 + i];
        EXPECT_EQ(t.text, lines[i].text);
        EXPECT_EQ(t.x, 281) << t.text;
        EXPECT_EQ(t.y, 139 + 21 * lines[i].j) << t.text;
        EXPECT_EQ(t.scale, 0.65) << t.text;
        EXPECT_EQ(t.h, 1) << t.text;
        EXPECT_EQ(t.v, 1) << t.text;
    }

    // With a tab's label chosen the heading comes before each line.
    SetGUI("rankList", Json(R"([[57,2,"Ann"],[50,6,"Cid"]])"));
    SetGUI("optionRank", ScriptVar("Magic"));
    drawn = DrawWindow(dvl_Script_menu_ranking_draw);
    texts = Texts(drawn);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 6, texts.end()),
              (std::vector<std::string>{"Top 10 Ranking Magic", "1. Ann (Knight) 57", "Top 10 Ranking Magic",
                                        "2. Cid 50"}));
    EXPECT_EQ(drawn[6].x, 235);
    EXPECT_EQ(drawn[6].y, 111);
    EXPECT_EQ(drawn[6].h, 0);
    EXPECT_EQ(drawn[6].scale, 0.65);
    // Twelve entries: the last at 370.
    std::string twelve = "[";
    for (int k = 0; k < 12; ++k) twelve += (k ? "," : "") + std::string("[") + std::to_string(100 - k) + R"(,2,"P"])";
    SetGUI("rankList", Json(twelve + "]"));
    drawn = DrawWindow(dvl_Script_menu_ranking_draw);
    ASSERT_EQ(drawn.size(), 6u + 24u);
    EXPECT_EQ(drawn.back().text, "12. P (Knight) 89");
    EXPECT_EQ(drawn.back().y, 370);
}

// The character the peer sends for the windows: level 230 (F = 50) with
// the experience that leaves 2,345,678 points to the next level, and the
// status values of the dev server.
std::string StatusCharacter(double experience, const std::string& expires)
{
    char exp[32];
    std::snprintf(exp, sizeof exp, "%.0f", experience);
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna",)"
           R"("level":230,"experience":)" +
           std::string(exp) + R"(,"hp":80,"maxHp":100,"mp":30,"maxMp":50,"canChangeName":false,"factor":2,)"
           R"("antilogout":0,"inv":[],"hotkeys":[-4,-4,-4,-4,-4,-4,-4,-4,-4,-4,-4,-4],)" +
           StatusValues(expires) +
           R"(},"taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":50,"maxAtrDefense":100,)"
           R"("movementFactor":1,"timezone":0,"items":)" +
           Defs(255) + R"(,"spells":)" + Defs(38) + "}";
}

// The whole road against the peer: the Status button opens the window,
// whose lines show the character the peer sent (2KK to the next level),
// then 999K after the peer's experienceGain; the Ranking button opens the
// ranking, a press on "Magic" sends one `ranking` (holding the button
// sends no second), and the peer's answer shows twelve lines, the last at
// y 370, under the "Magic" heading.
TEST_F(CharacterWindowsTest, StatusAndRankingFromTheTopBarFollowThePeer)
{
    m_screen.Watch();
    GamePeer peer({});
    const double span = Total(230) - Total(229);
    std::string rows = "[";
    for (int k = 0; k < 12; ++k)
        rows += (k ? "," : "") + std::string("[") + std::to_string(140 - 3 * k) + ",16,\"Mage " + std::to_string(k) +
                "\"]";
    rows += "]";
    const std::vector<PeerStep> steps = {
        Peer_Listen(R"({"Type":"Chat","textual":"gain"})"),
        Peer_Send(Peer_Deltas({R"({"event":"experienceGain","entityId":1001,"experienceGain":1345679,"worldInd":3})"})),
        Peer_Listen(R"({"Type":"ranking","option":"Magic"})"),
        Peer_Send(Peer_Deltas({R"({"event":"ranking","entityId":1001,"rankList":)" + rows + "}"})),
        Peer_Listen(R"({"Type":"Chat","textual":"end"})"),
    };
    // The game's clock is not running yet: the wall clock, with half an
    // hour of room either way for "12d 5h".
    const int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    const std::string expires = std::to_string(wall + int64_t(12 * 86400000.0 + 5.5 * 3600000.0));
    ASSERT_TRUE(EnterThrough(peer, steps, kWorld, kOther, StatusCharacter(span - 2345678, expires)))
        << Log() << Traces();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            peer.Frame();
            Step();
        }
    };
    auto say = [&](const char* textual) {
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        Compiled_CallScript(dvl_Script_scrSend, gui, gui, Json(std::string(R"({"Type":"Chat","textual":")") +
                                                               textual + "\"}"));
    };
    frames(2);

    // Status (the top bar's button at (170, 1)).
    Press(180, 8);
    ASSERT_TRUE(Is("menu_state", v_menu_status));
    frames(1);
    // The eight rows of the window hold glyphs; the frags row red ones.
    for (int k = 1; k <= 7; ++k) EXPECT_GT(White(215, 71 + 12 * k - 4, 355, 71 + 12 * k + 4), 10) << "line " << k;
    EXPECT_GT(Count(215, 163, 355, 171, 255, 0, 0, 60), 10) << "the frags in red";
    EXPECT_EQ(White(215, 163, 355, 171), 0) << "the frags in red";
    auto nextRow = [&] {
        std::vector<uint8_t> out;
        for (int py = 103 * kScale; py < 111 * kScale; ++py)
            for (int px = 215 * kScale; px < 355 * kScale; ++px)
                out.insert(out.end(), &m_screen[(size_t(py) * kWidth + size_t(px)) * 4],
                           &m_screen[(size_t(py) * kWidth + size_t(px)) * 4] + 3);
        return out;
    };
    const std::vector<uint8_t> before = nextRow();
    std::vector<std::string> lines = StatusLines();
    EXPECT_EQ(lines, (std::vector<std::string>{"Vocation: Advanced knight", "Level: 230", "Next Level: 2KK",
                                               "Bless: 3/5", "Harlun Coins: 40", "Premium: 12d 5h", "Gold: 1500",
                                               "Frags: 2"}));
    say("gain");
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(Player(), "experience").Real() > span - 2345678;
    })) << Traces();
    frames(1);
    EXPECT_EQ(StatusLines().at(2), "Next Level: 999K");
    EXPECT_NE(nextRow(), before) << "the row shows the new figure";

    // Ranking (the top bar's button at (266, 1)) replaces the status.
    Press(276, 8);
    ASSERT_TRUE(Is("menu_state", v_menu_ranking));
    frames(1);
    // "Magic" at (261, 81), held for a few frames.
    Hold(265, 85);
    EXPECT_STREQ(Get(GUI(), "optionRank").Text(), "Magic");
    EXPECT_TRUE(Is("menu_state", v_menu_ranking)) << "a tab press closes nothing";
    EXPECT_FALSE(Get(GUI(), "menu_clicked").Bool()) << "and leaves the press to the HUD";
    frames(3);
    Release(265, 85);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        const ScriptVar list = Get(GUI(), "rankList");
        return CallBuiltin("is_array", {list}).Bool() && list.Length() == 12;
    })) << Traces();
    std::vector<DrawnText> drawn = DrawWindow(dvl_Script_menu_ranking_draw);
    std::vector<DrawnText> shown;
    for (const DrawnText& t : drawn)
        if (t.x == 281) shown.push_back(t);
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown[0].text, "1. Mage 0 (Druid) 140");
    EXPECT_EQ(shown[11].text, "12. Mage 11 (Druid) 107");
    EXPECT_EQ(shown[11].y, 370);
    EXPECT_EQ(drawn[6].text, "Top 10 Ranking Magic");
    frames(1);
    EXPECT_GT(White(200, 366, 362, 374), 10) << "the twelfth line on the screen";

    say("end");
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    int asked = 0;
    for (const std::string& m : peer.Received()) asked += Peer_JsonMatches(R"({"Type":"ranking"})", m);
    EXPECT_EQ(asked, 1) << "one message for one press";
}

}  // namespace
