// The camera and view builtins. Camera builtins preset -1 and name a camera
// by its id (a missing camera does nothing); view builtins act on the
// current room's view records, a view number outside 0..7 meaning view 0.
#include <cmath>

#include "host/Error.h"
#include "instance/Game_Builtin_Args.h"
#include "room/Camera.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"

namespace {

// Declares a builtin with the signature Function_Add takes. The two object parameters stay unnamed
// because no builtin here uses them: a camera is found by id and a view through the current room.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// Presets -1 and checks the count; the camera of argument 0 or null.
CCamera* CameraArg(RValue& result, int argc, RValue* args, int wanted, const char* name)
{
    // The -1 goes in before any check, so a wrong count or a missing camera leaves it as the
    // answer. Setters built on this helper also leave -1 when they succeed.
    Builtin_ResultReal(result, -1);
    // The count must match exactly: extra arguments raise the error just as missing ones do.
    if (argc != wanted) {
        Error_Raise("%s() - wrong number of arguments", name);
        return nullptr;
    }
    // An id that names no camera gives null without raising an error, so callers only test the
    // pointer and skip their work.
    return Camera_Manager().GetCamera(VXGI32(args, 0));
}

// Replaces the result with a new script array of 16 reals, in the same element order MatrixArg
// reads.
void ResultMatrix(RValue& result, const Matrix44& m)
{
    // The result already holds the preset -1, so it is released and reset to undefined before it
    // becomes an array.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, 16)) return;
    for (int i = 0; i < 16; ++i) array->ElementAt(i)->InitReal(double(m.m[i]));
}

// The 16 entries of a script array, or false with the builtin's error.
bool MatrixArg(RValue* args, int n, const char* name, Matrix44* out)
{
    // Any kind other than an array becomes null here, so both a wrong type and a null array
    // pointer end in the same error.
    RefDynamicArrayOfRValue* array = args[n].Kind() == VALUE_ARRAY ? args[n].arr : nullptr;
    if (!array) {
        Error_Raise("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    if (array->Length() != 16) {
        Error_Raise("%s() - must be 16 entries in array", name);
        return false;
    }
    // Entries are narrowed from double to float. The output is written only after both checks
    // pass, so on false the caller's matrix is untouched and must not be used.
    for (int i = 0; i < 16; ++i) out->m[i] = float(RValue_ToReal(array->ElementAt(i)));
    return true;
}

BUILTIN(F_CameraCreate)
{
    (void)args;
    Builtin_ResultReal(result, -1);
    if (argc != 0) {
        Error_Raise("camera_create() - doesn't take any arguments");
        return;
    }
    // Overwrites the preset -1 with the new id; a call with arguments has already returned and
    // creates nothing.
    Builtin_ResultReal(result, Camera_Manager().CreateCamera());
}

// Takes x, y, width and height, then optionally angle, target, x and y speed, and x and y border.
// With six arguments, for example, angle and target come from the call, both speeds become -1 and
// both borders 0.
BUILTIN(F_CameraCreateView)
{
    Builtin_ResultReal(result, -1);
    if (argc < 4) {
        Error_Raise("camera_create_view() - must have at least 4 arguments");
        return;
    }
    // Reads argument n only when the call supplied it, so the args array is never indexed past
    // argc.
    auto opt = [&](int n, float fallback) { return argc > n ? VXGF(args, n) : fallback; };
    CCamera* c = Camera_Manager().GetCamera(Camera_Manager().CreateCamera());
    c->SetViewRect(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3));
    c->SetViewAngle(opt(4, 0));
    // Tested by hand because opt returns a float and the target is an integer id; -1 means nothing
    // is followed.
    c->target = argc > 5 ? VXGI32(args, 5) : -1;
    c->speedX = opt(6, -1);
    c->speedY = opt(7, -1);
    c->borderX = opt(8, 0);
    c->borderY = opt(9, 0);
    // Must come after the rectangle and angle are set, since the matrices are built from them.
    // SetViewRect left the camera dirty, and this makes it clean before its id reaches the script.
    c->RebuildMatrices();
    Builtin_ResultReal(result, c->GetID());
}

BUILTIN(F_CameraDestroy)
{
    // The camera is looked up first, so DestroyCamera is called only with the id of a live camera.
    // The pointer is not used afterwards.
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_destroy")) Camera_Manager().DestroyCamera(c->GetID());
}

BUILTIN(F_CameraApply)
{
    // ApplyMatrices rebuilds a dirty camera itself, so a position or size set just before needs no
    // separate step.
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_apply")) c->ApplyMatrices();
}

BUILTIN(F_CameraCopyTransforms)
{
    Builtin_ResultReal(result, -1);
    if (argc != 2) {
        Error_Raise("camera_copy_transforms() - wrong number of arguments");
        return;
    }
    CCamera* to = Camera_Manager().GetCamera(VXGI32(args, 0));
    CCamera* from = Camera_Manager().GetCamera(VXGI32(args, 1));
    // Unlike the other camera builtins, a missing camera raises an error here, and the message
    // tells which of the two it was.
    if (!to) return Error_Raise("camera_copy_transforms() - camera to copy to doesn't exist");
    if (!from) return Error_Raise("camera_copy_transforms() - camera to copy from doesn't exist");
    if (to == from) return Error_Raise("camera_copy_transforms() - source and destination cameras are the same");
    // Rectangle, angle, speeds, borders and both matrices are copied. The followed target and the
    // three scripts stay the destination's own.
    to->SetViewX(from->GetViewX());
    to->SetViewY(from->GetViewY());
    to->SetViewWidth(from->GetViewWidth());
    to->SetViewHeight(from->GetViewHeight());
    to->SetViewAngle(from->GetViewAngle());
    to->speedX = from->speedX, to->speedY = from->speedY;
    to->borderX = from->borderX, to->borderY = from->borderY;
    // Copying the matrices themselves keeps custom ones that no rectangle could reproduce. The
    // setters also bring the inverses, view-projection and is-2D flag up to date.
    to->SetViewMat(from->GetViewMat());
    to->SetProjMat(from->GetProjMat());
}

BUILTIN(F_CameraGetActive)
{
    (void)argc, (void)args;
    const CCamera* c = Camera_Manager().GetActiveCamera();
    Builtin_ResultReal(result, c ? c->GetID() : -1);
}

BUILTIN(F_CameraGetDefault)
{
    (void)argc, (void)args;
    // The chosen id is looked up instead of returned directly, so a default whose camera no longer
    // exists reads as -1.
    const CCamera* c = Camera_Manager().GetCamera(Camera_DefaultId());
    Builtin_ResultReal(result, c ? c->GetID() : -1);
}

BUILTIN(F_CameraSetDefault)
{
    (void)result;
    if (argc < 1) return;
    const int32_t id = VXGI32(args, 0);
    // Only the id of an existing camera is accepted. Passing -1 therefore does not clear the
    // choice; the earlier default stays.
    if (Camera_Manager().GetCamera(id)) Camera_DefaultId() = id;
}

BUILTIN(F_CameraSetViewMat)
{
    CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_mat");
    Matrix44 m;
    // The camera is tested first, so with a missing camera the matrix is not examined and raises
    // no error.
    if (!c || !MatrixArg(args, 1, "camera_set_view_mat", &m)) return;
    // Pending position, size or angle changes are settled before the custom matrix goes in. Left
    // dirty, the camera would rebuild at its next update or apply and overwrite that matrix.
    if (c->IsDirty()) c->RebuildMatrices();
    c->SetViewMat(m);
}

BUILTIN(F_CameraSetProjMat)
{
    CCamera* c = CameraArg(result, argc, args, 2, "camera_set_proj_mat");
    Matrix44 m;
    if (!c || !MatrixArg(args, 1, "camera_set_proj_mat", &m)) return;
    // Same order as for the view matrix. The rebuild also picks perspective or orthographic from
    // the projection it finds, so it has to run while the old one is still in place.
    if (c->IsDirty()) c->RebuildMatrices();
    c->SetProjMat(m);
}

BUILTIN(F_CameraSetUpdateScript)
{
    // The value is passed on unconverted because a script may be a method as well as a number.
    if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_update_script")) c->SetUpdateScript(&args[1]);
}

BUILTIN(F_CameraSetBeginScript)
{
    if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_begin_script")) c->SetBeginScript(&args[1]);
}

BUILTIN(F_CameraSetEndScript)
{
    if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_end_script")) c->SetEndScript(&args[1]);
}

BUILTIN(F_CameraSetViewPos)
{
    if (CCamera* c = CameraArg(result, argc, args, 3, "camera_set_view_pos")) {
        c->SetViewX(VXGF(args, 1));
        c->SetViewY(VXGF(args, 2));
        // The plain setters do not mark the camera, so without this the old matrices would stay in
        // use. Deferring the work lets several changes share one rebuild.
        c->MarkDirty();
    }
}

BUILTIN(F_CameraSetViewSize)
{
    if (CCamera* c = CameraArg(result, argc, args, 3, "camera_set_view_size")) {
        c->SetViewWidth(VXGF(args, 1));
        c->SetViewHeight(VXGF(args, 2));
        c->MarkDirty();
    }
}

BUILTIN(F_CameraSetViewSpeed)
{
    if (CCamera* c = CameraArg(result, argc, args, 3, "camera_set_view_speed")) {
        // Speeds are not part of the rectangle or angle the matrices come from, so nothing is
        // marked dirty; the same holds for borders and target.
        c->speedX = VXGF(args, 1);
        c->speedY = VXGF(args, 2);
    }
}

BUILTIN(F_CameraSetViewBorder)
{
    if (CCamera* c = CameraArg(result, argc, args, 3, "camera_set_view_border")) {
        c->borderX = VXGF(args, 1);
        c->borderY = VXGF(args, 2);
    }
}

BUILTIN(F_CameraSetViewAngle)
{
    if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_angle")) {
        c->SetViewAngle(VXGF(args, 1));
        c->MarkDirty();
    }
}

