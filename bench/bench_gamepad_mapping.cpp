// Parsing a 750-row controller mapping database: ours against SDL2's
// SDL_GameControllerAddMappingsFromRW over the same text. The rows name
// Linux: SDL passes over rows of other platforms unread. Goal: within 2 x.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <string>

#include "io/Gamepad_Mapping.h"

namespace {

const std::string& Database()
{
    // Built on the first call and kept for the life of the program, so both benchmarks read the
    // same bytes and neither builds them inside its timed loop.
    static const std::string text = [] {
        std::string t = "# Windows\n";
        char row[512];
        for (int i = 0; i < 750; ++i) {
            // The first field is 32 hex digits and differs in every row: i fills one group, and i
            // * 7919 cut to 16 bits another, so i = 9 gives 71271 & 0xFFFF = 5735, written 1667.
            std::snprintf(row, sizeof row,
                          "03000000%04x0000%04x000000000000,Pad %d,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
                          "dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:a3,leftx:a0,"
                          "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:a4,rightx:a2,righty:a5,start:b9,"
                          "x:b0,y:b3,platform:Linux,\n",
                          (i * 7919) & 0xFFFF, i, i);
            t += row;
        }
        return t;
    }();
    return text;
}

void BM_RunnerParseDatabase(benchmark::State& state)
{
    const std::string& text = Database();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Gamepad_ParseDatabase(text.data(), text.size()));
        // Runs inside the timed loop, so its cost counts, and rows don't carry over into the next
        // parse.
        Gamepad_ClearMappingDatabase();
    }
}
BENCHMARK(BM_RunnerParseDatabase)->Unit(benchmark::kMicrosecond);

void BM_SDLAddMappingsFromRW(benchmark::State& state)
{
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    const std::string& text = Database();
    for (auto _ : state) {
        SDL_RWops* rw = SDL_RWFromConstMem(text.data(), int(text.size()));
        // The 1 has SDL close rw, hence a new one each iteration; the text itself isn't copied or
        // freed.
        benchmark::DoNotOptimize(SDL_GameControllerAddMappingsFromRW(rw, 1));
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
BENCHMARK(BM_SDLAddMappingsFromRW)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
