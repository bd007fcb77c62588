// Matrices, views, frames and clears.
#include <cmath>

#include "Graphics_Fixture.h"
#include "graphics/D3DStateManager.h"

namespace {

// Checks the matrix builders on their own, then the views, cameras, frames and clears that rest on
// them. Points are row vectors multiplied from the left, so a translation sits in row 3 and world
// * view * projection is the order of combination. The fixture tests set a view or camera and read
// back the derived bounds, area or matrices. Those about flushing queue a quad and watch the draw
// counter, which shows whether a call forced the queue out.
void Apply(const Matrix44& m, const float in[3], float out[3])
{
    for (int j = 0; j < 3; ++j) out[j] = in[0] * m(0, j) + in[1] * m(1, j) + in[2] * m(2, j) + m(3, j);
}

// Indices 0, 5, 10 and 15 are the diagonal. The comparison is exact, so it suits matrices set to
// the identity, not ones computed to be near it.
bool IsIdentity(const Matrix44& m)
{
    for (int i = 0; i < 16; ++i) {
        if (m.m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    }
    return true;
}

TEST(MatrixTest, DegenerateProjectionsAreTheIdentity)
{
    Matrix44 m;
    // Each call has one degenerate input that would lead to a division by zero: an extent of 0
    // here, equal depth limits of 5 next, and an angle of 0 last.
    Matrix_BuildOrtho(&m, 0, 10, 1, 100);
    EXPECT_TRUE(IsIdentity(m));
    Matrix_BuildPerspective(&m, 10, 10, 5, 5);
    EXPECT_TRUE(IsIdentity(m));
    Matrix_BuildPerspectiveFov(&m, 0, 1, 1, 100);
    EXPECT_TRUE(IsIdentity(m));
}

TEST(MatrixTest, TheViewOfAViewAreaCentresItsMiddle)
{
    Matrix44 view;
    const float eye[3] = {320, 240, -16000}, at[3] = {320, 240, 0}, up[3] = {0, 1, 0};
    Matrix_BuildLookAt(&view, eye, at, up);
    const float p[3] = {320, 240, 0};
    float q[3];
    Apply(view, p, q);
    EXPECT_NEAR(q[0], 0, 1e-3);
    EXPECT_NEAR(q[1], 0, 1e-3);
    // The point lies 16000 in front of the eye. Floats of that size are about 0.001 apart, hence
    // the looser tolerance.
    EXPECT_NEAR(q[2], 16000, 1e-2);
}

TEST(MatrixTest, InvertLeavesASingularMatrixAlone)
{
    Matrix44 m;
    Matrix_Identity(&m);
    // A row of zeros makes the determinant zero, so there is no inverse. The copy shows that the
    // failed call wrote nothing.
    m(2, 0) = m(2, 1) = m(2, 2) = m(2, 3) = 0;
    Matrix44 copy = m;
    EXPECT_FALSE(Matrix_Invert(&m));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], copy.m[i]);

    Matrix44 a;
    Matrix_BuildRotationZ(&a, 30);
    a(3, 0) = 5, a(3, 1) = -7;
    // Matrix_Invert works in place, so it is given a copy and a stays available for the product.
    Matrix44 inverse = a, product;
    ASSERT_TRUE(Matrix_Invert(&inverse));
    Matrix_Multiply(&product, a, inverse);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5);
    Matrix44 fast;
    Matrix_MultiplyFast(&fast, a, inverse);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(fast.m[i], product.m[i], 1e-6);
}

