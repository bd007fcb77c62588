// The video player.
#pragma once

// Once per game step after drawing: updates the current player, if any.
void Video_Tick();
