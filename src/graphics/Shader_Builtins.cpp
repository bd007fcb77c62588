// The shader builtins: selection, uniform and sampler lookup, uniform
// setting, compile status, texture stages and texel sizes.
#include <cstring>
#include <vector>

#include "ds/Buffer_Table.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Graphics_Lights.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Shader.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sprite/GR_Texture.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Connects script calls to shader selection, uniform writes and texture lookups. The array and
// buffer setters check and convert their arguments into a local vector, then call
// Shader_PrepareUniformWrite and only then write the uniform; the plain setters hand their raw
// arguments to the direct entry points. That order keeps queued drawing on the old values and
// makes the handle refer to the shader just requested. The texture builtins share
// Shader_ResolveTexture, which accepts either a texture id or a page entry handle.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

BUILTIN(F_ShaderSet)
{
    (void)result;
    // A call without arguments is passed on as shader -1.
    Shader_SetDirect(argc > 0 ? VXGI32(args, 0) : -1);
}

BUILTIN(F_ShaderGetName)
{
    const int32_t index = VXGI32(args, 0);
    (void)argc;
    const CShader* s = Shader_Get(index);
    if (!s) {
        Error_Raise("Illegal shader index %d", index);
        return;
    }
    // The result is assigned on success alone; an illegal index leaves it as the caller set it.
    RValue_SetString(&result, s->name);
}

BUILTIN(F_ShaderReset)
{
    (void)result;
    (void)argc;
    (void)args;
    // Geometry already queued must be drawn with the shader it was queued under, so the flush
    // precedes the change of request. The null request is then applied at once if it differs from
    // the current state.
    Graphics_Flush();
    Shader_SetPending(nullptr);
    if (Shader_PendingChange()) Shader_ApplyPending();
}

BUILTIN(F_ShaderCurrent)
{
    (void)argc;
    (void)args;
    // Reports the requested shader, which can be ahead of the current one until a pending change
    // is applied. Without a request the answer is -1.
    const CShader* s = Shader_Requested();
    result.AssignReal(s ? double(s->index) : -1.0);
}

BUILTIN(F_ShaderGetUniform)
{
    (void)argc;
    // The -1 is stored first, so the error path below also leaves "not found" as the result.
    result.AssignReal(-1.0);
    const CShader* s = Shader_Get(VXGI32(args, 0));
    if (!s) {
        Error_Raise("Illegal shader handle");
        return;
    }
    result.AssignReal(double(Shader_GetUniform(s, VXGS(args, 1))));
}

BUILTIN(F_ShaderGetSamplerIndex)
{
    (void)argc;
    result.AssignReal(-1.0);
    const CShader* s = Shader_Get(VXGI32(args, 0));
    if (!s) {
        Error_Raise("Illegal shader handle");
        return;
    }
    result.AssignReal(double(Shader_GetSamplerIndex(s, VXGS(args, 1))));
}

BUILTIN(F_ShaderSetUniformI)
{
    (void)result;
    // The number of values varies, so argc travels along with the arguments.
    Shader_SetUniformIDirect(argc, args);
}

BUILTIN(F_ShaderSetUniformF)
{
    (void)result;
    Shader_SetUniformFDirect(argc, args);
}

