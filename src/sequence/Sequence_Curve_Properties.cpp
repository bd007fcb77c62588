// Native members of curves, channels and points (see
// Sequence_Curve_Properties.h). Every accessor checks its array index
// first; the list setters check every element before they change anything.
#include "sequence/Sequence_Curve_Properties.h"

#include <iterator>
#include <string>
#include <vector>

#include "data/Asset_Lookup.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/GC_Barrier.h"
#include "script/Object_Teardown.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/RValue.h"
#include "script/Variable_Access.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_PropertySupport.h"

namespace {

using namespace sequence_property;
using Property = VXObjectBase::NativeProperty;

// These values index g_prototypes, and kProtoCount gives its size, so a new class goes in before
// kProtoCount.
enum Holder { kProtoCurve, kProtoChannel, kProtoPoint, kProtoCount };
// One prototype per class, shared by all objects of it. An entry is null until the first
// construction fills it through the address that HolderOf hands out.
VXObjectBase* g_prototypes[kProtoCount];

// Runs when the collector's table frees everything. The prototypes go with it, and clearing the
// pointers makes the next construction build new ones where it would otherwise use freed objects.
void ForgetPrototypes()
{
    for (VXObjectBase*& p : g_prototypes) p = nullptr;
}

VXObjectBase** HolderOf(Holder h)
{
    // The comma expression registers the hook once, when the static is first initialised. The
    // setup functions get their holders from here, so the hook is in place before a prototype can
    // be stored.
    static const bool hooked = (GCObjectTable_AddFreeAllHook(ForgetPrototypes), true);
    (void)hooked;
    return &g_prototypes[h];
}

// Gives null for a missing object and for one of another kind. The accessors then return with
// nothing read or changed, since a script may apply a member to an unrelated object.
template <class T>
T* As(VXObjectBase* self, int32_t kind)
{
    return self && self->kind == kind ? static_cast<T*>(self) : nullptr;
}

// A list member read whole (a new array that does not own the objects) or
// one entry.
template <class T>
RValue& GetList(const std::vector<T*>& list, RValue& result, int32_t index)
{
    // The signed count makes the range test work for negative indices too. With 3 entries, indices
    // 0 to 2 are served; 3 and -2 raise the message and leave the result alone.
    const int32_t count = int32_t(list.size());
    if (index != kNoArrayIndex) {
        if (index < 0 || index >= count) {
            Error_Raise("Trying to access entry %d in an array with %d elements", index, count);
            return result;
        }
        ObjectValue(result, list[size_t(index)]);
        return result;
    }
    // The array is a copy of the list made on each read. Replacing an element in it doesn't alter
    // the curve or channel; the script has to assign the whole array back. The objects themselves
    // are shared, so changing a point's value does take effect.
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, count)) return result;
    for (int32_t i = 0; i < count; ++i) ObjectValue(*array->ElementAt(i), list[size_t(i)]);
    return result;
}

// A list member written whole: true with `out` filled when every element is
// an object of the kind; false (with the message raised where one is due)
// when nothing is to change.
template <class T>
bool ReadList(RValue** args, const char* member, int32_t kind, const char* entryMessage, std::vector<T*>* out)
{
    // Writing channels[1] on the member itself is refused; only a whole array can be assigned.
    if (SetIndex(args) != kNoArrayIndex) {
        Error_Raise("Can't currently set an individual element of the %s property", member);
        return false;
    }
    // A value that isn't an array is ignored without a message, and the member keeps its old list.
    if (args[0]->Kind() != VALUE_ARRAY || !args[0]->arr) return false;
    RefDynamicArrayOfRValue* array = args[0]->arr;
    const int32_t n = array->Length();
    // A length without storage behind it would make ElementAt below unusable, so this comes before
    // the loop.
    if (n > 0 && !array->items) {
        Error_Raise("Invalid array passed to %s property", member);
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        const RValue* v = array->ElementAt(i);
        if (v->Kind() != VALUE_OBJECT || !v->obj || v->obj->kind != kind) {
            // entryMessage is a format string that has to take exactly one integer, the position
            // of the bad element. If the third element of an array is wrong, it gets 2, and out
            // already holds two pointers; the callers therefore read into a local vector and drop
            // it on false.
            Error_Raise(entryMessage, i);
            return false;
        }
        out->push_back(static_cast<T*>(v->obj));
    }
    return true;
}

