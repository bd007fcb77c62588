// Filter hosts and the temporary-target pool.
#include "graphics/Effect_Filter.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "graphics/D3DTexture.h"
#include "graphics/Effect_Info.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Shader.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "script/Builtin_Args.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"

namespace {

// Each borrowed target has a number of its own, which the console names
// (never its address).
struct PoolEntry {
    int32_t width, height;
    D3DTexture* surface;
    // The value of g_frame at the last release, -1 until then. Effects_EndStep reads it only for
    // entries not in use, so a stale value on a borrowed target does no harm.
    int64_t releasedFrame;
    bool inUse;
    int32_t id;
};
// Entries are found by exact size or by surface pointer. Removal moves the last entry into the
// gap, so neither the order nor a reference to an entry survives Effects_EndStep.
std::vector<PoolEntry> g_pool;
int64_t g_frame = 0;
int32_t g_nextSurfaceId = 0;

// The order here must match kBuiltinNames: the constructor looks the names up by position, and
// Filter_LayerEnd picks the handles by these constants.
enum { kVTime, kPTime, kSurfaceDimensions, kSurfaceTexelSize, kCamOffset, kPreMultiplyAlpha };
const char* const kBuiltinNames[6] = {"dv_vTime", "dv_pTime", "dv_pSurfaceDimensions", "dv_pSurfaceTexelSize",
                                      "dv_pCamOffset", "dv_pPreMultiplyAlpha"};

// The layout must stay at 24 bytes (8 for u and v, 4 for the colour, 12 for the position), the
// stride DrawOver asks for.
struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// The source over the whole target in clip coordinates (the matrices are
// the identity), upright.
void DrawOver(D3DTexture* source)
{
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleStrip, source, 24, 4));
    if (!v) return;
    v[0] = {0, 0, 0xFFFFFFFFu, -1, 1, 0};
    v[1] = {1, 0, 0xFFFFFFFFu, 1, 1, 0};
    v[2] = {0, 1, 0xFFFFFFFFu, -1, -1, 0};
    v[3] = {1, 1, 0xFFFFFFFFu, 1, -1, 0};
    // The quad has to be drawn at once, because the callers change the target, shader and states
    // or release the source right after this returns.
    Graphics_Flush();
}

void IdentityMatrices()
{
    Matrix44 id;
    Matrix_Identity(&id);
    GR_Matrix_SetAll(id.m, id.m, id.m);
}

void SetFloats(int32_t handle, const std::vector<float>& f)
{
    // An array of one element goes out as a plain single value, and an empty one leaves the
    // uniform as it was.
    if (f.size() > 1) Shader_SetUniformFArray(handle, int(f.size()), f.data());
    else if (!f.empty()) Shader_SetUniformF(handle, 1, f[0], 0, 0, 0);
}

// A sampler parameter's sprite: its first frame on the parameter's slot,
// its size in the two companion uniforms, and the slot's addressing and
// filtering from the parameter's options. An unknown, vector or skeleton
// sprite binds nothing.
void SendSampler(FilterHost* h, size_t i, int32_t spriteIndex)
{
    // The host's handle lists run parallel to info->parameters, so the one index i serves them
    // all.
    const EffectParameterInfo& p = h->info->parameters[i];
    const int32_t slot = h->handles[i];
    const CSprite* sprite = Sprite_Data(spriteIndex);
    if (!sprite || sprite->kind == SPRITE_KIND_VECTOR || sprite->kind == SPRITE_KIND_SKELETON) return;
    // A slot outside the stages skips the binding, but the two size uniforms below are still sent.
    if (slot >= 0 && slot < kSamplerStageCount) {
        TextureRecord* t = Shader_ResolveTexture(sprite->GetFrameTexture(0));
        Graphics_SetTexture(slot, t ? t->deviceTexture : nullptr);
        const uint32_t address = p.repeat ? 0 : 1, filter = p.filter ? 1 : 0;
        RenderStateManager::SetSamplerState(slot, kSS_AddressU, address);
        RenderStateManager::SetSamplerState(slot, kSS_AddressV, address);
        RenderStateManager::SetSamplerState(slot, kSS_MagFilter, filter);
        RenderStateManager::SetSamplerState(slot, kSS_MinFilter, filter);
    }
    const float w = float(sprite->width), hgt = float(sprite->height);
    Shader_SetUniformF(h->dimensionHandles[i], 2, w, hgt, 0, 0);
    // The size of one texel in texture coordinates: a sprite 64 wide gives 0.015625. A side below
    // 1 gives 0 instead of dividing by zero.
    Shader_SetUniformF(h->texelHandles[i], 2, w >= 1 ? 1.0f / w : 0.0f, hgt >= 1 ? 1.0f / hgt : 0.0f, 0, 0);
}

