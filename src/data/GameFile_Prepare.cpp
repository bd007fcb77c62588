// Preparing the loaded game before the main loop starts (PrepareGame). The
// subsystems that prepare their assets here join at their places as they
// are built (audio and timing before the scripts; timelines, objects,
// rooms, sequences and audio groups after them).
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "host/Console.h"

bool PrepareGame()
{
    QuietConsole.Output("Script_Prepare() \n");
    if (!Script_Prepare()) {
        MainConsole.Output("Failed to compile the scripts.\n");
        return false;
    }
    if (const auto prepare = GameFile_TimelineHooks().prepare; prepare && !prepare()) {
        MainConsole.Output("Failed to compile the actions in the time lines.\n");
        return false;
    }
    QuietConsole.Output("Finished PrepareGame() \n");
    return true;
}
