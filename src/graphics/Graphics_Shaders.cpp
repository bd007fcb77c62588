// The built-in shaders: four vertex shaders (position-colour, textured,
// unlit with normals, lit) and the colour and texture pixel shaders, with
// the input layouts of the engine's three formats and of script formats;
// and the pair that draws a batch over several textures (the textured
// vertex with the stage of its texture).
// They read the constant buffers D3DStateManager fills; block names carry
// their stage where both stages have a block of one name.
#include "graphics/Graphics_Shaders.h"

#include <map>
#include <string>

#include "graphics/Graphics_Device.h"
#include "graphics/VertexFormat.h"
#include "host/Console.h"
#include "platform/Platform_Device.h"

namespace {

// Builds the GLSL of the built-in shaders by joining a shared vertex or pixel part with a main for
// each, compiles them and keeps the resulting objects in g_shaders. Graphics_CreateBuiltinShaders
// has to run before the getters have anything to return, and it makes the shaders before the
// layouts, since each layout is created against a vertex shader. Layouts for script formats are
// made on first request and cached until forgotten or released. At draw time the vertex part
// passes colour, texture coordinate and fog factor on, and the pixel part applies alpha test, then
// fog.
const char* const kVertexCommon = R"(
layout(std140) uniform ModelViewProjectionConstantBuffer { mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat; };
layout(std140) uniform VS_MaterialConstantBuffer { int lightingenable; int fogenable; float fogstart; float rcpfogrange; } vsMaterial;
out vec4 v_colour;
out vec2 v_uv;
out float v_fog;
void Common(vec3 position)
{
    vec4 p = vec4(position, 1.0);
    gl_Position = device_Position(worldviewprojmat * p);
    v_fog = vsMaterial.fogenable != 0 ? ((worldviewmat * p).z - vsMaterial.fogstart) * vsMaterial.rcpfogrange : 0.0;
}
)";

// There is no texture coordinate in this format, but the shared part declares v_uv as an output,
// so it is given a fixed value.
const std::string kVertexColour = std::string(kVertexCommon) + R"(
in vec3 POSITION0;
in vec4 COLOR0;
void main() { Common(POSITION0); v_colour = COLOR0; v_uv = vec2(0.0); }
)";

const std::string kVertexTextured = std::string(kVertexCommon) + R"(
in vec3 POSITION0;
in vec4 COLOR0;
in vec2 TEXCOORD0;
void main() { Common(POSITION0); v_colour = COLOR0; v_uv = TEXCOORD0; }
)";

// Takes the same four inputs as the lit shader, so a 36-byte vertex suits both; the normal is
// declared but not used.
const std::string kVertexUnlit = std::string(kVertexCommon) + R"(
in vec3 POSITION0;
in vec3 NORMAL0;
in vec4 COLOR0;
in vec2 TEXCOORD0;
void main() { Common(POSITION0); v_colour = COLOR0; v_uv = TEXCOORD0; }
)";

// Each light takes two vectors: element 2i holds the direction, or the position with the range in
// w, and element 2i + 1 the colour. A point light has full strength inside its range and none
// outside, so a range of 0 switches it off. The light sum is multiplied by the vertex colour
// before ambient is added: sum 0.5, colour 0.8 and ambient 0.2 give 0.6. The result is capped at 1
// and alpha passes unchanged.
const std::string kVertexLit = std::string(kVertexCommon) + R"(
layout(std140) uniform LightingConstantBuffer { vec4 ambientcol; vec4 m_dirlights[16]; vec4 m_pointlights[16]; };
in vec3 POSITION0;
in vec3 NORMAL0;
in vec4 COLOR0;
in vec2 TEXCOORD0;
void main()
{
    Common(POSITION0);
    v_uv = TEXCOORD0;
    v_colour = COLOR0;
    if (vsMaterial.lightingenable != 0) {
        vec3 n = normalize(mat3(worldmat) * NORMAL0);
        vec3 p = (worldmat * vec4(POSITION0, 1.0)).xyz;
        vec3 sum = vec3(0.0);
        for (int i = 0; i < 8; ++i) {
            sum += max(0.0, -dot(n, m_dirlights[2 * i].xyz)) * m_dirlights[2 * i + 1].rgb;
            vec3 d = p - m_pointlights[2 * i].xyz;
            if (length(d) < m_pointlights[2 * i].w) {
                sum += max(0.0, -dot(n, normalize(d))) * m_pointlights[2 * i + 1].rgb;
            }
        }
        v_colour = vec4(min(sum * COLOR0.rgb + ambientcol.rgb, vec3(1.0)), COLOR0.a);
    }
}
)";

