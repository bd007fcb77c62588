// The camera table and the camera matrices.
#include "room/Camera.h"

#include <cmath>
#include <cstring>

namespace {

void Identity(float m[16])
{
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace

void CCamera::SetViewRect(float x, float y, float width, float height)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_dirty = true;
}

void CCamera::SetAngle(float degrees)
{
    m_angle = degrees;
    m_dirty = true;
}

void CCamera::RebuildMatrices()
{
    m_dirty = false;
    Identity(m_viewProj);
    Identity(m_invViewProj);
    if (m_width == 0.0f || m_height == 0.0f) return;
    // Room point p, centre c, r = -angle: the view frame is the room turned
    // by r about the centre, scaled so that the view spans -1 .. 1:
    //   n = R(-r) (p - c) * (2 / w, 2 / h)     p = c + R(r) (n * (w / 2, h / 2))
    // with R(r) = [[cos r, sin r], [-sin r, cos r]] acting on columns.
    const double r = -double(m_angle) * M_PI / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const double cx = double(m_x) + double(m_width) * 0.5, cy = double(m_y) + double(m_height) * 0.5;
    const double sx = 2.0 / double(m_width), sy = 2.0 / double(m_height);

    // Forward: nx = (c dx - s dy) sx, ny = (s dx + c dy) sy.
    float* m = m_viewProj;
    m[0] = float(c * sx);
    m[1] = float(s * sy);
    m[4] = float(-s * sx);
    m[5] = float(c * sy);
    m[12] = float(-(c * cx - s * cy) * sx);
    m[13] = float(-(s * cx + c * cy) * sy);
    // Depth: the orthographic near and far planes of the renderer (1, 32000)
    // seen from 16000 in front of the room.
    m[10] = float(1.0 / (32000.0 - 1.0));
    m[14] = float((16000.0 - 1.0) / (32000.0 - 1.0));

    // Inverse: x = c nx w/2 + s ny h/2 + cx, y = -s nx w/2 + c ny h/2 + cy.
    float* i = m_invViewProj;
    const double hw = double(m_width) * 0.5, hh = double(m_height) * 0.5;
    i[0] = float(c * hw);
    i[1] = float(-s * hw);
    i[4] = float(s * hh);
    i[5] = float(c * hh);
    i[12] = float(cx);
    i[13] = float(cy);
    i[10] = float(32000.0 - 1.0);
    i[14] = float(-(16000.0 - 1.0));
}

void CCamera::GetViewProjMat(float out[16]) const { std::memcpy(out, m_viewProj, sizeof m_viewProj); }
void CCamera::GetInvViewProjMat(float out[16]) const { std::memcpy(out, m_invViewProj, sizeof m_invViewProj); }

CCameraManager::~CCameraManager() { Clear(); }

CCamera* CCameraManager::GetCamera(int id)
{
    if (id < 0 || id >= int(m_cameras.size())) return nullptr;
    return m_cameras[size_t(id)];
}

int CCameraManager::CreateCamera()
{
    for (size_t i = 0; i < m_cameras.size(); ++i) {
        if (!m_cameras[i]) {
            m_cameras[i] = new CCamera;
            return int(i);
        }
    }
    m_cameras.push_back(new CCamera);
    return int(m_cameras.size()) - 1;
}

void CCameraManager::DestroyCamera(int id)
{
    if (id < 0 || id >= int(m_cameras.size())) return;
    delete m_cameras[size_t(id)];
    m_cameras[size_t(id)] = nullptr;
}

void CCameraManager::Clear()
{
    for (CCamera* camera : m_cameras) delete camera;
    m_cameras.clear();
}

CCameraManager& Camera_Manager()
{
    // Made once and kept until the process ends: cameras may still be
    // looked up by code that runs during exit.
    static CCameraManager* manager = new CCameraManager;
    return *manager;
}
