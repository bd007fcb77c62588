// The device-state layer (see D3DStateManager.h). Objects are rebuilt only
// when one of their inputs changed; the four constant buffers are written
// only when theirs did. There is no object cache: a change costs one
// creation at the next draw.
#include "graphics/D3DStateManager.h"

#include <cstring>

#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Transform.h"
#include "platform/Platform_Device.h"

namespace {

// Sampler settings are kept for nine stages, but sampler objects and dirty bits exist for the
// first eight only. A value set on stage 8 is stored and never reaches the device.
constexpr int kStages = 9;

// Holds raw values as the setters receive them. They are translated to device values only when an
// object is rebuilt, so an out-of-range number can sit here and is mapped then.
struct Shadow {
    int srcColour = 5, destColour = 6, srcAlpha = 5, destAlpha = 6;
    int writeMask = 15;
    bool blendEnable = true;
    bool depthTest = false;
    int depthFunc = 4;
    bool depthWrite = true;
    bool lighting = false;
    int cull = 0;
    int fill = 3;
    uint32_t magFilter[kStages] = {}, minFilter[kStages] = {}, mipFilter[kStages] = {};
    uint32_t addressU[kStages] = {}, addressV[kStages] = {};
    float minMip[kStages] = {}, maxMip[kStages] = {}, mipBias[kStages] = {};
    uint32_t maxAniso[kStages] = {};
    bool alphaTest = false;
    int alphaRef = 0;
    bool fog = false;
    uint32_t fogColour = 0;
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool stencil = false;
    int stencilRef = 0, stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
    int stencilFunc = 8, stencilFail = 1, stencilDepthFail = 1, stencilPass = 1;
};

// Kept apart from Shadow, so saving and restoring a snapshot leaves the ambient colour and the
// lights as they are.
struct Lights {
    float ambient[4] = {0, 0, 0, 0};
    D3DLight lights[8];
};

// The flags start with kDirtyAll, so the first flush with constants builds from the initial shadow
// values even if no setter has run.
struct State {
    Shadow shadow, saved;
    uint32_t flags = kDirtyAll;
    bool legacyDepth = false;
    bool lowFeatureLevel = false;
    Lights lights;
    DeviceBlendState* blend = nullptr;
    DeviceDepthStencilState* depth = nullptr;
    DeviceRasterizerState* raster = nullptr;
    DeviceSamplerState* samplers[8] = {};
    DeviceBuffer* matrices = nullptr;
    DeviceBuffer* lighting = nullptr;
    DeviceBuffer* pixelMaterial = nullptr;
    DeviceBuffer* vertexMaterial = nullptr;
};
State g_ds;

// Factors 2 to 11, 14 and 15 pass unchanged; the rest, such as 0, 12 or 13, become 1.
int ColourFactor(int f) { return ((f >= 2 && f <= 11) || f == 14 || f == 15) ? f : 1; }

// Folds pairs of factors onto one for the alpha channel: 3 becomes 5, 4 becomes 6, 9 becomes 7 and
// 10 becomes 8. Factors that have no entry become 1.
int AlphaFactor(int f)
{
    switch (f) {
    case 2: return 2;
    case 3: case 5: return 5;
    case 4: case 6: return 6;
    case 7: case 9: return 7;
    case 8: case 10: return 8;
    case 11: case 14: case 15: return f;
    default: return 1;
    }
}

// Serves both the depth and the stencil comparison; 0 or a number above 7 gives 8.
int CompareFn(int f) { return (f >= 1 && f <= 7) ? f : 8; }
int StencilOp(int op) { return (op >= 2 && op <= 8) ? op : 1; }

// Creates the buffer on first use and returns at once later. On false the caller must skip its
// upload. ReleaseAll nulls the pointers, which makes the next upload create the buffers again.
bool Ensure(DeviceBuffer** buffer, int64_t bytes)
{
    if (*buffer) return true;
    DeviceResult r = Device_CreateConstantBuffer(bytes, buffer);
    GRAPHICS_CHECK(r, "GR_D3D_Device->CreateBuffer");
    return r == kDeviceOk;
}

// Uploads three matrices of 64 bytes: world, world x view, and world x view x projection. The
// third product reuses the second, so their order matters. The matrices are read at flush time,
// not when they were flagged.
void UploadMatrices()
{
    if (!Ensure(&g_ds.matrices, 192)) return;
    Matrix44 data[3];
    const Matrix44& world = GR_Matrix(kMatrixWorld);
    const Matrix44& view = GR_Matrix(kMatrixView);
    const Matrix44& projection = GR_Matrix(kMatrixProjection);
    data[0] = world;
    Matrix_Multiply(&data[1], world, view);
    Matrix_Multiply(&data[2], data[1], projection);
    Device_UpdateBuffer(g_ds.matrices, data, sizeof data);
    Device_SetVSConstantBuffer(0, g_ds.matrices);
}

void UploadVertexMaterial()
{
    if (!Ensure(&g_ds.vertexMaterial, 16)) return;
    struct {
        int32_t lighting, fog;
        float fogStart, rcpFogRange;
    } data{g_ds.shadow.lighting ? 1 : 0, g_ds.shadow.fog ? 1 : 0, g_ds.shadow.fogStart, 1.0f};
    float range = g_ds.shadow.fogEnd - g_ds.shadow.fogStart;
    // An empty or reversed fog range keeps the factor at 1, which avoids a division by zero. A
    // start of 100 and an end of 300 give 1 / 200 = 0.005.
    if (range > 0.0f) data.rcpFogRange = 1.0f / range;
    Device_UpdateBuffer(g_ds.vertexMaterial, &data, sizeof data);
    Device_SetVSConstantBuffer(1, g_ds.vertexMaterial);
}

// The 132 floats (528 bytes) are 4 for the ambient colour, then eight entries of 8 for lights of
// kind 0, then eight more for the other kinds. Light 3 therefore owns floats 28 to 35 in the first
// table and 92 to 99 in the second.
void UploadLighting()
{
    if (!Ensure(&g_ds.lighting, 528)) return;
    float data[132];
    std::memcpy(data, g_ds.lights.ambient, 16);
    // Both entries of a light are reset to this value first, with its colour all zero. A disabled
    // light then adds no colour, and a light whose kind changed leaves nothing behind in its
    // former table.
    static const float kNeutral[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        const D3DLight& l = g_ds.lights.lights[i];
        float* dir = data + 4 + 8 * i;
        float* point = data + 68 + 8 * i;
        std::memcpy(dir, kNeutral, sizeof kNeutral);
        std::memcpy(point, kNeutral, sizeof kNeutral);
        if (!l.enabled) continue;
        float* entry = l.kind == 0 ? dir : point;
        const float values[8] = {l.x, l.y, l.z, l.w, l.r, l.g, l.b, l.a};
        std::memcpy(entry, values, sizeof values);
    }
    Device_UpdateBuffer(g_ds.lighting, data, sizeof data);
    Device_SetVSConstantBuffer(2, g_ds.lighting);
}

void UploadPixelMaterial()
{
    if (!Ensure(&g_ds.pixelMaterial, 32)) return;
    struct {
        int32_t fog;
        float fogColour[3];
        int32_t alphaTest;
        float alphaRef;
        // Fills the 24 bytes before it up to 32, because Direct3D wants constant buffer sizes in
        // multiples of 16.
        float pad[2];
    } data{};
    data.fog = g_ds.shadow.fog ? 1 : 0;
    const float scale = 1.0f / 255.0f;
    // The lowest byte is the first component and the top byte is ignored: 0x00FF8000 gives 0, 128
    // / 255 (about 0.502) and 1.
    data.fogColour[0] = float(g_ds.shadow.fogColour & 0xFF) * scale;
    data.fogColour[1] = float((g_ds.shadow.fogColour >> 8) & 0xFF) * scale;
    data.fogColour[2] = float((g_ds.shadow.fogColour >> 16) & 0xFF) * scale;
    data.alphaTest = g_ds.shadow.alphaTest ? 1 : 0;
    data.alphaRef = float(g_ds.shadow.alphaRef) / 255.0f;
    Device_UpdateBuffer(g_ds.pixelMaterial, &data, sizeof data);
    Device_SetPSConstantBuffer(0, g_ds.pixelMaterial);
}

void RebuildBlend()
{
    Device_ReleaseBlendState(g_ds.blend);
    // Cleared before the creation so that a failure cannot leave the field pointing at the
    // released object. The depth-stencil, rasterizer and sampler rebuilds do the same.
    g_ds.blend = nullptr;
    const Shadow& s = g_ds.shadow;
    DeviceBlendDesc d;
    d.enable = s.blendEnable;
    d.srcColour = ColourFactor(s.srcColour);
    d.destColour = ColourFactor(s.destColour);
    d.srcAlpha = AlphaFactor(s.srcAlpha);
    d.destAlpha = AlphaFactor(s.destAlpha);
    d.writeMask = uint8_t(s.writeMask & 0xF);
    GRAPHICS_CHECK(Device_CreateBlendState(d, &g_ds.blend), "GR_D3D_Device->CreateBlendState");
    Device_SetBlendState(g_ds.blend);
}

void RebuildDepthStencil()
{
    Device_ReleaseDepthStencilState(g_ds.depth);
    g_ds.depth = nullptr;
    const Shadow& s = g_ds.shadow;
    DeviceDepthStencilDesc d;
    d.depthEnable = s.depthTest;
    d.depthWrite = s.depthWrite;
    d.depthFunc = CompareFn(s.depthFunc);
    d.stencilEnable = s.stencil;
    d.readMask = uint8_t(s.stencilReadMask);
    d.writeMask = uint8_t(s.stencilWriteMask);
    d.failOp = StencilOp(s.stencilFail);
    d.depthFailOp = StencilOp(s.stencilDepthFail);
    d.passOp = StencilOp(s.stencilPass);
    d.stencilFunc = CompareFn(s.stencilFunc);
    GRAPHICS_CHECK(Device_CreateDepthStencilState(d, &g_ds.depth), "GR_D3D_Device->CreateDepthStencilState");
    // The reference value is not part of the object but is passed when it is bound. A change of it
    // alone still goes through this whole rebuild, as it shares the dirty flag.
    Device_SetDepthStencilState(g_ds.depth, uint32_t(s.stencilRef));
}

void RebuildRasterizer()
{
    Device_ReleaseRasterizerState(g_ds.raster);
    g_ds.raster = nullptr;
    const Shadow& s = g_ds.shadow;
    DeviceRasterizerDesc d;
    d.wireframe = s.fill == 1 || s.fill == 2;
    // Maps 1 to 2 and 2 to 3; everything else, the initial 0 included, gives 1.
    d.cull = s.cull == 1 ? 2 : s.cull == 2 ? 3 : 1;
    d.frontCounterClockwise = false;
    // On in every rasterizer object, so Direct3D clips each draw to the current scissor rectangle;
    // no render state here turns it off.
    d.scissor = true;
    GRAPHICS_CHECK(Device_CreateRasterizerState(d, &g_ds.raster), "GR_D3D_Device->CreateRasterizerState");
    Device_SetRasterizerState(g_ds.raster);
}

// Rebuilds just the flagged stages and clears their bits one by one, leaving the other samplers
// alone.
void RebuildSamplers()
{
    int highest = -1;
    for (int stage = 0; stage < 8; ++stage) {
        uint32_t bit = kDirtySampler0 << stage;
        if (!(g_ds.flags & bit)) continue;
        Device_ReleaseSamplerState(g_ds.samplers[stage]);
        g_ds.samplers[stage] = nullptr;
        const Shadow& s = g_ds.shadow;
        DeviceSamplerDesc d;
        // The one mip filter value decides two fields: 2 asks for anisotropic filtering, 1 for
        // linear mips, and other values for neither.
        d.anisotropic = s.mipFilter[stage] == 2;
        d.minLinear = s.minFilter[stage] == 1;
        d.magLinear = s.magFilter[stage] == 1;
        d.mipLinear = s.mipFilter[stage] == 1;
        d.wrapU = s.addressU[stage] == 0;
        d.wrapV = s.addressV[stage] == 0;
        d.mipBias = s.mipBias[stage];
        d.maxAnisotropy = int(s.maxAniso[stage]);
        d.minLod = s.minMip[stage];
        // The largest float lifts the upper mip limit; the stored maxMip is then ignored.
        d.maxLod = g_ds.lowFeatureLevel ? 3.402823466e+38f : s.maxMip[stage];
        DeviceResult r = Device_CreateSamplerState(d, &g_ds.samplers[stage]);
        if (r != kDeviceOk) Graphics_CheckHResult(r, "", "", 0);
        g_ds.flags &= ~bit;
        highest = stage;
    }
    // Binds one run from stage 0 to the highest rebuilt stage, unchanged ones in between included.
    // With stages 1 and 4 flagged, two samplers are rebuilt and five are bound.
    if (highest >= 0) Device_SetSamplers(0, highest + 1, g_ds.samplers);
}

}  // namespace

