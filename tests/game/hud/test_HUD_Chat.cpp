// The HUD's lower half on the game's own data file in world 3: the chat
// box's lines and its message prompt, the task tracker and the
// experience-bonus line, the minimap around the player, the cap on the
// chat history, and the prompt replies of every question the HUD and its
// windows ask (answered by the scripted dialog host, sent to the peer).
// The player (1001, "Brenna", level 1) stands at tile (10, 7).
#include <initializer_list>
#include <string>
#include <vector>

#include "World_Screen_Fixture.h"
#include "foundation/Foundation_Scripts.h"
#include "game/peer/Peer_Events.h"
#include "game/peer/Peer_Messages.h"
#include "hud/objGUI/objGUI.h"
#include "hud/objGUI/objGUI_Prompts.h"

RValue& dvl_Script_LetteringLiteral(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

CompiledVariable v_chatMessages{"chatMessages"};
CompiledVariable v_tasksLists{"tasksLists"};
CompiledVariable v_CHAT_MESSAGES_CAP{"CHAT_MESSAGES_CAP"};
CompiledVariable v_menu_inventory{"menu_inventory"};
CompiledVariable f_textWrite{"textWrite"};
CompiledVariable f_toDrop{"toDrop"};
CompiledVariable f_toBank{"toBank"};
CompiledVariable f_toOffert{"toOffert"};
CompiledVariable f_toChangePwd{"toChangePwd"};
CompiledVariable f_toChangeName{"toChangeName"};
CompiledVariable f_toOffertAmt{"toOffertAmt"};
CompiledVariable f_toAddDepot{"toAddDepot"};
CompiledVariable f_toGetDepot{"toGetDepot"};
CompiledVariable f_toBuy{"toBuy"};
CompiledVariable f_toCreateGuild{"toCreateGuild"};
CompiledVariable f_toKickGuild{"toKickGuild"};
CompiledVariable f_toInviteGuild{"toInviteGuild"};
CompiledVariable f_toWar{"toWar"};
CompiledVariable f_toFrags{"toFrags"};

ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }
std::string Str(const ScriptVar& v) { return CallBuiltin("string", {v}).Text(); }
ScriptVar Literal(const char* text)
{
    return Compiled_CallScript(dvl_Script_LetteringLiteral, nullptr, nullptr, ScriptVar(text));
}
// A flag's value as the table writes it: "pending" for an open prompt, a
// text in quotes, a number as `string` shows it.
std::string Describe(const ScriptVar& v)
{
    if (objGUI_PromptPending(v)) return "pending";
    if (v.Kind() == VALUE_STRING) return std::string("\"") + v.Text() + "\"";
    return Str(v);
}

// The flags with the values Create gives them.
struct Idle {
    const char* name;
    const char* json;
};
constexpr Idle kIdle[] = {{"textWrite", R"("")"},   {"toDrop", "1"},         {"toBank", "1"},
                          {"toOffert", "1"},        {"toChangePwd", R"("")"}, {"toChangeName", R"("")"},
                          {"toOffertAmt", "0"},     {"toAddDepot", "1"},      {"toGetDepot", "1"},
                          {"toBuy", "0"},           {"toCreateGuild", R"("")"}, {"toKickGuild", R"("")"},
                          {"toInviteGuild", R"("")"}, {"toWar", R"("")"},     {"toFrags", "0"}};

// The messages the replies send.
const char* const kReplyTypes[] = {"Chat",       "changePwd",  "changeName", "addOffert", "addItemDepot",
                                   "getItemDepot", "buyOffert", "createGuild", "manageGuild"};
bool IsReply(const std::string& m)
{
    for (const char* type : kReplyTypes)
        if (Peer_JsonMatches(std::string(R"({"Type":")") + type + "\"}", m)) return true;
    return false;
}

class HudChatTest : public WorldScreenTest {
protected:
    static void SetGUI(const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {GUI(), ScriptVar(name), v});
    }
    static VXObjectBase* Hud() { return FirstInstance(int32_t(kObjGUI)); }
    // A chat record {owner, level, msgs}.
    static ScriptVar Record(const ScriptVar& owner, double level, const char* msgs)
    {
        ScriptVar r = Compiled_NewStruct();
        CallBuiltin("variable_struct_set", {r, ScriptVar("owner"), owner});
        CallBuiltin("variable_struct_set", {r, ScriptVar("level"), ScriptVar(level)});
        CallBuiltin("variable_struct_set", {r, ScriptVar("msgs"), ScriptVar(msgs)});
        return r;
    }
    void Down(int x, int y)
    {
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonDown(1, x * kScale, y * kScale);
        Step();
    }
    void Up(int x, int y)
    {
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonUp(1, x * kScale, y * kScale);
        Step();
    }
    size_t Asked(const std::string& prompt) const
    {
        size_t n = 0;
        for (const DialogRequest& r : dialogs.asked) n += r.prompt == prompt;
        return n;
    }
};