BUILTIN(F_CameraSetViewTarget)
{
    // Stored without checking that the instance or object exists; a negative value stops the
    // following.
    if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_target")) c->target = VXGI32(args, 1);
}

BUILTIN(F_CameraGetViewMat)
{
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_get_view_mat")) {
        // Makes a change from earlier in the same script visible in the matrix returned.
        if (c->IsDirty()) c->RebuildMatrices();
        ResultMatrix(result, c->GetViewMat());
    }
}

BUILTIN(F_CameraGetProjMat)
{
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_get_proj_mat")) {
        if (c->IsDirty()) c->RebuildMatrices();
        Matrix44 m = c->GetProjMat();
        // Negates column 1, which produces y for row vectors, so scripts see the projection in the
        // orientation ApplyMatrices gives the renderer. It works on a copy; the camera's own
        // projection keeps its sign.
        for (int row = 0; row < 4; ++row) m(row, 1) = -m(row, 1);
        ResultMatrix(result, m);
    }
}

// Returns the stored script value as it is, so a method comes back as a method and not as a
// number.
void ResultScript(RValue& result, const RValue& script)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RValue_Assign(&result, &script);
}

BUILTIN(F_CameraGetUpdateScript)
{
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_get_update_script")) ResultScript(result, c->UpdateScript());
}

