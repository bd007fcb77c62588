// Room changes, game start and game end: the hand-over of the pending room
// value. Rooms themselves (records, instances, events) live in the room and
// instance subsystems; until they hold records, entering a room only makes
// it the current room index.
#include "run/Run_Room.h"

#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "instance/Object_Lists.h"
#include "io/IO_Main.h"
#include "run/Run_Globals.h"

namespace {

int32_t g_pendingRoom = kRoomNothingPending;
int32_t g_currentRoom = -1;

void StartRoom(int32_t index, bool firstRoom)
{
    g_pendingRoom = kRoomNothingPending;
    if (firstRoom) IO_Clear();
    g_currentRoom = index;
}

void EndRoom(bool /*endingGame*/)
{
    if (g_currentRoom < 0) return;
    UpdateActiveLists();
}

}  // namespace

int32_t& Run_PendingRoom() { return g_pendingRoom; }
int32_t Run_CurrentRoomIndex() { return g_currentRoom; }

void UpdateActiveLists() {}

void SwitchRoom(int32_t roomIndex)
{
    EndRoom(false);
    StartRoom(roomIndex, false);
}

bool Run_HandleRoomChange()
{
    switch (g_pendingRoom) {
    case kRoomEndGame:
    case kRoomEndAfterError:
        Run_Flags().running = false;
        return true;
    case kRoomNothingPending:
        return false;
    case kRoomLoadGame:
        g_pendingRoom = kRoomNothingPending;
        IO_Clear();
        return false;
    case kRoomRestartGame:
        Run_EndGame();
        Run_StartGame();
        return false;
    default:
        SwitchRoom(g_pendingRoom);
        return false;
    }
}

void Run_StartGame()
{
    ObjectLists_Build();
    DebugConsole.Output("Done ObjectLists\n");
    switch (g_pendingRoom) {
    case kRoomEndGame:
    case kRoomEndAfterError:
        MainConsole.Output("Game ended before loading first room\n");
        Run_Flags().running = false;
        return;
    case kRoomNothingPending:
    case kRoomRestartGame:
    case kRoomLoadGame:
        // A pending load at game start has nothing to load yet: start the
        // first room of the room order.
        g_pendingRoom = g_GameFile.header.roomOrderCount > 0 ? GameFile_RoomOrder(0) : 0;
        break;
    default:
        break;
    }
    DebugConsole.Output("About to startroom\n");
    StartRoom(g_pendingRoom, true);
    if (g_pendingRoom >= 0) SwitchRoom(g_pendingRoom);
    MemoryManager::DumpMemory(nullptr, nullptr, false);
}

void Run_EndGame()
{
    EndRoom(true);
    g_currentRoom = -1;
}
