// The surface table and the surface stack on the offscreen renderer.
#include <string>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "Batch_Capture.h"
#include "draw/App_Surface.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "draw/Surface_Builtins.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "host/Error.h"
#include "sprite/TBitmap.h"

namespace {

std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

class Surfaces : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        Errors().clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { Errors().emplace_back(message); });
    }
    void TearDown() override
    {
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        GR_Surface_FreeAll();
        Error_SetScriptHooks(nullptr, nullptr);
        GraphicsTest::TearDown();
    }
    int32_t Make(int w = 8, int h = 8, int32_t format = 6)
    {
        const int32_t id = GR_Surface_Create(w, h, -1, format);
        EXPECT_GE(id, 0);
        return id;
    }
};

TEST_F(Surfaces, IdsAreNeverReused)
{
    const int32_t a = Make(), b = Make(), c = Make();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    GR_Surface_Free(b, false);
    EXPECT_FALSE(GR_Surface_Exists(b));
    EXPECT_EQ(GR_Surface_GetWidth(b), -1);
    EXPECT_EQ(Make(), c + 1);
    EXPECT_EQ(GR_Surface_GetFormat(a), 6);
    EXPECT_STREQ(GR_Surface_FormatName(7), "surface_unknown");
    EXPECT_STREQ(GR_Surface_FormatName(12), "surface_r8unorm");
    for (int32_t f : {7, 8, 5, 16}) EXPECT_FALSE(GR_Surface_IsValidFormat(f)) << f;
    for (int32_t f : {6, 9, 15}) EXPECT_TRUE(GR_Surface_IsValidFormat(f)) << f;
    // A size that cannot be made leaves no record.
    EXPECT_EQ(GR_Surface_Create(0, 8, -1, 6), -1);
}

TEST_F(Surfaces, TheTwoStackLimitsAndTheirMessages)
{
    // Eight different targets fill the renderer's own stack; the ninth
    // fails there and its entry stays.
    std::vector<int32_t> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(Make());
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, ids[i])) << i;
    EXPECT_FALSE(GR_Surface_SetTarget(0, ids[8]));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0],
              "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    EXPECT_EQ(GR_Surface_StackDepth(), 9);
    EXPECT_EQ(GR_Surface_GetTarget(), ids[7]);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(GR_Surface_ResetTarget()) << i;
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_FALSE(GR_Surface_ResetTarget());
    EXPECT_EQ(Errors().back(), "Unbalanced surface stack. you are trying to pop a surface that has not been set.");

    // One surface seventeen times: only the first changes the target.
    Errors().clear();
    for (int i = 0; i < kSurfaceStackLimit; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, ids[0])) << i;
    EXPECT_FALSE(GR_Surface_SetTarget(0, ids[0]));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0],
              "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    EXPECT_EQ(GR_Surface_StackDepth(), kSurfaceStackLimit);
    EXPECT_FALSE(GR_Surface_SetTarget(0, 9999));
    EXPECT_EQ(Errors().back(), "Trying to set a surface target that does not exist.");
    EXPECT_FALSE(GR_Surface_SetTarget(4, ids[0]));
    EXPECT_EQ(GR_Surface_GetTargetSlot(4), -1);
}

TEST_F(Surfaces, RePushingTheTargetNeitherFlushesNorMovesTheView)
{
    const int32_t a = Make(16, 12);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    Graphics_SetViewPort(2, 3, 5, 6);
    BatchCaptureScope capture;
    GR_Draw_Rectangle(0, 0, 3, 3, false);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    EXPECT_TRUE(capture.batches.empty());  // still pending
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_TRUE(capture.batches.empty());
    int vp[4];
    Graphics_GetViewPort(&vp[0], &vp[1], &vp[2], &vp[3]);
    EXPECT_EQ(vp[0], 2);
    EXPECT_EQ(vp[3], 6);
    EXPECT_EQ(GR_Surface_GetTarget(), a);
    // The pop that changes the target brings the saved viewport back.
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(capture.Take().size(), 1u);
    Graphics_GetViewPort(&vp[0], &vp[1], &vp[2], &vp[3]);
    EXPECT_EQ(vp[2], kWindowWidth);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
}

TEST_F(Surfaces, FreeingOrResizingATarget)
{
    const int32_t a = Make(), b = Make(8, 8, 9);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    EXPECT_FALSE(GR_Surface_Resize(a, 4, 4));
    EXPECT_EQ(Errors().back(), "Surface in use via surface_set_target(). It can not be resized until it has been "
                               "removed from the surface stack.");
    // Freeing the current target pops the stack once before the texture goes.
    GR_Surface_Free(a, false);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_FALSE(GR_Surface_Exists(a));
    // A resize re-creates in rgba8unorm whatever the format was.
    EXPECT_EQ(GR_Surface_GetFormat(b), 9);
    ASSERT_TRUE(GR_Surface_Resize(b, 20, 10));
    EXPECT_EQ(GR_Surface_GetFormat(b), 6);
    EXPECT_EQ(GR_Surface_GetWidth(b), 20);
    EXPECT_FALSE(GR_Surface_Resize(12345, 4, 4));
}

