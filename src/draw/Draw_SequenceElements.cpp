// Sequence and particle-system layer elements (see Draw_SequenceElements.h).
#include "draw/Draw_SequenceElements.h"

#include "draw/Sequence_Draw.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Transform.h"
#include "host/Debug_Profiler.h"
#include "host/Timing.h"
#include "particle/Particle_System.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Builtins.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Layer_Builtins.h"
#include "room/Room_Sequences.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// Draws sequence and particle elements under a world matrix built from their placement, and
// supplies the functions by which layers, builtins and playback reach sequences and particle
// systems. Draw_InstallElementHooks stores those functions in the hook tables. A sequence element
// is tied to what it plays by its instanceId alone, which is looked up again at each use because
// the instance can end on its own. Both draw functions hold a WorldScope, which copies the world
// matrix when made and puts it back on leaving the function, so a placement never leaks into the
// next element.
struct WorldScope {
    Matrix44 saved = GR_Matrix(kMatrixWorld);
    ~WorldScope() { GR_Matrix_Set(kMatrixWorld, saved.m); }
};

// The offsets sit in the fourth row because points are row vectors: (2, 3) under Translation(10,
// 20) becomes (12, 23).
Matrix44 Translation(float x, float y)
{
    Matrix44 m;
    Matrix_Identity(&m);
    m(3, 0) = x;
    m(3, 1) = y;
    return m;
}

Matrix44 Scale(float x, float y)
{
    Matrix44 m;
    Matrix_Identity(&m);
    m(0, 0) = x;
    m(1, 1) = y;
    return m;
}

// Row vectors: the left factor applies first.
Matrix44 Then(const Matrix44& first, const Matrix44& second)
{
    Matrix44 m;
    Matrix_Multiply(&m, first, second);
    return m;
}

// Starts from the head position stored in the element, the same field ReleaseSequenceInstance
// writes back, so an element released and created again carries on from where it stopped. A
// negative id reports failure.
bool CreateSequenceInstance(CRoom*, CLayerSequenceElement* e)
{
    e->instanceId = CSequenceManager::CreateInstance(e->sequenceIndex, e->headPosition, e->speed);
    return e->instanceId >= 0;
}

// Kept apart from creation so that the element already holds its instance id when the event runs;
// a search by FindInstanceElement can then match it.
void SequenceInstanceReady(CRoom*, CLayerSequenceElement* e)
{
    CSequenceManager::PerformInstanceEvent(SequenceInstance_Find(e->instanceId), 0, 0);
}

// The clean-up script runs last, with the element already let go of: it
// may end the element or its layer. What the instance's particle tracks
// made ends with it.
void ReleaseSequenceInstance(CRoom*, CLayerSequenceElement* e)
{
    const int32_t id = e->instanceId;
    e->instanceId = -1;
    CSequenceInstance* instance = SequenceInstance_Find(id);
    if (!instance) return;
    // Saved before the event runs, since the instance may not outlive its script.
    e->headPosition = instance->headPosition;
    CSequenceManager::PerformInstanceEvent(instance, 12, 0);
    // The script may have ended the instance itself. Looking the id up again, without touching the
    // old pointer, keeps the particle systems and the instance from being destroyed twice.
    if (SequenceInstance_Find(id) != instance) return;
    for (const auto& [track, made] : instance->particles) ParticleSystem_Destroy(made.system);
    instance->particles.clear();
    CSequenceManager::DestroyInstance(id);
}

// Only runs the event; the instance itself is not destroyed here.
void DestroyEvent(int32_t instanceId)
{
    CSequenceManager::PerformInstanceEvent(SequenceInstance_Find(instanceId), 1, 0);
}

// Hands out a reference to the table's own sequence, not a copy, or the real -1 when the index
// names none. The old content of out is released first, because the writes below simply overwrite
// it.
void SequenceObject(int32_t sequence, RValue& out)
{
    RValue_Release(&out);
    if (CSequence* s = Sequence_Get(sequence)) {
        out.obj = s;
        out.flags = 0;
        out.kind = VALUE_OBJECT;
    } else {
        out.InitReal(-1);
    }
}

// Follows the same contract as SequenceObject for a playing instance: a reference to the live one,
// or -1 when the id finds nothing.
void InstanceObject(int32_t instanceId, RValue& out)
{
    RValue_Release(&out);
    if (CSequenceInstance* i = SequenceInstance_Find(instanceId)) {
        out.obj = i;
        out.flags = 0;
        out.kind = VALUE_OBJECT;
    } else {
        out.InitReal(-1);
    }
}

