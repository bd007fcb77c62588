// The account windows on the game's own data file, the character (a
// paladin) in its world room, drawn on the offscreen window.
//
// One frame of the supporter store's drawing script showing the paladin's
// six potion rows, and one frame of the options hub, each against the same
// sprite draws and the same texts drawn by the engine's text calls
// (BenchGame_Text), made directly with what the window shows.
// Goal: each at most 1.5 times its anchor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Bench_Game.h"
#include "Bench_GameDraw.h"
#include "hud/objGUI/objGUI.h"

RValue& dvl_Script_menu_ostrand_shop_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                          RValue** args);
RValue& dvl_Script_menu_options_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr double kWhite = 16777215;

CompiledBuiltin b_draw_sprite{"draw_sprite"};
CompiledBuiltin b_draw_sprite_ext{"draw_sprite_ext"};
CompiledVariable v_storeStruct{"storeStruct"};

CInstance* g_client = nullptr;
CInstance* g_gui = nullptr;

// The paladin's potions as the store lists them: name, description, price,
// icon.
struct Potion {
    const char *name, *description, *price;
    double icon;
};
constexpr Potion kPotions[] = {{"x500 Great Spirit Fluid", "\nRequire level 80.", "5 ZK", 372},
                               {"x500 Great Mana Fluid", "\nRequire level 80.", "4 ZK", 485},
                               {"x500 Strong Life Fluid", "\nRequire level 50.", "3 ZK", 78},
                               {"x500 Strong Mana Fluid", "\nRequire level 50.", "3 ZK", 536},
                               {"x500 Life Fluid", "\n", "2 ZK", 228},
                               {"x500 Mana Fluid", "\n", "2 ZK", 967}};
constexpr const char* kCategories[] = {"Premium", "Costumes", "Utils", "Potions", "Runes", "Exchange"};
constexpr const char* kOptions[] = {"Store Shop", "Harlun's Website", "Change Password"};

bool StartGame()
{
    if (!BenchGame_EnterWorld("bench_game_account", BenchGame_ResChar({.fields = R"(,"vocation":8)"}),
                              R"({"Type":"World","entities":[]})", &g_client, &g_gui))
        return false;
    // The list a click on Potions leaves.
    ScriptVar list = ScriptVar::NewArray();
    int32_t i = 0;
    for (const Potion& p : kPotions) {
        ScriptVar record = ScriptVar::NewArray();
        record[0] = ScriptVar(p.name);
        record[1] = ScriptVar(p.description);
        record[2] = ScriptVar(p.price);
        record[3] = ScriptVar(p.icon);
        list[i++] = record;
    }
    Compiled_SetMember(g_gui, v_storeStruct, list);
    return true;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

void Sprite(double sprite, double x, double y)
{
    Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, ScriptVar(sprite), ScriptVar(0.0), ScriptVar(x), ScriptVar(y));
}

void Text(const ScriptVar& text, double s, double x, double y) { BenchGame_Text(g_gui, text, kWhite, s, 1, 1, x, y); }

void StoreFrame() { Compiled_CallScript(dvl_Script_menu_ostrand_shop_draw, g_gui, g_gui); }

void BM_StoreWindow(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    BenchGame_DrawFrames(state, StoreFrame, 1);
}
BENCHMARK(BM_StoreWindow)->Unit(benchmark::kMicrosecond);

// The anchor: the store's draws made directly, texts joined beforehand.
std::vector<ScriptVar> g_rowTexts;

void StoreDirectFrame()
{
    Sprite(80, 160, 66);
    Text(ScriptVar("Supporter's Store"), 0.75, 280, 66);
    Sprite(987, 395, 60);
    for (int k = 0; k < 6; ++k) {
        const double bx = 186 + 49 * (k % 5), by = 91 + 20 * (k / 5);
        Sprite(718, bx - 21, by - 6);
        Text(ScriptVar(kCategories[k]), 0.6, bx + 2, by + 2);
    }
    const ScriptVar one(1.0), zero(0.0), white(kWhite);
    for (int i = 0; i < 6; ++i) {
        const double x = 170, y = 136 + 34 * i;
        Sprite(226, x - 5, y - 5);
        Sprite(428, x - 4, y - 4);
        Sprite(718, x + 170, y + 2);
        Text(g_rowTexts[size_t(i)], 0.6, x + 100, y + 7);
        Text(ScriptVar(kPotions[i].price), 0.6, x + 190, y + 10);
        Compiled_CallBuiltin(b_draw_sprite_ext, g_gui, g_gui, ScriptVar(kPotions[i].icon), zero, ScriptVar(x - 4),
                             ScriptVar(y - 4), one, one, zero, white, one);
    }
}

void BM_StoreDirectCalls(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    g_rowTexts.clear();
    for (const Potion& p : kPotions) g_rowTexts.push_back(ScriptVar((std::string(p.name) + p.description).c_str()));
    BenchGame_DrawFrames(state, StoreDirectFrame, 1);
}
BENCHMARK(BM_StoreDirectCalls)->Unit(benchmark::kMicrosecond);

void OptionsFrame() { Compiled_CallScript(dvl_Script_menu_options_draw, g_gui, g_gui); }

void BM_OptionsWindow(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    BenchGame_DrawFrames(state, OptionsFrame, 1);
}
BENCHMARK(BM_OptionsWindow)->Unit(benchmark::kMicrosecond);

void OptionsDirectFrame()
{
    Sprite(982, 160, 66);
    Text(ScriptVar("Account"), 0.75, 285, 66);
    Sprite(987, 395, 60);
    for (int i = 0; i < 3; ++i) {
        Sprite(460, 245, 91 + 24 * i);
        Text(ScriptVar(kOptions[i]), 0.6, 290, 100 + 24 * i);
    }
}

void BM_OptionsDirectCalls(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    BenchGame_DrawFrames(state, OptionsDirectFrame, 1);
}
BENCHMARK(BM_OptionsDirectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
