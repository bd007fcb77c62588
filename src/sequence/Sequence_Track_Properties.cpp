// The native members of tracks, in four classes sharing ten members: every
// track "SequenceTrack"; clip-mask tracks "SequenceClipMaskTrack" (with
// mask and subject); colour and real tracks "SequenceColourTrack" and
// "SequenceRealTrack" (with interpolation). Flags read as the reals 1 and
// 0, missing objects as -1. "keyframes" works on the store at the end of
// the track's link chain, which every track of the chain shares.
#include <iterator>

#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/GC_Barrier.h"
#include "script/Object_Teardown.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "script/Variable_Access.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Lists.h"
#include "sequence/Sequence_Properties.h"
#include "sequence/Sequence_PropertySupport.h"
#include "sequence/Sequence_Tracks.h"

namespace {

using namespace sequence_property;
using Property = VXObjectBase::NativeProperty;

// Each value picks one slot of g_prototypes, and kHolderCount gives the array its size. Colour and
// real tracks share a member table but keep separate slots, because they are set up under
// different class names.
enum Holder { kBase, kClipMask, kColour, kReal, kHolderCount };

// One slot per class, handed by address to InitNativeClass, so tracks of the same class share a
// slot.
VXObjectBase* g_prototypes[kHolderCount];

// Runs as a free-all hook of the object table. Without it the slots would still point at
// prototypes that went with the other objects, and the next track set up would be given a dead
// one.
void ForgetPrototypes()
{
    for (VXObjectBase*& p : g_prototypes) p = nullptr;
}

VXObjectBase** HolderOf(Holder h)
{
    // The static's initialiser runs once, on the first call, so the hook is registered a single
    // time and before any slot address is given out. The comma expression only supplies a value to
    // store.
    static const bool hooked = (GCObjectTable_AddFreeAllHook(ForgetPrototypes), true);
    (void)hooked;
    return &g_prototypes[h];
}

CSequenceBaseTrack* TrackOf(VXObjectBase* self)
{
    // The kind is tested before the cast, because self is whatever object the member was reached
    // through. Null or another kind gives null, and the accessors then return with result as it
    // came in.
    return self && self->kind == kObjectKindSequenceTrack ? static_cast<CSequenceBaseTrack*>(self) : nullptr;
}

// For members that hold a single value: a read with an array index yields null, just like a self
// that is no track, so one test in the getter covers both.
CSequenceBaseTrack* ReadTarget(VXObjectBase* self, int argc, RValue** args)
{
    return Unindexed(GetIndex(argc, args)) ? TrackOf(self) : nullptr;
}

// The write side of ReadTarget; an indexed write to a single-valued member is dropped without an
// error.
CSequenceBaseTrack* WriteTarget(VXObjectBase* self, RValue** args)
{
    return Unindexed(SetIndex(args)) ? TrackOf(self) : nullptr;
}

void TrackValue(RValue& result, CSequenceBaseTrack* track)
{
    if (track) ObjectValue(result, track);
    else Real(result, -1);
}

// The store "keyframes" works on: that of the chain's end when the track
// is linked, else its own.
IKeyframeStore* EffectiveStore(CSequenceBaseTrack* t)
{
    // GetLinkedTrack goes one step only; GetKeyframeStore on that neighbour follows the rest of
    // the chain. The result can be null, so both callers test it.
    CSequenceBaseTrack* linked = t->GetLinkedTrack();
    return linked ? linked->GetKeyframeStore() : t->OwnKeyframeStore();
}

// The field is a template argument, so type, subType and interpolation each get a plain function
// whose address fits the member table.
template <int32_t CSequenceBaseTrack::*Field>
RValue& GetNumber(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceBaseTrack* t = ReadTarget(self, argc, args)) Real(result, t->*Field);
    return result;
}

RValue& GetName(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceBaseTrack* t = ReadTarget(self, argc, args)) RValue_SetString(&result, t->name.c_str());
    return result;
}

// Any value by its text; the name chooses the parameter a track sets.
RValue& SetName(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CSequenceBaseTrack* t = WriteTarget(self, args);
    if (!t) return result;
    const char* text = VXGS(args[0], 0);
    t->name = text ? text : "";
    // Must come after the name is stored, since the subtype is worked out from it; otherwise it
    // would still match the old name.
    t->DeriveSubType();
    t->MarkChanged();
    return result;
}

