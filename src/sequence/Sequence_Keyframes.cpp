// Keyframes and stores: construction, adding, marking, refresh and the
// search of the keyframes a step crossed (see Sequence_Keyframes.h).
#include "sequence/Sequence_Keyframes.h"

#include <new>

#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Kinds.h"
#include "sequence/Sequence_Properties.h"

SequenceChannelMap* SequenceChannelMap_New() { return new SequenceChannelMap(1); }

void SequenceChannelMap_Free(SequenceChannelMap* map) { delete map; }

// --- Keyframes

CKeyframe::CKeyframe(int32_t type, SequenceChannelMap* channelMap)
    : keyType(type), channels(channelMap ? channelMap : SequenceChannelMap_New())
{
    kind = kObjectKindKeyframe;
    Keyframe_SetupProperties(this);
}

// The keyframe owns its map, including one passed to the constructor, so the same map must not be
// given to two keyframes.
CKeyframe::~CKeyframe() { SequenceChannelMap_Free(channels); }

bool CKeyframe::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    // When the base class answers false the keys are not visited, which also keeps the walk from
    // going on below this object.
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    if (channels)
        for (const auto& e : *channels) e.value->Mark(force);
    return true;
}

void CKeyframe::Refresh()
{
    if (!channels) return;
    // Taken once before the loop, so every key is compared with the stamp from before the refresh,
    // even after RaiseStamp has run for an earlier key.
    const int64_t since = changeStamp;
    // A real keyframe follows only the table curves its keys name; every
    // other keyframe follows its keys' own stamps (a colour key's curves
    // are not consulted).
    const bool real = keyType == kSeqTrackReal;
    for (const auto& e : *channels) {
        CTrackKeyBase* key = e.value;
        if (!real) {
            if (key->ChangedSince(since)) RaiseStamp(key->changeStamp);
            continue;
        }
        // Relies on real keyframes holding only curve keys; the cast is not checked.
        auto* curveKey = static_cast<CCurveTrackKey*>(key);
        if (CAnimCurve* c = curveKey->TableCurve(); c && c->ChangedSince(since)) RaiseStamp(c->changeStamp);
    }
}

// Returns whichever key the map yields first, which need not be the lowest channel. Gives null for
// a missing or empty map.
CTrackKeyBase* CKeyframe::FirstChannelKey() const
{
    if (!channels) return nullptr;
    for (const auto& e : *channels) return e.value;
    return nullptr;
}

// Searches by the channel the key was filed under in the map, not by the key's own channel field.
CTrackKeyBase* CKeyframe::Key(int32_t channel) const
{
    const auto* e = channels ? channels->Find(channel) : nullptr;
    return e ? e->value : nullptr;
}

int32_t CKeyframe::SortedKeys(CTrackKeyBase** out, int32_t capacity) const
{
    int32_t n = 0;
    if (!channels) return 0;
    for (const auto& e : *channels) {
        // Once out is full the remaining keys are dropped in map order. With room for two and
        // channels met as 5, 1, 3, the result is 1, 5.
        if (n == capacity) break;
        // Insertion by the keys' own channels (a key's channel may have
        // changed since the map took it): maps hold a handful of keys.
        int32_t at = n++;
        // The strict comparison leaves keys of equal channel in the order the map gave them.
        while (at > 0 && out[at - 1]->channel > e.value->channel) {
            out[at] = out[at - 1];
            --at;
        }
        out[at] = e.value;
    }
    return n;
}

// --- Stores

IKeyframeStore::IKeyframeStore(int32_t type) : keyType(type)
{
    kind = kObjectKindKeyframeStore;
    KeyframeStore_SetupProperties(this);
}

IKeyframeStore::~IKeyframeStore()
{
    // Frees only the array of pointers. The keyframes are collected objects and are not deleted
    // here.
    MemoryManager::Free(keyframes);
    count = 0;
}

bool IKeyframeStore::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (keyframes[i]) keyframes[i]->Mark(force);
    return true;
}

void IKeyframeStore::Refresh()
{
    // Fixed before the loop for the same reason as in CKeyframe::Refresh.
    const int64_t since = changeStamp;
    for (int32_t i = 0; i < count; ++i)
        if (keyframes[i] && keyframes[i]->ChangedSince(since)) RaiseStamp(keyframes[i]->changeStamp);
}

