// Particle builtins in a room: systems made on layers by name or id, their
// persistence, layer queries and moves; and the built-in effects: the two
// systems and 35 types made on first use, the frame factor, the kinds'
// settings and placements, clearing, and the rules for effect systems and
// types a script destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "RoomGame_Fixture.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Random.h"
#include "host/Timing.h"
#include "particle/Particle_Builtins.h"
#include "particle/Particle_Effects.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_TestCall.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

namespace {

std::vector<std::string> g_errors;
int32_t g_measured = 0;
std::string g_console;

class ParticleEffects : public RoomGameTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        g_errors.clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { g_errors.emplace_back(message); });
        m_fps = FrameTimer::GetFPS();
        g_measured = 0;
    }
    void TearDown() override
    {
        Effect_SetMeasuredRateHook(nullptr);
        FrameTimer::SetFPS(m_fps);
        Error_SetScriptHooks(nullptr, nullptr);
        Particle_ResetAll();
        RoomGameTest::TearDown();
    }
    // Two rooms of 200 x 100 with two asset layers.
    void StartRoom()
    {
        GameDataBuilder game;
        GameDataRoom room;
        room.name = "r0";
        room.width = 200;
        room.height = 100;
        for (const auto& [name, id, depth] : {std::tuple{"Front", 1, -100}, std::tuple{"Back", 2, 100}}) {
            GameDataLayer layer;
            layer.name = name;
            layer.id = id;
            layer.kind = 3;
            layer.depth = depth;
            room.layers.push_back(layer);
        }
        game.rooms.push_back(room);
        room.name = "r1";
        game.rooms.push_back(room);
        // The particle group registered as this version-2 game has it (the
        // layer builtins with it), not as an earlier test of the process
        // may have left it.
        Function_Clear();
        ASSERT_TRUE(Start(game, {})) << Log();
        Effect_SetMeasuredRateHook([] { return g_measured; });
        Function_Particle_Init();
    }
    static ScriptVar Call(const char* name, std::initializer_list<ScriptVar> args = {})
    {
        return Builtin_TestCall(name, args);
    }
    static double Number(const char* name, std::initializer_list<ScriptVar> args = {})
    {
        ScriptVar r = Call(name, args);
        EXPECT_EQ(r.Value().Kind(), VALUE_REAL) << name;
        return RValue_ToReal(&r.Value());
    }
    static const CLayer* LayerOf(int32_t system)
    {
        return CLayerManager::GetLayerFromID(Room_Current(), ParticleSystem_GetLayer(system));
    }
    static int32_t Count(int32_t system) { return ParticleSystem_CountParticles(system); }
    void Effect(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour)
    {
        Call(below ? "effect_create_below" : "effect_create_above",
             {ScriptVar(kind), ScriptVar(x), ScriptVar(y), ScriptVar(size), ScriptVar(colour)});
    }

    double m_fps = 0;
};

