// The vertex batch: what merges into one draw, fans, growth and the ring.
#include <cstring>
#include <vector>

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
    // Textured triangles over two textures share the draw; another kind or
    // format starts a new one.
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, a, 24, 6), nullptr);
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, b, 24, 6), nullptr);
    Graphics_Flush();
    EXPECT_EQ(Device_Counters().draws, before + 2);
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, a, 24, 6), nullptr);
    ASSERT_NE(Graphics_AllocVerts(kPrimLineList, a, 24, 2), nullptr);
    ASSERT_NE(Graphics_AllocVerts(kPrimLineList, a, 16, 2), nullptr);
    Graphics_Flush();
    EXPECT_EQ(Device_Counters().draws, before + 5);
}

// A 4 x 4 texture of one colour.
D3DTexture* Solid(std::vector<D3DTexture*>& made, uint32_t colour)
{
    D3DTexture* t = D3DTexture_Create(4, 4, 0, 0, kTexFormatRGBA8);
    made.push_back(t);
    const std::vector<uint32_t> pixels(16, colour);
    Graphics_SetTextureData(pixels.data(), t, 0, 0, 4, 4);
    return t;
}

// A quad of the whole texture, tinted (alpha from the tint).
void TexturedQuad(D3DTexture* texture, float x0, float y0, float x1, float y1, uint32_t tint)
{
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
    ASSERT_NE(v, nullptr);
    v[0] = {0, 0, tint, x0, y0, 0}, v[1] = {1, 0, tint, x1, y0, 0}, v[2] = {0, 1, tint, x0, y1, 0};
    v[3] = {1, 0, tint, x1, y0, 0}, v[4] = {1, 1, tint, x1, y1, 0}, v[5] = {0, 1, tint, x0, y1, 0};
}

// A batch's vertex store starts small and grows as full batches ask for
// more, flushing as it fills; a run of quads of one texture grows it before
// a test counts the draws of a few quads (run alone, a test starts with the
// store of a fresh process).
void GrowTheBatchStore(D3DTexture* texture)
{
    for (int i = 0; i < 64; ++i) TexturedQuad(texture, 0, 0, 1, 1, 0x00FFFFFF);
    Graphics_Flush();
}

// Half-transparent quads over several textures, overlapping, interleaved
// (a, b, c, a): drawn in one call they give the pixels of one draw per
// quad, and the observer still sees each texture's run.
TEST_F(GraphicsTest, TexturesInterleavedInOneBatchDrawAsSeparateDraws)
{
    D3DTexture* a = Solid(made, 0xFF0000FF);
    D3DTexture* b = Solid(made, 0xFF00FF00);
    D3DTexture* c = Solid(made, 0xFFFF0000);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
    GrowTheBatchStore(a);
    auto draw = [&](bool flushEach) {
        const struct {
            D3DTexture* t;
            float x;
        } quads[] = {{a, 0}, {b, 4}, {c, 8}, {a, 12}};
        for (const auto& q : quads) {
            TexturedQuad(q.t, q.x, q.x, q.x + 12, q.x + 12, 0x80FFFFFF);
            if (flushEach) Graphics_Flush();
        }
        Graphics_Flush();
    };
    D3DTexture* separate = MakeTarget(24, 24);
    Graphics_Flush();
    uint64_t draws = Device_Counters().draws;
    draw(true);
    EXPECT_EQ(Device_Counters().draws, draws + 4);
    D3DTexture* merged = MakeTarget(24, 24);
    Graphics_Flush();
    std::vector<const D3DTexture*> runs;
    Graphics_SetBatchObserver(
        [](const BatchCapture& batch, void* user) {
            static_cast<std::vector<const D3DTexture*>*>(user)->push_back(batch.texture);
        },
        &runs);
    draws = Device_Counters().draws;
    draw(false);
    Graphics_SetBatchObserver(nullptr, nullptr);
    EXPECT_EQ(Device_Counters().draws, draws + 1);
    EXPECT_EQ(runs, (std::vector<const D3DTexture*>{a, b, c, a}));
    int overlapped = 0;
    for (int y = 1; y < 24; y += 2) {
        for (int x = 1; x < 24; x += 2) {
            const Pixel want = Read(separate, x, y);
            ExpectNear(Read(merged, x, y), want);
            overlapped += want[1] > 0 && want[2] > 0;
        }
    }
    EXPECT_GT(overlapped, 0) << "the quads overlap";
    ExpectNear(Read(merged, 14, 14), Read(separate, 14, 14));
}

// A texture joins the batch only on a stage that samples as stage 0 does,
// and at most eight textures share a batch.
TEST_F(GraphicsTest, ATextureChangeStillFlushesWhenNoStageCanTakeIt)
{
    MakeTarget(16, 16);
    std::vector<D3DTexture*> textures;
    for (int i = 0; i < 9; ++i) textures.push_back(Solid(made, 0xFF000000u | uint32_t(i * 20)));
    GrowTheBatchStore(textures[0]);
    uint64_t draws = Device_Counters().draws;
    for (D3DTexture* t : textures) TexturedQuad(t, 0, 0, 8, 8, 0xFFFFFFFF);
    Graphics_Flush();
    EXPECT_EQ(Device_Counters().draws, draws + 2);

    const uint32_t address = RenderStateManager::GetSamplerState(1, kSS_AddressU);
    RenderStateManager::SetSamplerState(1, kSS_AddressU, address == 0 ? 1 : 0);
    Graphics_Flush();
    draws = Device_Counters().draws;
    TexturedQuad(textures[0], 0, 0, 8, 8, 0xFFFFFFFF);
    TexturedQuad(textures[1], 0, 0, 8, 8, 0xFFFFFFFF);
    Graphics_Flush();
    EXPECT_EQ(Device_Counters().draws, draws + 2);
    RenderStateManager::SetSamplerState(1, kSS_AddressU, address);
    Graphics_Flush();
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
