// The people and pickups of the world on the screen: players' and NPCs'
// name plates with their bars and staff tags, the storage NPC left bare,
// items on the ground with their amounts, the loot button with the hunt
// analyser's forecast, the party button and the NPC greeting holder; the
// pickup and the leaving of a party end to end through the scripted peer.
#include <algorithm>
#include <functional>

#include "World_Screen_Fixture.h"
#include "game/peer/Peer_Events.h"
#include "host/Error.h"

namespace {

constexpr double kObjBtnParty = 105, kObjChat = 106, kObjGreeting = 45, kObjGreetingText = 27;
constexpr int kLootX = 276, kLootY = 82;


// Item 0 (gold), 5 (worth 40) and 6 (worth 7); the others bare records.
// The character's data gives item k the sprite of its list (item 0: 582,
// icon 6; item 5: 228, icon 4).
std::string Items()
{
    std::string out = "[";
    for (int k = 0; k < 255; ++k) {
        out += k ? "," : "";
        if (k == 0)
            out += R"({"id":0,"sprite":809,"tags":[{"name":"gold"}]})";
        else if (k == 5)
            out += R"({"id":5,"sprite":811,"tags":[{"name":"potion"},{"val":40}]})";
        else if (k == 6)
            out += R"({"id":6,"sprite":815,"tags":[{"name":"herb"},{"val":7}]})";
        else
            out += R"({"id":)" + std::to_string(k) + "}";
    }
    return out + "]";
}

// The character of the fixture with the items above, and a party when
// `party` is not "null" (1001: the character leads it).
std::string PeopleChar(const std::string& party = "null")
{
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna",)"
           R"("level":1,"experience":37,"hp":80,"maxHp":100,"mp":30,"maxMp":50,"canChangeName":true,"factor":2,)"
           R"("antilogout":0,"inv":[],"partyId":)" +
           party +
           R"(,"pvp":{"enabled":0,"timer":{"pvp":0,"skullExpire":{},"frags":[]}},"hotkeys":[-4,-4,-4,-4,-4,-4,-4,-4,-4,-4,-4,-4]},)"
           R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":50,"maxAtrDefense":100,)"
           R"("movementFactor":1,"timezone":0,"items":)" +
           Items() + R"(,"spells":[]})";
}

// Row 3: three players (hurt, staff, a name that differs from the staff
// name by case) and the storage NPC; row 11 (clear of the pad and the
// hotkey bar): the staff NPC, a potion stack, an NPC whose sprite is no
// asset, a pile of gold.
const char* kPeople =
    R"({"Type":"World","entities":[)"
    R"({"type":1,"entityId":2004,"worldInd":3,"x":4,"y":3,"name":"Cedric","hp":30,"maxHp":100},)"
    R"({"type":1,"entityId":2005,"worldInd":3,"x":7,"y":3,"name":"Harlun","hp":100,"maxHp":100},)"
    R"({"type":1,"entityId":2006,"worldInd":3,"x":13,"y":3,"name":"harlun","hp":100,"maxHp":100},)"
    R"({"type":2,"entityId":2007,"worldInd":3,"x":16,"y":3,"name":"Depot","sprite":"sprNpcDepot"},)"
    R"({"type":2,"entityId":2008,"worldInd":3,"x":7,"y":11,"name":"Harlun","sprite":"sprNpcHarlun"},)"
    R"({"type":4,"entityId":2009,"worldInd":3,"x":10,"y":11,"itemId":5,"amount":3},)"
    R"({"type":2,"entityId":2010,"worldInd":3,"x":13,"y":11,"name":"Trader","sprite":"no/such/sprite"},)"
    R"({"type":4,"entityId":2011,"worldInd":3,"x":16,"y":11,"itemId":0,"amount":150}]})";

class WorldPeopleTest : public WorldScreenTest {
protected:
    bool EnterPeople(const std::string& character, const char* world)
    {
        if (!Start()) return false;
        ConnectSink();
        Step();
        Dispatch(character);
        Dispatch(world);
        Step();
        return Run_CurrentRoomIndex() == kWorldRoom && Count(kObjGUI) == 1;
    }
    // The GUI position of an entity: its drawn position less the view's corner.
    static void Gui(const ScriptVar& ins, int* gx, int* gy)
    {
        const ScriptVar camera = CallBuiltin("view_get_camera", {ScriptVar(0.0)});
        *gx = int(Get(ins, "draw_x").Real() - CallBuiltin("camera_get_view_x", {camera}).Real());
        *gy = int(Get(ins, "draw_y").Real() - CallBuiltin("camera_get_view_y", {camera}).Real());
    }
    int CountIf(int left, int top, int right, int bottom, const std::function<bool(int, int, int)>& pred) const
    {
        int n = 0;
        for (int y = top * kScale; y < bottom * kScale; ++y)
            for (int x = left * kScale; x < right * kScale; ++x) {
                const uint8_t* p = &m_screen[(size_t(y) * kWidth + size_t(x)) * 4];
                if (pred(p[0], p[1], p[2])) ++n;
            }
        return n;
    }
    // Red and lime letters of a plate (the name's box above the bar).
    int PlateRed(int gx, int gy) const
    {
        return CountIf(gx - 24, gy - 30, gx + 22, gy - 20, [](int r, int g, int b) { return r > 180 && g < 70 && b < 70; });
    }
    int PlateLime(int gx, int gy) const
    {
        return CountIf(gx - 24, gy - 30, gx + 22, gy - 20, [](int r, int g, int b) { return g > 180 && r < 70 && b < 70; });
    }
    // The bar's inner row: pixels that are lit (not the black of an empty bar).
    int BarLit(int gx, int gy, int from, int to) const
    {
        return CountIf(gx + from, gy - 18, gx + to, gy - 17, [](int r, int g, int b) { return r + g + b > 90; });
    }
    // The bar's black (its border and empty part) on its inner row: none
    // where no bar is drawn.
    int BarBlack(int gx, int gy) const
    {
        return CountIf(gx - 8, gy - 18, gx + 7, gy - 17, [](int r, int g, int b) { return r + g + b < 40; });
    }
    int LootButton() const { return Count(kLootX + 2, kLootY + 2, kLootX + 38, kLootY + 14, 200, 150, 30, 20); }
    int PartyButton() const { return Count(472, 27, 528, 39, 46, 111, 216, 20); }
    static VXObjectBase* Client() { return FirstInstance(kObjClient); }
    static void Create(const std::string& record)
    {
        const ScriptVar rec = CallBuiltin("json_parse", {ScriptVar(record.c_str())});
        Compiled_CallScript(dvl_Script_handleCreation, Client(), Client(), rec);
    }
    static void Set(const ScriptVar& ins, const char* name, const ScriptVar& value)
    {
        CallBuiltin("variable_instance_set", {ins, ScriptVar(name), value});
    }
    static ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }
    // The analyser's four traces, in the order they came since `from`.
    static std::vector<std::string> LootTraces(size_t from)
    {
        static const char* kTraces[] = {"Si tiene el item", "No tiene item. Agregando...", "No hay espacio",
                                        "Slots libres: "};
        std::vector<std::pair<size_t, std::string>> found;
        const std::string& text = Traces();
        for (const char* t : kTraces)
            for (size_t at = text.find(t, from); at != std::string::npos; at = text.find(t, at + 1)) {
                const size_t end = text.find('\n', at);
                found.emplace_back(at, text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& f : found) out.push_back(f.second);
        return out;
    }
};

TEST_F(WorldPeopleTest, PlatesBarsStaffTagsAndDropsOnTheScreen)
{
    m_screen.Watch();
    ASSERT_TRUE(EnterPeople(PeopleChar(), kPeople)) << Traces();
    Step();
    int gx = 0, gy = 0;

    // The hurt player: 30 of 100 fills the bar's left part, the rest black.
    Gui(Find(2004), &gx, &gy);
    EXPECT_GT(BarLit(gx, gy, -7, -4), 0);
    EXPECT_EQ(BarLit(gx, gy, -2, 5), 0);
    EXPECT_GT(PlateLime(gx, gy), 10);
    EXPECT_EQ(PlateRed(gx, gy), 0);
    // Staff in red with its tag (a wider text than the name alone); a name
    // that differs by case is an ordinary lime one.
    Gui(Find(2005), &gx, &gy);
    EXPECT_GT(PlateRed(gx, gy), 10);
    EXPECT_EQ(PlateLime(gx, gy), 0);
    EXPECT_GT(BarLit(gx, gy, -7, 5), 0);
    Gui(Find(2006), &gx, &gy);
    EXPECT_EQ(PlateRed(gx, gy), 0);
    EXPECT_GT(PlateLime(gx, gy), 10);
    // The local player's plate and caption.
    Gui(Player(), &gx, &gy);
    EXPECT_GT(PlateLime(gx, gy), 10);
    EXPECT_STREQ(CallBuiltin("window_get_caption", {}).Text(), "Harlun MMO - Brenna");

    // The storage NPC: its body, neither name nor bar.
    Gui(Find(2007), &gx, &gy);
    EXPECT_GT(Count(gx - 6, gy - 6, gx + 6, gy + 6, 150, 110, 70, 12), 0);
    EXPECT_EQ(PlateLime(gx, gy) + PlateRed(gx, gy), 0);
    EXPECT_EQ(BarBlack(gx, gy), 0);
    // The staff NPC: "GM " in red, no bar.
    Gui(Find(2008), &gx, &gy);
    EXPECT_GT(PlateRed(gx, gy), 10);
    EXPECT_EQ(BarBlack(gx, gy), 0);
    EXPECT_GT(Count(gx - 6, gy - 6, gx + 6, gy + 6, 170, 60, 170, 12), 0);
    // An NPC whose sprite is no asset: no body, a lime name over a full
    // lime bar (hp and maxHp -1).
    Gui(Find(2010), &gx, &gy);
    EXPECT_EQ(Count(gx - 6, gy - 6, gx + 6, gy + 6, 60, 150, 160, 12), 0);
    EXPECT_GT(PlateLime(gx, gy), 10);
    EXPECT_GT(CountIf(gx - 7, gy - 18, gx + 5, gy - 17, [](int r, int g, int b) { return g > 200 && r < 60 && b < 60; }),
              20);

    // Drops: the item's icon in the middle of its tile (drawn from the
    // tile's corner, its origin 8 inside), nothing of it out of the tile;
    // the amount in white from the tile's centre on; depth 50 - y.
    Gui(Find(2009), &gx, &gy);
    EXPECT_GT(Count(gx - 8, gy - 8, gx + 8, gy + 8, 115, 230, 0, 16), 20);
    EXPECT_EQ(Count(gx - 24, gy - 24, gx - 16, gy - 16, 115, 230, 0, 16), 0);
    EXPECT_GT(White(gx, gy - 4, gx + 8, gy + 4), 0);
    EXPECT_EQ(White(gx - 8, gy - 4, gx - 1, gy + 4), 0);
    EXPECT_DOUBLE_EQ(Get(Find(2009), "depth").Real(), 50 - 368);
    Gui(Find(2011), &gx, &gy);
    EXPECT_GT(Count(gx - 8, gy - 8, gx + 8, gy + 8, 0, 230, 57, 16), 20);
    EXPECT_GT(White(gx, gy - 4, gx + 16, gy + 4), White(gx, gy - 4, gx + 4, gy + 4));
    EXPECT_DOUBLE_EQ(Get(Find(2011), "image_speed").Real(), 0.75);

    // No drop within reach: no loot button.
    EXPECT_EQ(LootButton(), 0);
    // Hidden: neither plate nor caption change.
    Set(Player(), "override_visible", ScriptVar(false));
    Set(Player(), "name", ScriptVar("Other"));
    Step();
    Gui(Player(), &gx, &gy);
    EXPECT_EQ(PlateLime(gx, gy), 0);
    EXPECT_STREQ(CallBuiltin("window_get_caption", {}).Text(), "Harlun MMO - Brenna");
    // A name that is no text shows its text form; broken UTF-8 is mended in
    // the caption.
    Set(Player(), "override_visible", ScriptVar(true));
    Set(Player(), "name", ScriptVar("Bad\xff name"));
    Step();
    EXPECT_STREQ(CallBuiltin("window_get_caption", {}).Text(), "Harlun MMO - Bad\xEF\xBF\xBD name");
    Set(Player(), "name", ScriptVar(42.0));
    Set(Player(), "maxHp", ScriptVar(0.0));
    Step();
    EXPECT_STREQ(CallBuiltin("window_get_caption", {}).Text(), "Harlun MMO - 42");
    EXPECT_GT(PlateLime(gx, gy), 3);
    EXPECT_EQ(BarLit(gx, gy, -7, 5), 0);
}

// The loot button over drops within reach, and what a press on it records
// while the analyser runs. Sends go to a sink here; the peer test below
// counts them.
TEST_F(WorldPeopleTest, TheLootButtonRecordsTheAnalysersForecast)
{
    m_screen.Watch();
    ASSERT_TRUE(EnterPeople(PeopleChar(), R"({"Type":"World","entities":[]})")) << Traces();
    const ScriptVar player = Player();
    const int w = CallBuiltin("sprite_get_width", {ScriptVar(813.0)}).Int();
    const int h = CallBuiltin("sprite_get_height", {ScriptVar(813.0)}).Int();
    std::string inv16 = "[";
    for (int k = 0; k < 16; ++k) inv16 += std::string(k ? "," : "") + R"({"id":)" + std::to_string(100 + k) + R"(,"amt":1})";
    inv16 += "]";
    const std::string inv16With5 = R"([{"id":5,"amt":2},{"id":6,"amt":1},)" + inv16.substr(1);

    struct Row {
        const char* what;
        double state;
        std::string inv;
        std::vector<std::string> drops;  // "item:amount" one tile below the player, in that order
        int px, py;
        std::vector<std::string> traces;
        bool recorded;  // one entry per drop, in findDropsInRange's order
        bool listIsArray = true;
    };
    const std::vector<Row> rows = {
        {"idle analyser", 2, "[]", {"5:3"}, kLootX + 1, kLootY + 1, {}, false},
        {"held item, any inventory", 1, inv16With5, {"5:3"}, kLootX, kLootY, {"Si tiene el item"}, true},
        {"new item, full inventory", 1, inv16, {"6:2"}, kLootX + w, kLootY + h,
         {"No tiene item. Agregando...", "No hay espacio", "Slots libres: 0"}, false},
        {"gold, full inventory", 1, inv16, {"0:150"}, kLootX + 5, kLootY + 5,
         {"No tiene item. Agregando...", "Slots libres: 0"}, true},
        {"new item, room left", 1, R"([{"id":9,"amt":1}])", {"6:2"}, kLootX + 5, kLootY + 5,
         {"No tiene item. Agregando...", "Slots libres: 15"}, true},
        {"two held items", 1, inv16With5, {"5:1", "6:4"}, kLootX + 5, kLootY + 5,
         {"Si tiene el item", "Si tiene el item"}, true},
        {"an item the database lacks", 1, "[]", {"999:1"}, kLootX + 5, kLootY + 5, {}, false},
        {"a loot list that is no array", 1, "[]", {"5:1"}, kLootX + 5, kLootY + 5, {}, false, false},
        {"just outside the far corner", 1, "[]", {"5:1"}, kLootX + w + 1, kLootY + h, {}, false},
    };
    double id = 3000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (double d = 3000; d < id; ++d)
            if (Exists(Find(d))) CallBuiltin("instance_destroy", {Find(d)});
        Step();
        EXPECT_EQ(LootButton(), 0);
        for (const std::string& drop : row.drops) {
            const size_t colon = drop.find(':');
            Create(R"({"type":4,"entityId":)" + std::to_string(int(id++)) + R"(,"worldInd":3,"x":10,"y":8,"itemId":)" +
                   drop.substr(0, colon) + R"(,"amount":)" + drop.substr(colon + 1) + "}");
        }
        Set(player, "analyzer_state", CallBuiltin("int64", {ScriptVar(row.state)}));
        Set(player, "inv", Json(row.inv));
        Set(player, "resultListLoot", row.listIsArray ? Json("[]") : ScriptVar(7.0));
        Step();
        ASSERT_GT(LootButton(), 50);
        // [sprite, amount, unit value] of each drop, gold valued at its amount.
        std::string entries = "[";
        const ScriptVar drops = Compiled_CallScript(dvl_Script_findDropsInRange, nullptr, nullptr, player);
        for (int32_t i = 0; row.recorded && i < drops.Length(); ++i) {
            const double item = Get(drops[i], "itemId").Real(), amount = Get(drops[i], "amount").Real();
            const ScriptVar info = Compiled_CallScript(dvl_Script_get_item_info, nullptr, nullptr, ScriptVar(item));
            const double value = item == 0 ? amount : Member(At(Member(info, "tags"), 1), "val").Real();
            entries += std::string(i ? "," : "") + "[" + std::to_string(Member(info, "sprite").Int()) + ".0," +
                       std::to_string(int(amount)) + ".0," + std::to_string(int(value)) + ".0]";
        }
        entries += "]";
        const size_t from = Traces().size();
        Press(row.px, row.py);
        EXPECT_EQ(LootTraces(from), row.traces);
        const ScriptVar list = Get(player, "resultListLoot");
        if (row.listIsArray)
            EXPECT_STREQ(CallBuiltin("json_stringify", {list}).Text(), entries.c_str());
        else
            EXPECT_DOUBLE_EQ(list.Real(), 7);
    }
}

