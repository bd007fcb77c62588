// The render-state shadow and the GPU state stack. A state set to a new
// value and back before the next flush leaves nothing dirty: the dirty bit
// tracks "requested differs from applied", not "was touched".
#include "graphics/Graphics_RenderState.h"

#include <cstring>

#include "graphics/D3DStateManager.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Console.h"

namespace {

// Setters store a requested value and raise or clear one dirty bit by comparing it with the
// applied value; Flush walks the bits, hands the changed values to D3DStateManager and copies them
// into the applied block. Textures skip that path: they live in the applied block alone and have
// no dirty bit. SaveState and RestoreState copy values to and from a fixed stack, and a restore
// goes back through the setters, so it too dirties only what differs. Everything shares the single
// g_rs, without locking.
constexpr int kSamplerValues = kSamplerStageCount * kSamplerStateCount;
// One bit per render state, bits 0 to 35; the shift only works while there are fewer than 64
// states.
constexpr uint64_t kRenderMaskAll = (uint64_t(1) << kRenderStateCount) - 1;

// Indexed by render state number. Float states are stored as their bits: entry 18, 0x3F800000, is
// 1.0f.
const uint32_t kRenderDefaults[kRenderStateCount] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0x00000000, 0x3F800000, 0, 0, 0, 0, 3, 15,
    0, 1, 1, 1, 8, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 5, 6,
};
// The ten values of one stage in kSS_ order, repeated for each stage; 0x41800000 is 16.0f.
const uint32_t kSamplerDefaults[kSamplerStateCount] = {1, 1, 1, 1, 1, 0x00000000, 0x41800000, 0x00000000, 16, 2};

struct Manager {
    uint64_t renderDirty = 0;
    // The 80 sampler values need two words: value k is bit k % 64 of word k / 64, so stage 7 state
    // 9 is k = 79, word 1, bit 15.
    uint64_t samplerDirty[2] = {0, 0};
    RenderStateBlock applied{};
    RenderStateBlock requested{};
    RenderStateBlock stack[kGpuStackSize]{};
    // The number of counted entries and also the index the next save writes. SaveState stops
    // raising it at 31, so it stays a valid index into stack.
    int depth = 0;
};
Manager g_rs;

// Every render and sampler state is due at the next flush.
void MarkAllDirty()
{
    g_rs.renderDirty = kRenderMaskAll;
    g_rs.samplerDirty[0] = ~uint64_t(0);
    // Only 80 - 64 = 16 bits of the second word are in use, so the mask is 0xFFFF.
    g_rs.samplerDirty[1] = (uint64_t(1) << (kSamplerValues - 64)) - 1;
}

// k must already lie in 0 to 79: SetSamplerState checks it and RestoreState loops within it.
void SetSamplerValue(int k, uint32_t value)
{
    if (value == g_rs.requested.sampler[k]) return;
    uint64_t bit = uint64_t(1) << (k % 64);
    if (value != g_rs.applied.sampler[k]) g_rs.samplerDirty[k / 64] |= bit;
    else g_rs.samplerDirty[k / 64] &= ~bit;
    g_rs.requested.sampler[k] = value;
}

}  // namespace

void RenderStateManager::SetRenderState(int index, uint32_t value)
{
    if (index < 0 || index >= kRenderStateCount) return;
    // A repeated request must leave the bit as it stands: after MarkAllDirty bits are set even
    // where both values are equal, and clearing one here would lose that send.
    if (value == g_rs.requested.render[index]) return;
    uint64_t bit = uint64_t(1) << index;
    if (value != g_rs.applied.render[index]) g_rs.renderDirty |= bit;
    else g_rs.renderDirty &= ~bit;
    g_rs.requested.render[index] = value;
}

uint32_t RenderStateManager::GetRenderState(int index)
{
    return (index >= 0 && index < kRenderStateCount) ? g_rs.requested.render[index] : 0;
}

