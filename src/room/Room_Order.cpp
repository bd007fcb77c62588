// The room order and the neighbours of a room in it.
#include "room/Room_Order.h"

#include <vector>

#include "data/GameFile_Check.h"
#include "data/GameFile_Image.h"
#include "data/Game_File.h"

namespace {
// Keeps a copy of the header's room list, which the lookups below scan linearly, so their answers
// depend on the last load or free. A room index may occur more than once, and the next and
// previous searches then settle on different occurrences.
std::vector<int32_t> g_order;
}  // namespace

bool RoomOrder_Load(const GameHeader& header)
{
    // Cleared before the count is tested, so a refused load leaves the order empty and not with
    // its former rooms.
    g_order.clear();
    if (header.roomOrderCount == 0) {
        const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
        const ChunkCheck check{image, GameFile_Tag("GEN8")};
        return check.Fail(header.record, "the room order is empty: the game has no room to "
                          "start in");
    }
    g_order.reserve(header.roomOrderCount);
    for (uint32_t i = 0; i < header.roomOrderCount; ++i)
        g_order.push_back(Image_I32(header.roomOrder + 4 * i));
    return true;
}

// Swapping with an empty temporary also gives up the storage, which clear() would keep.
void RoomOrder_Free() { std::vector<int32_t>().swap(g_order); }

int Room_First() { return g_order.empty() ? -1 : g_order.front(); }

int Room_Last() { return g_order.empty() ? -1 : g_order.back(); }

int Room_Next(int roomIndex)
{
    if (g_order.size() < 2) return -1;
    // The test's decrement makes i start at size - 2, keeping i + 1 in range: in {3, 5, 3, 7},
    // room 3 matches at index 2 and gives 7.
    for (size_t i = g_order.size() - 1; i-- > 0;)
        if (g_order[i] == roomIndex) return g_order[i + 1];
    return -1;
}

int Room_Previous(int roomIndex)
{
    if (g_order.size() < 2) return -1;
    for (size_t i = 1; i < g_order.size(); ++i)
        if (g_order[i] == roomIndex) return g_order[i - 1];
    return -1;
}
