// Cameras: a view rectangle of the room with an angle, and the matrices
// that map it to the view's port. This holds only what the mapping between
// window and room needs: the camera table, each camera's view and its
// orthographic view-projection matrix with the inverse.
//
// Matrices are 16 floats, row-major, translation in the last row (a point is
// a row vector multiplied from the left). The view-projection takes the view
// rectangle to -1 .. 1 on both axes, the rectangle's top-left corner to
// (-1, -1): the same orientation as the port, whose top-left is (0, 0).
//
// Main thread only.
#pragma once
#include <vector>

class CCamera {
public:
    void SetViewRect(float x, float y, float width, float height);
    void SetAngle(float degrees);
    float ViewX() const { return m_x; }
    float ViewY() const { return m_y; }
    float ViewWidth() const { return m_width; }
    float ViewHeight() const { return m_height; }
    float Angle() const { return m_angle; }

    // The matrices are out of date after a change of view or angle.
    bool IsDirty() const { return m_dirty; }
    // Rebuilds the view-projection around the view's centre and angle, and
    // its inverse. A view without width or height gets the identity.
    void RebuildMatrices();
    void GetViewProjMat(float out[16]) const;
    void GetInvViewProjMat(float out[16]) const;

private:
    float m_x = 0, m_y = 0, m_width = 640, m_height = 480, m_angle = 0;
    bool m_dirty = true;
    float m_viewProj[16] = {};
    float m_invViewProj[16] = {};
};

class CCameraManager {
public:
    ~CCameraManager();
    // The camera, or null for -1 or an id that names no camera.
    CCamera* GetCamera(int id);
    // A new camera in the first free slot; returns its id.
    int CreateCamera();
    void DestroyCamera(int id);
    // Frees every camera.
    void Clear();

private:
    std::vector<CCamera*> m_cameras;
};

CCameraManager& Camera_Manager();
