// Text layout and drawing (GR_Text.h).
#include "draw/GR_Text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "draw/Font.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "host/Console.h"
#include "host/Debug_Profiler.h"
#include "host/UTF8.h"

namespace {

// Turns a UTF-8 string into zero-ended lines inside one decoded buffer, then measures them or
// draws them one by one. The plain draw and measure calls build a Lines, which picks the font
// first and splits second, because the splitter measures with whatever font was picked last. Text
// boxes take a second path: GR_Text_LayoutBox computes positions relative to the box, and
// GR_Text_DrawLayout adds the origin later. Font, alignments, the picked font and the trace hook
// sit in one shared state, so a change affects the calls that follow it.
struct TextState {
    int32_t font = -1;
    int32_t halign = 0;
    int32_t valign = 0;
    CFontDV* drawing = nullptr;
    uint32_t defaultColour = 0xFFFFFFFFu;
    void (*trace)(const TextTraceLine&) = nullptr;
};
TextState g_text;

constexpr float kPi = 3.14159265358979323846f;

bool IsLineBreak(uint32_t c) { return c == 13 || c == 10; }
// The two characters must differ, so CR LF or LF CR counts as one break while LF LF counts as two
// and leaves a blank line.
bool IsPair(uint32_t remembered, uint32_t c) { return (remembered == 13 && c == 10) || (remembered == 10 && c == 13); }

void Trace(const uint32_t* line, float x, float y, uint32_t colour)
{
    // Leaving here spares the UTF-8 conversion on each drawn line while no hook is installed.
    if (!g_text.trace) return;
    std::string text;
    for (const uint32_t* c = line; *c; ++c) {
        char bytes[4];
        char* w = bytes;
        utf8_put_char(&w, *c);
        text.append(bytes, size_t(w - bytes));
    }
    const int32_t font = Font_Exists(g_text.font) ? g_text.font : -1;
    // The text pointer belongs to a local string, so a hook that wants to keep the text must copy
    // it before returning.
    g_text.trace(TextTraceLine{text.c_str(), x, y, font, colour});
}

// The whole string decoded: at most utf8_strlen characters, so stray
// continuation bytes, which decode as characters the count skipped, never
// write past the buffer.
int32_t Decode(const char* text, std::vector<uint32_t>* buffer)
{
    const int32_t n = text ? utf8_strlen(text) : 0;
    // The buffer gets its full size here and does not grow later, so the line pointers taken into
    // it stay valid. A null text gives a buffer holding just the 0.
    buffer->assign(size_t(n) + 1, 0);
    int32_t i = 0;
    for (const char* p = text; p && *p && i < n;) (*buffer)[size_t(i++)] = utf8_next_char(&p);
    (*buffer)[size_t(i)] = 0;
    return i;
}

// The items point into list.buffer, so the lines are usable only while this object lives, and a
// copy's items would still point into the first object's buffer.
struct Lines {
    TStringList list;
    CFontDV* font;
    // The font is picked in the initializer, before the body splits, so wrapping measures with the
    // same font the caller then draws with.
    Lines(const char* text, int32_t width) : font(GR_Text_SelectFont()) { GR_Text_SplitLines(text, width, &list); }
};

}  // namespace

int32_t UTF32_Length(const uint32_t* text)
{
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}

