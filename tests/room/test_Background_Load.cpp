// Tilesets from the BGND chunk: the record's fields and frame table, the
// checks that refuse a bad chunk, the stretch of legacy backgrounds (ROOM
// is written before BGND) and the cameras room views get at load.
#include <gtest/gtest.h>

#include "data/GameFile_Fixture.h"
#include "room/Camera.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "sprite/Background_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

class BackgroundLoadTest : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        SetCompiledCode(kSampleCode);
    }
    void TearDown() override
    {
        Room_Shutdown();
        Background_Clear();
        TPE_Clear();
        Camera_Manager().Clear();
        GameFileTest::TearDown();
    }
    // Two tilesets (the second in slot 2, slot 1 empty): 8 x 8 tiles in a
    // 3 x 2 image, tile 4 animating [4, 5].
    GameDataBuilder TilesetGame()
    {
        GameDataBuilder game = SampleGame();
        GameDataImage image;
        image.name = "tiles";
        image.width = 24, image.height = 16;
        image.rgba.assign(24 * 16 * 4, 255);
        game.tilesets.push_back(GameData_MakeTileset(game.textures, "ts_ground", image, 8, 8, 1, {{4, {4, 5}}},
                                                     250000, 256, GameDataPageFormat::PNG, -1));
        GameDataTileset second = game.tilesets[0];
        second.name = "ts_old";
        second.layoutVersion = 1;
        game.tilesets.push_back(second);
        return game;
    }
    bool LoadGame(const std::vector<uint8_t>& bytes) { return LoadBytes(bytes) && LoadGameData(); }
};

TEST_F(BackgroundLoadTest, TilesetRecordsAreRead)
{
    GameDataBuilder game = TilesetGame();
    GameDataRoom& room = game.rooms[0];
    room.width = 1000, room.height = 500;
    room.backgrounds = {{.visible = true, .index = 0, .stretch = true}, {.visible = true, .index = 9, .stretch = true}};
    room.views = {{.enabled = true, .viewX = 5, .viewW = 320, .viewH = 200, .followObject = 1},
                  {.enabled = false}};
    room.flags = 1;
    ASSERT_TRUE(LoadGame(game.Build())) << Log();

    const CBackground* b = Background_Data(0);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(Background_Name(0), "ts_ground");
    EXPECT_EQ(b->tileWidth, 8);
    EXPECT_EQ(b->hsep, 1);
    EXPECT_EQ(b->columns, 3u);
    EXPECT_EQ(b->tileCount, 6);
    EXPECT_EQ(b->frameCount, 2);
    EXPECT_EQ(b->frameLength, 250000);
    EXPECT_EQ(b->width, 30u);  // 3 columns of 8 + 2 separators
    EXPECT_EQ(b->FrameTile(4, 1), 5u);
    EXPECT_EQ(b->FrameTile(3, 1), 3u);
    const CBackground* old = Background_Data(1);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->tileCount, 0);  // layout version 1: no tile fields
    EXPECT_EQ(old->frames, nullptr);
    EXPECT_STREQ(Background_Name(7), "<undefined>");
    EXPECT_EQ(Background_FindByName("ts_old"), 1);

    // ROOM came before BGND: the stretch applied once both were read.
    const CRoom* r = Room_Data(0);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->backgrounds[0].xscale, 1000.0f / 30.0f);
    EXPECT_FLOAT_EQ(r->backgrounds[0].yscale, 500.0f / 20.0f);
    EXPECT_EQ(r->backgrounds[1].xscale, 1);

    // Views got cameras from their records, in slots later cameras never take.
    const CCamera* c = Camera_Manager().GetCamera(r->views[0].cameraId);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetViewX(), 5);
    EXPECT_EQ(c->GetViewWidth(), 320);
    EXPECT_EQ(c->target, 1);
    EXPECT_NE(Camera_Manager().GetCamera(r->views[1].cameraId), nullptr);
    EXPECT_GT(Camera_Manager().CreateCamera(), r->views[1].cameraId);
}

TEST_F(BackgroundLoadTest, BadChunksAreRefused)
{
    const std::vector<uint8_t> good = TilesetGame().Build();
    const uint32_t chunk = FindChunkData(good, "BGND");
    ASSERT_NE(chunk, 0u);
    const uint32_t record = ReadU32(&good[chunk + 4]);
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    } cases[] = {
        {"frame table past the chunk", record + 48, 1000},
        {"overflowing frame table", record + 44, 0x80000000u},
        {"page entry naming nothing", record + 16, 12},
        {"record outside the file", chunk + 4, 0x7FFFFFF0u},
        {"huge tile width", record + 24, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        WriteU32(bytes, c.at, c.value);
        EXPECT_FALSE(LoadGame(bytes)) << c.what;
        EXPECT_NE(Log().find("BGND chunk"), std::string::npos) << c.what;
        Log().clear();
    }
}

}  // namespace