TEST_F(ParticleEffects, LayerBuiltinsFindLayersByNameOrIdInTheTargetRoom)
{
    StartRoom();
    // By name in any case; not persistent unless asked.
    const double a = Number("part_system_create_layer", {ScriptVar("fRoNt")});
    ASSERT_GE(a, 0);
    EXPECT_EQ(LayerOf(int32_t(a))->id, 1);
    EXPECT_EQ(ParticleSystem_Get(int32_t(a))->depth, -100);
    EXPECT_TRUE(ParticleSystem_Get(int32_t(a))->destroy_at_room_end);
    EXPECT_EQ(Number("part_system_get_layer", {ScriptVar(a)}), 1);
    // By id, persistent.
    const double b = Number("part_system_create_layer", {ScriptVar(2), ScriptVar(1)});
    EXPECT_EQ(LayerOf(int32_t(b))->id, 2);
    EXPECT_FALSE(ParticleSystem_Get(int32_t(b))->destroy_at_room_end);
    // Missing layers and assets: -1; the layer alone is not enough.
    EXPECT_EQ(Number("part_system_create_layer", {ScriptVar("Nowhere")}), -1);
    EXPECT_EQ(Number("part_system_create_layer", {ScriptVar(77)}), -1);
    EXPECT_EQ(Number("part_system_create_layer", {ScriptVar("Back"), ScriptVar(0), ScriptVar(3)}), -1);
    EXPECT_EQ(Number("part_system_create_layer", {ScriptVar("Back"), ScriptVar(0), ScriptVar(-1)}), -1);
    EXPECT_TRUE(g_errors.empty());
    // No argument at all: a runtime error and -1.
    EXPECT_EQ(Number("part_system_create_layer"), -1);
    EXPECT_EQ(g_errors, std::vector<std::string>{"part_system_create_layer() - wrong number of arguments"});
    // With an asset.
    CParticleSystemAsset asset;
    asset.emitters = {ParticleTemplate_Add(CParticleEmitter{}, "e")};
    const int32_t index = ParticleAsset_Add(asset);
    const double c = Number("part_system_create_layer", {ScriptVar("Back"), ScriptVar(1), ScriptVar(index)});
    ASSERT_GE(c, 0);
    EXPECT_EQ(ParticleSystem_Get(int32_t(c))->EmitterCount(), 1);
    EXPECT_EQ(LayerOf(int32_t(c))->id, 2);

    // A move answers -1, moved or not.
    EXPECT_EQ(Number("part_system_layer", {ScriptVar(a), ScriptVar("BACK")}), -1);
    EXPECT_EQ(LayerOf(int32_t(a))->id, 2);
    EXPECT_EQ(Number("part_system_layer", {ScriptVar(a), ScriptVar("none")}), -1);
    EXPECT_EQ(LayerOf(int32_t(a))->id, 2);
    EXPECT_EQ(Number("part_system_get_layer", {ScriptVar(42)}), -1);

    // Room end: the one not persistent goes.
    ParticleSystem_RoomEnd();
    EXPECT_FALSE(ParticleSystem_Exists(int32_t(a)));
    EXPECT_TRUE(ParticleSystem_Exists(int32_t(b)));
}

TEST_F(ParticleEffects, TheFirstEffectMakesTwoSystemsAnd35Types)
{
    StartRoom();
    // A type first, then a hole: the effect types fill the hole, then
    // follow on.
    const int32_t mine = ParticleType_Create();
    const int32_t hole = ParticleType_Create();
    ParticleType_Destroy(hole);
    Effect(true, 12, 0, 0, 0, 0);
    ASSERT_GE(Effect_BelowSystem(), 0);
    ASSERT_GE(Effect_AboveSystem(), 0);
    EXPECT_NE(Effect_BelowSystem(), Effect_AboveSystem());
    for (int32_t i = 0; i < kEffectTypeCount; ++i) EXPECT_EQ(Effect_Type(i), hole + i);
    EXPECT_EQ(Number("part_type_create"), hole + kEffectTypeCount);
    EXPECT_TRUE(ParticleType_Exists(mine));
    // Kinds 12 and -1 make nothing else; the depths move between phases.
    Effect(false, -1, 0, 0, 0, 0);
    EXPECT_EQ(Count(Effect_BelowSystem()) + Count(Effect_AboveSystem()), 0);
    EXPECT_EQ(ParticleType_CountLive(nullptr, nullptr), kEffectTypeCount + 2);
    UpdateActiveLists();
    EXPECT_EQ(LayerOf(Effect_BelowSystem())->depth, 50);
    EXPECT_EQ(LayerOf(Effect_AboveSystem())->depth, -15000);
    EXPECT_FALSE(ParticleSystem_Get(Effect_BelowSystem())->destroy_at_room_end);
}

