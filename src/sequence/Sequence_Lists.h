// The lists that scripts read and replace through the members of sequence
// objects: a sequence's or a track's track list ("tracks") and a keyframe
// store's keyframes ("keyframes", "momentKeyframes",
// "messageEventKeyframes"). Reads hand out a new array each time; a
// replacement checks the whole array before it changes anything, so a
// refused one leaves the list as it was.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class CSequenceBaseTrack;
class IKeyframeStore;
class VXObjectBase;

// The list from its head as a new array of track structs, or with an index
// (not the no-index marker) the track there; an index outside the list
// raises "trying to access index %d from an array with %d elements".
void SequenceTrackList_Read(RValue& result, CSequenceBaseTrack* head, int32_t index);

// How a replacement orders the list: a sequence adds the array's tracks at
// the head one by one (so it reads back reversed), a track keeps the
// array's order.
enum class TrackListOrder { kReversed, kAsGiven };

// Replaces the track list of `owner` (a sequence or a track) by the tracks
// of an array value; anything but an array value with an array is ignored.
// Refused, with its runtime error and no change: an index, a non-empty
// array without storage, an element that is not a track, and an element
// that would make a cycle (a track given twice, the owner itself or one of
// its ancestors). A track in another list leaves it first; the tracks the
// list held before leave it too (a child loses its parent link).
void SequenceTrackList_Replace(VXObjectBase* owner, TrackListOrder order, const RValue* value, int32_t index);

// The store's keyframes as a new array, or with an index the keyframe
// there ("trying to access index %d from an array with %d elements"
// outside the store).
void SequenceKeyframes_Read(RValue& result, const IKeyframeStore* store, int32_t index);

// Replaces the store's keyframes by those of an array value, in the array's
// order; anything but an array value with an array is ignored. Keyframes of
// any key class are taken; an element that is not a keyframe raises
// "Invalid value found in keyframe array passed to keyframes property" and
// changes nothing. The caller has refused an index already.
void SequenceKeyframes_Replace(IKeyframeStore* store, const RValue* value);
