// What scripts see of a live sequence instance through the layer builtins
// (read and changed in place).
#pragma once
#include <cstdint>

struct LayerSequenceInstance {
    int32_t sequence = -1;
    float headPosition = 0;
    float previousHeadPosition = 0;
    float headDirection = 1;
    float speedScale = 1;
    bool paused = false;
    bool finished = false;
};
