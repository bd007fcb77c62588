// The built-in shaders and input layouts (internal to the renderer).
#pragma once
#include <cstdint>

struct DeviceVertexShader;
struct DevicePixelShader;
struct DeviceInputLayout;

enum : int {
    kShaderColour = 0,    // format 16
    kShaderTextured = 1,  // format 24
    kShaderUnlit = 2,     // format 36, lighting off
    kShaderLit = 3,       // format 36, lighting on
    kBuiltinShaderCount = 4,
};

bool Graphics_CreateBuiltinShaders();
void Graphics_ReleaseBuiltinShaders();
DeviceVertexShader* Graphics_BuiltinVertexShader(int which);
// The colour pixel shader for kShaderColour, the texture one otherwise.
DevicePixelShader* Graphics_BuiltinPixelShader(int which);
DeviceInputLayout* Graphics_BuiltinLayout(int32_t format);
// The pair for a batch over several textures: the textured vertex (format
// 24) followed by four bytes whose first is the sampler stage, 0 to 7, of
// the vertex's texture; the layout of that 28-byte vertex.
constexpr int kMultiTextureStages = 8;
constexpr int32_t kMultiTextureStride = 28;
DeviceVertexShader* Graphics_MultiTextureVertexShader();
DevicePixelShader* Graphics_MultiTexturePixelShader();
DeviceInputLayout* Graphics_MultiTextureLayout();
// The cached layout of a script format for a built-in vertex shader.
DeviceInputLayout* Graphics_ScriptFormatLayout(int which, int32_t format);
void Graphics_ForgetScriptFormatLayouts(int32_t format);
