// The shader table of the SHDR chunk, the requested and current shader,
// the uniform setters on the current shader and the built-in uniform feed.
#include <cstring>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Lights.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Shader.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/RValue.h"
#include "script/Builtin_Args.h"

namespace {

// Loads the shaders of the SHDR chunk into a table, tracks which one is requested and which one is
// in use, and writes uniforms to the one in use. SHDR_Load builds the entries and their device
// objects; Shader_SetPending notes a request, and Shader_ApplyPending makes it current, caches its
// device object and feeds the built-in uniforms. All of this shares g_sh, whose table owns the
// shaders while requested and current merely point at them. Uniform writes go to the current
// shader, so a pending change has to be applied first, which Shader_PrepareUniformWrite does for
// the script setters.
struct ShaderState {
    std::vector<std::unique_ptr<CShader>> table;
    CShader* requested = nullptr;
    CShader* current = nullptr;
    bool pending = false;
    int batchStage = 0;
    DeviceShader* currentDevice = nullptr;  // the current shader's, or null
};
ShaderState g_sh;

// A name's position is its index in builtinHandles, so this order has to match the kShaderBuiltin
// constants.
const char* const kBuiltinNames[kShaderBuiltinCount] = {"dv_Matrices", "dv_Lights_Direction", "dv_Lights_PosRange",
                                                        "dv_Lights_Colour", "dv_AmbientColour", "dv_LightingEnabled"};

// Accepts the name as it stands or with the prefix in front: with prefix "_", both "u_time" and
// "_u_time" match "u_time".
bool NameMatches(const std::string& reflected, const char* name, const char* prefix)
{
    if (reflected == name) return true;
    const size_t n = std::strlen(prefix);
    return reflected.size() > n && reflected.compare(0, n, prefix) == 0 && reflected.compare(n, std::string::npos, name) == 0;
}

DeviceShader* CurrentDevice() { return g_sh.currentDevice; }

void FeedMatrices(const CShader* s)
{
    if (s->builtinHandles[kShaderBuiltinMatrices] < 0) return;
    float m[5][16];
    // The position in this list is the element of dv_Matrices the matrix lands in, so the order is
    // part of what shader sources rely on.
    const int order[5] = {kMatrixView, kMatrixProjection, kMatrixWorld, kMatrixWorldView, kMatrixWorldViewProjection};
    for (int i = 0; i < 5; ++i) GR_Matrix_Get(order[i], m[i]);
    Shader_SetMatrixUniform(s->builtinHandles[kShaderBuiltinMatrices], 5, &m[0][0]);
}

void FeedBuiltins(const CShader* s)
{
    FeedMatrices(s);
    const LightTable& l = Graphics_Lights();
    const uint32_t a = l.ambient;
    // The lowest byte becomes the first component: 0xFF000080 gives 128/255, 0, 0 and 1.
    const float ambient[4] = {float(a & 0xFF) / 255.0f, float((a >> 8) & 0xFF) / 255.0f,
                              float((a >> 16) & 0xFF) / 255.0f, float(a >> 24) / 255.0f};
    // Counts here are floats, 8 lights of 4 each making 32. A built-in the shader does not declare
    // has handle -1, and the setters then return without writing.
    Shader_SetUniformFArray(s->builtinHandles[kShaderBuiltinAmbient], 4, ambient);
    Shader_SetUniformFArray(s->builtinHandles[kShaderBuiltinLightsDirection], 32, &l.direction[0][0]);
    float colours[8][4];
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) colours[i][k] = l.colour[i][k] * l.enabled[i];
    Shader_SetUniformFArray(s->builtinHandles[kShaderBuiltinLightsColour], 32, &colours[0][0]);
    Shader_SetUniformFArray(s->builtinHandles[kShaderBuiltinLightsPosRange], 32, &l.posRange[0][0]);
    Shader_SetUniformI(s->builtinHandles[kShaderBuiltinLightingEnabled], 1, l.lighting ? 1 : 0, 0, 0, 0);
}