RValue& GetTraits(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    CSequenceBaseTrack* t = ReadTarget(self, argc, args);
    if (!t) return result;
    // The fields below are written by hand, so whatever result held is released first. Unlike the
    // other numeric members, traits reads as an int32 and not a real, which keeps it an integer
    // bit for bit.
    RValue_Release(&result);
    result.v32 = t->traits;
    result.flags = 0;
    result.kind = VALUE_INT32;
    return result;
}

RValue& SetTraits(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CSequenceBaseTrack* t = WriteTarget(self, args);
    if (!t) return result;
    t->traits = RValue_ToInt32(args[0]);
    t->MarkChanged();
    return result;
}

RValue& GetTracks(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    // TrackOf and not ReadTarget: an index is valid here and is passed on to select within the
    // list.
    if (CSequenceBaseTrack* t = TrackOf(self)) SequenceTrackList_Read(result, t->tracks, GetIndex(argc, args));
    return result;
}

// The array's order is the list's.
RValue& SetTracks(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (CSequenceBaseTrack* t = TrackOf(self))
        SequenceTrackList_Replace(t, TrackListOrder::kAsGiven, args[0], SetIndex(args));
    return result;
}

// visible and enabled: true unless the track carries the tag.
template <int32_t Tag>
RValue& GetFlag(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    // The tags are negative (invisible, disabled), so a track carrying one reads 0 and an untagged
    // track reads 1.
    if (CSequenceBaseTrack* t = ReadTarget(self, argc, args)) Real(result, t->HasTag(Tag) ? 0 : 1);
    return result;
}

// An unchanged state touches nothing (a track without tags gets none).
template <int32_t Tag>
RValue& SetFlag(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CSequenceBaseTrack* t = WriteTarget(self, args);
    if (!t) return result;
    const bool on = RValue_ToBool(args[0]);
    // With no tag set, writing true compares true with true and returns before MarkChanged;
    // writing false goes on to SetTag.
    if (on == !t->HasTag(Tag)) return result;
    if (on) t->RemoveTag(Tag);
    else t->SetTag(Tag);
    t->MarkChanged();
    return result;
}

RValue& GetLinked(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceBaseTrack* t = ReadTarget(self, argc, args)) Real(result, t->GetLinkedTrack() ? 1 : 0);
    return result;
}

// One step of the link, not the chain's end.
RValue& GetLinkedTrack(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceBaseTrack* t = ReadTarget(self, argc, args)) TrackValue(result, t->GetLinkedTrack());
    return result;
}

RValue& GetKeyframes(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    CSequenceBaseTrack* t = TrackOf(self);
    if (!t) return result;
    if (const IKeyframeStore* store = EffectiveStore(t)) SequenceKeyframes_Read(result, store, GetIndex(argc, args));
    else Real(result, -1);
    return result;
}

RValue& SetKeyframes(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CSequenceBaseTrack* t = TrackOf(self);
    if (!t) return result;
    // Only the whole list can be assigned; an indexed write raises an error before the store is
    // touched.
    if (SetIndex(args) != kNoArrayIndex) {
        Error_Raise("Can't currently set an individual element of the keyframes property");
        return result;
    }
    // For a linked track this is the shared store, so the assignment shows in the other tracks of
    // the chain too.
    IKeyframeStore* store = EffectiveStore(t);
    if (!store) {
        Error_Raise("Track data is corrupted");
        return result;
    }
    SequenceKeyframes_Replace(store, args[0]);
    return result;
}

// --- Clip masks: the mask and subject tracks, set only to a track of the
// matching type.

template <CSequenceBaseTrack* CSequenceBaseTrack::*Field>
RValue& GetPart(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceBaseTrack* t = ReadTarget(self, argc, args)) TrackValue(result, t->*Field);
    return result;
}

