// Script classes and the native members of keys, keyframes and keyframe
// stores (see Sequence_Properties.h). Every accessor checks its array
// index first and every setter checks all it is given before it changes
// anything, so a refused write leaves the object as it was.
#include "sequence/Sequence_Properties.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Semantics.h"
#include "script/Object_Teardown.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/RValue.h"
#include "script/Variable_Access.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Lists.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_PropertySupport.h"
#include "sequence/Sequence_Tracks.h"

namespace {

using namespace sequence_property;
using Property = VXObjectBase::NativeProperty;

// --- Prototype holders, forgotten with the object table.

enum Holder {
    // Each value is a slot number in g_prototypes, and kProtoCount sizes that array, so it has to
    // stay last. The order of the others carries no meaning, since the slots are reached by name
    // only.
    kProtoKeyBase,
    kProtoGraphic,
    kProtoAudio,
    kProtoReal,
    kProtoColour,
    kProtoBool,
    kProtoString,
    kProtoSequence,
    kProtoSpriteFrames,
    kProtoInstance,
    kProtoText,
    kProtoParticle,
    kProtoMessage,
    kProtoKeyframe,
    kProtoCount
};

// Static storage, so each slot starts null, the same state ForgetPrototypes puts it back to.
VXObjectBase* g_prototypes[kProtoCount];

// Runs when the whole object table is freed. The prototypes go with the table, so a pointer left
// here would dangle and be picked up by the next key that is built.
void ForgetPrototypes()
{
    for (VXObjectBase*& p : g_prototypes) p = nullptr;
}

// Gives out the slot's address rather than its content, so that InitNativeClass works on the
// shared slot itself. SequenceKey_SetupProperties and Keyframe_SetupProperties take their slots
// through here, which puts the hook in place before a slot is first handed out.
VXObjectBase** HolderOf(Holder h)
{
    // The initialiser of a local static runs once, on the first call, so the hook is added once
    // however many objects are built. The comma operator drops the call's own result and stores
    // true.
    static const bool hooked = (GCObjectTable_AddFreeAllHook(ForgetPrototypes), true);
    (void)hooked;
    return &g_prototypes[h];
}

// --- Common steps

VXObjectBase* ObjectOf(const RValue* v, int32_t objectKind)
{
    // Gives null for a value that is no object, for a null object and for an object of another
    // kind. A result that isn't null may therefore be cast to the class that belongs to
    // objectKind, as SetCurve and SetSequence do.
    return v->Kind() == VALUE_OBJECT && v->obj && v->obj->kind == objectKind ? v->obj : nullptr;
}

// A real as the setters take it: reals directly, other kinds converted.

template <class K>
K* KeyOf(VXObjectBase* self, int32_t type)
{
    // Two tests in a fixed order: the object kind shows that self is a track key, and only then
    // may keyType be read to tell which kind of key. K has to be the class, or a base of the
    // class, that goes with the type passed in.
    if (!self || self->kind != kObjectKindTrackKey) return nullptr;
    auto* key = static_cast<CTrackKeyBase*>(self);
    return key->keyType == type ? static_cast<K*>(key) : nullptr;
}

// --- int32 members read as reals and written through RValue_ToInt32.

template <class K, int32_t Type, int32_t K::*Field>
RValue& GetInt(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    // An index raises the error, while a self of the wrong kind ends quietly. Both leave result as
    // the caller passed it.
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (K* k = KeyOf<K>(self, Type)) result.InitReal(k->*Field);
    return result;
}

// Setters get the new value in args[0] and the index in args[1]. SetIndex reads args[1] without
// looking at a count, so the caller must supply both.
template <class K, int32_t Type, int32_t K::*Field>
RValue& SetInt(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    K* k = KeyOf<K>(self, Type);
    if (!k) return result;
    k->*Field = RValue_ToInt32(args[0]);
    k->MarkChanged();
    return result;
}

// The channel sits in the base class of the keys, so the object kind is enough and keyType isn't
// asked. That lets one pair of accessors serve in the member table of each key class.
RValue& GetChannel(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (self && self->kind == kObjectKindTrackKey) result.InitReal(static_cast<CTrackKeyBase*>(self)->channel);
    return result;
}

// Tests the object kind itself instead of using KeyOf, which would tie it to a single key type.
RValue& SetChannel(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    if (!self || self->kind != kObjectKindTrackKey) return result;
    auto* key = static_cast<CTrackKeyBase*>(self);
    key->channel = RValue_ToInt32(args[0]);
    key->MarkChanged();
    return result;
}

// --- bool members read as the reals 1 and 0.

template <class K, int32_t Type, bool K::*Field>
RValue& GetBool(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (K* k = KeyOf<K>(self, Type)) result.InitReal(k->*Field ? 1.0 : 0.0);
    return result;
}

// Follows the steps of SetInt, with RValue_ToBool deciding what counts as true.
template <class K, int32_t Type, bool K::*Field>
RValue& SetBool(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    K* k = KeyOf<K>(self, Type);
    if (!k) return result;
    k->*Field = RValue_ToBool(args[0]);
    k->MarkChanged();
    return result;
}

// --- texts: a copy out, an owned copy in.

template <class K, int32_t Type, std::string K::*Field>
RValue& GetText(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (K* k = KeyOf<K>(self, Type)) RValue_SetString(&result, (k->*Field).c_str());
    return result;
}

template <class K, int32_t Type, std::string K::*Field>
RValue& SetText(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    K* k = KeyOf<K>(self, Type);
    if (!k) return result;
    // The text may come back null, and assigning a null pointer to a std::string is undefined, so
    // null is stored as the empty text. The assignment copies the characters, so the key doesn't
    // depend on the script's string afterwards.
    const char* text = VXGS(args[0], 0);
    k->*Field = text ? text : "";
    k->MarkChanged();
    return result;
}

// --- real keys

RValue& GetRealValue(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (auto* k = KeyOf<CRealTrackKey>(self, kSeqTrackReal)) result.InitReal(double(k->value));
    return result;
}

RValue& SetRealValue(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    auto* k = KeyOf<CRealTrackKey>(self, kSeqTrackReal);
    if (!k) return result;
    // The key stores a float, so a script's real loses precision here: 0.1 reads back through
    // GetRealValue as about 0.10000000149.
    k->value = float(RealOf(args[0]));
    // ClearCurve runs with each write of a value, here and in SetColour, while SetCurve leaves the
    // value alone. A script that wants both has to write the value first and the curve after it.
    k->ClearCurve();
    k->MarkChanged();
    return result;
}

// --- colour keys: alpha, red, green, blue as 0..1 reals.

constexpr int kColourShift[4] = {24, 0, 8, 16};

// Index 0 is alpha in bits 24 to 31, 1 is red in bits 0 to 7, 2 is green in bits 8 to 15 and 3 is
// blue in bits 16 to 23. For the colour 0x804020FF, index 0 gives 128/255, about 0.502, and index
// 1 gives 1. The step through float cuts the result to float precision before it is widened again.
double ColourComponent(uint32_t colour, int i) { return double(float(double((colour >> kColourShift[i]) & 0xFF) / 255.0)); }

// One component to its byte: times 255, truncated toward zero to 64 bits,
// the low byte kept (1.5 gives 126, -0.5 gives 129). NaN gives 0 and
// values past the 64-bit range saturate first.
uint32_t ComponentByte(double v)
{
    double scaled = v * 255.0;
    // This has to come before the range tests: both comparisons are false for NaN, which would
    // then reach the cast to int64_t, where its result is undefined.
    if (std::isnan(scaled)) return 0;
    int64_t whole;
    // As a double this limit is 2 to the power 63, one more than INT64_MAX, so >= catches just the
    // values the cast can't hold. Positive infinity ends as INT64_MAX with the low byte 255,
    // negative infinity as INT64_MIN with the low byte 0.
    if (scaled >= 9223372036854775807.0) whole = INT64_MAX;
    else if (scaled <= -9223372036854775808.0) whole = INT64_MIN;
    else whole = int64_t(scaled);
    return uint32_t(uint64_t(whole) & 0xFF);
}

// Unlike the plain members, a colour can be read with an index, which gives one component as a
// real. Without one the script gets a new array of alpha, red, green and blue, so changing that
// array doesn't change the key.
RValue& GetColour(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    auto* k = KeyOf<CColorTrackKey>(self, kSeqTrackColour);
    const int32_t index = GetIndex(argc, args);
    if (index != kNoArrayIndex) {
        // The unsigned cast folds two tests into one: a negative index such as -5 turns into a
        // number far above 3 and is refused with the rest. The missing index was sorted out one
        // step earlier.
        if (uint32_t(index) > 3) {
            Error_Raise("trying to access index %d from an array with 4 elements", index);
            return result;
        }
        if (k) result.InitReal(ColourComponent(k->colour, index));
        return result;
    }
    if (!k) return result;
    // The old value is released before result is set up again as an array, or a reference it held
    // would be lost.
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, 4)) return result;
    for (int i = 0; i < 4; ++i) array->ElementAt(i)->InitReal(ColourComponent(k->colour, i));
    return result;
}

