// The header chunk ("GEN8"). Word n is at byte 4n of the chunk data; each
// format version ends the fixed words at a different place, and the room
// order (u32 count, then the room indices) follows the last of them.
//
// The game speed of a version-2 file is kept as a float in word 12, the
// first of three words the format leaves unused, present from format 8 on
// (with the window size); the runner's frame timer takes its frames per
// second from there.
#include <stdexcept>

#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"
#include "data/GameFile_Layout.h"

namespace {

// The fixed words up to the room order of the format version.
void WriteFixedWords(const GameDataBuilder& game, DataOutput& out)
{
    const GameDataHeader& h = game.header;
    const uint8_t fv = h.formatVersion;
    out.U8(h.debuggerDisabled);
    out.U8(fv);
    out.Zeros(2);
    out.U32(0);                 // 1
    out.StringRef(h.configName);  // 2
    out.I32(game.LastInstanceId());  // 3
    out.I32(h.firstTileId);       // 4
    out.I32(h.gameId);            // 5
    out.Zeros(16);                // 6-9
    out.StringRef(h.gameName);    // 10
    if (fv < 8) return;           // the room order takes word 11
    out.I32(h.majorVersion);      // 11
    out.F32(h.gameSpeed);         // 12
    out.Zeros(8);                 // 13-14
    out.I32(h.windowWidth);       // 15
    out.I32(h.windowHeight);      // 16
    out.U32(h.infoFlags);         // 17
    out.Zeros(28);                // 18-24
    if (fv < 10) return;
    out.OptionalStringRef(h.displayName);  // 25
    if (fv < 11) return;
    out.U64(0);  // 26-27
    if (fv < 12) return;
    out.U64(h.optionWord);  // 28-29
    if (fv < 13) return;
    out.I32(0);  // 30
    if (fv < 14) return;
    out.I32(0);  // 31
}

}  // namespace

void GEN8_Write(const GameDataBuilder& game, DataOutput& out)
{
    const uint32_t start = out.Position();
    WriteFixedWords(game, out);
    if (out.Position() - start != GameHeader_RoomOrderPosition(game.header.formatVersion))
        throw std::logic_error("header words do not end where the room order stands");
    std::vector<int32_t> order = game.EffectiveRoomOrder();
    out.U32(uint32_t(order.size()));
    for (int32_t room : order) out.I32(room);
}
