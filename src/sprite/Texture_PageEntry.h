// Texture-page entries: the rectangles through which sprites, backgrounds,
// fonts and embedded images point into a texture page; and the embedded
// image table (EMBI) with the fallback texture's entry.
//
// The loader never writes into the game file's image: each TPAG record is
// copied into the entry table, and the copy's page field holds the texture
// id of its page once the pages are made. In the file that field is a
// 16-bit page index; in memory it is 32 bits, so no texture id is cut.
//
// Scripts never see an entry's address. An entry is handed out as a handle:
// its index in the entry table plus kTextureEntryTag, which lies above every
// texture id (kTextureIdLimit), so one number names either a texture id or
// an entry. Every taker resolves a handle through TPE_FromHandle; a number
// that is neither is no texture.
//
// Entries live from loading until TPE_Clear (the next load or shutdown);
// pointers from TPE_Get stay valid that long (the table never moves them).
#pragma once
#include <cstdint>

struct TexturePageEntry {
    int16_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
    int16_t originalWidth = 0, originalHeight = 0;
    int32_t texturePage = -1;  // the page's texture id once the pages are made
};

constexpr int32_t kTextureEntryTag = 1 << 30;
constexpr uint32_t kTexturePageEntrySize = 22;  // in the file

// Adds an entry (a copy); its index.
int32_t TPE_Add(const TexturePageEntry& entry);
TexturePageEntry* TPE_Get(int32_t index);
int32_t TPE_Count();
void TPE_Clear();
// The handle scripts get for an entry, and the entry a handle names (none
// for anything that is not an entry handle in the table).
int32_t TPE_Handle(int32_t index);
TexturePageEntry* TPE_FromHandle(int64_t handle);
// The entry copied from the TPAG record at this file offset; none when the
// TPAG chunk lists no record there. -1 index for none.
int32_t TPE_IndexOfFileOffset(uint32_t offset);
TexturePageEntry* TPE_FromFileOffset(uint32_t offset);
void TPE_MapFileOffset(uint32_t offset, int32_t index);

// The embedded-image table.
struct EmbeddedImage {
    const char* name;   // in the game file
    int32_t entry;      // entry index, -1 for none
};
void EMBI_Clear();
void EMBI_Add(const char* name, int32_t entry);
int32_t EMBI_Count();
// Exact name, or with substring the first entry whose name contains it.
TexturePageEntry* EMBI_Find(const char* name, bool substring);
// Sets the fallback image: the first entry whose name holds "fallbacktexture".
void EMBI_FindFallback();
TexturePageEntry* EMBI_FallbackImage();
