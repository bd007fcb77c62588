// __LetteringClassExtFit: the formatted text element fitted to a box: its
// markup parsed into word (or, with the library's character wrap on when
// it is made, character) records, the largest tried scale at which the
// wrapped text fits found by a bounded search, the lines broken and
// aligned at that scale. It draws and bakes as the formatted element, at
// `__scale` × `__fontScale` (the found scale).
//
// function __LetteringClassExtFit(_key, _string, _hAlign, _vAlign, _font, _fontScale, _maxWidth, _maxHeight)
//     : __LetteringClassBase() constructor {
//     static _system = __LetteringSystem();
//     static _colourDict = _system.__colourDict;
//     static _dropShadowEnableHash = variable_get_hash("dropShadowEnable");
//     static GetWidth, GetHeight, __DrawNative, __DrawSprites, __DrawVertexBuffer, __DrawVertexBufferSDF
//         = <the formatted element's>;
//     __wrapper = undefined; __lastDraw = current_time;
//     __key = _key; __string = _string; __hAlign = _hAlign; __vAlign = _vAlign; __font = _font;
//     __scale = _fontScale; __fontScale = _fontScale;
//     var _info = LetteringCacheFontInfo(_font);
//     __fontIsDynamic = _info.__isDynamic; __fontSDFSpread = _info.sdfSpread;
//     __fragmentArray = []; __spriteArray = []; __vertexBuffer = undefined;
//     __fontTexture = _info.__forcedTexturePointer;
//     __width = undefined; __height = undefined; Draw = __DrawNative;
//     var _sw = __LetteringGetSpaceWidth(_font), _lh = __LetteringGetSpaceHeight(_font);
//     var _oldFont = draw_get_font(); draw_set_font(_font);
//     <parse (by words, or by characters)>;
//     var _lo = 0.1, _hi = _fontScale, _s = _fontScale, _k = 0;
//     while (_k < 5) {
//         if (<the text fits at _s>) { _lo = _s; if (_k == 0) _k = 4; } else _hi = _s;
//         _s = (_k >= 4) ? _lo : lerp(_lo, _hi, 0.51);
//         ++_k;
//     }
//     <lay the records out at _s: widest line _w, height _h>;
//     __scale = _s / _fontScale; __width = _s * _w; __height = _s * _h;
//     __xOffset = 0; __yOffset = 0;
//     __vertexBaker = undefined;   // made at the first bake: the formatted baker
//     draw_set_font(_oldFont);
// }
//
// Words: paragraphs split at "\n", pieces at "[" (a piece without "]" is
// dropped), each tag a colour name or a sprite ("name,image,dx,dy", the
// numbers finite; anything else is traced and adds nothing), the text in
// words at " ". A word followed by a tag forms one group with what
// follows up to the next white space; lines break between groups.
//
// Characters: "[[" is a literal "[", an unclosed "[" swallows the rest of
// the text (line breaks apart), a colour tag may carry further parts
// ("[c_red,1]"), text starts white; every visible character is a record,
// a sprite joins the record after it; lines break between any two runs.
// A character the font has no glyph for takes no room.
//
// Every text record (a word, or a glyph) is a struct of the fragment
// array, every sprite one of the sprite array, with the members a script
// reads, their final places written once the layout is done. The passes
// over the records are linear: the search measures at most five times,
// then the layout places every record once. Drawn from its cache entry,
// the element draws a line's neighbouring records of one colour as one run
// (the same pixels, a text draw per run instead of one per record).
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
constinit CompiledString s_classExtFit_dropShadowEnable{"dropShadowEnable"};

constexpr double kNoBreak = std::numeric_limits<double>::infinity();

// A record of the layout: a word or a character (`text`, a view into the
// element's text or a literal), a sprite or a space (per character); a
// word, character or sprite has its struct (`object`) in the fragment or
// sprite array.
struct Record {
    ScriptVar object;
    std::string_view text;
    double colour = -1;
    bool isText = false;
    double width = 0, shift = 0;
    double xOffset = 0, yOffset = 0;
    bool whitespace = false;   // a space (per character)
    bool follows = false;      // white space follows (words)
    bool joinsRight = false;   // glued to the next record (per character)
    double x = 0, y = 0;
};

