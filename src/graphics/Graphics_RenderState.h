// The render-state manager: the one shadow of the requested render and
// sampler states, passed to the device when the batch is flushed.
#pragma once

class RenderStateManager {
public:
    // Marks every render and sampler state changed and flushes them, so the
    // device matches the shadow again (start of every game step).
    static void ForceAll();
};

// Sets the filtering of all sampler stages: linear when interpolate is set,
// nearest otherwise.
void Graphics_InitSamplerDefaults(bool interpolate);
// True when stage 0 filters linearly.
bool Graphics_GetInterpolation();
