// Text layout and drawing: the text state (current font, alignments), line
// splitting at line breaks and word breaks, block placement by the
// alignments, measuring, and the layout boxes of text elements. Every entry
// point decodes its string once into a UTF-32 buffer whose lines are ended
// in place. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CFontDV;

struct TStringItem {
    uint32_t* text = nullptr;  // into the list's buffer, 0-terminated
    float x = 0, y = 0;
    float wordSpacing = 0;
    float width = 0;
    bool lastLine = false;
    int32_t words = 0;
};

struct TStringList {
    std::vector<TStringItem> items;
    std::vector<uint32_t> buffer;  // the decoded string and a 0
    int32_t Count() const { return int32_t(items.size()); }
};

// Code points before the terminating 0.
int32_t UTF32_Length(const uint32_t* text);
bool GR_Text_IsBreakChar(uint32_t c);

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                             float yscale, float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha);
int32_t GR_Text_Width(const char* text, int32_t width);
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width);

void GR_Text_SetFont(int32_t id);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t align);
int32_t GR_Text_GetHAlign();
void GR_Text_SetVAlign(int32_t align);
int32_t GR_Text_GetVAlign();
// The drawing font: the current font when it exists, else the built-in one.
CFontDV* GR_Text_SelectFont();
CFontDV* GR_Text_DrawingFont();

// Splits with the drawing font; a negative width does not wrap.
void GR_Text_SplitLines(const char* text, int32_t width, TStringList* list);
// Lays a text element out in a frame; alignment low byte 0 none, 1 centre,
// 2 right, 3 justify, bits 8 and up 0 top, 1 middle, 2 bottom.
void GR_Text_LayoutBox(const char* text, TStringList* list, float frameWidth, float frameHeight, uint32_t alignment,
                       bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing, float* outWidth,
                       float* outHeight);
void GR_Text_DrawLayout(float x, float y, const TStringList* list, float charSpacing);
void GR_Text_FreeLines(TStringList* list);

// At game end: font -1, alignments 0, the default draw colour and alpha.
void GR_Text_Reset();
void GR_Text_SetDefaultDrawColour(uint32_t colour);
// At exit: deletes the built-in font, then as GR_Text_Reset.
void GR_Text_Shutdown();

// The built-in font: made on first need from the embedded page (the legacy
// one for a data file of major version 1).
CFontDV* GR_Text_DefaultFont();

// Reports every line drawn: its UTF-8 text, pen position, font id (-1 the
// built-in font) and colour word; for tests that read what is shown.
struct TextTraceLine {
    const char* text;
    float x, y;
    int32_t font;
    uint32_t colour;
};
void GR_Text_SetTraceHook(void (*hook)(const TextTraceLine& line));
