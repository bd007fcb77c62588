// The eleven native members of live sequence instances ("SequenceInstance").
// Reads answer reals (the sequence and the nodes as structs); writes convert
// reals directly and other kinds through RValue_ToReal, then narrow to
// single precision.
#include <cmath>
#include <iterator>

#include "host/Console.h"
#include "host/Error.h"
#include "script/GC_Barrier.h"
#include "script/Object_Teardown.h"
#include "script/RefArray.h"
#include "script/RValue.h"
#include "script/Variable_Access.h"
#include "sequence/Sequence_EvalNode.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_PropertySupport.h"

namespace {

using namespace sequence_property;
using Property = VXObjectBase::NativeProperty;

// The anonymous namespace keeps this slot apart from the one of the same name used for evaluation
// nodes, so the two classes never share a prototype.
VXObjectBase* g_prototype = nullptr;

// Registered by Holder to run when all objects are freed; without it the slot would go on naming a
// freed object.
void ForgetPrototype() { g_prototype = nullptr; }

VXObjectBase** Holder()
{
    // Registered on the first call only, however many instances are set up.
    static const bool hooked = (GCObjectTable_AddFreeAllHook(ForgetPrototype), true);
    (void)hooked;
    return &g_prototype;
}

// A value that is already a real skips the conversion call. The result is narrowed here, so the
// setters compare and clamp the same float they store.
float FloatOf(const RValue* v) { return float(v->Kind() == VALUE_REAL ? v->val : RValue_ToReal(v)); }

// Guards the static_cast: only an object whose kind says sequence instance is treated as one, and
// the callers test for null.
CSequenceInstance* InstanceOf(VXObjectBase* self)
{
    return self && self->kind == kObjectKindSequenceInstance ? static_cast<CSequenceInstance*>(self) : nullptr;
}

// Takes members of LayerSequenceInstance, which CSequenceInstance inherits, so one template covers
// the head position, direction and speed.
template <float LayerSequenceInstance::*Field>
RValue& GetFloat(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (CSequenceInstance* i = InstanceOf(self)) Real(result, double(i->*Field));
    return result;
}

// Names the field directly, since GetFloat accepts only float members of LayerSequenceInstance as
// its argument.
RValue& GetVolume(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (CSequenceInstance* i = InstanceOf(self)) Real(result, double(i->volume));
    return result;
}

// Scripts receive the real 1 or 0, not a separate boolean kind.
template <bool LayerSequenceInstance::*Field>
RValue& GetFlag(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (CSequenceInstance* i = InstanceOf(self)) Real(result, i->*Field ? 1 : 0);
    return result;
}

RValue& GetSequence(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    CSequenceInstance* i = InstanceOf(self);
    if (!i) return result;
    // The instance holds an index, so the struct is looked up on each read. If the table has
    // nothing at index 7, the script gets the number 7.
    if (CSequence* s = Sequence_Get(i->sequence)) ObjectValue(result, s);
    else Real(result, i->sequence);
    return result;
}

// A struct names the sequence itself, anything else its index; a rejected
// value is only reported.
RValue& SetSequence(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    CSequenceInstance* i = InstanceOf(self);
    if (!i) return result;
    const RValue* v = args[0];
    CSequence* s = nullptr;
    if (v->Kind() == VALUE_OBJECT) {
        VXObjectBase* object = v->obj;
        if (!object) {
            DebugConsole.Output("sequence property - invalid sequence specified\n");
            return result;
        }
        // Must come before the cast below, which does not check the type itself.
        if (object->kind != kObjectKindSequence) {
            DebugConsole.Output("sequence property - specified object is not a sequence\n");
            return result;
        }
        s = static_cast<CSequence*>(object);
        // A sequence taken out of the table has no index to name.
        if (!Sequence_ContainsSequence(s)) {
            DebugConsole.Output("sequence property - specified sequence does not exist\n");
            return result;
        }
    } else {
        const int32_t index = RValue_ToInt32(v);
        // A negative index is never passed to the lookup; it ends in the same message as an index
        // with no sequence.
        s = index >= 0 ? Sequence_Get(index) : nullptr;
        if (!s) {
            DebugConsole.Output("sequence property - specified sequence does not exist\n");
            return result;
        }
    }
    // Both branches arrive here with a sequence that was found, so s is not null. Only its index
    // is kept, which is why a struct outside the table was refused above.
    i->sequence = s->index;
    // The collector is told of the link even though the instance stores a number and not a
    // pointer.
    GC_WriteBarrier(i, s);
    DebugConsole.Output("setting sequence ID %d!!!\n", s->index);
    return result;
}

// Kept within 0 .. the sequence's length; the previous head follows.
RValue& SetHeadPosition(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    CSequenceInstance* i = InstanceOf(self);
    if (!i) return result;
    float p = FloatOf(args[0]);
    // Written as a negated test so that a NaN also becomes 0, which p < 0 would let through.
    if (!(p > 0)) p = 0;
    // With a length of 60, a request for 75 is stored as 60. When the instance names no existing
    // sequence, only the lower limit applies.
    if (const CSequence* s = Sequence_Get(i->sequence); s && !(s->length > p)) p = s->length;
    // Giving both heads the same value leaves no distance between them after a jump.
    i->headPosition = i->previousHeadPosition = p;
    return result;
}

// Only the sign counts; 0 (or not a number) keeps the direction.
RValue& SetHeadDirection(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    CSequenceInstance* i = InstanceOf(self);
    if (!i) return result;
    const float d = FloatOf(args[0]);
    // A value of 2.5 is stored as 1 and -0.5 as -1. Zero and NaN fail both tests and leave the
    // field alone.
    if (d > 0) i->headDirection = 1;
    else if (d < 0) i->headDirection = -1;
    return result;
}

// No range is applied: zero and negative factors are stored as given.
RValue& SetSpeedScale(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    if (CSequenceInstance* i = InstanceOf(self)) i->speedScale = FloatOf(args[0]);
    return result;
}

RValue& SetVolume(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    CSequenceInstance* i = InstanceOf(self);
    if (!i) return result;
    const float v = FloatOf(args[0]);
    // Negative values and NaN become 0, because NaN > 0 is false. There is no upper limit, so 1.5
    // stays 1.5.
    i->volume = v > 0 ? v : 0;
    return result;
}

// A new array each read; with an index, the node there.
RValue& GetActiveTracks(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    CSequenceInstance* i = InstanceOf(self);
    if (!i) return result;
    int32_t count = 0;
    // Covers the top level only, following nextSibling; the nodes below are read through each
    // node's own "activeTracks".
    for (TrackEvalNode* n = i->activeTracks; n; n = n->nextSibling) ++count;
    const int32_t index = GetIndex(argc, args);
    if (index != kNoArrayIndex) {
        // An instance with no active tracks has a count of 0, so any index raises the error.
        if (index < 0 || index >= count) {
            Error_Raise("trying to access index %d from an array with %d elements", index, count);
            return result;
        }
        TrackEvalNode* n = i->activeTracks;
        // Cannot reach null, as index is already known to be below the number of nodes counted.
        for (int32_t k = 0; k < index; ++k) n = n->nextSibling;
        ObjectValue(result, n);
        return result;
    }
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, count)) return result;
    int32_t k = 0;
    // Elements follow the list order, so element k is the same node that reading with index k
    // gives.
    for (TrackEvalNode* n = i->activeTracks; n; n = n->nextSibling) ObjectValue(*array->ElementAt(k++), n);
    return result;
}

