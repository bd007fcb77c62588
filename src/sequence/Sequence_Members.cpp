// The eleven native members of sequences ("Sequence"), in the class's
// order: name, loop mode, speed and its type, length, origin, volume, the
// message and moment keyframes and the track list. Every accessor refuses
// an array index first ("tracks" reads take one); out-of-range values of
// the enumerated members are only reported on the debug console and leave
// the member as it was.
#include <iterator>
#include <string>

#include "data/Asset_Lookup.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Object_Teardown.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "script/Variable_Access.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Lists.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Properties.h"
#include "sequence/Sequence_PropertySupport.h"

namespace {

using namespace sequence_property;
using Property = VXObjectBase::NativeProperty;

VXObjectBase* g_prototype = nullptr;

void ForgetPrototype() { g_prototype = nullptr; }

VXObjectBase** Holder()
{
    static const bool hooked = (GCObjectTable_AddFreeAllHook(ForgetPrototype), true);
    (void)hooked;
    return &g_prototype;
}

CSequence* SequenceOf(VXObjectBase* self)
{
    return self && self->kind == kObjectKindSequence ? static_cast<CSequence*>(self) : nullptr;
}

// The unindexed read or write of a sequence; none after refusing an index.
CSequence* ReadTarget(VXObjectBase* self, int argc, RValue** args)
{
    return Unindexed(GetIndex(argc, args)) ? SequenceOf(self) : nullptr;
}

CSequence* WriteTarget(VXObjectBase* self, RValue** args)
{
    return Unindexed(SetIndex(args)) ? SequenceOf(self) : nullptr;
}

RValue& GetName(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequence* s = ReadTarget(self, argc, args)) RValue_SetString(&result, s->name ? s->name->c_str() : "");
    return result;
}

// Any value by its text, as a string argument would be read.
RValue& SetName(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CSequence* s = WriteTarget(self, args);
    if (!s) return result;
    const char* text = VXGS(args[0], 0);
    s->name = std::string(text ? text : "");
    Asset_NamesChanged();
    return result;
}

template <int32_t CSequence::*Field>
RValue& GetInt(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequence* s = ReadTarget(self, argc, args)) Real(result, s->*Field);
    return result;
}

template <float CSequence::*Field>
RValue& GetFloat(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequence* s = ReadTarget(self, argc, args)) Real(result, double(s->*Field));
    return result;
}

// An enumerated member: values 0 .. Last are stored, any other is reported
// with the value as it was given (as a real).
template <int32_t CSequence::*Field, int32_t Last, const char* Message>
RValue& SetEnum(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CSequence* s = WriteTarget(self, args);
    if (!s) return result;
    const int32_t v = RValue_ToInt32(args[0]);
    if (v < 0 || v > Last) {
        DebugConsole.Output(Message, RealOf(args[0]));
        return result;
    }
    s->*Field = v;
    s->MarkChanged();
    return result;
}

// Floor: none (speed, origin); 0 for a negative length; 0 for a volume not
// above 0. NaN takes the floor too.
enum class Floor { kNone, kNotNegative, kAboveZero };

template <float CSequence::*Field, Floor F>
RValue& SetFloat(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CSequence* s = WriteTarget(self, args);
    if (!s) return result;
    float v = float(RealOf(args[0]));
    if (F == Floor::kNotNegative && !(v >= 0)) v = 0;
    if (F == Floor::kAboveZero && !(v > 0)) v = 0;
    s->*Field = v;
    s->MarkChanged();
    return result;
}

template <IKeyframeStore* CSequence::*Store>
RValue& GetKeyframes(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    CSequence* s = ReadTarget(self, argc, args);
    if (!s) return result;
    if (const IKeyframeStore* store = s->*Store) SequenceKeyframes_Read(result, store, kNoArrayIndex);
    else Real(result, -1);
    return result;
}

template <IKeyframeStore* CSequence::*Store>
RValue& SetKeyframes(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CSequence* s = SequenceOf(self);
    if (!s) return result;
    if (SetIndex(args) != kNoArrayIndex) {
        Error_Raise("Can't currently set an individual element of the keyframes property");
        return result;
    }
    IKeyframeStore* store = s->*Store;
    if (!store) {
        Error_Raise("Sequence data is corrupted");
        return result;
    }
    SequenceKeyframes_Replace(store, args[0]);
    return result;
}

RValue& GetTracks(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequence* s = SequenceOf(self)) SequenceTrackList_Read(result, s->tracks, GetIndex(argc, args));
    return result;
}

// The array's tracks join at the head one by one: A, B, C reads back C, B, A.
RValue& SetTracks(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (CSequence* s = SequenceOf(self)) SequenceTrackList_Replace(s, TrackListOrder::kReversed, args[0], SetIndex(args));
    return result;
}

constexpr char kLoopModeMessage[] = "Trying to set loopmode property of sequence to out-of-bounds value %f\n";
constexpr char kSpeedTypeMessage[] = "Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n";

const Property kSequenceMembers[] = {
    {"name", GetName, SetName},
    {"loopmode", GetInt<&CSequence::loopmode>, SetEnum<&CSequence::loopmode, 2, kLoopModeMessage>},
    {"playbackSpeed", GetFloat<&CSequence::playbackSpeed>, SetFloat<&CSequence::playbackSpeed, Floor::kNone>},
    {"playbackSpeedType", GetInt<&CSequence::playbackSpeedType>,
     SetEnum<&CSequence::playbackSpeedType, 1, kSpeedTypeMessage>},
    {"length", GetFloat<&CSequence::length>, SetFloat<&CSequence::length, Floor::kNotNegative>},
    {"xorigin", GetFloat<&CSequence::xorigin>, SetFloat<&CSequence::xorigin, Floor::kNone>},
    {"yorigin", GetFloat<&CSequence::yorigin>, SetFloat<&CSequence::yorigin, Floor::kNone>},
    {"volume", GetFloat<&CSequence::volume>, SetFloat<&CSequence::volume, Floor::kAboveZero>},
    {"messageEventKeyframes", GetKeyframes<&CSequence::messageEventKeyframes>,
     SetKeyframes<&CSequence::messageEventKeyframes>},
    {"momentKeyframes", GetKeyframes<&CSequence::momentKeyframes>, SetKeyframes<&CSequence::momentKeyframes>},
    {"tracks", GetTracks, SetTracks},
};
static_assert(std::size(kSequenceMembers) == 11);

}  // namespace

void Sequence_SetupProperties(CSequence* sequence)
{
    sequence->InitNativeClass(Holder(), "Sequence", "SequencePrototype", kSequenceMembers,
                              int(std::size(kSequenceMembers)));
}
