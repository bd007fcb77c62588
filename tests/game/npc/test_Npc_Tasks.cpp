// The NPC windows of the tasks on the game's own data file in world 3:
// Adam's boss challenges, Omar's menu, daily tasks, forge and improve
// pages, and Arny's hunting tasks, read through recorders of what they
// draw and through the requests the scripted peer hears.
#include <algorithm>
#include <string>
#include <vector>

#include "Call_Recorder.h"
#include "Npc_Fixture.h"
#include "Text_Recorder.h"
#include "foundation/Foundation_Scripts.h"
#include "game/peer/Peer_Messages.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "npc/scr_menu/scr_menu_npc.h"

RValue& dvl_Script_menu_shop_npc_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                      RValue** args);

namespace {


// A server's text as the windows make it literal.
std::string Lit(const char* text)
{
    VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
    return scr_menu_ServerText(gui, gui, ScriptVar(text)).Text();
}
double Width(double sprite) { return CallBuiltin("sprite_get_width", {ScriptVar(sprite)}).Real(); }
double Height(double sprite) { return CallBuiltin("sprite_get_height", {ScriptVar(sprite)}).Real(); }

struct Drawing {
    std::vector<std::string> sprites;  // "sprite@x,y"
    std::vector<std::string> frames;   // "sprite/sub-image@x,y"
    std::vector<DrawnText> texts;
    int debugLines = 0;
    bool HasSprite(const std::string& s) const { return std::find(sprites.begin(), sprites.end(), s) != sprites.end(); }
    int CountSprite(const std::string& prefix) const
    {
        return int(std::count_if(sprites.begin(), sprites.end(),
                                 [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
    const DrawnText* Text(const std::string& t) const
    {
        for (const DrawnText& d : texts)
            if (d.text == t) return &d;
        return nullptr;
    }
    bool HasText(const std::string& t) const { return Text(t) != nullptr; }
    // The text drawn at (x, y).
    std::string At(double x, double y) const
    {
        for (const DrawnText& d : texts)
            if (d.x == x && d.y == y) return d.text;
        return "<none>";
    }
};

constexpr double kNpcId = 3201;
constexpr const char* kEnd = R"({"Type":"Mark","row":998})";
enum class Mouse { None, Click, Down, Up };

class NpcTasksTest : public NpcWorldTest {
protected:
    static void SetPlayer(const char* name, const std::string& json) { Set(Player(), name, Json(json)); }
    static void SetHud(const char* name, const ScriptVar& v) { Set(GUI(), name, v); }
    static void SetGlobal(const char* name, const std::string& json)
    {
        CallBuiltin("variable_global_set", {ScriptVar(name), Json(json)});
    }
    bool In(GamePeer& peer) { return EnterThrough(peer, {Peer_Listen(kEnd, 100000)}); }
    ScriptVar Open(const std::string& name)
    {
        const double id = kNpcId + m_opened++;
        Dispatch(R"({"Type":"Deltas","deltas":[{"event":"create","entity":{"type":2,"entityId":)" +
                 std::to_string(int(id)) + R"(,"worldInd":3,"x":11,"y":7,"name":")" + name + "\"}}]}");
        const ScriptVar npc = Find(id);
        Set(GUI(), "npcSelected", npc);
        Set(GUI(), "menu_state", Compiled_GetGlobal(v_menu_shop_npc));
        Set(GUI(), "menu_state_draw", Compiled_GetGlobal(v_menu_shop_npc_draw));
        return npc;
    }
    // One pass; a click presses before it and releases after it, Down only
    // presses, Up only releases before it.
    Drawing Pass(double px = -1, double py = -1, Mouse mouse = Mouse::Click)
    {
        if (px >= 0) IO_OnMouseMove(px * kScale, py * kScale);
        if (px >= 0 && (mouse == Mouse::Click || mouse == Mouse::Down)) IO_OnMouseButtonDown(1, px * kScale, py * kScale);
        if (px >= 0 && mouse == Mouse::Up) IO_OnMouseButtonUp(1, px * kScale, py * kScale);
        IO_Update();
        Drawing out;
        {
            CallRecorder calls({"draw_sprite", "show_debug_message"});
            TextRecorder texts;
            RValue result = RValue_Undefined();
            dvl_Script_menu_shop_npc_draw(Gui(), Gui(), result, 0, nullptr);
            RValue_Release(&result);
            for (const RecordedCall& c : Calls()) {
                if (c.name == "show_debug_message") {
                    ++out.debugLines;
                    continue;
                }
                out.sprites.push_back(c.args.at(0) + "@" + c.args.at(2) + "," + c.args.at(3));
                out.frames.push_back(c.args.at(0) + "/" + c.args.at(1) + "@" + c.args.at(2) + "," + c.args.at(3));
            }
            out.texts = RecordedTexts();
        }
        if (px >= 0 && mouse == Mouse::Click) {
            IO_OnMouseButtonUp(1, px * kScale, py * kScale);
            IO_Update();
        }
        return out;
    }
    static bool Closed()
    {
        return Get(GUI(), "menu_state_draw") == Compiled_GetGlobal(v_menu_closed_draw) &&
               Get(GUI(), "menu_state") == Compiled_GetGlobal(v_menu_closed) && Get(GUI(), "menu_clicked").Bool() &&
               Get(GUI(), "npcSelected") == ScriptVar(kNoone);
    }
    std::vector<std::string> Sent(GamePeer& peer) { return SentBesidesTheSession(peer, kEnd); }

    int m_opened = 0;
};

// --- Adam.

const std::string kAdamTail =
    "\nI can allow you to choose one challenge.\nThis challenge requires some task points.\nIf you do not have any, I "
    "recommend you to talk with Arny \nfirst.\n\nThere are 3 challenges modes:\n- Easy. It will cost you 3 task "
    "points.\n- Medium. It will cost you 15 task points.\n- Hardcore. It will cost you 30 task points.\n\nBy "
    "completing this challenge, you will be rewarded with\nvaluable items imposible to obtain anywhere.\nIn case you "
    "doubt, they are better than other creature \ndrops.\n\nWhat challenge it will be?";

// The greeting with the name made literal; three buttons of a three-column
// grid (a fourth starts row 2); "Hardcore" sends once and closes keeping
// Omar's page; the bottom right corner of "Medium" hits it; the second
// close hits from y 10 only and resets Omar's page and selection.
TEST_F(NpcTasksTest, AdamSendsTheChallengeAndHisSecondCloseResetsOmar)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    Open("Adam");
    Set(Player(), "name", ScriptVar("Ann[c_red]"));
    Drawing d = Pass();
    EXPECT_EQ(d.At(98, 10), "Welcome " + Lit("Ann[c_red]") + kAdamTail);
    EXPECT_TRUE(d.HasSprite("893@95,2"));
    EXPECT_TRUE(d.HasSprite("987@278,6"));
    for (const char* s : {"901@98,156", "901@156,156", "901@214,156"}) EXPECT_TRUE(d.HasSprite(s)) << s;
    ASSERT_TRUE(d.HasText("Hardcore"));
    EXPECT_EQ(d.Text("Hardcore")->x, 231);
    EXPECT_EQ(d.Text("Hardcore")->y, 162);
    EXPECT_EQ(d.Text("Hardcore")->h, 1);
    EXPECT_EQ(d.Text("Hardcore")->v, 1);

    SetHud("optionDailySelected", ScriptVar("Forge"));
    SetHud("forgeItemSelected", ScriptVar("kept"));
    Pass(100, 100);  // outside every rectangle
    EXPECT_TRUE(IsOpen());
    Pass(220, 160);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(std::string(Get(GUI(), "optionDailySelected").Text()), "Forge");
    EXPECT_EQ(std::string(Get(GUI(), "forgeItemSelected").Text()), "kept");
    Open("Adam");
    Pass(156 + Width(901), 156 + Height(901));
    EXPECT_TRUE(Closed());

    Open("Adam");
    Pass(280, 9);
    EXPECT_TRUE(IsOpen());
    Pass(278, 10);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Get(GUI(), "optionDailySelected").Real(), -1);
    EXPECT_EQ(std::string(Get(GUI(), "forgeItemSelected").Text()), "");

    Open("Adam");
    SetHud("optionTaskBoss", Json(R"(["Easy","Medium","Hardcore","Nightmare"])"));
    EXPECT_TRUE(Pass().HasSprite("901@98,177"));

    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(Exactly(R"({"Type":"taskBossChallenge","challenge":"Hardcore"})", sent[0])) << sent[0];
    EXPECT_TRUE(Exactly(R"({"Type":"taskBossChallenge","challenge":"Medium"})", sent[1])) << sent[1];
}

// --- Arny.

std::string Task(int id, int type, int levelReq, const std::string& name, const std::string& reward = R"({"exp":1,"gold":1})")
{
    return R"({"idTask":)" + std::to_string(id) + R"(,"type":)" + std::to_string(type) + R"(,"levelReq":)" +
           std::to_string(levelReq) + R"(,"monster":{"name":[")" + name + R"("]},"reward":)" + reward + "}";
}

// One grid of four over every type: a task above the level and malformed
// entries take no cell; the headings stay put; a click selects and traces
// once; "Confirm" sends and stays open; no taskPoints reads 0.
TEST_F(NpcTasksTest, ArnyListsTheTasksTheLevelAllowsInOneGrid)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    SetGlobal("tasksLists", "[" + Task(1, 1, 1, "Rat") + "," + Task(2, 1, 1, "[c_red]Bug") + "," + Task(3, 1, 50, "Dragon") +
                                "," + Task(4, 1, 1, "Snake") + ",\"x\"," + Task(5, 1, 2, "Wasp") + "," +
                                R"({"idTask":9,"type":1,"levelReq":"1","monster":{"name":["Bat"]}})" + "," +
                                Task(6, 1, 3, "Spider") + "," + Task(7, 2, 5, "Wolf") + "," +
                                R"({"idTask":8,"type":1,"levelReq":1,"monster":{"name":[]}})" + "]");
    SetPlayer("level", "10");
    SetPlayer("currentTask", "-1");
    SetPlayer("taskPoints", R"("5")");
    Open("Arny");
    Drawing d = Pass();
    EXPECT_EQ(d.At(98, 6), "I'm the hunter master. This is your monster list.\nYou have 0 task points.");
    EXPECT_EQ(d.At(98, 28), "[c_red]Easy Tasks (1000 kills x 1 task point):[/c]");
    EXPECT_EQ(d.At(98, 92), "[c_red]Medium Tasks (750 kills x 2 task point):[/c]");
    EXPECT_EQ(d.At(98, 175), "<none>");
    const std::vector<std::string> cells = {"296@98,36", "296@141,36", "296@184,36", "296@227,36",
                                            "296@98,57", "296@141,57", "296@184,57"};
    EXPECT_EQ(d.CountSprite("296@"), int(cells.size()));
    for (const std::string& c : cells) EXPECT_TRUE(d.HasSprite(c)) << c;
    EXPECT_EQ(d.At(161, 43), Lit("[c_red]Bug") + "s");
    EXPECT_EQ(d.At(161, 64), "Wolfs");  // the medium task after five easy ones
    EXPECT_EQ(d.At(204, 64), "s");      // a monster without a name
    EXPECT_FALSE(d.HasText("Confirm"));
    EXPECT_FALSE(d.HasSprite("987@278,6"));
    SetPlayer("taskPoints", "5");
    EXPECT_EQ(Pass().At(98, 6), "I'm the hunter master. This is your monster list.\nYou have 5 task points.");

