// The colour, draw-state, shape, primitive, pixel read-back and screen
// capture builtins, and the direct entries compiled scripts call for the
// colour channels, make_colour_rgb and the text state.
#pragma once
#include <cstdint>

// What these builtins need of the window and the frame loop above the
// drawing layer; the run layer installs them at start-up. Without them
// draw_enable_drawevent does nothing, room points map to window pixels
// unchanged and the screen capture takes the current target's size.
struct DrawWindowHooks {
    void (*setDrawEvents)(bool on) = nullptr;
    // The window pixel of a room point through the view being drawn.
    void (*roomToWindow)(float x, float y, int32_t* wx, int32_t* wy) = nullptr;
    void (*appSurfaceRect)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = nullptr;
    int32_t (*clientWidth)() = nullptr;
    int32_t (*clientHeight)() = nullptr;
};
void Draw_SetWindowHooks(const DrawWindowHooks& hooks);

// Registers the names in the registrar's order: colours, draw state,
// shapes, primitives, pixels and the screen capture.
void Draw_RegisterShapeBuiltins();

// Flags of the vector and skeleton drawers, set by the builtins.
bool Draw_GetSwfAA();
float Draw_GetSwfAALevel();
bool Draw_GetSkeletonBlendModes();

int32_t colour_get_red_direct(int32_t colour);
int32_t colour_get_green_direct(int32_t colour);
int32_t colour_get_blue_direct(int32_t colour);
int32_t make_colour_rgb_direct(int32_t red, int32_t green, int32_t blue);
void draw_set_font_direct(int32_t font);
void draw_set_halign_direct(int32_t align);
void draw_set_valign_direct(int32_t align);

// The rectangle (x, y, w, h) of screen_save_part or surface_save_part cut
// to the client area or surface (clientWidth x clientHeight): negative x or
// y shortens w or h; false when nothing is left. Sizes in 64 bits, so no
// script value wraps.
bool Draw_ClipScreenRect(int32_t clientWidth, int32_t clientHeight, int32_t* x, int32_t* y, int32_t* w,
                         int32_t* h);
