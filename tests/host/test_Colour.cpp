/*
 * Checks colour conversion, blending and byte order against tables of worked values. A packed
 * colour holds red in its low byte, then green, then blue, so 0x0000FF is red. Hue, saturation and
 * value all run from 0 to 255, with 255 of hue standing for 360 degrees. The round trip joins the
 * two conversions and demands the exact colour back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/Colour.h"

TEST(Colour, ToHSV)
{
    struct Case {
        uint32_t colour;
        float hue, saturation, value;
    };
    // Hue is degrees * 255 / 360: green at 120 gives 85, blue at 240 gives 170. Magenta comes out
    // at -60, wraps to 300 and gives 212.5. Greys have no hue or saturation, and both read as 0.
    const Case cases[] = {
        {0x0000FF, 0, 255, 255},     // red
        {0x00FF00, 85, 255, 255},    // green
        {0xFF0000, 170, 255, 255},   // blue
        {0xFF00FF, 212.5f, 255, 255},  // magenta: a negative hue wraps by 360 degrees
        {0x000000, 0, 0, 0},
        {0x808080, 0, 0, 128},
        {0xFF808080, 0, 0, 128},     // bits above the colour are ignored
    };
    for (const Case& c : cases) {
        const ColourHSV hsv = Colour_ToHSV(c.colour);
        EXPECT_FLOAT_EQ(hsv.hue, c.hue) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.saturation, c.saturation) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.value, c.value) << std::hex << c.colour;
    }
}

TEST(Colour, HSVToRGB)
{
    struct Case {
        float hue, saturation, value;
        uint32_t colour;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0, 0, 128, 0x808080},
        {0, 255, 255, 0x0000FF},
        {255, 255, 255, 0x0000FF},  // 360 degrees is 0 degrees
        {42.5f, 255, 255, 0x00FFFF},
        {127.5f, 255, 255, 0xFFFF00},
        {212.5f, 255, 255, 0xFF00FF},
        {0, 255, 0, 0x000000},
        // Out-of-range parts are clamped, whether or not they came through Set.
        {-10, 300, 1e30f, 0x0000FF},
        {nan, nan, 255, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColourHSV_ToRGB({c.hue, c.saturation, c.value}), c.colour) << c.hue << " " << c.saturation;
        // The same row goes through Set as well, so clamping must give one result whether it
        // happens there or in the conversion.
        EXPECT_EQ(ColourHSV_ToRGB(ColourHSV_Set(c.hue, c.saturation, c.value)), c.colour);
    }
    // NaN clamps to 0, like a value below the range. That is why the NaN row above gives white:
    // saturation 0 at value 255.
    const ColourHSV clamped = ColourHSV_Set(-5, 300, nan);
    EXPECT_EQ(clamped.hue, 0);
    EXPECT_EQ(clamped.saturation, 255);
    EXPECT_EQ(clamped.value, 0);
}

TEST(Colour, HSVRoundTripOfEveryChannelStep)
{
    for (uint32_t level = 0; level < 256; ++level) {
        // Each level is tried as pure red, green and blue, as a grey, as red beside full green,
        // and as blue beside a red of 0x40.
        for (uint32_t colour : {level, level << 8, level << 16, level * 0x010101u, level | 0xFF00u, 0x40u | (level << 16)}) {
            ASSERT_EQ(ColourHSV_ToRGB(Colour_ToHSV(colour)), colour) << std::hex << colour;
        }
    }
}

TEST(Colour, Merge)
{
    struct Case {
        uint32_t a, b;
        float amount;
        uint32_t colour;
    };
    // Each channel is a + (b - a) * amount, rounded to the nearest integer with ties to even. A
    // NaN amount gives 0 in every channel.
    const Case cases[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080},   // 127.5 rounds to even 128
        {0x010101, 0x020202, 0.5f, 0x020202},   // 1.5 rounds to even 2
        {0x030303, 0x040404, 0.5f, 0x040404},   // 3.5 rounds to even 4
        {0x000000, 0x0A0A0A, 0.25f, 0x020202},  // 2.5 rounds to even 2
        {0x123456, 0xABCDEF, 0.0f, 0x123456},
        {0x123456, 0xABCDEF, 1.0f, 0xABCDEF},
        // Amounts outside 0..1 wrap each channel to its low 8 bits: no
        // channel spills into the next.
        {0x000000, 0xFFFFFF, 2.0f, 0xFEFEFE},   // 510 keeps 254
        {0x0000FF, 0x00FF00, 1.5f, 0x007E80},   // -127.5 -> -128 -> 0x80; 382.5 -> 382 -> 0x7E
        {0x0000FF, 0x00FF00, -1.0f, 0x0001FE},    // 510 -> 0xFE; -255 -> 0x01
        {0x0000FF, 0x00FF00, std::numeric_limits<float>::quiet_NaN(), 0x000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Colour_Merge(c.a, c.b, c.amount), c.colour) << std::hex << c.a << " " << c.b << " " << c.amount;
    }
}

TEST(Colour, TripleStoresBlueGreenRed)
{
    const ColourTriple triple = ColourTriple_Make(0x11, 0x22, 0x33);
    // Viewing an object through a byte pointer is allowed by the aliasing rules, so this shows the
    // layout in memory. The arguments are red, green, blue, while blue is stored first.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&triple);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(ColourTriple_ToColour(triple), 0x332211u);
}
