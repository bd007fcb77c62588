// Skeleton sprites: the game data's block (page binding, formats, the
// framed report of one that does not load), the generated skeletons'
// lists and sizes, and loads from files.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "SkelGen.h"
#include "ds/DS_List.h"
#include "ds/DS_Table.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "script/RefString.h"
#include "sprite/Image_Files.h"
#include "sprite/Skeleton_Errors.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Fixture.h"
#include "sprite/Texture_PageEntry.h"
#include "sprite/skeleton/Skeleton_Scramble.h"

namespace {

std::string FileText(const std::vector<SkelGenFile>& files, const std::string& name)
{
    for (const SkelGenFile& f : files)
        if (f.name == name) return std::string(f.bytes.begin(), f.bytes.end());
    return {};
}

GameDataImage PageOf(const std::vector<SkelGenFile>& files, const std::string& name)
{
    GameDataImage image;
    std::string error;
    const std::string path = ::testing::TempDir() + "skel_page_" + name;
    for (const SkelGenFile& f : files)
        if (f.name == name) WriteFileBytes(path, f.bytes);
    EXPECT_TRUE(GameData_ReadPNGFile(path, &image, &error)) << error;
    image.name = name;
    return image;
}

// Three pages named, each with one region; the JSON shows each.
const char* const kThreePageAtlas =
    "a.png\nsize: 8,8\nra\n  xy: 0,0\n  size: 8,8\n\n"
    "b.png\nsize: 8,8\nrb\n  xy: 0,0\n  size: 8,8\n\n"
    "c.png\nsize: 8,8\npma: true\nrc\n  xy: 0,0\n  size: 8,8\n";
const char* const kThreePageJson = R"({"bones": [{"name": "root"}],
  "slots": [{"name": "a", "bone": "root", "attachment": "ra"}],
  "skins": [{"name": "default", "attachments": {"a": {"ra": {}, "rb": {}, "rc": {}}}}]})";

std::vector<std::string> ListStrings(int32_t list)
{
    std::vector<std::string> out;
    CDS_List* l = DsList_GetChecked(list);
    for (int32_t i = 0; l && i < l->Size(); ++i) out.push_back(RValue_StringText(l->Get(i)));
    return out;
}

}  // namespace

TEST_F(SpriteTest, DataFilePagesBindFrameEntriesInOrder)
{
    GameDataBuilder game;
    game.sprites.push_back(GameData_MakeSkeletonSprite(
        game.textures, "spr_pages", kThreePageJson, kThreePageAtlas,
        {Solid("a.png", 8, 8, 0xFF0000FF), Solid("b.png", 8, 8, 0xFF00FF00)}, 3));
    const std::vector<uint8_t> payload = game.sprites[0].payload;
    ASSERT_TRUE(LoadSprites(game));
    const CSprite* s = Sprite_Data(0);
    ASSERT_EQ(s->kind, SPRITE_KIND_SKELETON);
    EXPECT_EQ(s->frameCount, kSpriteSkeletonFrames);
    EXPECT_EQ(Skeleton_GetErrorCount(), 0) << Skeleton_GetLastError();
    const CSkeletonSprite* k = Sprite_Skeleton(s);
    ASSERT_TRUE(k && k->IsLoaded());
    ASSERT_EQ(s->frames.size(), 2u);
    const int32_t page0 = s->frames[0]->texturePage, page1 = s->frames[1]->texturePage;
    EXPECT_NE(page0, page1);
    EXPECT_EQ(k->GetAtlasPageCount(), 3);
    // Page 2 reuses the last entry; out-of-range pages give page 0's.
    EXPECT_EQ(k->GetAtlasPageTexture(0), page0);
    EXPECT_EQ(k->GetAtlasPageTexture(1), page1);
    EXPECT_EQ(k->GetAtlasPageTexture(2), page1);
    EXPECT_EQ(k->GetAtlasPageTexture(-3), page0);
    EXPECT_EQ(k->GetAtlasPageTexture(99), page0);
    // A page marker sets premultiplied.
    EXPECT_TRUE(k->IsPremultiplied());
    // The texts were unscrambled into the sprite's copies: the image still
    // holds the scrambled bytes as written.
    const auto found = std::search(m_image.begin(), m_image.end(), payload.begin(), payload.end());
    EXPECT_NE(found, m_image.end());
}

