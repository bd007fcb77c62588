// The inventory window on the game's own data file in world 3: what its
// drawing script draws (the equipment with markers, counts and shades, a
// page of the grid, the selection's upkeep, the details text and the four
// buttons), what its input script does with releases and presses as the
// scripted peer hears it, and the whole road from the top bar with the
// pointer and the dialog host. Sprites are recorded as
// "sprite:frame@x,y" ("/colour" when tinted), texts as "text@x,y"
// ("/colour" when not white).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Call_Recorder.h"
#include "World_Screen_Fixture.h"
#include "game/peer/Peer_Messages.h"

// The two scripts under test are declared here so that Draw and Input can pass them straight to
// Compiled_CallScript. The input script is called with x, y and a device number, the drawing
// script with no arguments.
RValue& dvl_Script_menu_inventory(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Script_menu_inventory_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

CompiledVariable v_items{"items"};
// These two globals hold the script values that the game stores in menu_state and menu_state_draw
// while the window is open. The tests compare against them and write them as a pair.
CompiledVariable v_menu_inventory{"menu_inventory"};
CompiledVariable v_menu_inventory_draw{"menu_inventory_draw"};

// Goes through the game's own json_parse, so the tests hand the scripts arrays and structs built
// the same way as any parsed text.
ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }

// Items by id, each with the sprite of an item icon of the game data:
// 1 to 5 helmets of rarity 1, 4, 0, 5 and "2"; 6 arrows; 7 a spear; 8 a
// sword; 9 a two-handed axe; 10 a shield; 11 a potion; 12 a rune named
// "Premium Scroll"; 13 a scroll of that name; 14 a tagless stone; 20 the
// details' item (its tags set by the test); 69, 70, 184, 186 plain items.
std::string Items(const std::string& detailTags = R"([{"id":"value"}])", const std::string& detailName = "Sword")
{
    // Item k takes entry k % 15, so item 8 has sprite 63 and item 184 has entry 4, sprite 54.
    // SpriteOf repeats this table, and the two must stay equal or the expected sprites no longer
    // match the drawn ones.
    const int sprites[] = {33, 37, 50, 52, 54, 55, 59, 61, 63, 73, 76, 78, 81, 84, 88};
    std::string out = "[";
    // An item's position in the array equals its id. The 200 records reach past the highest id
    // used in a stack, 186, and leave 999 as an id with no record.
    for (int k = 0; k < 200; ++k) {
        std::string tags = R"([{"id":"value"}])", name = "Item " + std::to_string(k);
        switch (k) {
        case 1: tags = R"([{"id":"helmet","rarity":1}])"; break;
        case 2: tags = R"([{"id":"helmet","rarity":4}])"; break;
        case 3: tags = R"([{"id":"helmet","rarity":0}])"; break;
        case 4: tags = R"([{"id":"helmet","rarity":5}])"; break;
        case 5: tags = R"([{"id":"helmet","rarity":"2"}])"; break;
        case 6: tags = R"([{"id":"ammo"}])"; break;
        case 7: tags = R"([{"id":"spear"}])"; break;
        case 8: tags = R"([{"id":"melee"}])"; break;
        case 9: tags = R"([{"id":"melee","type":"two-handed"}])"; break;
        case 10: tags = R"([{"id":"shield"}])"; break;
        case 11: tags = R"([{"id":"potion","hp":10}])"; name = "Small Potion"; break;
        case 12: tags = R"([{"id":"rune"}])"; name = "Premium Scroll"; break;
        case 13: tags = R"([{"id":"scroll"}])"; name = "Premium Scroll"; break;
        case 14: tags = "[]"; break;
        case 20: tags = detailTags; name = detailName; break;
        default: break;
        }
        // The comma goes before each record but the first. The name passes through json_stringify,
        // which adds the quotes and escapes, while tags go in as they are and must already be
        // valid JSON.
        out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"name":)" +
               CallBuiltin("json_stringify", {ScriptVar(name.c_str())}).Text() + R"(,"sprite":)" +
               std::to_string(sprites[k % 15]) + R"(,"tags":)" + tags + "}";
    }
    return out + "]";
}
// Must use the same table and the same modulo as Items, since the expected strings are built from
// it: SpriteOf(10) is 76, the shield's icon.
int SpriteOf(int id)
{
    const int sprites[] = {33, 37, 50, 52, 54, 55, 59, 61, 63, 73, 76, 78, 81, 84, 88};
    return sprites[id % 15];
}
// The value -4 stands for an empty slot, and the array has an entry for each of the nine slots.
std::string Empty9() { return "[-4,-4,-4,-4,-4,-4,-4,-4,-4]"; }

// Sprites and texts keep their draw order within their own list. The order between a sprite and a
// text is not kept, so a test can't ask which of those came first.
struct Drawn {
    std::vector<std::string> sprites, texts;
    // Compares the whole recorded string, so position and tint count: a sprite drawn in the right
    // place but with a tint does not match the entry without one.
    bool Has(const std::string& what) const
    {
        for (const auto* list : {&sprites, &texts})
            for (const std::string& s : *list)
                if (s == what) return true;
        return false;
    }
    // Joins the records with spaces, which lets a test search for a fragment such as "310:" and so
    // rule out a sprite in whatever frame or place. It also serves as the failure text.
    std::string All() const
    {
        std::string out;
        for (const auto* list : {&sprites, &texts})
            for (const std::string& s : *list) out += s + " ";
        return out;
    }
};

