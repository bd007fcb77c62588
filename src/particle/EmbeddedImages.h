// The embedded image table: images compiled into the program that the
// particle shapes, the debug font and the texture release need without any
// game data. One block of bytes, little-endian: an entry count (signed
// 32-bit), then per entry its size and its offset from the table start
// (signed 32-bit each), then the images.
#pragma once
#include <cstdint>

// The program's table.
extern const uint8_t EmbeddedImageTable[];

// Pre-initialisation, before anything else touches the table: keeps its
// address.
void EmbeddedImages_Register(const uint8_t* table);