// The box's rows 7.5 apart from 316: staff in red, players in yellow,
// markup shown as typed; a record whose speaker is gone, or that is no
// record, keeps its row empty. Eight records (two arrived in one message)
// show the last six on the six rows, none on the field below them; one
// record is trimmed a pass until six remain.
TEST_F(HudChatTest, TheChatBoxShowsItsLastSixRecordsAndTrimsOneRecordAPass)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar cedric = Find(kOther);
    CallBuiltin("variable_instance_set", {cedric, ScriptVar("name"), ScriptVar("Harlun")});
    CallBuiltin("variable_instance_set", {cedric, ScriptVar("level"), ScriptVar(100.0)});
    ScriptVar history = Compiled_GetMember(Hud(), v_chatMessages);
    CallBuiltin("array_push", {history, Record(cedric, 100, "hello")});
    CallBuiltin("array_push", {history, Record(Player(), 1, "[c_red]x")});
    CallBuiltin("array_push", {history, Record(ScriptVar(kNoone), 3, "from nobody")});
    CallBuiltin("array_push", {history, ScriptVar(5.0)});
    for (const char* line : {"four", "five"}) CallBuiltin("array_push", {history, Record(Player(), 1, line)});
    struct Want {
        const char* text;
        double colour, y;
    };
    auto check = [&](const char* what, std::initializer_list<Want> want) {
        SCOPED_TRACE(what);
        const std::vector<objGUI_Line> lines = objGUI_ChatLines(Hud(), Hud());
        ASSERT_EQ(lines.size(), want.size());
        size_t i = 0;
        for (const Want& w : want) {
            EXPECT_EQ(Str(lines[i].text), Str(Literal(w.text))) << i;
            EXPECT_EQ(lines[i].colour, w.colour) << i;
            EXPECT_EQ(lines[i].x, 197) << i;
            EXPECT_EQ(lines[i].y, w.y) << i;
            ++i;
        }
    };
    check("six records", {{"Harlun[100]: hello", 255, 316},
                          {"Brenna[1]: [c_red]x", 65535, 323.5},
                          {"Brenna[1]: four", 65535, 346},
                          {"Brenna[1]: five", 65535, 353.5}});
    EXPECT_NE(Str(objGUI_ChatLines(Hud(), Hud())[1].text), "Brenna[1]: [c_red]x") << "the markup is made literal";

    for (const char* line : {"six", "seven"}) CallBuiltin("array_push", {history, Record(Player(), 1, line)});
    ASSERT_EQ(Compiled_GetMember(Hud(), v_chatMessages).Length(), 8);
    check("eight records", {{"Brenna[1]: four", 65535, 331},
                            {"Brenna[1]: five", 65535, 338.5},
                            {"Brenna[1]: six", 65535, 346},
                            {"Brenna[1]: seven", 65535, 353.5}});

    // Each drawn pass removes the oldest record, down to six.
    for (int expected : {7, 6, 6}) {
        Step();
        EXPECT_EQ(Compiled_GetMember(Hud(), v_chatMessages).Length(), expected);
    }
    check("trimmed", {{"Brenna[1]: four", 65535, 331},
                      {"Brenna[1]: five", 65535, 338.5},
                      {"Brenna[1]: six", 65535, 346},
                      {"Brenna[1]: seven", 65535, 353.5}});
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

