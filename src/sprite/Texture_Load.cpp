// The texture chunk readers (Texture_Load.h).
#include "sprite/Texture_Load.h"

#include <cstring>
#include <vector>

#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureGroup.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Turns the TPAG, TXTR, TGIN and EMBI chunks of the loaded image into page entries, textures,
// groups and embedded images. The readers share g_load, which ties them to one image and maps page
// numbers to texture ids. TPAG and TGIN store page numbers that mean nothing until TXTR has made
// its textures, so whichever reader of a pair runs second translates them. EMBI looks its entries
// up by file offset and therefore has to come after TPAG. A reader returns false at the first
// record that fails its check.
constexpr uint32_t kTxtrRecordSize = 28;
constexpr uint32_t kTginRecordSize = 32;
constexpr uint32_t kRawHeaderSize = 16;

// What this load has read. A reader that finds its own chunk already read,
// or another image, starts a new load: what the last one left is dropped.
struct TextureLoadState {
    // The image this state belongs to, compared by address only.
    const uint8_t* base = nullptr;
    // Set when a reader starts, before its checks, so a chunk that failed also counts as read and
    // reading it again starts a new load.
    bool tpag = false, txtr = false, tgin = false, embi = false;
    // Each translation may run only once per load, since a second pass would take texture ids for
    // page numbers.
    bool pagesResolved = false, groupsResolved = false;
    // Texture id by page number; -1 for a page whose texture has not been made.
    std::vector<int32_t> pageIds;
};
TextureLoadState g_load;

ImageView LoadedImage() { return ImageView{g_GameFile.formBase, g_GameFile.formSize}; }

// A record can still be found after its texture is freed, so its link to the page and its in-use
// mark are cleared here by hand.
void FreePages()
{
    for (int32_t id : g_load.pageIds) {
        GR_Texture_Free(id);
        if (TextureRecord* record = GR_Texture_Find(id)) {
            record->pageIndex = -1;
            record->inUse = 0;
        }
    }
}

// The first reader on a new image resets everything, and the others join it because the base
// matches and their own flag is still false. Callers set their flag after this call, as the reset
// would wipe it.
void StartLoadIfNew(bool alreadyRead)
{
    if (g_load.base == g_GameFile.formBase && !alreadyRead) return;
    // Has to come before g_load is reset, because it walks the page ids of the last load.
    FreePages();
    TPE_Clear();
    TextureGroup_Clear();
    g_load = TextureLoadState{};
    g_load.base = g_GameFile.formBase;
}

// Entries' page indices become texture ids. An index outside the pages is
// reported and left as it is (a texture id that the draw path looks up like
// any other).
bool ResolvePages()
{
    // Called by both TPAG_Load and TXTR_Load; the first call finds one flag unset and does
    // nothing, the second does the work.
    if (!g_load.tpag || !g_load.txtr || g_load.pagesResolved) return true;
    g_load.pagesResolved = true;
    const int32_t pages = int32_t(g_load.pageIds.size());
    for (int32_t i = 0; i < TPE_Count(); ++i) {
        TexturePageEntry* entry = TPE_Get(i);
        if (entry->texturePage < 0 || entry->texturePage >= pages) {
            DebugConsole.Output("what!!!!\n");
            continue;
        }
        // With page ids {7, 8}, an entry on page 1 now holds 8. A second pass would find 8 outside
        // the 2 pages, which is why pagesResolved is set before the loop.
        entry->texturePage = g_load.pageIds[size_t(entry->texturePage)];
    }
    return true;
}

// Groups' page indices become texture ids. An index outside the pages is
// left as it is, as an entry's is (a texture id that every group operation
// looks up and skips when it names no texture).
void ResolveGroups()
{
    if (!g_load.tgin || !g_load.txtr || g_load.groupsResolved) return;
    g_load.groupsResolved = true;
    // The remap goes first, so that marking works on texture ids and not on page numbers.
    TextureGroup_RemapTextures(g_load.pageIds.data(), int32_t(g_load.pageIds.size()));
    TextureGroup_MarkTextures();
}

// An optional list {u32 n, n int32} named by the offset word at `field`.
bool ReadList(const ChunkCheck& check, const uint8_t* field, const char* what, std::vector<int32_t>* list)
{
    const uint8_t* head;
    if (!check.OptionalRecord(field, 4, what, &head)) return false;
    // A list that is not there is no error; the caller's list stays as it was, which is empty for
    // a new group.
    if (!head) return true;
    const uint32_t n = Image_U32(head);
    // The count is checked against the bytes left before the list is resized, so a corrupt count
    // is refused before memory is taken for it. A count of 3 needs 12 bytes after the count word.
    if (!check.Entries(head + 4, check.Remaining(head + 4), n, 4, what)) return false;
    list->resize(n);
    for (uint32_t i = 0; i < n; ++i) (*list)[i] = Image_I32(head + 4 + 4 * i);
    return true;
}

