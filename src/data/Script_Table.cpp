// The script table, its chunk readers, binding and the GLOB run (see
// Script_Table.h).
#include "data/Script_Table.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/Asset_Lookup.h"
#include "data/Code_Binding.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "script/Builtin_Table.h"
#include "script/CHashMap.h"
#include "script/Object_Prototypes.h"
#include "script/Script_Hooks.h"

namespace {

// Turns the script chunk into a table of slots and answers lookups by id, name, function and code
// index from it. SCPT_Load builds the table, Script_Prepare then points its scripts at compiled
// entries and runs the global code, and Script_Perform needs that binding to call anything.
// Lookups by id go through PlainIndex and Script_Data, so both id forms meet the same bounds test.
// The table, the global code list and the caches are shared statics; EmptyTable clears the table
// and caches together because the caches hold pointers to its scripts.
constexpr const char kScriptPrefix[] = "dvl_Script_";
// The terminating NUL is left out, giving 11, so adding this to a prefixed name lands on the first
// character after the prefix.
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;

// Slot i holds a script or null, and the table's own copy of its name (an
// empty slot has none, and name lookups pass it by). A load makes its
// scripts in one block and copies their names into one text, so a game of
// many scripts costs a handful of allocations, not a few per script.
struct ScriptTable {
    std::unique_ptr<CScript[]> block;
    // Entries point into `block`, which owns the scripts; the pointers stay good when the block
    // changes hands, since the array itself does not move.
    std::vector<CScript*> scripts;
    std::string names;              // every copy, each ending in its NUL
    // Offsets rather than pointers, because `names` may move its text as it grows.
    std::vector<uint32_t> nameAt;   // slot i's copy in `names`
    bool read = false;              // a chunk was read since the table was last emptied

    // An empty slot has offset 0, which is also where the first copy starts, so callers must test
    // the slot's script first.
    const char* Name(size_t slot) const { return names.data() + nameAt[slot]; }
};

struct GlobalCode {
    const uint8_t* indices = nullptr;  // in the image
    uint32_t count = 0;
    std::vector<CCode*> codes;  // one per index, made by Script_Prepare
};

// The lookup caches remember misses too (as null). They name table slots,
// so they are emptied with the table.
struct ScriptCaches {
    CHashMap<const void*, CScript*, CHashMapAddressKey> byFunction{8};
    CHashMap<int32_t, CScript*> byCodeIndex;
};

ScriptTable& Table()
{
    static ScriptTable table;
    return table;
}

GlobalCode& Global()
{
    static GlobalCode global;
    return global;
}

ScriptCaches& Caches()
{
    static ScriptCaches caches;
    return caches;
}

void EmptyTable()
{
    ScriptTable& t = Table();
    t.scripts.clear();
    t.block.reset();
    t.names.clear();
    t.nameAt.clear();
    t.read = false;
    Caches().byFunction.Clear();
    Caches().byCodeIndex.Clear();
    Asset_NamesChanged();
}

// Takes 100003 and 3 alike to slot 3. A negative id passes through unchanged and is turned away by
// the bounds test in Script_Data.
int32_t PlainIndex(int32_t id) { return id >= kFunctionIdScript ? id - kFunctionIdScript : id; }

bool (*g_gameEndRequested)() = nullptr;

bool GameEndRequested() { return g_gameEndRequested && g_gameEndRequested(); }
void (*g_debuggerWait)() = nullptr;

}  // namespace

