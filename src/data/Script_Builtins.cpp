// The script builtins (Script_Builtins.h).
#include "data/Script_Builtins.h"

#include <climits>
#include <memory>
#include <vector>

#include "data/Script_Table.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/JS_Conversions.h"
#include "script/Object_Family.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

namespace {

constexpr const char* kNoScript = "Trying to execute non-existing script.";

// A builtin index: 0 .. 99999 and inside the builtin table.
BuiltinFunction BuiltinOf(int32_t id, int* declaredCount = nullptr)
{
    if (uint32_t(id) > uint32_t(kFunctionIdScript - 1) || id >= Function_Count()) return nullptr;
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int count = 0;
    Function_Get(id, &name, &function, &count);
    if (declaredCount) *declaredCount = count;
    return function;
}

// Calls a builtin by id with the arguments given. Builtins read the
// arguments their declaration names without checking the count (compiled
// code always passes them all), so a shorter list is padded with undefined
// values: a game calling one through script_execute with too few arguments
// gets argument errors, never a read past the list.
void CallBuiltin(BuiltinFunction function, int declared, RValue& result, VXObjectBase* self, VXObjectBase* other,
                 int argc, RValue* args)
{
    if (declared <= argc) {
        function(result, self, other, argc, args);
        return;
    }
    std::vector<RValue> padded(size_t(declared), RValue_Undefined());
    for (int i = 0; i < argc; ++i) padded[size_t(i)] = args[i];  // borrowed, not counted
    function(result, self, other, argc, padded.data());
}

// The script a function id names after 100000 is taken off it; Script_Exists
// and Script_Perform take another 100000 off an id that still has it.
bool ScriptExists(int32_t id) { return id >= 0 && Script_Exists(id - kFunctionIdScript); }

// Runs the script with the arguments and moves its result into result.
// Script_Perform makes the arguments current for the call and restores the
// caller's (count included) on every way out.
void PerformScript(int32_t id, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args,
                   RValue& result)
{
    ScriptVar temporary;
    Script_Perform(id - kFunctionIdScript, self, other, argc, &temporary.Value(), args);
    RValue_ReleaseRefs(&result);
    RValue_CopyInit(&result, &temporary.Value());
}

void F_ScriptExists(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const double id = VXGR(args, 0);
    const bool exists = id >= double(INT32_MIN) && id <= double(INT32_MAX) && Script_Exists(int32_t(id));
    result.InitReal(exists ? 1 : 0);
}

void F_ScriptGetName(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (JS_IsCallable(&args[0])) {
        VXObjectBase* object = args[0].obj;
        if (!object || !object->IsMethod()) return;
        auto* method = static_cast<CScriptRef*>(object);
        if (!method->name && method->function) {
            // Recorded once: later calls read the name from the method.
            const CScript* script = Script_FindByFunction(method->function);
            if (script && script->name) method->name = script->name;
        }
        if (method->name) RValue_InitString(&result, method->name);
        return;
    }
    const int32_t id = VXGI32(args, 0);
    const char* name = "<unknown>";
    if (id < 0) {
        name = "<undefined>";
    } else if (id >= kFunctionIdScript) {
        name = Script_Name(id);
    } else if (id < Function_Count()) {
        BuiltinFunction function = nullptr;
        int count = 0;
        Function_Get(id, &name, &function, &count);
    }
    RValue_InitString(&result, name);
}

void F_ScriptExecute(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    // A call without even an id names no script.
    if (argc < 1) {
        Error_Raise("%s", kNoScript);
        return;
    }
    const int32_t id = VXGI32(args, 0);
    int declared = 0;
    if (BuiltinFunction function = BuiltinOf(id, &declared)) {
        CallBuiltin(function, declared, result, self, other, argc - 1, args + 1);
        return;
    }
    if (ScriptExists(id)) {
        PerformScript(id, self, other, argc - 1, args + 1, result);
        return;
    }
    Error_Raise("%s", kNoScript);
}

// The counted copies of the array elements a call gets; released (and left
// undefined) when the call ends, however it ends. Up to kOnStack values
// stand on the machine stack; a longer list takes a heap block rather than
// risk the stack.
class ArgumentCopies {
public:
    static constexpr int32_t kOnStack = 32;

    ArgumentCopies(const RValue* elements, int32_t count) : m_count(count)
    {
        if (count > kOnStack) {
            m_heap = std::make_unique<RValue[]>(size_t(count));
            m_values = m_heap.get();
        }
        for (int32_t i = 0; i < count; ++i) {
            m_values[i] = RValue_Undefined();
            RValue_CopyInit(&m_values[i], &elements[i]);
        }
    }
    ~ArgumentCopies()
    {
        for (int32_t i = 0; i < m_count; ++i) {
            RValue_ReleaseRefs(&m_values[i]);
            m_values[i] = RValue_Undefined();
        }
    }
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;

    RValue* Values() { return m_values; }
    int32_t Count() const { return m_count; }

private:
    RValue m_stack[kOnStack];
    std::unique_ptr<RValue[]> m_heap;
    RValue* m_values = m_stack;
    int32_t m_count;
};

void F_ScriptExecuteExt(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    const bool haveArray = argc >= 2 && args[1].Kind() == VALUE_ARRAY;
    const RValue* elements = nullptr;
    int32_t count = 0;
    if (haveArray && args[1].arr) {
        elements = args[1].arr->items;
        count = elements ? args[1].arr->Length() : 0;
    }
    if (argc >= 3) {
        const int32_t offset = VXGI32(args, 2);
        if (offset < 0 || offset > count) {
            Error_Raise("array base offset %d is out of range 0..%d", offset, count);
            return;
        }
        if (elements) elements += offset;
        count -= offset;
    }
    if (argc >= 4) {
        // A negative count passes no argument (and tells the callee 0).
        const int32_t wanted = VXGI32(args, 3);
        if (wanted < count) count = wanted < 0 ? 0 : wanted;
    }
    if (!haveArray) {
        Error_Raise("script_execute_ext : argument 2 is not an array");
        return;
    }
    const int32_t id = VXGI32(args, 0);
    ArgumentCopies copies(elements, count);
    int declared = 0;
    if (BuiltinFunction function = BuiltinOf(id, &declared)) {
        CallBuiltin(function, declared, result, self, other, copies.Count(), copies.Values());
        return;
    }
    if (ScriptExists(id)) {
        PerformScript(id, self, other, copies.Count(), copies.Values(), result);
        return;
    }
    Error_Raise("%s", kNoScript);
}

}  // namespace

void Script_RegisterBuiltins()
{
    Function_Add("script_exists", F_ScriptExists, 1, 0);
    Function_Add("script_get_name", F_ScriptGetName, 1, 0);
    Function_Add("script_execute", F_ScriptExecute, -1, 0);
    Function_Add("script_execute_ext", F_ScriptExecuteExt, -1, 0);
}
