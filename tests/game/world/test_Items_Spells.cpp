// Items and spells as the player uses them, on the game's own data file in
// world 3: the vocation texts, the spell checks and their debug texts, the
// spell and slot look-ups, the end point of an announced target, the hotkey
// helpers, and what item_use and useSpell send as the scripted peer hears
// it. The test's item and spell databases replace those of the character
// once it is in the world.
#include <functional>
#include <string>
#include <vector>

#include "World_Screen_Fixture.h"
#include "game/peer/Peer_Messages.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constexpr double kDummy = 2002;

CompiledVariable v_items{"items"};
CompiledVariable v_spells{"spells"};
CompiledVariable v_itemId{"itemId"};
CompiledVariable v_sprite_index{"sprite_index"};

// Items by id; every other id has no tags. 7: the potion anyone uses;
// 8: a level-20 potion of knights and paladins; 9: a potion whose
// vocation is outside the rule; 12: the rune spell 1 conjures; 13: a rune
// used on tiles; 14: a rune no spell conjures; 20: a helmet; 21: two
// action tags; 193: used by id; 211: equipment first; 254: no tags.
std::string Items()
{
    std::string out = "[";
    for (int k = 0; k < 260; ++k) {
        std::string tags;
        switch (k) {
        case 7: tags = R"([{"id":"potion","level":1,"vocation":1},{"id":"value","val":30}])"; break;
        case 8: tags = R"([{"id":"potion","level":20,"vocation":10}])"; break;
        case 9: tags = R"([{"id":"potion","level":1,"vocation":99}])"; break;
        case 12: tags = R"([{"id":"rune","reqTarget":"yes"}])"; break;
        case 13: tags = R"([{"id":"rune"}])"; break;
        case 14: tags = R"([{"id":"rune"}])"; break;
        case 20: tags = R"([{"id":"helmet"}])"; break;
        case 21: tags = R"([{"id":"food"},{"id":"food"},{"id":"helmet"}])"; break;
        case 193: tags = R"([{"id":"value"}])"; break;
        case 211: tags = R"([{"id":"helmet"},{"id":"value"}])"; break;
        case 254: tags = R"([])"; break;
        default: break;
        }
        out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"sprite":)" +
               std::to_string(k % 5) + (tags.empty() ? "" : R"(,"tags":)" + tags) + "}";
    }
    return out + "]";
}

// 0: a heal anyone may cast; 1: conjures rune 12 from item 5, for knights
// and sorcerers from level 25; 2: a fire field on any tile; 3: sorcerers
// only; 4: a record without action.
const char* kSpells =
    R"([{"minLevel":1,"vocationAllow":31,"cost":10,"action":{"statusEffect":{"id":"haste"}}},)"
    R"({"minLevel":25,"vocationAllow":6,"cost":50,"action":{"conjuredItem":{"id":12},"consumeId":5}},)"
    R"({"minLevel":1,"vocationAllow":31,"cost":5,"action":{"hitAnywhere":true}},)"
    R"({"minLevel":1,"vocationAllow":4,"cost":5,"action":{}},)"
    R"({"minLevel":1,"vocationAllow":31,"cost":5}])";

// Inventory positions: 0 potion 7, 1 potion 8, 2 potion 9, 3 rune 12,
// 4 rune 13, 5 rune 14, 6 helmet 20, 7 item 21, 8 item 193, 9 item 211,
// 10 item 254, 11 potion 7 again, 12 item 5.
const char* kInv =
    R"([{"id":7,"amt":5},{"id":8,"amt":1},{"id":9,"amt":1},{"id":12,"amt":3},{"id":13,"amt":2},{"id":14,"amt":1},)"
    R"({"id":20,"amt":1},{"id":21,"amt":1},{"id":193,"amt":1},{"id":211,"amt":1},{"id":254,"amt":1},)"
    R"({"id":7,"amt":3},{"id":5,"amt":1}])";

ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }

