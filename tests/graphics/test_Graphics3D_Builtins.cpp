// The matrix, light and GPU-state builtins.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Shader_Fixture.h"
#include "data/Game_File.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Graphics_Lights.h"
#include "host/Debug_Log.h"
#include "graphics/Graphics_RenderState.h"

namespace {

using Builtins3DTest = ShaderTest;

// Sixteen items, row after row. A translation sits in items 12 to 14, the last row.
std::vector<double> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Compares item by item within a tolerance, since angles and products rarely come out exact.
void ExpectItems(const std::vector<double>& got, const std::vector<double>& want, double tolerance = 1e-5)
{
    // The size must match before the loop indexes got. A failed ASSERT leaves only this helper;
    // the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "item " << i;
}

TEST_F(Builtins3DTest, MatrixBuildAndTransform)
{
    ExpectItems(CallArray("matrix_build", {5, 6, 7, 0, 0, 0, 1, 1, 1}),
                {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    // Vertices are row vectors multiplied from the left, so (1, 0, 0) picks out the first row of
    // the matrix: 90 degrees about z takes it to (0, -1, 0).
    const std::vector<double> rz = CallArray("matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1});
    ExpectItems({rz.begin(), rz.begin() + 8}, {0, -1, 0, 0, 1, 0, 0, 0});
    ExpectItems(CallArray("matrix_transform_vertex", {rz, 1, 0, 0}), {0, -1, 0});
    const std::vector<double> moved = CallArray("matrix_build", {5, 6, 7, 0, 0, 0, 1, 1, 1});
    // The optional fourth component scales the translation row. With 0 the vertex stays (1, 1, 1);
    // with 1 it becomes (1+5, 1+6, 1+7). The result has a fourth item only when one was passed.
    ExpectItems(CallArray("matrix_transform_vertex", {moved, 1, 1, 1, 0}), {1, 1, 1, 0});
    ExpectItems(CallArray("matrix_transform_vertex", {moved, 1, 1, 1, 1}), {6, 7, 8, 1});
    // A short array is refused, never read past its end.
    EXPECT_TRUE(CallArray("matrix_transform_vertex", {std::vector<double>{1, 2, 3}, 1, 1, 1}).empty());
    EXPECT_EQ(s_errors.back(), "Illegal matrix");
    // a x b applies a first.
    const std::vector<double> scale = CallArray("matrix_build", {0, 0, 0, 0, 0, 0, 2, 2, 2});
    // Scaling first gives 1*2+5, 1*2+6, 1*2+7 = 7, 8, 9. The other order would give 12, 14, 16.
    ExpectItems(CallArray("matrix_transform_vertex", {CallArray("matrix_multiply", {scale, moved}), 1, 1, 1}),
                {7, 8, 9});
    Call("matrix_multiply", {scale, std::vector<double>{1}});
    EXPECT_EQ(s_errors.back(), "Illegal matrix expected array with 16 elements");
    Call("matrix_build_projection_perspective", {0, 10, 1, 100});
    EXPECT_EQ(s_errors.back(), "matrix_build_projection_perspective() - can't have width or height of zero");
}

TEST_F(Builtins3DTest, MatrixGetSetAndTheViewFlip)
{
    // Unequal x and y offsets, so swapped items would show in the comparison.
    const std::vector<double> world = CallArray("matrix_build", {3, 4, 0, 0, 0, 0, 1, 1, 1});
    Call("matrix_set", {2, world});
    ExpectItems(CallArray("matrix_get", {2}), world);
    Call("matrix_set", {3, world});
    EXPECT_EQ(s_errors.back(), "Illegal matrix type");
    // An array of the wrong length and an absent matrix are refused with different messages.
    Call("matrix_set", {0, std::vector<double>{1, 2}});
    EXPECT_EQ(s_errors.back(), "Illegal matrix");
    Call("matrix_set", {0});
    EXPECT_EQ(s_errors.back(), "Illegal argument type, expecting matrix");
    // What is set must read back unchanged: a sign changed on the way in and not undone on the way
    // out would show here as a -1.
    Call("matrix_set", {0, Identity()});
    ExpectItems(CallArray("matrix_get", {0}), Identity());
}

// The stack is shared by the builtins, so the test expects it empty at the start and clears it at
// the end.
TEST_F(Builtins3DTest, MatrixStack)
{
    EXPECT_EQ(CallReal("matrix_stack_is_empty"), 1.0);
    const std::vector<double> m = CallArray("matrix_build", {1, 0, 0, 0, 0, 0, 1, 1, 1});
    const std::vector<double> n = CallArray("matrix_build", {0, 0, 0, 0, 0, 0, 2, 2, 2});
    Call("matrix_stack_push", {m});
    Call("matrix_stack_push", {n});
    // A push multiplies the new matrix by the old top, so the newest one applies first. For x = 1
    // the scale n gives 2 and the move m then gives 3.
    ExpectItems(CallArray("matrix_stack_top"), CallArray("matrix_multiply", {n, m}));
    // A refused push leaves the stack as it was.
    Call("matrix_stack_push", {std::vector<double>{1, 2, 3}});
    EXPECT_EQ(s_errors.back(), "matrix_stack_push() - matrix not valid");
    Call("matrix_stack_push", {7});
    EXPECT_EQ(s_errors.back(), "matrix_stack_push() - argument must be matrix");
    ExpectItems(CallArray("matrix_stack_top"), CallArray("matrix_multiply", {n, m}));
    // Two good pushes need exactly two pops; an entry left by a refused push would keep the stack
    // from being empty.
    Call("matrix_stack_pop");
    Call("matrix_stack_pop");
    EXPECT_EQ(CallReal("matrix_stack_is_empty"), 1.0);
    // Popping an empty stack is tolerated, and the top then reads as the identity.
    Call("matrix_stack_pop");
    ExpectItems(CallArray("matrix_stack_top"), Identity());
    for (int i = 0; i < 50; ++i) Call("matrix_stack_push");
    // Counted after the fifty pushes, so the next one must add an error of its own; an old message
    // cannot satisfy the check.
    const size_t errors = s_errors.size();
    Call("matrix_stack_push");
    ASSERT_EQ(s_errors.size(), errors + 1);
    EXPECT_EQ(s_errors.back(), "matrix_stack_push() - stack is full");
    Call("matrix_stack_clear");
    EXPECT_EQ(CallReal("matrix_stack_is_empty"), 1.0);
}

TEST_F(Builtins3DTest, Lights)
{
    Graphics_ResetLights();
    ExpectItems(CallArray("draw_light_get", {3}), {0, 0, 0, 0, 0, 0, 0});
    // 0xFFFFFFFF as an unsigned number: colours come back positive, not as -1.
    EXPECT_EQ(CallReal("draw_light_get_ambient"), 4294967295.0);
    Call("draw_light_define_direction", {8, 0, 0, 1, 0});
    EXPECT_EQ(s_errors.back(), "Light index out of range - must be between 0 and 7 (inclusive)");
    // The direction is stored negated and at unit length, so (0, 0, 2) reads back as (0, 0, -1).
    // The colour gets full alpha, and defining a light does not enable it.
    Call("draw_light_define_direction", {1, 0, 0, 2, 0xFF8040});
    ExpectItems(CallArray("draw_light_get", {1}), {0, 0, 0, 0, -1, 1, double(0xFFFF8040u)});
    Call("draw_light_define_point", {2, 10, 20, 30, 100, 255});
    Call("draw_light_enable", {2, 1});
    ExpectItems(CallArray("draw_light_get", {2}), {1, 1, 10, 20, 30, 100, 4278190335.0});
    // Redefining light 2 as a direction keeps it enabled but replaces its kind and position. The
    // point light's range of 100 must go too: the getter reports 1 while the stored range is 0.
    Call("draw_light_define_direction", {2, 1, 0, 0, 255});
    ExpectItems(CallArray("draw_light_get", {2}), {1, 0, -1, 0, 0, 1, 4278190335.0});
    EXPECT_EQ(Graphics_Lights().posRange[2][3], 0.0f);
    Call("draw_light_get", {9});
    EXPECT_EQ(s_errors.back(), "draw_light_get() - light index out of range");
    Call("draw_set_lighting", {1});
    EXPECT_EQ(CallReal("draw_get_lighting"), 1.0);
    Call("draw_set_lighting", {0});
    EXPECT_EQ(CallReal("draw_get_lighting"), 0.0);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_LightingEnable), 0u);
    // The lights are global, so light 2 must not stay enabled for later tests.
    Graphics_ResetLights();
}

TEST_F(Builtins3DTest, BlendModesAndFog)
{
    struct Case {
        const char* builtin;
        std::vector<ShaderTest::Arg> args;
        double mode;
    };
    // Factor pairs that match a named mode are reported as that mode, others as -1. In the array
    // form the first two items decide, here 5 and 2; the 9 does not matter.
    const Case cases[] = {
        {"gpu_set_blendmode", {7}, 0},
        {"gpu_set_blendmode", {1}, 1},
        {"gpu_set_blendmode", {3}, 3},
        {"gpu_set_blendmode_ext_sepalpha", {5, 6, 5, 6}, 0},
        {"gpu_set_blendmode_ext", {5, 3}, -1},
        {"gpu_set_blendmode_ext", {std::vector<double>{5, 2, 9}}, 1},
    };
    for (const Case& c : cases) {
        Call(c.builtin, c.args);
        EXPECT_EQ(CallReal("gpu_get_blendmode"), c.mode) << c.builtin;
    }
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_SepAlphaEnable), 0u);
    Call("gpu_set_fog", {1, 255, 10, 20});
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_FogColour), 0xFF0000FFu);
    // Switching fog off through the array form keeps the earlier colour, start and end; the new
    // values are ignored.
    Call("gpu_set_fog", {std::vector<double>{0, 0xFFFFFF, 1, 2}});
    ExpectItems(CallArray("gpu_get_fog"), {0, double(0xFF0000FFu), 10, 20});
    Call("gpu_set_fog", {1, 2});
    EXPECT_EQ(s_errors.back(), "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))");
    Call("gpu_set_colourwriteenable", {1, 0, 1, 0});
    ExpectItems(CallArray("gpu_get_colorwriteenable"), {1, 0, 1, 0});
    Call("gpu_set_zwriteenable");
    EXPECT_EQ(s_errors.back(), "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)");
}