    d = Pass(141 + Width(296), 57 + Height(296));  // the corner of "Wolfs"
    EXPECT_EQ(d.debugLines, 1);
    EXPECT_EQ(d.At(98, 246), "Task selected: Wolfs");
    EXPECT_EQ(d.Text("Task selected: Wolfs")->v, 1);
    EXPECT_TRUE(d.HasSprite("296@98,226"));
    EXPECT_EQ(d.At(118, 232), "Confirm");
    Pass(100, 230);
    Pass(100, 230);
    EXPECT_TRUE(IsOpen());
    SetPlayer("level", "1");  // the selection made at a higher level stays
    d = Pass();
    EXPECT_EQ(d.CountSprite("296@"), 5);  // Rat, Bug, Snake, the nameless one and Confirm
    EXPECT_TRUE(d.HasText("Task selected: Wolfs"));

    // Ten thousand tasks: the cells below the GUI layer are neither drawn
    // nor tested.
    std::string many = "[";
    for (int k = 0; k < 10000; ++k) many += (k ? "," : "") + Task(100 + k, 1 + k % 3, 1, "Rat");
    SetGlobal("tasksLists", many + "]");
    const double guiH = CallBuiltin("display_get_gui_height", {}).Real();
    int rows = 0;
    while (36 + 21 * rows <= guiH) ++rows;
    EXPECT_EQ(Pass().CountSprite("296@"), 4 * rows + 1);  // and Confirm

    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 2u);
    for (const std::string& m : sent) EXPECT_TRUE(Exactly(R"({"Type":"taskStart","taskSelected":7})", m)) << m;
}

