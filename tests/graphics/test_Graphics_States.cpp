// The render-state shadow, the GPU state stack and what reaches the device
// (counted by the device layer).
#include "Graphics_Fixture.h"
#include "graphics/D3DStateManager.h"

namespace {

// Checks the render-state shadow by what it lets through to the device. Values set on
// RenderStateManager wait there as dirty entries until Graphics_Flush and
// D3DStateManager::Flush(true) run, and Device_Counters tells how many state objects that cost.
// The counting tests therefore flush first, take the counter, make their change, flush again and
// compare the difference. The others read the shadow back directly, through the save stack, the
// index limits and the blend modes.
TEST_F(GraphicsTest, AStateSetAndSetBackCostsNothing)
{
    Graphics_Flush();
    D3DStateManager::Flush(true);
    const uint64_t blends = Device_Counters().blendStates;
    RenderStateManager::SetRenderState(kRS_SrcBlend, 2);
    EXPECT_NE(RenderStateManager::AnyDirty(), 0u);
    RenderStateManager::SetRenderState(kRS_SrcBlend, 5);
    // Going back to 5, the value last flushed, clears the dirty mark again: the shadow compares
    // with what was flushed and does not merely note each write.
    EXPECT_EQ(RenderStateManager::AnyDirty(), 0u);
    Graphics_Flush();
    D3DStateManager::Flush(true);
    EXPECT_EQ(Device_Counters().blendStates, blends);

    RenderStateManager::SetRenderState(kRS_SrcBlend, 2);
    Graphics_Flush();
    D3DStateManager::Flush(true);
    EXPECT_EQ(Device_Counters().blendStates, blends + 1);
}

TEST_F(GraphicsTest, RenderStateIndicesOutsideTheTableAreIgnored)
{
    // The table has entries 0 to 35, so 36 is the first index past its end and -1 the last before
    // its start.
    for (int index : {-1, 36, 64, 1000}) {
        RenderStateManager::SetRenderState(index, 7);
        EXPECT_EQ(RenderStateManager::GetRenderState(index), 0u) << index;
    }
    EXPECT_EQ(RenderStateManager::AnyDirty(), 0u);
    // The last valid entry keeps its 6; a write of 7 that slipped past the end check by one would
    // show here.
    EXPECT_EQ(RenderStateManager::GetRenderState(35), 6u);
}

TEST_F(GraphicsTest, SamplersReachTheDeviceOnlyOnStagesWithATexture)
{
    D3DTexture* texture = D3DTexture_Create(4, 4, 0, 0, kTexFormatRGBA8);
    made.push_back(texture);
    Graphics_Flush();
    D3DStateManager::Flush(true);
    const uint64_t before = Device_Counters().samplerStates;
    // Stage 6 holds no texture: the change waits.
    RenderStateManager::SetSamplerState(6, kSS_AddressU, 0);
    Graphics_Flush();
    D3DStateManager::Flush(true);
    EXPECT_EQ(Device_Counters().samplerStates, before);
    Graphics_SetTexture(6, texture);
    // The waiting change goes out now that stage 6 has a texture, without being set again.
    D3DStateManager::Flush(true);
    EXPECT_EQ(Device_Counters().samplerStates, before + 1);
    // Stages 3 to 7 reach the device like the first ones.
    for (int stage = 3; stage < 8; ++stage) Graphics_SetTexture(stage, texture);
    D3DStateManager::Flush(true);
    // Taken after the textures are bound, because binding may itself send samplers. The new bias
    // then costs one sampler for each of stages 3 to 7, five in all.
    const uint64_t bound = Device_Counters().samplerStates;
    for (int stage = 3; stage < 8; ++stage) RenderStateManager::SetSamplerState(stage, kSS_MipBias, 0x3F800000);
    Graphics_Flush();
    D3DStateManager::Flush(true);
    EXPECT_EQ(Device_Counters().samplerStates, bound + 5);
}

TEST_F(GraphicsTest, TheStateStackHolds31SavesAndReportsTheRest)
{
    for (int i = 0; i < 31; ++i) {
        RenderStateManager::SetRenderState(kRS_AlphaRef, uint32_t(i));
        RenderStateManager::SaveState();
    }
    EXPECT_EQ(RenderStateManager::StackDepth(), 31);
    RenderStateManager::SetRenderState(kRS_AlphaRef, 99);
    RenderStateManager::SaveState();  // out of space: the depth stays
    EXPECT_EQ(RenderStateManager::StackDepth(), 31);
    // The refused save stored nothing, so 99 is lost and the 31st save comes back with its 30. The
    // newest save left is then the one holding 29.
    RenderStateManager::RestoreState(false);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_AlphaRef), 30u);
    EXPECT_EQ(RenderStateManager::PeekPrevState(kRS_AlphaRef), 29u);
    while (RenderStateManager::StackDepth() > 0) RenderStateManager::RestoreState(false);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_AlphaRef), 0u);
    // Below the bottom: entry 0 again, the depth stays 0.
    RenderStateManager::SetRenderState(kRS_AlphaRef, 50);
    RenderStateManager::RestoreState(false);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_AlphaRef), 0u);
    EXPECT_EQ(RenderStateManager::StackDepth(), 0);
    // With nothing saved the answer is 0, not the current source blend.
    EXPECT_EQ(RenderStateManager::PeekPrevState(kRS_SrcBlend), 0u);
}

