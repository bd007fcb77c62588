// The port slots and the window-to-room mapping.
//
// Sizes that can be zero (a window or application surface not made yet, a
// view or port without extent, a port scale not yet set) never divide: a
// scale with no extent to divide by counts as 1, so the point passes
// unscaled rather than becoming infinite.
#include "run/Window_Mapping.h"

#include <cmath>

#include "data/Game_File.h"
#include "draw/App_Surface.h"
#include "draw/GR_Surface.h"
#include "io/IO_WindowInput.h"
#include "room/Camera.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "run/Window.h"
#include "run/Window_Display.h"

// SurfacePixel divides by these, through PortScale, when it takes a window point to a surface
// pixel. A larger value makes a window pixel count for fewer surface pixels: a 640 wide surface in
// a 1280 wide window without bars takes x 100 to 50 at scale 1, and to 25 at scale 2.
float View_PortScaleX = 1.0f;
float View_PortScaleY = 1.0f;

namespace {

// A slot shares its index with the room's view. Slots from kRoomSlots up can be registered and
// mapped through by number, but Qualifies refuses them, so a search does not find them.
PortSlot g_slots[kPortSlots];
// Equals the number of slots whose registered mark is set. It may change only when a mark flips,
// so code that sets the mark must go through the register and unregister functions.
int g_registered = 0;

// A negative extent counts as 1 as well, which happens when the two bars together are wider than
// the window.
double Ratio(double amount, double extent) { return extent > 0.0 ? amount / extent : 1.0; }
double PortScale(float scale) { return scale > 0.0f ? double(scale) : 1.0; }

// Nearest integer, halves to even.
int Nearest(double v) { return int(std::nearbyint(v)); }

// The application surface's size, or the back buffer's while the surface
// has none yet.
void AppSurfaceSize(double* width, double* height)
{
    const AppSurfaceState& app = GR_Surface_App();
    // Both sizes must be positive, or neither is used. Width and height thus come from the same
    // source and the aspect ratio is never mixed from two.
    const bool known = app.width > 0 && app.height > 0;
    *width = known ? app.width : Display_BackBufferWidth;
    *height = known ? app.height : Display_BackBufferHeight;
}

// The bars exist only while the frame draws through the application surface;
// without it the room fills the back buffer.
bool Letterboxed() { return Display_KeepAspectRatio && AppSurface_Control().active; }

// The application-surface pixel under a window point.
void SurfacePixel(int wx, int wy, int* px, int* py)
{
    // The bars come off before scaling, once from the point and twice from the window's extent.
    // With a 500 wide surface, a 1000 wide window, bars of 250 and scale 1, window x 300 gives 500
    // / 500 * 50 = 50. A point in the left or top bar can come out negative.
    int ox = 0, oy = 0;
    View_LetterboxOffsets(&ox, &oy);
    double appW = 0, appH = 0;
    AppSurfaceSize(&appW, &appH);
    const WindowState& w = Window_State();
    *px = int(Ratio(appW, double(w.width - 2 * ox)) / PortScale(View_PortScaleX) * double(wx - ox));
    *py = int(double(wy - oy) * (Ratio(appH, double(w.height - 2 * oy)) / PortScale(View_PortScaleY)));
}

// The room must not be null, and the slot must not be negative, as only the upper bound is
// checked. A view that draws to a surface of its own is passed over, so it does not catch window
// points.
bool Qualifies(const CRoom* room, int slot)
{
    if (slot >= kRoomSlots || !g_slots[slot].registered) return false;
    const RoomView& view = room->views[slot];
    return view.enabled && view.surfaceId == -1;
}

// Decides for Window_ToRoomPosition between the search through views and plain scaling. The loop
// indexes g_slots up to kRoomSlots, which therefore must not exceed kPortSlots.
bool AnyQualifying(const CRoom* room)
{
    for (int slot = 0; slot < kRoomSlots; ++slot) {
        if (Qualifies(room, slot)) return true;
    }
    return false;
}

// The search of the views from the topmost: the first qualifying view
// whose view (legacy) or port (cameras) holds the point; -1 when none does.
// The outputs keep the mapping through the last view tried.
int Search(const CRoom* room, int wx, int wy, int* x, int* y)
{
    const bool cameras = Data_IsVersion2();
    // Where ports overlap, the higher slot wins because it is tried first.
    for (int slot = kPortSlots - 1; slot >= 0; --slot) {
        if (!Qualifies(room, slot)) continue;
        View_WindowToRoom(slot, wx, wy, x, y);
        const PortSlot& s = g_slots[slot];
        bool inside;
        if (!cameras) {
            // The left and top edges belong to the view, the right and bottom ones do not. A view
            // from 0 with width 640 holds 639 but not 640, so two views side by side never both
            // claim a point.
            inside = s.viewX <= float(*x) && float(*x) < s.viewX + s.viewWidth && s.viewY <= float(*y) &&
                     float(*y) < s.viewY + s.viewHeight;
        } else {
            // The camera matrices decide which part of the room is seen, and the slot's view
            // rectangle takes no part in that mapping. The test is therefore made on the port, in
            // surface pixels.
            int px = 0, py = 0;
            SurfacePixel(wx, wy, &px, &py);
            inside = s.portX <= float(px) && float(px) < s.portX + s.portWidth && s.portY <= float(py) &&
                     float(py) < s.portY + s.portHeight;
        }
        if (inside) return slot;
    }
    return -1;
}

}  // namespace

