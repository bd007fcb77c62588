// The builtin function table, name lookups and Builtin_Call.
//
// The current builtin is kept as an index, not as a pointer into the table:
// the table's store moves when it grows, and an index stays meaningful (or is
// recognisably out of range after Function_Clear) whatever happens to it.
#include "script/Builtin_Table.h"

#include <cstring>
#include <memory>

#include "host/Error.h"
#include "host/Memory_Manager.h"

constinit int g_builtinCurrentIndex = -1;

namespace {

constexpr int kGrowBy = 500;
// Arguments of up to this many values are copied onto the machine stack; a
// longer list (script_execute with a long argument list) takes a heap block.
constexpr int kStackArguments = 16;

struct BuiltinTable {
    SBuiltinFunction* entries = nullptr;
    int count = 0;
    int capacity = 0;
};

constinit BuiltinTable g_table;
// The running builtin call's argument block and count.
constinit const RValue* g_currentArgs = nullptr;
constinit int g_currentArgc = 0;
constinit ExtensionCallEntry g_extensionEntry = nullptr;
// The tables Function_Find looks at before the builtins; none until their
// owners install them.
constinit FunctionNameLookup g_scriptLookup = nullptr;
constinit FunctionNameLookup g_extensionLookup = nullptr;

// Makes `index` the current builtin and puts the previous one back when the
// call ends, normally or by an exception (a script exception thrown by
// Error_Raise unwinds through here).
class CurrentBuiltinScope {
public:
    CurrentBuiltinScope(int index, const RValue* args, int argc)
        : m_saved(g_builtinCurrentIndex), m_savedArgs(g_currentArgs), m_savedArgc(g_currentArgc)
    {
        g_builtinCurrentIndex = index;
        g_currentArgs = args;
        g_currentArgc = argc;
    }
    ~CurrentBuiltinScope()
    {
        g_builtinCurrentIndex = m_saved;
        g_currentArgs = m_savedArgs;
        g_currentArgc = m_savedArgc;
    }
    CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
    CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

private:
    int m_saved;
    const RValue* m_savedArgs;
    int m_savedArgc;
};

}  // namespace

void Function_Add(const char* name, BuiltinFunction function, int argumentCount, int /*reserved*/)
{
    if (g_table.count == g_table.capacity) {
        int grown = g_table.capacity + kGrowBy;
        // Out of memory the memory manager reports and normally ends the
        // program; should its handler return, the table stays as it was.
        if (!MemReallocPtr(g_table.entries, uint64_t(grown) * sizeof(SBuiltinFunction))) return;
        g_table.capacity = grown;
    }
    g_table.entries[g_table.count++] = SBuiltinFunction{name, function, argumentCount};
}

bool Builtin_Find(const char* name, int* index)
{
    *index = -1;
    if (!name || !*name) return false;
    for (int i = 0; i < g_table.count; ++i) {
        const char* entryName = g_table.entries[i].name;
        if (entryName && std::strcmp(entryName, name) == 0) {
            *index = i;
            return true;
        }
    }
    return false;
}

bool Function_Find(const char* name, int* id)
{
    *id = -1;
    if (!name || !*name) return false;
    // A script hides an extension function and a builtin of its name; an
    // extension function hides a builtin.
    const int32_t script = g_scriptLookup ? g_scriptLookup(name) : -1;
    if (script >= 0) {
        *id = kFunctionIdScript + script;
        return true;
    }
    const int32_t extension = g_extensionLookup ? g_extensionLookup(name) : -1;
    if (extension >= 0) {
        *id = kFunctionIdExtension + extension;
        return true;
    }
    return Builtin_Find(name, id);
}

void Function_SetScriptLookup(FunctionNameLookup lookup) { g_scriptLookup = lookup; }
void Function_SetExtensionLookup(FunctionNameLookup lookup) { g_extensionLookup = lookup; }

void Function_Get(int index, const char** name, BuiltinFunction* function, int* argumentCount)
{
    if (index < 0 || index >= g_table.count) return;
    const SBuiltinFunction& entry = g_table.entries[index];
    *name = entry.name;
    *function = entry.function;
    *argumentCount = entry.argumentCount;
}

void Function_Replace(const char* name, BuiltinFunction function)
{
    int index;
    if (Builtin_Find(name, &index)) g_table.entries[index].function = function;
}

void Function_SetExtensionEntry(ExtensionCallEntry entry) { g_extensionEntry = entry; }

void Function_Clear()
{
    MemoryManager::Free(g_table.entries);
    g_table = BuiltinTable{};
}

int Function_Count() { return g_table.count; }
int Function_Capacity() { return g_table.capacity; }

RValue& Builtin_Call(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                     int index, RValue** args)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();

    // Names bound to extension functions carry their function ids.
    if (index >= kFunctionIdExtension) {
        if (g_extensionEntry) g_extensionEntry(self, other, result, argc, index, args);
        return result;
    }
    if (index < 0 || index >= g_table.count || !g_table.entries[index].function) {
        // Error_Raise returns when errors are suppressed: the result stays
        // undefined.
        Error_Raise("unable to call builtin function %d: no such builtin", index);
        return result;
    }
    if (argc < 0) argc = 0;

    // The builtin gets a contiguous block of bitwise copies; the caller keeps
    // ownership, so nothing is counted here and nothing is released after.
    // Past the call's values the block holds undefined up to the declared
    // count.
    const int declared = g_table.entries[index].argumentCount;
    const int length = declared > argc ? declared : argc;
    RValue onStack[kStackArguments];
    std::unique_ptr<RValue[]> onHeap;
    RValue* block = onStack;
    if (length > kStackArguments) {
        onHeap = std::make_unique_for_overwrite<RValue[]>(size_t(length));
        block = onHeap.get();
    }
    for (int i = 0; i < argc; ++i) block[i] = *args[i];
    for (int i = argc; i < length; ++i) block[i] = RValue_Undefined();

    BuiltinFunction function = g_table.entries[index].function;
    CurrentBuiltinScope scope(index, block, argc);
    function(result, self, other, argc, block);
    return result;
}

void Builtin_CallBody(BuiltinFunction function, RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                      RValue* args)
{
    int index = -1;
    for (int i = 0; i < g_table.count; ++i)
        if (g_table.entries[i].function == function) {
            index = i;
            break;
        }
    const int declared = index >= 0 ? g_table.entries[index].argumentCount : 0;
    std::unique_ptr<RValue[]> padded;
    if (declared > argc) {
        padded = std::make_unique_for_overwrite<RValue[]>(size_t(declared));
        for (int i = 0; i < declared; ++i) padded[size_t(i)] = i < argc ? args[i] : RValue_Undefined();
        args = padded.get();
    }
    CurrentBuiltinScope scope(index, args, argc);
    function(result, self, other, argc, args);
}

bool Builtin_ArgumentMissing(const RValue* args, int n)
{
    if (g_builtinCurrentIndex < 0 || n < g_currentArgc || args != g_currentArgs) return false;
    Error_Raise("%s() - wrong number of arguments (%d given)", Builtin_CurrentName(), g_currentArgc);
    return true;
}

const SBuiltinFunction* Builtin_Current()
{
    if (g_builtinCurrentIndex < 0 || g_builtinCurrentIndex >= g_table.count) return nullptr;
    return &g_table.entries[g_builtinCurrentIndex];
}

const char* Builtin_CurrentName()
{
    const SBuiltinFunction* current = Builtin_Current();
    return current && current->name ? current->name : "<unknown>";
}

