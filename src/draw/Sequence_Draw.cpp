// Drawing a sequence's tracks (see Sequence_Draw.h).
#include "draw/Sequence_Draw.h"

#include <algorithm>
#include <cmath>

#include "draw/Draw_SpriteBuiltins.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Transform.h"
#include "host/Debug_Profiler.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Event_Perform.h"
#include "room/Layer.h"
#include "script/GC_Barrier.h"
#include "sequence/Sequence_EvalNode.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_Tracks.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Table.h"

namespace {

struct DrawState {
    int32_t clipLevel = 0;
    int32_t textClips = 0;
    uint32_t savedTextStates[9] = {};
    SequenceParticleHooks particles;
};
DrawState g_seq;

// States a text clip changes, saved when the first one opens.
constexpr int kTextClipStates[9] = {kRS_StencilRef,      kRS_StencilEnable,     kRS_StencilFunc,
                                    kRS_StencilPass,     kRS_ColourWriteEnable, kRS_ZWriteEnable,
                                    kRS_AlphaTestEnable, kRS_AlphaRef,          kRS_AlphaFunc};
// The device's comparison and stencil operation codes.
constexpr uint32_t kCmpEqual = 3, kCmpGreater = 5;
constexpr uint32_t kOpKeep = 1, kOpIncrement = 7, kOpDecrement = 8;

// States apply to the batch as it is flushed: what was drawn under the old
// values goes out first.
void SetState(int index, uint32_t value)
{
    if (RenderStateManager::GetRenderState(index) == value) return;
    Graphics_Flush();
    RenderStateManager::SetRenderState(index, value);
}

struct WorldScope {
    Matrix44 saved = GR_Matrix(kMatrixWorld);
    ~WorldScope() { GR_Matrix_Set(kMatrixWorld, saved.m); }
};

// world = local x world: the node's placement first, then the parent's.
void MultiplyWorld(const Matrix44& local)
{
    Matrix44 m;
    Matrix_Multiply(&m, local, GR_Matrix(kMatrixWorld));
    GR_Matrix_Set(kMatrixWorld, m.m);
}

uint32_t Channel(uint32_t colour, int c) { return (colour >> (8 * c)) & 0xFF; }

// Node colour (multiply plus add) times the element's blend, per channel.
uint32_t NodeColour(const TrackEvalNode& node, uint32_t blend)
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const float v = (node.colormultiply[c] + node.coloradd[c]) * float(Channel(blend, c));
        const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 255.0f);
        out |= uint32_t(clamped) << (8 * c);
    }
    return out;
}

float NodeAlpha(const TrackEvalNode& node, float alpha)
{
    const float a = (node.colormultiply[3] + node.coloradd[3]) * alpha;
    return std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f);
}

void DrawTrackList(CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* nodes,
                   CSequenceBaseTrack* tracks, float head, float lastHead, CSequence* sequence);

// The node of each evaluated track of a list, in the list's order.
TrackEvalNode* NodeOf(TrackEvalNode* nodes, CSequenceBaseTrack* tracks, const CSequenceBaseTrack* track)
{
    TrackEvalNode* node = nodes;
    for (CSequenceBaseTrack* t = tracks; t && node; t = t->nextTrack) {
        if (t->IsParameter() || !t->IsEnabled()) continue;
        if (t == track) return node;
        node = node->nextSibling;
    }
    return nullptr;
}