void View_RegisterPort(int slot, float portX, float portY, float portWidth, float portHeight, float viewX,
                       float viewY, float viewWidth, float viewHeight, float angle, int32_t targetSurface,
                       int32_t cameraId)
{
    if (slot < 0 || slot >= kPortSlots) return;
    PortSlot& s = g_slots[slot];
    // Registering a slot again, as happens each frame, replaces its values but must not count it
    // twice.
    if (!s.registered) ++g_registered;
    s.registered = true;
    s.viewX = viewX;
    s.viewY = viewY;
    s.viewWidth = viewWidth;
    s.viewHeight = viewHeight;
    s.portX = portX;
    s.portY = portY;
    s.portWidth = portWidth;
    s.portHeight = portHeight;
    s.angle = angle;
    s.targetSurface = targetSurface;
    s.cameraId = cameraId;
}

void View_UnregisterPort(int slot)
{
    // Unregistering a free slot does nothing, which keeps the count from falling below the number
    // of marks.
    if (slot < 0 || slot >= kPortSlots || !g_slots[slot].registered) return;
    g_slots[slot].registered = false;
    --g_registered;
}

void View_InitPorts()
{
    AppSurface_Control().enabled = true;
    AppSurface_Control().active = true;
    // The defaults also clear what earlier registrations left. With a view extent of 0,
    // View_RoomToWindow gives back the rounded room point until the slot is registered. The count
    // is reset by hand, since this assignment bypasses View_UnregisterPort.
    for (PortSlot& s : g_slots) s = PortSlot{};
    g_registered = 0;
}

// The pointer leads into the table itself, so it stays valid but shows whatever the slot's next
// registration writes.
const PortSlot* View_Port(int slot) { return slot >= 0 && slot < kPortSlots ? &g_slots[slot] : nullptr; }
int View_RegisteredCount() { return g_registered; }

void View_LetterboxOffsets(int* ox, int* oy)
{
    *ox = 0;
    *oy = 0;
    if (!Letterboxed()) return;
    double appW = 0, appH = 0;
    AppSurfaceSize(&appW, &appH);
    if (appW <= 0.0 || appH <= 0.0) return;
    // At most one axis gets bars, and the other is filled. A 640 by 480 surface in a 1920 by 1080
    // back buffer is 1440 wide when it fills the height, so ox is 240. In a 600 by 800 back buffer
    // it is 450 high, so oy is 175.
    const double a = appW / appH;
    const double bw = Display_BackBufferWidth, bh = Display_BackBufferHeight;
    if (bh <= bw / a) *ox = int((bw - a * bh) * 0.5);
    else *oy = int((bh - (appH / appW) * bw) * 0.5);
}

