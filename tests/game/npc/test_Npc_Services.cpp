// The NPC windows of the services and travel on the game's own data file in
// world 3: the Forgotten King, the Oraculum, the protectors, the Exchanger,
// Caronte, the Death Servant and the sailors, read through recorders of
// what they draw and through the requests the scripted peer hears, and on
// screen; and the road through the development server: a vocation chosen,
// a promotion, a blessing bought, a voyage out and home.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Call_Recorder.h"
#include "Npc_Fixture.h"
#include "Text_Recorder.h"
#include "foundation/Foundation_Scripts.h"
#include "game/peer/Peer_Messages.h"
#include "npc/scr_menu/scr_menu_npc.h"
#include "session/scrClient/scrClient_Events.h"

RValue& dvl_Script_menu_shop_npc_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                      RValue** args);

namespace {

CompiledVariable v_ROOM_LIST{"ROOM_LIST"};
CompiledVariable v_textExists{"textExists"};

std::string Str(const ScriptVar& v) { return CallBuiltin("string", {v}).Text(); }

struct Drawing {
    std::vector<std::string> sprites;  // "sprite@x,y"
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

constexpr double kNpcId = 3101;
constexpr const char* kEnd = R"({"Type":"Mark","row":998})";

// sprite_get_width answering `width` for sprite 901 while it lives.
double g_optionWidth = 0;
BuiltinFunction g_width = nullptr;
void WideOption(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    if (argc == 1 && args[0].AsReal() == kSprNpcOption) {
        result.AssignReal(g_optionWidth);
        return;
    }
    g_width(result, self, other, argc, args);
}
class OptionWidth {
public:
    explicit OptionWidth(double width)
    {
        int id = -1, argc = 0;
        const char* found = nullptr;
        Function_Find("sprite_get_width", &id);
        Function_Get(id, &found, &g_width, &argc);
        g_optionWidth = width;
        Function_Replace("sprite_get_width", WideOption);
    }
    ~OptionWidth() { Function_Replace("sprite_get_width", g_width); }
};

class NpcServicesTest : public NpcWorldTest {
protected:
    static void SetPlayer(const char* name, const std::string& json) { Set(Player(), name, Json(json)); }
    bool In(GamePeer& peer) { return EnterThrough(peer, {Peer_Listen(kEnd, 100000)}); }
    // An NPC of that name beside the character, made current; each opening
    // takes a new id.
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
    // One pass, with a press at (px, py) when px >= 0.
    Drawing Pass(int px = -1, int py = -1)
    {
        if (px >= 0) {
            IO_OnMouseMove(px * kScale, py * kScale);
            IO_OnMouseButtonDown(1, px * kScale, py * kScale);
        }
        IO_Update();
        Drawing out;
        {
            CallRecorder sprites({"draw_sprite"});
            TextRecorder texts;
            RValue result = RValue_Undefined();
            dvl_Script_menu_shop_npc_draw(Gui(), Gui(), result, 0, nullptr);
            RValue_Release(&result);
            for (const RecordedCall& c : Calls()) out.sprites.push_back(c.args.at(0) + "@" + c.args.at(2) + "," + c.args.at(3));
            out.texts = RecordedTexts();
        }
        if (px >= 0) {
            IO_OnMouseButtonUp(1, px * kScale, py * kScale);
            IO_Update();
        }
        return out;
    }
    // Closed by a choice: the window pair is the closed one, npcSelected
    // still the NPC.
    static bool ClosedKeeping(const ScriptVar& npc)
    {
        return Get(GUI(), "menu_state_draw") == Compiled_GetGlobal(v_menu_closed_draw) &&
               Get(GUI(), "menu_state") == Compiled_GetGlobal(v_menu_closed) && Get(GUI(), "menu_clicked").Bool() &&
               Get(GUI(), "npcSelected") == npc;
    }
    static bool Closed()
    {
        return Get(GUI(), "menu_state_draw") == Compiled_GetGlobal(v_menu_closed_draw) &&
               Get(GUI(), "npcSelected") == ScriptVar(kNoone);
    }
    // What the game sent up to now besides the session's own messages.
    std::vector<std::string> Sent(GamePeer& peer) { return SentBesidesTheSession(peer, kEnd); }
    static double Now() { return Compiled_CallScript(dvl_Script_get_ms_now, nullptr, nullptr).Real(); }