void RenderStateManager::SetSamplerState(int stage, int state, uint32_t value)
{
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStateCount) return;
    SetSamplerValue(stage * kSamplerStateCount + state, value);
}

uint32_t RenderStateManager::GetSamplerState(int stage, int state)
{
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStateCount) return 0;
    return g_rs.requested.sampler[stage * kSamplerStateCount + state];
}

uint32_t RenderStateManager::GetAppliedSamplerState(int stage, int state)
{
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStateCount) return 0;
    return g_rs.applied.sampler[stage * kSamplerStateCount + state];
}

// Only records the binding, in the applied block; no device call is made here.
void RenderStateManager::SetTexture(int stage, D3DTexture* texture)
{
    if (stage >= 0 && stage < kSamplerStageCount) g_rs.applied.textures[stage] = texture;
}

D3DTexture* RenderStateManager::GetTexture(int stage)
{
    return (stage >= 0 && stage < kSamplerStageCount) ? g_rs.applied.textures[stage] : nullptr;
}

// Clears the pointer from the live stages and from every stack slot, counted or not, so that a
// later RestoreState cannot hand the forgotten texture to Graphics_SetTexture.
void RenderStateManager::ForgetTexture(const D3DTexture* texture)
{
    if (!texture) return;
    for (auto& t : g_rs.applied.textures) {
        if (t == texture) t = nullptr;
    }
    for (auto& entry : g_rs.stack) {
        for (auto& t : entry.textures) {
            if (t == texture) t = nullptr;
        }
    }
}

void RenderStateManager::Flush()
{
    if (g_rs.renderDirty) {
        for (int i = 0; i < kRenderStateCount; ++i) {
            if (!(g_rs.renderDirty & (uint64_t(1) << i))) continue;
            D3DStateManager::ApplyRenderState(i, g_rs.requested.render[i]);
            g_rs.applied.render[i] = g_rs.requested.render[i];
        }
        g_rs.renderDirty = 0;
    }
    if (g_rs.samplerDirty[0] | g_rs.samplerDirty[1]) {
        for (int k = 0; k < kSamplerValues; ++k) {
            if (!(g_rs.samplerDirty[k / 64] & (uint64_t(1) << (k % 64)))) continue;
            D3DStateManager::ApplySamplerState(k / kSamplerStateCount, k % kSamplerStateCount, g_rs.requested.sampler[k]);
            g_rs.applied.sampler[k] = g_rs.requested.sampler[k];
        }
        g_rs.samplerDirty[0] = g_rs.samplerDirty[1] = 0;
    }
}

void RenderStateManager::ForceAll()
{
    MarkAllDirty();
    Flush();
}

void RenderStateManager::SaveState()
{
    RenderStateBlock& entry = g_rs.stack[g_rs.depth];
    std::memcpy(entry.render, g_rs.requested.render, sizeof entry.render);
    std::memcpy(entry.sampler, g_rs.requested.sampler, sizeof entry.sampler);
    std::memcpy(entry.textures, g_rs.applied.textures, sizeof entry.textures);
    if (g_rs.depth > kGpuStackSize - 2) {
        DebugConsole.Output("GPU state stack has run out of space\n");
        return;
    }
    ++g_rs.depth;
}

void RenderStateManager::RestoreState(bool restoreTextures)
{
    if (g_rs.depth < 1) {
        DebugConsole.Output("Attempting to drop below bottom of GPU state stack\n");
    } else {
        --g_rs.depth;
    }
    const RenderStateBlock entry = g_rs.stack[g_rs.depth];
    for (int i = 0; i < kRenderStateCount; ++i) SetRenderState(i, entry.render[i]);
    for (int k = 0; k < kSamplerValues; ++k) SetSamplerValue(k, entry.sampler[k]);
    if (restoreTextures) {
        Graphics_Flush();
        for (int stage = 0; stage < kSamplerStageCount; ++stage) Graphics_SetTexture(stage, entry.textures[stage]);
    }
}