bool View_WindowToRoom(int slot, int wx, int wy, int* roomX, int* roomY)
{
    if (slot < 0 || slot >= kPortSlots) return false;
    const PortSlot& s = g_slots[slot];
    // The port's extents are divisors in both mappings below.
    if (!s.registered || s.portWidth == 0.0f || s.portHeight == 0.0f) return false;
    int px = 0, py = 0;
    SurfacePixel(wx, wy, &px, &py);
    px -= int(s.portX);
    py -= int(s.portY);

    if (Data_IsVersion2()) {
        CCamera* camera = Camera_Manager().GetCamera(s.cameraId);
        if (!camera) return false;
        // The matrices must be rebuilt before the inverse is read, or the point would map through
        // the camera's earlier state.
        if (camera->IsDirty()) camera->RebuildMatrices();
        float m[16];
        camera->GetInvViewProjMat(m);
        // The port spans -1 to 1 on each axis: in a 640 wide port, px 0 gives -1 and px 320 gives
        // 0. The inverse matrix then takes this to the room with depth 0 and no division by w.
        const double nx = double(px) / s.portWidth * 2.0 - 1.0;
        const double ny = double(py) / s.portHeight * 2.0 - 1.0;
        *roomX = int(m[0] * nx + m[4] * ny + m[12] + 0.5);
        *roomY = int(m[1] * nx + m[5] * ny + m[13] + 0.5);
        return true;
    }

    // A port 320 wide that shows 640 room units takes px 100 to 200.
    const double fx = double(px) * s.viewWidth / s.portWidth;
    const double fy = double(py) * s.viewHeight / s.portHeight;
    if (std::fabs(s.angle) < 0.0001f) {
        *roomX = Nearest(s.viewX + fx);
        *roomY = Nearest(s.viewY + fy);
        return true;
    }
    // The negated angle undoes the turn made by View_RoomToWindow, about the view's centre. At 90
    // degrees, with view and port of equal size, the offset (0, -10) becomes (10, 0) here, and
    // (10, 0) becomes (0, -10) there.
    const double r = -double(s.angle) * M_PI / 180.0;
    const double dx = fx - s.viewWidth / 2.0, dy = fy - s.viewHeight / 2.0;
    *roomX = Nearest(std::cos(r) * dx + s.viewX + s.viewWidth / 2.0 + std::sin(r) * dy);
    *roomY = Nearest(s.viewY + s.viewHeight / 2.0 - std::sin(r) * dx + std::cos(r) * dy);
    return true;
}

// The outputs are set first, so each early return, including a missing camera, leaves the rounded
// room point. The mapped result is in the port's own coordinates: the bars and port scales that
// SurfacePixel handles are not applied here.
void View_RoomToWindow(int slot, float roomX, float roomY, int* windowX, int* windowY)
{
    *windowX = Nearest(roomX);
    *windowY = Nearest(roomY);
    if (slot < 0 || slot >= kPortSlots) return;
    const PortSlot& s = g_slots[slot];
    // A slot no longer registered still holds its last registration and maps
    // through it. A registered one (a view being drawn, or drawn last frame)
    // maps too, so draw_getpixel_ext finds the pixel of a room point while
    // views are drawn.
    if (s.viewWidth == 0.0f || s.viewHeight == 0.0f) return;

    if (Data_IsVersion2()) {
        CCamera* camera = Camera_Manager().GetCamera(s.cameraId);
        if (!camera) return;
        if (camera->IsDirty()) camera->RebuildMatrices();
        float m[16];
        camera->GetViewProjMat(m);
        // The division by w brings the point into the -1 to 1 range, which is then spread over the
        // port: 0 lands in its middle. A w of 0 has no such point.
        const double w = m[3] * roomX + m[7] * roomY + m[15];
        if (w == 0.0) return;
        *windowX = int(((m[0] * roomX + m[4] * roomY + m[12]) / w * 0.5 + 0.5) * s.portWidth + s.portX);
        *windowY = int(((m[1] * roomX + m[5] * roomY + m[13]) / w * 0.5 + 0.5) * s.portHeight + s.portY);
        return;
    }

    const double fx = (double(roomX) - s.viewX) * s.portWidth / s.viewWidth;
    const double fy = (double(roomY) - s.viewY) * s.portHeight / s.viewHeight;
    // Angles below 0.01 degrees count as none here; View_WindowToRoom draws that line at 0.0001.
    if (std::fabs(s.angle) < 0.01f) {
        *windowX = Nearest(s.portX + fx);
        *windowY = Nearest(s.portY + fy);
        return;
    }
    const double r = double(s.angle) * M_PI / 180.0;
    const double dx = fx - s.portWidth / 2.0, dy = fy - s.portHeight / 2.0;
    *windowX = Nearest(std::cos(r) * dx + s.portX + s.portWidth / 2.0 + std::sin(r) * dy);
    *windowY = Nearest(s.portY + s.portHeight / 2.0 - std::sin(r) * dx + std::cos(r) * dy);
}

