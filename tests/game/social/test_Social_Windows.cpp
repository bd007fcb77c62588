// The social windows on the game's own data file in world 3: the offer
// grid and its two windows (withdrawing, buying through the amount prompt),
// the other-player window's invite and offers buttons, the party
// invitation reply, the guild window's table, paging, invitations and
// actions; what other players send is checked where the windows read it.
// The messages the windows send are read at the scripted peer; the last
// test plays the whole road against the development server.
#include <cmath>
#include <string>
#include <vector>

#include "Call_Recorder.h"
#include "Dev_Server.h"
#include "Text_Recorder.h"
#include "World_Screen_Fixture.h"
#include "foundation/Foundation_Scripts.h"
#include "game/peer/Peer_Events.h"
#include "game/peer/Peer_Messages.h"
#include "hud/objGUI/objGUI.h"
#include "session/scrClient/scrClient_Events.h"

RValue& dvl_Script_menu_offerts_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Script_other_player_offert_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                            RValue** args);
RValue& dvl_Script_menu_otherPlayer_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         RValue** args);
RValue& dvl_Script_menu_party_reply_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         RValue** args);
RValue& dvl_Script_menu_otherPlayer(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Script_menu_party_reply(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Script_menu_ostrand_guild_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                           RValue** args);
RValue& dvl_Script_getGuildMembers(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

CompiledVariable v_items{"items"};
CompiledVariable v_guild{"guild"};
CompiledVariable v_view_camera{"view_camera"};
CompiledVariable v_menu_inventory{"menu_inventory"};
CompiledVariable v_menu_inventory_draw{"menu_inventory_draw"};
CompiledVariable v_menu_offerts{"menu_offerts"};
CompiledVariable v_menu_offerts_draw{"menu_offerts_draw"};
CompiledVariable v_other_player_offert{"other_player_offert"};
CompiledVariable v_other_player_offert_draw{"other_player_offert_draw"};
CompiledVariable v_menu_otherPlayer{"menu_otherPlayer"};
CompiledVariable v_menu_otherPlayer_draw{"menu_otherPlayer_draw"};
CompiledVariable v_menu_party_reply{"menu_party_reply"};
CompiledVariable v_menu_party_reply_draw{"menu_party_reply_draw"};
CompiledVariable v_menu_ostrand_guild{"menu_ostrand_guild"};
CompiledVariable v_menu_ostrand_guild_draw{"menu_ostrand_guild_draw"};
CompiledVariable v_pointer_null{"pointer_null"};

ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }
std::string Str(const ScriptVar& v) { return CallBuiltin("string", {v}).Text(); }

// Items 0 to 9; 3 is the Sword with a picture (sprite 718 stands in).
const char* kItems = R"([{"name":"Stone"},{"name":"Rope"},{"name":"Torch"},{"name":"Sword","sprite":718},)"
                     R"({"name":"Axe"},{"name":"Bow"},{"name":"Ring"},{"name":"Potion"},{"name":"Key"},{"name":"Map"}])";

const char* kEnd = R"({"Type":"Chat","textual":"end"})";

class SocialWindowsTest : public WorldScreenTest {
protected:
    static void Set(const ScriptVar& ins, const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {ins, ScriptVar(name), v});
    }
    static void SetGUI(const char* name, const ScriptVar& v) { Set(GUI(), name, v); }
    static void Open(const CompiledVariable& input, const CompiledVariable& drawing)
    {
        SetGUI("menu_state", Compiled_GetGlobal(input));
        SetGUI("menu_state_draw", Compiled_GetGlobal(drawing));
    }
    static bool Is(const CompiledVariable& pair) { return Get(GUI(), "menu_state") == Compiled_GetGlobal(pair); }
    static std::vector<DrawnText> DrawWindow(CompiledFunction drawing)
    {
        TextRecorder recorder;
        Event(drawing);
        return RecordedTexts();
    }
    // The sprites one drawing draws: "sprite/frame@x,y".
    static std::vector<std::string> Sprites(CompiledFunction drawing)
    {
        TextRecorder texts;
        CallRecorder sprites({"draw_sprite"});
        Event(drawing);
        std::vector<std::string> out;
        for (const RecordedCall& c : Calls())
            out.push_back(c.args.at(0) + "/" + c.args.at(1) + "@" + c.args.at(2) + "," + c.args.at(3));
        return out;
    }
    static bool Has(const std::vector<std::string>& list, const std::string& item)
    {
        for (const std::string& s : list)
            if (s == item) return true;
        return false;
    }
    static const DrawnText* Find(const std::vector<DrawnText>& drawn, const std::string& text)
    {
        for (const DrawnText& t : drawn)
            if (t.text == text) return &t;
        return nullptr;
    }

    // In the world through the peer, which records what the game sends
    // until the "end" line (Sent).
    bool EnterListening()
    {
        if (!EnterThrough(peer, {Peer_Listen(kEnd)})) return false;
        Compiled_SetGlobal(v_items, Json(kItems));
        return true;
    }
    // The messages of the type sent so far (the listening ends).
    std::vector<std::string> Sent(const char* type)
    {
        std::vector<std::string> out;
        for (const std::string& m : HeardThrough(peer, kEnd))
            if (Peer_JsonMatches(std::string(R"({"Type":")") + type + "\"}", m)) out.push_back(m);
        return out;
    }

    GamePeer peer{{}};
};

