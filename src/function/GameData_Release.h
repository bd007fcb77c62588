// Release of the game data at the end of a run.
#pragma once

// Late in shutdown, after fonts and backgrounds and before the window goes:
// frees the path and timeline tables and drops the loader's per-run state
// (the native-code link record, the game data reference and the debug data),
// so that a restart in the same process loads everything afresh.
void Runner_FreeGameData();
