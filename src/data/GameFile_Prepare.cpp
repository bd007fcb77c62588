// Preparing the loaded game before the main loop starts (PrepareGame). The
// subsystems that prepare their assets here join as they are built; until
// then there is nothing that can fail.
#include "data/Game_File.h"
#include "host/Console.h"

bool PrepareGame()
{
    QuietConsole.Output("Finished PrepareGame() \n");
    return true;
}
