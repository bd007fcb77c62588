// The game's distance-field shader ("__vx_sdf_shader" in its shader table)
// switched in around each line of an SDF font, with linear filtering on
// its texture stage. A shader the game's code has set wins: its text is
// drawn through it as it is.
#include "draw/Font.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Shader.h"

namespace {

int g_stage = 0;
uint32_t g_savedFilters[2] = {};

bool Begin()
{
    if (Shader_Requested() || Shader_Current()) return false;
    const int32_t index = Shader_FindByName("__vx_sdf_shader");
    CShader* shader = index >= 0 ? Shader_Get(index) : nullptr;
    if (!shader) return false;
    Shader_SetPending(shader);
    Shader_ApplyPending();
    g_stage = shader->baseTextureStage >= 0 ? shader->baseTextureStage : 0;
    g_savedFilters[0] = RenderStateManager::GetSamplerState(g_stage, kSS_MagFilter);
    g_savedFilters[1] = RenderStateManager::GetSamplerState(g_stage, kSS_MinFilter);
    RenderStateManager::SetSamplerState(g_stage, kSS_MagFilter, 1);
    RenderStateManager::SetSamplerState(g_stage, kSS_MinFilter, 1);
    return true;
}

void End()
{
    Shader_SetPending(nullptr);
    Shader_ApplyPending();
    RenderStateManager::SetSamplerState(g_stage, kSS_MagFilter, g_savedFilters[0]);
    RenderStateManager::SetSamplerState(g_stage, kSS_MinFilter, g_savedFilters[1]);
}

}  // namespace

void Font_InstallSDFShader() { Font_SetSDFShader(FontSDFShader{Begin, End}); }
