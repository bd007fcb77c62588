// Turning one read-back pixel into the value scripts get, by the format of
// the surface or target it came from.
#pragma once
#include <cstdint>

struct RValue;

// pixel: one pixel's bytes in the format's layout. rgba8unorm gives the
// 32-bit word (alpha on top, red lowest), r8unorm the byte, rg8unorm the
// 16-bit word, rgba4unorm the channels widened to 8 bits and packed like
// rgba8unorm; the float formats give a 4-element array (red only for the
// one-channel ones, the other three 0). False, with out untouched, for a
// format that has no conversion.
bool Surface_PixelToValue(const uint8_t* pixel, int32_t format, RValue* out);
// The colour-only form: a real cut to its low 24 bits, an array to its
// first three elements.
void Surface_PixelDropAlpha(RValue* value);