bool Write(int32_t handle, const void* data, int64_t bytes)
{
    DeviceShader* ds = CurrentDevice();
    if (handle < 0 || !ds || size_t(handle) >= ds->uniforms.size()) return false;
    // currentDevice is set together with current and is null whenever current is, so current can
    // be used here without its own test.
    ds->WriteUniform(handle, data, bytes, g_sh.current->kind == 1);
    return true;
}

ImageView LoadedImage() { return ImageView{g_GameFile.formBase, g_GameFile.formSize}; }

}  // namespace

// ---- Device objects of an asset ----

bool Shader_CreateDeviceObjects(CShader* s)
{
    const ShaderRecord& r = s->record;
    if (r.hasVertex && r.hasPixel) {
        const int32_t made = DeviceShader_Create(r.vertex, r.pixel);
        if (made < 0) {
            s->hasError = true;
            s->errorText = made == -1 ? "Vertex shader not compatible with this device"
                                      : "Pixel shader not compatible with this device";
            s->failedStage = made == -1 ? 0 : 1;
            s->deviceShader = -1;
            return false;
        }
        s->deviceShader = made;
    } else {
        s->deviceShader = -1;
        // Without a text, hasError is left alone here, and SHDR_Load fills in a general message.
        if (r.hasErrorText) {
            s->hasError = true;
            s->errorText = r.errorText;
            s->failedStage = r.errorInPixel ? 1 : 0;
        }
        return false;
    }
    DeviceShader* ds = DeviceShader_Get(s->deviceShader);
    s->baseTextureStage = -1;
    for (const ShaderSampler& smp : ds->samplers) {
        if (NameMatches(smp.name, "dv_BaseTexture", "sampler__")) {
            s->baseTextureStage = smp.slot;
            break;
        }
    }
    // Has to follow the assignment of deviceShader, through which Shader_GetUniform searches.
    // Names it cannot find leave -1.
    for (int i = 0; i < kShaderBuiltinCount; ++i) s->builtinHandles[i] = Shader_GetUniform(s, kBuiltinNames[i]);
    return true;
}

// The handle is an index into the device shader's uniform list, so it has meaning only for the
// shader it was asked of; the setters apply it to whichever shader is current.
int32_t Shader_GetUniform(const CShader* s, const char* name)
{
    DeviceShader* ds = s && name ? DeviceShader_Get(s->deviceShader) : nullptr;
    if (!ds) return -1;
    for (size_t i = 0; i < ds->uniforms.size(); ++i)
        if (NameMatches(ds->uniforms[i].name, name, "_")) return int32_t(i);
    return -1;
}

int32_t Shader_GetSamplerIndex(const CShader* s, const char* name)
{
    DeviceShader* ds = s && name ? DeviceShader_Get(s->deviceShader) : nullptr;
    if (!ds) return -1;
    // Returns the bind slot, not the position in the list.
    for (const ShaderSampler& smp : ds->samplers)
        if (NameMatches(smp.name, name, "sampler__")) return smp.slot;
    return -1;
}

bool Shader_SetUniformF(int32_t handle, int count, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    if (count > 4) count = 4;
    if (count < 0) count = 0;
    return Write(handle, v, 4 * int64_t(count));
}

bool Shader_SetUniformI(int32_t handle, int count, double x, double y, double z, double w)
{
    const double in[4] = {x, y, z, w};
    int32_t v[4];
    // Truncates toward zero: -2147483648.5 still becomes -2147483648, while values further out,
    // and NaN, which fails both comparisons, become 0. Converting those directly would be
    // undefined.
    for (int i = 0; i < 4; ++i) v[i] = in[i] > -2147483649.0 && in[i] < 2147483648.0 ? int32_t(in[i]) : 0;
    if (count > 4) count = 4;
    if (count < 0) count = 0;
    return Write(handle, v, 4 * int64_t(count));
}