TEST_F(GraphicsTest, ViewBoundsOfStraightAndRotatedViews)
{
    float b[4];
    Graphics_SetViewArea(0, 0, 640, 480, 0);
    Graphics_GetViewBounds(b);
    // A straight view is widened by 0.999 on each side.
    EXPECT_FLOAT_EQ(b[0], -0.999f);
    EXPECT_FLOAT_EQ(b[1], -0.999f);
    EXPECT_FLOAT_EQ(b[2], 640.999f);
    EXPECT_FLOAT_EQ(b[3], 480.999f);
    Graphics_SetViewArea(0, 0, 640, 480, 90);
    Graphics_GetViewBounds(b);
    // The view turns about its centre (320, 240), which swaps the half sizes: x runs over 320 -
    // 240 = 80 to 320 + 240 = 560, y over 240 - 320 = -80 to 240 + 320 = 560. No margin is added
    // here.
    EXPECT_NEAR(b[0], 80, 1e-3);
    EXPECT_NEAR(b[1], -80, 1e-3);
    EXPECT_NEAR(b[2], 560, 1e-3);
    EXPECT_NEAR(b[3], 560, 1e-3);
}

TEST_F(GraphicsTest, APerspectiveCameraShowsTheWholeRoom)
{
    Graphics_SetRoomSizeSource([](int* w, int* h) { *w = 1000, *h = 800; });
    Matrix44 view, projection;
    Matrix_Identity(&view);
    Matrix_BuildPerspectiveFov(&projection, 1.0f, 1.5f, 1, 1000);
    Graphics_SetCameraMatrices(view, projection, nullptr, nullptr);
    float area[5];
    // The perspective projection gives no single rectangle, so the area comes from the room size
    // source: origin 0, size 1000 by 800.
    Graphics_GetViewArea(area);
    EXPECT_EQ(area[0], 0);
    EXPECT_EQ(area[2], 1000);
    EXPECT_EQ(area[3], 800);
    Graphics_SetRoomSizeSource(nullptr);

    // An orthographic camera gives back the rectangle it was made from.
    Graphics_SetViewArea(100, 50, 320, 200, 0);
    // The current matrices are handed back in, so the rectangle has to be worked out from them,
    // which costs some rounding.
    Graphics_SetCameraMatrices(GR_Matrix(kMatrixView), GR_Matrix(kMatrixProjection), nullptr, nullptr);
    Graphics_GetViewArea(area);
    EXPECT_NEAR(area[0], 100, 1e-2);
    EXPECT_NEAR(area[1], 50, 1e-2);
    EXPECT_NEAR(area[2], 320, 1e-2);
    EXPECT_NEAR(area[3], 200, 1e-2);
}

TEST_F(GraphicsTest, StartingAFrameBindsTheWhitePlaceholderEverywhere)
{
    D3DTexture* t = D3DTexture_Create(4, 4, 0, 0, kTexFormatRGBA8);
    made.push_back(t);
    std::fill(t->pixels, t->pixels + 64, uint8_t(0));
    Graphics_SetTexture(3, t);
    ASSERT_TRUE(Graphics_StartFrame());
    // The query reports null for an empty stage; the white placeholder shows only in what a shader
    // reads.
    for (int stage = 0; stage < 8; ++stage) EXPECT_EQ(Graphics_BoundTexture(stage), nullptr);
    EXPECT_EQ(Graphics_GetRenderTarget(0), Graphics_GetScreenTarget());
    // An untextured draw through the textured shader reads white.
    D3DTexture* target = MakeTarget(4, 4);
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, 24, 4));
    ASSERT_NE(v, nullptr);
    v[0] = {0, 0, 0xFF00FFFF, 0, 0, 0};
    v[1] = {1, 0, 0xFF00FFFF, 4, 0, 0};
    v[2] = {0, 1, 0xFF00FFFF, 0, 4, 0};
    v[3] = {1, 1, 0xFF00FFFF, 4, 4, 0};
    // Red is the lowest byte of the vertex colour, so 0xFF00FFFF is (255, 255, 0, 255), and
    // multiplying by white leaves it so.
    ExpectNear(Read(target, 2, 2), {255, 255, 0, 255});
    Graphics_EndDeviceFrame();
}