BUILTIN(F_CameraGetBeginScript)
{
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_get_begin_script")) ResultScript(result, c->BeginScript());
}

BUILTIN(F_CameraGetEndScript)
{
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_get_end_script")) ResultScript(result, c->EndScript());
}

// The expression is evaluated with c as the camera found, so each use must name it c. Floats are
// widened to double: a speed set to 0.1 reads back as about 0.1000000015.
#define CAMERA_GETTER(fn, name, expr)                                                 \
    BUILTIN(fn)                                                                       \
    {                                                                                 \
        if (CCamera* c = CameraArg(result, argc, args, 1, name)) Builtin_ResultReal(result, double(expr)); \
    }

// These read plain fields that are current even while the camera is dirty, so no rebuild is needed
// first.
CAMERA_GETTER(F_CameraGetViewX, "camera_get_view_x", c->GetViewX())
CAMERA_GETTER(F_CameraGetViewY, "camera_get_view_y", c->GetViewY())
CAMERA_GETTER(F_CameraGetViewWidth, "camera_get_view_width", c->GetViewWidth())
CAMERA_GETTER(F_CameraGetViewHeight, "camera_get_view_height", c->GetViewHeight())
CAMERA_GETTER(F_CameraGetViewSpeedX, "camera_get_view_speed_x", c->speedX)
CAMERA_GETTER(F_CameraGetViewSpeedY, "camera_get_view_speed_y", c->speedY)
CAMERA_GETTER(F_CameraGetViewBorderX, "camera_get_view_border_x", c->borderX)
CAMERA_GETTER(F_CameraGetViewBorderY, "camera_get_view_border_y", c->borderY)
CAMERA_GETTER(F_CameraGetViewAngle, "camera_get_view_angle", c->GetViewAngle())

