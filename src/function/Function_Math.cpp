// The math and random builtins, and the plain entries that compiled code
// calls instead of them.
//
// The geometry builtins compute in single precision with the
// single-precision pi and widen their result: scripts see those float
// results, so the precision is part of what they return.
#include "function/Function_Math.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "function/Function_Support.h"
#include "host/Error.h"
#include "host/Random.h"
#include "script/RValue_Operators.h"

namespace {

// Script builtins read their arguments as doubles or floats, compute, and widen the answer into
// result; several pass the work to the plain functions near the end, which compiled code calls
// too, so both routes give the same number. Extreme likewise serves max and min for both argument
// layouts. The random builtins draw from the one generator in host/Random, so the count and order
// of draws decide what a seeded run produces. State shared between calls is that generator,
// Math_Epsilon and the seed lock.
constexpr double kPi = 3.141592653589793;
// A float constant keeps the geometry expressions in single precision; kPi in its place would
// promote them to double and change the last digits scripts see.
constexpr float kPiF = 3.1415927f;

// Set through Math_SetSeedLock and consulted when a script seeds the generator, not when it draws.
bool s_seedLocked = false;

void SetReal(RValue& result, double d) { result.AssignReal(d); }

// A missing argument counts as 0 instead of reading past the end of args.
double Arg(int argc, RValue* args, int n) { return n < argc ? VXGR(args, n) : 0.0; }
float ArgF(int argc, RValue* args, int n) { return n < argc ? VXGF(args, n) : 0.0f; }

// Builds a one-argument builtin around an expression that reads x. With no argument x is 0, so cos
// answers 1 and ln minus infinity.
#define UNARY(name, expression)          \
    FUNCTION_BUILTIN(name)               \
    {                                    \
        const double x = Arg(argc, args, 0); \
        SetReal(result, (expression));   \
    }

// None of these checks its domain: ln(-1) gives NaN, not an error as sqrt does. The fraction keeps
// the sign of x, so frac(-1.25) is -0.25.
UNARY(F_Sin, std::sin(x))
UNARY(F_Cos, std::cos(x))
UNARY(F_Tan, std::tan(x))
UNARY(F_Arctan, std::atan(x))
UNARY(F_DSin, std::sin(x * kPi / 180))
UNARY(F_DCos, std::cos(x * kPi / 180))
UNARY(F_DTan, std::tan(x * kPi / 180))
UNARY(F_DArctan, std::atan(x) * 180 / kPi)
UNARY(F_DegToRad, x * kPi / 180)
UNARY(F_RadToDeg, x * 180 / kPi)
UNARY(F_Round, Math_Round(x))
UNARY(F_Floor, std::floor(x))
UNARY(F_Ceil, std::ceil(x))
UNARY(F_Frac, x - std::trunc(x))
UNARY(F_Sign, Math_Sign(x))
UNARY(F_Abs, std::fabs(x))
UNARY(F_Sqr, x * x)
UNARY(F_Exp, std::exp(x))
UNARY(F_Ln, std::log(x))
UNARY(F_Log2, std::log(x) / std::log(2.0))
UNARY(F_Log10, std::log10(x))

#undef UNARY

FUNCTION_BUILTIN(F_Arctan2) { SetReal(result, std::atan2(Arg(argc, args, 0), Arg(argc, args, 1))); }
// The vertical part comes first, as in std::atan2: (1, 0) gives 90.
FUNCTION_BUILTIN(F_DArctan2) { SetReal(result, std::atan2(Arg(argc, args, 0), Arg(argc, args, 1)) * 180 / kPi); }
FUNCTION_BUILTIN(F_Power) { SetReal(result, std::pow(Arg(argc, args, 0), Arg(argc, args, 1))); }
// The base is the first argument: logn(2, 8) is ln 8 / ln 2 = 3.
FUNCTION_BUILTIN(F_Logn) { SetReal(result, std::log(Arg(argc, args, 1)) / std::log(Arg(argc, args, 0))); }

FUNCTION_BUILTIN(F_Sqrt)
{
    SetReal(result, 0);
    const double x = Arg(argc, args, 0);
    // NaN needs its own test, because NaN < 0 is false and would slip past the next one.
    if (std::isnan(x)) {
        Error_Raise("Cannot apply sqrt to NaN");
        return;
    }
    // No tolerance applies here: -1e-12 is already an error.
    if (x < 0) {
        Error_Raise("Cannot apply sqrt to negative number.");
        return;
    }
    SetReal(result, std::sqrt(x));
}

// arccos, arcsin and their degree forms: a small overshoot within the
// epsilon is clamped, more is an error.
void InverseTrig(RValue& result, double x, bool cosine, bool degrees)
{
    SetReal(result, 0);
    // With Math_Epsilon at 0.001, an x of 1.0005 is accepted and treated as 1, while 1.002 raises
    // the error and leaves the answer at 0.
    if (x < -1 - Math_Epsilon || x > 1 + Math_Epsilon) {
        Error_Raise(cosine ? "Error in function arccos()." : "Error in function arcsin().");
        return;
    }
    // Without the clamp an accepted 1.0005 would give NaN.
    x = std::clamp(x, -1.0, 1.0);
    const double r = cosine ? std::acos(x) : std::asin(x);
    SetReal(result, degrees ? r * 180 / kPi : r);
}

// Of the four, only arcsin takes its argument through single precision: 0.1 arrives as about
// 0.10000000149.
FUNCTION_BUILTIN(F_Arcsin) { InverseTrig(result, double(ArgF(argc, args, 0)), false, false); }
FUNCTION_BUILTIN(F_Arccos) { InverseTrig(result, Arg(argc, args, 0), true, false); }
FUNCTION_BUILTIN(F_DArcsin) { InverseTrig(result, Arg(argc, args, 0), false, true); }
FUNCTION_BUILTIN(F_DArccos) { InverseTrig(result, Arg(argc, args, 0), true, true); }

// --- Aggregates.

// The best argument by its real value; ties keep the earlier one and a NaN
// never replaces it. at(i) gives argument i and number(i) its real value.
template <bool kMax, class At, class Number>
RValue* Extreme(RValue* result, int argc, At at, Number number)
{
    if (argc <= 0) {
        result->AssignReal(0);
        return result;
    }
    // The result receives the argument itself; the double is used only for comparing.
    RValue_Assign(result, at(0));
    double best = number(0);
    for (int i = 1; i < argc; ++i) {
        const double v = number(i);
        // The strict comparison is what keeps the earlier of two equals. A NaN in first place
        // stays, since no comparison with it is true.
        if (kMax ? v > best : v < best) {
            RValue_Assign(result, at(i));
            best = v;
        }
    }
    return result;
}

// A wrong kind is reported against the argument's own position.
FUNCTION_BUILTIN(F_Max)
{
    Extreme<true>(&result, argc, [args](int i) { return &args[i]; }, [args](int i) { return VXGR(args, i); });
}
FUNCTION_BUILTIN(F_Min)
{
    Extreme<false>(&result, argc, [args](int i) { return &args[i]; }, [args](int i) { return VXGR(args, i); });
}

FUNCTION_BUILTIN(F_Mean)
{
    // Keeps an empty call from dividing zero by zero.
    if (argc <= 0) {
        SetReal(result, 0);
        return;
    }
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += VXGR(args, i);
    SetReal(result, sum / argc);
}

FUNCTION_BUILTIN(F_Median)
{
    if (argc <= 0) {
        SetReal(result, 0);
        return;
    }
    // Sorting works on a copy, so the caller's arguments keep their order.
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[size_t(i)] = VXGR(args, i);
    // NaNs sort as "not less": an order that is total, so the sort stays
    // inside the list.
    std::sort(values.begin(), values.end(), [](double a, double b) {
        // NaNs gather at the end but still count towards the middle: NaN, 4, 1 sorts to 1, 4, NaN
        // and the median is 4.
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a < b;
    });
    // An even count takes the upper of the two middle values, not their average: 1, 2, 3, 4 gives
    // index 2, which is 3.
    SetReal(result, values[size_t(argc / 2)]);
}

FUNCTION_BUILTIN(F_Choose)
{
    if (argc <= 0) {
        SetReal(result, 0);
        return;
    }
    int32_t i = int32_t(std::floor(float(Random_Int(argc))));
    // The trip through float can round a large index up, as 16777219 becomes 16777220, so the
    // index is held to the last argument.
    if (i > argc - 1) i = argc - 1;
    RValue_Assign(&result, &args[i]);
}

FUNCTION_BUILTIN(F_Clamp)
{
    const double value = Arg(argc, args, 0);
    const double lo = Arg(argc, args, 1);
    const double hi = Arg(argc, args, 2);
    // The upper bound is applied last and wins when the bounds are swapped: value 5, lo 10, hi 3
    // gives 3.
    SetReal(result, std::min(hi, std::max(lo, value)));
}

FUNCTION_BUILTIN(F_Lerp)
{
    const double a = Arg(argc, args, 0);
    const double b = Arg(argc, args, 1);
    // The amount is not limited to 0..1: lerp(10, 20, 1.5) gives 25.
    SetReal(result, a + (b - a) * Arg(argc, args, 2));
}

// --- Geometry.

FUNCTION_BUILTIN(F_PointDistance)
{
    // Coordinates are already floats when subtracted, so whole numbers above 16777216 may have
    // been rounded.
    const float dx = ArgF(argc, args, 2) - ArgF(argc, args, 0);
    const float dy = ArgF(argc, args, 3) - ArgF(argc, args, 1);
    SetReal(result, double(std::sqrt(dx * dx + dy * dy)));
}

FUNCTION_BUILTIN(F_PointDistance3D)
{
    // The points come as x, y, z triples, so matching coordinates are three arguments apart.
    const float dx = ArgF(argc, args, 3) - ArgF(argc, args, 0);
    const float dy = ArgF(argc, args, 4) - ArgF(argc, args, 1);
    const float dz = ArgF(argc, args, 5) - ArgF(argc, args, 2);
    SetReal(result, double(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

FUNCTION_BUILTIN(F_PointDirection)
{
    SetReal(result, double(point_direction_direct(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2),
                                                  ArgF(argc, args, 3))));
}

FUNCTION_BUILTIN(F_LengthdirX) { SetReal(result, double(lengthdir_x_direct(ArgF(argc, args, 0), ArgF(argc, args, 1)))); }
FUNCTION_BUILTIN(F_LengthdirY) { SetReal(result, double(lengthdir_y_direct(ArgF(argc, args, 0), ArgF(argc, args, 1)))); }

FUNCTION_BUILTIN(F_DotProduct)
{
    // Computed in double, unlike the normalised forms below.
    SetReal(result, Arg(argc, args, 0) * Arg(argc, args, 2) + Arg(argc, args, 1) * Arg(argc, args, 3));
}

FUNCTION_BUILTIN(F_DotProduct3D)
{
    SetReal(result, Arg(argc, args, 0) * Arg(argc, args, 3) + Arg(argc, args, 1) * Arg(argc, args, 4) +
                        Arg(argc, args, 2) * Arg(argc, args, 5));
}

FUNCTION_BUILTIN(F_DotProductNormalised)
{
    const float x1 = ArgF(argc, args, 0), y1 = ArgF(argc, args, 1);
    const float x2 = ArgF(argc, args, 2), y2 = ArgF(argc, args, 3);
    const float dot = x1 * x2 + y1 * y2;
    // The dot product over both lengths: (3, 4) and (4, 3) give 24 / (5 * 5) = 0.96.
    SetReal(result, double(dot / (std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1))));
}

FUNCTION_BUILTIN(F_DotProduct3DNormalised)
{
    const float x1 = ArgF(argc, args, 0), y1 = ArgF(argc, args, 1), z1 = ArgF(argc, args, 2);
    const float x2 = ArgF(argc, args, 3), y2 = ArgF(argc, args, 4), z2 = ArgF(argc, args, 5);
    const float dot = x1 * x2 + y1 * y2 + z1 * z2;
    SetReal(result, double(dot / (std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1))));
}

FUNCTION_BUILTIN(F_AngleDifference)
{
    const float a = ArgF(argc, args, 0);
    const float b = ArgF(argc, args, 1);
    // The inner fmod lies between -360 and 360, and adding 540 makes it positive before the second
    // one. For 10 and 350: -340 + 540 = 200, less 180 is 20. The answer runs from -180 up to but
    // not including 180.
    SetReal(result, double(std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f));
}

// --- Epsilon.

FUNCTION_BUILTIN(F_MathSetEpsilon)
{
    double x = Arg(argc, args, 0);
    // A value outside the range is ignored without an error, and the old epsilon stays.
    if (std::isnan(x) || x < 0 || x >= 1) return;
    // Zero is replaced by a tiny tolerance, so a script cannot set the epsilon to 0 here.
    Math_Epsilon = x == 0 ? 1e-11 : x;
}

FUNCTION_BUILTIN(F_MathGetEpsilon) { SetReal(result, Math_Epsilon); }

// --- Random.

FUNCTION_BUILTIN(F_Random) { SetReal(result, Arg(argc, args, 0) * (Random_Next() * 2.3283064365386963e-10)); }

FUNCTION_BUILTIN(F_RandomRange) { SetReal(result, random_range_direct(Arg(argc, args, 0), Arg(argc, args, 1))); }

FUNCTION_BUILTIN(F_IRandom)
{
    // The bound is moved one step away from zero so that n itself can be drawn: 5 becomes 6 and
    // gives 0..5, -5 becomes -6 and gives -5..0.
    const int64_t n = argc >= 1 ? VXGI64(args, 0) : 0;
    // n + 1 and n - 1 leave the 64-bit range only at its ends; the range
    // bound stands in for them there.
    const int64_t m = n >= 0 ? (n == INT64_MAX ? INT64_MAX : n + 1) : (n == INT64_MIN ? INT64_MIN : n - 1);
    SetReal(result, double(Random_Int64(m)));
}

FUNCTION_BUILTIN(F_IRandomRange)
{
    const int64_t a = argc >= 1 ? VXGI64(args, 0) : 0;
    const int64_t b = argc >= 2 ? VXGI64(args, 1) : 0;
    // The bounds may come in either order.
    const int64_t lo = std::min(a, b);
    // The width in unsigned arithmetic: it may exceed the signed range.
    const uint64_t width = uint64_t(std::max(a, b)) - uint64_t(lo);
    uint64_t draw;
    // From this width on, width + 1 no longer fits the signed bound of Random_Int64, so the 64-bit
    // value is put together here.
    if (width >= uint64_t(INT64_MAX)) {
        // Separate statements fix which draw becomes the low half; within one expression the order
        // of the two calls would be open.
        const uint64_t w1 = Random_Next();
        const uint64_t w2 = Random_Next();
        const uint64_t v = (w2 << 32) | w1;
        // At the full width, width + 1 would wrap to 0 and the remainder would divide by zero;
        // there any 64-bit value is in range.
        draw = width == UINT64_MAX ? v : v % (width + 1);
    } else {
        // For 3 and 8 the width is 5, the draw is 0..5 and the answer 3..8.
        draw = uint64_t(Random_Int64(int64_t(width) + 1));
    }
    // Added unsigned, where wrapping is defined: lo -5 and draw 2 come back as -3.
    SetReal(result, double(int64_t(uint64_t(lo) + draw)));
}

// Both script ways of seeding, random_set_seed and randomize, go through this test.
void CheckSeedLock()
{
    if (s_seedLocked) Error_Raise("The random number seed is set to be read-only");
}

FUNCTION_BUILTIN(F_RandomSetSeed)
{
    const uint32_t seed = argc >= 1 ? VXGU32(args, 0) : 0;
    CheckSeedLock();
    Random_SetSeed(seed);
    SetReal(result, 0);
}

FUNCTION_BUILTIN(F_RandomGetSeed) { SetReal(result, double(Random_GetSeed())); }

FUNCTION_BUILTIN(F_Randomize)
{
    CheckSeedLock();
    const int64_t t = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    const uint32_t hi = uint32_t(uint64_t(t) >> 32);
    const uint32_t lo = uint32_t(uint64_t(t));
    // Shifting lo up puts the fastest-changing clock bits into the top half as well, so calls a
    // few microseconds apart get seeds that differ widely.
    const uint32_t seed = (hi + lo) ^ uint32_t((t >> 16) & 0xFFFF) ^ (lo << 16);
    Random_SetSeed(seed);
    // The seed is returned so that a script can keep it and repeat the run with random_set_seed.
    SetReal(result, double(seed));
}

}  // namespace

