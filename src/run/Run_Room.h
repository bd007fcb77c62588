// Room changes after the frame, game start and game end. Game code never
// changes the room directly: it sets the pending room value and the frame
// loop acts on it after the frame has been presented.
#pragma once
#include <cstdint>

// Pending room values.
enum : int32_t {
    kRoomNothingPending = -1,
    kRoomEndGame = -100,
    kRoomRestartGame = -200,
    kRoomLoadGame = -300,
    kRoomEndAfterError = -400,
};

int32_t& Run_PendingRoom();
int32_t Run_CurrentRoomIndex();

// Acts on the pending room value; true when the main loop must end.
bool Run_HandleRoomChange();
void SwitchRoom(int32_t roomIndex);
void Run_StartGame();
void Run_EndGame();
// Applies the list changes of the step.
void UpdateActiveLists();
