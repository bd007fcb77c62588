// The particle-system assets of the game file: PSEM records as particle
// types and emitter templates, PSYS records as assets, the lookups by name,
// systems made from the assets, and the refusal of damaged chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameFile_Fixture.h"
#include "data/Asset_Lookup.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"

namespace {

// The fields not passed in keep the builder's defaults, which the callers then override one by
// one.
GameDataParticleEmitter Emitter(const char* name, int32_t mode, int32_t number)
{
    GameDataParticleEmitter e;
    e.name = name;
    e.mode = mode;
    e.number = number;
    return e;
}

// Two systems: "ps_a" with emitters a0 (a centred region, three colour
// words), a1 (disabled), a2 (burst of 20); "ps_b" drawn newest first with
// one emitter b0 without a name.
GameDataBuilder ParticleGame()
{
    GameDataBuilder game;
    GameDataParticleSystem a;
    a.name = "ps_a";
    a.xorigin = 3;
    a.yorigin = -4;
    GameDataParticleEmitter a0 = Emitter("a0", 0, 2);
    // The region is centre x, centre y, width and height. It loads as edges: 100 - 40 / 2 = 80 to
    // 120 across, and 50 - 20 / 2 = 40 to 60 down.
    a0.region[0] = 100, a0.region[1] = 50, a0.region[2] = 40, a0.region[3] = 20;
    a0.shape = 2;
    a0.distribution = 1;
    GameDataParticleType& t = a0.type;
    t.colours[0] = 0xFF0000, t.colours[1] = 0x00FF00, t.colours[2] = 0x0000FF;
    // Each alpha ends up in the top byte of its colour word: 128 / 255 gives 0x80, 1 gives 0xFF
    // and 0 gives 0x00.
    t.alphas[0] = 128 / 255.0f, t.alphas[1] = 1, t.alphas[2] = 0;
    // The fractions here and in the lifetimes are there to show truncation: 2.9 must load as 2 and
    // 30.7 as 30, where rounding would give 3 and 31.
    t.frame = 2.9f;
    t.lifeMin = 30.7f, t.lifeMax = 60.2f;
    t.shape = 4;
    // The third value loads as the speed's increment and the fourth as its wiggle.
    t.speed[0] = 1, t.speed[1] = 2, t.speed[2] = 0.5f, t.speed[3] = 0.25f;
    t.gravity = 0.3f, t.gravityDirection = 180;
    t.deathType = 1, t.deathNumber = -3, t.stepType = 2, t.stepNumber = 4;
    t.additive = true;
    t.relative = true;
    a.emitters.push_back(a0);
    // Has the same mode as the burst emitter a2 but is disabled, so a system made from it must
    // show no particles for it.
    GameDataParticleEmitter a1 = Emitter("a1", 1, 5);
    a1.enabled = false;
    a.emitters.push_back(a1);
    a.emitters.push_back(Emitter("a2", 1, 20));
    game.particleSystems.push_back(a);
    GameDataParticleSystem b;
    b.name = "ps_b";
    b.drawOrder = 1;
    b.emitters.push_back(Emitter("", 0, 1));
    game.particleSystems.push_back(b);
    GameDataRoom room;
    room.name = "r0";
    game.rooms.push_back(room);
    return game;
}

// The tests expect types and templates to be numbered from 0, so the particle state is reset
// before and after each of them.
class ParticleChunks : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        Particle_ResetAll();
    }
    void TearDown() override
    {
        // Runs before the base class's teardown, the reverse of the order in SetUp.
        Particle_ResetAll();
        GameFileTest::TearDown();
    }
};

