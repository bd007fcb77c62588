// What the texture table asks of device textures, as one table of
// functions: the renderer's device textures stand behind it in the runner,
// and tests put a device of their own in its place. Until a device is
// installed every call answers "none", so the table still keeps its records
// (a headless start, a tool).
//
// The table holds D3DTexture pointers but never looks inside them.
#pragma once
#include <cstdint>
#include <vector>

struct D3DTexture;

struct TextureDevice {
    // A device texture whose pixels come from encoded image bytes, decoded
    // when first needed. With copyBytes it keeps a copy of its own (the
    // caller frees its bytes after the call); without, the bytes lie in the
    // game file's image and outlive it.
    D3DTexture* (*createFromImage)(const uint8_t* data, int64_t length, int32_t width,
                                   int32_t height, bool copyBytes, bool decodeOption) = nullptr;
    // An empty device texture (flags as the renderer's creation flags).
    D3DTexture* (*create)(int32_t width, int32_t height, uint32_t flags, int32_t format) = nullptr;
    // Copies pixels of the texture's format into it; false on a mismatch.
    bool (*fill)(D3DTexture* texture, const uint8_t* pixels, int64_t length, int32_t width,
                 int32_t height, int32_t format) = nullptr;
    // Replaces its pixels by decoded RGBA ones.
    bool (*upload)(D3DTexture* texture, const uint8_t* pixels, int32_t width, int32_t height) = nullptr;
    // Forgets it everywhere and deletes it.
    void (*destroy)(D3DTexture* texture) = nullptr;
    // Releases only its device resources (texture_flush); the record stays.
    void (*release)(D3DTexture* texture) = nullptr;
    // Whether it exists on the GPU, and making it exist there.
    bool (*onGPU)(const D3DTexture* texture) = nullptr;
    bool (*prepare)(D3DTexture* texture) = nullptr;
    bool (*isRenderTarget)(const D3DTexture* texture) = nullptr;
    // Its size as made (capped to the device's largest side).
    void (*size)(const D3DTexture* texture, int32_t* width, int32_t* height) = nullptr;
    // The owning texture id, and the page option of the TXTR record.
    void (*setId)(D3DTexture* texture, int32_t id) = nullptr;
    void (*setPageOption)(D3DTexture* texture, uint32_t option) = nullptr;
    // Releases the device resources of every texture, or of those without
    // the keep flag.
    void (*releaseAll)(bool all) = nullptr;
    bool (*formatSupported)(int32_t format) = nullptr;
    // Draws what the vertex batch holds (before textures are freed).
    void (*flushBatch)() = nullptr;
    // Read-back of a rectangle inside the texture as RGBA8 rows (the sprite
    // frame copies); false when it cannot be read. The texture's format.
    bool (*readRect)(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                     std::vector<uint8_t>* pixels) = nullptr;
    int32_t (*format)(const D3DTexture* texture) = nullptr;
};

// What the textured-quad primitives draw into: the frame's vertex batch and
// the drawing state they read. Vertices are the engine's 24-byte textured
// vertex {u, v, colour, x, y, z}.
struct QuadTarget {
    // Reserves count vertices of the primitive kind (4 triangle list, 6
    // triangle fan) for the texture; none when nothing can be drawn.
    void* (*allocVerts)(int kind, D3DTexture* texture, int count) = nullptr;
    float (*depth)() = nullptr;  // the current draw depth (z)
    // The four corner colours (top-left, top-right, bottom-right,
    // bottom-left) for a colour and alpha, corner ids marked when on.
    void (*cornerColours)(uint32_t colour, float alpha, uint32_t out[4]) = nullptr;
    bool (*cornerIds)() = nullptr;
    float (*drawAlpha)() = nullptr;
    // The current drawing area (left, top, right, bottom).
    void (*drawArea)(float* left, float* top, float* right, float* bottom) = nullptr;
    bool (*orthographic)() = nullptr;  // the current camera's projection
    bool (*version2)() = nullptr;      // a version-2 data file
};

const QuadTarget& Texture_QuadTarget();
void Texture_SetQuadTarget(const QuadTarget& target);

// The installed device (a table whose entries may be null).
const TextureDevice& Texture_Device();
void Texture_SetDevice(const TextureDevice& device);
