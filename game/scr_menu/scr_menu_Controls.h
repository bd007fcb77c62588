// What the HUD's windows share: the close button and its press, the press
// of device 0 inside a sprite's rectangle, plain sprites and the window
// texts.
#pragma once
#include "script/Compiled_Api.h"

constexpr double kSprWindowClose = 987;
constexpr double kWindowWhite = 16777215;

// A press of any mouse button of device 0 in this step.
bool MenuWindow_Pressed(VXObjectBase* self, VXObjectBase* other);
// The GUI position of device 0 inside sprite spr's rectangle at (x, y):
// its width and height at scale 1, edges included.
bool MenuWindow_Inside(VXObjectBase* self, VXObjectBase* other, const ScriptVar& spr, double x, double y);
// draw_sprite(spr, 0, x, y).
void MenuWindow_Sprite(VXObjectBase* self, VXObjectBase* other, const ScriptVar& spr, double x, double y);
// The closed pair from the next frame: npcSelected = noone, menu_clicked =
// true, menu_state = menu_closed, menu_state_draw = menu_closed_draw.
void MenuWindow_Close(VXObjectBase* self);
// lettering(text).base_format("GUI_outline", colour).scale(s).align(h, v).draw(x, y)
void MenuWindow_Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double colour, double s,
                     double h, double v, double x, double y);
// A server's text (any value made text first) made literal for the markup.
ScriptVar MenuWindow_ServerText(VXObjectBase* self, VXObjectBase* other, const ScriptVar& value);

// The windows with files of their own, bound by scr_menu's initialiser.
void scr_menu_BindCustomize(VXObjectBase* self);
void scr_menu_BindAnalyzer(VXObjectBase* self);
