// The "TMLN" chunk reader and the timeline table's place in the loader (see
// Timeline_Table.h for the layout). Nothing of the chunk is trusted: every
// offset, text, count and code index is checked before it is kept, and a
// fault refuses the file with the loader's refusal line.
#include <memory>
#include <vector>

#include "data/Code_Binding.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "script/Code_Table.h"
#include "sequence/Sequence_Load.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Timeline_Table.h"

namespace {

constexpr uint64_t kRecordHead = 8;     // name offset, moment count
constexpr uint64_t kMomentBytes = 8;    // time, event record offset
constexpr uint64_t kEventHead = 8;      // action count, first action offset
constexpr uint32_t kActionCodeIndex = 32;

// One moment's event: none for an event offset or action offset of 0.
bool ReadEvent(const ChunkCheck& check, const uint8_t* field, const char* timelineName,
               std::unique_ptr<TimelineEvent>* event)
{
    const uint8_t* record = nullptr;
    if (!check.OptionalRecord(field, kEventHead, "event record", &record)) return false;
    if (!record) return true;
    const uint8_t* action = nullptr;
    if (!check.OptionalRecord(record + 4, kActionCodeIndex + 4, "action record", &action)) return false;
    if (!action) return true;
    if (!Code_CheckIndex(check, action + kActionCodeIndex, "dvl_Timeline_", timelineName)) return false;
    CCode* code = Code_HasCode() ? new CCode(Image_I32(action + kActionCodeIndex), 0) : nullptr;
    *event = std::make_unique<TimelineEvent>(code);
    return true;
}

std::unique_ptr<CTimeLine> ReadTimeline(const ChunkCheck& check, const uint8_t* record, const char* name,
                                        bool* ok)
{
    *ok = false;
    const int32_t momentCount = Image_I32(record + 4);
    if (momentCount < 0) {
        check.Fail(record + 4, "the timeline has %d moments", momentCount);
        return nullptr;
    }
    if (!check.Entries(record + kRecordHead, check.Remaining(record + kRecordHead), uint64_t(momentCount),
                       kMomentBytes, "moments"))
        return nullptr;
    auto timeline = std::make_unique<CTimeLine>();
    for (int32_t i = 0; i < momentCount; ++i) {
        const uint8_t* moment = record + kRecordHead + kMomentBytes * uint64_t(i);
        std::unique_ptr<TimelineEvent> event;
        if (!ReadEvent(check, moment + 4, name, &event)) return nullptr;
        timeline->AppendLoadedMoment(Image_I32(moment), std::move(event));
    }
    *ok = true;
    return timeline;
}

}  // namespace

bool TMLN_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("TMLN")};
    uint32_t count = 0;
    if (!check.OffsetList(data, size, "timeline record", &count)) return false;
    std::vector<std::unique_ptr<CTimeLine>> timelines(count);
    std::vector<const char*> names(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = nullptr;
        if (!check.OptionalRecord(data + 4 + 4 * i, kRecordHead, "timeline record", &record)) return false;
        if (!record) continue;
        if (!check.String(record, "timeline name", &names[i])) return false;
        bool ok = false;
        timelines[i] = ReadTimeline(check, record, names[i], &ok);
        if (!ok) return false;
    }
    TimeLine_SetLoaded(std::move(timelines), std::move(names));
    return true;
}

void TimeLine_RegisterLoader()
{
    GameFile_SetChunkReader(GameFile_Tag("TMLN"), TMLN_Load);
    GameFile_SetChunkReader(GameFile_Tag("SEQN"), SEQN_Load);
    GameFile_SetChunkReader(GameFile_Tag("ACRV"), ACRV_Load);
    GameFileTimelineHooks hooks;
    hooks.init = TimeLine_Init;
    hooks.prepare = TimeLine_Prepare;
    hooks.release = TimeLine_Free;
    // Sequences bind their scripts after the objects are prepared. (Their
    // table is the SEQN reader's to empty: sequences that code made stay
    // when a file without the chunk loads.)
    hooks.prepareSequences = Sequence_Prepare;
    GameFile_SetTimelineHooks(hooks);
}
