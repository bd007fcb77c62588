// The transform matrices and the clear of the bound targets.
#include "graphics/Graphics_Transform.h"

#include <cstring>

#include "graphics/D3DStateManager.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Shader.h"
#include "platform/Platform_Device.h"

namespace {

// Holds the world, view and projection matrices with their two products, and clears the bound
// targets. A setter flushes what is batched under the old matrices, stores the new ones, rebuilds
// the products, marks them dirty for D3DStateManager and notifies the shader code. Graphics_Clear
// uses direct device clears when the viewport covers the whole target; otherwise it borrows the
// matrices, render states and shader to draw a quad, then puts them back.
struct Matrices {
    Matrix44 m[5];
    bool viewProjectionChanged = true;
    Matrices()
    {
        for (auto& x : m) Matrix_Identity(&x);
    }
};
Matrices g_mat;

// World times view comes first because the second product uses it. Passing false skips that step,
// which is right only when neither world nor view changed.
void Recompute(bool worldView)
{
    if (worldView) Matrix_Multiply(&g_mat.m[kMatrixWorldView], g_mat.m[kMatrixWorld], g_mat.m[kMatrixView]);
    Matrix_Multiply(&g_mat.m[kMatrixWorldViewProjection], g_mat.m[kMatrixWorldView], g_mat.m[kMatrixProjection]);
    D3DStateManager::MarkDirty(kDirtyMatrices);
}

}  // namespace

void GR_Matrix_Get(int index, float out[16])
{
    if (index < 0 || index > 4) return;
    std::memcpy(out, g_mat.m[index].m, sizeof(float) * 16);
}

// Returns a reference to the live matrix, so a caller who needs the old value across a set must
// copy it. A bad index yields matrix 0.
const Matrix44& GR_Matrix(int index) { return g_mat.m[index < 0 || index > 4 ? 0 : index]; }

void GR_Matrix_Set(int index, const float matrix[16])
{
    if (!Graphics_HasDevice() || index < 0 || index > 4) return;
    // Must come before the copy, or vertices already batched would be drawn with the new matrix.
    Graphics_Flush();
    std::memcpy(g_mat.m[index].m, matrix, sizeof(float) * 16);
    Recompute(true);
    if (index == kMatrixView || index == kMatrixProjection) g_mat.viewProjectionChanged = true;
    Shader_OnMatrixChange();
}

// A null pointer leaves that matrix as it is. Setting several together costs one flush and one
// rebuild instead of one for each.
void GR_Matrix_SetAll(const float* world, const float* view, const float* projection)
{
    if (!Graphics_HasDevice()) return;
    Graphics_Flush();
    if (world) std::memcpy(g_mat.m[kMatrixWorld].m, world, sizeof(float) * 16);
    if (view) std::memcpy(g_mat.m[kMatrixView].m, view, sizeof(float) * 16);
    if (projection) std::memcpy(g_mat.m[kMatrixProjection].m, projection, sizeof(float) * 16);
    if (view || projection) g_mat.viewProjectionChanged = true;
    Recompute(view || world);
    Shader_OnMatrixChange();
}

bool GR_Matrix_ViewProjectionChanged() { return g_mat.viewProjectionChanged; }
void GR_Matrix_ClearViewProjectionChanged() { g_mat.viewProjectionChanged = false; }

