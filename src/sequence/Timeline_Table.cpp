// The timeline table (see Timeline_Table.h).
#include "sequence/Timeline_Table.h"

#include <memory>

namespace {
std::vector<std::unique_ptr<CTimeLine>>& Timelines()
{
    static std::vector<std::unique_ptr<CTimeLine>> timelines;
    return timelines;
}
}  // namespace

CTimeLine* Timeline_Data(int32_t index)
{
    auto& t = Timelines();
    return (index >= 0 && size_t(index) < t.size()) ? t[size_t(index)].get() : nullptr;
}

int32_t Timeline_Add(CTimeLine* timeline)
{
    Timelines().emplace_back(timeline);
    return int32_t(Timelines().size()) - 1;
}

int32_t Timeline_Count() { return int32_t(Timelines().size()); }

void Timeline_FreeAll() { Timelines().clear(); }
