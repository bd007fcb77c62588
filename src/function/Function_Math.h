// The math and random builtins, and the plain entries that compiled code
// and engine code call with the same rules.
#pragma once
#include <cstdint>

struct RValue;

// Registers the math and random builtins (part of the "Math.." group).
void Function_MathBuiltins_Init();

// Nearest integer, ties to even; infinities and NaN unchanged; a result
// outside the signed 64-bit range is 0.
double Math_Round(double x);
// -1, 0 or 1; NaN gives -1.
double Math_Sign(double x);
double Math_DegToRad(double x);
// A 64-bit draw in [0, m - 1] for positive m, [m + 1, 0] for negative m
// (two words of the generator); 0 for m == 0 without drawing.
int64_t Random_Int64(int64_t m);

// max and min over argc values given by pointer: a copy of the first value
// whose real is greatest (smallest); real 0 for none. Returns result.
RValue* max_direct(RValue* result, int argc, RValue** args);
RValue* min_direct(RValue* result, int argc, RValue** args);
float point_direction_direct(float x1, float y1, float x2, float y2);
double random_range_direct(double a, double b);
float lengthdir_x_direct(float length, float direction);
float lengthdir_y_direct(float length, float direction);

// While set (by the rollback session), seeding from scripts raises "The
// random number seed is set to be read-only" and seeds all the same.
void Math_SetSeedLock(bool locked);
