// Calling method objects from native code: builtins and compiled functions.
#include "script/Object_Calls.h"

#include <vector>

#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/VXObjectBase.h"

int Method_Invoke(VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* method, int argc,
                  RValue* args)
{
    if (!method || method->kind != OBJECT_KIND_METHOD) return 0;
    auto* ref = static_cast<CScriptRef*>(method);
    if (VXObjectBase* bound = RValue_AsObject(&ref->boundSelf)) self = bound;
    RValue_ReleaseRefs(result);
    *result = RValue_Undefined();
    if (ref->builtin) {
        GCRootScope parent(self);
        ref->builtin(*result, self, other, argc, args);
    } else if (ref->function) {
        GCRootScope parent(self);
        std::vector<RValue*> pointers(size_t(argc > 0 ? argc : 0));
        for (int i = 0; i < argc; ++i) pointers[size_t(i)] = &args[i];
        ref->function(self, other, *result, argc, pointers.data());
    }
    // Code entries run through the interpreter, which is not part of this
    // runner yet: such a method does nothing.
    return 0;
}

int Method_CallWithSelf(VXObjectBase* self, RValue* result, const RValue* method, int argc, RValue* args)
{
    VXObjectBase* m = RValue_AsObject(method);
    if (!m || !m->IsMethod()) return 1;
    return Method_Invoke(self, self, result, m, argc, args);
}
