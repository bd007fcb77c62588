// Evaluation nodes, the parameter evaluation and the walk (see
// Sequence_EvalNode.h).
#include "sequence/Sequence_EvalNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_TrackPath.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// Nested sequences deeper than this are not walked (the drawing's limit).
constexpr int kMaxNesting = 32;

// The mask keeps the shift within 0 to 31 for whatever id a track carries. Ids 32 apart therefore
// share a bit: 5 and 37 both give 32.
constexpr uint32_t Bit(int32_t id) { return 1u << (uint32_t(id) & 31); }
// Kept out of the held mask because the origin is zeroed at the start of each parameter
// evaluation; a held origin would stay at 0.
constexpr uint32_t kOriginBit = Bit(kParamOrigin);

// Ids a real track alone drives; the other ids take real or colour tracks.
bool RealOnly(int32_t id)
{
    switch (id) {
    case kParamGain:
    case kParamPitch:
    case kParamFalloff:
    case kParamImageSpeed:
    case kParamImageIndex:
    case kParamFrameSize:
    case kParamCharacterSpacing:
    case kParamLineSpacing:
    case kParamParagraphSpacing: return true;
    default: return false;
    }
}

// Ids that have a node field to fill. A track with another id gives no value, though it still
// changes the held mask in TrackEvalNode_EvaluateParameters.
bool Driven(int32_t id)
{
    switch (id) {
    case kParamRotation:
    case kParamColourAdd:
    case kParamColourMultiply:
    case kParamPosition:
    case kParamScale:
    case kParamOrigin: return true;
    default: return RealOnly(id);
    }
}

// A channel of the end of S's link chain into a float field. The end
// writes what it evaluates to as it is: a real track its float, a colour
// track its colour word, whose bits the field then holds. Nothing written
// when it delivers nothing.
void EvaluateInto(CSequenceBaseTrack* s, int32_t channel, float head, float length, float* field)
{
    CSequenceBaseTrack* end = s->LinkChainEnd();
    if (end->type == kSeqTrackColour) {
        uint32_t word = 0;
        // The copy keeps the 32 bits as they are; an assignment would convert the number instead,
        // turning the word 255 into 255.0f.
        if (end->Evaluate(channel, head, length, &word)) std::memcpy(field, &word, sizeof word);
        return;
    }
    end->Evaluate(channel, head, length, field);
}

// Channel 0 into a colour word: a colour track's word, or the bits of a
// real track's float.
void EvaluateColour(CSequenceBaseTrack* s, float head, float length, uint32_t* word)
{
    CSequenceBaseTrack* end = s->LinkChainEnd();
    if (end->type == kSeqTrackColour) {
        end->Evaluate(0, head, length, word);
        return;
    }
    float v = 0;
    // On failure the word keeps the caller's default, which SplitColour turns into 0 for each
    // channel of an add and 1 for each channel of a multiply.
    if (end->Evaluate(0, head, length, &v)) std::memcpy(word, &v, sizeof v);
}

// The lowest byte comes first: 0xFF000080 gives about 0.502, 0, 0 and 1.
void SplitColour(uint32_t word, float out[4])
{
    for (int c = 0; c < 4; ++c) out[c] = float(double((word >> (8 * c)) & 0xFF) / 255.0);
}

// Folds the parent's colours and audio and image values into the node. The parent must already be
// combined with its own parent, so that values accumulate down the tree. Position, scale and
// rotation are absent because the running matrix carries them.
void Combine(TrackEvalNode* node, const TrackEvalNode* parent)
{
    // Ids the parent has and no track of this node gave. Their values are copied, not combined, so
    // what an earlier walk left in the field can't build up.
    const uint32_t inherited = parent->paramFlags & ~node->paramFlags;
    const uint32_t all = node->paramFlags | parent->paramFlags;
    node->paramFlags = all;
    // With gain 0.5 here and 0.8 in the parent, both flagged, the result is 0.4; flagged in the
    // parent alone it is 0.8; flagged in neither, the field stays as it is.
    auto scalar = [&](int32_t id, float* field, float from, bool add) {
        if (!(all & Bit(id))) return;
        if (inherited & Bit(id)) *field = from;
        else *field = add ? *field + from : *field * from;
    };
    for (int c = 0; c < 4; ++c) {
        scalar(kParamColourMultiply, &node->colormultiply[c], parent->colormultiply[c], false);
        scalar(kParamColourAdd, &node->coloradd[c], parent->coloradd[c], true);
    }
    scalar(kParamGain, &node->gain, parent->gain, false);
    scalar(kParamPitch, &node->pitch, parent->pitch, false);
    scalar(kParamFalloff, &node->falloff, parent->falloff, false);
    scalar(kParamImageSpeed, &node->imagespeed, parent->imagespeed, false);
    scalar(kParamImageIndex, &node->imageindex, parent->imageindex, true);
}

}  // namespace

