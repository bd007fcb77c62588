// The built-in default font the text routines use while no font is
// selected: outside the table, made on first need, and deleted at exit.
#include <cstring>

#include "data/Game_File.h"
#include "draw/Font.h"
#include "draw/Font_BuiltinData.h"
#include "draw/GR_Text.h"
#include "host/Memory_Manager.h"
#include "sprite/GR_Texture.h"

namespace {

CFontDV* g_builtin = nullptr;

CFontDV* Make(bool legacy)
{
    const uint8_t* page = legacy ? kLegacyFontPage : kBuiltinFontPage;
    const int16_t(*table)[7] = legacy ? kLegacyFontGlyphs : kBuiltinFontGlyphs;
    const int32_t count = legacy ? kLegacyFontGlyphCount : kBuiltinFontGlyphCount;
    auto* font = new CFontDV();
    const char* face = legacy ? "debug" : "Roboto Mono";
    font->faceName = static_cast<char*>(MemAlloc(std::strlen(face) + 1));
    std::memcpy(font->faceName, face, std::strlen(face) + 1);
    font->size = legacy ? 10.0f : 11.0f;
    font->bold = !legacy;
    font->first = 32;
    font->last = legacy ? 136 : 127;
    font->charset = legacy ? 0 : 1;
    font->antialias = legacy ? 3 : 2;
    font->texelInset = legacy ? 0.5f : 0.0f;
    std::vector<std::vector<int16_t>> records;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t* g = table[i];
        records.push_back({g[0], g[1], g[2], g[3], g[4], g[5], g[6], 0});
    }
    font->SetOwnedGlyphs(records);
    font->lineHeight = legacy ? kLegacyFontLineHeight : kBuiltinFontLineHeight;
    // The page is owned by the font and drawn as a dynamic page.
    font->ownedTexture = GR_Texture_CreateGlyphPage(256, 128, page);
    font->dynamicTexture = -1;
    font->textureWidth = 256;
    font->textureHeight = 128;
    return font;
}

}  // namespace

CFontDV* GR_Text_DefaultFont()
{
    if (!g_builtin) g_builtin = Make(g_GameFile.header.majorVersion == 1);
    // The page needs a device: tried again while the first try had none.
    if (g_builtin->ownedTexture < 0)
        g_builtin->ownedTexture =
            GR_Texture_CreateGlyphPage(256, 128, g_builtin->texelInset != 0 ? kLegacyFontPage : kBuiltinFontPage);
    return g_builtin;
}

int32_t Font_BuiltinTexture() { return g_builtin ? g_builtin->ownedTexture : -1; }

void GR_Text_Shutdown()
{
    delete g_builtin;
    g_builtin = nullptr;
    GR_Text_Reset();
}