// On the screen, with the Status window open: six lines held, then two
// more in one message. Every pass draws six lines in the box and none on
// the field under it, while the history is trimmed back to six.
TEST_F(HudChatTest, LinesBeyondTheSixthNeverReachTheField)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar pad = Get(GUI(), "pad");
    for (int k = 0; k < pad.Length(); ++k)
        if (CallBuiltin("is_struct", {pad[k]}).Bool() && Str(Member(pad[k], "txt")) == "Status")
            Press(Member(pad[k], "x").Int() + 22, Member(pad[k], "y").Int() + 8);
    ASSERT_FALSE(Get(GUI(), "menu_state") == Compiled_GetGlobal(v_menu_closed)) << "the Status window";
    // The lines' yellow in the box (rows from 316) and on the field (from
    // its top at 362 down).
    auto box = [&] { return Shaded(197, 316, 405, 361, 255, 255, 0); };
    auto field = [&] { return Shaded(195, 362, 405, 378, 255, 255, 0); };
    std::vector<std::string> six;
    for (int k = 0; k < 6; ++k) six.push_back(Peer_ChatLine(1001, 3, "Hgjpqy line " + std::to_string(k)));
    Dispatch(Peer_Deltas(six));
    Step();
    const int full = box();
    ASSERT_GT(full, 100);
    EXPECT_EQ(field(), 0);
    Dispatch(Peer_Deltas({Peer_ChatLine(1001, 3, "Hgjpqy line 6"), Peer_ChatLine(1001, 3, "Hgjpqy line 7")}));
    for (int expected : {7, 6, 6}) {
        Step();
        EXPECT_EQ(Compiled_GetMember(Hud(), v_chatMessages).Length(), expected);
        EXPECT_EQ(field(), 0) << "a line over the field with " << expected + 1 << " records held";
        EXPECT_NEAR(box(), full, full / 5) << "six lines in the box";
    }
    const std::vector<objGUI_Line> lines = objGUI_ChatLines(Hud(), Hud());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(Str(lines.back().text), Str(Literal("Brenna[1]: Hgjpqy line 7")));
}

// The field opens the message prompt on a release over it while no window
// is open; a press alone, or a click while a window is open, opens none.
TEST_F(HudChatTest, TheFieldOpensTheMessagePromptOnAReleaseWithNoWindowOpen)
{
    ASSERT_TRUE(Enter()) << Log();
    dialogs.Expect({DialogKind::Input, "Message to send:", false, "", "", 0});
    Down(300, 370);
    Step();
    EXPECT_EQ(Asked("Message to send:"), 0u) << "a press alone";
    SetGUI("menu_state", Compiled_GetGlobal(v_menu_inventory));
    Up(300, 370);
    EXPECT_EQ(Asked("Message to send:"), 0u) << "a window is open";
    SetGUI("menu_state", Compiled_GetGlobal(v_menu_closed));
    Down(196, 363);
    Up(196, 363);
    EXPECT_EQ(Asked("Message to send:"), 1u) << "the field from x 195";
    EXPECT_EQ(Describe(Get(GUI(), "textWrite")), "pending");
    Down(190, 370);
    Up(190, 370);
    EXPECT_EQ(Asked("Message to send:"), 1u) << "left of the field";
    ASSERT_TRUE(Until([] { return Dialog_QueuedCount() == 0; }));
    EXPECT_EQ(Describe(Get(GUI(), "textWrite")), R"("")") << "cancelled";
}

// The task line and the bonus line: (98, 204) alone, the task line lifted
// to (98, 196) under both; a task no record names, and records that are
// not what they should be.
TEST_F(HudChatTest, TheTaskAndBonusLinesSitWhereTheyShouldAndSkipWhatIsMalformed)
{
    ASSERT_TRUE(Enter()) << Log();
    const double hour = 3600000;
    const double msNow = Compiled_CallScript(dvl_Script_get_ms_now, nullptr, nullptr).Real();
    struct Row {
        const char* what;
        const char* task;
        const char* kills;
        double bonus;  // from now; 0 for none
        const char* lists;
        std::vector<std::pair<std::string, double>> lines;  // text prefix and y
    };
    const char* rats = R"([{"idTask":2,"monster":{"name":["Wolf"]}},{"idTask":3,"monster":{"name":["Rat","Big Rat"]}}])";
    const Row rows[] = {
        {"task alone", "3", "25", 0, rats, {{"You have killed 25 Rats", 204}}},
        {"task and bonus", "3", "25", hour,
         rats, {{"You have killed 25 Rats", 196}, {"Experience bonus expires in: ", 204}}},
        {"bonus alone", "-1", "0", hour, rats, {{"Experience bonus expires in: ", 204}}},
        {"no record names the task", "9", "4", 0, rats, {{"You have killed 4 s", 204}}},
        {"neither", "-1", "0", 0, rats, {}},
        {"a bonus that has ended", "-1", "0", -1000, rats, {{"Experience bonus expires in: ", 204}}},
        {"a task that is no number", R"("three")", "25", 0, rats, {}},
        {"a kill count that is no number", "3", R"("lots")", 0, rats, {}},
        {"a record whose names are no texts", "3", "1", hour, R"([{"idTask":3,"monster":{"name":[5]}}])",
         {{"Experience bonus expires in: ", 204}}},
        {"no task list", "3", "2", 0, "7", {{"You have killed 2 s", 204}}},
    };
    const ScriptVar player = Player();
    for (const Row& row : rows) {
        CallBuiltin("variable_instance_set", {player, ScriptVar("currentTask"), Json(row.task)});
        CallBuiltin("variable_instance_set", {player, ScriptVar("taskKills"), Json(row.kills)});
        CallBuiltin("variable_instance_set",
                    {player, ScriptVar("experienceBonus"), ScriptVar(row.bonus == 0 ? 0 : msNow + row.bonus)});
        Compiled_SetGlobal(v_tasksLists, Json(row.lists));
        const std::vector<objGUI_Line> lines = objGUI_TaskLines(Hud(), Hud(), player);
        ASSERT_EQ(lines.size(), row.lines.size()) << row.what;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(Str(lines[i].text).rfind(row.lines[i].first, 0), 0u) << row.what << ": " << Str(lines[i].text);
            EXPECT_EQ(lines[i].x, 98) << row.what;
            EXPECT_EQ(lines[i].y, row.lines[i].second) << row.what;
        }
        Step();
    }
    // An hour left reads as something.
    CallBuiltin("variable_instance_set", {player, ScriptVar("currentTask"), ScriptVar(-1.0)});
    CallBuiltin("variable_instance_set", {player, ScriptVar("experienceBonus"), ScriptVar(msNow + hour - 30000)});
    const std::vector<objGUI_Line> lines = objGUI_TaskLines(Hud(), Hud(), player);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(Str(lines[0].text), "Experience bonus expires in: ");
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