void Graphics_Clear(uint32_t colour, float depth, uint32_t flags)
{
    if (!Graphics_HasDevice() || flags == 0) return;
    Graphics_Flush();
    D3DTexture* targets[4] = {};
    int count = 0;
    for (int slot = 0; slot < 4; ++slot) {
        D3DTexture* t = Graphics_GetRenderTarget(slot);
        // Packs the usable targets to the front, creating a missing device texture on the way; a
        // slot that is empty or cannot be created is left out, so targets[0] need not be slot 0.
        if (t && (t->device || D3DTexture_EnsureDeviceTexture(t, false, -1, nullptr, 0, 0))) targets[count++] = t;
    }
    int width = 0, height = 0;
    if (count == 0) Device_BackBufferSize(&width, &height);
    else width = targets[0]->width, height = targets[0]->height;
    int vx = 0, vy = 0, vw = 0, vh = 0;
    Graphics_GetViewPort(&vx, &vy, &vw, &vh);

    if (vx == 0 && vy == 0 && vw == width && vh == height) {
        // The lowest byte is red and the highest alpha: 0x80FF0000 becomes 0, 0, 1 and about 0.5.
        const float rgba[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                               float((colour >> 16) & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
        if (flags & 1) {
            if (count == 0) Device_ClearRenderTarget(nullptr, rgba);
            for (int i = 0; i < count; ++i) {
                D3DTextureDevice* part = targets[i]->device;
                // Where a multisampled surface exists it is the one cleared, not the plain
                // texture.
                Device_ClearRenderTarget(part->multisample ? part->multisample : part->texture, rgba);
            }
        }
        if (flags & 2) {
            D3DTexture* provider = count ? targets[0] : nullptr;
            if (provider && provider->device && provider->device->depth) {
                Device_ClearDepthStencil(provider->device->depth, 1.0f, 0);
            }
        }
        Graphics_ApplyRenderTargets();
        return;
    }

    // A viewport smaller than the target: draw the clear over it.
    Matrix44 saved[3] = {GR_Matrix(kMatrixView), GR_Matrix(kMatrixProjection), GR_Matrix(kMatrixWorld)};
    Matrix44 identity;
    Matrix_Identity(&identity);
    // With identity matrices the corners at -1 and 1 are already clip coordinates, so the quad
    // fills exactly the viewport and depth passes through unchanged.
    GR_Matrix_SetAll(identity.m, identity.m, identity.m);
    D3DStateManager::SaveSnapshot();
    RenderStateManager::SaveState();
    RenderStateManager::SetRenderState(kRS_CullMode, 0);
    RenderStateManager::SetRenderState(kRS_AlphaTestEnable, 0);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    // Without the colour flag the mask is 0, so a depth-only clear leaves the colours alone.
    RenderStateManager::SetRenderState(kRS_ColourWriteEnable, (flags & 1) ? 15 : 0);
    if (flags & 2) {
        // The test has to be on for a depth clear, as the device writes no depth while it is
        // disabled.
        RenderStateManager::SetRenderState(kRS_ZTestEnable, 1);
        RenderStateManager::SetRenderState(kRS_ZFunc, 8);
        RenderStateManager::SetRenderState(kRS_ZWriteEnable, 1);
    } else {
        RenderStateManager::SetRenderState(kRS_ZTestEnable, 0);
    }
    // The quad goes through the built-in shaders, whatever shader is set.
    CShader* shader = Shader_Requested();
    Shader_SetPending(nullptr);
    if (Shader_PendingChange()) Shader_ApplyPending();
    // The built-in pixel shaders have a single colour output, so several targets need a pass each,
    // bound alone in slot 0. With one target or the back buffer the current binding serves.
    const int passes = count > 1 ? count : 1;
    if (count > 1) Graphics_SaveRenderTarget();
    for (int i = 0; i < passes; ++i) {
        if (count > 1) {
            Graphics_SetRenderTarget(0, targets[i]);
            for (int slot = 1; slot < 4; ++slot) Graphics_SetRenderTarget(slot, nullptr);
        }
        struct Vertex {
            float x, y, z;
            uint32_t colour;
        };
        // Matches built-in format 16: three floats and a packed colour. Null is possible, and the
        // pass then draws nothing.
        auto* v = static_cast<Vertex*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, 16, 4));
        if (v) {
            v[0] = {-1, -1, depth, colour};
            v[1] = {-1, 1, depth, colour};
            v[2] = {1, -1, depth, colour};
            v[3] = {1, 1, depth, colour};
        }
        // Draws this quad before the next pass changes the target.
        Graphics_Flush();
    }
    if (count > 1) Graphics_RestoreRenderTarget();
    // Undone in reverse order of saving: the state stack first, then the snapshot, then matrices
    // and shader.
    RenderStateManager::RestoreState(false);
    Graphics_Flush();
    D3DStateManager::RestoreSnapshot();
    GR_Matrix_SetAll(saved[2].m, saved[0].m, saved[1].m);
    Shader_SetPending(shader);
    if (Shader_PendingChange()) Shader_ApplyPending();
}