// The people records of the server-message fuzz seeds, well-formed and
// hostile, made and drawn frame after frame without a runtime error: a name
// that is no text shows its text form, markup shows as typed (so no staff
// tag for "[c_red]Harlun[/c]"), hit points that are no finite share fill no
// bar, an amount of any kind is drawn as text. The answers take the two
// drops and change nothing else.
TEST_F(WorldPeopleTest, HostileRecordsOfPeopleAndDropsAreDrawnWithoutErrors)
{
    m_screen.Watch();
    ASSERT_TRUE(EnterPeople(PeopleChar("1001"), kWorld)) << Traces();
    Error_State().errorOccurred = false;
    for (const std::string& message : Peer_PeopleMessages(1001)) Dispatch(message);
    for (int i = 0; i < 3; ++i) Step();
    for (int id : {2301, 2302, 2303, 2304, 2305, 2306, 2311, 2312, 2313, 2314, 2315, 2316, 2317, 2318, 2319, 2320,
                   2321, 2322})
        EXPECT_TRUE(Exists(Find(id))) << id << Traces();
    int gx = 0, gy = 0;
    Gui(Find(2311), &gx, &gy);  // name 17, hp infinite over maxHp 0
    EXPECT_GT(PlateLime(gx, gy), 3);
    EXPECT_EQ(BarLit(gx, gy, -7, 5), 0);
    EXPECT_GT(BarBlack(gx, gy), 0);
    Gui(Find(2312), &gx, &gy);  // a struct for a name, -inf over -inf
    EXPECT_GT(PlateLime(gx, gy), 3);
    EXPECT_EQ(BarLit(gx, gy, -7, 5), 0);
    Gui(Find(2313), &gx, &gy);
    EXPECT_GT(PlateLime(gx, gy), 20);
    EXPECT_EQ(PlateRed(gx, gy), 0);
    for (int id : {2318, 2319}) {  // 1e308 and "[spr_logo]x"
        ASSERT_TRUE(Exists(Find(id))) << id;
        Gui(Find(id), &gx, &gy);
        EXPECT_GT(White(gx, gy - 4, gx + 16, gy + 4), 0) << id;
    }

    Dispatch(Peer_PickupAndPartyAnswers(1001));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_FALSE(Exists(Find(2305)));
    EXPECT_FALSE(Exists(Find(2306)));
    EXPECT_TRUE(Exists(Find(2301)));
    EXPECT_FALSE(Error_State().errorOccurred) << Error_LastText();
}