// Takes the whole colour only, either as an array of four reals or as one packed number. The new
// colour is put together in a local, and the key is touched only after the last check.
RValue& SetColour(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    auto* k = KeyOf<CColorTrackKey>(self, kSeqTrackColour);
    if (!k) return result;
    const RValue* v = args[0];
    uint32_t colour = 0;
    if (v->Kind() == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* array = v->arr;
        // The length must be exactly 4. The null tests come first, because Length and ElementAt
        // need an array with items.
        if (!array || !array->items || array->Length() != 4) {
            Error_Raise("Invalid array passed to color property");
            return result;
        }
        double c[4];
        for (int i = 0; i < 4; ++i) c[i] = RealOf(array->ElementAt(i));
        // The array [1, 1, 0, 0] gives alpha 255 shifted by 24 and red 255 shifted by 0, so
        // 0xFF0000FF. ComponentByte never returns more than 8 bits, so one component can't spill
        // into its neighbour.
        for (int i = 0; i < 4; ++i) colour |= ComponentByte(c[i]) << kColourShift[i];
    } else {
        // A single number is taken as the packed word itself, alpha in the top byte and red in the
        // lowest, the layout that kColourShift describes.
        colour = uint32_t(RValue_ToInt32(v));
    }
    k->colour = colour;
    k->ClearCurve();
    k->MarkChanged();
    return result;
}

