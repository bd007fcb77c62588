// What the HUD's windows share: the pointer's press over a sprite, and the
// close button every window draws at its own place.
#pragma once
#include "script/Compiled_Api.h"

// The windows' close button.
constexpr double kSprWindowClose = 987;

// --- The gesture that opened the window. The press that opens a window
// (a top bar button, a click on the world, a button of another window) is
// aimed at what opened it: the new window's press and release tests see
// neither that press nor the release that ends it. self is the HUD.
// Marks what each pointer device is doing in this step (a button held, or
// an edge) as the opening gesture; menu_swap calls it.
void scr_menu_MarkOpening(VXObjectBase* self, VXObjectBase* other);
// First in the HUD's step: a device's opening gesture lasts through the
// step of its release and ends after it (or at once when its button is
// found up without a release).
void scr_menu_StepOpening(VXObjectBase* self, VXObjectBase* other);
// The windows' edge tests: any button of the mouse device went down (or
// up) in this step, unless that is the gesture that opened the window (a
// press in the step where it ends is a new gesture's, and counts).
bool scr_menu_Pressed(VXObjectBase* self, VXObjectBase* other, const ScriptVar& device);
bool scr_menu_Released(VXObjectBase* self, VXObjectBase* other, const ScriptVar& device);

// True when any button of mouse device 0 went down in this step
// (scr_menu_Pressed) with the pointer inside the sprite's rectangle at
// (x, y) (its width and height at scale 1, edges included).
bool scr_menu_PressedOn(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y);
// The same for a button released in this step (scr_menu_Released).
bool scr_menu_ReleasedOn(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y);

// Draws the close button at (x, y); a press on it closes the window
// (npcSelected, menu_clicked, menu_state, menu_state_draw, in this order)
// and answers true: the window draws nothing more in this frame.
bool scr_menu_CloseButton(VXObjectBase* self, VXObjectBase* other, double x, double y);

// --- What the open window holds: its panels and close buttons, as its
// last pass of the drawing script drew them. A press there is the
// window's: the top bar, the HUD's own buttons under it, the world click
// and the map objects leave it alone.
// Starts a pass of the drawing script `drawing` (self: the HUD): what an
// earlier pass held is forgotten.
void scr_menu_BeginPass(VXObjectBase* self, const ScriptVar& drawing);
// Holds the sprite's rectangle at (x, y) (its width and height at scale 1)
// for the open window; self is the HUD, as in every window script.
void scr_menu_Hold(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y);
// draw_sprite(sprite, 0, x, y), and the rectangle held.
void scr_menu_Panel(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y);
// Whether the HUD's open window holds the GUI point (edges included):
// false with no window open, and for a window that has been swapped since
// its last pass. hud: the HUD instance.
bool scr_menu_Holds(VXObjectBase* hud, double gx, double gy);
// The same asked from anywhere: false when there is no HUD.
bool scr_menu_HudHolds(VXObjectBase* self, VXObjectBase* other, double gx, double gy);
// Whether the HUD has a window open (its menu_state is not menu_closed):
// false when there is no HUD.
bool scr_menu_HudWindowOpen(VXObjectBase* self, VXObjectBase* other);

// --- The customize and hunting statistics windows' pieces.
constexpr double kWindowWhite = 16777215;
// The four assignments of a close (as the close button makes them), for a
// window whose close button is hit elsewhere than it is drawn.
void scr_menu_Close(VXObjectBase* self);
// draw_sprite(sprite, 0, x, y).
void scr_menu_Sprite(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y);
// lettering(text).base_format("GUI_outline", colour).scale(s).align(h, v).draw(x, y)
void scr_menu_Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double colour, double s, double h,
                   double v, double x, double y);
// A server's text (any value made text first) made literal for the markup.
ScriptVar scr_menu_ServerText(VXObjectBase* self, VXObjectBase* other, const ScriptVar& value);
// The windows with files of their own, bound by scr_menu's initialiser.
void scr_menu_BindCustomize(VXObjectBase* self);
void scr_menu_BindAnalyzer(VXObjectBase* self);
void scr_menu_BindAccount(VXObjectBase* self);
void scr_menu_BindStore(VXObjectBase* self);
void scr_menu_BindEquipment(VXObjectBase* self);

// The windows of later areas (the social windows, the NPC windows) are
// functions of scr_menu too, but their files live in those areas, which the
// HUD never includes: each registers a binder at start-up, and scr_menu's
// initialiser calls every registered binder after its own bindings, in the
// order they were registered. Returns true, so that a file can register
// from a namespace-scope initialiser.
using scr_menu_Binder = void (*)(VXObjectBase* self);
bool scr_menu_AddBinder(scr_menu_Binder binder);

// --- The item cells' marks, shared by the inventory window and the NPC
// windows (the depot).
// The rarity marker: sprite 310 at sub-image rarity - 1 at (x, y) for a
// rarity of 1, 2, 3 or 4; nothing for any other value (0, -1, "x").
void scr_menu_RarityMarker(VXObjectBase* self, VXObjectBase* other, const ScriptVar& rarity, double x, double y);
// A stack's amount label: its text at (x + 21, y + 21), white, scale 0.5,
// right edge on the point and centred vertically, for an amount (a finite
// number) above 1; nothing else.
void scr_menu_AmountLabel(VXObjectBase* self, VXObjectBase* other, const ScriptVar& amount, double x, double y);