BUILTIN(F_CameraGetViewTarget)
{
    CCamera* c = CameraArg(result, argc, args, 1, "camera_get_view_target");
    if (!c) return;
    // A negative target names nothing, so it is returned as a plain number and not as a reference.
    if (c->target < 0) {
        Builtin_ResultReal(result, c->target);
        return;
    }
    // The reference form the engine returns instances in.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    result.kind = VALUE_REF;
    // The target fills the low 32 bits under a fixed upper pattern: target 100001 (0x186A1) gives
    // 0x7FF80000000186A1.
    result.v64 = int64_t(uint64_t(uint32_t(c->target)) | 0x7FF8000000000000ull);
}

// --- Views of the current room.

RoomView* ViewArg(RValue* args)
{
    // With no current room the view getters fall back to a fixed number and the setters do
    // nothing.
    CRoom* room = Room_Current();
    if (!room) return nullptr;
    const int32_t v = VXGI32(args, 0);
    // The unsigned comparison covers both ends at once: -1 becomes 4294967295, fails the test and
    // selects view 0, just as 8 does.
    return &room->views[uint32_t(v) < uint32_t(kRoomSlots) ? v : 0];
}

BUILTIN(F_ViewGetCamera)
{
    (void)argc;
    const RoomView* v = ViewArg(args);
    // Without a room this answers 0, while the getters made by VIEW_GETTER answer -1.
    Builtin_ResultReal(result, v ? v->cameraId : 0);
}

// The expression is evaluated only when v is not null, so it may dereference v freely.
#define VIEW_GETTER(fn, expr)                          \
    BUILTIN(fn)                                        \
    {                                                  \
        (void)argc;                                    \
        const RoomView* v = ViewArg(args);             \
        Builtin_ResultReal(result, v ? double(expr) : -1.0); \
    }

VIEW_GETTER(F_ViewGetVisible, v->enabled ? 1 : 0)
VIEW_GETTER(F_ViewGetXport, v->portX)
VIEW_GETTER(F_ViewGetYport, v->portY)
VIEW_GETTER(F_ViewGetWport, v->portW)
VIEW_GETTER(F_ViewGetHport, v->portH)
VIEW_GETTER(F_ViewGetSurfaceId, v->surfaceId)

int32_t Rounded(RValue* args, int n) { return int32_t(std::lrint(VXGR(args, n))); }

BUILTIN(F_ViewSetCamera)
{
    (void)argc, (void)result;
    // The id is rounded to the nearest integer, ties going to even in the default rounding mode
    // (2.5 gives 2, 3.5 gives 4). It is stored without checking that such a camera exists.
    if (RoomView* v = ViewArg(args)) v->cameraId = Rounded(args, 1);
}

BUILTIN(F_ViewSetVisible)
{
    (void)argc, (void)result;
    // The value must exceed one half: 0.5 hides the view and 0.6 shows it.
    if (RoomView* v = ViewArg(args)) v->enabled = VXGR(args, 1) > 0.5;
}

// The frame sets every view's port as it draws it: nothing to mark.
template <int32_t RoomView::*Field>
void ViewSetPort(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // The field is a template argument, so each port setter is a separate function that can be
    // registered by address.
    if (RoomView* v = ViewArg(args)) v->*Field = Rounded(args, 1);
}

}  // namespace