// A raw page: {"RAW ", width, height, kind, pixels}; 2 bytes per pixel for
// kind 1, else 4. The pixels must all lie in the page's data.
bool CheckRawPage(const ChunkCheck& check, const uint8_t* page, uint32_t length)
{
    // Data without the raw tag passes here, as this check is concerned with raw pages only.
    if (length < 4 || std::memcmp(page, "RAW ", 4) != 0) return true;
    if (length < kRawHeaderSize) return check.Fail(page, "a raw page of %u bytes has no header", length);
    const uint64_t w = Image_U32(page + 4), h = Image_U32(page + 8);
    // Computed in 64 bits. A 1024x512 page of kind 1 needs 16 + 524288 * 2 = 1048592 bytes. For
    // sides large enough to wrap the product, the side limit in the next test refuses the page
    // anyway.
    const uint64_t need = kRawHeaderSize + w * h * (Image_U32(page + 12) == 1 ? 2 : 4);
    if (w == 0 || h == 0 || w > 16384 || h > 16384 || need > length)
        return check.Fail(page, "a raw page of %llux%llu does not fit its %u bytes",
                          static_cast<unsigned long long>(w), static_cast<unsigned long long>(h), length);
    return true;
}

}  // namespace

// Entries are added in file order and still carry page numbers; ResolvePages translates them now
// if TXTR was read already, otherwise TXTR_Load does so later.
bool TPAG_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    StartLoadIfNew(g_load.tpag);
    g_load.tpag = true;
    const ChunkCheck check{LoadedImage(), GameFile_Tag("TPAG")};
    uint32_t count;
    if (!check.OffsetList(data, size, "texture-page entry", &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // The offset words follow the count, so entry 2 has its word at data + 12.
        const uint8_t* field = data + 4 + 4 * i;
        const uint8_t* record = check.Record(field, kTexturePageEntrySize, "texture-page entry");
        if (!record) return false;
        // Eleven 16-bit values, 22 bytes, copied out because the record need not be aligned for
        // direct access.
        int16_t f[11];
        std::memcpy(f, record, sizeof f);
        TexturePageEntry entry;
        entry.sourceX = f[0], entry.sourceY = f[1], entry.sourceWidth = f[2], entry.sourceHeight = f[3];
        entry.targetX = f[4], entry.targetY = f[5], entry.targetWidth = f[6], entry.targetHeight = f[7];
        entry.originalWidth = f[8], entry.originalHeight = f[9];
        entry.texturePage = f[10];
        const int32_t index = TPE_Add(entry);
        // The key is the offset word as it stands in the file, which is how EMBI_Load names an
        // entry.
        TPE_MapFileOffset(Image_U32(field), index);
    }
    return ResolvePages();
}

// Works in two passes, checking and then creating, so a malformed record is refused while no
// texture of this chunk exists yet. Creation can still fail part-way.
bool TXTR_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    StartLoadIfNew(g_load.txtr);
    g_load.txtr = true;
    const ChunkCheck check{LoadedImage(), GameFile_Tag("TXTR")};
    uint32_t count;
    if (!check.OffsetList(data, size, "texture page", &count)) return false;
    // Every record is checked before any texture is made.
    std::vector<const uint8_t*> records(count), pages(count);
    for (uint32_t i = 0; i < count; ++i) {
        records[i] = check.Record(data + 4 + 4 * i, kTxtrRecordSize, "texture page");
        if (!records[i]) return false;
        const uint32_t length = Image_U32(records[i] + 8);
        // A null page with a true return means the record names no image in this file; the texture
        // is then made without data and takes its size from the record.
        if (!check.OptionalRecord(records[i] + 24, length, "page image", &pages[i])) return false;
        if (pages[i] && length == 0) return check.Fail(records[i] + 8, "a page image of 0 bytes");
        if (pages[i] && !CheckRawPage(check, pages[i], length)) return false;
    }
    g_load.pageIds.assign(count, -1);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records[i];
        const uint32_t flags = Image_U32(r), option = Image_U32(r + 4), length = Image_U32(r + 8);
        const int32_t id = GR_Texture_CreateFromPageData(pages[i], pages[i] ? length : 0, (flags & 1) != 0);
        if (id < 0) return check.Fail(r, "no texture can be made for page %u", i);
        // Stored at once, so that if a later page fails, the next load still finds this texture in
        // the list and frees it.
        g_load.pageIds[i] = id;
        TextureRecord* record = GR_Texture_Find(id);
        record->pageIndex = int32_t(i);
        record->groupPageNumber = Image_I32(r + 20);
        record->pageOption = option;
        // Zero means no option and must not be passed on: the renderer's setPageOption marks the
        // page for mipmaps whatever value it is given.
        if (option != 0 && record->deviceTexture && Texture_Device().setPageOption)
            Texture_Device().setPageOption(record->deviceTexture, option);
        if (!record->deviceTexture) {
            int16_t w, h;
            std::memcpy(&w, r + 12, 2);
            std::memcpy(&h, r + 16, 2);
            // Without a device texture the size comes from the record. Sides below 1 are raised to
            // 1, which keeps the inverses below from dividing by zero: a stored 0 gives 1 and an
            // inverse of 1.0, while 512 gives 0.001953125.
            if (w <= 0) w = 1;
            if (h <= 0) h = 1;
            record->width = record->texWidth = w;
            record->height = record->texHeight = h;
            record->invTexWidth = 1.0f / float(w);
            record->invTexHeight = 1.0f / float(h);
        }
    }
    // Both are tried here because TPAG and TGIN may each have been read before this chunk; where
    // one has not, its own reader resolves later.
    const bool resolved = ResolvePages();
    ResolveGroups();
    return resolved;
}