    int m_opened = 0;
};

const std::string kKingLevel = "Welcome dear player.\nI am the King of this lands.\nPlease, reach me when you get level 20.";
const std::string kKingOffer =
    "Welcome dear player. \nI am the King of this lands.\nI can offer you a promotion for 25.000 coins.\n\nMy "
    "promotion has some benefits such as:\n- Recover 1 health point.\n- Recover 1 mana point.\n- Less experience "
    "loss when dying.\n- Increment of base attack speed.\n\nDo you want me to promote you?";
const std::string kKingPromoted = "Welcome dear player.\nI am the King of this lands.\nYou are already promoted.";
const std::string kKingPremium = "Welcome back when you get a premium \naccount.";

// The King's chain: level first, then a running premium with the
// promotion not bought, then bought, else the premium text; records
// missing or malformed read as the lowest case. Premium running out while
// the offer shows takes the button away; "Promote" sends once and closes
// keeping the King.
TEST_F(NpcServicesTest, TheKingPromotesPremiumCharactersFromLevel20)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    const ScriptVar king = Open("Forgotten King");
    const std::string hour = std::to_string(long(Now() + 3600000)), past = std::to_string(long(Now() - 1000));
    struct Row {
        std::string level, premium, promotions, text;
    };
    const Row rows[] = {
        {"19", R"({"expires":)" + hour + "}", R"({"Advanced":{"bought":false}})", kKingLevel},
        {"20", R"({"expires":)" + hour + "}", R"({"Advanced":{"bought":false}})", kKingOffer},
        {"20", R"({"expires":)" + past + "}", R"({"Advanced":{"bought":false}})", kKingPremium},
        {"20", R"({"expires":0})", R"({"Advanced":{"bought":false}})", kKingPremium},
        {"25", R"({"expires":0})", R"({"Advanced":{"bought":true}})", kKingPromoted},
        {"50", R"({})", R"({"Advanced":{"bought":true}})", kKingPromoted},
        {"20", R"({"expires":)" + hour + "}", R"({"Advanced":{"bought":true}})", kKingPromoted},
        // Gaps: no level, expires as text or 2^63, no Advanced.
        {R"("20")", R"({"expires":)" + hour + "}", R"({"Advanced":{"bought":false}})", kKingLevel},
        {"1000000000", R"({"expires":")" + hour + R"("})", R"({"Advanced":{"bought":false}})", kKingPremium},
        {"20", R"({"expires":9223372036854775808})", R"({})", kKingOffer},
        {"20", R"(5)", R"(3)", kKingPremium},
    };
    for (const Row& r : rows) {
        SetPlayer("level", r.level);
        SetPlayer("premium", r.premium);
        SetPlayer("promotions", r.promotions);
        const Drawing d = Pass();
        ASSERT_EQ(d.texts.size(), r.text == kKingOffer ? 3u : 2u) << r.level << " " << r.premium;
        EXPECT_EQ(d.texts[1].text, r.text) << r.level << " " << r.premium << " " << r.promotions;
        EXPECT_EQ(d.texts[1].scale, 0.65);
        EXPECT_EQ(d.texts[1].x, 170);
        EXPECT_EQ(d.texts[1].y, 76);
        EXPECT_EQ(d.HasSprite("718@168,206"), r.text == kKingOffer);
        EXPECT_FALSE(d.HasSprite("893@95,2"));
    }
    // The offer, then premium runs out while it shows.
    SetPlayer("level", "20");
    SetPlayer("premium", R"({"expires":)" + hour + "}");
    SetPlayer("promotions", R"({"Advanced":{"bought":false}})");
    Drawing d = Pass();
    ASSERT_TRUE(d.HasText("Promote"));
    EXPECT_EQ(d.Text("Promote")->x, 173);
    EXPECT_EQ(d.Text("Promote")->y, 210);
    SetPlayer("premium", R"({"expires":)" + past + "}");
    d = Pass(170, 210);
    EXPECT_TRUE(d.HasText(kKingPremium));
    EXPECT_FALSE(d.HasSprite("718@168,206"));
    EXPECT_TRUE(IsOpen());
    // A press on the bottom right corner of "Promote" (44 x 16).
    SetPlayer("premium", R"({"expires":)" + hour + "}");
    Pass(168 + 44, 206 + 16);
    EXPECT_TRUE(ClosedKeeping(king));
    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"promotionAdvanced"})", sent[0])) << sent[0];
}

