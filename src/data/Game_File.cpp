// The load state of the game file and the lookups into it that outlive the
// two passes.
#include "data/Game_File.h"

#include <sys/mman.h>

#include "data/Asset_Tags.h"
#include "data/GameFile_Image.h"
#include "data/Language_Table.h"
#include "extension/Extension_Package.h"
#include "script/Code_Table.h"

GameFileState g_GameFile;

GameFileSettings& GameFile_Settings()
{
    static GameFileSettings settings;
    return settings;
}

bool GameFile_CloseRequested()
{
    bool (*asked)() = GameFile_Settings().closeRequested;
    return asked && asked();
}

void GameFile_Free()
{
    if (GameFile_Settings().freeing) GameFile_Settings().freeing();
    if (const auto release = GameFile_TimelineHooks().release) release();
    // The bytecode buffers lie in the image.
    Code_FreeBytecode();
    if (g_GameFile.mapped) munmap(g_GameFile.image, g_GameFile.size);
    // Everything else points into the image or was read from it.
    g_GameFile = GameFileState{};
    Language_Free();
    TagManager_Free();
    Extension_Free();
    Code_Free();
}

const GameFileChunk* GameFile_FindChunk(uint32_t tag)
{
    for (const GameFileChunk& chunk : g_GameFile.chunks)
        if (chunk.tag == tag) return &chunk;
    return nullptr;
}

const char* GameFile_String(uint32_t offset)
{
    ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const char* text = nullptr;
    if (!image.base || !image.String(offset, &text)) return nullptr;
    return text;
}
