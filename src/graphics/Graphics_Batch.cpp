// The vertex batch, its ring of dynamic device buffers and the draw call.
//
// Invariants: a ring record is reused from its start (a discard map) only
// in a later frame than its last write, so a buffer the device may still
// read in this frame is never dropped; within a frame a record is filled
// front to back with no-overwrite maps. States changed while a batch is
// open apply from the next batch on: the batch is flushed first.
//
// Textured triangles, lines and points through the built-in shader do not
// break the batch at a change of texture: a batch holds up to eight
// textures, one per sampler stage, and remembers from which vertex on each
// texture applies (its runs). Drawn in one call, the vertices carry their
// stage, and primitives still land in the order they were written, so
// overlaps look the same as with one draw per texture. A texture joins only
// while its stage samples as stage 0 does. The stages above 0 are borrowed:
// what the game bound there is bound again before a game shader draws.
#include "graphics/Graphics_Batch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/D3DStateManager.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Shaders.h"
#include "graphics/Shader.h"
#include "graphics/VertexFormat.h"
#include "host/Console.h"
#include "host/Debug_Profiler.h"
#include "platform/Platform_Device.h"

namespace {

// The batch never grows past this many bytes; a reservation that would
// need more is refused.
constexpr int64_t kMaxBatchBytes = int64_t(1) << 31;
// Below this many vertices a batch flushed for lack of room grows to hold
// the old and the new vertices together.
constexpr int64_t kGrowTogetherLimit = 16384;
// The format whose batches may hold several textures.
constexpr int32_t kTexturedFormat = 24;

// From vertex `first` on, the batch's vertices use the texture of `stage`.
struct TextureRun {
    int64_t first;
    int stage;
};

struct Batch {
    uint8_t* cpu = nullptr;
    int64_t cpuBytes = 0;
    int64_t capacity = 0;
    int64_t count = 0;
    int kind = -1;
    D3DTexture* texture = nullptr;  // of the last run
    int32_t format = 0;
    int32_t stride = 1;
    bool noMerge = true;
    // The textures by stage (stage 0 is `texture` while there is one run)
    // and the runs, the first from vertex 0.
    D3DTexture* stages[kMultiTextureStages] = {};
    int stageCount = 0;
    std::vector<TextureRun> runs;
    // Stages above 0 bound by a batch over the game's own bindings.
    uint32_t borrowed = 0;
    BatchStats stats;
    DeviceVertexBuffer* ringFirst = nullptr;
    DeviceVertexBuffer* ringLast = nullptr;
    DeviceVertexBuffer* current = nullptr;
    BatchObserver observer = nullptr;
    void* observerUser = nullptr;
};
Batch g_batch;

int64_t NextPowerOfTwo(int64_t v)
{
    int64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

DeviceTopology Topology(int kind)
{
    switch (kind) {
    case kPrimLineList: return DeviceTopology::LineList;
    case kPrimLineStrip: return DeviceTopology::LineStrip;
    case kPrimTriangleList:
    case kPrimTriangleFan: return DeviceTopology::TriangleList;
    case kPrimTriangleStrip: return DeviceTopology::TriangleStrip;
    default: return DeviceTopology::PointList;
    }
}

// Room for `bytes` of vertices `stride` bytes apart in the ring.
DeviceVertexBuffer* ChooseRing(int64_t bytes, int32_t stride)
{
    const int64_t frame = Graphics_FrameNumber();
    if (DeviceVertexBuffer* cur = g_batch.current) {
        cur->writeOffset = (cur->writeOffset + stride - 1) / stride * stride;
        if (cur->writeOffset + bytes <= cur->size) return cur;
        DeviceVertexBuffer* r = cur->next ? cur->next : g_batch.ringFirst;
        while (r != cur) {
            if (r->size >= bytes && r->lastFrame < frame) {
                r->writeOffset = 0;
                g_batch.current = r;
                return r;
            }
            r = r->next ? r->next : g_batch.ringFirst;
        }
    }
    int64_t size = bytes > kGraphicsMaxBatchBytes ? bytes : kGraphicsMaxBatchBytes;
    size -= size % stride;
    auto* record = new DeviceVertexBuffer;
    record->flags = 2;
    record->format = g_batch.format;
    record->stride = stride;
    record->size = size;
    DeviceResult r = Device_CreateVertexBuffer(size, true, nullptr, &record->buffer);
    if (r != kDeviceOk) {
        GRAPHICS_CHECK(r, "GR_D3D_Device->CreateBuffer");
        delete record;
        return nullptr;
    }
    if (g_batch.ringLast) g_batch.ringLast->next = record;
    else g_batch.ringFirst = record;
    g_batch.ringLast = record;
    g_batch.current = record;
    return record;
}

// The stage a texture may use in the open batch, taking a free one when it
// samples as stage 0 does; -1 when the texture must start a new batch.
int StageFor(D3DTexture* texture)
{
    Batch& b = g_batch;
    if (b.format != kTexturedFormat || Shader_Current() || Shader_BatchTextureStage() != 0) return -1;
    for (int s = 0; s < b.stageCount; ++s) {
        if (b.stages[s] == texture) return s;
    }
    if (b.stageCount >= kMultiTextureStages) return -1;
    const int s = b.stageCount;
    for (int state = 0; state < kSamplerStateCount; ++state) {
        if (RenderStateManager::GetAppliedSamplerState(s, state) != RenderStateManager::GetAppliedSamplerState(0, state))
            return -1;
    }
    b.stages[s] = texture;
    ++b.stageCount;
    return s;
}

void Observe()
{
    Batch& b = g_batch;
    BatchCapture c;
    c.kind = b.kind;
    c.format = b.format;
    c.stride = b.stride;
    for (size_t r = 0; r < b.runs.size(); ++r) {
        const int64_t first = b.runs[r].first;
        const int64_t end = r + 1 < b.runs.size() ? b.runs[r + 1].first : b.count;
        if (end <= first) continue;
        c.texture = b.runs.size() > 1 ? b.stages[b.runs[r].stage] : b.texture;
        c.count = end - first;
        c.bytes = b.cpu + first * b.stride;
        b.observer(c, b.observerUser);
    }
}

// A batch over several textures: the vertices go out with their stage, the
// textures are bound to their stages and one call draws them all.
void SubmitMultiTexture()
{
    Batch& b = g_batch;
    const int64_t bytes = b.count * kMultiTextureStride;
    DeviceVertexBuffer* ring = ChooseRing(bytes, kMultiTextureStride);
    if (!ring) return;
    DeviceMap mode = ring->writeOffset == 0 ? DeviceMap::Discard : DeviceMap::NoOverwrite;
    auto* out = static_cast<uint8_t*>(Device_Map(ring->buffer, mode, ring->writeOffset, bytes));
    if (!out) return;
    ring->lastFrame = Graphics_FrameNumber();
    for (size_t r = 0; r < b.runs.size(); ++r) {
        const int64_t first = b.runs[r].first;
        const int64_t end = r + 1 < b.runs.size() ? b.runs[r + 1].first : b.count;
        const uint8_t slot[4] = {uint8_t(b.runs[r].stage), 0, 0, 0};
        for (int64_t v = first; v < end; ++v) {
            std::memcpy(out, b.cpu + v * b.stride, size_t(b.stride));
            std::memcpy(out + b.stride, slot, sizeof slot);
            out += kMultiTextureStride;
        }
    }
    Device_Unmap(ring->buffer);
    Graphics_SetTexture(0, b.stages[0]);
    for (int s = 1; s < b.stageCount; ++s) {
        Graphics_BindTexture(s, b.stages[s], false);
        b.borrowed |= 1u << s;
    }
    Device_SetVertexBuffer(ring->buffer, kMultiTextureStride, ring->writeOffset);
    Device_SetTopology(Topology(b.kind));
    Device_SetInputLayout(Graphics_MultiTextureLayout());
    Device_SetShaders(Graphics_MultiTextureVertexShader(), Graphics_MultiTexturePixelShader());
    D3DStateManager::Flush(true);
    Device_Draw(int(b.count), 0);
    ring->writeOffset += bytes;
    b.stats.vertices += b.count;
    ++b.stats.batches;
    ++DebugProfiler_State().vbatches;
}

// The game's own textures back on the stages a batch borrowed.
void RestoreBorrowedStages()
{
    Batch& b = g_batch;
    for (int s = 1; b.borrowed; ++s) {
        if (!(b.borrowed & (1u << s))) continue;
        b.borrowed &= ~(1u << s);
        Graphics_BindTexture(s, RenderStateManager::GetTexture(s), false);
    }
}

void Submit()
{
    Batch& b = g_batch;
    if (b.observer && b.count > 0) Observe();
    if (b.runs.size() > 1) {
        if (b.count > 0 && Device_Exists()) SubmitMultiTexture();
        return;
    }
    int64_t drawCount = b.count;
    if (b.kind == kPrimTriangleFan) drawCount = b.count >= 3 ? 3 * (b.count - 2) : 0;
    if (drawCount <= 0 || !Device_Exists()) return;
    const int64_t bytes = drawCount * b.stride;
    DeviceVertexBuffer* ring = ChooseRing(bytes, b.stride);
    if (!ring) return;
    DeviceMap mode = ring->writeOffset == 0 ? DeviceMap::Discard : DeviceMap::NoOverwrite;
    auto* out = static_cast<uint8_t*>(Device_Map(ring->buffer, mode, ring->writeOffset, bytes));
    if (!out) return;
    ring->lastFrame = Graphics_FrameNumber();
    if (b.kind == kPrimTriangleFan) {
        const int64_t s = b.stride;
        for (int64_t i = 1; i + 1 < b.count; ++i) {
            std::memcpy(out, b.cpu, size_t(s));
            std::memcpy(out + s, b.cpu + i * s, size_t(2 * s));
            out += 3 * s;
        }
    } else {
        std::memcpy(out, b.cpu, size_t(bytes));
    }
    Device_Unmap(ring->buffer);
    if (Shader_BatchTextureStage() >= 0) Graphics_SetTexture(Shader_BatchTextureStage(), b.texture);
    Graphics_DrawPrimitive(b.kind == kPrimTriangleFan ? kPrimTriangleList : b.kind, int(drawCount), ring->writeOffset,
                           b.format, ring->buffer);
    ring->writeOffset += bytes;
    b.stats.vertices += drawCount;
    ++b.stats.batches;
    ++DebugProfiler_State().vbatches;
}

}  // namespace

void* Graphics_AllocVerts(int kind, D3DTexture* texture, int32_t format, int count)
{
    Batch& b = g_batch;
    ++b.stats.reservations;
    if (count < 1) return nullptr;
    const int64_t n = count;
    const bool sameState = kind == b.kind && format == b.format && RenderStateManager::AnyDirty() == 0 && !b.noMerge;
    bool sameDraw = sameState && texture == b.texture;
    const bool fits = b.count + n <= b.capacity;
    if (sameState && !sameDraw && fits) {
        const int stage = StageFor(texture);
        if (stage >= 0) {
            if (b.runs.back().first == b.count) b.runs.back().stage = stage;
            else b.runs.push_back({b.count, stage});
            b.texture = texture;
            sameDraw = true;
        }
    }
    bool lackOfRoom = false;
    int64_t c = b.count;
    if (!(sameDraw && fits)) {
        lackOfRoom = sameState && !fits;
        Graphics_Flush();
        b.kind = kind;
        b.texture = texture;
        b.stages[0] = texture;
        b.stageCount = 1;
        b.runs.assign(1, TextureRun{0, 0});
        b.format = format;
        b.stride = VertexFormat_Stride(format);
        if (b.stride < 1) b.stride = 1;
        b.noMerge = kind == kPrimLineStrip || kind == kPrimTriangleStrip || kind == kPrimTriangleFan;
        b.capacity = b.cpuBytes / b.stride;
    }
    const int64_t vertices = (lackOfRoom && c + n <= kGrowTogetherLimit) ? c + n : b.count + n;
    const int64_t needed = vertices * b.stride;
    if (needed > kMaxBatchBytes) return nullptr;
    if (needed > b.cpuBytes) {
        int64_t size = NextPowerOfTwo(needed);
        auto* grown = static_cast<uint8_t*>(std::realloc(b.cpu, size_t(size)));
        if (!grown) return nullptr;
        b.cpu = grown;
        b.cpuBytes = size;
        b.capacity = size / b.stride;
    }
    void* room = b.cpu + b.count * b.stride;
    b.count += n;
    return room;
}

void Graphics_UnallocVerts(int count)
{
    if (count <= 0) return;
    Batch& b = g_batch;
    b.count = count >= b.count ? 0 : b.count - count;
    while (b.runs.size() > 1 && b.runs.back().first >= b.count) b.runs.pop_back();
    if (!b.runs.empty()) b.texture = b.stages[b.runs.back().stage];
}

void Graphics_Flush()
{
    Graphics_FlushBatch();
    RenderStateManager::Flush();
}

void Graphics_FlushBatch()
{
    Batch& b = g_batch;
    if (b.kind == -1) return;
    Submit();
    b.count = 0;
    b.kind = -1;
    b.noMerge = true;
}

void Graphics_SetBatchObserver(BatchObserver observer, void* user)
{
    g_batch.observer = observer;
    g_batch.observerUser = user;
}

void Graphics_ForgetBatchTexture(const D3DTexture* texture)
{
    if (g_batch.texture == texture) g_batch.texture = nullptr;
    for (D3DTexture*& s : g_batch.stages) {
        if (s == texture) s = nullptr;
    }
}

namespace {

// A draw through the current game shader: its stages, its input layout for
// the format, the render states, then its constant buffers over whatever
// the built-in shaders had bound (they bind theirs again on their next draw).
void DrawWithShader(DeviceShader* ds, int kind, int count, int64_t byteOffset, int32_t format, DeviceBuffer* buffer)
{
    DeviceInputLayout* layout = ds->vs && ds->ps ? ds->GetInputLayout(format) : nullptr;
    if (!layout) {
        DebugConsole.Output("Draw failed due to invalid input layout\n");
        return;
    }
    Device_SetVertexBuffer(buffer, VertexFormat_Stride(format), byteOffset);
    Device_SetTopology(Topology(kind));
    Device_SetInputLayout(layout);
    Device_SetShaders(ds->vs, ds->ps);
    D3DStateManager::Flush(false);
    ds->BindConstantBuffers();
    D3DStateManager::MarkDirty(kDirtyConstantBuffers);
    Device_Draw(count, 0);
}

}  // namespace

void Graphics_DrawPrimitive(int kind, int count, int64_t byteOffset, int32_t format, DeviceBuffer* buffer)
{
    if (CShader* shader = Shader_Current()) {
        if (DeviceShader* ds = DeviceShader_Get(shader->deviceShader)) {
            RestoreBorrowedStages();
            DrawWithShader(ds, kind, count, byteOffset, format, buffer);
            return;
        }
    }
    const int32_t stride = VertexFormat_Stride(format);
    int which = -1;
    DeviceInputLayout* layout = nullptr;
    const bool lit = D3DStateManager::LightingEnabled();
    if (format & kVertexFormatScriptBit) {
        VertexFormat* f = VertexFormat_Get(format);
        uint32_t mask = f ? f->usageMask : 0;
        if (mask == 0x6) which = kShaderColour;
        else if (mask == 0x16) which = kShaderTextured;
        else if (mask == 0x1E) which = lit ? kShaderLit : kShaderUnlit;
        if (which >= 0) layout = Graphics_ScriptFormatLayout(which, format);
    } else {
        switch (format) {
        case 16: which = kShaderColour; break;
        case 24: which = kShaderTextured; break;
        case 36: which = lit ? kShaderLit : kShaderUnlit; break;
        default: break;
        }
        if (which >= 0) layout = Graphics_BuiltinLayout(format);
    }
    if (!layout) {
        DebugConsole.Output("Draw failed due to invalid input layout\n");
        return;
    }
    Device_SetVertexBuffer(buffer, stride, byteOffset);
    Device_SetTopology(Topology(kind));
    Device_SetInputLayout(layout);
    Device_SetShaders(Graphics_BuiltinVertexShader(which), Graphics_BuiltinPixelShader(which));
    D3DStateManager::Flush(true);
    Device_Draw(count, 0);
}

void Graphics_ReleaseVertexBuffers()
{
    DeviceVertexBuffer* r = g_batch.ringFirst;
    while (r) {
        DeviceVertexBuffer* next = r->next;
        Device_ReleaseBuffer(r->buffer);
        delete r;
        r = next;
    }
    g_batch.ringFirst = g_batch.ringLast = g_batch.current = nullptr;
    Graphics_ReleaseBuiltinShaders();
}

bool DeviceVertexBuffer_Create(DeviceVertexBuffer* record, int32_t format, int64_t count, uint32_t flags)
{
    const int32_t stride = VertexFormat_Stride(format);
    if (count <= 0 || stride <= 0 || count > kMaxBatchBytes / stride) return false;
    record->format = format;
    record->stride = stride;
    record->flags = flags;
    record->size = count * stride;
    DeviceResult r = Device_CreateVertexBuffer(record->size, (flags & 2) != 0, nullptr, &record->buffer);
    GRAPHICS_CHECK(r, "GR_D3D_Device->CreateBuffer");
    return r == kDeviceOk;
}

void DeviceVertexBuffer_Update(DeviceVertexBuffer* record, const void* data, int64_t bytes)
{
    if (!record || !record->buffer) return;
    int64_t n = bytes < record->size ? bytes : record->size;
    if (record->flags & 2) {
        void* out = Device_Map(record->buffer, DeviceMap::Discard, 0, n);
        if (!out) return;
        std::memcpy(out, data, size_t(n));
        Device_Unmap(record->buffer);
    } else {
        Device_UpdateBuffer(record->buffer, data, n);
    }
}

void DeviceVertexBuffer_Release(DeviceVertexBuffer* record)
{
    if (!record) return;
    Device_ReleaseBuffer(record->buffer);
    record->buffer = nullptr;
}

void Graphics_DrawVertexBuffer(int kind, int count, int64_t byteOffset, int32_t format, D3DTexture* texture,
                               DeviceVertexBuffer* record)
{
    Graphics_Flush();
    if (!record || !record->buffer) return;
    if (Shader_BatchTextureStage() >= 0) Graphics_SetTexture(Shader_BatchTextureStage(), texture);
    Graphics_DrawPrimitive(kind, count, byteOffset, format, record->buffer);
    ++g_batch.stats.batches;
    ++DebugProfiler_State().vbatches;
}

BatchStats& Graphics_BatchStats() { return g_batch.stats; }
int64_t Graphics_BatchCpuBytes() { return g_batch.cpuBytes; }

int64_t Graphics_RingBytes()
{
    int64_t total = 0;
    for (DeviceVertexBuffer* r = g_batch.ringFirst; r; r = r->next) total += r->size;
    return total;
}

void Graphics_BatchEndFrame()
{
    BatchStats& s = g_batch.stats;
    if (s.vertices > s.largestFrameVertices) s.largestFrameVertices = s.vertices;
    s.lastFrameBatches = s.batches;
    s.batches = 0;
    s.vertices = 0;
    s.reservations = 0;
    g_batch.kind = -1;
    g_batch.count = 0;
}