// The current room's element playing the instance: the cached one when it
// still does, else the first in layer order.
int32_t FindInstanceElement(int32_t instanceId, int32_t cached)
{
    CRoom* room = Room_Current();
    if (!room) return -1;
    const CLayerElement* e = cached != -1 ? CLayerManager::GetElementFromID(room, cached) : nullptr;
    // The kind is tested before the cast because an element id alone does not say which type it
    // names.
    if (e && e->kind == LAYER_ELEMENT_SEQUENCE && static_cast<const CLayerSequenceElement*>(e)->instanceId == instanceId)
        return cached;
    for (CLayer* layer = room->firstLayer; layer; layer = layer->next)
        for (const CLayerElement* x = layer->first; x; x = x->next)
            if (x->kind == LAYER_ELEMENT_SEQUENCE &&
                static_cast<const CLayerSequenceElement*>(x)->instanceId == instanceId)
                return x->id;
    return -1;
}

// A room's own element: a system of the asset, bound to the element where
// it stands, ending with the room.
int32_t CreateElementSystem(int32_t asset, CLayerParticleElement* e)
{
    return ParticleSystem_Create(ParticleAsset_Get(asset), -1, false, e);
}

// Automatic drawing and updating are both turned off because the sequence does each itself,
// through the track draw hook and StepTrackSystem. Left on, the system would also be drawn and
// stepped outside the sequence's timing.
int32_t CreateTrackSystem(int32_t asset)
{
    const int32_t id = ParticleSystem_Create(ParticleAsset_Get(asset), -1, true, nullptr);
    ParticleSystem_SetAutomaticDraw(id, false);
    ParticleSystem_SetAutomaticUpdate(id, false);
    return id;
}

// A track's system steps as the sequence plays; when the head has just
// wrapped, turned or finished, the one-shot emitters burst again first.
void StepTrackSystem(int32_t id, bool reburst)
{
    const CParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    // With reburst false the condition fails at once, so the loop is skipped and only the update
    // runs.
    for (int32_t i = 0; reburst && i < s->EmitterCount(); ++i) {
        const CParticleEmitter* e = s->emitters[size_t(i)].get();
        if (e->enabled && e->alive && e->mode == 1 && e->number != 0)
            ParticleEmitter_Burst(id, i, e->parttype, e->number);
    }
    ParticleSystem_Update(id);
}

// A sequence struct, a sequence's name or its index; -1 for none.
int32_t SequenceFromValue(const RValue* value)
{
    if (!value) return -1;
    const uint32_t kind = value->Kind();
    // A sequence struct names itself while the table holds it.
    if (kind == VALUE_OBJECT)
        return value->obj && value->obj->kind == kObjectKindSequence && Sequence_ContainsSequence(value->obj)
                   ? static_cast<const CSequence*>(value->obj)->index
                   : -1;
    if (kind == VALUE_STRING) return Sequence_Find(RValue_StringText(value));
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return -1;
    const double d = RValue_ToReal(value);
    // The range is tested before the cast, since converting an out-of-range double to an integer
    // is undefined. NaN fails the first test too. So 3.9 gives 3, while -0.5 gives -1.
    const int32_t index = d >= 0 && d < 2147483647.0 ? int32_t(d) : -1;
    // An index in range that names no sequence also comes back as -1, so callers have one value to
    // test.
    return Sequence_Get(index) ? index : -1;
}

// The result tells whether the sequence exists. The length pointer may be null, and its target is
// left alone when there is no sequence.
bool SequenceLength(int32_t sequence, float* length)
{
    const CSequence* s = Sequence_Get(sequence);
    if (s && length) *length = s->length;
    return s != nullptr;
}

// A sprite's frame timing is read from a track of the sequence belonging to that sprite. Null
// means either the sequence or the track is absent, and both callers below treat that as no keys.
CSequenceBaseTrack* SpriteFrames(int32_t sprite)
{
    const CSequence* s = Sequence_ForSprite(sprite);
    return s ? s->SpriteFramesTrack() : nullptr;
}

int32_t SpriteFrameKeyCount(int32_t sprite)
{
    CSequenceBaseTrack* t = SpriteFrames(sprite);
    return t ? t->GetNumKeyframes() : 0;
}

// Writes nothing when the key does not exist, so the caller must give both outputs a value
// beforehand.
void SpriteFrameKey(int32_t sprite, int32_t k, float* key, float* length)
{
    CSequenceBaseTrack* t = SpriteFrames(sprite);
    const IKeyframeStore* store = t ? t->GetKeyframeStore() : nullptr;
    const CKeyframe* keyframe = store ? store->At(k) : nullptr;
    if (!keyframe) return;
    *key = keyframe->frame;
    *length = keyframe->length;
}

}  // namespace

