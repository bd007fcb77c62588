// Save-states; filled in with the save-state reader and writer.
#include "file/Game_SaveState.h"

bool Game_RunQueuedLoad() { return false; }
