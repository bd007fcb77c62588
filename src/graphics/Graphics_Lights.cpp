// The light table and its builtins. Each definition is written twice: into
// the table shaders are fed from, and into the device state's light block.
#include "graphics/Graphics_Lights.h"

#include <cmath>

#include "graphics/D3DStateManager.h"
#include "graphics/Graphics_RenderState.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"

namespace {

// Shared by the handlers below: scripts read back from g_lights alone, while g_deviceLights holds
// complete entries, so that changing one property can resend the whole light to
// D3DStateManager::SetLight.
LightTable g_lights;
D3DLight g_deviceLights[8];

// The nearest float to 1/255 lies just above it, so the truncating conversion in F_LightGet gives
// back the byte that was stored: 255 becomes 1.0 and returns as 255.
constexpr float kByteScale = 0.003921569f;

// Takes red from the lowest byte, then green, then blue. The top byte of the colour is ignored and
// alpha is fixed at 1, so 0x000000FF gives {1, 0, 0, 1}.
void Unpack(int32_t colour, float out[4])
{
    const uint32_t c = uint32_t(colour) | 0xFF000000u;
    out[0] = float(c & 0xFF) * kByteScale;
    out[1] = float((c >> 8) & 0xFF) * kByteScale;
    out[2] = float((c >> 16) & 0xFF) * kByteScale;
    out[3] = 1.0f;
}

// Callers return at once on false, so a bad index changes neither copy of the lights.
bool LightIndex(int32_t index)
{
    if (index >= 0 && index <= 7) return true;
    Error_Raise("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

BUILTIN(F_LightDefineDirection)
{
    (void)result;
    (void)argc;
    const int32_t i = VXGI32(args, 0);
    if (!LightIndex(i)) return;
    float dx = VXGF(args, 1), dy = VXGF(args, 2), dz = VXGF(args, 3);
    // The vector must not have zero length, as its length is the divisor here.
    const float inv = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    dx *= inv, dy *= inv, dz *= inv;
    g_lights.kind[i] = 0;
    // The table keeps the direction reversed, pointing back towards the light, while the device
    // entry gets the direction as given. An input of (0, 0, 2) is stored as (0, 0, -1, 1) and sent
    // as (0, 0, 1).
    const float dir[4] = {-dx, -dy, -dz, 1.0f};
    for (int k = 0; k < 4; ++k) g_lights.direction[i][k] = dir[k], g_lights.posRange[i][k] = 0.0f;
    Unpack(VXGI32(args, 4), g_lights.colour[i]);
    // Edited in place, so the enabled flag set by F_LightEnable survives a new definition.
    D3DLight& d = g_deviceLights[i];
    d.kind = 0;
    d.r = g_lights.colour[i][0], d.g = g_lights.colour[i][1], d.b = g_lights.colour[i][2], d.a = 1.0f;
    d.x = dx, d.y = dy, d.z = dz;
    D3DStateManager::SetLight(i, d);
}

BUILTIN(F_LightDefinePoint)
{
    (void)result;
    (void)argc;
    const int32_t i = VXGI32(args, 0);
    if (!LightIndex(i)) return;
    const float x = VXGF(args, 1), y = VXGF(args, 2), z = VXGF(args, 3), range = VXGF(args, 4);
    g_lights.kind[i] = 1;
    const float pos[4] = {x, y, z, range};
    // The unused direction is zeroed, so that a light changed from directional to point leaves no
    // old vector in the table.
    for (int k = 0; k < 4; ++k) g_lights.direction[i][k] = 0.0f, g_lights.posRange[i][k] = pos[k];
    Unpack(VXGI32(args, 5), g_lights.colour[i]);
    D3DLight& d = g_deviceLights[i];
    d.kind = 1;
    d.r = g_lights.colour[i][0], d.g = g_lights.colour[i][1], d.b = g_lights.colour[i][2], d.a = 1.0f;
    d.x = x, d.y = y, d.z = z, d.w = range;
    D3DStateManager::SetLight(i, d);
}

BUILTIN(F_LightEnable)
{
    (void)result;
    (void)argc;
    const int32_t i = VXGI32(args, 0);
    if (!LightIndex(i)) return;
    const bool on = VXGB(args, 1);
    // The definition is left untouched, so a light can be enabled before or after it is defined.
    g_lights.enabled[i] = on ? 1.0f : 0.0f;
    g_deviceLights[i].enabled = on;
    D3DStateManager::SetLight(i, g_deviceLights[i]);
}

BUILTIN(F_LightDefineAmbient)
{
    (void)result;
    (void)argc;
    // The raw 32 bits are kept for reading back, top byte included, although the device receives
    // an alpha of 1.
    g_lights.ambient = uint32_t(VXGI32(args, 0));
    float c[4];
    Unpack(int32_t(g_lights.ambient), c);
    D3DStateManager::SetAmbient(c[0], c[1], c[2], 1.0f);
}

BUILTIN(F_LightGetAmbient)
{
    (void)argc;
    (void)args;
    // The value is unsigned, so the initial white reads back as 4294967295 and not as -1.
    result.AssignReal(double(g_lights.ambient));
}

BUILTIN(F_LightGet)
{
    if (argc != 1) {
        Error_Raise("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const int32_t i = VXGI32(args, 0);
    if (i < 0 || i > 7) {
        Error_Raise("draw_light_get() - light index out of range");
        return;
    }
    // The kind picks the row that was filled: the reversed direction, or the position with the
    // range as fourth value.
    const float* v = g_lights.kind[i] == 0 ? g_lights.direction[i] : g_lights.posRange[i];
    uint32_t packed = 0;
    // Alpha is packed too, so a light defined with 0x0000FF reads back as 0xFF0000FF. One that was
    // not defined since the last reset gives 0.
    for (int k = 0; k < 4; ++k) packed |= (uint32_t(int32_t(g_lights.colour[i][k] * 255.0f)) & 0xFF) << (8 * k);
    const double items[7] = {g_lights.enabled[i] != 0.0f ? 1.0 : 0.0, double(g_lights.kind[i]), v[0], v[1], v[2], v[3],
                             double(packed)};
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, 7)) return;
    for (int k = 0; k < 7; ++k) array->ElementAt(k)->InitReal(items[k]);
}

BUILTIN(F_SetLighting)
{
    (void)result;
    (void)argc;
    g_lights.lighting = VXGB(args, 0);
    Graphics_SetLighting(g_lights.lighting);
}

BUILTIN(F_GetLighting)
{
    (void)argc;
    (void)args;
    result.AssignReal(g_lights.lighting ? 1.0 : 0.0);
}

#undef BUILTIN

}  // namespace

LightTable& Graphics_Lights() { return g_lights; }

void Graphics_ResetLights()
{
    // Resets the two tables here and sends nothing to D3DStateManager.
    g_lights = LightTable{};
    for (D3DLight& d : g_deviceLights) d = D3DLight{};
}

void Lights_RegisterBuiltins()
{
    // The first number matches the arguments the handler reads, here indices 0 to 4. Apart from
    // F_LightGet, the handlers do not look at argc.
    Function_Add("draw_light_define_direction", F_LightDefineDirection, 5, 0);
    Function_Add("draw_light_define_point", F_LightDefinePoint, 6, 0);
    Function_Add("draw_light_enable", F_LightEnable, 2, 0);
    Function_Add("draw_light_define_ambient", F_LightDefineAmbient, 1, 0);
    Function_Add("draw_light_get_ambient", F_LightGetAmbient, 0, 0);
    Function_Add("draw_light_get", F_LightGet, 1, 0);
    Function_Add("draw_set_lighting", F_SetLighting, 1, 0);
    Function_Add("draw_get_lighting", F_GetLighting, 0, 0);
}
