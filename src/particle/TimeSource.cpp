// The three root time sources. Script sources hang under them once the
// time-source tree arrives.
#include "particle/TimeSource.h"

CTimeSource* TimeSource_GetRoot(int index)
{
    // Kinds: 0 built-in without state (roots 0 and 2), 1 built-in with
    // state (root 1).
    static CTimeSource root0(0, 0);
    static CTimeSource root1(1, 1);
    static CTimeSource root2(0, 2);
    switch (index) {
    case 0: return &root0;
    case 1: return &root1;
    case 2: return &root2;
    default: return nullptr;
    }
}
