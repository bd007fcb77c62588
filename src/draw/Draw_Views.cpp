// Views before drawing, and the camera hooks of the surface target stack.
#include "draw/Draw_Views.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/Game_File.h"
#include "draw/GR_Surface.h"
#include "graphics/Graphics_Frame.h"
#include "instance/CInstance.h"
#include "instance/Instance_Commands.h"
#include "room/Camera.h"
#include "room/Room.h"

namespace {

// Prepares a room's views for drawing and links cameras to the surface target stack. Views_Update
// first moves the views, by camera updates or by View_Follow, then records the enabled ports, and
// hands the scale worked out from their union to Draw_SetViewScale. The current view index, the
// scale and the port hooks are shared state that other code reaches through the accessors here.
// Draw_InstallViewHooks must run before the surface stack can call SaveCamera, RestoreCamera and
// SetViewArea.
constexpr uint32_t kNotFollowed = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_PENDING;

CInstance* FollowTarget(int32_t target)
{
    if (target < 0) return nullptr;
    // Numbers from kFirstInstanceId up are looked up as one instance; smaller ones ask for match 0
    // only. If that match is destroyed or deactivated, no later match is tried and the view stays
    // put.
    CInstance* i = target >= kFirstInstanceId ? CInstance_Find(target) : Instance_FindNth(target, 0);
    return i && !i->Has(kNotFollowed) ? i : nullptr;
}

// Moves the view just far enough to keep pos inside the borders. With view 0, size 320, border 32
// and pos 300, the far edge 332 passes 320, so the result is 332 - 320 = 12.
float FollowAxis(float view, float pos, float border, float size)
{
    // When the two borders meet or overlap there is no free zone left between them, so the view is
    // centred on pos instead.
    if (size <= 2 * border) return pos - size / 2;
    if (view > pos - border) return pos - border;
    if (pos + border > view + size) return pos + border - size;
    return view;
}

// A negative speed jumps straight to the goal, while 0 holds the view still. From 100 to 150 at
// speed 8 gives 108.
float Limit(float from, float to, float speed)
{
    if (speed < 0) return to;
    return std::clamp(to, from - speed, from + speed);
}

bool CameraSystem() { return Data_IsVersion2(); }

int32_t g_currentView = 0;
float g_viewScaleX = 1, g_viewScaleY = 1;

bool SaveCamera(SurfaceCameraState* out)
{
    const CCamera* camera = Camera_Manager().GetActiveCamera();
    if (!camera) return false;
    out->camera = camera->GetID();
    // RestoreCamera reads these five by index, so the order x, y, width, height, angle has to stay
    // the same in both.
    out->view[0] = camera->GetViewX();
    out->view[1] = camera->GetViewY();
    out->view[2] = camera->GetViewWidth();
    out->view[3] = camera->GetViewHeight();
    out->view[4] = camera->GetViewAngle();
    std::memcpy(out->viewMatrix, camera->GetViewMat().m, sizeof out->viewMatrix);
    std::memcpy(out->projMatrix, camera->GetProjMat().m, sizeof out->projMatrix);
    return true;
}

void SetSavedMatrices(CCamera* camera, const SurfaceCameraState& state)
{
    Matrix44 view, projection;
    std::memcpy(view.m, state.viewMatrix, sizeof view.m);
    std::memcpy(projection.m, state.projMatrix, sizeof projection.m);
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    camera->ApplyMatrices();
}

void RestoreCamera(const SurfaceCameraState& state)
{
    CCameraManager& cameras = Camera_Manager();
    // A negative id, or a camera that is no longer found, gives null here, and the saved view then
    // goes to whichever camera is active.
    CCamera* camera = state.camera >= 0 ? cameras.GetCamera(state.camera) : nullptr;
    if (camera) {
        cameras.SetActiveCamera(state.camera);
        SetSavedMatrices(camera, state);
        // The default camera also takes back the view area a surface gave it.
        CCamera* fallback = cameras.GetCamera(Camera_DefaultId());
        if (camera != (fallback ? fallback : cameras.GetDefaultCamera())) return;
    }
    CCamera* active = cameras.GetActiveCamera();
    if (!active) {
        // No camera to give the view to: the default one takes it.
        Graphics_SetViewAreaCamera(state.view[0], state.view[1], state.view[2], state.view[3], state.view[4]);
        return;
    }
    // The view area goes on before the saved matrices, so that the matrices set last are the ones
    // that remain.
    Camera_ApplyViewArea(state.view[0], state.view[1], state.view[2], state.view[3], state.view[4], active);
    // Matrices were saved only when a camera was active at the push.
    if (state.camera != -1) SetSavedMatrices(active, state);
}

void SetViewArea(float x, float y, float width, float height, float angle)
{
    Graphics_SetViewAreaCamera(x, y, width, height, angle);
}

}  // namespace

