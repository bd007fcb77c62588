// Per-run duties of the script runtime that the start-up sequence calls:
// Variable_Global_Init (the global flag table) after the game data loads.
#pragma once

#include "script/Variable_Global.h"
