// Texture groups (the TGIN chunk): named sets of texture pages that live in
// the data file (load kind 0) or in external page files loaded on demand
// (load kind 1). The group table is built once per load and lives for the
// run; groups are addressed by their position.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TextureGroup {
    const char* name = "";       // in the game file
    const char* directory = "";  // folder of the external page files; may be ""
    const char* extension = "";  // appended after the page number
    int32_t loadKind = 0;        // 0 in the data file, 1 external files
    uint8_t loaded = 0;          // every page has a device texture of its own
    uint8_t fetched = 0;         // ... also made on the GPU
    uint8_t failed = 0;          // a page failed to load
    // Page indices as read; texture ids once the pages are made.
    std::vector<int32_t> textures;
    std::vector<int32_t> sprites, fonts, tilesets;
};

void TextureGroup_Clear();
int32_t TextureGroup_Add(TextureGroup group);
int32_t TextureGroup_Count();
TextureGroup* TextureGroup_Get(int32_t index);
// Exact name; the index is written when asked (-1 for none).
TextureGroup* TextureGroup_FindByName(const char* name, int32_t* index);
TextureGroup* TextureGroup_FindByTexture(int32_t id);
// Page indices below pageCount become the texture ids of pageIds.
void TextureGroup_RemapTextures(const int32_t* pageIds, int32_t pageCount);
// Marks each listed texture's record with its group and the internal flag.
void TextureGroup_MarkTextures();
// -1 invalid or no manager, 3 fetched, 2 loaded, 1 a request queued, 0.
int32_t TextureGroup_GetStatus(int32_t index);
void TextureGroup_RefreshState(int32_t index);
// The external file name of a texture record's page (at most 259
// characters): "dir/name_n.ext", "name_n.ext", or "texture_<page>.vxtex".
std::string TextureGroup_PageFileName(int32_t id);
// The overlay's "Texture Group Info" page: each group's name (those of the
// "__VX__" kind left out) and its status, in the debug font.
void TextureGroup_DrawDebugInfo();
