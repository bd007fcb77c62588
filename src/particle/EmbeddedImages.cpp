// The embedded image table's registration and lookups (see
// EmbeddedImages.h); the table itself is generated at build time.
#include "particle/EmbeddedImages.h"

#include <cstring>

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
    const int32_t count = Word(table);
    uint64_t end = 4 + 8 * uint64_t(count > 0 ? count : 0);
    for (int32_t n = 0; n < count; ++n) {
        const int64_t size = Word(table + 4 + 8 * n), offset = Word(table + 8 + 8 * n);
        if (size > 0 && offset >= 0 && uint64_t(offset + size) > end) end = uint64_t(offset + size);
    }
    g_extent = end;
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
