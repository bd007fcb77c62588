// The path table (see Path_Table.h).
#include "path/Path_Table.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/Asset_Lookup.h"
#include "host/Error.h"

namespace {

// Keeps the game's paths and their names in one shared vector of slots, addressed by index. Valid
// decides whether an index can be read: it must be below the count and its slot must hold a path.
// Growing the vector may move the slots, but each path and name has its own heap allocation, so
// pointers from Path_Data and Path_Name survive growth. Operations that add, remove or replace
// names finish with Asset_NamesChanged.
struct PathSlot {
    std::unique_ptr<CPath> path;
    std::unique_ptr<std::string> name;  // null: no name
};

// slots.size() is the capacity; count slots are in use.
struct PathTable {
    std::vector<PathSlot> slots;
    int32_t count = 0;
};

PathTable& Table()
{
    // Built on the first call, so code that runs during static initialisation can already use the
    // table.
    static PathTable table;
    return table;
}

bool Valid(int32_t index)
{
    const PathTable& t = Table();
    return index >= 0 && index < t.count && t.slots[size_t(index)].path;
}

std::unique_ptr<std::string> NewName(int32_t index)
{
    char text[256];
    std::snprintf(text, sizeof text, "__newpath%d", index);
    return std::make_unique<std::string>(text);
}

}  // namespace

int32_t Path_Add()
{
    PathTable& t = Table();
    const int32_t count = t.count + 1;
    const int32_t capacity = int32_t(t.slots.size());
    if (capacity < count) {
        // From 0 slots the first add gives 0 < 1, so 1 + 10 = 11 slots; the twelfth path finds 11
        // * 3 / 2 = 16 enough.
        const int32_t grown = capacity * 3 / 2;
        t.slots.resize(size_t(grown >= count ? grown : count + 10));
    }
    t.count = count;
    PathSlot& slot = t.slots[size_t(count - 1)];
    slot.name = NewName(count - 1);
    slot.path = std::make_unique<CPath>();
    Asset_NamesChanged();
    return count - 1;
}

int32_t Path_Duplicate(int32_t index)
{
    if (!Valid(index)) return -1;
    PathTable& t = Table();
    const int32_t count = t.count + 1;
    // This can also drop spare slots: with 12 in use out of 16, the vector ends at 13, and the
    // next Path_Add has to grow it.
    t.slots.resize(size_t(count));
    t.slots.shrink_to_fit();
    t.count = count;
    PathSlot& slot = t.slots[size_t(count - 1)];
    slot.name = NewName(count - 1);
    slot.path = std::make_unique<CPath>();
    // The source is looked up by index after the resize, because a reference taken before it could
    // dangle.
    slot.path->Assign(*t.slots[size_t(index)].path);
    Asset_NamesChanged();
    return count - 1;
}

bool Path_Assign(int32_t target, int32_t source)
{
    // Checked before the self-assignment test, so an empty slot assigned to itself returns false
    // without raising the error.
    if (!Valid(source)) return false;
    PathTable& t = Table();
    if (target < 0 || target >= t.count) return false;
    if (target == source) {
        Error_Raise("ERROR: Can not assign a path to itself!");
        return false;
    }
    PathSlot& slot = t.slots[size_t(target)];
    if (!slot.path) slot.path = std::make_unique<CPath>();
    slot.path->Assign(*t.slots[size_t(source)].path);
    return true;
}

bool Path_Delete(int32_t index)
{
    if (!Valid(index)) return false;
    PathSlot& slot = Table().slots[size_t(index)];
    slot.path.reset();
    slot.name.reset();
    Asset_NamesChanged();
    return true;
}

bool Path_Exists(int32_t index) { return Valid(index); }

CPath* Path_Data(int32_t index) { return Valid(index) ? Table().slots[size_t(index)].path.get() : nullptr; }

const char* Path_Name(int32_t index)
{
    if (!Valid(index)) return "<undefined>";
    const PathSlot& slot = Table().slots[size_t(index)];
    return slot.name ? slot.name->c_str() : "";
}

int32_t Path_Find(const char* name)
{
    if (!name) return -1;
    const PathTable& t = Table();
    for (int32_t i = 0; i < t.count; ++i) {
        const PathSlot& slot = t.slots[size_t(i)];
        if (slot.path && slot.name && std::strcmp(slot.name->c_str(), name) == 0) return i;
    }
    return -1;
}

int32_t Path_Count()
{
    const PathTable& t = Table();
    int32_t n = 0;
    for (int32_t i = 0; i < t.count; ++i) n += t.slots[size_t(i)].path ? 1 : 0;
    return n;
}

int32_t Path_Length() { return Table().count; }

int32_t Path_Capacity() { return int32_t(Table().slots.size()); }

void Path_FreeAll()
{
    PathTable& t = Table();
    std::vector<PathSlot>().swap(t.slots);
    t.count = 0;
    Asset_NamesChanged();
}

void Path_TableReset() { Path_FreeAll(); }

void Path_SetLoaded(const PathLoaded* slots, uint32_t count)
{
    Path_FreeAll();
    PathTable& t = Table();
    t.slots.resize(count);
    t.count = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        t.slots[i].path.reset(slots[i].path);
        // The name is copied, so the caller's text need not outlive this call; a name given with a
        // null path is dropped.
        if (slots[i].path && slots[i].name) t.slots[i].name = std::make_unique<std::string>(slots[i].name);
    }
    Asset_NamesChanged();
}
