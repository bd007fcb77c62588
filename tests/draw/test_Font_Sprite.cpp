// Sprite fonts: the characters and frames they take, the space they add,
// proportional advances, the game's own character map, replacing and
// deleting fonts.
#include "Font_Fixture.h"

#include "draw/Font.h"
#include "draw/Font_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

TEST_F(FontTest, SpriteFontAppendsASpaceWithTheWidestShift)
{
    // Two characters on a five-frame sprite, proportional: frame 0 is 6
    // wide from x 2, frame 1 is 9 wide from x 0.
    const int32_t sprite = MakeSprite(5, 12, 16, {2, 0}, {6, 9});
    const int32_t id = Font_AddSpriteExt(sprite, "AB", true, 1);
    ASSERT_GE(id, 0);
    CFontDV* font = Font_Data(id);
    ASSERT_EQ(font->glyphs.size(), 3u);
    EXPECT_EQ(font->first, 32);
    EXPECT_EQ(font->last, 35);
    EXPECT_EQ(font->lineHeight, 16);
    EXPECT_EQ(font->GetGlyph('A')->w, 0);  // the frame
    EXPECT_EQ(font->GetGlyph('A')->offset, -2);
    EXPECT_EQ(font->GetGlyph('A')->shift, 7);
    EXPECT_EQ(font->GetGlyph('B')->w, 1);
    EXPECT_EQ(font->GetGlyph('B')->shift, 10);
    EXPECT_EQ(font->GetGlyph(' ')->shift, 10);
    EXPECT_EQ(font->sprite, sprite);
    EXPECT_STREQ(Font_Name(id), ("__newfont" + std::to_string(id)).c_str());

    // Not proportional: the sprite's width and the separation.
    const int32_t mono = Font_AddSprite(sprite, 'a', false, 3);
    ASSERT_GE(mono, 0);
    EXPECT_EQ(Font_Data(mono)->glyphs.size(), 6u);  // a..e and the space
    EXPECT_EQ(Font_Data(mono)->GetShift('e'), 15);
    EXPECT_EQ(Font_Data(mono)->GetShift(' '), 15);

    // A sprite without frames gives no font and no slot.
    const int32_t slots = Font_SlotCount();
    EXPECT_EQ(Font_AddSpriteExt(Sprite_AddBox(4, 4, 0, 0, 1, 0), "A", false, 0), -1);
    EXPECT_EQ(Font_SlotCount(), slots);
}

TEST_F(FontTest, TheGamesCharacterMapEndsInTheEuroSign)
{
    // 95 printable ASCII characters (the space among them) and the euro sign.
    std::string map;
    for (char c = 32; c < 127; ++c) map += c;
    map += "\xE2\x82\xAC";
    const int32_t id = Font_AddSpriteExt(MakeSprite(96, 8, 12), map.c_str(), false, 0);
    ASSERT_GE(id, 0);
    CFontDV* font = Font_Data(id);
    EXPECT_EQ(font->glyphs.size(), 96u);  // the map holds a space: none added
    ASSERT_NE(font->GetGlyph(0x20AC), nullptr);
    EXPECT_EQ(font->GetGlyph(0x20AC)->w, 95);
    EXPECT_EQ(font->GetGlyph('~')->w, 94);
    GR_Text_SetFont(id);
    EXPECT_EQ(GR_Text_Width("10 \xE2\x82\xAC", -1), 32);
}

TEST_F(FontTest, ReplaceAndDeleteKeepOtherIds)
{
    const int32_t sprite = MakeSprite(3, 8, 8);
    const int32_t a = Font_AddSprite(sprite, 'A', false, 0);
    const int32_t b = Font_AddSprite(sprite, 'a', false, 0);
    EXPECT_TRUE(Font_Delete(a));
    EXPECT_FALSE(Font_Delete(a));
    EXPECT_FALSE(Font_Exists(a));
    EXPECT_STREQ(Font_Name(a), "<undefined>");
    EXPECT_TRUE(Font_Exists(b));
    EXPECT_EQ(Font_Count(), 1);
    // Replacing fills the empty slot; an id past the table is refused.
    EXPECT_TRUE(Font_ReplaceSprite(a, sprite, '0', false, 0));
    EXPECT_NE(Font_Data(a)->GetGlyph('2'), nullptr);
    EXPECT_FALSE(Font_ReplaceSprite(Font_SlotCount(), sprite, '0', false, 0));
    // Selecting a missing font falls back to the built-in one.
    GR_Text_SetFont(a + 100);
    EXPECT_EQ(GR_Text_GetFont(), -1);
    EXPECT_EQ(GR_Text_SelectFont()->GetShift('A'), 9);
}

}  // namespace
