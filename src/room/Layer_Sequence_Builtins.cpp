// The sequence-element builtins (layer_sequence_*) and
// sequence_instance_exists: the placement lives on the element, the
// playback state on the live sequence instance the sequence player keeps
// under the element's instance id.
//
// The player is reached through Layer_SequenceHooks; until one is
// installed no sequence is found, so no element is made and the instance
// queries keep their defaults.
#include "host/Console.h"
#include "host/Error.h"
#include "instance/Game_Builtin_Args.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"

namespace {

// Lets scripts place, steer and query sequence elements. A function writes its default result
// first, so an early return leaves that value, then checks the argument count and resolves the
// element in the target room. Placement is read and written on the element itself, while playback
// calls go on from its instance id to the live instance through the shared hook table. Hook
// entries are tested before use, and an absent one means the default result or a plain flag
// change. The registration function at the end enters the functions under their script names.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// Script-set values the sequence evaluation keeps.
enum : uint32_t {
    // Each bit covers a group of values rather than one: x and y share the position bit, and both
    // scales share the scale bit. Setting x alone therefore marks y as script-set too.
    kOverrideAngle = 0x100,
    kOverridePosition = 0x4000,
    kOverrideScale = 0x8000,
    kOverrideHead = 0x4000000,
};

// The downcast relies on the kind passed to Layer_ElementArg, which asks for sequence elements
// only. Callers test the result for null before using it.
CLayerSequenceElement* SequenceArg(RValue* args, int n)
{
    return static_cast<CLayerSequenceElement*>(
        Layer_ElementArg(Layer_GetTargetRoom(), args, n, LAYER_ELEMENT_SEQUENCE));
}

// Takes a null element and gives null back, so the result of SequenceArg can be passed straight
// in. The instance is looked up again on each call and no pointer to it is kept here.
LayerSequenceInstance* InstanceOf(const CLayerSequenceElement* e)
{
    const LayerSequenceHooks& hooks = Layer_SequenceHooks();
    return e && hooks.findInstance ? hooks.findInstance(e->instanceId) : nullptr;
}

LayerSequenceInstance* InstanceArg(RValue* args, int n) { return InstanceOf(SequenceArg(args, n)); }

// Without the hook this returns false and leaves *length unset, so callers read the length only
// after a true result.
bool SequenceLength(int32_t sequence, float* length)
{
    const LayerSequenceHooks& hooks = Layer_SequenceHooks();
    return hooks.sequenceLength && hooks.sequenceLength(sequence, length);
}

// Arguments are layer, x, y and sequence. Layer and sequence are both resolved before the element
// is made, so a failed lookup leaves no element behind that belongs to no layer.
BUILTIN(F_LayerSequenceCreate)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 4, "layer_sequence_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArg(room, args, 0);
    if (!layer) {
        Error_Raise("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    const LayerSequenceHooks& hooks = Layer_SequenceHooks();
    // A missing hook gives -1 and so ends in the same error as a value that names no sequence.
    const int32_t sequence = hooks.sequenceFromValue ? hooks.sequenceFromValue(&args[3]) : -1;
    if (sequence < 0) {
        Error_Raise("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    CLayerSequenceElement* e = CLayerManager::NewSequenceElement();
    e->x = VXGF(args, 1);
    e->y = VXGF(args, 2);
    e->sequenceIndex = sequence;
    // The target room may differ from the running one; the last argument tells the add which case
    // this is.
    Builtin_ResultReal(result, CLayerManager::AddElementToLayer(room, layer, e, room == Room_Current()));
}

// The lookup is by id alone and the kind is tested just for the event, so an element of another
// kind is removed too, without a destroy event. The result stays -1 even after a removal.
BUILTIN(F_LayerSequenceDestroy)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_sequence_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    const int32_t id = VXGI32(args, 0);
    const CLayerElement* e = CLayerManager::GetElementFromID(room, id);
    if (!e) return;
    // The event has to come before RemoveElement, because the instance id it needs is read from
    // the element.
    if (e->kind == LAYER_ELEMENT_SEQUENCE && Layer_SequenceHooks().destroyEvent)
        Layer_SequenceHooks().destroyEvent(static_cast<const CLayerSequenceElement*>(e)->instanceId);
    CLayerManager::RemoveElement(room, id, true, false);
}

// Looks on the given layer only: an element on another layer of the same room gives 0. An unknown
// layer also gives 0 and raises no error, unlike layer_sequence_create.
BUILTIN(F_LayerSequenceExists)
{
    Builtin_ResultReal(result, 0);
    if (!Layer_ArgCount(argc, 2, "layer_sequence_exists")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (layer) Builtin_ResultReal(result, Layer_ElementOnLayerIs(layer, VXGI32(args, 1), LAYER_ELEMENT_SEQUENCE) ? 1 : 0);
}

// Stores the value and marks its group in changedMask, the record of what the script has set. The
// bit is ORed in, so earlier marks stay. The script gets -1 whether or not the set took place; an
// invalid element is only reported on the console.
#define PLACEMENT_SETTER(fn, name, field, bit)                                   \
    BUILTIN(fn)                                                                  \
    {                                                                            \
        Builtin_ResultReal(result, -1);                                          \
        if (!Layer_ArgCount(argc, 2, name)) return;                              \
        CLayerSequenceElement* e = SequenceArg(args, 0);                         \
        if (!e) {                                                                \
            DebugConsole.Output("%s() - invalid sequence element specified", name); \
            return;                                                              \
        }                                                                        \
        e->field = VXGF(args, 1);                                                \
        e->changedMask |= (bit);                                                 \
    }

// Starting from a mask of 0, layer_sequence_x followed by layer_sequence_angle leaves 0x4000 |
// 0x100 = 0x4100.
PLACEMENT_SETTER(F_LayerSequenceX, "layer_sequence_x", x, kOverridePosition)
PLACEMENT_SETTER(F_LayerSequenceY, "layer_sequence_y", y, kOverridePosition)
PLACEMENT_SETTER(F_LayerSequenceAngle, "layer_sequence_angle", angle, kOverrideAngle)
PLACEMENT_SETTER(F_LayerSequenceXscale, "layer_sequence_xscale", xscale, kOverrideScale)
PLACEMENT_SETTER(F_LayerSequenceYscale, "layer_sequence_yscale", yscale, kOverrideScale)

BUILTIN(F_LayerSequenceHeadpos)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, "layer_sequence_headpos")) return;
    CLayerSequenceElement* e = SequenceArg(args, 0);
    // Both pointers are kept: the head lives on the instance, the override mask on the element. A
    // live instance implies a non-null element, so testing s covers e as well.
    LayerSequenceInstance* s = InstanceOf(e);
    if (!s) return;
    float p = VXGF(args, 1);
    // Written as a negated comparison so that NaN, which compares false, becomes 0 along with the
    // negatives.
    if (!(p > 0)) p = 0;
    float length;
    // With a length of 60, 75 becomes 60. If the length is unknown there is no upper limit.
    if (SequenceLength(s->sequence, &length) && p >= length) p = length;
    // Both positions must match to skip the write; a head already at p whose previous position
    // differs still needs it. A skipped write does not set the override bit.
    if (p == s->headPosition && p == s->previousHeadPosition) return;
    // Moving both together leaves no distance between the previous and current position after the
    // jump.
    s->headPosition = s->previousHeadPosition = p;
    e->changedMask |= kOverrideHead;
}

// Only the sign counts: 2.5 gives 1 and -0.5 gives -1, while 0 and NaN leave the direction as it
// was.
BUILTIN(F_LayerSequenceHeaddir)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, "layer_sequence_headdir")) return;
    LayerSequenceInstance* s = InstanceArg(args, 0);
    if (!s) return;
    const double d = VXGF(args, 1);
    if (d > 0) s->headDirection = 1;
    else if (d < 0) s->headDirection = -1;
}

