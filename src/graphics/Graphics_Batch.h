// The vertex batch: every immediate-mode draw writes vertices into one CPU
// batch through Graphics_AllocVerts; Graphics_Flush copies it into a ring of
// dynamic device buffers and draws it with one call. Also the draw call
// with the built-in shaders, and device vertex buffers for script buffers.
//
// A pointer from Graphics_AllocVerts is valid until the next reservation or
// flush. Main thread only.
#pragma once
#include <cstdint>

struct D3DTexture;
struct DeviceBuffer;

// Primitive kinds.
enum : int {
    kPrimPointList = 1,
    kPrimLineList = 2,
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
    kPrimTriangleFan = 6,
};

// Room for count vertices of the format, or null when it cannot be had (a
// count below 1, or bytes that do not fit). Textured vertices (format 24)
// through the built-in shader join the open batch at a change of texture
// while it holds fewer than eight textures and the next sampler stage
// samples as stage 0 does.
void* Graphics_AllocVerts(int kind, D3DTexture* texture, int32_t format, int count);
void Graphics_UnallocVerts(int count);
// Submits the open batch, then the pending render states.
void Graphics_Flush();
// Submits the open batch only (pending render states wait for the next
// draw): for writes that must not reach vertices already batched.
void Graphics_FlushBatch();
// Forgets a texture as the batch texture (it is being freed).
void Graphics_ForgetBatchTexture(const D3DTexture* texture);

// What a flush submits, as written into the batch, one capture for each
// run of vertices of one texture (a batch over several textures is one
// draw but several captures): fans are still fans here (the device
// receives them as triangle lists). For tests that check vertices; the
// bytes are valid only during the call.
struct BatchCapture {
    int kind = 0;
    const D3DTexture* texture = nullptr;
    int32_t format = 0;
    int32_t stride = 0;
    int64_t count = 0;
    const uint8_t* bytes = nullptr;
};
using BatchObserver = void (*)(const BatchCapture& batch, void* user);
// One observer at a time; null removes it.
void Graphics_SetBatchObserver(BatchObserver observer, void* user);
void Graphics_DrawPrimitive(int kind, int count, int64_t byteOffset, int32_t format, DeviceBuffer* buffer);

void Graphics_ReleaseVertexBuffers();

struct DeviceVertexBuffer {
    DeviceVertexBuffer* next = nullptr;
    uint32_t flags = 0;  // bit 1 dynamic
    DeviceBuffer* buffer = nullptr;
    int32_t format = 0;
    int32_t stride = 0;
    int64_t writeOffset = 0;
    int64_t size = 0;
    int64_t lastFrame = -1;
};
bool DeviceVertexBuffer_Create(DeviceVertexBuffer* record, int32_t format, int64_t count, uint32_t flags);
void DeviceVertexBuffer_Update(DeviceVertexBuffer* record, const void* data, int64_t bytes);
void DeviceVertexBuffer_Release(DeviceVertexBuffer* record);
void Graphics_DrawVertexBuffer(int kind, int count, int64_t byteOffset, int32_t format, D3DTexture* texture,
                               DeviceVertexBuffer* record);
constexpr int64_t kGraphicsMaxBatchBytes = 0x90000;
inline bool VertexFormat_HasPositionColour(uint32_t usageMask) { return (usageMask & 0x6) == 0x6; }
inline bool Graphics_CanDrawStatic(int kind) { return kind != kPrimTriangleFan; }

// Statistics of the frame (reset at frame end).
struct BatchStats {
    int64_t reservations = 0;
    int64_t batches = 0;
    int64_t vertices = 0;
    int64_t largestFrameVertices = 0;
    int64_t lastFrameBatches = 0;
};
BatchStats& Graphics_BatchStats();
// The CPU batch's size and the ring's total size, in bytes.
int64_t Graphics_BatchCpuBytes();
int64_t Graphics_RingBytes();
// Frame end: counters of this frame are reset.
void Graphics_BatchEndFrame();
