// The frame loop's choice between pacing by vertical blanks and sleeping.
#include <gtest/gtest.h>

#include "run/Run_Frame.h"

namespace {

TEST(FrameTick, SwapIntervalByRefreshRateAndSpeed)
{
    struct Case {
        float refresh;
        int speed;
        bool vsync;
        int interval;
        bool vblankPaces;
    };
    const Case cases[] = {
        {60, 60, true, 1, true},    // one blank per frame, no sleep
        {60, 30, true, 2, true},    // two blanks per frame
        {60, 50, true, 1, false},   // 1.2 blanks: the tick sleeps
        {60, 10, true, 1, false},   // 6 blanks is too many: the tick sleeps
        {60, 60, false, 1, true},   // matched rates pace by blanks even without vsync
        {144, 60, false, 0, false}, // 2.4 blanks: sleeps, vsync stays off
        {0, 30, true, 2, true},     // unknown refresh rate counts as 60
        {120, 30, true, 4, true},
        {60, 0, true, 1, false},    // no fixed speed: never paced by blanks
    };
    for (const Case& c : cases) {
        bool vblank = false;
        EXPECT_EQ(Run_ChooseSwapInterval(c.refresh, c.speed, c.vsync, &vblank), c.interval)
            << c.refresh << " Hz at " << c.speed;
        EXPECT_EQ(vblank, c.vblankPaces) << c.refresh << " Hz at " << c.speed;
    }
}

}  // namespace
