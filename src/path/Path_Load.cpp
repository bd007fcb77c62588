// The "PATH" chunk reader and the path table's place in the loader (see
// Path_Table.h for the layout). Nothing of the chunk is trusted: every
// record offset, name and point count is checked before anything is kept,
// and a fault refuses the file with the loader's refusal line.
#include <memory>
#include <vector>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "path/Path_Table.h"

namespace {

constexpr uint64_t kRecordHead = 20;  // name, kind, closed, precision, point count
constexpr uint64_t kPointBytes = 12;  // x, y, speed

std::unique_ptr<CPath> ReadPath(const ChunkCheck& check, const uint8_t* record)
{
    const int32_t count = Image_I32(record + 16);
    if (count < 0) {
        check.Fail(record + 16, "the path has %d points", count);
        return nullptr;
    }
    const uint8_t* at = record + kRecordHead;
    if (!check.Entries(at, check.Remaining(at), uint64_t(count), kPointBytes, "path points")) return nullptr;
    std::vector<PathPoint> points(static_cast<size_t>(count));
    for (size_t i = 0; i < points.size(); ++i, at += kPointBytes)
        points[i] = {Image_F32(at), Image_F32(at + 4), Image_F32(at + 8)};
    auto path = std::make_unique<CPath>();
    path->Load(Image_I32(record + 4), Image_U32(record + 8) != 0, Image_I32(record + 12), std::move(points));
    return path;
}

const char* NameOf(int32_t index) { return Path_Exists(index) ? Path_Name(index) : nullptr; }

}  // namespace

bool PATH_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("PATH")};
    uint32_t count = 0;
    if (!check.OffsetList(data, size, "path record", &count)) return false;
    std::vector<std::unique_ptr<CPath>> paths(count);
    std::vector<PathLoaded> slots(count, PathLoaded{nullptr, nullptr});
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = nullptr;
        if (!check.OptionalRecord(data + 4 + 4 * i, kRecordHead, "path record", &record)) return false;
        if (!record) continue;
        if (!check.String(record, "path name", &slots[i].name)) return false;
        paths[i] = ReadPath(check, record);
        if (!paths[i]) return false;
    }
    for (uint32_t i = 0; i < count; ++i) slots[i].path = paths[i].release();
    Path_SetLoaded(slots.data(), count);
    return true;
}

void Path_RegisterLoader()
{
    GameFile_SetChunkReader(GameFile_Tag("PATH"), PATH_Load);
    Asset_SetTableLookup(kAssetPath, AssetTableLookup{Path_Find, NameOf});
}
