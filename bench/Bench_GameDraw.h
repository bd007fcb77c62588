// The drawing loop of the game benchmarks that draw on the offscreen
// window: each timed iteration draws one frame's worth between the frame's
// start and its end, which are left out of the timing.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>

#include "graphics/Graphics_Frame.h"

// Runs drawAll once per iteration inside a device frame; items are the
// things one call of drawAll draws.
inline void BenchGame_DrawFrames(benchmark::State& state, void (*drawAll)(), int64_t items)
{
    Graphics_StartFrame();
    for (auto _ : state) {
        drawAll();
        state.PauseTiming();
        Graphics_EndDeviceFrame();
        Graphics_StartFrame();
        state.ResumeTiming();
    }
    Graphics_EndDeviceFrame();
    state.SetItemsProcessed(state.iterations() * items);
}