// The minimap: 76 x 76 tiles around the player, a pixel each, at (8, 52);
// the dot at (45, 89), white on black; the frame one unit outside; a lost
// picture is made again before it is drawn.
TEST_F(HudChatTest, TheMinimapShowsTheTilesAroundTheDotInItsFrame)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    Step();
    const ScriptVar surface = Get(GUI(), "surfMinimap");
    ASSERT_TRUE(CallBuiltin("surface_exists", {surface}).Bool());
    const double left = Get(Player(), "x").Real() / 32 - 38, top = Get(Player(), "y").Real() / 32 - 38;
    auto tile = [&](int tx, int ty) {
        const uint32_t c = uint32_t(CallBuiltin("surface_getpixel", {surface, ScriptVar(double(tx)), ScriptVar(double(ty))}).Real());
        return std::vector<int>{int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    };
    auto screen = [&](double gx, double gy) {
        const uint8_t* p = &m_screen[(size_t(gy * kScale) * kWidth + size_t(gx * kScale)) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    auto near = [](const std::vector<int>& a, const std::vector<int>& b) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(a[k] - b[k]) > 12) return false;
        return true;
    };
    // Tiles around the player whose neighbours share their colour (so a
    // half-tile rounding cannot matter), at the middle of their pixel.
    int compared = 0, distinct = 0;
    std::vector<int> first;
    for (int dy = -30; dy <= 30; dy += 3)
        for (int dx = -30; dx <= 30; dx += 3) {
            const int tx = int(std::floor(left + 38)) + dx, ty = int(std::floor(top + 38)) + dy;
            if (tx < 1 || ty < 1 || tx > 62 || ty > 62) continue;
            const std::vector<int> c = tile(tx, ty);
            bool uniform = true;
            for (int ny = -1; ny <= 1; ++ny)
                for (int nx = -1; nx <= 1; ++nx) uniform = uniform && near(tile(tx + nx, ty + ny), c);
            if (!uniform) continue;
            if (std::abs(dx) <= 1 && std::abs(dy) <= 1) continue;  // under the dot
            EXPECT_TRUE(near(screen(8 + (tx - left) + 0.5, 52 + (ty - top) + 0.5), c)) << tx << "," << ty;
            ++compared;
            if (first.empty()) first = c;
            distinct += !near(c, first);
        }
    EXPECT_GT(compared, 40);
    EXPECT_GT(distinct, 0) << "more than one kind of tile around the player";
    // The dot: white at its middle, black beside it.
    EXPECT_GT(Count(44, 88, 47, 91, 255, 255, 255, 40), 0) << "white middle";
    EXPECT_GT(Count(43, 87, 48, 92, 0, 0, 0, 40), 0) << "black ring";
    // The frame's ring one unit clear of the picture.
    EXPECT_GT(Count(6, 60, 7, 120, 200, 200, 210, 12), 100) << "left edge";
    EXPECT_GT(Count(20, 50, 80, 51, 200, 200, 210, 12), 100) << "top edge";

    // Lost: made again in the same pass.
    CallBuiltin("surface_free", {surface});
    Step();
    EXPECT_TRUE(CallBuiltin("surface_exists", {Get(GUI(), "surfMinimap")}).Bool());
    EXPECT_GT(Count(6, 60, 7, 120, 200, 200, 210, 12), 100);
}