// A running task: the kills, the figures per kill and the totals; the
// rewards act on a release over them and close; currentTask is traced on
// opening and on change only; a task naming no entry shows "" and 0.
TEST_F(NpcTasksTest, ArnyPaysTheRunningTaskOnRelease)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    SetGlobal("tasksLists", "[" + Task(1, 1, 1, "Rat") + "," + Task(7, 2, 1, "[c_red]Wolf", R"({"exp":15,"gold":3})") +
                                "," + Task(8, 2, 1, "Bear", R"({"exp":"15","gold":2})") + "]");
    SetPlayer("currentTask", "7");
    SetPlayer("taskKills", "120");
    Open("Arny");
    Drawing d = Pass();
    EXPECT_EQ(d.At(98, 6), "Hello little hunter.\nYou have killed 120 " + Lit("[c_red]Wolf") +
                               "s.\n\nI can reward you with:\nExperience per kill: 15\nGold per kill: 3\n\n"
                               "Experience earn total: 1800\nGold earn total: 360\n\n"
                               "I can reward you with experience or gold, choose one:");
    EXPECT_EQ(d.debugLines, 1);
    EXPECT_TRUE(d.HasSprite("296@98,106"));
    EXPECT_TRUE(d.HasSprite("296@150,106"));
    EXPECT_EQ(d.At(118, 112), "Experience");
    EXPECT_EQ(d.At(170, 112), "Gold Coins");
    EXPECT_EQ(Pass().debugLines, 0);
    SetPlayer("currentTask", "8");
    d = Pass();
    EXPECT_EQ(d.debugLines, 2);  // the change, and the trace of the figure given as text
    EXPECT_NE(d.At(98, 6).find("Experience per kill: 0\nGold per kill: 2\n\nExperience earn total: 0\nGold earn "
                               "total: 240"),
              std::string::npos);
    SetPlayer("currentTask", "999");
    SetPlayer("taskKills", "NaN");
    d = Pass();
    EXPECT_EQ(d.At(98, 6).rfind("Hello little hunter.\nYou have killed 0 s.\n\nI can reward you with:\n"
                                "Experience per kill: 0\nGold per kill: 0\n\nExperience earn total: 0\n", 0),
              0u);

    SetPlayer("currentTask", "7");
    Pass(110, 110, Mouse::Down);  // held over "Experience"
    Pass(110, 110, Mouse::None);
    EXPECT_TRUE(IsOpen());
    Pass(110, 110, Mouse::Up);
    EXPECT_TRUE(Closed());
    Open("Arny");
    Pass(20, 20, Mouse::Down);
    Pass(150 + Width(296), 106 + Height(296), Mouse::Up);
    EXPECT_TRUE(Closed());

    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(Exactly(R"({"Type":"completeTaskExperience"})", sent[0])) << sent[0];
    EXPECT_TRUE(Exactly(R"({"Type":"completeTaskGold"})", sent[1])) << sent[1];
}