struct Layout {
    std::vector<Record> records;
    std::vector<double> breaks;   // record counts at the line breaks, then infinity
    double sw = 0, lh = 0;
    double widest = 0, height = 0;
};

bool AtBreak(const Layout& l, size_t i, size_t next) { return next < l.breaks.size() && double(i) == l.breaks[next]; }

// The draw plan of the laid-out records: a line's neighbouring text
// records of one colour become one run (words joined by the spaces between
// them, characters by the spaces they passed), drawn where its first
// record lies; the runs' glyphs land where the records' own draws put
// them. A sprite, a line break or a change of colour ends a run.
LetteringCache::DrawPlan RunsPlan(const Layout& l, const ScriptVar& font, double scale, const VXObjectBase* method)
{
    LetteringCache::DrawPlan plan;
    plan.kind = LetteringCache::DrawPlan::kRuns;
    plan.method = method;
    plan.args = {ScriptVar(0.0), ScriptVar(0.0), font, ScriptVar(0.0), ScriptVar(0.0), ScriptVar(), ScriptVar(),
                 ScriptVar(scale)};
    std::string text;
    const Record* first = nullptr;
    const Record* last = nullptr;
    size_t spaces = 0;   // spaces passed since the run's last record
    const auto flush = [&] {
        if (!first) return;
        plan.args.insert(plan.args.end(), {first->colour >= 0 ? ScriptVar(first->colour) : ScriptVar(),
                                           ScriptVar(text.c_str()), ScriptVar(first->x), ScriptVar(first->y)});
        first = nullptr;
    };
    for (const Record& r : l.records) {
        if (r.whitespace) {
            ++spaces;
            continue;
        }
        if (!r.isText) {
            flush();
            spaces = 0;
            continue;
        }
        if (first && r.colour == first->colour && r.y == first->y) {
            // Words: the space that followed the last word; characters: the
            // spaces passed since it.
            text.append(last->follows ? 1 : spaces, ' ');
            text.append(r.text);
            last = &r;
        } else {
            flush();
            first = last = &r;
            text.assign(r.text);
        }
        spaces = 0;
    }
    flush();
    for (ScriptVar& arg : plan.args) plan.argv.push_back(&arg.Value());
    return plan;
}

// A word's struct of the fragment array, its members in their order.
ScriptVar WordStruct(std::string_view word, double colour, double width)
{
    ScriptVar r = Compiled_NewStruct();
    Compiled_SetMember(r, v___colour, ScriptVar(colour));
    Compiled_SetMember(r, v___string, ScriptVar(std::string(word).c_str()));
    Compiled_SetMember(r, v___x, ScriptVar(0.0));
    Compiled_SetMember(r, v___y, ScriptVar(0.0));
    Compiled_SetMember(r, v___xOffset, ScriptVar(0.0));
    Compiled_SetMember(r, v___yOffset, ScriptVar(0.0));
    Compiled_SetMember(r, v___width, ScriptVar(width));
    Compiled_SetMember(r, v___whitespaceFollows, ScriptVar(false));
    return r;
}

// --- Words.

class WordParser {
public:
    WordParser(VXObjectBase* self, VXObjectBase* other, Layout& layout)
        : m_self(self), m_other(other), m_layout(layout), m_tags(self, other),
          m_sprites(Compiled_GetMember(self, v___spriteArray)), m_fragments(Compiled_GetMember(self, v___fragmentArray))
    {
    }