// The Oraculum: below 8 the beginner's text in white, above 8 red, at 8
// four buttons; "Sorcerer" sends once and closes keeping the Oraculum;
// the bottom right corner of "Paladin" hits it.
TEST_F(NpcServicesTest, TheOraculumOffersTheVocationsAtLevel8)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    ScriptVar oraculum = Open("Oraculum");
    SetPlayer("level", "7");
    Drawing d = Pass();
    ASSERT_EQ(d.texts.size(), 2u);
    const std::string& beginner = d.texts[1].text;
    const std::string tail = "\n\n[c_red]Try to reach level 8[/c]\n";
    EXPECT_EQ(beginner.rfind("Welcome dear player.\nLet me explain you some game details.", 0), 0u);
    ASSERT_GT(beginner.size(), tail.size());
    EXPECT_EQ(beginner.substr(beginner.size() - tail.size()), tail);
    EXPECT_EQ(d.texts[1].colour, 16777215);
    SetPlayer("level", "9");
    d = Pass();
    ASSERT_EQ(d.texts.size(), 2u);
    EXPECT_EQ(d.texts[1].text, "Welcome dear player.\nYour level is higher than 8, please decrease it by dying.");
    EXPECT_EQ(d.texts[1].colour, 255);
    SetPlayer("level", R"("8")");
    EXPECT_EQ(Pass().texts.at(1).text.rfind("Welcome dear player.\nLet me explain", 0), 0u);

    SetPlayer("level", "8");
    d = Pass();
    EXPECT_EQ(d.sprites, (std::vector<std::string>{"80@160,66", "987@395,60", "893@95,2", "901@114,166", "901@160,166",
                                                   "901@206,166", "901@252,166"}));
    ASSERT_TRUE(d.HasText("Sorcerer"));
    EXPECT_EQ(d.Text("Sorcerer")->x, 210);
    EXPECT_EQ(d.Text("Sorcerer")->y, 168);
    EXPECT_NE(d.texts[1].text.find("[c_lime]Knights[/c]: the defensors"), std::string::npos);
    Pass(100, 100);
    EXPECT_TRUE(IsOpen());
    d = Pass(224, 173);
    EXPECT_TRUE(ClosedKeeping(oraculum));
    EXPECT_TRUE(d.HasText("Paladin"));  // the rest still drawn
    oraculum = Open("Oraculum");
    Pass(252 + 36, 166 + 14);
    EXPECT_TRUE(ClosedKeeping(oraculum));
    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(Exactly(R"({"Type":"VocationSelection","vocation":"Sorcerer"})", sent[0])) << sent[0];
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"VocationSelection","vocation":"Paladin"})", sent[1])) << sent[1];
}

const std::string kOffer =
    "Welcome dear player.\nI am one of the King Harlun's protector.\nI can protect all the items inside your "
    "backpack.\nNote that when you die, this bless will dissappear and you \nwill need to reach me back again.\nMy "
    "service will cost you ";
const std::string kToPay = " gold per level.\nYou will have to pay for this bless: ";
const std::string kBlessed = "Welcome dear player.\nYou already have my protection.\nMay God bless you.";