// --- Omar.

const std::string kOmarMenu =
    "Welcome!\n\nI can offer you 3 different daily task.\nBy completing a task you will earn a magic stone.\nThere are "
    "3 different magic stones.\nEach stone defines the next item rarity.\nBeside of this, each rarity has different "
    "levels.\n\nRarity 1: [c_lime]Comun[/c].\nRarity 2: [c_aqua]Rare[/c].\nRarity 3: [c_purple]Epic[/c].\nRarity 4: "
    "[c_yellow]Legend[/c].\n\nWhat do you want to do?\n";
const std::string kOmarModes =
    "There are three task levels.\nBy completing one task, you will be rewarded with\na magic stone.\nThese stones "
    "can be used to upgrade the item rarity.\nYou can only do one task type per day.\nWhat task mode you want to "
    "start?";
const std::string kIdle = R"({"type":"Easy","toKill":-1,"killed":0})";

// The page dispatch, the menu, the modes and the running task, one row
// each: the page shown, the character's daily tasks, a press, then the
// page after it, the text at (98, 10), the request sent and whether the
// window stays open.
TEST_F(NpcTasksTest, OmarShowsTheMenuTheModesAndTheRunningTask)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    SetGlobal("dailyTasks",
              R"([{"type":"Easy","taskList":{"7":"[c_red]Rat"}},5,{"type":"Medium","taskList":{"3":"Wolf"}}])");
    const std::string running = R"({"0":{"type":"Easy","toKill":7,"killed":120},"1":)" + kIdle +
                                R"(,"2":{"type":"Medium","toKill":3,"killed":1}})";
    const std::string welcome = "Welcome back.\n\n\nTask mode: ";
    struct Row {
        ScriptVar page;
        std::string daily;
        double px, py;
        std::string nextPage, text, request;
        bool open;
    };
    const Row rows[] = {
        {ScriptVar(-1.0), running, 175, 131, "Forge", kOmarMenu, "", true},
        {ScriptVar("Task"), "{\"0\":" + kIdle + ",\"1\":" + kIdle + ",\"2\":" + kIdle + "}", 219, 71, "Task", kOmarModes,
         R"({"Type":"getDailyTask","taskType":"Difficult"})", true},
        {ScriptVar("Task"), running, -1, -1, "Task", welcome + "Easy\nYou have killed 120 of 500 " + Lit("[c_red]Rat") + "s.",
         "", true},
        // "0" missing, "1" without toKill, "2" naming no monster of its entry.
        {ScriptVar("Task"), R"({"1":{"type":"Easy"},"2":{"type":"Medium","toKill":4,"killed":1}})", -1, -1, "Task",
         welcome + "Medium\nYou have killed 1 of 500 4s.", "", true},
        {ScriptVar("Task"), R"("none")", -1, -1, "Task", kOmarModes, "", true},
        {ScriptVar("Other"), running, -1, -1, "Other", "<none>", "", true},
        {ScriptVar("Task"), running, 104, 68, "Task", welcome + "Easy\nYou have killed 120 of 500 " + Lit("[c_red]Rat") + "s.",
         R"({"Type":"reportDailyTask","taskType":"Easy"})", false},
    };
    std::vector<std::string> expected;
    for (const Row& r : rows) {
        Open("Omar");
        SetHud("optionDailySelected", r.page);
        SetPlayer("dailyTasks", r.daily);
        const Drawing d = Pass(r.px, r.py);
        const std::string row = CallBuiltin("string", {r.page}).Text() + std::string(" ") + r.daily;
        EXPECT_EQ(d.At(98, 10), r.text) << row;
        EXPECT_EQ(std::string(CallBuiltin("string", {Get(GUI(), "optionDailySelected")}).Text()), r.nextPage) << row;
        EXPECT_EQ(IsOpen(), r.open) << row;
        EXPECT_TRUE(d.HasSprite("987@278,6")) << row;
        if (!r.request.empty()) expected.push_back(r.request);
        if (r.text == kOmarMenu) {
            for (const char* s : {"901@112,126", "901@170,126", "901@228,126"}) EXPECT_TRUE(d.HasSprite(s)) << s;
            EXPECT_EQ(d.At(245, 132), "Improve");  // the rest still drawn after the hit
        }
        if (r.text == kOmarModes && r.px >= 0) {
            EXPECT_EQ(d.At(231, 72), "Difficult");
        }
        if (r.page == ScriptVar("Other")) {
            EXPECT_EQ(d.sprites.size(), 4u) << d.sprites.back();
        }
    }
    // The script itself, through its global binding: members "0" and "2"
    // both running give "0"; none running gives the number 0.
    const ScriptVar active = CallBuiltin("variable_global_get", {ScriptVar("getActiveDailyTask")});
    SetPlayer("dailyTasks", running);
    ScriptVar found = Compiled_CallMethod(active, nullptr, nullptr, Player());
    EXPECT_EQ(std::string(Member(found, "type").Text()) + " " + std::to_string(int(Member(found, "toKill").Real())),
              "Easy 7");
    SetPlayer("dailyTasks", "{\"0\":" + kIdle + ",\"1\":" + kIdle + ",\"2\":" + kIdle + "}");
    found = Compiled_CallMethod(active, nullptr, nullptr, Player());
    EXPECT_EQ(found.Kind(), VALUE_REAL);
    EXPECT_EQ(found.Real(), 0);
    SetPlayer("dailyTasks", running);
    // Reopening after "Deliver" shows the "Task" page; the second close
    // resets page and selection.
    Open("Omar");
    SetHud("forgeItemSelected", ScriptVar("x"));
    EXPECT_TRUE(Pass().HasSprite("255@102,66"));
    Pass(278, 10);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Get(GUI(), "optionDailySelected").Real(), -1);
    EXPECT_EQ(std::string(Get(GUI(), "forgeItemSelected").Text()), "");
    Open("Omar");
    EXPECT_EQ(Pass().At(98, 10), kOmarMenu);

    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t k = 0; k < sent.size(); ++k) EXPECT_TRUE(Exactly(expected[k], sent[k])) << sent[k];
}

