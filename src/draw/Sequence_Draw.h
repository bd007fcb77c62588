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
};
SequenceParticleHooks& Sequence_ParticleHooks();

// The clip-mask nesting level and the number of open text clips (0 between
// draws).
int32_t Sequence_ClipMaskLevel();
int32_t Sequence_OpenTextClips();