TEST_F(Surfaces, ScreenshotReadsOnlyThePartInside)
{
    const int32_t a = Make(16, 16);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    GR_Draw_Clear(0xFF0000FFu);  // opaque red
    ASSERT_TRUE(GR_Surface_ResetTarget());
    TBitmap* shot = GR_Surface_Screenshot_Part(a, -5, -5, 10, 10);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetWidth(), 10);
    uint8_t* rows = nullptr;
    int32_t stride = 0;
    shot->Lock(0, &rows, &stride);
    ASSERT_NE(rows, nullptr);
    auto at = [&](int x, int y) {
        const uint8_t* p = rows + y * stride + x * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    for (auto [x, y] : {std::pair{0, 0}, std::pair{4, 9}, std::pair{9, 4}}) ExpectNear(at(x, y), {0, 0, 0, 0}, 0);
    for (auto [x, y] : {std::pair{5, 5}, std::pair{9, 9}}) ExpectNear(at(x, y), {255, 0, 0, 255}, 0);
    delete shot;
    // Entirely outside: all transparent, no read.
    shot = GR_Surface_Screenshot_Part(a, 100, 100, 4, 4);
    ASSERT_NE(shot, nullptr);
    delete shot;
    // Sizes whose product overflows 32 bits are refused.
    EXPECT_EQ(GR_Surface_Screenshot_Part(a, 0, 0, 0x10000, 0x10000), nullptr);
    const int32_t r8 = Make(4, 4, 12);
    EXPECT_EQ(GR_Surface_Screenshot_Part(r8, 0, 0, 4, 4), nullptr);
}

TEST_F(Surfaces, DeviceReCreationFreesEverySurface)
{
    GraphicsWindowHooks hooks;
    hooks.freeSurfaces = GR_Surface_FreeAll;
    Graphics_SetWindowHooks(hooks);
    const int32_t a = Make(), b = Make();
    GR_Surface_App().id = b;
    Graphics_RecoverDevice();
    Graphics_SetWindowHooks(GraphicsWindowHooks{});
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_FALSE(GR_Surface_Exists(b));
    EXPECT_EQ(GR_Surface_App().id, kSurfaceNone);
    EXPECT_GT(Make(), b);
}

}  // namespace

namespace {

TEST_F(Surfaces, ASurfaceDrawsLikeATexture)
{
    const int32_t a = Make(4, 4);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    GR_Draw_Clear(0xFF00FF00u);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    D3DTexture* target = MakeTarget(16, 16);
    GR_Surface_DrawStretched(a, 2, 2, 8, 8, 0xFFFFFF, 1.0f);
    Graphics_Flush();
    ExpectNear(Read(target, 3, 3), {0, 255, 0, 255});
    ExpectNear(Read(target, 9, 9), {0, 255, 0, 255});
    ExpectNear(Read(target, 11, 11), {0, 0, 0, 0}, 0);
    ApplicationSurface_Present(a, 0, 0, 16, 16, false, true);
    ExpectNear(Read(target, 12, 12), {0, 255, 0, 255});
    EXPECT_FALSE(GR_Surface_DrawPart(777, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1));
    EXPECT_EQ(Errors().back(), "Trying to use non-existing surface.");
}

}  // namespace

namespace {

double Call(const char* name, std::initializer_list<double> values)
{
    int id;
    if (!Function_Find("surface_create", &id)) Surface_RegisterBuiltins();
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const char* found;
    BuiltinFunction function;
    int count;
    Function_Get(id, &found, &function, &count);
    RValue args[8];
    int argc = 0;
    for (double v : values) args[argc++].InitReal(v);
    RValue result = RValue_Undefined();
    function(result, nullptr, nullptr, argc, args);
    return result.Kind() == VALUE_REAL ? result.val : -999.0;
}

TEST_F(Surfaces, BuiltinsCheckTheirArguments)
{
    EXPECT_EQ(Call("surface_create", {0, 8}), 0);
    EXPECT_EQ(Errors().back(),
              "Can't create a surface with either a width or height with a value less than or equal to zero");
    EXPECT_EQ(Call("surface_create", {8, 8, 7}), 0);
    EXPECT_EQ(Errors().back(), "Surface can't be created with format 7\n");
    const double s = Call("surface_create", {8, 8});
    EXPECT_EQ(Call("surface_get_format", {s}), 6);
    EXPECT_EQ(Call("surface_resize", {s, 8192, 4}), 1);
    EXPECT_EQ(Call("surface_get_width", {s}), 8192);
    Errors().clear();
    Call("surface_resize", {s, 8193, 4});
    EXPECT_EQ(Errors().back(), "Invalid surface dimensions");
    EXPECT_EQ(Call("surface_get_target_ext", {4}), -1);
    // The application surface only asks the next frame for the new size.
    GR_Surface_App().id = int32_t(s);
    GR_Surface_App().width = 8192;
    EXPECT_EQ(Call("surface_resize", {s, 100, 50}), 1);
    EXPECT_EQ(Call("surface_get_width", {s}), 8192);
    EXPECT_TRUE(AppSurface_Control().resizePending);
    AppSurface_Control() = AppSurfaceControl{};
    GR_Surface_App() = AppSurfaceState{};
    // A target cannot be freed; -1 is ignored silently.
    EXPECT_EQ(Call("surface_set_target", {s}), 1);
    Errors().clear();
    Call("surface_free", {s});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Call("surface_exists", {s}), 1);
    EXPECT_EQ(Call("surface_reset_target", {}), 1);
    Call("surface_free", {-1});
    Call("surface_free", {s});
    EXPECT_EQ(Call("surface_exists", {s}), 0);
    Call("surface_depth_disable", {1});
    EXPECT_EQ(Call("surface_get_depth_disable", {}), 1);
    Call("surface_depth_disable", {0});
}

}  // namespace