namespace {
bool ArrayFits(int32_t handle, int count, const char* builtin)
{
    DeviceShader* ds = CurrentDevice();
    if (handle < 0 || !ds || size_t(handle) >= ds->uniforms.size()) return false;
    const ShaderUniform& u = ds->uniforms[size_t(handle)];
    // Room is counted in single components: 4 columns, 1 row and 8 elements hold 32. An element
    // count of 0 or 1 means a plain uniform.
    const int64_t room = int64_t(u.rows) * u.columns * (u.elements > 1 ? u.elements : 1);
    if (count > room) Error_Raise("%s: Array too large for shader", builtin);
    return true;
}
}  // namespace

bool Shader_SetUniformFArray(int32_t handle, int count, const float* values)
{
    if (!ArrayFits(handle, count, "shader_set_uniform_f_array") || count <= 0) return false;
    return Write(handle, values, 4 * int64_t(count));
}

bool Shader_SetUniformIArray(int32_t handle, int count, const int32_t* values)
{
    if (!ArrayFits(handle, count, "shader_set_uniform_i_array") || count <= 0) return false;
    return Write(handle, values, 4 * int64_t(count));
}

bool Shader_SetMatrixUniform(int32_t handle, int count, const float* matrices)
{
    if (count <= 0) return false;
    return Write(handle, matrices, 64 * int64_t(count));
}

void Shader_ReportCompileError(const CShader* s)
{
    if (!s || !s->hasError) return;
    // The report reads where the error happened; the event runner's own
    // location comes back afterwards, also when the raise unwinds.
    struct Restore {
        ErrorLocation saved = Error_Location();
        ~Restore() { Error_Location() = saved; }
    } restore;
    ErrorLocation& at = Error_Location();
    at.eventType = -1;
    at.shaderName = s->name;
    at.pixelShader = s->failedStage == 1;
    Error_Raise("%s", s->errorText.c_str());
}

// ---- Table ----

bool SHDR_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    // Shaders answer the asset lookup by name (asset_get_index).
    Asset_SetTableLookup(kAssetShader, AssetTableLookup{Shader_FindByName, [](int32_t index) -> const char* {
                                                            // Shader_GetName answers "<undefined>" for an
                                                            // unknown index; the lookup gets null instead.
                                                            return Shader_Get(index) ? Shader_GetName(index) : nullptr;
                                                        }});
    Shader_FreeAll();
    const ChunkCheck check{LoadedImage(), GameFile_Tag("SHDR")};
    uint32_t count = 0;
    if (!check.OffsetList(data, size, "shader record", &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* field = data + 4 + 4 * i;
        // An empty entry takes no index, so later shaders move up: offsets {A, 0, B} give B index
        // 1.
        if (Image_U32(field) == 0) continue;
        const uint8_t* at = check.Record(field, 44, "shader record");
        if (!at) return false;
        auto s = std::make_unique<CShader>();
        if (!ShaderRecord_Read(check, at, &s->record)) return false;
        s->index = int32_t(g_sh.table.size());
        s->name = s->record.name;
        s->kind = s->record.kind;
        // A shader that failed still enters the table, keeping the following indexes in place; its
        // error is raised when it becomes current.
        if (!Shader_CreateDeviceObjects(s.get()) && !s->hasError) {
            DebugConsole.Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", s->name);
            s->hasError = true;
            s->errorText = "Invalid shader";
        }
        g_sh.table.push_back(std::move(s));
    }
    Asset_NamesChanged();
    return true;
}

void Shader_RegisterChunkReader() { GameFile_SetChunkReader(GameFile_Tag("SHDR"), SHDR_Load); }

void Shader_FreeAll()
{
    g_sh.table.clear();
    Asset_NamesChanged();
    g_sh.requested = g_sh.current = nullptr;
    g_sh.currentDevice = nullptr;
    g_sh.pending = false;
    g_sh.batchStage = 0;
    DeviceShaders_Clear();
}

CShader* Shader_Get(int32_t index)
{
    return index >= 0 && size_t(index) < g_sh.table.size() ? g_sh.table[size_t(index)].get() : nullptr;
}
bool Shader_Exists(int32_t index) { return Shader_Get(index) != nullptr; }
int32_t Shader_Count() { return int32_t(g_sh.table.size()); }

