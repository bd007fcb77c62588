// Marking: the roots of each call and the processing of the marking queue
// under the time budget (the rules are at the top of GC_Main.cpp).
#include <cstddef>
#include <vector>

#include "host/Timing.h"
#include "script/GC_State.h"
#include "script/Object_Family.h"
#include "script/Script_Hooks.h"
#include "script/VXObjectBase.h"

namespace {

// The clock is read only every this many processed entries.
constexpr int64_t kTimeCheckInterval = 32;
constexpr size_t kPrefetchDistance = 8;

void QueueRoot(VXObjectBase* object, int generation)
{
    if (object && object->generation <= generation) object->Mark(true);
}

}  // namespace

bool GCMark_IsMarkedIndex(int32_t index)
{
    const std::vector<uint32_t>& bits = GC_State().markBits;
    if (index < 0 || size_t(index >> 5) >= bits.size()) return false;
    return (bits[size_t(index >> 5)] >> (index & 31)) & 1u;
}

void GCMark_QueueRoots(int generation)
{
    GCCollectorState& s = GC_State();
    QueueRoot(Variable_GlobalObject(), generation);
    QueueRoot(GCContainer_Get(), generation);
    for (VXObjectBase* object : s.rootStack) QueueRoot(object, generation);
    // The stand-by instances count whatever their generation.
    s.rootList.clear();
    if (s.rootListBuilder) s.rootListBuilder(&s.rootList);
    for (VXObjectBase* object : s.rootList) {
        if (object) object->Mark(true);
    }
}

bool GCMark_Drain(bool forced, int64_t deadline, int64_t minWork)
{
    GCCollectorState& s = GC_State();
    uint32_t* bits = s.markBits.data();
    const int32_t bitCount = int32_t(s.markBits.size() * 32);
    int64_t processed = 0;
    while (s.queuePosition < s.queue.size()) {
        // Copied out: marking appends to the queue, which may move it.
        const GCQueueEntry entry = s.queue[s.queuePosition++];
        // Marking an object waits mostly on memory: the objects a few
        // entries ahead, and their member maps, are fetched meanwhile.
        if (s.queuePosition + kPrefetchDistance < s.queue.size()) {
            if (const VXObjectBase* ahead = s.queue[s.queuePosition + kPrefetchDistance].object) {
                __builtin_prefetch(ahead);
                __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
            }
        }
        if (s.queuePosition + kPrefetchDistance / 2 < s.queue.size()) {
            if (const VXObjectBase* near = s.queue[s.queuePosition + kPrefetchDistance / 2].object) {
                if (near->members) __builtin_prefetch(near->members->entries);
            }
        }
        if (VXObjectBase* object = entry.object) {
            object->MarkForGC(bits, bitCount, entry.force);
            object->flags &= ~uint32_t(OBJECT_FLAG_QUEUED);
        }
        ++processed;
        if (!forced && processed >= minWork && processed % kTimeCheckInterval == 0 && Timing_Time() >= deadline) {
            // The processed front goes once it is most of the queue, so a
            // pass spread over many calls does not keep every entry.
            if (s.queuePosition * 2 > s.queue.size()) {
                s.queue.erase(s.queue.begin(), s.queue.begin() + std::ptrdiff_t(s.queuePosition));
                s.queuePosition = 0;
            }
            return false;
        }
    }
    s.queue.clear();
    s.queuePosition = 0;
    return true;
}

void GCMark_ClearQueue()
{
    GCCollectorState& s = GC_State();
    for (size_t i = s.queuePosition; i < s.queue.size(); ++i) {
        if (VXObjectBase* object = s.queue[i].object) object->flags &= ~uint32_t(OBJECT_FLAG_QUEUED);
    }
    s.queue.clear();
    s.queuePosition = 0;
}
