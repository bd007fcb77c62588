// The eight lights and the ambient colour of 3D-style drawing: the table
// from which shaders' built-in light uniforms are fed, kept beside the
// device state's light block. Main thread only.
#pragma once
#include <cstdint>

struct LightTable {
    float enabled[8] = {};
    int32_t kind[8] = {};  // 0 directional, 1 point
    float direction[8][4] = {};
    float posRange[8][4] = {};
    float colour[8][4] = {};
    uint32_t ambient = 0xFFFFFFFFu;
    bool lighting = false;
};
LightTable& Graphics_Lights();
void Graphics_ResetLights();

// The draw_light_* and draw_*_lighting builtins (part of the "3D.." group).
void Lights_RegisterBuiltins();
