// The room table and the current room: the live room being run, none
// between rooms and before the first room starts.
#pragma once

class CRoom;

// The room that is running, or null.
CRoom* Room_Current();
// Set by the room changes of the host when a room starts and ends.
void Room_SetCurrent(CRoom* room);

// The room's name, "<undefined>" when the index names no room.
const char* Room_Name(int roomIndex);

// At program shutdown: forgets the current room and frees every room record,
// the kept live copies of persistent rooms, the room order and the names.
void Room_Shutdown();