// The protectors: the row of the NPC whose entry is not bought, its price
// by level; the greeting otherwise; a short or malformed `bless` counts as
// nothing bought. The button hits with sprite 194's size (32 x 14) inside
// the drawn 296 (40 x 18), edges included; the window stays open.
TEST_F(NpcServicesTest, TheProtectorsSellTheirBlessingByLevel)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    const std::string none = R"([{"bought":false},{"bought":false},{"bought":false},{"bought":false},{"bought":false}])";
    const std::string second = R"([{"bought":false},{"bought":true},{"bought":false},{"bought":false},{"bought":false}])";
    struct Row {
        const char* name;
        std::string bless, level, text;
    };
    const Row rows[] = {
        {"Protector Daniel", second, "20", kBlessed},
        {"Protector Rodet", none, "20", kOffer + "200" + kToPay + "4000"},
        {"Protector Melchor", none, "20", kOffer + "150" + kToPay + "3000"},
        {"Protector Melchor", none, "1", kOffer + "150" + kToPay + "150"},
        {"Protector Munir", none, "0", kOffer + "200" + kToPay + "0"},
        {"Protector Munir", none, R"(["x"])", kOffer + "200" + kToPay + "0"},
        {"Protector Ongral", second, "1000000000", kOffer + "200" + kToPay + "200000000000"},
        {"Protector Daniel", R"([{"bought":false},{"bought":true}])", "10", kOffer + "200" + kToPay + "2000"},
        {"Protector Daniel", R"([1,2,3,4,5])", "10", kOffer + "200" + kToPay + "2000"},
        {"Protector Melchor", R"("all")", "10", kOffer + "150" + kToPay + "1500"},
    };
    for (const Row& r : rows) {
        Open(r.name);
        SetPlayer("bless", r.bless);
        SetPlayer("level", r.level);
        const Drawing d = Pass();
        ASSERT_FALSE(d.texts.empty());
        EXPECT_EQ(d.texts[1].text, r.text) << r.name << " " << r.bless << " " << r.level;
        EXPECT_EQ(d.HasSprite("296@104,76"), r.text != kBlessed) << r.name;
    }
    // Offer of Munir: inside 296 but outside 194 nothing; the 194 corner
    // sends; the window stays and a second press sends again.
    Open("Protector Munir");
    SetPlayer("bless", none);
    Pass(104 + 36, 80);
    Pass(104 + 20, 76 + 16);
    Pass(104 + 32, 76 + 14);
    EXPECT_TRUE(IsOpen());
    Pass(110, 80);
    SetPlayer("bless", R"([{"bought":false},{"bought":false},{"bought":false},{"bought":true},{"bought":false}])");
    EXPECT_TRUE(Pass(110, 80).HasText(kBlessed));
    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 2u);
    for (const std::string& s : sent) EXPECT_TRUE(Exactly(R"({"Type":"buyBless","npcName":"Protector Munir"})", s)) << s;
}

// The Exchanger: one request per press in list order, the option written
// to the debug output, the window open; with option buttons 70 wide, a
// press in the overlap sends two.
TEST_F(NpcServicesTest, TheExchangerSendsOneRequestPerButtonHit)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    Open("Exchanger");
    Traces().clear();
    Drawing d = Pass(160, 110);
    EXPECT_NE(Traces().find("Energy"), std::string::npos) << Traces();
    ASSERT_TRUE(d.HasText("Defense"));
    EXPECT_EQ(d.Text("Defense")->x, 231);
    EXPECT_EQ(d.Text("Defense")->h, 1);
    EXPECT_TRUE(d.HasSprite("901@214,106"));
    Pass(156 + 36, 106 + 14);
    Pass(200, 100);
    {
        OptionWidth wide(70);
        Pass(160, 110);
    }
    EXPECT_TRUE(IsOpen());
    const std::vector<std::string> sent = Sent(peer);
    const std::vector<std::string> expected = {"Energy", "Energy", "Life", "Energy"};
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t k = 0; k < sent.size(); ++k)
        EXPECT_TRUE(Exactly(R"({"Type":"exchangeItem","optionExchanger":")" + expected[k] + "\"}", sent[k])) << sent[k];
}

