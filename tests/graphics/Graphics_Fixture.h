// A renderer on the offscreen window, with helpers that draw through the
// batch and read pixels back. Colours are words whose bytes in memory are
// red, green, blue, alpha (0xAABBGGRR).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Transform.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Window.h"
#include "sprite/GR_Texture.h"

using Pixel = std::array<uint8_t, 4>;

struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

class GraphicsTest : public ::testing::Test {
protected:
    static constexpr int kWindowWidth = 96;
    static constexpr int kWindowHeight = 64;

    void SetUp() override;
    void TearDown() override;

    // A render target with depth, bound as target 0 with a view of its
    // size (near plane and depths as the view area sets them).
    D3DTexture* MakeTarget(int width, int height);
    void BindTarget(D3DTexture* target);
    // Two triangles (a triangle list) in the colour at depth z.
    void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f);
    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour);
    Pixel Read(D3DTexture* target, int x, int y);
    Pixel ReadBack(int x, int y);
    static void ExpectNear(const Pixel& got, const Pixel& want, int tolerance = 1);

    std::vector<D3DTexture*> made;
};
