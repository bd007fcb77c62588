// The background table and the BGND chunk reader.
//
// BGND: {u32 count, count u32 record offsets (0: empty slot)}. Record:
// 0 name, 4 transparent, 8 smooth, 12 preload, 16 page entry offset
// (0: none), 20 tile layout version; from version 2 in a version-2 file:
// 24 tile width, 28 tile height, 32 and 36 separators, 40 columns,
// 44 frames per tile, 48 tile count, 52 unused, 56 frame length (s64,
// microseconds), 64 the frame table (tile count x frames u32).
#include "sprite/Background_Table.h"

#include <memory>
#include <string>
#include <vector>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "sprite/GR_Quads.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// A background's id is its index in both vectors, which are always resized, grown and emptied
// together. A null pointer marks an empty slot, whose name stays "".
struct Table {
    std::vector<std::unique_ptr<CBackground>> backgrounds;
    std::vector<std::string> names;
    void (*loaded)() = nullptr;
};

Table& TheTable()
{
    static Table table;
    return table;
}

constexpr uint32_t kHeadSize = 24;
constexpr uint32_t kTiledHeadSize = 64;
// No texture page holds more tiles or sides than these.
constexpr uint32_t kMaxSide = 32768;
constexpr uint64_t kMaxTableWords = 1u << 24;

// Taken from g_GameFile at each call, so the checks follow the image that is loaded at that
// moment.
ImageView LoadedImage() { return ImageView{g_GameFile.formBase, g_GameFile.formSize}; }

// The caller must have checked all kTiledHeadSize bytes at r. Nothing is written to b until every
// check has passed.
bool ReadTileLayout(const ChunkCheck& check, const uint8_t* r, const uint8_t* chunkEnd, CBackground* b)
{
    const uint32_t values[7] = {Image_U32(r + 24), Image_U32(r + 28), Image_U32(r + 32), Image_U32(r + 36),
                                Image_U32(r + 40), Image_U32(r + 44), Image_U32(r + 48)};
    // Only the first five words face the side limit; the frame and tile counts are limited through
    // their product below. The fault address follows the index: i = 4 reports r + 40, the columns.
    for (int i = 0; i < 7; ++i)
        if (values[i] > kMaxSide && i < 5)
            return check.Fail(r + 24 + 4 * i, "a tile layout word of %u", values[i]);
    // Widened before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    const uint64_t words = uint64_t(values[5]) * uint64_t(values[6]);
    if (words > kMaxTableWords)
        return check.Fail(r + 44, "a frame table of %u tiles of %u frames", values[6], values[5]);
    const uint8_t* table = r + kTiledHeadSize;
    // The subtraction is unsigned, so a table starting past the chunk end has to count as 0 bytes,
    // not as a huge number.
    const uint64_t available = table <= chunkEnd ? uint64_t(chunkEnd - table) : 0;
    if (table > chunkEnd || !check.Entries(table, available, words, 4, "tileset frame table")) return false;
    b->tileWidth = int32_t(values[0]);
    b->tileHeight = int32_t(values[1]);
    b->hsep = int32_t(values[2]);
    b->vsep = int32_t(values[3]);
    b->columns = values[4];
    b->frameCount = int32_t(values[5]);
    b->tileCount = int32_t(values[6]);
    b->frameLength = int64_t(Image_U64(r + 56));
    b->frames = table;
    return true;
}

}  // namespace

uint32_t CBackground::FrameTile(int64_t index, int64_t frame) const
{
    // A background without a tile layout has null frames and ends here too.
    if (!frames || index < 0 || index >= tileCount || frame < 0 || frame >= frameCount) return 0;
    // Rows are tiles and columns are steps: with 4 frames per tile, tile 3 at step 2 is entry 14,
    // 56 bytes into the table.
    return Image_U32(frames + 4 * (uint64_t(index) * uint64_t(frameCount) + uint64_t(frame)));
}

