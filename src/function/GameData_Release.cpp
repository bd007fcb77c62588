// Game data release; filled in as the path, timeline and loader state that
// it ends arrive.
#include "function/GameData_Release.h"

void Runner_FreeGameData() {}
