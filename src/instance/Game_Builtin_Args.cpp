// Argument and result helpers of the game builtins (see Game_Builtin_Args.h).
#include "instance/Game_Builtin_Args.h"

#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Commands.h"
#include "script/Builtin_Args.h"

// Writes builtin results and turns target arguments into plain numbers, which the resolve helpers
// can then match against the call's self and other.
void Builtin_ResultReal(RValue& result, double d)
{
    RValue_ReleaseRefs(&result);
    result.InitReal(d);
}

void Builtin_ResultBool(RValue& result, bool b)
{
    RValue_ReleaseRefs(&result);
    result.InitBool(b);
}

void Builtin_ResultInstance(RValue& result, const CInstance* instance)
{
    if (instance) RValue_SetInstanceRef(result, instance->id);
    else Builtin_ResultReal(result, kTargetNoone);
}

int32_t Builtin_TargetArg(RValue* args, int n)
{
    RValue* v = &args[n];
    // Only the low 32 bits of a reference are kept as the id.
    if (v->Kind() == VALUE_REF) return int32_t(uint32_t(v->v64));
    if (v->Kind() == VALUE_OBJECT && Instance_Is(v->obj)) return static_cast<CInstance*>(v->obj)->id;
    return VXGI32(args, n);
}

int32_t Builtin_ResolveTarget(int32_t target, VXObjectBase* self, VXObjectBase* other)
{
    if (target != -1 && target != -2) return target;
    const CInstance* i = Instance_Cast(target == -1 ? self : other);
    // Target -2 with an other that is no instance gives -4, so the code never leaves here
    // unresolved.
    return i ? i->id : kTargetNoone;
}

int32_t Builtin_ResolveTargetIfInstance(int32_t target, VXObjectBase* self, VXObjectBase* other)
{
    if (target != -1 && target != -2) return target;
    const CInstance* i = Instance_Cast(target == -1 ? self : other);
    // In the same case -2 comes back as -2.
    return i ? i->id : target;
}

// The count is tested first, so args[n] is not read when n is past the arguments passed.
bool Builtin_ArgGiven(int argc, RValue* args, int n) { return n < argc && args[n].Kind() != VALUE_UNDEFINED; }