// The array argument of the array setters: an array of at least `least`
// items, checked before the batch is flushed.
RefDynamicArrayOfRValue* ArrayArgument(int argc, RValue* args, int32_t least)
{
    // The count is tested first, so args[1] is not read when it was not passed. A null array is
    // refused along with the wrong kinds.
    if (argc < 2 || args[1].Kind() != VALUE_ARRAY || !args[1].arr) {
        Error_Raise("Illegal argument type");
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = args[1].arr;
    // The plain setters ask for at least 1 item and the matrix setter for 16, so the callers'
    // vectors are not empty.
    if (array->Length() < least) {
        Error_Raise("Illegal array count");
        return nullptr;
    }
    return array;
}

BUILTIN(F_ShaderSetUniformIArray)
{
    (void)result;
    RefDynamicArrayOfRValue* array = ArrayArgument(argc, args, 1);
    if (!array) return;
    const int32_t handle = VXGI32(args, 0);
    // Script items are tagged values, while the uniform write needs tightly packed numbers, hence
    // the converted copy. It is complete before the batch is flushed.
    std::vector<int32_t> values(size_t(array->Length()));
    for (int32_t i = 0; i < array->Length(); ++i) values[size_t(i)] = RValue_ToInt32(array->ElementAt(i));
    Shader_PrepareUniformWrite();
    Shader_SetUniformIArray(handle, int(values.size()), values.data());
}

BUILTIN(F_ShaderSetUniformFArray)
{
    (void)result;
    RefDynamicArrayOfRValue* array = ArrayArgument(argc, args, 1);
    if (!array) return;
    const int32_t handle = VXGI32(args, 0);
    std::vector<float> values(size_t(array->Length()));
    // Script reals are doubles; the shader side takes 32-bit floats.
    for (int32_t i = 0; i < array->Length(); ++i) values[size_t(i)] = float(RValue_ToReal(array->ElementAt(i)));
    Shader_PrepareUniformWrite();
    Shader_SetUniformFArray(handle, int(values.size()), values.data());
}

BUILTIN(F_ShaderSetUniformFBuffer)
{
    (void)result;
    (void)argc;
    const int32_t handle = VXGI32(args, 0);
    const int32_t index = VXGI32(args, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        Error_Raise("Illegal Buffer Index %d", index);
        return;
    }
    // The offset counts bytes, while the count below counts floats.
    const int32_t offset = VXGI32(args, 2);
    if (offset < 0) {
        Error_Raise("Illegal Buffer Offset %d", offset);
        return;
    }
    const int32_t count = VXGI32(args, 3);
    // The sum is taken in 64 bits, so a huge count cannot wrap round and pass. In a 64-byte
    // buffer, offset 60 with count 1 ends at 64 and is accepted; count 2 would end at 68 and is
    // refused.
    if (count <= 0 || int64_t(offset) + 4 * int64_t(count) > int64_t(buffer->Size())) {
        Error_Raise("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
        return;
    }
    std::vector<float> values(static_cast<size_t>(count));
    // The offset need not be a multiple of 4, so the bytes are copied rather than read through a
    // float pointer.
    std::memcpy(values.data(), buffer->Data() + offset, 4 * size_t(count));
    Shader_PrepareUniformWrite();
    Shader_SetUniformFArray(handle, count, values.data());
}

BUILTIN(F_ShaderSetUniformMatrix)
{
    (void)result;
    (void)argc;
    const int32_t handle = VXGI32(args, 0);
    Shader_PrepareUniformWrite();
    float world[16];
    // The script passes no matrix: the uniform receives the world matrix in force at this moment.
    GR_Matrix_Get(kMatrixWorld, world);
    Shader_SetMatrixUniform(handle, 1, world);
}

BUILTIN(F_ShaderSetUniformMatrixArray)
{
    (void)result;
    RefDynamicArrayOfRValue* array = ArrayArgument(argc, args, 16);
    if (!array) return;
    const int32_t handle = VXGI32(args, 0);
    // Whole matrices only: an array of 40 items gives 2 matrices, and the last 8 items are
    // ignored.
    const int32_t matrices = array->Length() / 16;
    std::vector<float> values(size_t(matrices) * 16);
    for (size_t i = 0; i < values.size(); ++i) values[i] = float(RValue_ToReal(array->ElementAt(int32_t(i))));
    Shader_PrepareUniformWrite();
    Shader_SetMatrixUniform(handle, matrices, values.data());
}

BUILTIN(F_ShaderIsCompiled)
{
    (void)argc;
    // An illegal handle also reads as not compiled, because 0 is stored before the lookup.
    result.AssignReal(0.0);
    const CShader* s = Shader_Get(VXGI32(args, 0));
    if (!s) {
        Error_Raise("Illegal shader handle");
        return;
    }
    result.AssignReal(s->hasError ? 0.0 : 1.0);
}

BUILTIN(F_ShadersAreSupported)
{
    (void)argc;
    (void)args;
    result.AssignReal(1.0);
}

BUILTIN(F_TextureSetStage)
{
    (void)result;
    (void)argc;
    const int32_t stage = VXGI32(args, 0);
    // The texture is resolved, and loaded if need be, before the flush and the stage check.
    TextureRecord* t = Shader_ResolveTexture(VXGPtrOrInt(args, 1));
    // Queued geometry still needs the texture bound now. The flush happens even when the stage
    // turns out to be outside 0..7 and the call does nothing more.
    Graphics_Flush();
    if (stage < 0 || stage > 7) return;
    Graphics_SetTexture(stage, t ? t->deviceTexture : nullptr);
}

BUILTIN(F_TextureGetTexelWidth)
{
    (void)argc;
    TextureRecord* t = Shader_ResolveTexture(VXGPtrOrInt(args, 0));
    // Without a texture the answer is 1.0, as if it were one texel wide.
    result.AssignReal(t ? double(t->invTexWidth) : 1.0);
}

BUILTIN(F_TextureGetTexelHeight)
{
    (void)argc;
    TextureRecord* t = Shader_ResolveTexture(VXGPtrOrInt(args, 0));
    result.AssignReal(t ? double(t->invTexHeight) : 1.0);
}

#undef BUILTIN

}  // namespace

TextureRecord* Shader_ResolveTexture(int64_t argument)
{
    // The range test comes before the casts, so a large 64-bit handle cannot be cut down to a
    // valid id. An id that is unknown or fails to load falls through to the handle lookup.
    if (argument >= 0 && argument < INT32_MAX && GR_Texture_Find(int32_t(argument)) &&
        GR_Texture_EnsureLoaded(int32_t(argument), false, true, true, false))
        return GR_Texture_Find(int32_t(argument));
    // Only handles of the entry table name entries; any other number is no
    // texture (never an address).
    if (const TexturePageEntry* entry = TPE_FromHandle(argument)) {
        const int32_t page = entry->texturePage;
        // An entry may carry a negative page; that, or a failed load, ends in null, which callers
        // must expect.
        if (page >= 0 && GR_Texture_EnsureLoaded(page, false, true, true, false)) return GR_Texture_Find(page);
    }
    return nullptr;
}

void Shader_RegisterBuiltins()
{
    // The two setters that take a varying number of values are registered with -1 in place of a
    // count.
    Function_Add("shader_set", F_ShaderSet, 1, 0);
    Function_Add("shader_get_name", F_ShaderGetName, 1, 0);
    Function_Add("shader_reset", F_ShaderReset, 1, 0);
    Function_Add("shader_current", F_ShaderCurrent, 0, 0);
    Function_Add("shader_get_uniform", F_ShaderGetUniform, 2, 0);
    Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2, 0);
    Function_Add("shader_set_uniform_i", F_ShaderSetUniformI, -1, 0);
    Function_Add("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2, 0);
    Function_Add("shader_set_uniform_f", F_ShaderSetUniformF, -1, 0);
    Function_Add("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2, 0);
    Function_Add("shader_set_uniform_f_buffer", F_ShaderSetUniformFBuffer, 4, 0);
    Function_Add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1, 0);
    Function_Add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2, 0);
    Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1, 0);
    Function_Add("shaders_are_supported", F_ShadersAreSupported, 0, 0);
    Function_Add("texture_set_stage", F_TextureSetStage, 2, 0);
    Function_Add("texture_get_texel_width", F_TextureGetTexelWidth, 1, 0);
    Function_Add("texture_get_texel_height", F_TextureGetTexelHeight, 1, 0);
}
