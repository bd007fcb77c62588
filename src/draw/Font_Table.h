// The font table: fonts by id (slots are never compacted, so ids of other
// fonts stay valid when one is deleted), with their asset names; loading
// from the game data file's "FONT" chunk; fonts made at run time from font
// files and from sprites. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CFontDV;

// The chunk reader for "FONT" (registered by Font_RegisterChunkReader):
// checks every record, its texts, glyph offsets and kerning counts against
// the chunk and the file before any font is made.
bool Font_Load(uint8_t* data, uint32_t size, uint8_t* base);
void Font_RegisterChunkReader();
// Deletes every font and empties the table (before a load).
void Font_InitFreeType();
// Frees every font's glyph page, the fonts, the table and the font library.
void Font_Shutdown();

CFontDV* Font_Data(int32_t id);
bool Font_Exists(int32_t id);
const char* Font_Name(int32_t id);
int32_t Font_FindByName(const char* name);
int32_t Font_Count();
// Slots in use (the next new font's id).
int32_t Font_SlotCount();

// A FreeType font from a file in the save area, the bundle or the system's
// font folders; -1 with a console message when it can't be made.
int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
// The same from bytes already read (tests, and the file path above).
int32_t Font_AddFromMemory(std::vector<uint8_t> data, const char* fileName, float size, bool bold, bool italic,
                           int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t id, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t id, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t id);

// Antialiasing of new FreeType fonts (font_add_enable_aa).
void Font_SetAddAntialias(bool on);
bool Font_GetAddAntialias();
// The starting side of a new glyph page (font_texture_page_size): any
// integer is stored; the side used is clamped to 1..the device's limit.
int32_t& Font_GlyphPageSize();

// Builds a FreeType font into `font` from the file's bytes (kept by the
// font); false with a console message.
bool Font_BuildFreeType(CFontDV* font, std::vector<uint8_t> data, const char* fileName);
// Builds a sprite font; false when the sprite has no page-entry frames.
bool Font_BuildSprite(CFontDV* font, int32_t sprite, const char* characters, bool proportional,
                      int32_t separation);
void Font_DoneFreeType();
