// A device of the tests' own behind the texture table (it records what it
// is asked and makes plain records, no GPU), and the texture chunks of a
// file from the writer read by their readers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GameData_Builder.h"

struct FakeTexture {
    int32_t width = 0, height = 0, id = -1;
    bool onGPU = false;
    bool fromImage = false;
    std::vector<uint8_t> pixels;  // uploaded or filled
    uint32_t option = 0;
    int32_t format = 6;  // the format it was made in (6: rgba8unorm)
};

class TextureTest : public ::testing::Test {
public:
    static FakeTexture* Fake(const struct D3DTexture* texture);
    static int s_destroyed;
    static int s_created;

protected:
    void SetUp() override;
    void TearDown() override;

    // Reads the TPAG, TGIN, TXTR and EMBI chunks of the file in file order
    // (or TXTR first) through their readers, as the loader's dispatch pass
    // would; false when one refuses. The image stays alive for the test.
    bool LoadTextures(const GameDataBuilder& game);
    bool LoadTextureBytes(std::vector<uint8_t> bytes, bool pagesFirst = false);

    std::vector<uint8_t> m_image;
    std::string m_folder;  // the game folder (ends in '/'), with the save area inside
    std::string m_saveFolder;
};
