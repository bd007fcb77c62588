// The math and random builtins.
#include <cmath>
#include <cstdint>
#include <set>

#include "Function_TestSupport.h"
#include "function/Function_Math.h"
#include "host/Random.h"

namespace {

using MathBuiltins = FunctionFixture;

// Rows call builtins by name with real arguments. Halves round to the even neighbour (0.5 to 0,
// 1.5 and 2.5 to 2), finite values beyond 64-bit range round to 0, and infinity passes through. A
// y 10 larger points to 270 degrees, so y grows downwards.
TEST_F(MathBuiltins, TableOfCases)
{
    const double inf = INFINITY;
    // Reversed bounds let the upper one win: clamp(5, 10, 1) rises to 10, then drops to 1. Angle
    // differences fold into -180 up to but excluding 180: 10 - 350 = -340 becomes 20, and 180
    // becomes -180. The median of four values is the upper middle one.
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"round", {0.5}, 0},     {"round", {1.5}, 2},       {"round", {-0.5}, 0},   {"round", {2.5}, 2},
        {"round", {-2.5}, -2},   {"round", {inf}, inf},     {"round", {1e300}, 0},  {"round", {-1e19}, 0},
        {"sign", {-0.0}, 0},     {"sign", {NAN}, -1},       {"sign", {-3}, -1},     {"frac", {-1.25}, -0.25},
        {"frac", {3}, 0},        {"abs", {-0.0}, 0},        {"sqr", {3}, 9},        {"logn", {2, 8}, 3},
        {"point_direction", {0, 0, 0, 10}, 270},            {"point_direction", {0, 0, 0, -10}, 90},
        {"point_direction", {0, 0, -1, 0}, 180},            {"point_direction", {3, 3, 3, 3}, 0},
        {"lengthdir_x", {1, 90}, 0},                        {"lengthdir_y", {10, 90}, -10},
        {"angle_difference", {10, 350}, 20},                {"angle_difference", {180, 0}, -180},
        {"median", {1, 2, 3, 4}, 3},                        {"median", {}, 0},
        {"mean", {1, 2, 6}, 3},                             {"max", {}, 0},
        {"clamp", {5, 10, 1}, 1},                           {"lerp", {2, 4, 1.5}, 5},
        {"arccos", {1.000001}, 0},                          {"darcsin", {1}, 90},
        {"dot_product", {1, 2, 3, 4}, 11},                  {"point_distance", {0, 0, 3, 4}, 5},
    };
    for (const Case& c : cases) {
        std::vector<ScriptVar> args;
        for (double d : c.args) args.emplace_back(d);
        const double got = Call(c.name, args).Real();
        // inf - inf is NaN, so a tolerance cannot judge an infinite result; equality can.
        if (std::isinf(c.expected)) EXPECT_EQ(got, c.expected) << c.name;
        else EXPECT_NEAR(got, c.expected, 1e-9) << c.name << "(" << (c.args.empty() ? 0 : c.args[0]) << ")";
    }
    // The rows with NaN, empty argument lists and arccos(1.000001) must stay silent too. That last
    // excess is tolerated, while the 1.1 of the next test raises.
    EXPECT_TRUE(s_errors.empty()) << LastError();
    // lengthdir snaps only values just past an integer in magnitude.
    EXPECT_EQ(lengthdir_x_direct(3.00005f, 0), 3.0f);
    // Both inputs lie about 0.00005 from 3, so only the side differs: the larger snaps down, the
    // smaller is left alone.
    EXPECT_NE(lengthdir_x_direct(2.99995f, 0), 3.0f);
}

