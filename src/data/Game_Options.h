// The game's options (the options chunk), with their defaults until the
// chunk is read.
#pragma once
#include <cstdint>

struct GameOptions {
    bool freezeOnLostFocus = false;
    bool showCursor = true;
    bool interpolate = false;
    uint32_t drawColour = 0xFFFFFFFFu;
};
GameOptions& Game_Options();