// --- the curve of real and colour keys

CCurveTrackKey* CurveKeyOf(VXObjectBase* self)
{
    // Real and colour keys share the base class CCurveTrackKey, but KeyOf tests one type at a
    // time, so both are tried. Any other key type gives null, and GetCurve and SetCurve then do
    // nothing.
    if (auto* k = KeyOf<CCurveTrackKey>(self, kSeqTrackReal)) return k;
    return KeyOf<CCurveTrackKey>(self, kSeqTrackColour);
}

RValue& GetCurve(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    CCurveTrackKey* k = CurveKeyOf(self);
    if (!k) return result;
    // An embedded curve wins over one from the table. With neither, the script reads the real -1
    // instead of undefined.
    if (k->hasEmbeddedCurve && k->embeddedCurve) ObjectValue(result, k->embeddedCurve);
    else if (CAnimCurve* c = k->TableCurve()) ObjectValue(result, c);
    else result.InitReal(-1);
    return result;
}

RValue& SetCurve(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    CCurveTrackKey* k = CurveKeyOf(self);
    if (!k) return result;
    CAnimCurve* curve = static_cast<CAnimCurve*>(ObjectOf(args[0], kObjectKindAnimCurve));
    if (!curve) {
        // Any other value, structs included, names a curve by its number.
        curve = CAnimCurveManager::Curve(RValue_ToInt32(args[0]));
        // Reached when the number names no curve. The key hasn't been written to yet, so it keeps
        // the curve it had.
        if (!curve) {
            Error_Raise("Invalid curve passed to curve property of keyframe channel");
            return result;
        }
    }
    // An index of -1 marks a curve that has no number in the table, so the key has to hold the
    // object itself. A curve with index 3, say, is kept as the number 3 and the embedded pointer
    // is dropped. Each branch sets all three fields, so the two forms can't both be in force.
    if (curve->index == -1) {
        k->embeddedCurve = curve;
        k->hasEmbeddedCurve = 1;
        k->curveIndex = -1;
    } else {
        k->curveIndex = curve->index;
        k->hasEmbeddedCurve = 0;
        k->embeddedCurve = nullptr;
    }
    // The collector has to hear of a new reference from the key to the curve, and the call comes
    // after the store. It also runs when only the number was kept.
    GC_WriteBarrier(k, curve);
    k->MarkChanged();
    return result;
}

