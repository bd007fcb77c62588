// The remote debugger link.
#pragma once

// Once per pass of the main loop, after the profiler's frame end, also while
// the debugger has paused the game.
void Debug_Tick();
