// The vertex batch, its ring of dynamic device buffers and the draw call.
//
// Invariants: a ring record is reused from its start (a discard map) only
// in a later frame than its last write, so a buffer the device may still
// read in this frame is never dropped; within a frame a record is filled
// front to back with no-overwrite maps. States changed while a batch is
// open apply from the next batch on: the batch is flushed first.
#include "graphics/Graphics_Batch.h"

#include <cstdlib>
#include <cstring>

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

struct Batch {
    uint8_t* cpu = nullptr;
    int64_t cpuBytes = 0;
    int64_t capacity = 0;
    int64_t count = 0;
    int kind = -1;
    D3DTexture* texture = nullptr;
    int32_t format = 0;
    int32_t stride = 1;
    bool noMerge = true;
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

DeviceVertexBuffer* ChooseRing(int64_t bytes)
{
    const int64_t frame = Graphics_FrameNumber();
    if (DeviceVertexBuffer* cur = g_batch.current) {
        int64_t stride = g_batch.stride > 0 ? g_batch.stride : 1;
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
    size -= size % g_batch.stride;
    auto* record = new DeviceVertexBuffer;
    record->flags = 2;
    record->format = g_batch.format;
    record->stride = g_batch.stride;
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

void Submit()
{
    Batch& b = g_batch;
    if (b.observer && b.count > 0) {
        BatchCapture c;
        c.kind = b.kind;
        c.texture = b.texture;
        c.format = b.format;
        c.stride = b.stride;
        c.count = b.count;
        c.bytes = b.cpu;
        b.observer(c, b.observerUser);
    }
    int64_t drawCount = b.count;
    if (b.kind == kPrimTriangleFan) drawCount = b.count >= 3 ? 3 * (b.count - 2) : 0;
    if (drawCount <= 0 || !Device_Exists()) return;
    const int64_t bytes = drawCount * b.stride;
    DeviceVertexBuffer* ring = ChooseRing(bytes);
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
    const bool sameDraw = kind == b.kind && texture == b.texture && format == b.format &&
                          RenderStateManager::AnyDirty() == 0 && !b.noMerge;
    bool lackOfRoom = false;
    int64_t c = b.count;
    if (!(sameDraw && b.count + n <= b.capacity)) {
        lackOfRoom = sameDraw;
        Graphics_Flush();
        b.kind = kind;
        b.texture = texture;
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
    g_batch.count = count >= g_batch.count ? 0 : g_batch.count - count;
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
