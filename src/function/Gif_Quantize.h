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

// The learned palette sorted by green, with the index into it by green
// value that the search starts from.
struct GifSearchTable {
    int32_t r[256], g[256], b[256];
    int32_t greenIndex[256];
};
// Sorts the palette by green (selection sort: the first smallest wins) and
// builds the green index.
void Gif_BuildSearchTable(const GifRGB palette[256], GifSearchTable* out);
// NeuQuant's search: the sorted position of a colour, found by walking up
// and down from the green index. The table must hold an entry of green 255
// (the network's white): without one the walk can miss the nearest entry.
int32_t Gif_SearchWalk(const GifSearchTable& table, int32_t r, int32_t g, int32_t b);
// The same position for every pixel (red in the low byte), by a faster
// route that gives the walk's answer for every colour.
void Gif_MapPixels(const GifSearchTable& table, const uint32_t* pixels, int64_t count, uint8_t* indices);
