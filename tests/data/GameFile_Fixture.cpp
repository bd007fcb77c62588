#include "GameFile_Fixture.h"

#include <fstream>

#include "host/Console.h"

int g_builtinRegistrations = 0;
void InitDVLFunctions() { ++g_builtinRegistrations; }

std::string& GameFileTest::Log()
{
    static std::string log;
    return log;
}

void GameFileTest::SetUp()
{
    Log().clear();
    g_builtinRegistrations = 0;
    Console_Settings().overlayLogHook = [](const char* text) { Log() += text; };
}

void GameFileTest::TearDown()
{
    GameFile_Free();
    GameFile_Settings() = GameFileSettings{};
    Console_Settings().overlayLogHook = nullptr;
}

std::string GameFileTest::TempPath(const std::string& suffix) const
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return ::testing::TempDir() + name + suffix;
}

bool GameFileTest::LoadBytes(const std::vector<uint8_t>& bytes)
{
    std::string path = TempPath(".win");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!RunnerLoadGame(path.c_str())) return false;
    return GetHeaderInformation(g_GameFile.image, g_GameFile.size);
}

uint32_t FindChunkData(const std::vector<uint8_t>& bytes, const char* tag)
{
    for (uint32_t at = 8; at + 8 <= bytes.size(); at += 8 + ReadU32(&bytes[at + 4]))
        if (std::memcmp(&bytes[at], tag, 4) == 0) return at + 8;
    return 0;
}
