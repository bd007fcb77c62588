// The readable digest of a rollback state (RollbackState_PrintSummary). It
// reads a copy of the bytes and changes nothing in the game: the instances
// are rebuilt outside the room and freed again.
#include <cstring>
#include <vector>

#include "host/Console.h"
#include "host/Random.h"
#include "instance/CInstance.h"
#include "instance/Object_Names.h"
#include "rollback/Rollback_State.h"
#include "script/IBuffer.h"

void RollbackState_PrintSummary(const uint8_t* state, int32_t length, tagIConsole* console)
{
    tagIConsole& out = console ? *console : DebugConsole;
    if (length < 0) length = 0;
    IBuffer buffer(length, BUFFER_FIXED, 1);
    if (length > 0 && state) buffer.WriteBytes(BUFFER_U8, state, length);
    buffer.Seek(0, 0);
    uint64_t frame = 0;
    int32_t room = 0;
    buffer.ReadRaw(&frame, 1, sizeof frame);
    buffer.ReadRaw(&room, 1, sizeof room);
    out.Output("** state summary **\n");
    out.Output("current frame: %d, current room: %d\n", int(frame), room);
    out.Output("size: %d bytes\n\n", length);

    std::vector<CInstance*> instances;
    RollbackState_RebuildInstances(&buffer, &instances);
    out.Output("number of instances: %d\n", int(instances.size()));
    for (const CInstance* i : instances)
        out.Output("- %s, x: %4f, y: %4f\n", Object_Name(i->objectIndex), double(i->x), double(i->y));
    out.Output("\n");
    RollbackState_FreeInstances(&instances);

    // The sections are read where the format puts them, by the block's size
    // now: a state written with another player count or input size shows
    // shifted lines. Bytes past the end read as zero.
    std::vector<uint8_t> input(RollbackInput_GetPreviousBlock().bytes.size());
    if (!input.empty()) buffer.ReadRaw(input.data(), 1, int64_t(input.size()));
    out.Output("\ninput data:\n");
    for (uint8_t b : input) out.Output("%02x ", b);
    out.Output("\n");
    RandomState random{};
    buffer.ReadRaw(&random, 1, sizeof random);
    out.Output("random state:\n");
    out.Output("seed: %d\n", int(random.seed));
    out.Output("index: %d\n", int(random.index));
    out.Output("state: ");
    for (uint32_t w : random.words) out.Output("%04x ", w);
    out.Output("\n");
}