// The textured vertex with its texture's stage in the first byte of
// TEXSLOT0; the stage is the same on every vertex of a primitive.
const std::string kVertexMultiTextured = std::string(kVertexCommon) + R"(
in vec3 POSITION0;
in vec4 COLOR0;
in vec2 TEXCOORD0;
in uvec4 TEXSLOT0;
flat out int v_slot;
void main() { Common(POSITION0); v_colour = COLOR0; v_uv = TEXCOORD0; v_slot = int(TEXSLOT0.x); }
)";

// Alpha test: only alpha above the reference survives. The reference and
// the alpha come from 8-bit values by two different conversions, so equal
// values must not be told apart by a rounding step.
const char* const kPixelCommon = R"(
layout(std140) uniform PS_MaterialConstantBuffer {
    int fogenable; float fogcolR; float fogcolG; float fogcolB; int alphatestenable; float alpharef; vec2 pad;
} psMaterial;
in vec4 v_colour;
in vec2 v_uv;
in float v_fog;
out vec4 colour;
vec4 Finish(vec4 c)
{
    if (psMaterial.alphatestenable != 0 && psMaterial.alpharef + 1e-5 >= c.a) discard;
    if (psMaterial.fogenable != 0) {
        vec3 fog = vec3(psMaterial.fogcolR, psMaterial.fogcolG, psMaterial.fogcolB);
        c.rgb = c.rgb + clamp(v_fog, 0.0, 1.0) * (fog - c.rgb);
    }
    return c;
}
)";

// Finish clamps the fog factor, which the vertex part leaves unbounded: with fogstart 100 and
// rcpfogrange 0.01, a view depth of 150 gives 0.5, and 300 gives 2.0, cut to 1 for full fog
// colour.
const std::string kPixelColour = std::string(kPixelCommon) + "void main() { colour = Finish(v_colour); }\n";
// The alpha test sees the product of texture and vertex alpha: 0.5 times 0.5 is tested as 0.25.
const std::string kPixelTextured = std::string(kPixelCommon) +
                                   "uniform sampler2D simpleTexture;\n"
                                   "void main() { colour = Finish(texture(simpleTexture, v_uv) * v_colour); }\n";

// One sampler per stage; a primitive reads only its own stage's (the
// branch is uniform over a primitive, so mip selection is unaffected).
const std::string kPixelMultiTextured = std::string(kPixelCommon) + R"(
uniform sampler2D stage0, stage1, stage2, stage3, stage4, stage5, stage6, stage7;
flat in int v_slot;
vec4 Sample()
{
    switch (v_slot) {
    case 1: return texture(stage1, v_uv);
    case 2: return texture(stage2, v_uv);
    case 3: return texture(stage3, v_uv);
    case 4: return texture(stage4, v_uv);
    case 5: return texture(stage5, v_uv);
    case 6: return texture(stage6, v_uv);
    case 7: return texture(stage7, v_uv);
    default: return texture(stage0, v_uv);
    }
}
void main() { colour = Finish(Sample() * v_colour); }
)";
// The constant is also passed as the length of kMultiSamplers, so raising it alone would make the
// device read past that table.
static_assert(kMultiTextureStages == 8, "the multi-texture pixel shader names eight stages");

// The names must match the uniform blocks in the GLSL text. Every vertex shader is created with
// all three entries, though only the lit one declares LightingConstantBuffer.
const DeviceBlockSlot kVertexBlocks[] = {
    {"ModelViewProjectionConstantBuffer", 0}, {"VS_MaterialConstantBuffer", 1}, {"LightingConstantBuffer", 2}};
// Pixel slots are numbered apart from vertex slots, so 0 here does not clash with the matrices' 0.
const DeviceBlockSlot kPixelBlocks[] = {{"PS_MaterialConstantBuffer", 0}};
const DeviceSamplerSlot kPixelSamplers[] = {{"simpleTexture", 0}};
// Name and slot number go together: v_slot 3 selects stage3 in the shader, which must read the
// texture bound at stage 3.
const DeviceSamplerSlot kMultiSamplers[] = {{"stage0", 0}, {"stage1", 1}, {"stage2", 2}, {"stage3", 3},
                                            {"stage4", 4}, {"stage5", 5}, {"stage6", 6}, {"stage7", 7}};

// Owns every device object made here. Null means not created, and the defaults let
// Graphics_ReleaseBuiltinShaders reset everything by assigning a fresh value.
struct Shaders {
    DeviceVertexShader* vertex[kBuiltinShaderCount] = {};
    DevicePixelShader* colourPixel = nullptr;
    DevicePixelShader* texturePixel = nullptr;
    DeviceInputLayout* layout16 = nullptr;
    DeviceInputLayout* layout24 = nullptr;
    DeviceInputLayout* layout36 = nullptr;
    DeviceVertexShader* multiVertex = nullptr;
    DevicePixelShader* multiPixel = nullptr;
    DeviceInputLayout* multiLayout = nullptr;
    // Keyed by vertex shader index and format, because a layout belongs to the shader it was
    // created against.
    std::map<std::pair<int, int32_t>, DeviceInputLayout*> scriptLayouts;
};
Shaders g_shaders;

