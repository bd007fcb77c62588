// Variable ids and names: the name map, the name-by-id array, the
// global-name list and the code-locals table (see Variable_Names.h).
#include "script/Variable_Names.h"

#include <cstring>
#include <new>

#include "host/Memory_Manager.h"
#include "script/Builtin_Variables.h"
#include "script/CHashMap.h"
#include "script/GameData_View.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"

namespace {

// Keys are the map's own copies, freed when their entry goes.
void FreeKey(const char** key, CHashMap<const char*, int32_t>::Entry*)
{
    MemoryManager::Free(const_cast<char*>(*key));
}

using NameMap = CHashMap<const char*, int32_t>;

// A growable array of owned texts; slots may be null.
struct TextList {
    char** items = nullptr;
    int32_t used = 0;
    int32_t capacity = 0;

    // Room for at least `wanted` slots; new slots are null.
    bool Reserve(int64_t wanted)
    {
        if (wanted <= capacity) return true;
        int64_t grown = int64_t(capacity) + capacity / 2 + 16;
        if (grown < wanted) grown = wanted;
        void* block = MemRealloc(items, uint64_t(grown) * sizeof(char*));
        if (!block) return false;
        items = static_cast<char**>(block);
        std::memset(items + capacity, 0, size_t(grown - capacity) * sizeof(char*));
        capacity = int32_t(grown);
        return true;
    }
    void Free()
    {
        for (int32_t i = 0; i < used; ++i) MemoryManager::Free(items[i]);
        MemoryManager::Free(items);
        *this = TextList{};
    }
};

struct NameTables {
    NameMap* map = nullptr;
    TextList byId;        // slot n: the name of id kFirstVariableId + n
    int32_t firstEmpty = 0;  // no slot below it is empty
    TextList globals;     // the global-name list
    int32_t globalCount = 0;
    VariableCodeLocals* codeLocals = nullptr;
    int32_t codeLocalsCount = 0;
};

// Made on first use and never destroyed: names stay valid through the
// static destructors of every other module.
NameTables& Tables()
{
    static NameTables* tables = new NameTables;
    return *tables;
}

NameMap& Map()
{
    NameTables& t = Tables();
    if (!t.map) t.map = new NameMap(128, FreeKey);
    return *t.map;
}

void DropMap(NameTables& t)
{
    if (!t.map) return;
    t.map->Clear();
    delete t.map;
    t.map = nullptr;
}

int32_t MapFind(const char* name)
{
    const NameMap::Entry* e = Map().Find(name);
    return e ? e->value : -1;
}

// Enters a copy of the name under id into the map (replacing an entry of the
// same text). False when no memory can be had.
bool MapPut(const char* name, int32_t id)
{
    char* key = Code_StrDup(name);
    if (!key) return false;
    try {
        Map().Insert(key, id);
    } catch (const std::bad_alloc&) {
        MemoryManager::Free(key);
        return false;
    }
    return true;
}

// Stores a copy of the name in slot n of the name-by-id array and the map;
// the id, or -1 when no memory can be had.
int32_t PutAt(int32_t n, const char* name)
{
    NameTables& t = Tables();
    if (n > kVariableIdLimit - kFirstVariableId) return -1;
    if (!t.byId.Reserve(int64_t(n) + 1)) return -1;
    char* copy = Code_StrDup(name);
    if (!copy) return -1;
    const int32_t id = kFirstVariableId + n;
    if (!MapPut(name, id)) {
        MemoryManager::Free(copy);
        return -1;
    }
    MemoryManager::Free(t.byId.items[n]);
    t.byId.items[n] = copy;
    if (n >= t.byId.used) t.byId.used = n + 1;
    while (t.firstEmpty < t.byId.used && t.byId.items[t.firstEmpty]) ++t.firstEmpty;
    return id;
}

void FreeCodeLocals(NameTables& t)
{
    for (int32_t i = 0; i < t.codeLocalsCount; ++i) {
        VariableCodeLocals& r = t.codeLocals[i];
        MemoryManager::Free(r.name);
        for (int32_t k = 0; k < r.count; ++k) MemoryManager::Free(r.locals[k]);
        MemoryManager::Free(r.locals);
    }
    MemoryManager::Free(t.codeLocals);
    t.codeLocals = nullptr;
    t.codeLocalsCount = 0;
}

}  // namespace

namespace {
int32_t g_tablesGeneration = 0;
}  // namespace

int32_t Variable_TablesGeneration() { return g_tablesGeneration; }

void Variable_InitTables(int32_t globalCount, int32_t capacity)
{
    ++g_tablesGeneration;
    NameTables& t = Tables();
    DropMap(t);
    t.byId.Free();
    t.globals.Free();
    t.firstEmpty = 0;
    t.globalCount = globalCount > 0 ? globalCount : 0;
    if (capacity > 0) t.byId.Reserve(capacity);
    if (globalCount > 0) t.globals.Reserve(globalCount);
    Map();
}

