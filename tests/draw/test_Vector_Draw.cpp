// Vector sprites drawn offscreen and read back: a clip layer masks the
// objects up to its clip depth through the stencil buffer and the next
// object is drawn whole; anti-aliasing fringes fade a fill's edge over
// about one pixel, and draw nothing while anti-aliasing is off.
#include <gtest/gtest.h>

#include <vector>

#include "GameData_Sprites.h"
#include "graphics/Graphics_Fixture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/Texture_PageEntry.h"

namespace {

GameDataVectorShape Rect(float x0, float y0, float x1, float y1, uint32_t colour)
{
    GameDataVectorShape s;
    s.vertices = {x0, y0, x1, y0, x1, y1, x0, y1};
    s.triangles = {0, 1, 2, 0, 2, 3};
    s.colour = colour;
    return s;
}

class VectorDraw : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        Sprite_Hooks().cullingOff = [] { return true; };
        // Solid fills sample the first frame-list entry's top-left texel.
        std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
        TexturePageEntry e;
        e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = 4;
        e.originalWidth = e.originalHeight = 4;
        e.texturePage = GR_Texture_CreateFromRGBA(4, 4, white.data());
        m_entry = TPE_Get(TPE_Add(e));
        m_target = MakeTarget(16, 16);
        Graphics_SetDepth(0);
        VectorSprite_SetAntiAliasLevel(1.0f);  // the start-up's level
    }
    void TearDown() override
    {
        VectorSprite_SetAntiAlias(false);
        Sprite_Hooks().cullingOff = nullptr;
        Sprite_Shutdown();
        TPE_Clear();
        GraphicsTest::TearDown();
    }
    CSprite* Load(const std::vector<GameDataVectorShape>& shapes)
    {
        const std::vector<uint8_t> payload = GameData_VectorPayload(shapes, 16, 16);
        auto* s = new CSprite();
        s->frames = {m_entry};
        EXPECT_TRUE(Sprite_LoadVectorData(s, payload.data(), payload.size(), 0, 0, true));
        Sprite_Add(s);
        return s;
    }
    void Draw(CSprite* s)
    {
        BindTarget(m_target);
        Graphics_Clear(0, 1.0f, 3);
        s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        Graphics_Flush();
    }
    Pixel At(int x, int y) { return Read(m_target, x, y); }

    TexturePageEntry* m_entry = nullptr;
    D3DTexture* m_target = nullptr;
};

TEST_F(VectorDraw, AClipLayerMasksTheObjectsUpToItsDepth)
{
    GameDataVectorShape clip = Rect(0, 0, 8, 8, 0xFFFFFFFFu);
    clip.clipDepth = 2;
    CSprite* s = Load({clip, Rect(0, 0, 16, 16, 0xFF0000FFu), Rect(12, 12, 16, 16, 0xFF00FF00u)});
    Draw(s);
    // Red only inside the clip; the clip itself draws no colour; the
    // object at depth 3 closed the clip and is drawn whole.
    ExpectNear(At(4, 4), {254, 0, 0, 254}, 2);
    ExpectNear(At(12, 4), {0, 0, 0, 0}, 0);
    ExpectNear(At(4, 12), {0, 0, 0, 0}, 0);
    ExpectNear(At(14, 14), {0, 254, 0, 254}, 2);
    // The stencil states are back as they were.
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_StencilEnable), 0u);
}

TEST_F(VectorDraw, FringesFadeTheEdgeOverAPixel)
{
    GameDataVectorShape square = Rect(4, 4, 12, 12, 0xFF0000FFu);
    square.fringe = true;
    CSprite* s = Load({square});
    Draw(s);
    EXPECT_EQ(At(12, 8)[0], 0) << "no fringe while anti-aliasing is off";
    VectorSprite_SetAntiAlias(true);
    Draw(s);
    EXPECT_GE(At(11, 8)[0], 250);
    // The pixel just outside the edge is half covered by the fading fringe;
    // two pixels out nothing is drawn.
    EXPECT_GT(At(12, 8)[0], 40);
    EXPECT_LT(At(12, 8)[0], 215);
    EXPECT_GT(At(8, 3)[0], 40);
    EXPECT_LT(At(8, 3)[0], 215);
    EXPECT_EQ(At(14, 8)[0], 0);
}

}  // namespace
