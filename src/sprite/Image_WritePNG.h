// Saving a 32-bit image as a PNG file in the save area (the screen, surface
// and sprite save builtins).
#pragma once
#include <cstdint>

// pixels: width x height x 4 bytes, rows top to bottom, red, green, blue,
// alpha, written as they are. The name is resolved for writing (save area)
// and missing folders are made. True on success.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
