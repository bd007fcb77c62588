// The with-gathering (see Instance_WithList.h).
#include "instance/Instance_WithList.h"

#include "instance/CInstance.h"

void WithList_EndGathering(std::vector<VXObjectBase*>& out, size_t from)
{
    // Entries from `from` on must all be CInstance objects, because the downcast is unchecked.
    for (size_t i = from; i < out.size(); ++i) static_cast<CInstance*>(out[i])->instanceFlags &= ~INSTANCE_WITH_GATHERED;
}
