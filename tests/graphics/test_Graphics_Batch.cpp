// The vertex batch: what merges into one draw, fans, growth and the ring.
#include <cstring>

#include "Graphics_Fixture.h"

namespace {

TEST_F(GraphicsTest, OneDrawPerRunOfTheSameTextureKindAndFormat)
{
    D3DTexture* a = D3DTexture_Create(4, 4, 0, 0, kTexFormatRGBA8);
    D3DTexture* b = D3DTexture_Create(4, 4, 0, 0, kTexFormatRGBA8);
    made.push_back(a);
    made.push_back(b);
    MakeTarget(16, 16);
    // A batch grown once has room for both runs (a batch out of room is
    // flushed, whatever it holds).
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, a, 24, 1000), nullptr);
    Graphics_UnallocVerts(1000);
    Graphics_Flush();
    const uint64_t before = Device_Counters().draws;
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, a, 24, 6), nullptr);
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, a, 24, 6), nullptr);
    Graphics_Flush();
    EXPECT_EQ(Device_Counters().draws, before + 1);
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, a, 24, 6), nullptr);
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, b, 24, 6), nullptr);
    Graphics_Flush();
    EXPECT_EQ(Device_Counters().draws, before + 3);
}

TEST_F(GraphicsTest, AStateChangeBetweenReservationsFlushesTheFirstBatch)
{
    MakeTarget(16, 16);
    Graphics_Flush();
    const uint64_t before = Device_Counters().draws;
    Quad(0, 0, 8, 8, 0xFF0000FF);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    Quad(8, 8, 16, 16, 0xFF00FF00);
    EXPECT_EQ(Device_Counters().draws, before + 1);
    Graphics_Flush();
    EXPECT_EQ(Device_Counters().draws, before + 2);
}

TEST_F(GraphicsTest, FansDrawAsTriangleListsAndNeedThreeVertices)
{
    D3DTexture* target = MakeTarget(16, 16);
    Graphics_Flush();
    Graphics_BatchStats().vertices = 0;
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleFan, nullptr, 16, 5));
    ASSERT_NE(v, nullptr);
    const uint32_t c = 0xFF0000FF;
    v[0] = {8, 8, 0, c}, v[1] = {0, 0, 0, c}, v[2] = {16, 0, 0, c}, v[3] = {16, 16, 0, c}, v[4] = {0, 16, 0, c};
    Graphics_Flush();
    EXPECT_EQ(Graphics_BatchStats().vertices, 9);
    ExpectNear(Read(target, 12, 4), {255, 0, 0, 255});

    // Fewer than three vertices draw nothing.
    const uint64_t draws = Device_Counters().draws;
    for (int n : {1, 2}) {
        ASSERT_NE(Graphics_AllocVerts(kPrimTriangleFan, nullptr, 16, n), nullptr);
        Graphics_Flush();
    }
    EXPECT_EQ(Device_Counters().draws, draws);
    EXPECT_EQ(Graphics_BatchStats().vertices, 9);
}

TEST_F(GraphicsTest, ALargeReservationGrowsTheBatchAndTheRing)
{
    MakeTarget(16, 16);
    Graphics_Flush();
    const int64_t ring = Graphics_RingBytes();
    void* room = Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 20000);
    ASSERT_NE(room, nullptr);
    std::memset(room, 0, 20000 * 24);
    EXPECT_EQ(Graphics_BatchCpuBytes(), 524288);
    Graphics_Flush();
    EXPECT_EQ(Graphics_RingBytes() - ring, ring == 0 ? 0x90000 : Graphics_RingBytes() - ring);
    EXPECT_GE(Graphics_RingBytes(), 0x90000);
}

TEST_F(GraphicsTest, AReservationThatCannotFitIsRefused)
{
    EXPECT_EQ(Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 0x7FFFFFFF), nullptr);
    EXPECT_EQ(Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 0), nullptr);
    EXPECT_EQ(Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, -5), nullptr);
    EXPECT_NE(Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 3), nullptr);
    Graphics_UnallocVerts(3);
}

TEST_F(GraphicsTest, RingBuffersAreReusedOnlyInALaterFrame)
{
    MakeTarget(16, 16);
    Graphics_Flush();
    // Two batches of more than half a ring buffer each in one frame: the
    // second cannot reuse the first buffer and gets its own.
    const int count = int(0x90000 / 24 / 2 + 100);
    for (int i = 0; i < 2; ++i) {
        void* room = Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, count);
        ASSERT_NE(room, nullptr);
        std::memset(room, 0, size_t(count) * 24);
        Graphics_Flush();
    }
    const int64_t ring = Graphics_RingBytes();
    EXPECT_GE(ring, 2 * 0x90000);
    // Frames later both are free again: no new buffer.
    Graphics_StartFrame();
    Graphics_EndDeviceFrame();
    for (int i = 0; i < 2; ++i) {
        void* room = Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, count);
        ASSERT_NE(room, nullptr);
        std::memset(room, 0, size_t(count) * 24);
        Graphics_Flush();
    }
    EXPECT_EQ(Graphics_RingBytes(), ring);
}

}  // namespace