// Each parameter the host holds as a member goes to its uniform: arrays as
// arrays (never for samplers), single values as one value.
void SendParameters(FilterHost* h)
{
    for (size_t i = 0; i < h->info->parameters.size(); ++i) {
        const EffectParameterInfo& p = h->info->parameters[i];
        // A parameter the host has no member for is skipped, so its uniform keeps the value it
        // already has.
        if (p.name.empty() || !h->HasMember(p.name.c_str())) continue;
        const RValue* v = h->FindMemberByName(p.name.c_str());
        if (!v) continue;
        const bool isInt = p.kind == kEffectParamInt || p.kind == kEffectParamBool;
        if (v->Kind() == VALUE_ARRAY) {
            if (p.kind == kEffectParamSampler || !v->arr) continue;
            RefDynamicArrayOfRValue* a = v->arr;
            if (p.kind == kEffectParamFloat) {
                std::vector<float> f;
                for (int32_t k = 0; k < a->Length(); ++k) f.push_back(float(RValue_ToReal(a->ElementAt(k))));
                SetFloats(h->handles[i], f);
            } else if (isInt && a->Length() > 0) {
                // Unlike floats, an integer array of length 1 is still sent as an array; an empty
                // one is not sent at all.
                std::vector<int32_t> n;
                for (int32_t k = 0; k < a->Length(); ++k) n.push_back(RValue_ToInt32(a->ElementAt(k)));
                Shader_SetUniformIArray(h->handles[i], int(n.size()), n.data());
            }
            continue;
        }
        if (p.kind == kEffectParamFloat) Shader_SetUniformF(h->handles[i], 1, float(RValue_ToReal(v)), 0, 0, 0);
        else if (isInt) Shader_SetUniformI(h->handles[i], 1, RValue_ToInt32(v), 0, 0, 0);
        else if (p.kind == kEffectParamSampler) SendSampler(h, i, RValue_ToInt32(v));
    }
}

bool (*g_drawEventTest)() = nullptr;
// With no test installed every moment counts as a draw event, so the layer methods then always
// run.
bool InDrawEvent() { return !g_drawEventTest || g_drawEventTest(); }

FilterHost* HostOf(VXObjectBase* self)
{
    // The kind is checked before the cast because self comes from the script call; for any other
    // object the methods do nothing.
    return self && self->kind == kObjectKindFilterHost ? static_cast<FilterHost*>(self) : nullptr;
}

#define METHOD(name) void name(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)

METHOD(M_Step)
{
    (void)argc, (void)args, (void)result;
    if (FilterHost* h = HostOf(self)) Filter_Step(h);
}
METHOD(M_LayerBegin)
{
    (void)result;
    FilterHost* h = HostOf(self);
    if (h && InDrawEvent()) Filter_LayerBegin(h, argc > 0 ? VXGI32(args, 0) : -1);
}
METHOD(M_LayerEnd)
{
    (void)result;
    FilterHost* h = HostOf(self);
    if (h && InDrawEvent()) Filter_LayerEnd(h, argc > 0 ? VXGI32(args, 0) : -1);
}
METHOD(M_RoomStart) { (void)self, (void)argc, (void)args, (void)result; }
METHOD(M_RoomEnd)
{
    (void)argc, (void)args, (void)result;
    if (FilterHost* h = HostOf(self)) Filter_RoomEnd(h);
}
// The pool owns the target: the host only forgets it.
METHOD(M_Cleanup)
{
    (void)argc, (void)args, (void)result;
    if (FilterHost* h = HostOf(self)) h->temporary = nullptr;
}

#undef METHOD

void AddMethod(FilterHost* h, const char* name, BuiltinFunction body, int count)
{
    CScriptRef* method = JS_CreateNativeFunction(body, count, false);
    method->name = name;
    h->AddObject(name, method, 0);
}

}  // namespace

