// Game shaders: writer-made GLSL drawn and read back, uniform writes into
// the shadows, lookups, selection and the built-in uniform feed, compile
// errors and device loss.
#include <cstring>

#include "Shader_Fixture.h"
#include "draw/Draw_Frame.h"
#include "graphics/Graphics_Lights.h"
#include "graphics/Shader.h"
#include "room/Layer.h"

namespace {

// Drives game shaders end to end: a builder describes them, LoadShaders loads the result, and
// script calls select one and write its uniforms. Written values go into a CPU-side shadow of the
// uniform buffer, which some tests inspect directly and others check through the pixels drawn. The
// current shader, the pending batch, the render target and the list of script errors are state
// shared by the steps of a test. Quads are batched, so a flush has to come before their pixels are
// read. Colour words hold alpha in the top byte and red in the lowest, so 0xFF0000FF reads back as
// red.
const uint32_t kWhite = 0xFFFFFFFFu;

// Copies four raw bytes out of the uniform's shadow, whatever its declared type. The index counts
// floats from the start of the uniform, not array elements, so padding counts too. A missing
// device shader or an unknown name gives -999, a value the tests do not write.
float ShadowFloat(const CShader* s, const char* uniform, int index)
{
    DeviceShader* ds = DeviceShader_Get(s->deviceShader);
    const int32_t h = Shader_GetUniform(s, uniform);
    if (!ds || h < 0) return -999.0f;
    const ShaderUniform& u = ds->uniforms[size_t(h)];
    float f;
    std::memcpy(&f, ds->buffers[size_t(u.buffer)].shadow.data() + u.offset + 4 * index, 4);
    return f;
}

}  // namespace

// Two uniform values and a shader change within one target check that each quad is drawn with the
// state current when it was queued.
TEST_F(ShaderTest, WriterShaderDrawsItsUniformColour)
{
    GameDataBuilder game;
    game.shaders = {ColourShader("sh_colour")};
    ASSERT_TRUE(LoadShaders(game));
    EXPECT_EQ(CallReal("shader_is_compiled", {0}), 1.0);
    D3DTexture* target = MakeTarget(32, 32);
    Call("shader_set", {0});
    const double u = CallReal("shader_get_uniform", {0, "u_colour"});
    ASSERT_GE(u, 0);
    Call("shader_set_uniform_f", {u, 0.0, 1.0, 0.0, 1.0});
    Quad(0, 0, 16, 32, kWhite);
    // The first quad goes out here, while the uniform is still green; the next write turns it
    // blue.
    Graphics_Flush();
    Call("shader_set_uniform_f", {u, 0.0, 0.0, 1.0, 1.0});
    Quad(16, 0, 32, 32, kWhite);
    // The second quad is still pending here. It is expected to come out blue, so the reset has to
    // draw it with the game shader before the built-in ones take over.
    Call("shader_reset");
    Quad(0, 0, 4, 4, 0xFF0000FFu);  // built-in shaders again
    Graphics_Flush();
    ExpectNear(Read(target, 8, 16), {0, 255, 0, 255});
    ExpectNear(Read(target, 24, 16), {0, 0, 255, 255});
    // The red quad lies over a corner of the green one. Had the game shader still been active,
    // this pixel would have its uniform colour instead of the vertex colour.
    ExpectNear(Read(target, 2, 2), {255, 0, 0, 255});
    EXPECT_TRUE(s_errors.empty());
}