TEST_F(WorldPeopleTest, OtherPlayersWalkAsEntitiesAndNeverAsTheLocalPlayer)
{
    ASSERT_TRUE(EnterPeople(PeopleChar(), kPeople)) << Traces();
    const ScriptVar other = Find(2004);
    ASSERT_TRUE(Exists(other));
    // depth -y - x after a step: (144, 112) gives -256; tile (10, 5) -512.
    EXPECT_DOUBLE_EQ(Get(other, "depth").Real(), -256);
    Create(R"({"type":1,"entityId":2020,"worldInd":3,"x":10,"y":5,"name":"Walker",)"
           R"("ban":{"timer":99999999999999,"reason":"x"}})");
    const int notices = Count(46);
    Step();
    EXPECT_DOUBLE_EQ(Get(Find(2020), "depth").Real(), -512);
    // Held keys move only the local player; past the inherited alarm 0 no
    // ban notice shows over the other player; its analyser stays idle.
    const double x = Get(other, "x").Real(), state = Get(other, "analyzer_state").Real();
    IO_OnKeyDown(39, false);
    for (int i = 0; i < 90; ++i) Step();
    IO_OnKeyUp(39);
    Step();
    EXPECT_DOUBLE_EQ(Get(other, "x").Real(), x);
    EXPECT_DOUBLE_EQ(Get(Find(2020), "x").Real(), 336);
    EXPECT_EQ(Count(46), notices);
    EXPECT_DOUBLE_EQ(Get(other, "analyzer_state").Real(), state);
    EXPECT_DOUBLE_EQ(Get(other, "sessionTimer").Real(), 0);
}