// Caronte: each stage's destinations and their requests (free or paid),
// the most advanced stage found first; 29 alone the refusal; none nothing.
TEST_F(NpcServicesTest, CaronteSailsByTheQuestStage)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    // What a row shows without a hit: 0 no dialogue, 1 the refusal, 2 a stage.
    struct Row {
        std::string quests;
        int x;
        const char *type, *city;
        int shows;
    };
    const Row rows[] = {
        {R"([{"id":28},{"id":32}])", 230, "CitySelectionInferna2", "Elysian", 2},
        {R"([{"id":30},{"id":31}])", 230, "CitySelectionInferna", "Elysian", 2},
        {R"([{"id":31}])", 170, "CitySelectionInferna2", "Tartarus", 2},
        {R"([{"id":30}])", 170, "CitySelectionInferna", "Tartarus", 2},
        {R"([{"id":30}])", 100, "CitySelectionInferna2", "Asphodels", 2},
        {R"([{"id":28}])", 100, "CitySelectionInferna", "Asphodels", 2},
        {R"([{"id":28}])", 170, nullptr, nullptr, 2},  // one button only
        {R"([{"id":29},5,{"id":"32"}])", 100, nullptr, nullptr, 1},
        {R"([])", 100, nullptr, nullptr, 0},
        {R"({"id":32})", 100, nullptr, nullptr, 0},
    };
    std::vector<std::string> expected;
    for (const Row& r : rows) {
        const ScriptVar npc = Open("Caronte");
        SetPlayer("quests", r.quests);
        const Drawing d = Pass(r.x, 70);
        ASSERT_GE(d.sprites.size(), 4u);
        EXPECT_EQ(d.sprites[2], "893@95,2");
        EXPECT_EQ(d.sprites[3], "987@278,6");
        EXPECT_EQ(d.HasSprite("901@156,66"), r.shows == 2 && r.quests != R"([{"id":28}])") << r.quests;
        if (r.type) {
            EXPECT_TRUE(ClosedKeeping(npc)) << r.quests;
            expected.push_back(std::string(R"({"Type":")") + r.type + R"(","city":")" + r.city + "\"}");
        } else {
            EXPECT_TRUE(IsOpen()) << r.quests;
        }
        if (r.shows == 0) {
            EXPECT_EQ(d.texts.size(), 1u) << r.quests;
        }
        if (r.shows == 1) {
            ASSERT_EQ(d.texts.size(), 2u);
            EXPECT_NE(d.texts[1].text.find("Seems you still have a pending job.\n\nStop wasting my time!\n"),
                      std::string::npos);
        }
        if (r.shows == 2) {
            EXPECT_NE(d.texts.at(1).text.find("Where do you want to go?"), std::string::npos);
        }
    }
    // Stage 30's text, and the second close from y 10, not at y 8.
    Open("Caronte");
    SetPlayer("quests", R"([{"id":30}])");
    Drawing d = Pass(280, 8);
    EXPECT_EQ(d.texts[1].text,
              "My name is Caronte, I can sail throught Inferna.\nIn order to sail I need a mandatory coin.\nThis coin "
              "is called Obolus.\nAsphodel's Fields: Free\nTartarus's Fields: x5 Obolus\nElysian's Fields: x100 "
              "Obolus\nWhere do you want to go?");
    EXPECT_EQ(d.Text("Tartarus")->x, 173);
    EXPECT_EQ(d.Text("Tartarus")->y, 72);
    EXPECT_TRUE(IsOpen());
    Pass(280, 10);
    EXPECT_TRUE(Closed());
    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t k = 0; k < sent.size(); ++k) EXPECT_TRUE(Exactly(expected[k], sent[k])) << sent[k];
}