bool GR_Text_IsBreakChar(uint32_t c)
{
    // Zero counts as a break, so a test at the end of the string succeeds like one at a space. The
    // no-break space 0xA0 is absent here, as is 0x2007 below, so neither ends a line.
    if (c == 0 || (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E) return true;
    if (c >= 0x2000 && c <= 0x200D) return c != 0x2007;
    return c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

void GR_Text_SetFont(int32_t id)
{
    // An unknown id is stored as -1, after making sure the built-in font is there. The picked font
    // does not change here but at the next GR_Text_SelectFont.
    if (!Font_Exists(id)) {
        GR_Text_DefaultFont();
        id = -1;
    }
    g_text.font = id;
}
int32_t GR_Text_GetFont() { return g_text.font; }
// Values other than 1 and 2 are stored as 0, so drawing code needs to test just for those two.
void GR_Text_SetHAlign(int32_t a) { g_text.halign = (a == 1 || a == 2) ? a : 0; }
int32_t GR_Text_GetHAlign() { return g_text.halign; }
void GR_Text_SetVAlign(int32_t a) { g_text.valign = (a == 1 || a == 2) ? a : 0; }
int32_t GR_Text_GetVAlign() { return g_text.valign; }

CFontDV* GR_Text_SelectFont()
{
    CFontDV* font = Font_Data(g_text.font);
    g_text.drawing = font ? font : GR_Text_DefaultFont();
    return g_text.drawing;
}

CFontDV* GR_Text_DrawingFont() { return g_text.drawing; }

void GR_Text_FreeLines(TStringList* list)
{
    list->items.clear();
    list->buffer.clear();
}

// Cuts the buffer in place: d is the start of the current line, c the scan position, and the
// character at c is overwritten with 0 to end the line. A break at the very end adds no empty
// line, so "a" followed by LF gives one line.
void GR_Text_SplitLines(const char* text, int32_t width, TStringList* list)
{
    GR_Text_FreeLines(list);
    CFontDV* font = g_text.drawing ? g_text.drawing : GR_Text_SelectFont();
    const int32_t n = Decode(text, &list->buffer);
    if (n == 0) return;
    uint32_t* s = list->buffer.data();
    const bool wrap = width >= 0;
    const int32_t w = wrap ? width : 10000000;
    // Stores a pointer, not a copy, so the 0 that ends the line can be written before or after
    // this call.
    auto append = [&](int32_t d) { list->items.push_back(TStringItem{s + d}); };
    int32_t c = 0, d = 0;
    // Holds the character that ended the previous line, since the buffer has a 0 there by the time
    // the next one is looked at.
    uint32_t remembered = s[0];
    while (d < n) {
        if (!wrap) {
            while (c < n && !IsLineBreak(s[c])) ++c;
            // For "a", CR, LF, "b" the CR ends line "a"; the LF then sits at the start of the next
            // line, pairs with the remembered CR and is skipped, giving two lines. Clearing
            // remembered stops that LF from pairing again with a following CR, so CR LF CR LF
            // still yields a blank line.
            if (c == d && c < n && IsPair(remembered, s[c])) {
                remembered = 0;
            } else {
                remembered = s[c];
                s[c] = 0;
                append(d);
            }
        } else {
            while (c < n && s[c] == ' ') ++c;
            // Leading spaces move c but not d, so they stay in the line's text without counting
            // towards its width.
            const bool skippedNone = c == d;
            int32_t accumulated = 0;
            // The width is tested before each character is added, so the last one may overshoot.
            // With shifts of 10 and a width of 25 the loop stops at 30 after three characters and
            // the step back below leaves two; with a width of 30 all three fit.
            while (c < n && accumulated < w && !IsLineBreak(s[c])) {
                accumulated += font ? font->GetShift(s[c]) : 0;
                ++c;
                remembered = s[c];
            }
            if (skippedNone && c == d && c < n && IsPair(remembered, s[c])) {
                remembered = 0;
                d = c + 1;
                c = c + 1;
                continue;
            }
            if (accumulated > w) --c;
            if (IsLineBreak(s[c])) {
                remembered = s[c];
                s[c] = 0;
                append(d);
            } else if (c == d) {
                // Not even one character fits, for instance at width 0. Returning is needed
                // because c would never advance; the lines found so far stay in the list.
                DebugConsole.Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text ? text : "",
                                    width, "");
                return;
            } else {
                // The limit fell inside a word. With shifts of 10 and width 80, "hello world"
                // stops at the "r", walks back to the space and yields "hello", then "world".
                if (c < n && !GR_Text_IsBreakChar(s[c])) {
                    int32_t k = c - 1;
                    while (k > d && s[k] != ' ') --k;
                    if (k > d) {
                        // No space lies after the line's start, so the word is kept whole and runs
                        // past the width up to its next break character.
                        c = k;
                    } else {
                        while (c < n && !GR_Text_IsBreakChar(s[c])) ++c;
                    }
                }
                // Trailing break characters are trimmed so that they do not count in the measured
                // width when the line is centred or right-aligned.
                int32_t e = c;
                while (e > d && GR_Text_IsBreakChar(s[e - 1])) --e;
                // Must be read before the zeros are written: an overlong word can end right at a
                // CR or LF, and its partner has to be recognised on the next pass.
                remembered = s[c];
                s[e] = 0;
                s[c] = 0;
                append(d);
            }
        }
        // Steps over the character that ended the line, which is now 0 or was a skipped half of a
        // break pair.
        d = c + 1;
        c = c + 1;
    }
}

namespace {

// The on-screen profiler's "Text" section around one text draw.
struct TextProfilerSection {
    TextProfilerSection() { DebugProfiler_Push(kDebugProfilerTextColour, "Text"); }
    ~TextProfilerSection() { DebugProfiler_Pop(); }
};

}  // namespace

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width)
{
    // Declared before the lines so that splitting and measuring also fall inside the profiler
    // section.
    const TextProfilerSection section;
    Lines lines(text, width);
    CFontDV* font = lines.font;
    if (font) {
        const int32_t lh = font->GetLineHeight();
        // A separation of 0 means the line height here, whereas the other draw calls and
        // GR_Text_Height use 0 as given.
        const int32_t sep = separation <= 0 ? lh : separation;
        const int32_t n = lines.list.Count();
        if (g_text.valign == 1) {
            // Both halves are cut to whole numbers separately: two lines of height and separation
            // 21 move up 10 + 10 = 20, not 21.
            y -= float(lh / 2);
            y -= float(((n - 1) * sep) / 2);
        } else if (g_text.valign == 2) {
            y -= float(lh + (n - 1) * sep);
        }
        const uint32_t colour = GR_Draw_GetColour();
        const float alpha = float(GR_Draw_GetAlpha()) / 255.0f;
        for (const TStringItem& item : lines.list.items) {
            // An empty line draws nothing but still moves y down, which keeps blank lines visible
            // as gaps.
            if (item.text[0]) {
                const int32_t W = font->GetTextWidth(item.text, 0);
                // Integer halving keeps the offset whole: a width of 15 centred shifts by -7.
                const float shift = g_text.halign == 1 ? float(-(W / 2)) : g_text.halign == 2 ? float(-W) : 0.0f;
                Trace(item.text, x + shift, y, colour);
                font->DrawLine(x + shift, y, item.text, colour, alpha);
            }
            y += float(sep);
        }
    }
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    Lines lines(text, width);
    CFontDV* font = lines.font;
    if (!font) return;
    const int32_t lh = font->GetLineHeight();
    const int32_t sep = separation < 0 ? lh : separation;
    const int32_t n = lines.list.Count();
    // The block counts as n full separations, so a separation other than the line height places it
    // differently from GR_Text_Draw.
    if (g_text.valign == 1) y -= float((n * sep) / 2);
    else if (g_text.valign == 2) y -= float(n * sep);
    for (const TStringItem& item : lines.list.items) {
        if (item.text[0]) {
            const int32_t W = font->GetTextWidth(item.text, 0);
            const float shift = g_text.halign == 1 ? float(-(W / 2)) : g_text.halign == 2 ? float(-W) : 0.0f;
            Trace(item.text, x + shift, y, c1);
            font->DrawLineColour(x + shift, y, item.text, c1, c2, c3, c4, alpha);
        }
        y += float(sep);
    }
}

