// The camera table, the camera matrices, the follow step and camera
// scripts.
#include "room/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Transform.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Instance_Commands.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "data/Script_Table.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

// Stands in for a camera towards the collector. Cameras are owned and deleted by the manager's
// table, so they are not collected themselves, yet their script values may refer to collected
// objects that something has to mark.
class Camera_GCProxy final : public VXSelfDeletingObject {
public:
    explicit Camera_GCProxy(CCamera* owner) : VXSelfDeletingObject(0, VALUE_UNSET), camera(owner)
    {
        GCObjectTable_RegisterNew(this);
    }

    // Marks the objects held in the three script slots; without this a method stored only in a
    // camera could be collected while the camera still calls it. Slots holding numbers have
    // nothing to mark.
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override
    {
        if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
        // The camera may be deleted before the collector takes the proxy; the destructor clears
        // this pointer so that a late mark does not reach freed memory.
        if (!camera) return true;
        for (const RValue* v : {&camera->m_begin, &camera->m_end, &camera->m_update})
            if (VXObjectBase* object = RValue_AsObject(v)) object->Mark(false);
        return true;
    }

    CCamera* camera;
};

namespace {

constexpr float kDegToRad = 0.017453292f;
void (*g_destroyedHook)(int32_t id) = nullptr;
// An instance found by id with any of these flags counts as no target, so the camera stays where
// it is.
constexpr uint32_t kFollowSkip = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_PENDING;

// The number -1 means no script; RunScript tests for it and runs nothing.
RValue ScriptNone()
{
    RValue v = RValue_Undefined();
    v.InitReal(-1);
    return v;
}

int32_t g_defaultId = -1;

}  // namespace

// Checks only the kind of value: any number passes, whether or not a script of that index exists,
// and an object passes only if it is a method. Everything else raises an error naming the builtin
// and gives false.
bool RValue_CheckScriptRef(const RValue* value, const char* builtin)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return true;
    case VALUE_OBJECT:
        if (value->obj && value->obj->IsMethod()) return true;
        break;
    default:
        break;
    }
    Error_Raise("%s :: invalid script reference", builtin);
    return false;
}

// --- CCamera

CCamera::CCamera() : m_begin(ScriptNone()), m_end(ScriptNone()), m_update(ScriptNone())
{
    // With an identity projection, element (2,3) is 0, so the first rebuild of a new camera takes
    // the orthographic path.
    for (Matrix44* m : {&m_proj, &m_view, &m_viewProj, &m_invProj, &m_invView, &m_invViewProj}) Matrix_Identity(m);
}

CCamera::~CCamera()
{
    if (m_proxy) {
        // Cut the link first, then give the proxy up to the collector. The proxy is not deleted
        // here because its lifetime is the collector's business.
        m_proxy->camera = nullptr;
        GCContainer_Remove(m_proxy);
        m_proxy = nullptr;
    }
    for (RValue* v : {&m_begin, &m_end, &m_update}) RValue_ReleaseRefs(v);
}

void CCamera::SetViewRect(float x, float y, float width, float height)
{
    // Only records the rectangle. The matrices follow at the next ApplyMatrices or Update, so
    // several changes in a row cost one rebuild, and a rebuild replaces matrices set directly
    // before it.
    m_x = x, m_y = y, m_width = width, m_height = height;
    m_dirty = true;
}

void CCamera::SetAngle(float degrees)
{
    m_angle = degrees;
    m_dirty = true;
}

// Brings the combined matrices and the 2D flag in line with m_view and m_proj. It must run after
// either changes, which is why both setters end with it.
void CCamera::Recompute()
{
    Matrix_Multiply(&m_viewProj, m_view, m_proj);
    m_invViewProj = m_viewProj;
    Matrix_Invert(&m_invViewProj);
    const Matrix44& p = m_proj;
    // Counts as 2D when the projection has no perspective term and does not mix axes, and the view
    // does not carry x or y into depth. A turn about the z axis still passes.
    m_is2D = p(2, 3) == 0 && p(1, 0) == 0 && p(2, 0) == 0 && p(0, 1) == 0 && p(2, 1) == 0 && p(0, 2) == 0 &&
             p(1, 2) == 0 && m_view(0, 2) == 0 && m_view(1, 2) == 0;
}

void CCamera::SetViewMat(const Matrix44& m)
{
    m_view = m_invView = m;
    Matrix_Invert(&m_invView);
    Recompute();
}

void CCamera::SetProjMat(const Matrix44& m)
{
    m_proj = m_invProj = m;
    Matrix_Invert(&m_invProj);
    Recompute();
}

