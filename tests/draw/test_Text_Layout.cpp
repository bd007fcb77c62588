// Line splitting, block placement, measuring and layout boxes, with
// sprite fonts of known advances; what is drawn is read from the trace.
#include "Font_Fixture.h"

#include "data/Game_File.h"
#include "draw/Font.h"
#include "draw/Font_Table.h"

namespace {

using Lines = std::vector<std::u32string>;

TEST_F(FontTest, SplitsAtLineBreaks)
{
    MonoFont("ABC ", 10, 20);
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"A\r\nB", {U"A", U"B"}},
        {"A\n\rB", {U"A", U"B"}},
        {"A\n\nB", {U"A", U"", U"B"}},
        {"A\n", {U"A"}},
        {"", {}},
        {"\r\n", {U""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text, -1), c.lines) << c.text;
        EXPECT_EQ(Split(c.text, 1000), c.lines) << c.text << " wrapped";
    }
}

TEST_F(FontTest, WrapsAtSpacesAndByUnscaledAdvances)
{
    const int32_t font = MonoFont("ABC ", 10, 20);
    // 30 pixels: "AB C" would be 40.
    EXPECT_EQ(Split("AB CA BB", 30), (Lines{U"AB", U"CA", U"BB"}));
    // A word wider than the width overflows to the next break.
    EXPECT_EQ(Split("ABCABC A", 30), (Lines{U"ABCABC", U"A"}));
    // The font's x scale does not change where lines break.
    Font_Data(font)->xscale = 2;
    EXPECT_EQ(Split("AB CA BB", 30), (Lines{U"AB", U"CA", U"BB"}));
    // Width 0 fits nothing: the lines so far are kept, no more.
    EXPECT_TRUE(Split("AB", 0).empty());
    EXPECT_EQ(Split("A\nB", 0).size(), 0u);
}

TEST_F(FontTest, StrayContinuationBytesStayInsideTheBuffer)
{
    MonoFont("AZ", 10, 20);
    // The count sees A and Z; the decoder takes each run of three 0xBF
    // bytes as one more character. The buffer holds what was counted.
    const Lines lines = Split("A\xBF\xBF\xBF\xBF\xBF\xBFZ", -1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][0], U'A');
}

TEST_F(FontTest, PlacesBlocksByAlignment)
{
    MonoFont("ABCDEFG", 7, 20);
    // Separation 0 spaces lines by the line height; the measure keeps 0.
    GR_Text_Draw(0, 0, "A\nB", 0, -1);
    ASSERT_EQ(s_traced.size(), 2u);
    EXPECT_EQ(s_traced[1].y, 20);
    EXPECT_EQ(GR_Text_Height("A\nB", 0, -1), 20);
    EXPECT_EQ(GR_Text_Height("A\nB", -1, -1), 40);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);

    // Centred: a line 7 wide shifts by the truncated half.
    s_traced.clear();
    GR_Text_SetHAlign(1);
    GR_Text_SetVAlign(1);
    GR_Text_Draw(100, 100, "A", -1, -1);
    ASSERT_EQ(s_traced.size(), 1u);
    EXPECT_EQ(s_traced[0].x, 97);
    EXPECT_EQ(s_traced[0].y, 90);
    // Right and bottom over three lines 30 apart.
    s_traced.clear();
    GR_Text_SetHAlign(2);
    GR_Text_SetVAlign(2);
    GR_Text_Draw(100, 100, "AB\nA\nABC", 30, -1);
    ASSERT_EQ(s_traced.size(), 3u);
    EXPECT_EQ(s_traced[0].x, 86);
    EXPECT_EQ(s_traced[0].y, 100 - 20 - 60);
    EXPECT_EQ(s_traced[2].x, 79);
    EXPECT_EQ(GR_Text_Width("AB\nA\nABC", -1), 21);
    // Values other than 1 and 2 are stored as 0.
    GR_Text_SetHAlign(7);
    EXPECT_EQ(GR_Text_GetHAlign(), 0);
}

TEST_F(FontTest, LayoutBoxes)
{
    MonoFont("ABCD ", 10, 20);
    TStringList list;
    float width = 0, height = 0;
    // Without wrapping: one line per paragraph, aligned to the widest (right),
    // no paragraph spacing between lines, the frame height ignored.
    GR_Text_LayoutBox("AB\nABCD\n\nA", &list, 500, 500, 2 | (2 << 8), false, 0, 3, 100, &width, &height);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(list.items[0].x, 20);
    EXPECT_EQ(list.items[1].y, 23);
    EXPECT_EQ(list.items[2].x, 30);
    EXPECT_FALSE(list.items[0].lastLine);
    EXPECT_TRUE(list.items[2].lastLine);
    EXPECT_EQ(height, 3 * 23 - 3);

    // Justified and wrapped at 55: a word joins while its width and the
    // line's (spaces between not counted) fit; the last line of a paragraph
    // and one-word lines are not stretched.
    GR_Text_LayoutBox("AB AB ABCD A B", &list, 55, 100, 3, true, 0, 0, 0, &width, &height);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(list.items[0].text)), U"AB AB");
    EXPECT_EQ(list.items[0].words, 2);
    EXPECT_FLOAT_EQ(list.items[0].wordSpacing, 5);
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(list.items[1].text)), U"ABCD A");
    EXPECT_TRUE(list.items[2].lastLine);
    EXPECT_EQ(list.items[2].wordSpacing, 0);
    GR_Text_LayoutBox("ABCDABCD AB", &list, 55, 100, 3, true, 0, 0, 0, &width, &height);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.items[0].words, 1);
    EXPECT_EQ(list.items[0].wordSpacing, 0);
    // Vertical centring moves every line by half the free height.
    GR_Text_LayoutBox("A", &list, 55, 100, 1 << 8, true, 0, 0, 0, &width, &height);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.items[0].y, 40);
}

// The built-in default font of a version-2 game: its line is 21 pixels
// and every glyph advances 9; the legacy font of a version-1 game measures
// by its own tallest glyph.
TEST_F(FontTest, TheBuiltInFontsLine)
{
    const int32_t major = g_GameFile.header.majorVersion;
    g_GameFile.header.majorVersion = 2;
    GR_Text_Shutdown();
    GR_Text_SetFont(-1);
    EXPECT_EQ(GR_Text_Height("abc", -1, -1), 21);
    EXPECT_EQ(GR_Text_Height("A\r\nB", -1, -1), 42);
    EXPECT_EQ(GR_Text_Width("abc", -1), 27);
    EXPECT_EQ(GR_Text_DefaultFont()->lineHeight, 21);
    GR_Text_Shutdown();
    g_GameFile.header.majorVersion = 1;
    EXPECT_EQ(GR_Text_DefaultFont()->texelInset, 0.5f);
    EXPECT_LT(GR_Text_DefaultFont()->lineHeight, 21);
    GR_Text_Shutdown();
    g_GameFile.header.majorVersion = major;
}

}  // namespace
