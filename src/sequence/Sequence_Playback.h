// What a playing sequence instance owns in the game through its tracks:
// an audio emitter per audio key and a game instance per instance-track
// key, both made on the instance's first update by walks over its tracks
// (sub-tracks, clip-mask parts and nested sequences included, linked
// tracks through their link chain as evaluation reads them); object
// overrides; pausing, playing, finishing and destruction releasing them;
// and the per-kind track evaluators the track walk calls (audio, instance,
// graphic, nested sequence).
//
// Sounds and game instances live in layers above this one: they are
// reached through the hooks below, which the drawing layer installs. An
// unset hook makes its part do nothing (no emitter, no instance).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "graphics/Graphics_Matrix.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_TrackPath.h"

class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;
struct CSequenceInstance;
struct SequenceElementPlace;

// Per key of every keyframe of the store, in store and channel-slot order,
// with the keyframe and then the key pushed on the sequence stack while
// visit(keyframe index, key) runs: the walk that the set-up and the
// evaluators share, so that both take the same paths.
template <class Visit>
void Sequence_WalkKeys(const IKeyframeStore* store, Visit&& visit)
{
    for (int32_t i = 0; store && i < store->GetNumKeys(); ++i) {
        CKeyframe* keyframe = store->At(i);
        if (!keyframe || !keyframe->channels) continue;
        SequenceStackScope keyframeScope(keyframe);
        for (auto& entry : *keyframe->channels) {
            if (!entry.value) continue;
            SequenceStackScope keyScope(entry.value);
            visit(i, entry.value);
        }
    }
}

// What the instance evaluator gives the instance shown by the keyframe
// under the head; each value only when its flag is set.
struct SequenceInstanceDrive {
    bool position = false;
    float x = 0, y = 0;
    bool angle = false;
    float imageAngle = 0;
    bool scale = false;
    float xscale = 1, yscale = 1;
    bool colour = false;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    bool imageSpeed = false;
    float speed = 1;
    bool imageIndex = false;
    float index = 0;
};

struct SequencePlaybackHooks {
    // Audio. A new emitter's index (-1 none); a voice of the sound on the
    // emitter (-1 none), looping or once.
    int32_t (*createEmitter)() = nullptr;
    bool (*emitterExists)(int32_t emitter) = nullptr;
    // The creation serial of the emitter at an index (0 none): tells an
    // emitter the sequence made from a later one that took its index after
    // game code freed it. Unset: an index is taken as the same emitter.
    uint32_t (*emitterSerial)(int32_t emitter) = nullptr;
    void (*freeEmitter)(int32_t emitter) = nullptr;
    int32_t (*playOnEmitter)(int32_t emitter, int32_t sound, bool loop) = nullptr;
    void (*setTrackPosition)(int32_t voice, double seconds) = nullptr;
    void (*setEmitter)(int32_t emitter, float gain, float pitch, float x, float y) = nullptr;
    void (*stopSound)(int32_t voice) = nullptr;
    void (*pauseSound)(int32_t voice) = nullptr;
    void (*resumeSound)(int32_t voice) = nullptr;
    bool (*isPaused)(int32_t voice) = nullptr;
    // Game instances. A new instance of the object at (0, 0) on the layer
    // (at depth 0 for layer -1) with its creation events, -1 when none
    // could be made.
    int32_t (*createInstance)(int32_t object, int32_t layerId, CSequenceInstance* owner) = nullptr;
    bool (*instanceExists)(int32_t id) = nullptr;
    // With its Destroy and Clean Up events.
    void (*destroyInstance)(int32_t id) = nullptr;
    // Marks the instance as played by the sequence instance (in_sequence,
    // the sequence-control bit, sequence_instance); with none, clears
    // in_sequence and sequence_instance, and the control bit too when
    // `clearControl` is set.
    void (*bindInstance)(int32_t id, CSequenceInstance* owner, bool clearControl) = nullptr;
    void (*setVisible)(int32_t id, bool visible) = nullptr;
    void (*driveInstance)(int32_t id, const SequenceInstanceDrive& drive) = nullptr;
    // The instance's sprite_index (-1 none).
    int32_t (*instanceSprite)(int32_t id) = nullptr;
    // The frames counted in the last whole second (the `fps` variable);
    // unset, the frame timer's rate stands in.
    float (*measuredFps)() = nullptr;
    // One step of a particle track's system; `reburst` when the head has
    // just wrapped, turned at an end or finished (the system's one-shot
    // emitters burst again first). Unset: particle tracks do not move.
    void (*stepParticleSystem)(int32_t system, bool reburst) = nullptr;
};
SequencePlaybackHooks& Sequence_PlaybackHooks();

