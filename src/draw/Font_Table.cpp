// The font table, the "FONT" chunk and the fonts made at run time.
#include "draw/Font_Table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "draw/Font.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "host/UTF8.h"
#include "script/RValue.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Fonts sit in a vector indexed by id, with their names in a second vector of the same length, and
// a null pointer marks a slot without a font. A load checks every record of the chunk before it
// empties the table, then builds the fonts from those records. A font made at run time is built
// detached and handed to AddBuilt, which stores it in a slot at the end or deletes it. Replacement
// builds the new font before the old one goes, and deletion only empties the slot. Run-time
// changes of names are reported through Asset_NamesChanged.
struct FontTable {
    std::vector<CFontDV*> fonts;
    std::vector<std::string> names;  // parallel; meaningful where fonts[i] is set
};
FontTable g_table;
bool g_addAntialias = true;

// The fixed part of a record, up to and including its glyph count: the count sits at 56 or 40, and
// 4 bytes more give 60 or 44.
constexpr uint32_t kRecordSizeV17 = 60;
constexpr uint32_t kRecordSizeV16 = 44;

// Both vectors grow together, so one id serves both. The id is the old size: with three slots the
// new one is 3, even if slot 1 is empty.
int32_t NewSlot()
{
    g_table.fonts.push_back(nullptr);
    g_table.names.emplace_back();
    return int32_t(g_table.fonts.size()) - 1;
}

// Gives back the last slot (a font that failed to build).
void DropLastSlot()
{
    g_table.fonts.pop_back();
    g_table.names.pop_back();
}

void Name(int32_t id)
{
    g_table.names[size_t(id)] = "__newfont" + std::to_string(id);
    Asset_NamesChanged();
}

bool ReadWhole(const char* path, std::vector<uint8_t>* out)
{
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadFileRaw(path, &size);
    if (!bytes) return false;
    // A negative size would put the end pointer before the start, so it counts as 0.
    out->assign(bytes, bytes + std::max(0, size));
    MemoryManager::Free(bytes);
    return true;
}

// The first file of that name under the folder (not following links).
std::string FindUnder(const std::filesystem::path& folder, const std::string& name)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return {};
    std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                     ec), end;
    // An error while stepping ends the search, and the caller sees the same empty string as for a
    // file that isn't there.
    for (; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == name && it->is_regular_file(ec)) return it->path().string();
    }
    return {};
}

// The system font folders, searched for the name and then with ".ttf".
bool FindFontFile(const char* name, std::vector<uint8_t>* out)
{
    // Candidates are compared with bare file names, so a name with a folder in it could not match
    // anyway.
    if (!name || !*name || std::strchr(name, '/') || std::strstr(name, "..")) return false;
    std::vector<std::filesystem::path> folders = {"/usr/share/fonts"};
    if (const char* home = std::getenv("HOME")) folders.emplace_back(std::filesystem::path(home) / ".local/share/fonts");
    // The exact name is tried in both folders before the extension is added: "Arial" everywhere,
    // then "Arial.ttf". A file that is found but can't be read doesn't stop the search.
    for (const std::string& candidate : {std::string(name), std::string(name) + ".ttf"})
        for (const auto& folder : folders) {
            const std::string path = FindUnder(folder, candidate);
            if (!path.empty() && ReadWhole(path.c_str(), out)) return true;
        }
    return false;
}

// The save area comes before the bundle, so a saved file replaces a bundled one of the same name.
// The system folders are the last resort, also when the chosen read gives null.
bool ReadFontFile(const char* name, std::vector<uint8_t>* out)
{
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_FileExistsSave(name)) bytes = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_FileExistsBundle(name)) bytes = LoadSave_ReadBundleFile(name, &size);
    if (bytes) {
        out->assign(bytes, bytes + std::max(0, size));
        MemoryManager::Free(bytes);
        return true;
    }
    return FindFontFile(name, out);
}

