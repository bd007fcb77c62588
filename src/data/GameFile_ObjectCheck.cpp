// The check of the object chunk ("OBJT"): every record, its physics block,
// vertices, event table, event lists and the action each event runs lie
// inside the image; every event's code index names a dvl_Object_ entry of
// that very object; and no chain of parents loops.
//
// Layout (offsets from the record; the reader is the object table's):
//   0 name, 4 sprite, 8 visible, 12 managed, 16 solid, 20 depth,
//   24 persistent, 28 parent index, 32 mask sprite,
//   36 physics block (format 6 and above): 36 .. 68 nine words, the vertex
//      count at 68; format 9 and above three more words (friction, awake,
//      kinematic); then count x {float x, float y},
//   then the event table: u32 T, T offsets of event lists {u32 m, m offsets
//   of event records {u32 subtype, u32 action count, action offsets}}; the
//   first action's record holds the code index at byte 32.
#include <vector>

#include "data/Code_Binding.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"

namespace {

constexpr uint32_t kFixedWords = 36;
constexpr uint32_t kActionCodeIndex = 32;

uint32_t PhysicsBlockBytes(uint8_t formatVersion)
{
    if (formatVersion < 6) return 0;
    return formatVersion >= 9 ? 48 : 36;
}

struct ObjectRecordCheck {
    const ChunkCheck& check;
    const char* owner;  // the object's name, "" when it has none

    bool Event(const uint8_t* field) const
    {
        const uint8_t* event = check.Record(field, 12, "event record");
        if (!event) return false;
        const uint32_t actions = Image_U32(event + 4);
        if (actions == 0) return check.Fail(event + 4, "the event has no action");
        if (!check.Entries(event + 8, check.Remaining(event + 8), actions, 4, "action offsets"))
            return false;
        const uint8_t* action = check.Record(event + 8, kActionCodeIndex + 4, "action record");
        return action &&
               Code_CheckIndex(check, action + kActionCodeIndex, "dvl_Object_", owner);
    }

    bool EventTable(const uint8_t* table) const
    {
        const uint64_t left = check.Remaining(table);
        if (left < 4) return check.Fail(table, "the event table has no count");
        const uint32_t types = Image_U32(table);
        if (!check.Entries(table + 4, left - 4, types, 4, "event types")) return false;
        for (uint32_t type = 0; type < types; ++type) {
            const uint8_t* list = check.Record(table + 4 + 4 * type, 4, "event list");
            if (!list) return false;
            const uint32_t events = Image_U32(list);
            if (!check.Entries(list + 4, check.Remaining(list + 4), events, 4, "event offsets"))
                return false;
            for (uint32_t e = 0; e < events; ++e)
                if (!Event(list + 4 + 4 * e)) return false;
        }
        return true;
    }
};

// Parent indices that name an object of the chunk form a forest; refuses
// the first object whose chain comes back to itself.
bool CheckParentChains(const ChunkCheck& check, const std::vector<const uint8_t*>& records)
{
    const uint32_t n = uint32_t(records.size());
    auto parentOf = [&](uint32_t i) -> int64_t {
        const int32_t parent = Image_I32(records[i] + 28);
        if (parent < 0 || uint32_t(parent) >= n || !records[uint32_t(parent)]) return -1;
        return parent;
    };
    enum : uint8_t { kUnseen, kOnPath, kDone };
    std::vector<uint8_t> state(n, kUnseen);
    std::vector<uint32_t> path;
    for (uint32_t start = 0; start < n; ++start) {
        if (!records[start] || state[start] != kUnseen) continue;
        path.clear();
        int64_t at = start;
        while (at >= 0 && state[size_t(at)] == kUnseen) {
            state[size_t(at)] = kOnPath;
            path.push_back(uint32_t(at));
            at = parentOf(uint32_t(at));
        }
        if (at >= 0 && state[size_t(at)] == kOnPath)
            return check.Fail(records[size_t(at)] + 28,
                              "the parent chain of object %lld comes back to it",
                              static_cast<long long>(at));
        for (uint32_t i : path) state[i] = kDone;
    }
    return true;
}

}  // namespace

bool GameFile_CheckObjects(const ImageView& image, const uint8_t* data, uint32_t size)
{
    const ChunkCheck check{image, GameFile_Tag("OBJT")};
    uint32_t count;
    if (!check.OffsetList(data, size, "object record", &count)) return false;
    const uint32_t physicsBytes = PhysicsBlockBytes(g_GameFile.header.formatVersion);
    std::vector<const uint8_t*> records(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record;
        if (!check.OptionalRecord(data + 4 + 4 * i, kFixedWords + physicsBytes, "object record",
                                  &record))
            return false;
        if (!record) continue;
        const char* name;
        if (!check.String(record, "object name", &name)) return false;
        const uint8_t* table = record + kFixedWords + physicsBytes;
        if (physicsBytes) {
            const uint8_t* vertexCount = record + 68;
            const int32_t vertices = Image_I32(vertexCount);
            if (vertices < 0) return check.Fail(vertexCount, "negative vertex count %d", vertices);
            if (!check.Entries(table, check.Remaining(table), uint32_t(vertices), 8, "vertices"))
                return false;
            table += 8 * uint64_t(vertices);
        }
        if (!ObjectRecordCheck{check, name ? name : ""}.EventTable(table)) return false;
        records[i] = record;
    }
    return CheckParentChains(check, records);
}
