// Filters on layers: a host per filter instance that draws its layer (or
// everything on the target below it) through the filter's shader, the pool
// of temporary targets it borrows, and the per-frame step. The layer walk
// calls Filter_LayerBegin and Filter_LayerEnd around a layer whose effect
// is enabled; the room's effect list steps each host once a frame.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "script/VXObjectBase.h"

struct EffectInfo;
struct CShader;
struct D3DTexture;

constexpr int32_t kObjectKindFilterHost = 21;

// The host of one filter instance: a script-visible object whose members
// are the filter's parameters (reals, int32s or arrays of them; a sampler
// parameter holds a sprite index), the member "dvAffectsSingleLayerOnly",
// and the native methods the effect machinery calls ("step",
// "layer_begin", "layer_end", "room_start", "room_end", "cleanup",
// "@@Dispose@@"). Collector-owned; the effect instance keeps it alive.
class FilterHost final : public VXSelfDeletingObject {
public:
    FilterHost(CShader* shader, const EffectInfo* info);

    CShader* shader = nullptr;
    const EffectInfo* info = nullptr;
    D3DTexture* temporary = nullptr;  // the layer's own target between begin and end
    int64_t stepStart = -1;
    int64_t elapsed = 0;
    int32_t builtins[6] = {-1, -1, -1, -1, -1, -1};
    // Per parameter: the uniform (or a sampler's bind slot), and the
    // "<name>Dimensions" and "<name>TexelSize" uniforms of a sampler.
    std::vector<int32_t> handles, dimensionHandles, texelHandles;
    float world[16], view[16], projection[16];
};

// A host for the filter type (its description found or made), or null when
// the type is not a filter or its shader is missing. Registered with the
// collector; no parameter values are written.
FilterHost* Filter_Create(const char* typeName);
bool Filter_SingleLayer(FilterHost* host);
void Filter_Step(FilterHost* host);
// Around a layer's drawing; the second does nothing without a render
// target. The methods of the same names call them only while the Draw
// event runs.
void Filter_LayerBegin(FilterHost* host, int32_t layerId);
void Filter_LayerEnd(FilterHost* host, int32_t layerId);
// Room end: the host's temporary target goes back to nothing.
void Filter_RoomEnd(FilterHost* host);
// The current event as the methods see it (installed by the instance
// layer): true while the Draw event's normal subtype runs.
void Filter_SetDrawEventTest(bool (*test)());

// The pool of temporary targets, by size; a target unused for more than
// one frame is freed by the step.
D3DTexture* Effects_AcquireSurface(int32_t width, int32_t height);
void Effects_ReleaseSurface(D3DTexture* surface);
// The end of a frame's effect step: sweep the pool, count the frame.
void Effects_EndStep();
int64_t Effects_Frame();
void Effects_FreeSurfaces();
