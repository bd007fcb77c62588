// Code entries, the list of all entries, the runtime code table and
// Code_Execute.
#include "script/Code_Table.h"

#include <cstring>
#include <new>

#include "host/Error.h"
#include <vector>

#include "host/Memory_Manager.h"
#include "host/Profiler.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Script_Settings.h"

namespace {

struct CompiledTable {
    const SCompiledScript* entries = nullptr;
    uint32_t count = 0;
};

struct CodeList {
    CCode* head = nullptr;
    int count = 0;
};

// Room and instance creation code make one entry each, and a game may hold
// many thousands: the entries are made in blocks rather than one by one.
constexpr int kEntriesPerBlock = 256;

struct CodeBlock {
    CodeBlock* next;
    alignas(CCode) unsigned char storage[kEntriesPerBlock * sizeof(CCode)];
};

struct RuntimeCodeTable {
    CCode** slots = nullptr;
    int count = 0;
    int capacity = 0;
    CodeBlock* blocks = nullptr;   // newest first; the first one is being filled
    int usedInBlock = kEntriesPerBlock;
};

// Records by code index (null: no bytecode there).
std::vector<CodeBytecode*>& BytecodeTable()
{
    static std::vector<CodeBytecode*>* table = new std::vector<CodeBytecode*>();
    return *table;
}
int32_t g_bytecodeCount = 0;
CodeBytecodeRunner g_bytecodeRunner = nullptr;

void AttachBytecode(CCode* code, const CodeBytecode* record)
{
    code->bytecode = record;
    code->vmBuffer = record ? record->buffer : nullptr;
    code->entryOffset = record ? record->entry : 0;
    code->argumentCount = record ? record->arguments : 0;
    code->localsCount = record ? record->locals : 0;
    code->codeFlags = record ? record->flags : 0;
}

constinit CompiledTable g_compiled;
constinit CodeList g_list;
constinit RuntimeCodeTable g_codes;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Room for one more entry of the runtime code table, or null.
void* NextEntry(RuntimeCodeTable& t)
{
    if (t.usedInBlock == kEntriesPerBlock) {
        auto* block = static_cast<CodeBlock*>(MemAlloc(sizeof(CodeBlock)));
        if (!block) return nullptr;
        block->next = t.blocks;
        t.blocks = block;
        t.usedInBlock = 0;
    }
    return t.blocks->storage + sizeof(CCode) * size_t(t.usedInBlock++);
}

}  // namespace

void Code_SetCompiledTable(const SCompiledScript* table, uint32_t count)
{
    g_compiled.entries = table;
    g_compiled.count = table ? count : 0;
}

uint32_t Code_CompiledCount() { return g_compiled.count; }

CCode::CCode(int32_t index, int32_t kind)
    : kind(kind + 1), index(index & 0x7FFFFFFF)
{
    RValue_SetUnset(&value);
    value.flags = 0;
    if (uint32_t(this->index) < g_compiled.count) {
        compiled = &g_compiled.entries[this->index];
        if (compiled->name) name = compiled->name;
    } else if (const CodeBytecode* record = Code_FindBytecode(this->index)) {
        AttachBytecode(this, record);
        name = record->name;
    }
    next = g_list.head;
    if (next) next->previous = this;
    g_list.head = this;
    ++g_list.count;
}

bool CCode::IsScript() const
{
    // The prefix alone decides: any name beginning with the 16 characters
    // of the global-script prefix counts as a script.
    return StartsWith(name, "dvl_Script") || StartsWith(name, "dvl_GlobalScript");
}

CCode::~CCode()
{
    // Both neighbours are known, so freeing a game's many entries stays
    // linear in their number.
    if (previous) previous->next = next;
    else g_list.head = next;
    if (next) next->previous = previous;
    --g_list.count;
    RValue_ReleaseRefs(&value);
}

void Code_SetBytecode(int32_t index, const CodeBytecode& bytecode)
{
    if (index < 0) return;
    std::vector<CodeBytecode*>& table = BytecodeTable();
    if (size_t(index) >= table.size()) table.resize(size_t(index) + 1, nullptr);
    if (table[size_t(index)]) {
        delete table[size_t(index)]->buffer;
        delete table[size_t(index)];
        --g_bytecodeCount;
    }
    auto* record = new CodeBytecode(bytecode);
    table[size_t(index)] = record;
    ++g_bytecodeCount;
    // Entries made before the record (the objects come before the code
    // chunk in a file) take it now.
    if (uint32_t(index) < g_compiled.count) return;
    for (CCode* code = g_list.head; code; code = code->next) {
        if (code->index != index || code->kind == CCode::kKindConstant) continue;
        AttachBytecode(code, record);
        code->name = record->name;
    }
}

