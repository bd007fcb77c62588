// The world's entities on the game's own data file, the character in its
// world room with 500 monsters around it (none beside it).
//
// Walking: one frame of Step for each of the 500 monsters while every one
// glides toward a queued tile (objMonster's Step: the state report test,
// the walk's moveStep with getSpeed and applySprites, the depth), against a
// bare C++ loop over the same instances doing the same arithmetic on their
// members: the hop timer, the path's count, the head of the path queue and
// its point's x and y, the clamped step toward the point, the diagonal
// halving, the glide, the point taken off the queue on arrival and the
// depth, read and written in the instances' slots and fields and the
// queue's own storage. Between the timed frames of either every monster
// that is down to its last point gets the next one, back and forth along a
// row. Goal: at most 4 times the anchor; the figure is the ratio of the
// pair.
//
// The walk's members looked up in place on every monster, against the same
// cells read through pointers found once: what the member lookups alone
// cost in the monsters' own maps (no goal).
//
// EntityFind of a registered id, against ds_map_find_value of the same
// key in the registry's map alone. Goal: at most 1.5 times the anchor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Bench_Game.h"
#include "ds/DS_Sequence.h"
#include "ds/DS_Table.h"
#include "foundation/World.h"
#include "instance/Instance_Queries.h"
#include "world/objMonster/objMonster_Sprites.h"
#include "instance/CObject.h"
#include "instance/Event_Perform.h"
#include "instance/Object_Table.h"
#include "run/Run_Frame.h"
#include "script/RValue_Operators.h"


