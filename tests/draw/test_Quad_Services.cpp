// What the textured quads ask of the layers above them, as the runner
// installs it: the colour sets of the draw state (corner ids included) and
// the current camera's orthographic test for tiling.
#include <cstring>

#include "../graphics/Graphics_Fixture.h"
#include "data/Game_File.h"
#include "draw/GR_Draw.h"
#include "room/Camera.h"
#include "run/Run_Hooks.h"
#include "sprite/GR_Quads.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Draws textured quads through the hooks the runner installs and checks two things they take from
// higher layers: per-corner colours and whether tiling applies. The first test swaps the vertex
// allocator for a fixed buffer and reads the colours there; the second renders to a target and
// reads pixels back. Corner ids, the active camera and the version flag are global, so teardown
// resets them before the base fixture's own teardown.
class QuadServices : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        Run_InstallHooks();
        GR_Draw_Init();
        g_GameFile.version2 = true;
    }
    void TearDown() override
    {
        GR_Draw_SetCornerIds(false);
        Camera_Manager().SetActiveCamera(-1);
        g_GameFile.version2 = false;
        GraphicsTest::TearDown();
    }
    // A 4 x 4 red page, whole as one entry.
    TexturePageEntry RedEntry()
    {
        uint32_t pixels[16];
        for (uint32_t& p : pixels) p = 0xFF0000FF;
        TexturePageEntry entry;
        entry.sourceWidth = entry.sourceHeight = entry.targetWidth = entry.targetHeight = 4;
        entry.originalWidth = entry.originalHeight = 4;
        entry.texturePage = GR_Texture_CreateFromRGBA(4, 4, reinterpret_cast<const uint8_t*>(pixels));
        return entry;
    }
};

QuadVertex g_written[6];
// Ignores its arguments, so each quad overwrites the last and must be checked before the next
// draw.
void* Written(int, D3DTexture*, int) { return g_written; }

TEST_F(QuadServices, QuadsTakeTheDrawStatesColourSetWithCornerIds)
{
    const QuadTarget installed = Texture_QuadTarget();
    TexturePageEntry entry = RedEntry();
    // Copying the installed target keeps its other callbacks; only vertex allocation is
    // redirected.
    QuadTarget recording = installed;
    recording.allocVerts = Written;
    Texture_SetQuadTarget(recording);
    struct Case {
        bool ids;
        uint32_t colour;
        // With ids on, bits 0 and 16 of the colour are replaced by the corner's number: 0x204060
        // gives ...61 top-right, 0x21... bottom-right, and both bottom-left.
        uint32_t want[4];  // top-left, top-right, bottom-right, bottom-left
    } cases[] = {
        {false, 0xFFFFFF, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {true, 0xFFFFFF, {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}},
        {true, 0x204060, {0xFF204060u, 0xFF204061u, 0xFF214060u, 0xFF214061u}},
    };
    for (const Case& c : cases) {
        GR_Draw_SetCornerIds(c.ids);
        ASSERT_TRUE(GR_TPE_Draw(&entry, 0, 0, 0, 0, 1, 1, 0, c.colour, 1.0f));
        // The quad's triangles: corners 0, 1, 2 and 2, 3, 0.
        const int corner[4] = {0, 1, 2, 4};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(g_written[corner[k]].colour, c.want[k]) << c.ids << " corner " << k;
    }
    Texture_SetQuadTarget(installed);
}

TEST_F(QuadServices, TiledQuadsTileOnlyUnderAnOrthographicCamera)
{
    D3DTexture* target = MakeTarget(32, 32);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    TexturePageEntry entry = RedEntry();

    const int id = Camera_Manager().CreateCamera();
    CCamera* camera = Camera_Manager().GetCamera(id);
    ASSERT_NE(camera, nullptr);
    Matrix44 perspective;
    Matrix_Identity(&perspective);
    // Moving the 1 from (3, 3) to (2, 3) makes w follow z instead of staying 1, as a perspective
    // projection does.
    perspective(2, 3) = 1.0f;
    perspective(3, 3) = 0.0f;
    camera->SetProjMat(perspective);
    Camera_Manager().SetActiveCamera(id);
    ASSERT_TRUE(GR_TPE_DrawTiled(&entry, 0, 0, 0, 0, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    Graphics_Flush();
    ExpectNear(Read(target, 1, 1), {255, 0, 0, 255});
    // x = 21 lies in the sixth 4-pixel tile, so it stays clear if only one copy is drawn.
    ExpectNear(Read(target, 21, 1), {0, 0, 0, 0});

    // With no active camera tiling goes ahead. The target isn't cleared between draws, so the
    // untiled case has to come first.
    Camera_Manager().SetActiveCamera(-1);
    ASSERT_TRUE(GR_TPE_DrawTiled(&entry, 0, 0, 0, 0, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    Graphics_Flush();
    ExpectNear(Read(target, 21, 1), {255, 0, 0, 255});
    Camera_Manager().DestroyCamera(id);
}

}  // namespace