// Type is the track type the part must have, and Message the error raised for anything else.
template <CSequenceBaseTrack* CSequenceBaseTrack::*Field, int32_t Type, const char* Message>
RValue& SetPart(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CSequenceBaseTrack* t = WriteTarget(self, args);
    if (!t) return result;
    // The kind is checked before obj is read. A value that is no object ends in the error below,
    // so a part can be replaced from script but not cleared.
    CSequenceBaseTrack* part = args[0]->Kind() == VALUE_OBJECT ? TrackOf(args[0]->obj) : nullptr;
    if (!part || part->type != Type) {
        Error_Raise("%s", Message);
        return result;
    }
    t->*Field = part;
    // Tells the collector that the track now refers to part, which it could otherwise miss and
    // free while still in use.
    GC_WriteBarrier(t, part);
    t->MarkChanged();
    return result;
}

// --- Real and colour tracks: hold (0) or blend (1).

RValue& SetInterpolation(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CSequenceBaseTrack* t = WriteTarget(self, args);
    if (!t) return result;
    const int32_t v = RValue_ToInt32(args[0]);
    // Any other number is reported on the console and the old mode stays; no script error is
    // raised, unlike for mask and subject.
    if (v != 0 && v != 1) {
        MainConsole.Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                           RealOf(args[0]));
        return result;
    }
    t->interpolation = v;
    t->MarkChanged();
    return result;
}

// Named arrays, because a string literal can't be a template argument.
constexpr char kMaskMessage[] = "Attempting to set mask track to an invalid value";
constexpr char kSubjectMessage[] = "Attempting to set subject track to an invalid value";

// A macro, so that each table is one contiguous array beginning with the same ten entries. Members
// with a null setter have no write function.
#define BASE_MEMBERS                                                                                     \
    {"type", GetNumber<&CSequenceBaseTrack::type>, nullptr}, {"name", GetName, SetName},                 \
        {"subType", GetNumber<&CSequenceBaseTrack::subType>, nullptr}, {"traits", GetTraits, SetTraits}, \
        {"tracks", GetTracks, SetTracks},                                                                \
        {"visible", GetFlag<kTrackTagInvisible>, SetFlag<kTrackTagInvisible>},                           \
        {"enabled", GetFlag<kTrackTagDisable>, SetFlag<kTrackTagDisable>}, {"linked", GetLinked, nullptr}, \
        {"linkedTrack", GetLinkedTrack, nullptr}, {"keyframes", GetKeyframes, SetKeyframes}

const Property kBaseMembers[] = {BASE_MEMBERS};
const Property kClipMaskMembers[] = {
    BASE_MEMBERS,
    {"mask", GetPart<&CSequenceBaseTrack::mask>,
     SetPart<&CSequenceBaseTrack::mask, kSeqTrackClipMaskMask, kMaskMessage>},
    {"subject", GetPart<&CSequenceBaseTrack::subject>,
     SetPart<&CSequenceBaseTrack::subject, kSeqTrackClipMaskSubject, kSubjectMessage>}};
// Used for both colour and real tracks.
const Property kParameterMembers[] = {
    BASE_MEMBERS, {"interpolation", GetNumber<&CSequenceBaseTrack::interpolation>, SetInterpolation}};
#undef BASE_MEMBERS
// Catches a member added or lost by accident: 10 shared, 10 + 2 for clip masks, 10 + 1 for
// interpolation.
static_assert(std::size(kBaseMembers) == 10 && std::size(kClipMaskMembers) == 12 &&
              std::size(kParameterMembers) == 11);

}  // namespace

// The track's type must already be set, as it alone decides the class and its members.
void SequenceTrack_SetupProperties(CSequenceBaseTrack* track)
{
    switch (track->type) {
    case kSeqTrackClipMask:
        track->InitNativeClass(HolderOf(kClipMask), "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype",
                               kClipMaskMembers, int(std::size(kClipMaskMembers)));
        break;
    case kSeqTrackColour:
        track->InitNativeClass(HolderOf(kColour), "SequenceColourTrack", "SequenceColourPrototype",
                               kParameterMembers, int(std::size(kParameterMembers)));
        break;
    case kSeqTrackReal:
        track->InitNativeClass(HolderOf(kReal), "SequenceRealTrack", "SequenceRealTrackPrototype",
                               kParameterMembers, int(std::size(kParameterMembers)));
        break;
    // All remaining types land here, including a clip mask's own mask and subject tracks, and get
    // just the shared members.
    default:
        track->InitNativeClass(HolderOf(kBase), "SequenceTrack", "SequenceTrackPrototype", kBaseMembers,
                               int(std::size(kBaseMembers)));
        break;
    }
}