namespace {

constexpr int kEntities = 500;
constexpr int kRefillEvery = 50;  // frames; a tile takes 60 at speed 1
constexpr int32_t kStepEvent = 3, kStepNormal = 0;

CompiledBuiltin b_instance_number{"instance_number"};
CompiledBuiltin b_ds_map_find_value{"ds_map_find_value"};
CompiledVariable v_applyMoveAnimate{"applyMoveAnimate"};
CompiledVariable v_movePathSize{"movePathSize"};
CompiledVariable v_movePath{"movePath"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_entityIdToInstanceIdMap{"entityIdToInstanceIdMap"};
CompiledVariable v_hopTimer{"hopTimer"};
CompiledVariable v_hopTime{"hopTime"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_deltaX{"deltaX"};
CompiledVariable v_deltaY{"deltaY"};
CompiledVariable v_moveSpeed{"moveSpeed"};
CompiledVariable v_walking{"walking"};
CompiledVariable v_visible{"visible"};
CompiledVariable v_type{"type"};
CompiledVariable v_worldInd{"worldInd"};
CompiledVariable v_action{"action"};
CompiledVariable v_face{"face"};
CompiledVariable v_name{"name"};
CompiledVariable v_playerIns{"playerIns"};

CInstance* g_client = nullptr;
std::vector<CInstance*> g_monsters;


bool StartGame()
{
    // The character at (60, 60), the monsters in rows of 20 from (0, 0),
    // each two tiles from the next: none within reporting range.
    std::string world = R"({"Type":"World","entities":[)";
    for (int e = 0; e < kEntities; ++e)
        world += (e ? "," : "") + std::string(R"({"type":5,"entityId":)") + std::to_string(1000 + e) +
                 R"(,"worldInd":3,"x":)" + std::to_string(e % 20 * 2) + R"(,"y":)" + std::to_string(e / 20 * 2) +
                 R"(,"name":"Rat","hp":20})";
    if (!BenchGame_EnterWorld("bench_game_entities", BenchGame_BareResChar(60, 60, false), world + "]}", &g_client,
                              nullptr, false))
        return false;
    // Shown, as the start-up object's culling shows the entities near the
    // view: a hidden entity jumps instead of walking.
    for (auto* node = Object_Data(int32_t(kObjMonster))->instancesWithDescendants.first; node; node = node->next) {
        g_monsters.push_back(node->item);
        Compiled_SetMember(node->item, v_visible, ScriptVar(true));
    }
    // A frame at 60 per second.
    Run_FrameState().stepDelta = 16667;
    // Nothing pending: a room change or restart would stop every event.
    return Run_PendingRoom() == kRoomNothingPending && int(g_monsters.size()) == kEntities &&
           Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(kObjMonster)).Int() == kEntities;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

// A monster down to its last point gets the next: one tile right, or back.
void Refill()
{
    for (CInstance* m : g_monsters) {
        if (Compiled_GetMember(m, v_movePathSize).Real() >= 2) continue;
        const double dx = std::fmod(m->x - 16, 64) == 0 ? 1 : -1;
        Compiled_CallMethod(Compiled_GetMember(m, v_applyMoveAnimate), m, m, ScriptVar(dx), ScriptVar(0.0));
    }
}

void BM_WalkingStep(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    Refill();
    int frame = 0;
    for (auto _ : state) {
        // As the step pass runs each: objMonster's Step with its parent's.
        for (CInstance* m : g_monsters) Perform_Event_Safe(m, m, kStepEvent, kStepNormal);
        if (++frame % kRefillEvery == 0) {
            state.PauseTiming();
            Refill();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
}
BENCHMARK(BM_WalkingStep)->Unit(benchmark::kMicrosecond);

// The anchor: the same frame's arithmetic on the same members, written as
// plain C++ over slots found once: the state report's test (a monster, the
// player's world, the boxes' distance within a tile), the hop timer, the
// path's count (none left: nothing to do; more than two: the hop test),
// the head of the monster's path queue found by its index in the queue
// table and its point's x and y read from the point's own members, the
// speed clamped, the clamped step toward the point, the diagonal halving,
// the glide, the action and the facing letter of the step's direction, on
// arrival the point taken off the queue (released) and the count lowered,
// the sprite of the monster's set (found by its name) for the action and
// facing, the animation speed and the depth. The same refills as the
// game's row come between its frames.
void BM_WalkingBareLoop(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    static constinit CompiledString s_walk{"Walk"}, s_stand{"Stand"};
    static constinit CompiledString s_E{"E"}, s_W{"W"}, s_N{"N"}, s_S{"S"};
    // The facing letter of each of faceDir's eight directions (0 east,
    // counter-clockwise), and the facings in a sprite set's column order.
    static const CompiledString* const kLetters[8] = {&s_E, &s_E, &s_N, &s_W, &s_W, &s_W, &s_S, &s_E};
    static constexpr std::string_view kFaceCases[4] = {"E", "W", "N", "S"};
    CInstance* player = Instance_Cast(RValue_AsObject(&Compiled_GetGlobal(v_playerIns).Value()));
    if (!player) {
        if (const ScriptVar id = Compiled_GetGlobal(v_playerIns); id.Kind() != VALUE_UNDEFINED)
            player = CInstance_Find(int32_t(id.Real()));
    }
    if (!player) return state.SkipWithError("no player");
    const RValue* playerWorld = player->FindSlot(v_worldInd.Id());
    struct Walk {
        RValue *type, *worldInd, *hopTimer, *drawX, *drawY, *deltaX, *deltaY, *moveSpeed, *walking, *action, *face,
            *name, *movePath, *movePathSize;
    };
    std::vector<Walk> walks;
    for (CInstance* m : g_monsters) {
        auto slot = [&](const CompiledVariable& v) { return m->FindSlot(v.Id()); };
        Walk w{slot(v_type),   slot(v_worldInd), slot(v_hopTimer),  slot(v_draw_x),  slot(v_draw_y),
               slot(v_deltaX), slot(v_deltaY),   slot(v_moveSpeed), slot(v_walking), slot(v_action),
               slot(v_face),   slot(v_name),     slot(v_movePath),  slot(v_movePathSize)};
        if (!w.type || !w.worldInd || !w.hopTimer || !w.drawX || !w.drawY || !w.deltaX || !w.deltaY ||
            !w.moveSpeed || !w.walking || !w.action || !w.face || !w.name || !w.movePath || !w.movePathSize ||
            !playerWorld)
            return state.SkipWithError("a member is missing");
        walks.push_back(w);
    }
    const double roomSpeed = 60, frames = roomSpeed * 16667 / 1e6;
    int reports = 0, hops = 0, frame = 0;
    Refill();
    for (auto _ : state) {
        for (size_t k = 0; k < walks.size(); ++k) {
            Walk& w = walks[k];
            CInstance* m = g_monsters[k];
            if (w.type->AsReal() == kEntityMonster && w.worldInd->AsReal() == playerWorld->AsReal() &&
                Instance_BoxDistance(player, m) <= 32)
                ++reports;
            w.hopTimer->AssignReal(w.hopTimer->AsReal() - 1);
            const double pathSize = w.movePathSize->AsReal();
            if (pathSize == 0) continue;
            if (pathSize > 2 && w.hopTimer->AsReal() < 0) ++hops;  // never with one point queued at a time
            CDS_Queue* queue = DsQueue_Table().Get(w.movePath->AsInt32());
            const RValue* head = queue ? queue->Head() : nullptr;
            if (!head || head->Kind() != VALUE_OBJECT) {
                w.movePathSize->AssignReal(0);
                continue;
            }
            const RValue* headX = head->obj->FindSlot(v_x.Id());
            const RValue* headY = head->obj->FindSlot(v_y.Id());
            if (!headX || !headY) return state.SkipWithError("a point without x and y");
            const double tx = headX->AsReal(), ty = headY->AsReal();
            const double startY = m->y;
            const double speed = std::clamp(w.moveSpeed->AsReal(), 0.25, 9.0);
            double step = speed * 32 / roomSpeed * frames;
            const double drawX = w.drawX->AsReal(), drawY = w.drawY->AsReal();
            double dx = std::clamp(tx - drawX, -step, step), dy = std::clamp(ty - drawY, -step, step);
            RValue_Assign(w.action, &s_stand.Value());
            const double dist = std::hypot(tx - drawX, ty - drawY);
            if (dx != 0 && dy != 0) {
                dx /= 2;
                dy /= 2;
                step /= 2;
            }
            w.deltaX->AssignReal(dx);
            w.deltaY->AssignReal(dy);
            bool walking = dist > step;
            if (walking) {
                m->x = float(tx);
                m->y = float(ty);
                RValue_Assign(w.action, &s_walk.Value());
                double degrees = std::atan2(-dy, dx) * 180 / M_PI;
                if (degrees < 0) degrees += 360;
                const int dir = int(std::nearbyint(degrees / 45)) % 8;
                RValue_Assign(w.face, &kLetters[dir]->Value());
                w.walking->AssignBool(true);
                w.drawX->AssignReal(drawX + dx);
                w.drawY->AssignReal(drawY + dy);
                if (m->y != startY) m->depth = -m->y - m->x;
            } else {
                if (RValue* taken = queue->Dequeue()) RValue_Release(taken);
                w.movePathSize->AssignReal(pathSize - 1);
                w.drawX->AssignReal(tx);
                w.drawY->AssignReal(ty);
                m->depth = -m->y - m->x;
                w.walking->AssignBool(false);
            }
            // The sprite of the set for the action and facing.
            const std::string_view name(w.name->Kind() == VALUE_STRING && w.name->str->text ? w.name->str->text : "");
            for (const MonsterName& entry : kMonsterNames) {
                if (name != entry.name) continue;
                const std::string_view face(w.face->str->text, w.face->str->Length());
                for (int c = 0; c < 4; ++c)
                    if (face == kFaceCases[c]) {
                        m->spriteIndex = kMonsterSprites[entry.set][(walking ? 4 : 0) + c];
                        break;
                    }
                break;
            }
            m->imageSpeed = float(w.moveSpeed->AsReal() * 2.5 * frames);
            m->depth = -m->y - m->x;
        }
        benchmark::ClobberMemory();
        if (++frame % kRefillEvery == 0) {
            state.PauseTiming();
            Refill();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(reports);
    benchmark::DoNotOptimize(hops);
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
}
BENCHMARK(BM_WalkingBareLoop)->Unit(benchmark::kMicrosecond);

// The walk's own members of every monster (the fourteen the bare loop
// reads), each read once as compiled code reads a member in place
// (Compiled_PeekMember: the instance's member map looked up by id), against
// the same reads through the same cells found once beforehand. The
// difference is what the lookups cost in the monsters' own maps, with their
// cells and entry tables where the game left them; no goal.
const CompiledVariable* const kWalkMembers[] = {&v_type,      &v_worldInd, &v_hopTimer,  &v_draw_x, &v_draw_y,
                                                &v_deltaX,    &v_deltaY,   &v_moveSpeed, &v_walking, &v_action,
                                                &v_face,      &v_name,     &v_movePath,  &v_movePathSize};

void BM_WalkMemberLookups(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    for (auto _ : state) {
        uint32_t kinds = 0;
        for (CInstance* m : g_monsters)
            for (const CompiledVariable* v : kWalkMembers)
                if (const RValue* slot = Compiled_PeekMember(m, *v)) kinds += slot->Kind();
        benchmark::DoNotOptimize(kinds);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntities * int64_t(std::size(kWalkMembers)));
}
BENCHMARK(BM_WalkMemberLookups)->Unit(benchmark::kMicrosecond);

void BM_WalkMemberCellsFound(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    std::vector<const RValue*> cells;
    for (CInstance* m : g_monsters)
        for (const CompiledVariable* v : kWalkMembers) {
            const RValue* slot = Compiled_PeekMember(m, *v);
            if (!slot) return state.SkipWithError("a member is missing");
            cells.push_back(slot);
        }
    for (auto _ : state) {
        uint32_t kinds = 0;
        for (const RValue* slot : cells) kinds += slot->Kind();
        benchmark::DoNotOptimize(kinds);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cells.size()));
}
BENCHMARK(BM_WalkMemberCellsFound)->Unit(benchmark::kMicrosecond);

void BM_EntityFindHit(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(double(1000 + k))));
        k = (k + 7) % kEntities;
    }
}
BENCHMARK(BM_EntityFindHit);

void BM_MapFindValueAlone(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    const ScriptVar map = Compiled_GetGlobal(v_entityIdToInstanceIdMap);
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Compiled_CallBuiltin(b_ds_map_find_value, nullptr, nullptr, map, ScriptVar(double(1000 + k))));
        k = (k + 7) % kEntities;
    }
}
BENCHMARK(BM_MapFindValueAlone);

}  // namespace

BENCHMARK_MAIN();