// The grid: two cells a row from (170, 96), 98 apart across and 70 down;
// the third cell's "Remove" at (182, 204). A press sends cancelOffert with
// the whole record and its index and keeps the window open; two presses
// send two. An offer whose item names no entry shows "?", an element that
// is no record keeps its cell empty with one trace, numbers of another
// kind show "?".
TEST_F(SocialWindowsTest, MyOffersGridAndRemove)
{
    ASSERT_TRUE(EnterListening()) << Log() << Traces();
    Set(Player(), "tradeShop",
        Json(R"([{"item":3,"price":100,"amt":2,"tag":"a"},{"item":999,"price":"lots","amt":1},)"
             R"({"item":7,"price":40,"amt":[1],"extra":{"k":[1,2]}},"junk",{"item":"3","price":1,"amt":1}])"));
    Open(v_menu_offerts, v_menu_offerts_draw);
    const std::vector<std::string> sprites = Sprites(dvl_Script_menu_offerts_draw);
    for (const char* cell : {"428/0@170,96", "428/0@268,96", "428/0@170,166", "718/0@182,204", "428/0@170,236"})
        EXPECT_TRUE(Has(sprites, cell)) << cell;
    EXPECT_FALSE(Has(sprites, "428/0@268,166")) << "the element that is no record keeps its cell empty";
    const std::vector<DrawnText> drawn = DrawWindow(dvl_Script_menu_offerts_draw);
    ASSERT_NE(Find(drawn, "My current offers list"), nullptr);
    const DrawnText* sword = Find(drawn, "Sword");
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->x, 174);
    EXPECT_EQ(sword->y, 90);
    EXPECT_NE(Find(drawn, "Price: 100"), nullptr);
    EXPECT_NE(Find(drawn, "Price: ?"), nullptr);
    EXPECT_NE(Find(drawn, "Amount: ?"), nullptr);
    int unknown = 0;
    for (const DrawnText& t : drawn) unknown += t.text == "?";
    EXPECT_EQ(unknown, 2) << "item 999 and the item named by a text";
    EXPECT_EQ(Traces().find("an offer that is no record"), Traces().rfind("an offer that is no record"));

    Press(186, 208);
    Press(186, 208);
    EXPECT_TRUE(Is(v_menu_offerts)) << "the window stays open";
    const std::vector<std::string> sent = Sent("cancelOffert");
    ASSERT_EQ(sent.size(), 2u);
    for (const std::string& m : sent)
        EXPECT_TRUE(Peer_JsonMatches(R"({"offertData":{"item":7,"price":40,"amt":[1],"extra":{"k":[1,2]}},"position":2})",
                                     m))
            << m;
}