    void Parse(std::string_view text)
    {
        size_t start = 0;
        while (true) {
            const size_t end = text.find('\n', start);
            Paragraph(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            m_layout.breaks.push_back(double(m_layout.records.size()));
            // The marking needs a record: a paragraph ending before any
            // record marks nothing.
            if (!m_layout.records.empty()) m_layout.records.back().follows = true;
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        m_layout.breaks.push_back(kNoBreak);
    }

private:
    // A word's width in the draw font; a word that comes again is not
    // measured again.
    double Width(std::string_view word)
    {
        if (word.empty()) return 0;
        const auto [at, added] = m_widths.try_emplace(word, 0.0);
        if (added) {
            at->second =
                Compiled_CallBuiltin(b_string_width, m_self, m_other, ScriptVar(std::string(word).c_str())).Real();
        }
        return at->second;
    }

    void Paragraph(std::string_view paragraph)
    {
        // The first piece reads as an empty tag before its text.
        size_t open = paragraph.find('[');
        Text(paragraph.substr(0, open));
        while (open != std::string_view::npos) {
            const size_t start = open + 1;
            open = paragraph.find('[', start);
            const std::string_view piece =
                paragraph.substr(start, open == std::string_view::npos ? std::string_view::npos : open - start);
            const size_t close = piece.find(']');
            if (close == std::string_view::npos) continue;
            const std::string_view tag = piece.substr(0, close);
            if (!tag.empty()) Tag(tag);
            Text(piece.substr(close + 1));
        }
    }

    void Tag(std::string_view tag)
    {
        const LetteringTag t = m_tags.Resolve(tag);
        if (t.kind == LetteringTag::kColour) {
            m_colour = t.colour;
        } else if (t.kind == LetteringTag::kSprite) {
            Record r;
            r.object = Compiled_NewStruct();
            r.width = r.shift = t.width;
            r.xOffset = t.dx + t.xOrigin;
            r.yOffset = t.dy + (m_layout.lh - t.height) / 2 + t.yOrigin;
            Compiled_SetMember(r.object, v___sprite, t.sprite);
            Compiled_SetMember(r.object, v___image, ScriptVar(t.image));
            Compiled_SetMember(r.object, v___x, ScriptVar(0.0));
            Compiled_SetMember(r.object, v___y, ScriptVar(0.0));
            Compiled_SetMember(r.object, v___xOffset, ScriptVar(r.xOffset));
            Compiled_SetMember(r.object, v___yOffset, ScriptVar(r.yOffset));
            Compiled_SetMember(r.object, v___width, ScriptVar(r.width));
            Compiled_SetMember(r.object, v___whitespaceFollows, ScriptVar(false));
            Compiled_CallBuiltin(b_array_push, m_self, m_other, m_sprites, r.object);
            m_layout.records.push_back(std::move(r));
        } else {
            m_tags.Unrecognised(tag);
        }
    }

    void Text(std::string_view text)
    {
        if (text.empty()) return;
        size_t start = 0;
        while (true) {
            const size_t space = text.find(' ', start);
            Record r;
            r.isText = true;
            r.text = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
            r.colour = m_colour;
            r.width = Width(r.text);
            r.follows = space != std::string_view::npos;
            r.object = WordStruct(r.text, r.colour, r.width);
            Compiled_CallBuiltin(b_array_push, m_self, m_other, m_fragments, r.object);
            m_layout.records.push_back(std::move(r));
            if (space == std::string_view::npos) break;
            start = space + 1;
        }
    }

    VXObjectBase* m_self;
    VXObjectBase* m_other;
    Layout& m_layout;
    LetteringTagResolver m_tags;
    ScriptVar m_sprites, m_fragments;
    std::unordered_map<std::string_view, double> m_widths;
    double m_colour = -1;
};

// The layouts' "greater than", as the script compares numbers: within the
// runtime's epsilon a size equals its limit and fits.
bool ExtFitOver(double a, double b) { return ScriptVar(a) > ScriptVar(b); }

bool WordsFit(const Layout& l, double s, double maxWidth, double maxHeight)
{
    const double wl = maxWidth / s, hl = maxHeight / s;
    double x = 0, y = 0, g = 0;
    bool overflow = false;
    size_t next = 0;
    for (size_t i = 0; i < l.records.size(); ++i) {
        while (AtBreak(l, i, next)) {
            x = 0;
            y += l.lh;
            g = 0;
            ++next;
        }
        const Record& r = l.records[i];
        g += r.width;
        if (!r.follows) continue;
        if (ExtFitOver(x + g, wl)) {
            if (x == 0) overflow = true;
            else {
                x = 0;
                y += l.lh;
            }
        }
        x += g + l.sw;
        g = 0;
    }
    if (x != 0) y += l.lh;
    return !overflow && !ExtFitOver(y, hl);
}

void WordsLayOut(Layout& l, double s, double maxWidth, const ScriptVar& hAlign, const ScriptVar& vAlign)
{
    const double wl = maxWidth / s;
    std::vector<double> widths;
    std::vector<size_t> starts{0};
    double x = 0, g = 0, t = 0, w = 0;
    size_t from = 0, next = 0;
    const auto close = [&](size_t j) {
        widths.push_back(x - t);
        w = std::fmax(w, x - t);
        starts.push_back(j);
    };
    const size_t n = l.records.size();
    for (size_t i = 0; i < n; ++i) {
        while (AtBreak(l, i, next)) {
            close(i);
            x = g = t = 0;
            from = i;
            ++next;
        }
        const Record& r = l.records[i];
        g += r.width;
        if (r.follows) {
            if (x > 0 && ExtFitOver(x + g, wl)) {
                close(from);
                x = 0;
            }
            x += g + l.sw;
            t = l.sw;
            g = 0;
            from = i + 1;
        } else {
            t = 0;
        }
    }
    if (n > starts.back()) close(n);
    const double h = l.lh * double(widths.size());
    double y0 = vAlign == ScriptVar(1.0) ? -h / 2 : vAlign == ScriptVar(2.0) ? -h : 0;
    for (size_t line = 0; line < widths.size(); ++line) {
        double px = hAlign == ScriptVar(1.0) ? -widths[line] / 2 : hAlign == ScriptVar(2.0) ? -widths[line] : 0;
        for (size_t i = starts[line]; i < starts[line + 1]; ++i) {
            Record& r = l.records[i];
            r.x = px + r.xOffset;
            r.y = y0 + r.yOffset;
            px += r.width + (r.follows ? l.sw : 0);
        }
        y0 += l.lh;
    }
    l.widest = w;
    l.height = h;
}

// --- Characters.

// The code point of a character (its first byte for a broken sequence).
uint32_t CodePoint(std::string_view c)
{
    const uint8_t b0 = uint8_t(c[0]);
    if (c.size() == 1) return b0;
    uint32_t v = c.size() == 2 ? b0 & 0x1F : c.size() == 3 ? b0 & 0x0F : b0 & 0x07;
    for (size_t i = 1; i < c.size(); ++i) v = v << 6 | (uint8_t(c[i]) & 0x3F);
    return v;
}

class CharacterParser {
public:
    CharacterParser(VXObjectBase* self, VXObjectBase* other, Layout& layout, const ScriptVar& glyphs)
        : m_self(self), m_other(other), m_layout(layout), m_tags(self, other), m_glyphs(glyphs),
          m_sprites(Compiled_GetMember(self, v___spriteArray)), m_fragments(Compiled_GetMember(self, v___fragmentArray))
    {
    }

    void Parse(std::string_view text)
    {
        const std::vector<std::string_view> chars = Lettering_Characters(text);
        std::vector<Record>& records = m_layout.records;
        records.reserve(chars.size());
        bool inTag = false;
        size_t tagStart = 0;
        std::vector<std::string> parts;
        const auto part = [&](size_t end) {
            std::string joined;
            for (size_t k = tagStart; k < end; ++k) joined += chars[k];
            parts.push_back(std::move(joined));
        };
        uint32_t previous = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            const uint32_t c = CodePoint(chars[i]);
            if (c == 10) {
                m_layout.breaks.push_back(double(records.size()));
                if (!records.empty()) records.back().joinsRight = false;
            } else if (c == 91) {
                if (i > 0 && previous == 91) {
                    inTag = false;
                    Glyph("[", 91);
                } else {
                    inTag = true;
                    tagStart = i + 1;
                    parts.clear();
                }
            } else if (inTag) {
                if (c == 93) {
                    part(i);
                    inTag = false;
                    Tag(parts);
                } else if (c == 44) {
                    part(i);
                    tagStart = i + 1;
                }
            } else if (c <= 32) {
                if (!records.empty()) records.back().joinsRight = false;
                Record r;
                r.width = r.shift = m_layout.sw;
                r.whitespace = true;
                records.push_back(std::move(r));
            } else {
                Glyph(chars[i], c);
            }
            previous = c;
        }
        m_layout.breaks.push_back(kNoBreak);
        if (!records.empty()) records.back().joinsRight = false;
    }

private:
    void Glyph(std::string_view character, uint32_t code)
    {
        Record r;
        r.isText = true;
        r.text = character;
        r.colour = m_colour;
        // A character without a glyph takes no room; each distinct one is
        // looked up once.
        Metrics* metrics = code < kAsciiCodes ? &m_ascii[code] : &m_metrics[code];
        if (!metrics->known) {
            const ScriptVar glyph =
                Compiled_CallBuiltin(b_struct_get_from_hash, m_self, m_other, m_glyphs, ScriptVar(double(code)));
            if (glyph.Kind() == VALUE_OBJECT) {
                metrics->width = Compiled_GetMember(glyph, v_w).Real();
                metrics->shift = Compiled_GetMember(glyph, v_shift).Real();
            }
            metrics->known = true;
        }
        r.width = metrics->width;
        r.shift = metrics->shift;
        r.object = Compiled_NewStruct();
        Compiled_SetMember(r.object, v___colour, ScriptVar(r.colour));
        Compiled_SetMember(r.object, v___string, ScriptVar(std::string(character).c_str()));
        Compiled_SetMember(r.object, v___x, ScriptVar());
        Compiled_SetMember(r.object, v___y, ScriptVar());
        Compiled_SetMember(r.object, v___xOffset, ScriptVar(0.0));
        Compiled_SetMember(r.object, v___yOffset, ScriptVar(0.0));
        Compiled_SetMember(r.object, v___width, ScriptVar(r.width));
        Compiled_SetMember(r.object, v___shift, ScriptVar(r.shift));
        Compiled_SetMember(r.object, v___whitespace, ScriptVar(false));
        Compiled_SetMember(r.object, v___joinsRight, ScriptVar(false));
        Compiled_CallBuiltin(b_array_push, m_self, m_other, m_fragments, r.object);
        m_layout.records.push_back(std::move(r));
    }

    void Tag(const std::vector<std::string>& parts)
    {
        if (m_tags.Colour(parts[0], &m_colour)) return;
        std::string whole;
        for (size_t i = 0; i < parts.size(); ++i) whole += (i ? "," : "") + parts[i];
        const LetteringTag t = m_tags.Resolve(whole);
        if (t.kind == LetteringTag::kSprite) {
            Record r;
            r.object = Compiled_NewStruct();
            r.width = r.shift = t.width;
            r.xOffset = t.dx + t.xOrigin;
            r.yOffset = t.dy + (m_layout.lh - t.height) / 2 + t.yOrigin;
            r.joinsRight = true;
            Compiled_SetMember(r.object, v___sprite, t.sprite);
            Compiled_SetMember(r.object, v___image, ScriptVar(t.image));
            Compiled_SetMember(r.object, v___x, ScriptVar());
            Compiled_SetMember(r.object, v___y, ScriptVar());
            Compiled_SetMember(r.object, v___xOffset, ScriptVar(r.xOffset));
            Compiled_SetMember(r.object, v___yOffset, ScriptVar(r.yOffset));
            Compiled_SetMember(r.object, v___width, ScriptVar(t.width));
            Compiled_SetMember(r.object, v___shift, ScriptVar(t.width));
            Compiled_SetMember(r.object, v___whitespace, ScriptVar(false));
            Compiled_SetMember(r.object, v___joinsRight, ScriptVar(true));
            Compiled_CallBuiltin(b_array_push, m_self, m_other, m_sprites, r.object);
            m_layout.records.push_back(std::move(r));
            return;
        }
        m_tags.UnrecognisedParts(parts);
    }

    VXObjectBase* m_self;
    VXObjectBase* m_other;
    Layout& m_layout;
    LetteringTagResolver m_tags;
    ScriptVar m_glyphs, m_sprites, m_fragments;
    struct Metrics {
        double width = 0, shift = 0;   // the glyph's width and advance
        bool known = false;
    };
    static constexpr uint32_t kAsciiCodes = 128;
    Metrics m_ascii[kAsciiCodes];
    std::unordered_map<uint32_t, Metrics> m_metrics;
    double m_colour = 16777215;
};

// One pass at scale s; the final pass places the records. True when the
// text fits.
bool CharactersPass(Layout& l, double s, double maxWidth, double maxHeight, bool final, const ScriptVar& hAlign)
{
    const double wl = maxWidth / s, hl = maxHeight / s;
    double x = 0, y = 0, k = 0, w = 0;
    size_t r = 0, q = 0, next = 0;
    bool overflow = false;
    const double hFactor = hAlign == ScriptVar(1.0) ? 0.5 : hAlign == ScriptVar(2.0) ? 1 : 0;
    const auto closeLine = [&](double p, size_t e) {
        w = std::fmax(w, p);
        for (size_t i = q; i < e; ++i) l.records[i].x -= hFactor * p;
        q = e;
    };
    const size_t n = l.records.size();
    for (size_t j = 0; j < n; ++j) {
        while (AtBreak(l, j, next)) {
            if (final) closeLine(x, j);
            x = 0;
            y += l.lh;
            k = 0;
            r = j;
            ++next;
        }
        Record& rec = l.records[j];
        if (rec.whitespace) {
            x += rec.shift;
            continue;
        }
        if (final) rec.x = k + rec.xOffset;
        if (rec.joinsRight) {
            k += rec.shift;
            continue;
        }
        k += rec.width;
        const bool over = ExtFitOver(x + k, wl);
        if (over && x == 0) {
            overflow = true;
            if (final) {
                w = std::fmax(w, k);
                for (size_t i = r; i <= j; ++i) l.records[i].y = y + l.records[i].yOffset;
            }
        } else if (over) {
            if (final) closeLine(x, r);
            x = 0;
            y += l.lh;
            if (final) {
                for (size_t i = r; i <= j; ++i) l.records[i].y = y + l.records[i].yOffset;
            }
        } else if (final) {
            for (size_t i = r; i <= j; ++i) {
                l.records[i].x += x;
                l.records[i].y = y + l.records[i].yOffset;
            }
        }
        x += k + (rec.shift - rec.width);
        k = 0;
        r = j + 1;
    }
    if (final) {
        closeLine(x, r);
        l.widest = w;
        l.height = y + l.lh;
    }
    return !overflow && !ExtFitOver(y + l.lh, hl);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script___LetteringClassExtFit)
{
    CompiledFrame frame(dvl_Script___LetteringClassExtFit_entry, self, result, argc, args);
    frame.Line(14);
    Compiled_SetMember(self, v___wrapper, ScriptVar());
    Compiled_SetMember(self, v___lastDraw, Compiled_GetGlobal(v_current_time));
    frame.Line(15);
    Compiled_SetMember(self, v___key, ScriptVar(frame.Arg(0)));
    const ScriptVar text(frame.Arg(1));
    Compiled_SetMember(self, v___string, text);
    const ScriptVar hAlign(frame.Arg(2)), vAlign(frame.Arg(3));
    Compiled_SetMember(self, v___hAlign, hAlign);
    Compiled_SetMember(self, v___vAlign, vAlign);
    const ScriptVar font(frame.Arg(4));
    Compiled_SetMember(self, v___font, font);
    const ScriptVar fontScale(frame.Arg(5));
    Compiled_SetMember(self, v___scale, fontScale);
    Compiled_SetMember(self, v___fontScale, fontScale);
    frame.Line(17);
    const ScriptVar info = Compiled_CallScript(dvl_Script_LetteringCacheFontInfo, self, other, font);
    const bool known = info.Kind() == VALUE_OBJECT;
    Compiled_SetMember(self, v___fontIsDynamic, known ? Compiled_GetMember(info, v___isDynamic) : ScriptVar(false));
    Compiled_SetMember(self, v___fontSDFSpread, known ? Compiled_GetMember(info, v_sdfSpread) : ScriptVar(0.0));
    frame.Line(19);
    Compiled_SetMember(self, v___fragmentArray, ScriptVar::NewArray());
    Compiled_SetMember(self, v___spriteArray, ScriptVar::NewArray());
    Compiled_SetMember(self, v___vertexBuffer, ScriptVar());
    Compiled_SetMember(self, v___fontTexture, known ? Compiled_GetMember(info, v___forcedTexturePointer) : ScriptVar());
    Compiled_SetMember(self, v___width, ScriptVar());
    Compiled_SetMember(self, v___height, ScriptVar());
    Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawNative));
    frame.Line(22);
    Layout layout;
    layout.sw = Compiled_CallScript(dvl_Script___LetteringGetSpaceWidth, self, other, font).Real();
    layout.lh = Compiled_CallScript(dvl_Script___LetteringGetSpaceHeight, self, other, font).Real();
    const double f = fontScale.Real();
    const ScriptVar maxWidthArg(frame.Arg(6));
    const ScriptVar maxHeightArg(frame.Arg(7));
    frame.Line(23);
    const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, font);
    const bool perCharacter = Compiled_GetMember(Compiled_GetMember(self, v__system), v___perCharacterWrap).Bool();
    const std::string content = Lettering_Text(text, self, other);
    frame.Line(24);
    if (perCharacter) {
        const ScriptVar glyphs = known ? Compiled_GetMember(info, v_fastGlyphs) : Compiled_NewStruct();
        CharacterParser(self, other, layout, glyphs).Parse(content);
    } else {
        WordParser(self, other, layout).Parse(content);
    }
    frame.Line(25);
    double lo = 0.1, hi = f, s = f;
    // The first pass divides the box by its scale as the runtime divides:
    // a size it cannot divide raises the runtime's error there.
    (void)(maxWidthArg / ScriptVar(s));
    (void)(maxHeightArg / ScriptVar(s));
    const double maxWidth = maxWidthArg.Real();
    const double maxHeight = maxHeightArg.Real();
    for (int k = 0; k < 5; ++k) {
        const bool fits = perCharacter ? CharactersPass(layout, s, maxWidth, maxHeight, false, hAlign)
                                       : WordsFit(layout, s, maxWidth, maxHeight);
        if (fits) {
            lo = s;
            if (k == 0) k = 4;
        } else {
            hi = s;
        }
        s = k >= 4 ? lo : lo + 0.51 * (hi - lo);
    }
    frame.Line(30);
    if (perCharacter) {
        CharactersPass(layout, s, maxWidth, maxHeight, true, hAlign);
        const double dy = vAlign == ScriptVar(1.0) ? layout.height / 2 : vAlign == ScriptVar(2.0) ? layout.height : 0;
        for (Record& r : layout.records) r.y -= dy;
    } else {
        WordsLayOut(layout, s, maxWidth, hAlign, vAlign);
    }
    // Every record's final place; the marks that the paragraphs' ends (by
    // words) and the white space after a sprite (by characters) set.
    for (const Record& r : layout.records) {
        if (r.object.Kind() != VALUE_OBJECT) continue;
        Compiled_SetMember(r.object, v___x, ScriptVar(r.x));
        Compiled_SetMember(r.object, v___y, ScriptVar(r.y));
        if (!perCharacter) Compiled_SetMember(r.object, v___whitespaceFollows, ScriptVar(r.follows));
        else if (!r.isText) Compiled_SetMember(r.object, v___joinsRight, ScriptVar(r.joinsRight));
    }
    frame.Line(31);
    Compiled_SetMember(self, v___scale, ScriptVar(s / f));
    Compiled_SetMember(self, v___width, ScriptVar(s * layout.widest));
    Compiled_SetMember(self, v___height, ScriptVar(s * layout.height));
    Compiled_SetMember(self, v___xOffset, ScriptVar(0.0));
    Compiled_SetMember(self, v___yOffset, ScriptVar(0.0));
    Compiled_SetMember(self, v___vertexBaker, ScriptVar());
    // The draw plan the cache entry keeps for the element, when the scale
    // is a number.
    if (fontScale.Kind() == VALUE_REAL) {
        const ScriptVar draw = Compiled_GetMember(self, v_Draw);
        LetteringCache::DrawPlan plan =
            RunsPlan(layout, font, Lettering_ExtScale(self), draw.Kind() == VALUE_OBJECT ? draw.Value().obj : nullptr);
        plan.withSprites = Compiled_GetMember(self, v___spriteArray).Length() != 0;
        LetteringCache::OfferPlan(self, std::move(plan));
    }
    frame.Line(35);
    Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    return frame.Return();
}