class InventoryWindowTest : public WorldScreenTest {
protected:
    static void Set(const ScriptVar& ins, const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {ins, ScriptVar(name), v});
    }
    static void SetGUI(const char* name, const ScriptVar& v) { Set(GUI(), name, v); }
    // Replaces both arrays together. Leaving out the second argument empties the equipment, so
    // nothing worn in an earlier row carries over into the next.
    static void Hold(const std::string& inv, const std::string& equip = Empty9())
    {
        Set(Player(), "inv", Json(inv));
        Set(Player(), "equip", Json(equip));
    }
    // One run of the drawing script, recorded.
    static Drawn Draw()
    {
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        // The recorder must live while the script runs, and Calls() is read before it goes out of
        // scope. The four names are the calls turned into records below, and a new kind of draw
        // call would need both an entry here and a branch in the loop.
        CallRecorder recorder({"draw_sprite", "draw_sprite_ext", "draw_text_transformed", "draw_set_colour"});
        Compiled_CallScript(dvl_Script_menu_inventory_draw, gui, gui);
        Drawn out;
        // White, 0xFFFFFF, is taken as the colour at the start. From there each draw_set_colour
        // changes it for the texts that follow, so a text carries the colour set last before it
        // within this run.
        std::string colour = "16777215";
        for (const RecordedCall& c : Calls()) {
            if (c.name == "draw_set_colour") {
                colour = c.args.at(0);
            } else if (c.name == "draw_text_transformed") {
                // The arguments are x, y and the string, so the string is number 2. The colour is
                // added when it isn't white, as in "Unsellable@211,287/8421504", the grey
                // 0x808080.
                out.texts.push_back(c.args.at(2) + "@" + c.args.at(0) + "," + c.args.at(1) +
                                    (colour == "16777215" ? "" : "/" + colour));
            } else {
                std::string s = c.args.at(0) + ":" + c.args.at(1) + "@" + c.args.at(2) + "," + c.args.at(3);
                // Argument 7 of draw_sprite_ext is the blend colour. Plain draw_sprite has no such
                // argument, hence the test on the name first. Scale, rotation and alpha are not
                // recorded.
                if (c.name == "draw_sprite_ext" && c.args.at(7) != "16777215") s += "/" + c.args[7];
                out.sprites.push_back(s);
            }
        }
        return out;
    }
    // Whole game frames, the scripted peer kept in step with each.
    void PeerFrames(GamePeer& peer, int n)
    {
        for (int i = 0; i < n; ++i) {
            // The peer moves first, then the game steps, so what the peer does in its frame comes
            // before the game's step of the same round.
            peer.Frame();
            Step();
        }
    }
    // A click at a GUI point through the game's frames: down, a frame, up,
    // a frame.
    void PeerClick(GamePeer& peer, int x, int y)
    {
        // Points are in GUI units and the window is kScale times larger, so the events carry the
        // multiplied position. The frame between down and up makes the game see the press and the
        // release in separate steps.
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonDown(1, x * kScale, y * kScale);
        PeerFrames(peer, 1);
        IO_OnMouseButtonUp(1, x * kScale, y * kScale);
        PeerFrames(peer, 1);
    }
    // One run of the input script for device 0 at a GUI point, after the
    // button went down (press) or up (release).
    static void Input(int x, int y, bool press)
    {
        // The event is queued first and IO_Update then makes it the current button state. For a
        // release a second update follows, so the script finds the button just let go and not just
        // pressed.
        IO_OnMouseButtonDown(1, x * kScale, y * kScale);
        IO_Update();
        if (!press) {
            IO_OnMouseButtonUp(1, x * kScale, y * kScale);
            IO_Update();
        }
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        // Cleared before the call, so that menu_clicked afterwards tells whether this one run took
        // the click.
        SetGUI("menu_clicked", ScriptVar(false));
        Compiled_CallScript(dvl_Script_menu_inventory, gui, gui, ScriptVar(double(x)), ScriptVar(double(y)),
                            ScriptVar(0.0));
        // After a press the button is let go again here, since the script has already run and must
        // not see it still held in the next call.
        if (press) {
            IO_OnMouseButtonUp(1, x * kScale, y * kScale);
            IO_Update();
        }
        // One more update on both paths lets the release just made pass, so that it doesn't count
        // as new when the next call starts.
        IO_Update();
    }
    // The selection is an index into the whole inventory, not into the page shown, or kNoone when
    // nothing is selected.
    static ScriptVar Selected() { return Get(GUI(), "slot_selected"); }
};

