// The inventory window on the game's own data file, the character in its
// world room, drawn on the offscreen window.
//
// One frame of the window's drawing script with 16 stacks on the page,
// five equipped items and the first stack selected (its details: a title
// and four lines, and the four buttons), against the same sprite and
// lettering calls made directly with what the window shows. Goal: at most
// 1.5 times the anchor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Bench_Game.h"
#include "Bench_GameDraw.h"
#include "hud/objGUI/objGUI.h"

// Times one frame of the inventory window against a hand-made list of the same draws. StartGame,
// run once through Started, replaces the global item list, the carried stacks, the equipment and
// the selected slot with fixed data. BM_InventoryWindow then runs the drawing script over that
// state, while BM_InventoryDirectCalls works out sprites and labels beforehand and DirectFrame
// only sends them. The anchor does not read the game's state: its tables repeat StartGame's data
// by hand, so both have to change together.
RValue& dvl_Script_menu_inventory_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr double kWhite = 16777215;
constexpr int kItems = 16;

CompiledBuiltin b_json_parse{"json_parse"};
CompiledBuiltin b_variable_instance_set{"variable_instance_set"};
CompiledBuiltin b_draw_sprite{"draw_sprite"};
CompiledBuiltin b_draw_set_halign{"draw_set_halign"};
CompiledBuiltin b_draw_set_valign{"draw_set_valign"};
CompiledVariable v_items{"items"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_slot_selected{"slot_selected"};

CInstance* g_client = nullptr;
CInstance* g_gui = nullptr;

// Item k: sprite 33 + k % 4 (item icons of the game data); 0 a sword with
// attack, bonus, vocation and life leech, 1 to 4 armour of rarity 1 to 4.
std::string Items()
{
    // The icons repeat every four items: item 6 gets entry 2, sprite 50. The anchor keeps the same
    // table.
    const int sprites[] = {33, 37, 50, 52};
    const char* armour[] = {"amulet", "helmet", "chest", "shield", "ring"};
    std::string out = "[";
    for (int k = 0; k < 20; ++k) {
        std::string tags = R"([{"id":"value","val":3}])";
        if (k == 0) tags = R"([{"id":"melee","val":25,"bonusSkill":2,"bonusType":"sword","vocation":2,"lifeLeech":5}])";
        // Items 1 to 5 take the armour tags in order. The rarity runs 1, 2, 3, 4 and wraps, so
        // item 5 is back at 1.
        if (k >= 1 && k <= 5)
            tags = std::string(R"([{"id":")") + armour[k - 1] + R"(","val":4,"rarity":)" + std::to_string((k - 1) % 4 + 1) + "}]";
        out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"name":"Item )" + std::to_string(k) +
               R"(","sprite":)" + std::to_string(sprites[k % 4]) + R"(,"tags":)" + tags + "}";
    }
    return out + "]";
}

bool StartGame()
{
    if (!BenchGame_EnterWorld("bench_game_inventory", BenchGame_ResChar({}), R"({"Type":"World","entities":[]})",
                              &g_client, &g_gui))
        return false;
    auto json = [](const std::string& text) { return Compiled_CallBuiltin(b_json_parse, g_gui, g_gui, ScriptVar(text.c_str())); };
    // The item list is replaced only after the world has been entered, since the parser call needs
    // g_gui and the inventory below refers to ids of this list.
    Compiled_SetGlobal(v_items, json(Items()));
    std::string inv = "[";
    // Stack k holds 7k + 1 pieces, from 1 to 106, and its rarity cycles through 0 to 4.
    for (int k = 0; k < kItems; ++k)
        inv += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"amt":)" + std::to_string(k * 7 + 1) +
               R"(,"rarity":)" + std::to_string(k % 5) + "}";
    inv += "]";
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    Compiled_CallBuiltin(b_variable_instance_set, g_gui, g_gui, player, ScriptVar("inv"), json(inv));
    Compiled_CallBuiltin(b_variable_instance_set, g_gui, g_gui, player, ScriptVar("equip"),
                         json(R"([{"id":1,"amt":1},{"id":2,"amt":1},{"id":0,"amt":1},{"id":3,"amt":1},)"
                              R"({"id":4,"amt":1},-4,-4,-4,-4])"));
    // Slot 0 holds item 0, whose tags supply the detail lines that the anchor spells out.
    Compiled_SetMember(g_gui, v_slot_selected, ScriptVar(0.0));
    return true;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

void Text(const ScriptVar& text, double s, double h, double v, double x, double y)
{
    BenchGame_Text(g_gui, text, kWhite, s, h, v, x, y);
}

void WindowFrame()
{
    Compiled_CallScript(dvl_Script_menu_inventory_draw, g_gui, g_gui);
}