// Buying: "Buy" remembers the offer and the seller and asks for the amount
// (1 preset); the answer "5" sends buyOffert with the typed text; a later
// "Buy" replaces the pending one. The seller's delete closes the window.
TEST_F(SocialWindowsTest, OtherOffersBuyThroughThePrompt)
{
    ASSERT_TRUE(EnterListening()) << Log() << Traces();
    const ScriptVar seller = WorldScreenTest::Find(kOther);
    Set(seller, "name", ScriptVar("[c_red]Cedric"));
    Set(seller, "tradeShop", Json(R"([{"item":3,"price":100,"amt":4},{"item":42,"price":7,"amt":1}])"));
    SetGUI("viewTarget", seller);
    SetGUI("viewOfferts", ScriptVar(true));
    Open(v_other_player_offert, v_other_player_offert_draw);
    const std::vector<DrawnText> drawn = DrawWindow(dvl_Script_other_player_offert_draw);
    ASSERT_FALSE(drawn.empty());
    EXPECT_NE(drawn[0].text.find("Cedric offers list"), std::string::npos);
    EXPECT_NE(drawn[0].text, "[c_red]Cedric offers list") << "the seller's name is literal";
    EXPECT_EQ(Find(drawn, "Buy")->x, 190);

    // A first "Buy" on the second cell, cancelled by a second on the first.
    dialogs.Expect({DialogKind::Input, "How many item 42s", true, "9", "", 5});
    dialogs.Expect({DialogKind::Input, "How many Swords", true, "5", "", 0});
    Press(284, 138);
    Press(186, 138);
    for (int i = 0; i < 8; ++i) Step();
    ASSERT_GE(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[dialogs.asked.size() - 1].prompt, "How many Swords you want buy for 100 gold coins for each?");
    EXPECT_EQ(dialogs.asked[dialogs.asked.size() - 1].text, "1");
    EXPECT_TRUE(Get(GUI(), "menu_clicked").Bool()) << "the window claims every press";

    Dispatch(Peer_Deltas({R"({"event":"delete","entityId":2004})"}));
    Step();
    Step();
    EXPECT_FALSE(Is(v_other_player_offert)) << "the seller gone, the window closes";
    const std::vector<std::string> sent = Sent("buyOffert");
    ASSERT_EQ(sent.size(), 1u) << "only the answer to the latest prompt buys";
    EXPECT_TRUE(Peer_JsonMatches(R"({"entityId":2004,"offert":{"item":3,"price":100,"amt":4},"itemAmt":"5"})", sent[0]))
        << sent[0];
}