// --- Omar's "Forge" and "Improve" pages.

const std::string kItems = R"([{"name":"Spear","sprite":296},{"name":"[c_red]Helmet","sprite":296}])";
const std::string kInventory =
    R"([{"id":0,"rarity":-1},{"id":0,"rarity":0,"rarityLevel":0},{"id":1,"rarity":2,"rarityLevel":1},{"id":1},)"
    R"({"id":99999,"rarity":1},{"id":1,"rarity":3},{"id":1,"rarity":4},{"id":0,"rarity":"2"},)"
    R"({"id":0,"rarity":0},{"id":0,"rarity":0},{"id":0,"rarity":0},{"id":0,"rarity":0}])";

// "Forge": the entries with a rarity fill a grid of eight from (98, 56)
// with no gaps, their rarity frames in four colours; the click rectangle is
// moved four pixels; the requirement by rarity; "Forge" sends the whole
// entry, closes and keeps page and selection.
TEST_F(NpcTasksTest, OmarForgesTheSelectedItemsRarity)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    SetGlobal("items", kItems);
    SetPlayer("inv", kInventory);
    Open("Omar");
    SetHud("optionDailySelected", ScriptVar("Forge"));
    Drawing d = Pass(98 + 3, 56 + 10);  // inside the first slot, left of its rectangle
    EXPECT_EQ(d.At(98, 10).rfind("In order to forge a new item rarity", 0), 0u);
    EXPECT_EQ(d.CountSprite("428@"), 9);
    for (const char* s : {"428@98,56", "428@122,56", "428@146,56", "428@170,56", "428@194,56", "428@98,81"})
        EXPECT_TRUE(d.HasSprite(s)) << s;
    const auto has = [&](const std::string& f) { return std::find(d.frames.begin(), d.frames.end(), f) != d.frames.end(); };
    for (const char* f : {"310/1@126,60", "310/0@150,60", "310/2@174,60", "310/3@198,60"}) EXPECT_TRUE(has(f)) << f;
    EXPECT_EQ(d.CountSprite("310@"), 4);
    EXPECT_TRUE(d.HasSprite("296@102,60"));
    EXPECT_FALSE(d.HasSprite("296@150,60"));  // id 99999 has no picture
    EXPECT_EQ(d.At(98, 110), "Item selected: ");
    EXPECT_FALSE(d.HasSprite("255@98,150"));

    // The ninth slot, alone on its row, is hit beyond its drawn corner.
    d = Pass(98 + 4 + Width(428), 81 + 4 + Height(428));
    EXPECT_EQ(d.At(98, 110), "Item selected: Spear");
    EXPECT_EQ(d.At(98, 118), "Rarity: 0\n");
    EXPECT_EQ(d.At(98, 138), "To forge a rarity you need x1 basic gem.");
    d = Pass(140, 65);  // the second slot where no other rectangle reaches
    EXPECT_EQ(d.At(98, 110), "Item selected: " + Lit("[c_red]Helmet"));
    EXPECT_EQ(d.At(98, 118), "Rarity: 2\n");
    EXPECT_EQ(d.At(98, 126), "Rarity level: 1");
    EXPECT_EQ(d.At(98, 138), "To forge a rarity you need x1 basic gem and x1 astral gem.");
    EXPECT_EQ(d.Text("Rarity: 2\n")->v, 1);
    EXPECT_TRUE(d.HasSprite("255@98,150"));
    EXPECT_EQ(d.At(108, 156), "Forge");

    const std::pair<const char*, std::string> gems[] = {
        {"0", "To forge a rarity you need x1 basic gem."},
        {"1", "To forge a rarity you need x1 astral gem."},
        {"2", "To forge a rarity you need x1 basic gem and x1 astral gem."},
        {"3", "To forge a rarity you need x1 arcane gem."},
        {"4", "This item has reached its maximum rarity."},
        {"5", "<none>"},
        {"\"x\"", "<none>"},
    };
    for (const auto& [rarity, text] : gems) {
        SetHud("forgeItemSelected", Json(std::string(R"({"id":5,"rarity":)") + rarity + "}"));
        d = Pass();
        EXPECT_EQ(d.At(98, 138), text) << rarity;
        EXPECT_EQ(d.At(98, 110), "Item selected: ?") << rarity;
        EXPECT_TRUE(d.HasSprite("255@98,150")) << rarity;
    }

    SetHud("forgeItemSelected", Json(R"({"id":1,"rarity":2,"rarityLevel":1})"));
    Pass(100, 152);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(std::string(Get(GUI(), "optionDailySelected").Text()), "Forge");
    Open("Omar");
    EXPECT_EQ(Pass().At(98, 118), "Rarity: 2\n");

    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"forgeRarity"})", sent[0])) << sent[0];
    for (const char* part : {"\"toForgeItemRarity\":{", "\"id\":1", "\"rarity\":2", "\"rarityLevel\":1"})
        EXPECT_NE(sent[0].find(part), std::string::npos) << sent[0];
}