void DrawGraphic(CLayer* layer, CLayerSequenceElement* element, const TrackEvalNode& node,
                 CSequenceBaseTrack* track, float head, const CSequence* sequence)
{
    const CKeyframe* key = SequenceTrack_ActiveKeyframe(track, head, sequence->length);
    if (!key) return;
    const CSprite* sprite = Sprite_Data(Keyframe_Asset(key));
    if (!sprite) return;
    const int32_t frames = sprite->frameCount;
    float frame = 0;
    if (frames >= 2) {
        const float elapsed = std::clamp(head, key->frame, key->frame + key->length) - key->frame;
        // The sprite's own sequence times its frames when it has one.
        const CSequence* own = sprite->hasSequence ? Sequence_ForSprite(sprite->index) : nullptr;
        float rate = 1;
        if (own) {
            rate = own->playbackSpeed;
            if (own->playbackSpeedType == kSeqSpeedFramesPerGameFrame) rate *= float(FrameTimer::GetFPS());
            if (sequence->playbackSpeed != 0) rate /= sequence->playbackSpeed;
        } else {
            rate = sprite->playbackSpeed != 0 ? sprite->playbackSpeed : 1.0f;
            if (sprite->playbackSpeedType == SPRITE_SPEED_FRAMES_PER_SECOND && sequence->playbackSpeed != 0)
                rate /= sequence->playbackSpeed;
        }
        // An image-speed track gives the frames advanced since the key
        // began.
        const bool integrated = (node.setMarks & kSeqOverrideImageSpeed) && node.imageFrameOffset >= 0;
        const float scaled = (integrated ? node.imageFrameOffset : elapsed) * rate;
        if (node.setMarks & kSeqOverrideImageIndex) {
            frame = std::clamp(std::isnan(node.imageindex) ? 0.0f : std::trunc(node.imageindex), 0.0f,
                               float(frames - 1));
        } else if (own) {
            frame = float(std::clamp(Sequence_SpriteFrameAt(own, std::isfinite(scaled) ? scaled : 0.0f), 0,
                                     frames - 1));
        } else {
            // Truncated, then wrapped (negative times count back from the end).
            double f = std::isfinite(scaled) ? std::trunc(double(scaled)) : 0.0;
            f = std::fmod(f, double(frames));
            if (f < 0) f += frames;
            frame = float(f);
        }
    }
    const uint32_t colour = NodeColour(node, element->blend);
    const float alpha = NodeAlpha(node, element->alpha);
    float xscale = 1, yscale = 1, ox = float(sprite->xorigin), oy = float(sprite->yorigin);
    WorldScope world;
    if (sprite->nineSlice && sprite->nineSlice->enabled) {
        // Slices stretch by the sprite's scale, not by the matrix's.
        Matrix44 m = GR_Matrix(kMatrixWorld);
        const float sx = std::hypot(m(0, 0), m(0, 1)), sy = std::hypot(m(1, 0), m(1, 1));
        if ((std::fabs(sx - 1) > 0.001f || std::fabs(sy - 1) > 0.001f) && sx > 0 && sy > 0) {
            for (int c = 0; c < 4; ++c) m(0, c) /= sx, m(1, c) /= sy;
            GR_Matrix_Set(kMatrixWorld, m.m);
            xscale = sx, yscale = sy;
            ox *= sx, oy *= sy;
        }
    }
    sprite->Draw(frame, ox + layer->xoffset, oy + layer->yoffset, xscale, yscale, 0, colour, alpha);
}

// The instances the keyframe under the head shows, as the instance track's
// evaluation left them in its node.
void DrawInstances(const TrackEvalNode& node)
{
    if (node.shownInstances.empty()) return;
    WorldScope world;
    Matrix44 identity;
    Matrix_Identity(&identity);
    GR_Matrix_Set(kMatrixWorld, identity.m);
    // A Draw event may change the node's list.
    const std::vector<int32_t> shown = node.shownInstances;
    for (int32_t id : shown) {
        CInstance* i = CInstance_Find(id);
        if (!i || !(i->instanceFlags & INSTANCE_DRAWN_BY_SEQUENCE) || !i->Has(INSTANCE_VISIBLE) ||
            i->Has(kInstanceGoneMask) || i->Has(INSTANCE_DEACTIVATED))
            continue;
        if (i->object && i->object->HasEvent(EVENT_DRAW, 0)) Perform_Event_Safe(i, i, EVENT_DRAW, 0);
        else Draw_InstanceDefault(i);
    }
}