// The invite button by party: its label and colour, whether a press sends
// PartyInvite, and the offers button by what the player sells.
TEST_F(SocialWindowsTest, OtherPlayerWindowInviteAndOffersButtons)
{
    m_screen.Watch();
    ASSERT_TRUE(EnterListening()) << Log() << Traces();
    const ScriptVar null = Compiled_GetGlobal(v_pointer_null);
    const ScriptVar other = WorldScreenTest::Find(kOther);
    SetGUI("viewTarget", other);
    struct Row {
        ScriptVar mine, theirs;
        const char* shop;
        const char* label;
        bool grey, sends;
    } rows[] = {
        {null, null, "[]", "Invite Party", false, true},
        {ScriptVar(1001.0), ScriptVar(), R"([{"item":1}])", "Invite Party", false, true},  // leader; theirs missing
        {ScriptVar(1001.0), ScriptVar(1001.0), "[]", "In Party", true, false},
        {ScriptVar(2004.0), null, R"("many")", "Not Leader", true, false},
    };
    int expected = 0;
    for (const Row& row : rows) {
        Set(Player(), "partyId", row.mine);
        Set(other, "partyId", row.theirs);
        Set(other, "tradeShop", Json(row.shop));
        Open(v_menu_otherPlayer, v_menu_otherPlayer_draw);
        const std::vector<DrawnText> drawn = DrawWindow(dvl_Script_menu_otherPlayer_draw);
        const DrawnText* label = Find(drawn, row.label);
        ASSERT_NE(label, nullptr) << row.label;
        EXPECT_EQ(label->colour, row.grey ? 8421504 : 16777215) << row.label;
        EXPECT_EQ(label->x, 290);
        EXPECT_EQ(label->y, 153);
        const bool selling = std::string(row.shop) == R"([{"item":1}])";
        EXPECT_NE(Find(drawn, selling ? "View Offerts" : "Not Selling"), nullptr) << row.label;
        // On screen: white glyphs or grey ones on the button.
        Step();
        EXPECT_GT(Count(268, 145, 312, 161, row.grey ? 128 : 255, row.grey ? 128 : 255, row.grey ? 128 : 255, 20), 5)
            << row.label;
        Press(290, 153);
        expected += row.sends;
        EXPECT_TRUE(Is(v_menu_otherPlayer)) << "inviting keeps the window";
        // The offers button: a seller's opens the offers, "Not Selling"
        // leaves the press to the world.
        IO_OnMouseMove(290 * kScale, 178 * kScale);
        IO_OnMouseButtonDown(1, 290 * kScale, 178 * kScale);
        Step();
        if (selling) {
            EXPECT_TRUE(Is(v_other_player_offert));
            EXPECT_TRUE(Get(GUI(), "viewOfferts").Bool());
        } else {
            EXPECT_TRUE(Is(v_menu_otherPlayer));
            EXPECT_FALSE(Get(GUI(), "menu_clicked").Bool());
        }
        IO_OnMouseButtonUp(1, 290 * kScale, 178 * kScale);
        Step();
    }
    // PvP on closes the window.
    Open(v_menu_otherPlayer, v_menu_otherPlayer_draw);
    Set(Player(), "pvp", Json(R"({"enabled":1})"));
    Step();
    EXPECT_FALSE(Is(v_menu_otherPlayer));
    EXPECT_EQ(int(Sent("PartyInvite").size()), expected);
}

// An invitation replaces the inventory window; the inviter is the player
// its party id names ("unkown" for none), literal on screen; "Accept"
// sends the reply and closes.
TEST_F(SocialWindowsTest, PartyInvitationReply)
{
    m_screen.Watch();
    ASSERT_TRUE(EnterListening()) << Log() << Traces();
    Set(WorldScreenTest::Find(kOther), "name", ScriptVar("[c_red]x"));
    Open(v_menu_inventory, v_menu_inventory_draw);
    Dispatch(Peer_Deltas({R"({"event":"partyInvite","entityId":1001,"partyId":2004})"}));
    EXPECT_TRUE(Is(v_menu_party_reply));
    std::vector<DrawnText> drawn = DrawWindow(dvl_Script_menu_party_reply_draw);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].text.rfind("Party Invitation\n", 0), 0u);
    EXPECT_NE(drawn[0].text, "Party Invitation\n[c_red]x has invited you \nto a party");
    EXPECT_NE(drawn[0].text.find(" has invited you \nto a party"), std::string::npos);
    EXPECT_EQ(drawn[1].text, "Accept");
    EXPECT_EQ(drawn[1].h, 1);
    EXPECT_EQ(drawn[1].v, 0);
    Step();
    EXPECT_EQ(Count(220, 59, 360, 80, 255, 0, 0, 60), 0) << "the name is not red";

    Dispatch(Peer_Deltas({R"({"event":"partyInvite","entityId":1001,"partyId":777})"}));
    drawn = DrawWindow(dvl_Script_menu_party_reply_draw);
    EXPECT_EQ(drawn[0].text, "Party Invitation\nunkown has invited you \nto a party");
    Press(300, 300);
    EXPECT_TRUE(Is(v_menu_party_reply)) << "a press beside the buttons keeps it";
    Press(254, 97);
    EXPECT_FALSE(Is(v_menu_party_reply));
    const std::vector<std::string> sent = Sent("PartyReply");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"PartyReply","partyReply":"accept"})", sent[0])) << sent[0];
}