void Report(DeviceResult r, const std::string& log)
{
    // The log goes through "%s" so that a percent sign in a compiler message is not taken as a
    // format.
    if (!log.empty()) DebugConsole.Output("%s\n", log.c_str());
    GRAPHICS_CHECK(r, "");
}

}  // namespace

bool Graphics_CreateBuiltinShaders()
{
    // Drops whatever an earlier call made, including a partial set left by a failure, so calling
    // this again leaks nothing.
    Graphics_ReleaseBuiltinShaders();
    // The order must follow the kShader constants, since the loop index becomes the index into
    // g_shaders.vertex.
    const std::string* sources[kBuiltinShaderCount] = {&kVertexColour, &kVertexTextured, &kVertexUnlit, &kVertexLit};
    bool ok = true;
    for (int i = 0; i < kBuiltinShaderCount; ++i) {
        std::string log;
        DeviceResult r = Device_CreateVertexShader(sources[i]->c_str(), kVertexBlocks, 3, &g_shaders.vertex[i], &log);
        // The comma keeps both actions under the if. A failure does not end the loop, so one run
        // reports each shader that does not compile.
        if (r != kDeviceOk) Report(r, log), ok = false;
    }
    std::string log;
    DeviceResult r = Device_CreatePixelShader(kPixelColour.c_str(), kPixelBlocks, 1, nullptr, 0, &g_shaders.colourPixel, &log);
    if (r != kDeviceOk) Report(r, log), ok = false;
    r = Device_CreatePixelShader(kPixelTextured.c_str(), kPixelBlocks, 1, kPixelSamplers, 1, &g_shaders.texturePixel, &log);
    if (r != kDeviceOk) Report(r, log), ok = false;
    r = Device_CreateVertexShader(kVertexMultiTextured.c_str(), kVertexBlocks, 3, &g_shaders.multiVertex, &log);
    if (r != kDeviceOk) Report(r, log), ok = false;
    r = Device_CreatePixelShader(kPixelMultiTextured.c_str(), kPixelBlocks, 1, kMultiSamplers, kMultiTextureStages,
                                 &g_shaders.multiPixel, &log);
    if (r != kDeviceOk) Report(r, log), ok = false;
    // The layouts below need the vertex shaders. Shaders that did compile stay in g_shaders until
    // the next create or release.
    if (!ok) return false;

    // Offsets follow the vertex bytes: three floats fill 0 to 11 and the packed colour 12 to 15,
    // 16 in all.
    const DeviceInputElement e16[] = {{"POSITION", 0, DeviceElementFormat::Float3, 0},
                                      {"COLOR", 0, DeviceElementFormat::UNorm4x8, 12}};
    // This format runs backwards in memory: texture coordinate at 0, colour at 8, position at 12,
    // ending at 24. The element order here is free because each entry names its offset.
    const DeviceInputElement e24[] = {{"POSITION", 0, DeviceElementFormat::Float3, 12},
                                      {"COLOR", 0, DeviceElementFormat::UNorm4x8, 8},
                                      {"TEXCOORD", 0, DeviceElementFormat::Float2, 0}};
    const DeviceInputElement e36[] = {{"POSITION", 0, DeviceElementFormat::Float3, 0},
                                      {"NORMAL", 0, DeviceElementFormat::Float3, 12},
                                      {"COLOR", 0, DeviceElementFormat::UNorm4x8, 24},
                                      {"TEXCOORD", 0, DeviceElementFormat::Float2, 28}};
    // Created against the lit shader but returned for format 36 in general, which works because
    // the unlit shader declares the same inputs.
    GRAPHICS_CHECK(Device_CreateInputLayout(e36, 4, g_shaders.vertex[kShaderLit], &g_shaders.layout36),
                   "GR_D3D_Device->CreateInputLayout");
    GRAPHICS_CHECK(Device_CreateInputLayout(e16, 2, g_shaders.vertex[kShaderColour], &g_shaders.layout16),
                   "GR_D3D_Device->CreateInputLayout");
    GRAPHICS_CHECK(Device_CreateInputLayout(e24, 3, g_shaders.vertex[kShaderTextured], &g_shaders.layout24),
                   "GR_D3D_Device->CreateInputLayout");
    // The first 24 bytes match e24, so textured vertices can be copied over and given four more
    // bytes, 28 in all. UInt4x8 feeds the uvec4 whole numbers; UNorm4x8 would turn stage 3 into
    // 3/255.
    const DeviceInputElement eMulti[] = {{"POSITION", 0, DeviceElementFormat::Float3, 12},
                                         {"COLOR", 0, DeviceElementFormat::UNorm4x8, 8},
                                         {"TEXCOORD", 0, DeviceElementFormat::Float2, 0},
                                         {"TEXSLOT", 0, DeviceElementFormat::UInt4x8, 24}};
    GRAPHICS_CHECK(Device_CreateInputLayout(eMulti, 4, g_shaders.multiVertex, &g_shaders.multiLayout),
                   "GR_D3D_Device->CreateInputLayout");
    return g_shaders.layout16 && g_shaders.layout24 && g_shaders.layout36 && g_shaders.multiLayout;
}