namespace {

// Doubles the capacity, so repeated adds seldom reallocate: 5 wanted with room for 4 gives 8. An
// empty store starts from 1, since doubling 0 would never end.
void Reserve(IKeyframeStore* store, int32_t wanted)
{
    if (wanted <= store->capacity) return;
    int32_t capacity = store->capacity == 0 ? 1 : store->capacity;
    while (capacity < wanted) capacity *= 2;
    void* grown = MemRealloc(store->keyframes, uint64_t(capacity) * sizeof(CKeyframe*));
    // Tested before the member is assigned, so on failure the store keeps its old array and
    // capacity.
    if (!grown) throw std::bad_alloc();
    store->keyframes = static_cast<CKeyframe**>(grown);
    store->capacity = capacity;
}

}  // namespace

bool IKeyframeStore::AddKeyframe(float frame, float length, bool stretch, bool disabled,
                                 SequenceChannelMap* channelMap)
{
    // Frames are compared exactly, and at most one keyframe may sit on each. On false nothing was
    // taken over, so the channel map still belongs to the caller.
    for (int32_t i = 0; i < count; ++i)
        if (keyframes[i]->frame == frame) return false;
    // Done before the keyframe is created, so a failed allocation leaves the store unchanged.
    Reserve(this, count + 1);
    int32_t at = 0;
    while (at < count && !(keyframes[at]->frame > frame)) ++at;
    auto* keyframe = new CKeyframe(keyType, channelMap);
    keyframe->frame = frame;
    keyframe->length = length;
    keyframe->stretch = stretch;
    keyframe->disabled = disabled;
    // The keys were put in the map before this keyframe existed, so the collector is told of each
    // link now.
    if (channelMap)
        for (const auto& e : *channelMap) GC_WriteBarrier(keyframe, e.value);
    // Runs from the end so that no pointer is overwritten before it is moved. Adding frame 15 to
    // 0, 10, 20 moves 20 to slot 3 and uses slot 2.
    for (int32_t i = count; i > at; --i) keyframes[i] = keyframes[i - 1];
    keyframes[at] = keyframe;
    ++count;
    GC_WriteBarrier(this, keyframe);
    keyframe->MarkChanged();
    MarkChanged();
    return true;
}

// Copies the pointers as given, without sorting or looking for duplicates. The list must ascend by
// frame and hold no nulls, because the range search below depends on both.
void IKeyframeStore::SetKeyframes(CKeyframe* const* list, int32_t n)
{
    Reserve(this, n);
    for (int32_t i = 0; i < n; ++i) {
        keyframes[i] = list[i];
        GC_WriteBarrier(this, list[i]);
    }
    count = n;
    MarkChanged();
}

// --- The keyframes a step crossed

