// The gpu_get_* and gpu_set_* builtins: they read and change the requested
// render and sampler states only (the state manager applies them before the
// next draw), push and pop the state stack, and carry all states through a
// ds_map.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/Game_File.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Graphics_RenderState.h"
#include "host/Console.h"
#include "host/Debug_Log.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sprite/GR_Texture.h"

namespace {

// Binds script functions to the requested states of RenderStateManager, which holds each one as 32
// bits. A setter checks its arguments, turns them into those bits and stores them; a getter reads
// the bits back and turns them into a real or an array. Float states travel as the bit pattern of
// the float, so both directions must agree on which states are floats. The two key tables serve
// gpu_get_state and gpu_set_state alike, so a map written by one can be read by the other.
// GpuState_RegisterBuiltins gives the functions their script names.
struct StateKey {
    const char* key;
    int state;
    // Tells whether the 32 bits are a float's pattern. With the wrong flag 1.0 would be stored as
    // 1 instead of 0x3F800000, or read back as 1065353216.
    bool isFloat;
};
// These keys are compared whole, and each stands once in the map. A state added here is both saved
// and restored.
const StateKey kRenderKeys[] = {
    {"blendenable", kRS_BlendEnable, false},   {"ztestenable", kRS_ZTestEnable, false},
    {"zfunc", kRS_ZFunc, false},                {"zwriteenable", kRS_ZWriteEnable, false},
    {"fogenable", kRS_FogEnable, false},        {"fogcolor", kRS_FogColour, false},
    {"fogstart", kRS_FogStart, true},           {"fogend", kRS_FogEnd, true},
    {"cullmode", kRS_CullMode, false},          {"srcblend", kRS_SrcBlend, false},
    {"destblend", kRS_DestBlend, false},        {"srcblendalpha", kRS_SrcBlendAlpha, false},
    {"destblendalpha", kRS_DestBlendAlpha, false}, {"sepalphaenable", kRS_SepAlphaEnable, false},
    {"colorwriteenable", kRS_ColourWriteEnable, false}, {"alphatestenable", kRS_AlphaTestEnable, false},
    {"alphatestref", kRS_AlphaRef, false},      {"alphatestfunc", kRS_AlphaFunc, false},
};
// Stems to which the stage number is added, as in "magfilter0". F_SetState takes the first stem
// that begins the key, so no stem may be the beginning of another.
const StateKey kSamplerStems[] = {
    {"magfilter", kSS_MagFilter, false}, {"minfilter", kSS_MinFilter, false}, {"mipfilter", kSS_MipFilter, false},
    {"addressu", kSS_AddressU, false},   {"addressv", kSS_AddressV, false},   {"mipmip", kSS_MinMip, true},
    {"maxmip", kSS_MaxMip, true},        {"mipbias", kSS_MipBias, true},      {"maxaniso", kSS_MaxAniso, false},
    {"mipenable", kSS_MipEnable, false},
};

using RSM = RenderStateManager;

// Gives the functions the signature Function_Add expects. The two object parameters stay unnamed
// because nothing here depends on who calls.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// The setters without "_ext" write every stage, while the getters without it read stage 0 only.
void SetSamplerAll(int state, uint32_t value)
{
    for (int stage = 0; stage < kSamplerStageCount; ++stage) RSM::SetSamplerState(stage, state, value);
}

// Any earlier result, such as the -1 set at the start of a getter, is released and replaced by a
// new array of reals.
void ResultArray(RValue& result, const double* values, int count)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    // Elements may be reached only once the length is set; if that fails, the array is left as it
    // is.
    if (!RefArray_SetLength(array, count)) return;
    for (int i = 0; i < count; ++i) array->ElementAt(i)->InitReal(values[i]);
}

// One int state from one argument.
#define SET_ONE(fn, message, state, read)            \
    BUILTIN(fn)                                       \
    {                                                 \
        result.AssignReal(-1.0);                      \
        if (argc != 1) {                              \
            Error_Raise("%s", message);               \
            return;                                   \
        }                                             \
        RSM::SetRenderState(state, uint32_t(read));   \
    }
// The last macro argument is pasted in after the count check, so args[0] is not read when nothing
// was passed. Setters using VXGI32 store the number as it comes, while those with "? 1 : 0" store
// just 0 or 1. The result stays -1 on success too.
SET_ONE(F_SetBlendEnable, "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)",
        kRS_BlendEnable, VXGI32(args, 0))
SET_ONE(F_SetZTestEnable, "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)",
        kRS_ZTestEnable, VXGI32(args, 0))
SET_ONE(F_SetZFunc, "gpu_set_zfunc() - should be passed a single parameter", kRS_ZFunc, VXGI32(args, 0))
SET_ONE(F_SetZWriteEnable, "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)",
        kRS_ZWriteEnable, VXGB(args, 0) ? 1 : 0)
