// Line splitting, block placement, measuring and layout boxes, with
// sprite fonts of known advances; what is drawn is read from the trace.
#include "Font_Fixture.h"

#include <string>

#include "data/Game_File.h"
#include "draw/Font.h"
#include "draw/Font_Builtins.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/RefString.h"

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
        // A pair's skipped half ends the pairing: a further line break
        // after CR LF is a line of its own, not the rest of the pair.
        {"A\r\n\nB", {U"A", U"", U"B"}},
        {"A\n\r\rB", {U"A", U"", U"B"}},
        {"A\r\n\r\nB", {U"A", U"", U"B"}},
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
    // After a word that stands alone, the next words are measured whole:
    // "AB AB" is 50 wide and a third AB no longer fits.
    for (const char* text : {"ABCDABCD AB AB AB", "ABCDABCD   AB AB AB"}) {
        GR_Text_LayoutBox(text, &list, 55, 100, 3, true, 0, 0, 0, &width, &height);
        ASSERT_EQ(list.Count(), 3) << text;
        EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(list.items[1].text)), U"AB AB") << text;
        EXPECT_EQ(list.items[1].width, 50) << text;
        EXPECT_FLOAT_EQ(list.items[1].wordSpacing, 5) << text;
        EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(list.items[2].text)), U"AB") << text;
    }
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

// The text library's text run draws each run as the separate state and
// draw calls would (draw_text unscaled, draw_text_transformed at a scale,
// the run's offset times the scale), in its colour or the call's, and
// leaves the default draw state; a block that is not eight values and four
// a run is refused.
TEST_F(FontTest, ATextRunDrawsAsItsSeparateCallsAndLeavesTheDefaultState)
{
    const int32_t font = MonoFont("ABC", 10, 20);
    int id = -1;
    // The text registrar installs the drawer.
    if (!Builtin_Find("draw_text", &id)) Font_RegisterTextBuiltins();
    static std::vector<std::string> errors;
    errors.clear();
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { errors.emplace_back(message); });
    auto text = [](const char* t) {
        RValue v = RValue_Undefined();
        RValue_InitString(&v, t);
        return v;
    };
    auto num = [](double d) {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        return v;
    };
    const RValue none = RValue_Undefined();
    auto run = [&](std::vector<RValue> args) {
        std::vector<RValue*> argv;
        for (RValue& a : args) argv.push_back(&a);
        s_traced.clear();
        Compiled_DrawTextRun(int(argv.size()), argv.data());
        for (RValue& a : args) RValue_ReleaseRefs(&a);
        return s_traced;
    };
    auto same = [](const std::vector<TracedLine>& a, const std::vector<TracedLine>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].text != b[i].text || a[i].x != b[i].x || a[i].y != b[i].y || a[i].font != b[i].font ||
                a[i].colour != b[i].colour)
                return false;
        return true;
    };
    auto separately = [&](int32_t h, int32_t v, auto draws) {
        s_traced.clear();
        GR_Text_SetFont(font);
        GR_Text_SetHAlign(h);
        GR_Text_SetVAlign(v);
        GR_Draw_SetAlphaDirect(0.5f);
        draws();
        const std::vector<TracedLine> out = s_traced;
        GR_Text_SetFont(-1);
        GR_Text_SetHAlign(0);
        GR_Text_SetVAlign(0);
        return out;
    };
    auto defaults = [&](const char* what) {
        EXPECT_EQ(GR_Text_GetFont(), -1) << what;
        EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, 0xFFFFFFu) << what;
        EXPECT_EQ(GR_Draw_GetAlpha(), 255u) << what;
        EXPECT_EQ(GR_Text_GetHAlign(), 0) << what;
        EXPECT_EQ(GR_Text_GetVAlign(), 0) << what;
    };

    // A plain text, centred, unscaled: draw_text with that state.
    const std::vector<TracedLine> plain = separately(1, 2, [&] {
        GR_Draw_SetColourDirect(255);
        GR_Text_Draw(100, 50, "AB\nC", -1, -1);
    });
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_TRUE(same(run({num(100), num(50), num(font), num(1), num(2), num(255), num(0.5), none, none, text("AB\nC"),
                          num(0), num(0)}),
                     plain));
    defaults("plain");

    // Two runs at scale 2: the first in the call's colour, the second in its own,
    // at the scale times its offset.
    const std::vector<TracedLine> runs = separately(0, 0, [&] {
        GR_Draw_SetColourDirect(65280);
        GR_Text_DrawTransformed(10, 20, "A", -1, -1, 2, 2, 0);
        GR_Draw_SetColourDirect(255);
        GR_Text_DrawTransformed(10 + 2 * 15.5, 20 + 2 * 3, "BC", -1, -1, 2, 2, 0);
    });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(same(run({num(10), num(20), num(font), num(0), num(0), num(65280), num(0.5), num(2), none, text("A"),
                          num(0), num(0), num(255), text("BC"), num(15.5), num(3)}),
                     runs));
    defaults("runs");

    // No run: the state is set and put back, nothing drawn.
    GR_Draw_SetColourDirect(255);
    EXPECT_TRUE(run({num(10), num(20), num(font), num(1), num(1), num(255), num(0.5), num(2)}).empty());
    defaults("no run");

    // Seven values, or a run short of its offset: refused, nothing drawn.
    EXPECT_TRUE(run({num(10), num(20), num(font), num(0), num(0), num(255), num(1)}).empty());
    EXPECT_TRUE(run({num(10), num(20), num(font), num(0), num(0), num(255), num(1), none, none, text("A"), num(0)})
                    .empty());
    EXPECT_EQ(errors.size(), 2u);
    Error_SetScriptHooks(nullptr, nullptr);
}

}  // namespace
