// The "FONT" chunk: version 16 and 17 records from the writer, glyph and
// kerning lookup with the substitute, and records that name bytes outside
// the file.
#include <cstring>

#include "Font_Fixture.h"
#include "GameData_Builder.h"
#include "data/Game_File.h"
#include "draw/Font.h"
#include "draw/Font_Table.h"

namespace {

GameDataGlyph Glyph(uint16_t ch, int16_t w, int16_t h, int16_t shift, std::vector<std::pair<int16_t, int16_t>> k = {})
{
    return GameDataGlyph{ch, 0, 0, w, h, shift, 0, std::move(k)};
}

class FontChunk : public FontTest {
protected:
    // Builds a file with the fonts in the format version and reads its FONT
    // chunk; the image stays alive for the test.
    bool Load(uint8_t version, std::vector<GameDataFont> fonts)
    {
        GameDataBuilder game;
        game.header.formatVersion = version;
        game.fonts = std::move(fonts);
        m_image = game.Build();
        return LoadImage(version);
    }
    bool LoadImage(uint8_t version)
    {
        g_GameFile.formBase = m_image.data();
        g_GameFile.formSize = uint32_t(m_image.size());
        g_GameFile.header.formatVersion = version;
        uint8_t* chunk = FontChunkData(&m_size);
        return chunk && Font_Load(chunk, m_size, m_image.data());
    }
    uint8_t* FontChunkData(uint32_t* size)
    {
        for (size_t at = 8; at + 8 <= m_image.size();) {
            uint32_t tag, length;
            std::memcpy(&tag, &m_image[at], 4);
            std::memcpy(&length, &m_image[at + 4], 4);
            if (tag == GameFile_Tag("FONT")) {
                *size = length;
                return &m_image[at + 8];
            }
            at += 8 + length;
        }
        return nullptr;
    }
    void TearDown() override
    {
        FontTest::TearDown();
        g_GameFile.formBase = nullptr;
        g_GameFile.formSize = 0;
    }
    static GameDataFont Sample()
    {
        GameDataFont f;
        f.name = "fnt_sample";
        f.faceName = "Sample Face";
        f.size = -12;
        f.first = 32;
        f.last = 127;
        f.glyphs = {Glyph('A', 8, 10, 9), Glyph('V', 8, 14, 9, {{'A', -2}, {'T', -1}, {'V', 1}}), Glyph(0x25AF, 6, 9, 7)};
        return f;
    }
    std::vector<uint8_t> m_image;
    uint32_t m_size = 0;
};

TEST_F(FontChunk, Version17And16Records)
{
    GameDataFont sdf = Sample();
    sdf.name = "fnt_sdf";
    sdf.sdfSpread = 4;
    sdf.glyphs.pop_back();
    ASSERT_TRUE(Load(17, {Sample(), sdf}));
    ASSERT_EQ(Font_Count(), 2);
    CFontDV* font = Font_Data(0);
    EXPECT_STREQ(Font_Name(0), "fnt_sample");
    EXPECT_EQ(Font_FindByName("fnt_sdf"), 1);
    EXPECT_EQ(Font_FindByName("FNT_SDF"), -1);
    EXPECT_STREQ(font->faceName, "Sample Face");
    EXPECT_EQ(font->size, 12);  // the absolute value of -12
    EXPECT_EQ(font->lineHeight, 14);  // 0 in the record: the tallest glyph
    EXPECT_FALSE(font->IsSDFEnabled());
    EXPECT_TRUE(Font_Data(1)->IsSDFEnabled());
    EXPECT_EQ(Font_Data(1)->GetSDFSpread(), 4);

    // Kerning of V after A; the substitute for an unknown character, none
    // in a font without it.
    const FontGlyph* v = font->GetGlyph('V');
    ASSERT_NE(v, nullptr);
    ASSERT_NE(font->FindKerning('A', v), nullptr);
    EXPECT_EQ(font->FindKerning('A', v)->amount, -2);
    EXPECT_EQ(font->FindKerning('B', v), nullptr);
    EXPECT_EQ(font->GetGlyph('Q'), font->GetGlyph(0x25AF));
    EXPECT_EQ(Font_Data(1)->GetGlyph('Q'), nullptr);
    const uint32_t line[] = {'A', 'Q', 'V', 0};
    EXPECT_EQ(font->GetTextWidth(line, 1), 9 + 1 + 7 + 1 + 9);
    EXPECT_EQ(Font_Data(1)->GetTextWidth(line, 0), 18);

    // Version 16: an integer size, no SDF, the tallest glyph's height.
    GameDataFont old = Sample();
    old.size = 10;
    old.sdfSpread = 4;
    old.lineHeight = 30;
    ASSERT_TRUE(Load(16, {old}));
    ASSERT_EQ(Font_Count(), 1);
    EXPECT_EQ(Font_Data(0)->size, 10);
    EXPECT_FALSE(Font_Data(0)->IsSDFEnabled());
    EXPECT_EQ(Font_Data(0)->lineHeight, 14);
    EXPECT_EQ(Font_Data(0)->GetGlyph('V')->count, 3);
}

TEST_F(FontChunk, RefusesRecordsThatLeaveTheFile)
{
    ASSERT_TRUE(Load(17, {Sample()}));
    const std::vector<uint8_t> good = m_image;
    uint32_t size;
    const size_t chunk = size_t(FontChunkData(&size) - m_image.data());
    uint32_t record;
    std::memcpy(&record, &m_image[chunk + 4], 4);
    uint32_t glyph0;
    std::memcpy(&glyph0, &m_image[record + 60], 4);
    const uint32_t huge = 0x7FFFFFF0u;
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        int bytes;
    } cases[] = {
        {"record offset", chunk + 4, huge, 4},
        {"face name", record + 4, huge, 4},
        {"page entry", record + 28, huge, 4},
        {"glyph count", record + 56, huge, 4},
        {"glyph offset", record + 60, huge, 4},
        {"odd glyph offset", record + 60, glyph0 + 1, 4},
        {"kerning count", glyph0 + 14, 0x7FFF, 2},
        {"negative kerning count", glyph0 + 14, 0x8000, 2},
    };
    for (const auto& c : cases) {
        m_image = good;
        std::memcpy(&m_image[c.at], &c.value, size_t(c.bytes));
        EXPECT_FALSE(LoadImage(17)) << c.what;
    }
    m_image = good;
    EXPECT_TRUE(LoadImage(17));
}

}  // namespace
