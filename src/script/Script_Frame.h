// Per-run duties of the script runtime.
#pragma once

// Sets up the global variables of the game once its data is loaded.
void Variable_Global_Init();
