// Game shaders: the shader assets of the SHDR chunk, their device side (two
// stages, constant buffers with CPU shadows, uniforms and samplers by name,
// input layouts per vertex format), the requested and current shader that
// draws use, and the built-in uniforms fed when a shader becomes current.
// Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Shader_Reflection.h"

struct DeviceBuffer;
struct DeviceVertexShader;
struct DevicePixelShader;
struct DeviceInputLayout;

struct ShaderConstantBuffer {
    int32_t slot = 0;
    int32_t size = 0;
    int stage = 0;  // 0 vertex, 1 pixel
    std::vector<uint8_t> shadow;
    DeviceBuffer* buffer = nullptr;
    bool dirty = true;
};
struct ShaderUniform {
    std::string name;
    int32_t buffer = 0;  // in the combined array, vertex stage's first
    int32_t offset = 0, size = 0, kind = 0, columns = 0, rows = 0, elements = 0;
};
struct ShaderSampler {
    std::string name;
    int32_t slot = 0;
    int stage = 0;
};
struct ShaderInput {
    int32_t usage = 0;
    int32_t index = 0;
};

struct DeviceShader {
    DeviceVertexShader* vs = nullptr;
    DevicePixelShader* ps = nullptr;
    ShaderReflection vertex, pixel;
    std::vector<ShaderConstantBuffer> buffers;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderUniform> uniforms;
    std::vector<ShaderInput> inputs;
    std::vector<std::pair<int32_t, DeviceInputLayout*>> layouts;
    int lastLayout = -1;

    // Writes bytes into the uniform's shadow (the padded-array, transposed
    // matrix and plain rules); never past the uniform. False when nothing
    // was written.
    bool WriteUniform(int32_t handle, const void* data, int64_t bytes, bool transposeMatrices);
    // Uploads each dirty buffer once, then binds every buffer at its slot.
    void BindConstantBuffers();
    DeviceInputLayout* GetInputLayout(int32_t format);
};

enum : int {
    kShaderBuiltinMatrices = 0,
    kShaderBuiltinLightsDirection,
    kShaderBuiltinLightsPosRange,
    kShaderBuiltinLightsColour,
    kShaderBuiltinAmbient,
    kShaderBuiltinLightingEnabled,
    kShaderBuiltinCount,
};

struct CShader {
    int32_t index = -1;
    ShaderRecord record;
    const char* name = "";
    uint32_t kind = 0;
    bool hasError = false;
    std::string errorText;
    uint8_t failedStage = 0;
    int32_t deviceShader = -1;
    int32_t baseTextureStage = -1;
    int32_t builtinHandles[kShaderBuiltinCount] = {-1, -1, -1, -1, -1, -1};
};

// ---- Device side ----

// -1: the vertex stage was refused; -2: the pixel stage, or the pair would
// not link. Compile and link logs go to the debug console.
int32_t DeviceShader_Create(const ShaderReflection& vertex, const ShaderReflection& pixel);
DeviceShader* DeviceShader_Get(int32_t index);
void DeviceShaders_ReleaseAll();
void DeviceShaders_RecreateAll();
// Forgets every device shader (a new game file).
void DeviceShaders_Clear();
bool Shader_CreateDeviceObjects(CShader* shader);

int32_t Shader_GetUniform(const CShader* shader, const char* name);
int32_t Shader_GetSamplerIndex(const CShader* shader, const char* name);
bool Shader_SetUniformF(int32_t handle, int count, float x, float y, float z, float w);
bool Shader_SetUniformI(int32_t handle, int count, double x, double y, double z, double w);
bool Shader_SetUniformFArray(int32_t handle, int count, const float* values);
bool Shader_SetUniformIArray(int32_t handle, int count, const int32_t* values);
bool Shader_SetMatrixUniform(int32_t handle, int count, const float* matrices);
void Shader_ReportCompileError(const CShader* shader);

// ---- Table and selection ----

// The SHDR chunk reader; registered with the loader.
bool SHDR_Load(uint8_t* data, uint32_t size, uint8_t* base);
void Shader_RegisterChunkReader();
void Shader_FreeAll();
CShader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Count();
int32_t Shader_FindByName(const char* name);
const char* Shader_GetName(int32_t index);

void Shader_SetPending(CShader* shader);
// Flushes, makes the requested shader current, reports its compile error
// and feeds its built-in uniforms.
void Shader_ApplyPending();
bool Shader_PendingChange();
// Before a uniform write: the batch drawn so far is flushed and a pending
// shader change applied.
void Shader_PrepareUniformWrite();
CShader* Shader_Current();
CShader* Shader_Requested();
// The texture stage the batch binds its texture on: 0 without a shader,
// the current shader's base texture stage otherwise (-1: none).
int Shader_BatchTextureStage();
// A transform matrix changed: the current shader gets the five again.
void Shader_OnMatrixChange();

// A texture argument of the shader and vertex builtins: a texture id the
// table holds, else a texture-page entry handle's page; none otherwise.
struct TextureRecord;
TextureRecord* Shader_ResolveTexture(int64_t argument);

// Direct entry points of compiled scripts.
void Shader_SetDirect(int32_t handle);
struct RValue;
void Shader_SetUniformFDirect(int argc, RValue* args);
void Shader_SetUniformIDirect(int argc, RValue* args);
