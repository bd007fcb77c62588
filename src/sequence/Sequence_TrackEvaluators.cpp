// The per-kind track evaluators the track walk calls (Sequence_Playback.h):
// audio keys start, restart and stop voices on their emitters; instance
// keys show, move and hide their instances; graphic keys name their
// sprite and add its origin; particle keys step the systems the drawing
// made for them; and the local wrap nested times share.
#include <algorithm>
#include <cmath>

#include "host/Timing.h"
#include "sequence/Sequence_EvalNode.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_TrackPath.h"
#include "sequence/Sequence_Tracks.h"
#include "sprite/Sprite_Table.h"

namespace {

constexpr uint32_t Bit(int32_t id) { return 1u << uint32_t(id); }

// Element change-mask bits the layer_sequence_* setters set.
constexpr uint32_t kChangedAngle = 1u << 8;
constexpr uint32_t kChangedPosition = 1u << 14;
constexpr uint32_t kChangedScale = 1u << 15;

// -180 / pi in single precision as the decomposition uses it.
constexpr float kRadiansToDegrees = -57.2957763671875f;

// The low byte of a colour value times 255, truncated (an unrepresentable
// value counts as 0).
uint32_t ColourByte(float v)
{
    const double scaled = double(v) * 255.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483648.0) return 0;
    return uint32_t(int32_t(scaled)) & 0xFF;
}

// Turns frames of S into frames of the sprite's own sequence Q (a speed of
// 0 for S gives 1).
double SpriteSequenceScale(const CSequence& q, const CSequence& s)
{
    if (s.playbackSpeed == 0) return 1.0;
    if (q.playbackSpeedType == kSeqSpeedFramesPerSecond) return double(q.playbackSpeed) / double(s.playbackSpeed);
    return double(q.playbackSpeed) * (FrameTimer::GetFPS() / double(s.playbackSpeed));
}

// The frame the sprite's own sequence shows at an integrated image index,
// or false when it has none to give.
bool FrameFromSpriteSequence(int32_t sprite, float integrated, const CSequence& s, float* out)
{
    const CSequence* q = Sequence_ForSprite(sprite);
    if (!q || integrated < 0) return false;
    const float t = Sequence_LocalWrap(*q, float(double(integrated) * SpriteSequenceScale(*q, s)));
    const CSequenceBaseTrack* frames = q->tracks;
    if (!frames || frames->type != kSeqTrackSpriteFrames || !frames->OwnKeyframeStore()) return false;
    const IKeyframeStore* store = frames->OwnKeyframeStore();
    const CKeyframe* keyframe = store->At(store->FindKeyframeAt(t, q->length));
    const CTrackKeyBase* key = keyframe ? keyframe->FirstChannelKey() : nullptr;
    *out = key && key->keyType == kSeqTrackSpriteFrames
               ? float(static_cast<const CSpriteFramesTrackKey*>(key)->imageIndex)
               : -1.0f;
    return true;
}

// The message keyframes of the sprite's own sequence Q that its animation
// under a graphic keyframe crossed in this step. Both ends are local times
// in Q worked out by the same steps (time since the keyframe began within
// its span, in Q's frames, wrapped by Q's mode), so the range has one time
// base.
void CollectSpriteMessages(const SequenceEvalContext& ctx, const TrackEvalNode* node, const IKeyframeStore* store,
                           const CKeyframe* keyframe, int32_t sprite, const CSprite& data, float head)
{
    const CSequence* q = Sequence_ForSprite(sprite);
    if (!q || (node->setMarks & kSeqOverrideImageIndex)) return;
    const int32_t j = store->FindKeyframeAt(head, q->length);
    if (j < 0 || data.frameCount < 2) return;
    const float span = store->GetKeyframeLength(j, q->length);
    const float c = q->playbackSpeedType == kSeqSpeedFramesPerSecond ? 1.0f : float(FrameTimer::GetFPS());
    auto local = [&](float h) {
        float t = std::min(std::max(h, keyframe->frame), keyframe->frame + span) - keyframe->frame;
        return t * c;
    };
    float to = local(head);
    if ((node->setMarks & kSeqOverrideImageSpeed) && node->imageFrameOffset >= 0) to = node->imageFrameOffset * c;
    to = Sequence_LocalWrap(*q, to);
    const float from = Sequence_LocalWrap(*q, local(ctx.previousHead));
    if (!q->tracks || q->tracks->type != kSeqTrackSpriteFrames) return;
    // The measured rate as it is: 0 before a whole second was counted.
    Sequence_ProcessMessageEvents(q, ctx.instance->id, double(ctx.measuredFps), q->playbackSpeed, ctx.direction, from,
                                  to);
}

}  // namespace

