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
