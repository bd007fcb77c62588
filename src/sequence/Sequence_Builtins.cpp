// The sequence builtins (see Sequence_Builtins.h). A sequence argument is
// a sequence object, or any other value read as a slot of the sequence
// table.
#include "sequence/Sequence_Builtins.h"

#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_TrackPath.h"

namespace {

#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

void Real(RValue& result, double v)
{
    RValue_Release(&result);
    result.InitReal(v);
}

CSequence* SequenceArg(RValue* args, int n)
{
    if (args[n].Kind() == VALUE_OBJECT)
        return args[n].obj && args[n].obj->kind == kObjectKindSequence && Sequence_ContainsSequence(args[n].obj)
                   ? static_cast<CSequence*>(args[n].obj)
                   : nullptr;
    return Sequence_Get(VXGI32(args, n));
}

BUILTIN(F_SequenceGetObjects)
{
    Real(result, -1);
    if (argc != 1) {
        Error_Raise("sequence_get_objects() - wrong number of arguments");
        return;
    }
    const CSequence* sequence = SequenceArg(args, 0);
    if (!sequence) return;
    const std::vector<int32_t> objects = sequence->GetObjects();
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, int32_t(objects.size()))) return;
    for (size_t i = 0; i < objects.size(); ++i) array->ElementAt(int32_t(i))->InitReal(objects[i]);
}

BUILTIN(F_SequenceInstanceOverrideObject)
{
    Real(result, -1);
    if (argc != 3) {
        Error_Raise("sequence_instance_override_object() - wrong number of arguments");
        return;
    }
    VXObjectBase* o = args[0].Kind() == VALUE_OBJECT ? args[0].obj : nullptr;
    if (!o || o->kind != kObjectKindSequenceInstance) {
        Error_Raise("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    auto* instance = static_cast<CSequenceInstance*>(o);
    const CSequence* sequence = Sequence_Get(instance->sequence);
    if (!sequence) return;
    const int32_t object = VXGI32(args, 1), replacement = VXGI32(args, 2);
    SequenceStackScope scope(sequence);
    SequenceInstance_SetupTrackInstances(instance, sequence->tracks, object, replacement, -1);
}

}  // namespace

void Sequence_RegisterBuiltins()
{
    Function_Add("sequence_get_objects", F_SequenceGetObjects, 1, 0);
    Function_Add("sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3, 0);
}