float Sequence_LocalWrap(const CSequence& q, float t, bool* legOdd)
{
    const float length = q.length;
    if (legOdd) *legOdd = false;
    switch (q.loopmode) {
    case kSeqPlayOneShot: return t <= 0 ? 0 : std::min(t, length);
    case kSeqPlayLoop: return (t < 0 || t >= length) ? WrapFloat(t, length) : t;
    case kSeqPlayPingPong: {
        if (!(t < 0 || t >= length)) return t;
        if (t < 0) t = -t;
        // A length of 0 gives no whole number of legs (an even count); the
        // wrap leaves t alone for a length of 0 or less.
        const double legs = std::trunc(double(t) / double(length));
        const bool odd = std::isfinite(legs) && std::fmod(legs, 2.0) != 0;
        t = WrapFloat(t, length);
        if (legOdd) *legOdd = odd;
        return odd ? length - t : t;
    }
    default: return t;
    }
}

void SequenceGraphicTrack_Evaluate(const SequenceEvalContext* ctx, TrackEvalNode* node, CSequenceBaseTrack* track,
                                   float head, float length, bool evaluated)
{
    node->spriteIndex = -1;
    const IKeyframeStore* store = track->GetKeyframeStore();
    const CKeyframe* keyframe = store ? store->At(store->FindKeyframeAt(head, length)) : nullptr;
    const CTrackKeyBase* key = keyframe ? keyframe->FirstChannelKey() : nullptr;
    if (!key || key->keyType != kSeqTrackGraphic) return;
    const int32_t sprite = static_cast<const CGraphicTrackKey*>(key)->spriteIndex;
    const CSprite* data = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
    if (!data) return;
    node->spriteIndex = sprite;
    // The node matrix built next places the sprite by its origin. A step
    // without parameter evaluation keeps the origin it has.
    if (evaluated) {
        if (!(node->setMarks & kSeqMarkXOrigin)) node->xorigin += float(data->xorigin);
        if (!(node->setMarks & kSeqMarkYOrigin)) node->yorigin += float(data->yorigin);
    }
    if (ctx && ctx->instance) CollectSpriteMessages(*ctx, node, store, keyframe, sprite, *data, head);
}

void SequenceAudioTrack_Evaluate(const SequenceEvalContext& ctx, const CSequence& sequence, TrackEvalNode* node,
                                 const Matrix44& running, CSequenceBaseTrack* track, float head)
{
    node->emitterIndex = node->soundIndex = -1;
    CSequenceInstance* instance = ctx.instance;
    const IKeyframeStore* store = track->GetKeyframeStore();
    if (!store || !instance) return;
    const SequencePlaybackHooks& hooks = Sequence_PlaybackHooks();
    const float x = running(3, 0), y = running(3, 1);
    const float gain = instance->volume * node->gain * sequence.volume;
    const float pitch = node->pitch;
    int32_t active = store->FindKeyframeAt(head, sequence.length);
    if (instance->paused || instance->finished || !track->IsVisible()) active = -1;
    const float d = ctx.direction, moved = head - ctx.previousHead;
    auto stop = [&](SequenceAudioEntry& r) {
        if (hooks.stopSound) hooks.stopSound(r.voice);
        r.voice = -1;
    };
    Sequence_WalkKeys(store, [&](int32_t i, CTrackKeyBase* base) {
        const TrackPath path = SequenceStack_Path();
        SequenceAudioMap::Entry* found = instance->audioStates.Find(&path);
        if (!found) return;
        SequenceAudioEntry& r = found->value;
        SequenceAudio_ForgetReusedEmitter(r);
        if (i != active) {
            if (r.voice != -1) stop(r);
            return;
        }
        const auto* key = static_cast<const CAudioTrackKey*>(base);
        const float start = float(r.playDirection);
        // A voice plays on while the head keeps moving in its start
        // direction: it restarts when the direction flipped or the head did
        // not move forward (a loop wrap, a jump back, a head standing still).
        if (r.voice != -1 && (start * d <= 0 || moved * start <= 0)) stop(r);
        if (r.voice == -1) {
            r.playDirection = int32_t(d);
            r.voice = hooks.playOnEmitter ? hooks.playOnEmitter(r.emitter, key->soundIndex, key->playbackMode == 0)
                                          : -1;
            const CKeyframe* keyframe = store->At(i);
            float offset = r.playDirection > 0 ? head - keyframe->frame
                                               : keyframe->length - 1 + keyframe->frame - head;
            if (offset < 0) offset = 0;
            const float rate = sequence.playbackSpeed * instance->speedScale;
            if (rate > 0) offset /= rate;
            // A start that failed leaves the emitter alone; the node still
            // shows it, with no voice.
            if (r.voice == -1) {
                node->emitterIndex = r.emitter;
                node->soundIndex = -1;
                return;
            }
            if (hooks.setTrackPosition) hooks.setTrackPosition(r.voice, double(offset));
        }
        if (hooks.emitterExists && hooks.setEmitter && hooks.emitterExists(r.emitter))
            hooks.setEmitter(r.emitter, gain, pitch, x, y);
        node->emitterIndex = r.emitter;
        node->soundIndex = r.voice;
    });
}

