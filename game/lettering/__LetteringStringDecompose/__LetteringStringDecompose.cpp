// __LetteringStringDecompose: the string's characters (code points) as an
// array of one-character strings; a length longer than the string pads
// with 0, a shorter one still holds every character.
//
// function __LetteringStringDecompose(_string, _length = string_length(_string)) {
//     var _array = array_create(_length, 0);
//     string_foreach(_string, method({ __array: _array }, function(_char, _pos) {
//         __array[@ _pos - 1] = _char;
//     }));
//     return _array;
// }
#include <string>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {

// The byte length of the UTF-8 sequence that starts with c (a stray
// continuation or invalid byte counts as one character).
size_t SequenceLength(uint8_t c)
{
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}
}  // namespace

std::vector<std::string_view> Lettering_Characters(std::string_view text)
{
    std::vector<std::string_view> out;
    for (size_t i = 0; i < text.size();) {
        size_t n = SequenceLength(uint8_t(text[i]));
        if (i + n > text.size()) n = text.size() - i;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

COMPILED_FUNCTION(dvl_Script___LetteringStringDecompose)
{
    CompiledFrame frame(dvl_Script___LetteringStringDecompose_entry, self, result, argc, args);
    frame.Line(2);
    const std::string text = Lettering_Text(ScriptVar(frame.Arg(0)), self, other);
    ScriptVar out = ScriptVar::NewArray();
    const ScriptVar length(frame.Arg(1));
    if (length.Kind() != VALUE_UNDEFINED) {
        const double n = length.Real();
        // Padding past the text is bounded by the text's own length and a
        // fixed margin: a length is never a reason to allocate without end.
        const double limit = double(text.size()) + 65536.0;
        const int32_t pad = n > 0 ? int32_t(n < limit ? n : limit) : 0;
        for (int32_t i = pad - 1; i >= 0; --i) out[i] = ScriptVar(0.0);
    }
    frame.Line(3);
    int32_t index = 0;
    for (const std::string_view c : Lettering_Characters(text)) out[index++] = ScriptVar(std::string(c).c_str());
    return frame.Return(out);
}

LETTERING_ASSET_INITIALISER(__LetteringStringDecompose, v___LetteringStringDecompose,
                            dvl_Script___LetteringStringDecompose)