// --- sequence keys

RValue& GetSequence(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    auto* k = KeyOf<CSequenceTrackKey>(self, kSeqTrackSequence);
    if (!k) return result;
    // The key holds a number and not a pointer, so the sequence is looked up on each read, and the
    // script gets whatever the table has there now. If there is none it reads the real -1.
    if (CSequence* s = Sequence_Get(k->sequenceIndex)) ObjectValue(result, s);
    else result.InitReal(-1);
    return result;
}

RValue& SetSequence(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    auto* k = KeyOf<CSequenceTrackKey>(self, kSeqTrackSequence);
    if (!k) return result;
    // Null here means that the value is no sequence object, and only then is it tried as a number.
    // A sequence object that fails the table test is refused without being converted.
    const CSequence* s = static_cast<const CSequence*>(ObjectOf(args[0], kObjectKindSequence));
    // A sequence taken out of the table has no index to name; any other
    // value, structs included, names a sequence by its number.
    if (s && !Sequence_ContainsSequence(s)) s = nullptr;
    else if (!s) s = Sequence_Get(RValue_ToInt32(args[0]));
    if (!s) {
        Error_Raise("Invalid sequence passed to sequence property of keyframe channel");
        return result;
    }
    // Only the index is stored, so the key gains no reference to the sequence and no write barrier
    // is needed.
    k->sequenceIndex = s->index;
    k->MarkChanged();
    return result;
}

// --- text keys' alignment

RValue& GetAlignV(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (auto* k = KeyOf<CTextTrackKey>(self, kSeqTrackText)) {
        // The fields of result are written by hand below, so a reference it still held must be
        // released first.
        RValue_Release(&result);
        // One int32 carries both alignments, horizontal in the low byte and vertical above it:
        // 0x0102 reads as 1 here and as 2 in GetAlignH. The result is an int32 value, where the
        // other number members give a real.
        result.v32 = k->alignment >> 8;
        result.flags = 0;
        result.kind = VALUE_INT32;
    }
    return result;
}

RValue& SetAlignV(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    auto* k = KeyOf<CTextTrackKey>(self, kSeqTrackText);
    if (!k) return result;
    // Only the low byte of the number counts, so 257 is stored as 1.
    const uint32_t v = uint32_t(RValue_ToInt32(args[0])) & 0xFF;
    // Keeps the horizontal byte and replaces all that lies above it: with 0x0102 stored and v
    // equal to 3 the result is 0x0302. The work is done unsigned, so no sign bit gets in the way
    // of the shift or the masks.
    k->alignment = int32_t((uint32_t(k->alignment) & 0xFF) | (v << 8));
    k->MarkChanged();
    return result;
}

RValue& GetAlignH(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (auto* k = KeyOf<CTextTrackKey>(self, kSeqTrackText)) {
        RValue_Release(&result);
        result.v32 = k->alignment & 0xFF;
        result.flags = 0;
        result.kind = VALUE_INT32;
    }
    return result;
}

RValue& SetAlignH(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    auto* k = KeyOf<CTextTrackKey>(self, kSeqTrackText);
    if (!k) return result;
    const uint32_t v = uint32_t(RValue_ToInt32(args[0])) & 0xFF;
    // The mirror of SetAlignV: only the low byte is replaced and the bits above it stay. With
    // 0x0302 stored and v equal to 1 the result is 0x0301.
    k->alignment = int32_t((uint32_t(k->alignment) & ~0xFFu) | v);
    k->MarkChanged();
    return result;
}

// --- message keys' events

