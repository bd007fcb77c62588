// __LetteringStringFragment: reads one line of formatted text into text
// runs and inline sprites, measured in the current draw font.
//
// Markup: "[" opens a tag that the first "]" before the next "[" closes; a
// colour name of the dictionary sets the colour ("/c", "/color",
// "/colour" give -1, the caller's colour); "name,image,dx,dy" (one to
// four parts, numbers finite) names an inline sprite; any other tag yields
// nothing, is traced, and the text after it goes on. A "[" without its
// "]" drops its piece; a "]" closing nothing is text. No escape exists:
// text from other players passes through LetteringLiteral first.
//
// The line is read once, left to right, with no recursion and nothing
// that raises: lines come from other players.
//
// function __LetteringStringFragment(_string, _lineHeight, _spriteScale, _colour, _fragments, _sprites) {
//     static _system = __LetteringSystem();
//     static _colourDict = _system.__colourDict;
//     static _state = { __x: 0, __colour: -1 };
//     var _pieces = string_split(_string, "[");
//     var _x = 0;
//     if (_pieces[0] != "") {
//         var _width = string_width(_pieces[0]);
//         array_push(_fragments, { __colour: _colour, __string: _pieces[0], __x: 0, __y: 0, __width: _width });
//         _x = _width;
//     }
//     for (var _i = 1; _i < array_length(_pieces); ++_i) {
//         var _parts = string_split(_pieces[_i], "]", false, 1);
//         if (array_length(_parts) != 2) continue;
//         var _tag = _parts[0];
//         if (variable_struct_exists(_colourDict, _tag)) _colour = _colourDict[$ _tag];
//         else if (<_tag names a sprite with finite numbers>) {
//             array_push(_sprites, { __sprite, __image,
//                 __x: _x + _dx + _spriteScale * sprite_get_xoffset(_sprite),
//                 __y: _dy + 0.5 * (_lineHeight - _spriteScale * sprite_get_height(_sprite))
//                      + _spriteScale * sprite_get_yoffset(_sprite),
//                 __width: _spriteScale * sprite_get_width(_sprite) });
//             _x += _spriteScale * sprite_get_width(_sprite);
//         } else __LetteringTrace("Command tag ", "\"" + <_tag, at most 64 bytes> + "\"", " not recognised");
//         if (_parts[1] != "") { <a run at _x>; _x += its width; }
//     }
//     _state.__x = _x; _state.__colour = _colour;
//     return _state;
// }
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
constinit CompiledString s_commandTag{"Command tag "};
constinit CompiledString s_notRecognised{" not recognised"};

constexpr size_t kTraceQuoteBytes = 64;

// A number part of a sprite tag: the whole part (spaces around allowed)
// is one finite number.
bool ParseNumber(std::string_view part, double* out)
{
    std::string text(part);
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (!*begin) return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// The tag as the trace shows it: at most 64 bytes (whole characters),
// control bytes as "?".
std::string TraceShown(std::string_view tag)
{
    size_t n = tag.size();
    if (n > kTraceQuoteBytes) {
        n = kTraceQuoteBytes;
        while (n > 0 && (uint8_t(tag[n]) & 0xC0) == 0x80) --n;
    }
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(tag[i]);
        out += (c < 0x20 || c == 0x7F) ? '?' : char(c);
    }
    return out;
}
std::string TraceQuote(std::string_view tag) { return "\"" + TraceShown(tag) + "\""; }

class LineReader {
public:
    LineReader(double lineHeight, double spriteScale, ScriptVar& runs, ScriptVar& sprites, VXObjectBase* self,
               VXObjectBase* other)
        : m_lineHeight(lineHeight), m_spriteScale(spriteScale), m_runs(runs), m_sprites(sprites), m_self(self),
          m_other(other)
    {
    }

    void Run(std::string_view text, double colour, double x)
    {
        const std::string piece(text);
        const ScriptVar string(piece.c_str());
        const ScriptVar width = Compiled_CallBuiltin(b_string_width, m_self, m_other, string);
        ScriptVar record = Compiled_NewStruct();
        Compiled_SetMember(record, v___colour, ScriptVar(colour));
        Compiled_SetMember(record, v___string, string);
        Compiled_SetMember(record, v___x, ScriptVar(x));
        Compiled_SetMember(record, v___y, ScriptVar(0.0));
        Compiled_SetMember(record, v___width, width);
        Compiled_CallBuiltin(b_array_push, m_self, m_other, m_runs, record);
        m_width = width.Real();
    }
    double Width() const { return m_width; }

    // An inline sprite for the resolved tag at x.
    double Sprite(const LetteringTag& tag, double x)
    {
        const double s = m_spriteScale;
        ScriptVar record = Compiled_NewStruct();
        Compiled_SetMember(record, v___sprite, tag.sprite);
        Compiled_SetMember(record, v___image, ScriptVar(tag.image));
        Compiled_SetMember(record, v___x, ScriptVar(x + tag.dx + s * tag.xOrigin));
        Compiled_SetMember(record, v___y, ScriptVar(tag.dy + 0.5 * (m_lineHeight - s * tag.height) + s * tag.yOrigin));
        Compiled_SetMember(record, v___width, ScriptVar(s * tag.width));
        Compiled_CallBuiltin(b_array_push, m_self, m_other, m_sprites, record);
        return s * tag.width;
    }

private:
    double m_lineHeight, m_spriteScale;
    ScriptVar& m_runs;
    ScriptVar& m_sprites;
    VXObjectBase* m_self;
    VXObjectBase* m_other;
    double m_width = 0;
};

}  // namespace