TEST_F(SpriteTest, SinglePageFormatBindsTheFirstEntry)
{
    const std::vector<SkelGenFile> arm = SkelGen_Make("arm");
    GameDataBuilder game;
    game.sprites.push_back(GameData_MakeSkeletonSprite(game.textures, "spr_arm", FileText(arm, "arm.json"),
                                                       FileText(arm, "arm.atlas"), {PageOf(arm, "arm.png")}, 1));
    ASSERT_TRUE(LoadSprites(game));
    const CSprite* s = Sprite_Data(0);
    const CSkeletonSprite* k = Sprite_Skeleton(s);
    ASSERT_TRUE(k && k->IsLoaded()) << Skeleton_GetLastError();
    EXPECT_EQ(k->GetAtlasPageTexture(0), s->frames[0]->texturePage);
    EXPECT_FALSE(k->IsPremultiplied());
}

TEST_F(SpriteTest, ArmListsSizeAndFrameCount)
{
    const std::vector<SkelGenFile> arm = SkelGen_Make("arm");
    GameDataBuilder game;
    game.sprites.push_back(GameData_MakeSkeletonSprite(game.textures, "spr_arm", FileText(arm, "arm.json"),
                                                       FileText(arm, "arm.atlas"), {PageOf(arm, "arm.png")}, 3));
    game.sprites[0].speed = 60;
    ASSERT_TRUE(LoadSprites(game));
    const CSprite* s = Sprite_Data(0);
    const CSkeletonSprite* k = Sprite_Skeleton(s);
    ASSERT_TRUE(k && k->IsLoaded());
    const struct {
        void (CSkeletonSprite::*list)(CDS_List*) const;
        std::vector<std::string> names;
    } lists[] = {
        {&CSkeletonSprite::ListAnimations, {"wave", "rest", "reach"}},
        {&CSkeletonSprite::ListSkins, {"default", "red", "blue"}},
        {&CSkeletonSprite::ListBones, {"root", "upper", "lower", "target", "marker"}},
        {&CSkeletonSprite::ListSlots, {"marker", "upper", "lower", "hit"}},
    };
    for (const auto& l : lists) {
        const int32_t list = DsList_CreateIndex();
        (k->*l.list)(DsList_GetChecked(list));
        EXPECT_EQ(ListStrings(list), l.names);
        DsList_DestroyIndex(list);
    }
    EXPECT_EQ(k->GetSlotAttachmentNames("upper"), std::vector<std::string>{"upper"});
    EXPECT_EQ(k->GetSlotAttachmentNames("hit"), std::vector<std::string>{"hitbox"});
    EXPECT_TRUE(k->GetSlotAttachmentNames("nope").empty());
    // Setup pose without a skin shows only the bounding box: the first skin
    // that shows regions sizes it (the arm x 0..88, y -8..8, and the 12 x 12
    // marker on the hand reaching to x 94).
    int32_t w = 0, h = 0;
    ASSERT_TRUE(k->ComputeSize(&w, &h));
    EXPECT_EQ(w, 94);
    EXPECT_EQ(h, 16);
    // One second at 60 frames a second.
    EXPECT_EQ(Sprite_GetAnimFrameCount(0), 60);
    // Counted in game frames the rate is the game's speed.
    Sprite_Data(0)->playbackSpeedType = SPRITE_SPEED_FRAMES_PER_GAME_FRAME;
    FrameTimer::SetFPS(40);
    EXPECT_EQ(Sprite_GetAnimFrameCount(0), 40);
    FrameTimer::SetFPS(0);
}