// Looks along z at the centre of the rectangle. With the eye at -16000 and a depth range of 0 to
// 32000, the plane z = 0 lies in the middle of the range.
void CCamera::BuildOrtho(float cx, float cy)
{
    const float a = -m_angle * kDegToRad;
    const float eye[3] = {cx, cy, -16000.0f}, at[3] = {cx, cy, 0.0f};
    // The angle is negated and turned into the up vector: 0 degrees gives (0, 1, 0), 90 degrees
    // gives about (-1, 0, 0).
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    Matrix44 view, projection;
    Matrix_BuildLookAt(&view, eye, at, up);
    Matrix_BuildOrtho(&projection, m_width, m_height, 0.0f, 32000.0f);
    SetViewMat(view);
    // The combined matrices still mix the new view with the old projection until this second
    // setter has run.
    SetProjMat(projection);
    m_dirty = false;
}

void CCamera::BuildPerspective(float cx, float cy)
{
    const float a = -m_angle * kDegToRad;
    const float eye[3] = {cx, cy, -m_width}, at[3] = {cx, cy, 0.0f};
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    Matrix44 view, projection;
    Matrix_BuildLookAt(&view, eye, at, up);
    // The height is passed relative to a width of 1 and negated: a 640 by 480 view gives -0.75. A
    // zero width would divide by zero, so it gives 0 instead.
    Matrix_BuildPerspective(&projection, 1.0f, m_width != 0 ? -m_height / m_width : 0.0f, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(projection);
    m_dirty = false;
}

void CCamera::RebuildMatrices()
{
    const float cx = m_x + m_width * 0.5f, cy = m_y + m_height * 0.5f;
    // Element (2,3) of the present projection tells its kind, so a camera given a perspective
    // projection is rebuilt as perspective and any other as orthographic.
    if (m_proj(2, 3) == 0.0f) BuildOrtho(cx, cy);
    else BuildPerspective(cx, cy);
}

void CCamera::GetViewProjMat(float out[16]) const { std::memcpy(out, m_viewProj.m, sizeof m_viewProj.m); }
void CCamera::GetInvViewProjMat(float out[16]) const { std::memcpy(out, m_invViewProj.m, sizeof m_invViewProj.m); }

void CCamera::ApplyMatrices()
{
    // Has to come first, or the pending rectangle or angle would miss this frame's matrices.
    if (m_dirty) RebuildMatrices();
    Graphics_SetCameraMatrices(m_view, m_proj, &m_invView, &m_invViewProj);
    Matrix44 flipped = m_proj;
    // Negating column 1 turns the y output over for the graphics layer only. It is done on a copy,
    // so m_proj and its inverse keep the unflipped form that the call above passes on.
    for (int row = 0; row < 4; ++row) flipped(row, 1) = -flipped(row, 1);
    GR_Matrix_SetAll(nullptr, m_view.m, flipped.m);
}

void CCamera::CopyViewState(const CCamera& o)
{
    m_proj = o.m_proj, m_view = o.m_view, m_viewProj = o.m_viewProj;
    m_invProj = o.m_invProj, m_invView = o.m_invView, m_invViewProj = o.m_invViewProj;
    m_x = o.m_x, m_y = o.m_y, m_width = o.m_width, m_height = o.m_height, m_angle = o.m_angle;
}

void CCamera::SetScript(RValue* slot, const RValue* value, const char* builtin)
{
    // The result of the check is not used: a refused value raises the error and is still stored. A
    // null builtin skips the check.
    if (builtin) RValue_CheckScriptRef(value, builtin);
    // The proxy is made on the first object value and then kept for the camera's life; a camera
    // that only ever holds script numbers needs none.
    if (value->Kind() == VALUE_OBJECT && !m_proxy) {
        m_proxy = new Camera_GCProxy(this);
        GCContainer_Add(m_proxy);
    }
    RValue_Assign(slot, value);
}

// True means a script was called, which makes Update skip the built-in following. The script's
// return value is dropped with the local result.
bool CCamera::RunScript(const RValue& script)
{
    CInstance* self = Camera_Manager().ScriptInstance(true);
    ScriptVar result;
    if (script.Kind() == VALUE_OBJECT) {
        if (!script.obj || !script.obj->IsMethod()) return false;
        Method_CallWithSelf(self, &result.Value(), &script, 0, nullptr);
        return true;
    }
    // A value the setter refused (a text, an array, ...) is stored all the
    // same; it names no script, so it runs nothing rather than meeting a
    // number conversion every frame.
    switch (script.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        break;
    default:
        return false;
    }
    const double index = RValue_ToReal(&script);
    // -1 is no script, and the self-comparison is false only for NaN, which must not reach the
    // integer conversion.
    if (index == -1 || !(index == index)) return false;
    Script_Perform(RValue_ToInt32(&script), self, self, 0, &result.Value(), nullptr);
    return true;
}

void CCamera::Update()
{
    // The update script replaces the follow step; the target is followed only if no script ran and
    // target is not negative.
    if (!RunScript(m_update) && target >= 0) {
        CInstance* followed = nullptr;
        if (target >= 100000) {
            followed = CInstance_Find(target);
            if (followed && followed->Has(kFollowSkip)) followed = nullptr;
        } else {
            // Below 100000 the target is looked up as an object, and its first instance is
            // followed.
            followed = Instance_FindNth(target, 0);
        }
        if (followed) {
            const float px = std::floor(followed->x), py = std::floor(followed->y);
            const float w = m_width, h = m_height;
            // Moves the view just enough to keep the target a border away from its edges. With
            // size 640, border 200 and current 100, a target at 600 gives 600 + 200 - 640 = 160.
            // If the two borders fill the view, the target is centred instead.
            auto axis = [](float pos, float border, float size, float current) {
                if (2 * border >= size) return pos - size / 2;
                if (current > pos - border) return pos - border;
                if (pos + border > current + size) return pos + border - size;
                return current;
            };
            float nx = axis(px, borderX, w, m_x), ny = axis(py, borderY, h, m_y);
            nx = std::max(0.0f, nx);
            ny = std::max(0.0f, ny);
            if (const CRoom* room = Room_Current()) {
                // The far edge is applied after the zero limit and so wins: a view 400 wide in a
                // room 300 wide ends at -100.
                if (nx + w > float(room->width)) nx = float(room->width) - w;
                if (ny + h > float(room->height)) ny = float(room->height) - h;
            }
            // Caps the step per update: from 100 towards 160 at speed 10 gives 110. A negative
            // speed jumps straight to the goal, and a speed of 0 holds that axis still.
            auto limit = [](float current, float goal, float speed) {
                if (speed < 0) return goal;
                if (current > goal && current - goal > speed) goal = current - speed;
                if (goal > current && goal - current > speed) goal = current + speed;
                return goal;
            };
            m_x = limit(m_x, nx, speedX);
            m_y = limit(m_y, ny, speedY);
            RebuildMatrices();
        }
    }
    if (m_dirty) RebuildMatrices();
}

// --- CCameraManager

CCameraManager::~CCameraManager() { Clear(); }

CCamera* CCameraManager::GetCamera(int id)
{
    if (id < 0 || id >= int(m_cameras.size())) return nullptr;
    // Remembers only occupied slots; an empty slot gives null and leaves m_lastHit alone.
    if (m_cameras[size_t(id)]) m_lastHit = id;
    return m_cameras[size_t(id)];
}

int CCameraManager::CreateCamera()
{
    // The search starts at m_firstFree, so gaps below it are not reused.
    size_t slot = size_t(std::max(m_firstFree, 0));
    while (slot < m_cameras.size() && m_cameras[slot]) ++slot;
    if (slot >= m_cameras.size()) {
        const size_t old = m_cameras.size();
        // Doubles the table, or makes just enough room: 4 full slots grow to 8, and an empty table
        // gets 1. New slots are null, which marks them free.
        m_cameras.resize(std::max<size_t>({old * 2, slot + 1, 1}), nullptr);
    }
    auto* camera = new CCamera;
    camera->m_id = int32_t(slot);
    m_cameras[slot] = camera;
    m_lastHit = int(slot);
    return int(slot);
}

CCamera* CCameraManager::CreateCameraFromView(float x, float y, float width, float height, float speedX,
                                              float speedY, float borderX, float borderY, int32_t target)
{
    CCamera* c = m_cameras[size_t(CreateCamera())];
    c->m_x = x, c->m_y = y, c->m_width = width, c->m_height = height;
    c->speedX = speedX, c->speedY = speedY;
    c->borderX = borderX, c->borderY = borderY;
    c->m_angle = 0;
    c->target = target;
    c->BuildOrtho(x + width / 2, y + height / 2);
    return c;
}

CCamera* CCameraManager::CloneCamera(int id)
{
    const CCamera* s = GetCamera(id);
    if (!s) return nullptr;
    // Creating the camera may resize the table, but it holds pointers, so the source camera stays
    // where it is and s remains valid.
    CCamera* c = m_cameras[size_t(CreateCamera())];
    c->m_x = s->m_x, c->m_y = s->m_y, c->m_width = s->m_width, c->m_height = s->m_height;
    c->speedX = s->speedX, c->speedY = s->speedY, c->borderX = s->borderX, c->borderY = s->borderY;
    c->m_angle = s->m_angle;
    c->target = s->target;
    // The values as they are: a clone reports nothing of its source's.
    c->SetScript(&c->m_begin, &s->m_begin, nullptr);
    c->SetScript(&c->m_end, &s->m_end, nullptr);
    c->SetScript(&c->m_update, &s->m_update, nullptr);
    // The matrices are copied, not rebuilt from the rectangle, so a source with matrices of its
    // own keeps them in the clone. The setters derive the inverses.
    c->SetViewMat(s->m_view);
    c->SetProjMat(s->m_proj);
    c->roomCopyClone = true;
    c->keptByPersistentRoom = s->keptByPersistentRoom;
    return c;
}

// The table takes ownership of the camera. A negative id means any free slot: a camera is created
// to claim one and then replaced.
void CCameraManager::AddCamera(CCamera* camera, int id)
{
    if (id < 0) {
        const int slot = CreateCamera();
        delete m_cameras[size_t(slot)];
        m_cameras[size_t(slot)] = camera;
        camera->m_id = slot;
        return;
    }
    if (size_t(id) >= m_cameras.size()) {
        size_t capacity = std::max<size_t>(m_cameras.size() * 2, 1);
        // When doubling is not enough, 16 slots are added past the id: a table of 4 takes id 5
        // with 8 slots, and id 20 with 36.
        if (capacity <= size_t(id)) capacity = size_t(id) + 16;
        m_cameras.resize(capacity, nullptr);
    }
    if (m_cameras[size_t(id)]) DestroyCamera(id);
    m_cameras[size_t(id)] = camera;
    camera->m_id = id;
}

void CCameraManager::DestroyCamera(int id)
{
    if (id < 0 || id >= int(m_cameras.size()) || !m_cameras[size_t(id)]) return;
    CCamera* camera = m_cameras[size_t(id)];
    // The active and default pointers refer to cameras in the table without owning them, so they
    // are cleared before the delete.
    if (m_active == camera) m_active = nullptr;
    if (m_default == camera) m_default = nullptr;
    delete camera;
    m_cameras[size_t(id)] = nullptr;
    if (m_lastHit == id) m_lastHit = -1;
    // Called last, when the slot is already empty, so a lookup of the id from the hook gives null.
    if (g_destroyedHook) g_destroyedHook(id);
}

// Puts m_firstFree after the last occupied slot: with cameras in 0, 1 and 4 it becomes 5.
// CreateCamera then leaves 2 and 3 unused, and RoomEnd does not look at the slots below 5.
void CCameraManager::ProtectLoadedSlots()
{
    m_firstFree = 0;
    for (size_t i = 0; i < m_cameras.size(); ++i)
        if (m_cameras[i]) m_firstFree = int(i) + 1;
}

CCamera* CCameraManager::SetActiveCamera(int id)
{
    // An unknown id leaves no camera active.
    m_active = GetCamera(id);
    return m_active;
}

CCamera* CCameraManager::GetDefaultCamera()
{
    if (!m_default) m_default = m_cameras[size_t(CreateCamera())];
    return m_default;
}

CInstance* CCameraManager::ScriptInstance(bool make)
{
    if (!m_scriptInstance && make) {
        // In no room list and not in the id table: scripts reach it only as
        // self and other.
        m_scriptInstance = new CInstance(0, 0, ++Instance_IdCounter(), -1, false);
        GCContainer_Add(m_scriptInstance);
    }
    return m_scriptInstance;
}

void CCameraManager::RoomStart() { ScriptInstance(true); }

void CCameraManager::RoomEnd()
{
    // Dropped with the room, so scripts in the next one start with a fresh instance made by
    // RoomStart or by the first RunScript. Removing it from the container leaves it to the
    // collector.
    if (m_scriptInstance) {
        m_scriptInstance->Unlink();
        GCContainer_Remove(m_scriptInstance);
        m_scriptInstance = nullptr;
    }
    // Only clones made for the room go, and those marked as kept by a persistent room stay.
    // Cameras that are not clones outlive the room.
    for (size_t i = size_t(std::max(m_firstFree, 0)); i < m_cameras.size(); ++i)
        if (m_cameras[i] && m_cameras[i]->roomCopyClone && !m_cameras[i]->keptByPersistentRoom)
            DestroyCamera(int(i));
}

void CCameraManager::Clear()
{
    for (CCamera* camera : m_cameras) delete camera;
    m_cameras.clear();
    m_active = m_default = nullptr;
    m_lastHit = -1;
    m_firstFree = 0;
    if (m_scriptInstance) {
        m_scriptInstance->Unlink();
        GCContainer_Remove(m_scriptInstance);
        m_scriptInstance = nullptr;
    }
}

CCameraManager& Camera_Manager()
{
    // Made once and kept until the process ends: cameras may still be
    // looked up by code that runs during exit.
    static CCameraManager* manager = new CCameraManager;
    return *manager;
}

// A reference, so callers both read and set the id through it; it starts at -1 and is separate
// from the manager's m_default.
int32_t& Camera_DefaultId() { return g_defaultId; }
void Camera_SetDestroyedHook(void (*hook)(int32_t id)) { g_destroyedHook = hook; }