// "Improve": entries above rarity 0 from (98, 66); the materials of every
// recipe of the selected item in order from (98, 126); none without one.
TEST_F(NpcTasksTest, OmarShowsTheMaterialsOfTheSelectedItem)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    SetGlobal("items", kItems);
    SetPlayer("inv", kInventory);
    SetGlobal("forgeItems", R"([{"id":1,"reqItems":[{"id":0},{"id":1}]},{"id":0,"reqItems":[{"id":0}]},7,)"
                            R"({"id":1,"reqItems":"none"},{"id":1,"reqItems":[{"id":1},5,{"id":99999}]}])");
    Open("Omar");
    SetHud("optionDailySelected", ScriptVar("Improve"));
    SetHud("forgeItemSelected", ScriptVar(""));
    Drawing d = Pass();
    EXPECT_EQ(d.At(98, 10).rfind("Each item rarity level will result in a better item.", 0), 0u);
    EXPECT_EQ(d.CountSprite("428@"), 4);
    for (const char* s : {"428@98,66", "428@122,66", "428@146,66", "428@170,66"}) EXPECT_TRUE(d.HasSprite(s)) << s;
    EXPECT_EQ(d.At(98, 110), "Item selected: ");

    d = Pass(98 + 5, 66 + 5);
    EXPECT_EQ(d.At(98, 118), "Rarity: 2\n");
    EXPECT_EQ(d.CountSprite("428@"), 8);
    for (const char* s : {"428@98,126", "428@122,126", "428@146,126", "428@170,126"}) EXPECT_TRUE(d.HasSprite(s)) << s;
    for (const char* s : {"296@102,130", "296@126,130", "296@150,130"}) EXPECT_TRUE(d.HasSprite(s)) << s;
    EXPECT_FALSE(d.HasSprite("296@174,130"));  // id 99999
    EXPECT_FALSE(d.HasSprite("255@98,150"));

    SetHud("forgeItemSelected", Json(R"({"id":2,"rarity":1,"rarityLevel":0})"));
    d = Pass();
    EXPECT_EQ(d.CountSprite("428@"), 4);
    EXPECT_EQ(d.At(98, 126), "Rarity level: 0");
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(Sent(peer).empty());
}

