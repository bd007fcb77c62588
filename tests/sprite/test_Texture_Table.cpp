// The texture table, page entries and their handles, the texture chunks
// from the writer (in either order, and refused when bad), the fallback,
// texture groups with external page files, and the load manager's queues.
#include <cmath>
#include <functional>
#include <cstring>
#include <filesystem>

#include "GameData_Textures.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Job_Manager.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_Files.h"
#include "sprite/TextureGroup.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_Load.h"
#include "sprite/Texture_PageEntry.h"
#include "sprite/Texture_Fixture.h"

namespace {

GameDataImage Solid(const std::string& name, uint32_t w, uint32_t h, uint32_t rgba, uint32_t border = 0)
{
    GameDataImage image{name, w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
    for (uint32_t y = border; y + border < h; ++y)
        for (uint32_t x = border; x + border < w; ++x) std::memcpy(&image.rgba[(size_t(y) * w + x) * 4], &rgba, 4);
    return image;
}

GameDataBuilder GameWithPages(GameDataPageFormat format, bool trim)
{
    GameDataBuilder game;
    GameData_PackImages(game.textures, {Solid("a", 10, 8, 0xFF0000FF, 2), Solid("b", 5, 5, 0xFF00FF00)}, 64,
                        format, trim, -1);
    return game;
}

}  // namespace

TEST_F(TextureTest, RunTimeIdsAreReusedAndPageIdsNever)
{
    const uint8_t pixels[16] = {};
    const int32_t a = GR_Texture_CreateFromRGBA(2, 2, pixels);
    const int32_t b = GR_Texture_CreateFromRGBA(2, 2, pixels);
    ASSERT_GE(a, 0);
    GR_Texture_Free(a);
    EXPECT_EQ(GR_Texture_Find(a), nullptr);
    EXPECT_EQ(GR_Texture_CreateFromRGBA(1, 1, pixels), a);
    ASSERT_TRUE(LoadTextures(GameWithPages(GameDataPageFormat::PNG, false)));
    const int32_t page = Texture_PageId(0);
    GR_Texture_Free(page);
    ASSERT_NE(GR_Texture_Find(page), nullptr);  // still in use, without its device texture
    EXPECT_EQ(GR_Texture_Find(page)->deviceTexture, nullptr);
    const int32_t next = GR_Texture_CreateFromRGBA(1, 1, pixels);
    EXPECT_NE(next, page);
    EXPECT_NE(next, b);
}

TEST_F(TextureTest, PagesOfEveryFormatAndEntriesFromTheWriter)
{
    for (auto format : {GameDataPageFormat::PNG, GameDataPageFormat::QOIF, GameDataPageFormat::QOIFPacked,
                        GameDataPageFormat::Raw}) {
        for (bool pagesFirst : {false, true}) {
            SCOPED_TRACE(int(format) * 10 + pagesFirst);
            const GameDataBuilder game = GameWithPages(format, true);
            const std::vector<uint8_t> file = game.Build();
            ASSERT_TRUE(LoadTextureBytes(file, pagesFirst));
            ASSERT_EQ(Texture_PageCount(), 1);
            ASSERT_EQ(TPE_Count(), 2);
            const int32_t page = Texture_PageId(0);
            const TextureRecord* record = GR_Texture_Find(page);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->pageIndex, 0);
            EXPECT_EQ(record->width, game.textures.pages[0].width);
            EXPECT_TRUE(Fake(record->deviceTexture)->fromImage);
            for (int i = 0; i < 2; ++i) EXPECT_EQ(TPE_Get(i)->texturePage, page);
            // The trimmed frame keeps its place inside the untrimmed one
            // (the taller image was packed first).
            const TexturePageEntry* a = TPE_Get(1);
            EXPECT_EQ(a->targetX, 2);
            EXPECT_EQ(a->targetWidth, 6);
            EXPECT_EQ(a->originalWidth, 10);
            // The image itself is never written to.
            EXPECT_EQ(std::vector<uint8_t>(m_image.begin(), m_image.end()).size(), file.size());
            GR_Texture_FreeAll();
        }
    }
}

