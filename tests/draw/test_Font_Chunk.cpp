// The "FONT" chunk: version 16 and 17 records from the writer, glyph and
// kerning lookup with the substitute, and records that name bytes outside
// the file.
#include <cstring>

#include "Font_Fixture.h"
#include "GameData_Builder.h"
#include "data/Game_File.h"
#include "draw/Font.h"
#include "draw/Font_Builtins.h"
#include "draw/Font_Table.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"

namespace {

// Positional order is character, x, y, width, height, shift, offset, kerning pairs; x, y and
// offset stay 0. In a pair the first number is the preceding character and the second the amount,
// so {'A', -2} on V tightens "AV" by 2.
GameDataGlyph Glyph(uint16_t ch, int16_t w, int16_t h, int16_t shift, std::vector<std::pair<int16_t, int16_t>> k = {})
{
    return GameDataGlyph{ch, 0, 0, w, h, shift, 0, std::move(k)};
}

// Load builds m_image and hands over to LoadImage, which points the g_GameFile globals at it,
// finds the FONT chunk and runs Font_Load. A test may also patch m_image itself and call LoadImage
// again.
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
        // Set again on each load, since assigning m_image can move its bytes and leave the old
        // base pointer dangling.
        g_GameFile.formBase = m_image.data();
        g_GameFile.formSize = uint32_t(m_image.size());
        g_GameFile.header.formatVersion = version;
        // A separate statement, so m_size is filled before Font_Load reads it; with no FONT chunk
        // the null pointer ends the load as false.
        uint8_t* chunk = FontChunkData(&m_size);
        return chunk && Font_Load(chunk, m_size, m_image.data());
    }
    uint8_t* FontChunkData(uint32_t* size)
    {
        // Chunks start at byte 8, after the file's own tag and length. Each has an 8-byte header
        // whose length leaves the header out, hence the step of 8 + length.
        for (size_t at = 8; at + 8 <= m_image.size();) {
            uint32_t tag, length;
            // memcpy because a chunk need not start on a 4-byte boundary.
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
    // m_image dies with the fixture, after TearDown, so the globals must stop pointing at it here.
    void TearDown() override
    {
        FontTest::TearDown();
        g_GameFile.formBase = nullptr;
        g_GameFile.formSize = 0;
    }
    // The heights 10, 14 and 9 make 14 the line height when none is given. 0x25AF is the
    // substitute character, and V alone carries kerning.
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
    // Drops 0x25AF, the last glyph, so the second font has no substitute and an unknown character
    // gives null.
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
    // 9 for A and 9 for V: Q has neither a glyph nor a substitute here and adds nothing.
    EXPECT_EQ(Font_Data(1)->GetTextWidth(line, 0), 18);
    // A spacing past the int range gives INT32_MIN.
    EXPECT_EQ(font->GetTextWidth(line, 1e10f), INT32_MIN);

    // Version 16: an integer size, no SDF, the tallest glyph's height.
    GameDataFont old = Sample();
    old.size = 10;
    // The spread of 4 and the line height of 30 must not show up after a version 16 load, which is
    // why both differ from what is expected below.
    old.sdfSpread = 4;
    old.lineHeight = 30;
    ASSERT_TRUE(Load(16, {old}));
    // One font, not three: a second load replaces the fonts of the first.
    ASSERT_EQ(Font_Count(), 1);
    EXPECT_EQ(Font_Data(0)->size, 10);
    EXPECT_FALSE(Font_Data(0)->IsSDFEnabled());
    EXPECT_EQ(Font_Data(0)->lineHeight, 14);
    EXPECT_EQ(Font_Data(0)->GetGlyph('V')->count, 3);
}

// Codes on both sides of the direct table's range, the substitute for the
// rest, and a glyph list refilled in place with other codes.
TEST_F(FontChunk, GlyphLookupFollowsTheGlyphList)
{
    // Eight values per glyph in record order, the last being a kerning count of 0. The shift runs
    // from 1 to 7 with the code, so a width sum shows which glyphs were used.
    auto records = [](std::vector<uint16_t> codes) {
        std::vector<std::vector<int16_t>> out;
        for (uint16_t c : codes) out.push_back({int16_t(c), 0, 0, 4, 4, int16_t(c % 7 + 1), 0, 0});
        return out;
    };
    CFontDV font;
    font.SetOwnedGlyphs(records({' ', 'A', 0x7FF, 0x800, 0x25AF, 0x4E00}));
    for (uint32_t c : {uint32_t(' '), uint32_t('A'), 0x7FFu, 0x800u, 0x25AFu, 0x4E00u}) {
        ASSERT_NE(font.GetGlyph(c), nullptr) << c;
        EXPECT_EQ(font.GetGlyph(c)->ch, c);
    }
    // 0x10000 + 'A' would find A if the code were cut to 16 bits; it must give the substitute
    // instead.
    for (uint32_t c : {uint32_t('B'), 0x7FEu, 0x801u, 0x10000u + 'A'}) EXPECT_EQ(font.GetGlyph(c)->ch, 0x25AF) << c;
    // Again six glyphs, so the count alone can't reveal the change. A lookup left over from the
    // first list would still find 'A' and miss 0x7FE.
    font.SetOwnedGlyphs(records({'B', 'C', 0x7FE, 0x900, 0x4E01, 0x4E02}));
    EXPECT_EQ(font.GetGlyph('B')->ch, 'B');
    EXPECT_EQ(font.GetGlyph(0x7FE)->ch, 0x7FE);
    EXPECT_EQ(font.GetGlyph('A'), nullptr);
    EXPECT_EQ(font.GetGlyph(0x25AF), nullptr);
    const uint32_t line[] = {'B', 'C', 0x4E02, 'A', 0};
    // 4 + 5 + 7 = 16; 'A' is gone and there is no substitute, so it adds 0.
    EXPECT_EQ(font.GetTextWidth(line, 0), ('B' % 7 + 1) + ('C' % 7 + 1) + (0x4E02 % 7 + 1));
}

TEST_F(FontChunk, RefusesRecordsThatLeaveTheFile)
{
    ASSERT_TRUE(Load(17, {Sample()}));
    const std::vector<uint8_t> good = m_image;
    uint32_t size;
    // Kept as an index, not a pointer, because m_image is reassigned for each case.
    const size_t chunk = size_t(FontChunkData(&size) - m_image.data());
    uint32_t record;
    // The chunk opens with a 4-byte font count, then the record offsets, which count from the
    // start of the file.
    std::memcpy(&record, &m_image[chunk + 4], 4);
    uint32_t glyph0;
    std::memcpy(&glyph0, &m_image[record + 60], 4);
    // Far past the image yet positive as a signed number and even, so a refusal comes from the
    // range and not from the sign or alignment. The odd offset has its own case, which stays
    // inside the file.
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
        // Copies the low bytes of value, which relies on a little-endian host: 0x8000 in two bytes
        // reads back as -32768.
        std::memcpy(&m_image[c.at], &c.value, size_t(c.bytes));
        EXPECT_FALSE(LoadImage(17)) << c.what;
    }
    // Refused loads must not keep an intact image from loading afterwards.
    m_image = good;
    EXPECT_TRUE(LoadImage(17));
}

