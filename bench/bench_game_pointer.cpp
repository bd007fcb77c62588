// The HUD under the pointer on the game's own data file, the character in
// its world room, drawn on the offscreen window.
//
// The HUD's Step with 500 entities in the room and a press of device 0 on
// open ground (the world click puts every entity at its drawn position,
// asks for the monster, the other player and the NPC at the point, and
// puts them back), against a bare loop over the same 500 instances that
// moves each to its drawn position, tests the same point against its box
// and moves it back. Goal: at most 2 times the anchor.
//
// The world click's member accesses on the same entities through their
// member maps, against the same accesses through cells found once: what
// those lookups alone cost in the row above (no goal).
//
// The hotkey bar's drawing with twelve filled slots (items with counts,
// spells, the armed slot's highlight) against the same sprite and text
// draws made directly with the values the bar shows. Goal: at most 1.3
// times the anchor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Bench_Game.h"
#include "foundation/Foundation_Scripts.h"
#include "foundation/World.h"
#include "graphics/Graphics_Frame.h"
#include "instance/Collision.h"
#include "io/IO_WindowInput.h"
#include "hud/objGUI/objGUI.h"

RValue& dvl_Object_objGUI_Step_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr int kEntities = 500;
constexpr int kFrameEvery = 64;  // bars drawn into one frame
constexpr double kWhite = 16777215;
// The heal's effect on the character ends in the year 2100: its cells show
// a time.
constexpr long long kEffectEnd = 4102444800000LL;

CompiledBuiltin b_json_parse{"json_parse"};
CompiledBuiltin b_draw_sprite_ext{"draw_sprite_ext"};
CompiledBuiltin b_camera_get_view_x{"camera_get_view_x"};
CompiledBuiltin b_camera_get_view_y{"camera_get_view_y"};
CompiledBuiltin b_instance_find{"instance_find"};
CompiledBuiltin b_instance_number{"instance_number"};
CompiledVariable v_view_camera{"view_camera"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_temp_x{"temp_x"};
CompiledVariable v_temp_y{"temp_y"};
CompiledVariable v_hotkeys{"hotkeys"};
CompiledVariable v_hotkeyTarget{"hotkeyTarget"};
CompiledVariable v_items{"items"};
CompiledVariable v_spells{"spells"};
CompiledVariable v_image_index{"image_index"};
CompiledVariable v_sprite{"sprite"};
CompiledVariable v_playerIns{"playerIns"};

CInstance* g_client = nullptr;
CInstance* g_gui = nullptr;

// Items 0..29 (sprites 60 + id), 7 and 8 potions, 12 and 13 runes; three
// spells (sprites 77, 257, 229).
std::string ResChar()
{
    std::string items = "[";
    for (int k = 0; k < 30; ++k) {
        std::string tags = k == 7 || k == 8 ? R"(,"tags":[{"id":"potion"}])" : k == 12 || k == 13 ? R"(,"tags":[{"id":"rune"}])" : "";
        items += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + tags + "}";
    }
    items += "]";
    return R"({"Type":"ResChar","character":{"type":1,"entityId":1,"worldInd":3,"x":30,"y":30,"name":"Brenna",)"
           R"("level":20,"experience":0,"hp":80,"maxHp":100,"mp":30,"maxMp":50,"canChangeName":false,"factor":0,)"
           R"("antilogout":0,"vocation":2,"inv":[{"id":7,"amt":5},{"id":8,"amt":3},{"id":12,"amt":9},{"id":13,"amt":2}],)"
           R"("pvp":{"enabled":0,"timer":{"pvp":0,"skullExpire":{},"frags":[]}},)"
           R"("statusEffects":[{"id":"haste","duration":)" + std::to_string(kEffectEnd) + R"(}],"hotkeys":[]},)"
           R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":50,"items":)" +
           items +
           R"(,"spells":[{"minLevel":1,"vocationAllow":31,"action":{"statusEffect":{"id":"haste"}}},)"
           R"({"minLevel":1,"vocationAllow":31},{"minLevel":1,"vocationAllow":31}],)"
           R"("maxAtrDefense":1,"movementFactor":1,"timezone":0})";
}

// 500 entities below the character (at tile (30, 30)): monsters, other
// players and NPCs in turn, on the tiles of a 25 x 20 block.
std::string Entities()
{
    std::string out = R"({"Type":"World","entities":[)";
    for (int k = 0; k < kEntities; ++k) {
        const int type = k % 3 == 0 ? 5 : k % 3 == 1 ? 1 : 2;
        out += (k ? "," : "") + std::string(R"({"type":)") + std::to_string(type) + R"(,"entityId":)" +
               std::to_string(100 + k) + R"(,"worldInd":3,"x":)" + std::to_string(18 + k % 25) + R"(,"y":)" +
               std::to_string(31 + k / 25) + R"(,"name":"E)" + std::to_string(k) + "\"" +
               (type == 2 ? R"(,"sprite":"sprNpcTrader")" : "") + "}";
    }
    return out + "]}";
}

