// Spells and projectiles on the game's own data file, the character (level
// 15, a sorcerer) in its world room.
//
// spell_filter over a database of 200 spells (minimum levels 1 to 30, every
// allowed-vocation set from 1 to 31, some consuming an item): the list of
// the spells the character may cast, quietly, without the resource tests.
// The anchor is a bare C++ loop over the same records doing the same level
// and vocation tests on their members' slots found once, collecting the
// indices into a ds_list made, filled and destroyed through the engine's
// list table each time, as the game's script does. Goal: at most 3 times
// the anchor.
//
// 300 projectiles in flight, shot by 30 monsters far from the character, half
// at the character (aimed at its drawn position), half at tiles (aimed at
// the tile's centre): one frame of their Step as the step pass runs it. The
// anchor is a bare C++ loop doing the same aim and move arithmetic on the
// instances' fields and their members' slots found once: the depth, the aim
// point, the speed test, the frame's scale, the motion toward the point,
// the angle and the arrival test. Nothing moves them between frames (the
// motion pass does not run), so every one stays in flight. Goal: at most 3
// times the anchor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "ds/DS_List.h"
#include "ds/DS_Table.h"
#include "foundation/World.h"
#include "instance/CObject.h"
#include "instance/Event_Perform.h"
#include "instance/Object_Table.h"
#include "run/Run_Frame.h"
#include "session/scrClient/scrClient_Events.h"


