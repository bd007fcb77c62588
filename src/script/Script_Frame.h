// Per-frame and per-run duties of the script runtime.
#pragma once

// Releases the argument getters' scratch area (texts and temporaries handed
// out during the last frame).
void ArgumentScratch_Reset();
// Sets up the global variables of the game once its data is loaded.
void Variable_Global_Init();