void LayerSequence_Draw(CLayer* layer, CLayerSequenceElement* element)
{
    if (!layer || !element) return;
    // Only a changed element is evaluated again here; the room's sequence
    // phase moved the head.
    SequenceManager_UpdateElement(element, true);
    // Looked up after the update, so that no instance pointer is held across that call.
    CSequenceInstance* instance = SequenceInstance_Find(element->instanceId);
    CSequence* sequence = instance ? Sequence_Get(instance->sequence) : nullptr;
    if (!sequence) return;
    WorldScope world;
    // An element at its default placement skips the matrix work and draws under the world matrix
    // already set.
    if (element->x != 0 || element->y != 0 || element->angle != 0 || element->xscale != 1 || element->yscale != 1) {
        // Scale, then turn about the scaled origin, then move.
        const float ox = sequence->xorigin * element->xscale, oy = sequence->yorigin * element->yscale;
        // The origin is scaled as well, so it stays the fixed point of the turn. With origin (16,
        // 16), scale 2 and position (100, 50), the origin scales to (32, 32), moves to (0, 0), is
        // unchanged by the rotation, returns to (32, 32) and lands at (132, 82).
        Matrix44 rotation;
        Matrix_BuildRotationZ(&rotation, element->angle);
        Matrix44 m = Then(Scale(element->xscale, element->yscale), Translation(-ox, -oy));
        m = Then(Then(m, rotation), Translation(ox, oy));
        // The previous world matrix applies last, which nests the element's placement inside it.
        m = Then(Then(m, Translation(element->x, element->y)), world.saved);
        GR_Matrix_Set(kMatrixWorld, m.m);
    }
    Sequence_DrawTracks(layer, element, instance->activeTracks, instance->headPosition,
                        instance->previousHeadPosition, sequence, false);
}

void LayerParticle_Draw(CLayer*, CLayerParticleElement* element)
{
    if (!element || !ParticleSystem_Exists(element->systemId) || !ParticleSystem_AutomaticDraw(element->systemId))
        return;
    WorldScope world;
    Matrix44 rotation;
    Matrix_BuildRotationZ(&rotation, element->angle);
    // The turn is about the system's own (0, 0), with no origin to allow for. Unlike a sequence's,
    // this placement replaces the world matrix and is not combined with the saved one.
    const Matrix44 m =
        Then(Then(Scale(element->xscale, element->yscale), rotation), Translation(element->x, element->y));
    GR_Matrix_Set(kMatrixWorld, m.m);
    ParticleSystem_Draw(element->systemId, element->blend, element->alpha);
}

// Does nothing but assign function pointers, so calling it again sets the same hooks.
void Draw_InstallElementHooks()
{
    LayerHooks& layer = Layer_Hooks();
    // An element that leaves its layer lets its system be: the systems
    // leave the rooms themselves (ParticleSystem_RoomEnd).
    layer.createParticleSystem = CreateElementSystem;
    layer.createSequenceInstance = CreateSequenceInstance;
    layer.sequenceInstanceReady = SequenceInstanceReady;
    layer.releaseSequenceInstance = ReleaseSequenceInstance;
    SequenceParticleHooks& tracks = Sequence_ParticleHooks();
    tracks.create = CreateTrackSystem;
    tracks.destroy = ParticleSystem_Destroy;
    tracks.draw = ParticleSystem_Draw;
    // This table is shared with Draw_InstallSequencePlaybackHooks, which fills its other hooks and
    // leaves this one alone.
    Sequence_PlaybackHooks().stepParticleSystem = StepTrackSystem;
    LayerSequenceHooks& builtins = Layer_SequenceHooks();
    builtins.sequenceFromValue = SequenceFromValue;
    builtins.sequenceLength = SequenceLength;
    builtins.findInstance = [](int32_t id) -> LayerSequenceInstance* { return SequenceInstance_Find(id); };
    builtins.destroyEvent = DestroyEvent;
    builtins.sequenceObject = SequenceObject;
    builtins.instanceObject = InstanceObject;
    SequenceInstanceHooks& members = SequenceInstance_Hooks();
    members.findElement = FindInstanceElement;
    members.eventData = Event_DataMap;
    members.asyncLoad = Async_LoadMap;
    builtins.spriteFrameKeyCount = SpriteFrameKeyCount;
    builtins.spriteFrameKey = SpriteFrameKey;
    // The downcast holds only for pointers that began as a CSequenceInstance, which is what
    // findInstance above returns. The play hook relies on the same rule.
    builtins.pause = [](LayerSequenceInstance* s) { SequenceInstance_Pause(static_cast<CSequenceInstance*>(s)); };
    builtins.play = [](LayerSequenceInstance* s) { SequenceInstance_Play(static_cast<CSequenceInstance*>(s)); };
    Draw_InstallSequencePlaybackHooks();
}