// The track's system for the keyframe under the head, none without one. A
// key other than the one the track showed last ends the system made for
// that one; a track without a system makes one when its key names a
// particle-system asset. Neighbouring keyframes of one asset are two keys:
// the system starts afresh at the second. With no keyframe under the head
// the system is kept as it is (neither drawn nor, by the evaluation,
// stepped).
SequenceTrackParticles* TrackSystem(CSequenceInstance* seqInstance, CSequenceBaseTrack* track, float head,
                                    const CSequence* sequence)
{
    const SequenceParticleHooks& hooks = g_seq.particles;
    if (!seqInstance || !hooks.create || !hooks.destroy) return nullptr;
    const CKeyframe* keyframe = SequenceTrack_ActiveKeyframe(track, head, sequence->length);
    if (!keyframe) return nullptr;
    CTrackKeyBase* key = keyframe->FirstChannelKey();
    SequenceTrackParticles& made = seqInstance->particles[track->trackId];
    if (made.key != key && made.system >= 0) {
        hooks.destroy(made.system);
        made.system = -1;
    }
    if (made.system < 0 && key && key->keyType == kSeqTrackParticle && key->Asset() >= 0)
        made.system = hooks.create(key->Asset());
    made.key = key;
    if (key) GC_WriteBarrier(seqInstance, key);
    return &made;
}

void DrawParticles(CLayerSequenceElement* element, const TrackEvalNode& node, CSequenceBaseTrack* track, float head,
                   const CSequence* sequence)
{
    if (!g_seq.particles.draw) return;
    const SequenceTrackParticles* made =
        TrackSystem(SequenceInstance_Find(element->instanceId), track, head, sequence);
    if (made && made->system >= 0)
        g_seq.particles.draw(made->system, NodeColour(node, element->blend), NodeAlpha(node, element->alpha));
}

void DrawNestedSequence(CLayer* layer, CLayerSequenceElement* element, TrackEvalNode& node,
                        CSequenceBaseTrack* track, float head, const CSequence* sequence)
{
    const IKeyframeStore* store = track->GetKeyframeStore();
    const int32_t j = store ? store->FindKeyframeAt(head, sequence->length) : -1;
    const CKeyframe* key = store ? store->At(j) : nullptr;
    if (!key) return;
    CSequence* nested = Sequence_Get(Keyframe_Asset(key));
    if (!nested) return;
    // The nested head as evaluation gives it: the time since the keyframe
    // began in the nested sequence's frames, brought in by its loop mode.
    float local = Sequence_NestedTime(*sequence, *nested, key->frame, store->GetKeyframeLength(j, sequence->length),
                                      head);
    if (node.setMarks & kSeqOverrideImageSpeed) local *= node.imagespeed;
    local = Sequence_LocalWrap(*nested, local);
    Sequence_DrawTracks(layer, element, node.firstChild, local, local, nested, true);
}

// Draws the mask's or subject's contents.
void DrawContents(CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* clipNode, CSequenceBaseTrack* clip,
                  CSequenceBaseTrack* part, float head, float lastHead, CSequence* sequence)
{
    if (!part) return;
    TrackEvalNode* node = NodeOf(clipNode ? clipNode->firstChild : nullptr, clip->tracks, part);
    DrawTrackList(layer, element, node ? node->firstChild : nullptr, part->tracks, head, lastHead, sequence);
}

void DrawClipMask(CLayer* layer, CLayerSequenceElement* element, TrackEvalNode& node, CSequenceBaseTrack* track,
                  float head, float lastHead, CSequence* sequence)
{
    CSequenceBaseTrack* mask = track->Child(kSeqTrackClipMaskMask);
    CSequenceBaseTrack* subject = track->Child(kSeqTrackClipMaskSubject);
    int32_t& level = g_seq.clipLevel;
    auto maskStates = [] {
        SetState(kRS_AlphaTestEnable, 1);
        SetState(kRS_AlphaRef, 0);
        SetState(kRS_AlphaFunc, kCmpGreater);
        SetState(kRS_ColourWriteEnable, 0);
        SetState(kRS_ZWriteEnable, 0);
    };
    if (level == 0) {
        Graphics_Flush();
        RenderStateManager::SaveState();
    }
    maskStates();
    SetState(kRS_StencilEnable, 1);
    SetState(kRS_StencilFunc, kCmpEqual);
    SetState(kRS_StencilRef, uint32_t(level));
    SetState(kRS_StencilPass, kOpIncrement);
    // The mask raises the stencil from level to level + 1 where it covers.
    ++level;
    DrawContents(layer, element, &node, track, mask, head, lastHead, sequence);
    --level;
    if (level == 0) {
        for (int s : {kRS_ColourWriteEnable, kRS_ZWriteEnable, kRS_AlphaTestEnable, kRS_AlphaRef, kRS_AlphaFunc})
            SetState(s, RenderStateManager::PeekPrevState(s));
    }
    // The subject shows only where the mask covered.
    SetState(kRS_StencilRef, uint32_t(level + 1));
    SetState(kRS_StencilPass, kOpKeep);
    DrawContents(layer, element, &node, track, subject, head, lastHead, sequence);
    // The mask once more takes the stencil back to the level.
    SetState(kRS_StencilPass, kOpDecrement);
    maskStates();
    ++level;
    DrawContents(layer, element, &node, track, mask, head, lastHead, sequence);
    --level;
    if (level == 0) {
        Graphics_Flush();
        RenderStateManager::RestoreState(false);
    }
}

