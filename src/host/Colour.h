// Colour conversions. A colour is a 24-bit integer with red in the low byte,
// green in the middle byte and blue in the high byte; hue, saturation and
// value are floats on a 0..255 scale (hue 255 is 360 degrees).
#pragma once
#include <cstdint>

struct ColourHSV {
    float hue;
    float saturation;
    float value;
};

// A colour kept per particle; the byte order blue, green, red is the
// particle code's storage layout.
struct ColourTriple {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
};
static_assert(sizeof(ColourTriple) == 3);

ColourHSV Colour_ToHSV(uint32_t colour);
// Each part clamped to 0..255 (NaN gives 0).
ColourHSV ColourHSV_Set(float hue, float saturation, float value);
uint32_t ColourHSV_ToRGB(ColourHSV hsv);
// Per channel colour1 * (1 - amount) + colour2 * amount, rounded half to
// even, keeping the low 8 bits: amounts outside 0..1 wrap, no channel
// spills into the next.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount);
ColourTriple ColourTriple_Make(uint8_t red, uint8_t green, uint8_t blue);
uint32_t ColourTriple_ToColour(ColourTriple triple);