BUILTIN(F_LayerSequencePause)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_sequence_pause")) return;
    LayerSequenceInstance* s = InstanceArg(args, 0);
    if (!s) return;
    // An installed hook takes over the whole pause; the flag is set here only when there is none.
    if (Layer_SequenceHooks().pause) Layer_SequenceHooks().pause(s);
    else s->paused = true;
}

BUILTIN(F_LayerSequencePlay)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_sequence_play")) return;
    LayerSequenceInstance* s = InstanceArg(args, 0);
    if (!s) return;
    if (Layer_SequenceHooks().play) Layer_SequenceHooks().play(s);
    else s->paused = false;
    // The rest restarts a sequence that had run to its end; one that was merely paused goes on
    // from where its head stands.
    if (!s->finished) return;
    float length;
    if (s->headDirection < 0) {
        // Backward play restarts on the last frame, so a length of 60 puts the head at 59. With no
        // known length the head stays put, yet finished is still cleared below.
        if (SequenceLength(s->sequence, &length)) s->headPosition = s->previousHeadPosition = length - 1;
    } else {
        s->headPosition = s->previousHeadPosition = 0;
    }
    s->finished = false;
}

BUILTIN(F_LayerSequenceSpeedscale)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, "layer_sequence_speedscale")) return;
    if (LayerSequenceInstance* s = InstanceArg(args, 0)) s->speedScale = VXGF(args, 1);
}