// Stores the value and flags what depends on it; the device is not touched before Flush. The old
// value is not compared, so setting the same value again still costs a rebuild. Unknown indices
// are ignored.
void D3DStateManager::ApplyRenderState(int index, uint32_t value)
{
    Shadow& s = g_ds.shadow;
    const int i = int(value);
    switch (index) {
    case 1:
        s.depthTest = value != 0;
        // In legacy mode the depth test switch overwrites the depth write setting too, so a
        // separate write setting (case 4) has to come after it to last.
        if (g_ds.legacyDepth) s.depthWrite = value != 0;
        g_ds.flags |= kDirtyDepthStencil;
        break;
    case 2: s.fill = i, g_ds.flags |= kDirtyRasterizer; break;
    case 4: s.depthWrite = value != 0, g_ds.flags |= kDirtyDepthStencil; break;
    case 5: s.alphaTest = value != 0, g_ds.flags |= kDirtyPixelMaterial; break;
    case 10: s.alphaRef = i, g_ds.flags |= kDirtyPixelMaterial; break;
    case 15: s.fogColour = value, g_ds.flags |= kDirtyPixelMaterial; break;
    case 6: s.srcColour = i, g_ds.flags |= kDirtyBlend; break;
    case 7: s.destColour = i, g_ds.flags |= kDirtyBlend; break;
    case 12: s.blendEnable = value != 0, g_ds.flags |= kDirtyBlend; break;
    case 24: s.writeMask = i, g_ds.flags |= kDirtyBlend; break;
    case 34: s.srcAlpha = i, g_ds.flags |= kDirtyBlend; break;
    case 35: s.destAlpha = i, g_ds.flags |= kDirtyBlend; break;
    case 8: s.cull = i, g_ds.flags |= kDirtyRasterizer; break;
    case 9: s.depthFunc = i, g_ds.flags |= kDirtyDepthStencil; break;
    case 25: s.stencil = value != 0, g_ds.flags |= kDirtyDepthStencil; break;
    case 26: s.stencilFail = i, g_ds.flags |= kDirtyDepthStencil; break;
    case 27: s.stencilDepthFail = i, g_ds.flags |= kDirtyDepthStencil; break;
    case 28: s.stencilPass = i, g_ds.flags |= kDirtyDepthStencil; break;
    case 29: s.stencilFunc = i, g_ds.flags |= kDirtyDepthStencil; break;
    case 30: s.stencilRef = i, g_ds.flags |= kDirtyDepthStencil; break;
    case 31: s.stencilReadMask = int(value & 0xFF), g_ds.flags |= kDirtyDepthStencil; break;
    case 32: s.stencilWriteMask = int(value & 0xFF), g_ds.flags |= kDirtyDepthStencil; break;
    case 13:
        s.fog = value != 0;
        // The fog switch is held in both the pixel and the vertex buffer, so both must be
        // rewritten. The fog colour is in the first only, the start and end in the second only.
        g_ds.flags |= kDirtyPixelMaterial | kDirtyVertexMaterial;
        break;
    // Float states arrive as their bit pattern in the 32-bit value; a numeric conversion would
    // give a wrong distance.
    case 17: s.fogStart = RenderState_BitsFloat(value), g_ds.flags |= kDirtyVertexMaterial; break;
    case 18: s.fogEnd = RenderState_BitsFloat(value), g_ds.flags |= kDirtyVertexMaterial; break;
    case 21: s.lighting = value != 0, g_ds.flags |= kDirtyVertexMaterial; break;
    default: break;
    }
}