TEST_F(TextureTest, BadChunksAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(GameDataBuilder&)> damage;
        bool refused;
    };
    const Case cases[] = {
        // Reported and kept (EntriesNamingNoPageAreReportedAndKept).
        {"an entry naming a page past the count", [](GameDataBuilder& g) { g.textures.entries[0].page = 3; }, false},
        {"a raw page shorter than its size",
         [](GameDataBuilder& g) { g.textures.pages[0].image.pop_back(); }, true},
        // Kept (GroupPagesOutsideThePagesAreKept).
        {"a group listing a page past the count",
         [](GameDataBuilder& g) { g.textures.groups.push_back(GameData_TextureGroup("g", "", "", 0, {0, 7})); }, false},
        {"an embedded image naming no entry",
         [](GameDataBuilder& g) { g.textures.embedded.push_back({"fallbacktexture", 0}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDataBuilder game = GameWithPages(GameDataPageFormat::Raw, false);
        c.damage(game);
        EXPECT_EQ(LoadTextures(game), !c.refused);
        GR_Texture_FreeAll();
    }
    // Raw bytes: a page image that leaves the file, a group chunk of a later
    // version, an embedded image whose entry offset is no TPAG record, and
    // an embedded-image chunk of another version (ignored).
    GameDataBuilder game = GameWithPages(GameDataPageFormat::PNG, false);
    std::vector<uint8_t> file = game.Build();
    auto findChunk = [&](const char* tag) {
        for (size_t at = 8; at + 8 <= file.size();) {
            uint32_t t, size;
            std::memcpy(&t, &file[at], 4);
            std::memcpy(&size, &file[at + 4], 4);
            if (std::memcmp(&file[at], tag, 4) == 0) return at + 8;
            at += 8 + size;
        }
        return size_t(0);
    };
    const size_t txtr = findChunk("TXTR");
    uint32_t record;
    std::memcpy(&record, &file[txtr + 4], 4);
    const uint32_t huge = 0x7FFFFFF0;
    std::vector<uint8_t> bad = file;
    std::memcpy(&bad[record + 8], &huge, 4);
    EXPECT_FALSE(LoadTextureBytes(bad));
    GR_Texture_FreeAll();

    auto withChunk = [&](const char* tag, std::vector<uint32_t> words) {
        GameDataBuilder g = GameWithPages(GameDataPageFormat::PNG, false);
        std::vector<uint8_t> data(words.size() * 4);
        std::memcpy(data.data(), words.data(), data.size());
        g.AddRawChunk(tag, data);
        return g;
    };
    EXPECT_FALSE(LoadTextures(withChunk("TGIN", {2, 0})));
    GR_Texture_FreeAll();
    EXPECT_FALSE(LoadTextures(withChunk("EMBI", {1, 1, 0, 12})));
    GR_Texture_FreeAll();
    EXPECT_TRUE(LoadTextures(withChunk("EMBI", {2, 1, 0, 12})));
    EXPECT_EQ(EMBI_Count(), 0);
}

TEST_F(TextureTest, HandlesAndUVExtents)
{
    ASSERT_TRUE(LoadTextures(GameWithPages(GameDataPageFormat::PNG, false)));
    TextureRecord* record = GR_Texture_Find(Texture_PageId(0));
    record->width = 200;
    record->texWidth = 256;
    record->invTexWidth = 1.0f / 256;
    EXPECT_EQ(GR_Texture_GetUVWidth(-1), 1.0f);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(Texture_PageId(0)), 200.0f / 256);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(TPE_Handle(1)), 200.0f / 256);
    // Between the texture ids and the entry tag, and past the entries:
    // no texture.
    for (int64_t handle : {int64_t(GR_Texture_Count()) + 5, int64_t(kTextureEntryTag) + 2, int64_t(-7)}) {
        EXPECT_EQ(TPE_FromHandle(handle), nullptr);
        EXPECT_EQ(GR_Texture_GetUVWidth(int32_t(handle)), 1.0f);
    }
    EXPECT_EQ(TPE_FromHandle(TPE_Handle(1)), TPE_Get(1));
}