// The buttons that the windows' input scripts test take a press where
// point_in_rectangle finds it, the positions compared as 32-bit floats: a
// GUI position a hair left of a button's left edge (as a scaled window's
// cursor maps) lies on that edge and counts, one a pixel left does not.
TEST_F(SocialWindowsTest, InputButtonsTestTheirEdgesAsPointInRectangle)
{
    ASSERT_TRUE(EnterListening()) << Log() << Traces();
    const ScriptVar null = Compiled_GetGlobal(v_pointer_null);
    const ScriptVar other = WorldScreenTest::Find(kOther);
    Set(Player(), "partyId", null);
    Set(other, "partyId", null);
    SetGUI("viewTarget", other);
    VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
    // The window, its input script, a point on its panel and off its
    // buttons, and its first button's left edge and middle.
    struct Row {
        const CompiledVariable& input;
        const CompiledVariable& drawing;
        CompiledFunction script;
        int panelX, panelY;
        double left, y;
    } rows[] = {
        {v_menu_otherPlayer, v_menu_otherPlayer_draw, dvl_Script_menu_otherPlayer, 290, 100, 268, 153},
        {v_menu_party_reply, v_menu_party_reply_draw, dvl_Script_menu_party_reply, 290, 60, 232, 97},
    };
    for (const Row& row : rows)
        for (const double x : {std::nextafter(row.left, 0.0), row.left - 1}) {
            Open(row.input, row.drawing);
            Step();
            // A press of device 0 in this step, which the window's own pass
            // found on no button; the script is asked again at the edge.
            IO_OnMouseMove(row.panelX * kScale, row.panelY * kScale);
            IO_OnMouseButtonDown(1, row.panelX * kScale, row.panelY * kScale);
            Step();
            ASSERT_TRUE(Is(row.input));
            Compiled_CallScript(row.script, gui, gui, ScriptVar(x), ScriptVar(row.y), ScriptVar(0.0));
            IO_OnMouseButtonUp(1, row.panelX * kScale, row.panelY * kScale);
            Step();
        }
    int invites = 0, replies = 0;
    for (const std::string& m : HeardThrough(peer, kEnd)) {
        invites += Peer_JsonMatches(R"({"Type":"PartyInvite","entityId":2004})", m);
        replies += Peer_JsonMatches(R"({"Type":"PartyReply","partyReply":"accept"})", m);
    }
    EXPECT_EQ(invites, 1);
    EXPECT_EQ(replies, 1);
}