CodeBytecode* Code_FindBytecode(int32_t index)
{
    const std::vector<CodeBytecode*>& table = BytecodeTable();
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : nullptr;
}

int32_t Code_BytecodeCount() { return g_bytecodeCount; }
int32_t Code_BytecodeIndexLimit() { return int32_t(BytecodeTable().size()); }

void Code_FreeBytecode()
{
    for (CCode* code = g_list.head; code; code = code->next)
        if (code->bytecode) AttachBytecode(code, nullptr);
    for (CodeBytecode* record : BytecodeTable()) {
        if (!record) continue;
        delete record->buffer;
        delete record;
    }
    BytecodeTable().clear();
    g_bytecodeCount = 0;
}

bool Code_HasCode() { return g_compiled.count > 0 || g_bytecodeCount > 0; }

void Code_SetBytecodeRunner(CodeBytecodeRunner runner) { g_bytecodeRunner = runner; }

CCode* Code_ListHead() { return g_list.head; }
int Code_ListCount() { return g_list.count; }

int Code_Add(int32_t index, int32_t kind)
{
    RuntimeCodeTable& t = g_codes;
    if (t.count == t.capacity) {
        int grown = (t.capacity * 3 + 1) / 2;
        if (grown == 0) grown = int(g_compiled.count);
        // Without game code the count above is 0 too; the table must still
        // take the slot.
        if (grown <= t.count) grown = t.count + 1;
        if (!MemReallocPtr(t.slots, uint64_t(grown) * sizeof(CCode*))) return 0;
        t.capacity = grown;
    }
    CCode* code = nullptr;
    if (Code_HasCode() && index != -1) {
        void* entry = NextEntry(t);
        if (!entry) return 0;
        code = new (entry) CCode(index, kind);
    }
    t.slots[t.count] = code;
    return t.count++;
}

CCode* Code_Get(int position)
{
    if (position < 0 || position >= g_codes.count) return nullptr;
    return g_codes.slots[position];
}

int Code_Count() { return g_codes.count; }

void Code_Free()
{
    RuntimeCodeTable& t = g_codes;
    // Every entry has exactly one slot; the blocks are given back after.
    for (int i = 0; i < t.count; ++i)
        if (t.slots[i]) t.slots[i]->~CCode();
    MemoryManager::Free(t.slots);
    while (CodeBlock* block = t.blocks) {
        t.blocks = block->next;
        MemoryManager::Free(block);
    }
    t = RuntimeCodeTable{};
}

bool Code_Execute(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue& result, int argc)
{
    if (!Script_Settings().codeExecution || !code) return true;
    Error_State().errorOccurred = false;
    if (code->kind == CCode::kKindConstant) {
        RValue_Assign(&result, &code->value);
    } else if (code->compiled && code->compiled->function) {
        // Scripts and events alike are called without arguments: a script
        // run as a code entry gets none, and an event reads none.
        code->compiled->function(self, other, result, 0, nullptr);
    } else if (code->vmBuffer && !code->bytecode->refused && g_bytecodeRunner) {
        const bool profiled = Profiler::ProfilingThisFrame();
        if (profiled) Profiler::Push(Profiler::kKindCode, code->index);
        g_bytecodeRunner(code, self, other, result, argc, nullptr);
        if (profiled) Profiler::Pop();
    }
    return true;
}

CompiledFunction Code_DirectFunction(const CCode* code)
{
    if (!Script_Settings().codeExecution || !code || code->kind == CCode::kKindConstant || !code->compiled)
        return nullptr;
    return code->compiled->function;
}

// Code_Execute never reports failure, so the checked forms run it and no
// more; they keep the callers' intent visible for when it can fail.
bool Code_ExecuteChecked(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue& result,
                         int argc)
{
    return Code_Execute(self, other, code, result, argc);
}

bool Code_ExecuteOrError(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue& result,
                         int argc)
{
    return Code_Execute(self, other, code, result, argc);
}