// The showMessages handler keeps at most the setting's records (64 by
// default), the oldest dropped, however many arrive between two passes.
TEST_F(HudChatTest, TheChatHistoryKeepsAtMostItsCap)
{
    ASSERT_TRUE(Enter()) << Log();
    EXPECT_EQ(Compiled_GetGlobal(v_CHAT_MESSAGES_CAP).Real(), 64);
    std::vector<std::string> flood;
    for (int k = 0; k < 100; ++k) flood.push_back(Peer_ChatLine(1001, 3, "line " + std::to_string(k)));
    Dispatch(Peer_Deltas(flood));
    ScriptVar history = Compiled_GetMember(Hud(), v_chatMessages);
    ASSERT_EQ(history.Length(), 64);
    EXPECT_EQ(Str(Member(history[0], "msgs")), "line 36");
    Compiled_SetGlobal(v_CHAT_MESSAGES_CAP, ScriptVar(10.0));
    Dispatch(Peer_Deltas({Peer_ChatLine(1001, 3, "last")}));
    history = Compiled_GetMember(Hud(), v_chatMessages);
    ASSERT_EQ(history.Length(), 10);
    EXPECT_EQ(Str(Member(history[9], "msgs")), "last");
    Compiled_SetGlobal(v_CHAT_MESSAGES_CAP, ScriptVar("many"));
    Dispatch(Peer_Deltas({Peer_ChatLine(1001, 3, "again")}));
    EXPECT_EQ(Compiled_GetMember(Hud(), v_chatMessages).Length(), 11) << "a setting that is no number: 64";
}

// One prompt of a row: the flag it is opened on, its kind and prompt, and
// the scripted answer (OK with the text, or Cancel).
struct Ask {
    const CompiledVariable* flag;
    objGUI_PromptKind kind;
    const char* prompt;
    bool ok;
    const char* answer;
};
struct ReplyRow {
    const char* what;
    // objGUI's values set before the prompts open (JSON).
    std::vector<std::pair<const char*, std::string>> hud;
    std::vector<Ask> asks;
    // Flag values afterwards (as Describe writes them).
    std::vector<std::pair<const char*, std::string>> flags;
    // The messages sent, in order (patterns).
    std::vector<std::string> sent;
    const char* trace = nullptr;
};

const objGUI_PromptKind kText = objGUI_PromptKind::Text, kNumber = objGUI_PromptKind::Integer;

