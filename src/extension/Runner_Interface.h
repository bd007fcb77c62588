// The runner-callback table handed to native libraries (VXExtension_Api.h
// lists its slots).
#pragma once
#include <cstdarg>
#include <cstdint>

struct VXRunnerInterface;
struct RValue;

// Fills every slot of the table.
void RunnerInterface_Fill(VXRunnerInterface* table);

// The four functions handed to an export whose name contains
// "RegisterCallbacks": post a map event, create a ds_map, add a real and a
// text to a ds_map (the slots 45, 47, 48 and 49).
struct RegisterCallbackFunctions {
    void* postMapEvent;
    void* createDsMap;
    void* dsMapAddReal;
    void* dsMapAddString;
};
RegisterCallbackFunctions RunnerInterface_RegisterCallbackFunctions();

// The buffer table sits above the extension layer: it hands its lookup,
// creation and service lock over at registration. Until then the buffer
// services find no buffer.
class IBuffer;
struct Mutex;
struct RunnerBufferHooks {
    IBuffer* (*get)(int32_t index);
    int32_t (*create)(int32_t size, int32_t kind, int32_t alignment);
    Mutex* serviceLock;
};
void RunnerInterface_SetBufferHooks(const RunnerBufferHooks& hooks);

// The data-structure slots of the table, served by the data-structure layer
// above this one, which installs them at start-up. Until then (and for a
// slot left null) maps and lists answer as missing.
struct RunnerDsHooks {
    int32_t (*createMap)(int32_t count, va_list triples) = nullptr;
    bool (*mapAddReal)(int32_t map, const char* key, double value) = nullptr;
    bool (*mapAddString)(int32_t map, const char* key, const char* value) = nullptr;
    bool (*mapAddInt64)(int32_t map, const char* key, int64_t value) = nullptr;
    bool (*mapAddBool)(int32_t map, const char* key, bool value) = nullptr;
    bool (*mapAddValue)(int32_t map, const char* key, const RValue* value) = nullptr;
    void (*mapAddList)(int32_t map, const char* key, int32_t list) = nullptr;
    void (*mapClear)(int32_t map) = nullptr;
    void (*mapDestroy)(int32_t map) = nullptr;
    int32_t (*listCreate)() = nullptr;
    void (*listAddMap)(int32_t list, int32_t map) = nullptr;
    void (*listAddInt64)(int32_t list, int64_t value) = nullptr;
    void (*listClear)(int32_t list) = nullptr;
};
void RunnerInterface_SetDsHooks(const RunnerDsHooks& hooks);

// The HTTP slots (33-35), served by the HTTP client above this layer, which
// installs them at start-up; until then they make no request (-1).
struct RunnerHttpHooks {
    int32_t (*get)(const char* url, int32_t kind, void* onResult, void* onCleanup, void* user) = nullptr;
    int32_t (*post)(const char* url, const char* body, int32_t kind, void* onResult, void* onCleanup,
                    void* user) = nullptr;
    int32_t (*request)(const char* url, const char* method, int32_t headerMap, const void* body,
                       int32_t bodyLength, int32_t kind, void* onResult, void* onCleanup, void* user) = nullptr;
};
void RunnerInterface_SetHttpHooks(const RunnerHttpHooks& hooks);

// The sprite slots (36-38), served by the sprite table above this layer.
// complete and freeRecord are the sprite download's HTTP completion and
// cleanup (in the HTTP client's own forms); the HTTP hook starts a download
// whose onResult is slot 36 with them.
struct RunnerSpriteHooks {
    void* complete = nullptr;
    void* freeRecord = nullptr;
    void* (*prepare)(int32_t* outIndex, int32_t xorig, int32_t yorig, int32_t frames, int32_t flags) = nullptr;
};
void RunnerInterface_SetSpriteHooks(const RunnerSpriteHooks& hooks);
const RunnerSpriteHooks& RunnerInterface_SpriteHooks();
// True when fn is the table's slot 36.
bool RunnerInterface_IsSpriteCompletion(const void* fn);
