// The hunting statistics window in the world room on the game's own data
// file, drawn on the offscreen window while a session runs: 40 loot
// entries and 20 supplies used (20 supply stacks carried, each 10 fewer
// than at the start).
//
// BM_HuntingWindow runs the window's drawing script: the supply snapshot,
// the loot merged, the supplies used, and the frame, texts, icons and
// button. The anchor makes the same sprite draws and draws the same texts
// by the engine's text calls (BenchGame_Text), directly, with the texts
// the window shows (made once beforehand) and works out the
// three tallies as plain C++ loops over the same data. Goal: at most 2
// times the anchor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "Bench_GameDraw.h"

// Puts one hunting session into the world room and times two ways of drawing its statistics.
// StartGame, run once through Started, fills the plain C++ tables and gives the player object
// matching script data, so both benchmarks start from the same figures. BM_HuntingWindow calls the
// drawing script against that player state. BM_HuntingDirectCalls lays out cells and lines once,
// then repeats the tallies and draws those prepared values each frame. The item data, stacks and
// loot depend on each other through item ids and sprite numbers, so they have to be changed
// together.
RValue& dvl_Script_menu_analyzer_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                      RValue** args);
RValue& dvl_Script_timeToString(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);
RValue& dvl_Script_getItemAnalyzer(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                   RValue** args);

