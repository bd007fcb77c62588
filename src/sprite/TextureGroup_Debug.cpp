// The texture groups' page of the debug overlay.
#include <algorithm>
#include <cstring>

#include "host/Debug_Overlay.h"
#include "sprite/TextureGroup.h"

namespace {

// Draws a two-column table of texture groups, name and load status, rebuilt from the group table
// on each call. One pass measures the names to place the status column and a second prints the
// rows. Both use the same filter, so a hidden group affects neither the width nor the rows.
constexpr uint32_t kOutline = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kAll = 2147483647;

bool Listed(const TextureGroup* group) { return group && std::strncmp(group->name, "__VX__", 6) != 0; }

const char* StatusText(int32_t index)
{
    switch (TextureGroup_GetStatus(index)) {
    case 3: return "Fetched";
    case 2: return "Loaded";
    case 1: return "Loading";
    case 0: return "Unloaded";
    default: return "Unknown";
    }
}

}  // namespace

void TextureGroup_DrawDebugInfo()
{
    const float line = Debug_LineHeight();
    const int32_t count = TextureGroup_Count();
    int32_t widest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const TextureGroup* group = TextureGroup_Get(i);
        if (Listed(group)) widest = std::max(widest, Debug_TextWidth(group->name, kAll));
    }
    // A widest name of 150 gives max(200, 170) + 10 = 210; one of 250 gives 280.
    const float statusX = float(std::max(200, widest + 20) + 10);
    Debug_DrawTextf(10, 100, kOutline, kWhite, "Texture Group Info");
    float y = 100 + 2 * line;
    Debug_DrawTextf(10, y, kOutline, kWhite, "Name:");
    Debug_DrawTextf(statusX, y, kOutline, kWhite, "Status:");
    for (int32_t i = 0; i < count; ++i) {
        const TextureGroup* group = TextureGroup_Get(i);
        if (!Listed(group)) continue;
        // Advances only for listed groups, so a skipped one leaves no gap.
        y += line;
        Debug_DrawTextf(10, y, kOutline, kWhite, "%s", group->name);
        Debug_DrawTextf(statusX, y, kOutline, kWhite, "%s", StatusText(i));
    }
}
