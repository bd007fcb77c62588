// The key-value maps that input hands to game code: the map of a gesture
// event (event_data) and of an answered dialog (async_load). Numbered like
// the data-structure maps, so that game code reads them by id; the data
// structure layer takes them over by installing its own map functions.
//
// Main thread, or any thread for the adders (a mutex guards the store).
#pragma once
#include <cstdint>
#include <string>

struct InputMapFunctions {
    int32_t (*create)() = nullptr;
    void (*addReal)(int32_t map, const char* key, double value) = nullptr;
    void (*addString)(int32_t map, const char* key, const char* value) = nullptr;
    void (*destroy)(int32_t map) = nullptr;
};
// Installs the data structure layer's maps; null fields keep the store's.
void InputMap_SetFunctions(const InputMapFunctions& functions);

int32_t InputMap_Create();
void InputMap_AddReal(int32_t map, const char* key, double value);
void InputMap_AddString(int32_t map, const char* key, const char* value);
void InputMap_Destroy(int32_t map);

// Reads of the store's own maps (game code reads them through the value
// lookups of the map builtins): false when the map or key is missing or
// holds the other kind of value.
bool InputMap_FindReal(int32_t map, const char* key, double* value);
bool InputMap_FindString(int32_t map, const char* key, std::string* value);
// The number of keys of a map of the store, -1 when it does not exist.
int InputMap_Size(int32_t map);
// The number of maps alive in the store.
int InputMap_Count();
