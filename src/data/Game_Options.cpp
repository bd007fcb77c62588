// The game's options.
#include "data/Game_Options.h"

GameOptions& Game_Options()
{
    static GameOptions options;
    return options;
}