// The frame's rectangle in white under the current world matrix.
void DrawClipRectangle(float width, float height)
{
    const uint32_t colour = GR_Draw_GetColour();
    const uint32_t alpha = GR_Draw_GetAlpha();
    GR_Draw_SetColourDirect(0xFFFFFF);
    GR_Draw_SetAlphaDirect(1.0f);
    GR_Draw_Rectangle(0, 0, width + 1, height + 1, false);
    GR_Draw_SetColourDirect(int32_t(colour & 0xFFFFFF));
    GR_Draw_SetAlphaDirect(float(alpha) / 255.0f);
}

void DrawText(CLayerSequenceElement* element, const TrackEvalNode& node, CSequenceBaseTrack* track, float head,
              const CSequence* sequence)
{
    const CKeyframe* keyframe = SequenceTrack_ActiveKeyframe(track, head, sequence->length);
    const CTrackKeyBase* first = keyframe ? keyframe->FirstChannelKey() : nullptr;
    if (!first || first->keyType != kSeqTrackText) return;
    const auto* key = static_cast<const CTextTrackKey*>(first);
    const int32_t savedFont = GR_Text_GetFont();
    const uint32_t savedColour = GR_Draw_GetColour();
    const uint32_t savedAlpha = GR_Draw_GetAlpha();
    GR_Text_SetFont(key->fontIndex);
    GR_Draw_SetColourDirect(int32_t(NodeColour(node, element->blend)));
    GR_Draw_SetAlphaDirect(NodeAlpha(node, element->alpha));
    const bool sized = node.paramFlags & kSeqNodeFrameSize;
    const float fw = sized ? node.frameSizeX : -1, fh = sized ? node.frameSizeY : -1;
    const float cs = (node.paramFlags & kSeqNodeCharSpacing) ? node.characterSpacing : 0;
    const float ls = (node.paramFlags & kSeqNodeLineSpacing) ? node.lineSpacing : 0;
    const float ps = (node.paramFlags & kSeqNodeParagraphSpacing) ? node.paragraphSpacing : 0;
    DebugProfiler_Push(kDebugProfilerTextColour, "Text");
    TStringList list;
    float width = 0, height = 0;
    GR_Text_LayoutBox(key->text.c_str(), &list, fw, fh, uint32_t(key->alignment), key->wrap, cs, ls, ps, &width,
                      &height);
    if (key->wrap && (width > fw + 2 || height > fh + 2)) {
        // Clip k marks the inside of its frame from k - 1 to k (inside every
        // outer clip), draws where the stencil is k, then unmarks.
        const int32_t k = ++g_seq.textClips;
        if (k == 1) {
            for (int s = 0; s < 9; ++s)
                g_seq.savedTextStates[s] = RenderStateManager::GetRenderState(kTextClipStates[s]);
            SetState(kRS_StencilEnable, 1);
        }
        if (!RenderStateManager::GetRenderState(kRS_AlphaTestEnable)) {
            SetState(kRS_AlphaTestEnable, 1);
            SetState(kRS_AlphaRef, 0);
            SetState(kRS_AlphaFunc, kCmpGreater);
        }
        const uint32_t colourWrites = g_seq.savedTextStates[4], zWrites = g_seq.savedTextStates[5];
        auto marking = [&](uint32_t ref, uint32_t op) {
            SetState(kRS_ColourWriteEnable, 0);
            SetState(kRS_ZWriteEnable, 0);
            SetState(kRS_StencilFunc, kCmpEqual);
            SetState(kRS_StencilRef, ref);
            SetState(kRS_StencilPass, op);
            DrawClipRectangle(fw, fh);
        };
        marking(uint32_t(k - 1), kOpIncrement);
        SetState(kRS_ColourWriteEnable, colourWrites);
        SetState(kRS_ZWriteEnable, zWrites);
        SetState(kRS_StencilRef, uint32_t(k));
        SetState(kRS_StencilPass, kOpKeep);
        GR_Text_DrawLayout(0, 0, &list, cs);
        marking(uint32_t(k), kOpDecrement);
        if (--g_seq.textClips == 0) {
            for (int s = 0; s < 9; ++s) SetState(kTextClipStates[s], g_seq.savedTextStates[s]);
        } else {
            // Back to the enclosing clip's drawing.
            SetState(kRS_ColourWriteEnable, colourWrites);
            SetState(kRS_ZWriteEnable, zWrites);
            SetState(kRS_StencilRef, uint32_t(k - 1));
            SetState(kRS_StencilPass, kOpKeep);
        }
    } else {
        GR_Text_DrawLayout(0, 0, &list, cs);
    }
    GR_Text_FreeLines(&list);
    DebugProfiler_Pop();
    GR_Text_SetFont(savedFont);
    GR_Draw_SetColourDirect(int32_t(savedColour & 0xFFFFFF));
    GR_Draw_SetAlphaDirect(float(savedAlpha) / 255.0f);
}