ViewPortHooks& Draw_ViewPortHooks()
{
    static ViewPortHooks hooks;
    return hooks;
}

int32_t& Draw_CurrentView() { return g_currentView; }

void Draw_SetViewScale(float x, float y)
{
    g_viewScaleX = x;
    g_viewScaleY = y;
    if (const ViewPortHooks& hooks = Draw_ViewPortHooks(); hooks.setScale) hooks.setScale(x, y);
}

void Draw_GetViewScale(float* x, float* y)
{
    *x = g_viewScaleX;
    *y = g_viewScaleY;
}

// The far edge is checked after the near one, so a view wider than the room ends up negative: room
// 300 and view 400 give -100. The speed limit comes last, so a slow view may take several updates
// to reach the clamped position.
void View_Follow(RoomView& v, float targetX, float targetY, float roomWidth, float roomHeight)
{
    const float ix = std::floor(targetX), iy = std::floor(targetY);
    float x = FollowAxis(v.viewX, ix, float(v.hborder), v.viewW);
    float y = FollowAxis(v.viewY, iy, float(v.vborder), v.viewH);
    if (x < 0) x = 0;
    if (x + v.viewW > roomWidth) x = roomWidth - v.viewW;
    if (y < 0) y = 0;
    if (y + v.viewH > roomHeight) y = roomHeight - v.viewH;
    v.viewX = Limit(v.viewX, x, float(v.hspeed));
    v.viewY = Limit(v.viewY, y, float(v.vspeed));
}

void Views_Update(CRoom* room)
{
    if (!room) return;
    const ViewPortHooks& hooks = Draw_ViewPortHooks();
    // With views disabled only the port records are dropped; the scale keeps its previous value.
    if (!room->viewsEnabled) {
        if (hooks.clearPort)
            for (int v = 0; v < kRoomSlots; ++v) hooks.clearPort(v);
        return;
    }
    if (CameraSystem()) {
        CCameraManager& cameras = Camera_Manager();
        for (int v = 0; v < kRoomSlots; ++v) {
            const RoomView& view = room->views[v];
            if (!view.enabled) continue;
            // A camera's update script sees the view it serves.
            g_currentView = v;
            if (CCamera* camera = cameras.GetCamera(view.cameraId)) camera->Update();
        }
    } else {
        for (RoomView& view : room->views)
            if (view.enabled)
                if (const CInstance* target = FollowTarget(view.followObject))
                    View_Follow(view, target->x, target->y, float(room->width), float(room->height));
    }
    // The bounds start inside out, so with no enabled view right stays below left and both size
    // tests further down fail.
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int v = 0; v < kRoomSlots; ++v) {
        const RoomView& view = room->views[v];
        // Each slot is cleared before the enabled test, so a view switched off since the last
        // update loses its old record.
        if (hooks.clearPort) hooks.clearPort(v);
        if (!view.enabled) continue;
        if (hooks.registerPort) hooks.registerPort(v, view);
        left = std::min(left, float(view.portX));
        top = std::min(top, float(view.portY));
        right = std::max(right, float(view.portX + view.portW));
        bottom = std::max(bottom, float(view.portY + view.portH));
    }
    // An empty union keeps the scale at 1 rather than dividing by zero.
    float sx = 1, sy = 1;
    const AppSurfaceState& app = GR_Surface_App();
    // Ports covering 0 to 640 on an application surface 1280 wide give a scale of 2.
    if (right > left && app.width > 0) sx = float(app.width) / (right - left);
    if (bottom > top && app.height > 0) sy = float(app.height) / (bottom - top);
    Draw_SetViewScale(sx, sy);
}

void Draw_InstallViewHooks()
{
    SurfaceCameraHooks hooks;
    hooks.cameraSystem = CameraSystem;
    hooks.save = SaveCamera;
    hooks.restore = RestoreCamera;
    hooks.setViewArea = SetViewArea;
    GR_Surface_SetCameraHooks(hooks);
    Camera_SetDestroyedHook(GR_Surface_ForgetCamera);
}
