// The options chunk ("OPTN") in its new layout: a negative marker, layout
// version 2, the flag word, the settings the engine stores, and the named
// constants as pairs of string offsets.
#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"

void OPTN_Write(const GameDataBuilder& game, DataOutput& out)
{
    const GameDataOptions& o = *game.options;
    out.I32(-1);                // 0: the new layout
    out.I32(2);                 // 4: its version
    out.U32(o.flags);           // 8
    out.I32(0);                 // 12
    out.I32(o.scale);           // 16
    out.U32(o.windowColour);    // 20
    out.Zeros(12);              // 24-32
    out.I32(0);                 // 36
    out.I32(0);                 // 40
    out.Zeros(8);               // 44-48
    out.I32(0);                 // 52: no text
    out.I32(1);                 // 56
    out.U32(uint32_t(o.constants.size()));  // 60
    for (const auto& [name, value] : o.constants) {
        out.StringRef(name);
        out.StringRef(value);
    }
}