RValue& GetEvents(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    // The key is found before the index is looked at, because the bounds come from its list. On an
    // object of another kind even an access with an index ends quietly.
    auto* k = KeyOf<CMessageEventKey>(self, kSeqKeyMessageEvent);
    if (!k) return result;
    const int32_t n = int32_t(k->events.size());
    const int32_t index = GetIndex(argc, args);
    if (index != kNoArrayIndex) {
        // Valid indices run from 0 to n - 1, so a key without events refuses them all.
        if (index < 0 || index >= n) {
            Error_Raise("Trying to access entry %d in an array with %d elements", index, n);
            return result;
        }
        // An entry without a text reads as the empty string. value_or returns a temporary that
        // lives until the end of this statement, so the pointer from c_str is good for this call
        // only.
        RValue_SetString(&result, k->events[size_t(index)].value_or("").c_str());
        return result;
    }
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, n)) return result;
    for (int32_t i = 0; i < n; ++i)
        RValue_InitString(array->ElementAt(i), k->events[size_t(i)].value_or("").c_str());
    return result;
}

// Replaces the list as a whole or not at all. A value that isn't an array is passed over without
// an error, while an array with a bad entry raises one.
RValue& SetEvents(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    auto* k = KeyOf<CMessageEventKey>(self, kSeqKeyMessageEvent);
    if (!k) return result;
    if (SetIndex(args) != kNoArrayIndex) {
        Error_Raise("Can't currently set an individual element of the events property");
        return result;
    }
    if (args[0]->Kind() != VALUE_ARRAY || !args[0]->arr) return result;
    RefDynamicArrayOfRValue* array = args[0]->arr;
    const int32_t n = array->Length();
    // An array of length 0 may come without items: the loop then runs zero times and the key ends
    // up with no events.
    if (n > 0 && !array->items) {
        Error_Raise("Invalid array passed to events property");
        return result;
    }
    // The new list is built to the side, so an error halfway leaves the old one whole. For ["a",
    // 5] entry 1 raises the error and the "a" already taken is dropped with this local.
    std::vector<std::optional<std::string>> events;
    for (int32_t i = 0; i < n; ++i) {
        const RValue* item = array->ElementAt(i);
        // Numbers aren't converted to text here. Each entry has to be a string already, and one
        // with a null string is refused too.
        if (item->Kind() != VALUE_STRING || !item->str) {
            Error_Raise("Entry %d in array passed to events property is not a string", i);
            return result;
        }
        events.emplace_back(VXGS(array->ElementAt(i), 0));
    }
    k->events = std::move(events);
    k->MarkChanged();
    return result;
}

// --- keyframes

CKeyframe* KeyframeOf(VXObjectBase* self)
{
    // The keyframe's counterpart of KeyOf. Keyframes come in one class, so the object kind alone
    // decides.
    return self && self->kind == kObjectKindKeyframe ? static_cast<CKeyframe*>(self) : nullptr;
}

// The field is a template argument, so "frame" and "length" share this code, as "stretch" and
// "disabled" share the flag versions below.
template <float CKeyframe::*Field>
RValue& GetFrameField(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (CKeyframe* k = KeyframeOf(self)) result.InitReal(double(k->*Field));
    return result;
}

template <float CKeyframe::*Field>
RValue& SetFrameField(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    CKeyframe* k = KeyframeOf(self);
    if (!k) return result;
    // Stored as a float, which holds whole numbers exactly only up to 16777216: a frame of
    // 16777217 is stored as 16777216.
    k->*Field = float(RealOf(args[0]));
    k->MarkChanged();
    return result;
}

template <bool CKeyframe::*Field>
RValue& GetFrameFlag(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (CKeyframe* k = KeyframeOf(self)) result.InitReal(k->*Field ? 1.0 : 0.0);
    return result;
}

template <bool CKeyframe::*Field>
RValue& SetFrameFlag(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    CKeyframe* k = KeyframeOf(self);
    if (!k) return result;
    k->*Field = RValue_ToBool(args[0]);
    k->MarkChanged();
    return result;
}

// With an index this gives a single key, without one a new array of the keys. The two orders can
// differ, so element 0 of the array need not be the key that index 0 gives.
RValue& GetChannels(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    CKeyframe* k = KeyframeOf(self);
    if (!k) return result;
    const int32_t n = k->KeyCount();
    const int32_t index = GetIndex(argc, args);
    if (index != kNoArrayIndex) {
        if (index < 0 || index >= n) {
            Error_Raise("trying to access index %d from an array with %d elements", index, n);
            return result;
        }
        // The map's slot order, not the sorted one.
        int32_t i = 0;
        // The map is walked from its start and the entries counted, so an indexed read costs time
        // in proportion to the number of keys.
        for (const auto& e : *k->channels)
            if (i++ == index) ObjectValue(result, e.value);
        return result;
    }
    // One element more than needed, so that data() points at real storage even when the keyframe
    // has no keys.
    std::vector<CTrackKeyBase*> keys(size_t(n) + 1);
    const int32_t got = k->SortedKeys(keys.data(), n);
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    // The array is sized by the count SortedKeys returned, not by n, so no element is made for a
    // key that wasn't delivered.
    if (!RefArray_SetLength(array, got)) return result;
    for (int32_t i = 0; i < got; ++i) ObjectValue(*array->ElementAt(i), keys[size_t(i)]);
    return result;
}

