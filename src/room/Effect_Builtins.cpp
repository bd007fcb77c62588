// The effect builtins: effect instances made and read by scripts, and the
// effects of layers.
#include <vector>

#include "graphics/Effect_Info.h"
#include "graphics/Effect_Instance.h"
#include "host/Error.h"
#include "room/Effect_Manager.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Room.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

// Gives a handler the signature that Function_Add takes. The two object parameters stay unnamed,
// so a handler works only from result, argc and args. The handlers store a default in result
// before any check, so an early return after Error_Raise still leaves the script a defined value.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// Turns a null text into an empty string, so the result can go on as a C string without a further
// test. The pointer is only borrowed and nothing here frees it.
const char* ArgText(RValue* args, int n)
{
    const char* text = VXGS(args, n);
    return text ? text : "";
}

// Null when the argument is no effect instance. It indexes args without looking at argc, so a
// caller checks the argument count first.
EffectInstance* Fx(RValue* args, int n) { return EffectInstance_From(&args[n]); }

void Copy(RValue& result, const RValue* value)
{
    RValue_Assign(&result, value);
    // The flags belong to the slot the value was read from, such as a layer's effect field, and
    // must not travel with the value to the script.
    result.flags = 0;
}

BUILTIN(F_FxCreate)
{
    result.AssignReal(-1);
    if (argc != 1) {
        Error_Raise("fx_create() - wrong number of arguments");
        return;
    }
    EffectInstance* e = Effects_CreateInstance(ArgText(args, 0));
    // A type that yields no instance is not a script error: the caller gets -1 back and can test
    // for it.
    if (!e) return;
    // The fields are written by hand below, so whatever result held is let go first; afterwards
    // the old reference would be lost.
    RValue_ReleaseRefs(&result);
    result.obj = e;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

BUILTIN(F_FxGetName)
{
    result.AssignReal(-1);
    if (argc != 1) {
        Error_Raise("fx_get_name() - wrong number of arguments");
        return;
    }
    EffectInstance* e = Fx(args, 0);
    if (!e) {
        Error_Raise("fx_get_name() - parameter should be an FX object");
        return;
    }
    RValue_ReleaseRefs(&result);
    // The string is set on an undefined value, not on the -1 stored above. An instance without
    // info gives an empty name.
    result = RValue_Undefined();
    RValue_SetString(&result, e->info ? e->info->name.c_str() : "");
}

BUILTIN(F_FxGetParameterNames)
{
    result.AssignReal(-1);
    if (argc != 1) {
        Error_Raise("fx_get_parameter_names() - wrong number of arguments");
        return;
    }
    EffectInstance* e = Fx(args, 0);
    if (!e) {
        Error_Raise("fx_get_parameter_names() - parameter should be an FX object");
        return;
    }
    // Writes straight into result, so the -1 stored above stays if the call stores nothing.
    EffectInstance_GetParameterNames(e, &result);
}

BUILTIN(F_FxGetParameter)
{
    result.AssignReal(-1);
    if (argc != 2) {
        Error_Raise("fx_get_parameter() - wrong number of arguments");
        return;
    }
    EffectInstance* e = Fx(args, 0);
    if (!e) {
        Error_Raise("fx_get_parameter() - first parameter should be an FX object");
        return;
    }
    EffectInstance_ReadParameter(e, ArgText(args, 1), &result);
}

BUILTIN(F_FxGetParameters)
{
    result.AssignReal(-1);
    if (argc != 1) {
        Error_Raise("fx_get_parameters() - wrong number of arguments");
        return;
    }
    EffectInstance* e = Fx(args, 0);
    if (!e) {
        Error_Raise("fx_get_parameters() - parameter should be an FX object");
        return;
    }
    // Gathered in a local first, so that a failed call leaves the -1 in result untouched.
    RValue made = RValue_Undefined();
    if (EffectInstance_GetParameters(e, &made)) {
        RValue_ReleaseRefs(&result);
        // A plain struct copy that hands over the reference: made is not released afterwards,
        // because result now holds what it held.
        result = made;
    }
}

BUILTIN(F_FxGetSingleLayer)
{
    // The default is 0 here, not -1, since the answer is a yes or no; a wrong call therefore reads
    // as false.
    result.AssignReal(0);
    if (argc != 1) {
        Error_Raise("fx_get_single_layer() - wrong number of arguments");
        return;
    }
    EffectInstance* e = Fx(args, 0);
    if (!e) {
        Error_Raise("fx_get_single_layer() - parameter should be an FX object");
        return;
    }
    const RValue* v = EffectInstance_GetSingleLayer(e, kEffectSingleLayerMember);
    // A missing member counts as false, and any other value is reduced to exactly 1 or 0.
    result.AssignReal(v && RValue_ToBool(v) ? 1 : 0);
}

// Takes the value either as one argument or spread over several. Result stays -1 on success as
// well as on failure, so a script cannot tell the two apart by it.
BUILTIN(F_FxSetParameter)
{
    result.AssignReal(-1);
    if (argc < 3) {
        Error_Raise("fx_set_parameter() - wrong number of arguments");
        return;
    }
    EffectInstance* e = Fx(args, 0);
    if (!e) {
        Error_Raise("fx_set_parameter() - first parameter should be an FX object");
        return;
    }
    const char* name = ArgText(args, 1);
    // A single value goes through as it is, so an array passed by the script is not wrapped in a
    // second one.
    if (argc == 3) {
        EffectInstance_SetParameterValue(e, name, &args[2]);
        return;
    }
    RValue array = RValue_Undefined();
    RValue_InitArray(&array);
    // Packs the loose values from index 0. With six arguments, args[2] to args[5] become items 0
    // to 3 of a four-item array.
    for (int i = 2; i < argc; ++i)
        if (RValue* item = RValue_ArrayGetForWrite(&array, i - 2)) RValue_Assign(item, &args[i]);
    EffectInstance_SetParameterValue(e, name, &array);
    // The temporary array was made here, so its reference is given up here too.
    RValue_ReleaseRefs(&array);
}

BUILTIN(F_FxSetParameters)
{
    result.AssignReal(-1);
    if (argc != 2) {
        Error_Raise("fx_set_parameters() - wrong number of arguments");
        return;
    }
    EffectInstance* e = Fx(args, 0);
    if (!e) {
        Error_Raise("fx_set_parameters() - first parameter should be an FX object");
        return;
    }
    // Only an object can carry the parameters by name; any other value is refused before the
    // instance is touched.
    VXObjectBase* values = RValue_AsObject(&args[1]);
    if (!values) {
        Error_Raise("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    EffectInstance_SetParameters(e, values);
}

BUILTIN(F_FxSetSingleLayer)
{
    result.AssignReal(-1);
    if (argc != 2) {
        Error_Raise("fx_set_single_layer() - wrong number of arguments");
        return;
    }
    EffectInstance* e = Fx(args, 0);
    if (!e) {
        Error_Raise("fx_set_single_layer() - first parameter should be an FX object");
        return;
    }
    // Brought down to one byte of 0 or 1, because the raw bool setter below reads its values
    // through a pointer, with a count of 1.
    const uint8_t flag = VXGB(args, 1) ? 1 : 0;
    EffectInstance_SetParameter(e, kEffectSingleLayerMember, kEffectRawBool, 1, &flag);
}

BUILTIN(F_LayerSetFx)
{
    result.AssignReal(-1);
    if (argc != 2) {
        Error_Raise("layer_set_fx() - wrong number of arguments");
        return;
    }
    // The effect is checked before the layer is looked up, so a wrong value raises its error even
    // when the layer does not exist.
    if (!IsEffectInstance(&args[1])) {
        Error_Raise("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    // Kept in a variable because the lookup and the list entry below must use the same room.
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArg(room, args, 0);
    if (!layer) return;
    layer->SetEffect(&args[1]);
    // Effects_Step and the room events reach layers only through this list; an effect stored
    // without the entry would never be stepped.
    Room_AddEffectLayerID(room, layer->id);
}

BUILTIN(F_LayerGetFx)
{
    result.AssignReal(-1);
    if (argc != 1) {
        Error_Raise("layer_get_fx() - wrong number of arguments");
        return;
    }
    CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    // A layer that is missing or has no effect leaves the -1 in result.
    if (layer && IsEffectInstance(&layer->effect)) Copy(result, &layer->effect);
}

BUILTIN(F_LayerClearFx)
{
    result.AssignReal(-1);
    if (argc != 1) {
        Error_Raise("layer_get_fx() - wrong number of arguments");
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArg(room, args, 0);
    if (!layer) return;
    // Undoes both halves of layer_set_fx: the stored value becomes undefined, then the layer's id
    // leaves the room's effect list.
    RValue none = RValue_Undefined();
    layer->SetEffect(&none);
    Room_RemoveEffectLayerID(room, layer->id);
}

BUILTIN(F_LayerEnableFx)
{
    result.AssignReal(-1);
    if (argc != 2) {
        Error_Raise("layer_enable_fx() - wrong number of arguments");
        return;
    }
    // Seen by the drawing from the next effect step on.
    if (CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0)) layer->effectEnabledRequested = VXGB(args, 1);
}

BUILTIN(F_LayerFxIsEnabled)
{
    // A layer that is not found reports 1, the same as a new layer's default.
    result.AssignReal(1);
    if (argc != 1) {
        Error_Raise("layer_fx_is_enabled() - wrong number of arguments");
        return;
    }
    // Reads the state in force, not the requested one. After layer_enable_fx turns an effect off,
    // this still gives 1 until Effects_Step takes the request over.
    if (CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0))
        result.AssignReal(layer->effectEnabled ? 1 : 0);
}

#undef BUILTIN

}  // namespace

// The number after each handler is its argument count and has to agree with the argc test inside
// it. fx_set_parameter registers -1 because it accepts three or more.
void Effect_RegisterBuiltins()
{
    Function_Add("fx_create", F_FxCreate, 1, 0);
    Function_Add("fx_get_name", F_FxGetName, 1, 0);
    Function_Add("fx_get_parameter_names", F_FxGetParameterNames, 1, 0);
    Function_Add("fx_get_parameter", F_FxGetParameter, 2, 0);
    Function_Add("fx_get_parameters", F_FxGetParameters, 1, 0);
    Function_Add("fx_get_single_layer", F_FxGetSingleLayer, 1, 0);
    Function_Add("fx_set_parameter", F_FxSetParameter, -1, 0);
    Function_Add("fx_set_parameters", F_FxSetParameters, 2, 0);
    Function_Add("fx_set_single_layer", F_FxSetSingleLayer, 2, 0);
    Function_Add("layer_set_fx", F_LayerSetFx, 2, 0);
    Function_Add("layer_get_fx", F_LayerGetFx, 1, 0);
    Function_Add("layer_clear_fx", F_LayerClearFx, 1, 0);
    Function_Add("layer_enable_fx", F_LayerEnableFx, 2, 0);
    Function_Add("layer_fx_is_enabled", F_LayerFxIsEnabled, 1, 0);
}
