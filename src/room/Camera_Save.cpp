// The camera section of save-states: the table's capacity, then per slot a
// present flag and the camera (id, six matrices, rectangle, speeds,
// borders, angle, target, three scripts as integers with -1 for a method,
// is-2D, dirty). Reads are checked: a short or inconsistent section fails
// the load with every camera gone.
#include "room/Camera.h"

#include "room/Save_Stream.h"

namespace {

// Bytes of one present camera: 3 + 96 + 11 + 5 words.
constexpr int64_t kCameraBytes = 4 * (1 + 96 + 4 + 4 + 1 + 1 + 3 + 2);

int32_t ScriptForSave(const RValue& v)
{
    // A method value is saved as -1, and so is a stored value that names no
    // script (the setter reported it and kept it).
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return RValue_ToInt32(&v);
    default:
        return -1;
    }
}

RValue Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

}  // namespace

void CCamera::Serialise(IBuffer* buffer) const
{
    SaveWriter w(buffer);
    w.S32(m_id);
    for (const Matrix44* m : {&m_proj, &m_view, &m_viewProj, &m_invProj, &m_invView, &m_invViewProj})
        for (float f : m->m) w.F32(f);
    for (float f : {m_x, m_y, m_width, m_height, speedX, speedY, borderX, borderY, m_angle}) w.F32(f);
    w.S32(target);
    w.S32(ScriptForSave(m_begin));
    w.S32(ScriptForSave(m_end));
    w.S32(ScriptForSave(m_update));
    w.S32(m_is2D);
    w.S32(m_dirty);
}

bool CCamera::Deserialise(IBuffer* buffer)
{
    SaveReader r(buffer);
    m_id = r.S32();
    for (Matrix44* m : {&m_proj, &m_view, &m_viewProj, &m_invProj, &m_invView, &m_invViewProj})
        for (float& f : m->m) f = r.F32();
    for (float* f : {&m_x, &m_y, &m_width, &m_height, &speedX, &speedY, &borderX, &borderY, &m_angle}) *f = r.F32();
    target = r.S32();
    // Method scripts were saved as -1 and come back as no script.
    for (RValue* slot : {&m_begin, &m_end, &m_update}) {
        const RValue v = Real(double(r.S32()));
        RValue_Assign(slot, &v);
    }
    m_is2D = r.Flag();
    m_dirty = r.Flag();
    return r.ok;
}

void CCameraManager::Serialise(IBuffer* buffer) const
{
    SaveWriter w(buffer);
    w.S32(int32_t(m_cameras.size()));
    for (const CCamera* camera : m_cameras) {
        w.S32(camera ? 1 : 0);
        if (camera) camera->Serialise(buffer);
    }
}

bool CCameraManager::Deserialise(IBuffer* buffer)
{
    for (int i = 0; i < int(m_cameras.size()); ++i) DestroyCamera(i);
    SaveReader r(buffer);
    const int32_t slots = r.Count(4);
    for (int32_t i = 0; r.ok && i < slots; ++i) {
        if (!r.Flag()) continue;
        if (buffer->BytesLeft() < kCameraBytes) {
            r.ok = false;
            break;
        }
        auto* camera = new CCamera;
        if (!camera->Deserialise(buffer)) {
            delete camera;
            r.ok = false;
            break;
        }
        // The slot is the saved one: ids name cameras in views and scripts.
        AddCamera(camera, i);
    }
    if (!r.ok) {
        for (int i = 0; i < int(m_cameras.size()); ++i) DestroyCamera(i);
        return false;
    }
    return true;
}
