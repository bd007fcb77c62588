// Sprites over the texture tests' device: files from the writer with their
// SPRT chunk read, and a batch of the tests' own that keeps every vertex
// the draw calls write.
#pragma once
#include <cstring>
#include <vector>

#include "data/Game_File.h"
#include "sprite/GR_Quads.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_Fixture.h"

struct CapturedBatch {
    struct Call {
        int kind;
        const D3DTexture* texture;
        int count;
    };
    std::vector<Call> calls;
    std::vector<QuadVertex> vertices;
};

// The vertices the captured calls wrote, in order.
std::vector<QuadVertex> CapturedVertices();

class SpriteTest : public TextureTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A 4 x 1 image per frame of the colours given (RGBA words, red low).
    static GameDataImage Solid(const std::string& name, uint32_t width, uint32_t height, uint32_t rgba);
    // Loads the texture chunks and then the sprite chunk of the file.
    bool LoadSprites(const GameDataBuilder& game);
    bool LoadSpriteBytes(std::vector<uint8_t> bytes);

    CapturedBatch m_batch;
    bool m_cullingOff = true;
};
