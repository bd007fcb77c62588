// Filters on layers: a host per filter instance that draws its layer (or
// everything on the target below it) through the filter's shader, the pool
// of temporary targets it borrows, and the per-frame step. The layer walk
// calls Filter_LayerBegin and Filter_LayerEnd around a layer whose effect
// is enabled; the room's effect list steps each host once a frame.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

struct EffectInfo;
struct CShader;
struct D3DTexture;

struct FilterHost {
    CShader* shader = nullptr;
    const EffectInfo* info = nullptr;
    bool singleLayer = false;          // the "dvAffectsSingleLayerOnly" member
    D3DTexture* temporary = nullptr;   // the layer's own target between begin and end
    int64_t stepStart = -1;
    int64_t elapsed = 0;
    int64_t lastSteppedFrame = -1;
    int32_t builtins[6] = {-1, -1, -1, -1, -1, -1};
    // Per parameter: the uniform (or a sampler's bind slot), and the
    // "<name>Dimensions" and "<name>TexelSize" uniforms of a sampler.
    std::vector<int32_t> handles, dimensionHandles, texelHandles;
    // Per parameter: its values (none: not set).
    std::vector<std::vector<double>> values;
    float world[16], view[16], projection[16];
};

// A host for the filter type (its description found or made), or null when
// the type is not a filter or its shader is missing. Defaults are written.
FilterHost* Filter_Create(const char* typeName);
void Filter_Destroy(FilterHost* host);
// Writes one parameter's values (floats, ints or booleans as numbers);
// false when the name is not a parameter.
bool Filter_SetParameter(FilterHost* host, const char* name, const double* values, int count);
void Filter_Step(FilterHost* host, int64_t frame);
// Around a layer's drawing; both act only while a draw event runs (the
// caller decides) and the second does nothing without a render target.
void Filter_LayerBegin(FilterHost* host, int32_t layerId);
void Filter_LayerEnd(FilterHost* host, int32_t layerId);
// Room end: the host's temporary target goes back to nothing.
void Filter_RoomEnd(FilterHost* host);

// The pool of temporary targets, by size; a target unused for more than
// one frame is freed by the step.
D3DTexture* Effects_AcquireSurface(int32_t width, int32_t height);
void Effects_ReleaseSurface(D3DTexture* surface);
// The end of a frame's effect step: sweep the pool, count the frame.
void Effects_EndStep();
int64_t Effects_Frame();
void Effects_FreeSurfaces();