namespace {

// Places the lines along rotated axes and hands each pen position to draw. Text runs along (cs,
// -sn) and successive lines step along (sn, cs), so at 90 degrees the text runs up the screen and
// each new line lies to the right.
template <class DrawFn>
void DrawTransformedLines(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle, uint32_t traceColour, DrawFn&& draw)
{
    Lines lines(text, width);
    CFontDV* font = lines.font;
    if (!font) return;
    const int32_t lh = font->GetLineHeight();
    const float sep = float(separation < 0 ? lh : separation);
    const float n = float(lines.list.Count());
    const float a = angle * kPi / 180.0f;
    const float cs = std::cos(a), sn = std::sin(a);
    if (g_text.valign == 1) {
        // Moves back along the line-step axis by half the block. Two lines of separation 20 at
        // scale 1 and 90 degrees move x by -20 and leave y about unchanged.
        y -= n * cs * yscale * sep * 0.5f;
        x -= n * sn * yscale * sep * 0.5f;
    } else if (g_text.valign == 2) {
        y -= n * cs * yscale * sep;
        x -= n * sn * yscale * sep;
    }
    for (const TStringItem& item : lines.list.items) {
        if (item.text[0]) {
            const float W = float(font->GetTextWidth(item.text, 0));
            const float G = g_text.halign == 1 ? -(W * xscale * 0.5f) : g_text.halign == 2 ? -(W * xscale) : 0.0f;
            const float lx = x + G * cs, ly = y - G * sn;
            Trace(item.text, lx, ly, traceColour);
            draw(font, lx, ly, item.text);
        }
        x += sn * yscale * sep;
        y += cs * yscale * sep;
    }
}

}  // namespace

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                             float yscale, float angle)
{
    const TextProfilerSection section;
    const uint32_t colour = GR_Draw_GetColour();
    const float alpha = float(GR_Draw_GetAlpha()) / 255.0f;
    DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle, colour,
                         [&](CFontDV* f, float lx, float ly, const uint32_t* line) {
                             // The font's own scale is multiplied in just for the glyphs; the
                             // offsets and line steps above use the caller's scale alone.
                             f->DrawLineTransformed(lx, ly, line, xscale * f->xscale, yscale * f->yscale, angle,
                                                    colour, alpha);
                         });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha)
{
    DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle, c1,
                         [&](CFontDV* f, float lx, float ly, const uint32_t* line) {
                             f->DrawLineTransformedColour(lx, ly, line, xscale * f->xscale, yscale * f->yscale,
                                                          angle, c1, c2, c3, c4, alpha);
                         });
}