std::vector<ReplyRow> ReplyRows()
{
    static const std::string long38(38, 'a'), long40 = std::string(38, 'b') + "cd";
    std::vector<ReplyRow> rows = {
        {"chat", {}, {{&f_textWrite, kText, "Message to send:", true, "hello"}},
         {{"textWrite", R"("hello")"}}, {R"({"Type":"Chat","textual":"hello"})"}},
        {"chat of 38", {}, {{&f_textWrite, kText, "Message to send:", true, long38.c_str()}},
         {{"textWrite", "\"" + long38 + "\""}}, {R"({"Type":"Chat","textual":")" + long38 + "\"}"}},
        {"chat of 40", {}, {{&f_textWrite, kText, "Message to send:", true, long40.c_str()}},
         {{"textWrite", "\"" + long40.substr(0, 38) + "\""}}, {R"({"Type":"Chat","textual":")" + long40.substr(0, 38) + "\"}"}},
        {"chat cancelled", {}, {{&f_textWrite, kText, "Message to send:", false, ""}}, {{"textWrite", R"("")"}}, {}},
        {"bank", {}, {{&f_toBank, kNumber, "deposit/receive", true, "500"}}, {{"toBank", R"("500")"}}, {}},
        {"bank cancelled", {}, {{&f_toBank, kNumber, "deposit/receive", false, ""}}, {{"toBank", "1"}}, {}},
        {"offer", {{"slot_selected", "1"}}, {{&f_toOffert, kNumber, "Set price", true, "50"},
                                                {&f_toOffertAmt, kNumber, "How many items to sell?", true, "3"}},
         {{"toOffert", R"("50")"}, {"toOffertAmt", R"("3")"}},
         {R"({"Type":"addOffert","itemId":{"id":12,"amt":3},"itemPrice":"50","itemAmt":"3"})"}},
        {"offer price cancelled", {{"slot_selected", "1"}}, {{&f_toOffert, kNumber, "Set price", false, ""},
                                                                 {&f_toOffertAmt, kNumber, "How many items to sell?", true, "3"}},
         {{"toOffert", "1"}, {"toOffertAmt", "1"}}, {}},
        {"offer without a selection", {{"slot_selected", "-4"}},
         {{&f_toOffert, kNumber, "Set price", true, "50"}, {&f_toOffertAmt, kNumber, "How many items to sell?", true, "3"}},
         {{"toOffertAmt", R"("3")"}}, {}, "Offer not sent: no price or no inventory slot selected"},
        {"offer past the inventory", {{"slot_selected", "5"}},
         {{&f_toOffert, kNumber, "Set price", true, "50"}, {&f_toOffertAmt, kNumber, "How many items to sell?", true, "3"}},
         {}, {}, "Offer not sent: no price or no inventory slot selected"},
        {"password", {{"toDrop", R"("25")"}}, {{&f_toChangePwd, objGUI_PromptKind::Password, "Set your new password:", true, "s3cret pw"}},
         {{"toChangePwd", R"("")"}, {"toDrop", R"("25")"}}, {R"({"Type":"changePwd","pwd":"s3cret pw"})"}},
        {"password cancelled", {}, {{&f_toChangePwd, objGUI_PromptKind::Password, "Set your new password:", false, ""}},
         {{"toChangePwd", R"("")"}}, {}},
        {"name", {}, {{&f_toChangeName, kText, "New character name:", true, "Brenna Two"}},
         {{"toChangeName", R"("Brenna Two")"}}, {R"({"Type":"changeName","opt":"Brenna Two"})"}},
        {"name asked twice", {}, {{&f_toChangeName, kText, "New character name:", true, "First"},
                                      {&f_toChangeName, kText, "New character name:", true, "Second"}},
         {{"toChangeName", R"("Second")"}}, {R"({"Type":"changeName","opt":"Second"})"}},
        {"depot", {{"itemInvDepotSelected", R"({"id":7,"amt":5})"}, {"itemDepotInvSelected", R"({"id":30,"amt":1})"}},
         {{&f_toAddDepot, kNumber, "add to depot", true, "4"}, {&f_toGetDepot, kNumber, "get from depot", true, "1"}},
         {{"toAddDepot", R"("4")"}, {"toGetDepot", R"("1")"}},
         {R"({"Type":"addItemDepot","itemId":{"id":7,"amt":5},"itemAmt":"4"})",
          R"({"Type":"getItemDepot","itemId":{"id":30,"amt":1},"itemAmt":"1"})"}},
        {"buy", {{"idSeller", "2004"}, {"buyOffert", R"({"itemId":7,"price":10})"}},
         {{&f_toBuy, kNumber, "you want buy", true, "2"}}, {{"toBuy", R"("2")"}},
         {R"({"Type":"buyOffert","entityId":2004,"offert":{"itemId":7,"price":10},"itemAmt":"2"})"}},
        {"guild", {}, {{&f_toCreateGuild, kText, "name your guild", true, "Alpha"},
                           {&f_toKickGuild, kText, "want to kick", true, "Bob"},
                           {&f_toInviteGuild, kText, "want to invite", true, "Cedric"}},
         {{"toCreateGuild", R"("Alpha")"}, {"toKickGuild", R"("Bob")"}, {"toInviteGuild", R"("Cedric")"}},
         {R"({"Type":"createGuild","guild":"Alpha"})", R"({"Type":"manageGuild","optionGuild":"Kick","kick":"Bob"})",
          R"({"Type":"manageGuild","optionGuild":"Invite","invite":"Cedric"})"}},
        {"war", {}, {{&f_toWar, kText, "declare war", true, "Beta"}, {&f_toFrags, kNumber, "frags to win", true, "10"}},
         {{"toWar", R"("Beta")"}, {"toFrags", R"("10")"}},
         {R"({"Type":"manageGuild","optionGuild":"War Invite","guildWar":"Beta","frags":"10"})"}},
        {"war name cancelled", {}, {{&f_toWar, kText, "declare war", false, ""}, {&f_toFrags, kNumber, "frags to win", true, "10"}},
         {{"toWar", R"("")"}, {"toFrags", R"("10")"}}, {}, "War invitation not sent: no guild named"},
        {"an empty answer abandons the waiting chat", {},
         {{&f_toBank, kNumber, "deposit/receive", true, ""}, {&f_textWrite, kText, "Message to send:", true, "hi"}},
         {{"toBank", "1"}, {"textWrite", R"("")"}}, {}},
    };
    // The drop amount: the typed digits up to 1000, else 1000 or 1.
    const std::pair<const char*, const char*> drops[] = {
        {"25", R"("25")"}, {"007", R"("007")"}, {"1000", R"("1000")"}, {"1001", "1000"}, {"99999999999", "1000"},
        {"0", "1"},        {"12a", "1"},        {"-5", "1"},           {"2.5", "1"},     {" 3", "1"},
        {"", "1"}};
    for (const auto& [typed, kept] : drops)
        rows.push_back({"drop", {}, {{&f_toDrop, kNumber, "Ammount to drop", true, typed}}, {{"toDrop", kept}}, {}});
    return rows;
}

