// Name plates over 300 characters in the world room on the game's own data
// file, drawn on the offscreen window: 200 other players (hit points from
// full down to 1 %, every fiftieth named "Harlun", so a staff plate) and 100
// NPCs ("Trader" and numbered traders with a bar, every tenth at -1/-1).
//
// BM_PlatesDraw runs the first GUI pass (Draw 74) of every player and NPC:
// the view's corner, the staff test, the name through LetteringLiteral, the
// fill and the lettering and draw_healthbar calls. The anchor makes the same
// lettering and draw_healthbar calls directly, with the values each plate's
// Draw computes (computed once beforehand). Goal: at most 1.3 times the
// anchor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "world/Plates.h"
#include "foundation/Screens.h"
#include "foundation/World.h"
#include "Bench_GameDraw.h"
#include "instance/CObject.h"
#include "instance/Object_Table.h"

RValue& dvl_Object_objOtherPlayer_Draw_74(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                          RValue** args);
RValue& dvl_Object_objNpc_Draw_74(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr int kPlayers = 200, kNpcs = 100;
constexpr double kLime = 65280, kRed = 255;

CompiledBuiltin b_draw_healthbar{"draw_healthbar"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_name{"name"};
CompiledVariable v_hp{"hp"};
CompiledVariable v_maxHp{"maxHp"};
CompiledVariable v_override_visible{"override_visible"};
constinit CompiledString s_tag{"GM "};

CInstance* g_client = nullptr;
std::vector<CInstance*> g_players, g_npcs;

std::string Entities()
{
    std::string out = "[";
    for (int k = 0; k < kPlayers; ++k) {
        out += (k ? "," : "") + std::string(R"({"type":1,"entityId":)") + std::to_string(3000 + k) +
               R"(,"worldInd":3,"x":)" + std::to_string(2 + k % 20) + R"(,"y":)" + std::to_string(2 + k / 20) +
               R"(,"name":")" + (k % 50 == 0 ? std::string("Harlun") : "Player " + std::to_string(k)) +
               R"(","hp":)" + std::to_string(100 - k % 100) +
               R"(,"maxHp":100,"visible":true,"outfit":"player","face":"S"})";
    }
    for (int k = 0; k < kNpcs; ++k) {
        const bool full = k % 10 == 0;
        out += std::string(R"(,{"type":2,"entityId":)") + std::to_string(4000 + k) + R"(,"worldInd":3,"x":)" +
               std::to_string(2 + k % 20) + R"(,"y":)" + std::to_string(14 + k / 20) + R"(,"name":"Trader )" +
               std::to_string(k) + R"(","sprite":"sprNpcTrader","hp":)" + (full ? "-1" : std::to_string(30 + k % 70)) +
               R"(,"maxHp":)" + (full ? "-1" : "100") + "}";
    }
    return out + "]";
}

std::vector<CInstance*> Instances(double object)
{
    std::vector<CInstance*> out;
    for (auto* node = Object_Data(int32_t(object))->instancesWithDescendants.first; node; node = node->next)
        out.push_back(node->item);
    return out;
}

bool StartGame()
{
    // A software rasteriser draws on this thread, so that other processes'
    // load moves both figures alike (a value set outside is kept).
    setenv("LP_NUM_THREADS", "0", 0);
    if (!BenchGame_EnterWorld("bench_game_plates", BenchGame_ResChar({.id = "p1", .canChangeName = false}),
                              R"({"Type":"World","entities":)" + Entities() + "}", &g_client, nullptr))
        return false;
    g_players = Instances(kObjOtherPlayer);
    g_npcs = Instances(kObjNpc);
    for (CInstance* p : g_players)
        if (!Compiled_GetMember(p, v_override_visible).Bool()) return false;
    return Run_PendingRoom() == kRoomNothingPending && g_players.size() == size_t(kPlayers) &&
           g_npcs.size() == size_t(kNpcs);
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

void BM_PlatesDraw(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its players and NPCs");
    BenchGame_DrawFrames(
        state,
        [] {
            RValue result = RValue_Undefined();
            for (CInstance* p : g_players) dvl_Object_objOtherPlayer_Draw_74(p, p, result, 0, nullptr);
            for (CInstance* n : g_npcs) dvl_Object_objNpc_Draw_74(n, n, result, 0, nullptr);
        },
        kPlayers + kNpcs);
}
BENCHMARK(BM_PlatesDraw)->Unit(benchmark::kMicrosecond);

// The anchor: each plate's lettering and draw_healthbar calls, in its order,
// with the values its Draw computes.
struct Plate {
    CInstance* self;
    bool bar, barFirst;
    ScriptVar text, nx, ny, x1, y1, x2, y2, fill;
    double colour;
};
std::vector<Plate> g_plates;

Plate Measure(CInstance* self, bool npc)
{
    const PlateCorner corner = Plate_Corner(self, self);
    const ScriptVar gx = Compiled_GetMember(self, v_draw_x) - corner.cx;
    const ScriptVar gy = Compiled_GetMember(self, v_draw_y) - corner.cy;
    const ScriptVar name = Compiled_GetMember(self, v_name);
    const bool staff = Plate_IsStaff(name);
    const ScriptVar text = Plate_Text(self, self, name);
    Plate plate{self,
                !(npc && staff),
                !npc,
                staff ? ScriptVar(s_tag) + text : text,
                gx - ScriptVar(1.0),
                gy - ScriptVar(24.0),
                gx - ScriptVar(8.0),
                gy - ScriptVar(19.0),
                gx + ScriptVar(6.0),
                gy - ScriptVar(17.0),
                ScriptVar(Plate_Fill(Compiled_GetMember(self, v_hp), Compiled_GetMember(self, v_maxHp))),
                staff ? kRed : kLime};
    return plate;
}

void DrawBar(const Plate& p)
{
    static const ScriptVar black(0.0), red(kRed), lime(kLime), left(0.0), yes(true);
    Compiled_CallBuiltin(b_draw_healthbar, p.self, p.self, p.x1, p.y1, p.x2, p.y2, p.fill, black, red, lime, left, yes,
                         yes);
}

void BM_PlatesDirectCalls(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its players and NPCs");
    g_plates.clear();
    for (CInstance* p : g_players) g_plates.push_back(Measure(p, false));
    for (CInstance* n : g_npcs) g_plates.push_back(Measure(n, true));
    BenchGame_DrawFrames(
        state,
        [] {
            for (const Plate& p : g_plates) {
                if (p.bar && p.barFirst) DrawBar(p);
                Screen_Letter(p.self, p.self, p.text, 0.5, 1, 1, p.nx, p.ny, p.colour);
                if (p.bar && !p.barFirst) DrawBar(p);
            }
        },
        kPlayers + kNpcs);
}
BENCHMARK(BM_PlatesDirectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