class ItemsSpellsTest : public WorldScreenTest {
protected:
    // The test's databases and a level-20 knight with 100 mana.
    void Equip()
    {
        Compiled_SetGlobal(v_items, Json(Items()));
        Compiled_SetGlobal(v_spells, Json(kSpells));
        Set("inv", Json(kInv));
        Set("level", ScriptVar(20.0));
        Set("vocation", ScriptVar(2.0));
        Set("mp", ScriptVar(100.0));
        Traces().clear();
    }
    static void Set(const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {Player(), ScriptVar(name), v});
    }
    // A script called by the HUD, as the keys and windows call them.
    static ScriptVar Run(RValue& (*fn)(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**),
                         std::vector<ScriptVar> args = {})
    {
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        std::vector<RValue*> argv;
        for (ScriptVar& a : args) argv.push_back(&a.Value());
        ScriptVar result;
        fn(gui, gui, result.Value(), int(argv.size()), argv.data());
        return result;
    }
    static ScriptVar Tile(double x, double y) { return Json(R"({"x":)" + Num(x) + R"(,"y":)" + Num(y) + "}"); }
    static std::string Num(double v) { return std::to_string(int(v)); }
    static std::string Str(const ScriptVar& v) { return CallBuiltin("string", {v}).Text(); }
    static int Lines(const std::string& text)
    {
        int n = 0;
        for (size_t at = Traces().find(text); at != std::string::npos; at = Traces().find(text, at + 1)) ++n;
        return n;
    }
};

TEST_F(ItemsSpellsTest, VocationTextsListEveryFlagAndNameTheLast)
{
    ASSERT_TRUE(Enter()) << Log();
    const struct {
        double set;
        const char* list;
        const char* name;
    } rows[] = {
        {0, "", ""},
        {32, "", ""},
        {64, "", ""},
        {1, "None ", "none"},
        {4, "Sorcerer ", "sorcerer"},
        {2.9, "Knight ", "knight"},
        {6, "Knight Sorcerer ", "sorcerer"},
        {17, "None Druid ", "druid"},
        {24, "Paladin Druid ", "druid"},
        {31, "None Knight Sorcerer Paladin Druid ", "druid"},
        {-1, "None Knight Sorcerer Paladin Druid ", "druid"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.set);
        EXPECT_EQ(Str(Run(dvl_Script_getVocations, {ScriptVar(r.set)})), r.list);
        EXPECT_EQ(Str(Run(dvl_Script_getVocation, {ScriptVar(r.set)})), r.name);
    }
    // No number at all: the runtime's conversion error reaches the caller.
    EXPECT_THROW(Run(dvl_Script_getVocation, {ScriptVar()}), VXDVLException);
}