bool LetteringTagResolver::Colour(std::string_view name, double* colour)
{
    if (!m_namesRead) {
        m_namesRead = true;
        m_dict = Compiled_GetMember(Lettering_System(m_self, m_other), v___colourDict);
        const ScriptVar names = Compiled_CallBuiltin(b_variable_struct_get_names, m_self, m_other, m_dict);
        for (int32_t i = 0; i < names.Length(); ++i) m_names.push_back(names[i]);
    }
    for (const ScriptVar& known : m_names) {
        if (known.Kind() == VALUE_STRING && name == known.Text()) {
            *colour = Compiled_CallBuiltin(b_variable_struct_get, m_self, m_other, m_dict, known).Real();
            return true;
        }
    }
    return false;
}

LetteringTag LetteringTagResolver::Resolve(std::string_view tag)
{
    LetteringTag out;
    if (Colour(tag, &out.colour)) {
        out.kind = LetteringTag::kColour;
        return out;
    }
    std::string_view parts[4];
    int count = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = tag.find(',', start);
        if (count == 4) return out;
        parts[count++] = tag.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    double numbers[3] = {0, 0, 0};
    for (int i = 1; i < count; ++i) {
        if (!ParseNumber(parts[i], &numbers[i - 1])) return out;
    }
    const std::string name(parts[0]);
    const ScriptVar index = Compiled_CallBuiltin(b_asset_get_index, m_self, m_other, ScriptVar(name.c_str()));
    if (!Compiled_CallBuiltin(b_sprite_exists, m_self, m_other, index).Bool()) return out;
    out.kind = LetteringTag::kSprite;
    out.sprite = index;
    out.image = numbers[0];
    out.dx = numbers[1];
    out.dy = numbers[2];
    out.width = Compiled_CallBuiltin(b_sprite_get_width, m_self, m_other, index).Real();
    out.height = Compiled_CallBuiltin(b_sprite_get_height, m_self, m_other, index).Real();
    out.xOrigin = Compiled_CallBuiltin(b_sprite_get_xoffset, m_self, m_other, index).Real();
    out.yOrigin = Compiled_CallBuiltin(b_sprite_get_yoffset, m_self, m_other, index).Real();
    return out;
}

void LetteringTagResolver::Unrecognised(std::string_view tag)
{
    const std::string quoted = TraceQuote(tag);
    Compiled_CallScript(dvl_Script___LetteringTrace, m_self, m_other, s_commandTag, ScriptVar(quoted.c_str()),
                        s_notRecognised);
}

void LetteringTagResolver::UnrecognisedParts(const std::vector<std::string>& parts)
{
    ScriptVar shown = ScriptVar::NewArray();
    for (const std::string& part : parts)
        Compiled_CallBuiltin(b_array_push, m_self, m_other, shown, ScriptVar(TraceShown(part).c_str()));
    Compiled_CallScript(dvl_Script___LetteringTrace, m_self, m_other, s_commandTag, shown, s_notRecognised);
}
LetteringLineEnd Lettering_ParseLine(std::string_view line, double lineHeight, double spriteScale, double colour,
                                     ScriptVar& runs, ScriptVar& sprites, VXObjectBase* self, VXObjectBase* other)
{
    LineReader reader(lineHeight, spriteScale, runs, sprites, self, other);
    LetteringTagResolver tags(self, other);
    double x = 0;
    size_t open = line.find('[');
    const std::string_view first = line.substr(0, open);
    if (!first.empty()) {
        reader.Run(first, colour, 0);
        x = reader.Width();
    }
    while (open != std::string_view::npos) {
        const size_t start = open + 1;
        open = line.find('[', start);
        const std::string_view piece =
            line.substr(start, open == std::string_view::npos ? std::string_view::npos : open - start);
        const size_t close = piece.find(']');
        if (close == std::string_view::npos) continue;  // unclosed: the piece is dropped
        const std::string_view tag = piece.substr(0, close);
        const std::string_view text = piece.substr(close + 1);
        const LetteringTag resolved = tags.Resolve(tag);
        if (resolved.kind == LetteringTag::kColour) colour = resolved.colour;
        else if (resolved.kind == LetteringTag::kSprite) x += reader.Sprite(resolved, x);
        else tags.Unrecognised(tag);
        if (!text.empty()) {
            reader.Run(text, colour, x);
            x += reader.Width();
        }
    }
    return LetteringLineEnd{x, colour};
}

COMPILED_FUNCTION(dvl_Script___LetteringStringFragment)
{
    CompiledFrame frame(dvl_Script___LetteringStringFragment_entry, self, result, argc, args);
    VXObjectBase* statics = frame.Statics();
    ScriptVar state = Compiled_GetMember(statics, v__state);
    if (state.Kind() != VALUE_OBJECT) {
        state = Compiled_NewStruct();
        Compiled_SetMember(statics, v__state, state);
    }
    frame.Line(5);
    const std::string line = Lettering_Text(ScriptVar(frame.Arg(0)), self, other);
    ScriptVar runs(frame.Arg(4));
    ScriptVar sprites(frame.Arg(5));
    const ScriptVar colour(frame.Arg(3));
    const LetteringLineEnd end = Lettering_ParseLine(line, ScriptVar(frame.Arg(1)).Real(), ScriptVar(frame.Arg(2)).Real(),
                                                     colour.Real(), runs, sprites, self, other);
    frame.Line(24);
    Compiled_SetMember(state, v___x, ScriptVar(end.x));
    Compiled_SetMember(state, v___colour, ScriptVar(end.colour));
    return frame.Return(state);
}

LETTERING_ASSET_INITIALISER(__LetteringStringFragment, v___LetteringStringFragment, dvl_Script___LetteringStringFragment)
