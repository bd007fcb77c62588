// The embedded image table: images compiled into the program that the
// particle shapes, the debug font and the texture release need without any
// game data. One block of bytes, little-endian: an entry count (signed
// 32-bit), then per entry its size and its offset from the table start
// (signed 32-bit each), zero padding up to byte 256, then the entries, each
// at the next multiple of 128 after the one before. The block is made at
// build time by tools/embeddedimages.
//
// Entries: 0 an opaque 64 x 64 square; 1 to 14 the particle shapes 0 to 13
// (64 x 64, white, the shape in the alpha bytes); 15 the debug font's
// 256 x 128 glyph sheet, the debug text's texture; 16 a 64 x 64 arrow
// pointer as a PNG file, which the particle shape set-up makes into a
// texture and keeps. Nothing uses the square. RAW entries are a 16-byte
// head {"RAW ", width, height, pixel format 0} and four bytes a pixel, the
// alpha last. Main thread only.
#pragma once
#include <cstdint>

enum : int32_t {
    kEmbeddedImageSquare = 0,
    kEmbeddedImageFirstShape = 1,
    kEmbeddedImageDebugFont = 15,
    kEmbeddedImagePointer = 16,
};

// The program's table.
extern const uint8_t EmbeddedImageTable[];

// Pre-initialisation, before anything else touches the table: keeps its
// address and the sum of its entry sizes, and has the renderer ask
// EmbeddedImages_Contains before it frees a texture's image data.
void EmbeddedImages_Register(const uint8_t* table);
int32_t EmbeddedImages_Count();
// The bytes and size of entry n; null for an entry the table lacks.
const uint8_t* EmbeddedImages_Entry(int32_t n, int32_t* size);
// A texture (its texture id) made from entry n, which it uses in place;
// -1 for an entry the table lacks or a texture that could not be made.
int32_t EmbeddedImages_CreateTexture(int32_t n);
// Whether table start <= pointer < table start + the sum of the entry
// sizes: true for every entry's start, so that image data taken from the
// table is never freed.
bool EmbeddedImages_Contains(const void* pointer);