double Math_Round(double x)
{
    // Infinities and NaN come back unchanged, ahead of the range rule below that would turn them
    // into 0.
    if (!std::isfinite(x)) return x;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    const double r = std::nearbyint(x);
    // Outside the 64-bit range the conversion has no answer: 0, by rule.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return 0;
    // Passing through an integer also turns a negative zero, as from -0.3, into plain 0.
    return double(int64_t(r));
}

double Math_Sign(double x)
{
    if (x > 0) return 1;
    if (x == 0) return 0;
    // Reached by negative numbers and also by NaN, which fails both tests above.
    return -1;
}

double Math_DegToRad(double x) { return x * kPi / 180; }

// The result lies in 0..m-1 for positive m and in m+1..0 for negative m: a raw value of 20 gives 2
// for m = 6 and -2 for m = -6.
int64_t Random_Int64(int64_t m)
{
    // Avoids a remainder by zero and takes no draw; any other m takes exactly two.
    if (m == 0) return 0;
    const uint64_t w1 = Random_Next();
    const uint64_t w2 = Random_Next();
    const uint64_t v = ((w2 << 32) | w1) & ~(uint64_t(1) << 63);
    // |m| in unsigned arithmetic, so INT64_MIN gives 2^63.
    const uint64_t magnitude = m < 0 ? 0 - uint64_t(m) : uint64_t(m);
    const uint64_t r = v % magnitude;
    // The remainder is below the magnitude, at most 2^63 - 1, so it fits the signed type and can
    // be negated.
    return m < 0 ? -int64_t(r) : int64_t(r);
}