namespace {

constexpr int kSpells = 200, kShooters = 30, kProjectiles = 300;
constexpr int32_t kStepEvent = 3, kStepNormal = 0;
constexpr int64_t kStepDelta = 16667;

CompiledBuiltin b_ds_list_destroy{"ds_list_destroy"};
CompiledBuiltin b_ds_list_size{"ds_list_size"};
CompiledVariable v_spells{"spells"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_Vocation{"Vocation"};
CompiledVariable v_none{"none"};
CompiledVariable v_level{"level"};
CompiledVariable v_vocation{"vocation"};
CompiledVariable v_minLevel{"minLevel"};
CompiledVariable v_vocationAllow{"vocationAllow"};
CompiledVariable v_target{"target"};
CompiledVariable v_targetPos{"targetPos"};
CompiledVariable v_tarX{"tarX"};
CompiledVariable v_tarY{"tarY"};
CompiledVariable v_spd{"spd"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};

CInstance* g_client = nullptr;
std::vector<CInstance*> g_projectiles;

void Dispatch(const std::string& text) { BenchGame_Dispatch(g_client, text); }

std::string Spells()
{
    std::string out = "[";
    for (int k = 0; k < kSpells; ++k) {
        out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"name":"Spell )" +
               std::to_string(k) + R"(","minLevel":)" + std::to_string(1 + k % 30) + R"(,"vocationAllow":)" +
               std::to_string(1 + k % 31) + R"(,"cost":)" + std::to_string(5 + k % 40) + R"(,"action":)" +
               (k % 4 == 0 ? R"({"conjuredItem":{"id":12},"consumeId":5})" : R"({"hitAnywhere":true})") + "}";
    }
    return out + "]";
}

std::string Shooters()
{
    std::string out = "[";
    for (int k = 0; k < kShooters; ++k)
        out += (k ? "," : "") + std::string(R"({"type":5,"entityId":)") + std::to_string(5000 + k) +
               R"(,"worldInd":3,"x":)" + std::to_string(30 + k % 10) + R"(,"y":)" + std::to_string(25 + k / 10) +
               R"(,"name":"Warlock","hp":200,"maxHp":200})";
    return out + "]";
}

// The shots from `from` to `to` (not included), in one Deltas message.
std::string Shots(int from, int to)
{
    std::string out = R"({"Type":"Deltas","deltas":[)";
    for (int k = from; k < to; ++k) {
        const std::string target = k % 2 ? R"({"id":1})"
                                         : R"({"targetPos":{"worldInd":3,"x":)" + std::to_string(2 + k % 20) +
                                               R"(,"y":)" + std::to_string(3 + k % 5) + "}}";
        out += (k > from ? "," : "") + std::string(R"({"event":"spawnProjectile","entityId":)") +
               std::to_string(5000 + k % kShooters) + R"(,"target":)" + target +
               R"(,"sprite":"sprFireball","worldInd":3,"speed":8,"hitSpr":"sprBurst"})";
    }
    return out + "]}";
}

bool StartGame()
{
    const std::string resChar =
        R"({"Type":"ResChar","character":{"type":1,"entityId":1,"worldInd":3,"x":10,"y":7,"name":"Brenna",)"
        R"("level":15,"vocation":4,"experience":37,"hp":80,"maxHp":100,"mp":300,"maxMp":300,"factor":0,)"
        R"("antilogout":0,"inv":[{"id":5,"amt":2}],"hotkeys":[],)"
        R"("pvp":{"enabled":0,"timer":{"pvp":0,"skullExpire":{},"frags":[]}}},)"
        R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":50,"spells":)" +
        Spells() + R"(,"items":[],"maxAtrDefense":1,"movementFactor":1,"timezone":0})";
    if (!BenchGame_EnterWorld("bench_game_spells", resChar, R"({"Type":"World","entities":)" + Shooters() + "}",
                              &g_client, nullptr, false))
        return false;
    // In two frames' messages: a frame makes at most 256 such instances.
    Dispatch(Shots(0, kProjectiles / 2));
    scrClient_FeedbackStepEnd(g_client, g_client);
    Dispatch(Shots(kProjectiles / 2, kProjectiles));
    scrClient_FeedbackStepEnd(g_client, g_client);
    for (auto* node = Object_Data(int32_t(kObjProjectile))->instancesWithDescendants.first; node; node = node->next)
        g_projectiles.push_back(node->item);
    // A frame at 60 per second.
    Run_FrameState().stepDelta = kStepDelta;
    // Nothing pending: a room change or restart would stop every event.
    const bool ready = Run_PendingRoom() == kRoomNothingPending && int(g_projectiles.size()) == kProjectiles &&
                       Compiled_GetGlobal(v_spells).Length() == kSpells;
    if (!ready)
        std::fprintf(stderr, "bench_game_spells: room pending %d, %zu projectiles, %d spells\n",
                     int(Run_PendingRoom() != kRoomNothingPending), g_projectiles.size(),
                     int(Compiled_GetGlobal(v_spells).Length()));
    return ready;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

// --- spell_filter.

void BM_SpellFilter(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    int64_t allowed = 0;
    for (auto _ : state) {
        const ScriptVar list = Compiled_CallScript(dvl_Script_spell_filter, g_client, g_client);
        allowed = Compiled_CallBuiltin(b_ds_list_size, g_client, g_client, list).Int();
        Compiled_CallBuiltin(b_ds_list_destroy, g_client, g_client, list);
    }
    state.counters["allowed"] = double(allowed);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpells);
}
BENCHMARK(BM_SpellFilter)->Unit(benchmark::kMicrosecond);

bool Number(const RValue* v)
{
    return v && (v->Kind() == VALUE_REAL || v->Kind() == VALUE_INT32 || v->Kind() == VALUE_INT64);
}

// The anchor: the level test (a number below the minimum level fails), the
// vocation "none" test and the vocation-set test (64-bit AND), on slots
// found once.
void BM_SpellFilterBareLoop(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    CInstance* player = CInstance_Find(Compiled_GetGlobal(v_playerIns).Int());
    VXObjectBase* vocations = RValue_AsObject(&Compiled_GetGlobal(v_Vocation).Value());
    if (!player || !vocations) return state.SkipWithError("no player or vocation table");
    const RValue *level = player->FindSlot(v_level.Id()), *vocation = player->FindSlot(v_vocation.Id());
    const RValue* none = vocations->FindSlot(v_none.Id());
    struct Record {
        const RValue *minLevel, *allow;
    };
    std::vector<Record> records;
    const ScriptVar spells = Compiled_GetGlobal(v_spells);
    for (int32_t i = 0; i < spells.Length(); ++i) {
        const ScriptVar spell = spells[i];
        VXObjectBase* s = RValue_AsObject(&spell.Value());
        if (!s) return state.SkipWithError("a spell is no struct");
        records.push_back({s->FindSlot(v_minLevel.Id()), s->FindSlot(v_vocationAllow.Id())});
    }
    if (!level || !vocation || !none) return state.SkipWithError("a member is missing");
    int32_t allowed = 0;
    for (auto _ : state) {
        const int32_t index = DsList_CreateIndex();
        CDS_List* list = DsList_GetChecked(index);
        for (size_t i = 0; i < records.size(); ++i) {
            const Record& r = records[i];
            bool ok = true;
            if (Number(level) && Number(r.minLevel) && level->AsReal() < r.minLevel->AsReal()) ok = false;
            if (vocation->AsReal() == none->AsReal()) ok = false;
            if (!Number(r.allow) || !Number(vocation) ||
                (int64_t(r.allow->AsReal()) & int64_t(vocation->AsReal())) == 0)
                ok = false;
            if (ok) {
                RValue at = RValue_Undefined();
                at.AssignReal(double(i));
                list->Add(&at);
            }
        }
        allowed = list->Size();
        DsList_DestroyIndex(index);
    }
    state.counters["allowed"] = double(allowed);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpells);
}
BENCHMARK(BM_SpellFilterBareLoop)->Unit(benchmark::kMicrosecond);

