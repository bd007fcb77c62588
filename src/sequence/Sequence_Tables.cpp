// Curve and timeline tables; the sequence tables are Sequence_Model.cpp's.
// Until the timelines are read, no timeline index names a timeline.
#include "sequence/Sequence_Tables.h"

#include "sequence/Timeline_Table.h"

void AnimCurve_FreeAll() {}

const char* TimeLine_Name(int timelineIndex)
{
    const CTimeLine* timeline = Timeline_Data(timelineIndex);
    return timeline ? timeline->name.c_str() : "<undefined>";
}