TEST_F(SpriteTest, SkeletonThatDoesNotLoadIsFramedAndCounted)
{
    GameDataBuilder game;
    game.sprites.push_back(GameData_MakeSkeletonSprite(game.textures, "spr_bad", R"({"bones": [{"name": 1}]})",
                                                       "p.png\nsize: 8,8\n", {Solid("p.png", 8, 8, 0xFFFFFFFF)}, 3));
    ASSERT_TRUE(LoadSprites(game));
    const CSprite* s = Sprite_Data(0);
    EXPECT_EQ(s->kind, SPRITE_KIND_SKELETON);
    EXPECT_EQ(s->frameCount, kSpriteSkeletonFrames);
    EXPECT_EQ(Sprite_Skeleton(s), nullptr);
    EXPECT_EQ(Sprite_GetAnimFrameCount(0), 1);
    EXPECT_EQ(Skeleton_GetErrorCount(), 1);
    const std::string last = Skeleton_GetLastError();
    EXPECT_EQ(last.rfind("Spine Error Detected: spr_bad - ", 0), 0u) << last;
    EXPECT_NE(last.find("not a string"), std::string::npos) << last;
}

TEST_F(SpriteTest, SkeletonLoadsFromFilesBesideTheJson)
{
    for (const SkelGenFile& f : SkelGen_Make("walker")) WriteFileBytes(m_folder + f.name, f.bytes);
    CSprite sprite;
    // The extension test ignores case; the atlas and page come from the
    // same folder and base name.
    std::filesystem::rename(m_folder + "walker.json", m_folder + "walker.JSON");
    std::filesystem::copy_file(m_folder + "walker.JSON", m_folder + "walker.json");
    ASSERT_TRUE(sprite.LoadFromFile("walker.JSON", 1, 0, false, false, 0, 0, false));
    EXPECT_EQ(sprite.kind, SPRITE_KIND_SKELETON);
    EXPECT_EQ(sprite.frameCount, kSpriteSkeletonFrames);
    const CSkeletonSprite* k = Sprite_Skeleton(&sprite);
    ASSERT_TRUE(k);
    ASSERT_EQ(k->GetAtlasPageCount(), 1);
    // The page is the sprite's own texture, made from the decoded image.
    const int32_t texture = k->GetAtlasPageTexture(0);
    EXPECT_GE(texture, 0);
    EXPECT_EQ(k->Data()->animations.size(), 2u);
    // Standing upright: the torso mesh is the widest part.
    EXPECT_EQ(sprite.width, 32);
    EXPECT_GT(sprite.height, 100);
    const int before = s_destroyed;
    sprite.Clear();
    EXPECT_EQ(s_destroyed, before + 1);  // the owned page texture went with it
}