void BM_InventoryWindow(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    BenchGame_DrawFrames(state, WindowFrame, 1);
}
BENCHMARK(BM_InventoryWindow)->Unit(benchmark::kMicrosecond);

// The anchor: the window's draws with what it shows, worked out once.
struct Sprite {
    // A negative frame stands for the sub-image -1, which DirectFrame passes from one shared
    // value.
    double spr, frame, x, y;
};
struct Label {
    ScriptVar text;
    double s, h, v, x, y;
};
std::vector<Sprite> g_sprites;
std::vector<Label> g_labels;

void DirectFrame()
{
    const ScriptVar sub(-1.0);
    // All sprites go out before any label, so the order within g_sprites decides what covers what:
    // slot background, rarity frame, then icon.
    for (const Sprite& s : g_sprites)
        Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, ScriptVar(s.spr), s.frame < 0 ? sub : ScriptVar(s.frame),
                             ScriptVar(s.x), ScriptVar(s.y));
    Compiled_CallBuiltin(b_draw_set_halign, g_gui, g_gui, ScriptVar(2.0));
    Compiled_CallBuiltin(b_draw_set_valign, g_gui, g_gui, ScriptVar(2.0));
    for (const Label& l : g_labels) Text(l.text, l.s, l.h, l.v, l.x, l.y);
}

void BM_InventoryDirectCalls(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    const int sprites[] = {33, 37, 50, 52};
    const double equipPos[9][2] = {{32, 16}, {64, 0}, {32, 48}, {64, 32}, {96, 48}, {32, 80}, {64, 64}, {64, 96}, {96, 80}};
    // Item ids by equipment slot, the same order as the equip array in StartGame, with -1 for an
    // empty slot.
    const int equipped[9] = {1, 2, 0, 3, 4, -1, -1, -1, -1};
    // Assigning, here and for the labels, discards the entries of an earlier call, so repeated
    // runs do not draw more and more.
    g_sprites = {{80, 0, 160, 66}, {987, 0, 395, 60}};
    for (int e = 0; e < 9; ++e) {
        const double x = 135 + equipPos[e][0], y = 80 + equipPos[e][1];
        g_sprites.push_back({105, double(e), x, y});
        // An empty slot keeps only its background.
        if (equipped[e] < 0) continue;
        // Item 0 has no rarity tag and gets no frame. For the others the rarity less one picks the
        // sub-image: item 4 uses 3.
        if (equipped[e] > 0) g_sprites.push_back({310, double((equipped[e] - 1) % 4), x + 4, y + 4});
        g_sprites.push_back({double(sprites[equipped[e] % 4]), -1, x, y});
    }
    g_labels = {{ScriptVar("Equipment"), 0.75, 1, 1, 216, 66}, {ScriptVar("Inventory"), 0.75, 1, 1, 326, 66}};
    for (int k = 0; k < kItems; ++k) {
        // Four stacks to a row, 31 pixels apart: stack 5 lands at x 297, y 107.
        const double x = 266 + 31 * (k % 4), y = 76 + 31 * (k / 4);
        g_sprites.push_back({428, 0, x, y});
        if (k % 5 >= 1 && k % 5 <= 4) g_sprites.push_back({310, double(k % 5 - 1), x + 4, y + 4});
        g_sprites.push_back({double(sprites[k % 4]), -1, x, y});
        // A single piece shows no number. Only stack 0 has one piece, so this adds 15 labels.
        if (k * 7 + 1 > 1) g_labels.push_back({ScriptVar(std::to_string(k * 7 + 1).c_str()), 0.5, 2, 1, x + 21, y + 21});
    }
    for (const char* line : {"Item 0", "Attack: 25(+2 sword)", "Vocation: knight", "Life Leech: 5%"}) {
        // The position follows from the label count, 2 headings plus 15 amounts. The title finds
        // 17 labels and goes to y 236; the next lines find 18, 19 and 20 and go to 244, 253 and
        // 262. A label added earlier would shift them all.
        const double y = g_labels.size() == 2 + 15 ? 236 : 244 + 9 * double(g_labels.size() - 2 - 15 - 1);
        g_labels.push_back({ScriptVar(line), 0.6, 0, 0, 262.5, y});
    }
    for (double y : {219.0, 239.0, 259.0, 279.0}) g_sprites.push_back({718, 0, 188, y});
    for (auto [text, y] : {std::pair{"Equip", 219.0}, {"Drop: x1", 239.0}, {"Set Drop", 259.0}, {"Set Offert", 279.0}})
        g_labels.push_back({ScriptVar(text), 0.6, 1, 1, 211, y + 8});
    // By now the lists hold 68 sprites and 25 labels, and building them stays outside the measured
    // frames.
    BenchGame_DrawFrames(state, DirectFrame, 1);
}
BENCHMARK(BM_InventoryDirectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
