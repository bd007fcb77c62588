// The font table and the font library.
#pragma once

// Frees every font's glyph pages, the fonts, the table and the font library.
void Font_Shutdown();
