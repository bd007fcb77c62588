// Video player; filled in with the player and its decoder.
#include "function/Video_Player.h"

void Video_Tick() {}
