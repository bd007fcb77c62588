// Fonts on the renderer: FreeType fonts from font files with their glyph
// cache, SDF, and text drawn offscreen and read back (a data-file font and
// an SDF font), and the font builtins over them.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Batch_Capture.h"
#include "GameData_Builder.h"
#include "data/Game_File.h"
#include "draw/Font.h"
#include "draw/Font_Builtins.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "graphics/Graphics_Fixture.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "sprite/GR_Quads.h"
#include "sprite/Texture_Load.h"
#include "sprite/Texture_PageEntry.h"

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FontRender : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        m_pageSize = Font_GlyphPageSize();
        int id;
        if (!Function_Find("font_sdf_spread", &id)) {
            Font_RegisterTextBuiltins();
            Font_RegisterResourceBuiltins();
        }
        GR_Text_Reset();
        GR_Draw_SetColourDirect(0xFFFFFF);
    }
    void TearDown() override
    {
        Font_GlyphPageSize() = m_pageSize;
        GR_Text_Shutdown();
        Font_Shutdown();
        TPE_Clear();
        g_GameFile.formBase = nullptr;
        g_GameFile.formSize = 0;
        GraphicsTest::TearDown();
    }
    RValue Call(const char* name, std::vector<RValue> args)
    {
        int id;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(id, &found, &function, &count);
        RValue result = RValue_Undefined();
        function(result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }
    static RValue Real(double d)
    {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        return v;
    }
    // Lit pixels (alpha or colour above a floor) of the target inside and
    // outside a rectangle.
    void CountLit(D3DTexture* target, int x0, int y0, int x1, int y1, int* inside, int* outside)
    {
        std::vector<uint8_t> all = Graphics_GetTextureData(target, 0, 0, target->width, target->height);
        *inside = *outside = 0;
        for (int y = 0; y < target->height; ++y)
            for (int x = 0; x < target->width; ++x) {
                const uint8_t* p = &all[size_t(y * target->width + x) * 4];
                if (p[0] < 40 && p[3] < 40) continue;
                (x >= x0 && x < x1 && y >= y0 && y < y1 ? *inside : *outside) += 1;
            }
    }
    int32_t m_pageSize = 1024;
    std::vector<uint8_t> m_image;
};

TEST_F(FontRender, FontAddFindsSystemFontsAndKernsWithinTheRange)
{
    const int32_t id = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 300);
    ASSERT_GE(id, 0);
    CFontDV* font = Font_Data(id);
    EXPECT_TRUE(font->IsFreeType());
    EXPECT_EQ(font->last, 255);
    EXPECT_STREQ(Font_Name(id), ("__newfont" + std::to_string(id)).c_str());
    // Every character of the face below 0x10000 has a glyph; kerning only
    // among characters up to 255.
    const FontGlyph* zhe = font->GetGlyph(0x416);
    ASSERT_NE(zhe, nullptr);
    EXPECT_EQ(zhe->ch, 0x416);
    EXPECT_EQ(zhe->count, 0);
    const FontGlyph* v = font->GetGlyph('V');
    ASSERT_NE(v, nullptr);
    const FontKerning* av = font->FindKerning('A', v);
    ASSERT_NE(av, nullptr);
    EXPECT_LT(av->amount, 0);
    for (int k = 0; k < v->count; ++k) EXPECT_LE(uint16_t(v->Pairs()[k].other), 255);
    // The width helpers do not kern.
    const uint32_t line[] = {'A', 'V', 0};
    EXPECT_EQ(font->GetTextWidth(line, 0), font->GetShift('A') + font->GetShift('V'));

    // Missing, cut and non-font files: -1 and no slot taken.
    const int32_t slots = Font_SlotCount();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Font_Add("no_such_face.ttf", 12, false, false, 32, 127), -1);
    std::vector<uint8_t> cut = ReadFile(kSans);
    cut.resize(200);
    EXPECT_EQ(Font_AddFromMemory(cut, "cut.ttf", 12, false, false, 32, 127), -1);
    EXPECT_EQ(Font_AddFromMemory({'n', 'o', 't'}, "text.ttf", 12, false, false, 32, 127), -1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("unable to find font file no_such_face.ttf"), std::string::npos);
    EXPECT_NE(printed.find("Unable to open font file text.ttf"), std::string::npos);
    EXPECT_EQ(Font_SlotCount(), slots);
}

// The page is halved while it would hold more than four cells for each of
// the face's character codes, those past 0xFFFF (which get no glyph)
// counted too: a page just big enough for all codes stays whole.
TEST_F(FontRender, GlyphPageSizeCountsEveryCharacterCodeOfTheFace)
{
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    const std::vector<uint8_t> bytes = ReadFile(kSans);
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face), 0);
    ASSERT_EQ(FT_Set_Char_Size(face, 0, 12 * 64, 96, 96), 0);
    int64_t all = 0, below = 0;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        ++all;
        below += c < 0x10000;
    }
    const int64_t w = ((face->size->metrics.max_advance + 63) >> 6) + 4;
    const int64_t h = ((face->size->metrics.height + 63) >> 6) + 4;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    ASSERT_GT(all, below);
    int64_t side = int64_t(std::sqrt(double(4 * (all + 1) * w * h)));
    while (side * side / (w * h) > 4 * (all + 1)) --side;
    ASSERT_GT(side * side / (w * h), 4 * (below + 1));
    ASSERT_LE(side, Graphics_MaxTextureSize());
    Font_GlyphPageSize() = int32_t(side);
    const int32_t id = Font_AddFromMemory(ReadFile(kSans), "DejaVuSans.ttf", 12, false, false, 32, 127);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Font_Data(id)->cache.pageWidth, side);
}

