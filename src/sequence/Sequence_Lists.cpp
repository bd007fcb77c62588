// Reading and replacing track lists and keyframe stores from scripts (see
// Sequence_Lists.h).
#include "sequence/Sequence_Lists.h"

#include <vector>

#include "host/Error.h"
#include "script/GC_Barrier.h"
#include "script/RefArray.h"
#include "script/Variable_Access.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_PropertySupport.h"
#include "sequence/Sequence_Tracks.h"

namespace {

using namespace sequence_property;

// Parent chains are short; a longer walk has met a corrupt chain and stops.
constexpr int kMaxDepth = 4096;

// Builds a new array value in result, one object value per element. When the resize fails, result
// is left holding the array as RValue_InitArray made it.
template <class T>
void ObjectArray(RValue& result, T* const* objects, int32_t n)
{
    // The old value goes before RValue_InitArray writes over it.
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, n)) return;
    for (int32_t i = 0; i < n; ++i) ObjectValue(*array->ElementAt(i), objects[i]);
}

CSequenceBaseTrack* TrackOf(const RValue* v)
{
    // The object's kind number is what makes the cast valid; a null object or a struct of another
    // kind gives null, which the caller reports as not a track.
    return v->Kind() == VALUE_OBJECT && v->obj && v->obj->kind == kObjectKindSequenceTrack
               ? static_cast<CSequenceBaseTrack*>(v->obj)
               : nullptr;
}

// True when making `track` a member of owner's list would close a loop:
// the owner itself or one of its ancestors.
bool IsOwnerOrAncestor(const VXObjectBase* owner, const CSequenceBaseTrack* track)
{
    // Only a track can stand below another track, so a sequence as owner cannot close a loop.
    if (!owner || owner->kind != kObjectKindSequenceTrack) return false;
    const auto* at = static_cast<const CSequenceBaseTrack*>(owner);
    // With owner C under B under A, the walk meets C, B and A and refuses each of them; a child of
    // C is not met and passes.
    for (int depth = 0; at && depth < kMaxDepth; ++depth, at = at->parent)
        if (at == track) return true;
    return false;
}

}  // namespace

void SequenceTrackList_Read(RValue& result, CSequenceBaseTrack* head, int32_t index)
{
    // The list is linked one way from its head, so it is copied first: the copy gives the count
    // that both the array and the index check need.
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = head; t; t = t->nextTrack) tracks.push_back(t);
    const int32_t count = int32_t(tracks.size());
    if (index == kNoArrayIndex) {
        ObjectArray(result, tracks.data(), count);
        return;
    }
    if (index < 0 || index >= count) {
        Error_Raise("trying to access index %d from an array with %d elements", index, count);
        return;
    }
    ObjectValue(result, tracks[size_t(index)]);
}

void SequenceTrackList_Replace(VXObjectBase* owner, TrackListOrder order, const RValue* value, int32_t index)
{
    if (index != kNoArrayIndex) {
        Error_Raise("Can't currently set an individual element of the tracks property");
        return;
    }
    // These point at the owner's own fields, so unlinking and adding below change the owner's list
    // directly.
    CSequenceBaseTrack** head = nullptr;
    CSequenceBaseTrack** tail = nullptr;
    if (owner && owner->kind == kObjectKindSequence) {
        auto* s = static_cast<CSequence*>(owner);
        head = &s->tracks, tail = &s->lastTrack;
    } else if (owner && owner->kind == kObjectKindSequenceTrack) {
        auto* t = static_cast<CSequenceBaseTrack*>(owner);
        head = &t->tracks, tail = &t->lastTrack;
    }
    // An owner that is neither a sequence nor a track leaves head null and ends here too, without
    // an error.
    if (!head || value->Kind() != VALUE_ARRAY || !value->arr) return;
    RefDynamicArrayOfRValue* array = value->arr;
    const int32_t n = array->Length();
    if (n > 0 && !array->items) {
        Error_Raise("Invalid array passed to tracks property");
        return;
    }
    // The array is checked into this vector while the lists stay untouched; linking starts only
    // when each entry has passed.
    std::vector<CSequenceBaseTrack*> tracks;
    tracks.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        CSequenceBaseTrack* t = TrackOf(array->ElementAt(i));
        if (!t) {
            Error_Raise("Entry %d in array passed to tracks property is not a track", i);
            return;
        }
        bool repeated = false;
        // Each entry is compared with all earlier ones, so the work grows with the square of the
        // length: 100 tracks take 4950 comparisons.
        for (const CSequenceBaseTrack* earlier : tracks) repeated = repeated || earlier == t;
        if (repeated || IsOwnerOrAncestor(owner, t)) {
            Error_Raise("Entry %d in array passed to tracks property would make a cycle", i);
            return;
        }
        tracks.push_back(t);
    }
    // The old list empties; then each track leaves whatever list it is in
    // and joins this one.
    while (*head) SequenceTrack_Unlink(*head);
    const bool asGiven = order == TrackListOrder::kAsGiven;
    for (int32_t k = 0; k < n; ++k) {
        // Each track is put in at the head. For an array A, B, C, kAsGiven adds C, B, A and the
        // list reads A, B, C; the other order adds A, B, C and the list reads C, B, A.
        CSequenceBaseTrack* t = tracks[size_t(asGiven ? n - 1 - k : k)];
        SequenceTrack_AddToList(owner, head, tail, t);
        // This is the link that IsOwnerOrAncestor climbs, so a later replacement can find a cycle
        // only if it is set here.
        if (owner->kind == kObjectKindSequenceTrack) t->parent = static_cast<CSequenceBaseTrack*>(owner);
        GC_WriteBarrier(owner, t);
    }
    // Only the two kinds that set head get this far, so the cast holds. An empty array also
    // arrives here, having emptied the list.
    static_cast<CSequenceBaseClass*>(owner)->MarkChanged();
}

void SequenceKeyframes_Read(RValue& result, const IKeyframeStore* store, int32_t index)
{
    if (index == kNoArrayIndex) {
        ObjectArray(result, store->keyframes, store->count);
        return;
    }
    if (index < 0 || index >= store->count) {
        Error_Raise("trying to access index %d from an array with %d elements", index, store->count);
        return;
    }
    ObjectValue(result, store->keyframes[index]);
}

void SequenceKeyframes_Replace(IKeyframeStore* store, const RValue* value)
{
    if (value->Kind() != VALUE_ARRAY || !value->arr) return;
    RefDynamicArrayOfRValue* array = value->arr;
    const int32_t n = array->Length();
    std::vector<CKeyframe*> keyframes;
    keyframes.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        // An array with a length but no storage gives null here and is refused at its first
        // element; an empty array passes and empties the store.
        const RValue* v = array->items ? array->ElementAt(i) : nullptr;
        VXObjectBase* o = v && v->Kind() == VALUE_OBJECT ? v->obj : nullptr;
        // Any keyframe, whatever its keys: those who read the store pass
        // over keys that are not of its kind.
        if (!o || o->kind != kObjectKindKeyframe) {
            Error_Raise("Invalid value found in keyframe array passed to keyframes property");
            return;
        }
        keyframes.push_back(static_cast<CKeyframe*>(o));
    }
    store->SetKeyframes(keyframes.data(), n);
}
