// Two hundred other players in the world room on the game's own data file,
// drawn on the offscreen window: each in the "player" outfit (hands, face,
// feet, legs, body and head) with a red skull, the local player's party mark
// and an enemy guild's mark, so that a player's Draw makes nine sprite
// calls.
//
// BM_PlayersDraw runs objOtherPlayer's Draw event of every player; the
// anchor makes the same nine draw_sprite_ext calls a player directly, with
// the values that player's Draw reads (read once beforehand). Goal: at most
// 1.3 times the anchor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "Bench_GameDraw.h"

// Times two ways of drawing the same 200 players and leaves the ratio to be read from the two
// figures. Both benchmarks go through Started(), which enters the world at most once per process
// and leaves the set-up instances in g_players. One calls the Draw event on each of them. The
// other first turns them into a flat list in g_calls, outside the timed drawing, and then replays
// it. The shared lists have file scope because the drawing lambdas capture nothing.
RValue& dvl_Object_objOtherPlayer_Draw_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         RValue** args);

namespace {

constexpr int32_t kObjOtherPlayer = 126;
// StartGame accepts exactly this many set-up players, so the per-player figures of the two
// benchmarks stay comparable.
constexpr int kPlayers = 200;
constexpr double kWhite = 16777215;

CompiledBuiltin b_draw_sprite_ext{"draw_sprite_ext"};
CompiledBuiltin b_sprite_exists{"sprite_exists"};
CompiledBuiltin b_instance_number{"instance_number"};
CompiledBuiltin b_instance_find{"instance_find"};
CompiledVariable v_didSetup{"didSetup"};
CompiledVariable v_image_index{"image_index"};
CompiledVariable v_image_xscale{"image_xscale"};
CompiledVariable v_image_yscale{"image_yscale"};
CompiledVariable v_image_angle{"image_angle"};
CompiledVariable v_image_blend{"image_blend"};
CompiledVariable v_image_alpha{"image_alpha"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_hand_sprite{"hand_sprite"};
CompiledVariable v_face_sprite{"face_sprite"};
CompiledVariable v_feet_sprite{"feet_sprite"};
CompiledVariable v_legs_sprite{"legs_sprite"};
CompiledVariable v_body_sprite{"body_sprite"};
CompiledVariable v_head_sprite{"head_sprite"};
CompiledVariable v_feet_sprite_color{"feet_sprite_color"};
CompiledVariable v_legs_sprite_color{"legs_sprite_color"};
CompiledVariable v_body_sprite_color{"body_sprite_color"};
CompiledVariable v_head_sprite_color{"head_sprite_color"};

CInstance* g_client = nullptr;
// Borrowed pointers to instances the game owns; they are collected once and hold only while the
// room keeps those instances.
std::vector<CInstance*> g_players;

// Builds the JSON array of entities on a grid 20 wide and 10 high. For k = 45 that gives entityId
// 3045, name P45, x = 2 + 5 = 7 and y = 2 + 2 = 4.
std::string Players()
{
    std::string out = "[";
    for (int k = 0; k < kPlayers; ++k) {
        // The std::string makes the + a concatenation, since two character pointers cannot be
        // added. The first entity gets no comma.
        out += (k ? "," : "") + std::string(R"({"type":1,"entityId":)") + std::to_string(3000 + k) +
               R"(,"worldInd":3,"x":)" + std::to_string(2 + k % 20) + R"(,"y":)" + std::to_string(2 + k / 20) +
               R"(,"name":"P)" + std::to_string(k) +
               R"(","hp":20,"maxHp":20,"outfit":"player","face":"S","partyId":77,)"
               R"("feet_sprite_color":255,"legs_sprite_color":65280,"body_sprite_color":16711680,"head_sprite_color":65535,)"
               R"("guild":{"name":"Beta","warmode":true,"enemy":"Alpha"},)"
               R"("pvp":{"enabled":1,"timer":{"pvp":0,"skullExpire":{"red":1},"frags":[]}}})";
    }
    return out + "]";
}

bool StartGame()
{
    // A software rasteriser draws on this thread, so that other processes'
    // load moves both figures alike (a value set outside is kept).
    setenv("LP_NUM_THREADS", "0", 0);
    // The character shares partyId 77 with the others, and the two guilds name each other as enemy
    // with warmode on. Players() holds the matching half, so change both together.
    const BenchGameCharacter brenna{
        .id = "p1",
        .canChangeName = false,
        .fields = R"(,"partyId":77,"guild":{"name":"Alpha","warmode":true,"enemy":"Beta"})"};
    if (!BenchGame_EnterWorld("bench_game_players", BenchGame_ResChar(brenna),
                              R"({"Type":"World","entities":)" + Players() + "}", &g_client, nullptr))
        return false;
    const ScriptVar object{double(kObjOtherPlayer)};
    // The count comes from the game and not from kPlayers, so a surplus shows too: 201 set-up
    // instances would fail the size check below.
    const int32_t count = int32_t(Compiled_CallBuiltin(b_instance_number, g_client, g_client, object).Real());
    for (int32_t k = 0; k < count; ++k) {
        const ScriptVar id = Compiled_CallBuiltin(b_instance_find, g_client, g_client, object, ScriptVar(double(k)));
        CInstance* player = Instance_FindFirstById(nullptr, nullptr, int32_t(id.Real()));
        // A player whose didSetup is still false is left out, which makes the list too short and
        // the start fail instead of timing a half-ready player.
        if (player && Compiled_GetMember(player, v_didSetup).Bool()) g_players.push_back(player);
    }
    return Run_PendingRoom() == kRoomNothingPending && g_players.size() == size_t(kPlayers);
}