// The equipment: placeholders under every slot, the marker of the first
// tag's rarity, the stock of ammunition and spears with "k" from 1000,
// the ammunition darkened without stock, the shield darkened under a
// two-handed weapon.
TEST_F(InventoryWindowTest, EquipmentShowsMarkersStockAndShades)
{
    ASSERT_TRUE(Enter()) << Log();
    Compiled_SetGlobal(v_items, Json(Items()));
    // Builds a string in the form that Draw records. The tint argument brings its own slash, as in
    // "/4210752", the dark grey 0x404040.
    auto at = [](int spr, int frame, int x, int y, const char* tint = "") {
        return std::to_string(spr) + ":" + std::to_string(frame) + "@" + std::to_string(x) + "," + std::to_string(y) +
               tint;
    };
    // Takes pairs of slot and item id and fills the other slots with -4. The worn item has amount
    // 1 in each case, so the counts expected in the rows, such as 999 arrows, come from the
    // inventory and not from here.
    auto equip = [](std::vector<std::pair<int, int>> worn) {
        std::string slots[9];
        for (auto& s : slots) s = "-4";
        for (auto [slot, id] : worn) slots[slot] = R"({"id":)" + std::to_string(id) + R"(,"amt":1})";
        std::string out = "[";
        for (int k = 0; k < 9; ++k) out += (k ? "," : "") + slots[k];
        return out + "]";
    };
    struct Row {
        const char* what;
        std::string equip, inv;
        std::vector<std::string> present, absent;
    };
    // The frame of sprite 105 is the slot's number: slot 1 has frame 1 at 199,80. The marker,
    // sprite 310, lies 4 to the right and 4 down, at 203,84.
    const std::string helmet = at(105, 1, 199, 80);
    // The marker's frame is the rarity less one, so 1 gives frame 0 and 4 gives frame 3. Counts
    // add up over stacks and are cut down to whole thousands: 1000 + 999 = 1999 shows as "1k". In
    // the last row the array has three entries, and so the placeholder of slot 3 is not drawn.
    const std::vector<Row> rows = {
        {"empty", Empty9(), "[]", {helmet, at(105, 8, 231, 160)}, {"310:"}},
        {"rarity 1: frame 0", equip({{1, 1}}), "[]", {at(310, 0, 203, 84), at(SpriteOf(1), -1, 199, 80)}, {}},
        {"rarity 4: frame 3", equip({{1, 2}}), "[]", {at(310, 3, 203, 84)}, {}},
        {"rarity 0, 5 and a text: none", equip({{1, 3}, {0, 4}, {5, 5}}), "[]", {}, {"310:"}},
        {"999 arrows", equip({{8, 6}}), R"([{"id":6,"amt":999}])", {"999@251,174"}, {}},
        {"1000 arrows", equip({{8, 6}}), R"([{"id":6,"amt":1000}])", {"1k@251,174"}, {}},
        {"1999 arrows in two stacks", equip({{8, 6}}), R"([{"id":6,"amt":1000},{"id":6,"amt":999}])", {"1k@251,174"}, {}},
        {"no arrows: darkened, no count", equip({{8, 6}}), "[]", {at(SpriteOf(6), -1, 231, 160, "/4210752")}, {"0@251,174"}},
        {"a spear counts", equip({{2, 7}}), R"([{"id":7,"amt":3}])", {"3@187,142"}, {}},
        {"a sword does not", equip({{2, 8}}), R"([{"id":8,"amt":3}])", {}, {"3@187,142"}},
        {"shield under a two-handed axe", equip({{2, 9}, {4, 10}}), "[]", {at(SpriteOf(10), -1, 231, 128, "/4210752")}, {}},
        {"shield beside an empty weapon slot", equip({{4, 10}}), "[]", {at(SpriteOf(10), -1, 231, 128)},
         {at(SpriteOf(10), -1, 231, 128, "/4210752")}},
        {"bad records: no struct, unknown id, short array", R"([7,{"id":999},"x"])", "[]", {at(105, 2, 167, 128)},
         {at(105, 3, 199, 112)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Hold(row.inv, row.equip);
        // Set to 0 in each row, so that the 0.15 checked at the end must have been written by the
        // drawing script.
        SetGUI("image_speed", ScriptVar(0.0));
        const Drawn d = Draw();
        for (const std::string& p : row.present) EXPECT_TRUE(d.Has(p)) << p << " in " << d.All();
        // Unlike the present entries, which must match whole, these are searched for as fragments:
        // "310:" rules out a marker of any frame at any slot.
        for (const std::string& a : row.absent) EXPECT_EQ(d.All().find(a), std::string::npos) << a << " in " << d.All();
    }
    // Nine placeholders in order, each under its item.
    Hold("[]", equip({{0, 1}, {4, 10}}));
    const Drawn d = Draw();
    // The panel and the close button come first, then the slots by number. In slot 0 the order is
    // placeholder, marker, item, so the icon lies over its marker. The slot positions do not
    // follow the numbers: slot 4 is to the right at 231,128.
    const std::vector<std::string> expected = {
        "80:0@160,66", "987:0@395,60", at(105, 0, 167, 96), at(310, 0, 171, 100), at(SpriteOf(1), -1, 167, 96),
        at(105, 1, 199, 80), at(105, 2, 167, 128), at(105, 3, 199, 112), at(105, 4, 231, 128),
        at(SpriteOf(10), -1, 231, 128), at(105, 5, 167, 160), at(105, 6, 199, 144), at(105, 7, 199, 176),
        at(105, 8, 231, 160)};
    // Stops the test if fewer sprites were drawn, since the range taken below would otherwise run
    // past the end. Just this first part is compared, as the cells of the grid follow it.
    ASSERT_GE(d.sprites.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(d.sprites.begin(), d.sprites.begin() + long(expected.size())), expected);
    EXPECT_NEAR(Get(GUI(), "image_speed").Real(), 0.15, 1e-6) << "no inventory item drawn";
    // The script leaves its loop counter on the instance, so 9 shows that the loop went through
    // the nine slots.
    EXPECT_EQ(Get(GUI(), "e").Real(), 9);
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

// The grid: pitch 31 from x 266, a page of 16 from inv_page, amounts above
// 1 in full, markers from the stack's own rarity.
TEST_F(InventoryWindowTest, TheGridShowsAPageWithAmountsAndMarkers)
{
    ASSERT_TRUE(Enter()) << Log();
    Compiled_SetGlobal(v_items, Json(Items()));
    // Slot by slot, this covers rarities -1, 0, 1, 4 and the text "3", an amount that is no
    // number, and an entry that is no struct. Item 1 has rarity 1 in the item table, but its stack
    // says -1, and no marker is expected.
    std::string inv = R"([{"id":1,"amt":1,"rarity":-1},{"id":2,"amt":2,"rarity":0},{"id":3,"amt":1500,"rarity":1},)"
                      R"({"id":4,"amt":1,"rarity":4},{"id":5,"amt":1,"rarity":"3"},{"id":6,"amt":"many"},7)";
    // Seven entries come before this, so the loop fills slots 7 to 15 and completes the page of
    // 16. The stack added after it is slot 16, the first one of page 1.
    for (int k = 7; k < 16; ++k) inv += R"(,{"id":8,"amt":1})";
    inv += R"(,{"id":9,"amt":7}])";
    Hold(inv);
    SetGUI("image_speed", ScriptVar(0.0));
    Drawn d = Draw();
    // A cell's place is 266 + 31 * column and 76 + 31 * row, so slot 15, column 3 and row 3, is at
    // 359,169. The amount stands 21 right and 21 down: slot 1 at 297,76 has its "2" at 318,97.
    // Icons are drawn with frame -1.
    const std::vector<std::string> present = {
        "428:0@266,76", "428:0@359,169", "37:-1@266,76", "50:-1@297,76", "2@318,97", "52:-1@328,76",
        "310:0@332,80", "1500@349,97", "310:3@363,80", "55:-1@266,107", "63:-1@359,169"};
    for (const std::string& p : present) EXPECT_TRUE(d.Has(p)) << p << " in " << d.All();
    for (const char* absent : {"1@287,97", "310:0@270,80", "310:2@270,111", "many@", "310:-"})
        EXPECT_EQ(d.All().find(absent), std::string::npos) << absent;
    // Sixteen cells are drawn although slot 6 holds no usable stack: the cell does not depend on
    // what is in it. The rfind at position 0 tests for the prefix.
    EXPECT_EQ(std::count_if(d.sprites.begin(), d.sprites.end(), [](const std::string& s) { return s.rfind("428:", 0) == 0; }),
              16);
    EXPECT_NEAR(Get(GUI(), "image_speed").Real(), 0.1, 1e-6);
    // The row counter left behind by the script, 4 after a full page of four rows.
    EXPECT_EQ(Get(GUI(), "r").Real(), 4);

    // Page 1: slot 16 in the first cell, fifteen empty cells.
    SetGUI("inv_page", ScriptVar(1.0));
    d = Draw();
    EXPECT_TRUE(d.Has("73:-1@266,76") && d.Has("7@287,97")) << d.All();
    EXPECT_FALSE(d.Has("37:-1@266,76"));
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

// The selection kept inside the inventory, the four buttons and their
// labels.
TEST_F(InventoryWindowTest, TheSelectionKeepsInsideAndTheButtonsShowWhatTheyDo)
{
    ASSERT_TRUE(Enter()) << Log();
    Compiled_SetGlobal(v_items, Json(Items()));
    // Five stacks make 4 the last valid index, so the selection of 10 set next must be pulled back
    // to 4. With the empty inventory further down there is no index left and it becomes kNoone.
    Hold(R"([{"id":8,"amt":1},{"id":8,"amt":1},{"id":8,"amt":1},{"id":8,"amt":1},{"id":8,"amt":1}])");
    SetGUI("slot_selected", ScriptVar(10.0));
    Drawn d = Draw();
    EXPECT_EQ(Selected().Real(), 4);
    EXPECT_TRUE(d.Has("Drop: x1@211,247")) << d.All();
    Hold("[]");
    d = Draw();
    EXPECT_EQ(Selected().Real(), kNoone);
    // Sprite 718 is the button, so without a selection no button and no label may be drawn.
    EXPECT_EQ(d.All().find("718:"), std::string::npos);
    EXPECT_EQ(d.All().find("Drop"), std::string::npos);

    struct Row {
        int id;
        std::vector<std::string> present, absent;
    };
    // Buttons start at y 219 and lie 20 apart, with each label 8 below its button's top: 239 for
    // Drop has its text at 247. A potion has no first button, while the scroll of item 13 gets
    // both labels in the same place.
    const std::vector<Row> rows = {
        {69, {"Unsellable@211,287/8421504"}, {"Set Offert@"}},
        {70, {"Set Offert@211,287", "718:0@188,219", "Equip@211,227"}, {"Unsellable@", "Use@"}},
        {184, {"Unsellable@211,287/8421504"}, {}},
        {186, {"Unsellable@211,287/8421504"}, {}},
        {13, {"Equip@211,227", "Use@211,227"}, {}},
        {11, {"718:0@188,239", "Drop: x7@211,247", "Set Drop@211,267", "718:0@188,279"}, {"718:0@188,219", "Equip@", "Use@"}},
        {12, {"Use@211,227"}, {"Equip@"}},
    };
    // The Drop label shows toDrop and not the stack's amount, which is why the potion's row reads
    // "Drop: x7" with a stack of 1.
    SetGUI("toDrop", ScriptVar(7.0));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Hold(R"([{"id":)" + std::to_string(row.id) + R"(,"amt":1}])");
        SetGUI("slot_selected", ScriptVar(0.0));
        d = Draw();
        for (const std::string& p : row.present) EXPECT_TRUE(d.Has(p)) << p << " in " << d.All();
        for (const std::string& a : row.absent) EXPECT_EQ(d.All().find(a), std::string::npos) << a << " in " << d.All();
    }
    // "Use" over "Equip": the later draw.
    Hold(R"([{"id":13,"amt":1}])");
    d = Draw();
    const auto equip = std::find(d.texts.begin(), d.texts.end(), "Equip@211,227");
    const auto use = std::find(d.texts.begin(), d.texts.end(), "Use@211,227");
    // The iterators point into the list in draw order, so the smaller one was drawn first. That
    // both labels are there is proved by the row of item 13 above, as find gives the end for a
    // missing text.
    EXPECT_TRUE(equip < use);
}

// The details: groups in order, later writes win, the vocation labels,
// the lines closing up at the pitch cOff, server text drawn literally.
TEST_F(InventoryWindowTest, TheDetailsListTheTagsInTheirFixedOrder)
{
    ASSERT_TRUE(Enter()) << Log();
    struct Row {
        const char* tags;
        std::vector<std::string> texts;  // title, then the lines
    };
    // The value reads "Attack" for melee and ranged and "Defense" for other tags that have one.
    // Level goes into the title and wins over points when both are there. Lines follow the groups
    // and not the tags: in the row with a potion and an amulet, the amulet's defense comes before
    // the potion's Mp.
    const std::vector<Row> rows = {
        {R"([{"id":"melee","val":25,"vocation":2}])", {"Sword", "Attack: 25", "Vocation: knight"}},
        {R"([{"id":"wand","elementDmg":30}])", {"Sword", "Elemental: 30"}},
        {R"([{"id":"melee","val":25,"bonusSkill":2,"bonusType":"T"}])", {"Sword", "Attack: 25(+2 T)"}},
        {R"([{"id":"chest","val":12}])", {"Sword", "Defense: 12"}},
        {R"([{"id":"chest","val":12,"bonusSkill":1,"bonusType":"T"}])", {"Sword", "Defense: 12(+1 T)"}},
        {R"([{"id":"potion","hp":100,"level":20}])", {"Sword Level: 20", "Hp: 100"}},
        {R"([{"id":"melee","val":1,"points":3,"level":8}])", {"Sword Level: 8", "Attack: 1"}},
        {R"([{"id":"chest","val":1,"points":3}])", {"Sword Points: 3", "Defense: 1"}},
        {R"([{"id":"ring","val":1,"vocation":20}])", {"Sword", "Defense: 1", "Vocation: mage"}},
        {R"([{"id":"ring","val":1,"vocation":28}])", {"Sword", "Defense: 1", "Vocation: mage/paladin"}},
        {R"([{"id":"ring","val":1,"vocation":16}])", {"Sword", "Defense: 1", "Vocation: 16"}},
        {R"([{"id":"ring","val":1,"vocation":1}])", {"Sword", "Defense: 1", "Vocation: all"}},
        // Matched as script values compare: within the epsilon.
        {R"([{"id":"ring","val":1,"vocation":8.0000001}])", {"Sword", "Defense: 1", "Vocation: paladin"}},
        {R"([{"id":"melee","val":10,"lifeLeech":5,"protectionPercent":10}])",
         {"Sword", "Attack: 10", "Life Leech: 5%", "Protection Percent: 10%"}},
        {R"([{"id":"potion","mp":5,"hp":6,"vocation":10},{"id":"amulet","val":2,"manaLeech":4}])",
         {"Sword", "Defense: 2", "Mp: 5", "Hp: 6", "Mana Leech: 4%"}},
        {R"([{"id":"value","level":7}])", {"Sword Level: 7"}},
        {R"([{"id":"melee","val":3},{"id":"ranged","val":9}])", {"Sword", "Attack: 9"}},
        {R"([7,{"id":"melee"},"x",{"id":"melee","val":2}])", {"Sword", "Attack: 2"}},
    };
    Hold(R"([{"id":20,"amt":1}])");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tags);
        // The inventory stays the same for all the rows. What changes is the record of item 20 in
        // the global table, so each row draws the same stack with other tags.
        Compiled_SetGlobal(v_items, Json(Items(row.tags)));
        SetGUI("slot_selected", ScriptVar(0.0));
        const Drawn d = Draw();
        std::vector<std::string> got;
        // The title and the detail lines share x 262.5, while the button labels are at 211.
        // Filtering by x keeps those labels out of the comparison, which then also catches a line
        // too many.
        for (const std::string& t : d.texts)
            if (t.find("@262.5,") != std::string::npos) got.push_back(t);
        std::vector<std::string> want;
        for (size_t k = 0; k < row.texts.size(); ++k) {
            char at[32];
            // The title is at y 236, the first line at 244 and the following ones 9 further down
            // each time, so the third line is at 262. The format %g leaves out a zero fraction,
            // giving "244".
            std::snprintf(at, sizeof at, "@262.5,%g", k == 0 ? 236.0 : 244.0 + 9.0 * double(k - 1));
            want.push_back(row.texts[k] + at);
        }
        EXPECT_EQ(got, want);
        // The script's own count of lines leaves out the title.
        EXPECT_EQ(Get(GUI(), "tagCount").Real(), double(row.texts.size() - 1));
    }
    // A name with markup shows as typed (its bracket the literal one the
    // fonts draw as "["), in white.
    Compiled_SetGlobal(v_items, Json(Items(R"([{"id":"value"}])", "[c_red]Evil")));
    const Drawn d = Draw();
    // The literal is split in two because a hex escape takes in as many hex digits as follow it:
    // joined up, the "c" of c_red would become part of the last escape.
    EXPECT_TRUE(d.Has("\xEE\x81\x9B" "c_red]Evil@262.5,236")) << d.All();
}

// The close button: the pair set directly (the selection kept), the
// frame ended before the titles.
TEST_F(InventoryWindowTest, TheCloseButtonClosesAndKeepsTheSelection)
{
    ASSERT_TRUE(Enter()) << Log();
    Compiled_SetGlobal(v_items, Json(Items()));
    Hold(R"([{"id":8,"amt":1},{"id":8,"amt":1}])");
    // Both halves of the pair are set, as the game needs one script for input and one for drawing.
    // The checks below expect both to change together.
    SetGUI("menu_state", Compiled_GetGlobal(v_menu_inventory));
    SetGUI("menu_state_draw", Compiled_GetGlobal(v_menu_inventory_draw));
    SetGUI("slot_selected", ScriptVar(1.0));
    // The point lies on the close button drawn at 395,60. Move, button down and update must come
    // before Draw, because it is the drawing script itself that reacts to the press here.
    IO_OnMouseMove(400 * kScale, 65 * kScale);
    IO_OnMouseButtonDown(1, 400 * kScale, 65 * kScale);
    IO_Update();
    const Drawn d = Draw();
    EXPECT_EQ(d.sprites, (std::vector<std::string>{"80:0@160,66", "987:0@395,60"}));
    EXPECT_TRUE(d.texts.empty());
    EXPECT_TRUE(Get(GUI(), "menu_state_draw") == Compiled_GetGlobal(v_menu_closed_draw));
    EXPECT_TRUE(Get(GUI(), "menu_state") == Compiled_GetGlobal(v_menu_closed));
    EXPECT_TRUE(Get(GUI(), "menu_clicked").Bool());
    EXPECT_EQ(Selected().Real(), 1);
    // The button is let go and the state updated, so that no held button is left over for what
    // runs next.
    IO_OnMouseButtonUp(1, 400 * kScale, 65 * kScale);
    IO_Update();
}

// The messages of the input script between the test's marks (the HUD's
// "no target" report), pings and marks left out.
std::vector<std::vector<std::string>> Segments(const std::vector<std::string>& received)
{
    // Starts with one open segment for whatever arrives before the first mark. A mark closes the
    // current segment by opening the next, so n marks always give n + 1 segments, some of them
    // perhaps empty.
    std::vector<std::vector<std::string>> out(1);
    for (const std::string& m : received) {
        if (Peer_JsonMatches(R"({"Type":"AttackUpdate"})", m)) {
            out.emplace_back();
            continue;
        }
        // Messages of other kinds are dropped without notice, so a row that expects nothing heard
        // speaks for these four kinds.
        for (const char* kind : {"ItemInvDrop", "EquipItem", "UseItem", "UseItems"})
            if (Peer_JsonMatches(std::string(R"({"Type":")") + kind + "\"}", m)) out.back().push_back(m);
    }
    return out;
}

// Releases select, presses act, as the server hears them; the prompts the
// presses open; the mended cases.
TEST_F(InventoryWindowTest, ReleasesSelectAndPressesActAsTheServerHearsThem)
{
    const double kFuture = 4102444800000;  // 2100
    // act does the clicks and its own checks at once. The heard patterns are compared after the
    // whole run, when the peer has finished, while asked and trace are checked right after act.
    struct Row {
        const char* what;
        std::function<void()> act;
        std::vector<const char*> heard;
        std::vector<const char*> asked = {};  // prompts opened
        const char* trace = "";
    };
    auto input = [](int x, int y, bool press) { Input(x, y, press); };
    auto select = [&](double slot) { SetGUI("slot_selected", ScriptVar(slot)); };
    auto clicked = [] { return Get(GUI(), "menu_clicked").Bool(); };
    std::vector<Row> rows = {
        {"release at (300, 120) selects 5; on page 1, 21",
         [&] {
             select(kNoone);
             // The point is in column 1 and row 1: 34 and 44 from the grid's corner, past one
             // pitch of 31 and short of two. That gives 1 * 4 + 1 = 5, and on page 1 16 more, 21.
             // The inventory has five stacks, so a release may select an empty cell.
             input(300, 120, false);
             EXPECT_EQ(Selected().Real(), 5);
             EXPECT_TRUE(clicked());
             EXPECT_EQ(Get(GUI(), "slot_drop_amt").Real(), 1);
             SetGUI("inv_page", ScriptVar(1.0));
             input(300, 120, false);
             EXPECT_EQ(Selected().Real(), 21);
             // Rows share the game's state, so the page must go back to 0 or the later clicks
             // would select 16 too high.
             SetGUI("inv_page", ScriptVar(0.0));
         },
         {}},
        {"the right and bottom edges belong to the grid",
         [&] {
             // At x 388 the column comes out as 4, which makes 0 * 4 + 4 = 4. In the same way y
             // 204 gives row 4 and 4 * 4 + 0 = 16.
             input(388, 80, false);
             EXPECT_EQ(Selected().Real(), 4);
             input(270, 204, false);
             EXPECT_EQ(Selected().Real(), 16);
         },
         {}},
        {"a release outside changes nothing",
         [&] {
             select(2);
             input(100, 100, false);
             EXPECT_EQ(Selected().Real(), 2);
             EXPECT_FALSE(clicked());
         },
         {}},
        {"no selection: a press on Drop does nothing",
         [&] {
             select(kNoone);
             input(190, 242, true);
             EXPECT_FALSE(clicked());
         },
         {}},
        {"a press elsewhere with a selection is taken",
         [&] {
             select(0);
             input(100, 100, true);
             EXPECT_TRUE(clicked());
         },
         {}},
        {"Drop without Set Drop sends 1 and ends the selection; a second press finds none",
         [&] {
             select(0);
             input(190, 242, true);
             EXPECT_TRUE(clicked());
             EXPECT_EQ(Selected().Real(), kNoone);
             // The first press ended the selection, so this one is neither taken nor sent, and the
             // row expects a single message.
             input(190, 242, true);
             EXPECT_FALSE(clicked());
         },
         {R"({"Type":"ItemInvDrop","slotInd":0,"dropAmt":1})"}, {}, "dropping..."},
        {"Drop sends the typed amount, then 1 again",
         [&] {
             select(0);
             // The amount is a text here, as the dialog delivers it, and goes out as the text
             // "25". After the drop toDrop is the number 1 again.
             SetGUI("toDrop", ScriptVar("25"));
             input(190, 242, true);
             EXPECT_EQ(Get(GUI(), "toDrop").Real(), 1);
         },
         {R"({"Type":"ItemInvDrop","slotInd":0,"dropAmt":"25"})"}},
        {"Set Drop asks with the stack's amount; Drop while it is open sends nothing, its label keeps the amount",
         [&] {
             select(1);
             SetGUI("toDrop", ScriptVar("25"));
             input(190, 261, true);
             // Slot 1 holds 30, and the prompt offers that amount rather than the "25" already in
             // toDrop.
             EXPECT_EQ(dialogs.asked.back().text, "30") << "the stack's amount by default";
             const Drawn d = Draw();
             EXPECT_TRUE(d.Has("Drop: x25@211,247")) << d.All();
             input(190, 242, true);
             EXPECT_TRUE(clicked());
             // Put back by hand, because the refused drop did not reset it and the next rows start
             // from 1.
             SetGUI("toDrop", ScriptVar(1.0));
         },
         {}, {"Ammount to drop (Maximum 1000):"}, "still being asked"},
        {"banned until later: Drop refused, the press not taken",
         [&] {
             // The cast to int64_t writes the time as plain digits, where to_string on a double
             // would add a decimal part.
             Set(Player(), "ban", Json(R"({"timer":)" + std::to_string(int64_t(kFuture)) + "}"));
             input(190, 242, true);
             EXPECT_FALSE(clicked());
         },
         {}},
        {"a ban that ended, and no ban at all, refuse nothing",
         [&] {
             Set(Player(), "ban", Json(R"({"timer":1000})"));
             input(190, 242, true);
             Set(Player(), "ban", Json(R"({"reason":"none"})"));
             // The first press uses the selection that the refused drop in the row before left at
             // 1. A drop that goes through ends it, so it has to be set again before each further
             // press.
             select(1);
             input(190, 242, true);
             Set(Player(), "ban", ScriptVar());
             select(1);
             input(190, 242, true);
         },
         {R"({"Type":"ItemInvDrop","slotInd":1})", R"({"Type":"ItemInvDrop","slotInd":1})",
          R"({"Type":"ItemInvDrop","slotInd":1})"}},
        {"Equip on the helmet", [&] { select(2); input(190, 221, true); }, {R"({"Type":"EquipItem","slot":2})"}, {},
         "equipping..."},
        {"Equip on a potion sends nothing, counts refreshed",
         [&] {
             // The hotkey entry names item 11 with a count of 0. The inventory holds 7 of it, and
             // the press on Equip brings the count to 7 although no message is sent.
             SetGUI("hotkeys", Json(R"([["inv",11,0]])"));
             select(0);
             input(190, 221, true);
             EXPECT_EQ(CallBuiltin("string", {Get(GUI(), "hotkeys")}).Text(), std::string(R"([ [ "inv",11,7 ] ])"));
         },
         {}},
        {"Set Offert on item 69 opens nothing", [&] { select(3); input(190, 282, true); EXPECT_TRUE(clicked()); }, {}},
        {"Set Offert on item 184 asks price, then amount",
         [&] {
             // Counted before the press, so that the wait is for two new prompts and not for ones
             // opened by earlier rows.
             const size_t before = dialogs.asked.size();
             select(4);
             input(190, 282, true);
             // The second prompt shows once the first is answered.
             EXPECT_TRUE(Until([&] { return dialogs.asked.size() >= before + 2; }, 30));
         },
         {}, {"Set price", "How many items to sell?"}},
        {"a press past the inventory sends nothing, one trace",
         [&] {
             // Slot 40 is far beyond the five stacks. The three presses hit Drop, Equip and Set
             // Drop, and each must leave its own trace, which the loop below counts.
             select(40);
             input(190, 242, true);
             input(190, 221, true);
             input(190, 261, true);
             EXPECT_TRUE(clicked());
         },
         {}, {}, "holds no item"},
    };
    GamePeer peer({});
    std::vector<PeerStep> steps;
    // One mark more than there are rows: the first comes before row 0 and then one ends each row.
    for (size_t i = 0; i <= rows.size(); ++i) steps.push_back(Peer_Listen(R"({"Type":"AttackUpdate"})"));
    // Every prompt is cancelled, so that the queued ones show.
    for (int i = 0; i < 4; ++i) dialogs.Expect({DialogKind::Input, "", false, "", "", 0});
    ASSERT_TRUE(EnterThrough(peer, steps)) << Log() << Traces();
    Compiled_SetGlobal(v_items, Json(Items()));
    // The rows address these stacks by index: 0 potions, 1 swords, 2 the helmet, 3 item 69 and 4
    // item 184. Changing the order here means changing the selected slots above.
    Hold(R"([{"id":11,"amt":7},{"id":8,"amt":30},{"id":1,"amt":1},{"id":69,"amt":1},{"id":184,"amt":1}])");
    VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The dialog host keeps one growing list for the whole test, so the prompts of this row
        // are those from this position on.
        const size_t asked = dialogs.asked.size();
        // Cleared for each row, or a trace left by an earlier one could satisfy the check.
        Traces().clear();
        row.act();
        std::vector<std::string> prompts;
        for (size_t k = asked; k < dialogs.asked.size(); ++k) prompts.push_back(dialogs.asked[k].prompt);
        EXPECT_EQ(prompts, std::vector<std::string>(row.asked.begin(), row.asked.end()));
        if (*row.trace) {
            EXPECT_NE(Traces().find(row.trace), std::string::npos) << Traces();
        }
        if (std::string(row.trace) == "holds no item") {
            size_t n = 0;
            // Searching again from at + 1 counts every occurrence, as a single find would not tell
            // one trace from three.
            for (size_t at = Traces().find(row.trace); at != std::string::npos; at = Traces().find(row.trace, at + 1)) ++n;
            EXPECT_EQ(n, 3u) << "one trace a press";
        }
        // Clearing the target makes the game send the AttackUpdate that serves as the mark. It
        // must come after act, so that the row's messages fall in the segment before it.
        Compiled_CallMethod(Compiled_GetMember(gui, v_setTarget), gui, gui, ScriptVar(kNoone));
    }
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    const auto heard = Segments(peer.Received());
    // Rows + 1 marks give rows + 2 segments. Segment 0 is what came before the first mark and the
    // last is what came after the final one, so row i is found at i + 1.
    ASSERT_EQ(heard.size(), rows.size() + 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const std::vector<std::string>& got = heard[i + 1];
        // The sizes must agree before the loop, since it uses one index for both lists.
        ASSERT_EQ(got.size(), rows[i].heard.size()) << (got.empty() ? "" : got[0]);
        for (size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(Peer_JsonMatches(rows[i].heard[k], got[k])) << got[k];
    }
}

// The character of the road below: a potion, 40 runes and a helmet.
std::string RoadCharacter()
{
    std::string items = "[";
    // Forty records with the id equal to the position. Items 7, 12 and 30 are the ones carried and
    // get tags; the rest are fillers that keep the positions right.
    for (int k = 0; k < 40; ++k) {
        std::string item = R"({"id":)" + std::to_string(k) + R"(,"name":"Item )" + std::to_string(k) + R"("})";
        if (k == 7) item = R"({"id":7,"name":"Potion","tags":[{"id":"potion","hp":30}]})";
        if (k == 12) item = R"({"id":12,"name":"Rune","tags":[{"id":"rune"}]})";
        if (k == 30) item = R"({"id":30,"name":"Leather Helmet","tags":[{"id":"helmet","val":2,"rarity":2}]})";
        items += (k ? "," : "") + item;
    }
    items += "]";
    // The reply brings its own item table, so the tests using it do not set the global items. The
    // slots are 0 for the potions, 1 for the runes and 2 for the helmet, and the entity id 1001 is
    // the one that the inventory update in the last test names.
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1001,"worldInd":3,"x":10,"y":7,"name":"Brenna",)"
           R"("level":1,"experience":37,"hp":80,"maxHp":100,"mp":30,"maxMp":50,"canChangeName":false,"factor":2,)"
           R"("antilogout":0,"vocation":2,"inv":[{"id":7,"amt":5},{"id":12,"amt":40},{"id":30,"amt":1,"rarity":2}],)"
           R"("equip":[-4,-4,-4,-4,-4,-4,-4,-4,-4],"ban":{"timer":0},)"
           R"("pvp":{"enabled":0,"timer":{"pvp":0,"skullExpire":{},"frags":[]}},"hotkeys":[]},)"
           R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":50,"maxAtrDefense":100,)"
           R"("movementFactor":1,"timezone":0,"items":)" +
           items + R"(,"spells":[]})";
}