SET_ONE(F_SetCullMode, "gpu_set_cullmode() - should be passed a single parameter", kRS_CullMode, VXGI32(args, 0))
SET_ONE(F_SetAlphaTestEnable,
        "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)",
        kRS_AlphaTestEnable, VXGB(args, 0) ? 1 : 0)
SET_ONE(F_SetAlphaTestRef,
        "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)",
        kRS_AlphaRef, VXGI32(args, 0))
#undef SET_ONE

// The values of a setter that takes `count` numbers or one array of them
// (`least` items or more for the array form; exactly `count` when exact).
bool ReadValues(int argc, RValue* args, int count, bool exact, const char* countMessage, const char* arrayMessage,
                RValue* out)
{
    // A single argument is always taken as the array form, so gpu_set_fog(1) raises the array
    // message and not the one about the number of parameters.
    if (argc == 1) {
        RefDynamicArrayOfRValue* a = args[0].Kind() == VALUE_ARRAY ? args[0].arr : nullptr;
        // With exact set, four values means four: an array of five is refused. Without it extra
        // items are ignored, so [5, 6, 9] passes for two values and gives 5 and 6.
        if (!a || (exact ? a->Length() != count : a->Length() < count)) {
            Error_Raise("%s", arrayMessage);
            return false;
        }
        for (int i = 0; i < count; ++i) out[i] = *a->ElementAt(i);
        return true;
    }
    if (argc != count) {
        Error_Raise("%s", countMessage);
        return false;
    }
    for (int i = 0; i < count; ++i) out[i] = args[i];
    return true;
}

// Takes enable, colour, start and end, either as four arguments or as one array of four.
BUILTIN(F_SetFog)
{
    result.AssignReal(-1.0);
    RValue v[4];
    if (!ReadValues(argc, args, 4, true, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                    "gpu_set_fog() - invalid array (must be 4 values)", v))
        return;
    const int32_t enable = VXGI32(v, 0);
    RSM::SetRenderState(kRS_FogEnable, uint32_t(enable));
    // Switching fog off leaves the colour and range as they were, so they are still there for
    // gpu_get_fog. The other three values are not even converted.
    if (enable == 0) return;
    // Keeps the low 24 bits and forces the top byte on: 0x12345678 is stored as 0xFF345678.
    RSM::SetRenderState(kRS_FogColour, (uint32_t(VXGI32(v, 1)) & 0xFFFFFFu) | 0xFF000000u);
    // Start and end are stored as float bits; F_GetFog and the table's float flag undo this.
    RSM::SetRenderState(kRS_FogStart, RenderState_FloatBits(VXGF(v, 2)));
    RSM::SetRenderState(kRS_FogEnd, RenderState_FloatBits(VXGF(v, 3)));
}

// Writes all four factors and the separate flag together, so no factor of an earlier blend mode is
// left behind.
void SetBlend(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate)
{
    RSM::SetRenderState(kRS_SrcBlend, src);
    RSM::SetRenderState(kRS_DestBlend, dest);
    RSM::SetRenderState(kRS_SrcBlendAlpha, srcAlpha);
    RSM::SetRenderState(kRS_DestBlendAlpha, destAlpha);
    RSM::SetRenderState(kRS_SepAlphaEnable, separate);
}

BUILTIN(F_SetBlendMode)
{
    result.AssignReal(-1.0);
    if (argc != 1) {
        Error_Raise("gpu_set_blendmode() - should be passed a single parameter");
        return;
    }
    Graphics_SetBlendMode(VXGI32(args, 0));
    // An earlier gpu_set_blendmode_ext_sepalpha may have left the separate alpha flag on; a plain
    // mode must clear it.
    RSM::SetRenderState(kRS_SepAlphaEnable, 0);
}

