// Colour to and from hue-saturation-value, and colour mixing.
#include "host/Colour.h"

#include <cmath>

namespace {

// Clamps to lo..hi; NaN, which fails every comparison, becomes lo.
float Colour_Clamp(float x, float lo, float hi)
{
    if (!(x > lo)) return lo;
    if (x > hi) return hi;
    return x;
}

// A 0..1 channel to a byte, rounding halves up; the comparison happens
// before the integer conversion so that no value overflows it.
uint32_t Colour_ChannelToByte(float x)
{
    const float scaled = x * 255.0f + 0.5f;
    if (scaled >= 255.0f) return 255;
    if (!(scaled >= 0.0f)) return 0;
    return static_cast<uint32_t>(scaled);
}

uint32_t Colour_Pack(uint32_t red, uint32_t green, uint32_t blue)
{
    return red | (green << 8) | (blue << 16);
}

}  // namespace

ColourHSV Colour_ToHSV(uint32_t colour)
{
    const float r = static_cast<float>(colour & 0xFF) / 255.0f;
    const float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    const float max = std::fmax(r, std::fmax(g, b));
    const float min = std::fmin(r, std::fmin(g, b));
    const float delta = max - min;

    const float value = max;
    const float saturation = max != 0.0f ? delta / max : 0.0f;
    float hue = 0.0f;
    if (saturation != 0.0f) {
        if (r == max) {
            hue = (g - b) * 60.0f / delta;
        } else if (g == max) {
            hue = (b - r) * 60.0f / delta + 120.0f;
        } else {
            hue = (r - g) * 60.0f / delta + 240.0f;
        }
        if (hue < 0.0f) {
            hue += 360.0f;
        }
    }
    return ColourHSV_Set(hue * 255.0f / 360.0f, saturation * 255.0f, value * 255.0f);
}

ColourHSV ColourHSV_Set(float hue, float saturation, float value)
{
    return {Colour_Clamp(hue, 0.0f, 255.0f), Colour_Clamp(saturation, 0.0f, 255.0f),
            Colour_Clamp(value, 0.0f, 255.0f)};
}

uint32_t ColourHSV_ToRGB(ColourHSV hsv)
{
    // Values not made by ColourHSV_Set are brought into range the same way,
    // which keeps the sector index below within 0..5.
    hsv = ColourHSV_Set(hsv.hue, hsv.saturation, hsv.value);
    float h = hsv.hue * 360.0f / 255.0f;
    if (h == 360.0f) {
        h = 0.0f;
    }
    const float s = hsv.saturation / 255.0f;
    const float v = hsv.value / 255.0f;
    if (s == 0.0f) {
        const uint32_t grey = Colour_ChannelToByte(v);
        return Colour_Pack(grey, grey, grey);
    }

    const float sector = h / 60.0f;
    const int i = static_cast<int>(sector);
    const float f = sector - static_cast<float>(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - f * s) * v;
    const float t = (1.0f - (1.0f - f) * s) * v;
    float r, g, b;
    switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    return Colour_Pack(Colour_ChannelToByte(r), Colour_ChannelToByte(g), Colour_ChannelToByte(b));
}

uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount)
{
    auto mix = [amount](uint32_t c1, uint32_t c2) {
        const float x = static_cast<float>(c1 & 0xFF) * (1.0f - amount) + static_cast<float>(c2 & 0xFF) * amount;
        // nearbyint under the default rounding mode rounds halves to even.
        // Amounts outside 0..1 wrap each channel to its low 8 bits, so none
        // spills into the next; the float is bounded before the integer
        // conversion (NaN gives 0).
        if (!(std::fabs(x) < 1e9f)) return uint32_t(0);
        return static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(x))) & 0xFF;
    };
    return Colour_Pack(mix(colour1, colour2), mix(colour1 >> 8, colour2 >> 8), mix(colour1 >> 16, colour2 >> 16));
}

ColourTriple ColourTriple_Make(uint8_t red, uint8_t green, uint8_t blue)
{
    return {blue, green, red};
}

uint32_t ColourTriple_ToColour(ColourTriple triple)
{
    return Colour_Pack(triple.red, triple.green, triple.blue);
}