// The member table: the player's guild only, six a page, ranks by name
// (-1 for another number), three spaces before the last login; paging with
// 5 and 12 members; a record with a value more is shown, a short one is
// skipped with one trace.
TEST_F(SocialWindowsTest, GuildTableAndPaging)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log() << Traces();
    Set(Player(), "guild", Json(R"({"name":"Alpha","rank":2})"));
    // Member k: rank 1 + k % 3 (4 for the third), level "lvl" for the
    // second, the first named "[c_red]x", the fourth with a seventh value.
    auto members = [](int n) {
        std::string list = R"([["Zed",1,2,0,"Beta",1],["short"],)";
        for (int k = 0; k < n; ++k)
            list += "[\"" + (k == 0 ? std::string("[c_red]x") : "M" + std::to_string(k)) + "\"," +
                    (k == 1 ? std::string("\"lvl\"") : std::to_string(10 + k)) + ",2,\"d" + std::to_string(k) +
                    "\",\"Alpha\"," + std::to_string(k == 2 ? 4 : 1 + k % 3) + (k == 3 ? ",\"more\"" : "") + "],";
        return list + R"(["Yan",1,2,0,"Gamma",1]])";
    };
    // The page starts at the first row, from the HUD's creation on.
    ASSERT_EQ(Get(GUI(), "start").Kind(), VALUE_REAL);
    EXPECT_EQ(Get(GUI(), "start").Real(), 0);
    Open(v_menu_ostrand_guild, v_menu_ostrand_guild_draw);
    Compiled_SetGlobal(v_guild, Json(members(5)));
    auto table = [&] {
        std::vector<DrawnText> cells;
        for (const DrawnText& t : DrawWindow(dvl_Script_menu_ostrand_guild_draw))
            if (t.y >= 106 && t.y < 186 && t.scale == 0.6 && t.h == 1) cells.push_back(t);
        return cells;
    };
    std::vector<DrawnText> cells = table();
    ASSERT_EQ(cells.size(), 25u);
    EXPECT_EQ(cells[0].text, "Leader");
    EXPECT_EQ(cells[0].x, 196);
    EXPECT_EQ(cells[0].y, 106);
    EXPECT_NE(cells[1].text, "[c_red]x");
    EXPECT_EQ(cells[3].text, "Knight ");
    EXPECT_EQ(cells[4].text, "   d0");
    EXPECT_EQ(cells[5].text, "Vice Leader");
    EXPECT_EQ(cells[5].y, 119);
    EXPECT_EQ(cells[7].text, "?") << "a level of another kind";
    EXPECT_EQ(cells[10].text, "-1");
    EXPECT_EQ(Traces().find("no array of six"), Traces().rfind("no array of six"));
    EXPECT_NE(Traces().find("no array of six"), std::string::npos);
    Step();
    EXPECT_EQ(Count(160, 100, 400, 112, 255, 0, 0, 60), 0) << "the name is drawn without red";
    EXPECT_GT(White(160, 100, 400, 112), 10);

    auto next = [&] { Press(305, 190); };
    auto previous = [&] { Press(205, 190); };
    next();
    EXPECT_EQ(Get(GUI(), "start").Real(), 6);
    EXPECT_TRUE(table().empty());
    next();
    EXPECT_EQ(Get(GUI(), "start").Real(), 6);
    previous();
    previous();
    EXPECT_EQ(Get(GUI(), "start").Real(), 0);

    Compiled_SetGlobal(v_guild, Json(members(12)));
    next();
    cells = table();
    ASSERT_EQ(cells.size(), 30u);
    EXPECT_EQ(cells[1].text, "M6");
    next();
    EXPECT_EQ(Get(GUI(), "start").Real(), 12);
    next();
    EXPECT_EQ(Get(GUI(), "start").Real(), 12);
    EXPECT_TRUE(Is(v_menu_ostrand_guild)) << "paging keeps the window";
    const ScriptVar rows = Compiled_CallScript(dvl_Script_getGuildMembers, nullptr, nullptr, Json(members(12)));
    EXPECT_EQ(rows.Length(), 12);
    EXPECT_EQ(Str(rows[1][2]), "lvl") << "the rows hold the values as sent";
}