// Builds the script object: its methods first, then the uniform handles. handles, dimensionHandles
// and texelHandles get one entry per parameter, in the order of info->parameters, which
// SendParameters and SendSampler rely on. Without a shader the lists stay empty, so such a host
// must not reach SendParameters; Filter_Create never makes one.
FilterHost::FilterHost(CShader* shader_, const EffectInfo* info_)
    : VXSelfDeletingObject(0, VALUE_UNSET), shader(shader_), info(info_)
{
    GCObjectTable_RegisterNew(this);
    kind = kObjectKindFilterHost;
    className = "FilterHost";
    AddMethod(this, "cleanup", M_Cleanup, 0);
    AddMethod(this, "step", M_Step, 0);
    AddMethod(this, "layer_begin", M_LayerBegin, 1);
    AddMethod(this, "layer_end", M_LayerEnd, 1);
    AddMethod(this, "room_start", M_RoomStart, 0);
    AddMethod(this, "room_end", M_RoomEnd, 0);
    AddMethod(this, "@@Dispose@@", M_Cleanup, 0);
    if (!shader) return;
    for (int i = 0; i < 6; ++i) builtins[i] = Shader_GetUniform(shader, kBuiltinNames[i]);
    for (const EffectParameterInfo& p : info->parameters) {
        if (p.kind == kEffectParamSampler) {
            handles.push_back(Shader_GetSamplerIndex(shader, p.name.c_str()));
            dimensionHandles.push_back(Shader_GetUniform(shader, (p.name + "Dimensions").c_str()));
            texelHandles.push_back(Shader_GetUniform(shader, (p.name + "TexelSize").c_str()));
        } else {
            handles.push_back(Shader_GetUniform(shader, p.name.c_str()));
            // Fillers for parameters that are not samplers, which keep the three lists the same
            // length.
            dimensionHandles.push_back(-1);
            texelHandles.push_back(-1);
        }
    }
}

// Gives none when the effect's kind is not 1 or its shader is not found. The host stores the
// shader and info pointers, so both must outlive it.
FilterHost* Filter_Create(const char* typeName)
{
    const EffectInfo* info = Effects_FindInfo(typeName);
    if (info->kind != 1) return nullptr;
    CShader* shader = Shader_Get(Shader_FindByName(info->implementation.c_str()));
    if (!shader) return nullptr;
    return new FilterHost(shader, info);
}

// Read from the host's member at each call, so a script can change it between layers; a missing
// member counts as false.
bool Filter_SingleLayer(FilterHost* h)
{
    const RValue* v = h->HasMember(kEffectSingleLayerMember) ? h->FindMemberByName(kEffectSingleLayerMember) : nullptr;
    return v && RValue_ToBool(v);
}

void Filter_SetDrawEventTest(bool (*test)()) { g_drawEventTest = test; }

// The first call only notes the start time; later ones measure from it in microseconds. With a
// start of 5000000, a step at 6500000 leaves 1500000 in elapsed, which the time uniforms receive
// as 1.5.
void Filter_Step(FilterHost* h)
{
    if (h->stepStart < 0) h->stepStart = Timing_Time();
    else h->elapsed = Timing_Time() - h->stepStart;
}

// In single-layer mode, sends the layer's drawing into a borrowed target of the same size as the
// current one. A set h->temporary is what tells Filter_LayerEnd that the target, matrices and
// render states were saved here and must be restored. In the other mode nothing is changed and the
// layer draws straight into the current target.
void Filter_LayerBegin(FilterHost* h, int32_t)
{
    if (!Filter_SingleLayer(h)) return;
    D3DTexture* target = Graphics_GetRenderTarget(0);
    if (!target) return;
    h->temporary = Effects_AcquireSurface(target->width, target->height);
    if (!h->temporary) return;
    // Taken before the target changes and set again after it, so the layer is drawn with the same
    // transforms whatever the change does to them.
    GR_Matrix_Get(kMatrixWorld, h->world);
    GR_Matrix_Get(kMatrixView, h->view);
    GR_Matrix_Get(kMatrixProjection, h->projection);
    Graphics_SaveRenderTarget();
    Graphics_SetRenderTarget(0, h->temporary);
    Graphics_Clear(0, 1.0f, 1);
    GR_Matrix_SetAll(h->world, h->view, h->projection);
    RenderStateManager::SaveState();
    // The layer lands in the cleared target with premultiplied alpha.
    using RSM = RenderStateManager;
    // Only this one blend setup gets a separate alpha blend; any other that was already chosen is
    // left alone. The SaveState above lets Filter_LayerEnd undo the change.
    if (RSM::GetRenderState(kRS_SepAlphaEnable) == 0 && RSM::GetRenderState(kRS_SrcBlend) == 5 &&
        RSM::GetRenderState(kRS_DestBlend) == 6) {
        RSM::SetRenderState(kRS_SepAlphaEnable, 1);
        RSM::SetRenderState(kRS_SrcBlendAlpha, 8);
        RSM::SetRenderState(kRS_DestBlendAlpha, 2);
    }
}