// The Death Servant: mark 10 and level 150 or more offer "Sail", which
// sends and closes fully; level 149, or 200 without the mark, refuse.
TEST_F(NpcServicesTest, TheDeathServantFerriesMarkedCharactersFrom150)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    const std::string offer =
        "Hello little adventurer.\nI can bring you to Inferna.\nIt will cost you 50.000 gold coins.\nDo you want to "
        "go to Inferna?";
    const std::string refusal = "Hello little adventurer.\nYour soul is not allowed to talk to me.\nBack to me later.";
    struct Row {
        const char *marks, *level;
        const std::string& text;
    };
    const Row rows[] = {
        {R"([{"id":3},{"id":10,"allow":true}])", "149", refusal},
        {R"([{"id":3},{"id":10,"allow":true}])", "150", offer},
        {R"([{"id":9}])", "200", refusal},
        {R"([7,{"id":"10"}])", "200", refusal},
        {R"({"id":10})", "200", refusal},
    };
    Open("Death Servant");
    for (const Row& r : rows) {
        SetPlayer("accessTeleport", r.marks);
        SetPlayer("level", r.level);
        const Drawing d = Pass(110, 130);
        EXPECT_EQ(d.texts[1].text, r.text) << r.marks << " " << r.level;
        EXPECT_EQ(d.HasSprite("255@102,126"), &r.text == &offer);
        if (&r.text == &offer) {
            EXPECT_TRUE(d.HasText("Sail"));
            EXPECT_TRUE(Closed());
            Open("Death Servant");
        } else {
            EXPECT_TRUE(IsOpen());
        }
    }
    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Exactly(R"({"Type":"passageInferna"})", sent[0])) << sent[0];
}

// The sailors: the first opening turns -1 into "" and "Confirm" does
// nothing; (98, 87) picks the room at position 16 in that frame, a press
// between buttons picks nothing; the choice outlives closing and "Confirm"
// sends it; the price by level.
TEST_F(NpcServicesTest, TheSailorsSailToTheChosenIsland)
{
    GamePeer peer({});
    ASSERT_TRUE(In(peer)) << Log();
    EXPECT_EQ(Get(GUI(), "citySelected"), ScriptVar(-1.0));
    Open("Frello");
    SetPlayer("level", "40");
    Drawing d = Pass(110, 130);
    EXPECT_EQ(Str(Get(GUI(), "citySelected")), "");
    EXPECT_TRUE(d.HasText("City selected: "));
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(d.texts[1].text,
              "Welcome dear player. I can sail between the islands.\nThis service is free for premium account "
              "players.\nFree account players will pay 50 coins per level.\nTicket price: 2000\nWhere do you want to go?");
    const ScriptVar rooms = Compiled_GetGlobal(v_ROOM_LIST);
    std::vector<std::string> names;
    for (int i : {4, 10, 13, 16, 21}) names.push_back(Str(CallBuiltin("room_get_name", {rooms[i]})));
    const char* at[] = {"901@98,66", "901@156,66", "901@214,66", "901@98,87", "901@156,87"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(d.HasSprite(at[k])) << at[k];
        ASSERT_TRUE(d.HasText(names[k])) << names[k];
    }
    EXPECT_EQ(d.Text(names[4])->x, 174);
    EXPECT_EQ(d.Text(names[4])->y, 93);

    d = Pass(98, 87);
    EXPECT_TRUE(d.HasText("City selected: " + names[3]));
    // Between two buttons (sprite 901 is narrower than their 58 apart),
    // and below them all: the choice stays.
    const double gapX = 98 + CallBuiltin("sprite_get_width", {ScriptVar(kSprNpcOption)}).Real() + 1;
    ASSERT_LT(gapX, 156);
    const std::pair<int, int> misses[] = {{int(gapX), 70}, {120, 120}};
    for (const auto& [x, y] : misses) {
        EXPECT_TRUE(Pass(x, y).HasText("City selected: " + names[3])) << x << "," << y;
        EXPECT_TRUE(IsOpen());
    }
    EXPECT_TRUE(IsOpen());
    Set(GUI(), "npcSelected", ScriptVar(kNoone));
    ScriptVar sailor = Open("Zaamaruh");
    SetPlayer("level", "1");
    d = Pass(102 + 40, 126 + 12);
    EXPECT_NE(d.texts[1].text.find("Ticket price: 50\n"), std::string::npos);
    EXPECT_TRUE(d.HasText("City selected: " + names[3]));
    EXPECT_TRUE(ClosedKeeping(sailor));
    sailor = Open("Oddy");
    Pass(105, 130);
    EXPECT_TRUE(ClosedKeeping(sailor));
    const std::vector<std::string> sent = Sent(peer);
    ASSERT_EQ(sent.size(), 2u);
    for (const std::string& s : sent) EXPECT_TRUE(Exactly(R"({"Type":"CitySelection","city":")" + names[3] + "\"}", s)) << s;
}