// On screen, each window as the HUD draws it: Adam's and Omar's 901
// buttons, the four rarity colours on "Forge", Improve's cells and Arny's
// red headings.
TEST_F(NpcTasksTest, TheTaskWindowsShowOnScreen)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    constexpr int kOption[] = {50, 90, 140}, kCell[] = {30, 30, 36};
    auto show = [&](const char* name) {
        Open(name);
        ASSERT_TRUE(StaysOpen()) << name;
    };

    show("Adam");
    for (int k = 0; k < 3; ++k) EXPECT_GT(Count(98 + 58 * k, 156, 98 + 58 * k + 36, 170, kOption), 200) << k;

    SetHud("optionDailySelected", ScriptVar(-1.0));
    show("Omar");
    for (int k = 0; k < 3; ++k) EXPECT_GT(Count(112 + 58 * k, 126, 112 + 58 * k + 36, 140, kOption), 200) << k;

    // "Forge": one cell per rarity 0 to 4; the markers of 1 to 4 in their
    // colours (a ring round the item: its corner shows in the box), none on
    // the rarity-0 cell.
    SetPlayer("inv", R"([{"id":1,"amt":1,"rarity":0},{"id":2,"amt":1,"rarity":1},{"id":3,"amt":1,"rarity":2},)"
                     R"({"id":4,"amt":1,"rarity":3},{"id":5,"amt":1,"rarity":4}])");
    SetHud("optionDailySelected", ScriptVar("Forge"));
    Step();
    const int colours[4][3] = {{40, 200, 60}, {40, 110, 240}, {170, 60, 230}, {240, 180, 20}};
    for (int r = 1; r <= 4; ++r) {
        const int x = 98 + 24 * r + 4, y = 56 + 4;
        EXPECT_GT(Count(x, y, x + 8, y + 8, colours[r - 1]), 40) << r;
        EXPECT_EQ(Count(102, 60, 110, 68, colours[r - 1]), 0) << r;
    }
    // "Improve": the cells of rarity above 0, from (98, 66).
    SetHud("optionDailySelected", ScriptVar("Improve"));
    Step();
    for (int k = 0; k < 4; ++k) EXPECT_GT(Count(98 + 24 * k + 14, 67, 98 + 24 * k + 22, 88, kCell, 3), 100) << k;
    EXPECT_EQ(Count(98 + 24 * 4 + 14, 67, 98 + 24 * 4 + 22, 88, kCell, 3), 0);

    SetPlayer("currentTask", "-1");
    SetPlayer("level", "10");
    SetGlobal("tasksLists", R"([{"idTask":3,"type":1,"levelReq":1,"monster":{"name":["Rat"]}},)"
                            R"({"idTask":7,"type":2,"levelReq":1,"monster":{"name":["Spider"]}},)"
                            R"({"idTask":11,"type":3,"levelReq":1,"monster":{"name":["Skeleton"]}}])");
    show("Arny");
    for (int y : {28, 92, 175}) EXPECT_GT(Count(98, y - 2, 300, y + 10, 255, 0, 0, 40), 30) << y;
    // Between the first two headings only the buttons and their white
    // names: no red line.
    EXPECT_LT(Count(98, 40, 300, 80, 255, 0, 0, 40), 10);
}