// Runs the filter in one of two ways. After a single-layer begin, the borrowed target holds just
// the layer and is drawn through the shader, blended, onto the target beneath. Otherwise the
// current target holds everything drawn so far: it is filtered into a second surface of equal
// size, then copied back without the shader. The shader, states, matrices and depth found here are
// put back at the end.
void Filter_LayerEnd(FilterHost* h, int32_t)
{
    using RSM = RenderStateManager;
    D3DTexture* target = Graphics_GetRenderTarget(0);
    // Only a surface can be filtered: with the screen itself as the target
    // (no surface bound) nothing happens.
    if (!target || (!h->temporary && target == Graphics_GetScreenTarget())) return;
    D3DTexture* source = nullptr;
    D3DTexture* full = nullptr;
    const bool single = h->temporary != nullptr;
    if (single) {
        // Undoes what Filter_LayerBegin set up, and must come before the SaveState below so that
        // the two saved states nest properly. The target is then read again, as the earlier value
        // was the borrowed one.
        RSM::RestoreState(true);
        Graphics_RestoreRenderTarget();
        GR_Matrix_SetAll(h->world, h->view, h->projection);
        source = h->temporary;
        target = Graphics_GetRenderTarget(0);
        if (!target) return;
    } else {
        // A second surface is needed because the target cannot be sampled while it is being drawn
        // into.
        full = Effects_AcquireSurface(target->width, target->height);
        if (!full) return;
        source = target;
    }
    const int32_t w = target->width, hgt = target->height;
    CShader* remembered = Shader_Requested();
    RSM::SaveState();
    float world[16], view[16], projection[16];
    GR_Matrix_Get(kMatrixWorld, world);
    GR_Matrix_Get(kMatrixView, view);
    GR_Matrix_Get(kMatrixProjection, projection);
    // Depth and view area are read before the target and matrices change; the view area's first
    // two values become the camera offset uniform.
    const float depth = Graphics_GetDepth();
    float viewArea[5];
    Graphics_GetViewArea(viewArea);
    if (full) {
        Graphics_SaveRenderTarget();
        Graphics_SetRenderTarget(0, full);
    }
    // The uniform calls below take a handle but no shader, so the filter's shader has to be
    // applied before them.
    Shader_SetPending(h->shader);
    Shader_ApplyPending();
    RSM::SetRenderState(kRS_ZTestEnable, 0);
    RSM::SetRenderState(kRS_ZWriteEnable, 0);
    // With blending off and all four channels written, the quad replaces the pixels outright; the
    // single-layer case turns blending on again below.
    RSM::SetRenderState(kRS_BlendEnable, 0);
    RSM::SetRenderState(kRS_ColourWriteEnable, 0xF);
    RSM::SetRenderState(kRS_CullMode, 0);
    IdentityMatrices();
    // Divided as a double and narrowed afterwards, so a long running time loses less precision.
    const float seconds = float(double(h->elapsed) / 1000000.0);
    Shader_SetUniformF(h->builtins[kVTime], 1, seconds, 0, 0, 0);
    Shader_SetUniformF(h->builtins[kPTime], 1, seconds, 0, 0, 0);
    Shader_SetUniformF(h->builtins[kSurfaceDimensions], 2, float(w), float(hgt), 0, 0);
    Shader_SetUniformF(h->builtins[kSurfaceTexelSize], 2, w >= 1 ? 1.0f / float(w) : 0.0f,
                       hgt >= 1 ? 1.0f / float(hgt) : 0.0f, 0, 0);
    Shader_SetUniformF(h->builtins[kCamOffset], 2, viewArea[0], viewArea[1], 0, 0);
    Shader_SetUniformF(h->builtins[kPreMultiplyAlpha], 1, single ? 1.0f : 0.0f, 0, 0, 0);
    SendParameters(h);
    if (single) {
        RSM::SetRenderState(kRS_BlendEnable, 1);
        RSM::SetRenderState(kRS_SepAlphaEnable, 0);
        RSM::SetRenderState(kRS_SrcBlend, 2);
        RSM::SetRenderState(kRS_DestBlend, 6);
    }
    Graphics_SetDepth(0);
    DrawOver(source);
    if (single) {
        Effects_ReleaseSurface(h->temporary);
        h->temporary = nullptr;
    } else {
        // Back on the original target, the filtered surface is copied over it with no shader of
        // the filter's. Blending is still off from above, so the old contents are replaced.
        Graphics_RestoreRenderTarget();
        IdentityMatrices();
        Shader_SetPending(nullptr);
        Shader_ApplyPending();
        DrawOver(full);
        Effects_ReleaseSurface(full);
    }
    RSM::RestoreState(true);
    Shader_SetPending(remembered);
    Shader_ApplyPending();
    Graphics_SetDepth(depth);
    GR_Matrix_SetAll(world, view, projection);
}

