// Finding the game file and reading it whole into memory (RunnerLoadGame).
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "data/Code_Binding.h"
#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "script/Working_Directory.h"

namespace {

// The whole file in a new block, or null. Refuses what is not a regular
// file and anything too large for the 32-bit offsets of the format.
uint8_t* ReadWholeFile(const char* path, uint32_t* size)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    uintmax_t length = std::filesystem::file_size(path, error);
    if (error || length > std::numeric_limits<uint32_t>::max()) return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    // One byte more than the file so that an empty file still gets a block.
    uint8_t* image = new uint8_t[length + 1];
    bool complete = std::fread(image, 1, length, file) == length;
    std::fclose(file);
    if (!complete) {
        delete[] image;
        return nullptr;
    }
    *size = uint32_t(length);
    return image;
}

}  // namespace

bool RunnerLoadGame(const char* gameFile)
{
    const char* name = gameFile ? gameFile : "";
    QuietConsole.Output("RunnerLoadGame: %s\n", name);
    // A second game in the same process replaces the first.
    GameFile_Free();

    SCodeLink link;
    Code_InitNativeLink(&link);
    Code_SetCompiledTable(link.compiledScripts, link.codeEntryCount);

    uint32_t size = 0;
    uint8_t* image = nullptr;
    bool owned = true;
    if (link.image) {
        // The record's image is the game; the readers' fix-ups write into it
        // in place, as they would into a loaded file.
        QuietConsole.Output("Reading File %s\n", name);
        image = link.image;
        size = link.imageSize;
        owned = false;
    } else if (*name) {
        QuietConsole.Output("RunnerLoadGame() - %s\n", name);
        QuietConsole.Output("VXG Game launching. Game file: %s\n", name);
        QuietConsole.Output("Reading File %s\n", name);
        image = ReadWholeFile(name, &size);
        if (image)
            QuietConsole.Output("Loaded File %s(%d)\n", name, int32_t(size));
        else
            MainConsole.Output("FAILED to load File %s\n", name);
    }
    if (!image) {
        MainConsole.Output("Unable to find game!!: %s\n", name);
        return false;
    }

    g_GameFile.path = name;
    WorkingDirectory_Init(name);
    g_GameFile.image = image;
    g_GameFile.size = size;
    g_GameFile.ownsImage = owned;
    if (size >= 4 && (Image_U32(image) == GameFile_Tag("FORM") ||
                      Image_U32(image) == GameFile_Tag("MROF")))
        QuietConsole.Output("IFF wad found\n");
    return true;
}
