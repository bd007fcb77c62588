// Room changes after the frame, game start and game end. Game code never
// changes the room directly: it sets the pending room value and the frame
// loop acts on it after the frame has been presented. The state is the
// rooms' (the pending room, the live rooms, the instances carried between
// them); the frame loop above decides from what these return whether it
// goes on running.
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
// The transition the next room change shows (transition_kind); going to a
// room clears it, as does every pass of the entry loop.
int& Run_TransitionKind();

// Acts on the pending room value; true when the main loop must end (the
// game ended: the loop stops running).
bool Run_HandleRoomChange();
// Called on a game restart, after the old game has ended and before the
// new one starts (the debugger link puts its breakpoint patches back).
void Run_SetRestartHook(void (*hook)());

// Called at game end once the extensions have finalised: puts the window
// cursor, the sounds and the draw and render state back as a game starts
// with them (all of which live above the rooms).
void Run_SetGameEndResetHook(void (*hook)());

// Whether a game start holds its first room (the start-up waits for a
// debugger); the debugger link installs it. While it says so, the game
// starts without entering its first room, which stays pending.
void Run_SetFirstRoomHold(bool (*held)());
// The first room a start held, entered as the start would have entered it
// (its Game Start events included) once the hold is lifted; the frame loop
// calls it before each step. False when nothing was entered.
bool Run_EnterHeldFirstRoom();

void SwitchRoom(int32_t roomIndex);
// False when the game ended before its first room (the loop must not run).
bool Run_StartGame();
void Run_EndGame();
// Applies the list changes of the step: activation changes, object
// changes, layer changes, particle systems' depth changes.
void UpdateActiveLists();

// What room changes and list updates do for the particle systems, which
// live above the rooms; unset entries do nothing.
struct RoomParticleHooks {
    void (*clearEffects)() = nullptr;  // first thing of every room start
    void (*roomEnd)() = nullptr;    // after the end events, before the layers go
    void (*roomStart)() = nullptr;  // after the new room's layer elements are set up
    void (*applyDepths)() = nullptr;
};
RoomParticleHooks& Room_ParticleHooks();
// Sizes the drawing's application surface for the current room; called at
// room start and after a game load has restored the rooms. Unset: nothing.
void Room_SetSurfaceSizeHook(void (*hook)());
// Feeds the audio streams on the main thread between update phases (when
// their threads could not start). Unset: nothing.
void Room_SetStreamPollHook(void (*hook)());

class CInstance;
class CRoom;
// An instance being freed leaves the step's lists and the carry-over list.
void Run_ForgetInstance(CInstance* instance);
// Whether a persistent instance with this id is on its way into the next
// room (its room record then creates no instance for the id).
bool Run_IsCarriedInstanceId(int32_t id);
// Takes the carried instances out of the room's lists without freeing them.
void Run_ReleaseCarriedFrom(CRoom* room);
// Lets every carried instance go (shutdown).
void Run_FreeCarriedInstances();
// Hands the camera table and the live rooms to the save-state container.
void Run_InstallSaveStateRooms();
// Shutdown: frees every live room and the carried instances.
void Run_FreeRooms();
// The game-end code of the data file, once, with the global object as self.
void Run_RunGameEndCode();