// --- Projectiles.

void BM_ProjectilesStep(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    for (auto _ : state)
        for (CInstance* p : g_projectiles) Perform_Event_Safe(p, p, kStepEvent, kStepNormal);
    state.SetItemsProcessed(int64_t(state.iterations()) * kProjectiles);
}
BENCHMARK(BM_ProjectilesStep)->Unit(benchmark::kMicrosecond);

// The anchor: a tile target's centre or the entity's drawn position (the
// entity looked up by id each frame, as the existence test does), else the
// announced point; the speed a number above 0; the step's length scaled by
// the frame time; the motion toward the aim point; the angle; and the
// arrival test against the unscaled speed.
void BM_ProjectilesBareLoop(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    struct Shot {
        CInstance* self;
        RValue *target, *tarX, *tarY, *spd;
        const RValue *tileX, *tileY, *posX, *posY;
        const RValue *drawX, *drawY;
    };
    std::vector<Shot> shots;
    CInstance* player = CInstance_Find(Compiled_GetGlobal(v_playerIns).Int());
    if (!player) return state.SkipWithError("no player");
    for (CInstance* p : g_projectiles) {
        Shot s{p,
               p->FindSlot(v_target.Id()),
               p->FindSlot(v_tarX.Id()),
               p->FindSlot(v_tarY.Id()),
               p->FindSlot(v_spd.Id()),
               nullptr,
               nullptr,
               nullptr,
               nullptr,
               player->FindSlot(v_draw_x.Id()),
               player->FindSlot(v_draw_y.Id())};
        if (!s.target || !s.tarX || !s.tarY || !s.spd || !s.drawX || !s.drawY)
            return state.SkipWithError("a member is missing");
        if (VXObjectBase* tile = RValue_AsObject(s.target)) {
            s.tileX = tile->FindSlot(v_x.Id());
            s.tileY = tile->FindSlot(v_y.Id());
        }
        if (const RValue* pos = p->FindSlot(v_targetPos.Id()); VXObjectBase* point = RValue_AsObject(pos)) {
            s.posX = point->FindSlot(v_x.Id());
            s.posY = point->FindSlot(v_y.Id());
        }
        shots.push_back(s);
    }
    const double roomSpeed = 60;
    int64_t arrived = 0;
    for (auto _ : state) {
        for (Shot& s : shots) {
            CInstance* p = s.self;
            p->depth = -p->y - 9999;
            if (s.target->Kind() == VALUE_OBJECT && s.tileX && s.tileY) {
                s.tarX->AssignReal(s.tileX->AsReal() + 16);
                s.tarY->AssignReal(s.tileY->AsReal() + 16);
            } else if (CInstance* t = CInstance_Find(s.target->AsInt32()); t && t == player) {
                s.tarX->AssignReal(s.drawX->AsReal());
                s.tarY->AssignReal(s.drawY->AsReal());
            } else if (s.posX && s.posY) {
                s.tarX->AssignReal(s.posX->AsReal());
                s.tarY->AssignReal(s.posY->AsReal());
            }
            const double tx = s.tarX->AsReal(), ty = s.tarY->AsReal(), spd = s.spd->AsReal();
            if (!std::isfinite(tx) || !std::isfinite(ty) || !(spd > 0)) continue;
            const double dt = roomSpeed * (double(Run_FrameState().stepDelta) / 1000000.0);
            p->SetHSpeed(float(tx) - p->x);
            p->SetVSpeed(float(ty) - p->y);
            p->SetSpeed(float(spd * dt));
            p->SetImageAngle(p->direction);
            if (std::hypot(double(p->x) - tx, double(p->y) - ty) < spd) ++arrived;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(arrived);
    state.SetItemsProcessed(int64_t(state.iterations()) * kProjectiles);
}
BENCHMARK(BM_ProjectilesBareLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