// Reads the element alone, so placement can be queried even when no live instance is found.
#define ELEMENT_GETTER(fn, name, field)                                              \
    BUILTIN(fn)                                                                      \
    {                                                                                \
        Builtin_ResultReal(result, -1);                                              \
        if (!Layer_ArgCount(argc, 1, name)) return;                                  \
        if (const CLayerSequenceElement* e = SequenceArg(args, 0)) Builtin_ResultReal(result, e->field); \
    }

ELEMENT_GETTER(F_LayerSequenceGetX, "layer_sequence_get_x", x)
ELEMENT_GETTER(F_LayerSequenceGetY, "layer_sequence_get_y", y)
ELEMENT_GETTER(F_LayerSequenceGetAngle, "layer_sequence_get_angle", angle)
ELEMENT_GETTER(F_LayerSequenceGetXscale, "layer_sequence_get_xscale", xscale)
ELEMENT_GETTER(F_LayerSequenceGetYscale, "layer_sequence_get_yscale", yscale)

#define INSTANCE_GETTER(fn, name, preset, expr)                                      \
    BUILTIN(fn)                                                                      \
    {                                                                                \
        Builtin_ResultReal(result, preset);                                          \
        if (!Layer_ArgCount(argc, 1, name)) return;                                  \
        if (const LayerSequenceInstance* s = InstanceArg(args, 0)) Builtin_ResultReal(result, double(expr)); \
    }

INSTANCE_GETTER(F_LayerSequenceGetHeadpos, "layer_sequence_get_headpos", -1, s->headPosition)
INSTANCE_GETTER(F_LayerSequenceGetHeaddir, "layer_sequence_get_headdir", 1, s->headDirection)
INSTANCE_GETTER(F_LayerSequenceIsPaused, "layer_sequence_is_paused", -1, s->paused ? 1 : 0)
INSTANCE_GETTER(F_LayerSequenceIsFinished, "layer_sequence_is_finished", -1, s->finished ? 1 : 0)
INSTANCE_GETTER(F_LayerSequenceGetSpeedscale, "layer_sequence_get_speedscale", -1, s->speedScale)

BUILTIN(F_LayerSequenceGetLength)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_sequence_get_length")) return;
    const LayerSequenceInstance* s = InstanceArg(args, 0);
    float length;
    // The order of the tests matters: length holds a value only once SequenceLength has returned
    // true.
    if (s && SequenceLength(s->sequence, &length)) Builtin_ResultReal(result, length);
}

BUILTIN(F_LayerSequenceGetSequence)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_sequence_get_sequence")) return;
    const LayerSequenceInstance* s = InstanceArg(args, 0);
    // The hook is handed result to fill in itself, replacing the -1.
    if (s && Layer_SequenceHooks().sequenceObject) Layer_SequenceHooks().sequenceObject(s->sequence, result);
}

BUILTIN(F_LayerSequenceGetInstance)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_sequence_get_instance")) return;
    const CLayerSequenceElement* e = SequenceArg(args, 0);
    // The instance is looked up only to prove it is live; the hook then works from the id. A found
    // instance also means e is not null.
    if (InstanceOf(e) && Layer_SequenceHooks().instanceObject)
        Layer_SequenceHooks().instanceObject(e->instanceId, result);
}

