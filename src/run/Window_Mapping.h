// Mapping between window (client) pixels and room coordinates.
//
// Each frame the drawing of the room registers, for every visible view, a
// port slot: where the view's port lies on the application surface and what
// part of the room it shows. A window point maps into the room through the
// topmost view whose port holds it, taking into account the bars that keep
// the application surface's aspect ratio in the window.
//
// Files of major version 2 or later map through the views' cameras, older
// files through the view rectangles and angles.
//
// Main thread only.
#pragma once
#include <cstdint>

constexpr int kPortSlots = 32;

struct PortSlot {
    bool registered = false;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;  // room coordinates
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;  // application-surface pixels
    float angle = 0;          // degrees
    int32_t targetSurface = -1;  // -1: the view draws to the screen
    int32_t cameraId = -1;
};

// What the drawing subsystem sets each frame for the mapping: the ratio of
// the application surface to the spread of the visible ports. Whether this
// frame is drawn through the application surface is the drawing layer's
// (AppSurface_Control().active).
extern float View_PortScaleX;
extern float View_PortScaleY;

// Fills the slot and marks it registered; slots 32 and above are ignored.
void View_RegisterPort(int slot, float portX, float portY, float portWidth, float portHeight, float viewX,
                       float viewY, float viewWidth, float viewHeight, float angle, int32_t targetSurface,
                       int32_t cameraId);
// Clears the registered mark; the slot keeps its values.
void View_UnregisterPort(int slot);
// The application surface enabled and in use, every slot cleared
// (pre-initialisation).
void View_InitPorts();
const PortSlot* View_Port(int slot);
int View_RegisteredCount();

// The bars around a letterboxed application surface: (ox, oy) from the
// window's left and top edges.
void View_LetterboxOffsets(int* ox, int* oy);

// The room point of a window point through one slot's view. False, the
// outputs unchanged, when the slot is 32 or above, not registered, has an
// empty port, or (camera mapping) has no camera.
bool View_WindowToRoom(int slot, int windowX, int windowY, int* roomX, int* roomY);
// The window point of a room point through the view a slot holds (its last
// registration, whether or not it is registered now); the room point
// rounded when the slot is 32 or above or holds a view without extent.
void View_RoomToWindow(int slot, float roomX, float roomY, int* windowX, int* windowY);
// The room point under a window point: through the topmost qualifying view
// whose port holds it; without a room or a qualifying view, scaled from the
// window to the room (unscaled without a room).
void Window_ToRoomPosition(int windowX, int windowY, int* roomX, int* roomY);
// The topmost qualifying view whose port holds the point, or -1.
int View_FindAtWindowPoint(int windowX, int windowY);

// A mouse device's position in the room: 0 for a device outside 0 to 9, the
// window position without a room.
int Device_MouseRoomX(int device);
int Device_MouseRoomY(int device);
// Mouse device 0 through one view; 0 when the view does not map.
int View_MouseRoomX(int slot);
int View_MouseRoomY(int slot);

// The application surface's rectangle in the window.
void Window_GetAppSurfacePosition(int* left, int* top, int* right, int* bottom);