// The handlers are local to this file, so scripts can reach them only through the names added
// here.
void Camera_RegisterBuiltins()
{
    Function_Add("camera_create", F_CameraCreate, 0, 0);
    // Registers the four required arguments, though the handler reads up to ten and checks the
    // minimum itself.
    Function_Add("camera_create_view", F_CameraCreateView, 4, 0);
    Function_Add("camera_destroy", F_CameraDestroy, 1, 0);
    Function_Add("camera_apply", F_CameraApply, 1, 0);
    Function_Add("camera_copy_transforms", F_CameraCopyTransforms, 2, 0);
    Function_Add("camera_get_active", F_CameraGetActive, 0, 0);
    Function_Add("camera_get_default", F_CameraGetDefault, 0, 0);
    Function_Add("camera_set_default", F_CameraSetDefault, 1, 0);
    Function_Add("camera_set_view_mat", F_CameraSetViewMat, 2, 0);
    Function_Add("camera_set_proj_mat", F_CameraSetProjMat, 2, 0);
    Function_Add("camera_set_update_script", F_CameraSetUpdateScript, 2, 0);
    Function_Add("camera_set_begin_script", F_CameraSetBeginScript, 2, 0);
    Function_Add("camera_set_end_script", F_CameraSetEndScript, 2, 0);
    // The camera id plus two values; the count equals the one the handler passes to CameraArg, so
    // the two must change together.
    Function_Add("camera_set_view_pos", F_CameraSetViewPos, 3, 0);
    Function_Add("camera_set_view_size", F_CameraSetViewSize, 3, 0);
    Function_Add("camera_set_view_speed", F_CameraSetViewSpeed, 3, 0);
    Function_Add("camera_set_view_border", F_CameraSetViewBorder, 3, 0);
    Function_Add("camera_set_view_angle", F_CameraSetViewAngle, 2, 0);
    Function_Add("camera_set_view_target", F_CameraSetViewTarget, 2, 0);
    Function_Add("camera_get_view_mat", F_CameraGetViewMat, 1, 0);
    Function_Add("camera_get_proj_mat", F_CameraGetProjMat, 1, 0);
    Function_Add("camera_get_update_script", F_CameraGetUpdateScript, 1, 0);
    Function_Add("camera_get_begin_script", F_CameraGetBeginScript, 1, 0);
    Function_Add("camera_get_end_script", F_CameraGetEndScript, 1, 0);
    Function_Add("camera_get_view_x", F_CameraGetViewX, 1, 0);
    Function_Add("camera_get_view_y", F_CameraGetViewY, 1, 0);
    Function_Add("camera_get_view_width", F_CameraGetViewWidth, 1, 0);
    Function_Add("camera_get_view_height", F_CameraGetViewHeight, 1, 0);
    Function_Add("camera_get_view_speed_x", F_CameraGetViewSpeedX, 1, 0);
    Function_Add("camera_get_view_speed_y", F_CameraGetViewSpeedY, 1, 0);
    Function_Add("camera_get_view_border_x", F_CameraGetViewBorderX, 1, 0);
    Function_Add("camera_get_view_border_y", F_CameraGetViewBorderY, 1, 0);
    Function_Add("camera_get_view_angle", F_CameraGetViewAngle, 1, 0);
    Function_Add("camera_get_view_target", F_CameraGetViewTarget, 1, 0);
    Function_Add("view_get_camera", F_ViewGetCamera, 1, 0);
    Function_Add("view_get_visible", F_ViewGetVisible, 1, 0);
    Function_Add("view_get_xport", F_ViewGetXport, 1, 0);
    Function_Add("view_get_yport", F_ViewGetYport, 1, 0);
    Function_Add("view_get_wport", F_ViewGetWport, 1, 0);
    Function_Add("view_get_hport", F_ViewGetHport, 1, 0);
    Function_Add("view_get_surface_id", F_ViewGetSurfaceId, 1, 0);
    Function_Add("view_set_camera", F_ViewSetCamera, 2, 0);
    Function_Add("view_set_visible", F_ViewSetVisible, 2, 0);
    Function_Add("view_set_xport", ViewSetPort<&RoomView::portX>, 2, 0);
    Function_Add("view_set_yport", ViewSetPort<&RoomView::portY>, 2, 0);
    Function_Add("view_set_wport", ViewSetPort<&RoomView::portW>, 2, 0);
    Function_Add("view_set_hport", ViewSetPort<&RoomView::portH>, 2, 0);
}