// A chunk whose offset list is refused leaves the current table as it was. A bad record found
// later leaves the table empty, because the new contents are built in locals and moved in only
// after every record has passed.
bool SCPT_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("SCPT")};
    uint32_t count;
    if (!check.OffsetList(data, size, "script", &count)) return false;

    EmptyTable();
    // Function names find scripts from now on, before anything else.
    Function_SetScriptLookup(Script_Find);
    ScriptTable& t = Table();
    std::unique_ptr<CScript[]> block(new CScript[count]);
    std::vector<CScript*> scripts(count, nullptr);
    std::vector<uint32_t> nameAt(count, 0);
    std::string names;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* field = data + 4 + 4 * i;
        const uint8_t* record;
        if (!check.OptionalRecord(field, 8, "script record", &record)) return false;
        if (!record) continue;
        const char* name;
        if (!check.RequiredString(record, "script name", &name) ||
            !Code_CheckIndex(check, record + 4, kScriptPrefix, nullptr))
            return false;
        CScript& script = block[i];
        script.name = name;
        script.codeIndex = Image_I32(record + 4);
        scripts[i] = &script;
        // The copy starts where the text now ends, and its NUL is appended with it: after a first
        // name of 4 characters the second starts at 5.
        nameAt[i] = uint32_t(names.size());
        names.append(name, std::strlen(name) + 1);
    }
    t.block = std::move(block);
    t.scripts = std::move(scripts);
    t.nameAt = std::move(nameAt);
    t.names = std::move(names);
    t.read = true;
    Asset_NamesChanged();
    return true;
}

// The old list is dropped before the new one is checked, so a refused chunk leaves a count of 0.
// The indices are not copied: the list points at the chunk's bytes, which must outlive it.
bool GLOB_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("GLOB")};
    GlobalCode& global = Global();
    global.indices = nullptr;
    global.count = 0;
    if (size < 4) return check.Fail(data, "the global code list has no count");
    const uint32_t count = Image_U32(data);
    if (!check.Entries(data + 4, size - 4, count, 4, "global code indices")) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!Code_CheckIndex(check, data + 4 + 4 * i, "dvl_GlobalScript_", nullptr)) return false;
    global.indices = data + 4;
    global.count = count;
    return true;
}

uint32_t Script_GlobalCodeCount() { return Global().count; }

int32_t Script_GlobalCodeIndex(uint32_t i)
{
    return i < Global().count ? Image_I32(Global().indices + 4 * i) : -1;
}

void Script_Init()
{
    // A table read from a chunk is noted, even one of no scripts.
    if (Table().read)
        MainConsole.Output("Script_Init called with Script_Main_number %d\n", Script_Count());
    EmptyTable();
}

// The counts are printed before EmptyTable, after which Script_Count would give 0. The code
// objects made by Script_Prepare belong to the global list and are deleted here.
void Script_Free()
{
    GlobalCode& global = Global();
    MainConsole.Output("Script_Free called with %d and global %d\n", Script_Count(),
                       int32_t(global.count));
    EmptyTable();
    for (CCode* code : global.codes) delete code;
    global.codes.clear();
    global.indices = nullptr;
    global.count = 0;
}

bool Script_Prepare()
{
    // Method values print through the shared function prototype, made
    // before any game code runs.
    JS_CreateFunctionPrototype();
    const SCodeLink& link = Code_Link();
    for (CScript* script : Table().scripts) {
        if (!script) continue;
        // SCPT_Load checked the index against the table.
        const uint32_t index = uint32_t(script->codeIndex) & 0x7FFFFFFF;
        // An index past the compiled table leaves the script unbound, and Script_Perform then
        // returns false for it.
        script->compiled = index < link.codeEntryCount ? &link.compiledScripts[index] : nullptr;
    }

    if (g_debuggerWait) g_debuggerWait();

    GlobalCode& global = Global();
    // A repeated prepare would otherwise leak the code objects of the run before.
    for (CCode* code : global.codes) delete code;
    global.codes.clear();
    global.codes.reserve(global.count);
    VXObjectBase* globalObject = Variable_GlobalObject();
    // The end request is asked for before each entry, so code that requests the end still
    // finishes, and `codes` may hold fewer objects than `count`.
    for (uint32_t i = 0; i < global.count && !GameEndRequested(); ++i) {
        CCode* code = new CCode(Script_GlobalCodeIndex(i), 0);
        // Stored before it runs, so the list already owns the object if execution leaves by an
        // exception.
        global.codes.push_back(code);
        RValue result = RValue_Undefined();
        Code_ExecuteChecked(globalObject, globalObject, code, result, 0);
        RValue_ReleaseRefs(&result);
    }
    return true;
}

void Script_SetGameEndCheck(bool (*requested)()) { g_gameEndRequested = requested; }
void Script_SetDebuggerWait(void (*wait)()) { g_debuggerWait = wait; }