bool TGIN_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    StartLoadIfNew(g_load.tgin);
    g_load.tgin = true;
    const ChunkCheck check{LoadedImage(), GameFile_Tag("TGIN")};
    if (size < 4) return check.Fail(data, "the texture-group chunk has no version");
    const int32_t version = Image_I32(data);
    if (version > 1) return check.Fail(data, "texture-group version %d is not known", version);
    uint32_t count;
    // The offset list starts after the version word, which puts the word of group i at data + 8 +
    // 4 * i.
    if (!check.OffsetList(data + 4, size - 4, "texture group", &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = check.Record(data + 8 + 4 * i, kTginRecordSize, "texture group");
        if (!r) return false;
        TextureGroup group;
        const char *name, *directory, *extension;
        // Only the name has to be present; a missing folder or extension becomes an empty string
        // below.
        if (!check.RequiredString(r, "group name", &name) || !check.String(r + 4, "group folder", &directory) ||
            !check.String(r + 8, "group extension", &extension))
            return false;
        group.name = name;
        group.directory = directory ? directory : "";
        group.extension = extension ? extension : "";
        const uint32_t kind = Image_U32(r + 12);
        if (kind > 1) return check.Fail(r + 12, "load kind %u is not known", kind);
        group.loadKind = int32_t(kind);
        if (!ReadList(check, r + 16, "group texture list", &group.textures) ||
            !ReadList(check, r + 20, "group sprite list", &group.sprites) ||
            !ReadList(check, r + 24, "group font list", &group.fonts) ||
            !ReadList(check, r + 28, "group tileset list", &group.tilesets))
            return false;
        // Groups are added one by one, so a failure further on leaves the earlier ones in the
        // table until the next load clears it.
        TextureGroup_Add(std::move(group));
    }
    ResolveGroups();
    return true;
}

bool EMBI_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    StartLoadIfNew(g_load.embi);
    g_load.embi = true;
    // StartLoadIfNew does not clear this list, so it is done here, ahead of the version test; a
    // chunk of another version therefore leaves the list empty.
    EMBI_Clear();
    const ChunkCheck check{LoadedImage(), GameFile_Tag("EMBI")};
    if (size < 8) return check.Fail(data, "the embedded-image chunk has no version and count");
    if (Image_U32(data) != 1) return true;  // another version: ignored
    const uint32_t count = Image_U32(data + 4);
    if (!check.Entries(data + 8, size - 8, count, 8, "embedded images")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* pair = data + 8 + 8 * i;
        const char* name;
        if (!check.String(pair, "embedded image name", &name)) return false;
        const uint32_t offset = Image_U32(pair + 4);
        int32_t entry = -1;
        // An offset of 0 is allowed and stores entry -1. Any other offset must match one that
        // TPAG_Load mapped, or the whole chunk is refused.
        if (offset != 0) {
            entry = TPE_IndexOfFileOffset(offset);
            if (entry < 0)
                return check.Fail(pair + 4, "embedded image %u names no texture-page entry of the TPAG chunk", i);
        }
        EMBI_Add(name, entry);
    }
    // Runs after the loop, when all the images of the chunk are in the list.
    EMBI_FindFallback();
    return true;
}

void Texture_RegisterChunkReaders()
{
    GameFile_SetChunkReader(GameFile_Tag("TPAG"), TPAG_Load);
    GameFile_SetChunkReader(GameFile_Tag("TXTR"), TXTR_Load);
    GameFile_SetChunkReader(GameFile_Tag("TGIN"), TGIN_Load);
    GameFile_SetChunkReader(GameFile_Tag("EMBI"), EMBI_Load);
}

// Gives -1 for a page outside the file's pages: with three pages, both -1 and 3 do. The sign is
// tested before the cast, which would turn a negative page into a huge index.
int32_t Texture_PageId(int32_t page)
{
    return page >= 0 && size_t(page) < g_load.pageIds.size() ? g_load.pageIds[size_t(page)] : -1;
}

int32_t Texture_PageCount() { return int32_t(g_load.pageIds.size()); }

// Unlike StartLoadIfNew, this does not free the pages' textures; it drops the entries, the groups
// and the record of which ids were made. The base goes back to null, so the next reader on a
// loaded image starts a new load.
void Texture_LoadForget()
{
    TPE_Clear();
    TextureGroup_Clear();
    g_load = TextureLoadState{};
}