// The road as a player takes it, against the peer: the Inventory button
// of the top bar opens the window (its panel on the screen), a click on
// the runes' cell selects them, Set Drop asks for the amount and the
// dialog answers 25, Drop sends it as typed; the helmet's cell, then
// Equip.
TEST_F(InventoryWindowTest, ThePlayerDropsAnAmountAndEquipsTheHelmet)
{
    m_screen.Watch();
    GamePeer peer({});
    // The steps are taken in order, so the drop must be heard before the equip. The peer sends no
    // inventory back, which is why the helmet is still in slot 2 after the drop.
    const std::vector<PeerStep> steps = {
        Peer_Listen(R"({"Type":"ItemInvDrop","slotInd":1,"dropAmt":"25"})"),
        Peer_Listen(R"({"Type":"EquipItem","slot":2})"),
    };
    dialogs.Expect({DialogKind::Input, "Ammount to drop", true, "25", "", 1});
    ASSERT_TRUE(EnterThrough(peer, steps, kWorld, kOther, RoadCharacter())) << Log() << Traces();
    auto frames = [&](int n) { PeerFrames(peer, n); };
    auto click = [&](int x, int y) { PeerClick(peer, x, y); };
    // The panel's fill under the grid's left, before and after.
    auto panel = [&] { return Count(165, 220, 185, 300, 28, 34, 48, 4); };
    frames(2);
    // Finding none of the colour before the click is what lets the later count prove that the
    // window is on the screen.
    EXPECT_EQ(panel(), 0);
    click(420, 8);
    frames(1);
    ASSERT_TRUE(Get(GUI(), "menu_state") == Compiled_GetGlobal(v_menu_inventory));
    EXPECT_GT(panel(), 1000) << "the window's panel";
    click(300, 90);
    ASSERT_EQ(Selected().Real(), 1);
    click(190, 261);
    // The answer arrives some frames after the click, so the test waits for it with the peer kept
    // running. The comparison is with the text "25", not the number.
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(GUI(), "toDrop") == ScriptVar("25");
    })) << Traces();
    // One more frame draws the label with the new amount before the pixels are counted.
    frames(1);
    EXPECT_GT(White(188, 239, 232, 255), 4) << "Drop: x25";
    click(190, 242);
    EXPECT_EQ(Get(GUI(), "toDrop").Real(), 1);
    // With 74 from the grid's left edge the point is in column 2, so slot 2, the helmet.
    click(340, 90);
    EXPECT_EQ(Selected().Real(), 2);
    click(190, 221);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