TEST_F(ParticleChunks, EmitterRecordsBecomeTypesAndTemplates)
{
    ASSERT_TRUE(LoadAndPrepare(ParticleGame())) << Log();
    // Three records of ps_a and one of ps_b share one numbering. Each also makes a particle type
    // of the same index, which is why template 0 uses type 0 and template 3 uses type 3.
    ASSERT_EQ(ParticleTemplate_Count(), 4);
    EXPECT_EQ(ParticleType_CountLive(nullptr, nullptr), 4);
    const CParticleEmitter* a0 = ParticleTemplate_Get(0);
    EXPECT_STREQ(a0->name, "a0");
    EXPECT_EQ(a0->parttype, 0);
    EXPECT_EQ(a0->mode, 0);
    EXPECT_EQ(a0->number, 2);
    EXPECT_EQ(a0->shape, 2);
    EXPECT_EQ(a0->distribution, 1);
    EXPECT_EQ(a0->xmin, 80);
    EXPECT_EQ(a0->xmax, 120);
    EXPECT_EQ(a0->ymin, 40);
    EXPECT_EQ(a0->ymax, 60);
    // A template only describes an emitter; it is not a running one.
    EXPECT_FALSE(a0->alive);
    EXPECT_FALSE(ParticleTemplate_Get(1)->enabled);
    EXPECT_EQ(ParticleTemplate_Get(3)->name, nullptr);
    EXPECT_EQ(ParticleTemplate_Get(4), nullptr);

    const CParticleType* t = ParticleType_Get(0);
    EXPECT_EQ(t->colour_mode, kParticleColourThree);
    // Compared as unsigned words, since an alpha of 0x80 or more sets the top bit.
    EXPECT_EQ(uint32_t(t->colour[0]), 0x80FF0000u);
    EXPECT_EQ(uint32_t(t->colour[1]), 0xFF00FF00u);
    EXPECT_EQ(uint32_t(t->colour[2]), 0x000000FFu);
    EXPECT_FLOAT_EQ(t->alpha1, 128 / 255.0f);
    EXPECT_EQ(t->alpha2, 1);
    EXPECT_EQ(t->alpha3, 0);
    EXPECT_EQ(t->frame, 2);
    EXPECT_EQ(t->life_min, 30);
    EXPECT_EQ(t->life_max, 60);
    EXPECT_EQ(t->shape, 4);
    EXPECT_EQ(t->speed_incr, 0.5f);
    EXPECT_EQ(t->speed_wiggle, 0.25f);
    EXPECT_FLOAT_EQ(t->grav_amount, 0.3f);
    EXPECT_EQ(t->grav_dir, 180);
    EXPECT_EQ(t->death_number, -3);
    EXPECT_EQ(t->step_type, 2);
    EXPECT_TRUE(t->additive);
    EXPECT_TRUE(t->ang_relative);
    EXPECT_EQ(t->xscale, 1);  // what the writer wrote as the default

    ASSERT_EQ(ParticleAsset_Count(), 2);
    const CParticleSystemAsset* a = ParticleAsset_Get(0);
    EXPECT_EQ(a->name, "ps_a");
    EXPECT_EQ(a->xorigin, 3);
    EXPECT_EQ(a->yorigin, -4);
    // The asset holds indices into the templates, not emitters of its own.
    EXPECT_EQ(a->emitters, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(ParticleAsset_Get(1)->draw_order, 1);
    // Starts as no kind, so the check below proves that the lookup filled it in.
    int32_t kind = kAssetNone;
    EXPECT_EQ(Asset_FindByName("ps_b", &kind), 1);
    EXPECT_EQ(kind, kAssetParticleSystem);
    EXPECT_STREQ(Asset_GetName(0, kAssetParticleSystem), "ps_a");
    EXPECT_EQ(Asset_GetName(2, kAssetParticleSystem), nullptr);
}

TEST_F(ParticleChunks, SystemsFromAssetsTakeTheirEmittersLastFirstAndBurst)
{
    ASSERT_TRUE(LoadAndPrepare(ParticleGame())) << Log();
    const int32_t s = ParticleSystem_Create(ParticleAsset_Get(0), -1, true, nullptr);
    ASSERT_TRUE(ParticleSystem_Exists(s));
    const CParticleSystem* system = ParticleSystem_Get(s);
    ASSERT_EQ(system->EmitterCount(), 3);
    EXPECT_TRUE(system->oldtonew);
    // The asset lists templates 0, 1, 2 and the system holds them as 2, 1, 0. Code that indexes a
    // system's emitters cannot use the asset's positions.
    EXPECT_STREQ(system->emitters[0]->name, "a2");
    EXPECT_STREQ(system->emitters[1]->name, "a1");
    EXPECT_STREQ(system->emitters[2]->name, "a0");
    // The burst template burst at once; the disabled one did not.
    EXPECT_EQ(system->emitters[0]->particle_count, 20);
    EXPECT_EQ(system->emitters[1]->particle_count, 0);
    EXPECT_FALSE(system->emitters[1]->enabled);
    // The 20 are all from a2: a0, with mode 0 and a number of 2, has emitted nothing at creation.
    EXPECT_EQ(ParticleSystem_CountParticles(s), 20);

    // A list naming record 3, 0, 3 and one past the chunk.
    CParticleSystemAsset listed;
    // This asset is not in the asset table, and creation still works from it. Index 9 is skipped
    // because the templates end at 3, while the repeated 3 gives two separate emitters, so three
    // are made from four entries.
    listed.emitters = {3, 0, 3, 9};
    const int32_t t = ParticleSystem_Create(&listed, -1, true, nullptr);
    const CParticleSystem* made = ParticleSystem_Get(t);
    ASSERT_EQ(made->EmitterCount(), 3);
    EXPECT_EQ(made->emitters[0]->parttype, 3);
    EXPECT_EQ(made->emitters[1]->parttype, 0);
    EXPECT_EQ(made->emitters[2]->parttype, 3);
    // ps_b has draw order 1, which turns oldtonew off; ps_a kept the builder's draw order and got
    // it on.
    EXPECT_FALSE(ParticleSystem_Get(ParticleSystem_Create(ParticleAsset_Get(1), -1, true, nullptr))->oldtonew);
}

// Each damaged field refuses the file, naming the chunk.
TEST_F(ParticleChunks, DamagedChunksAreRefused)
{
    const std::vector<uint8_t> good = ParticleGame().Build();
    // These are positions of the chunks' data within the file's bytes; 0 stands for a chunk that
    // was not found.
    const uint32_t psem = FindChunkData(good, "PSEM"), psys = FindChunkData(good, "PSYS");
    ASSERT_NE(psem, 0u);
    ASSERT_NE(psys, 0u);
    // In both chunks the count is at byte 4 and the first record's offset at byte 8. That offset
    // counts from the start of the file, so it can be used directly as a place to damage.
    const uint32_t emitterRecord = ReadU32(good.data() + psem + 8);
    const uint32_t systemRecord = ReadU32(good.data() + psys + 8);
    // One 32-bit word to overwrite, and the chunk the refusal must name. The emitter count
    // 0x40000000 times 4 bytes per offset is 2^32, which wraps to 0 in 32-bit arithmetic, so the
    // size check must not be done there. The offsets 100 and 8 bytes before the end lie inside the
    // file but leave too little room for a whole record. Byte 16 of a system record is the length
    // of its emitter list, tried as -1 and as a count far past the file.
    struct Damage {
        const char* what;
        uint32_t at, value;
        const char* tag;
    } damages[] = {
        {"emitter count", psem + 4, 0x40000000u, "PSEM"},
        {"emitter offset", psem + 8, uint32_t(good.size()) - 100, "PSEM"},
        {"emitter offset 0", psem + 8, 0, "PSEM"},
        {"emitter name", emitterRecord, uint32_t(good.size()) + 5, "PSEM"},
        {"system count", psys + 4, 1000000, "PSYS"},
        {"system offset", psys + 8, uint32_t(good.size()) - 8, "PSYS"},
        {"system name", systemRecord, 0xFFFFFFF0u, "PSYS"},
        {"negative emitter list", systemRecord + 16, 0xFFFFFFFFu, "PSYS"},
        {"emitter list past the file", systemRecord + 16, 0x10000000u, "PSYS"},
    };
    for (const Damage& d : damages) {
        // A fresh copy each time, so a file never carries more than one damaged word.
        std::vector<uint8_t> bytes = good;
        WriteU32(bytes, d.at, d.value);
        Log().clear();
        Particle_ResetAll();
        // Either pass may be the one to refuse; LoadGameData runs only if the first pass let the
        // bytes through.
        EXPECT_FALSE(LoadBytes(bytes) && LoadGameData()) << d.what;
        EXPECT_NE(Log().find(std::string("Game file refused: ") + d.tag + " chunk"), std::string::npos)
            << d.what << "\n" << Log();
    }
}

}  // namespace