TEST_F(GraphicsTest, PeekPrevStateReadsTheLastSavedSet)
{
    RenderStateManager::SetRenderState(kRS_SrcBlend, 2);
    RenderStateManager::SaveState();
    RenderStateManager::SetRenderState(kRS_SrcBlend, 9);
    // The saved 2 is read, not the current 9; an index past the table gives 0 here too.
    EXPECT_EQ(RenderStateManager::PeekPrevState(kRS_SrcBlend), 2u);
    EXPECT_EQ(RenderStateManager::PeekPrevState(36), 0u);
    RenderStateManager::RestoreState(false);
}

TEST_F(GraphicsTest, AFreedTextureLeavesItsSavedStageEmpty)
{
    D3DTexture* texture = D3DTexture_Create(4, 4, 0, 0, kTexFormatRGBA8);
    Graphics_SetTexture(2, texture);
    RenderStateManager::SaveState();
    Graphics_SetTexture(2, nullptr);
    // The saved set still refers to this texture. Deleting it has to empty that entry, or the
    // restore below would bind freed memory. The test deletes it itself, so it was not added to
    // made.
    D3DTexture_Delete(texture);
    RenderStateManager::RestoreState(true);
    EXPECT_EQ(RenderStateManager::GetTexture(2), nullptr);
    EXPECT_EQ(Graphics_BoundTexture(2), nullptr);
}

TEST_F(GraphicsTest, BlendModesSetColourAndAlphaFactorsAlike)
{
    // The numbers are blend factors as in the draw tests' Factor: kind 1 takes source * source
    // alpha (5) plus the whole destination (2), while kind 3 drops the source (1) and keeps
    // destination * (1 - source colour) (4). Kinds 0 and 7 give the same pair.
    const struct {
        int kind;
        uint32_t src, dest;
    } cases[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}};
    for (const auto& c : cases) {
        Graphics_SetBlendMode(c.kind);
        EXPECT_EQ(RenderStateManager::GetRenderState(kRS_SrcBlend), c.src) << c.kind;
        EXPECT_EQ(RenderStateManager::GetRenderState(kRS_DestBlend), c.dest) << c.kind;
        EXPECT_EQ(RenderStateManager::GetRenderState(kRS_SrcBlendAlpha), c.src) << c.kind;
        EXPECT_EQ(RenderStateManager::GetRenderState(kRS_DestBlendAlpha), c.dest) << c.kind;
    }
}

}  // namespace
