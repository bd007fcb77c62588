/*
 * Converts one pixel's raw bytes into a script value by its texture format. Integer formats become
 * a single real, while float formats go through FourReals and become a four-element array.
 * Surface_PixelDropAlpha works on such a value afterwards and tells the two shapes apart by the
 * value's kind, so it needs no format.
 */
#include "draw/Surface_Pixels.h"

#include <cstring>

#include "graphics/D3DTexture.h"
#include "script/IBuffer.h"
#include "script/RValue.h"
#include "script/RefArray.h"

namespace {

void FourReals(RValue* out, const double (&v)[4])
{
    RefDynamicArrayOfRValue* array = RValue_InitArray(out);
    if (!RefArray_SetLength(array, 4)) return;
    for (int32_t i = 0; i < 4; ++i) array->ElementAt(i)->InitReal(v[i]);
}

}  // namespace

bool Surface_PixelToValue(const uint8_t* p, int32_t format, RValue* out)
{
    switch (format) {
    case kTexFormatRGBA8:
        // Widening each byte first keeps the shift by 24 out of an int's sign bit, and a double
        // holds any 32-bit word exactly. Bytes 1, 2, 3, 255 give 0xFF030201.
        out->InitReal(double(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24));
        return true;
    case kTexFormatR8: out->InitReal(double(p[0])); return true;
    case kTexFormatRG8: out->InitReal(double(uint32_t(p[0]) | uint32_t(p[1]) << 8)); return true;
    case kTexFormatRGBA4: {
        // Blue in the lowest nibble, then green, red, alpha.
        const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        // Times 17 repeats the nibble in both halves of a byte: 0x8 becomes 0x88 and 0xF becomes
        // 255.
        const uint32_t b = (word & 0xF) * 17, g = (word >> 4 & 0xF) * 17, r = (word >> 8 & 0xF) * 17,
                       a = (word >> 12 & 0xF) * 17;
        out->InitReal(double(a << 24 | b << 16 | g << 8 | r));
        return true;
    }
    case kTexFormatR16F: {
        uint16_t h;
        // Copied because p need not be aligned for a uint16_t.
        std::memcpy(&h, p, 2);
        FourReals(out, {IBuffer_RealFromHalf(h), 0, 0, 0});
        return true;
    }
    case kTexFormatR32F: {
        float f;
        std::memcpy(&f, p, 4);
        FourReals(out, {f, 0, 0, 0});
        return true;
    }
    case kTexFormatRGBA16F: {
        uint16_t h[4];
        std::memcpy(h, p, 8);
        FourReals(out, {IBuffer_RealFromHalf(h[0]), IBuffer_RealFromHalf(h[1]), IBuffer_RealFromHalf(h[2]), IBuffer_RealFromHalf(h[3])});
        return true;
    }
    case kTexFormatRGBA32F: {
        float f[4];
        std::memcpy(f, p, 16);
        FourReals(out, {f[0], f[1], f[2], f[3]});
        return true;
    }
    default: return false;
    }
}

void Surface_PixelDropAlpha(RValue* value)
{
    if (value->Kind() == VALUE_REAL) {
        value->InitReal(double(uint32_t(value->val) & 0xFFFFFFu));
    } else if (value->Kind() == VALUE_ARRAY && value->arr && value->arr->Length() > 3) {
        RefArray_SetLength(value->arr, 3);
    }
}