bool StartGame()
{
    return BenchGame_EnterWorld("bench_game_pointer", ResChar(), Entities(), &g_client, &g_gui) &&
           Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(kObjEntity)).Int() == kEntities + 1;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

// The press: device 0 down on the character's own tile (no monster, other
// player or NPC there), seen as pressed by every Step until the input is
// read again.
struct Press {
    double wx = 30 * 32 + 16, wy = 30 * 32 + 16, gx = 0, gy = 0;
    Press()
    {
        const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
        gx = wx - Compiled_CallBuiltin(b_camera_get_view_x, g_gui, g_gui, camera).Real();
        gy = wy - Compiled_CallBuiltin(b_camera_get_view_y, g_gui, g_gui, camera).Real();
        IO_OnMouseMove(int(gx * 2), int(gy * 2));
        IO_OnMouseButtonDown(1, int(gx * 2), int(gy * 2));
        IO_Update();
    }
    ~Press()
    {
        IO_OnMouseButtonUp(1, int(gx * 2), int(gy * 2));
        IO_Update();
        IO_Update();
    }
};

void BM_HudStepWorldClick(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    const Press press;
    RValue result = RValue_Undefined();
    for (auto _ : state) dvl_Object_objGUI_Step_0(g_gui, g_gui, result, 0, nullptr);
    state.counters["entities"] = kEntities;
}
BENCHMARK(BM_HudStepWorldClick)->Unit(benchmark::kMicrosecond);