void D3DStateManager::ApplySamplerState(int stage, int state, uint32_t value)
{
    if (stage < 0 || stage >= kStages || state < 0 || state > 8) return;
    Shadow& s = g_ds.shadow;
    switch (state) {
    case 0: s.magFilter[stage] = value; break;
    case 1: s.minFilter[stage] = value; break;
    case 2: s.addressU[stage] = value; break;
    case 3: s.addressV[stage] = value; break;
    case 4: s.mipFilter[stage] = value; break;
    case 5: s.minMip[stage] = RenderState_BitsFloat(value); break;
    case 6: s.maxMip[stage] = RenderState_BitsFloat(value); break;
    case 7: s.mipBias[stage] = RenderState_BitsFloat(value); break;
    case 8: s.maxAniso[stage] = value; break;
    }
    // Without a texture the value is only stored. StageTextureBound flags the stage later, and the
    // rebuild then picks up everything set in the meantime.
    if (stage < 8 && Graphics_StageHasTexture(stage)) g_ds.flags |= kDirtySampler0 << stage;
}

void D3DStateManager::StageTextureBound(int stage)
{
    if (stage >= 0 && stage < 8) g_ds.flags |= kDirtySampler0 << stage;
}

// Brings the device up to date with the flagged state. Without constants, the constant buffer
// flags stay set for a later full flush. Without a device nothing is cleared, so pending changes
// wait until there is one.
void D3DStateManager::Flush(bool withConstants)
{
    if (!g_ds.flags || !Device_Exists()) return;
    if (withConstants) {
        if (g_ds.flags & kDirtyMatrices) UploadMatrices();
        if (g_ds.flags & kDirtyVertexMaterial) UploadVertexMaterial();
        if (g_ds.flags & kDirtyLighting) UploadLighting();
        if (g_ds.flags & kDirtyPixelMaterial) UploadPixelMaterial();
    }
    if (g_ds.flags & kDirtyBlend) RebuildBlend();
    if (g_ds.flags & kDirtyDepthStencil) RebuildDepthStencil();
    if (g_ds.flags & kDirtyRasterizer) RebuildRasterizer();
    // The mask has to cover the eight bits from kDirtySampler0 upwards; a stage outside it would
    // not trigger a rebuild by itself.
    if (g_ds.flags & 0xFF0) RebuildSamplers();
    g_ds.flags = withConstants ? 0 : (g_ds.flags & kDirtyConstantBuffers);
}

