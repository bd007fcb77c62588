// Evaluation nodes, the parameter evaluation and the walk (see
// Sequence_EvalNode.h).
#include "sequence/Sequence_EvalNode.h"

#include <algorithm>
#include <cmath>

#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// Nested sequences deeper than this are not walked (the drawing's limit).
constexpr int kMaxNesting = 32;

constexpr uint32_t Bit(int32_t id) { return 1u << (uint32_t(id) & 31); }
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

// A channel of the end of S's link chain into a float field: a real track
// gives its value, a colour track its word as a number. Nothing written
// when it delivers nothing.
void EvaluateInto(CSequenceBaseTrack* s, int32_t channel, float head, float length, float* field)
{
    CSequenceBaseTrack* end = s->LinkChainEnd();
    if (end->type == kSeqTrackColour) {
        uint32_t word = 0;
        if (end->Evaluate(channel, head, length, &word)) *field = float(word);
        return;
    }
    end->Evaluate(channel, head, length, field);
}

// Channel 0 into a colour word: a colour track's word, or a real track's
// value taken as one.
void EvaluateColour(CSequenceBaseTrack* s, float head, float length, uint32_t* word)
{
    CSequenceBaseTrack* end = s->LinkChainEnd();
    if (end->type == kSeqTrackColour) {
        end->Evaluate(0, head, length, word);
        return;
    }
    float v = 0;
    if (!end->Evaluate(0, head, length, &v)) return;
    const double d = std::isfinite(v) ? std::trunc(double(v)) : 0.0;
    *word = uint32_t(int64_t(std::clamp(d, -4294967295.0, 4294967295.0)));
}

void SplitColour(uint32_t word, float out[4])
{
    for (int c = 0; c < 4; ++c) out[c] = float(double((word >> (8 * c)) & 0xFF) / 255.0);
}

void Combine(TrackEvalNode* node, const TrackEvalNode* parent)
{
    const uint32_t inherited = parent->paramFlags & ~node->paramFlags;
    const uint32_t all = node->paramFlags | parent->paramFlags;
    node->paramFlags = all;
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
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    if (track) track->Mark(force);
    if (sequence) sequence->Mark(force);
    if (nextSibling) nextSibling->Mark(force);
    if (parent) parent->Mark(force);
    if (firstChild) firstChild->Mark(force);
    return true;
}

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
    Matrix_Identity(&matrix);
    BuildMatrix();
}

void TrackEvalNode_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                                      uint32_t parentMask)
{
    uint32_t e = node->appliedOnceMask & parentMask & ~kOriginBit;
    node->xorigin = node->yorigin = 0;
    node->paramFlags = 0;
    node->appliedOnceMask = e;
    node->setMarks = 0;
    for (CSequenceBaseTrack* s = track->tracks; s; s = s->nextTrack) {
        if (!s->IsParameter() || s->HasTag(kTrackTagDisable)) continue;
        const int32_t id = s->subType;
        const uint32_t bit = Bit(id);
        if (s->applyOnce) {
            if (e & bit) continue;
            if (!(node->paramFlags & bit)) e |= bit;
        } else {
            e &= ~bit;
        }
        if (!Driven(id)) continue;
        // Bool and string tracks give values only through a link.
        const bool linked = s->GetLinkedTrack() != nullptr;
        const bool kindOk = RealOnly(id) ? s->type == kSeqTrackReal
                                         : s->type == kSeqTrackReal || s->type == kSeqTrackColour || linked;
        if (!kindOk) continue;
        if (s->applyOnce && (node->paramFlags & bit)) continue;
        switch (id) {
        case kParamGain: EvaluateInto(s, 0, head, length, &node->gain); break;
        case kParamPitch: EvaluateInto(s, 0, head, length, &node->pitch); break;
        case kParamFalloff: EvaluateInto(s, 0, head, length, &node->falloff); break;
        case kParamRotation: EvaluateInto(s, 0, head, length, &node->rotation); break;
        case kParamColourAdd:
        case kParamColourMultiply: {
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
    node->appliedOnceMask = parentMask & e & ~kOriginBit;
}

void Sequence_EvaluateTracks(TrackEvalNode** first, VXObjectBase* owner, TrackEvalNode* parent,
                             CSequenceBaseTrack* tracks, float head, const CSequence& sequence, bool force, int depth)
{
    if (!first || depth > kMaxNesting) return;
    TrackEvalNode** slot = first;
    // The object that holds *slot: the owner for the first node, then the
    // node before.
    VXObjectBase* holder = owner;
    for (CSequenceBaseTrack* t = tracks; t; t = t->nextTrack) {
        if (t->IsParameter() || !t->IsEnabled()) continue;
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
        GC_WriteBarrier(node, t);
        const bool evaluated = force || head != node->lastHeadPosition;
        if (evaluated) {
            const uint32_t mask = parent ? ~parent->paramFlags | parent->appliedOnceMask : 0xFFFFFFFFu;
            TrackEvalNode_EvaluateParameters(t, head, sequence.length, node, mask);
            node->lastHeadPosition = head;
        }
        // What the track shows at the head.
        const CKeyframe* key = nullptr;
        switch (t->type) {
        case kSeqTrackGraphic:
            key = SequenceTrack_ActiveKeyframe(t, head, sequence.length);
            node->spriteIndex = key ? Keyframe_Asset(key) : -1;
            break;
        case kSeqTrackAudio: node->emitterIndex = node->soundIndex = -1; break;
        case kSeqTrackInstance: node->instanceID = -4; break;
        case kSeqTrackSequence:
            key = SequenceTrack_ActiveKeyframe(t, head, sequence.length);
            node->sequence = key ? Sequence_Get(Keyframe_Asset(key)) : nullptr;
            node->sequenceID = node->sequence ? node->sequence->index : -1;
            if (node->sequence) GC_WriteBarrier(node, node->sequence);
            break;
        default: break;
        }
        if (evaluated) {
            node->RebuildMatrix();
            if (parent && parent->track && !(parent->track->traits & 1) &&
                (parent->xorigin != 0 || parent->yorigin != 0)) {
                Matrix44 t2, m;
                Matrix_Identity(&t2);
                t2.m[12] = parent->xorigin;
                t2.m[13] = parent->yorigin;
                Matrix_Multiply(&m, node->matrix, t2);
                node->matrix = m;
            }
            if (parent) Combine(node, parent);
        }
        if (t->type == kSeqTrackSequence) {
            if (CSequence* nested = node->sequence; nested && key) {
                // The nested head as the sequence track's drawer computes it.
                const float last = std::max(key->frame, key->frame + key->length - 1);
                float local = std::clamp(head, key->frame, last) - key->frame;
                if (sequence.playbackSpeed != 0) local *= nested->playbackSpeed / sequence.playbackSpeed;
                Sequence_EvaluateTracks(&node->firstChild, node, node, nested->tracks, local, *nested, evaluated,
                                        depth + 1);
            }
        } else {
            Sequence_EvaluateTracks(&node->firstChild, node, node, t->tracks, head, sequence, evaluated, depth + 1);
        }
        holder = node;
        slot = &node->nextSibling;
    }
}
