// Frame bracketing, viewport and scissor, the view area and camera
// matrices, view bounds and frustum planes.
#include "graphics/Graphics_Frame.h"

#include <algorithm>
#include <cmath>

#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Transform.h"
#include "host/Debug_Profiler.h"
#include "host/Profiler.h"
#include "platform/Platform_Device.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Views look from z -16000 with the near plane 1 away from the eye: a draw
// within one unit of depth -16000 lies in front of it and is clipped.
constexpr float kViewNear = 1.0f;
// With the eye at -16000 the far plane lies at depth 16000, the upper limit of Depth_Clamp.
constexpr float kViewFar = 32000.0f;

// view holds x, y, width, height and the angle in degrees; bounds holds left, top, right and
// bottom; planes keeps the last result of Graphics_GetFrustumPlanes. depth is only ever 0 or 1 and
// marks an open frame.
struct FrameState {
    float view[5] = {0, 0, 1, 1, 0};
    float bounds[4] = {0, 0, 1, 1};
    int viewport[4] = {0, 0, 1, 1};
    int depth = 0;
    int64_t frameNumber = 0;
    float planes[6][4] = {};
    int screenWidth = 0;
    int screenHeight = 0;
    void (*roomSize)(int*, int*) = nullptr;
    void (*overlay)() = nullptr;
};
FrameState g_frame;

// Stores the upright box that encloses the view, whatever its rotation.
void ComputeBounds(float x, float y, float w, float h, float angle)
{
    float* b = g_frame.bounds;
    if (std::fabs(angle) < 0.001f) {
        // An unrotated view is widened by just under one unit on each side: 640 by 480 at the
        // origin gives -0.999 to 640.999 and -0.999 to 480.999.
        b[0] = x - 0.999f, b[1] = y - 0.999f, b[2] = x + w + 0.999f, b[3] = y + h + 0.999f;
        return;
    }
    float s = std::fabs(std::sin(angle * kPi / 180.0f)), c = std::fabs(std::cos(angle * kPi / 180.0f));
    // Size of the box around the rotated rectangle, centred on the same point. A 640 by 480 view
    // at the origin turned by 90 degrees gives W 480 and H 640, so the bounds run from 80 to 560
    // across and from -80 to 560 down.
    float W = c * w + s * h, H = s * w + c * h;
    b[0] = x + (w - W) / 2, b[2] = x + (w + W) / 2, b[1] = y + (h - H) / 2, b[3] = y + (h + H) / 2;
}

// The camera stands over the middle of the view and looks along positive z. Rotation comes from
// tilting the up vector, and the negated height makes y grow down the screen.
void ViewMatrices(float x, float y, float w, float h, float angle, Matrix44* view, Matrix44* projection)
{
    const float eye[3] = {x + w / 2, y + h / 2, -16000.0f};
    const float at[3] = {x + w / 2, y + h / 2, 0.0f};
    const float r = -angle * kPi / 180.0f;
    const float up[3] = {std::sin(r), std::cos(r), 0.0f};
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildOrtho(projection, w, -h, kViewNear, kViewFar);
}

void Transform(const Matrix44& m, const float in[3], float out[3])
{
    float v[4];
    // The point is a row vector, so the translation sits in row 3. A w of 0 is replaced by 1 below
    // to avoid dividing by zero.
    for (int j = 0; j < 4; ++j) v[j] = in[0] * m(0, j) + in[1] * m(1, j) + in[2] * m(2, j) + m(3, j);
    float w = v[3] != 0.0f ? v[3] : 1.0f;
    out[0] = v[0] / w, out[1] = v[1] / w, out[2] = v[2] / w;
}

}  // namespace

bool Graphics_StartFrame()
{
    if (!Graphics_DeviceReady()) return false;
    DebugProfiler_BeginFrame();
    // Kept in a local so that Push and Pop stay paired even if the profiler's answer changes in
    // between.
    const bool profiled = Profiler::ProfilingThisFrame();
    if (profiled) Profiler::Push(Profiler::kKindRunner, Profiler::kStartFrame);
    Graphics_BeginDeviceFrame();
    if (profiled) Profiler::Pop();
    return true;
}

void Graphics_BeginDeviceFrame()
{
    // A second begin inside an open frame does nothing, so begins don't nest and one end closes
    // the frame.
    if (g_frame.depth != 0 || !Graphics_HasDevice()) return;
    // Textures are unbound before the target is set, because Direct3D does not allow a texture to
    // be sampled while it is being drawn to.
    for (int stage = 0; stage < 8; ++stage) Graphics_BindTexture(stage, nullptr, true);
    Graphics_SetRenderTarget(0, Graphics_GetScreenTarget());
    g_frame.depth = 1;
}

