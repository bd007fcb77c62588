// Loading game files made by the data writer, with the console text of the
// load collected for the checks.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/Game_File.h"

// How often the header pass registered the builtins (InitDVLFunctions is
// the runner's; the tests count the calls instead).
extern int g_builtinRegistrations;

class GameFileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the bytes to a file of this test, loads it and runs the header
    // pass; false when either refuses it.
    bool LoadBytes(const std::vector<uint8_t>& bytes);
    bool Load(const GameDataBuilder& game) { return LoadBytes(game.Build()); }
    std::string TempPath(const std::string& suffix) const;

    // Everything the consoles printed since SetUp.
    static std::string& Log();
};

// Byte position of the data of the first chunk with this tag, or 0.
uint32_t FindChunkData(const std::vector<uint8_t>& bytes, const char* tag);
inline uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void WriteU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}