BUILTIN(F_SetBlendModeExt)
{
    result.AssignReal(-1.0);
    RValue v[2];
    if (!ReadValues(argc, args, 2, false, "gpu_set_blendmode_ext() - should be passed two parameters",
                    "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v))
        return;
    const uint32_t src = uint32_t(VXGI32(v, 0)), dest = uint32_t(VXGI32(v, 1));
    // Alpha gets the same pair as colour. BlendMode relies on this: it names a mode only when the
    // two pairs are equal.
    SetBlend(src, dest, src, dest, 0);
}

BUILTIN(F_SetBlendModeExtSepAlpha)
{
    result.AssignReal(-1.0);
    RValue v[4];
    if (!ReadValues(argc, args, 4, true, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                    "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v))
        return;
    // The order is source, destination, source alpha, destination alpha, the same as
    // F_GetBlendModeExtSepAlpha returns. The flag is set even when both pairs are equal.
    SetBlend(uint32_t(VXGI32(v, 0)), uint32_t(VXGI32(v, 1)), uint32_t(VXGI32(v, 2)), uint32_t(VXGI32(v, 3)), 1);
}

BUILTIN(F_SetColourWriteEnable)
{
    result.AssignReal(-1.0);
    RValue v[4];
    if (!ReadValues(argc, args, 4, true, "gpu_set_colourwriteenable() - should be passed four parameters",
                    "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v))
        return;
    uint32_t mask = 0;
    // Argument i sets bit i, and any nonzero number counts as true: (1, 0, 1, 1) gives 1 + 4 + 8 =
    // 13. F_GetColourWriteEnable takes the mask apart in the same order.
    for (int i = 0; i < 4; ++i) mask |= VXGI32(v, i) != 0 ? (1u << i) : 0u;
    RSM::SetRenderState(kRS_ColourWriteEnable, mask);
}

// Sampler setters: every stage, or one stage (`_ext`).
enum class Read { Bool, Int, Float, FilterBool, RepeatBool };
// Turns argument n into the bits of a sampler state. SamplerValue is its inverse, so a change to a
// case here needs the matching change there.
uint32_t ReadSampler(RValue* args, int n, Read how)
{
    switch (how) {
    case Read::FilterBool: return VXGB(args, n) ? 1 : 0;
    // Inverted on purpose: the address state is 0 for repeat and 1 otherwise, so true becomes 0.
    case Read::RepeatBool: return VXGB(args, n) ? 0 : 1;
    case Read::Float: return RenderState_FloatBits(VXGF(args, n));
    // Bool and Int share this path, so a number given for an enable is stored unreduced.
    default: return uint32_t(VXGI32(args, n));
    }
}

// Out of range is only reported on the console, not raised as an error: the script goes on and the
// setter returns with the old value in place. Both 1 and 16 are accepted.
bool AnisoInRange(int32_t value)
{
    if (value >= 1 && value <= 16) return true;
    DebugConsole.Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
    return false;
}

// Makes a pair of setters, one for all stages and one for a given stage. s2 names a second state
// to get the same value, or is -1 for none. In the "_ext" form the stage is argument 0 and the
// value argument 1; a stage outside 0..kSamplerStageCount - 1 is ignored without a message. The
// range check on aniso comes before the one on the stage, so a bad value is reported even for a
// stage that does not exist.
#define SET_SAMPLER(fn, fnExt, message, messageExt, s1, s2, how, aniso)                          \
    BUILTIN(fn)                                                                                 \
    {                                                                                           \
        result.AssignReal(-1.0);                                                                \
        if (argc != 1) {                                                                        \
            Error_Raise("%s", message);                                                         \
            return;                                                                             \
        }                                                                                       \
        if (aniso && !AnisoInRange(VXGI32(args, 0))) return;                                    \
        const uint32_t value = ReadSampler(args, 0, how);                                       \
        SetSamplerAll(s1, value);                                                               \
        if (s2 >= 0) SetSamplerAll(s2, value);                                                  \
    }                                                                                           \
    BUILTIN(fnExt)                                                                              \
    {                                                                                           \
        result.AssignReal(-1.0);                                                                \
        if (argc != 2) {                                                                        \
            Error_Raise("%s", messageExt);                                                      \
            return;                                                                             \
        }                                                                                       \
        if (aniso && !AnisoInRange(VXGI32(args, 1))) return;                                    \
        const int32_t stage = VXGI32(args, 0);                                                  \
        if (stage < 0 || stage >= kSamplerStageCount) return;                                   \
        const uint32_t value = ReadSampler(args, 1, how);                                       \
        RSM::SetSamplerState(stage, s1, value);                                                 \
        if (s2 >= 0) RSM::SetSamplerState(stage, s2, value);                                    \
    }
// The filter setter writes the magnify and minify states together, and the repeat setter both
// address directions. The other setters write one state each, and only the max aniso pair turns on
// the range check.
SET_SAMPLER(F_SetTexFilter, F_SetTexFilterExt, "gpu_set_texfilter() - should be passed a single parameter",
            "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)", kSS_MagFilter,
            kSS_MinFilter, Read::FilterBool, false)
SET_SAMPLER(F_SetTexRepeat, F_SetTexRepeatExt, "gpu_set_texrepeat() - should be passed a single parameter",
            "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)", kSS_AddressU,
            kSS_AddressV, Read::RepeatBool, false)
SET_SAMPLER(F_SetMipFilter, F_SetMipFilterExt, "gpu_set_texmipfilter() - should be passed a single parameter",
            "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)", kSS_MipFilter, -1,
            Read::Int, false)
SET_SAMPLER(F_SetMipBias, F_SetMipBiasExt, "gpu_set_texmipbias() - should be passed a single parameter",
            "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)", kSS_MipBias, -1,
            Read::Float, false)
SET_SAMPLER(F_SetMinMip, F_SetMinMipExt, "gpu_set_texminmip() - should be passed a single parameter",
            "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)", kSS_MinMip, -1,
            Read::Float, false)
SET_SAMPLER(F_SetMaxMip, F_SetMaxMipExt, "gpu_set_texmaxmip() - should be passed a single parameter",
            "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)", kSS_MaxMip, -1,
            Read::Float, false)
SET_SAMPLER(F_SetMaxAniso, F_SetMaxAnisoExt, "gpu_set_texmaxaniso() - should be passed a single parameter",
            "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)", kSS_MaxAniso, -1,
            Read::Int, true)
SET_SAMPLER(F_SetMipEnable, F_SetMipEnableExt, "gpu_set_texmipenable() - should be passed a single parameter",
            "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)", kSS_MipEnable,
            -1, Read::Int, false)
#undef SET_SAMPLER

// Getters of one render state.
#define GET_ONE(fn, message, fallback, expression) \
    BUILTIN(fn)                                     \
    {                                               \
        (void)args;                                 \
        result.AssignReal(fallback);                \
        if (argc != 0) {                            \
            Error_Raise("%s", message);             \
            return;                                 \
        }                                           \
        result.AssignReal(expression);              \
    }
GET_ONE(F_GetBlendEnable, "gpu_get_blendenable() - shouldn't take any arguments", 0,
        RSM::GetRenderState(kRS_BlendEnable) ? 1.0 : 0.0)
GET_ONE(F_GetZTestEnable, "gpu_get_ztestenable() - shouldn't take any arguments", 0,
        RSM::GetRenderState(kRS_ZTestEnable) ? 1.0 : 0.0)
GET_ONE(F_GetZFunc, "gpu_get_zfunc() - shouldn't take any arguments", 0, double(RSM::GetRenderState(kRS_ZFunc)))
GET_ONE(F_GetZWriteEnable, "gpu_get_zwriteenable() - shouldn't take any arguments", 0,
        RSM::GetRenderState(kRS_ZWriteEnable) ? 1.0 : 0.0)
GET_ONE(F_GetCullMode, "gpu_get_cullmode() - shouldn't take any arguments", 0,
        double(RSM::GetRenderState(kRS_CullMode)))
GET_ONE(F_GetBlendModeSrc, "gpu_get_blendmode_src() - shouldn't take any arguments", 0,
        double(RSM::GetRenderState(kRS_SrcBlend)))
GET_ONE(F_GetBlendModeDest, "gpu_get_blendmode_dest() - shouldn't take any arguments", 0,
        double(RSM::GetRenderState(kRS_DestBlend)))
GET_ONE(F_GetBlendModeSrcAlpha, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments", 0,
        double(RSM::GetRenderState(kRS_SrcBlendAlpha)))
GET_ONE(F_GetBlendModeDestAlpha, "gpu_get_blendmode_destalpha() - shouldn't take any arguments", 0,
        double(RSM::GetRenderState(kRS_DestBlendAlpha)))
GET_ONE(F_GetAlphaTestEnable, "gpu_get_alphatestenable() - shouldn't take any arguments", 0,
        RSM::GetRenderState(kRS_AlphaTestEnable) ? 1.0 : 0.0)
GET_ONE(F_GetAlphaTestRef, "gpu_get_alphatestref() - shouldn't take any arguments", 0,
        double(RSM::GetRenderState(kRS_AlphaRef)))
#undef GET_ONE

int BlendMode()
{
    // Works the mode back from the factors, since the mode number itself is not kept among the
    // states.
    const uint32_t s = RSM::GetRenderState(kRS_SrcBlend), d = RSM::GetRenderState(kRS_DestBlend);
    // Different factors for alpha mean no simple mode. The factors are compared, not the separate
    // flag, so a four-value call with equal pairs can still be named.
    if (s != RSM::GetRenderState(kRS_SrcBlendAlpha) || d != RSM::GetRenderState(kRS_DestBlendAlpha)) return -1;
    // The known pairs are 5 and 6 for mode 0, 5 and 2 for mode 1, 5 and 4 for mode 2, and 1 and 4
    // for mode 3. Any other pair, such as 5 and 5, falls through to -1.
    if (s == 1 && d == 4) return 3;
    if (s == 5 && d == 2) return 1;
    if (s == 5 && d == 4) return 2;
    if (s == 5 && d == 6) return 0;
    return -1;
}

BUILTIN(F_GetBlendMode)
{
    (void)args;
    // The same -1 also comes back from BlendMode when the factors match no mode.
    result.AssignReal(-1.0);
    if (argc != 0) {
        Error_Raise("gpu_get_blendmode() - shouldn't take any arguments");
        return;
    }
    result.AssignReal(double(BlendMode()));
}

BUILTIN(F_GetFog)
{
    (void)argc;
    (void)args;
    // The order is that of gpu_set_fog's parameters. The colour comes back as stored, with the top
    // byte F_SetFog forces on: setting 0x345678 returns 0xFF345678. Start and end are turned back
    // from float bits.
    const double v[4] = {RSM::GetRenderState(kRS_FogEnable) ? 1.0 : 0.0, double(RSM::GetRenderState(kRS_FogColour)),
                         double(RenderState_BitsFloat(RSM::GetRenderState(kRS_FogStart))),
                         double(RenderState_BitsFloat(RSM::GetRenderState(kRS_FogEnd)))};
    ResultArray(result, v, 4);
}

// The state reads are pasted in as the array's initialisers and run only after the argument check.
// count must equal the number of expressions: fewer expressions would leave zeros at the end, more
// would not compile.
#define GET_ARRAY(fn, message, count, ...)            \
    BUILTIN(fn)                                        \
    {                                                  \
        (void)args;                                    \
        result.AssignReal(-1.0);                       \
        if (argc != 0) {                               \
            Error_Raise("%s", message);                \
            return;                                    \
        }                                              \
        const double v[count] = {__VA_ARGS__};         \
        ResultArray(result, v, count);                 \
    }
// The first array holds the colour pair only, so different alpha factors do not show in it; the
// second holds all four factors.
GET_ARRAY(F_GetBlendModeExt, "gpu_get_blendmode_ext() - shouldn't take any arguments", 2,
          double(RSM::GetRenderState(kRS_SrcBlend)), double(RSM::GetRenderState(kRS_DestBlend)))
GET_ARRAY(F_GetBlendModeExtSepAlpha, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments", 4,
          double(RSM::GetRenderState(kRS_SrcBlend)), double(RSM::GetRenderState(kRS_DestBlend)),
          double(RSM::GetRenderState(kRS_SrcBlendAlpha)), double(RSM::GetRenderState(kRS_DestBlendAlpha)))
#undef GET_ARRAY

BUILTIN(F_GetColourWriteEnable)
{
    (void)args;
    // With arguments passed, the result is this plain 0 and not an array.
    result.AssignReal(0.0);
    if (argc != 0) {
        Error_Raise("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
        return;
    }
    const uint32_t m = RSM::GetRenderState(kRS_ColourWriteEnable);
    // Bit i becomes item i as 0 or 1, so a mask of 13 gives [1, 0, 1, 1], the form
    // gpu_set_colourwriteenable accepts as its single argument.
    const double v[4] = {double(m & 1), double((m >> 1) & 1), double((m >> 2) & 1), double((m >> 3) & 1)};
    ResultArray(result, v, 4);
}

// The inverse of ReadSampler for one stage. The caller must have checked the stage.
double SamplerValue(int stage, int state, Read how)
{
    const uint32_t v = RSM::GetSamplerState(stage, state);
    switch (how) {
    // Only the exact value 1 reads as true. Another number put there through gpu_set_state reads
    // as 0.
    case Read::FilterBool: return v == 1 ? 1.0 : 0.0;
    // Zero means repeat, so the test mirrors the inversion in ReadSampler; any nonzero address
    // mode reads as not repeating.
    case Read::RepeatBool: return v == 0 ? 1.0 : 0.0;
    case Read::Float: return double(RenderState_BitsFloat(v));
    default: return double(v);
    }
}

// The plain form answers for stage 0 alone, so a value set on stage 2 through an "_ext" setter
// does not show in it. The "_ext" form returns the fallback for a stage out of range, without an
// error. No array is involved, so the result is always a real.
#define GET_SAMPLER(fn, fnExt, message, messageExt, state, how, fallback)                   \
    BUILTIN(fn)                                                                           \
    {                                                                                     \
        (void)args;                                                                       \
        result.AssignReal(fallback);                                                      \
        if (argc != 0) {                                                                  \
            Error_Raise("%s", message);                                                   \
            return;                                                                       \
        }                                                                                 \
        result.AssignReal(SamplerValue(0, state, how));                                   \
    }                                                                                     \
    BUILTIN(fnExt)                                                                        \
    {                                                                                     \
        result.AssignReal(fallback);                                                      \
        if (argc != 1) {                                                                  \
            Error_Raise("%s", messageExt);                                                \
            return;                                                                       \
        }                                                                                 \
        const int32_t stage = VXGI32(args, 0);                                            \
        if (stage < 0 || stage >= kSamplerStageCount) return;                             \
        result.AssignReal(SamplerValue(stage, state, how));                               \
    }
// The filter getters look at the magnify state only and the repeat getters at the first address
// direction only. That speaks for both halves as long as they were set by the paired setters;
// gpu_set_state can make them differ. The fallback is 0 for these two and -1 for the others.
GET_SAMPLER(F_GetTexFilter, F_GetTexFilterExt, "gpu_get_texfilter() - shouldn't take any arguments",
            "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index", kSS_MagFilter,
            Read::FilterBool, 0)
GET_SAMPLER(F_GetTexRepeat, F_GetTexRepeatExt, "gpu_get_texrepeat() - shouldn't take any arguments",
            "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index", kSS_AddressU,
            Read::RepeatBool, 0)
GET_SAMPLER(F_GetMipFilter, F_GetMipFilterExt, "gpu_get_texmipfilter() - shouldn't take any arguments",
            "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index", kSS_MipFilter,
            Read::Int, -1)
GET_SAMPLER(F_GetMipBias, F_GetMipBiasExt, "gpu_get_texmipbias() - shouldn't take any parameters",
            "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index", kSS_MipBias,
            Read::Float, -1)
GET_SAMPLER(F_GetMinMip, F_GetMinMipExt, "gpu_get_texminmip() - shouldn't take any parameters",
            "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index", kSS_MinMip,
            Read::Float, -1)
GET_SAMPLER(F_GetMaxMip, F_GetMaxMipExt, "gpu_get_texmaxmip() - shouldn't take any parameters",
            "gpu_get_texmaxmip_ext() - should take stage index", kSS_MaxMip, Read::Float, -1)
GET_SAMPLER(F_GetMaxAniso, F_GetMaxAnisoExt, "gpu_get_texmaxaniso() - shouldn't take any parameters",
            "gpu_get_texmaxaniso_ext() - should take stage index", kSS_MaxAniso, Read::Int, -1)
GET_SAMPLER(F_GetMipEnable, F_GetMipEnableExt, "gpu_get_texmipenable() - shouldn't take any parameters",
            "gpu_get_texmipenable_ext() - should take stage index", kSS_MipEnable, Read::Int, -1)
#undef GET_SAMPLER

BUILTIN(F_PushState)
{
    (void)result;
    (void)argc;
    (void)args;
    // The result is left untouched. Each push is meant to be matched by a later gpu_pop_state.
    RSM::SaveState();
}

BUILTIN(F_PopState)
{
    (void)result;
    (void)argc;
    (void)args;
    RSM::RestoreState(true);
}

// Used for render and sampler states alike. A double holds any uint32 and any float exactly, so
// nothing is lost on the way into the map.
double StateValue(uint32_t bits, bool isFloat)
{
    return isFloat ? double(RenderState_BitsFloat(bits)) : double(bits);
}

// Returns the index of a new map holding the requested states listed in the two tables; a state
// missing from the tables is not carried. Nothing here frees the map again, so the script has to
// destroy it.
BUILTIN(F_GetState)
{
    (void)argc;
    (void)args;
    result.AssignReal(-1.0);
    // Held from the making of the map until it is filled, so the pointer from the table stays good
    // throughout.
    DsMutexGuard hold;
    const int32_t index = CreateDsMap(0);
    CDS_Map* map = DsMap_Table().Get(index);
    // The result is still -1 here; the index is handed out only once the map is filled.
    if (!map) return;
    for (const StateKey& k : kRenderKeys) map->AddNamed(k.key, StateValue(RSM::GetRenderState(k.state), k.isFloat), nullptr);
    // The longest stems have 9 characters. With a stage number of up to 11 characters and the end
    // mark that makes 21, within the 32.
    char key[32];
    for (const StateKey& k : kSamplerStems) {
        for (int stage = 0; stage < kSamplerStageCount; ++stage) {
            // Builds the key F_SetState takes apart again: stem "addressu" and stage 2 make
            // "addressu2".
            std::snprintf(key, sizeof key, "%s%d", k.key, stage);
            map->AddNamed(key, StateValue(RSM::GetSamplerState(stage, k.state), k.isFloat), nullptr);
        }
    }
    result.AssignReal(double(index));
}

// Reverses StateValue. The readers expect an argument list, so the single value is passed as a
// list of one and read at index 0.
uint32_t ValueBits(RValue* value, bool isFloat)
{
    return isFloat ? RenderState_FloatBits(VXGF(value, 0)) : uint32_t(VXGI32(value, 0));
}

// Applies whatever known keys the map has and leaves the other states alone, so a map with just
// "fogenable" changes one state. The result is -1 even when it succeeds.
BUILTIN(F_SetState)
{
    result.AssignReal(-1.0);
    if (argc != 1) {
        Error_Raise("gpu_set_state() - wrong number of arguments - should take ds_map");
        return;
    }
    // Keeps the map in place from the lookup until the states are set, so map stays valid during
    // the walk.
    DsMutexGuard hold;
    CDS_Map* map = DsMap_Table().Get(VXGI32(args, 0));
    if (!map) {
        Error_Raise("gpu_set_state() - ds_map index is invalid");
        return;
    }
    // Values are read first: a getter may run script, the walk must not see
    // the map change under it.
    struct Pending {
        bool sampler;
        // stage is 0 and unused for a render state, and -1 for a sampler key whose number is out
        // of range.
        int stage, state;
        uint32_t bits;
    };
    std::vector<Pending> sets;
    map->ForEach([&](DsMapEntry& e) {
        // Only text keys can name a state; entries with other keys are skipped.
        const char* key = RValue_StringText(&e.key);
        if (!key) return;
        for (const StateKey& k : kRenderKeys) {
            if (std::strcmp(key, k.key) == 0) {
                sets.push_back({false, 0, k.state, ValueBits(&e.value, k.isFloat)});
                // Leaves the callback for this entry alone; the walk goes on with the next one.
                return;
            }
        }
        for (const StateKey& k : kSamplerStems) {
            const size_t n = std::strlen(k.key);
            // Compares just the stem, and what follows is read as the stage: "magfilter3" gives
            // stage 3. A bare "magfilter" has no digits, which strtol reads as 0, so it means
            // stage 0.
            if (std::strncmp(key, k.key, n) == 0) {
                // The stage is read as atol reads it; a number past the
                // stages (however long) selects none.
                const long stage = std::strtol(key + n, nullptr, 10);
                // The range is tested on the long before narrowing to int. The other way round, a
                // large number could wrap into a valid stage on a platform with a 64-bit long.
                sets.push_back({true, stage >= 0 && stage < kSamplerStageCount ? int(stage) : -1, k.state,
                                ValueBits(&e.value, k.isFloat)});
                return;
            }
        }
    });
    // Runs in the order the entries were walked. Should two keys name the same state, such as
    // "mipbias1" and "mipbias01", the one walked later stands.
    for (const Pending& p : sets) {
        if (p.sampler) RSM::SetSamplerState(p.stage, p.state, p.bits);
        else RSM::SetRenderState(p.state, p.bits);
    }
}

BUILTIN(F_DrawFlush)
{
    (void)argc;
    (void)args;
    result.AssignReal(0.0);
    Graphics_Flush();
}

BUILTIN(F_DrawTextureFlush)
{
    (void)argc;
    (void)args;
    result.AssignReal(0.0);
    // Queued drawing goes out first, since it may still use the textures that are flushed next.
    Graphics_Flush();
    GR_Texture_Flush(true);
    // The log line is written only for a game file of major version above 1 whose header leaves
    // the debugger enabled; the flush itself does not depend on this.
    if (g_GameFile.header.majorVersion > 1 && g_GameFile.header.debuggerDisabled == 0)
        DebugLog_Add(kDebugLogGraphics, "Flushed all textures");
}

#undef BUILTIN

}  // namespace

// Each call ties a script name to a function and the number of arguments it takes. Both forms of a
// setter are separate entries, so a new "_ext" function must be added here as well.
void GpuState_RegisterBuiltins()
{
    Function_Add("gpu_set_blendenable", F_SetBlendEnable, 1, 0);
    Function_Add("gpu_set_ztestenable", F_SetZTestEnable, 1, 0);
    Function_Add("gpu_set_zfunc", F_SetZFunc, 1, 0);
    Function_Add("gpu_set_zwriteenable", F_SetZWriteEnable, 1, 0);
    // An argument count of -1 goes with the setters that accept either separate numbers or one
    // array; ReadValues does the checking for them.
    Function_Add("gpu_set_fog", F_SetFog, -1, 0);
    Function_Add("gpu_set_cullmode", F_SetCullMode, 1, 0);
    Function_Add("gpu_set_blendmode", F_SetBlendMode, 1, 0);
    Function_Add("gpu_set_blendmode_ext", F_SetBlendModeExt, -1, 0);
    Function_Add("gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1, 0);
    // Both spellings lead to one function, so they cannot drift apart. The getters do the same.
    Function_Add("gpu_set_colorwriteenable", F_SetColourWriteEnable, -1, 0);
    Function_Add("gpu_set_colourwriteenable", F_SetColourWriteEnable, -1, 0);
    Function_Add("gpu_set_alphatestenable", F_SetAlphaTestEnable, 1, 0);
    Function_Add("gpu_set_alphatestref", F_SetAlphaTestRef, 1, 0);
    // Filter and repeat are registered with and without the underscore after "tex"; the mip and
    // aniso functions below have the underscore form only.
    Function_Add("gpu_set_texfilter", F_SetTexFilter, 1, 0);
    Function_Add("gpu_set_tex_filter", F_SetTexFilter, 1, 0);
    Function_Add("gpu_set_texfilter_ext", F_SetTexFilterExt, 2, 0);
    Function_Add("gpu_set_tex_filter_ext", F_SetTexFilterExt, 2, 0);
    Function_Add("gpu_set_texrepeat", F_SetTexRepeat, 1, 0);
    Function_Add("gpu_set_tex_repeat", F_SetTexRepeat, 1, 0);
    Function_Add("gpu_set_texrepeat_ext", F_SetTexRepeatExt, 2, 0);
    Function_Add("gpu_set_tex_repeat_ext", F_SetTexRepeatExt, 2, 0);
    Function_Add("gpu_set_tex_mip_filter", F_SetMipFilter, 1, 0);
    Function_Add("gpu_set_tex_mip_filter_ext", F_SetMipFilterExt, 2, 0);
    Function_Add("gpu_set_tex_mip_bias", F_SetMipBias, 1, 0);
    Function_Add("gpu_set_tex_mip_bias_ext", F_SetMipBiasExt, 2, 0);
    Function_Add("gpu_set_tex_min_mip", F_SetMinMip, 1, 0);
    Function_Add("gpu_set_tex_min_mip_ext", F_SetMinMipExt, 2, 0);
    Function_Add("gpu_set_tex_max_mip", F_SetMaxMip, 1, 0);
    Function_Add("gpu_set_tex_max_mip_ext", F_SetMaxMipExt, 2, 0);
    Function_Add("gpu_set_tex_max_aniso", F_SetMaxAniso, 1, 0);
    Function_Add("gpu_set_tex_max_aniso_ext", F_SetMaxAnisoExt, 2, 0);
    Function_Add("gpu_set_tex_mip_enable", F_SetMipEnable, 1, 0);
    Function_Add("gpu_set_tex_mip_enable_ext", F_SetMipEnableExt, 2, 0);
    Function_Add("gpu_get_blendenable", F_GetBlendEnable, 0, 0);
    Function_Add("gpu_get_ztestenable", F_GetZTestEnable, 0, 0);
    Function_Add("gpu_get_zfunc", F_GetZFunc, 0, 0);
    Function_Add("gpu_get_zwriteenable", F_GetZWriteEnable, 0, 0);
    Function_Add("gpu_get_fog", F_GetFog, 0, 0);
    Function_Add("gpu_get_cullmode", F_GetCullMode, 0, 0);
    Function_Add("gpu_get_blendmode", F_GetBlendMode, 0, 0);
    Function_Add("gpu_get_blendmode_ext", F_GetBlendModeExt, 0, 0);
    Function_Add("gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0, 0);
    Function_Add("gpu_get_blendmode_src", F_GetBlendModeSrc, 0, 0);
    Function_Add("gpu_get_blendmode_dest", F_GetBlendModeDest, 0, 0);
    Function_Add("gpu_get_blendmode_srcalpha", F_GetBlendModeSrcAlpha, 0, 0);
    Function_Add("gpu_get_blendmode_destalpha", F_GetBlendModeDestAlpha, 0, 0);
    Function_Add("gpu_get_colorwriteenable", F_GetColourWriteEnable, 0, 0);
    Function_Add("gpu_get_colourwriteenable", F_GetColourWriteEnable, 0, 0);
    Function_Add("gpu_get_alphatestenable", F_GetAlphaTestEnable, 0, 0);
    Function_Add("gpu_get_alphatestref", F_GetAlphaTestRef, 0, 0);
    Function_Add("gpu_get_texfilter", F_GetTexFilter, 0, 0);
    Function_Add("gpu_get_tex_filter", F_GetTexFilter, 0, 0);
    Function_Add("gpu_get_texfilter_ext", F_GetTexFilterExt, 1, 0);
    Function_Add("gpu_get_tex_filter_ext", F_GetTexFilterExt, 1, 0);
    Function_Add("gpu_get_texrepeat", F_GetTexRepeat, 0, 0);
    Function_Add("gpu_get_tex_repeat", F_GetTexRepeat, 0, 0);
    Function_Add("gpu_get_texrepeat_ext", F_GetTexRepeatExt, 1, 0);
    Function_Add("gpu_get_tex_repeat_ext", F_GetTexRepeatExt, 1, 0);
    Function_Add("gpu_get_tex_mip_filter", F_GetMipFilter, 0, 0);
    Function_Add("gpu_get_tex_mip_filter_ext", F_GetMipFilterExt, 1, 0);
    Function_Add("gpu_get_tex_mip_bias", F_GetMipBias, 0, 0);
    Function_Add("gpu_get_tex_mip_bias_ext", F_GetMipBiasExt, 1, 0);
    Function_Add("gpu_get_tex_min_mip", F_GetMinMip, 0, 0);
    Function_Add("gpu_get_tex_min_mip_ext", F_GetMinMipExt, 1, 0);
    Function_Add("gpu_get_tex_max_mip", F_GetMaxMip, 0, 0);
    Function_Add("gpu_get_tex_max_mip_ext", F_GetMaxMipExt, 1, 0);
    Function_Add("gpu_get_tex_max_aniso", F_GetMaxAniso, 0, 0);
    Function_Add("gpu_get_tex_max_aniso_ext", F_GetMaxAnisoExt, 1, 0);
    Function_Add("gpu_get_tex_mip_enable", F_GetMipEnable, 0, 0);
    Function_Add("gpu_get_tex_mip_enable_ext", F_GetMipEnableExt, 1, 0);
    Function_Add("gpu_push_state", F_PushState, 0, 0);
    Function_Add("gpu_pop_state", F_PopState, 0, 0);
    // The get and set pair is the way to keep states in a map the script holds, while push and pop
    // use the manager's own stack.
    Function_Add("gpu_get_state", F_GetState, 0, 0);
    Function_Add("gpu_set_state", F_SetState, 1, 0);
    Function_Add("draw_flush", F_DrawFlush, 0, 0);
    Function_Add("draw_texture_flush", F_DrawTextureFlush, 0, 0);
}