void Window_ToRoomPosition(int wx, int wy, int* roomX, int* roomY)
{
    int ox = 0, oy = 0;
    View_LetterboxOffsets(&ox, &oy);
    const CRoom* room = Room_Current();
    if (room && AnyQualifying(room)) {
        // The result is ignored on purpose of the mapping: a point in no port still gets the room
        // position through the last view tried.
        Search(room, wx, wy, roomX, roomY);
        return;
    }
    const WindowState& w = Window_State();
    // Without views the whole room is spread over the window between the bars. A 640 wide room in
    // a 1380 wide window with bars of 50 has a factor of 0.5, so window x 250 gives 100.
    const double sx = room ? Ratio(room->width, double(w.width - 2 * ox)) : 1.0;
    const double sy = room ? Ratio(room->height, double(w.height - 2 * oy)) : 1.0;
    *roomX = int(double(wx - ox) * sx);
    *roomY = int(double(wy - oy) * sy);
}

int View_FindAtWindowPoint(int wx, int wy)
{
    const CRoom* room = Room_Current();
    if (!room || !AnyQualifying(room)) return -1;
    // Only the slot is wanted; the room point Search writes is dropped.
    int x = 0, y = 0;
    return Search(room, wx, wy, &x, &y);
}

int Device_MouseRoomX(int device)
{
    if (device < 0 || device >= kMouseDevices) return 0;
    const int wx = IO_DeviceMouseX(device), wy = IO_DeviceMouseY(device);
    if (!Room_Current()) return wx;
    // Starts from the window point because a qualifying view with an empty port or no camera
    // leaves the outputs untouched.
    int x = wx, y = wy;
    Window_ToRoomPosition(wx, wy, &x, &y);
    return x;
}

int Device_MouseRoomY(int device)
{
    if (device < 0 || device >= kMouseDevices) return 0;
    const int wx = IO_DeviceMouseX(device), wy = IO_DeviceMouseY(device);
    if (!Room_Current()) return wy;
    int x = wx, y = wy;
    // Both coordinates are needed even for one result, since in a turned view the room's y depends
    // on the window's x too.
    Window_ToRoomPosition(wx, wy, &x, &y);
    return y;
}

// Maps through the given slot even when the pointer lies outside its port, so the result can be
// outside the view. A 0 may be a real coordinate or a failed mapping.
int View_MouseRoomX(int slot)
{
    int x = 0, y = 0;
    return View_WindowToRoom(slot, IO_DeviceMouseX(0), IO_DeviceMouseY(0), &x, &y) ? x : 0;
}

int View_MouseRoomY(int slot)
{
    int x = 0, y = 0;
    return View_WindowToRoom(slot, IO_DeviceMouseX(0), IO_DeviceMouseY(0), &x, &y) ? y : 0;
}

void Window_GetAppSurfacePosition(int* left, int* top, int* right, int* bottom)
{
    const int bw = Display_BackBufferWidth, bh = Display_BackBufferHeight;
    double appW = 0, appH = 0;
    AppSurfaceSize(&appW, &appH);
    *left = 0;
    *top = 0;
    *right = bw;
    *bottom = bh;
    if (!Letterboxed() || appW <= 0.0 || appH <= 0.0) return;
    const double a = appW / appH;
    // Makes the same choice of axis as View_LetterboxOffsets, so the rectangle agrees with the
    // offsets. A 640 by 480 surface in a 600 by 800 back buffer uses 450 rows, from top 175 to
    // bottom 625.
    if (double(bh) > double(bw) / a) {
        const double used = double(bw) * appH / appW;
        *top = int((double(bh) - used) * 0.5);
        *bottom = int(used + *top);
    } else {
        *left = int((double(bw) - a * double(bh)) * 0.5);
        *right = int(a * double(bh) + *left);
    }
}
