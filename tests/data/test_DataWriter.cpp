// The data writer's command-line path: the demo game the build writes from
// its manifest, and manifests it must refuse.
#include <filesystem>
#include <fstream>

#include "GameData_Manifest.h"
#include "GameFile_Fixture.h"

TEST_F(GameFileTest, DemoGameLoads)
{
    ASSERT_TRUE(RunnerLoadGame(RUNNER_DEMO_DATA)) << Log();
    ASSERT_TRUE(GetHeaderInformation(g_GameFile.image, g_GameFile.size)) << Log();
    ASSERT_TRUE(LoadGameData()) << Log();
    const GameHeader& h = g_GameFile.header;
    EXPECT_EQ(h.gameName, "demo");
    EXPECT_EQ(h.displayName, "Runner Demo");
    EXPECT_EQ(h.windowWidth, 1280);
    EXPECT_EQ(h.windowHeight, 720);
    EXPECT_EQ(h.gameSpeed, 60);
    EXPECT_TRUE(Data_IsVersion2());
    ASSERT_EQ(h.roomOrderCount, 1u);
    EXPECT_EQ(GameFile_RoomOrder(0), 0);

    const GameFileChunk* rooms = GameFile_FindChunk(GameFile_Tag("ROOM"));
    ASSERT_NE(rooms, nullptr);
    ASSERT_EQ(rooms->count, 1u);
    const uint8_t* record = g_GameFile.image + ReadU32(rooms->data + 4);
    EXPECT_STREQ(GameFile_String(ReadU32(record)), "room_start");
    EXPECT_EQ(ReadU32(record + 8), 1280u);
    EXPECT_EQ(ReadU32(record + 16), 60u);
    EXPECT_EQ(ReadU32(record + 24), 0x3A2A1Eu);  // "#1E2A3A" as blue-green-red
    EXPECT_EQ(ReadU32(record + 36) >> 16, 2u);   // record version

    // Every string record: its length word, then the text and its NUL.
    for (uint32_t i = 0; i < g_GameFile.stringCount; ++i) {
        uint32_t at = ReadU32(g_GameFile.stringOffsets + 4 * i);
        const char* text = GameFile_String(at + 4);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(ReadU32(g_GameFile.image + at), std::strlen(text));
    }
}

TEST_F(GameFileTest, ManifestMistakesNameTheKey)
{
    struct Case {
        const char* manifest;
        const char* message;
    };
    const Case cases[] = {
        {R"({"gameName":"g","rooms":[{"name":"r"}],"gameSpeeed":60})", "unknown key \"gameSpeeed\""},
        {R"({"gameName":"g","rooms":[]})", "\"rooms\" must be a list of at least one room"},
        {R"({"gameName":"g"})", "\"rooms\" is required"},
        {R"({"rooms":[{"name":"r"}]})", "\"gameName\" is required"},
        {R"({"gameName":"g","rooms":[{"width":5}]})", "rooms[0] needs a \"name\""},
        {R"({"gameName":"g","rooms":[{"name":"r","colour":"#12345G"}]})", "\"rooms[0].colour\" must be a colour"},
        {R"({"gameName":"g","rooms":[{"name":"r"},{"name":"r"}]})", "two rooms are named \"r\""},
        {R"({"gameName":"g","window":{"width":"640"},"rooms":[{"name":"r"}]})", "\"window.width\" must be a whole number"},
        {R"({"gameName":"g","formatVersion":256,"rooms":[{"name":"r"}]})", "\"formatVersion\" must be from 0 to 255"},
        {R"({"gameName":"g",)", "manifest.json: "},
    };
    const std::string folder = TempPath("_source");
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        std::ofstream(folder + "/manifest.json") << c.manifest;
        GameDataBuilder game;
        std::string error;
        EXPECT_FALSE(GameData_ReadManifest(folder, &game, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}
