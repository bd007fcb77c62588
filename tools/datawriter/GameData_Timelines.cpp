// The timeline chunk ("TMLN"): {u32 count, count offsets of timeline
// records, 0 for an empty slot}.
//
// Record: name offset (0: none), moment count, then per moment {time, offset
// of its event record (0: no code)}. The event record is an object event's
// record without its subtype: {action count 1, offset of the action record};
// the action record is nine words with the code index in the ninth (byte
// 32), as the object chunk writes them.
#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"

namespace {

void WriteRecord(const GameDataBuilder& game, const GameDataTimeline& timeline, DataOutput& out)
{
    out.OptionalStringRef(timeline.name);
    out.U32(uint32_t(timeline.moments.size()));
    const uint32_t table = out.Position();
    out.Zeros(8 * uint32_t(timeline.moments.size()));
    for (size_t i = 0; i < timeline.moments.size(); ++i) {
        const GameDataMoment& moment = timeline.moments[i];
        out.Patch32(table + 8 * uint32_t(i), uint32_t(moment.time));
        if (moment.code.empty()) continue;
        out.Patch32(table + 8 * uint32_t(i) + 4, out.Position());
        out.U32(1);
        out.U32(out.Position() + 4);  // the action record follows
        out.Zeros(32);
        out.I32(game.CodeIndex(moment.code));
    }
}

}  // namespace

void TMLN_Write(const GameDataBuilder& game, DataOutput& out)
{
    const uint32_t count = uint32_t(game.timelines.size());
    out.U32(count);
    const uint32_t table = out.Position();
    out.Zeros(4 * count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!game.timelines[i]) continue;
        out.Patch32(table + 4 * i, out.Position());
        WriteRecord(game, *game.timelines[i], out);
    }
}