// Calls a builtin through the function table with its registered argument count, so it suits
// builtins of at most five parameters. Arguments after the first are real 0. The caller releases
// any string, array or object in the result.
RValue CallBuiltin(const char* name, double font)
{
    // Each set on its own: another test in this process may have registered
    // one of them.
    int id;
    if (!Function_Find("draw_set_font", &id)) Font_RegisterTextBuiltins();
    if (!Function_Find("font_add", &id)) Font_RegisterResourceBuiltins();
    if (!Function_Find(name, &id)) {
        // ADD_FAILURE, since the ASSERT macros can't be used in a function that returns a value.
        ADD_FAILURE() << name;
        return RValue_Undefined();
    }
    const char* found;
    BuiltinFunction function;
    int count;
    Function_Get(id, &found, &function, &count);
    RValue args[5];
    for (RValue& a : args) a.InitReal(0);
    args[0].InitReal(font);
    RValue result = RValue_Undefined();
    function(result, nullptr, nullptr, count, args);
    return result;
}

TEST_F(FontChunk, InfoAndTextureBuiltins)
{
    ASSERT_TRUE(Load(17, {Sample()}));
    // Static so that the hook, a lambda without captures, can reach it; it outlives the test and
    // is therefore cleared first.
    static std::vector<std::string> errors;
    errors.clear();
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { errors.emplace_back(message); });
    RValue info = CallBuiltin("font_get_info", 0);
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    EXPECT_EQ(info.obj->FindMemberByName("size")->val, 12);
    EXPECT_FALSE(info.obj->FindMemberByName("freetype")->AsBool());
    RValue* glyphs = info.obj->FindMemberByName("glyphs");
    ASSERT_NE(glyphs, nullptr);
    RValue* v = glyphs->obj->FindMemberByName("V");
    ASSERT_NE(v, nullptr);
    RValue* kerning = v->obj->FindMemberByName("kerning");
    ASSERT_NE(kerning, nullptr);
    ASSERT_EQ(kerning->Kind(), VALUE_ARRAY);
    // Three pairs laid flat as character, amount, character, amount and so on.
    EXPECT_EQ(kerning->arr->Length(), 6);
    EXPECT_EQ(kerning->arr->ElementAt(0)->val, 'A');
    EXPECT_EQ(kerning->arr->ElementAt(1)->val, -2);
    const RValue* none = glyphs->obj->FindMemberByName("A")->obj->FindMemberByName("kerning");
    EXPECT_TRUE(!none || none->Kind() == VALUE_UNSET || none->Kind() == VALUE_UNDEFINED);
    // glyphs, v and kerning point into info, so this release comes after their last use.
    RValue_ReleaseRefs(&info);
    // A font id naming no font: undefined without an error from the info,
    // an error from the texture query.
    EXPECT_EQ(CallBuiltin("font_get_info", 7).Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(CallBuiltin("font_get_texture", 7).Kind(), VALUE_UNDEFINED);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "trying to get texture from non-existing font");
    // Font 0 comes from the data file, and enabling SDF on it is refused with an error.
    CallBuiltin("font_enable_sdf", 0);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("can only be dynamically enabled"), std::string::npos);
    Error_SetScriptHooks(nullptr, nullptr);
}

