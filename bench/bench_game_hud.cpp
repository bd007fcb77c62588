// The HUD on the game's own data file, the character in its world room
// (every world room made 1600 x 1280 pixels here), drawn on the offscreen
// window.
//
// The Draw GUI pass with no chat line, no hotkey, no task and the window
// closed, so that what it draws is the button row, the change-name button,
// the anti-logout line, the bars with their figures, ping and frame rate,
// the PvP toggle, the twelve empty hotkey cells, the chat box's panel,
// field and caption, and the minimap with its dot and frame, against the
// same sprite, bar, surface and circle calls and the same texts drawn by
// the engine's text calls (BenchGame_Text), made directly with the values
// the pass shows. Goal: at most 1.5 times the anchor.
//
// refreshMapBG, against drawing the room's seven tilemaps onto a surface
// of the room's size alone (made once). Goal: at most 1.2 times the
// anchor. Each side reads a pixel back, so that the drawing is finished
// inside the timing; the minimap the method leaves is freed outside it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Bench_Game.h"
#include "Bench_GameDraw.h"
#include "foundation/World.h"
#include "graphics/Graphics_Frame.h"
#include "hud/objGUI/objGUI.h"

RValue& dvl_Object_objGUI_Draw_64(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr int kFrameEvery = 64;  // passes drawn into one frame
constexpr double kWhite = 16777215, kBlack = 0, kRed = 255, kPurple = 8388736, kYellow = 65535;

CompiledBuiltin b_is_struct{"is_struct"};
CompiledBuiltin b_draw_sprite{"draw_sprite"};
CompiledBuiltin b_draw_sprite_ext{"draw_sprite_ext"};
CompiledBuiltin b_draw_healthbar{"draw_healthbar"};
CompiledBuiltin b_surface_create{"surface_create"};
CompiledBuiltin b_surface_free{"surface_free"};
CompiledBuiltin b_surface_exists{"surface_exists"};
CompiledBuiltin b_surface_set_target{"surface_set_target"};
CompiledBuiltin b_surface_reset_target{"surface_reset_target"};
CompiledBuiltin b_surface_getpixel{"surface_getpixel"};
CompiledBuiltin b_draw_clear{"draw_clear"};
CompiledBuiltin b_layer_get_id{"layer_get_id"};
CompiledBuiltin b_layer_tilemap_get_id{"layer_tilemap_get_id"};
CompiledBuiltin b_draw_tilemap{"draw_tilemap"};
CompiledBuiltin b_draw_surface_part{"draw_surface_part"};
CompiledBuiltin b_draw_circle_colour{"draw_circle_colour"};
CompiledVariable v_pad{"pad"};
CompiledVariable v_spr{"spr"};
CompiledVariable v_txt{"txt"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_refreshMapBG{"refreshMapBG"};
CompiledVariable v_surfMinimap{"surfMinimap"};
CompiledVariable v_room_width{"room_width"};
CompiledVariable v_room_height{"room_height"};

CInstance* g_client = nullptr;
CInstance* g_gui = nullptr;

void WorldRoomsOf1600By1280(GameDataBuilder& game)
{
    for (GameDataRoom& room : game.rooms)
        if (room.name.rfind("room_world", 0) == 0) {
            room.width = 1600;
            room.height = 1280;
        }
}

bool StartGame()
{
    // The dev server's character: hurt, level 1 with 37 experience points.
    return BenchGame_EnterWorld("bench_game_hud", BenchGame_ResChar({}), R"({"Type":"World","entities":[]})",
                                &g_client, &g_gui, true, WorldRoomsOf1600By1280) &&
           Compiled_GetGlobal(v_room_width).Real() == 1600;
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

void BM_HudPass(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    RValue result = RValue_Undefined();
    Graphics_StartFrame();
    int n = 0;
    for (auto _ : state) {
        dvl_Object_objGUI_Draw_64(g_gui, g_gui, result, 0, nullptr);
        if (++n % kFrameEvery == 0) {
            state.PauseTiming();
            Graphics_EndDeviceFrame();
            Graphics_StartFrame();
            state.ResumeTiming();
        }
    }
    Graphics_EndDeviceFrame();
}
BENCHMARK(BM_HudPass)->Unit(benchmark::kMicrosecond);

// The anchor: the pass's calls with what it shows, the pad's entries read
// once beforehand.
void BM_HudDirectCalls(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    struct Button {
        ScriptVar spr, txt;
        double x, y, lift;
    };
    std::vector<Button> buttons;
    const ScriptVar pad = Compiled_GetMember(g_gui, v_pad);
    for (int32_t k = 0; k < pad.Length(); ++k) {
        const ScriptVar b = pad[k];
        if (!Compiled_CallBuiltin(b_is_struct, g_gui, g_gui, b).Bool()) continue;
        const ScriptVar txt = Compiled_GetMember(b, v_txt);
        buttons.push_back({Compiled_GetMember(b, v_spr), txt, Compiled_GetMember(b, v_x).Real(),
                           Compiled_GetMember(b, v_y).Real(),
                           std::string(txt.Text() ? txt.Text() : "") == "[c_red]Disconnect[/c]" ? 6.0 : 8.0});
    }
    const ScriptVar antilogout("Antilogout: "), hp("80/100"), mp("30/50"), pct("37%"), ping("Ping: 0ms"),
        fps("Fps: 0");
    const struct {
        double y1, y2, amount, colour;
    } bars[] = {{1, 12, 80, kRed}, {14, 26, 60, kPurple}, {28, 40, 37, kYellow}};
    const ScriptVar white(kWhite), alpha(0.65), one(1.0), zero(0.0);
    // The chat box and the minimap around the character at tile (20, 20).
    const ScriptVar caption("Click here to send a message..."), surface = Compiled_GetMember(g_gui, v_surfMinimap);
    const ScriptVar corner(20.5 - 38), side(76.0), mapX(8.0), mapY(52.0), dot(45.0), dotY(89.0), half(0.5);
    Graphics_StartFrame();
    int n = 0;
    for (auto _ : state) {
        for (const Button& b : buttons) {
            Compiled_CallBuiltin(b_draw_sprite_ext, g_gui, g_gui, b.spr, zero, ScriptVar(b.x), ScriptVar(b.y), one, one,
                                 zero, white, alpha);
            if (b.txt.Text() && *b.txt.Text()) Text(b.txt, 0.6, 1, 1, b.x + 22, b.y + b.lift);
        }
        Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, ScriptVar(kSprChangeName), zero, ScriptVar(281.0), one);
        Text(antilogout, 0.5, 0, 0, 8, 42);
        for (const auto& bar : bars)
            Compiled_CallBuiltin(b_draw_healthbar, g_gui, g_gui, one, ScriptVar(bar.y1), ScriptVar(80.0),
                                 ScriptVar(bar.y2), ScriptVar(bar.amount), ScriptVar(kBlack), ScriptVar(bar.colour),
                                 ScriptVar(bar.colour), zero, ScriptVar(true), ScriptVar(true));
        Text(hp, 0.65, 1, 1, 35, 7);
        Text(mp, 0.65, 1, 1, 35, 21);
        Text(pct, 0.65, 1, 1, 35, 34);
        Text(ping, 0.65, 0, 0, 1, 366);
        Text(fps, 0.65, 0, 0, 1, 354);
        Compiled_CallBuiltin(b_draw_sprite_ext, g_gui, g_gui, ScriptVar(kSprPvp[0]), one, ScriptVar(546.0),
                             ScriptVar(31.0), one, one, zero, white, one);
        for (int i = 0; i < 12; ++i)
            Compiled_CallBuiltin(b_draw_sprite_ext, g_gui, g_gui, ScriptVar(kSprHotkeyBar), zero,
                                 ScriptVar(502.0 + (i % 2) * 48), ScriptVar(50.0 + (i / 2) * 48), one, one, zero, white,
                                 alpha);
        Compiled_CallBuiltin(b_draw_sprite_ext, g_gui, g_gui, ScriptVar(kSprChatPanel), zero, ScriptVar(300.0),
                             ScriptVar(315.0), one, one, zero, white, alpha);
        Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, ScriptVar(kSprChatField), zero, ScriptVar(300.0),
                             ScriptVar(362.0));
        Text(caption, 0.6, 0, 0, 198, 366);
        Compiled_CallBuiltin(b_draw_surface_part, g_gui, g_gui, surface, corner, corner, side, side, mapX, mapY);
        Compiled_CallBuiltin(b_draw_circle_colour, g_gui, g_gui, dot, dotY, one, ScriptVar(kBlack), ScriptVar(kBlack),
                             ScriptVar(false));
        Compiled_CallBuiltin(b_draw_circle_colour, g_gui, g_gui, dot, dotY, half, white, white, ScriptVar(false));
        Compiled_CallBuiltin(b_draw_sprite, g_gui, g_gui, ScriptVar(kSprMinimapFrame), zero, mapX, mapY);
        if (++n % kFrameEvery == 0) {
            state.PauseTiming();
            Graphics_EndDeviceFrame();
            Graphics_StartFrame();
            state.ResumeTiming();
        }
    }
    Graphics_EndDeviceFrame();
}
BENCHMARK(BM_HudDirectCalls)->Unit(benchmark::kMicrosecond);

void BM_RefreshMapBG(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    Graphics_StartFrame();
    for (auto _ : state) {
        Compiled_CallMethod(Compiled_GetMember(g_gui, v_refreshMapBG), g_gui, g_gui);
        const ScriptVar surface = Compiled_GetMember(g_gui, v_surfMinimap);
        benchmark::DoNotOptimize(
            Compiled_CallBuiltin(b_surface_getpixel, g_gui, g_gui, surface, ScriptVar(10.0), ScriptVar(10.0)));
        state.PauseTiming();
        Compiled_CallBuiltin(b_surface_free, g_gui, g_gui, surface);
        state.ResumeTiming();
    }
    Graphics_EndDeviceFrame();
}
BENCHMARK(BM_RefreshMapBG)->Unit(benchmark::kMicrosecond);

// The anchor: the seven tilemaps onto a room-sized surface made once.
void BM_SevenTilemapsAlone(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    Graphics_StartFrame();
    const ScriptVar surface = Compiled_CallBuiltin(b_surface_create, g_gui, g_gui, Compiled_GetGlobal(v_room_width),
                                                   Compiled_GetGlobal(v_room_height));
    std::vector<ScriptVar> maps;
    for (const char* name : {"Base", "Ground1", "Ground2", "Walls1", "Walls2", "Decor1", "Decor2"})
        maps.push_back(Compiled_CallBuiltin(b_layer_tilemap_get_id, g_gui, g_gui,
                                            Compiled_CallBuiltin(b_layer_get_id, g_gui, g_gui, ScriptVar(name))));
    const ScriptVar zero(0.0);
    for (auto _ : state) {
        Compiled_CallBuiltin(b_surface_set_target, g_gui, g_gui, surface);
        Compiled_CallBuiltin(b_draw_clear, g_gui, g_gui, zero);
        for (const ScriptVar& map : maps) Compiled_CallBuiltin(b_draw_tilemap, g_gui, g_gui, map, zero, zero);
        Compiled_CallBuiltin(b_surface_reset_target, g_gui, g_gui);
        benchmark::DoNotOptimize(
            Compiled_CallBuiltin(b_surface_getpixel, g_gui, g_gui, surface, ScriptVar(10.0), ScriptVar(10.0)));
    }
    Compiled_CallBuiltin(b_surface_free, g_gui, g_gui, surface);
    Graphics_EndDeviceFrame();
}
BENCHMARK(BM_SevenTilemapsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
