// The input maps' own store (see Input_Maps.h).
#include "io/Input_Maps.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

struct Entry {
    std::string key;
    bool isString;
    double real;
    std::string text;
};

// Ids come from next, which only counts up, so a destroyed map's id is not handed out again: after
// making 0 and 1 and destroying 1, the new map is 2.
struct Store {
    std::mutex mutex;
    std::map<int32_t, std::vector<Entry>> maps;
    int32_t next = 0;
};

Store& TheStore()
{
    static Store store;
    return store;
}

InputMapFunctions g_functions;

// An id with no map is ignored. A key already there is overwritten in place, value and kind both,
// so a map holds each key once.
void Add(int32_t map, Entry entry)
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.maps.find(map);
    if (it == s.maps.end()) return;
    for (Entry& e : it->second) {
        if (e.key == entry.key) {
            e = std::move(entry);
            return;
        }
    }
    it->second.push_back(std::move(entry));
}

// Takes no lock: the caller must hold the store's mutex and finish with the returned pointer
// before releasing it, since an add or destroy on another thread may move or free the entry.
const Entry* Find(const Store& s, int32_t map, const char* key)
{
    auto it = s.maps.find(map);
    if (it == s.maps.end()) return nullptr;
    for (const Entry& e : it->second) {
        if (e.key == key) return &e;
    }
    return nullptr;
}

}  // namespace

void InputMap_SetFunctions(const InputMapFunctions& functions) { g_functions = functions; }

int32_t InputMap_Create()
{
    if (g_functions.create) return g_functions.create();
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int32_t id = s.next++;
    // Indexing inserts the empty map. Without it, adds to this id would be dropped and
    // InputMap_Size would answer -1 instead of 0.
    s.maps[id];
    return id;
}

void InputMap_AddReal(int32_t map, const char* key, double value)
{
    if (g_functions.addReal) return g_functions.addReal(map, key, value);
    Add(map, Entry{key, false, value, {}});
}

void InputMap_AddString(int32_t map, const char* key, const char* value)
{
    if (g_functions.addString) return g_functions.addString(map, key, value);
    // A null value is stored as empty text, but the key must not be null because a std::string is
    // built from it.
    Add(map, Entry{key, true, 0.0, value ? value : ""});
}

void InputMap_Destroy(int32_t map)
{
    if (g_functions.destroy) return g_functions.destroy(map);
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.maps.erase(map);
}

bool InputMap_FindReal(int32_t map, const char* key, double* value)
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    const Entry* e = Find(s, map, key);
    if (!e || e->isString) return false;
    *value = e->real;
    return true;
}

bool InputMap_FindString(int32_t map, const char* key, std::string* value)
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    const Entry* e = Find(s, map, key);
    if (!e || !e->isString) return false;
    *value = e->text;
    return true;
}

int InputMap_Size(int32_t map)
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.maps.find(map);
    return it == s.maps.end() ? -1 : int(it->second.size());
}

int InputMap_Count()
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    return int(s.maps.size());
}
