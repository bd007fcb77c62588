// The header of the game file, written by the data writer and read back by
// both passes.
#include "GameFile_Fixture.h"

namespace {

// Sets nothing but the room names, so the header and room order keep the builder's own values
// until a test changes them. The rooms take indices 0, 1 and 2 in the order of the list.
GameDataBuilder ThreeRoomGame()
{
    GameDataBuilder game;
    for (const char* name : {"room_a", "room_b", "room_c"}) game.rooms.emplace_back().name = name;
    return game;
}

// Reads the order back through the loader's accessor, so it needs a loaded file; the count in the
// header bounds the loop.
std::vector<int32_t> RoomOrder()
{
    std::vector<int32_t> order;
    for (uint32_t i = 0; i < g_GameFile.header.roomOrderCount; ++i)
        order.push_back(GameFile_RoomOrder(i));
    return order;
}

}  // namespace

TEST_F(GameFileTest, EveryHeaderFieldSurvivesBothPasses)
{
    GameDataBuilder game = ThreeRoomGame();
    // A reference into the builder: what is set through it is what Load writes, and the checks at
    // the end compare against the same fields. The format and major versions are not set here, so
    // the 17 and 2 expected below come from the builder.
    GameDataHeader& h = game.header;
    h.debuggerDisabled = 0;
    h.configName = "Beta";
    h.firstInstanceId = 123456;
    h.firstTileId = 7654321;
    h.gameId = -5;
    h.gameName = "quest";
    h.displayName = "Quest Online";
    h.gameSpeed = 30.5f;
    h.windowWidth = 800;
    h.windowHeight = 600;
    h.infoFlags = kInfoFlag_Fullscreen | kInfoFlag_NoExternalCalls | kInfoFlag_ExtensionFlag;
    // Bits 57 and 2 are set, one in each 32-bit half, so losing or swapping a half would show.
    h.optionWord = 0x0200000000000004ull;
    // No room stands at its own index, so an order rebuilt as 0, 1, 2 would fail.
    game.roomOrder = std::vector<int32_t>{2, 0, 1};

    ASSERT_TRUE(Load(game)) << Log();
    // The count is 1 here and still 1 after LoadGameData: the second pass must not register the
    // built-ins again.
    EXPECT_EQ(g_builtinRegistrations, 1);
    EXPECT_TRUE(Data_IsVersion2());
    EXPECT_TRUE(g_GameFile.codeFormat15);
    EXPECT_TRUE(g_GameFile.noExternalCalls);
    EXPECT_TRUE(g_GameFile.extensionFlag);
    EXPECT_GT(g_GameFile.stringCount, 0u);

    // The dispatch pass reads the header again; the values must not move.
    ASSERT_TRUE(LoadGameData()) << Log();
    EXPECT_EQ(g_builtinRegistrations, 1);
    const GameHeader& r = g_GameFile.header;
    EXPECT_EQ(r.debuggerDisabled, 0);
    EXPECT_EQ(r.formatVersion, 17);
    EXPECT_EQ(r.configName, "Beta");
    EXPECT_EQ(r.firstInstanceId, 123456);
    EXPECT_EQ(r.firstTileId, 7654321);
    EXPECT_EQ(r.gameId, -5);
    EXPECT_EQ(r.gameName, "quest");
    EXPECT_EQ(r.displayName, "Quest Online");
    EXPECT_EQ(r.majorVersion, 2);
    EXPECT_FLOAT_EQ(r.gameSpeed, 30.5f);
    EXPECT_EQ(r.windowWidth, 800);
    EXPECT_EQ(r.windowHeight, 600);
    EXPECT_EQ(r.infoFlags, h.infoFlags);
    EXPECT_EQ(r.optionWord, h.optionWord);
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{2, 0, 1}));

    const GameFileChunk* rooms = GameFile_FindChunk(GameFile_Tag("ROOM"));
    ASSERT_NE(rooms, nullptr);
    EXPECT_EQ(ReadU32(rooms->data), 3u);
    // Word 0 of the chunk is the room count and the record offsets follow, so word 2 belongs to
    // room 1, room_b. Offsets count from the start of the image, and a record's first word refers
    // to its name.
    const uint8_t* record = g_GameFile.image + ReadU32(rooms->data + 4 * 2);
    EXPECT_STREQ(GameFile_String(ReadU32(record)), "room_b");
}