TEST_F(MathBuiltins, ErrorsAndKinds)
{
    EXPECT_EQ(Call("arccos", {1.1}).Real(), 0.0);
    EXPECT_EQ(LastError(), "Error in function arccos().");
    // Negative numbers and NaN have separate messages. NaN compares false with everything, so a
    // plain test for below zero would let it through.
    Call("sqrt", {-1.0});
    EXPECT_EQ(LastError(), "Cannot apply sqrt to negative number.");
    Call("sqrt", {NAN});
    EXPECT_EQ(LastError(), "Cannot apply sqrt to NaN");
    s_errors.clear();
    // max keeps the kind of the argument it returns, and ties keep the first.
    ScriptVar first = Call("max", {2.0, ScriptVar(true), 1.0});
    EXPECT_EQ(first.Kind(), VALUE_REAL);
    // true counts as 1 against 5.0 and wins, and the result is still a bool rather than the real
    // 1.
    EXPECT_EQ(Call("min", {ScriptVar(true), 5.0}).Kind(), VALUE_BOOL);
    // A wrong kind is reported against its own position, not the first.
    Call("max", {1.0, "x"});
    EXPECT_EQ(LastError(), "max argument 2 incorrect type (string) expecting a Number (VXGR)");
    Call("min", {1.0, 2.0, "x"});
    EXPECT_EQ(LastError(), "min argument 3 incorrect type (string) expecting a Number (VXGR)");

    // Neither 0.0 nor 1.0 is stored: the getter answers 1e-11 after both. 0.01 is taken, and
    // reading Math_Epsilon directly shows that the builtin writes this variable.
    Call("math_set_epsilon", {0.0});
    EXPECT_EQ(Call("math_get_epsilon").Real(), 1e-11);
    Call("math_set_epsilon", {1.0});
    EXPECT_EQ(Call("math_get_epsilon").Real(), 1e-11);
    Call("math_set_epsilon", {0.01});
    EXPECT_EQ(Math_Epsilon, 0.01);
}

TEST_F(MathBuiltins, RandomDrawsStayInRangeAndFollowTheSeed)
{
    Call("random_set_seed", {1234.0});
    EXPECT_EQ(Call("random_get_seed").Real(), 1234.0);
    const double a = Call("random", {100.0}).Real();
    // Setting the same seed again restarts the sequence, so the first draw after it must equal the
    // earlier first draw exactly.
    Call("random_set_seed", {1234.0});
    EXPECT_EQ(Call("random", {100.0}).Real(), a);

    // Both ends are inclusive, so irandom(-3) has four possible values. The seed set above fixes
    // the sequence, which makes the 200 draws repeatable.
    std::set<double> seen;
    for (int i = 0; i < 200; ++i) seen.insert(Call("irandom", {-3.0}).Real());
    EXPECT_EQ(seen, (std::set<double>{-3, -2, -1, 0}));
    seen.clear();
    for (int i = 0; i < 200; ++i) seen.insert(Call("irandom_range", {5.0, 2.0}).Real());
    EXPECT_EQ(seen, (std::set<double>{2, 3, 4, 5}));
    EXPECT_EQ(Call("irandom", {0.0}).Real(), 0.0);
    // The ends of the 64-bit range draw without overflowing.
    RValue top = RValue_Undefined();
    // The field is written directly because INT64_MAX has no exact double; passing it as a real
    // would round it up to 2^63, outside the range.
    top.v64 = INT64_MAX;
    top.kind = VALUE_INT64;
    for (int i = 0; i < 50; ++i) {
        EXPECT_GE(Call("irandom", {ScriptVar(top)}).Real(), 0.0);
        EXPECT_GE(Call("irandom", {9.2e18}).Real(), 0.0);
        // The span is 1.84e19, twice what a signed 64-bit integer holds but still within an
        // unsigned one.
        const double wide = Call("irandom_range", {-9.2e18, 9.2e18}).Real();
        EXPECT_TRUE(std::isfinite(wide));
        EXPECT_LE(Call("irandom", {-9.2e18}).Real(), 0.0);
    }
    for (int i = 0; i < 50; ++i) {
        const double r = Call("random_range", {5.0, 2.0}).Real();
        EXPECT_GE(r, 2.0);
        EXPECT_LT(r, 5.0);
    }
    const double chosen = Call("choose", {"a", "b"}).Kind();
    EXPECT_EQ(chosen, double(VALUE_STRING));
    // The lock raises the message but does not stop the call: the seed reads 9 afterwards.
    Math_SetSeedLock(true);
    Call("random_set_seed", {9.0});
    Math_SetSeedLock(false);
    EXPECT_EQ(LastError(), "The random number seed is set to be read-only");
    EXPECT_EQ(Random_GetSeed(), 9u);
}

}  // namespace
