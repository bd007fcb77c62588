// Colour reduction of a GIF frame to 256 entries: the fixed 3-3-2 palette,
// and a NeuQuant network (Dekker's self-organising map) in double
// precision, learned from one pixel in 30.
#pragma once

#include <cstdint>

struct GifRGB {
    uint8_t r, g, b;
};

// The fixed palette: entry r*32 + g*4 + b for levels r, g 0..7 and b 0..3.
void Gif_FixedPalette(GifRGB out[256]);
// The fixed-palette index of a pixel with red in the low byte.
uint8_t Gif_FixedIndex(uint32_t rgba);

// Learns a palette from `count` pixels (red in the low byte) and writes the
// palette index of each into `indices`. `count` must be at least 1.
void Gif_Quantize(const uint32_t* pixels, int64_t count, GifRGB palette[256], uint8_t* indices);
