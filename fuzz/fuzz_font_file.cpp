// Fuzzes font files from the save area or the bundle: FreeType reads the
// face, and the font code builds its glyph records, kerning pairs and glyph
// page from what the face reports, then caches and measures glyphs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draw/Font.h"
#include "draw/Font_Table.h"
#include "host/Error.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Error_SetScriptHooks(nullptr, [](const char*, const char*, const char*, int, const std::vector<std::string>&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    const int32_t id = Font_AddFromMemory(std::vector<uint8_t>(data, data + size), "fuzz.ttf", 12, false, false, 32, 127);
    if (CFontDV* font = Font_Data(id)) {
        const uint32_t line[] = {'A', 'V', 0x25AF, 0x416, 0};
        font->GetTextWidth(line, 1);
        for (const FontGlyph* g : font->glyphs)
            if (g->count > 0) font->FindKerning('A', g);
    }
    Font_Shutdown();
    return 0;
}