TrackEvalNode::TrackEvalNode()
{
    kind = kObjectKindEvalNode;
    TrackEvalNode_SetupProperties(this);
}

bool TrackEvalNode::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    // Parent and first child refer to each other, so marking depends on this early return to stop
    // going round.
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    if (track) track->Mark(force);
    if (sequence) sequence->Mark(force);
    if (nextSibling) nextSibling->Mark(force);
    if (parent) parent->Mark(force);
    if (firstChild) firstChild->Mark(force);
    return true;
}

// The order decides the result: with origin (8, 8), scale 2 and position (100, 50) on an identity
// matrix, the point (8, 8) moves to (0, 0), stays there through scale and rotation, and lands at
// (100, 50).
void TrackEvalNode::BuildMatrix()
{
    Matrix44 t, m;
    if (xorigin != 0 || yorigin != 0) {
        Matrix_Identity(&t);
        t.m[12] = -xorigin;
        t.m[13] = -yorigin;
        Matrix_Multiply(&m, matrix, t);
        matrix = m;
    }
    Matrix_Identity(&t);
    t.m[0] = scalex;
    t.m[5] = scaley;
    Matrix_Multiply(&m, matrix, t);
    Matrix_BuildRotationZ(&t, rotation);
    Matrix_Multiply(&matrix, m, t);
    Matrix_Identity(&t);
    t.m[12] = posx;
    t.m[13] = posy;
    Matrix_Multiply(&m, matrix, t);
    matrix = m;
}

void TrackEvalNode::RebuildMatrix()
{
    // BuildMatrix multiplies onto what is there, so without the reset each evaluation would add
    // its transform to the last one.
    Matrix_Identity(&matrix);
    BuildMatrix();
}

void TrackEvalNode_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                                      uint32_t parentMask)
{
    // Bits of values held from an earlier evaluation by apply-once tracks. A bit missing from the
    // parent mask is dropped, so that track runs again.
    uint32_t e = node->appliedOnceMask & parentMask & ~kOriginBit;
    node->xorigin = node->yorigin = 0;
    node->paramFlags = 0;
    node->appliedOnceMask = e;
    node->setMarks = 0;
    for (CSequenceBaseTrack* s = track->tracks; s; s = s->nextTrack) {
        if (!s->IsParameter() || s->HasTag(kTrackTagDisable)) continue;
        const int32_t id = s->subType;
        const uint32_t bit = Bit(id);
        // An apply-once track writes its value and sets its bit on the first evaluation; on the
        // next one the bit makes it skip, and the field keeps the value. The bit also stops a
        // second apply-once track of the same id in the same pass.
        if (s->applyOnce) {
            if (e & bit) continue;
            if (!(node->paramFlags & bit)) e |= bit;
        } else {
            // An ordinary track releases the hold and is evaluated below, so it overwrites what an
            // earlier track of the same id gave.
            e &= ~bit;
        }
        if (!Driven(id)) continue;
        // Bool and string tracks give values only through a link.
        const bool linked = s->GetLinkedTrack() != nullptr;
        // The test looks at the track itself, not at the end of its link chain. A linked bool
        // track can thus drive rotation but not gain.
        const bool kindOk = RealOnly(id) ? s->type == kSeqTrackReal
                                         : s->type == kSeqTrackReal || s->type == kSeqTrackColour || linked;
        if (!kindOk) continue;
        // Reached when an ordinary track earlier in the list already gave this id; its value wins
        // over the apply-once one.
        if (s->applyOnce && (node->paramFlags & bit)) continue;
        switch (id) {
        case kParamGain: EvaluateInto(s, 0, head, length, &node->gain); break;
        case kParamPitch: EvaluateInto(s, 0, head, length, &node->pitch); break;
        case kParamFalloff: EvaluateInto(s, 0, head, length, &node->falloff); break;
        case kParamRotation: EvaluateInto(s, 0, head, length, &node->rotation); break;
        case kParamColourAdd:
        case kParamColourMultiply: {
            // Neutral start values: adding 0 or multiplying by 1 changes nothing if the track
            // delivers no colour.
            uint32_t word = id == kParamColourAdd ? 0u : 0xFFFFFFFFu;
            EvaluateColour(s, head, length, &word);
            SplitColour(word, id == kParamColourAdd ? node->coloradd : node->colormultiply);
            break;
        }
        case kParamPosition:
            EvaluateInto(s, 0, head, length, &node->posx);
            EvaluateInto(s, 1, head, length, &node->posy);
            break;
        case kParamScale:
            EvaluateInto(s, 0, head, length, &node->scalex);
            EvaluateInto(s, 1, head, length, &node->scaley);
            break;
        case kParamOrigin:
            EvaluateInto(s, 0, head, length, &node->xorigin);
            EvaluateInto(s, 1, head, length, &node->yorigin);
            break;
        case kParamImageSpeed: {
            EvaluateInto(s, 0, head, length, &node->imagespeed);
            node->setMarks |= kSeqOverrideImageSpeed;
            // Stays -1 unless a key lies at the head. For a key starting at frame 10 and a head at
            // 25, the speed row is integrated from 10 to 25.
            node->imageFrameOffset = -1;
            if (track->type == kSeqTrackGraphic || track->type == kSeqTrackInstance) {
                const IKeyframeStore* store = track->GetKeyframeStore();
                const int32_t k = store ? store->FindKeyframeAt(head, length) : -1;
                if (k >= 0) s->IntegrateRow(0, store->keyframes[k]->frame, head, &node->imageFrameOffset);
            }
            break;
        }
        case kParamImageIndex:
            EvaluateInto(s, 0, head, length, &node->imageindex);
            node->setMarks |= kSeqOverrideImageIndex;
            break;
        case kParamFrameSize:
            EvaluateInto(s, 0, head, length, &node->frameSizeX);
            EvaluateInto(s, 1, head, length, &node->frameSizeY);
            break;
        case kParamCharacterSpacing: EvaluateInto(s, 0, head, length, &node->characterSpacing); break;
        case kParamLineSpacing: EvaluateInto(s, 0, head, length, &node->lineSpacing); break;
        case kParamParagraphSpacing: EvaluateInto(s, 0, head, length, &node->paragraphSpacing); break;
        default: break;
        }
        node->paramFlags |= bit;
    }
    // The loop may have set bits the parent mask lacks. Clearing them here keeps a value from
    // being held while the parent drives the same id without holding it.
    node->appliedOnceMask = parentMask & e & ~kOriginBit;
}

