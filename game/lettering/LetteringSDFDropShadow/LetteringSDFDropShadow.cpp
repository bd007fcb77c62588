// LetteringSDFDropShadow: the record that asks a baked distance-field text
// for a soft drop shadow, passed as the effects of a handle's Draw.
//
// function LetteringSDFDropShadow(_offsetX = 0, _offsetY = 0, _softness = 5, _colour = c_black, _alpha = 0.33) {
//     return {
//         dropShadowEnable: true,
//         dropShadowSoftness: _softness,
//         dropShadowOffsetX: _offsetX,
//         dropShadowOffsetY: _offsetY,
//         dropShadowColour: _colour,
//         dropShadowAlpha: _alpha,
//     };
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {

ScriptVar Or(const RValue& value, double fallback)
{
    const uint32_t kind = value.Kind();
    return kind == VALUE_UNDEFINED || kind == VALUE_UNSET ? ScriptVar(fallback) : ScriptVar(value);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_LetteringSDFDropShadow)
{
    CompiledFrame frame(dvl_Script_LetteringSDFDropShadow_entry, self, result, argc, args);
    frame.Line(2);
    const ScriptVar record = Compiled_NewStruct();
    Compiled_SetMember(record, v_dropShadowEnable, ScriptVar(true));
    Compiled_SetMember(record, v_dropShadowSoftness, Or(frame.Arg(2), 5));
    Compiled_SetMember(record, v_dropShadowOffsetX, Or(frame.Arg(0), 0));
    Compiled_SetMember(record, v_dropShadowOffsetY, Or(frame.Arg(1), 0));
    Compiled_SetMember(record, v_dropShadowColour, Or(frame.Arg(3), 0));
    Compiled_SetMember(record, v_dropShadowAlpha, Or(frame.Arg(4), 0.33));
    return frame.Return(record);
}

LETTERING_ASSET_INITIALISER(LetteringSDFDropShadow, v_LetteringSDFDropShadow, dvl_Script_LetteringSDFDropShadow)