TEST_F(GraphicsTest, SettingTheSameScreenSizeChangesNothing)
{
    int w = 0, h = 0;
    Graphics_GetScreenSize(&w, &h);
    MakeTarget(8, 8);
    Graphics_Flush();
    const uint64_t draws = Device_Counters().draws;
    Quad(0, 0, 1, 1, 0xFFFFFFFF);
    Graphics_SetScreenSize(w, h);
    // The quad is still queued: setting an equal size returns without a flush. One pixel less in
    // width sends it out, which is the one extra draw below.
    EXPECT_EQ(Device_Counters().draws, draws);
    Graphics_SetScreenSize(w - 1, h);
    EXPECT_EQ(Device_Counters().draws, draws + 1);
}

TEST_F(GraphicsTest, SettingTheWorldMatrixLeavesTheViewProjectionFlag)
{
    GR_Matrix_ClearViewProjectionChanged();
    Matrix44 world;
    Matrix_BuildRotationZ(&world, 90);
    world(3, 0) = 10;
    GR_Matrix_Set(kMatrixWorld, world.m);
    EXPECT_FALSE(GR_Matrix_ViewProjectionChanged());
    Matrix44 expected;
    Matrix_Multiply(&expected, world, GR_Matrix(kMatrixView));
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(GR_Matrix(kMatrixWorldView).m[i], expected.m[i]);
    // The result is also the left input here, so this relies on Matrix_Multiply reading its inputs
    // before overwriting them.
    Matrix_Multiply(&expected, expected, GR_Matrix(kMatrixProjection));
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(GR_Matrix(kMatrixWorldViewProjection).m[i], expected.m[i]);
    GR_Matrix_Set(kMatrixView, world.m);
    EXPECT_TRUE(GR_Matrix_ViewProjectionChanged());
}

TEST_F(GraphicsTest, APartialViewportClearsOnlyItsPixelsInTheFullClearsColour)
{
    D3DTexture* target = MakeTarget(16, 16);
    Graphics_Clear(0x80336699u, 1.0f, 1);
    // The colour has red in its lowest byte: 0x80336699 reads back as 0x99, 0x66, 0x33 with alpha
    // 0x80. This pixel is the reference for the partial clear.
    const Pixel full = Read(target, 0, 0);
    ExpectNear(full, {0x99, 0x66, 0x33, 0x80});
    Graphics_Clear(0xFF000000u, 1.0f, 1);
    Graphics_SetViewPort(4, 4, 8, 8);
    Graphics_Clear(0x80336699u, 1.0f, 3);
    // The viewport covers pixels 4 to 11 both ways, so (4, 4) and (11, 11) are its corners and (3,
    // 4) and (12, 12) lie just outside. With no tolerance, the drawn clear must round exactly as
    // the full one does.
    ExpectNear(Read(target, 4, 4), full, 0);
    ExpectNear(Read(target, 11, 11), full, 0);
    ExpectNear(Read(target, 3, 4), {0, 0, 0, 255}, 0);
    ExpectNear(Read(target, 12, 12), {0, 0, 0, 255}, 0);
    // The drawn clear put back the states and matrices it changed.
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_BlendEnable), 1u);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_ZTestEnable), 0u);
    // 2 / 16 belongs to the 16 pixel wide target; a projection left over from the 8 pixel viewport
    // would give 2 / 8.
    EXPECT_FLOAT_EQ(GR_Matrix(kMatrixProjection).m[0], 2.0f / 16.0f);
}

TEST_F(GraphicsTest, ClearingWithNoFlagsDoesNothingNotEvenAFlush)
{
    D3DTexture* target = MakeTarget(8, 8);
    Graphics_Flush();
    const uint64_t draws = Device_Counters().draws;
    Quad(0, 0, 8, 8, 0xFF0000FF);
    Graphics_Clear(0xFFFFFFFF, 1.0f, 0);
    // The red quad is still waiting in the queue, and the read below finds it drawn and not
    // covered by white.
    EXPECT_EQ(Device_Counters().draws, draws);
    ExpectNear(Read(target, 1, 1), {255, 0, 0, 255});
}

}  // namespace
