// Mapping the game file: large files refused from their container head,
// close requests during a load, and what a release gives back.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "GameFile_Fixture.h"
#include "data/Script_Table.h"
#include "script/Code_Table.h"

namespace {

constexpr uint64_t kGiB = uint64_t(1) << 30;

// Bytes this process has taken in through read calls so far.
uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A container head: "FORM" and the container size.
std::vector<uint8_t> FormHead(uint32_t containerSize)
{
    std::vector<uint8_t> head = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    WriteU32(head, 4, containerSize);
    return head;
}

// A file of `size` bytes that holds `head` and then holes: it takes no disk
// space, and reading it whole would take seconds.
void WriteSparseFile(const std::string& path, uint64_t size, const std::vector<uint8_t>& head)
{
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), ssize_t(head.size()));
    ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
    close(fd);
}

}  // namespace

TEST_F(GameFileTest, LargeFilesAreRefusedFromTheirContainerHeadAlone)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        uint64_t size;
        const char* message;
    };
    const Case cases[] = {
        {"no container head", {}, kGiB, "does not start with FORM"},
        {"container one byte short of the file", FormHead(uint32_t(kGiB - 9)), kGiB,
         "unexpected size 1073741824 szFORM 1073741815"},
        {"file past what a container can hold", FormHead(0xFFFFFFFFu), 5 * kGiB,
         "unexpected size 5368709120 szFORM -1"},
        {"container of the largest size", FormHead(0xFFFFFFFFu), 0x100000007u,
         "too large: 4294967303 bytes"},
    };
    const std::string path = TempPath(".win");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSparseFile(path, c.size, c.head);
        Log().clear();
        const uint64_t before = BytesRead();
        EXPECT_FALSE(RunnerLoadGame(path.c_str()));
        EXPECT_LT(BytesRead() - before, uint64_t(1) << 16);
        EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
        EXPECT_EQ(g_GameFile.image, nullptr);
    }
    std::remove(path.c_str());
}

TEST_F(GameFileTest, ACloseRequestStopsALoadBetweenItsPieces)
{
    // A valid container head over 1 GiB of holes.
    const std::string path = TempPath(".win");
    WriteSparseFile(path, kGiB, FormHead(uint32_t(kGiB - 8)));
    static int asked;
    asked = 0;
    GameFile_Settings().closeRequested = [] { return ++asked >= 2; };
    EXPECT_FALSE(RunnerLoadGame(path.c_str()));
    // Asked before the first piece and, the request having come, before the
    // second.
    EXPECT_EQ(asked, 2);
    EXPECT_NE(Log().find("stopped by a close request"), std::string::npos) << Log();
    EXPECT_EQ(g_GameFile.image, nullptr);
    std::remove(path.c_str());

    // The passes look between chunks.
    GameFile_Settings().closeRequested = nullptr;
    SetCompiledCode(kSampleCode);
    ASSERT_TRUE(Load(SampleGame())) << Log();
    Log().clear();
    GameFile_Settings().closeRequested = [] { return true; };
    EXPECT_FALSE(LoadGameData());
    EXPECT_NE(Log().find("stopped by a close request"), std::string::npos) << Log();
    EXPECT_EQ(GameFile_FindChunk(GameFile_Tag("GEN8")), nullptr);
}

// A file cut short by another thread between the load's pieces is refused
// as changed; one cut short once the load is done no longer reaches the
// game's bytes, which the passes then read whole.
TEST_F(GameFileTest, AFileTruncatedDuringOrAfterTheLoadNeverKillsTheRunner)
{
    SetCompiledCode(kSampleCode);
    const std::vector<uint8_t> bytes = SampleGame().Build();
    static std::string s_path;
    s_path = TempPath(".win");
    const auto write = [&] {
        std::ofstream(s_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const auto truncateElsewhere = [](off_t size) {
        std::thread([size] { ASSERT_EQ(truncate(s_path.c_str(), size), 0); }).join();
    };

    for (off_t size : {off_t(0), off_t(bytes.size() / 2)}) {
        SCOPED_TRACE(size);
        write();
        static off_t s_size;
        s_size = size;
        static bool s_cut;
        s_cut = false;
        GameFile_Settings().closeRequested = [] {
            if (!s_cut) std::thread([] { ASSERT_EQ(truncate(s_path.c_str(), s_size), 0); }).join();
            s_cut = true;
            return false;
        };
        Log().clear();
        EXPECT_FALSE(RunnerLoadGame(s_path.c_str()));
        EXPECT_TRUE(s_cut);
        EXPECT_NE(Log().find("Game file refused: " + s_path + " changed while loading"), std::string::npos) << Log();
        EXPECT_EQ(g_GameFile.image, nullptr);
    }
    GameFile_Settings().closeRequested = nullptr;

    write();
    ASSERT_TRUE(RunnerLoadGame(s_path.c_str())) << Log();
    truncateElsewhere(0);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < g_GameFile.size; ++i) sum += g_GameFile.image[i];
    EXPECT_GT(sum, 0u);
    ASSERT_TRUE(GetHeaderInformation(g_GameFile.image, g_GameFile.size)) << Log();
    EXPECT_TRUE(LoadGameData()) << Log();
    EXPECT_TRUE(PrepareGame()) << Log();
    std::remove(s_path.c_str());
}

// Room and instance creation code fill the runtime code table; a release
// empties it, so that game after game does not grow it.
TEST_F(GameFileTest, ReleaseEmptiesTheRuntimeCodeTable)
{
    SetCompiledCode(kSampleCode);
    GameDataBuilder game = SampleGame();
    game.rooms[0].creationCode = "dvl_Script_scr_hello";
    game.rooms[0].instances[0].creationCode = "dvl_Script_scr_add";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(LoadAndPrepare(game)) << Log();
        // The room's entry, then the one instance's creation code (code
        // indices of -1 take no slot).
        EXPECT_EQ(Code_Count(), 2);
        ASSERT_NE(Code_Get(0), nullptr);
        EXPECT_STREQ(Code_Get(0)->name, "dvl_Script_scr_hello");
        const int entries = Code_ListCount();
        Script_Free();
        GameFile_Free();
        EXPECT_EQ(Code_Count(), 0);
        EXPECT_EQ(Code_Get(0), nullptr);
        // Both entries of the table are gone with it (the global code's too).
        EXPECT_EQ(Code_ListCount(), entries - 4);
    }
}