namespace {

constexpr int kSupplies = 20, kLoot = 40;
constexpr int kStartAmount = 50, kUsed = 10;
constexpr double kWhite = 16777215, kLime = 65280, kRed = 255;

CompiledBuiltin b_draw_sprite{"draw_sprite"};
CompiledBuiltin b_draw_sprite_ext{"draw_sprite_ext"};
CompiledBuiltin b_sprite_exists{"sprite_exists"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_items{"items"};
CompiledVariable v_sprite{"sprite"};
CompiledVariable v_inv{"inv"};
CompiledVariable v_analyzer_state{"analyzer_state"};
CompiledVariable v_initItemCounter{"initItemCounter"};
CompiledVariable v_resultListLoot{"resultListLoot"};
CompiledVariable v_sessionTimer{"sessionTimer"};

CInstance* g_client = nullptr;
CInstance* g_gui = nullptr;
ScriptVar g_player;

// The data both sides work on: each supply item's sprite and unit value,
// the stacks carried and at the start, the loot picked up.
struct Supply {
    // The sprite number doubles as the key that Usage compares, and value is the price of one
    // unit.
    double sprite, value;
};
std::vector<Supply> g_supplies;
struct Stack {
    // The id counts from 1, so Snapshot finds the item at g_supplies[id - 1]; an id outside 1 to
    // kSupplies would read past the table.
    int id, amount;
};
std::vector<Stack> g_startStacks, g_stacks;
struct Entry {
    double key, amount, value;
};
std::vector<Entry> g_loot;

// The supply's value equals its id: item 7 is a potion worth 7, item 8 a rune worth 8. StartGame
// writes the same values into g_supplies, so a change here needs one there too.
std::string Items()
{
    // Items 1..20 are potions and runes worth k each; the rest plain.
    std::string out = "[";
    for (int k = 0; k < 255; ++k) {
        out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k);
        if (k >= 1 && k <= kSupplies)
            out += std::string(R"(,"tags":[{"id":")") + (k % 2 ? "potion" : "rune") + R"("},{"id":"value","val":)" +
                   std::to_string(k) + "}]";
        out += "}";
    }
    return out + "]";
}

// One stack for each supply id, all of the same size. StartGame calls it with 50 for the
// character's start and with 40 for the state after use.
std::string Inventory(int amount)
{
    std::string out = "[";
    for (int k = 1; k <= kSupplies; ++k)
        out += (k > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"amt":)" +
               std::to_string(amount) + "}";
    return out + "]";
}

// Each entry is an array in the order sprite, amount, value. The loop indexes g_loot without a
// check, so it may run only once kLoot entries are there, which StartGame ensures by returning
// early otherwise.
ScriptVar LootList()
{
    ScriptVar list = ScriptVar::NewArray();
    for (int i = 0; i < kLoot; ++i) {
        ScriptVar e = ScriptVar::NewArray();
        e[0] = ScriptVar(g_loot[size_t(i)].key);
        e[1] = ScriptVar(g_loot[size_t(i)].amount);
        e[2] = ScriptVar(g_loot[size_t(i)].value);
        list[i] = e;
    }
    return list;
}

bool StartGame()
{
    // The last argument 0 keeps a value already set in the environment. The call comes before the
    // world is entered so that the setting is in place when drawing starts.
    setenv("LP_NUM_THREADS", "0", 0);
    const BenchGameCharacter brenna{
        .canChangeName = false,
        .fields = R"(,"equip":[-4,-4,-4,-4,-4,-4,-4,-4,-4],"inv":)" + Inventory(kStartAmount),
        .items = Items()};
    if (!BenchGame_EnterWorld("bench_game_hunting", BenchGame_ResChar(brenna), R"({"Type":"World","entities":[]})",
                              &g_client, &g_gui))
        return false;
    g_player = Compiled_GetGlobal(v_playerIns);
    const ScriptVar items = Compiled_GetGlobal(v_items);
    for (int k = 1; k <= kSupplies; ++k) {
        // g_supplies is filled in id order, which makes position id - 1 hold item id. The two
        // stack tables get 50 and 40 of the same id.
        g_supplies.push_back({Compiled_GetMember(items[k], v_sprite).Real(), double(k)});
        g_startStacks.push_back({k, kStartAmount});
        g_stacks.push_back({k, kStartAmount - kUsed});
    }
    // Loot: forty items of their own sprites, amounts above and below 1,000.
    for (int k = kSupplies + 1; k < items.Length() && int(g_loot.size()) < kLoot; ++k) {
        const ScriptVar sprite = Compiled_GetMember(items[k], v_sprite);
        // An item without an existing sprite is passed over, so the loot ids need not be
        // consecutive.
        if (!Compiled_CallBuiltin(b_sprite_exists, g_gui, g_gui, sprite).Bool()) continue;
        // The amount grows by 97 with each entry kept: 1, 98, 195 and so on up to 3784. The
        // twelfth, 1068, is the first above 1,000 and so the first shown in thousands.
        g_loot.push_back({sprite.Real(), double(1 + int(g_loot.size()) * 97), 3});
    }
    if (int(g_loot.size()) < kLoot) return false;
    // The session running with its starting snapshot, then 10 of each used.
    Compiled_SetMember(g_player, v_initItemCounter,
                       Compiled_CallScript(dvl_Script_getItemAnalyzer, g_gui, g_gui, g_player));
    // The smaller inventory has to be set after the snapshot above; taken later, the snapshot
    // would already hold 40 of each and no supply would count as used.
    Compiled_SetMember(g_player, v_inv,
                       Compiled_CallBuiltin(g_benchJsonParse, g_gui, g_gui, ScriptVar(Inventory(kStartAmount - kUsed).c_str())));
    Compiled_SetMember(g_player, v_analyzer_state, ScriptVar(1.0));
    Compiled_SetMember(g_player, v_sessionTimer, ScriptVar(0.0));
    Compiled_SetMember(g_player, v_resultListLoot, LootList());
    // The snapshot must list every supply, otherwise the session counts as not started and both
    // benchmarks are skipped.
    return Compiled_GetMember(g_player, v_initItemCounter).Length() == kSupplies;
}

bool Started()
{
    // The static keeps the first result, a failure included, so the world is entered once however
    // often the benchmarks are called and the tables are not filled twice.
    static const bool started = StartGame();
    return started;
}

void BM_HuntingWindow(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its session");
    BenchGame_DrawFrames(
        state,
        [] {
            RValue result = RValue_Undefined();
            dvl_Script_menu_analyzer_draw(g_gui, g_gui, result, 0, nullptr);
            RValue_Release(&result);
        },
        1);
}
BENCHMARK(BM_HuntingWindow)->Unit(benchmark::kMicrosecond);

// --- The anchor.

void Text(const ScriptVar& text, double colour, double s, double h, double v, double x, double y)
{
    BenchGame_Text(g_gui, text, colour, s, h, v, x, y);
}

// The snapshot, the usage and the merged loot as plain loops.
std::vector<Entry> Snapshot(const std::vector<Stack>& stacks)
{
    // Totals per id come first, so two stacks of one item, say 30 and 20, both enter the list as
    // 50.
    std::map<int, int> counts;
    for (const Stack& s : stacks) counts[s.id] += s.amount;
    std::vector<Entry> list, out;
    for (const Stack& s : stacks) {
        const Supply& item = g_supplies[size_t(s.id - 1)];
        list.push_back({item.sprite, double(counts[s.id]), item.value});
    }
    // Entries with equal sprite and amount collapse to the first one. This removes the repeats
    // left by several stacks of one item, but also a different item that happens to share both
    // numbers.
    std::set<std::string> seen;
    for (const Entry& e : list)
        if (seen.insert(std::to_string(int64_t(e.key)) + "_" + std::to_string(int64_t(e.amount))).second)
            out.push_back(e);
    return out;
}

// Lists what shrank between two snapshots: 50 before and 40 after gives an entry of 10 at the
// first snapshot's value. Equal or grown amounts give nothing, and neither does a key absent from
// the second list, since only a match is compared.
std::vector<Entry> Usage(const std::vector<Entry>& first, const std::vector<Entry>& second)
{
    std::vector<Entry> out;
    for (const Entry& a : first)
        for (const Entry& b : second) {
            if (a.key != b.key) continue;
            if (b.amount < a.amount) out.push_back({a.key, a.amount - b.amount, a.value});
            // Only the first entry with the same sprite is compared, even if its amount has not
            // dropped.
            break;
        }
    return out;
}

// Adds up entries of the same sprite, keeping the order of first appearance and the value of the
// first entry. The scan over the output is quadratic in the number of distinct sprites.
std::vector<Entry> Merged(const std::vector<Entry>& list)
{
    std::vector<Entry> out;
    for (const Entry& e : list) {
        bool found = false;
        for (Entry& m : out)
            if (m.key == e.key) {
                m.amount += e.amount;
                found = true;
                break;
            }
        if (!found) out.push_back(e);
    }
    return out;
}

struct Cell {
    ScriptVar icon, text;
    double x, y;
};
// These two lists are globals because the drawing lambda captures nothing and can reach only
// objects of static storage.
std::vector<Cell> g_cells;
std::vector<ScriptVar> g_lines;  // duration, gain, per hour, loot, supplies

void BM_HuntingDirectCalls(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its session");
    // The texts the window shows, made once.
    const ScriptVar duration = Compiled_CallScript(dvl_Script_timeToString, g_gui, g_gui,
                                                   Compiled_GetMember(g_player, v_sessionTimer), ScriptVar());
    const std::vector<Entry> loot = Merged(g_loot), used = Usage(Snapshot(g_startStacks), Snapshot(g_stacks));
    double lootValue = 0, suppliesValue = 0;
    int col = 0, row = 0;
    // Cells fill downwards, four to a column: after row 3 the row returns to 0 and the column
    // advances. Forty loot cells thus take ten columns, from x 98 to 458.
    auto next = [&] {
        if (row + 1 <= 3) {
            ++row;
        } else {
            row = 0;
            ++col;
        }
    };
    // The benchmark library may call this function more than once, and without the clear each call
    // would add the cells again.
    g_cells.clear();
    for (const Entry& e : loot) {
        // Sprite 582 counts at its amount. Other loot counts at a quarter of its value, rounded
        // down for each entry: 98 pieces worth 3 give 294 / 4 = 73.5, so 73.
        lootValue += e.key == 582 ? e.amount : std::floor(e.value * e.amount / 4);
        // Above 1,000 the amount is cut to whole thousands, so 1068 shows as "1k" and 3784 as
        // "3k"; exactly 1000 would stay "1000".
        const std::string shown = e.amount > 1000 ? std::to_string(int64_t(e.amount / 1000)) + "k"
                                                  : std::to_string(int64_t(e.amount));
        g_cells.push_back({ScriptVar(e.key), ScriptVar(("x" + shown).c_str()), 98.0 + 40 * col, 56.0 + 20 * row});
        next();
    }
    // The supplies start a grid of their own, 100 pixels below the loot's first row.
    col = row = 0;
    for (const Entry& e : used) {
        // Supplies count at full value, without the division by four used for loot: 10 used of the
        // item worth 7 add 70.
        suppliesValue += e.value * e.amount;
        g_cells.push_back({ScriptVar(e.key), ScriptVar(("x" + std::to_string(int64_t(e.amount))).c_str()),
                           98.0 + 40 * col, 156.0 + 20 * row});
        next();
    }
    g_lines = {ScriptVar("Session duration: ") + duration, ScriptVar("Experience gain: 0"),
               ScriptVar("Experience per hour: 0"),
               ScriptVar(("Loot: " + std::to_string(int64_t(lootValue))).c_str()),
               ScriptVar(("Supplies: " + std::to_string(int64_t(suppliesValue))).c_str())};
    BenchGame_DrawFrames(
        state,
        [] {
            // The tallies are repeated each frame only for their cost, as the draws below use the
            // prepared cells and lines. DoNotOptimize keeps the compiler from dropping the unused
            // results.
            const std::vector<Entry> first = Snapshot(g_startStacks), second = Snapshot(g_stacks);
            benchmark::DoNotOptimize(Usage(first, second));
            benchmark::DoNotOptimize(Merged(g_loot));
            const ScriptVar zero(0.0), small(0.75), white(kWhite), one(1.0);
            Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, ScriptVar(893.0), zero, ScriptVar(95.0), ScriptVar(2.0));
            Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, ScriptVar(987.0), zero, ScriptVar(278.0), ScriptVar(6.0));
            Text(ScriptVar("Hunting Statistics"), kWhite, 0.6, 0, 0, 98, 4);
            Text(g_lines[0], kWhite, 0.5, 0, 0, 98, 18);
            Text(g_lines[1], kWhite, 0.5, 0, 0, 98, 26);
            Text(g_lines[2], kWhite, 0.5, 0, 0, 98, 34);
            for (const Cell& c : g_cells) {
                Compiled_CallBuiltin(b_draw_sprite_ext, g_gui, g_gui, c.icon, zero, ScriptVar(c.x), ScriptVar(c.y),
                                     small, small, zero, white, one);
                Text(c.text, kWhite, 0.5, 0, 0, c.x + 18, c.y + 5);
            }
            Text(g_lines[3], kLime, 0.5, 0, 0, 98, 46);
            Text(g_lines[4], kRed, 0.5, 0, 0, 98, 146);
            Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, ScriptVar(255.0), zero, ScriptVar(260.0), ScriptVar(236.0));
            Text(ScriptVar("Stop"), kWhite, 0.5, 1, 1, 280, 242);
        },
        1);
}
BENCHMARK(BM_HuntingDirectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
