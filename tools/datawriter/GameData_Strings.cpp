// The string chunk ("STRG"): u32 count, the offsets of the string records,
// then the records. A record is a u32 length in bytes and the text with its
// NUL, padded to a word; every field that names a text points at the text's
// first character, 4 bytes into its record.
#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"

void STRG_Write(const GameDataBuilder&, DataOutput& out)
{
    const std::vector<std::string>& strings = out.Strings();
    out.U32(uint32_t(strings.size()));
    const uint32_t table = out.Position();
    out.Zeros(4 * uint32_t(strings.size()));
    for (size_t i = 0; i < strings.size(); ++i) {
        const std::string& text = strings[i];
        out.Patch32(table + 4 * uint32_t(i), out.Position());
        out.U32(uint32_t(text.size()));
        out.PlaceString(uint32_t(i), out.Position());
        out.Bytes(std::vector<uint8_t>(text.begin(), text.end()));
        out.Zeros(4 - text.size() % 4);  // the NUL and the padding
    }
}
