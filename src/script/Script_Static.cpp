// Static structs, method values and Method_Call.
#include "script/Script_Static.h"

#include <cstdint>
#include <memory>

#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/CHashMap.h"
#include "script/GC_Barrier.h"
#include "script/GameData_View.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Semantics.h"
#include "script/VXObjectBase.h"

namespace {

// Code index -> static struct. Made once and never destroyed (the pointer
// stays reachable); Script_ForgetStatics empties it.
CHashMap<int32_t, VXObjectBase*>& StaticMap()
{
    static auto* map = new CHashMap<int32_t, VXObjectBase*>(8);
    return *map;
}

// Top bit of a script's stored code index; the low 31 bits are the index proper. 0x80000005 is a
// constructor with code index 5.
constexpr uint32_t kConstructorCodeFlag = 0x80000000u;

// The static struct of code index c, made (and named `className` when one
// is given) when it has none yet.
VXObjectBase* StaticOfCode(int32_t c, const char* className)
{
    auto& map = StaticMap();
    if (auto* e = map.Find(c)) return e->value;
    VXObjectBase* object = Script_CreateStaticStruct();
    // The name is applied only on creation. A struct first made through Script_GetCodeStatic,
    // which passes no name, keeps "[[Method]]" even when Method_Create later asks with a script
    // name.
    if (className) object->className = className;
    map.Insert(c, object);
    return object;
}

bool IsNumberKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Counted copies of call arguments for builtin and interpreter methods,
// released on every exit (an exception from the call included).
class ArgumentCopies {
public:
    // Up to 16 arguments use the inline block, more go to the heap. A null args array or a null
    // entry yields undefined, so the callee sees argc valid values either way.
    ArgumentCopies(int argc, RValue** args) : m_count(argc > 0 ? argc : 0)
    {
        if (m_count > kOnStack) {
            m_heap = std::make_unique<RValue[]>(size_t(m_count));
            m_block = m_heap.get();
        }
        for (int i = 0; i < m_count; ++i) {
            m_block[i] = RValue_Undefined();
            if (args && args[i]) RValue_CopyInit(&m_block[i], args[i]);
        }
    }
    ~ArgumentCopies()
    {
        for (int i = 0; i < m_count; ++i) RValue_ReleaseRefs(&m_block[i]);
    }
    // m_block may point into the object's own m_stack, so a memberwise copy would refer to the
    // other object's storage and release the same values twice.
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;

    RValue* Block() { return m_block; }

private:
    static constexpr int kOnStack = 16;
    int m_count;
    RValue m_stack[kOnStack];
    std::unique_ptr<RValue[]> m_heap;
    RValue* m_block = m_stack;
};

}  // namespace

// Maps a script id to its static struct. With n = id - kFunctionIdScript, an existing script n
// supplies its code index without the constructor bit (0x80000003 gives 3); when there is no
// script n, n itself is taken as the code index. A script whose code index is -1 has no static.
VXObjectBase* Script_GetStatic(int32_t id)
{
    if (id < kFunctionIdScript) return nullptr;
    const int32_t n = id - kFunctionIdScript;
    if (const CScript* script = GameData_Script(n)) {
        if (script->codeIndex == -1) return nullptr;
        return Script_GetCodeStatic(int32_t(uint32_t(script->codeIndex) & ~kConstructorCodeFlag));
    }
    return Script_GetCodeStatic(n);
}

VXObjectBase* Script_GetCodeStatic(int32_t c)
{
    if (c < 0) return nullptr;
    // Looked up before the range check, so a struct that Method_Create already entered is found
    // whatever the compiled count is.
    if (auto* e = StaticMap().Find(c)) return e->value;
    // A miss is not remembered: the compiled table may not be there yet.
    if (uint32_t(c) >= Code_CompiledCount()) return nullptr;
    return StaticOfCode(c, nullptr);
}

VXObjectBase* Script_CreateStaticStruct()
{
    VXObjectBase* object = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    object->className = "[[Method]]";
    JS_InstallStandardHooks(object);
    object->prototype = JS_ObjectPrototype();
    GC_WriteBarrier(object, object->prototype);
    // The map holds only a plain pointer; the container is what keeps the struct alive between
    // collections.
    GCContainer_Add(object);
    return object;
}

// Static structs are cached in two places, the map and each CCode. Both are cleared together, or
// GetStatic would go on returning the old struct from its own cache.
void Script_ForgetStatics()
{
    StaticMap().Clear();
    for (CCode* code = Code_ListHead(); code; code = code->next) code->staticStruct = nullptr;
}

VXObjectBase* CCode::GetStatic()
{
    // An entry made without a code index (index -1 kept as its low 31
    // bits) lies past every script id and has no static struct.
    if (!staticStruct && index <= INT32_MAX - kFunctionIdScript) staticStruct = Script_GetCodeStatic(index);
    return staticStruct;
}

// Overwrites the value without releasing it, so the caller must have released or initialised it
// before.
void RValue_InitEmptyMethod(RValue* value)
{
    value->obj = new CScriptRef();
    value->flags = 0;
    value->kind = VALUE_OBJECT;
}

