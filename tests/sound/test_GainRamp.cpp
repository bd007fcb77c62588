// Gain fades against a given clock.
#include <gtest/gtest.h>

#include "sound/Audio_GainRamp.h"

TEST(GainRamp, LinearFadeRestartAndTimeZero)
{
    GainRamp ramp(1.0f);
    ramp.SetAt(0.5f, 1000, 0);
    EXPECT_EQ(ramp.Get(), 1.0f);  // moves only on an update
    struct Step {
        int64_t now;
        float expected;
    };
    for (const Step& s : {Step{0, 1.0f}, Step{250000, 0.875f}, Step{500000, 0.75f},
                          Step{1000000, 0.5f}, Step{5000000, 0.5f}}) {
        ramp.UpdateAt(s.now);
        EXPECT_NEAR(ramp.Get(), s.expected, 1e-6) << s.now;
    }

    // A new fade half-way through starts from the value reached.
    GainRamp restarted(1.0f);
    restarted.SetAt(0.0f, 1000, 0);
    restarted.UpdateAt(500000);
    restarted.SetAt(1.0f, 1000, 500000);
    restarted.UpdateAt(1000000);
    EXPECT_NEAR(restarted.Get(), 0.75f, 1e-6);

    for (int64_t ms : {0, -10}) {
        GainRamp at_once(1.0f);
        at_once.SetAt(0.3f, ms, 100);
        EXPECT_EQ(at_once.Get(), 0.3f) << ms;
        at_once.UpdateAt(200);
        EXPECT_EQ(at_once.Get(), 0.3f) << ms;
    }
}