// Works in two passes: the first checks each entry and may stop with an error, the second clears
// the map and fills it. Joining them would lose the old keys when a later entry turns out to be
// bad.
RValue& SetChannels(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CKeyframe* k = KeyframeOf(self);
    if (!k) return result;
    if (SetIndex(args) != kNoArrayIndex) {
        Error_Raise("Can't currently set an individual element of the channels property");
        return result;
    }
    if (args[0]->Kind() != VALUE_ARRAY || !args[0]->arr) return result;
    RefDynamicArrayOfRValue* array = args[0]->arr;
    const int32_t n = array->Length();
    if (n > 0 && !array->items) {
        Error_Raise("Invalid array passed to channels property");
        return result;
    }
    for (int32_t i = 0; i < n; ++i) {
        // This test has to stand before the next one, which casts the entry to a track key and
        // reads its keyType.
        if (!ObjectOf(array->ElementAt(i), kObjectKindTrackKey)) {
            Error_Raise("Entry %d in array passed to channels property is not an keyframe channel", i);
            return result;
        }
        // A key of another track kind would be read as this keyframe's
        // kind by every evaluator.
        if (static_cast<CTrackKeyBase*>(array->ElementAt(i)->obj)->keyType != k->keyType) {
            Error_Raise("Entry %d in array passed to channels property is a keyframe channel of another kind", i);
            return result;
        }
    }
    // From here on nothing is refused. An empty array gets this far as well and leaves the
    // keyframe without keys.
    k->channels->Clear();
    for (int32_t i = 0; i < n; ++i) {
        auto* key = static_cast<CTrackKeyBase*>(array->ElementAt(i)->obj);
        // The key's own channel decides where it goes, not its place in the array: a key with
        // channel 2 is filed under 2 even as entry 0.
        k->channels->Insert(key->channel, key);
        // The keyframe now refers to this key, and the collector is told so for each key
        // separately.
        GC_WriteBarrier(k, key);
    }
    k->MarkChanged();
    return result;
}

// --- stores' "keyframes"

IKeyframeStore* StoreOf(VXObjectBase* self)
{
    // Lets through stores of keyframes only. For anything else both accessors below return with
    // result untouched.
    return self && self->kind == kObjectKindKeyframeStore ? static_cast<IKeyframeStore*>(self) : nullptr;
}

RValue& GetKeyframes(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    // The index is handed on unchecked, the value for "no index" included, so telling one keyframe
    // from the whole list is left to SequenceKeyframes_Read.
    if (IKeyframeStore* s = StoreOf(self)) SequenceKeyframes_Read(result, s, GetIndex(argc, args));
    return result;
}

// Refuses an index itself, but leaves the value to SequenceKeyframes_Replace and doesn't call
// MarkChanged on its own.
RValue& SetKeyframes(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    IKeyframeStore* s = StoreOf(self);
    if (!s) return result;
    if (SetIndex(args) != kNoArrayIndex) {
        Error_Raise("Can't currently set an individual element of the keyframes property");
        return result;
    }
    SequenceKeyframes_Replace(s, args[0]);
    return result;
}

// --- The classes' member tables, each starting with "channel".

template <class K, int32_t T, int32_t K::*F>
constexpr Property IntMember(const char* name)
{
    // Getter and setter are made from the same three arguments, so they can't disagree on field or
    // key type. T must be the type that keys of class K carry, or KeyOf returns null and the
    // member neither reads nor writes.
    return {name, GetInt<K, T, F>, SetInt<K, T, F>};
}