// A clear drawn over a partial viewport goes through the built-in shaders
// while a game shader is set, and leaves that shader set.
TEST_F(ShaderTest, APartialClearIgnoresTheGameShader)
{
    GameDataBuilder game;
    game.shaders = {ColourShader("sh_colour")};
    ASSERT_TRUE(LoadShaders(game));
    D3DTexture* target = MakeTarget(16, 16);
    Call("shader_set", {0});
    Call("shader_set_uniform_f", {CallReal("shader_get_uniform", {0, "u_colour"}), 0.0, 1.0, 0.0, 1.0});
    // The viewport covers pixels 4 to 11 in both directions, so (8, 8) is cleared and (2, 2) keeps
    // its zeros.
    Graphics_SetViewPort(4, 4, 8, 8);
    Graphics_Clear(0xFFFF0000u, 1.0f, 1);
    // The clear colour is blue and the uniform green, so blue shows that the game shader did not
    // draw the clear.
    ExpectNear(Read(target, 8, 8), {0, 0, 255, 255});
    ExpectNear(Read(target, 2, 2), {0, 0, 0, 0}, 0);
    EXPECT_EQ(Shader_Current(), Shader_Get(0));
    Graphics_SetViewPort(0, 0, 16, 16);
    // A white quad that comes out green proves that the shader is still selected and that its
    // uniform value outlived the clear.
    Quad(0, 0, 4, 4, kWhite);
    Graphics_Flush();
    ExpectNear(Read(target, 2, 2), {0, 255, 0, 255});
    Call("shader_reset");
    EXPECT_TRUE(s_errors.empty());
}

// A layer's shader draws what the layer draws and is reset after it; a
// layer without one leaves the current shader alone.
TEST_F(ShaderTest, ALayersShaderDrawsItsContentOnly)
{
    GameDataBuilder game;
    game.shaders = {ColourShader("sh_colour")};
    ASSERT_TRUE(LoadShaders(game));
    D3DTexture* target = MakeTarget(48, 32);
    CLayer shaded, plain;
    shaded.shader = 0;

    Layer_SetShader(&shaded);
    // The uniform setters act on the current shader, so this has to follow Layer_SetShader.
    Call("shader_set_uniform_f", {CallReal("shader_get_uniform", {0, "u_colour"}), 0.0, 1.0, 0.0, 1.0});
    Quad(0, 0, 16, 32, kWhite);
    Layer_ResetShader(&shaded);
    // Drawn after the reset and before any other selection, so the vertex colour must show, not
    // the uniform's green.
    Quad(16, 0, 32, 32, 0xFF0000FFu);
    Layer_SetShader(&plain);
    Quad(32, 0, 48, 32, 0xFF0000FFu);
    Layer_ResetShader(&plain);
    Graphics_Flush();
    ExpectNear(Read(target, 8, 16), {0, 255, 0, 255});
    ExpectNear(Read(target, 24, 16), {255, 0, 0, 255});
    ExpectNear(Read(target, 40, 16), {255, 0, 0, 255});

    // The other direction: a shader the game set itself must still be current after a layer
    // without one has been entered and left.
    Call("shader_set", {0});
    Layer_SetShader(&plain);
    Layer_ResetShader(&plain);
    EXPECT_EQ(Shader_Current(), Shader_Get(0));
    Call("shader_reset");
    EXPECT_TRUE(s_errors.empty());
}

// The colour is set once, before the loss, and the shader is not selected again afterwards.
// Magenta on the target therefore means the values were uploaded again from what the CPU side had
// kept.
TEST_F(ShaderTest, UniformValuesSurviveDeviceLoss)
{
    GameDataBuilder game;
    game.shaders = {ColourShader("sh_colour")};
    ASSERT_TRUE(LoadShaders(game));
    D3DTexture* target = MakeTarget(16, 16);
    Call("shader_set", {0});
    Call("shader_set_uniform_f", {CallReal("shader_get_uniform", {0, "u_colour"}), 1.0, 0.0, 1.0, 1.0});
    // Uploads the uniform buffer before the loss, so the recovery cannot rely on a write that was
    // still waiting.
    Graphics_Flush();
    Graphics_RecoverDevice();
    // The target is bound again after the recovery, before anything is drawn to it.
    BindTarget(target);
    Quad(0, 0, 16, 16, kWhite);
    Graphics_Flush();
    ExpectNear(Read(target, 8, 8), {255, 0, 255, 255});
}

