// The script classes of the sequence objects: each constructor gives its
// object a class name and, where scripts reach members natively, the
// shared prototype of its class (one per class, built on first use, kept
// in the collector's kept-alive set and forgotten when the object table is
// torn down). Used by the constructors only.
#pragma once

class CSequence;
class CSequenceBaseTrack;
class CTrackKeyBase;
class CKeyframe;
class IKeyframeStore;

void Sequence_SetupProperties(CSequence* sequence);
void SequenceTrack_SetupProperties(CSequenceBaseTrack* track);
// The key's class by its key type, with its members: "channel" and the
// kind's own.
void SequenceKey_SetupProperties(CTrackKeyBase* key);
// "SequenceKeyframe": frame, length, stretch, disabled, channels.
void Keyframe_SetupProperties(CKeyframe* keyframe);
// A plain struct of class "SequenceKeyframeStore" with its own member
// "keyframes".
void KeyframeStore_SetupProperties(IKeyframeStore* store);
