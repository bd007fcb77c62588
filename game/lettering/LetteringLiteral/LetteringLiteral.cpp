// LetteringLiteral: text shown as typed. Each "[" becomes the private-use
// character U+E05B, which the fonts draw with the "[" glyph and the markup
// never reads as a tag, so the text can set no colour, sprite or font.
// Every text that comes from a server or another player passes through it
// before it meets markup.
//
// function LetteringLiteral(_text) {
//     return string_replace_all(_text, "[", "\u{E05B}");
// }
#include <string>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
constexpr char kLiteralBracket[] = "\xEE\x81\x9B";  // U+E05B
}  // namespace

COMPILED_FUNCTION(dvl_Script_LetteringLiteral)
{
    CompiledFrame frame(dvl_Script_LetteringLiteral_entry, self, result, argc, args);
    frame.Line(2);
    const ScriptVar text(frame.Arg(0));
    if (text.Kind() != VALUE_STRING) return frame.Return(text);
    const std::string in = text.Text();
    if (in.find('[') == std::string::npos) return frame.Return(text);
    std::string out;
    out.reserve(in.size() + in.size() / 4);
    for (char c : in) {
        if (c == '[') out += kLiteralBracket;
        else out += c;
    }
    return frame.Return(ScriptVar(out.c_str()));
}

LETTERING_ASSET_INITIALISER(LetteringLiteral, v_LetteringLiteral, dvl_Script_LetteringLiteral)