// draw_texture_flush leaves a line for the debugger's log, in games whose
// data's major version is above 1, built with the debugger.
TEST_F(Builtins3DTest, TextureFlushTellsTheDebugger)
{
    // Static, so the hook's lambda can reach it without a capture. It outlives the test, hence the
    // clear.
    static std::vector<std::pair<int, std::string>> s_log;
    s_log.clear();
    const int32_t major = g_GameFile.header.majorVersion;
    const uint8_t debugByte = g_GameFile.header.debuggerDisabled;
    DebugLog_SetHook([](int kind, const char* text) { s_log.emplace_back(kind, text); });
    const struct {
        int32_t major;
        uint8_t debugByte;
        size_t lines;
    } cases[] = {{2, 0, 1}, {2, 1, 0}, {1, 0, 0}};
    // Only major version 2 with a debug byte of 0 logs a line; changing either one silences it.
    for (const auto& c : cases) {
        s_log.clear();
        g_GameFile.header.majorVersion = c.major;
        g_GameFile.header.debuggerDisabled = c.debugByte;
        Call("draw_texture_flush");
        ASSERT_EQ(s_log.size(), c.lines) << c.major << int(c.debugByte);
    }
    g_GameFile.header.majorVersion = 2;
    g_GameFile.header.debuggerDisabled = 0;
    s_log.clear();
    Call("draw_texture_flush");
    // The second flush runs with no hook, so the single line counted below comes from the first.
    // The header is restored before the ASSERT, which could otherwise leave it changed.
    DebugLog_SetHook(nullptr);
    Call("draw_texture_flush");
    g_GameFile.header.majorVersion = major;
    g_GameFile.header.debuggerDisabled = debugByte;
    ASSERT_EQ(s_log.size(), 1u);
    EXPECT_EQ(s_log[0].first, 4);
    EXPECT_EQ(s_log[0].second, "Flushed all textures");
}

