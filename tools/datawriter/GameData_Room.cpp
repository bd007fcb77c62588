// The room chunk ("ROOM"): u32 count, the records' offsets, then the
// records. A record is 24 words; the lists it can name (backgrounds, views,
// instances, tiles, layers, sequences) are written as 0, none, until rooms
// carry them.
#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"

namespace {

void WriteRecord(const GameDataRoom& room, DataOutput& out)
{
    out.StringRef(room.name);             // 0
    out.OptionalStringRef(room.caption);  // 4
    out.I32(room.width);                  // 8
    out.I32(room.height);                 // 12
    out.I32(room.speed);                  // 16
    out.U32(room.persistent);             // 20
    out.U32(room.colour);                 // 24
    out.U32(room.showColour);             // 28
    out.I32(-1);                          // 32 creation code: none
    // 36 flags: views off, the display buffer cleared; the record version in
    // the upper half.
    out.U32(uint32_t(uint16_t(room.recordVersion)) << 16);
    out.Zeros(16);  // 40-52 background, view, instance and tile lists
    out.U32(0);     // 56 physics off
    out.Zeros(16);  // 60-72 not read
    out.F32(0);     // 76 gravity x
    out.F32(0);     // 80 gravity y
    out.F32(0);     // 84 pixels to metres
    out.U32(0);     // 88 layer list
    out.U32(0);     // 92 sequence list
}

}  // namespace

void ROOM_Write(const GameDataBuilder& game, DataOutput& out)
{
    out.U32(uint32_t(game.rooms.size()));
    const uint32_t table = out.Position();
    out.Zeros(4 * uint32_t(game.rooms.size()));
    for (size_t i = 0; i < game.rooms.size(); ++i) {
        out.Patch32(table + 4 * uint32_t(i), out.Position());
        WriteRecord(game.rooms[i], out);
    }
}
