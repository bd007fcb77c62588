// The room table and the current room. The table holds every definition
// room by index (a slot may be empty) with a parallel table of names; the
// current room is the live room being run, none between rooms and before
// the first room starts. Main thread only.
#pragma once
#include <cstdint>

class CRoom;

// The room that is running, or null. The variable is visible here only so
// that the event passes read it without a call per event; everything else
// reads it through Room_Current and sets it through Room_SetCurrent.
extern constinit CRoom* g_currentRoom;
inline CRoom* Room_Current() { return g_currentRoom; }
// Set by the room changes of the host when a room starts and ends.
void Room_SetCurrent(CRoom* room);

// Frame-tick helpers over the current room (nothing without one): its speed
// field, the deferred removal of destroyed instances, the background scroll.
int* Room_CurrentSpeedField();
void Room_RemoveDestroyedInstances();
void Room_ScrollBackgrounds();

// The ROOM chunk reader: checks the chunk, then replaces the room table
// with the rooms of its records ({u32 count, count u32 offsets of room
// records}, offset 0 an empty slot) and reads the room order of the header
// (RoomOrder_Load). False, with a message naming the chunk, when the chunk
// or the room order is refused.
bool ROOM_Load(uint8_t* data, uint32_t size, uint8_t* base);
// Scales every legacy background with the stretch flag to its room: run
// after ROOM and after BGND, so the order of the two chunks does not matter.
void Room_StretchBackgrounds();

// The room at the index; null when the index is out of range or the slot is
// empty.
CRoom* Room_Data(int roomIndex);
// The last legacy tile id handed out: the header's at load, the save
// state's after a load.
int32_t& Room_TileIdCounter();
// The index is in range and its slot holds a room.
bool Room_Exists(int roomIndex);
// The number of slots of the room table, empty slots included.
int Room_Number();
// The number of slots that hold a room.
int32_t Room_Count();
// The room's name, "<undefined>" when the index names no room.
const char* Room_Name(int roomIndex);
// The first index, in table order, whose slot holds a room named exactly
// (byte for byte) this text; -1 when none.
int Room_FindByName(const char* name);

// A new room with default settings named "__newroom<index>", appended to
// the table; returns its index.
int Room_Add();
// A copy of the room appended as "__newroom<index>" (its instance records
// shared, no instances made); -1 when the room does not exist.
int Room_Duplicate(int roomIndex);
// Replaces the destination slot by a fresh copy of the source; false when
// either room does not exist.
bool Room_Assign(int destination, int source);

// At program shutdown: forgets the current room and frees every room record,
// the room order and the names.
void Room_Shutdown();
// Before a game file's chunks are read: empties the room table, the names
// and the room order, and puts the GUI maximise state back to its start
// (through the hook the GUI's owner registers; none: nothing to reset).
void Room_FreeAll();
void Room_SetGuiResetHook(void (*hook)());