TEST_F(WorldPeopleTest, ThePartyButtonAndTheGreetingHolder)
{
    m_screen.Watch();
    ASSERT_TRUE(EnterPeople(PeopleChar(), R"({"Type":"World","entities":[]})")) << Traces();
    // Placed in the world room: one button at (470, 25) created at y 0
    // (depth -50), one holder, one instance of object 45.
    ASSERT_EQ(Count(kObjBtnParty), 1);
    const ScriptVar button = CallBuiltin("instance_find", {ScriptVar(kObjBtnParty), ScriptVar(0.0)});
    EXPECT_DOUBLE_EQ(Get(button, "x").Real(), 470);
    EXPECT_DOUBLE_EQ(Get(button, "y").Real(), 25);
    EXPECT_DOUBLE_EQ(Get(button, "depth").Real(), -50);
    EXPECT_EQ(Count(kObjChat), 1);
    EXPECT_EQ(Count(kObjGreeting), 1);

    // Not in a party: nothing drawn, a click sends nothing.
    Step();
    EXPECT_EQ(PartyButton(), 0);
    size_t from = Traces().size();
    Press(490, 30);
    EXPECT_EQ(Traces().find("Asked to leave party", from), std::string::npos);
    // The leader sees "Disband", a member "Leave"; a party id of any kind
    // is only compared.
    const ScriptVar player = Player();
    struct Case {
        ScriptVar party;
        const char* text;
    };
    for (const Case& c : {Case{ScriptVar(1001.0), "Disband"}, Case{ScriptVar(2004.0), "Leave"},
                          Case{Json("[1001]"), "Leave"}}) {
        SCOPED_TRACE(c.text);
        Set(player, "partyId", c.party);
        Step();
        EXPECT_GT(PartyButton(), 100);
        EXPECT_GT(White(472, 27, 528, 39), 0);
        EXPECT_STREQ(Get(button, "text").Text(), c.text);
        from = Traces().size();
        Press(490, 30);
        EXPECT_NE(Traces().find("Asked to leave party", from), std::string::npos);
    }
    // Out of the party again: gone.
    Set(player, "partyId", CallBuiltin("variable_global_get", {ScriptVar("pointer_null")}));
    Step();
    EXPECT_EQ(PartyButton(), 0);

    // The holder keeps itself single: a second one makes no second 45 and,
    // counting two of its kind, removes itself.
    CallBuiltin("instance_create_depth", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(kObjChat)});
    EXPECT_EQ(Count(kObjChat), 1);
    EXPECT_EQ(Count(kObjGreeting), 1);
    // Without a 45 the holder makes one at its own place.
    CallBuiltin("instance_destroy", {ScriptVar(kObjGreeting)});
    CallBuiltin("instance_destroy", {ScriptVar(kObjChat)});
    CallBuiltin("instance_create_depth", {ScriptVar(40.0), ScriptVar(50.0), ScriptVar(0.0), ScriptVar(kObjChat)});
    EXPECT_EQ(Count(kObjChat), 1);
    ASSERT_EQ(Count(kObjGreeting), 1);
    const ScriptVar greeting = CallBuiltin("instance_find", {ScriptVar(kObjGreeting), ScriptVar(0.0)});
    EXPECT_DOUBLE_EQ(Get(greeting, "x").Real(), 40);
    EXPECT_DOUBLE_EQ(Get(greeting, "y").Real(), 50);
    // Draw 75 centres the text only while a 27 exists.
    CallBuiltin("draw_set_halign", {ScriptVar(0.0)});
    Step();
    EXPECT_DOUBLE_EQ(CallBuiltin("draw_get_halign", {}).Real(), 0);
    CallBuiltin("instance_create_depth", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(kObjGreetingText)});
    Step();
    EXPECT_DOUBLE_EQ(CallBuiltin("draw_get_halign", {}).Real(), 1);
}

