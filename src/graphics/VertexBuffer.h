// Script vertex buffers: vertices that game code writes element by element
// into a CPU block, then submits into the frame's batch or freezes into a
// device buffer. Also the unchecked writers the text renderer's compiled
// scripts call per glyph vertex. Main thread only.
#pragma once
#include <cstdint>

#include "graphics/Graphics_Batch.h"

// Larger blocks are refused (a size from a script is never trusted).
constexpr int64_t kVertexBufferMaxBytes = int64_t(1) << 30;

struct CVertexBuffer {
    uint8_t* data = nullptr;
    int64_t capacity = 0;
    int64_t used = 0;
    uint32_t elementCounter = 0;
    uint32_t elementCount = 0;
    uint32_t writtenBits = 0;
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t writingFormat = -1;
    int32_t dataFormat = -1;
    struct VertexFormat* currentFormat = nullptr;
    DeviceVertexBuffer* device = nullptr;
};

// The first free slot (the table doubles from 32 when full); -1 when the
// size is refused.
int32_t VertexBuffer_Create(int64_t size);
CVertexBuffer* VertexBuffer_Get(int32_t index);
// The unchecked element writers: a missing, frozen or unbegun buffer is
// ignored; the block grows by what they write.
void VertexBuffer_AddFloat2(int32_t index, float x, float y);
void VertexBuffer_AddColour(int32_t index, int32_t colour, double alpha);
// As vertex_begin and vertex_end (messages raised).
void VertexBuffer_Begin(int32_t index, int32_t format);
void VertexBuffer_End(int32_t index);
// Copies the vertices into the batch, or draws the frozen device buffer.
void VertexBuffer_Submit(int32_t index, int kind, struct D3DTexture* texture);
// 0, or -1 when the device buffer could not be made.
int32_t VertexBuffer_Freeze(CVertexBuffer* buffer);
// Installs the checked builtins or their unchecked variants.
void VertexBuffer_SetChecked(bool checked);
// Releases every device buffer (device loss, shutdown); frozen buffers keep
// their bytes and make it again at their next submit.
void VertexBuffers_ReleaseDevice();
// Frees every vertex buffer (shutdown, before the device goes).
void VertexBuffers_FreeAll();
// Registers the vertex-buffer builtins (the "Buffers.." group, after the
// buffer builtins).
void VertexBuffer_RegisterBuiltins();