// Every flag's reply, a row each: the flag values after it and the
// messages the peer hears between two marks.
TEST_F(HudChatTest, EachPromptReplySetsItsFlagAndSendsItsMessage)
{
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 1000000)})) << Log() << Traces();
    VXObjectBase* hud = Hud();
    CallBuiltin("variable_instance_set",
                {Player(), ScriptVar("inv"), Json(R"([{"id":7,"amt":5},{"id":12,"amt":3},{"id":13,"amt":2}])")});
    auto mark = [&](int row) {
        Compiled_CallScript(dvl_Script_scrSend, hud, hud, Json(R"({"Type":"Mark","row":)" + std::to_string(row) + "}"));
    };
    const std::vector<ReplyRow> rows = ReplyRows();
    std::vector<std::string> traces(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const ReplyRow& row = rows[i];
        for (const Idle& idle : kIdle) SetGUI(idle.name, Json(idle.json));
        SetGUI("slot_selected", ScriptVar(kNoone));
        for (const auto& [name, json] : row.hud) SetGUI(name, Json(json));
        Traces().clear();
        for (const Ask& ask : row.asks) {
            dialogs.Expect({DialogKind::Input, ask.prompt, ask.ok, ask.answer, "", 0});
            objGUI_OpenPrompt(hud, hud, *ask.flag, ask.kind, ScriptVar(ask.prompt), ScriptVar(""));
            EXPECT_EQ(Describe(Compiled_GetMember(hud, *ask.flag)), "pending") << row.what;
        }
        ASSERT_TRUE(Until([] { return Dialog_QueuedCount() == 0; })) << row.what;
        Step();
        for (const auto& [name, value] : row.flags) EXPECT_EQ(Describe(Get(GUI(), name)), value) << row.what << ": " << name;
        traces[i] = Traces();
        if (row.trace) {
            EXPECT_NE(traces[i].find(row.trace), std::string::npos) << row.what << ": " << traces[i];
        }
        mark(int(i));
    }
    mark(-1);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    EXPECT_TRUE(dialogs.unscripted.empty()) << dialogs.unscripted[0];

    // The messages between the marks, row by row.
    std::vector<std::vector<std::string>> heard(rows.size());
    size_t row = 0;
    for (const std::string& m : peer.Received()) {
        if (Peer_JsonMatches(R"({"Type":"Mark"})", m)) {
            ++row;
            continue;
        }
        if (IsReply(m) && row < rows.size()) heard[row].push_back(m);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(heard[i].size(), rows[i].sent.size()) << rows[i].what << ": " << (heard[i].empty() ? "" : heard[i][0]);
        for (size_t k = 0; k < heard[i].size(); ++k)
            EXPECT_TRUE(Peer_JsonMatches(rows[i].sent[k], heard[i][k])) << rows[i].what << ": " << heard[i][k];
    }

    // The password: masked, its notice shown once (for the row that sent
    // it), and never traced.
    size_t notices = 0, masked = 0;
    for (const DialogRequest& r : dialogs.asked) {
        notices += r.prompt == "Your password has been updated succesfully!";
        masked += r.masked && r.prompt == "Set your new password:";
    }
    EXPECT_EQ(notices, 1u);
    EXPECT_EQ(masked, 2u);
    for (const std::string& t : traces) EXPECT_EQ(t.find("s3cret"), std::string::npos) << t;
    EXPECT_EQ(Log().find("s3cret"), std::string::npos);
}