bool Started()
{
    // The static runs StartGame once and keeps its result, failure included. The benchmark library
    // may call each function several times, and a second run would append the same players again.
    static const bool started = StartGame();
    return started;
}

void BM_PlayersDraw(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its players set up");
    BenchGame_DrawFrames(
        state,
        [] {
            // One result value serves all the Draw calls of a pass; nothing here reads it.
            RValue result = RValue_Undefined();
            for (CInstance* player : g_players) dvl_Object_objOtherPlayer_Draw_0(player, player, result, 0, nullptr);
        },
        int64_t(g_players.size()));
}
BENCHMARK(BM_PlayersDraw)->Unit(benchmark::kMicrosecond);

// The anchor: a player's nine calls with the values its Draw shows.
struct Call {
    CInstance* self;
    // In the parameter order of draw_sprite_ext: sprite, frame, x, y, x scale, y scale, angle,
    // colour, alpha.
    ScriptVar args[9];
};
std::vector<Call> g_calls;

void BM_PlayersDirectCalls(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its players set up");
    // Without this, each further call of the function by the library would add another 1800
    // entries (200 players times nine) and inflate the anchor.
    g_calls.clear();
    for (CInstance* p : g_players) {
        const ScriptVar frame = Compiled_GetMember(p, v_image_index), x = Compiled_GetMember(p, v_draw_x),
                        y = Compiled_GetMember(p, v_draw_y), xs = Compiled_GetMember(p, v_image_xscale),
                        ys = Compiled_GetMember(p, v_image_yscale), angle = Compiled_GetMember(p, v_image_angle),
                        alpha = Compiled_GetMember(p, v_image_alpha), blend = Compiled_GetMember(p, v_image_blend);
        // Pairs of sprite and colour member, in drawing order. A null colour means the layer takes
        // the player's image_blend, as the hands and face do.
        const CompiledVariable* layers[][2] = {{&v_hand_sprite, nullptr},           {&v_face_sprite, nullptr},
                                               {&v_feet_sprite, &v_feet_sprite_color}, {&v_legs_sprite, &v_legs_sprite_color},
                                               {&v_body_sprite, &v_body_sprite_color}, {&v_head_sprite, &v_head_sprite_color}};
        for (const auto& layer : layers) {
            const ScriptVar sprite = Compiled_GetMember(p, *layer[0]);
            // Stops before anything is timed, as an anchor with fewer than nine calls a player
            // would be too cheap to compare with.
            if (!Compiled_CallBuiltin(b_sprite_exists, p, p, sprite).Bool())
                return state.SkipWithError("a layer sprite of the player outfit is missing");
            g_calls.push_back({p, {sprite, frame, x, y, xs, ys, angle,
                                   layer[1] ? Compiled_GetMember(p, *layer[1]) : blend, alpha}});
        }
        // The marks sit relative to the drawn position: with x = 100 and y = 100, sx is 104 and sy
        // is 89, so the three are drawn at heights 89, 95 and 101.
        const ScriptVar sx = x + ScriptVar(4.0), sy = y - ScriptVar(11.0), small(0.35), guild(0.45), zero(0.0),
                        white(kWhite), one(1.0);
        // Unlike the layers, the marks use fixed sprite numbers, no rotation, white and full
        // alpha. This one shows frame 1, the next two frame 0.
        g_calls.push_back({p, {ScriptVar(530.0), ScriptVar(1.0), sx, sy, small, small, zero, white, one}});
        g_calls.push_back({p, {ScriptVar(709.0), zero, sx, sy + ScriptVar(6.0), small, small, zero, white, one}});
        g_calls.push_back({p, {ScriptVar(858.0), zero, sx, sy + ScriptVar(12.0), guild, guild, zero, white, one}});
    }
    BenchGame_DrawFrames(
        state,
        [] {
            // The list keeps each player's nine calls together, so sprites overlap in the order
            // they were added. The count passed below is still players, 200, not the 1800 calls.
            for (const Call& c : g_calls)
                Compiled_CallBuiltin(b_draw_sprite_ext, c.self, c.self, c.args[0], c.args[1], c.args[2], c.args[3],
                                     c.args[4], c.args[5], c.args[6], c.args[7], c.args[8]);
        },
        int64_t(g_players.size()));
}
BENCHMARK(BM_PlayersDirectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
