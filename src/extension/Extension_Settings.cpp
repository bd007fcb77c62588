// The extension layer's settings (see Extension_Settings.h).
#include "extension/Extension_Settings.h"

// Keeps the settings and the file services in one shared object each, created on first use and
// changed through the returned reference, and asks the installed readers for the folders.
ExtensionSettings& Extension_Settings()
{
    static ExtensionSettings settings;
    return settings;
}

ExtensionFileServices& Extension_FileServices()
{
    static ExtensionFileServices services;
    return services;
}

const char* Extension_SaveFolder()
{
    const auto folder = Extension_Settings().saveFolder;
    return folder ? folder() : "";
}

const char* Extension_BundleFolder()
{
    const auto folder = Extension_Settings().bundleFolder;
    return folder ? folder() : "";
}