// Nothing is loaded here, so ids 3 and 99 name no font.
TEST_F(FontChunk, ResourceBuiltinsOfMissingFontsAndSprites)
{
    static std::vector<std::string> errors;
    errors.clear();
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { errors.emplace_back(message); });
    const struct {
        const char* name;
        double missing;
    } queries[] = {{"font_get_first", -1}, {"font_get_last", -1}, {"font_get_size", 0},
                   {"font_get_bold", 0},   {"font_exists", 0}};
    for (const auto& q : queries) EXPECT_EQ(CallBuiltin(q.name, 3).val, q.missing) << q.name;
    RValue name = CallBuiltin("font_get_name", 3);
    ASSERT_EQ(name.Kind(), VALUE_STRING);
    EXPECT_STREQ(name.str->text, "<undefined>");
    RValue face = CallBuiltin("font_get_fontname", 3);
    ASSERT_EQ(face.Kind(), VALUE_STRING);
    // A null text and an empty one both count as an empty face name.
    EXPECT_STREQ(face.str->text ? face.str->text : "", "");
    RValue_ReleaseRefs(&name);
    RValue_ReleaseRefs(&face);
    EXPECT_EQ(CallBuiltin("font_add_get_enable_aa", 0).val, 1);
    EXPECT_TRUE(errors.empty());
    // A missing sprite: an error and -1; deleting a missing font: an error and 0.
    EXPECT_EQ(CallBuiltin("font_add_sprite", 99).val, -1);
    EXPECT_EQ(CallBuiltin("font_delete", 99).val, 0);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Trying to create font from non-existing sprite.");
    EXPECT_EQ(errors[1], "Trying to delete non-existing font.");
    Error_SetScriptHooks(nullptr, nullptr);
}

}  // namespace
