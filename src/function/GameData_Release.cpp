// Game data release: what a run loaded from the game data file and its
// debug companion is let go of, so that a restart in the same process loads
// both anew.
#include "function/GameData_Release.h"

#include "data/Debug_Companion.h"
#include "data/Game_File.h"
#include "path/Path_Table.h"
#include "sequence/Timeline_Table.h"

// The order: paths, timelines, the game data (its reference; the image and
// the code-link state it carries go with it), then the debug companion and
// the pointers into it. Every step finds nothing to do the second time.
void Runner_FreeGameData()
{
    Path_FreeAll();
    TimeLine_Free();
    GameFile_Free();
    DebugCompanion_Free();
}