// Checks one FONT record and everything it names.
bool CheckRecord(const ChunkCheck& check, const uint8_t* field, bool v17)
{
    const uint8_t* record = check.Record(field, v17 ? kRecordSizeV17 : kRecordSizeV16, "font");
    if (!record) return false;
    const char* text;
    // Only the validity of the two strings matters here; the pointer is overwritten and not used.
    if (!check.String(record, "font name", &text) || !check.String(record + 4, "face name", &text)) return false;
    const uint32_t entry = Image_U32(record + 28);
    if (entry != 0 && !check.image.Fits(entry, kTexturePageEntrySize))
        return check.Fail(record + 28, "texture-page entry at %u lies outside the file", entry);
    const uint8_t* countField = record + (v17 ? 56 : 40);
    const uint32_t count = Image_U32(countField);
    const uint8_t* offsets = countField + 4;
    // The count is held against the space that is left before the loop trusts it to step through
    // the offsets.
    if (!check.Entries(offsets, check.Remaining(offsets), count, 4, "glyph offset")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* glyphField = offsets + 4 * i;
        const uint8_t* glyph = check.Record(glyphField, 16, "glyph");
        if (!glyph) return false;
        // Glyphs are read in place as 16-bit fields.
        if (Image_U32(glyphField) & 1) return check.Fail(glyphField, "glyph at an odd offset");
        // The pair count fills the last two bytes of the 16-byte glyph, and the pairs follow it at
        // 4 bytes each.
        int16_t pairs;
        std::memcpy(&pairs, glyph + 14, 2);
        // Cast to unsigned below, -1 would become 4294967295 pairs, so a negative count is refused
        // first.
        if (pairs < 0) return check.Fail(glyph + 14, "a negative kerning pair count %d", pairs);
        if (!check.Entries(glyph + 16, check.Remaining(glyph + 16), uint32_t(pairs), 4, "kerning pair"))
            return false;
    }
    return true;
}

// Deletes the font in a slot and empties the slot.
void EmptySlot(int32_t id)
{
    // Deleting null does nothing, so DeleteAll can call this on slots that are already empty.
    delete g_table.fonts[size_t(id)];
    g_table.fonts[size_t(id)] = nullptr;
    g_table.names[size_t(id)].clear();
    Asset_NamesChanged();
}

void DeleteAll()
{
    for (size_t i = 0; i < g_table.fonts.size(); ++i) EmptySlot(int32_t(i));
    g_table.fonts.clear();
    g_table.names.clear();
    Asset_NamesChanged();
}

// Takes ownership of the font: it ends up in the table or is deleted here. On failure the slot is
// handed back, so the next font gets the id this one would have had.
int32_t AddBuilt(CFontDV* font, bool ok)
{
    const int32_t id = NewSlot();
    if (!ok || !font->valid) {
        delete font;
        DropLastSlot();
        return -1;
    }
    g_table.fonts[size_t(id)] = font;
    Name(id);
    return id;
}

// Gives one character per frame, counting up from the first: 65 with three frames makes "ABC". A
// missing sprite gives an empty text.
std::string ConsecutiveCharacters(int32_t sprite, int32_t first)
{
    std::string text;
    const CSprite* s = Sprite_Data(sprite);
    const int32_t frames = s ? int32_t(s->frames.size()) : 0;
    for (int32_t i = 0; i < frames; ++i) {
        char buffer[4];
        char* w = buffer;
        utf8_put_char(&w, uint32_t(first + i));
        text.append(buffer, size_t(w - buffer));
    }
    return text;
}

}  // namespace

bool Font_Load(uint8_t* data, uint32_t size, uint8_t* base)
{
    // Fonts answer the asset lookup by name (asset_get_index).
    Asset_SetTableLookup(kAssetFont, AssetTableLookup{Font_FindByName, [](int32_t index) -> const char* {
                                                          // Without the test an empty slot would answer with
                                                          // the "<undefined>" text of Font_Name instead of
                                                          // null.
                                                          return Font_Exists(index) ? Font_Name(index) : nullptr;
                                                      }});
    const ChunkCheck check{ImageView{base, g_GameFile.formSize}, GameFile_Tag("FONT")};
    uint32_t count;
    if (!check.OffsetList(data, size, "font", &count)) return false;
    const bool v17 = g_GameFile.header.formatVersion >= 17;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* field = data + 4 + 4 * i;
        // A zero offset is an empty slot: it keeps its place so that later fonts keep their ids,
        // but has no record to check.
        if (Image_U32(field) != 0 && !CheckRecord(check, field, v17)) return false;
    }
    // The old fonts go only now, after all records have passed, so a refused chunk leaves the
    // table's fonts in place.
    Font_InitFreeType();
    g_table.fonts.assign(count, nullptr);
    g_table.names.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Image_U32(data + 4 + 4 * i);
        if (offset == 0) continue;
        auto* font = new CFontDV();
        font->LoadFromChunk(base + offset, base, g_GameFile.header.formatVersion);
        g_table.fonts[i] = font;
        const uint32_t name = Image_U32(base + offset);
        g_table.names[i] = name ? reinterpret_cast<const char*>(base + name) : "";
    }
    return true;
}

