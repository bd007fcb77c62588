// The runner-callback table handed to native libraries (VXExtension_Api.h
// lists its slots).
#pragma once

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
