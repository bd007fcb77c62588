// The room order: the room indices in the order the game plays them, read
// from the game header. Main thread only.
#pragma once
#include <cstdint>

struct GameHeader;

// Replaces the room order with the header's list. A game needs a room to
// start in, so an empty order is refused: false, with a message naming the
// header chunk.
bool RoomOrder_Load(const GameHeader& header);
// Forgets the order.
void RoomOrder_Free();

// The first and the last room of the order; -1 while it is empty (never
// after a successful load).
int Room_First();
int Room_Last();
// The room after the last occurrence of the room in the order (searched
// backwards from the second-to-last entry), or -1 when it has none.
int Room_Next(int roomIndex);
// The room before the first occurrence of the room in the order (searched
// forwards from the second entry), or -1 when it has none.
int Room_Previous(int roomIndex);