// Takes a sequence index, not an element id, and scans the room's active sequence elements for the
// first that uses it. Playback state is not consulted, so a paused or finished sequence counts as
// well.
BUILTIN(F_SequenceInstanceExists)
{
    Builtin_ResultBool(result, false);
    if (argc != 1) {
        Error_Raise("sequence_instance_exists() - wrong number of arguments");
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    const int32_t sequence = VXGI32(args, 0);
    for (int32_t id : room->sequenceElementIds) {
        const CLayerElement* e = CLayerManager::GetElementFromID(room, id);
        // An id in the list may no longer resolve, and the kind must be checked before the cast.
        if (e && e->kind == LAYER_ELEMENT_SEQUENCE &&
            static_cast<const CLayerSequenceElement*>(e)->sequenceIndex == sequence) {
            Builtin_ResultBool(result, true);
            return;
        }
    }
}

}  // namespace

// The table is built on the first call, so hooks can be installed at any point of start-up. The
// reference is to the one shared table, and writing through it installs a hook for all the
// builtins.
LayerSequenceHooks& Layer_SequenceHooks()
{
    static LayerSequenceHooks hooks;
    return hooks;
}

// The first number repeats the argument count the function checks for itself, such as 4 for
// layer_sequence_create; change the two together.
void Layer_RegisterSequenceBuiltins()
{
    Function_Add("layer_sequence_create", F_LayerSequenceCreate, 4, 0);
    Function_Add("layer_sequence_destroy", F_LayerSequenceDestroy, 1, 0);
    Function_Add("layer_sequence_exists", F_LayerSequenceExists, 2, 0);
    Function_Add("layer_sequence_x", F_LayerSequenceX, 2, 0);
    Function_Add("layer_sequence_y", F_LayerSequenceY, 2, 0);
    Function_Add("layer_sequence_angle", F_LayerSequenceAngle, 2, 0);
    Function_Add("layer_sequence_xscale", F_LayerSequenceXscale, 2, 0);
    Function_Add("layer_sequence_yscale", F_LayerSequenceYscale, 2, 0);
    Function_Add("layer_sequence_headpos", F_LayerSequenceHeadpos, 2, 0);
    Function_Add("layer_sequence_headdir", F_LayerSequenceHeaddir, 2, 0);
    Function_Add("layer_sequence_pause", F_LayerSequencePause, 1, 0);
    Function_Add("layer_sequence_play", F_LayerSequencePlay, 1, 0);
    Function_Add("layer_sequence_speedscale", F_LayerSequenceSpeedscale, 2, 0);
    Function_Add("layer_sequence_get_x", F_LayerSequenceGetX, 1, 0);
    Function_Add("layer_sequence_get_y", F_LayerSequenceGetY, 1, 0);
    Function_Add("layer_sequence_get_angle", F_LayerSequenceGetAngle, 1, 0);
    Function_Add("layer_sequence_get_xscale", F_LayerSequenceGetXscale, 1, 0);
    Function_Add("layer_sequence_get_yscale", F_LayerSequenceGetYscale, 1, 0);
    Function_Add("layer_sequence_get_headpos", F_LayerSequenceGetHeadpos, 1, 0);
    Function_Add("layer_sequence_get_headdir", F_LayerSequenceGetHeaddir, 1, 0);
    Function_Add("layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1, 0);
    Function_Add("layer_sequence_get_instance", F_LayerSequenceGetInstance, 1, 0);
    Function_Add("layer_sequence_is_paused", F_LayerSequenceIsPaused, 1, 0);
    Function_Add("layer_sequence_is_finished", F_LayerSequenceIsFinished, 1, 0);
    Function_Add("layer_sequence_get_speedscale", F_LayerSequenceGetSpeedscale, 1, 0);
    Function_Add("layer_sequence_get_length", F_LayerSequenceGetLength, 1, 0);
    Function_Add("sequence_instance_exists", F_SequenceInstanceExists, 1, 0);
}