TEST_F(SpriteTest, FilePagesAreCheckedAndSizedFromTheImage)
{
    const std::string json = R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r", "attachment": "q"}],
        "skins": [{"name": "default", "attachments": {"s": {"q": {}}}}]})";
    WriteFileBytes(m_folder + "s.json", Bytes(json.begin(), json.end()));
    // A page whose image is 4 x 2 where the atlas says 8 x 8: the decoded
    // size wins for the texture and the texture coordinates.
    const std::string atlas = "s.png\nsize: 8,8\nq\n  xy: 0,0\n  size: 4,2\n";
    WriteFileBytes(m_folder + "s.atlas", Bytes(atlas.begin(), atlas.end()));
    WriteFileBytes(m_folder + "s.png", MakePNG_RGBA(4, 2, Bytes(32, 0xFF)));
    CSprite sprite;
    // The load writes its three lines and nothing about the size.
    static std::string log;
    log.clear();
    Console_Settings().overlayLogHook = [](const char* text) { log += text; };
    const bool loaded = sprite.LoadFromFile("s.json", 1, 0, false, false, 0, 0, false);
    Console_Settings().overlayLogHook = nullptr;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(log, "First region name: q, x: 0, y: 0\nFirst page name: s.png, size: 4, 2\n"
                   "Default skin name: default\n");
    const skel::Atlas* a = Sprite_Skeleton(&sprite)->GetAtlas();
    EXPECT_EQ(a->pages[0].width, 4);
    EXPECT_FLOAT_EQ(a->regions[0].u2, 1.0f);
    EXPECT_FLOAT_EQ(a->regions[0].v2, 1.0f);
    EXPECT_EQ(sprite.width, 4);
    EXPECT_EQ(sprite.height, 2);

    // "RAW " pages: a short file is refused and leaves the page without a
    // texture; a whole one loads.
    const auto raw = [](uint32_t w, uint32_t h, size_t pixels) {
        Bytes b = {'R', 'A', 'W', ' '};
        for (uint32_t v : {w, h, 0u})
            for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        b.resize(b.size() + pixels * 4, 0x80);
        return b;
    };
    const std::string rawAtlas = "s.raw\nsize: 4,2\nq\n  xy: 0,0\n  size: 4,2\n";
    WriteFileBytes(m_folder + "s.atlas", Bytes(rawAtlas.begin(), rawAtlas.end()));
    WriteFileBytes(m_folder + "s.raw", raw(4, 2, 7));
    CSprite shortRaw;
    ASSERT_TRUE(shortRaw.LoadFromFile("s.json", 1, 0, false, false, 0, 0, false));
    EXPECT_EQ(Sprite_Skeleton(&shortRaw)->GetAtlasPageTexture(0), -1);
    WriteFileBytes(m_folder + "s.raw", raw(0x40000000u, 0x40000000u, 8));
    CSprite hugeRaw;
    ASSERT_TRUE(hugeRaw.LoadFromFile("s.json", 1, 0, false, false, 0, 0, false));
    EXPECT_EQ(Sprite_Skeleton(&hugeRaw)->GetAtlasPageTexture(0), -1);
    WriteFileBytes(m_folder + "s.raw", raw(4, 2, 8));
    CSprite wholeRaw;
    ASSERT_TRUE(wholeRaw.LoadFromFile("s.json", 1, 0, false, false, 0, 0, false));
    EXPECT_GE(Sprite_Skeleton(&wholeRaw)->GetAtlasPageTexture(0), 0);

    // A page name leaving the folder refuses the load: no skeleton, and the
    // image path then fails on the JSON text.
    const std::string escape = "../s.png\nsize: 8,8\n";
    WriteFileBytes(m_folder + "s.atlas", Bytes(escape.begin(), escape.end()));
    CSprite refused;
    EXPECT_FALSE(refused.LoadFromFile("s.json", 1, 0, false, false, 0, 0, false));
    EXPECT_EQ(Sprite_Skeleton(&refused), nullptr);
    // A missing atlas fails the same way.
    std::filesystem::remove(m_folder + "s.atlas");
    EXPECT_FALSE(refused.LoadFromFile("s.json", 1, 0, false, false, 0, 0, false));
}

TEST(SkeletonSprite, PathsSplitOnTheLastSeparatorAndDot)
{
    const struct {
        const char* path;
        const char* folder;
        const char* base;
    } cases[] = {
        {"/a/b.c/walker.json", "/a/b.c/", "walker"},
        {"a\\b\\arm.x.json", "a\\b\\", "arm.x"},
        {"plain.json", "", "plain"},
        {"dir.v2/noext", "dir.v2/", "noext"},
    };
    for (const auto& c : cases) {
        std::string folder, base;
        CSkeletonSprite::SplitPath(c.path, &folder, &base);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(base, c.base) << c.path;
    }
}

TEST(SkeletonGenerator, CommittedFilesMatchTheGenerator)
{
    const std::string folder = std::string(RUNNER_SOURCE_DIR) + "/data/demo/skeletons/";
    for (const SkelGenFile& f : SkelGen_All())
        EXPECT_EQ(ReadFileBytes(folder + f.name), f.bytes) << f.name << ": run skelgen data/demo/skeletons";
}