// A drop ends the selection, as the server's answer would otherwise pick
// for the player: the 40 runes dropped whole, the helmet slides into
// their slot; the window then shows no details and no buttons, a second
// Drop press sends nothing, and the helmet picked anew reads Drop: x1.
TEST_F(InventoryWindowTest, ADropEndsTheSelectionBeforeTheNextStackSlidesIn)
{
    const char* end = R"({"Type":"Mark","row":999})";
    GamePeer peer({});
    // The peer answers the drop with an inventory that lacks the runes, so the helmet moves from
    // slot 2 to slot 1, the very slot that was selected. The mark at the end shows that everything
    // sent before it has been heard.
    const std::vector<PeerStep> steps = {
        Peer_Listen(R"({"Type":"ItemInvDrop","slotInd":1,"dropAmt":"40"})"),
        Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"updateInv","entityId":1001,)"
                  R"("inv":[{"id":7,"amt":5},{"id":30,"amt":1,"rarity":2}],"equip":[-4,-4,-4,-4,-4,-4,-4,-4,-4]}]})"),
        Peer_Listen(end),
    };
    dialogs.Expect({DialogKind::Input, "Ammount to drop", true, "40", "", 1});
    ASSERT_TRUE(EnterThrough(peer, steps, kWorld, kOther, RoadCharacter())) << Log() << Traces();
    auto frames = [&](int n) { PeerFrames(peer, n); };
    auto click = [&](int x, int y) { PeerClick(peer, x, y); };
    frames(2);
    click(420, 8);
    ASSERT_TRUE(Get(GUI(), "menu_state") == Compiled_GetGlobal(v_menu_inventory));
    click(300, 90);
    ASSERT_EQ(Selected().Real(), 1);
    click(190, 261);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(GUI(), "toDrop") == ScriptVar("40");
    })) << Traces();
    click(190, 242);
    EXPECT_EQ(Selected().Real(), kNoone);
    // Waits until the update has been applied, three stacks down to two. Drawing sooner would show
    // the old inventory and prove nothing about the slide.
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Get(Player(), "inv").Length() == 2;
    })) << Traces();
    Drawn d = Draw();
    EXPECT_EQ(d.All().find("718:"), std::string::npos) << d.All();
    EXPECT_EQ(d.All().find("Leather Helmet"), std::string::npos) << d.All();
    // Pressed with no selection, while slot 1 now holds the helmet. If the selection had survived,
    // this press would send a second drop for it.
    click(190, 242);
    click(300, 90);
    ASSERT_EQ(Selected().Real(), 1);
    d = Draw();
    // The amount is back to 1 after the drop of 40, and the name shows that the same cell now
    // stands for the helmet.
    EXPECT_TRUE(d.Has("Drop: x1@211,247") && d.Has("Leather Helmet@262.5,236")) << d.All();
    std::vector<std::string> drops;
    for (const std::string& m : HeardThrough(peer, end))
        if (Peer_JsonMatches(R"({"Type":"ItemInvDrop"})", m)) drops.push_back(m);
    // Counted over what the peer heard up to the mark, so a drop sent by the second press would be
    // included.
    EXPECT_EQ(drops.size(), 1u) << (drops.empty() ? "" : drops.back());
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

}  // namespace
