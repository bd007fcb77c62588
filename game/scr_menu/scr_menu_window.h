// What the HUD's windows share: the pointer's press over a sprite, and the
// close button every window draws at its own place.
#pragma once
#include "script/Compiled_Api.h"

// The windows' close button.
constexpr double kSprWindowClose = 987;

// True when any button of mouse device 0 went down in this step with the
// pointer inside the sprite's rectangle at (x, y) (its width and height at
// scale 1, edges included).
bool scr_menu_PressedOn(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y);

// Draws the close button at (x, y); a press on it closes the window
// (npcSelected, menu_clicked, menu_state, menu_state_draw, in this order)
// and answers true: the window draws nothing more in this frame.
bool scr_menu_CloseButton(VXObjectBase* self, VXObjectBase* other, double x, double y);
