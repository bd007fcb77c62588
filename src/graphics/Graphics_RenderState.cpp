// Render-state shadow. Until the state tables arrive only the filtering
// choice is kept, which the splash and the timing reset read and restore.
#include "graphics/Graphics_RenderState.h"

namespace {
// Main thread only.
bool g_interpolate = false;
}  // namespace

void RenderStateManager::ForceAll() {}

void Graphics_InitSamplerDefaults(bool interpolate) { g_interpolate = interpolate; }

bool Graphics_GetInterpolation() { return g_interpolate; }