// External pages: a group of load kind 1 whose files lie in the game
// folder (or, when there, in the save area).
class TextureGroupTest : public TextureTest {
protected:
    GameDataBuilder ExternalGame(bool withFallback)
    {
        GameDataBuilder game;
        game.textures.groups.push_back(GameData_TextureGroup("atlas", "gfx", ".vxtex", 1));
        game.textures.groups.push_back(GameData_TextureGroup("Default", "", "", 0));
        GameData_PackImages(game.textures, {Solid("a", 30, 30, 0xFF112233), Solid("b", 30, 30, 0xFF445566)}, 32,
                            GameDataPageFormat::QOIF, false, 0);
        std::vector<int32_t> fallbackEntry =
            GameData_PackImages(game.textures, {Solid("fb", 4, 4, 0xFFFF00FF)}, 32, GameDataPageFormat::PNG, false, 1);
        if (withFallback) game.textures.embedded.push_back({"__fallbacktexture", fallbackEntry[0]});
        return game;
    }
    int32_t AtlasPage(int n) { return TextureGroup_Get(0)->textures[size_t(n)]; }
};

TEST_F(TextureGroupTest, LoadUnloadAndStatus)
{
    ASSERT_TRUE(LoadTextures(ExternalGame(false)));
    EXPECT_TRUE(std::filesystem::exists(m_folder + "gfx/atlas_1.vxtex"));
    EXPECT_EQ(TextureGroup_PageFileName(AtlasPage(1)), "gfx/atlas_1.vxtex");
    TextureLoadManager* m = TextureLoadManager_Get();
    EXPECT_EQ(TextureGroup_GetStatus(1), 2);  // in the data file: loaded from the start
    EXPECT_FALSE(m->UnloadGroup(1));
    EXPECT_EQ(TextureGroup_GetStatus(0), 0);
    EXPECT_EQ(GR_Texture_Find(AtlasPage(0))->internal, 0);
    EXPECT_EQ(GR_Texture_Find(AtlasPage(0))->group, 0);

    EXPECT_TRUE(m->LoadGroup(0, true, false));
    EXPECT_EQ(TextureGroup_GetStatus(0), 3);
    const FakeTexture* page = Fake(GR_Texture_Find(AtlasPage(0))->deviceTexture);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 30);
    EXPECT_FALSE(m->LoadGroup(0, true, false));  // already loaded: nothing to do
    EXPECT_TRUE(m->UnloadGroup(0));
    EXPECT_EQ(TextureGroup_GetStatus(0), 0);
    EXPECT_EQ(GR_Texture_Find(AtlasPage(0))->deviceTexture, nullptr);

    // Without prefetch the pages are loaded but not made on the GPU.
    EXPECT_TRUE(m->LoadGroup(0, false, false));
    EXPECT_EQ(TextureGroup_GetStatus(0), 2);
    EXPECT_FALSE(m->LoadGroup(-1, false, false));
}

TEST_F(TextureGroupTest, MissingPagesFailTheGroupAndTheSaveAreaComesFirst)
{
    ASSERT_TRUE(LoadTextures(ExternalGame(false)));
    TextureLoadManager* m = TextureLoadManager_Get();
    std::filesystem::remove(m_folder + "gfx/atlas_1.vxtex");
    EXPECT_FALSE(m->LoadGroup(0, false, false));
    EXPECT_EQ(GR_Texture_Find(AtlasPage(1))->loadError, -1);
    EXPECT_TRUE(TextureGroup_Get(0)->failed);

    // A page file in the save area wins over the game folder's.
    std::filesystem::create_directories(m_saveFolder + "gfx");
    const Bytes red = MakePNG_RGBA(3, 2, Bytes(24, 0xAA));
    WriteFileBytes(m_saveFolder + "gfx/atlas_1.vxtex", red);
    GR_Texture_Find(AtlasPage(1))->loadError = 0;
    EXPECT_TRUE(m->LoadGroup(0, false, false));
    EXPECT_EQ(Fake(GR_Texture_Find(AtlasPage(1))->deviceTexture)->width, 3);
}

