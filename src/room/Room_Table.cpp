// The room table; the rooms themselves are read from the game data with the
// room model, until then the table is empty.
#include "room/Room_Table.h"


namespace {
// Main thread only: room changes, the frame loop and the builtins read it.
CRoom* g_currentRoom = nullptr;
}  // namespace

CRoom* Room_Current() { return g_currentRoom; }

void Room_SetCurrent(CRoom* room) { g_currentRoom = room; }

const char* Room_Name(int roomIndex) { return "<undefined>"; }

void Room_Shutdown() { g_currentRoom = nullptr; }
