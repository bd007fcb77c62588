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

// The HUD's text as the game draws it (lettering(text).base_format(
// "GUI_outline", colour).scale(s).align(h, v).draw(x, y)), drawn with the
// engine's own text calls rather than through the text library, so that an
// anchor does not carry the library's cost: the texture filter on as the
// library draws, the interface font, the colour and the alignments, the
// text at its scale (draw_text at scale 1), and the filter back as it was
// (as the library puts it back: turning it off under a frame that draws
// with it on would break the draw batch at every text, which the game's
// draws never do). A
// text with markup is drawn as it stands, tags and all: as many glyphs as
// the library's runs and more, in one draw.
inline CompiledVariable g_benchGuiOutline{"GUI_outline"};
inline CompiledBuiltin g_benchGetFilter{"gpu_get_tex_filter"};
inline CompiledBuiltin g_benchSetFilter{"gpu_set_tex_filter"};
inline CompiledBuiltin g_benchSetFont{"draw_set_font"};
inline CompiledBuiltin g_benchSetColour{"draw_set_colour"};
inline CompiledBuiltin g_benchSetHAlign{"draw_set_halign"};
inline CompiledBuiltin g_benchSetVAlign{"draw_set_valign"};
inline CompiledBuiltin g_benchDrawText{"draw_text"};
inline CompiledBuiltin g_benchDrawTextTransformed{"draw_text_transformed"};
inline void BenchGame_Text(VXObjectBase* gui, const ScriptVar& text, double colour, double s, double h, double v,
                           double x, double y)
{
    const ScriptVar filter = Compiled_CallBuiltin(g_benchGetFilter, gui, gui);
    Compiled_CallBuiltin(g_benchSetFilter, gui, gui, ScriptVar(true));
    Compiled_CallBuiltin(g_benchSetFont, gui, gui, Compiled_GetGlobal(g_benchGuiOutline));
    Compiled_CallBuiltin(g_benchSetColour, gui, gui, ScriptVar(colour));
    Compiled_CallBuiltin(g_benchSetHAlign, gui, gui, ScriptVar(h));
    Compiled_CallBuiltin(g_benchSetVAlign, gui, gui, ScriptVar(v));
    if (s == 1)
        Compiled_CallBuiltin(g_benchDrawText, gui, gui, ScriptVar(x), ScriptVar(y), text);
    else
        Compiled_CallBuiltin(g_benchDrawTextTransformed, gui, gui, ScriptVar(x), ScriptVar(y), text, ScriptVar(s),
                             ScriptVar(s), ScriptVar(0.0));
    Compiled_CallBuiltin(g_benchSetFilter, gui, gui, filter);
}