// Shadow values and dirty flags are left alone. Since Flush rebuilds only what is flagged, the
// caller has to mark the state dirty before drawing with new objects.
void D3DStateManager::ReleaseAll()
{
    Device_ReleaseBlendState(g_ds.blend);
    Device_ReleaseDepthStencilState(g_ds.depth);
    Device_ReleaseRasterizerState(g_ds.raster);
    g_ds.blend = nullptr;
    g_ds.depth = nullptr;
    g_ds.raster = nullptr;
    // Taken by reference so that the null is written to the stored pointer, not to a copy.
    for (auto& s : g_ds.samplers) {
        Device_ReleaseSamplerState(s);
        s = nullptr;
    }
    for (DeviceBuffer** b : {&g_ds.matrices, &g_ds.lighting, &g_ds.pixelMaterial, &g_ds.vertexMaterial}) {
        Device_ReleaseBuffer(*b);
        *b = nullptr;
    }
}

// Resets only the fields listed, to values that differ in part from the initial ones: blending
// goes off, the depth test and lighting on. Fields not named, such as depth writes, stencil and
// samplers, keep their current values.
void D3DStateManager::ResetDefaults()
{
    Shadow& s = g_ds.shadow;
    s.srcColour = s.srcAlpha = 2;
    s.destColour = s.destAlpha = 1;
    s.cull = 0;
    s.lighting = true;
    s.blendEnable = false;
    s.depthTest = true;
    s.fill = 3;
    g_ds.flags |= kDirtyAllButConstants;
}

