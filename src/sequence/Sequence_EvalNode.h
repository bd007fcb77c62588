// Track evaluation nodes: what one track of a playing sequence evaluates
// to at the head (its local matrix and transform values, colours, audio
// values, image index and speed, text frame and spacings, and what it
// shows), in a tree that mirrors the track tree, each node a script-visible
// "SequenceEvalNode"; and the walk that fills the tree from the tracks and
// their parameter tracks.
//
// Ownership: nodes are collector objects. A node keeps its track, its
// nested sequence, its next sibling, parent and first child alive through
// marking; the owner of a list (a node, or the sequence instance through
// the kept-alive set) keeps its first node alive. A list's nodes are
// reused position by position on every walk; nodes past what a walk
// reaches stay linked with their last values.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/Graphics_Matrix.h"
#include "sequence/Sequence_Object.h"

class CSequence;
class CSequenceBaseTrack;

// Parameter ids: the bits of paramFlags and appliedOnceMask, a parameter
// track's subType.
enum : int32_t {
    kParamGain = 5,
    kParamPitch = 6,
    kParamFalloff = 7,
    kParamRotation = 8,
    kParamColourAdd = 9,
    kParamColourMultiply = 10,
    kParamPosition = 14,
    kParamScale = 15,
    kParamOrigin = 16,
    kParamImageSpeed = 17,
    kParamImageIndex = 18,
    kParamFrameSize = 20,
    kParamCharacterSpacing = 21,
    kParamLineSpacing = 22,
    kParamParagraphSpacing = 23,
};

// setMarks bits.
enum : uint8_t {
    kSeqMarkXOrigin = 1,
    kSeqMarkYOrigin = 2,
    kSeqOverrideImageSpeed = 4,
    kSeqOverrideImageIndex = 8,
};

// paramFlags bits telling which text values a track gave.
enum : uint32_t {
    kSeqNodeFrameSize = 1u << kParamFrameSize,
    kSeqNodeCharSpacing = 1u << kParamCharacterSpacing,
    kSeqNodeLineSpacing = 1u << kParamLineSpacing,
    kSeqNodeParagraphSpacing = 1u << kParamParagraphSpacing,
};

class TrackEvalNode final : public CSequenceBaseClass {
public:
    // Kind 18 with the values at creation (matrix all zero, scale, gain,
    // pitch, image speed and colour multiply 1, the rest 0) and the class
    // "SequenceEvalNode".
    TrackEvalNode();
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;

    // matrix = matrix x T(-origin) x S(scale) x Rz(rotation) x T(position).
    void BuildMatrix();
    // matrix = identity, then BuildMatrix (what the transform members do).
    void RebuildMatrix();

    CSequenceBaseTrack* track = nullptr;
    Matrix44 matrix = {};
    float lastHeadPosition = -1;
    uint8_t setMarks = 0;
    uint32_t appliedOnceMask = 0;
    uint32_t paramFlags = 0;
    float posx = 0, posy = 0;
    float rotation = 0;
    float scalex = 1, scaley = 1;
    float colormultiply[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    float coloradd[4] = {0, 0, 0, 0};
    float xorigin = 0, yorigin = 0;
    float gain = 1, pitch = 1, falloff = 0;
    float imageindex = 0, imagespeed = 1;
    // Frames advanced since the current graphic or instance key began, by
    // an image-speed track; -1 without a current key.
    float imageFrameOffset = 0;
    // What the track shows; each field means something only for its track
    // type (graphic, audio, instance, sequence, text).
    int32_t spriteIndex = 0;
    int32_t emitterIndex = 0, soundIndex = 0;
    int32_t instanceID = 0;
    // Every instance the keyframe under the head shows (an instance
    // track's channels), in slot order; instanceID is the last.
    std::vector<int32_t> shownInstances;
    CSequence* sequence = nullptr;
    int32_t sequenceID = 0;
    // The nested head the last evaluation gave the shown sequence.
    float nestedHead = 0;
    float frameSizeX = 0, frameSizeY = 0;
    float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
    TrackEvalNode* nextSibling = nullptr;
    TrackEvalNode* parent = nullptr;
    TrackEvalNode* firstChild = nullptr;
};

// The track's parameter tracks (its real, colour, bool and string
// children) into the node at head `head` of a sequence of `length`
// frames, under the parent mask (all bits at the top, else the parent's
// unset bits and its held ones).
void TrackEvalNode_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                                      uint32_t parentMask);

// One walk over a track list into the list of nodes at *first (nodes made
// where the list is short, parented to `parent`, announced to `owner`;
// without an owner the list's first node enters the kept-alive set):
// a node is re-evaluated when `force` is set or the head moved since its
// last evaluation; its children follow with force = re-evaluated. A
// sequence track's list holds the nodes of the nested sequence active at
// the head. Nesting stops at the drawing's depth.
void Sequence_EvaluateTracks(TrackEvalNode** first, VXObjectBase* owner, TrackEvalNode* parent,
                             CSequenceBaseTrack* tracks, float head, const CSequence& sequence, bool force,
                             int depth = 0);
// The walk for a playing instance: its nodes at the head, with the running
// matrix from the element's, and the per-kind evaluators that play sounds
// and drive instances (Sequence_Playback.h) given the previous head and
// direction. Nested sequences are entered by the keyframes the step from
// the previous head crossed that cover the head's integer part.
struct SequenceEvalContext;
void Sequence_EvaluateInstance(const SequenceEvalContext& ctx, const CSequence& sequence, const Matrix44& element,
                               float head, bool force);
// The outer time since a sequence keyframe began (held within its span),
// in frames of the nested sequence: scaled by the nested speed over the
// outer one for an outer per-second speed, by the nested speed for a
// per-frame one, unscaled for an outer speed of 0.
float Sequence_NestedTime(const CSequence& outer, const CSequence& nested, float keyFrame, float span, float head);

// The node's script class and its 31 members.
void TrackEvalNode_SetupProperties(TrackEvalNode* node);