TEST_F(FontRender, GlyphCacheFlushesOnlyForCellsDrawnThisFrame)
{
    // A small page: few cells, reused in the order they were filled.
    Font_GlyphPageSize() = 64;
    const int32_t id = Font_AddFromMemory(ReadFile(kSans), "DejaVuSans.ttf", 10, false, false, 32, 127);
    ASSERT_GE(id, 0);
    CFontDV* font = Font_Data(id);
    GR_Text_SetFont(id);
    MakeTarget(96, 64);
    // The first glyph sizes the cells; a taller one rebuilds them and every
    // cached glyph is rendered again on its next use.
    FontGlyph* dot = font->GetGlyph('.');
    EXPECT_NE(dot->x, -1);
    const int32_t smallCells = int32_t(font->cache.cells.size());
    FontGlyph* tall = font->GetGlyph('W');
    EXPECT_EQ(dot->x, -1);
    EXPECT_NE(tall->x, -1);
    EXPECT_LT(int32_t(font->cache.cells.size()), smallCells);
    const int32_t cells = int32_t(font->cache.cells.size());
    ASSERT_GT(cells, 0);
    ASSERT_LT(cells, 40);

    Graphics_Flush();
    const int64_t before = Graphics_BatchStats().batches;
    GR_Text_Draw(0, 0, "W", -1, -1);
    Graphics_Flush();
    EXPECT_EQ(Graphics_BatchStats().batches - before, 1);
    // More distinct glyphs than cells in one frame: a flush before each
    // reuse of a cell this frame drew.
    std::string many;
    for (char c = 'A'; c < 'A' + 40; ++c) many += c;
    const int64_t start = Graphics_BatchStats().batches;
    GR_Text_Draw(0, 0, many.c_str(), -1, -1);
    Graphics_Flush();
    EXPECT_GE(Graphics_BatchStats().batches - start, 40 - cells);
    // Any stored page size works: the side is clamped to 1..the device's
    // limit, and a glyph larger than the page is clipped to it.
    for (int32_t side : {1 << 30, -5, 8}) {
        Font_GlyphPageSize() = side;
        const int32_t id = Font_AddFromMemory(ReadFile(kSans), "DejaVuSans.ttf", side == 8 ? 40 : 10, false, false,
                                              32, 127);
        ASSERT_GE(id, 0) << side;
        CFontDV* f = Font_Data(id);
        EXPECT_GE(f->cache.pageWidth, 1);
        EXPECT_LE(f->cache.pageWidth, Graphics_MaxTextureSize());
        ASSERT_NE(f->GetGlyph('W'), nullptr);
        EXPECT_LE(f->cache.cellWidth, std::max(1, f->cache.pageWidth - 4));
        GR_Text_SetFont(id);
        GR_Text_Draw(0, 0, "WM", -1, -1);
        Font_Delete(id);
    }
}

TEST_F(FontRender, SDFSpreadBuiltinsAndRendering)
{
    const int32_t id = Font_AddFromMemory(ReadFile(kSans), "DejaVuSans.ttf", 16, false, false, 32, 127);
    ASSERT_GE(id, 0);
    CFontDV* font = Font_Data(id);
    const int16_t plainWidth = font->GetGlyph('I')->w;
    Call("font_enable_sdf", {Real(id), Real(1)});
    EXPECT_EQ(Call("font_get_sdf_enabled", {Real(id)}).val, 1);
    const FontGlyph* field = font->GetGlyph('I');
    // The distance field spreads past the outline on both sides.
    EXPECT_GE(field->w, plainWidth + 2 * 2);
    for (int spread : {2, 32}) {
        Call("font_sdf_spread", {Real(id), Real(spread)});
        EXPECT_EQ(Call("font_get_sdf_spread", {Real(id)}).val, spread);
    }
    testing::internal::CaptureStdout();
    for (int spread : {1, 33, -4}) Call("font_sdf_spread", {Real(id), Real(spread)});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("specified spread value 33 out of range (must be between 2 and 32)"), std::string::npos);
    EXPECT_EQ(Call("font_get_sdf_spread", {Real(id)}).val, 32);

    // Drawn: the quad is moved out by the spread, and lit pixels lie inside it.
    Call("font_sdf_spread", {Real(id), Real(4)});
    D3DTexture* target = MakeTarget(64, 48);
    GR_Text_SetFont(id);
    GR_Text_Draw(20, 10, "I", -1, -1);
    Graphics_Flush();
    const FontGlyph* g = font->GetGlyph('I');
    int inside, outside;
    CountLit(target, 20 + g->offset - 4 - 1, 10 - 4 - 1, 20 + g->offset - 4 + g->w + 1, 10 - 4 + g->h + 1, &inside,
             &outside);
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);

    // The uvs of a run-time font are the whole page.
    RValue uvs = Call("font_get_uvs", {Real(id), Real(0)});
    ASSERT_EQ(uvs.Kind(), VALUE_ARRAY);
    EXPECT_EQ(uvs.arr->ElementAt(2)->val, 1);
    EXPECT_EQ(uvs.arr->ElementAt(0)->val, 0);
    RValue_ReleaseRefs(&uvs);
    // A font id naming no font: font_get_info is undefined.
    EXPECT_EQ(Call("font_get_info", {Real(id + 50)}).Kind(), VALUE_UNDEFINED);
}

