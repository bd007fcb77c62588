/*
 * Builds sprite fonts for text tests and records the lines the text code traces. SetUp empties the
 * shared list and installs the hook; TearDown removes it and then empties the font, sprite and
 * page-entry tables, so an index from one test means nothing in the next. MonoFont rests on
 * MakeSprite and makes its font current, which Split then measures with.
 */
#include "Font_Fixture.h"

#include "draw/Font_Table.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

std::vector<TracedLine> FontTest::s_traced;

void FontTest::SetUp()
{
    s_traced.clear();
    GR_Text_SetTraceHook([](const TextTraceLine& line) {
        s_traced.push_back(TracedLine{line.text, line.x, line.y, line.font, line.colour});
    });
    GR_Text_Reset();
}

void FontTest::TearDown()
{
    GR_Text_SetTraceHook(nullptr);
    GR_Text_Shutdown();
    Font_Shutdown();
    Sprite_Shutdown();
    TPE_Clear();
}

int32_t FontTest::MakeSprite(int32_t frames, int32_t width, int32_t height, const std::vector<int16_t>& targetX,
                             const std::vector<int16_t>& targetWidth)
{
    const int32_t index = Sprite_AddBox(width, height, 0, 0, frames, 0);
    CSprite* sprite = Sprite_Data(index);
    for (int32_t i = 0; i < frames; ++i) {
        TexturePageEntry e;
        e.sourceWidth = e.targetWidth = int16_t(width);
        e.sourceHeight = e.targetHeight = e.originalHeight = int16_t(height);
        e.originalWidth = int16_t(width);
        if (size_t(i) < targetX.size()) e.targetX = targetX[size_t(i)];
        // Frames beyond the end of targetWidth keep the full width.
        if (size_t(i) < targetWidth.size()) e.targetWidth = e.sourceWidth = targetWidth[size_t(i)];
        sprite->frames.push_back(TPE_Get(TPE_Add(e)));
    }
    return index;
}

int32_t FontTest::MonoFont(const char* chars, int32_t width, int32_t height)
{
    int32_t n = 0;
    // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so a two-byte
    // letter adds one frame.
    for (const char* p = chars; *p; ++p) n += (uint8_t(*p) & 0xC0) != 0x80;
    const int32_t font = Font_AddSpriteExt(MakeSprite(n, width, height), chars, false, 0);
    GR_Text_SetFont(font);
    return font;
}

std::vector<std::u32string> FontTest::Split(const char* text, int32_t width)
{
    GR_Text_SelectFont();
    TStringList list;
    GR_Text_SplitLines(text, width, &list);
    std::vector<std::u32string> lines;
    for (const TStringItem& item : list.items) lines.emplace_back(reinterpret_cast<const char32_t*>(item.text));
    return lines;
}