// --- AnimationCurve

RValue& GetCurveName(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (auto* c = As<CAnimCurve>(self, kObjectKindAnimCurve)) RValue_SetString(&result, CurveNameText(c->name));
    return result;
}

RValue& SetCurveName(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    auto* c = As<CAnimCurve>(self, kObjectKindAnimCurve);
    if (!c) return result;
    const char* text = VXGS(args[0], 0);
    // A null text is stored as an empty name, so after a write the curve always has a name of some
    // kind.
    c->name = std::string(text ? text : "");
    // A curve of the table answers lookups by its name.
    if (c->index >= 0) Asset_NamesChanged();
    // Only the side effect is wanted, so the answer is dropped. Refresh measures the channels
    // against the curve's present stamp, which is why this precedes MarkChanged.
    c->ChangedSince(c->changeStamp);  // a due refresh of the curve and its channels
    c->MarkChanged();
    return result;
}

RValue& GetChannels(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    auto* c = As<CAnimCurve>(self, kObjectKindAnimCurve);
    if (c) GetList(c->channels, result, GetIndex(argc, args));
    return result;
}

RValue& SetChannels(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    auto* c = As<CAnimCurve>(self, kObjectKindAnimCurve);
    if (!c) return result;
    std::vector<CAnimCurveChannel*> list;
    if (!ReadList(args, "channels", kObjectKindAnimCurveChannel,
                  "Entry %d in array passed to channels property is not an animation curve channel", &list))
        return result;
    // The old list is replaced only after ReadList has accepted every element, so a bad array
    // leaves the curve as it was.
    c->channels = std::move(list);
    // The curve now refers to objects that may be younger than itself or unknown to it before, and
    // the collector has to be told of each such reference.
    for (CAnimCurveChannel* channel : c->channels) GC_WriteBarrier(c, channel);
    c->ChangedSince(c->changeStamp);
    c->MarkChanged();
    return result;
}

// --- AnimationCurveChannel

RValue& GetChannelName(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (auto* c = As<CAnimCurveChannel>(self, kObjectKindAnimCurveChannel)) RValue_SetString(&result, CurveNameText(c->name));
    return result;
}

RValue& SetChannelName(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    auto* c = As<CAnimCurveChannel>(self, kObjectKindAnimCurveChannel);
    if (!c) return result;
    const char* text = VXGS(args[0], 0);
    c->name = std::string(text ? text : "");
    // NeedsRebuild compares the points with the channel's stamp. A due rebuild is done before
    // MarkChanged renews that stamp, or earlier point changes could pass for ones already taken
    // in.
    if (c->NeedsRebuild()) c->ComputeCurve();
    c->MarkChanged();
    return result;
}

// The field is a template argument, so type and iterations share one getter and one setter, and
// each instantiation still has the plain accessor signature that the member table needs.
template <int32_t CAnimCurveChannel::*Field>
RValue& GetChannelInt(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (auto* c = As<CAnimCurveChannel>(self, kObjectKindAnimCurveChannel)) result.InitReal(double(c->*Field));
    return result;
}

template <int32_t CAnimCurveChannel::*Field>
RValue& SetChannelInt(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    auto* c = As<CAnimCurveChannel>(self, kObjectKindAnimCurveChannel);
    if (!c) return result;
    // No range check here. ComputeCurve treats a type other than 1 or 2 as plain points, and the
    // smooth fills count negative iterations as 0.
    c->*Field = RValue_ToInt32(args[0]);
    // The samples depend on the type and the iterations, but the stamps NeedsRebuild looks at
    // belong to the points. Emptying the cache forces the rebuild, as NeedsRebuild answers true
    // when there are no samples.
    c->EmptyCache();
    c->MarkChanged();
    return result;
}

