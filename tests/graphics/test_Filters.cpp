// Filters on layers, checked by reading the target back: single-layer mode
// filters only what the layer drew; full mode filters everything below.
#include "Shader_Fixture.h"
#include "graphics/Effect_Filter.h"
#include "graphics/Effect_Info.h"
#include "graphics/Shader.h"

namespace {

class FilterTest : public ShaderTest {
protected:
    void SetUp() override
    {
        ShaderTest::SetUp();
        GameDataShader s;
        s.name = "_filter_grey_shader";
        s.vertex.buffers = {{"Matrices", {{"dv_Matrices", "mat4", 5}}}};
        s.vertex.inputs = {{"POSITION", 0, "vec3"}, {"COLOR", 0, "vec4"}, {"TEXCOORD", 0, "vec2"}};
        s.vertex.source = "out vec2 v_uv;\nout vec4 v_colour;\n"
                          "void main() { gl_Position = dv_Matrices[4] * vec4(POSITION0, 1.0); v_uv = TEXCOORD0; "
                          "v_colour = COLOR0; }\n";
        s.pixel.buffers = {{"Params", {{"g_Amount", "float", 0}, {"dv_pPreMultiplyAlpha", "float", 0}}}};
        s.pixel.samplers = {"dv_BaseTexture"};
        s.pixel.source = "in vec2 v_uv;\nin vec4 v_colour;\nout vec4 colour;\n"
                         "void main() { vec4 c = texture(dv_BaseTexture, v_uv) * v_colour;\n"
                         "  float g = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
                         "  colour = vec4(mix(c.rgb, vec3(g), g_Amount), c.a); }\n";
        GameDataBuilder game;
        game.shaders = {s};
        ASSERT_TRUE(LoadShaders(game));
        ASSERT_NE(Shader_Get(0)->deviceShader, -1) << Shader_Get(0)->errorText;
        auto info = std::make_unique<EffectInfo>();
        EffectInfo_Parse(info.get(), R"({"name": "_filter_grey", "type": "filter", "parameters": [
            {"name": "g_Amount", "type": "float", "elements": 1, "default": 1}]})");
        Effects_AddInfo("_filter_grey", std::move(info));
    }
    void TearDown() override
    {
        Effects_FreeSurfaces();
        Effects_ClearInfos();
        ShaderTest::TearDown();
    }
};

TEST_F(FilterTest, SingleLayerFiltersOnlyItsOwnDrawing)
{
    D3DTexture* target = MakeTarget(32, 32);
    FilterHost* host = Filter_Create("_filter_grey");
    ASSERT_NE(host, nullptr);
    host->singleLayer = true;
    Quad(0, 0, 16, 32, 0xFF0000FFu);  // a layer below: red
    Graphics_Flush();
    Filter_LayerBegin(host, 1);
    Quad(16, 0, 32, 32, 0xFF00FF00u);  // the filtered layer: green
    Filter_LayerEnd(host, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 8, 16), {255, 0, 0, 255});
    ExpectNear(Read(target, 24, 16), {150, 150, 150, 255}, 2);
    EXPECT_EQ(Shader_Current(), nullptr);
    EXPECT_EQ(Graphics_GetRenderTarget(0), target);
    // Half the amount: half way to grey.
    const double half = 0.5;
    ASSERT_TRUE(Filter_SetParameter(host, "g_Amount", &half, 1));
    EXPECT_FALSE(Filter_SetParameter(host, "nothing", &half, 1));
    Filter_LayerBegin(host, 1);
    Quad(16, 0, 32, 32, 0xFF00FF00u);
    Filter_LayerEnd(host, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 24, 16), {75, 202, 75, 255}, 2);
    Filter_Destroy(host);
}

TEST_F(FilterTest, FullModeFiltersEverythingBelowAndPoolsTargets)
{
    D3DTexture* target = MakeTarget(32, 32);
    FilterHost* host = Filter_Create("_filter_grey");
    ASSERT_NE(host, nullptr);
    Quad(0, 0, 32, 32, 0xFF0000FFu);
    Filter_LayerBegin(host, 1);
    Filter_LayerEnd(host, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 16, 16), {76, 76, 76, 255}, 2);
    // The borrowed target is kept one more frame, then freed.
    D3DTexture* pooled = Effects_AcquireSurface(32, 32);
    Effects_ReleaseSurface(pooled);
    Effects_ReleaseSurface(pooled);
    EXPECT_NE(Printed().find("which isn't in use"), std::string::npos);
    Effects_EndStep();
    EXPECT_EQ(Effects_AcquireSurface(32, 32), pooled);
    Effects_ReleaseSurface(pooled);
    Effects_EndStep();
    Effects_EndStep();
    Effects_EndStep();
    // Not a filter, or no shader: no host.
    EXPECT_EQ(Filter_Create("effect_rain"), nullptr);
    EXPECT_EQ(Filter_Create("filter_missing"), nullptr);
    // Steps count once a frame.
    Filter_Step(host, 5);
    const int64_t start = host->stepStart;
    Filter_Step(host, 5);
    EXPECT_EQ(host->stepStart, start);
    EXPECT_EQ(host->elapsed, 0);
    Filter_Destroy(host);
}

}  // namespace
