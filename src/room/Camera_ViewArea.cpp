// Giving a camera a plain 2D view, with the cache of built orthographic
// states that keeps repeated view changes within a frame (surface pushes
// and pops, views of the same size) from rebuilding the same matrices.
#include <cmath>
#include <memory>

#include "graphics/Graphics_Frame.h"
#include "room/Camera.h"

namespace {

constexpr int kCacheEntries = 16;
constexpr float kSame = 1e-5f;

struct CachedState {
    std::unique_ptr<CCamera> state;  // null: free
    uint64_t used = 0;
};
CachedState g_cache[kCacheEntries];
uint64_t g_uses = 0;
int64_t g_builds = 0;

bool Near(float a, float b) { return std::fabs(a - b) <= kSame; }

}  // namespace

int64_t& Camera_ViewAreaBuilds() { return g_builds; }

void Camera_ApplyViewArea(float x, float y, float width, float height, float angle, CCamera* camera)
{
    if (!camera) return;
    if (!camera->IsOrthoFlag()) {
        camera->SetViewRect(x, y, width, height);
        camera->SetViewAngle(angle);
        camera->BuildPerspective(x + width * 0.5f, y + height * 0.5f);
        camera->ApplyMatrices();
        // Applying a perspective camera records the room as the view area;
        // a view given as a rectangle records that rectangle.
        Graphics_SetViewAreaRecord(x, y, width, height, angle);
        return;
    }
    ++g_uses;
    for (CachedState& c : g_cache) {
        const CCamera* s = c.state.get();
        if (!s || !Near(s->GetViewHeight(), height) || !Near(s->GetViewWidth(), width) ||
            !Near(s->GetViewX(), x) || !Near(s->GetViewY(), y) || !Near(s->GetViewAngle(), angle))
            continue;
        c.used = g_uses;
        camera->CopyViewState(*s);
        camera->ApplyMatrices();
        return;
    }
    camera->SetViewRect(x, y, width, height);
    camera->SetViewAngle(angle);
    camera->BuildOrtho(x + width * 0.5f, y + height * 0.5f);
    ++g_builds;
    camera->ApplyMatrices();
    CachedState* slot = &g_cache[0];
    for (CachedState& c : g_cache) {
        if (!c.state) {
            slot = &c;
            break;
        }
        if (c.used < slot->used) slot = &c;
    }
    if (!slot->state) slot->state = std::make_unique<CCamera>();
    slot->state->CopyViewState(*camera);
    slot->used = g_uses;
}

CCamera* Graphics_SetViewAreaCamera(float x, float y, float width, float height, float angle)
{
    CCameraManager& cameras = Camera_Manager();
    CCamera* before = cameras.GetActiveCamera();
    CCamera* camera = cameras.GetCamera(Camera_DefaultId());
    if (!camera) camera = cameras.GetDefaultCamera();
    Camera_ApplyViewArea(x, y, width, height, angle, camera);
    cameras.SetActiveCamera(camera->GetID());
    return before;
}