RValue& GetPoints(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    auto* c = As<CAnimCurveChannel>(self, kObjectKindAnimCurveChannel);
    if (c) GetList(c->points, result, GetIndex(argc, args));
    return result;
}

RValue& SetPoints(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    auto* c = As<CAnimCurveChannel>(self, kObjectKindAnimCurveChannel);
    if (!c) return result;
    // Read into a local list first, so a rejected array changes neither the points nor the
    // samples.
    std::vector<CCurvePoint*> list;
    if (!ReadList(args, "points", kObjectKindCurvePoint, "Entry %d in array passed to points property is not a point",
                  &list))
        return result;
    c->points = std::move(list);
    for (CCurvePoint* p : c->points) GC_WriteBarrier(c, p);
    // Stamps alone wouldn't reveal this change: a list that merely lost a point, or took in old
    // ones, may hold no point newer than the channel.
    c->EmptyCache();
    c->MarkChanged();
    return result;
}

// --- CurvePoint

template <float CCurvePoint::*Field>
RValue& GetPointField(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (auto* p = As<CCurvePoint>(self, kObjectKindCurvePoint)) result.InitReal(double(p->*Field));
    return result;
}

template <float CCurvePoint::*Field>
RValue& SetPointField(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    auto* p = As<CCurvePoint>(self, kObjectKindCurvePoint);
    if (!p) return result;
    // Script numbers are doubles and the field is a float, so a value read back can differ
    // slightly from the one written.
    p->*Field = float(RealOf(args[0]));
    // The point marks itself and no channel. A channel that holds it notices on its next Refresh
    // or NeedsRebuild, which ask each point whether it has changed; this also covers a point
    // shared by several channels.
    p->MarkChanged();
    return result;
}

// Each row pairs a member name with its getter and setter.
const Property kCurveMembers[] = {{"name", GetCurveName, SetCurveName}, {"channels", GetChannels, SetChannels}};
const Property kChannelMembers[] = {
    {"name", GetChannelName, SetChannelName},
    {"type", GetChannelInt<&CAnimCurveChannel::curveType>, SetChannelInt<&CAnimCurveChannel::curveType>},
    {"iterations", GetChannelInt<&CAnimCurveChannel::iterations>, SetChannelInt<&CAnimCurveChannel::iterations>},
    {"points", GetPoints, SetPoints}};
// The handle offsets that ComputeBezier reads from a point are not among the script members, so a
// script can move a point but not its handles through this table.
const Property kPointMembers[] = {
    {"posx", GetPointField<&CCurvePoint::posx>, SetPointField<&CCurvePoint::posx>},
    {"value", GetPointField<&CCurvePoint::value>, SetPointField<&CCurvePoint::value>}};

}  // namespace

// The three setup functions are called from the objects' constructors. The holder is passed by
// address so that the first call can store the prototype for later ones.
void AnimCurve_SetupProperties(CAnimCurve* curve)
{
    curve->InitNativeClass(HolderOf(kProtoCurve), "AnimationCurve", "AnimationCurvePrototype", kCurveMembers,
                           int(std::size(kCurveMembers)));
}

void AnimCurveChannel_SetupProperties(CAnimCurveChannel* channel)
{
    channel->InitNativeClass(HolderOf(kProtoChannel), "AnimationCurveChannel", "AnimationCurveChannelPrototype",
                             kChannelMembers, int(std::size(kChannelMembers)));
}

void CurvePoint_SetupProperties(CCurvePoint* point)
{
    point->InitNativeClass(HolderOf(kProtoPoint), "CurvePoint", "CurvePointPrototype", kPointMembers,
                           int(std::size(kPointMembers)));
}