TEST_F(ParticleEffects, TheFrameFactorScalesSpeedsAndLives)
{
    StartRoom();
    struct Case {
        double speed;
        int32_t measured;
        float f;
    } cases[] = {{60, 60, 0.5f}, {60, 40, 0.75f}, {60, 55, 0.5f}, {30, 60, 1}, {60, 30, 1}, {120, 60, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " / " << c.measured);
        FrameTimer::SetFPS(c.speed);
        g_measured = c.measured;
        EXPECT_EQ(Effect_FrameFactor(), c.f);
    }
    // At 0.5 a small explosion's main particles start at speed 1 and live
    // 20 to 30 steps; its one smoke particle is black.
    FrameTimer::SetFPS(60);
    g_measured = 60;
    Effect(false, kEffectExplosion, 40, 30, 0, 0x00A5FF);
    const int32_t above = Effect_AboveSystem();
    ASSERT_EQ(Count(above), 21);
    const CParticleType* main = ParticleType_Get(Effect_Type(0));
    EXPECT_EQ(main->speed_min, 1.0f);
    EXPECT_EQ(main->speed_incr, -0.05f);
    EXPECT_EQ(main->life_min, 20);
    EXPECT_EQ(main->life_max, 30);
    EXPECT_EQ(main->shape, 10);
    EXPECT_EQ(ParticleType_Get(Effect_Type(1))->life_min, 30);
    const CParticleEmitter* e = ParticleEmitter_Get(above, 0);
    for (int32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(e->particles[size_t(i)].colour, 0x00A5FF);
        EXPECT_EQ(e->particles[size_t(i)].x, 40.0f);
        EXPECT_EQ(e->particles[size_t(i)].speed, 1.0f);
    }
    EXPECT_EQ(e->particles[20].colour, 0);
    EXPECT_EQ(e->particles[20].type, Effect_Type(1));
    EXPECT_EQ(Count(Effect_BelowSystem()), 0);

    // L(n) rounds halves to even: at 0.75, L(15) = 20, L(10) = 13.33 -> 13.
    g_measured = 40;
    Effect(true, kEffectExplosion, 0, 0, 0, 0);
    EXPECT_EQ(main->life_min, 13);
    EXPECT_EQ(main->life_max, 20);
    EXPECT_EQ(Count(Effect_BelowSystem()), 21);
}

TEST_F(ParticleEffects, EachKindSetsItsTypeAndMakesItsParticles)
{
    StartRoom();
    struct Case {
        int32_t kind, size, count, type, shape;
    } cases[] = {
        {kEffectRing, 0, 1, 6, 6},      {kEffectEllipse, 2, 1, 11, 6},  {kEffectFirework, 0, 75, 13, 8},
        {kEffectFirework, 1, 150, 13, 8}, {kEffectFirework, 2, 250, 13, 8}, {kEffectSmoke, 2, 16, 17, 10},
        {kEffectSmokeUp, 0, 6, 18, 10}, {kEffectStar, 1, 1, 22, 4},     {kEffectSpark, 7, 1, 25, 9},
        {kEffectFlare, 0, 1, 27, 8},    {kEffectCloud, 2, 1, 32, 10},   {kEffectRain, 0, 2, 33, 3},
        {kEffectSnow, 1, 3, 34, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size);
        Call("effect_clear");
        Effect(false, c.kind, 50, 60, c.size, 0xFF);
        EXPECT_EQ(Count(Effect_AboveSystem()), c.count);
        const CParticleType* t = ParticleType_Get(Effect_Type(c.type));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->shape, c.shape);
    }
    // Spot checks of the tables at f = 1.
    const CParticleType* ellipse = ParticleType_Get(Effect_Type(11));
    EXPECT_EQ(ellipse->yscale, 0.5f);
    EXPECT_EQ(ellipse->size_incr, 0.6f);
    EXPECT_EQ(ellipse->life_min, 18);
    EXPECT_EQ(ParticleType_Get(Effect_Type(13))->grav_amount, 0.17f);
    EXPECT_EQ(ParticleType_Get(Effect_Type(18))->dir_min, 90.0f);
    EXPECT_EQ(ParticleType_Get(Effect_Type(18))->speed_max, 4.0f);
    EXPECT_EQ(ParticleType_Get(Effect_Type(32))->size_min, 8.0f);
    EXPECT_EQ(ParticleType_Get(Effect_Type(32))->alpha2, 0.3f);
    const CParticleType* snow = ParticleType_Get(Effect_Type(34));
    EXPECT_EQ(snow->life_min, 50);  // half the room's height
    EXPECT_EQ(snow->dir_wiggle, 20.0f);
    EXPECT_EQ(ParticleType_Get(Effect_Type(33))->life_min, 20);
    EXPECT_TRUE(ParticleType_Get(Effect_Type(33))->ang_relative);

    // Smoke: each particle's y offset is drawn before its x offset.
    Call("effect_clear");
    Random_SetSeed(5);
    Effect(false, kEffectSmoke, 100, 50, 0, 0);
    Random_SetSeed(5);
    const CParticleEmitter* e = ParticleEmitter_Get(Effect_AboveSystem(), 0);
    const float y0 = 50 - 5 + float(Random_Int(10));
    const float x0 = 100 - 5 + float(Random_Int(10));
    EXPECT_EQ(e->particles[0].y, y0);
    EXPECT_EQ(e->particles[0].x, x0);
}

