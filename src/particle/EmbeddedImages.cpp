// The embedded image table's registration and lookups (see
// EmbeddedImages.h); the table itself is generated at build time.
#include "particle/EmbeddedImages.h"

#include <cstring>

#include "graphics/D3DTexture.h"
#include "sprite/GR_Texture.h"

namespace {

const uint8_t* g_table = nullptr;
uint64_t g_extent = 0;

int32_t Word(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

void EmbeddedImages_Register(const uint8_t* table)
{
    g_table = table;
    g_extent = 0;
    if (!table) return;
    // The range starts at the table's first byte and spans the sum of the
    // entry sizes: less than the whole block (header and padding), yet past
    // the start of every entry, which is all a texture keeps.
    const int32_t count = Word(table);
    int32_t total = 0;
    for (int32_t n = 0; n < count; ++n) total += Word(table + 4 + 8 * n);
    g_extent = total > 0 ? uint64_t(total) : 0;
    // Image data a texture keeps from the table is never freed with it.
    D3DTexture_SetStaticImageTest(EmbeddedImages_Contains);
}

int32_t EmbeddedImages_Count() { return g_table ? Word(g_table) : 0; }

const uint8_t* EmbeddedImages_Entry(int32_t n, int32_t* size)
{
    if (!g_table || n < 0 || n >= EmbeddedImages_Count()) return nullptr;
    if (size) *size = Word(g_table + 4 + 8 * n);
    return g_table + Word(g_table + 8 + 8 * n);
}

int32_t EmbeddedImages_CreateTexture(int32_t n)
{
    int32_t size = 0;
    const uint8_t* entry = EmbeddedImages_Entry(n, &size);
    if (!entry || size <= 0) return -1;
    return GR_Texture_CreateFromPageData(entry, size, false);
}

bool EmbeddedImages_Contains(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    return g_table && p >= g_table && p < g_table + g_extent;
}