// On screen, each window as the HUD draws it: the King's "Promote" button
// (sprite 718) with its white label, the Oraculum's lime "Knights" and its
// 901 buttons, the level-9 text in red, the protector's 296 button, the
// Exchanger's, Caronte's and the sailor's 901 buttons, the Death
// Servant's "Sail" action button with its label.
TEST_F(NpcServicesTest, TheServiceWindowsShowOnScreen)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    const std::string hour = std::to_string(long(Now() + 3600000));
    constexpr int kOption[] = {50, 90, 140}, kHit[] = {60, 60, 80}, kAction[] = {46, 111, 216}, kHud[] = {40, 40, 56};
    auto show = [&](const char* name) {
        Open(name);
        ASSERT_TRUE(StaysOpen()) << name;
    };

    SetPlayer("level", "20");
    SetPlayer("premium", R"({"expires":)" + hour + "}");
    SetPlayer("promotions", R"({"Advanced":{"bought":false}})");
    show("Forgotten King");
    EXPECT_GT(Count(168, 206, 212, 222, kHud), 300);
    EXPECT_GT(White(172, 208, 212, 220), 10);

    SetPlayer("level", "8");
    show("Oraculum");
    // "Knights" is the one lime word, at the start of its line.
    EXPECT_GT(Count(98, 10, 140, 160, 0, 255, 0, 40), 20);
    EXPECT_EQ(Count(140, 10, 400, 160, 0, 255, 0, 40), 0);
    for (int k = 0; k < 4; ++k) EXPECT_GT(Count(114 + 46 * k, 166, 114 + 46 * k + 36, 180, kOption), 200) << k;
    SetPlayer("level", "9");
    Step();
    EXPECT_GT(Count(98, 10, 300, 30, 255, 0, 0, 40), 50);
    EXPECT_EQ(Count(114, 166, 150, 180, kOption), 0);

    SetPlayer("level", "20");
    SetPlayer("bless", R"([{"bought":false},{"bought":false},{"bought":false},{"bought":false},{"bought":false}])");
    show("Protector Munir");
    EXPECT_GT(Count(104, 76, 144, 94, kHit), 300);

    show("Exchanger");
    for (int k = 0; k < 3; ++k) EXPECT_GT(Count(98 + 58 * k, 106, 98 + 58 * k + 36, 120, kOption), 200) << k;

    SetPlayer("quests", R"([{"id":28,"opened":true}])");
    show("Caronte");
    EXPECT_GT(Count(98, 66, 134, 80, kOption), 200);

    SetPlayer("level", "150");
    SetPlayer("accessTeleport", R"([{"id":10,"allow":true}])");
    show("Death Servant");
    EXPECT_GT(Count(102, 126, 142, 138, kAction), 200);
    EXPECT_GT(White(104, 127, 142, 137), 10);

    show("Frello");
    for (int k = 0; k < 3; ++k) EXPECT_GT(Count(98 + 58 * k, 66, 98 + 58 * k + 36, 80, kOption), 200) << k;
    EXPECT_GT(Count(98, 87, 134, 101, kOption), 200);
}

// --- Against the dev server.