// The action buttons by rank; "Leave" sends only its option; kick, invite
// and the two-prompt war by scripted answers; the war and guild
// invitations answer on release; the no-guild view offers "Create Guild"
// only with premium time.
TEST_F(SocialWindowsTest, GuildActionsInvitationsAndPrompts)
{
    ASSERT_TRUE(EnterListening()) << Log() << Traces();
    Compiled_SetGlobal(v_guild, Json(R"([["Brenna",1,2,0,"Alpha",1]])"));
    auto labels = [&] {
        std::vector<std::string> out;
        for (const DrawnText& t : DrawWindow(dvl_Script_menu_ostrand_guild_draw))
            if (t.y == 335) out.push_back(t.text);
        return out;
    };
    struct Rank {
        const char* guild;
        std::vector<std::string> labels;
    } ranks[] = {
        {R"({"name":"Alpha","rank":1})", {"Invite", "Kick", "War Invite", "Disband"}},
        {R"({"name":"Alpha","rank":2})", {"Leave", "Invite", "Kick"}},
        {R"({"name":"Alpha","rank":7})", {"Leave", "Invite", "Kick"}},  // kept from before
        {R"({"name":"Alpha","rank":3})", {"Leave"}},
    };
    for (const Rank& r : ranks) {
        Set(Player(), "guild", Json(r.guild));
        EXPECT_EQ(labels(), r.labels) << r.guild;
    }
    Open(v_menu_ostrand_guild, v_menu_ostrand_guild_draw);
    Press(186, 328);  // "Leave"
    EXPECT_FALSE(Is(v_menu_ostrand_guild));

    // The leader: kick, invite, then the war's two prompts.
    Set(Player(), "guild", Json(R"({"name":"Alpha","rank":1,"warInv":[["Gamma",50],"junk",["[c_red]Eta","x"]]})"));
    dialogs.Expect({DialogKind::Input, "What character you want to kick?", true, "Liv", "", 0});
    dialogs.Expect({DialogKind::Input, "What character you want to invite?", true, "Ola", "", 0});
    dialogs.Expect({DialogKind::Input, "What guild do you want to declare war?", true, "Beta", "", 0});
    dialogs.Expect({DialogKind::Input, "How many frags to win?", true, "30", "", 2});
    for (int x : {238, 186, 290}) {
        Open(v_menu_ostrand_guild, v_menu_ostrand_guild_draw);
        Press(x, 328);
        EXPECT_FALSE(Is(v_menu_ostrand_guild)) << x;
        for (int i = 0; i < 4; ++i) Step();
    }
    // The war list: its title and lines; the tick answers on release only.
    Open(v_menu_ostrand_guild, v_menu_ostrand_guild_draw);
    std::vector<DrawnText> drawn = DrawWindow(dvl_Script_menu_ostrand_guild_draw);
    EXPECT_NE(Find(drawn, "Guild's War Invitations"), nullptr);
    EXPECT_NE(Find(drawn, "Gamma\n(50 frags)"), nullptr);
    EXPECT_EQ(Find(drawn, "[c_red]Eta\n(? frags)"), nullptr);
    IO_OnMouseMove(148 * kScale, 164 * kScale);
    IO_OnMouseButtonDown(1, 148 * kScale, 164 * kScale);
    Step();
    EXPECT_TRUE(Is(v_menu_ostrand_guild)) << "a press on the tick does nothing";
    IO_OnMouseButtonUp(1, 148 * kScale, 164 * kScale);
    Step();
    EXPECT_FALSE(Is(v_menu_ostrand_guild));

    // No guild: the invitations and, with premium time, "Create Guild".
    Set(Player(), "guild", ScriptVar(-1.0));
    Set(Player(), "guildInv", Json(R"([["Delta"],[5],["Omega",1]])"));
    Set(Player(), "premium", Json(R"({"expires":0})"));
    drawn = DrawWindow(dvl_Script_menu_ostrand_guild_draw);
    EXPECT_EQ(Find(drawn, "Create Guild"), nullptr);
    EXPECT_NE(Find(drawn, "Delta"), nullptr);
    EXPECT_EQ(Find(drawn, "Omega")->x, 284) << "the malformed invitation is skipped";
    Set(Player(), "premium", Json(R"({"expires":5000})"));
    dialogs.Expect({DialogKind::Input, "How do you want to name your guild?", true, "Wolves", "", 0});
    Open(v_menu_ostrand_guild, v_menu_ostrand_guild_draw);
    Press(100, 128);
    EXPECT_FALSE(Is(v_menu_ostrand_guild));
    for (int i = 0; i < 4; ++i) Step();
    Open(v_menu_ostrand_guild, v_menu_ostrand_guild_draw);
    Press(240, 172);  // Delta's cross at (238, 170)
    EXPECT_FALSE(Is(v_menu_ostrand_guild));

    const std::vector<std::string> guilds = Sent("manageGuild");
    const std::vector<std::string> expected = {
        R"({"optionGuild":"Leave"})",
        R"({"optionGuild":"Kick","kick":"Liv"})",
        R"({"optionGuild":"Invite","invite":"Ola"})",
        R"({"optionGuild":"War Invite","guildWar":"Beta","frags":"30"})",
        R"({"optionGuild":"War accept","guild":"Gamma"})",
        R"({"optionGuild":"Deny","guild":"Delta"})",
    };
    ASSERT_EQ(guilds.size(), expected.size()) << (guilds.empty() ? "" : guilds.back());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_TRUE(Peer_JsonMatches(expected[k], guilds[k])) << guilds[k];
    EXPECT_EQ(guilds[0].find("guild\""), std::string::npos) << "Leave carries its option alone";
    std::vector<std::string> created;
    for (const std::string& m : peer.Received())
        if (Peer_JsonMatches(R"({"Type":"createGuild","guild":"Wolves"})", m)) created.push_back(m);
    EXPECT_EQ(created.size(), 1u);
}