// Hands back a target left over from a layer that was begun but not ended; clearing the pointer
// keeps it from being released twice.
void Filter_RoomEnd(FilterHost* h)
{
    if (h->temporary) Effects_ReleaseSurface(h->temporary);
    h->temporary = nullptr;
}

// Lends a render target of exactly this size, reusing a free one before making a new one. A reused
// target still holds its old pixels, so the borrower must clear it or cover it fully. Gives none
// for a side below 1 or when creation fails; each borrowed target must go back through
// Effects_ReleaseSurface.
D3DTexture* Effects_AcquireSurface(int32_t width, int32_t height)
{
    if (width < 1 || height < 1) return nullptr;
    for (PoolEntry& e : g_pool) {
        if (!e.inUse && e.width == width && e.height == height && e.surface) {
            e.inUse = true;
            return e.surface;
        }
    }
    D3DTexture* t = D3DTexture_Create(width, height, 0, kTexCreateRenderTarget | kTexCreateDepth, kTexFormatRGBA8);
    if (!t) return nullptr;
    g_pool.push_back({width, height, t, -1, true, g_nextSurfaceId});
    g_nextSurfaceId = g_nextSurfaceId == INT32_MAX ? 0 : g_nextSurfaceId + 1;
    return t;
}

// Only marks the entry free; the texture stays alive for reuse until Effects_EndStep drops it. A
// surface the pool does not know is ignored.
void Effects_ReleaseSurface(D3DTexture* surface)
{
    for (PoolEntry& e : g_pool) {
        if (e.surface != surface) continue;
        if (!e.inUse) {
            DebugConsole.Output("Trying to release temp surface %d which isn't in use\n", int(e.id));
            continue;
        }
        e.inUse = false;
        e.releasedFrame = g_frame;
    }
}

void Effects_EndStep()
{
    for (size_t i = 0; i < g_pool.size();) {
        PoolEntry& e = g_pool[i];
        // A target released in frame 10 is kept by the end steps of frames 10 and 11 and deleted
        // by that of frame 12, so one borrowed every frame is never remade.
        if (e.inUse || e.releasedFrame >= g_frame - 1) {
            ++i;
            continue;
        }
        // Queued drawing may still refer to the surface, so it goes out before the delete.
        Graphics_Flush();
        D3DTexture_Delete(e.surface);
        // The last entry fills the gap and i stays put, so the moved entry is examined next.
        e = g_pool.back();
        g_pool.pop_back();
    }
    ++g_frame;
}

int64_t Effects_Frame() { return g_frame; }

// Frees borrowed targets too, so no host may use its temporary afterwards. The frame count and the
// id counter carry on.
void Effects_FreeSurfaces()
{
    Graphics_Flush();
    for (PoolEntry& e : g_pool) D3DTexture_Delete(e.surface);
    g_pool.clear();
}