int32_t Shader_FindByName(const char* name)
{
    if (!name) return -1;
    for (auto& s : g_sh.table)
        if (std::strcmp(s->name, name) == 0) return s->index;
    return -1;
}

const char* Shader_GetName(int32_t index)
{
    const CShader* s = Shader_Get(index);
    return s ? s->name : "<undefined>";
}

// ---- Selection ----

void Shader_SetPending(CShader* shader)
{
    if (shader == g_sh.requested) return;
    g_sh.requested = shader;
    // Going back to the shader in use cancels the change: with A current, requesting B and then A
    // leaves pending false.
    g_sh.pending = g_sh.requested != g_sh.current;
}

void Shader_ApplyPending()
{
    // Vertices already queued belong to the old shader, so they go out before current changes.
    Graphics_Flush();
    g_sh.current = g_sh.requested;
    g_sh.currentDevice = g_sh.current ? DeviceShader_Get(g_sh.current->deviceShader) : nullptr;
    g_sh.pending = false;
    // pending is cleared before this call, so a raise that unwinds from here does not leave the
    // same change waiting.
    Shader_ReportCompileError(g_sh.current);
    if (!g_sh.current) {
        g_sh.batchStage = 0;
        return;
    }
    g_sh.batchStage = g_sh.current->baseTextureStage;
    FeedBuiltins(g_sh.current);
}

bool Shader_PendingChange() { return g_sh.pending; }
CShader* Shader_Current() { return g_sh.current; }
CShader* Shader_Requested() { return g_sh.requested; }
int Shader_BatchTextureStage() { return g_sh.batchStage; }

void Shader_OnMatrixChange()
{
    // A shader without a device object never had its built-in handles looked up.
    if (g_sh.current && g_sh.current->deviceShader >= 0) FeedMatrices(g_sh.current);
}

void Shader_SetDirect(int32_t handle)
{
    CShader* shader = nullptr;
    if (handle != -1) {
        shader = Shader_Get(handle);
        if (!shader) {
            Error_Raise("Illegal shader handle");
            return;
        }
    }
    Shader_SetPending(shader);
    if (g_sh.pending) Shader_ApplyPending();
}

namespace {
// A handle argument: the common real read inline.
int32_t HandleOf(const RValue* v)
{
    // -1.0 is let through because it is the handle of a uniform that was not found; other kinds
    // and reals out of range take the general conversion.
    if (v->Kind() == VALUE_REAL && v->val >= -1.0 && v->val < 2147483647.0) return int32_t(v->val);
    return RValue_ToInt32(v);
}

}  // namespace

void Shader_PrepareUniformWrite()
{
    // Queued vertices need the uniform values they were issued under, so they are drawn before
    // anything is written. Applying the pending shader next makes the write reach the shader the
    // script asked for.
    Graphics_FlushBatch();
    if (g_sh.pending) Shader_ApplyPending();
}

void Shader_SetUniformFDirect(int argc, RValue* args)
{
    Shader_PrepareUniformWrite();
    float v[4] = {};
    // args[0] is the handle, so at most four of the rest count and later ones are ignored. With no
    // arguments count is -1, which Shader_SetUniformF clamps to 0.
    const int count = argc - 1 > 4 ? 4 : argc - 1;
    for (int i = 0; i < count; ++i) v[i] = float(args[i + 1].AsReal());
    Shader_SetUniformF(argc > 0 ? HandleOf(&args[0]) : -1, count, v[0], v[1], v[2], v[3]);
}

void Shader_SetUniformIDirect(int argc, RValue* args)
{
    Shader_PrepareUniformWrite();
    double v[4] = {};
    const int count = argc - 1 > 4 ? 4 : argc - 1;
    for (int i = 0; i < count; ++i) v[i] = args[i + 1].AsReal();
    Shader_SetUniformI(argc > 0 ? HandleOf(&args[0]) : -1, count, v[0], v[1], v[2], v[3]);
}