// Makes a method for a compiled function, bound to self when one is given. The constructor flag
// and the static struct come from the script that owns the function; a function that belongs to no
// script gets neither.
void Method_Create(RValue* result, CompiledFunction function, VXObjectBase* self)
{
    RValue_ReleaseRefs(result);
    RValue_InitEmptyMethod(result);
    auto* method = static_cast<CScriptRef*>(result->obj);
    if (self) {
        method->boundSelf = RValue_Undefined();
        method->boundSelf.obj = self;
        method->boundSelf.kind = VALUE_OBJECT;
        GC_WriteBarrier(method, self);
    }
    method->function = function;

    const CScript* script = function ? GameData_ScriptByFunction(function) : nullptr;
    if (!script) return;
    const auto stored = uint32_t(script->codeIndex);
    if (stored & kConstructorCodeFlag) method->flags |= OBJECT_FLAG_CONSTRUCTOR;
    method->staticStruct = StaticOfCode(int32_t(stored & ~kConstructorCodeFlag), script->name);
    GC_WriteBarrier(method, method->staticStruct);
}

void RValue::InitMethod(CompiledFunction function, VXObjectBase* self)
{
    *this = RValue_Undefined();
    Method_Create(this, function, self);
}

// Valid ids form two ranges: builtins from 0 up to Function_Count() - 1, and scripts from
// kFunctionIdScript on.
bool Method_IsFunctionId(int32_t id)
{
    if (id >= 0 && id < Function_Count()) return true;
    return id >= kFunctionIdScript && GameData_ScriptExists(id);
}

// Tries a builtin, then the script's compiled function, then its bytecode. Whatever out held is
// overwritten unreleased, and on false it is undefined. No self is bound, so the method runs with
// the self given at the call.
bool Method_FromFunctionId(RValue* out, int32_t id)
{
    *out = RValue_Undefined();
    if (id >= 0 && id < Function_Count()) {
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int count = 0;
        Function_Get(id, &name, &body, &count);
        RValue_InitEmptyMethod(out);
        auto* method = static_cast<CScriptRef*>(out->obj);
        method->builtin = body;
        method->name = name;
        return true;
    }
    if (id < kFunctionIdScript) return false;
    CScript* script = GameData_Script(id - kFunctionIdScript);
    if (!script) return false;
    if (script->compiled && script->compiled->function) {
        Method_Create(out, script->compiled->function, nullptr);
        return true;
    }
    CCode* code = Script_BytecodeEntry(script);
    if (!code) return false;
    RValue_InitEmptyMethod(out);
    auto* method = static_cast<CScriptRef*>(out->obj);
    method->codeEntry = code;
    method->name = script->name;
    if (code->codeFlags & kConstructorCodeFlag) method->flags |= OBJECT_FLAG_CONSTRUCTOR;
    if ((method->staticStruct = code->GetStatic())) GC_WriteBarrier(method, method->staticStruct);
    // A negative argument count is published as length 0.
    method->AddReal("length", code->argumentCount > 0 ? code->argumentCount : 0, 0);
    return true;
}

// Creates the script's CCode on first use and keeps it on the script. Null means there is nothing
// to run: no code index, no bytecode record or buffer, or a refused record.
CCode* Script_BytecodeEntry(CScript* script)
{
    if (!script) return nullptr;
    if (!script->code && script->codeIndex != -1) {
        const int32_t index = int32_t(uint32_t(script->codeIndex) & ~kConstructorCodeFlag);
        const CodeBytecode* record = Code_FindBytecode(index);
        if (!record || !record->buffer || record->refused) return nullptr;
        script->code = new CCode(index, 0);
        // The data file marks a constructor script in its code index.
        if (uint32_t(script->codeIndex) & kConstructorCodeFlag) script->code->codeFlags |= int32_t(kConstructorCodeFlag);
    }
    CCode* code = script->code;
    // Checked on every call, so an entry cached earlier is also turned away if it has no buffer or
    // its bytecode is refused.
    if (!code || !code->vmBuffer || (code->bytecode && code->bytecode->refused)) return nullptr;
    return code;
}

// Calls a method value, or a number naming a function. result is cleared before the arguments are
// read, so it must not be one of them.
RValue& Method_Call(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, const RValue* callee,
                    RValue** args)
{
    // A method made from a number lives here for the call; the collector
    // owns its object.
    RValue made = RValue_Undefined();
    if (IsNumberKind(callee->Kind())) {
        const int32_t id = RValue_ToInt32(callee);
        if (Method_IsFunctionId(id) && Method_FromFunctionId(&made, id)) {
            callee = &made;
        } else {
            Error_Raise("attempting to call invalid function with script index %d", id);
        }
    }
    VXObjectBase* object = RValue_AsObject(callee);
    if (!object || !object->IsMethod()) {
        Error_Raise("argument is not a method, unable to call");
        // Reached only if Error_Raise returns; result is then still what the caller passed in.
        return result;
    }
    auto* method = static_cast<CScriptRef*>(object);

    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    if (argc < 0) argc = 0;
    if (method->function) {
        VXObjectBase* bound = RValue_AsObject(&method->boundSelf);
        // A bound self takes precedence over the caller's. Compiled functions receive the caller's
        // own argument pointers, without copies.
        method->function(bound ? bound : self, other, result, argc, args);
        return result;
    }
    // The other kinds take their arguments as one contiguous block, not as an array of pointers,
    // so the copies also do that conversion.
    ArgumentCopies copies(argc, args);
    Method_Invoke(self, other, &result, method, argc, copies.Block());
    return result;
}
