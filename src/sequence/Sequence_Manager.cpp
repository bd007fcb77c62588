// The sequence player (see Sequence_Manager.h).
#include "sequence/Sequence_Manager.h"

#include <memory>

#include "graphics/Graphics_Matrix.h"
#include "script/GC_Barrier.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_TrackPath.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// Plays sequence instances and gathers the keyframes their heads cross. UpdateElement finds an
// element's instance by id, sets it up on its first update, moves and wraps the head, evaluates
// the tracks, and then lets the collectors append crossed messages and moments to the shared lists
// below. PerformMoments later runs the methods held by the collected moments. The lists only grow
// here; whoever takes them through the Sequence_Pending accessors must empty them, or old hits are
// handled again.
std::vector<SequenceMessageHit> g_messages;
std::vector<SequenceMessageHit> g_spriteMessages;
std::vector<SequenceMomentHit> g_moments;

Matrix44 Translation(float x, float y)
{
    Matrix44 m;
    Matrix_Identity(&m);
    m(3, 0) = x;
    m(3, 1) = y;
    return m;
}

// T(-origin) S Rz T(layer offset + position); the identity, unmultiplied,
// for an untransformed element.
void BuildElementMatrix(Matrix44* out, const SequenceElementPlace& e, const CSequence& s)
{
    Matrix_Identity(out);
    // The comparisons are exact: an angle of 360 or a non-zero origin alone takes the full path,
    // even where the result is close to the identity.
    if (s.xorigin == 0 && s.yorigin == 0 && e.x == 0 && e.y == 0 && e.angle == 0 && e.layerX == 0 &&
        e.layerY == 0 && e.xscale == 1 && e.yscale == 1)
        return;
    Matrix44 scale;
    Matrix_Identity(&scale);
    scale(0, 0) = e.xscale;
    scale(1, 1) = e.yscale;
    Matrix44 rotation;
    Matrix_BuildRotationZ(&rotation, e.angle);
    // The origin goes first so that scale and rotation pivot on it. With xorigin 10 and xscale 2,
    // a point at x 10 moves to 0, stays there through scale and rotation, and lands on the layer
    // offset plus the element position.
    Matrix_Multiply(out, Translation(-s.xorigin, -s.yorigin), scale);
    // Here out is both a factor and the destination, so Matrix_Multiply has to cope with the two
    // being the same matrix.
    Matrix_Multiply(out, *out, rotation);
    Matrix_Multiply(out, *out, Translation(e.layerX + e.x, e.layerY + e.y));
}

// The playback speed in frames a game frame: a per-second speed over the
// frame rate (divided in double precision).
float FramesPerUpdate(const CSequence& s, double fps)
{
    float speed = s.playbackSpeed;
    // A speed of 30 per second at 60 fps gives 0.5 frames an update; any other speed type is
    // already per update and passes unchanged.
    if (s.playbackSpeedType == kSeqSpeedFramesPerSecond) speed = float(double(speed) / fps);
    return speed;
}

// The keyframes of a store the instance's last advance crossed, by index
// in crossing order.
template <class Visit>
void VisitCrossed(const CSequenceInstance& instance, const CSequence& sequence, const IKeyframeStore* store,
                  double fps, Visit&& visit)
{
    if (!store) return;
    float speed = FramesPerUpdate(sequence, fps);
    // A speed scale of exactly 0 leaves the step unscaled.
    if (instance.speedScale != 0) speed *= instance.speedScale;
    // Relies on the previous head, head, direction and wrapped flag that UpdateElement has just
    // stored, so a collector must run after the wrap and before the next advance.
    store->VisitCrossed(sequence.loopmode, sequence.length, instance.previousHeadPosition, instance.headPosition,
                        speed, instance.headDirection, instance.wrapped, visit);
}

// A sequence's event method or a moment's method runs with the instance as
// self: its bound self is cleared for good (the number 0, which binds
// nothing) before the call.
void UnbindMethod(VXObjectBase* method)
{
    // The cast is only valid for a method object; callers check IsMethod() first.
    auto* ref = static_cast<CScriptRef*>(method);
    RValue_ReleaseRefs(&ref->boundSelf);
    ref->boundSelf = RValue_Undefined();
    ref->boundSelf.InitReal(0);
}

}  // namespace

