// The mapping rows built into the runner: the controller rows the platform
// library carries, with their GUIDs in the vendor/product form the slots
// look up. A "gamecontrollerdb.txt" in the save or bundle area and
// SDL_GAMECONTROLLERCONFIG add to and override them.
#include "io/Gamepad_Mapping.h"

#include <string>
#include <vector>

#include "platform/Platform_Gamepad.h"

const std::string& Gamepad_BuiltinMappings()
{
    static const std::string text = [] {
        std::string t = "# Windows\n";
        for (const std::string& row : PlatformGamepad_LibraryRows()) t += row + "platform:Windows,\n";
        return t;
    }();
    return text;
}
