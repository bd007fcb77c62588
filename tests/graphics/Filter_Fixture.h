// Two filters over writer-made shaders: "_filter_grey" (g_Amount of the way
// to grey) and "_filter_lut" (shows its sampler parameter's texture and
// width), with their descriptions.
#pragma once
#include <memory>

#include "Shader_Fixture.h"
#include "graphics/Effect_Filter.h"
#include "graphics/Effect_Info.h"
#include "graphics/Shader.h"

// Layers two effects on the shader fixture. SetUp writes both shaders into one game image, loads
// it, then registers a parsed description under each effect name. The shader names are those
// effect names with "_shader" appended, and a rename has to keep the pair in step.
class FilterTest : public ShaderTest {
protected:
    void SetUp() override
    {
        ShaderTest::SetUp();
        GameDataShader s;
        s.name = "_filter_grey_shader";
        // The vertex stage reads entry 4 of the five matrices, so the array must stay at least
        // five long.
        s.vertex.buffers = {{"Matrices", {{"dv_Matrices", "mat4", 5}}}};
        s.vertex.inputs = {{"POSITION", 0, "vec3"}, {"COLOR", 0, "vec4"}, {"TEXCOORD", 0, "vec2"}};
        s.vertex.source = "out vec2 v_uv;\nout vec4 v_colour;\n"
                          "void main() { gl_Position = dv_Matrices[4] * vec4(POSITION0, 1.0); v_uv = TEXCOORD0; "
                          "v_colour = COLOR0; }\n";
        s.pixel.buffers = {{"Params", {{"g_Amount", "float", 0}, {"dv_pPreMultiplyAlpha", "float", 0}}}};
        s.pixel.samplers = {"dv_BaseTexture"};
        // The weights add up to 1, so white stays white at full grey. With g_Amount 1, pure red
        // becomes 0.299 in all three channels, about 76 of 255; with 0 the colour is unchanged.
        s.pixel.source = "in vec2 v_uv;\nin vec4 v_colour;\nout vec4 colour;\n"
                         "void main() { vec4 c = texture(dv_BaseTexture, v_uv) * v_colour;\n"
                         "  float g = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
                         "  colour = vec4(mix(c.rgb, vec3(g), g_Amount), c.a); }\n";
        // Shows the sampler parameter's texture at (0.25, 0.25), its width
        // in blue.
        GameDataShader lut = s;
        // The copy keeps the vertex stage; the name and the pixel stage's buffers, samplers and
        // source are replaced below.
        lut.name = "_filter_lut_shader";
        lut.pixel.buffers = {{"Params", {{"g_LutDimensions", "vec2", 0}}}};
        lut.pixel.samplers = {"dv_BaseTexture", "g_Lut"};
        // Blue is the width over 255, so a texture 64 wide reads back as 64 in an 8-bit target.
        // Widths above 255 saturate and can't be told apart.
        lut.pixel.source = "in vec2 v_uv;\nin vec4 v_colour;\nout vec4 colour;\n"
                           "void main() { vec4 c = texture(dv_BaseTexture, v_uv) + texture(g_Lut, vec2(0.25));\n"
                           "  colour = vec4(texture(g_Lut, vec2(0.25)).rg, g_LutDimensions.x / 255.0, 1.0); }\n";
        GameDataBuilder game;
        game.shaders = {s, lut};
        ASSERT_TRUE(LoadShaders(game));
        ASSERT_NE(Shader_Get(0)->deviceShader, -1) << Shader_Get(0)->errorText;
        auto info = std::make_unique<EffectInfo>();
        EffectInfo_Parse(info.get(), R"({"name": "_filter_grey", "type": "filter", "parameters": [
            {"name": "g_Amount", "type": "float", "elements": 1, "default": 1}]})");
        // The table takes ownership and the pointer is left empty, which is why a new EffectInfo
        // is made before the next parse.
        Effects_AddInfo("_filter_grey", std::move(info));
        info = std::make_unique<EffectInfo>();
        EffectInfo_Parse(info.get(), R"({"name": "_filter_lut", "type": "filter", "parameters": [
            {"name": "g_Lut", "type": "sampler", "options": "filter"},
            {"name": "g_Steps", "type": "int", "elements": 2, "default": [3, 4]},
            {"name": "g_On", "type": "bool", "elements": 1, "default": true}]})");
        Effects_AddInfo("_filter_lut", std::move(info));
    }
    void TearDown() override
    {
        // Surfaces and descriptions go first, while the renderer that the base TearDown shuts down
        // is still running.
        Effects_FreeSurfaces();
        Effects_ClearInfos();
        ShaderTest::TearDown();
    }
};
