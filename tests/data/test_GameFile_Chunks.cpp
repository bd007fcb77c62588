// The dispatch pass over the chunks, and files the loader must refuse
// without reading outside them.
#include <filesystem>
#include <functional>

#include "GameFile_Fixture.h"

namespace {

GameDataBuilder OneRoomGame()
{
    GameDataBuilder game;
    game.rooms.emplace_back().name = "room_start";
    return game;
}

std::vector<uint8_t> Word(uint32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

}  // namespace

TEST_F(GameFileTest, UnknownTagFailsTheLoadButTheWalkGoesOn)
{
    GameDataBuilder game = OneRoomGame();
    game.AddRawChunk("NINE", Word(0));
    game.AddRawChunk("QQQQ", {});  // size 0: skipped, so not unknown
    game.AddRawChunk("ZZZZ", Word(0));
    game.AddRawChunk("TPAG", Word(0));
    ASSERT_TRUE(Load(game)) << Log();
    EXPECT_FALSE(LoadGameData());
    EXPECT_NE(Log().find("unknown Chunk ZZZZ:"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("QQQQ"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Nine-slice resource type not handled yet"), std::string::npos);
    EXPECT_NE(GameFile_FindChunk(GameFile_Tag("TPAG")), nullptr);
    EXPECT_EQ(GameFile_FindChunk(GameFile_Tag("QQQQ")), nullptr);
}

TEST_F(GameFileTest, NineSliceChunkDoesNotFailTheLoad)
{
    GameDataBuilder game = OneRoomGame();
    game.AddRawChunk("NINE", Word(0));
    ASSERT_TRUE(Load(game)) << Log();
    EXPECT_TRUE(LoadGameData()) << Log();
    EXPECT_TRUE(PrepareGame());
}

TEST_F(GameFileTest, MissingGameFileIsReported)
{
    const std::string folder = TempPath("_folder");
    std::filesystem::create_directories(folder);
    for (const std::string& name : {TempPath("_absent.win"), folder, std::string()}) {
        SCOPED_TRACE(name);
        Log().clear();
        EXPECT_FALSE(RunnerLoadGame(name.c_str()));
        EXPECT_NE(Log().find("Unable to find game!!: " + name + "\n"), std::string::npos) << Log();
        EXPECT_EQ(g_GameFile.image, nullptr);
    }
}

// Each case damages a valid file; the header pass (or, for the room list,
// the dispatch pass) must refuse it with a message. ASan checks that nothing
// is read outside the image on the way.
TEST_F(GameFileTest, DamagedFilesAreRefused)
{
    using Damage = std::function<void(std::vector<uint8_t>&)>;
    auto gen8 = [](std::vector<uint8_t>& b) { return FindChunkData(b, "GEN8"); };
    struct Case {
        const char* what;
        Damage damage;
        const char* message;
        bool refusedByDispatch = false;
    };
    const Case cases[] = {
        {"container size one short",
         [](auto& b) { WriteU32(b, 4, uint32_t(b.size()) - 9); }, "unexpected size"},
        {"not a FORM file", [](auto& b) { b[0] = 'X'; }, "does not start with FORM"},
        {"shorter than a container head", [](auto& b) { b.resize(6); }, "does not start with FORM"},
        {"chunk size past the end",
         [&](auto& b) { WriteU32(b, gen8(b) - 4, ReadU32(&b[gen8(b) - 4]) + 1000); },
         "Chunk GEN8 at byte 8 runs past the end"},
        {"chunk head cut short",
         [](auto& b) {
             b.insert(b.end(), {'D', 'A', 'F', 'L'});
             WriteU32(b, 4, uint32_t(b.size()) - 8);
         },
         "runs past the end"},
        {"room order longer than the header",
         [&](auto& b) { WriteU32(b, gen8(b) + 128, 1000); }, "too short for format version 17"},
        {"header shorter than its format version",
         [&](auto& b) { b[gen8(b) + 1] = 20; b[gen8(b) - 4] = 40; },
         "too short for format version 20"},
        {"game name outside the file",
         [&](auto& b) { WriteU32(b, gen8(b) + 40, 0xFFFFFF00u); }, "game name (offset"},
        {"game name without its NUL",
         [&](auto& b) {
             b.insert(b.end(), {'D', 'A', 'F', 'L', 4, 0, 0, 0, 'a', 'b', 'c', 'd'});
             WriteU32(b, 4, uint32_t(b.size()) - 8);
             WriteU32(b, gen8(b) + 40, uint32_t(b.size()) - 2);
         },
         "game name (offset"},
        {"string list longer than its chunk",
         [](auto& b) { WriteU32(b, FindChunkData(b, "STRG"), 0x40000000u); },
         "STRG chunk's string list"},
        {"no header chunk",
         [](auto& b) {
             b = {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'D', 'A', 'F', 'L', 4, 0, 0, 0, 1, 2, 3, 4};
         },
         "no header chunk"},
        {"room record outside the file",
         [](auto& b) { WriteU32(b, FindChunkData(b, "ROOM") + 4, uint32_t(b.size())); },
         "ROOM chunk's record list", true},
        {"room list longer than its chunk",
         [](auto& b) { WriteU32(b, FindChunkData(b, "ROOM"), 100); }, "ROOM chunk's record list",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = OneRoomGame().Build();
        c.damage(bytes);
        Log().clear();
        bool headerRead = LoadBytes(bytes);
        if (c.refusedByDispatch) {
            ASSERT_TRUE(headerRead) << Log();
            EXPECT_FALSE(LoadGameData());
        } else {
            EXPECT_FALSE(headerRead);
        }
        EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
        GameFile_Free();
    }
}
