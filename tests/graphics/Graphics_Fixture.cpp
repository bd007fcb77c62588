/*
 * Brings up a window and renderer for each test and takes them down again, with drawing and
 * reading helpers between. The drawing helpers write vertices straight into the memory the batch
 * hands out, so nothing need reach a target until the batch is flushed. Targets are recorded in
 * made, which TearDown empties before the renderer shuts down.
 */
#include "Graphics_Fixture.h"
#include "sprite/Texture_DeviceRenderer.h"

#include <cstdlib>

#include "graphics/VertexFormat.h"

void GraphicsTest::SetUp()
{
    PlatformWindowDesc desc;
    desc.width = kWindowWidth;
    desc.height = kWindowHeight;
    ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
    Graphics_ResetPacing();
    Texture_InstallRenderer();
    ASSERT_TRUE(Graphics_Init(kWindowWidth, kWindowHeight, 0));
    // Reset after Graphics_Init, so that a test's counts leave out the device work of starting up.
    Device_Counters() = DeviceCounters{};
}

void GraphicsTest::TearDown()
{
    // Queued vertices may still refer to textures in made, so they are drawn before those are
    // deleted.
    Graphics_Flush();
    for (D3DTexture* t : made) D3DTexture_Delete(t);
    made.clear();
    VertexFormat_FreeAll();
    Graphics_Shutdown();
    GR_Texture_FreeAll();
    Platform_VideoQuit();
}

D3DTexture* GraphicsTest::MakeTarget(int width, int height)
{
    D3DTexture* t = D3DTexture_Create(width, height, 0, kTexCreateRenderTarget | kTexCreateDepth, kTexFormatRGBA8);
    made.push_back(t);
    BindTarget(t);
    const float black[4] = {0, 0, 0, 0};
    // The clears below go directly to the device handles, so the device texture has to exist by
    // now.
    D3DTexture_EnsureDeviceTexture(t, false, -1, nullptr, 0, 0);
    Device_ClearRenderTarget(t->device->texture, black);
    Device_ClearDepthStencil(t->device->depth, 1.0f, 0);
    return t;
}

void GraphicsTest::BindTarget(D3DTexture* target)
{
    Graphics_SetRenderTarget(0, target);
    Graphics_SetViewPort(0, 0, target->width, target->height);
    Graphics_SetViewArea(0, 0, float(target->width), float(target->height), 0);
}

void GraphicsTest::Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z)
{
    // 16 is the size of a ColourVertex: three floats and a colour word. The two triangles share
    // the diagonal from (x1, y0) to (x0, y1).
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 6));
    ASSERT_NE(v, nullptr);
    v[0] = {x0, y0, z, colour};
    v[1] = {x1, y0, z, colour};
    v[2] = {x0, y1, z, colour};
    v[3] = {x1, y0, z, colour};
    v[4] = {x1, y1, z, colour};
    v[5] = {x0, y1, z, colour};
}

void GraphicsTest::Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour)
{
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 3));
    ASSERT_NE(v, nullptr);
    v[0] = {x0, y0, 0, colour};
    v[1] = {x1, y1, 0, colour};
    v[2] = {x2, y2, 0, colour};
}

Pixel GraphicsTest::Read(D3DTexture* target, int x, int y)
{
    std::vector<uint8_t> block = Graphics_GetTextureData(target, x, y, 1, 1);
    Pixel p{};
    // A block shorter than four bytes, such as an empty one for a point outside the target, gives
    // a pixel of zeros.
    if (block.size() >= 4) std::copy(block.begin(), block.begin() + 4, p.begin());
    return p;
}

Pixel GraphicsTest::ReadBack(int x, int y)
{
    // The back buffer is read from the device directly, so the batch must be drawn first.
    Graphics_Flush();
    Pixel p{};
    EXPECT_EQ(Device_ReadBackBuffer(x, y, 1, 1, p.data(), 4), kDeviceOk);
    return p;
}

void GraphicsTest::ExpectNear(const Pixel& got, const Pixel& want, int tolerance)
{
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(int(got[size_t(c)]), int(want[size_t(c)]), tolerance)
            << "channel " << c << ": got (" << int(got[0]) << ", " << int(got[1]) << ", " << int(got[2]) << ", "
            << int(got[3]) << ")";
    }
}
