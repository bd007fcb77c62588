// Reading the header chunk ("GEN8"), shared by the header pass and the
// dispatch pass.
#pragma once
#include <cstdint>

#include "data/GameFile_Image.h"
#include "data/GameFile_Layout.h"
#include "data/Game_File.h"

// Reads every field the chunk's format version carries into *out (fresh
// defaults for the rest). Returns false, with a message on the main
// console, when the chunk is shorter than its format version's fields and
// room order, a name's offset lies outside the image, or the game name is
// not a plain folder name.
bool GameHeader_Read(const ImageView& image, const uint8_t* data, uint32_t size, GameHeader* out);