TEST_F(ItemsSpellsTest, SpellChecksRunEveryTestAndWriteTheirReasons)
{
    ASSERT_TRUE(Enter()) << Log();
    Equip();
    const ScriptVar player = Player();
    auto usage = [&](double index, const ScriptVar& quiet, const ScriptVar& resources = ScriptVar()) {
        Traces().clear();
        return Run(dvl_Script_validateSpellUsage, {player, ScriptVar(index), quiet, resources}).Bool();
    };
    // Level 20 against 25, a knight allowed (6), mana enough, item 5 carried.
    EXPECT_FALSE(usage(1, ScriptVar(false)));
    EXPECT_EQ(Traces(), "You're not on a high enough magic level (req: 25, you: 20)\n");
    EXPECT_FALSE(usage(1, ScriptVar(true)));
    EXPECT_EQ(Traces(), "");
    // Quiet missing counts as false.
    Traces().clear();
    EXPECT_FALSE(Run(dvl_Script_validateSpellUsage, {player, ScriptVar(1.0)}).Bool());
    EXPECT_EQ(Lines("magic level"), 1);

    // A player of no vocation against a knights' spell: every test writes.
    Set("vocation", ScriptVar(1.0));
    Set("level", ScriptVar(1.0));
    CallBuiltin("variable_struct_set", {ScriptVar(Compiled_GetGlobal(v_spells))[3], ScriptVar("vocationAllow"), ScriptVar(2.0)});
    EXPECT_FALSE(usage(3, ScriptVar(false)));
    EXPECT_EQ(Traces(), "You're not under a vocation, can't use any rune\n"
                        "Can't use this spell under this vocation\n"
                        "Your vocation: None \n"
                        "Spell allowed vocations: Knight \n");
    CallBuiltin("variable_struct_set", {ScriptVar(Compiled_GetGlobal(v_spells))[3], ScriptVar("vocationAllow"), ScriptVar(4.0)});

    // A sorcerer against {knight, sorcerer}: passes at level 25.
    Set("vocation", ScriptVar(4.0));
    Set("level", ScriptVar(25.0));
    EXPECT_TRUE(usage(1, ScriptVar(false)));
    EXPECT_EQ(Traces(), "");
    // Mana short by one: refused, unless resources are left out.
    Set("mp", ScriptVar(49.0));
    EXPECT_FALSE(usage(1, ScriptVar(false)));
    EXPECT_EQ(Traces(), "Can't afford spell (req: 50, you: 49)\n");
    EXPECT_TRUE(usage(1, ScriptVar(false), ScriptVar(true)));
    Set("mp", ScriptVar(100.0));
    // The consumed item gone: refused, the one text even when quiet.
    Set("inv", Json(R"([{"id":7,"amt":1}])"));
    EXPECT_FALSE(usage(1, ScriptVar(true)));
    EXPECT_EQ(Traces(), "No available item for conjure spell\n");
    EXPECT_TRUE(usage(1, ScriptVar(true), ScriptVar(true)));
    Set("inv", Json(R"([{"id":5,"amt":1}])"));
    EXPECT_TRUE(usage(1, ScriptVar(true)));
    // A record without action has no consumed item to test.
    EXPECT_TRUE(usage(4, ScriptVar(false)));
    EXPECT_EQ(Traces(), "");
    // vocationAllow or vocation that is no number: refused, nothing raised.
    CallBuiltin("variable_struct_set", {ScriptVar(Compiled_GetGlobal(v_spells))[0], ScriptVar("vocationAllow"), ScriptVar("all")});
    EXPECT_FALSE(usage(0, ScriptVar(true), ScriptVar(true)));
    Set("vocation", ScriptVar());
    EXPECT_FALSE(usage(2, ScriptVar(true)));
    Set("vocation", ScriptVar(4.0));
    // Level text not comparable: the level test never refuses.
    CallBuiltin("variable_struct_set", {ScriptVar(Compiled_GetGlobal(v_spells))[2], ScriptVar("minLevel"), ScriptVar("9")});
    EXPECT_TRUE(usage(2, ScriptVar(false)));

    // find_spell_by_conjured: the first match; none, or no database: -1.
    Compiled_SetGlobal(v_spells, Json(R"([{"action":{}},{"action":{"conjuredItem":{"id":30}}},)"
                                      R"({"action":{"conjuredItem":{"id":30}}},{"cost":1}])"));
    EXPECT_EQ(Run(dvl_Script_find_spell_by_conjured, {ScriptVar(30.0)}).Real(), 1);
    EXPECT_EQ(Run(dvl_Script_find_spell_by_conjured, {ScriptVar(31.0)}).Real(), -1);
    Compiled_SetGlobal(v_spells, ScriptVar());
    EXPECT_EQ(Run(dvl_Script_find_spell_by_conjured, {ScriptVar(30.0)}).Real(), -1);
}