RValue& GetElementId(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    // Set first, so a refused index or a wrong object answers -1 here, where the other getters
    // leave result as it was.
    Real(result, -1);
    if (!Unindexed(GetIndex(argc, args))) return result;
    CSequenceInstance* i = InstanceOf(self);
    if (!i) return result;
    // The hook is optional; without one the element id becomes -1.
    const auto find = SequenceInstance_Hooks().findElement;
    // An instance out of the table plays on no element: its old slot may
    // name a later instance's.
    i->elementId = find && SequenceInstance_Find(i->id) == i ? find(i->id, i->elementId) : -1;
    // Reading has a side effect: the id just found is kept in the instance and is passed to the
    // hook again on the next read.
    Real(result, i->elementId);
    return result;
}

// Ignores the object it is read from: the hook takes no argument, so all instances answer alike.
template <int32_t (*SequenceInstanceHooks::*Hook)()>
RValue& GetVariable(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    // Fetched on every read, so a hook installed or replaced later takes effect at once.
    const auto hook = SequenceInstance_Hooks().*Hook;
    Real(result, hook ? hook() : -1);
    return result;
}

// The last six members have no setter. Each name is tied to its accessors only here.
const Property kInstanceMembers[] = {
    {"sequence", GetSequence, SetSequence},
    {"headPosition", GetFloat<&LayerSequenceInstance::headPosition>, SetHeadPosition},
    {"headDirection", GetFloat<&LayerSequenceInstance::headDirection>, SetHeadDirection},
    {"speedScale", GetFloat<&LayerSequenceInstance::speedScale>, SetSpeedScale},
    {"volume", GetVolume, SetVolume},
    {"paused", GetFlag<&LayerSequenceInstance::paused>, nullptr},
    {"finished", GetFlag<&LayerSequenceInstance::finished>, nullptr},
    {"activeTracks", GetActiveTracks, nullptr},
    {"elementID", GetElementId, nullptr},
    {"async_load", GetVariable<&SequenceInstanceHooks::asyncLoad>, nullptr},
    {"event_data", GetVariable<&SequenceInstanceHooks::eventData>, nullptr},
};
// Ties the table to the count stated at the top, so a changed table does not build until this is
// updated too.
static_assert(std::size(kInstanceMembers) == 11);

}  // namespace

// The object is created on the first call, so code that fills in hooks during start-up does not
// depend on the order in which files are initialised. The reference lets callers change the shared
// copy.
SequenceInstanceHooks& SequenceInstance_Hooks()
{
    static SequenceInstanceHooks hooks;
    return hooks;
}

// Passes the shared table and prototype slot; nothing in them belongs to one instance.
void SequenceInstance_SetupProperties(CSequenceInstance* instance)
{
    instance->InitNativeClass(Holder(), "SequenceInstance", "SequenceInstancePrototype", kInstanceMembers,
                              int(std::size(kInstanceMembers)));
}