bool IKeyframeStore::FindKeyframeIndexRange(float from, float to, int32_t* start, int32_t* end, float direction,
                                            bool inclusive, float endPosition) const
{
    if (count == 0) return false;
    const float low = from < to ? from : to;
    const float high = from < to ? to : from;
    // A direction of 0 counts as backward.
    const bool forward = direction > 0;
    auto passesStart = [&](const CKeyframe* k) {
        // A keyframe exactly at the far edge is left for the next step: moving 4 to 5 skips frame
        // 5, and 5 to 6 takes it. At endPosition an inclusive search takes it at once.
        if (forward) return k->frame < high || (inclusive && high == endPosition && k->frame <= high);
        return k->frame <= high;
    };
    auto passesEnd = [&](const CKeyframe* k) {
        const float e = k->frame + k->length;
        if (forward) return e >= low;
        return e > low || (inclusive && low == 0 && e >= low);
    };
    // Frames ascend, so if the first keyframe starts too late, all do. It also gives the second
    // search a first element known to pass.
    if (!passesStart(keyframes[0])) return false;
    const CKeyframe* last = keyframes[count - 1];
    if (!last->stretch && !passesEnd(last)) return false;

    // The last keyframe at or before low.
    int32_t lo = 0, hi = count, mid = count / 2;
    // With frames 0, 10, 20, 30 and low 15, mid goes 2, then 1, and stops with lo at 1. If even
    // the first frame is past low, lo stays 0.
    while (mid != lo) {
        if (keyframes[mid]->frame <= low) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    int32_t first = lo;
    // That keyframe may have ended before the step began; the range then starts at the next one,
    // which may be one past the last index.
    if (!passesEnd(keyframes[first])) ++first;
    // The last keyframe that passes the start rule.
    lo = 0, hi = count, mid = count / 2;
    while (mid != lo) {
        if (passesStart(keyframes[mid])) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    const int32_t lastIndex = lo;
    // Happens when the step falls in a gap: moving 12 to 18 between keyframes of length 1 at 10
    // and 20 gives first 2 and last 1.
    if (lastIndex < first) return false;
    // The pair follows the direction of travel, so a step from high to low gives a start index
    // above or equal to the end.
    if (from <= to) *start = first, *end = lastIndex;
    else *start = lastIndex, *end = first;
    return true;
}

bool IKeyframeStore::GetKeyframeIndexRanges(int32_t loopMode, float stepReciprocal, float length, float from,
                                            float to, float direction, int32_t start[2], int32_t end[2],
                                            bool inclusive, bool wrapped) const
{
    // The search writes its outputs only on success, so a slot that found nothing keeps -1.
    // Callers must check each pair, as true means at least one was found.
    start[0] = start[1] = end[0] = end[1] = -1;
    const float L = length, D = direction;
    bool found0 = false, found1 = false;
    switch (loopMode) {
    case kSeqPlayOneShot:
        return FindKeyframeIndexRange(from, to, &start[0], &end[0], D, inclusive, L);
    case kSeqPlayLoop:
        if (D > 0) {
            if (!wrapped && from <= to) return FindKeyframeIndexRange(from, to, &start[0], &end[0], D, inclusive, L);
            // A wrapped step is split at the end: from 58 to 3 with length 60 searches 58..60,
            // then 0..3. The first part is skipped when an inclusive step starts at L, as the step
            // that arrived there already took that edge.
            if (!(inclusive && from == L)) found0 = FindKeyframeIndexRange(from, L, &start[0], &end[0], D, inclusive, L);
            found1 = FindKeyframeIndexRange(0, to, &start[1], &end[1], D, inclusive, L);
        } else {
            if (!wrapped && to <= from) return FindKeyframeIndexRange(from, to, &start[0], &end[0], D, inclusive, L);
            if (!(inclusive && from == 0)) found0 = FindKeyframeIndexRange(from, 0, &start[0], &end[0], D, inclusive, L);
            found1 = FindKeyframeIndexRange(L, to, &start[1], &end[1], D, inclusive, L);
        }
        return found0 || found1;
    case kSeqPlayPingPong: {
        // One step's distance, less one percent to absorb rounding: a reciprocal of 60 gives
        // 0.0165. A reciprocal of 0 or less gives 0, so short moves do not count as a turn.
        const float step = (stepReciprocal > 0 ? 1.0f / stepReciprocal : 0.0f) * 0.99f;
        if (D > 0) {
            // Moving less than a full step means the head turned round on the way. With a step of
            // 1, going from 0.3 to 0.7 was really 0.3 down to 0 and 0.7 back up.
            if (!wrapped && from <= to && step <= to - from)
                return FindKeyframeIndexRange(from, to, &start[0], &end[0], D, false, L);
            // The leg before the turn ran the other way, hence -D. Passing false keeps the turning
            // point from being taken by this leg's inclusive rule as well as by the next.
            if (!(inclusive && from <= 0)) found0 = FindKeyframeIndexRange(from, 0, &start[0], &end[0], -D, false, -1);
            found1 = FindKeyframeIndexRange(0, to, &start[1], &end[1], D, inclusive, L);
        } else {
            if (!wrapped && to <= from && step <= from - to)
                return FindKeyframeIndexRange(from, to, &start[0], &end[0], D, false, L);
            // Mirrors the turn at 0: with length 60 and a step of 1, 59.7 to 59.3 is 0.3 up to the
            // end and 0.7 back down.
            if (!(inclusive && from >= L)) found0 = FindKeyframeIndexRange(from, L, &start[0], &end[0], -D, false, -1);
            found1 = FindKeyframeIndexRange(L, to, &start[1], &end[1], D, inclusive, L);
        }
        return found0 || found1;
    }
    // An unknown mode finds nothing and leaves all four outputs at -1.
    default: return false;
    }
}