// Each format version ends the header at its own place; the room order, the
// window size, the display name and the option word must be found there.
TEST_F(GameFileTest, HeaderLayoutFollowsTheFormatVersion)
{
    // The flags say which fields the header of that format holds: the window size from 8, the
    // display name from 10, the option word from 12.
    struct Case {
        uint8_t formatVersion;
        bool window, displayName, optionWord;
    };
    const Case cases[] = {
        {7, false, false, false},  {8, true, false, false},  {9, true, false, false},
        {10, true, true, false},   {11, true, true, false},  {12, true, true, true},
        {13, true, true, true},    {14, true, true, true},   {15, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.formatVersion));
        GameDataBuilder game = ThreeRoomGame();
        game.header.formatVersion = c.formatVersion;
        game.header.windowWidth = 320;
        game.header.displayName = "Shown";
        game.header.optionWord = 0x10;
        // Two entries for three rooms: the length must come from the order's own count, not from
        // the number of rooms.
        game.roomOrder = std::vector<int32_t>{1, 2};
        ASSERT_TRUE(Load(game)) << Log();
        ASSERT_TRUE(LoadGameData()) << Log();
        const GameHeader& h = g_GameFile.header;
        EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{1, 2}));
        // A field the format lacks must not pick up neighbouring bytes: the width reads 0, the
        // display name its default and the option word all ones.
        EXPECT_EQ(h.windowWidth, c.window ? 320 : 0);
        EXPECT_EQ(h.displayName, c.displayName ? "Shown" : kDefaultDisplayName);
        EXPECT_EQ(h.optionWord, c.optionWord ? 0x10u : ~uint64_t(0));
        EXPECT_EQ(g_GameFile.codeFormat15, c.formatVersion >= 15);
        // Below format 8 the room order's count stands where the major
        // version would: two rooms must not make a version-2 file.
        EXPECT_EQ(Data_IsVersion2(), c.formatVersion >= 8);
        GameFile_Free();
    }
}

TEST_F(GameFileTest, VersionTwoFilesCarryTheGameSpeed)
{
    struct Case {
        int32_t majorVersion;
        bool version2;
        float gameSpeed;
    };
    // The speed is set to 50 in each case, but a file of major version 1 must read 0.
    for (Case c : {Case{1, false, 0}, Case{2, true, 50}, Case{3, true, 50}}) {
        SCOPED_TRACE(c.majorVersion);
        GameDataBuilder game = ThreeRoomGame();
        game.header.majorVersion = c.majorVersion;
        game.header.gameSpeed = 50;
        ASSERT_TRUE(Load(game)) << Log();
        EXPECT_EQ(Data_IsVersion2(), c.version2);
        EXPECT_EQ(g_GameFile.header.gameSpeed, c.gameSpeed);
        GameFile_Free();
    }
}

TEST_F(GameFileTest, AbsentNamesKeepTheirDefaults)
{
    GameDataBuilder game = ThreeRoomGame();
    game.header.displayName = "";
    std::vector<uint8_t> bytes = game.Build();
    // Word 2 of the chunk, at byte 8 of its data, refers to the configuration name. It is zeroed
    // in the built bytes because an empty name in the builder is the other case, tested below.
    WriteU32(bytes, FindChunkData(bytes, "GEN8") + 4 * 2, 0);  // no configuration name
    ASSERT_TRUE(LoadBytes(bytes)) << Log();
    EXPECT_EQ(g_GameFile.header.configName, "Default");
    EXPECT_EQ(g_GameFile.header.displayName, "Made with Dravon");
    GameFile_Free();

    // Only an absent name takes the default: an empty one is kept.
    game.header.configName = "";
    ASSERT_TRUE(Load(game)) << Log();
    EXPECT_EQ(g_GameFile.header.configName, "");
}

// The game name becomes the save area's folder: a name that would leave
// the folder meant for it is refused.
TEST_F(GameFileTest, GameNameMustBeAPlainFolderName)
{
    for (const char* name : {"../../.ssh", "/etc", "saves/../../x", "a/b", ".", ".."}) {
        GameDataBuilder game = ThreeRoomGame();
        game.header.gameName = name;
        Log().clear();
        EXPECT_FALSE(Load(game)) << name;
        EXPECT_NE(Log().find("GEN8 chunk, byte "), std::string::npos) << Log();
        EXPECT_NE(Log().find("the game name \"" + std::string(name) + "\" is not a plain folder name"),
                  std::string::npos)
            << Log();
        GameFile_Free();
    }
    // Dots are refused only when they make up the whole name, as in "." and "..", and a backslash
    // does not count as a separator.
    for (const char* name : {"Wait...", "..x", "My Game", "\\server"}) {
        GameDataBuilder game = ThreeRoomGame();
        game.header.gameName = name;
        EXPECT_TRUE(Load(game)) << name << Log();
        EXPECT_EQ(g_GameFile.header.gameName, name);
        GameFile_Free();
    }
}

TEST_F(GameFileTest, InAWindowClearsTheFullscreenFlagInBothPasses)
{
    GameDataBuilder game = ThreeRoomGame();
    // Bits 0 and 1 are set; the setting must clear bit 0 alone, which leaves 0x2.
    game.header.infoFlags = 0x3;
    GameFile_Settings().inAWindow = true;
    ASSERT_TRUE(Load(game)) << Log();
    EXPECT_EQ(g_GameFile.header.infoFlags, 0x2u);
    // This pass reads the header again, so the flag has to be cleared a second time or it would
    // come back.
    ASSERT_TRUE(LoadGameData()) << Log();
    EXPECT_EQ(g_GameFile.header.infoFlags, 0x2u);
}
