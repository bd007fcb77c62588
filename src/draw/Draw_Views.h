// The room's views before they are drawn: camera updates, or, in games
// without cameras, views following their instance; the window's port
// records that map the mouse into the room; the view scale. And the camera
// side of the surface target stack.
#pragma once
#include <cstdint>

class CRoom;
struct RoomView;

// What the frame loop keeps of the views (the window's port records and
// the view scale); unset, nothing is kept.
struct ViewPortHooks {
    void (*registerPort)(int slot, const RoomView& view) = nullptr;
    void (*clearPort)(int slot) = nullptr;
    void (*setScale)(float x, float y) = nullptr;
};
ViewPortHooks& Draw_ViewPortHooks();

// The view being drawn (view_current): its index 0..7 while a view draws
// or its camera updates, 0 otherwise.
int32_t& Draw_CurrentView();
// The view scale: application surface pixels per port unit, 1 and 1
// outside the view loop; handed on to the frame loop's setScale.
void Draw_SetViewScale(float x, float y);
void Draw_GetViewScale(float* x, float* y);

// Before the views draw: the eight port records are cleared (and, views
// enabled, set again for each visible view); cameras update, or legacy
// views follow their target; the view scale is the application surface's
// size over the union of the visible ports (1 when that union is empty).
void Views_Update(CRoom* room);
// Legacy following of one view: the target's floored position kept inside
// the borders, the view clamped to the room, the move limited by the view
// speeds (when 0 or more).
void View_Follow(RoomView& view, float targetX, float targetY, float roomWidth, float roomHeight);

// The surface stack's camera hooks (saving and restoring the active camera
// around surface targets, views through the default camera) and the
// forgetting of destroyed cameras.
void Draw_InstallViewHooks();