void Variable_FreeTables()
{
    ++g_tablesGeneration;
    NameTables& t = Tables();
    DropMap(t);
    t.byId.Free();
    t.globals.Free();
    t.firstEmpty = 0;
    t.globalCount = 0;
    FreeCodeLocals(t);
}

int32_t Variable_Instance_FindOrAdd(const char* name)
{
    if (!name) return -1;
    const int32_t id = MapFind(name);
    if (id >= 0) return id;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    return PutAt(Tables().firstEmpty, name);
}

int32_t Variable_Global_Find(const char* name)
{
    if (!name) return -1;
    // A name already on the global-name list has been bound before: its id
    // is the map's (one id space, so a list position is never an id).
    const int32_t id = MapFind(name);
    if (id >= 0) return id;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    return PutAt(Tables().byId.used, name);
}

int32_t Variable_Global_FindOrAdd(const char* name)
{
    if (!name) return -1;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    const int32_t id = MapFind(name);
    if (id >= 0) return id;
    return PutAt(Tables().byId.used, name);
}

int32_t Variable_Instance_Find(const char* name) { return name ? MapFind(name) : -1; }

int32_t Variable_FindByKind(const char* name, int32_t kind)
{
    if (!name) return -1;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return MapFind(name);
    return -1;
}

const char* Variable_GetName(int32_t id)
{
    if (id < kFirstVariableId) return Variable_BuiltIn_GetName(id);
    NameTables& t = Tables();
    const int32_t n = id - kFirstVariableId;
    if (n < t.byId.used && t.byId.items[n]) return t.byId.items[n];
    // Names the map holds under ids outside the array (none are expected;
    // the walk is for messages only).
    if (t.map) {
        for (const NameMap::Entry& e : *t.map) {
            if (e.value == id) return e.key;
        }
    }
    return "<unknown variable>";
}

bool Variable_AddName(const char* name, int32_t id)
{
    if (!name || id < 0 || id > kVariableIdLimit) return false;
    if (id < kFirstVariableId) return MapPut(name, id);
    return PutAt(id - kFirstVariableId, name) >= 0;
}

void Variable_GlobalList_Add(const char* name)
{
    TextList& list = Tables().globals;
    char* copy = name ? Code_StrDup(name) : nullptr;
    if (!copy || !list.Reserve(int64_t(list.used) + 1)) {
        MemoryManager::Free(copy);
        return;
    }
    list.items[list.used++] = copy;
}

int32_t Variable_GlobalList_Count() { return Tables().globals.used; }

const char* Variable_GlobalList_Get(int32_t i)
{
    const TextList& list = Tables().globals;
    return (i >= 0 && i < list.used) ? list.items[i] : nullptr;
}

int32_t Variable_GlobalCount() { return Tables().globalCount; }
int32_t Variable_NameSlotCount() { return Tables().byId.used; }

// --- The code-locals table.

namespace {

// A little-endian u32 reader that refuses to pass the end.
struct U32Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool Read(uint32_t* out)
    {
        if (end - at < 4) return false;
        *out = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        at += 4;
        return true;
    }
};

char* CopyImageText(uint32_t offset)
{
    const char* text = offset ? GameData_String(offset) : nullptr;
    return text ? Code_StrDup(text) : nullptr;
}

}  // namespace

bool Variable_LoadCodeLocals(const uint8_t* list, uint32_t size)
{
    NameTables& t = Tables();
    FreeCodeLocals(t);
    if (!list) return false;
    U32Reader in{list, list + size};
    uint32_t count = 0;
    if (!in.Read(&count)) return false;
    // Every record takes at least 8 bytes: a count that cannot fit is
    // refused before anything is allocated for it.
    if (count > size / 8) return false;
    if (count == 0) return true;
    t.codeLocals = static_cast<VariableCodeLocals*>(MemAlloc(uint64_t(count) * sizeof(VariableCodeLocals), true));
    if (!t.codeLocals) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t localCount = 0, nameOffset = 0;
        if (!in.Read(&localCount) || !in.Read(&nameOffset) || localCount > uint32_t(in.end - in.at) / 8) {
            FreeCodeLocals(t);
            return false;
        }
        VariableCodeLocals& r = t.codeLocals[i];
        t.codeLocalsCount = int32_t(i) + 1;  // r is released with the table from here on
        r.name = CopyImageText(nameOffset);
        if (localCount > 0) {
            r.locals = static_cast<char**>(MemAlloc(uint64_t(localCount) * sizeof(char*), true));
            if (!r.locals) {
                FreeCodeLocals(t);
                return false;
            }
        }
        r.count = int32_t(localCount);
        for (uint32_t k = 0; k < localCount; ++k) {
            uint32_t index = 0, localName = 0;
            in.Read(&index);  // the local's slot; the names are kept in list order
            in.Read(&localName);
            r.locals[k] = CopyImageText(localName);
        }
    }
    return true;
}

int32_t Variable_CodeLocalsCount() { return Tables().codeLocalsCount; }

const VariableCodeLocals* Variable_CodeLocalsAt(int32_t i)
{
    NameTables& t = Tables();
    return (i >= 0 && i < t.codeLocalsCount) ? &t.codeLocals[i] : nullptr;
}
