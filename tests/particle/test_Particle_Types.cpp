// Particle types: slots, defaults, what a clear keeps, the setters and
// their refusal of indices that name no type.
#include <gtest/gtest.h>

#include "particle/Particle_Type.h"

namespace {

// Types live in one table that outlasts a single test, so each test empties it on the way out.
// Without that, the next test's first create would not return index 0, and the tests that count
// slots would fail.
struct ParticleTypes : testing::Test {
    void TearDown() override
    {
        ParticleType_FreeAll();
    }
};

TEST_F(ParticleTypes, SlotsAreReusedLowestFirstAndTheTableGrowsByOne)
{
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Create(), 2);
    // Destroying the middle slot leaves a hole and doesn't shrink the table: two live types,
    // highest index 2, length still 3.
    ParticleType_Destroy(1);
    EXPECT_FALSE(ParticleType_Exists(1));
    int32_t highest = 0, length = 0;
    EXPECT_EQ(ParticleType_CountLive(&highest, &length), 2);
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(length, 3);
    // The hole at 1 is filled before the table grows, so the length stays at 3.
    EXPECT_EQ(ParticleType_Create(), 1);
    ParticleType_CountLive(&highest, &length);
    EXPECT_EQ(length, 3);
    ParticleType_FreeAll();
    EXPECT_FALSE(ParticleType_Exists(0));
    EXPECT_EQ(ParticleType_CountLive(&highest, &length), 0);
    // With no live type the highest index is reported as -1, since 0 would name a slot.
    EXPECT_EQ(highest, -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ParticleType_Create(), 0);
}

TEST_F(ParticleTypes, DefaultsAndAClearThatKeepsBlendingAndTheLastColourParameters)
{
    const int32_t t = ParticleType_Create();
    const CParticleType* p = ParticleType_Get(t);
    EXPECT_EQ(p->sprite, -1);
    EXPECT_TRUE(p->animate);
    EXPECT_EQ(p->life_min, 100);
    EXPECT_EQ(p->life_max, 100);
    EXPECT_EQ(p->grav_dir, 270);
    EXPECT_EQ(p->colour[0], 0xFFFFFF);
    EXPECT_EQ(p->colour[3], 0);
    EXPECT_FALSE(p->additive);

    ParticleType_SetBlend(t, true);
    // The six parameters share the colour array with the plain colours. The clear whitens entries
    // 0 to 2 only, so 4 and 6 survive in entries 3 and 5.
    ParticleType_SetColourHSV(t, 1, 2, 3, 4, 5, 6);
    ParticleType_SetLife(t, 3, 4);
    ParticleType_Clear(t);
    // The pointer fetched before the clear is read again here, so a clear has to reset the record
    // in place.
    EXPECT_TRUE(p->additive);
    EXPECT_EQ(p->colour_mode, kParticleColourOne);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p->colour[i], 0xFFFFFF) << i;
    EXPECT_EQ(p->colour[3], 4);
    EXPECT_EQ(p->colour[5], 6);
    EXPECT_EQ(p->life_min, 100);
}

TEST_F(ParticleTypes, SettersStoreWhatTheyAreGiven)
{
    const int32_t t = ParticleType_Create();
    const CParticleType* p = ParticleType_Get(t);
    ParticleType_SetAlpha2(t, 1, 0);
    EXPECT_FLOAT_EQ(p->alpha1, 1);
    // The middle alpha is the mean of the two ends, (1 + 0) / 2 = 0.5, which makes the three-point
    // fade a straight line.
    EXPECT_FLOAT_EQ(p->alpha2, 0.5f);
    EXPECT_FLOAT_EQ(p->alpha3, 0);

    // The shape forgets the sprite; the sprite keeps the shape and frame.
    ParticleType_SetSprite(t, 7, false, true, true);
    EXPECT_EQ(p->sprite, 7);
    ParticleType_SetShape(t, 4);
    EXPECT_EQ(p->sprite, -1);
    ParticleType_SetSprite(t, 9, true, false, false);
    EXPECT_EQ(p->shape, 4);

    // A later two-colour setting leaves the last RGB parameters alone.
    ParticleType_SetColourRGB(t, 10, 20, 30, 40, 50, 60);
    ParticleType_SetColour2(t, 0xFF, 0xFF00);
    EXPECT_EQ(p->colour_mode, kParticleColourTwo);
    EXPECT_EQ(p->colour[0], 0xFF);
    EXPECT_EQ(p->colour[2], 30);
    EXPECT_EQ(p->colour[5], 60);

    // Nothing is ordered or checked.
    ParticleType_SetSize(t, 5, 1, -1, 2);
    // The minimum stays above the maximum of 1. Particle_RandomInRange returns the minimum for
    // such a reversed range.
    EXPECT_EQ(p->size_min, 5);
    ParticleType_SetLife(t, -3, -9);
    EXPECT_EQ(p->life_max, -9);
    ParticleType_SetShape(t, 99);
    EXPECT_EQ(p->shape, 99);
}

TEST_F(ParticleTypes, IndicesThatNameNoTypeChangeNothing)
{
    const int32_t t = ParticleType_Create();
    // With one type in the table these are below it, just past its end and far past it.
    for (const int32_t bad : {-1, 1, 1000}) {
        ParticleType_SetLife(bad, 1, 1);
        ParticleType_Destroy(bad);
        ParticleType_Clear(bad);
        EXPECT_FALSE(ParticleType_Exists(bad)) << bad;
        EXPECT_EQ(ParticleType_Get(bad), nullptr) << bad;
    }
    EXPECT_EQ(ParticleType_Get(t)->life_min, 100);
    int32_t length = 0;
    // Either count may be skipped by passing null. The length of 1 shows that the refused indices
    // did not grow the table.
    EXPECT_EQ(ParticleType_CountLive(nullptr, &length), 1);
    EXPECT_EQ(length, 1);
}

}  // namespace