namespace {

// A sequence track's keyframes the step from p to h crossed (the outer
// playback speed standing in for the step reciprocal), each with its key
// and nested sequence, pushed on the sequence stack while visited:
// visit(keyframe, nested, span, covers the head's integer part).
template <class Visit>
void VisitNestedKeyframes(CSequenceBaseTrack* track, const CSequence& s, float head, float previous,
                          float direction, Visit&& visit)
{
    const IKeyframeStore* store = track->GetKeyframeStore();
    if (!store) return;
    float speed = s.playbackSpeed, dir = direction;
    // The store gets a speed that is not negative; a negative one is expressed by reversing the
    // direction instead.
    if (speed < 0) speed = -speed, dir = -dir;
    int32_t start[2], end[2];
    if (!store->GetKeyframeIndexRanges(s.loopmode, speed, s.length, previous, head, dir, start, end, false, false))
        return;
    // Coverage is tested on the whole frame: a head at 12.7 counts as 12, so a key starting at
    // 12.5 is not covered until the head reaches 13. A NaN head covers nothing, since its
    // comparisons fail.
    const float whole = std::isfinite(head) ? std::trunc(head) : head;
    for (int r = 0; r < 2; ++r) {
        if (start[r] == -1) continue;
        // A range includes both ends and may run downwards: 3 to 1 visits 3, 2, 1. That is why the
        // loop tests for the end after the visit.
        const int32_t step = start[r] <= end[r] ? 1 : -1;
        for (int32_t j = start[r];; j += step) {
            CKeyframe* keyframe = store->At(j);
            CTrackKeyBase* key = keyframe ? keyframe->FirstChannelKey() : nullptr;
            // The key type must be checked before the cast, as only a sequence key has a sequence
            // index.
            CSequence* nested = key && key->keyType == kSeqTrackSequence
                                    ? Sequence_Get(static_cast<CSequenceTrackKey*>(key)->sequenceIndex)
                                    : nullptr;
            if (nested) {
                SequenceStackScope a(keyframe), b(key), c(nested);
                float span = keyframe->length;
                // A stretched key ignores its own length and lasts until the next key or the end
                // of the sequence: from frame 10 with the next key at 25 the span is 15.
                if (keyframe->stretch)
                    span = j >= store->GetNumKeys() - 1 ? s.length - keyframe->frame
                                                        : store->At(j + 1)->frame - keyframe->frame;
                visit(keyframe, nested, span, keyframe->frame <= whole && whole < keyframe->frame + span);
            }
            if (j == end[r]) break;
        }
    }
}

// What stays the same along one track list. The previous head and direction are kept apart from
// the context because a walk without one (ctx null) still needs them to find nested keyframes.
struct EvalWalk {
    const SequenceEvalContext* ctx;
    float previous;
    float direction;
};

// Walks one list, pairing each enabled non-parameter track with the next node. Each track is
// evaluated, multiplied into the running matrix, and followed by its nested sequence and children
// before its sibling.
void EvaluateList(const EvalWalk& walk, TrackEvalNode** first, VXObjectBase* owner, TrackEvalNode* parent,
                  CSequenceBaseTrack* tracks, float head, const CSequence& sequence, Matrix44& running, bool force,
                  int depth)
{
    // Depths 0 to 32 are walked. Child tracks and nested sequences both add one, so this also ends
    // a sequence that contains itself.
    if (!first || depth > kMaxNesting) return;
    TrackEvalNode** slot = first;
    // The object that holds *slot: the owner for the first node, then the
    // node before.
    VXObjectBase* holder = owner;
    for (CSequenceBaseTrack* t = tracks; t; t = t->nextTrack) {
        // Skipped tracks use up no node, so a node's position counts only the tracks that pass
        // this test.
        if (t->IsParameter() || !t->IsEnabled()) continue;
        SequenceStackScope trackScope(t);
        TrackEvalNode* node = *slot;
        if (!node) {
            node = new TrackEvalNode();
            node->parent = parent;
            *slot = node;
            // A list without an owner object (a sequence instance's) is
            // held through its first node in the kept-alive set.
            if (holder) GC_WriteBarrier(holder, node);
            else GCContainer_Add(node);
        }
        node->track = t;
        if (holder) GC_WriteBarrier(holder, node);
        // Needed for reused nodes as well, since the track stored in one may differ from the last
        // walk's.
        GC_WriteBarrier(node, t);
        // Children receive this as their force flag. They must follow a re-evaluated parent,
        // because Combine has put its values into theirs.
        const bool evaluated = force || head != node->lastHeadPosition;
        if (evaluated) {
            // A bit is clear where the parent has a value that it does not hold. If the parent's
            // rotation is driven by an ordinary track, a child's apply-once rotation is not held
            // and runs on each evaluation.
            const uint32_t mask = parent ? ~parent->paramFlags | parent->appliedOnceMask : 0xFFFFFFFFu;
            TrackEvalNode_EvaluateParameters(t, head, sequence.length, node, mask);
            node->lastHeadPosition = head;
        }
        // First phase: what changes the origin before the matrix is built.
        if (t->type == kSeqTrackGraphic)
            SequenceGraphicTrack_Evaluate(walk.ctx, node, t, head, sequence.length, evaluated);
        if (t->type == kSeqTrackSequence) {
            // Cleared on every walk, evaluated or not; the second phase sets both again when a
            // nested keyframe covers the head.
            node->sequence = nullptr;
            node->sequenceID = -1;
            // Only after an evaluation, which zeroed the origin. Otherwise a nested origin of 16
            // would grow to 32 on the next walk with an unmoved head.
            if (evaluated)
                VisitNestedKeyframes(t, sequence, head, walk.previous, walk.direction,
                                     [&](CKeyframe*, CSequence* nested, float, bool covers) {
                                         if (!covers) return;
                                         if (!(node->setMarks & kSeqMarkXOrigin)) node->xorigin += nested->xorigin;
                                         if (!(node->setMarks & kSeqMarkYOrigin)) node->yorigin += nested->yorigin;
                                     });
        }
        if (evaluated) {
            node->RebuildMatrix();
            if (parent && parent->track && !(parent->track->traits & 1) &&
                (parent->xorigin != 0 || parent->yorigin != 0)) {
                // The parent's matrix starts by moving by minus its origin. Moving by plus the
                // origin at the end of the child's matrix cancels that, so the parent's origin
                // does not shift the child.
                Matrix44 t2, m;
                Matrix_Identity(&t2);
                t2.m[12] = parent->xorigin;
                t2.m[13] = parent->yorigin;
                Matrix_Multiply(&m, node->matrix, t2);
                node->matrix = m;
            }
            if (parent) Combine(node, parent);
        }
        // The copy is the right-hand operand while running is overwritten, and it restores running
        // for the next sibling.
        const Matrix44 incoming = running;
        Matrix_Multiply(&running, node->matrix, incoming);
        // Second phase, with the running matrix that includes the node.
        const SequenceEvalContext* ctx = walk.ctx;
        switch (t->type) {
        case kSeqTrackAudio:
            if (ctx) SequenceAudioTrack_Evaluate(*ctx, sequence, node, running, t, head);
            else node->emitterIndex = node->soundIndex = -1;
            break;
        case kSeqTrackInstance:
            if (ctx) SequenceInstanceTrack_Evaluate(*ctx, sequence, node, running, t, head);
            else node->instanceID = -4;
            break;
        case kSeqTrackParticle:
            if (ctx) SequenceParticleTrack_Evaluate(*ctx, sequence, t, head);
            break;
        case kSeqTrackSequence:
            VisitNestedKeyframes(t, sequence, head, walk.previous, walk.direction,
                                 [&](CKeyframe* keyframe, CSequence* nested, float span, bool covers) {
                                     if (!covers) return;
                                     // If several visited keyframes cover the head, the last one
                                     // visited remains in these fields, and its tracks reuse the
                                     // same child nodes.
                                     node->sequence = nested;
                                     node->sequenceID = nested->index;
                                     GC_WriteBarrier(node, nested);
                                     // Both heads are converted to nested frames, so the inner
                                     // walk can find the keys crossed within the nested sequence.
                                     const float a = Sequence_NestedTime(sequence, *nested, keyframe->frame, span, head);
                                     const float b =
                                         Sequence_NestedTime(sequence, *nested, keyframe->frame, span, walk.previous);
                                     float direction = walk.previous > head ? -1.0f : 1.0f;
                                     bool odd = false;
                                     // Inside the nested length the direction follows the outer
                                     // head. Once a ping-pong sequence has run past either end,
                                     // the odd flag alone decides it.
                                     const float local = Sequence_LocalWrap(*nested, a, &odd);
                                     if (nested->loopmode == kSeqPlayPingPong && (a < 0 || a >= nested->length))
                                         direction = odd ? -1.0f : 1.0f;
                                     node->nestedHead = local;
                                     // A copy, so siblings still see the outer previous head and
                                     // direction. Without a context the inner walk gets null too
                                     // and plays nothing.
                                     SequenceEvalContext inner = ctx ? *ctx : SequenceEvalContext{};
                                     inner.previousHead = b;
                                     inner.direction = direction;
                                     const EvalWalk next{ctx ? &inner : nullptr, b, direction};
                                     EvaluateList(next, &node->firstChild, node, node, nested->tracks, local, *nested,
                                                  running, evaluated, depth + 1);
                                 });
            break;
        default: break;
        }
        // The track's own children go into the same child list, after (and
        // over) what a nested sequence put there: nodes are matched by
        // position.
        if (t->tracks)
            EvaluateList(walk, &node->firstChild, node, node, t->tracks, head, sequence, running, evaluated,
                         depth + 1);
        running = incoming;
        // The next slot is a field of this node, so the write barrier for the next sibling must
        // name this node as the holder.
        holder = node;
        slot = &node->nextSibling;
    }
}

}  // namespace