class NpcServicesRoadTest : public NpcServicesTest {
protected:
    // Beside the NPC with its window open, one pass.
    Drawing At(const char* name, int px = -1, int py = -1)
    {
        Beside(name);
        return Pass(px, py);
    }
    static void Say(const char* line)
    {
        Compiled_CallScript(dvl_Script_scrSend, Gui(), Gui(),
                            Json(std::string(R"({"Type":"Chat","textual":")") + line + "\"}"));
    }
    static double Number(const char* name) { return Get(Player(), name).Real(); }
    static bool InWorld(int world)
    {
        return Run_CurrentRoomIndex() == WorldScreenTest::At(Compiled_GetGlobal(v_ROOM_LIST), world).Int();
    }
    // A notice of that text is on screen (the notices' object holds it).
    static bool Notice(const char* text)
    {
        VXObjectBase* notices = FirstInstance(int32_t(kObjText));
        if (!notices) return false;
        const ScriptVar found =
            Compiled_CallMethod(Compiled_GetMember(notices, v_textExists), notices, notices, ScriptVar(text));
        return !(found == ScriptVar(kNoone));
    }

    DevServer server{{"--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"}};
};

// Arvid (level 8, not promoted) picks Druid at the Oraculum and sees the
// notice; at level 20 the King offers the promotion and grants it.
TEST_F(NpcServicesRoadTest, ArvidChoosesAVocationAndIsPromoted)
{
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(EnterTheWorld(server, 1)) << Traces();
    ASSERT_TRUE(Wait([&] { return NpcNamed("Oraculum").Kind() != VALUE_UNDEFINED && Number("level") == 8; }));
    Drawing d = At("Oraculum");
    ASSERT_TRUE(d.HasSprite("901@160,166"));
    At("Oraculum", 165, 170);  // Druid
    ASSERT_TRUE(Wait([&] { return Number("vocation") == 16; }));
    EXPECT_TRUE(Notice("You are now a druid."));

    Say("/level 20");
    ASSERT_TRUE(Wait([&] { return Number("level") == 20; }));
    d = At("Forgotten King");
    ASSERT_EQ(d.texts.size(), 3u);
    EXPECT_EQ(d.texts[1].text, kKingOffer);
    At("Forgotten King", 173, 210);
    ASSERT_TRUE(Wait([&] { return Member(Member(Get(Player(), "promotions"), "Advanced"), "bought").Bool(); }));
    EXPECT_EQ(At("Forgotten King").texts[1].text, kKingPromoted);
}

// Brenna buys Munir's blessing from her bank (the greeting follows), sails
// with Frello to the first island and comes home.
TEST_F(NpcServicesRoadTest, BrennaBuysABlessingAndSailsAwayAndBack)
{
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(EnterTheWorld(server, 2)) << Traces();
    ASSERT_TRUE(Wait([&] { return NpcNamed("Protector Munir").Kind() != VALUE_UNDEFINED; }));
    ASSERT_TRUE(InWorld(0));
    const double level = Number("level");
    const double bank = Member(Get(Player(), "bank"), "deposited").Real();
    Drawing d = At("Protector Munir");
    ASSERT_TRUE(d.HasSprite("296@104,76"));
    At("Protector Munir", 110, 80);
    ASSERT_TRUE(Wait([&] { return Member(WorldScreenTest::At(Get(Player(), "bless"), 3), "bought").Bool(); }));
    EXPECT_EQ(Member(Get(Player(), "bank"), "deposited").Real(), std::max(0.0, bank - 200 * level));
    d = At("Protector Munir");
    EXPECT_FALSE(d.HasSprite("296@104,76"));

    const std::string island = Str(CallBuiltin("room_get_name", {WorldScreenTest::At(Compiled_GetGlobal(v_ROOM_LIST), 4)}));
    d = At("Frello", 100, 70);
    EXPECT_EQ(Str(Get(GUI(), "citySelected")), island);
    At("Frello", 110, 130);  // Confirm
    ASSERT_TRUE(Wait([&] { return InWorld(4); })) << Run_CurrentRoomIndex();
    EXPECT_EQ(NpcNamed("Frello").Kind(), VALUE_UNDEFINED);

    Say("/home");
    ASSERT_TRUE(Wait([&] { return InWorld(0) && NpcNamed("Frello").Kind() != VALUE_UNDEFINED; }));
}

}  // namespace