TEST_F(Builtins3DTest, SamplerStatesAndStages)
{
    Call("gpu_set_tex_max_aniso", {17});
    EXPECT_EQ(Printed(), "gpu_set_tex_max_aniso() - value must be between 1 and 16");
    Call("gpu_set_tex_max_aniso", {16});
    // The setter without a stage reaches the last stage, 7, as well.
    EXPECT_EQ(CallReal("gpu_get_tex_max_aniso_ext", {7}), 16.0);
    Call("gpu_set_texfilter_ext", {3, 1});
    EXPECT_EQ(CallReal("gpu_get_texfilter_ext", {3}), 1.0);
    // Stage 8 is past the end, and the getters answer with different fallbacks: 0 for the filter,
    // -1 for the mip bias.
    EXPECT_EQ(CallReal("gpu_get_texfilter_ext", {8}), 0.0);
    EXPECT_EQ(CallReal("gpu_get_tex_mip_bias_ext", {8}), -1.0);
    Call("gpu_set_texrepeat", {1});
    EXPECT_EQ(CallReal("gpu_get_texrepeat"), 1.0);
    Call("gpu_set_tex_mip_bias", {0.5});
    EXPECT_EQ(CallReal("gpu_get_tex_mip_bias"), 0.5);
}

TEST_F(Builtins3DTest, StateMapsRoundTrip)
{
    Call("gpu_set_blendmode", {1});
    Call("gpu_set_tex_min_mip_ext", {2, 3.5});
    const int32_t map = int32_t(CallReal("gpu_get_state"));
    CDS_Map* m = DsMap_Table().Get(map);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Size(), 98);
    // Both states are moved away from the saved values, so only gpu_set_state can bring them back.
    Call("gpu_set_blendmode", {0});
    Call("gpu_set_tex_min_mip_ext", {2, 0.0});
    Call("gpu_set_state", {map});
    EXPECT_EQ(CallReal("gpu_get_blendmode"), 1.0);
    EXPECT_EQ(CallReal("gpu_get_tex_min_mip_ext", {2}), 3.5);

    struct Case {
        const char* key;
        int stage;  // -1: no stage changes
    };
    // A key without a number means stage 0. Stage 12 is out of range and keys are case-sensitive.
    // 4294967296 is 2^32, which would wrap to stage 0 if it were cut to 32 bits.
    const Case cases[] = {{"magfilter", 0}, {"magfilter12", -1}, {"MAGFILTER0", -1}, {"magfilter5", 5},
                          {"magfilter4294967296", -1}};
    for (const Case& c : cases) {
        // Filtering is cleared first, so a stage that reads 1 below was set by this map alone.
        Call("gpu_set_texfilter", {0});
        const int32_t one = CreateDsMap(1, c.key, 1.0, nullptr);
        Call("gpu_set_state", {one});
        for (int stage = 0; stage < 8; ++stage)
            EXPECT_EQ(CallReal("gpu_get_texfilter_ext", {stage}) == 1.0 ? 1 : 0, stage == c.stage ? 1 : 0) << c.key;
        DsMap_DestroyIndex(one);
    }
    DsMap_DestroyIndex(map);
    // The index of a destroyed map must be refused.
    Call("gpu_set_state", {map});
    EXPECT_EQ(s_errors.back(), "gpu_set_state() - ds_map index is invalid");
}

}  // namespace