RValue* max_direct(RValue* result, int argc, RValue** args)
{
    // Here args holds pointers to separate values, so each is read as argument 0 of its own.
    return Extreme<true>(result, argc, [args](int i) { return args[i]; }, [args](int i) { return VXGR(args[i], 0); });
}
RValue* min_direct(RValue* result, int argc, RValue** args)
{
    return Extreme<false>(result, argc, [args](int i) { return args[i]; }, [args](int i) { return VXGR(args[i], 0); });
}

float point_direction_direct(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Vertical lines are answered exactly, without the rounding of atan2. The y axis points down,
    // so a target below is at 270; a point seen from itself is at 0.
    if (dx == 0) {
        if (dy > 0) return 270;
        if (dy < 0) return 90;
        return 0;
    }
    const float a = std::atan2(dy, dx) * 180.0f / kPiF;
    // Turns the downward y axis into counterclockwise degrees: an offset of (1, 1) has a = 45 and
    // gives 315, while (1, -1) has a = -45 and gives 45.
    return a <= 0 ? -a : 360.0f - a;
}

double random_range_direct(double a, double b)
{
    // Starting from the smaller bound with the absolute width lets the bounds come in either
    // order; one draw is used.
    return std::min(a, b) + (Random_Next() * 2.3283064365386963e-10) * std::fabs(b - a);
}