TEST_F(ParticleEffects, RainAndSnowCoverTheRoomFromAboveIt)
{
    StartRoom();
    Effect(true, kEffectRain, 5000, 5000, 2, 0xFFFFFF);
    const int32_t below = Effect_BelowSystem();
    ASSERT_EQ(Count(below), 9);
    const CParticleEmitter* e = ParticleEmitter_Get(below, 0);
    for (int32_t i = 0; i < 9; ++i) {
        const CParticle& p = e->particles[size_t(i)];
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LT(p.x, 1.2f * 200);
        EXPECT_GE(p.y, -30.0f);
        EXPECT_LT(p.y, -10.0f);
    }
    // x before y, in double precision with the float 1.2.
    Call("effect_clear");
    Random_SetSeed(11);
    Effect(true, kEffectSnow, 0, 0, 0, 0);
    Random_SetSeed(11);
    const double x = 200.0 * (Random_Real(1.0) * double(1.2f)) - 60;
    const double y = Random_Real(20.0) - 30;
    EXPECT_EQ(e->particles[0].x, float(x));
    EXPECT_EQ(e->particles[0].y, float(y));
}

TEST_F(ParticleEffects, ClearingAndTheSystemsAndTypesAScriptDestroyed)
{
    StartRoom();
    Effect(false, kEffectStar, 10, 10, 0, 0);
    Effect(true, kEffectStar, 10, 10, 0, 0);
    Call("effect_clear");
    EXPECT_EQ(Count(Effect_AboveSystem()) + Count(Effect_BelowSystem()), 0);
    EXPECT_TRUE(ParticleSystem_Exists(Effect_AboveSystem()));

    // A destroyed effect system is made again on the next call, and a
    // script's system that took its slot is left alone.
    const int32_t above = Effect_AboveSystem();
    Call("part_system_destroy", {ScriptVar(above)});
    const double mine = Number("part_system_create");
    EXPECT_EQ(mine, above);
    Effect(false, kEffectStar, 10, 10, 0, 0);
    EXPECT_NE(Effect_AboveSystem(), above);
    EXPECT_EQ(Count(Effect_AboveSystem()), 1);
    EXPECT_EQ(Count(int32_t(mine)), 0);

    // A destroyed effect type leaves its kind without a type: the kind's
    // particles are refused with the console line and no type is made,
    // until a new type takes the slot, which the kind then sets and uses.
    const int32_t star = Effect_Type(21);
    Call("part_type_destroy", {ScriptVar(star)});
    g_console.clear();
    Console_Settings().overlayLogHook = [](const char* text) { g_console += text; };
    Effect(false, kEffectStar, 10, 10, 0, 0);
    Console_Settings().overlayLogHook = nullptr;
    EXPECT_NE(g_console.find("part_particles_create :: particle type does not exist!\n"), std::string::npos);
    EXPECT_EQ(Count(Effect_AboveSystem()), 1);
    EXPECT_EQ(Effect_Type(21), star);
    const double own = Number("part_type_create");
    EXPECT_EQ(own, star);
    Call("part_type_life", {ScriptVar(own), ScriptVar(7), ScriptVar(7)});
    Effect(false, kEffectStar, 10, 10, 0, 0);
    EXPECT_EQ(Effect_Type(21), star);
    EXPECT_EQ(ParticleType_Get(star)->shape, 4);
    EXPECT_EQ(ParticleType_Get(star)->life_min, 20);
    EXPECT_EQ(Count(Effect_AboveSystem()), 2);

    // A new room starts without effect particles; the systems stay.
    Effect(true, kEffectCloud, 0, 0, 0, 0);
    const int32_t below = Effect_BelowSystem();
    Run_PendingRoom() = 1;
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Room_Current()->name, std::string("r1"));
    EXPECT_EQ(Effect_BelowSystem(), below);
    EXPECT_EQ(Count(below), 0);
}

}  // namespace
