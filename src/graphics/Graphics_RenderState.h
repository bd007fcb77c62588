// The render-state manager: the one shadow of the 36 numbered render states,
// 8 sampler stages of 10 states and the texture bound at each stage, with
// requested and applied values; only changed values reach the device layer
// (D3DStateManager) when the batch is flushed. Also the GPU state stack.
// Main thread only.
#pragma once
#include <cstdint>

struct D3DTexture;

enum : int {
    kRenderStateCount = 36,
    kSamplerStageCount = 8,
    kSamplerStateCount = 10,
    kGpuStackSize = 32,
};

// Render state numbers (the gpu builtins' names).
enum : int {
    kRS_ZTestEnable = 1,
    kRS_FillMode = 2,
    kRS_ZWriteEnable = 4,
    kRS_AlphaTestEnable = 5,
    kRS_SrcBlend = 6,
    kRS_DestBlend = 7,
    kRS_CullMode = 8,
    kRS_ZFunc = 9,
    kRS_AlphaRef = 10,
    kRS_AlphaFunc = 11,
    kRS_BlendEnable = 12,
    kRS_FogEnable = 13,
    kRS_FogColour = 15,
    kRS_FogStart = 17,
    kRS_FogEnd = 18,
    kRS_LightingEnable = 21,
    kRS_ColourWriteEnable = 24,
    kRS_StencilEnable = 25,
    kRS_StencilFail = 26,
    kRS_StencilZFail = 27,
    kRS_StencilPass = 28,
    kRS_StencilFunc = 29,
    kRS_StencilRef = 30,
    kRS_StencilReadMask = 31,
    kRS_StencilWriteMask = 32,
    kRS_SepAlphaEnable = 33,
    kRS_SrcBlendAlpha = 34,
    kRS_DestBlendAlpha = 35,
};
// Sampler state numbers.
enum : int {
    kSS_MagFilter = 0,
    kSS_MinFilter = 1,
    kSS_AddressU = 2,
    kSS_AddressV = 3,
    kSS_MipFilter = 4,
    kSS_MinMip = 5,
    kSS_MaxMip = 6,
    kSS_MipBias = 7,
    kSS_MaxAniso = 8,
    kSS_MipEnable = 9,
};

struct RenderStateBlock {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kSamplerStageCount * kSamplerStateCount];
    D3DTexture* textures[kSamplerStageCount];
};

class RenderStateManager {
public:
    // Index outside 0..35 is ignored.
    static void SetRenderState(int index, uint32_t value);
    static uint32_t GetRenderState(int index);
    static void SetSamplerState(int stage, int state, uint32_t value);
    static uint32_t GetSamplerState(int stage, int state);
    static uint32_t GetAppliedSamplerState(int stage, int state);
    static void SetTexture(int stage, D3DTexture* texture);
    static D3DTexture* GetTexture(int stage);
    static void ForgetTexture(const D3DTexture* texture);
    static void Flush();
    // Marks every render and sampler state changed and flushes them, so the
    // device matches the shadow again (start of every game step).
    static void ForceAll();
    static void SaveState();
    static void RestoreState(bool restoreTextures);
    static uint32_t PeekPrevState(int index);
    static int StackDepth();
    // Nonzero while some requested value differs from the applied one.
    static uint64_t AnyDirty();
    // Requested render values 1..35 as 35 little-endian words; returns 35.
    static int WriteRenderStates(uint8_t* out);
};

void Graphics_SetDefaultStates();
// Sets the filtering of all sampler stages: linear when interpolate is set,
// nearest otherwise.
void Graphics_InitSamplerDefaults(bool interpolate);
// True when stage 0 filters linearly.
bool Graphics_GetInterpolation();
void Graphics_ResetStates();
void Graphics_SetBlendMode(int kind);
void Graphics_SetLighting(bool enable);
inline uint32_t RenderState_FloatBits(float f)
{
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    return u;
}
inline float RenderState_BitsFloat(uint32_t u)
{
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}