int32_t GR_Text_Width(const char* text, int32_t width)
{
    Lines lines(text, width);
    int32_t widest = 0;
    if (lines.font)
        for (const TStringItem& item : lines.list.items) widest = std::max(widest, lines.font->GetTextWidth(item.text, 0));
    return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width)
{
    Lines lines(text, width);
    if (!lines.font || lines.list.Count() == 0) return 0;
    const int32_t lh = lines.font->GetLineHeight();
    const int32_t sep = separation < 0 ? lh : separation;
    // The last line adds its height, not a separation: three lines of height 20 with separation 30
    // measure 80.
    return lh + sep * (lines.list.Count() - 1);
}

// Works in passes: cut paragraphs, place lines from the top left, then shift them by the
// alignments once the total height and widest line are known. The y of each item is its line's top
// relative to the frame.
void GR_Text_LayoutBox(const char* text, TStringList* list, float frameWidth, float frameHeight, uint32_t alignment,
                       bool wrap, float cs, float ls, float ps, float* outWidth, float* outHeight)
{
    GR_Text_FreeLines(list);
    CFontDV* font = GR_Text_SelectFont();
    const int32_t n = Decode(text, &list->buffer);
    uint32_t* s = list->buffer.data();
    // Paragraphs: a run of CR and LF is one break.
    std::vector<std::pair<int32_t, int32_t>> paragraphs;  // start, end (exclusive)
    {
        int32_t i = 0, start = 0;
        while (i < n) {
            if (IsLineBreak(s[i])) {
                // Text that starts with breaks gives an empty first paragraph (0, 0), while breaks
                // at the end add none.
                const int32_t end = i;
                while (i < n && IsLineBreak(s[i])) s[i++] = 0;
                paragraphs.emplace_back(start, end);
                start = i;
            } else {
                ++i;
            }
        }
        if (start < n) paragraphs.emplace_back(start, n);
    }
    const float lh = font ? float(font->lineHeight) : 0;
    const float sp = font ? float(font->GetShift(32)) : 0;
    float y = 0, maxWidth = 0;
    auto line = [&](uint32_t* at, float width, int32_t words) {
        list->items.push_back(TStringItem{at, 0, y, 0, width, false, words});
        maxWidth = std::max(maxWidth, width);
    };
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const int32_t start = paragraphs[p].first;
        int32_t end = paragraphs[p].second;
        const size_t before = list->items.size();
        if (!wrap) {
            line(s + start, font ? float(font->GetTextWidth(s + start, cs)) : 0, 0);
            y += lh + ls;
            if (p + 1 == paragraphs.size()) {
                list->items.back().lastLine = true;
                // Paragraph spacing is added once, after the last paragraph, because the height
                // below subtracts it once. Two lines of height 20 with line spacing 5 come to 45.
                y += ps;
            }
            continue;
        }
        int32_t i = start;
        while (i < end && s[i] == ' ') ++i;
        if (i >= end) {
            // A paragraph of nothing but spaces takes up vertical room without adding an item.
            y += lh + ls + ps;
            continue;
        }
        int32_t lineStart = i;
        float lw = 0;
        int32_t k = 0;
        while (i < end) {
            const int32_t wordStart = i;
            while (i < end && s[i] != ' ') ++i;
            const int32_t wordEnd = i;
            const float ww = font ? font->GetTextWidthN(s + wordStart, wordEnd - wordStart, cs) : 0;
            bool endsAtSpace = false;
            // A word wider than the frame at the start of a line gets a line to itself rather than
            // being split.
            if (ww + lw > frameWidth && k == 0) {
                // Ended at the space after the word, once the run of spaces
                // there is one: the next word is then measured from its start.
                endsAtSpace = true;
                line(s + lineStart, ww, 1);
                lineStart = wordEnd + 1;
                lw = 0;
                k = 0;
                y += lh + ls;
            } else if (ww + lw > frameWidth) {
                s[wordStart - 1] = 0;  // the space after the line's last word
                // With words 20 wide, spaces of 10 and a frame of 55, "aa bb cc" reaches 50 after
                // two words; the third would pass 55, so a line of width 50 with 2 words is stored
                // and "cc" starts the next.
                line(s + lineStart, lw, k);
                lineStart = wordStart;
                lw = ww;
                k = 1;
                y += lh + ls;
            } else {
                lw += ww + (k > 0 ? sp + cs : 0);
                k += 1;
            }
            // A run of spaces after the word becomes one.
            if (i < end && s[i] == ' ') {
                int32_t r = i + 1;
                while (r < end && s[r] == ' ') ++r;
                if (r > i + 1) {
                    // Closes the gap by moving the rest of the paragraph left. The zeros filled in
                    // behind it end the paragraph's text at its new, shorter end.
                    std::copy(s + r, s + end, s + i + 1);
                    const int32_t removed = r - (i + 1);
                    std::fill(s + end - removed, s + end, 0u);
                    end -= removed;
                }
                if (endsAtSpace) s[i] = 0;
                ++i;
            }
        }
        if (lineStart < end && s[lineStart] != 0) {
            line(s + lineStart, font ? font->GetTextWidthN(s + lineStart, end - lineStart, cs) : 0, k);
            y += lh + ls;
        }
        // Marks the line that justification must leave unstretched; the size check guards against
        // marking a line of an earlier paragraph.
        if (list->items.size() > before) list->items.back().lastLine = true;
        y += ps;
    }
    const float height = y - ls - ps;
    if (wrap) {
        const uint32_t v = alignment >> 8;
        // Text taller than the frame gives a negative shift, so it sticks out above the frame, and
        // on both sides when centred.
        const float dy = v == 1 ? (frameHeight - height) * 0.5f : v == 2 ? frameHeight - height : 0.0f;
        if (dy != 0)
            for (TStringItem& item : list->items) item.y += dy;
    }
    const uint32_t h = alignment & 0xFF;
    if (h != 0) {
        // Without wrapping, lines are aligned against the widest line instead of the frame.
        const float R = wrap ? frameWidth : maxWidth;
        for (TStringItem& item : list->items) {
            const float free = R - item.width;
            if (h == 2) item.x = free;
            else if (h == 1) item.x = free * 0.5f;
            else if (h == 3 && !item.lastLine && item.words > 1) item.wordSpacing = free / float(item.words - 1);
        }
    }
    if (outWidth) *outWidth = maxWidth;
    if (outHeight) *outHeight = height;
}

