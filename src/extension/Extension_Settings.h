// What the extension layer takes from the process host above it: the
// command-line switches it obeys (handed over whenever the command line is
// applied) and the readers of the two folders libraries are looked for in
// (installed at start-up). Without a folder reader the folder is "", and
// names are taken as given.
#pragma once

struct ExtensionSettings {
    bool nativeExtensions = true;  // -ext clears: plain native calls answer 0
    bool headless = false;         // -headless: messages go to the console, never a box
    const char* (*saveFolder)() = nullptr;    // the save area, ending in '/'
    const char* (*bundleFolder)() = nullptr;  // the game's own folder, ending in '/'
};
ExtensionSettings& Extension_Settings();
// The two folders through their readers ("" without one).
const char* Extension_SaveFolder();
const char* Extension_BundleFolder();
