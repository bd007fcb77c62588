// The embedded image table. It holds no entries until the particle shape
// images are added with the particle drawing.
#include "particle/EmbeddedImages.h"

// Entry count 0 and nothing after it.
alignas(4) const uint8_t EmbeddedImageTable[4] = {0, 0, 0, 0};

namespace {
const uint8_t* g_table = nullptr;
}  // namespace

void EmbeddedImages_Register(const uint8_t* table) { g_table = table; }