namespace {
float Snap(float v)
{
    // Truncation looks only towards zero: 2.00005 becomes 2, but 1.99995 stays. It mainly clears
    // float residue, such as the cosine of 90 degrees, which is not quite 0.
    const float whole = std::trunc(v);
    return std::fabs(v - whole) < 1e-4f ? whole : v;
}
}  // namespace

float lengthdir_x_direct(float length, float direction)
{
    return Snap(length * std::cos(direction * kPiF / 180.0f));
}

float lengthdir_y_direct(float length, float direction)
{
    // Negated because y grows downwards: length 10 in direction 90 gives -10.
    return Snap(-(length * std::sin(direction * kPiF / 180.0f)));
}

void Math_SetSeedLock(bool locked) { s_seedLocked = locked; }

// A count of -1 marks the builtins that accept any number of arguments; they test argc themselves.
void Function_MathBuiltins_Init()
{
    Function_Add("sin", F_Sin, 1, 0);
    Function_Add("cos", F_Cos, 1, 0);
    Function_Add("tan", F_Tan, 1, 0);
    Function_Add("arcsin", F_Arcsin, 1, 0);
    Function_Add("arccos", F_Arccos, 1, 0);
    Function_Add("arctan", F_Arctan, 1, 0);
    Function_Add("arctan2", F_Arctan2, 2, 0);
    Function_Add("dsin", F_DSin, 1, 0);
    Function_Add("dcos", F_DCos, 1, 0);
    Function_Add("dtan", F_DTan, 1, 0);
    Function_Add("darcsin", F_DArcsin, 1, 0);
    Function_Add("darccos", F_DArccos, 1, 0);
    Function_Add("darctan", F_DArctan, 1, 0);
    Function_Add("darctan2", F_DArctan2, 2, 0);
    Function_Add("degtorad", F_DegToRad, 1, 0);
    Function_Add("radtodeg", F_RadToDeg, 1, 0);
    Function_Add("round", F_Round, 1, 0);
    Function_Add("floor", F_Floor, 1, 0);
    Function_Add("ceil", F_Ceil, 1, 0);
    Function_Add("frac", F_Frac, 1, 0);
    Function_Add("sign", F_Sign, 1, 0);
    Function_Add("abs", F_Abs, 1, 0);
    Function_Add("sqrt", F_Sqrt, 1, 0);
    Function_Add("sqr", F_Sqr, 1, 0);
    Function_Add("exp", F_Exp, 1, 0);
    Function_Add("ln", F_Ln, 1, 0);
    Function_Add("log2", F_Log2, 1, 0);
    Function_Add("log10", F_Log10, 1, 0);
    Function_Add("power", F_Power, 2, 0);
    Function_Add("logn", F_Logn, 2, 0);
    Function_Add("max", F_Max, -1, 0);
    Function_Add("min", F_Min, -1, 0);
    Function_Add("mean", F_Mean, -1, 0);
    Function_Add("median", F_Median, -1, 0);
    Function_Add("choose", F_Choose, -1, 0);
    Function_Add("clamp", F_Clamp, 3, 0);
    Function_Add("lerp", F_Lerp, 3, 0);
    Function_Add("point_distance", F_PointDistance, 4, 0);
    Function_Add("point_distance_3d", F_PointDistance3D, 6, 0);
    Function_Add("point_direction", F_PointDirection, 4, 0);
    Function_Add("lengthdir_x", F_LengthdirX, 2, 0);
    Function_Add("lengthdir_y", F_LengthdirY, 2, 0);
    Function_Add("dot_product", F_DotProduct, 4, 0);
    Function_Add("dot_product_3d", F_DotProduct3D, 6, 0);
    Function_Add("dot_product_normalised", F_DotProductNormalised, 4, 0);
    // Both spellings share one body, as do the 3D pair and randomize with randomise.
    Function_Add("dot_product_normalized", F_DotProductNormalised, 4, 0);
    Function_Add("dot_product_3d_normalised", F_DotProduct3DNormalised, 6, 0);
    Function_Add("dot_product_3d_normalized", F_DotProduct3DNormalised, 6, 0);
    Function_Add("angle_difference", F_AngleDifference, 1, 0);
    Function_Add("math_set_epsilon", F_MathSetEpsilon, 1, 0);
    Function_Add("math_get_epsilon", F_MathGetEpsilon, 0, 0);
    Function_Add("random", F_Random, 1, 0);
    Function_Add("random_range", F_RandomRange, 2, 0);
    Function_Add("irandom", F_IRandom, 1, 0);
    Function_Add("irandom_range", F_IRandomRange, 2, 0);
    Function_Add("random_set_seed", F_RandomSetSeed, 1, 0);
    Function_Add("random_get_seed", F_RandomGetSeed, 0, 0);
    Function_Add("randomize", F_Randomize, 0, 0);
    Function_Add("randomise", F_Randomize, 0, 0);
}