void GR_Text_DrawLayout(float x, float y, const TStringList* list, float charSpacing)
{
    // Uses the font last picked, normally by GR_Text_LayoutBox. Another text call in between with
    // a different font would make the stored positions and widths disagree with the glyphs.
    CFontDV* font = g_text.drawing ? g_text.drawing : GR_Text_SelectFont();
    if (!font) return;
    const uint32_t colour = GR_Draw_GetColour();
    const float alpha = float(GR_Draw_GetAlpha()) / 255.0f;
    for (const TStringItem& item : list->items) {
        if (!item.text[0]) continue;
        Trace(item.text, x + item.x, y + item.y, colour);
        // The spacing should be the one given to the layout, since the item widths and alignment
        // offsets were computed with it.
        font->DrawLineSpaced(x + item.x, y + item.y, item.text, colour, alpha, charSpacing, item.wordSpacing);
    }
}

void GR_Text_SetDefaultDrawColour(uint32_t colour) { g_text.defaultColour = colour; }

void GR_Text_Reset()
{
    g_text.font = -1;
    g_text.halign = g_text.valign = 0;
    GR_Draw_SetAlphaDirect(1.0f);
    // The top byte is dropped because alpha is kept separately and set to full just above:
    // 0xFFFFFFFF becomes 0xFFFFFF.
    GR_Draw_SetColourDirect(int32_t(g_text.defaultColour & 0xFFFFFF));
}

// Passing null turns tracing off.
void GR_Text_SetTraceHook(void (*hook)(const TextTraceLine&)) { g_text.trace = hook; }