// --- Against the dev server.

class NpcTasksRoadTest : public NpcTasksTest {
protected:
    // Beside the NPC with its window open, one pass.
    Drawing At(const char* name, double px = -1, double py = -1, Mouse mouse = Mouse::Click)
    {
        Beside(name);
        return Pass(px, py, mouse);
    }
    static double Number(const char* name) { return Get(Player(), name).Real(); }
    static double Balance() { return Member(Get(Player(), "bank"), "deposited").Real(); }
    static double RarityOf(double id)
    {
        const ScriptVar inv = Get(Player(), "inv");
        for (int32_t k = 0; k < inv.Length(); ++k)
            if (Member(inv[k], "id").Real() == id) return Member(inv[k], "rarity").Real();
        return -9;
    }
};

// The practice rat's fall counts for the rat hunt; Arny pays it in gold
// and starts the next task; Omar forges the helmet from rarity 2 to 3.
TEST_F(NpcTasksRoadTest, TheRatHuntPaysInGoldAndOmarForgesTheHelmet)
{
    DevServer server{{"--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"}};
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(EnterTheWorld(server)) << Traces();
    ASSERT_TRUE(Wait([&] { return NpcNamed("Arny").Kind() != VALUE_UNDEFINED && NpcNamed("Omar").Kind() != VALUE_UNDEFINED; }));
    EXPECT_EQ(Number("currentTask"), 3);

    Compiled_CallScript(dvl_Script_scrSend, Gui(), Gui(), Json(R"({"Type":"Attack","id":5001})"));
    ASSERT_TRUE(Wait([&] { return Number("taskKills") == 1; }));
    const double bank = Balance();
    EXPECT_NE(At("Arny").At(98, 6).find("You have killed 1 Rats.\n\nI can reward you with:\nExperience per kill: 15\n"
                                        "Gold per kill: 3"),
              std::string::npos);
    At("Arny", 160, 110, Mouse::Down);
    At("Arny", 160, 110, Mouse::Up);
    EXPECT_TRUE(Closed());
    ASSERT_TRUE(Wait([&] { return Number("currentTask") == -1 && Balance() == bank + 3 && Number("taskPoints") == 6; }));
    EXPECT_EQ(At("Arny").At(98, 6), "I'm the hunter master. This is your monster list.\nYou have 6 task points.");
    At("Arny", 103, 41);  // the first task, the rats again
    At("Arny", 100, 230);
    ASSERT_TRUE(Wait([&] { return Number("currentTask") == 3 && Number("taskKills") == 0; }));

    ASSERT_EQ(RarityOf(30), 2);
    At("Omar", 175, 131);
    ASSERT_EQ(std::string(Get(GUI(), "optionDailySelected").Text()), "Forge");
    const ScriptVar inv = Get(Player(), "inv");
    int cell = 0;
    for (int32_t k = 0; k < inv.Length() && Member(inv[k], "id").Real() != 30; ++k)
        if (Member(inv[k], "rarity").Kind() != VALUE_UNDEFINED && Member(inv[k], "rarity").Real() > -1) ++cell;
    const Drawing d = At("Omar", 98 + 24 * (cell % 8) + 6, 56 + 25 * (cell / 8) + 6);
    ASSERT_EQ(d.At(98, 118), "Rarity: 2\n");
    At("Omar", 100, 152);
    EXPECT_TRUE(Closed());
    ASSERT_TRUE(Wait([&] { return RarityOf(30) == 3; }));
}

}  // namespace