void Graphics_EndDeviceFrame()
{
    if (g_frame.depth == 0) return;
    // Runs while the frame is still open and before the flush, so whatever the overlay batches is
    // submitted with this frame.
    if (g_frame.overlay) g_frame.overlay();
    if (Graphics_HasDevice()) {
        Graphics_Flush();
        ++g_frame.frameNumber;
        Graphics_BatchEndFrame();
    }
    // Closed even when the device is gone, or the next Graphics_BeginDeviceFrame would return
    // early. The frame number does not advance in that case.
    g_frame.depth = 0;
}

void Graphics_SetOverlayHook(void (*render)()) { g_frame.overlay = render; }

int64_t Graphics_FrameNumber() { return g_frame.frameNumber; }
bool Graphics_InFrame() { return g_frame.depth != 0; }

void Graphics_SetViewPort(int x, int y, int width, int height)
{
    if (!Graphics_HasDevice()) return;
    // Vertices already batched belong to the old viewport and must be drawn before it changes.
    // Graphics_SetDeviceViewport does not flush, so its callers see to that themselves.
    Graphics_Flush();
    Graphics_SetDeviceViewport(x, y, width, height);
}

void Graphics_SetDeviceViewport(int x, int y, int width, int height)
{
    g_frame.viewport[0] = x, g_frame.viewport[1] = y, g_frame.viewport[2] = width, g_frame.viewport[3] = height;
    Device_SetViewport(x, y, width, height);
    // The scissor takes edges, not a size: x 10 with width 100 ends at 110. Each viewport change
    // thus replaces a scissor set through Graphics_SetScissor.
    Device_SetScissor(x, y, x + width, y + height);
}

void Graphics_GetViewPort(int* x, int* y, int* width, int* height)
{
    *x = g_frame.viewport[0], *y = g_frame.viewport[1], *width = g_frame.viewport[2], *height = g_frame.viewport[3];
}

void Graphics_SetScissor(int x, int y, int width, int height) { Device_SetScissor(x, y, x + width, y + height); }

void Graphics_ClampScreenSize(int* width, int* height)
{
    *width = std::min(*width, Graphics_GetScreenWidth());
    *height = std::min(*height, Graphics_GetScreenHeight());
}

void Graphics_SetScreenSize(int width, int height)
{
    Graphics_ClampScreenSize(&width, &height);
    // An unchanged size leaves the viewport and the view area as they are, including a view set
    // since the last call.
    if (width == g_frame.screenWidth && height == g_frame.screenHeight) return;
    g_frame.screenWidth = width;
    g_frame.screenHeight = height;
    if (Graphics_HasDevice()) {
        Graphics_Flush();
        Graphics_SetDeviceViewport(0, 0, width, height);
    }
    Graphics_SetViewArea(0, 0, float(width), float(height), 0);
}

void Graphics_GetScreenSize(int* width, int* height)
{
    *width = g_frame.screenWidth;
    *height = g_frame.screenHeight;
}

// Updates the record, the bounds and the matrices together. Graphics_SetupView sets only the
// matrices, and Graphics_SetViewAreaRecord only the record and bounds.
void Graphics_SetViewArea(float x, float y, float width, float height, float angle)
{
    g_frame.view[0] = x, g_frame.view[1] = y, g_frame.view[2] = width, g_frame.view[3] = height;
    g_frame.view[4] = angle;
    ComputeBounds(x, y, width, height, angle);
    Matrix44 view, projection;
    ViewMatrices(x, y, width, height, angle, &view, &projection);
    GR_Matrix_SetAll(nullptr, view.m, projection.m);
}

void Graphics_SetupView(float x, float y, float width, float height, float angle)
{
    Matrix44 view, projection;
    ViewMatrices(x, y, width, height, angle, &view, &projection);
    GR_Matrix_Set(kMatrixView, view.m);
    GR_Matrix_Set(kMatrixProjection, projection.m);
}

void Graphics_GetViewArea(float out[5]) { std::copy(g_frame.view, g_frame.view + 5, out); }
void Graphics_SetViewAreaRecord(float x, float y, float width, float height, float angle)
{
    g_frame.view[0] = x, g_frame.view[1] = y, g_frame.view[2] = width, g_frame.view[3] = height;
    g_frame.view[4] = angle;
    ComputeBounds(x, y, width, height, angle);
}
void Graphics_GetViewBounds(float out[4]) { std::copy(g_frame.bounds, g_frame.bounds + 4, out); }
// Overrides the bounds until the next call that goes through ComputeBounds.
void Graphics_SetViewBounds(const float bounds[4]) { std::copy(bounds, bounds + 4, g_frame.bounds); }
void Graphics_SetRoomSizeSource(void (*roomSize)(int*, int*)) { g_frame.roomSize = roomSize; }