// The first update's walks, with the instance's sequence pushed: instances
// for the instance-track keys (object -1 and replacement -1, on the layer),
// then emitters for the audio keys.
void SequenceInstance_SetUp(CSequenceInstance* instance, const CSequence& sequence, int32_t layerId);
// The instance-key walk: `object` -3 overrides every instance key, an
// object index the keys of that object, -1 none; a replacement of 10000
// or more is an instance handed in, anything else an object to make.
void SequenceInstance_SetupTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* tracks, int32_t object,
                                          int32_t replacement, int32_t layerId);
void SequenceInstance_CreateAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* tracks);
// Every mapped instance leaves in_sequence and sequence_instance.
void SequenceInstance_ReleaseTrackInstances(CSequenceInstance* instance);
// Stops every voice (-1 after).
void SequenceInstance_StopVoices(CSequenceInstance* instance);
// An entry whose emitter game code freed, and whose index a new emitter
// of another owner has taken since, lets go of the index (-1): the other
// owner's emitter is never set, played on or freed through it.
void SequenceAudio_ForgetReusedEmitter(SequenceAudioEntry& entry);
// Stops the voices, frees the emitters, empties the audio map.
void SequenceInstance_ReleaseAudio(CSequenceInstance* instance);
// Destruction of a live instance: each entry whose emitter still exists
// has its voice stopped and its emitter freed, and forgets both; the other
// entries stay as they are, their voice included.
void SequenceInstance_ReleaseEmitters(CSequenceInstance* instance);
// Destruction with the element: the mapped instances released, those the
// sequence made destroyed; the map emptied.
void SequenceInstance_DestroyTrackInstances(CSequenceInstance* instance);
// Idempotent: pausing pauses the voices and releases the instances;
// playing resumes the voices.
void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Play(CSequenceInstance* instance);

// What the per-kind evaluators read besides the track and its node.
struct SequenceEvalContext {
    CSequenceInstance* instance = nullptr;
    const SequenceElementPlace* element = nullptr;
    float previousHead = 0;
    float direction = 1;
    // The measured frame rate (the `fps` variable).
    float measuredFps = 0;
};

// Phase 1 (before the node's matrix): the sprite under the head and, for
// an evaluated node, its origin added to the node's; with an instance, the
// message keyframes of the sprite's own sequence its animation crossed
// (from the local time of the previous head to that of the head).
void SequenceGraphicTrack_Evaluate(const SequenceEvalContext* ctx, TrackEvalNode* node, CSequenceBaseTrack* track,
                                   float head, float length, bool evaluated);
void SequenceAudioTrack_Evaluate(const SequenceEvalContext& ctx, const CSequence& sequence, TrackEvalNode* node,
                                 const Matrix44& running, CSequenceBaseTrack* track, float head);
void SequenceInstanceTrack_Evaluate(const SequenceEvalContext& ctx, const CSequence& sequence, TrackEvalNode* node,
                                    const Matrix44& running, CSequenceBaseTrack* track, float head);
// Steps the system the drawing made for a particle track, once for every
// evaluation (a forced one of a paused instance too), while a keyframe with
// a key lies under the head; with no keyframe there the system is kept as
// it is.
void SequenceParticleTrack_Evaluate(const SequenceEvalContext& ctx, const CSequence& sequence,
                                    CSequenceBaseTrack* track, float head);

// A time in frames of sequence Q brought into it by its loop mode (once
// clamps, loop wraps, ping-pong folds), reporting nothing; `legOdd` is set
// when a ping-pong fold ends on a backward leg.
float Sequence_LocalWrap(const CSequence& q, float t, bool* legOdd = nullptr);