void Font_RegisterChunkReader() { GameFile_SetChunkReader(GameFile_Tag("FONT"), Font_Load); }

void Font_InitFreeType()
{
    Font_FreeTypeLibrary();
    DeleteAll();
}

void Font_Shutdown()
{
    // A FreeType face has to be released before its library, so the fonts go before
    // Font_DoneFreeType.
    DeleteAll();
    g_table.fonts.shrink_to_fit();
    g_table.names.shrink_to_fit();
    Font_DoneFreeType();
}

// Null stands for both an id out of range and an empty slot. The table keeps ownership, so the
// pointer is dead once that id is deleted or replaced.
CFontDV* Font_Data(int32_t id)
{
    return id >= 0 && size_t(id) < g_table.fonts.size() ? g_table.fonts[size_t(id)] : nullptr;
}

bool Font_Exists(int32_t id) { return Font_Data(id) != nullptr; }

// The text belongs to the table. Renaming or emptying the slot can invalidate the pointer, and so
// can adding a font, since a growing vector moves its strings.
const char* Font_Name(int32_t id) { return Font_Exists(id) ? g_table.names[size_t(id)].c_str() : "<undefined>"; }

// The match is exact and case-sensitive, and the lowest id wins among equal names. The name must
// not be null.
int32_t Font_FindByName(const char* name)
{
    for (size_t i = 0; i < g_table.fonts.size(); ++i)
        if (g_table.fonts[i] && g_table.names[i] == name) return int32_t(i);
    return -1;
}

// Counts fonts, not slots: after deleting one of three this gives 2 while Font_SlotCount stays at
// 3.
int32_t Font_Count()
{
    return int32_t(std::count_if(g_table.fonts.begin(), g_table.fonts.end(), [](CFontDV* f) { return f; }));
}

int32_t Font_SlotCount() { return int32_t(g_table.fonts.size()); }

void Font_SetAddAntialias(bool on) { g_addAntialias = on; }
bool Font_GetAddAntialias() { return g_addAntialias; }

namespace {

CFontDV* NewFreeTypeFont(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    auto* font = new CFontDV();
    const char* name = fileName ? fileName : "";
    font->faceName = static_cast<char*>(MemAlloc(std::strlen(name) + 1));
    std::memcpy(font->faceName, name, std::strlen(name) + 1);
    font->size = size;
    font->bold = bold;
    font->italic = italic;
    // Each end is clamped by itself: -5 to 400 becomes 0 to 255.
    font->first = std::max(0, first);
    font->last = std::min(255, last);
    font->charset = 0;
    font->antialias = g_addAntialias ? 3 : 0;
    Font_FreeTypeLibrary();
    font->sdfSpread = Font_CurrentSpread();
    font->sdfEnabled = false;
    return font;
}

}  // namespace

int32_t Font_AddFromMemory(std::vector<uint8_t> data, const char* fileName, float size, bool bold, bool italic,
                           int32_t first, int32_t last)
{
    CFontDV* font = NewFreeTypeFont(fileName, size, bold, italic, first, last);
    const bool ok = Font_BuildFreeType(font, std::move(data), fileName ? fileName : "");
    return AddBuilt(font, ok);
}

int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    std::vector<uint8_t> data;
    if (!fileName || !ReadFontFile(fileName, &data)) {
        DebugConsole.Output("FreeType :: unable to find font file %s\n", fileName ? fileName : "");
        return -1;
    }
    return Font_AddFromMemory(std::move(data), fileName, size, bold, italic, first, last);
}

