// The animation-curve builtins (see AnimCurve_Builtins.h). A curve
// argument is a curve object, or any other value read as a slot of the
// curve table.
#include "sequence/AnimCurve_Builtins.h"

#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "sequence/Sequence_Curves.h"

namespace {

// Lets scripts look up, make, destroy and evaluate animation curves through functions of one
// common signature, whose self and other go unused. Most of those that can fail store a failure
// value in the result first and overwrite it on success, so an early return needs no further work.
// Curve arguments go through CurveArg, while CAnimCurveManager owns the table behind the numeric
// slots. The two functions at the end make the builtins known by name.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

void Real(RValue& result, double v)
{
    // The result may already hold a value, often the failure value set earlier in the same call,
    // so it is released before being overwritten.
    RValue_Release(&result);
    result.InitReal(v);
}

void ObjectValue(RValue& result, VXObjectBase* object)
{
    RValue_Release(&result);
    result.obj = object;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

bool IsObject(const RValue* v) { return v->Kind() == VALUE_OBJECT; }

// The curve an argument names: an object of kind 11, or a table slot.
CAnimCurve* CurveArg(RValue* args, int n)
{
    // An object of another kind gives null and is never tried as a slot number.
    if (IsObject(&args[n]))
        return args[n].obj && args[n].obj->kind == kObjectKindAnimCurve ? static_cast<CAnimCurve*>(args[n].obj)
                                                                         : nullptr;
    return CAnimCurveManager::Curve(VXGI32(args, n));
}

BUILTIN(F_AnimcurveCreate)
{
    (void)argc, (void)args;
    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    if (!curve) {
        Error_Raise("animcurve_create() - could not create new curve");
        Real(result, -1);
        return;
    }
    ObjectValue(result, curve);
}

BUILTIN(F_AnimcurveDestroy)
{
    // The result is -1 on success too, so only the raised error tells a failure apart.
    Real(result, -1);
    if (argc != 1) {
        Error_Raise("animcurve_destroy() - requires a curve ID or object");
        // Surplus arguments are reported but the first is still used. With none there is no
        // args[0] to read.
        if (argc < 1) return;
    }
    CAnimCurve* curve = CurveArg(args, 0);
    if (!curve) {
        Error_Raise("animcurve_destroy() - specified curve not valid");
        return;
    }
    // Curves loaded from the game data are refused, so only those made at run time get removed.
    if (curve->fromDataFile) {
        Error_Raise("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    CAnimCurveManager::RemoveCurve(curve);
}

BUILTIN(F_AnimcurveExists)
{
    if (argc != 1) {
        Error_Raise("animcurve_exists() - requires an animcurve ID or struct");
        Real(result, -1);
        return;
    }
    if (IsObject(&args[0])) {
        const VXObjectBase* o = args[0].obj;
        // Being a curve object is not enough: one that the manager no longer holds gives 0, even
        // though the script still has the object.
        Real(result, o && o->kind == kObjectKindAnimCurve && CAnimCurveManager::ContainsCurve(o) ? 1 : 0);
        return;
    }
    Real(result, CAnimCurveManager::Curve(VXGI32(args, 0)) ? 1 : 0);
}

BUILTIN(F_AnimcurveGet)
{
    Real(result, -1);
    if (argc != 1) {
        Error_Raise("animcurve_get() - requires a curve ID");
        return;
    }
    CAnimCurve* curve = CurveArg(args, 0);
    if (!curve) {
        Error_Raise("animcurve_get() - specified curve not valid");
        return;
    }
    ObjectValue(result, curve);
}

BUILTIN(F_AnimcurveGetChannel)
{
    Real(result, -1);
    if (argc != 2) {
        Error_Raise("animcurve_get_channel() - wrong number of arguments");
        return;
    }
    CAnimCurve* curve = CurveArg(args, 0);
    if (!curve) {
        // Only a bad object raises an error here. A slot number without a curve returns -1
        // quietly.
        if (IsObject(&args[0]))
            Error_Raise("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
        return;
    }
    if (args[1].Kind() == VALUE_STRING) {
        const char* name = VXGS(args, 1);
        for (CAnimCurveChannel* c : curve->channels) {
            // The match is exact and the first channel of that name wins. Empty entries are passed
            // over, and an unknown name leaves -1 without an error.
            if (c && name && c->name == name) {
                ObjectValue(result, c);
                return;
            }
        }
        return;
    }
    const int32_t index = VXGI32(args, 1);
    // With two channels, indices 0 and 1 pass, while -1 and 2 are reported.
    if (index < 0 || size_t(index) >= curve->channels.size()) {
        Error_Raise("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    CAnimCurveChannel* channel = curve->channels[size_t(index)];
    if (!channel) {
        Error_Raise("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    ObjectValue(result, channel);
}

BUILTIN(F_AnimcurveGetChannelIndex)
{
    Real(result, -1);
    if (argc != 2) {
        Error_Raise("animcurve_get_channel_index() - wrong number of arguments");
        return;
    }
    CAnimCurve* curve = CurveArg(args, 0);
    if (!curve) {
        Error_Raise("animcurve_get() - specified curve not valid");
        return;
    }
    if (args[1].Kind() != VALUE_STRING) {
        Error_Raise("animcurve_get_channel() - second parameter must be channel name");
        return;
    }
    const char* name = VXGS(args, 1);
    // A null name ends the loop at once and leaves -1. The position counts empty entries too, so
    // it can be given to animcurve_get_channel as an index.
    for (size_t i = 0; name && i < curve->channels.size(); ++i) {
        if (curve->channels[i] && curve->channels[i]->name == name) {
            Real(result, double(i));
            return;
        }
    }
}

BUILTIN(F_AnimcurveChannelNew)
{
    (void)argc, (void)args;
    // The new channel belongs to no curve yet, as nothing here adds it to one.
    ObjectValue(result, new CAnimCurveChannel());
}

BUILTIN(F_AnimcurvePointNew)
{
    (void)argc, (void)args;
    ObjectValue(result, new CCurvePoint());
}

BUILTIN(F_AnimcurveChannelEvaluate)
{
    // The failure value is 0 here, not the -1 used by the lookups.
    Real(result, 0);
    if (argc != 2) {
        Error_Raise("animcurvechannel_evaluate() - wrong number of arguments");
        return;
    }
    // The kind must be checked before the static_cast below, which does no checking of its own.
    if (!IsObject(&args[0]) || !args[0].obj || args[0].obj->kind != kObjectKindAnimCurveChannel) {
        Error_Raise("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    Real(result, double(static_cast<CAnimCurveChannel*>(args[0].obj)->Evaluate(VXGF(args, 1))));
}

}  // namespace

// Registered apart from the makers, so a caller can offer lookup and evaluation alone. The third
// argument equals the argument count that each builtin checks for itself.
void AnimCurve_RegisterQueryBuiltins()
{
    Function_Add("animcurve_get", F_AnimcurveGet, 1, 0);
    Function_Add("animcurve_get_channel", F_AnimcurveGetChannel, 2, 0);
    Function_Add("animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2, 0);
    Function_Add("animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2, 0);
}

void AnimCurve_RegisterMakerBuiltins()
{
    Function_Add("animcurve_create", F_AnimcurveCreate, 0, 0);
    Function_Add("animcurve_destroy", F_AnimcurveDestroy, 1, 0);
    Function_Add("animcurve_exists", F_AnimcurveExists, 1, 0);
    Function_Add("animcurve_channel_new", F_AnimcurveChannelNew, 0, 0);
    Function_Add("animcurve_point_new", F_AnimcurvePointNew, 0, 0);
}
