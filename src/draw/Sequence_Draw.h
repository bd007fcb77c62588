// Drawing a sequence's tracks for a sequence layer element: graphic,
// instance, particle, nested sequence, clip-mask and text tracks, each by
// its keyframe at the head under the world matrix its evaluated node gives. Clip
// masks and wrapped text frames clip through the stencil buffer.
//
// Main thread only; the track stack and the clip lists are empty between
// draws.
#pragma once
#include <cstdint>

struct CLayer;
struct CLayerSequenceElement;
class CSequence;
class CSequenceBaseTrack;
struct CSequenceInstance;
class TrackEvalNode;

// A sequence's tracks at the head position, by the nodes of its list
// (from its first node). At the top level (not nested)
// a sequence whose origin is not (0, 0) is drawn moved by minus the origin.
void Sequence_DrawTracks(CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* nodes,
                         float head, float lastHead, CSequence* sequence, bool nested);

// What particle tracks use of the particle systems; unset entries make
// particle tracks draw nothing.
struct SequenceParticleHooks {
    // A new system from the asset with automatic update and drawing off;
    // -1 when none could be made.
    int32_t (*create)(int32_t asset) = nullptr;
    void (*destroy)(int32_t system) = nullptr;
    void (*draw)(int32_t system, uint32_t colour, float alpha) = nullptr;
    // One step of the system, once a frame before it draws; `reburst` when
    // the sequence's head has just wrapped, turned at an end or finished
    // (the system's one-shot emitters burst again first). Unset: the
    // system does not move.
    void (*step)(int32_t system, bool reburst) = nullptr;
};
SequenceParticleHooks& Sequence_ParticleHooks();
// The update phase's share of particle tracks (the playback hook): each
// track's system made for the key under the head and stepped once.
void Sequence_StepParticleTracks(CSequenceInstance* instance, const CSequence& sequence);

// The clip-mask nesting level and the number of open text clips (0 between
// draws).
int32_t Sequence_ClipMaskLevel();
int32_t Sequence_OpenTextClips();