void Graphics_ReleaseBuiltinShaders()
{
    // Layouts go before the vertex shaders they were created against. The calls below also run on
    // null pointers, as on the first creation.
    for (auto& [key, layout] : g_shaders.scriptLayouts) Device_ReleaseInputLayout(layout);
    g_shaders.scriptLayouts.clear();
    Device_ReleaseInputLayout(g_shaders.layout16);
    Device_ReleaseInputLayout(g_shaders.layout24);
    Device_ReleaseInputLayout(g_shaders.layout36);
    Device_ReleaseInputLayout(g_shaders.multiLayout);
    Device_ReleaseVertexShader(g_shaders.multiVertex);
    Device_ReleasePixelShader(g_shaders.multiPixel);
    for (auto& v : g_shaders.vertex) Device_ReleaseVertexShader(v);
    Device_ReleasePixelShader(g_shaders.colourPixel);
    Device_ReleasePixelShader(g_shaders.texturePixel);
    // Without this reset the old pointers would be released a second time by the next call.
    g_shaders = Shaders{};
}

// which is not checked and must be 0 to 3; the result is null until the shader has been created.
DeviceVertexShader* Graphics_BuiltinVertexShader(int which) { return g_shaders.vertex[which]; }
DevicePixelShader* Graphics_BuiltinPixelShader(int which)
{
    return which == kShaderColour ? g_shaders.colourPixel : g_shaders.texturePixel;
}

DeviceVertexShader* Graphics_MultiTextureVertexShader() { return g_shaders.multiVertex; }
DevicePixelShader* Graphics_MultiTexturePixelShader() { return g_shaders.multiPixel; }
DeviceInputLayout* Graphics_MultiTextureLayout() { return g_shaders.multiLayout; }

// The built-in formats are numbered by their vertex size in bytes. Null for any other number tells
// the caller that it is not a built-in one.
DeviceInputLayout* Graphics_BuiltinLayout(int32_t format)
{
    switch (format) {
    case 16: return g_shaders.layout16;
    case 24: return g_shaders.layout24;
    case 36: return g_shaders.layout36;
    default: return nullptr;
    }
}

// which must be a valid shader index, as it is not checked. The layout stays owned by the cache,
// so callers must not release it.
DeviceInputLayout* Graphics_ScriptFormatLayout(int which, int32_t format)
{
    auto key = std::make_pair(which, format);
    auto found = g_shaders.scriptLayouts.find(key);
    if (found != g_shaders.scriptLayouts.end()) return found->second;
    VertexFormat* f = VertexFormat_Get(format);
    // Nothing is cached on this path, so a format registered later is picked up by the next
    // request.
    if (!f || !g_shaders.vertex[which]) return nullptr;
    std::vector<DeviceInputElement> elements;
    // Translates the format's own descriptions one by one into device elements, keeping their
    // offsets, so the layout matches the bytes a script wrote.
    for (const VertexElementDesc& d : f->descs) {
        elements.push_back({VertexFormat_SemanticName(d.usage), d.semanticIndex, VertexFormat_DeviceElementFormat(d.type), d.offset});
    }
    DeviceInputLayout* layout = nullptr;
    GRAPHICS_CHECK(Device_CreateInputLayout(elements.data(), int(elements.size()), g_shaders.vertex[which], &layout),
                   "GR_D3D_Device->CreateInputLayout");
    g_shaders.scriptLayouts.emplace(key, layout);
    return layout;
}

// One format can have an entry for each built-in vertex shader, so the whole map is searched.
// Pointers handed out earlier for this format are dead afterwards.
void Graphics_ForgetScriptFormatLayouts(int32_t format)
{
    for (auto it = g_shaders.scriptLayouts.begin(); it != g_shaders.scriptLayouts.end();) {
        if (it->first.second == format) {
            Device_ReleaseInputLayout(it->second);
            // erase returns the next valid position; stepping the erased iterator would be
            // undefined, hence the increment only in the other branch.
            it = g_shaders.scriptLayouts.erase(it);
        } else {
            ++it;
        }
    }
}