// Serves the kSeqKeyMoment row and the fallback in SequenceKey_SetupProperties. The fallback
// passes the count as a plain 1, so a member added here needs that number changed too.
const Property kBaseMembers[] = {{"channel", GetChannel, SetChannel}};
const Property kGraphicMembers[] = {
    {"channel", GetChannel, SetChannel},
    IntMember<CGraphicTrackKey, kSeqTrackGraphic, &CGraphicTrackKey::spriteIndex>("spriteIndex")};
const Property kAudioMembers[] = {
    {"channel", GetChannel, SetChannel},
    IntMember<CAudioTrackKey, kSeqTrackAudio, &CAudioTrackKey::soundIndex>("soundIndex"),
    IntMember<CAudioTrackKey, kSeqTrackAudio, &CAudioTrackKey::emitterIndex>("emitterIndex"),
    IntMember<CAudioTrackKey, kSeqTrackAudio, &CAudioTrackKey::playbackMode>("playbackMode")};
const Property kRealMembers[] = {
    {"channel", GetChannel, SetChannel}, {"value", GetRealValue, SetRealValue}, {"curve", GetCurve, SetCurve}};
// Both spellings lead to the same accessors and so to the same field.
const Property kColourMembers[] = {{"channel", GetChannel, SetChannel},
                                   {"color", GetColour, SetColour},
                                   {"colour", GetColour, SetColour},
                                   {"curve", GetCurve, SetCurve}};
const Property kBoolMembers[] = {
    {"channel", GetChannel, SetChannel},
    {"value", GetBool<CBoolTrackKey, kSeqTrackBool, &CBoolTrackKey::value>,
     SetBool<CBoolTrackKey, kSeqTrackBool, &CBoolTrackKey::value>}};
const Property kStringMembers[] = {
    {"channel", GetChannel, SetChannel},
    {"value", GetText<CStringTrackKey, kSeqTrackString, &CStringTrackKey::value>,
     SetText<CStringTrackKey, kSeqTrackString, &CStringTrackKey::value>}};
const Property kSequenceMembers[] = {{"channel", GetChannel, SetChannel}, {"sequence", GetSequence, SetSequence}};
const Property kSpriteFramesMembers[] = {
    {"channel", GetChannel, SetChannel},
    IntMember<CSpriteFramesTrackKey, kSeqTrackSpriteFrames, &CSpriteFramesTrackKey::imageIndex>("imageIndex")};
const Property kInstanceMembers[] = {
    {"channel", GetChannel, SetChannel},
    IntMember<CInstanceTrackKey, kSeqTrackInstance, &CInstanceTrackKey::objectIndex>("objectIndex")};
// "alignmentV" and "alignmentH" are two halves of one field, which is why each setter keeps the
// other's bits.
const Property kTextMembers[] = {
    {"channel", GetChannel, SetChannel},
    {"text", GetText<CTextTrackKey, kSeqTrackText, &CTextTrackKey::text>,
     SetText<CTextTrackKey, kSeqTrackText, &CTextTrackKey::text>},
    {"wrap", GetBool<CTextTrackKey, kSeqTrackText, &CTextTrackKey::wrap>,
     SetBool<CTextTrackKey, kSeqTrackText, &CTextTrackKey::wrap>},
    {"alignmentV", GetAlignV, SetAlignV},
    {"alignmentH", GetAlignH, SetAlignH},
    IntMember<CTextTrackKey, kSeqTrackText, &CTextTrackKey::fontIndex>("fontIndex")};
const Property kParticleMembers[] = {
    {"channel", GetChannel, SetChannel},
    IntMember<CParticleTrackKey, kSeqTrackParticle, &CParticleTrackKey::particleSystemIndex>(
        "particleSystemIndex")};
const Property kMessageMembers[] = {{"channel", GetChannel, SetChannel}, {"events", GetEvents, SetEvents}};
const Property kKeyframeMembers[] = {
    {"frame", GetFrameField<&CKeyframe::frame>, SetFrameField<&CKeyframe::frame>},
    {"length", GetFrameField<&CKeyframe::length>, SetFrameField<&CKeyframe::length>},
    {"stretch", GetFrameFlag<&CKeyframe::stretch>, SetFrameFlag<&CKeyframe::stretch>},
    {"disabled", GetFrameFlag<&CKeyframe::disabled>, SetFrameFlag<&CKeyframe::disabled>},
    {"channels", GetChannels, SetChannels}};