// There is a single slot, so a second save replaces the first and saves cannot be nested.
void D3DStateManager::SaveSnapshot()
{
    g_ds.saved = g_ds.shadow;
}

// The slot is kept and can be restored again; before any save it holds the initial values. The
// device objects may still match the replaced state, hence the flags.
void D3DStateManager::RestoreSnapshot()
{
    g_ds.shadow = g_ds.saved;
    g_ds.flags |= kDirtyAllButConstants;
}

// Needed after a change of the world, view or projection matrix, since no setter here flags the
// matrices.
void D3DStateManager::MarkDirty(uint32_t flags) { g_ds.flags |= flags; }
uint32_t D3DStateManager::DirtyFlags() { return g_ds.flags; }
bool D3DStateManager::LightingEnabled() { return g_ds.shadow.lighting; }
// Affects later depth test changes only; the current depth write setting stays.
void D3DStateManager::SetLegacyDepth(bool legacy) { g_ds.legacyDepth = legacy; }
// Read when a sampler is rebuilt, so one already built keeps its mip limit until its stage is
// flagged again.
void D3DStateManager::SetLowFeatureLevel(bool low) { g_ds.lowFeatureLevel = low; }

void D3DStateManager::SetAmbient(float r, float g, float b, float a)
{
    const float v[4] = {r, g, b, a};
    std::memcpy(g_ds.lights.ambient, v, sizeof v);
    g_ds.flags |= kDirtyLighting;
}

// An index outside 0 to 7 is ignored. The light's kind is looked at only during the upload, so it
// may change freely between calls.
void D3DStateManager::SetLight(int index, const D3DLight& light)
{
    if (index < 0 || index >= 8) return;
    g_ds.lights.lights[index] = light;
    g_ds.flags |= kDirtyLighting;
}
