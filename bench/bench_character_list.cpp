// The character list's Draw GUI with three cards (backgrounds, names,
// levels, last logins, six preview layers, buttons and their captions,
// the press test of each card) on the game's own data file, against the
// floor: the same sprites and texts drawn straight through the draw
// builtins (draw_sprite, draw_sprite_ext, draw_text_transformed in the
// same sprite font). Both draw 20 lists a frame on the offscreen renderer.
// Goal: at most 2 times the anchor; the figure is the ratio of the pair,
// with the seconds per list as a counter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "GameData_Manifest.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "draw/GR_Draw.h"
#include "file/LoadSave.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/IO_Main.h"
#include "platform/Platform_Window.h"
#include "room/Camera.h"
#include "room/Room_Builtins.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "graphics/Graphics_Builtins.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/Internal_Builtins.h"
#include "script/Script_Exception.h"
#include "sprite/TextureLoadManager.h"

// Measures one list drawn two ways inside a started game. The first benchmark to run brings the
// game up, fills the account data, moves to the list's room and keeps a pointer to the list
// instance; the second reuses that state. One side calls the compiled draw event on that instance,
// the other issues a fixed series of builtin calls with positions and texts written out by hand.
// Neither may draw before Started() has returned true. No game step runs while timing, so each
// frame draws the same state.
RValue& dvl_Object_objCharacterList_Draw_64(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                            RValue** args);

