// The common base of every script-visible object of the sequence model
// (sequences, tracks, keyframe stores, keyframes, keys, curves, channels
// and points), the model's change stamps, and the runner-wide stack of the
// sequence objects being set up, evaluated or drawn.
//
// Ownership: every CSequenceBaseClass belongs to the collector. References
// between sequence objects are not ownership; they keep their targets
// alive through the classes' MarkForGC overrides, and an object is freed
// only by the collector (VXSelfDeletingObject deletes it once its members
// are released). A destructor frees only the plain memory its object owns
// (texts, arrays, maps), never another collector object, and may run on
// the collector's thread.
//
// Change stamps: one runner-wide 64-bit counter, 1 at start. Taking a stamp
// reads the counter and counts it up, so every stamp is unique and later
// stamps are larger. An object's changeStamp is that of its last change or
// of the latest change of what it depends on; ChangedSince refreshes it
// (Refresh) at most once per counter value, so while nothing changes a
// freshness question is one comparison.
//
// Main thread only, apart from destructors.
#pragma once
#include <cstdint>

#include "script/VXObjectBase.h"

// Object kinds of the sequence family.
enum : int32_t {
    kObjectKindSequence = 8,
    kObjectKindSequenceInstance = 9,
    kObjectKindSequenceTrack = 10,
    kObjectKindAnimCurve = 11,
    kObjectKindAnimCurveChannel = 12,
    kObjectKindCurvePoint = 13,
    kObjectKindKeyframeStore = 14,
    kObjectKindKeyframe = 15,
    kObjectKindTrackKey = 16,
    kObjectKindEvalNode = 18,
};

class CSequenceBaseClass : public VXSelfDeletingObject {
public:
    // Registered with the collector (object table and allocation
    // generation); lastRefresh = the counter, then changeStamp = a fresh
    // stamp. Kind 0 until the class sets its own.
    CSequenceBaseClass();

    // Raises changeStamp from what the object depends on; nothing here.
    virtual void Refresh() {}
    // Refreshes once per counter value, then: stamp < changeStamp.
    bool ChangedSince(int64_t stamp);
    // changeStamp = a fresh stamp.
    void MarkChanged();
    void RaiseStamp(int64_t stamp)
    {
        if (stamp > changeStamp) changeStamp = stamp;
    }

    int64_t changeStamp = 0;
    int64_t lastRefresh = 0;
};

// The counter's current value (the next stamp to be taken); inline, so the
// caches' fresh checks cost no call.
extern int64_t g_sequenceChangeCounter;
inline int64_t Sequence_ChangeCounter() { return g_sequenceChangeCounter; }
// Reads the counter and counts it up.
int64_t Sequence_TakeStamp();

// The sequence stack: a counted array of object references whose capacity
// doubles from 1. Every push is paired with a pop on the same path; a pop
// of the empty stack does nothing.
void SequenceStack_Push(VXObjectBase* object);
void SequenceStack_Pop();
int32_t SequenceStack_Count();
int32_t SequenceStack_Capacity();
VXObjectBase* SequenceStack_At(int32_t index);
// Shutdown: frees the stack's storage.
void SequenceStack_Free();
