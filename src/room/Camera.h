// Cameras: a view rectangle of the room with an angle, the view and
// projection matrices the renderer draws with, optional following of an
// instance or object, and optional begin, update and end scripts.
//
// Matrices are the renderer's (Graphics_Matrix.h): row vectors, left-handed.
// A 2D camera looks from z = -16000 at its centre with an orthographic
// projection of its size over depths 0 .. 32000. Room y grows downwards and
// the unflipped view x projection maps the view's top edge to -1, the
// orientation of the port; ApplyMatrices hands the renderer the projection
// flipped in y.
//
// Cameras live in one table and are named by their slot (the camera id).
// Views made from the game file keep their slots for the whole run; live
// rooms get clones, which a room end destroys unless the room is
// persistent.
//
// Collector invariant: a camera holding a method script has a proxy in the
// collector's keep-alive container that marks its three script values; a
// destroyed camera detaches and drops its proxy.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/Graphics_Matrix.h"
#include "script/RValue.h"

class CInstance;
class IBuffer;
class Camera_GCProxy;

class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    int32_t GetID() const { return m_id; }
    float GetViewX() const { return m_x; }
    float GetViewY() const { return m_y; }
    float GetViewWidth() const { return m_width; }
    float GetViewHeight() const { return m_height; }
    float GetViewAngle() const { return m_angle; }
    // Plain setters: the matrices are not marked dirty (MarkDirty does).
    void SetViewX(float v) { m_x = v; }
    void SetViewY(float v) { m_y = v; }
    void SetViewWidth(float v) { m_width = v; }
    void SetViewHeight(float v) { m_height = v; }
    void SetViewAngle(float v) { m_angle = v; }
    // Position, size and angle at once; marks the matrices dirty.
    void SetViewRect(float x, float y, float width, float height);
    void SetAngle(float degrees);
    void MarkDirty() { m_dirty = true; }
    bool IsDirty() const { return m_dirty; }
    bool IsOrthoFlag() const { return m_is2D; }

    float speedX = 0, speedY = 0;
    float borderX = 0, borderY = 0;
    // An instance id (100000 and above) or an object index; negative: none.
    int32_t target = -1;
    bool roomCopyClone = false;
    bool keptByPersistentRoom = false;

    // View and projection around (cx, cy), then clean.
    void BuildOrtho(float cx, float cy);
    void BuildPerspective(float cx, float cy);
    // Around the centre: perspective when the projection has a w term.
    void RebuildMatrices();
    // Store the matrix and its inverse; view-projection and is-2D follow.
    void SetViewMat(const Matrix44& m);
    void SetProjMat(const Matrix44& m);
    const Matrix44& GetViewMat() const { return m_view; }
    const Matrix44& GetProjMat() const { return m_proj; }
    void GetViewProjMat(float out[16]) const;
    void GetInvViewProjMat(float out[16]) const;
    // Rebuilds when dirty and hands the matrices to the renderer, the
    // projection flipped in y.
    void ApplyMatrices();
    // Matrices, position, size and angle of another camera.
    void CopyViewState(const CCamera& other);

    // The follow step (or the update script), then a rebuild when dirty.
    void Update();
    // False for -1 (no script); otherwise runs it in the camera script
    // instance.
    bool RunScript(const RValue& script);
    void RunBeginScript() { RunScript(m_begin); }
    void RunEndScript() { RunScript(m_end); }
    // A number or a method of a live script function; anything else raises
    // "<builtin> :: invalid script reference" and is stored all the same.
    void SetBeginScript(const RValue* v) { SetScript(&m_begin, v, "camera_set_begin_script"); }
    void SetEndScript(const RValue* v) { SetScript(&m_end, v, "camera_set_end_script"); }
    void SetUpdateScript(const RValue* v) { SetScript(&m_update, v, "camera_set_update_script"); }
    const RValue& BeginScript() const { return m_begin; }
    const RValue& EndScript() const { return m_end; }
    const RValue& UpdateScript() const { return m_update; }

    void Serialise(IBuffer* buffer) const;
    // False when the buffer ends early (the camera is then partly filled).
    bool Deserialise(IBuffer* buffer);

private:
    friend class CCameraManager;
    friend class Camera_GCProxy;
    // Checks the value in the builtin's name first (none: no check).
    void SetScript(RValue* slot, const RValue* value, const char* builtin);
    void Recompute();

    Camera_GCProxy* m_proxy = nullptr;
    Matrix44 m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj;
    float m_x = 0, m_y = 0, m_width = 0, m_height = 0, m_angle = 0;
    int32_t m_id = -1;
    RValue m_begin, m_end, m_update;
    bool m_is2D = true;
    bool m_dirty = false;
};

class CCameraManager {
public:
    ~CCameraManager();
    // The camera, or null for -1 or an id that names no camera.
    CCamera* GetCamera(int id);
    // A new camera in the first free slot at or after the search start (the
    // table doubles when full); returns its id.
    int CreateCamera();
    // A camera for a view record of the game file: its rectangle, speeds,
    // borders and followed object.
    CCamera* CreateCameraFromView(float x, float y, float width, float height, float speedX, float speedY,
                                  float borderX, float borderY, int32_t target);
    // A room copy's clone of a camera; null when there is none.
    CCamera* CloneCamera(int id);
    // Places a restored camera at a slot (-1: the first free), growing the
    // table and destroying a camera already there.
    void AddCamera(CCamera* camera, int id);
    void DestroyCamera(int id);
    CCamera* GetActiveCamera() const { return m_active; }
    CCamera* SetActiveCamera(int id);
    CCamera* GetDefaultCamera();
    // The camera slots made so far (free ones included).
    int Capacity() const { return int(m_cameras.size()); }
    // Cameras made after the game file's view cameras never take their slots.
    void ProtectLoadedSlots();
    void RoomStart();
    // Destroys the room-copy clones not kept by a persistent room.
    void RoomEnd();
    // Frees every camera.
    void Clear();
    CInstance* ScriptInstance(bool make);

    void Serialise(IBuffer* buffer) const;
    // False (every camera then gone) when the section is short or its counts
    // do not fit the bytes left.
    bool Deserialise(IBuffer* buffer);

private:
    std::vector<CCamera*> m_cameras;
    CCamera* m_active = nullptr;
    CCamera* m_default = nullptr;
    CInstance* m_scriptInstance = nullptr;
    int m_firstFree = 0;
    int m_lastHit = -1;
};

CCameraManager& Camera_Manager();
// Told the id of each camera as it is destroyed (the surface stack forgets
// it); null: nobody is.
void Camera_SetDestroyedHook(void (*hook)(int32_t id));
// Gives the camera a 2D view of the rectangle: a perspective camera looks
// at it from -width; an orthographic one takes the state built for the
// same rectangle and angle (each within 1e-5) from a cache of 16, or builds
// it and keeps a copy in place of the one used longest ago. Nothing
// without a camera.
void Camera_ApplyViewArea(float x, float y, float width, float height, float angle, CCamera* camera);
// The view area through the default camera (the manager's own when the
// chosen id has none), made active; returns the camera active before.
CCamera* Graphics_SetViewAreaCamera(float x, float y, float width, float height, float angle);
// How many orthographic states the cache has built (tests).
int64_t& Camera_ViewAreaBuilds();
// The id camera_set_default chose (-1: none).
int32_t& Camera_DefaultId();
// The checks the script setters of cameras and layers share.
bool RValue_CheckScriptRef(const RValue* value, const char* builtin);
