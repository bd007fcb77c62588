// Game save-states.
#pragma once

// First work of each game step: restores the game state from a queued load,
// if any; true when one was applied.
bool Game_RunQueuedLoad();