// With a key at 10, a span of 20 and a head at 50, the time is held at 20; at an outer speed of 30
// and a nested speed of 60 per second it becomes 40. An outer speed of 0 skips the scaling and
// with it the division.
float Sequence_NestedTime(const CSequence& outer, const CSequence& nested, float keyFrame, float span, float head)
{
    float t = std::min(std::max(head, keyFrame), keyFrame + span) - keyFrame;
    if (outer.playbackSpeed != 0) {
        const float scale = outer.playbackSpeedType == kSeqSpeedFramesPerSecond
                                ? nested.playbackSpeed / outer.playbackSpeed
                                : nested.playbackSpeed;
        t *= scale;
    }
    return t;
}

void Sequence_EvaluateTracks(TrackEvalNode** first, VXObjectBase* owner, TrackEvalNode* parent,
                             CSequenceBaseTrack* tracks, float head, const CSequence& sequence, bool force, int depth)
{
    Matrix44 running;
    Matrix_Identity(&running);
    // With no context and the previous head equal to the head, nodes are filled without sounds
    // being played or instances driven.
    EvaluateList(EvalWalk{nullptr, head, 1.0f}, first, owner, parent, tracks, head, sequence, running, force, depth);
}

void Sequence_EvaluateInstance(const SequenceEvalContext& ctx, const CSequence& sequence, const Matrix44& element,
                               float head, bool force)
{
    // The instance is needed both as the owner of the node list and for the list's first pointer.
    if (!ctx.instance) return;
    Matrix44 running = element;
    EvaluateList(EvalWalk{&ctx, ctx.previousHead, ctx.direction}, &ctx.instance->activeTracks, ctx.instance,
                 nullptr, sequence.tracks, head, sequence, running, force, 0);
}
