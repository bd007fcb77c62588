// What the extension layer takes from the process host above it: the
// command-line switches it obeys (handed over whenever the command line is
// applied) and the readers of the two folders libraries are looked for in
// (installed at start-up). Without a folder reader the folder is "", and
// names are taken as given.
#pragma once
#include <cstdint>

struct ExtensionSettings {
    bool nativeExtensions = true;  // -ext clears: plain native calls answer 0
    bool headless = false;         // -headless: messages go to the console, never a box
    const char* (*saveFolder)() = nullptr;    // the save area, ending in '/'
    const char* (*bundleFolder)() = nullptr;  // the game's own folder, ending in '/'
};
ExtensionSettings& Extension_Settings();
// What the file layer above offers libraries, installed at start-up: async
// events, the shared request id counter and the sandbox allow-lists (list 0
// read, 1 write). Without them the slots answer "none".
struct ExtensionFileServices {
    void (*postMapEvent)(int32_t map, int32_t kind) = nullptr;
    void (*postMapEventWithBuffer)(int32_t map, int32_t buffer, int32_t kind) = nullptr;
    int32_t* requestIds = nullptr;
    void (*allow)(int list, const char* path, bool directory) = nullptr;
    bool (*allowed)(int list, const char* path, bool directoriesOnly) = nullptr;
};
ExtensionFileServices& Extension_FileServices();

// The two folders through their readers ("" without one).
const char* Extension_SaveFolder();
const char* Extension_BundleFolder();
