// The sequence player: the instances that sequence layer elements play,
// their per-frame update (head advance, wrap by the loop mode, track
// evaluation) and the message and moment keyframes the heads crossed.
//
// The room's sequence pass (room/Room_Sequences.h) calls UpdateElement for
// every sequence element of the room once a frame with `draw` clear; the
// drawing calls it with `draw` set just before it draws an element, which
// re-evaluates only elements whose change mask is set. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CKeyframe;
class CSequence;
struct CSequenceInstance;

// What the update reads of a sequence layer element and its layer.
struct SequenceElementPlace {
    int32_t elementId = -1;
    int32_t instanceId = -1;
    float x = 0, y = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
    float layerX = 0, layerY = 0;
    // Where the instance tracks make their instances (-1: at depth 0).
    int32_t layerId = -1;
    // The element's tint (low 24 bits) and alpha, passed to the instances
    // its instance tracks show.
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    // Set by the layer_sequence_* setters; forces an update; cleared by
    // every update that reaches the sequence.
    uint32_t* changedMask = nullptr;
};

// A message keyframe a head crossed, with the element whose instance
// crossed it; a moment keyframe with the instance (by its slot).
struct SequenceMessageHit {
    CKeyframe* keyframe;
    int32_t elementId;
};
struct SequenceMomentHit {
    CKeyframe* keyframe;
    int32_t instanceId;
    // The instance in that slot when it crossed (a later one there is not
    // it).
    const CSequenceInstance* instance;
};

namespace CSequenceManager {

// A new instance in the lowest empty slot playing the sequence from the
// head position (the speed scale taken only when the sequence exists); its
// id, -1 when no slot could be had. Its tracks are evaluated on its first
// update.
int32_t CreateInstance(int32_t sequence, float headPosition, float speedScale);
void DestroyInstance(int32_t id);

// The sequence's event script for an event of the instance's: "event_create"
// (type 0), "event_destroy" (1), "event_clean_up" (12), "event_step",
// "event_step_begin", "event_step_end" (3: subtypes 0, 1, 2),
// "event_async_system" and "event_broadcast_message" (7: 75, 76); none
// for any other.
const char* EventMember(int32_t type, int32_t subtype);
// Runs the method the instance's sequence holds in that member with the
// instance as self and other, whatever self the method was bound to (the
// method is left as it is). Nothing for a missing instance or sequence or
// a member that holds no method.
void RunEventMember(CSequenceInstance* instance, const char* member);
// RunEventMember of the event's member.
void PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
// The crossed moments of the pending list, in order: each moment's method
// with its instance as self (an instance ended meanwhile is passed over).
void PerformMoments();

// One update of an element's instance (see the file comment); `fps` is
// the frame timer's rate, the divisor of a per-second playback speed. The
// instance, or none when it or its sequence is missing or the update was
// skipped.
CSequenceInstance* UpdateElement(const SequenceElementPlace& element, bool draw, double fps);

}  // namespace CSequenceManager

// The keyframes crossed since the lists were last emptied, in crossing
// order (the lists keep their storage).
std::vector<SequenceMessageHit>& Sequence_PendingMessages();
std::vector<SequenceMomentHit>& Sequence_PendingMoments();
// Message keyframes of sprites' own sequences that graphic tracks crossed
// as their sprites animated, with the sequence instance's id; emptied
// after their broadcast once a frame.
std::vector<SequenceMessageHit>& Sequence_PendingSpriteMessages();

// Appends the message keyframes of a sprite's own sequence crossed from
// one position to another to the sprite messages, with the owner id: its
// per-second speed over `fps`, times `speedFactor` unless that is 0, a
// negative speed turning the direction.
void Sequence_ProcessMessageEvents(const CSequence* sequence, int32_t ownerId, double fps, float speedFactor,
                                   float direction, float from, float to);

// Appends the message (moment) keyframes the instance's head crossed in
// its last advance: from the previous head to the head, in the direction
// it moved (a negative speed turns it), across a wrap when there was one.
void Sequence_CollectMessages(const CSequenceInstance& instance, const CSequence& sequence, int32_t elementId,
                              double fps);
void Sequence_CollectMoments(const CSequenceInstance& instance, const CSequence& sequence, double fps);