TEST_F(FontRender, DataFileFontDrawsWhereItsGlyphsSay)
{
    GameDataBuilder game;
    game.header.formatVersion = 17;
    game.fonts.push_back(GameData_BakeFont(game, "fnt_title", kSans, 14, 32, 127));
    m_image = game.Build();
    g_GameFile.formBase = m_image.data();
    g_GameFile.formSize = uint32_t(m_image.size());
    g_GameFile.header.formatVersion = 17;
    for (size_t at = 8; at + 8 <= m_image.size();) {
        uint32_t tag, size;
        std::memcpy(&tag, &m_image[at], 4);
        std::memcpy(&size, &m_image[at + 4], 4);
        uint8_t* data = &m_image[at + 8];
        if (tag == GameFile_Tag("TPAG")) {
            ASSERT_TRUE(TPAG_Load(data, size, m_image.data()));
        }
        if (tag == GameFile_Tag("TXTR")) {
            ASSERT_TRUE(TXTR_Load(data, size, m_image.data()));
        }
        if (tag == GameFile_Tag("FONT")) {
            ASSERT_TRUE(Font_Load(data, size, m_image.data()));
        }
        at += 8 + size;
    }
    ASSERT_EQ(Font_FindByName("fnt_title"), 0);
    CFontDV* font = Font_Data(0);
    ASSERT_NE(font->PageEntry(), nullptr);
    // The baked face kerns A and V.
    ASSERT_NE(font->FindKerning('A', font->GetGlyph('V')), nullptr);

    D3DTexture* target = MakeTarget(64, 48);
    GR_Text_SetFont(0);
    GR_Text_Draw(10, 8, "H", -1, -1);
    Graphics_Flush();
    const FontGlyph* h = font->GetGlyph('H');
    int inside, outside;
    CountLit(target, 10 + h->offset, 8, 10 + h->offset + h->w, 8 + h->h, &inside, &outside);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(GR_Text_Width("HH", -1), 2 * h->shift);
}

// The legacy built-in font insets its texels by half a pixel: unturned
// transformed text widens the glyph rectangle on every side, as plain text
// does, by the inset.
TEST_F(FontRender, UnturnedTransformedTextWidensByTheTexelInset)
{
    const int32_t major = g_GameFile.header.majorVersion;
    g_GameFile.header.majorVersion = 1;
    GR_Text_Shutdown();
    GR_Text_SetFont(-1);
    CFontDV* font = GR_Text_DefaultFont();
    ASSERT_EQ(font->texelInset, 0.5f);
    const FontGlyph* g = font->GetGlyph('H');
    ASSERT_GT(g->w * g->h, 0);
    MakeTarget(64, 48);
    for (const bool transformed : {false, true}) {
        BatchCaptureScope capture;
        if (transformed) GR_Text_DrawTransformed(10, 8, "H", -1, -1, 1, 1, 0);
        else GR_Text_Draw(10, 8, "H", -1, -1);
        const std::vector<CapturedBatch> batches = capture.Take();
        ASSERT_EQ(batches.size(), 1u) << transformed;
        ASSERT_EQ(batches[0].count, 6) << transformed;
        const QuadVertex tl = batches[0].At<QuadVertex>(0), tr = batches[0].At<QuadVertex>(1),
                         br = batches[0].At<QuadVertex>(2), bl = batches[0].At<QuadVertex>(4);
        const float left = 10 + float(g->offset) - 1 - 0.5f, right = 10 + float(g->offset) - 1 + float(g->w + 2) + 0.5f;
        EXPECT_FLOAT_EQ(tl.x, left) << transformed;
        EXPECT_FLOAT_EQ(bl.x, left) << transformed;
        EXPECT_FLOAT_EQ(tr.x, right) << transformed;
        EXPECT_FLOAT_EQ(br.x, right) << transformed;
        EXPECT_FLOAT_EQ(tl.y, 8 - 1 - 0.5f) << transformed;
        EXPECT_FLOAT_EQ(br.y, 8 - 1 + float(g->h + 2) + 0.5f) << transformed;
    }
    GR_Text_Shutdown();
    g_GameFile.header.majorVersion = major;
}

}  // namespace