int32_t Script_Count() { return int32_t(Table().scripts.size()); }

CScript* Script_Data(int32_t index)
{
    if (index < 0 || index >= Script_Count()) return nullptr;
    return Table().scripts[size_t(index)];
}

bool Script_Exists(int32_t id) { return Script_Data(PlainIndex(id)) != nullptr; }

// Walks from the last slot down, so of two slots with the same name the higher wins. The `i-- > 0`
// form also ends at once on an empty table, where an unsigned index could not go below zero.
int32_t Script_Find(const char* name)
{
    if (!name) return -1;
    const ScriptTable& t = Table();
    for (size_t i = t.scripts.size(); i-- > 0;)
        if (t.scripts[i] && std::strcmp(t.Name(i), name) == 0) return int32_t(i);
    return -1;
}

// With "dvl_Script_jump" in slot 7, both "jump" and the full name give 100007, whereas Script_Find
// knows just the full name and gives 7.
int32_t Script_FindIndexByName(const char* name)
{
    if (!name) return -1;
    const ScriptTable& t = Table();
    for (size_t i = t.scripts.size(); i-- > 0;) {
        if (!t.scripts[i]) continue;
        const char* slot = t.Name(i);
        const bool prefixed = std::strncmp(slot, kScriptPrefix, kScriptPrefixLength) == 0 &&
                              std::strcmp(slot + kScriptPrefixLength, name) == 0;
        if (prefixed || std::strcmp(slot, name) == 0) return kFunctionIdScript + int32_t(i);
    }
    return -1;
}

// Returns a pointer into the script's own name, moved past the prefix when there is one; nothing
// is allocated.
const char* Script_Name(int32_t id)
{
    const CScript* script = Script_Data(PlainIndex(id));
    if (!script) return "<undefined>";
    if (std::strncmp(script->name, kScriptPrefix, kScriptPrefixLength) == 0)
        return script->name + kScriptPrefixLength;
    return script->name;
}

// Scans upward, so the lowest slot bound to the function wins, unlike the name lookups. The answer
// is cached whether or not a script was found, and later calls for the same function skip the
// scan.
CScript* Script_FindByFunction(CompiledFunction function)
{
    const void* key = reinterpret_cast<const void*>(function);
    if (auto* hit = Caches().byFunction.Find(key)) return hit->value;
    CScript* found = nullptr;
    for (CScript* script : Table().scripts) {
        if (script && script->compiled && script->compiled->function == function) {
            found = script;
            break;
        }
    }
    Caches().byFunction.Insert(key, found);
    return found;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    if (auto* hit = Caches().byCodeIndex.Find(codeIndex)) return hit->value;
    CScript* found = nullptr;
    for (CScript* script : Table().scripts) {
        if (script && script->code && script->code->index == codeIndex) {
            found = script;
            break;
        }
    }
    Caches().byCodeIndex.Insert(codeIndex, found);
    return found;
}

ScriptArguments& Script_CurrentArguments()
{
    static ScriptArguments arguments;
    return arguments;
}

// `result` must not be null, as it is passed on by reference. A null `args` or a negative `argc`
// makes a call with no arguments. The callee gets an array of pointers to the caller's values, so
// what it writes through them lands in `args`.
bool Script_Perform(int32_t id, VXObjectBase* self, VXObjectBase* other, int argc, RValue* result,
                    RValue* args)
{
    CScript* script = Script_Data(PlainIndex(id));
    if (!script || !script->compiled || !script->compiled->function) return false;
    if (argc < 0 || !args) argc = 0;

    ScriptArguments& current = Script_CurrentArguments();
    const ScriptArguments saved = current;
    current = ScriptArguments{args, argc};
    std::vector<RValue*> pointers(static_cast<size_t>(argc));
    for (int k = 0; k < argc; ++k) pointers[size_t(k)] = &args[k];
    // Restoring in a destructor puts the caller's arguments back even when the script leaves by an
    // exception.
    struct Restore {
        ScriptArguments& current;
        ScriptArguments saved;
        ~Restore() { current = saved; }
    } restore{current, saved};
    script->compiled->function(self, other, *result, argc, pointers.data());
    return true;
}