namespace {

// Used by both the loops and the counters, so the two must change together. A larger value spreads
// the cost of starting and ending a frame over more lists.
constexpr int kLists = 20;
constexpr int32_t kObjCharacterList = 93;

CompiledVariable v_Account{"Account"};
CompiledVariable v_GUI_outline{"GUI_outline"};
CompiledBuiltin b_json_parse{"json_parse"};
CompiledBuiltin b_room_goto{"room_goto"};
CompiledBuiltin b_draw_sprite{"draw_sprite"};
CompiledBuiltin b_draw_sprite_ext{"draw_sprite_ext"};
CompiledBuiltin b_draw_text_transformed{"draw_text_transformed"};
CompiledBuiltin b_draw_set_font{"draw_set_font"};
CompiledBuiltin b_draw_set_colour{"draw_set_colour"};
CompiledBuiltin b_draw_set_halign{"draw_set_halign"};
CompiledBuiltin b_draw_set_valign{"draw_set_valign"};
CompiledBuiltin b_asset_get_index{"asset_get_index"};

// Set once by StartGame and not owned here. It is non-null whenever Started() returns true.
CInstance* g_list = nullptr;

// Adjacent raw literals join into one JSON array. The names and levels appear again in the texts
// of BM_CharacterListDirectDraws, so a change here must be made there too.
const char* kRows =
    R"([{"id":1,"name":"Arvid","level":8,"lastLogin":1700000000000,"outfit":"Citizen","feet":2105376,)"
    R"("legs":8405024,"body":2105536,"head":8434912},)"
    R"({"id":2,"name":"Brenna","level":31,"lastLogin":1700000500000,"outfit":"Citizen","feet":3158064,)"
    R"("legs":2121760,"body":12599328,"head":9486576},)"
    R"({"id":3,"name":"Cato","level":57,"lastLogin":1700000900000,"outfit":"Citizen","feet":3158064,)"
    R"("legs":2121760,"body":4210816,"head":9486576}])";

void Step()
{
    // With a room change already waiting, the update is skipped and the step goes straight to
    // handling the change.
    if (Run_PendingRoom() == kRoomNothingPending) Run_Update();
    Run_HandleRoomChange();
}

bool StartGame()
{
    if (!BenchGame_Start("bench_character_list", nullptr, true)) return false;
    Step();
    // Three characters in the list's room.
    Compiled_SetGlobal(v_Account, Compiled_CallBuiltin(b_json_parse, nullptr, nullptr, ScriptVar(kRows)));
    // The account rows are stored before this request, so they are already in place when the room
    // is entered.
    Compiled_CallBuiltin(b_room_goto, nullptr, nullptr, ScriptVar(26.0));
    for (int i = 0; i < 3; ++i) Step();
    g_list = Instance_FindFirstById(nullptr, nullptr, kObjCharacterList);
    return g_list != nullptr;
}

bool Started()
{
    // The library may call a benchmark function several times while it settles the iteration
    // count. The static keeps the start to a single run, and a failed start is remembered, not
    // retried.
    static const bool started = StartGame();
    return started;
}

void DrawList()
{
    // A fresh result for each call, so nothing carries over from one list to the next.
    ScriptVar result;
    dvl_Object_objCharacterList_Draw_64(g_list, g_list, result.Value(), 0, nullptr);
}

// The same cards drawn straight: background, three texts, six layers,
// button and caption, per card.
void DrawDirect(const std::vector<ScriptVar>& layers, const std::vector<ScriptVar>& texts)
{
    const ScriptVar zero(0.0), one(1.0), half(0.5), white(16777215.0);
    Compiled_CallBuiltin(b_draw_set_font, nullptr, nullptr, Compiled_GetGlobal(v_GUI_outline));
    Compiled_CallBuiltin(b_draw_set_colour, nullptr, nullptr, white);
    Compiled_CallBuiltin(b_draw_set_halign, nullptr, nullptr, one);
    Compiled_CallBuiltin(b_draw_set_valign, nullptr, nullptr, one);
    for (int card = 0; card < 3; ++card) {
        // The cards start at x = 76, 156 and 236, all at y = 66.
        const double x = 76 + 80 * card, y = 66;
        Compiled_CallBuiltin(b_draw_sprite, nullptr, nullptr, ScriptVar(807.0), zero, ScriptVar(x), ScriptVar(y));
        const double offsets[] = {6, 52, 74};
        // Three consecutive texts belong to each card: card 2 with t = 1 takes texts[7],
        // "Level:\n57", at x = 272, y = 118. The vector must therefore hold nine entries.
        for (int t = 0; t < 3; ++t)
            Compiled_CallBuiltin(b_draw_text_transformed, nullptr, nullptr, ScriptVar(x + 36), ScriptVar(y + offsets[t]),
                                 texts[size_t(card * 3 + t)], half, half, zero);
        // Every layer gets the same blend colour, whereas the rows carry separate colours per
        // character.
        for (const ScriptVar& layer : layers)
            Compiled_CallBuiltin(b_draw_sprite_ext, nullptr, nullptr, layer, zero, ScriptVar(x + 36), ScriptVar(y + 36),
                                 one, one, zero, ScriptVar(2105536.0), one);
        Compiled_CallBuiltin(b_draw_sprite, nullptr, nullptr, ScriptVar(255.0), zero, ScriptVar(x + 16),
                             ScriptVar(y + 90));
        Compiled_CallBuiltin(b_draw_text_transformed, nullptr, nullptr, ScriptVar(x + 36), ScriptVar(y + 96),
                             ScriptVar("Login"), half, half, zero);
    }
}

void BM_CharacterListDrawGui(benchmark::State& state)
{
    if (!Started()) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto _ : state) {
        Graphics_StartFrame();
        for (int i = 0; i < kLists; ++i) DrawList();
        Graphics_EndDeviceFrame();
    }
    // kIsRate divides the lists drawn by the elapsed time and kInvert turns that over: 100
    // iterations in 0.5 s are 2000 lists, so 0.00025 s each.
    state.counters["seconds_per_list"] =
        benchmark::Counter(double(state.iterations()) * kLists, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The unit applies to the reported time of an iteration, which is a whole frame of 20 lists, not
// to the counter.
BENCHMARK(BM_CharacterListDrawGui)->Unit(benchmark::kMicrosecond);

void BM_CharacterListDirectDraws(benchmark::State& state)
{
    if (!Started()) {
        state.SkipWithError("the game did not start");
        return;
    }
    std::vector<ScriptVar> layers;
    // The sprite indices are looked up by joined names, such as "CitizenWalkShands", before the
    // loop, so the lookups stay out of the timing.
    for (const char* suffix : {"hands", "faces", "F", "L", "B", "H"})
        layers.push_back(Compiled_CallBuiltin(b_asset_get_index, nullptr, nullptr,
                                              ScriptVar((std::string("CitizenWalkS") + suffix).c_str())));
    // Ordered name, level, last login for each card, as DrawDirect indexes them.
    const std::vector<ScriptVar> texts = {
        ScriptVar("Arvid"), ScriptVar("Level:\n8"), ScriptVar("Last login:\n1.70e+12"),
        ScriptVar("Brenna"), ScriptVar("Level:\n31"), ScriptVar("Last login:\n1.70e+12"),
        ScriptVar("Cato"), ScriptVar("Level:\n57"), ScriptVar("Last login:\n1.70e+12")};
    for (auto _ : state) {
        Graphics_StartFrame();
        for (int i = 0; i < kLists; ++i) DrawDirect(layers, texts);
        Graphics_EndDeviceFrame();
    }
    state.counters["seconds_per_list"] =
        benchmark::Counter(double(state.iterations()) * kLists, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CharacterListDirectDraws)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
