// The runner-callback table handed to native libraries (VXExtension_Api.h
// lists its slots).
#pragma once
#include <cstdint>

struct VXRunnerInterface;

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