// The native draw: from the plan of the element's cache entry, the line
// runs in one text-run call and then the sprites; an element without one
// (not made by its entry point) draws record by record.
COMPILED_FUNCTION(dvl_Script___LetteringClassExtFit___DrawNative)
{
    CompiledFrame frame(dvl_Script___LetteringClassExtFit___DrawNative_entry, self, result, argc, args);
    frame.Line(3);
    const RValue* key = Compiled_PeekMember(self, v___key);
    const char* keyText = key && key->Kind() == VALUE_STRING ? RValue_StringText(key) : nullptr;
    LetteringCache::Entry* entry =
        keyText ? LetteringCache::Find(std::string_view(keyText, RValue_StringLength(key))) : nullptr;
    if (!entry || entry->element != self || entry->plan.kind != LetteringCache::DrawPlan::kRuns) {
        Compiled_CallScript(dvl_Script___LetteringClassExt___DrawNative, self, other, frame.Arg(0), frame.Arg(1),
                            frame.Arg(2), frame.Arg(3), frame.Arg(4));
        return frame.Return();
    }
    Lettering_DrawRuns(entry->plan, frame.Arg(0), frame.Arg(1), frame.Arg(2), frame.Arg(3));
    frame.Line(5);
    if (Compiled_GetMember(self, v___spriteArray).Length() != 0) {
        const RValue& alpha = frame.Arg(3);
        const bool unset = alpha.Kind() == VALUE_UNDEFINED || alpha.Kind() == VALUE_UNSET;
        Compiled_CallScript(dvl_Script___LetteringClassExt___DrawSprites, self, other, frame.Arg(0), frame.Arg(1),
                            unset ? ScriptVar(1.0) : ScriptVar(alpha));
    }
    return frame.Return();
}

namespace {
void ClassExtFitMakeStatics(VXObjectBase* statics)
{
    const ScriptVar system = Lettering_System(statics, statics);
    Compiled_SetMember(statics, v__system, system);
    Compiled_SetMember(statics, v__colourDict, Compiled_GetMember(system, v___colourDict));
    Compiled_SetMember(statics, v__dropShadowEnableHash,
                       Compiled_CallBuiltin(b_variable_get_hash, statics, statics, s_classExtFit_dropShadowEnable));
    Lettering_ExtStatics(statics);
    Compiled_SetMember(statics, v___DrawNative, Compiled_MethodValue(dvl_Script___LetteringClassExtFit___DrawNative));
}
}  // namespace

const CompiledClass k_LetteringClassExtFit{dvl_Script___LetteringClassExtFit_entry, &k_LetteringClassBase,
                                           ClassExtFitMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassExtFit, v___LetteringClassExtFit, dvl_Script___LetteringClassExtFit)