// The anchor: the same instances moved to their drawn positions (read
// once beforehand), each box tested at the point, and moved back.
void BM_BareMoveAndTest(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    const Press press;
    struct Entity {
        CInstance* ins;
        float drawX, drawY;
    };
    std::vector<Entity> all;
    for (int k = 0; k < kEntities + 1; ++k) {
        const ScriptVar ins = Compiled_CallBuiltin(b_instance_find, nullptr, nullptr, ScriptVar(kObjEntity), ScriptVar(double(k)));
        CInstance* p = Instance_FindFirstById(nullptr, nullptr, ins.Int());
        all.push_back({p, float(Compiled_GetMember(ins, v_draw_x).Real()), float(Compiled_GetMember(ins, v_draw_y).Real())});
    }
    const float px = float(press.wx), py = float(press.wy);
    for (auto _ : state) {
        int hits = 0;
        for (Entity& e : all) {
            const float x = e.ins->x, y = e.ins->y;
            e.ins->SetPosition(e.drawX, e.drawY);
            Compute_BoundingBox(e.ins, false);
            hits += px >= e.ins->bboxLeft && px <= e.ins->bboxRight && py >= e.ins->bboxTop && py <= e.ins->bboxBottom;
            e.ins->SetPosition(x, y);
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_BareMoveAndTest)->Unit(benchmark::kMicrosecond);

// The world click's member accesses alone, on the same 501 entities (in
// instance_find order): temp_x and temp_y set to x and y in place and
// draw_x and draw_y compared with them, as the HUD does before it asks for
// the targets (Compiled_SetReal, Compiled_MemberEquals: each a lookup in the
// entity's member map), against the same writes and comparisons through the
// four cells of each entity found once beforehand. The difference is what
// those lookups (with the in-place write's check of the instance write
// rule) cost in the row above; no goal.
std::vector<CInstance*> Entities501()
{
    std::vector<CInstance*> all;
    for (int k = 0; k < kEntities + 1; ++k) {
        const ScriptVar ins =
            Compiled_CallBuiltin(b_instance_find, nullptr, nullptr, ScriptVar(kObjEntity), ScriptVar(double(k)));
        all.push_back(Instance_FindFirstById(nullptr, nullptr, ins.Int()));
    }
    return all;
}

void BM_DrawnPositionLookups(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    const std::vector<CInstance*> all = Entities501();
    for (auto _ : state) {
        int moved = 0;
        for (CInstance* e : all) {
            const double x = e->x, y = e->y;
            Compiled_SetReal(e, v_temp_x, x);
            Compiled_SetReal(e, v_temp_y, y);
            moved += !(Compiled_MemberEquals(e, v_draw_x, ScriptVar(x)) &&
                       Compiled_MemberEquals(e, v_draw_y, ScriptVar(y)));
        }
        benchmark::DoNotOptimize(moved);
    }
}
BENCHMARK(BM_DrawnPositionLookups)->Unit(benchmark::kMicrosecond);

// A number stored into a cell as the in-place write stores it.
void StoreReal(RValue* cell, double d)
{
    cell->val = d;
    cell->flags = 0;
    cell->kind = VALUE_REAL;
}

void BM_DrawnPositionCellsFound(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    struct Cells {
        CInstance* ins;
        RValue *tempX, *tempY, *drawX, *drawY;
    };
    std::vector<Cells> all;
    for (CInstance* e : Entities501()) {
        Cells c{e, e->FindSlot(v_temp_x.Id()), e->FindSlot(v_temp_y.Id()), e->FindSlot(v_draw_x.Id()),
                e->FindSlot(v_draw_y.Id())};
        if (!c.tempX || !c.tempY || !c.drawX || !c.drawY) return state.SkipWithError("a member is missing");
        all.push_back(c);
    }
    for (auto _ : state) {
        int moved = 0;
        for (Cells& c : all) {
            const double x = c.ins->x, y = c.ins->y;
            StoreReal(c.tempX, x);
            StoreReal(c.tempY, y);
            moved += !(RValue_Equal(c.drawX, &ScriptVar(x).Value()) && RValue_Equal(c.drawY, &ScriptVar(y).Value()));
        }
        benchmark::DoNotOptimize(moved);
    }
}
BENCHMARK(BM_DrawnPositionCellsFound)->Unit(benchmark::kMicrosecond);

// Twelve slots: potions, runes (one at count 0) and spells, slot 3 armed.
void FillBar()
{
    Compiled_SetMember(g_gui, v_hotkeys,
                       Compiled_CallBuiltin(b_json_parse, nullptr, nullptr,
                                            ScriptVar(R"([["inv",7,5],["inv",8,3],["spells",0,1],["inv",12,9],)"
                                                      R"(["spells",1,1],["inv",13,0],["inv",7,5],["spells",2,1],)"
                                                      R"(["rune",12,9],["inv",8,3],["spells",0,1],["runes",13,2]])")));
    Compiled_SetMember(g_gui, v_hotkeyTarget, ScriptVar(3.0));
}

template <class Body>
void Frames(benchmark::State& state, Body body)
{
    Graphics_StartFrame();
    int n = 0;
    for (auto _ : state) {
        body();
        if (++n % kFrameEvery == 0) {
            state.PauseTiming();
            Graphics_EndDeviceFrame();
            Graphics_StartFrame();
            state.ResumeTiming();
        }
    }
    Graphics_EndDeviceFrame();
}

void BM_HotkeyBarDraw(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    FillBar();
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    Frames(state, [&] { objGUI_DrawHotkeyBar(g_gui, g_gui, player); });
}

// The anchor: the bar's draws with what it shows, the slots' sprites and
// texts found beforehand (the effect's time as it reads at the start).
void BM_HotkeyBarDirect(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    FillBar();
    struct Cell {
        double x, y;
        ScriptVar icon;
        double ix, iy, alpha;
        ScriptVar text;
        double tx, ty;
        bool armed;
    };
    std::vector<Cell> cells;
    const ScriptVar hotkeys = Compiled_GetMember(g_gui, v_hotkeys);
    const ScriptVar items = Compiled_GetGlobal(v_items), spells = Compiled_GetGlobal(v_spells);
    for (int i = 0; i < 12; ++i) {
        const ScriptVar slot = hotkeys[i];
        const double x = 502 + 48 * (i % 2), y = 50 + 48 * (i / 2);
        const bool spell = std::string(ScriptVar(slot[0]).Text()) == "spells";
        const int ref = ScriptVar(slot[1]).Int();
        const double count = ScriptVar(slot[2]).Real();
        const ScriptVar icon = Compiled_GetMember(spell ? spells[ref] : items[ref], v_sprite);
        // Spell 0's cells show the time its effect still runs.
        const ScriptVar text =
            !spell ? ScriptVar(std::to_string(int(count)).c_str())
            : ref == 0
                ? Compiled_CallScript(dvl_Script_timeToString, g_gui, g_gui,
                                      ScriptVar(double(kEffectEnd)) -
                                          Compiled_CallScript(dvl_Script_get_ms_now, g_gui, g_gui),
                                      ScriptVar())
                : ScriptVar();
        cells.push_back({x, y, icon, spell ? x : x + 8, spell ? y : y + 8, count > 0 ? 1.0 : 0.2, text, x + 8,
                         spell ? y + 8 : y, i == 3});
    }
    const ScriptVar zero(0.0), one(1.0), white(kWhite), cellAlpha(0.65), frame{double(kSprHotkeyBar)},
        highlight{double(kSprHotkeyTarget)};
    Frames(state, [&] {
        const ScriptVar image = Compiled_GetMember(g_gui, v_image_index);
        for (const Cell& c : cells) {
            const ScriptVar x(c.x), y(c.y);
            Compiled_CallBuiltin(b_draw_sprite_ext, g_gui, g_gui, frame, zero, x, y, one, one, zero, white, cellAlpha);
            if (c.armed)
                Compiled_CallBuiltin(b_draw_sprite_ext, g_gui, g_gui, highlight, zero, x, y, one, one, zero, white,
                                     cellAlpha);
            Compiled_CallBuiltin(b_draw_sprite_ext, g_gui, g_gui, c.icon, image, ScriptVar(c.ix), ScriptVar(c.iy), one,
                                 one, zero, white, ScriptVar(c.alpha));
            if (c.text.Kind() == VALUE_STRING) objGUI_Text(g_gui, g_gui, c.text, kWhite, 0.5, 1, 0, c.tx, c.ty);
        }
    });
}
BENCHMARK(BM_HotkeyBarDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HotkeyBarDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
