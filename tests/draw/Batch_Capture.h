// Collects what each batch flush submits, for tests that check vertices.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/Graphics_Batch.h"

struct CapturedBatch {
    int kind = 0;
    const D3DTexture* texture = nullptr;
    int32_t format = 0;
    int64_t count = 0;
    std::vector<uint8_t> bytes;

    // Copies the vertex out, as the byte buffer promises no alignment for V. The step is
    // sizeof(V), which must equal the batch's stride, and i is not checked against count.
    template <typename V>
    V At(int64_t i) const
    {
        V v;
        std::memcpy(&v, bytes.data() + i * int64_t(sizeof(V)), sizeof(V));
        return v;
    }
};

class BatchCaptureScope {
public:
    BatchCaptureScope()
    {
        // Sends off vertices batched earlier, so they are not captured as the test's own.
        Graphics_Flush();
        Graphics_SetBatchObserver(
            [](const BatchCapture& b, void* user) {
                auto* self = static_cast<BatchCaptureScope*>(user);
                CapturedBatch c;
                c.kind = b.kind;
                c.texture = b.texture;
                c.format = b.format;
                c.count = b.count;
                // Copied here so that the capture does not depend on the batch's buffer after the
                // callback.
                c.bytes.assign(b.bytes, b.bytes + b.count * b.stride);
                self->batches.push_back(std::move(c));
            },
            this);
    }
    ~BatchCaptureScope() { Graphics_SetBatchObserver(nullptr, nullptr); }
    // Flushes and hands over what was captured since the last call.
    std::vector<CapturedBatch> Take()
    {
        Graphics_Flush();
        std::vector<CapturedBatch> out;
        // The swap leaves the member empty for the next round.
        out.swap(batches);
        return out;
    }
    std::vector<CapturedBatch> batches;
};
