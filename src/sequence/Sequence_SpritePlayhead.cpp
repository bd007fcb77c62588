// A sprite's own sequence played by its user's head (see
// Sequence_SpritePlayhead.h).
#include "sequence/Sequence_SpritePlayhead.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "script/GC_Barrier.h"
#include "script/Object_Calls.h"
#include "script/RValue.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// The keyframes of a store a head moving at `rate` crossed, by index in
// crossing order.
template <class Visit>
void VisitCrossed(const CSequence& sequence, const IKeyframeStore* store, float from, float to, float rate,
                  bool wrapped, Visit&& visit)
{
    // A missing store counts as an empty one, so callers can pass a sequence's pointer without
    // testing it.
    if (store) store->VisitCrossed(sequence.loopmode, sequence.length, from, to, rate, 1, wrapped, visit);
}

}  // namespace

// Looks at the last track only: a sprite frames track elsewhere in the list isn't found, and an
// empty list gives null.
CSequenceBaseTrack* SpriteSequence_FramesTrack(const CSequence& sequence)
{
    CSequenceBaseTrack* track = sequence.lastTrack;
    return track && track->type == kSeqTrackSpriteFrames ? track : nullptr;
}

float SpriteSequence_FramesPerStep(const CSequence& sequence, double fps)
{
    // This kind of speed is already counted per step. The other is divided by the game's rate: 30
    // at 60 fps gives 0.5 frames per step. An fps of 0 gives 0 rather than a division by zero.
    if (sequence.playbackSpeedType == kSeqSpeedFramesPerGameFrame) return sequence.playbackSpeed;
    if (fps == 0) return 0;
    return float(double(sequence.playbackSpeed) / fps);
}

float SpriteSequence_HeadForIndex(CSequenceBaseTrack& framesTrack, float index, float frames, double epsilon)
{
    const IKeyframeStore* store = framesTrack.GetKeyframeStore();
    const int32_t k = store ? store->count : 0;
    if (k <= 0) return 0;
    const float whole = std::trunc(frames);
    // The part of the animation already played, from 0 up to 1. With 4 frames, index 5.5 gives
    // 1.375 and so 0.375, and index -1 gives -0.25, lifted to 0.75. With less than one whole frame
    // it stays 0, the first keyframe.
    float d = 0;
    if (whole >= 1) {
        const float q = index / whole;
        d = q - std::trunc(q);
        if (d < 0) d += 1;
    }
    // Spreads that part over the keyframes: 0.375 of 4 is 1.5, so the head lands halfway through
    // keyframe 1.
    const float h = float(k) * d;
    int32_t j = int32_t(std::trunc(h));
    float offset = h - float(j);
    // Float division can leave a value just short of a whole keyframe, such as 1.9999999. Within
    // epsilon it counts as the start of the next one.
    if (double(offset) + epsilon >= 1) {
        ++j;
        offset = 0;
    }
    // The step up can make j equal to k, one past the last keyframe.
    j = std::clamp(j, 0, k - 1);
    const CKeyframe* key = store->keyframes[j];
    return key->frame + offset * key->length;
}

SpriteSequenceWrap SpriteSequence_WrapHead(const CSequence& sequence, float& head, float rate)
{
    SpriteSequenceWrap report;
    // WrapHeadPosition takes the direction by reference, so it works on a copy, which is reported
    // as the bounce only after a ping-pong wrap.
    float direction = rate;
    sequence.WrapHeadPosition(head, direction, report.finished, report.wrapped);
    if (report.wrapped && sequence.loopmode == kSeqPlayPingPong) report.bounce = direction;
    return report;
}

float SpriteSequence_KeyImageAt(const CSequence& sequence, float head, bool* shown)
{
    CSequenceBaseTrack* track = sequence.tracks;
    *shown = track && track->type == kSeqTrackSpriteFrames;
    // Two different misses: a first track of another type gives 0 with shown false, while a head
    // on no keyframe or key gives -1 with shown true.
    if (!*shown) return 0;
    const IKeyframeStore* store = track->GetKeyframeStore();
    const CKeyframe* keyframe = store ? store->At(store->FindKeyframeAt(head, sequence.length)) : nullptr;
    const CTrackKeyBase* key = keyframe ? keyframe->FirstChannelKey() : nullptr;
    return key ? float(key->Asset()) : -1.0f;
}

void Sequence_ProcessMoments(const CSequence& sequence, VXObjectBase* self, float from, float to, float rate,
                             bool wrapped)
{
    // The methods are taken first: a moment's script may change the
    // keyframes or the sequence.
    std::vector<VXObjectBase*> methods;
    VisitCrossed(sequence, sequence.momentKeyframes, from, to, rate, wrapped, [&](CKeyframe* keyframe) {
        CTrackKeyBase* key = keyframe->FirstChannelKey();
        if (!key || key->keyType != kSeqKeyMoment) return;
        const RValue* value = key->FindMemberByName("event");
        VXObjectBase* method = value ? RValue_AsObject(value) : nullptr;
        if (method && method->IsMethod()) methods.push_back(method);
    });
    if (methods.empty()) return;
    // The methods sit in a plain vector, which the collector doesn't scan, and an earlier script
    // may drop the last other reference to a later one. So self and each method are rooted until
    // the calls are done.
    GCRootScope keepSelf(self);
    for (VXObjectBase* method : methods) GCRootStack_Push(method);
    // The destructor pops as many roots as were pushed, on every way out. It is declared after
    // keepSelf and so runs before it, which keeps the root stack in order.
    struct PopMethods {
        size_t n;
        ~PopMethods() { GCRootStack_Pop(int(n)); }
    } pop{methods.size()};
    for (VXObjectBase* method : methods) {
        RValue value = RValue_Undefined();
        value.obj = method;
        value.flags = 0;
        value.kind = VALUE_OBJECT;
        RValue result = RValue_Undefined();
        Method_InvokeAsSelf(self, self, &result, &value, 0, nullptr);
        // A moment's return value isn't used, but it may hold a reference, so it is released after
        // each call.
        RValue_Release(&result);
    }
}

// Runs no script: it adds the crossed keyframes, each with its owner's id, behind those already
// waiting in the shared list.
void SpriteSequence_CollectMessages(const CSequence& sequence, int32_t ownerId, float from, float to, float rate,
                                    bool wrapped)
{
    auto& hits = Sequence_PendingSpriteMessages();
    VisitCrossed(sequence, sequence.messageEventKeyframes, from, to, rate, wrapped,
                 [&](CKeyframe* keyframe) { hits.push_back({keyframe, ownerId}); });
}
