/*
 * Checks the random generator's fixed sequence, its saved states, the integer and real draws built
 * on it, and the narrowing of 16-bit text. The tests share one generator state, so each generator
 * test seeds, or saves and restores, before it compares. Most expected values come from raw words
 * taken by Draw, after which the same state is set up again for the call being checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/Memory_Manager.h"
#include "host/Random.h"
#include "host/WideToNarrow.h"

namespace {

std::vector<uint32_t> Draw(int count)
{
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(Random_Next());
    }
    return values;
}

// The first draws after seed 0; saves and replays depend on this sequence.
const std::vector<uint32_t> kSeedZeroDraws = {0xCF0C5FEC, 0xE6E40FCE, 0x4D8D590E, 0xEE447205, 0x8CA676E8};

}  // namespace

// Other tests in this binary draw and reseed, so the start state is checked
// in a freshly started copy of the process ("threadsafe" re-executes it).
TEST(Random, ProcessStartStateIsThatOfSeedZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child saves its state before anything draws, seeds only to get a state to compare with,
    // then restores the first one, so the five draws come from the start state. Exit code 0 needs
    // all three checks to hold.
    EXPECT_EXIT(
        {
            RandomState start;
            Random_SaveState(&start);
            const bool firstWords = start.words[0] == 38 && start.words[1] == 162 && start.words[2] == 567 &&
                                    start.words[3] == 1890 && start.index == 0 && start.seed == 0;
            RandomState seeded;
            Random_SetSeed(0);
            Random_SaveState(&seeded);
            const bool sameAsSeedZero = std::memcmp(&start, &seeded, sizeof start) == 0;
            Random_RestoreState(&start);
            const bool draws = Draw(5) == kSeedZeroDraws;
            std::exit(firstWords && sameAsSeedZero && draws ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Random, ReseedingRepeatsTheSequence)
{
    EXPECT_EQ(Random_SetSeed(0), 0u);
    EXPECT_EQ(Draw(5), kSeedZeroDraws);
    Draw(40);  // wraps the 16-word index several times
    Random_SetSeed(0);
    EXPECT_EQ(Draw(5), kSeedZeroDraws);

    Random_SetSeed(0xDEADBEEF);
    EXPECT_EQ(Random_GetSeed(), 0xDEADBEEFu);
    const std::vector<uint32_t> first = Draw(20);
    Random_SetSeed(0xDEADBEEF);
    EXPECT_EQ(Draw(20), first);
}

TEST(Random, RestoredStateReplaysDrawsAndSeed)
{
    Random_SetSeed(77);
    // Seven draws leave the index away from its start, so the restore has to bring back the
    // position as well as the words.
    Draw(7);
    RandomState saved;
    Random_SaveState(&saved);
    const std::vector<uint32_t> after = Draw(30);

    Random_SetSeed(5);
    Random_RestoreState(&saved);
    EXPECT_EQ(Random_GetSeed(), 77u);
    EXPECT_EQ(Draw(30), after);
}

TEST(Random, IntUsesTheMagnitudeOfItsArgument)
{
    struct Case {
        int32_t n;
        uint32_t bound;  // results lie in 0 .. bound - 1
    };
    // The magnitude of INT32_MIN is 2^31, which an int32_t cannot hold, hence the unsigned bound.
    // A word modulo 0x80000000 is at most 0x7FFFFFFF, so the result is still non-negative.
    const Case cases[] = {{6, 6}, {-6, 6}, {1, 1}, {-1, 1}, {INT32_MIN, 0x80000000u}, {INT32_MAX, 0x7FFFFFFFu}};
    for (const Case& c : cases) {
        Random_SetSeed(3);
        const std::vector<uint32_t> raw = Draw(200);
        // Seeding again lines each Random_Int call up with one raw word; a call that drew twice
        // would shift all later comparisons.
        Random_SetSeed(3);
        for (uint32_t word : raw) {
            const int32_t r = Random_Int(c.n);
            ASSERT_EQ(static_cast<uint32_t>(r), word % c.bound) << "n = " << c.n;
            ASSERT_GE(r, 0) << "n = " << c.n;
        }
    }
}

TEST(Random, IntOfZeroIsZeroAndDoesNotDraw)
{
    Random_SetSeed(0);
    EXPECT_EQ(Random_Int(0), 0);
    // Had the zero case drawn, this would start at the second word, 0xE6E40FCE.
    EXPECT_EQ(Draw(5), kSeedZeroDraws);
}

TEST(Random, RealScalesTheUnitDrawExactly)
{
    for (int i = 0; i < 50; ++i) {
        RandomState saved;
        Random_SaveState(&saved);
        const double unit = Random_Real(1.0);
        Random_RestoreState(&saved);
        const double twice = Random_Real(2.0);
        // Doubling a double in this range loses no bits, so exact equality is right here.
        EXPECT_EQ(twice, 2.0 * unit);
        EXPECT_GE(unit, 0.0);
        EXPECT_LT(unit, 1.0);
    }
}

TEST(WideToNarrow, KeepsTheLowByteOfEachUnit)
{
    struct Case {
        const char16_t* wide;
        const char* narrow;
    };
    // U+0141 keeps 0x41, which is 'A', and U+00E9 keeps 0xE9.
    const Case cases[] = {{u"", ""}, {u"abc", "abc"}, {u"x\u0141y", "xAy"}, {u"\u00E9", "\xE9"}};
    for (const Case& c : cases) {
        char* text = WideToNarrow(c.wide);
        EXPECT_STREQ(text, c.narrow);
        MemoryManager::Free(text);
    }
}