// Two ways for a shader to be broken: source the device cannot compile, and an error already
// recorded in the game data. Neither stops the load; both surface when the shader is selected, as
// a short script error plus a longer report naming the stage and the shader.
TEST_F(ShaderTest, BrokenStageIsReportedWhenSelected)
{
    GameDataShader broken = ColourShader("sh_broken");
    // The undeclared name makes the pixel stage fail while the vertex stage stays as the helper
    // made it.
    broken.pixel.source = "out vec4 colour;\nvoid main() { colour = undeclared_thing; }\n";
    GameDataShader vertexOnly;
    vertexOnly.name = "sh_text";
    vertexOnly.errorStage = "vertex";
    vertexOnly.errorText = "error X3000: syntax error";
    GameDataBuilder game;
    game.shaders = {broken, vertexOnly};
    ASSERT_TRUE(LoadShaders(game));
    EXPECT_EQ(CallReal("shader_is_compiled", {0}), 0.0);
    EXPECT_EQ(CallReal("shader_is_compiled", {1}), 0.0);
    Call("shader_set", {0});
    ASSERT_EQ(s_errors.size(), 1u);
    // A failure on the device gives this fixed text, whereas a recorded error is passed on word
    // for word, as the second shader shows.
    EXPECT_EQ(s_errors[0], "Pixel shader not compatible with this device");
    EXPECT_NE(s_reports[0].find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_broken"),
              std::string::npos)
        << s_reports[0];
    Call("shader_set", {1});
    ASSERT_EQ(s_errors.size(), 2u);
    EXPECT_EQ(s_errors[1], "error X3000: syntax error");
    EXPECT_NE(s_reports[1].find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_text"), std::string::npos);
    // A broken shader draws nothing and nothing breaks.
    Quad(0, 0, 8, 8, kWhite);
    Graphics_Flush();
}

// Lookups, padded arrays, transposition and the vertex stage's precedence.
TEST_F(ShaderTest, UniformWritesFollowTheLayoutRules)
{
    GameDataShader s = ColourShader("sh_rules");
    // Kind 1 is what makes the matrix write further down store its values transposed.
    s.kind = 1;
    // The last member is the array length: 0 declares a plain variable, while pairs below gets 2.
    s.vertex.buffers[0].variables.push_back({"shared", "vec4", 0});
    s.vertex.buffers[0].variables.push_back({"_under", "float", 0});
    // Both extra uniforms are named in the source but multiplied by zero, so they leave the
    // position unchanged.
    s.vertex.source = "out vec4 v_colour;\nvoid main() { gl_Position = dv_Matrices[4] * vec4(POSITION0, 1.0) + "
                      "shared * 0.0 + _under * 0.0; v_colour = COLOR0; }\n";
    s.pixel.buffers[0].variables.push_back({"pairs", "vec2", 2});
    s.pixel.buffers[0].variables.push_back({"m", "mat4", 0});
    s.pixel.buffers[0].variables.push_back({"shared", "vec4", 0});
    s.pixel.samplers = {"sampler__tex"};
    s.pixel.source = "out vec4 colour;\nin vec4 v_colour;\nvoid main() { colour = u_colour + pairs[1].xyxy + m[0] + "
                     "shared + texture(sampler__tex, vec2(0.0)); }\n";
    GameDataBuilder game;
    game.shaders = {s};
    ASSERT_TRUE(LoadShaders(game));
    const CShader* sh = Shader_Get(0);
    // Stops with the compiler's text if the source above did not build, since the lookups below
    // need a device shader.
    ASSERT_NE(sh->deviceShader, -1) << sh->errorText;
    Call("shader_set", {0});
    // Lookups accept the name the game uses, without the prefix in the shader source: tex finds
    // sampler__tex, and under finds _under.
    EXPECT_EQ(Shader_GetSamplerIndex(sh, "tex"), 0);
    EXPECT_EQ(Shader_GetUniform(sh, "under"), Shader_GetUniform(sh, "_under"));
    EXPECT_GE(Shader_GetUniform(sh, "under"), 0);
    EXPECT_EQ(Shader_GetUniform(sh, "missing"), -1);

    // One name in both stages: the handle is the vertex stage's.
    const int32_t shared = Shader_GetUniform(sh, "shared");
    DeviceShader* ds = DeviceShader_Get(sh->deviceShader);
    // Stage 0 is the vertex stage.
    EXPECT_EQ(ds->buffers[size_t(ds->uniforms[size_t(shared)].buffer)].stage, 0);

    // Three floats into vec2[2]: element 0, then the first float of
    // element 1's register.
    const int32_t pairs = Shader_GetUniform(sh, "pairs");
    const float three[3] = {1, 2, 3};
    EXPECT_TRUE(Shader_SetUniformFArray(pairs, 3, three));
    EXPECT_EQ(ShadowFloat(sh, "pairs", 0), 1.0f);
    EXPECT_EQ(ShadowFloat(sh, "pairs", 1), 2.0f);
    // Each vec2 of the array takes a register of four floats. Element 1 therefore starts at index
    // 4, and indices 2 and 3 are padding.
    EXPECT_EQ(ShadowFloat(sh, "pairs", 4), 3.0f);
    // One float is too little for a padded pair: nothing written.
    const float nine = 9.0f;
    Shader_SetUniformFArray(pairs, 1, &nine);
    EXPECT_EQ(ShadowFloat(sh, "pairs", 0), 1.0f);
    // Kind 1: matrices go up transposed.
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = float(i);
    EXPECT_TRUE(Shader_SetMatrixUniform(Shader_GetUniform(sh, "m"), 1, m));
    // The source holds m[i] = i. Transposed, index 1 takes the value from source index 4 and index
    // 4 the one from index 1; an untransposed copy would give 1 and 4.
    EXPECT_EQ(ShadowFloat(sh, "m", 1), 4.0f);
    EXPECT_EQ(ShadowFloat(sh, "m", 4), 1.0f);
    // Too much for the uniform: never past it.
    float many[64] = {};
    many[8] = 42.0f;
    Shader_SetUniformFArray(pairs, 64, many);
    EXPECT_EQ(s_errors.back(), "shader_set_uniform_f_array: Array too large for shader");
    // No shader current: the setters refuse.
    Call("shader_reset");
    EXPECT_FALSE(Shader_SetUniformF(0, 1, 1, 0, 0, 0));
}

// Selecting the shader that is already current must cost nothing. The batch count shows whether
// queued quads were forced out, and the dirty flag shows whether the built-in uniforms were
// written again.
TEST_F(ShaderTest, SelectingTheCurrentShaderNeitherFlushesNorFeeds)
{
    GameDataBuilder game;
    game.shaders = {ColourShader("sh_colour")};
    ASSERT_TRUE(LoadShaders(game));
    MakeTarget(16, 16);
    Call("shader_set", {0});
    EXPECT_EQ(CallReal("shader_current"), 0.0);
    Quad(0, 0, 8, 8, kWhite);
    Graphics_Flush();
    DeviceShader* ds = DeviceShader_Get(Shader_Get(0)->deviceShader);
    // The flush uploaded the buffer and cleared its flag; without this starting point the later
    // checks of the flag would prove nothing.
    ASSERT_FALSE(ds->buffers[0].dirty);
    Quad(0, 0, 8, 8, kWhite);
    // Counted while the second quad is still queued, so a flush caused by the next call would
    // raise the number.
    const int64_t batches = Graphics_BatchStats().batches;
    Call("shader_set", {0});
    EXPECT_EQ(Graphics_BatchStats().batches, batches);
    EXPECT_FALSE(ds->buffers[0].dirty);
    // A matrix change feeds the five matrices again.
    Graphics_Flush();
    Matrix44 world;
    Matrix_Identity(&world);
    GR_Matrix_Set(kMatrixWorld, world.m);
    EXPECT_TRUE(ds->buffers[0].dirty);
    // -1 deselects and is no error, while 7 lies past the one loaded shader and is refused.
    Call("shader_set", {-1});
    EXPECT_EQ(CallReal("shader_current"), -1.0);
    Call("shader_set", {7});
    EXPECT_EQ(s_errors.back(), "Illegal shader handle");
}

// The renderer's lighting state has to reach variables with reserved names when the shader is
// selected, without any script write. The state is therefore set before shader_set.
TEST_F(ShaderTest, BuiltinUniformsAreFedOnApply)
{
    GameDataShader s = ColourShader("sh_lit");
    s.pixel.buffers[0].variables.push_back({"dv_AmbientColour", "vec4", 0});
    s.pixel.buffers[0].variables.push_back({"dv_LightingEnabled", "int", 0});
    s.pixel.source = "out vec4 colour;\nin vec4 v_colour;\nvoid main() { colour = u_colour + dv_AmbientColour + "
                     "float(dv_LightingEnabled); }\n";
    GameDataBuilder game;
    game.shaders = {s};
    ASSERT_TRUE(LoadShaders(game));
    Graphics_Lights().ambient = 0x80FF0000u;
    Graphics_Lights().lighting = true;
    Call("shader_set", {0});
    const CShader* sh = Shader_Get(0);
    // In 0x80FF0000 the blue byte is 0xFF, so component 2 is 1.0. The alpha byte is 0x80, so
    // component 3 is 128 / 255, about 0.502.
    EXPECT_FLOAT_EQ(ShadowFloat(sh, "dv_AmbientColour", 2), 1.0f);
    EXPECT_NEAR(ShadowFloat(sh, "dv_AmbientColour", 3), 128.0f / 255.0f, 1e-6);
    int32_t enabled = 0;
    // The variable is an int, so the float read here is just its bit pattern; copying the four
    // bytes back into an integer recovers the 1.
    const float asFloat = ShadowFloat(sh, "dv_LightingEnabled", 0);
    std::memcpy(&enabled, &asFloat, 4);
    EXPECT_EQ(enabled, 1);
    // The lighting state is global and would carry over into later tests.
    Graphics_ResetLights();
}

// Covers bad reflection at two levels: single variables are dropped and the shader is still made,
// but a truncated file fails to load as a whole.
TEST_F(ShaderTest, BadReflectionEntriesAreDroppedOrRefused)
{
    GameDataBuilder game;
    game.shaders = {ColourShader("sh_colour")};
    std::vector<uint8_t> bytes = game.Build();
    // A variable reaching past its buffer and one naming no buffer are
    // dropped (the reflection of a loaded shader, changed).
    ASSERT_TRUE(LoadShaderBytes(bytes));
    const CShader* sh = Shader_Get(0);
    DeviceShader* ds = DeviceShader_Get(sh->deviceShader);
    ASSERT_NE(ds, nullptr);
    // Both reflections are copies, so the edits leave the loaded shader as it was.
    ShaderReflection pixel = ds->pixel;
    pixel.variables[0].size = 32;
    ShaderReflection vertex = ds->vertex;
    vertex.variables[0].buffer = 3;
    const int32_t made = DeviceShader_Create(vertex, pixel);
    ASSERT_GE(made, 0);
    // One variable was damaged in each stage, and the empty list shows that both were dropped and
    // no others existed.
    EXPECT_TRUE(DeviceShader_Get(made)->uniforms.empty());

    // A record whose stage block's table runs past the file is refused.
    std::vector<uint8_t> cut = game.Build();
    cut.resize(cut.size() - 64);
    // The length at byte 4 leaves out the eight header bytes. It is rewritten to match the
    // shortened data, so the refusal comes from the shader record and not from a wrong outer
    // length.
    uint32_t formSize = uint32_t(cut.size() - 8);
    std::memcpy(&cut[4], &formSize, 4);
    EXPECT_FALSE(LoadShaderBytes(cut));
}

// A batch over several textures borrows the sampler stages above 0; a game
// shader drawn afterwards samples what the game bound there, not the
// batch's texture.
TEST_F(ShaderTest, AGameShaderSeesItsOwnStageTextureAfterABatchBorrowedTheStage)
{
    GameDataShader s = ColourShader("sh_stage");
    s.pixel.buffers.clear();
    s.pixel.samplers = {"sampler__a", "sampler__b"};
    // The visible colour comes from sampler b alone. Sampler a is multiplied by zero, but naming
    // it keeps two samplers in the source, with b on stage 1.
    s.pixel.source = "in vec4 v_colour;\nout vec4 colour;\n"
                     "void main() { colour = texture(sampler__b, vec2(0.5)) + 0.0 * texture(sampler__a, vec2(0.5)); }\n";
    GameDataBuilder game;
    game.shaders = {s};
    ASSERT_TRUE(LoadShaders(game));
    const CShader* sh = Shader_Get(0);
    ASSERT_NE(sh->deviceShader, -1) << sh->errorText;
    const int32_t stage = Shader_GetSamplerIndex(sh, "b");
    ASSERT_EQ(stage, 1);
    // Makes a 4 by 4 texture of a single colour, hence the 16 pixels, and adds it to the fixture's
    // list.
    auto solid = [this](uint32_t colour) {
        D3DTexture* t = D3DTexture_Create(4, 4, 0, 0, kTexFormatRGBA8);
        made.push_back(t);
        const std::vector<uint32_t> pixels(16, colour);
        Graphics_SetTextureData(pixels.data(), t, 0, 0, 4, 4);
        return t;
    };
    D3DTexture* own = solid(0xFFFF0000);
    D3DTexture* a = solid(0xFF0000FF);
    D3DTexture* b = solid(0xFF00FF00);
    D3DTexture* target = MakeTarget(16, 16);
    // With blending off, a drawn pixel replaces the one below it, so the readbacks are the plain
    // texture colours.
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    // A batch grown once has room for both quads.
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, a, 24, 1000), nullptr);
    Graphics_UnallocVerts(1000);
    Graphics_Flush();
    // The game's texture on the shader's stage, then plain textured quads
    // over two textures in one batch (the second on stage 1).
    Graphics_SetTexture(stage, own);
    const uint64_t draws = Device_Counters().draws;
    for (D3DTexture* t : {a, b}) {
        auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, t, 24, 6));
        ASSERT_NE(v, nullptr);
        const uint32_t c = kWhite;
        v[0] = {0, 0, c, 0, 0, 0}, v[1] = {1, 0, c, 16, 0, 0}, v[2] = {0, 1, c, 0, 16, 0};
        v[3] = {1, 0, c, 16, 0, 0}, v[4] = {1, 1, c, 16, 16, 0}, v[5] = {0, 1, c, 0, 16, 0};
    }
    Graphics_Flush();
    // A single draw for both quads proves that they shared a batch, and so that the second texture
    // was borrowing stage 1.
    EXPECT_EQ(Device_Counters().draws, draws + 1);
    // Texture b is green and its quad is drawn last.
    ExpectNear(Read(target, 8, 8), {0, 255, 0, 255});
    Call("shader_set", {0});
    Quad(0, 0, 16, 16, kWhite);
    Graphics_Flush();
    Call("shader_reset");
    // Blue is the game's own texture. Green here would mean that b was left on stage 1 after the
    // batch.
    ExpectNear(Read(target, 8, 8), {0, 0, 255, 255});
}