// One row ties a key type to its class name, prototype slot and member table. Rows that shared a
// holder would share a prototype, so a new class needs its own Holder value.
struct KeyClass {
    int32_t type;
    Holder holder;
    const char* name;
    const char* prototypeName;
    const Property* members;
    int count;
};

// The prototype's name is made by joining string literals, so name has to be a literal. The count
// is taken from the table itself, which must be passed as an array and not as a pointer for
// std::size to work.
#define KEY_CLASS(type, holder, name, table) {type, holder, name, name "Prototype", table, int(std::size(table))}
const KeyClass kKeyClasses[] = {
    KEY_CLASS(kSeqTrackGraphic, kProtoGraphic, "SequenceGraphicKeyframeData", kGraphicMembers),
    KEY_CLASS(kSeqTrackAudio, kProtoAudio, "SequenceAudioKeyframeData", kAudioMembers),
    KEY_CLASS(kSeqTrackReal, kProtoReal, "SequenceRealKeyframeData", kRealMembers),
    KEY_CLASS(kSeqTrackColour, kProtoColour, "SequenceColourKeyframeData", kColourMembers),
    KEY_CLASS(kSeqTrackBool, kProtoBool, "SequenceBoolKeyframeData", kBoolMembers),
    KEY_CLASS(kSeqTrackString, kProtoString, "SequenceStringKeyframeData", kStringMembers),
    KEY_CLASS(kSeqTrackSequence, kProtoSequence, "SequenceSequenceKeyframeData", kSequenceMembers),
    KEY_CLASS(kSeqTrackSpriteFrames, kProtoSpriteFrames, "SequenceSpriteFramesKeyframeData", kSpriteFramesMembers),
    KEY_CLASS(kSeqTrackInstance, kProtoInstance, "SequenceInstanceKeyframeData", kInstanceMembers),
    KEY_CLASS(kSeqTrackText, kProtoText, "SequenceTextKeyframeData", kTextMembers),
    KEY_CLASS(kSeqTrackParticle, kProtoParticle, "SequenceParticleKeyframeData", kParticleMembers),
    KEY_CLASS(kSeqKeyMessageEvent, kProtoMessage, "SequenceMessageEventKeyframeData", kMessageMembers),
    KEY_CLASS(kSeqKeyMoment, kProtoKeyBase, "SequenceKeyframeData", kBaseMembers),
};
#undef KEY_CLASS

}  // namespace

// Picks the row by keyType, so the constructor must have set that field before it calls this. The
// first match ends the search.
void SequenceKey_SetupProperties(CTrackKeyBase* key)
{
    for (const KeyClass& c : kKeyClasses) {
        if (c.type != key->keyType) continue;
        key->InitNativeClass(HolderOf(c.holder), c.name, c.prototypeName, c.members, c.count);
        return;
    }
    // A type without a row still gets a working class with "channel" alone. Slot, names and table
    // are those of the kSeqKeyMoment row, so the shared prototype is the same whichever of the two
    // comes first.
    key->InitNativeClass(HolderOf(kProtoKeyBase), "SequenceKeyframeData", "SequenceKeyframeDataPrototype",
                         kBaseMembers, 1);
}

void Keyframe_SetupProperties(CKeyframe* keyframe)
{
    keyframe->InitNativeClass(HolderOf(kProtoKeyframe), "SequenceKeyframe", "SequenceKeyframePrototype",
                              kKeyframeMembers, int(std::size(kKeyframeMembers)));
}

void KeyframeStore_SetupProperties(IKeyframeStore* store)
{
    // A plain struct under its own class name.
    store->InitNativeClass(nullptr, "SequenceKeyframeStore", nullptr, nullptr, 0);
    // InitNativeClass was given no slot and no members above, so the prototype is set by hand, and
    // the barrier reports the new reference.
    store->prototype = JS_ObjectPrototype();
    GC_WriteBarrier(store, store->prototype);
    // The member is added to each store as a property object of its own, where keys and keyframes
    // name theirs in a native member table.
    store->AddObject("keyframes", Property_Create(store, GetKeyframes, SetKeyframes), 0);
}
