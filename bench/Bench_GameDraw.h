// The drawing loop of the game benchmarks that draw on the offscreen
// window: each timed iteration draws one frame's worth between the frame's
// start and its end, which are left out of the timing.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>

#include "graphics/Graphics_Frame.h"
#include "script/Compiled_Api.h"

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

// The HUD's text as the game draws it, with gui as self:
// lettering(text).base_format("GUI_outline", colour).scale(s).align(h, v).draw(x, y)
inline CompiledVariable g_benchLettering{"lettering"};
inline CompiledVariable g_benchBaseFormat{"base_format"};
inline CompiledVariable g_benchScale{"scale"};
inline CompiledVariable g_benchAlign{"align"};
inline CompiledVariable g_benchDraw{"draw"};
inline void BenchGame_Text(VXObjectBase* gui, const ScriptVar& text, double colour, double s, double h, double v,
                           double x, double y)
{
    auto on = [gui](const ScriptVar& target, const CompiledVariable& method, auto... args) {
        return Compiled_CallMethod(Compiled_GetMember(target, method), RValue_AsObject(&target.Value()), gui,
                                   ScriptVar(args)...);
    };
    ScriptVar chain = Compiled_CallMethod(Compiled_GetGlobal(g_benchLettering), gui, gui, text);
    chain = on(chain, g_benchBaseFormat, "GUI_outline", colour);
    chain = on(chain, g_benchScale, s);
    chain = on(chain, g_benchAlign, h, v);
    on(chain, g_benchDraw, x, y);
}