// Reads the newest saved entry without popping it. A result of 0 can mean an empty stack, a bad
// index or a stored zero.
uint32_t RenderStateManager::PeekPrevState(int index)
{
    if (g_rs.depth < 1) {
        DebugConsole.Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    if (index < 0 || index >= kRenderStateCount) return 0;
    return g_rs.stack[g_rs.depth - 1].render[index];
}

int RenderStateManager::StackDepth() { return g_rs.depth; }
uint64_t RenderStateManager::AnyDirty()
{
    // Sampler changes are folded into bit 0, so the result only serves a zero test: 1 may mean
    // render state 0 or some sampler value.
    return g_rs.renderDirty | ((g_rs.samplerDirty[0] | g_rs.samplerDirty[1]) ? 1 : 0);
}

// out must have room for 140 bytes. State 0 is left out, so state i lands at byte 4 * (i - 1).
int RenderStateManager::WriteRenderStates(uint8_t* out)
{
    for (int i = 1; i < kRenderStateCount; ++i) {
        uint32_t v = g_rs.requested.render[i];
        uint8_t* p = out + 4 * (i - 1);
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
    }
    return kRenderStateCount - 1;
}

void Graphics_SetDefaultStates()
{
    // The loops below make applied and requested equal, so no comparison would find a change;
    // these bits are what makes the next flush send the defaults.
    MarkAllDirty();
    for (int i = 1; i < kRenderStateCount; ++i) g_rs.applied.render[i] = g_rs.requested.render[i] = kRenderDefaults[i];
    // State 0 gets no default; an unflushed request for it is dropped instead.
    g_rs.requested.render[0] = g_rs.applied.render[0];
    for (int k = 0; k < kSamplerValues; ++k) {
        g_rs.applied.sampler[k] = g_rs.requested.sampler[k] = kSamplerDefaults[k % kSamplerStateCount];
    }
    for (auto& t : g_rs.applied.textures) t = nullptr;
}

void Graphics_InitSamplerDefaults(bool interpolate)
{
    for (int stage = 0; stage < kSamplerStageCount; ++stage) {
        RenderStateManager::SetSamplerState(stage, kSS_MagFilter, interpolate ? 1 : 0);
        RenderStateManager::SetSamplerState(stage, kSS_MinFilter, interpolate ? 1 : 0);
    }
}

bool Graphics_GetInterpolation() { return RenderStateManager::GetSamplerState(0, kSS_MagFilter) == 1; }

void Graphics_ResetStates()
{
    if (!Graphics_HasDevice()) return;
    D3DStateManager::ResetDefaults();
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
    Graphics_SetTexture(0, nullptr);
    Graphics_InitSamplerDefaults(Graphics_DisplayInterpolate());
    Graphics_Flush();
    // A plain flush skips values whose bit is clear; this sends those as well.
    RenderStateManager::ForceAll();
}

// Kind 0 and unknown kinds give the pair 5 and 6, the same as the defaults. Colour and alpha get
// equal factors, so alpha blending does not drift from colour if kRS_SepAlphaEnable is on.
void Graphics_SetBlendMode(int kind)
{
    uint32_t src = 5, dest = 6;
    switch (kind) {
    case 1: dest = 2; break;
    case 2: dest = 4; break;
    case 3: src = 1, dest = 4; break;
    default: break;
    }
    RenderStateManager::SetRenderState(kRS_SrcBlend, src);
    RenderStateManager::SetRenderState(kRS_DestBlend, dest);
    RenderStateManager::SetRenderState(kRS_SrcBlendAlpha, src);
    RenderStateManager::SetRenderState(kRS_DestBlendAlpha, dest);
}

void Graphics_SetLighting(bool enable) { RenderStateManager::SetRenderState(kRS_LightingEnable, enable ? 1 : 0); }