TEST_F(TextureGroupTest, ExplicitModeFallbackAndInternalGroups)
{
    ASSERT_TRUE(LoadTextures(ExternalGame(true)));
    TextureLoadManager* m = TextureLoadManager_Get();
    m->implicitLoading = false;
    const int32_t page = AtlasPage(0);
    // Not resident and not loaded in explicit mode: the fallback's device
    // texture is lent.
    TextureRecord* record = GR_Texture_Get(page, false, false, false, true);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->borrowed);
    const D3DTexture* fallback = GR_Texture_Find(EMBI_FallbackImage()->texturePage)->deviceTexture;
    EXPECT_EQ(record->deviceTexture, fallback);
    EXPECT_EQ(GR_Texture_GetGPUTexture(page), nullptr);
    // Freeing the borrower leaves the fallback alone.
    const int destroyed = s_destroyed;
    GR_Texture_Free(page);
    EXPECT_EQ(s_destroyed, destroyed);
    // Forcing the load makes the page its own.
    record = GR_Texture_Get(page, false, true, true, true);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->borrowed);
    EXPECT_NE(record->deviceTexture, fallback);

    // An internal group loads on demand even in explicit mode.
    GameDataBuilder internal = ExternalGame(false);
    internal.textures.groups[0].name = "__VX__atlas";
    for (auto& p : internal.textures.pages)
        if (!p.externalFile.empty()) p.externalFile.replace(p.externalFile.find("atlas"), 5, "__VX__atlas");
    ASSERT_TRUE(LoadTextures(internal));
    EXPECT_EQ(GR_Texture_Find(AtlasPage(0))->internal, 1);
    record = GR_Texture_Get(AtlasPage(0), false, false, true, true);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->borrowed);
    // No fallback at all: a missing page gives none.
    std::filesystem::remove_all(m_folder + "gfx");
    GR_Texture_Free(AtlasPage(1));
    m->implicitLoading = true;
    TextureGroup_Get(0)->loadKind = 0;  // page path, not the group's
    EXPECT_EQ(GR_Texture_Get(AtlasPage(1), false, false, true, false), nullptr);
}

TEST_F(TextureGroupTest, AsynchronousLoadsOnWorkers)
{
    JobManager_ForTest jobs;
    ASSERT_TRUE(LoadTextures(ExternalGame(false)));
    TextureLoadManager* m = TextureLoadManager_Get();
    EXPECT_FALSE(m->LoadGroup(0, true, true));
    EXPECT_EQ(TextureGroup_GetStatus(0), 1);
    EXPECT_FALSE(m->LoadGroup(0, true, true));  // already queued
    EXPECT_EQ(m->GroupQueueLength(), 1);
    ASSERT_TRUE(jobs.WaitFor([&] {
        m->Update();
        return TextureGroup_GetStatus(0) == 3 && m->GroupQueueLength() == 0;
    }));
    // The pages were decoded on a worker and uploaded.
    const FakeTexture* page = Fake(GR_Texture_Find(AtlasPage(1))->deviceTexture);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->pixels.size(), 30u * 30 * 4);
    EXPECT_EQ(page->pixels[0], 0x66);
    EXPECT_EQ(m->PageQueueLength(), 0);

    // Unloading cancels queued page loads; their completions change nothing.
    ASSERT_TRUE(m->UnloadGroup(0));
    m->LoadGroup(0, true, true);
    ASSERT_TRUE(m->UnloadGroup(0));
    ASSERT_TRUE(jobs.WaitFor([&] {
        m->Update();
        return m->PageQueueLength() == 0 && m->GroupQueueLength() == 0;
    }));
    EXPECT_EQ(GR_Texture_Find(AtlasPage(0))->deviceTexture, nullptr);
    EXPECT_EQ(TextureGroup_GetStatus(0), 0);
}