void SequenceInstanceTrack_Evaluate(const SequenceEvalContext& ctx, const CSequence& sequence, TrackEvalNode* node,
                                    const Matrix44& m, CSequenceBaseTrack* track, float head)
{
    node->instanceID = -4;
    node->shownInstances.clear();
    CSequenceInstance* instance = ctx.instance;
    const IKeyframeStore* store = track->GetKeyframeStore();
    const SequencePlaybackHooks& hooks = Sequence_PlaybackHooks();
    if (!store || !instance || !hooks.instanceExists) return;

    float angle = std::atan2(m(0, 1), m(0, 0)) * kRadiansToDegrees;
    float sx = std::sqrt(m(0, 0) * m(0, 0) + m(0, 1) * m(0, 1));
    float sy = std::sqrt(m(1, 0) * m(1, 0) + m(1, 1) * m(1, 1));
    if (m(1, 1) * m(0, 0) - m(1, 0) * m(0, 1) < 0) {
        // A mirror goes on the x axis with a half turn, unless the angle
        // is the node's own rotation: then on the y axis.
        if (std::fabs(angle - node->rotation) > 0.0001f) {
            sx = -sx;
            angle -= 180;
        } else {
            sy = -sy;
        }
    }
    const int32_t active = store->FindKeyframeAt(head, sequence.length);
    const SequenceElementPlace* element = ctx.element;
    const uint32_t changed = element && element->changedMask ? *element->changedMask : 0;
    const uint32_t set = node->paramFlags;
    const uint32_t blend = element ? element->blend & 0xFFFFFF : 0xFFFFFF;
    const float elementAlpha = element ? element->alpha : 1.0f;
    const bool offsetLayer = element && (element->layerX != 0 || element->layerY != 0);

    Sequence_WalkKeys(store, [&](int32_t i, CTrackKeyBase*) {
        const TrackPath path = SequenceStack_Path();
        SequenceInstanceMap::Entry* found = instance->instanceStates.Find(&path);
        if (!found) return;
        const int32_t id = found->value.instance;
        if (id < 0 || !hooks.instanceExists(id)) return;
        if (hooks.bindInstance) hooks.bindInstance(id, instance, false);
        if (i != active) {
            if (hooks.setVisible) hooks.setVisible(id, false);
            return;
        }
        node->instanceID = id;
        node->shownInstances.push_back(id);
        if (hooks.setVisible) hooks.setVisible(id, true);
        SequenceInstanceDrive drive;
        drive.position = (set & Bit(kParamPosition)) || (changed & kChangedPosition) || offsetLayer;
        drive.x = m(3, 0);
        drive.y = m(3, 1);
        drive.angle = (set & Bit(kParamRotation)) || (changed & kChangedAngle);
        drive.imageAngle = angle;
        drive.scale = (set & Bit(kParamScale)) || (changed & kChangedScale);
        drive.xscale = sx;
        drive.yscale = sy;
        drive.colour = (set & Bit(kParamColourMultiply)) || blend != 0xFFFFFF || elementAlpha != 1;
        if (drive.colour) {
            float rgb[3] = {node->colormultiply[0], node->colormultiply[1], node->colormultiply[2]};
            if (blend != 0xFFFFFF)
                for (int c = 0; c < 3; ++c) rgb[c] *= float((blend >> (8 * c)) & 0xFF) / 255.0f;
            drive.blend = (ColourByte(rgb[2]) << 16) | (ColourByte(rgb[1]) << 8) | ColourByte(rgb[0]);
            drive.alpha = elementAlpha * node->colormultiply[3];
        }
        if (set & Bit(kParamImageSpeed)) {
            drive.imageSpeed = true;
            drive.speed = node->imagespeed;
            if (!(set & Bit(kParamImageIndex)) && hooks.instanceSprite)
                drive.imageIndex = FrameFromSpriteSequence(hooks.instanceSprite(id), node->imageFrameOffset,
                                                           sequence, &drive.index);
        }
        if (set & Bit(kParamImageIndex)) {
            drive.imageIndex = true;
            drive.index = node->imageindex;
        }
        if (hooks.driveInstance) hooks.driveInstance(id, drive);
    });
}

void SequenceParticleTrack_Evaluate(const SequenceEvalContext& ctx, const CSequence& sequence,
                                    CSequenceBaseTrack* track, float head)
{
    const auto step = Sequence_PlaybackHooks().stepParticleSystem;
    if (!ctx.instance || !step) return;
    const IKeyframeStore* store = track->GetKeyframeStore();
    if (!store || store->GetNumKeys() == 0) return;
    const CKeyframe* keyframe = store->At(store->FindKeyframeAt(head, sequence.length));
    if (!keyframe || !keyframe->FirstChannelKey()) return;
    const SequenceTrackParticles* made = TrackMap_Find(ctx.instance, track->trackId);
    if (made && made->system >= 0) step(made->system, ctx.instance->wrapped);
}
