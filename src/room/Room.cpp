// Frame duties of the running room; filled in with the room's instance lists
// and background records.
#include "room/Room.h"

void CRoom::RemoveDestroyedInstances(bool atRoomEnd) {}

void CRoom::ScrollBackgrounds() {}