namespace CSequenceManager {

int32_t CreateInstance(int32_t sequence, float headPosition, float speedScale)
{
    auto* instance = new CSequenceInstance();
    instance->sequence = sequence;
    instance->headPosition = headPosition;
    // An instance is made even when the sequence doesn't exist; it then keeps its default speed
    // scale.
    if (CSequence* s = Sequence_Get(sequence)) {
        GC_WriteBarrier(instance, s);
        instance->speedScale = speedScale;
    }
    // One that found no slot is left to the collector.
    return SequenceInstance_Add(instance);
}

// Types 0, 1 and 12 ignore the subtype. A null result makes RunEventMember do nothing.
const char* EventMember(int32_t type, int32_t subtype)
{
    switch (type) {
    case 0: return "event_create";
    case 1: return "event_destroy";
    case 12: return "event_clean_up";
    case 3:
        switch (subtype) {
        case 0: return "event_step";
        case 1: return "event_step_begin";
        case 2: return "event_step_end";
        default: return nullptr;
        }
    case 7:
        if (subtype == 75) return "event_async_system";
        if (subtype == 76) return "event_broadcast_message";
        return nullptr;
    default: return nullptr;
    }
}

void RunEventMember(CSequenceInstance* instance, const char* member)
{
    if (!instance || !member) return;
    CSequence* sequence = Sequence_Get(instance->sequence);
    const RValue* value = sequence ? sequence->FindMemberByName(member) : nullptr;
    VXObjectBase* method = value ? RValue_AsObject(value) : nullptr;
    if (!method || !method->IsMethod()) return;
    UnbindMethod(method);
    // Keeps the instance from being collected while its own script runs, even if that script
    // destroys it.
    GCRootScope keep(instance);
    RValue method_value = *value;
    RValue result = RValue_Undefined();
    Method_InvokeAsSelf(instance, instance, &result, &method_value, 0, nullptr);
    RValue_Release(&result);
}

void PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype)
{
    RunEventMember(instance, EventMember(type, subtype));
}

void PerformMoments()
{
    // The methods are taken and held first: a moment's script may change
    // the keyframes, end instances or take more moments.
    struct Call {
        VXObjectBase* method;
        int32_t instanceId;
        const CSequenceInstance* instance;
    };
    std::vector<Call> calls;
    for (const SequenceMomentHit& hit : g_moments) {
        CTrackKeyBase* key = hit.keyframe ? hit.keyframe->FirstChannelKey() : nullptr;
        if (!key) continue;
        // The key's "event" member, whatever the key's kind.
        const RValue* value = key->FindMemberByName("event");
        VXObjectBase* method = value ? RValue_AsObject(value) : nullptr;
        if (method && method->IsMethod()) calls.push_back({method, hit.instanceId, hit.instance});
    }
    // The calls vector is not a root for the collector, so each method is pushed before the first
    // script can trigger a collection.
    for (const Call& call : calls) GCRootStack_Push(call.method);
    for (const Call& call : calls) {
        CSequenceInstance* instance = SequenceInstance_Find(call.instanceId);
        // The slot may have been emptied or reused by an earlier moment's script. Comparing
        // addresses detects that without reading through the stored pointer.
        if (!instance || instance != call.instance) continue;
        GCRootScope keep(instance);
        UnbindMethod(call.method);
        RValue method = RValue_Undefined();
        method.obj = call.method;
        method.flags = 0;
        method.kind = VALUE_OBJECT;
        RValue result = RValue_Undefined();
        Method_InvokeAsSelf(instance, instance, &result, &method, 0, nullptr);
        RValue_Release(&result);
    }
    // One pop for each push above; the loop between must not return early, or the root stack is
    // left unbalanced.
    for (size_t i = 0; i < calls.size(); ++i) GCRootStack_PopOne();
}

void DestroyInstance(int32_t id)
{
    CSequenceInstance* instance = SequenceInstance_Find(id);
    if (!instance) return;
    GCRootScope keep(instance);
    SequenceInstance_DestroyTrackInstances(instance);
    SequenceInstance_ReleaseEmitters(instance);
    // The slot is given up last, so the id still finds the instance while its track instances and
    // emitters are released.
    SequenceInstance_Remove(id);
}