// End to end through the peer: the drops out of reach, a walk of two tiles,
// the button, the press, the server's pickup, the button gone; the party's
// leader disbands it the same way.
TEST_F(WorldPeopleTest, LootAndLeaveThePartyThroughThePeer)
{
    m_screen.Watch();
    GamePeer peer({});
    const std::string world =
        R"({"Type":"World","entities":[{"type":1,"entityId":2004,"worldInd":3,"x":20,"y":12,"name":"Ann","partyId":1001},)"
        R"({"type":4,"entityId":2101,"worldInd":3,"x":13,"y":7,"itemId":0,"amount":150},)"
        R"({"type":4,"entityId":2102,"worldInd":3,"x":13,"y":7,"itemId":5,"amount":3}]})";
    const std::string update = R"({"Type":"AttackUpdate"})";
    ASSERT_TRUE(Start());
    SilenceOutOfReach();
    Step();
    Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(kRows)}));
    Compiled_SetGlobal(v_LOBBY_PORT, ScriptVar(double(peer.WsPort())));
    peer.Play({Peer_Expect(R"({"Type":"ReqAccount"})"), Peer_Send(PeopleChar("1001")), Peer_Send(world),
               Peer_Listen(update),
               Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"moveSelf","entityId":1001,"x":1},)"
                         R"({"event":"moveSelf","entityId":1001,"x":1}]})"),
               Peer_Listen(R"({"Type":"ItemInvPickup"})"),
               Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"delete","entityId":2101},{"event":"delete","entityId":2102}]})"),
               Peer_Listen(R"({"Type":"PartyLeave"})"),
               Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"partyDisband","partyId":1001}]})")});
    CInstance* client = FirstInstance(kObjClient);
    ASSERT_NE(client, nullptr);
    Compiled_CallMethod(Compiled_GetMember(client, v_gotoGameroom), client, client);
    auto until = [&](auto done) {
        return Await(
            [&] {
                peer.Frame();
                return done();
            });
    };
    ASSERT_TRUE(until([&] { return Run_CurrentRoomIndex() == kWorldRoom && Exists(Find(2102)); })) << Traces();
    Step();
    EXPECT_STREQ(CallBuiltin("window_get_caption", {}).Text(), "Harlun MMO - Brenna");
    // Three tiles away: no button. The party's leader sees "Disband".
    EXPECT_EQ(LootButton(), 0);
    EXPECT_GT(PartyButton(), 100);
    EXPECT_STREQ(Get(CallBuiltin("instance_find", {ScriptVar(kObjBtnParty), ScriptVar(0.0)}), "text").Text(), "Disband");
    // The server walks the player toward the drops: within reach, the button.
    Call(v_setTarget, ScriptVar(kNoone));
    ASSERT_TRUE(until([&] { return Get(Player(), "x").Real() >= 368 && LootButton() > 50; }))
        << Get(Player(), "x").Real() << " " << Get(Player(), "draw_x").Real() << " " << LootButton() << " "
        << Compiled_CallScript(dvl_Script_findDropsInRange, nullptr, nullptr, Player()).Length() << " "
        << (peer.Failures().empty() ? "" : peer.Failures()[0]);
    // A press on it: one ItemInvPickup for both drops; the server's
    // deletes take them and the button away.
    Press(kLootX + 4, kLootY + 4);
    ASSERT_TRUE(until([&] { return !Exists(Find(2101)) && !Exists(Find(2102)); })) << Traces();
    Step();
    EXPECT_EQ(LootButton(), 0);
    // Leaving the party: PartyLeave, the server disbands it, the button goes.
    Press(490, 30);
    ASSERT_TRUE(until([&] { return peer.Finished(); })) << (peer.Failures().empty() ? "" : peer.Failures()[0]);
    ASSERT_TRUE(until([&] { return PartyButton() == 0; }));
    EXPECT_TRUE(peer.Failures().empty());
    int pickups = 0, leaves = 0;
    for (const std::string& m : peer.Received()) {
        pickups += m.find("\"ItemInvPickup\"") != std::string::npos;
        leaves += m.find("\"PartyLeave\"") != std::string::npos;
    }
    EXPECT_EQ(pickups, 1);
    EXPECT_EQ(leaves, 1);
    EXPECT_NE(Traces().find("Asked to leave party"), std::string::npos);
    peer.Join();
}

}  // namespace