TEST_F(TextureTest, SynchronousGroupLoadEndsWithAnInvalidId)
{
    ASSERT_TRUE(LoadTextures(GameWithPages(GameDataPageFormat::PNG, false)));
    TextureGroup group;
    group.name = "broken";
    group.loadKind = 1;
    group.textures = {Texture_PageId(0), 999};
    const int32_t index = TextureGroup_Add(group);
    EXPECT_FALSE(TextureLoadManager_Get()->LoadGroup(index, false, false));
}

TEST(TextureLoadIds, CountersWrapToZero)
{
    std::atomic<int32_t> counter{INT32_MAX};
    EXPECT_EQ(TextureLoad_NextId(counter), INT32_MAX);
    EXPECT_EQ(TextureLoad_NextId(counter), 0);
    EXPECT_EQ(TextureLoad_NextId(counter), 1);
}

// An entry naming a page the file does not have is reported and keeps its
// page number; a texture chunk without pages reports every entry.
// A group's page index becomes that page's texture id; one outside the
// pages stays as it is, whether the groups come before the pages or after,
// and marks no texture it does not name.
TEST_F(TextureTest, GroupPagesOutsideThePagesAreKept)
{
    for (bool pagesFirst : {false, true}) {
        SCOPED_TRACE(pagesFirst);
        GameDataBuilder game = GameWithPages(GameDataPageFormat::Raw, false);
        game.textures.groups.push_back(GameData_TextureGroup("g", "", "", 0, {0, 1, -1, 1000000}));
        ASSERT_TRUE(LoadTextureBytes(game.Build(), pagesFirst));
        ASSERT_EQ(Texture_PageCount(), 1);
        const TextureGroup* group = TextureGroup_Get(0);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->textures, (std::vector<int32_t>{Texture_PageId(0), 1, -1, 1000000}));
        EXPECT_EQ(GR_Texture_Find(Texture_PageId(0))->group, 0);
        // An id that names no texture leaves the group unloaded.
        TextureGroup_RefreshState(0);
        EXPECT_EQ(group->loaded, 0);
        GR_Texture_FreeAll();
    }
}

TEST_F(TextureTest, EntriesNamingNoPageAreReportedAndKept)
{
    static std::string log;
    Console_Settings().overlayLogHook = [](const char* text) { log += text; };
    auto reports = [] {
        size_t n = 0;
        for (size_t at = log.find("what!!!!\n"); at != std::string::npos; at = log.find("what!!!!\n", at + 1)) ++n;
        return n;
    };
    GameDataBuilder game = GameWithPages(GameDataPageFormat::Raw, false);
    game.textures.entries[0].page = 3;
    log.clear();
    EXPECT_TRUE(LoadTextures(game));
    EXPECT_EQ(reports(), 1u) << log;
    EXPECT_EQ(TPE_Get(0)->texturePage, 3);
    EXPECT_EQ(TPE_Get(1)->texturePage, Texture_PageId(0));
    GR_Texture_FreeAll();

    std::vector<uint8_t> file = GameWithPages(GameDataPageFormat::PNG, false).Build();
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, &file[at + 4], 4);
        if (std::memcmp(&file[at], "TXTR", 4) == 0) std::memset(&file[at + 8], 0, 4);
        at += 8 + size;
    }
    log.clear();
    EXPECT_TRUE(LoadTextureBytes(file));
    EXPECT_EQ(Texture_PageCount(), 0);
    EXPECT_EQ(reports(), 2u) << log;
    EXPECT_EQ(TPE_Get(0)->texturePage, 0);
    EXPECT_EQ(TPE_Get(1)->texturePage, 0);
    Console_Settings().overlayLogHook = nullptr;
}