bool Font_BuildSprite(CFontDV* font, int32_t spriteIndex, const char* characters, bool proportional,
                      int32_t separation)
{
    CSprite* sprite = Sprite_Data(spriteIndex);
    // The font stays the caller's on failure too; AddBuilt and Font_ReplaceSpriteExt delete it.
    if (!sprite || sprite->frames.empty()) {
        font->valid = false;
        return false;
    }
    const char* name = sprite->name ? sprite->name : "";
    font->faceName = static_cast<char*>(MemAlloc(std::strlen(name) + 1));
    std::memcpy(font->faceName, name, std::strlen(name) + 1);
    font->sprite = spriteIndex;
    std::vector<uint16_t> codes;
    for (const char* p = characters ? characters : ""; *p;) codes.push_back(uint16_t(utf8_next_char(&p)));
    const size_t frameCount = sprite->frames.size();
    // Character j is drawn with frame j, and the longer side loses its surplus: "ABCD" on three
    // frames keeps A, B and C.
    size_t n = std::min(codes.size(), frameCount);
    codes.resize(n);
    const bool hasSpace = std::find(codes.begin(), codes.end(), uint16_t(' ')) != codes.end();
    std::vector<std::vector<int16_t>> records;
    int32_t widest = -999;
    for (size_t j = 0; j < n; ++j) {
        // Without proportional spacing, or without a page entry, every character advances by the
        // full width: 16 with a separation of 2 gives 18.
        int32_t offset = 0, shift = Real_ToInt32(float(sprite->width) + float(separation), INT32_MIN);
        const TexturePageEntry* e = sprite->frames[j];
        if (proportional && e) {
            // Proportional spacing cuts the empty margin: targetX 3, targetWidth 10 and separation
            // 2 give offset -3 and shift 12.
            const float left = e->targetX, right = float(e->targetX) + float(e->targetWidth);
            offset = int32_t(-left);
            shift = Real_ToInt32(right - left + float(separation), INT32_MIN);
        }
        if (codes[j] != ' ') widest = std::max(widest, shift);
        // The frame number j travels in the record, so the sort below can't part a character from
        // its picture.
        records.push_back({int16_t(codes[j]), 0, 0, int16_t(j), int16_t(sprite->height), int16_t(shift),
                           int16_t(offset), 0});
    }
    // A text without a space gets one that advances as far as the widest character.
    if (!hasSpace) records.push_back({int16_t(' '), 0, 0, int16_t(n), int16_t(sprite->height), int16_t(widest), 0, 0});
    // Compared as unsigned, or codes above 0x7FFF would sort first as negatives. Being stable, the
    // sort keeps repeated characters in their text order.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return uint16_t(a[0]) < uint16_t(b[0]); });
    font->SetOwnedGlyphs(records);
    font->lineHeight = sprite->height;
    font->first = font->glyphs.empty() ? 0 : font->glyphs.front()->ch;
    font->last = font->first + int32_t(font->glyphs.size());
    return true;
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    auto* font = new CFontDV();
    const bool ok = Font_BuildSprite(font, sprite, characters, proportional, separation);
    return AddBuilt(font, ok);
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    // The temporary string lives until the call returns, so the pointer into it lasts for the
    // whole build.
    return Font_AddSpriteExt(sprite, ConsecutiveCharacters(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t id, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation)
{
    // The slot has to be in range but may be empty, so a deleted id can be filled again.
    if (id < 0 || size_t(id) >= g_table.fonts.size()) return false;
    auto* font = new CFontDV();
    if (!Font_BuildSprite(font, sprite, characters, proportional, separation) || !font->valid) {
        delete font;
        return false;
    }
    // The old font goes only once the new one is complete; a failed replacement leaves the slot
    // untouched.
    delete g_table.fonts[size_t(id)];
    g_table.fonts[size_t(id)] = font;
    // Only a slot without a name gets a generated one; otherwise the font keeps the name it is
    // looked up by.
    if (g_table.names[size_t(id)].empty()) Name(id);
    Asset_NamesChanged();
    return true;
}

bool Font_ReplaceSprite(int32_t id, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    return Font_ReplaceSpriteExt(id, sprite, ConsecutiveCharacters(sprite, first).c_str(), proportional, separation);
}

bool Font_Delete(int32_t id)
{
    if (!Font_Exists(id)) return false;
    EmptySlot(id);
    return true;
}