// Works out the view record and bounds from a camera's matrices; it does not set the matrices
// themselves. Inverses the caller already has can be passed in to save computing them.
void Graphics_SetCameraMatrices(const Matrix44& view, const Matrix44& projection, const Matrix44* inverseView,
                                const Matrix44* inverseViewProjection)
{
    float* v = g_frame.view;
    // A non-zero entry here makes w depend on z, as in a perspective projection. Such a view has
    // no single rectangle, so the whole room stands in for it, or 1 by 1 without a room size
    // source.
    if (projection(2, 3) != 0.0f) {
        int w = 1, h = 1;
        if (g_frame.roomSize) g_frame.roomSize(&w, &h);
        v[0] = 0, v[1] = 0, v[2] = float(w), v[3] = float(h), v[4] = 0;
        ComputeBounds(v[0], v[1], v[2], v[3], v[4]);
        return;
    }
    Matrix44 invView = view;
    if (inverseView) invView = *inverseView;
    else Matrix_Invert(&invView);
    Matrix44 invVP;
    if (inverseViewProjection) {
        invVP = *inverseViewProjection;
    } else {
        Matrix_Multiply(&invVP, view, projection);
        Matrix_Invert(&invVP);
    }
    // The translation of the inverse view matrix is the camera's position, used as the centre of
    // the view.
    const float cx = invView.m[12], cy = invView.m[13];
    // Middles of the left, right, bottom and top edges in clip space. Taken back to world space,
    // the distance between opposite ones is the view's width and height.
    const float p[4][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    float q[4][3];
    for (int i = 0; i < 4; ++i) Transform(invVP, p[i], q[i]);
    const float w = std::hypot(q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]);
    const float h = std::hypot(q[3][0] - q[2][0], q[3][1] - q[2][1], q[3][2] - q[2][2]);
    float dx = q[3][0] - q[2][0], dy = q[3][1] - q[2][1];
    float len = std::hypot(dx, dy);
    float ny = len > 0 ? dy / len : 1.0f;
    // Rounding can push the ratio slightly past 1, where acos would return NaN. A zero-length edge
    // was given 1 above, which means angle 0.
    ny = std::clamp(ny, -1.0f, 1.0f);
    float angle = std::acos(ny) * 180.0f / kPi;
    // acos covers only 0 to 180 degrees, so the sign of dx picks the other half: 90 with a
    // negative dx becomes 270.
    if (dx < 0) angle = 360.0f - angle;
    v[0] = cx - w / 2, v[1] = cy - h / 2, v[2] = w, v[3] = h, v[4] = angle;
    ComputeBounds(v[0], v[1], v[2], v[3], v[4]);
}

// Recomputes the planes only after the view or projection has changed; otherwise the stored ones
// are copied out. A point is inside when its dot product with each plane, taking its fourth
// component as 1, is not negative.
void Graphics_GetFrustumPlanes(float out[6][4])
{
    if (GR_Matrix_ViewProjectionChanged()) {
        Matrix44 m;
        Matrix_MultiplyFast(&m, GR_Matrix(kMatrixView), GR_Matrix(kMatrixProjection));
        auto column = [&](int j, float c[4]) {
            for (int i = 0; i < 4; ++i) c[i] = m(i, j);
        };
        float c0[4], c1[4], c2[4], c3[4];
        column(0, c0), column(1, c1), column(2, c2), column(3, c3);
        for (int i = 0; i < 4; ++i) {
            // The order is left, right, top, bottom, near, far. The near plane is column 2 alone
            // because Direct3D clip depth starts at 0, not at -w.
            g_frame.planes[0][i] = c3[i] + c0[i];
            g_frame.planes[1][i] = c3[i] - c0[i];
            g_frame.planes[2][i] = c3[i] - c1[i];
            g_frame.planes[3][i] = c3[i] + c1[i];
            g_frame.planes[4][i] = c2[i];
            g_frame.planes[5][i] = c3[i] - c2[i];
        }
        for (auto& p : g_frame.planes) {
            float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            // Dividing all four parts by the normal's length turns the dot product into a distance
            // in world units. A zero normal is left as it is.
            if (len > 0) p[0] /= len, p[1] /= len, p[2] /= len, p[3] /= len;
        }
        GR_Matrix_ClearViewProjectionChanged();
    }
    for (int i = 0; i < 6; ++i) std::copy(g_frame.planes[i], g_frame.planes[i] + 4, out[i]);
}

namespace {
float g_depth = 0.0f;
}  // namespace

// Limits a depth to the range from -16000 to 16000, so -20000 becomes -16000. NaN fails both
// comparisons and is returned unchanged.
float Depth_Clamp(float depth)
{
    if (depth < -16000.0f) return -16000.0f;
    if (depth > 16000.0f) return 16000.0f;
    return depth;
}

void Graphics_SetDepth(float depth) { g_depth = Depth_Clamp(depth); }
float Graphics_GetDepth() { return g_depth; }
