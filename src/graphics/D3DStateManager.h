// The device-state layer between the numbered render and sampler states and
// the device's immutable state objects and constant buffers: a shadow of
// the device-relevant values, a change flag per object, and the rebuild and
// binding of only what changed, right before each draw. It also fills the
// built-in shaders' constant buffers. Main thread only.
#pragma once
#include <cstdint>

// Change flags.
enum : uint32_t {
    kDirtyMatrices = 0x1,
    kDirtyBlend = 0x2,
    kDirtyDepthStencil = 0x4,
    kDirtyRasterizer = 0x8,
    kDirtySampler0 = 0x10,  // << stage
    kDirtyPixelMaterial = 0x1000,
    kDirtyVertexMaterial = 0x2000,
    kDirtyLighting = 0x4000,
    kDirtyConstantBuffers = 0x7001,
    kDirtyAllButConstants = 0x3FFE,
    kDirtyAll = 0x7FFF,
};

// One light of the lighting buffer (the light table fills them).
struct D3DLight {
    bool enabled = false;
    int kind = 0;  // 0 directional, 1 point
    float x = 0, y = 0, z = 0, w = 0;
    float r = 0, g = 0, b = 0, a = 0;
};

class D3DStateManager {
public:
    static void ApplyRenderState(int index, uint32_t value);
    static void ApplySamplerState(int stage, int state, uint32_t value);
    static void Flush(bool withConstants);
    static void ReleaseAll();
    static void ResetDefaults();
    static void SaveSnapshot();
    static void RestoreSnapshot();
    static void MarkDirty(uint32_t flags);
    static uint32_t DirtyFlags();
    // A texture was bound on a stage that held none: its sampler is due.
    static void StageTextureBound(int stage);
    static bool LightingEnabled();
    // The data file's major version decides whether depth test also sets
    // depth write (below 2).
    static void SetLegacyDepth(bool legacy);
    static void SetAmbient(float r, float g, float b, float a);
    static void SetLight(int index, const D3DLight& light);
    // Whether the device is of a feature level below 10 (unlimited max mip).
    static void SetLowFeatureLevel(bool low);
};
