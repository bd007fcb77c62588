// Calling method objects from native code (see Object_Calls.h).
#include "script/Object_Calls.h"

#include <vector>

#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Script_Exception.h"
#include "script/Script_Static.h"
#include "script/Variable_Names.h"
#include "script/VXObjectBase.h"

namespace {

// Runs method objects for native callers. The public call forms settle which self applies and
// whether a value holds a method, then lead to InvokeBody, which clears the result, picks the body
// and reports an unwinding exception. Bytecode goes to the installed runner with arguments padded
// to the declared count, compiled functions get an array of argument pointers, and builtins get
// the values as they are. The runner and the scope source are shared pointers, null until
// installed.
MethodCodeRunner g_codeRunner = nullptr;

// A declared count above this is no real parameter list (a script may set a
// method's "length" to anything); padding stops there.
constexpr int kDeclaredPaddingLimit = 65535;

// The method's declared argument count: its own member "length" as a
// number, 0 when absent.
int DeclaredCount(const CScriptRef* method)
{
    const int32_t id = Variable_FindByKind("length", 0);
    const RValue* length = id >= 0 ? method->FindSlot(id) : nullptr;
    if (!length) return 0;
    switch (length->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        const int32_t n = RValue_ToInt32(length);
        // Keeps the padded block's size in range: a length of -3 gives 0 and one of 70000 gives
        // 65535.
        return n < 0 ? 0 : (n > kDeclaredPaddingLimit ? kDeclaredPaddingLimit : n);
    }
    default:
        return 0;
    }
}

// An argument block padded to the declared count: counted copies of the
// given arguments, then undefined. Released however the call ends.
class PaddedArguments {
public:
    // Needs argc no larger than declared, since the copies go into a block of exactly declared
    // values. With declared 3 and argc 1, slot 0 is a copy and slots 1 and 2 stay undefined.
    PaddedArguments(int declared, int argc, const RValue* args) : m_values(size_t(declared), RValue_Undefined())
    {
        for (int i = 0; i < argc; ++i) RValue_CopyInit(&m_values[size_t(i)], &args[i]);
    }
    ~PaddedArguments()
    {
        for (RValue& v : m_values) RValue_ReleaseRefs(&v);
    }
    PaddedArguments(const PaddedArguments&) = delete;
    PaddedArguments& operator=(const PaddedArguments&) = delete;

    RValue* Data() { return m_values.data(); }
    int Count() const { return int(m_values.size()); }

private:
    std::vector<RValue> m_values;
};

void RunCode(CScriptRef* method, VXObjectBase* self, VXObjectBase* other, RValue* result, int argc, RValue* args)
{
    if (!g_codeRunner) return;
    const int declared = DeclaredCount(method);
    if (declared > argc) {
        PaddedArguments padded(declared, argc, args);
        g_codeRunner(method, self, other, result, padded.Count(), padded.Data());
        return;
    }
    // Extra arguments are kept: five given to a method declaring three arrive as five. Here the
    // runner works on the caller's own array, not on copies.
    g_codeRunner(method, self, other, result, argc, args);
}

void RunCompiled(CScriptRef* method, VXObjectBase* self, VXObjectBase* other, RValue* result, int argc,
                 RValue* args)
{
    constexpr int kOnStack = 16;
    RValue* onStack[kOnStack];
    std::vector<RValue*> onHeap;
    RValue** pointers = onStack;
    if (argc > kOnStack) {
        onHeap.resize(size_t(argc));
        pointers = onHeap.data();
    }
    // The pointers lead into the caller's array, so a compiled function that assigns to an
    // argument changes the caller's value.
    for (int i = 0; i < argc; ++i) pointers[i] = &args[i];
    method->function(self, other, *result, argc, argc > 0 ? pointers : nullptr);
}

}  // namespace

void Method_SetCodeRunner(MethodCodeRunner runner) { g_codeRunner = runner; }

namespace {
MethodScopeSource g_scopeSource = nullptr;
}  // namespace

void Method_SetScopeSource(MethodScopeSource source) { g_scopeSource = source; }

VXObjectBase* Method_CurrentScope() { return g_scopeSource ? g_scopeSource() : nullptr; }

namespace {

int InvokeBody(CScriptRef* ref, VXObjectBase* self, VXObjectBase* other, RValue* result, int argc, RValue* args)
{
    if (argc < 0 || !args) argc = 0;
    // Done before the body runs, so a method without a body yields undefined, and result must not
    // be one of the values in args, or that argument would be lost.
    RValue_ReleaseRefs(result);
    *result = RValue_Undefined();
    if (ref->codeEntry) {
        RunCode(ref, self, other, result, argc, args);
    } else if (ref->builtin) {
        GCRootScope parent(self);
        Builtin_CallBody(ref->builtin, *result, self, other, argc, args);
    } else if (ref->function) {
        GCRootScope parent(self);
        RunCompiled(ref, self, other, result, argc, args);
    }
    return VM_IsUnwinding() ? 2 : 0;
}

}  // namespace

int Method_Invoke(VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* method, int argc,
                  RValue* args)
{
    // A non-method counts as a call that did nothing: 0 comes back and result keeps its old value.
    if (!method || !method->IsMethod()) return 0;
    auto* ref = static_cast<CScriptRef*>(method);
    // Only self is swapped; other stays what the caller passed. Method_CallWithSelf on object A
    // with a method bound to B runs with self B and other A.
    if (VXObjectBase* bound = RValue_AsObject(&ref->boundSelf)) self = bound;
    return InvokeBody(ref, self, other, result, argc, args);
}

int Method_InvokeAsSelf(VXObjectBase* self, VXObjectBase* other, RValue* result, const RValue* method, int argc,
                        RValue* args)
{
    VXObjectBase* m = RValue_AsObject(method);
    if (!m || !m->IsMethod()) return 1;
    // The method stays reachable while it runs, whatever the call does to
    // the member that held it.
    GCRootScope keep(m);
    return InvokeBody(static_cast<CScriptRef*>(m), self, other, result, argc, args);
}

int Method_CallWithSelf(VXObjectBase* self, RValue* result, const RValue* method, int argc, RValue* args)
{
    return Method_CallIfMethod(self, self, result, method, argc, args);
}

int Method_CallIfMethod(VXObjectBase* self, VXObjectBase* other, RValue* result, const RValue* method, int argc,
                        RValue* args)
{
    VXObjectBase* m = RValue_AsObject(method);
    // Tested here because Method_Invoke answers 0 for a non-method, which would look like a
    // finished call.
    if (!m || !m->IsMethod()) return 1;
    return Method_Invoke(self, other, result, m, argc, args);
}

bool RValue_IsCallable(const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_OBJECT:
        return value->obj && value->obj->IsMethod();
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return Method_IsFunctionId(RValue_ToInt32(value));
    default:
        return false;
    }
}
