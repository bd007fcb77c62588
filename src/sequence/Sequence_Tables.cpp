// Sequence, curve and timeline tables; filled in with the sequence model.
// Until then the tables are empty, so no timeline index names a timeline.
#include "sequence/Sequence_Tables.h"

#include "sequence/Timeline_Table.h"


void AnimCurve_FreeAll() {}

void Sequence_FreeAll() {}

const char* TimeLine_Name(int timelineIndex)
{
    const CTimeLine* timeline = Timeline_Data(timelineIndex);
    return timeline ? timeline->name.c_str() : "<undefined>";
}