// Against the development server: Bob clicked in the world opens his
// window; inviting him turns the button to "In Party"; his offers open
// from it, and buying one brings offertSuccess and his shorter list;
// "/invite" brings his invitation, which names him.
class SocialDevServerTest : public SocialWindowsTest {
protected:
    void SetUp() override
    {
        SocialWindowsTest::SetUp();
        ASSERT_GT(server.web, 0);
    }
    void TearDown() override
    {
        const ScriptVar socket = Compiled_GetGlobal(dev_server_names::v_clientSocket);
        if (World_IsNumber(socket) && socket.Real() >= 0) CallBuiltin("network_destroy", {socket});
        SocialWindowsTest::TearDown();
    }
    testing::AssertionResult Login()
    {
        testing::AssertionResult in =
            DevServer_EnterTheWorld(server, 5, [] { return FirstInstance(int32_t(kObjClient)); }, [this] { Step(); });
        if (!in) return in;
        return ServerUntil(
            [&] { return Count(kObjGUI) == 1 && Exists(Player()) && Exists(WorldScreenTest::Find(5102)); });
    }
    // Steps until the development server's answer shows (done holds).
    template <class F>
    testing::AssertionResult ServerUntil(F done)
    {
        return server.Until(done, [this] { Step(); });
    }
    static int GX(double tx)
    {
        return int(tx * 32 + 16 - CallBuiltin("camera_get_view_x", {Compiled_GetGlobalAt(v_view_camera, 0)}).Real());
    }
    static int GY(double ty)
    {
        return int(ty * 32 + 16 - CallBuiltin("camera_get_view_y", {Compiled_GetGlobalAt(v_view_camera, 0)}).Real());
    }
    DevServer server{{"--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"}};
};

TEST_F(SocialDevServerTest, BobsWindowInviteOffersAndInvitation)
{
    ASSERT_TRUE(Start()) << Log();
    Step();
    ASSERT_TRUE(Login()) << Traces();
    const ScriptVar bob = WorldScreenTest::Find(5102);
    ASSERT_TRUE(ServerUntil([&] { return CallBuiltin("is_array", {Compiled_GetGlobal(v_guild)}).Bool(); }));

    Press(GX(14), GY(12));
    ASSERT_TRUE(Is(v_menu_otherPlayer)) << Traces();
    std::vector<DrawnText> drawn = DrawWindow(dvl_Script_menu_otherPlayer_draw);
    EXPECT_NE(Find(drawn, "Vocation:\nAdvanced knight"), nullptr);
    EXPECT_NE(Find(drawn, "Beta"), nullptr);
    ASSERT_NE(Find(drawn, "Invite Party"), nullptr);
    Press(290, 153);
    ASSERT_TRUE(ServerUntil([&] { return Find(DrawWindow(dvl_Script_menu_otherPlayer_draw), "In Party") != nullptr; }))
        << Traces();

    Press(290, 178);
    ASSERT_TRUE(Is(v_other_player_offert));
    dialogs.Expect({DialogKind::Input, "How many Training Swords you want buy for 100", true, "1", "", 0});
    Press(186, 138);
    ASSERT_TRUE(ServerUntil([&] {
        const ScriptVar shop = Get(bob, "tradeShop");
        return shop.Length() > 0 && Str(Member(shop[0], "amt")) == "1";
    })) << Traces();

    VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
    Compiled_CallScript(dvl_Script_scrSend, gui, gui, Json(R"({"Type":"Chat","textual":"/invite"})"));
    ASSERT_TRUE(ServerUntil([&] { return Is(v_menu_party_reply); })) << Traces();
    drawn = DrawWindow(dvl_Script_menu_party_reply_draw);
    EXPECT_EQ(drawn.at(0).text, "Party Invitation\nBob has invited you \nto a party");
    const ScriptVar history = Get(GUI(), "chatMessages");
    for (int32_t i = 0; i < history.Length(); ++i) EXPECT_NE(Str(Member(history[i], "msgs")), "/invite");
}

}  // namespace