bool CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) const
{
    const float radians = angle * 3.1415927f / 180.0f;
    // The page entry wins; the texture id counts only when there is none. Both primitives take the
    // angle in radians.
    if (pageEntry)
        return GR_TPE_DrawGeneral(pageEntry, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
    return GR_Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
}

bool Background_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    // Backgrounds (tile sets in a version-2 file) answer the asset lookup
    // by name (asset_get_index).
    Asset_SetTableLookup(kAssetBackground, AssetTableLookup{Background_FindByName, [](int32_t index) -> const char* {
                                                                // Background_Name would give "<undefined>" for an
                                                                // empty slot, which a caller could take for a real
                                                                // name, so the lookup gets null instead.
                                                                return Background_Exists(index) ? Background_Name(index)
                                                                                                : nullptr;
                                                            }});
    const ChunkCheck check{LoadedImage(), GameFile_Tag("BGND")};
    uint32_t count;
    // Checked before the table is cleared, so a bad offset list leaves the previous backgrounds in
    // place.
    if (!check.OffsetList(data, size, "background record", &count)) return false;
    const uint8_t* chunkEnd = data + size;
    Table& t = TheTable();
    Background_Clear();
    // Sized up front so that ids match file positions: offsets {A, 0, B} fill ids 0 and 2, and id
    // 1 does not exist.
    t.backgrounds.resize(count);
    t.names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* field = data + 4 + 4 * i;
        if (Image_U32(field) == 0) continue;
        const uint8_t* r = check.Record(field, kHeadSize, "background record");
        const char* name;
        if (!r || !check.String(r, "background name", &name)) return false;
        auto b = std::make_unique<CBackground>();
        b->transparent = Image_U32(r + 4) != 0;
        b->smooth = Image_U32(r + 8) != 0;
        b->preload = Image_U32(r + 12) != 0;
        if (const uint32_t entry = Image_U32(r + 16)) {
            b->pageEntry = TPE_FromFileOffset(entry);
            if (!b->pageEntry)
                return check.Fail(r + 16, "background %u names no texture-page entry of the TPAG chunk", i);
            b->width = uint32_t(int32_t(b->pageEntry->originalWidth));
            b->height = uint32_t(int32_t(b->pageEntry->originalHeight));
        }
        // Only now is the longer head checked, because a record without a tile layout may end
        // after 24 bytes.
        if (Data_IsVersion2() && Image_U32(r + 20) >= 2) {
            if (!check.Record(field, kTiledHeadSize, "tileset record")) return false;
            if (!ReadTileLayout(check, r, chunkEnd, b.get())) return false;
        }
        // Stored last, so a slot that is not null holds a fully read record.
        t.backgrounds[i] = std::move(b);
        t.names[i] = name ? name : "";
    }
    // Announced before the hook runs, so that the hook can already look the new names up.
    Asset_NamesChanged();
    if (t.loaded) t.loaded();
    return true;
}

void Background_RegisterChunkReader() { GameFile_SetChunkReader(GameFile_Tag("BGND"), Background_Load); }

void Background_Clear()
{
    Table& t = TheTable();
    // Pointers from Background_Data and Background_Name dangle after this; the loaded hook stays
    // set.
    t.backgrounds.clear();
    t.names.clear();
    Asset_NamesChanged();
}

void Background_Shutdown()
{
    Table& t = TheTable();
    // Swapping with an empty vector also gives back the capacity, which clear() would keep.
    std::vector<std::unique_ptr<CBackground>>().swap(t.backgrounds);
    std::vector<std::string>().swap(t.names);
    Asset_NamesChanged();
}

CBackground* Background_Data(int32_t id)
{
    const Table& t = TheTable();
    if (id < 0 || size_t(id) >= t.backgrounds.size()) return nullptr;
    // Each background has its own allocation, so this pointer survives Background_Add growing the
    // table.
    return t.backgrounds[size_t(id)].get();
}

bool Background_Exists(int32_t id) { return Background_Data(id) != nullptr; }

const char* Background_Name(int32_t id)
{
    // The text belongs to the table; Background_Add may move it, so don't keep the pointer.
    return Background_Exists(id) ? TheTable().names[size_t(id)].c_str() : "<undefined>";
}

int32_t Background_FindByName(const char* name)
{
    if (!name) return -1;
    const Table& t = TheTable();
    // The lowest id wins among equal names. Empty slots are skipped because their "" would match a
    // search for an empty name.
    for (size_t i = 0; i < t.backgrounds.size(); ++i)
        if (t.backgrounds[i] && t.names[i] == name) return int32_t(i);
    return -1;
}

// Empty slots count too, so this is the upper bound of the ids, not the number of backgrounds.
int32_t Background_Count() { return int32_t(TheTable().backgrounds.size()); }

int32_t Background_Add(const CBackground& background, const char* name)
{
    Table& t = TheTable();
    // The copy shares the page entry and frame table pointers with its source.
    t.backgrounds.push_back(std::make_unique<CBackground>(background));
    t.names.emplace_back(name ? name : "");
    Asset_NamesChanged();
    return int32_t(t.backgrounds.size()) - 1;
}

void Background_SetLoadedHook(void (*hook)()) { TheTable().loaded = hook; }