CSequenceInstance* UpdateElement(const SequenceElementPlace& element, bool draw, double fps)
{
    CSequenceInstance* instance = SequenceInstance_Find(element.instanceId);
    if (!instance) return nullptr;
    // No mask counts as unchanged, so a draw call for such an element is always skipped.
    const uint32_t changed = element.changedMask ? *element.changedMask : 0;
    // The update phase takes every instance still playing, and one that
    // never had an update; the drawing only changed ones.
    if (changed == 0 && (draw || instance->finished || (instance->paused && instance->started))) return nullptr;
    instance->wrapped = false;
    if (!instance->started) {
        // The first update makes what the tracks play: the instances of
        // instance keys on the element's layer, the emitters of audio keys.
        if (const CSequence* s = Sequence_Get(instance->sequence)) {
            GCRootScope keep(instance);
            SequenceInstance_SetUp(instance, *s, element.layerId);
        }
        instance->started = true;
    }
    const CSequence* sequence = Sequence_Get(instance->sequence);
    if (!sequence) return nullptr;
    SequenceStackScope scope(sequence);
    // Sampled before the finished flag is updated, so the update that reaches the end still
    // collects its crossings.
    const bool playing = !instance->paused && !instance->finished;
    instance->previousHeadPosition = instance->headPosition;
    if (!draw && playing) {
        const float speed = FramesPerUpdate(*sequence, fps);
        // With speed scale 2, direction -1 and speed 0.5, a head at 10 moves to 9.
        instance->headPosition = (instance->speedScale * instance->headDirection) * speed + instance->headPosition;
    }
    bool finished = false, wrapped = false;
    sequence->WrapHeadPosition(instance->headPosition, instance->headDirection, finished, wrapped);
    instance->wrapped = wrapped;
    BuildElementMatrix(&instance->elementMatrix, element, *sequence);
    SequenceEvalContext ctx;
    ctx.instance = instance;
    ctx.element = &element;
    ctx.previousHead = instance->previousHeadPosition;
    ctx.direction = instance->headDirection;
    const auto measured = Sequence_PlaybackHooks().measuredFps;
    ctx.measuredFps = measured ? measured() : float(fps);
    Sequence_EvaluateInstance(ctx, *sequence, instance->elementMatrix, instance->headPosition, false);
    // Drawing re-evaluates without advancing, so it must not collect, or the same crossings would
    // be queued again.
    if (!draw && playing) {
        Sequence_CollectMessages(*instance, *sequence, element.elementId, fps);
        Sequence_CollectMoments(*instance, *sequence, fps);
    }
    if (finished) {
        SequenceInstance_ReleaseTrackInstances(instance);
        SequenceInstance_StopVoices(instance);
    }
    // Assigned rather than only set, so a forced update can also clear the flag when the wrap no
    // longer reports an end.
    instance->finished = finished;
    // Clearing the mask lets the draw call later in the frame skip this element, unless something
    // marks it again.
    if (element.changedMask) *element.changedMask = 0;
    return instance;
}

}  // namespace CSequenceManager

std::vector<SequenceMessageHit>& Sequence_PendingMessages() { return g_messages; }
std::vector<SequenceMomentHit>& Sequence_PendingMoments() { return g_moments; }
std::vector<SequenceMessageHit>& Sequence_PendingSpriteMessages() { return g_spriteMessages; }

void Sequence_ProcessMessageEvents(const CSequence* sequence, int32_t ownerId, double fps, float speedFactor,
                                   float direction, float from, float to)
{
    const IKeyframeStore* store = sequence ? sequence->messageEventKeyframes : nullptr;
    if (!store || store->GetNumKeys() <= 0) return;
    float speed = FramesPerUpdate(*sequence, fps);
    if (speedFactor != 0) speed *= speedFactor;
    // The range lookup gets a positive speed, with the sign moved to the direction: speed -0.5
    // with direction 1 becomes 0.5 with -1, and 1 / 0.5 passes 2.
    if (speed < 0) {
        speed = -speed;
        direction = -direction;
    }
    int32_t start[2], end[2];
    if (!store->GetKeyframeIndexRanges(sequence->loopmode, 1.0f / speed, sequence->length, from, to, direction,
                                       start, end, true, false))
        return;
    // Up to two index ranges come back, and a start of -1 marks an unused one.
    for (int r = 0; r < 2; ++r) {
        if (start[r] == -1) continue;
        const int32_t step = start[r] <= end[r] ? 1 : -1;
        // Both ends are included and the walk may go down: start 4 and end 2 visits 4, 3, 2, while
        // equal ends visit one key. Hence the exit test sits after the visit.
        for (int32_t k = start[r];; k += step) {
            if (CKeyframe* keyframe = store->At(k)) g_spriteMessages.push_back({keyframe, ownerId});
            if (k == end[r]) break;
        }
    }
}

void Sequence_CollectMessages(const CSequenceInstance& instance, const CSequence& sequence, int32_t elementId,
                              double fps)
{
    VisitCrossed(instance, sequence, sequence.messageEventKeyframes, fps,
                 [&](CKeyframe* k) { g_messages.push_back({k, elementId}); });
}

void Sequence_CollectMoments(const CSequenceInstance& instance, const CSequence& sequence, double fps)
{
    // Stores the slot id together with the instance's address, the pair PerformMoments compares
    // before it calls a method.
    VisitCrossed(instance, sequence, sequence.momentKeyframes, fps,
                 [&](CKeyframe* k) { g_moments.push_back({k, instance.id, &instance}); });
}
