// The entry table and the embedded images (Texture_PageEntry.h).
#include "sprite/Texture_PageEntry.h"

#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

namespace {

// Keeps the texture-page entries in one append-only table and resolves an index, a tagged handle
// or a file offset back to a pointer into it. The index TPE_Add returns is what TPE_MapFileOffset
// and EMBI_Add store, so lookups by offset or image name end in the bounds check of TPE_Get, where
// -1 gives null. TPE_Clear empties the offset map and the embedded images too, because their
// stored indices mean nothing without the entries.
struct Entries {
    std::deque<TexturePageEntry> entries;  // a deque never moves its elements
    std::unordered_map<uint32_t, int32_t> byOffset;
    std::vector<EmbeddedImage> embedded;
    int32_t fallback = -1;
};
Entries g_entries;

}  // namespace

int32_t TPE_Add(const TexturePageEntry& entry)
{
    // Keeps every handle within int32_t: the highest index is 2^30 - 1, and with the tag of 2^30
    // added it gives 2^31 - 1.
    if (g_entries.entries.size() >= size_t(kTextureEntryTag)) return -1;
    g_entries.entries.push_back(entry);
    return int32_t(g_entries.entries.size() - 1);
}

TexturePageEntry* TPE_Get(int32_t index)
{
    if (index < 0 || size_t(index) >= g_entries.entries.size()) return nullptr;
    return &g_entries.entries[size_t(index)];
}

int32_t TPE_Count() { return int32_t(g_entries.entries.size()); }

void TPE_Clear()
{
    g_entries.entries.clear();
    g_entries.byOffset.clear();
    EMBI_Clear();
}

int32_t TPE_Handle(int32_t index) { return index < 0 ? -1 : kTextureEntryTag + index; }

TexturePageEntry* TPE_FromHandle(int64_t handle)
{
    // With 3 entries, only 2^30 to 2^30 + 2 resolve. The lower bound is tested first, so the
    // subtraction can't overflow.
    if (handle < kTextureEntryTag || handle - kTextureEntryTag >= int64_t(g_entries.entries.size()))
        return nullptr;
    return &g_entries.entries[size_t(handle - kTextureEntryTag)];
}

int32_t TPE_IndexOfFileOffset(uint32_t offset)
{
    const auto it = g_entries.byOffset.find(offset);
    return it == g_entries.byOffset.end() ? -1 : it->second;
}

TexturePageEntry* TPE_FromFileOffset(uint32_t offset) { return TPE_Get(TPE_IndexOfFileOffset(offset)); }

void TPE_MapFileOffset(uint32_t offset, int32_t index) { g_entries.byOffset[offset] = index; }

void EMBI_Clear()
{
    g_entries.embedded.clear();
    g_entries.fallback = -1;
}

void EMBI_Add(const char* name, int32_t entry) { g_entries.embedded.push_back(EmbeddedImage{name, entry}); }

int32_t EMBI_Count() { return int32_t(g_entries.embedded.size()); }

TexturePageEntry* EMBI_Find(const char* name, bool substring)
{
    if (!name) return nullptr;
    for (const EmbeddedImage& image : g_entries.embedded) {
        if (!image.name) continue;
        if (substring ? std::strstr(image.name, name) != nullptr : std::strcmp(image.name, name) == 0)
            return TPE_Get(image.entry);
    }
    return nullptr;
}

void EMBI_FindFallback()
{
    // Reset first, so a table without a match leaves no fallback.
    g_entries.fallback = -1;
    for (const EmbeddedImage& image : g_entries.embedded)
        if (image.name && std::strstr(image.name, "fallbacktexture")) {
            g_entries.fallback = image.entry;
            return;
        }
}

TexturePageEntry* EMBI_FallbackImage() { return TPE_Get(g_entries.fallback); }
