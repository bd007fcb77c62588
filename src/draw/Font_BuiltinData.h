// The built-in fonts' pages and glyphs, baked by the build from a monospace
// face (tools/fontbake): alpha coverage of a 256 x 128 page, and per glyph
// {code, x, y, w, h, shift, offset}.
#pragma once
#include <cstdint>

extern const uint8_t kBuiltinFontPage[256 * 128];
extern const int16_t kBuiltinFontGlyphs[][7];
extern const int32_t kBuiltinFontGlyphCount;
extern const int32_t kBuiltinFontLineHeight;
extern const uint8_t kLegacyFontPage[256 * 128];
extern const int16_t kLegacyFontGlyphs[][7];
extern const int32_t kLegacyFontGlyphCount;
extern const int32_t kLegacyFontLineHeight;