TEST_F(ItemsSpellsTest, LookUpsEndPointsAndHotkeyHelpers)
{
    ASSERT_TRUE(Enter()) << Log();
    Equip();
    // Item 7 in positions 0 and 11 (5 and 3 of it).
    EXPECT_EQ(Run(dvl_Script_getLastItemSlotInd, {ScriptVar(7.0)}).Real(), 11);
    EXPECT_EQ(Run(dvl_Script_getLastItemSlotInd, {ScriptVar(99.0)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Run(dvl_Script_item_count, {ScriptVar(7.0)}).Real(), 8);
    EXPECT_EQ(Run(dvl_Script_item_pos, {ScriptVar(7.0)}).Real(), 11);
    EXPECT_EQ(Run(dvl_Script_item_count, {ScriptVar(99.0)}).Real(), 0);
    EXPECT_EQ(Run(dvl_Script_item_pos, {ScriptVar(99.0)}).Real(), -4);
    Set("inv", Json("[]"));
    EXPECT_EQ(Run(dvl_Script_item_pos, {ScriptVar(7.0)}).Real(), -4);
    Set("inv", Json(kInv));

    // get_endpoint: a tile's top-left corner; an entity's instance, noone
    // for one the client does not hold or a target of another shape.
    const ScriptVar tile = Run(dvl_Script_get_endpoint, {Json(R"({"targetPos":{"worldInd":3,"x":10,"y":12}})")});
    EXPECT_EQ(Get(tile, "worldInd").Real(), 3);
    EXPECT_EQ(Get(tile, "x").Real(), 320);
    EXPECT_EQ(Get(tile, "y").Real(), 384);
    EXPECT_EQ(Run(dvl_Script_get_endpoint, {Json(R"({"id":2001})")}).Real(), Find(kMonster).Real());
    for (const char* other : {R"({"id":55})", R"({"pos":{"x":1,"y":2}})", R"({"targetPos":{"x":"a","y":2,"worldInd":3}})",
                              R"({"targetPos":7})", "3"})
        EXPECT_EQ(Run(dvl_Script_get_endpoint, {Json(other)}).Real(), -4) << other;

    // hotkey_count: item slots ("inv", and "rune" and "runes" as the keys
    // and the bar take them) take the count or empty; others stay.
    CallBuiltin("variable_instance_set",
                {GUI(), ScriptVar("hotkeys"),
                 Json(R"([-4,["spells",4,1],["inv",7,3],["runes",9,2],["inv",13,0],["rune",12,0],["pot",8,5]])")});
    Run(dvl_Script_hotkey_count);
    EXPECT_EQ(Str(Get(GUI(), "hotkeys")),
              R"([ -4,[ "spells",4,1 ],[ "inv",7,8 ],[ "runes",9,1 ],[ "inv",13,2 ],[ "rune",12,3 ],[ "pot",8,5 ] ])");
    Set("inv", Json(R"([{"id":9,"amt":1}])"));
    Run(dvl_Script_hotkey_count);
    EXPECT_EQ(Str(Get(GUI(), "hotkeys")), R"([ -4,[ "spells",4,1 ],-4,[ "runes",9,1 ],-4,-4,[ "pot",8,5 ] ])");

    // spell_filter: level and vocation only, ascending; empty database.
    Set("mp", ScriptVar(0.0));
    auto filtered = [&] {
        const ScriptVar list = Run(dvl_Script_spell_filter);
        std::string out;
        const int n = CallBuiltin("ds_list_size", {list}).Int();
        for (int i = 0; i < n; ++i) out += Str(CallBuiltin("ds_list_find_value", {list, ScriptVar(double(i))})) + " ";
        CallBuiltin("ds_list_destroy", {list});
        return out;
    };
    Traces().clear();
    EXPECT_EQ(filtered(), "0 2 4 ");  // 1: level 25; 3: sorcerers only
    EXPECT_EQ(Traces(), "");
    Set("level", ScriptVar(25.0));
    EXPECT_EQ(filtered(), "0 1 2 4 ");
    CallBuiltin("variable_struct_set", {ScriptVar(Compiled_GetGlobal(v_spells))[2], ScriptVar("vocationAllow"), ScriptVar()});
    EXPECT_EQ(filtered(), "0 1 4 ");
    Compiled_SetGlobal(v_spells, Json("[]"));
    EXPECT_EQ(filtered(), "");

    // item_drop: a local ground item of the slot's id and sprite; a slot
    // outside the array makes none.
    const int drops = Count(kObjDrop);
    Run(dvl_Script_item_drop, {ScriptVar(100.0), ScriptVar(120.0), Json(kInv), ScriptVar(6.0)});
    ASSERT_EQ(Count(kObjDrop), drops + 1);
    const ScriptVar drop = CallBuiltin("instance_find", {ScriptVar(kObjDrop), ScriptVar(double(drops))});
    EXPECT_EQ(Get(drop, "item").Real(), 20);
    EXPECT_EQ(Get(drop, "itemId").Real(), 20);
    EXPECT_EQ(Get(drop, "sprite_index").Real(), 0);
    Run(dvl_Script_item_drop, {ScriptVar(100.0), ScriptVar(120.0), Json(kInv), ScriptVar(13.0)});
    Run(dvl_Script_item_drop, {ScriptVar(100.0), ScriptVar(120.0), Json(kInv), ScriptVar()});
    EXPECT_EQ(Count(kObjDrop), drops + 1);
}

// The messages the peer heard between two of the test's marks (the HUD's
// "no target" report), the marks themselves and pings left out.
std::vector<std::vector<std::string>> Segments(const std::vector<std::string>& received)
{
    std::vector<std::vector<std::string>> out(1);
    for (const std::string& m : received) {
        if (Peer_JsonMatches(R"({"Type":"AttackUpdate"})", m)) {
            out.emplace_back();
            continue;
        }
        for (const char* kind : {"UseItem", "UseItems", "EquipItem", "UseSpell"})
            if (Peer_JsonMatches(std::string(R"({"Type":")") + kind + "\"}", m)) out.back().push_back(m);
    }
    return out;
}

TEST_F(ItemsSpellsTest, UsesAsTheServerHearsThem)
{
    struct Row {
        const char* what;
        std::function<void()> act;
        std::vector<const char*> heard;  // patterns, in order
    };
    const ScriptVar none;
    const ScriptVar me(kPlayer);
    auto use = [](double slot, const ScriptVar& target) { Run(dvl_Script_item_use, {ScriptVar(slot), target}); };
    auto set = [](const char* name, double v) { Set(name, ScriptVar(v)); };
    std::vector<Row> rows = {
        {"helmet, no target", [&] { use(6, none); }, {R"({"Type":"EquipItem","slot":6})"}},
        {"helmet on the player", [&] { use(6, me); }, {R"({"Type":"EquipItem","slot":6})"}},
        {"193 by id", [&] { use(8, none); }, {R"({"Type":"UseItems","item":193})"}},
        {"193 by id with a target", [&] { use(8, me); }, {R"({"Type":"UseItems","item":193})"}},
        {"211: equipment first", [&] { use(9, me); }, {R"({"Type":"EquipItem","slot":9})"}},
        {"254: no tags", [&] { use(10, me); }, {}},
        {"potion from the window", [&] { use(0, none); }, {}},
        {"potion on the player", [&] { use(0, me); }, {R"({"Type":"UseItem","slotInd":0,"endpoint":1001})"}},
        {"level-20 potion at 19", [&] { set("level", 19); use(1, me); set("level", 20); }, {}},
        {"level-20 potion at 20, knight", [&] { use(1, me); }, {R"({"Type":"UseItem","slotInd":1})"}},
        {"knights' potion, sorcerer", [&] { set("vocation", 4); use(1, me); }, {}},
        {"knights' potion, paladin", [&] { set("vocation", 8); use(1, me); set("vocation", 2); },
         {R"({"Type":"UseItem","slotInd":1})"}},
        {"potion of vocation 99, sorcerer", [&] { set("vocation", 4); use(2, me); set("vocation", 2); },
         {R"({"Type":"UseItem","slotInd":2})"}},
        {"rune 12 below its spell's level", [&] { use(3, ScriptVar(kDummy)); }, {}},
        {"rune 12 at its spell's level", [&] { set("level", 25); use(3, ScriptVar(kDummy)); set("level", 20); },
         {R"({"Type":"UseItem","slotInd":3,"endpoint":2002})"}},
        {"rune nobody conjures at level 1", [&] { set("level", 1); use(5, ScriptVar(kDummy)); set("level", 20); },
         {R"({"Type":"UseItem","slotInd":5})"}},
        {"rune 13 on a roofed tile from outside",
         [&] { Set("underRoof", ScriptVar(false)); use(4, Tile(5, 9)); }, {}},
        {"rune 13 on a roofed tile from under the roof",
         [&] { Set("underRoof", ScriptVar(true)); use(4, Tile(5, 9)); },
         {R"({"Type":"UseItem","slotInd":4,"endpoint":{"x":5,"y":9}})"}},
        {"rune 13 on an open tile", [&] { Set("underRoof", ScriptVar(false)); use(4, Tile(12, 6)); },
         {R"({"Type":"UseItem","slotInd":4,"endpoint":{"x":12,"y":6}})"}},
        {"two action tags: one use", [&] { use(7, me); }, {R"({"Type":"UseItem","slotInd":7})"}},
        {"slot outside inv", [&] { use(13, me); use(-1, me); Run(dvl_Script_item_use, {none, me}); }, {}},
        {"no HUD", [&] {
             CallBuiltin("instance_deactivate_object", {ScriptVar(kObjGUI)});
             Run(dvl_Script_item_use, {ScriptVar(0.0), me});
             CallBuiltin("instance_activate_object", {ScriptVar(kObjGUI)});
         }, {}},
        {"spell on the player", [&] { Run(dvl_Script_useSpell, {ScriptVar(0.0), me}); },
         {R"({"Type":"UseSpell","spell":0,"target":1001})"}},
        {"spell on a tile", [&] { Run(dvl_Script_useSpell, {ScriptVar(2.0), Tile(12, 6)}); },
         {R"({"Type":"UseSpell","spell":2,"target":{"x":12,"y":6}})"}},
        {"spell refused, counts refreshed",
         [&] {
             CallBuiltin("variable_instance_set", {GUI(), ScriptVar("hotkeys"), Json(R"([["inv",7,1]])")});
             Run(dvl_Script_useSpell, {ScriptVar(1.0), me});
             EXPECT_EQ(Str(Get(GUI(), "hotkeys")), R"([ [ "inv",7,8 ] ])");
         },
         {}},
        {"spell short of mana", [&] { set("mp", 4); Run(dvl_Script_useSpell, {ScriptVar(2.0), me}); set("mp", 100); },
         {}},
    };
    GamePeer peer({});
    std::vector<PeerStep> steps;
    for (size_t i = 0; i <= rows.size(); ++i) steps.push_back(Peer_Listen(R"({"Type":"AttackUpdate"})"));
    const char* world =
        R"({"Type":"World","entities":[{"type":5,"entityId":2001,"worldInd":3,"x":20,"y":7,"name":"Rat","hp":10,"maxHp":10},)"
        R"({"type":5,"entityId":2002,"worldInd":3,"x":10,"y":10,"name":"Target Dummy","hp":50,"maxHp":50}]})";
    ASSERT_TRUE(EnterThrough(peer, steps, world, kDummy)) << Log() << Traces();
    Equip();
    for (const Row& row : rows) {
        row.act();
        Call(v_setTarget, ScriptVar(kNoone));
    }
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    const auto heard = Segments(peer.Received());
    ASSERT_EQ(heard.size(), rows.size() + 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const std::vector<std::string>& got = heard[i + 1];
        ASSERT_EQ(got.size(), rows[i].heard.size()) << (got.empty() ? "" : got[0]);
        for (size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(Peer_JsonMatches(rows[i].heard[k], got[k])) << got[k];
    }
}

// The hunting tallies. Items by id: 1 a potion worth 30 and 6 one worth
// 50, both of sprite 101; 2 ammunition; 3 a spear; 4 a rune with a single
// tag; 5 a helmet; 7 a sword; 0 no tags.
TEST_F(ItemsSpellsTest, TalliesSnapshotUsageAndLoot)
{
    ASSERT_TRUE(Enter()) << Log();
    Equip();
    Compiled_SetGlobal(v_items, Json(R"([{"id":0,"sprite":100},)"
                                     R"({"id":1,"sprite":101,"tags":[{"id":"potion"},{"id":"value","val":30}]},)"
                                     R"({"id":2,"sprite":102,"tags":[{"id":"ammo"},{"id":"value","val":2}]},)"
                                     R"({"id":3,"sprite":103,"tags":[{"id":"spear"},{"id":"value","val":7}]},)"
                                     R"({"id":4,"sprite":104,"tags":[{"id":"rune"}]},)"
                                     R"({"id":5,"sprite":105,"tags":[{"id":"helmet"},{"id":"value","val":9}]},)"
                                     R"({"id":6,"sprite":101,"tags":[{"id":"potion"},{"id":"value","val":50}]},)"
                                     R"({"id":7,"sprite":107,"tags":[{"id":"melee"},{"id":"value","val":9}]}])"));
    auto text = [](const ScriptVar& v) { return std::string(CallBuiltin("json_stringify", {v}).Text()); };

    const struct {
        const char* inv;
        const char* equip;
        const char* snapshot;
    } snapshots[] = {
        {R"([{"id":5,"amt":1},{"id":0,"amt":4}])", R"([-4,-4,{"id":7,"amt":1}])", "[]"},
        // Two stacks give one entry of their total; another item of the same
        // sprite and amount merges with it; a rune without a second tag is
        // worth 0.
        {R"([{"id":1,"amt":30},{"id":2,"amt":10},{"id":1,"amt":70},{"id":4,"amt":3},{"id":6,"amt":100}])",
         R"([-4,-4,-4])", "[[101,100,30],[102,10,2],[104,3,0]]"},
        // The equipped spear counts what the inventory holds of it: carried
        // too, it gives one entry.
        {R"([{"id":3,"amt":2}])", R"([-4,-4,{"id":3,"amt":1}])", "[[103,2,7]]"},
        {R"([{"id":2,"amt":5}])", R"([-4,-4,{"id":3,"amt":1}])", "[[102,5,2],[103,0,7]]"},
        // An empty weapon slot, or equipment of the wrong shape, adds nothing;
        // stacks that are no structs are skipped.
        {R"([7,{"id":2,"amt":5}])", R"([-4,-4])", "[[102,5,2]]"},
        {R"({"id":2})", R"("spear")", "[]"},
    };
    for (const auto& row : snapshots) {
        Set("inv", Json(row.inv));
        Set("equip", Json(row.equip));
        EXPECT_EQ(text(Run(dvl_Script_getItemAnalyzer, {Player()})), text(Json(row.snapshot))) << row.inv << " " << row.equip;
    }

    const struct {
        const char* first;
        const char* second;
        const char* used;
    } usages[] = {
        // Fell: the difference with the starting value; the same or more: nothing.
        {"[[101,100,30],[102,10,2]]", "[[102,4,9],[101,60,31]]", "[[101,40,30],[102,6,2]]"},
        {"[[101,100,30],[102,10,2]]", "[[101,100,30],[102,12,2]]", "[]"},
        // Used up, so absent now: nothing. The first equal key decides.
        {"[[101,100,30],[102,10,2]]", "[[101,50,30],[101,150,30]]", "[[101,50,30]]"},
        {"[[101,100,30]]", "[[101,150,30],[101,50,30]]", "[]"},
        {"[7,[101],[101,100,30]]", "[[101,90,30],3]", "[[101,10,30]]"},
        {"[]", "[[101,90,30]]", "[]"},
    };
    for (const auto& row : usages) {
        const ScriptVar first = Json(row.first), second = Json(row.second);
        EXPECT_EQ(text(Run(dvl_Script_compareArray, {first, second})), text(Json(row.used))) << row.first << " " << row.second;
        EXPECT_EQ(text(first), text(Json(row.first)));
    }

    const struct {
        const char* list;
        const char* merged;
    } loots[] = {
        {R"([[1,3,"a"],[2,1,"b"],[1,2,"c"]])", R"([[1,5,"a"],[2,1,"b"]])"},
        {"[]", "[]"},
        {R"([[1,3,"a"],[2,1,"b"]])", R"([[1,3,"a"],[2,1,"b"]])"},
        {R"([[582,1500,0],"x",[582,500,0,9],[1]])", "[[582,2000,0]]"},
    };
    for (const auto& row : loots) {
        const ScriptVar list = Json(row.list);
        const ScriptVar merged = Run(dvl_Script_consolidate_loot, {list});
        EXPECT_EQ(text(merged), text(Json(row.merged))) << row.list;
        EXPECT_EQ(text(list), text(Json(row.list))) << "the list itself changed";
    }
}

}  // namespace