// A flag answers only the prompt it opened: resting numbers and stored
// texts equal to the reply's id take nothing, so a chat line sends no
// offer, no purchase and no war.
TEST_F(HudChatTest, ARestingValueOrStoredTextEqualToTheIdTakesNoReply)
{
    GamePeer peer({});
    ASSERT_TRUE(EnterThrough(peer, {Peer_Listen(R"({"Type":"Mark","row":-1})", 100000)})) << Log() << Traces();
    VXObjectBase* hud = Hud();
    dialogs.Expect({DialogKind::Input, "Message to send:", true, "5", "", 0});
    const double id = objGUI_OpenPrompt(hud, hud, f_textWrite, kText, ScriptVar("Message to send:"), ScriptVar(""));
    SetGUI("toFrags", ScriptVar(id));
    SetGUI("toOffertAmt", ScriptVar(id));
    SetGUI("toBuy", ScriptVar(id));
    SetGUI("toWar", ScriptVar("Beta"));
    SetGUI("toDrop", CallBuiltin("string", {ScriptVar(id)}));
    SetGUI("slot_selected", ScriptVar(0.0));
    ASSERT_TRUE(Until([] { return Dialog_QueuedCount() == 0; }));
    Step();
    EXPECT_EQ(Get(GUI(), "toFrags").Real(), id);
    EXPECT_EQ(Get(GUI(), "toBuy").Real(), id);
    EXPECT_EQ(Describe(Get(GUI(), "toDrop")), "\"" + Str(ScriptVar(id)) + "\"");
    EXPECT_EQ(Describe(Get(GUI(), "textWrite")), R"("5")");
    Compiled_CallScript(dvl_Script_scrSend, hud, hud, Json(R"({"Type":"Mark","row":-1})"));
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    }));
    peer.Join();
    std::vector<std::string> heard;
    for (const std::string& m : peer.Received())
        if (IsReply(m)) heard.push_back(m);
    ASSERT_EQ(heard.size(), 1u) << heard[1];
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"Chat","textual":"5"})", heard[0])) << heard[0];
}

// A password whose send fails shows the disconnect notice alone, never
// the success notice.
TEST_F(HudChatTest, AFailedPasswordSendShowsTheDisconnectNoticeAlone)
{
    ASSERT_TRUE(Enter()) << Log();
    VXObjectBase* hud = Hud();
    CallBuiltin("instance_destroy", {ScriptVar(double(kObjClient))});
    Step();
    dialogs.Expect({DialogKind::Input, "Set your new password:", true, "s3cret pw", "", 0});
    objGUI_OpenPrompt(hud, hud, f_toChangePwd, objGUI_PromptKind::Password, ScriptVar("Set your new password:"),
                      ScriptVar(""));
    ASSERT_TRUE(Until([&] { return Asked("Failed to send data to the server. You are disconnected") == 1; }));
    EXPECT_EQ(Asked("Your password has been updated succesfully!"), 0u);
    EXPECT_EQ(Traces().find("s3cret"), std::string::npos) << Traces();
}

// End to end: a click on the field, the scripted answer with markup, the
// peer hears Chat and answers showMessages from the player, and the box
// shows the line in yellow with no red; then the change-name button's
// prompt sends the new name.
TEST_F(HudChatTest, AClickOnTheFieldSendsTheLineAndTheBoxShowsItInYellow)
{
    m_screen.Watch();
    GamePeer peer({});
    const std::vector<PeerStep> steps = {
        Peer_Listen(R"({"Type":"Chat","textual":"hello [c_red]x"})", 100000),
        Peer_Send(Peer_Deltas({Peer_ChatLine(1001, 3, "hello [c_red]x")})),
        Peer_Listen(R"({"Type":"changeName","opt":"Brenna Two"})", 100000),
        Peer_Listen(R"({"Type":"Mark","row":-1})", 100000),
    };
    ASSERT_TRUE(EnterThrough(peer, steps)) << Log() << Traces();
    dialogs.Expect({DialogKind::Input, "Message to send:", true, "hello [c_red]x", "", 0});
    auto yellow = [&] { return Count(197, 316, 405, 326, 255, 255, 0, 60); };
    auto red = [&] {
        int n = 0;
        for (int y = 316 * kScale; y < 326 * kScale; ++y)
            for (int x = 195 * kScale; x < 405 * kScale; ++x) {
                const uint8_t* p = &m_screen[(size_t(y) * kWidth + size_t(x)) * 4];
                n += p[0] > 150 && p[1] < 90 && p[2] < 90;
            }
        return n;
    };
    Step();
    EXPECT_EQ(yellow(), 0);
    Down(300, 370);
    Up(300, 370);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Compiled_GetMember(Hud(), v_chatMessages).Length() == 1;
    })) << Traces();
    Step();
    EXPECT_GT(yellow(), 30) << "the line";
    EXPECT_EQ(red(), 0) << "markup typed by the player is not applied";
    // The change-name button asks for the name the same way; the press is
    // its alone, never also one on the Ranking button it lies on.
    dialogs.Expect({DialogKind::Input, "New character name:", true, "Brenna Two", "", 0});
    Down(290, 5);
    EXPECT_TRUE(Get(GUI(), "menu_state") == Compiled_GetGlobal(v_menu_closed)) << "the ranking opened";
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Describe(Get(GUI(), "toChangeName")) == R"("Brenna Two")";
    })) << Traces();
    Compiled_CallScript(dvl_Script_scrSend, Hud(), Hud(), Json(R"({"Type":"Mark","row":-1})"));
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    }));
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
}

}  // namespace