void DrawTrackList(CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* nodes,
                   CSequenceBaseTrack* tracks, float head, float lastHead, CSequence* sequence)
{
    TrackEvalNode* next = nodes;
    for (CSequenceBaseTrack* track = tracks; track; track = track->nextTrack) {
        if (track->IsParameter() || !track->IsEnabled()) continue;
        // Invisible tracks keep their node's place.
        TrackEvalNode* mine = next;
        if (next) next = next->nextSibling;
        if (!track->IsVisible()) continue;
        if (!mine) return;
        TrackEvalNode& node = *mine;
        if (track->type == kSeqTrackClipMaskMask || track->type == kSeqTrackClipMaskSubject) continue;
        {
            WorldScope world;
            MultiplyWorld(node.matrix);
            switch (track->type) {
            case kSeqTrackGraphic: DrawGraphic(layer, element, node, track, head, sequence); break;
            case kSeqTrackSequence: DrawNestedSequence(layer, element, node, track, head, sequence); break;
            case kSeqTrackClipMask: DrawClipMask(layer, element, node, track, head, lastHead, sequence); break;
            case kSeqTrackInstance: DrawInstances(node); break;
            case kSeqTrackText: DrawText(element, node, track, head, sequence); break;
            case kSeqTrackParticle: DrawParticles(element, node, track, head, sequence); break;
            default: break;
            }
            // A nested sequence's nodes are its own tracks'.
            if (track->type != kSeqTrackSequence)
                DrawTrackList(layer, element, node.firstChild, track->tracks, head, lastHead, sequence);
        }
    }
}

}  // namespace

void Sequence_DrawTracks(CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* nodes,
                         float head, float lastHead, CSequence* sequence, bool nested)
{
    if (!layer || !element || !sequence) return;
    WorldScope world;
    if (!nested && (sequence->xorigin != 0 || sequence->yorigin != 0)) {
        Matrix44 t;
        Matrix_Identity(&t);
        t(3, 0) = -sequence->xorigin;
        t(3, 1) = -sequence->yorigin;
        MultiplyWorld(t);
    }
    DrawTrackList(layer, element, nodes, sequence->tracks, head, lastHead, sequence);
}

SequenceParticleHooks& Sequence_ParticleHooks() { return g_seq.particles; }
int32_t Sequence_ClipMaskLevel() { return g_seq.clipLevel; }
int32_t Sequence_OpenTextClips() { return g_seq.textClips; }
