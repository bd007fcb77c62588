// The 31 native members of evaluation nodes ("SequenceEvalNode"). Reads
// answer reals (object values for the links); writes convert reals
// directly and other kinds through RValue_ToReal. Every check runs before
// anything is stored; a whole array written to "matrix" or a colour is
// stored element by element.
#include <iterator>

#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Object_Teardown.h"
#include "script/RefArray.h"
#include "script/RValue.h"
#include "script/Variable_Access.h"
#include "sequence/Sequence_EvalNode.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_PropertySupport.h"
#include "sequence/Sequence_Tracks.h"

namespace {

using namespace sequence_property;
using Property = VXObjectBase::NativeProperty;

// One slot serves all evaluation nodes: TrackEvalNode_SetupProperties hands its address to
// InitNativeClass for each node it sets up.
VXObjectBase* g_prototype = nullptr;

// Runs as a free-all hook, so the pointer does not outlive the object it named. It only clears the
// pointer and frees nothing itself.
void ForgetPrototype() { g_prototype = nullptr; }

VXObjectBase** Holder()
{
    // The static initialiser runs once, so the hook is registered on the first node setup and not
    // again for later nodes. The comma expression only serves to give that call a value to store.
    static const bool hooked = (GCObjectTable_AddFreeAllHook(ForgetPrototype), true);
    (void)hooked;
    return &g_prototype;
}

// The kind is tested before the cast, so a null self or an object of another kind comes back as
// null. Each accessor below then returns with no member read or written.
TrackEvalNode* NodeOf(VXObjectBase* self)
{
    return self && self->kind == kObjectKindEvalNode ? static_cast<TrackEvalNode*>(self) : nullptr;
}

// A node whose track link is null answers type 0, so the typed accessors can compare types without
// testing the link themselves.
int32_t TrackType(const TrackEvalNode* n) { return n->track ? n->track->type : 0; }

// --- plain float members; the transform ones rebuild the matrix.

enum : uint8_t { kNoMark = 0 };

// The field is a template argument, so each member gets its own plain function whose address fits
// the accessor column of kNodeMembers.
template <float TrackEvalNode::*Field>
RValue& GetFloat(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    // A single-valued member takes no array index. When Unindexed refuses one, result goes back
    // without a value from the node.
    if (!Unindexed(GetIndex(argc, args))) return result;
    if (TrackEvalNode* n = NodeOf(self)) Real(result, double(n->*Field));
    return result;
}

// Transform says whether the matrix depends on the field; Mark is the bit that records a script
// write. "posx" uses true and kNoMark, while "imageindex" uses false and its override bit.
template <float TrackEvalNode::*Field, bool Transform, uint8_t Mark>
RValue& SetFloat(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    TrackEvalNode* n = NodeOf(self);
    if (!n) return result;
    // Storage is single precision while scripts work in doubles, so a written 0.1 reads back as
    // about 0.100000001.
    n->*Field = float(RealOf(args[0]));
    // Marks only accumulate here. For members with kNoMark the OR is with 0 and changes nothing.
    n->setMarks |= Mark;
    // Must follow the store: RebuildMatrix takes no argument, so it can see the new value only
    // through the field.
    if (Transform) n->RebuildMatrix();
    return result;
}

// --- text members: only a text track's node has them.

template <float TrackEvalNode::*Field>
RValue& GetText(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    // On a track of another type, or with no track at all, the member still reads, but as -1
    // whatever the field holds.
    if (TrackEvalNode* n = NodeOf(self)) Real(result, TrackType(n) == kSeqTrackText ? double(n->*Field) : -1.0);
    return result;
}

// Param names the bit in paramFlags that goes with the field. Both frameSizeX and frameSizeY use
// kParamFrameSize, so writing either one flags the pair.
template <float TrackEvalNode::*Field, int32_t Param>
RValue& SetText(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    if (!Unindexed(SetIndex(args))) return result;
    TrackEvalNode* n = NodeOf(self);
    // A write to a node of another track type is dropped without an error, and neither the field
    // nor the flag changes.
    if (!n || TrackType(n) != kSeqTrackText) return result;
    n->*Field = float(RealOf(args[0]));
    // Param is a bit number, not a mask: a Param of 3 would set the bit worth 8.
    n->paramFlags |= 1u << Param;
    return result;
}

// --- read-only members of one track type.

template <int32_t TrackEvalNode::*Field, int32_t Type, int Absent>
RValue& GetTyped(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    // Absent is the answer for a node of the wrong track type: -1 for the asset indices and -4 for
    // "instanceID". A 32-bit integer fits a double exactly, so no id is rounded.
    if (TrackEvalNode* n = NodeOf(self)) Real(result, TrackType(n) == Type ? double(n->*Field) : double(Absent));
    return result;
}

RValue& GetSequence(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    TrackEvalNode* n = NodeOf(self);
    if (!n) return result;
    // Both conditions are needed: a sequence track whose link is still null answers -1, just as a
    // node of another type does.
    if (TrackType(n) == kSeqTrackSequence && n->sequence) ObjectValue(result, n->sequence);
    else Real(result, -1);
    return result;
}

// Serves "track" and "parent", which differ only in the pointer type. A null link reads as the
// number -1, so scripts must be ready for either a struct or a real.
template <class T, T* TrackEvalNode::*Field>
RValue& GetLink(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (!Unindexed(GetIndex(argc, args))) return result;
    TrackEvalNode* n = NodeOf(self);
    if (!n) return result;
    if (n->*Field) ObjectValue(result, n->*Field);
    else Real(result, -1);
    return result;
}

// Answers the node's direct children only; deeper levels are reached by reading the same member on
// a child.
RValue& GetActiveTracks(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* n = NodeOf(self);
    if (!n) return result;
    int32_t count = 0;
    // The children form a linked list and are counted on each read, because both the range check
    // and the array length need the number.
    for (TrackEvalNode* c = n->firstChild; c; c = c->nextSibling) ++count;
    const int32_t index = GetIndex(argc, args);
    if (index != kNoArrayIndex) {
        // With no children count is 0, so every index is refused here and the walk below cannot
        // run off the list.
        if (index < 0 || index >= count) {
            Error_Raise("trying to access index %d from an array with %d elements", index, count);
            return result;
        }
        TrackEvalNode* c = n->firstChild;
        // Takes index steps from the first child: index 2 of three children moves twice and lands
        // on the third. The range check guarantees that c is not null afterwards.
        for (int32_t i = 0; i < index; ++i) c = c->nextSibling;
        ObjectValue(result, c);
        return result;
    }
    // Whatever result held is let go before it is turned into a fresh array.
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, count)) return result;
    int32_t i = 0;
    // The position i is not checked against the length, so the child list must stay as it was when
    // it was counted.
    for (TrackEvalNode* c = n->firstChild; c; c = c->nextSibling) ObjectValue(*array->ElementAt(i++), c);
    return result;
}

// --- colours: scripts see [alpha, red, green, blue]; stored red, green,
// blue, alpha.

constexpr int kScriptToStored[4] = {3, 0, 1, 2};

// The template argument is a pointer to a whole four-float member, so multiply and add colours
// share this code, and so do both spellings of each name.
template <float (TrackEvalNode::*Field)[4]>
RValue& GetColour(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* n = NodeOf(self);
    if (!n) return result;
    const float* c = n->*Field;
    const int32_t index = GetIndex(argc, args);
    if (index != kNoArrayIndex) {
        if (index < 0 || index > 3) {
            Error_Raise("trying to access index %d from an array with 4 elements", index);
            return result;
        }
        // Script index 0 is alpha and reads stored slot 3; index 1 is red and reads slot 0.
        Real(result, double(c[kScriptToStored[index]]));
        return result;
    }
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, 4)) return result;
    // The array is filled with copied reals, so a script that changes the array it got does not
    // change the node.
    for (int i = 0; i < 4; ++i) array->ElementAt(i)->InitReal(double(c[kScriptToStored[i]]));
    return result;
}

// Takes three forms: one indexed component, an array of four, or a packed colour number. Param
// selects both the flag bit and the error text.
template <float (TrackEvalNode::*Field)[4], int32_t Param>
RValue& SetColour(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    TrackEvalNode* n = NodeOf(self);
    if (!n) return result;
    float* c = n->*Field;
    const int32_t index = SetIndex(args);
    if (index != kNoArrayIndex) {
        // The cast folds two tests into one: -5 becomes 4294967291, which is above 3 and so is
        // refused like any large index. The message still prints the signed value.
        if (uint32_t(index) > 3) {
            Error_Raise("Trying to access index %d from an array with 4 elements", index);
            return result;
        }
        c[kScriptToStored[index]] = float(RealOf(args[0]));
        return result;
    }
    if (args[0]->Kind() == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* array = args[0]->arr;
        // The array must have exactly four elements. This is settled before the loop, so a wrong
        // length leaves the old colour whole.
        if (!array || !array->items || array->Length() != 4) {
            Error_Raise(Param == kParamColourMultiply ? "Invalid array passed to colorMultiply property"
                                                      : "Invalid array passed to colorAdd property");
            return result;
        }
        for (int i = 0; i < 4; ++i) c[kScriptToStored[i]] = float(RealOf(array->ElementAt(i)));
    } else {
        // 0xAARRGGBB, unlike the engine's usual colour order.
        const uint32_t word = uint32_t(RValue_ToInt32(args[0]));
        // The shift binds tighter than the mask, so each line isolates one byte and scales it to
        // 0..1. For 0x40FF8000 alpha is 64/255, about 0.251, red is 1, green is 128/255, about
        // 0.502, and blue is 0.
        c[3] = float(double(word >> 24 & 0xFF) / 255.0);
        c[0] = float(double(word >> 16 & 0xFF) / 255.0);
        c[1] = float(double(word >> 8 & 0xFF) / 255.0);
        c[2] = float(double(word & 0xFF) / 255.0);
    }
    // Reached by the array form and the packed form alike, once all four components are stored.
    n->paramFlags |= 1u << Param;
    return result;
}

// --- the matrix

constexpr uint32_t kMatrixBits = 1u << kParamRotation | 1u << kParamPosition | 1u << kParamScale;

// The sixteen values are exposed flat, in the order of matrix.m, both by index and as a whole
// array. The array is a copy.
RValue& GetMatrix(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* n = NodeOf(self);
    if (!n) return result;
    const int32_t index = GetIndex(argc, args);
    if (index != kNoArrayIndex) {
        if (index < 0 || index > 15) {
            Error_Raise("trying to access index %d from an array with 16 elements", index);
            return result;
        }
        Real(result, double(n->matrix.m[index]));
        return result;
    }
    RValue_Release(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, 16)) return result;
    for (int i = 0; i < 16; ++i) array->ElementAt(i)->InitReal(double(n->matrix.m[i]));
    return result;
}

// Writes the matrix itself and leaves posx, rotation, scale and origin as they were, so those
// members do not reflect a matrix set this way.
RValue& SetMatrix(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    TrackEvalNode* n = NodeOf(self);
    if (!n) return result;
    const int32_t index = SetIndex(args);
    if (index != kNoArrayIndex) {
        if (index < 0 || index > 15) {
            Error_Raise("Trying to access index %d from an array with 16 elements", index);
            return result;
        }
        n->matrix.m[index] = float(RealOf(args[0]));
    } else {
        // Any value that is not an array becomes null here, so one test and one message cover a
        // wrong kind, a missing array and a wrong length.
        RefDynamicArrayOfRValue* array = args[0]->Kind() == VALUE_ARRAY ? args[0]->arr : nullptr;
        if (!array || !array->items || array->Length() != 16) {
            Error_Raise("Invalid array passed to matrix property");
            return result;
        }
        for (int i = 0; i < 16; ++i) n->matrix.m[i] = float(RealOf(array->ElementAt(i)));
    }
    // A matrix combines rotation, position and scale, so all three bits are raised together, even
    // when a single element was written.
    n->paramFlags |= kMatrixBits;
    return result;
}

// A null second function marks a member with no setter. The two colour spellings point at the same
// functions, so 31 names stand for 29 distinct values.
const Property kNodeMembers[] = {
    {"posx", GetFloat<&TrackEvalNode::posx>, SetFloat<&TrackEvalNode::posx, true, kNoMark>},
    {"posy", GetFloat<&TrackEvalNode::posy>, SetFloat<&TrackEvalNode::posy, true, kNoMark>},
    {"rotation", GetFloat<&TrackEvalNode::rotation>, SetFloat<&TrackEvalNode::rotation, true, kNoMark>},
    {"scalex", GetFloat<&TrackEvalNode::scalex>, SetFloat<&TrackEvalNode::scalex, true, kNoMark>},
    {"scaley", GetFloat<&TrackEvalNode::scaley>, SetFloat<&TrackEvalNode::scaley, true, kNoMark>},
    {"xorigin", GetFloat<&TrackEvalNode::xorigin>, SetFloat<&TrackEvalNode::xorigin, true, kSeqMarkXOrigin>},
    {"yorigin", GetFloat<&TrackEvalNode::yorigin>, SetFloat<&TrackEvalNode::yorigin, true, kSeqMarkYOrigin>},
    {"gain", GetFloat<&TrackEvalNode::gain>, SetFloat<&TrackEvalNode::gain, false, kNoMark>},
    {"pitch", GetFloat<&TrackEvalNode::pitch>, SetFloat<&TrackEvalNode::pitch, false, kNoMark>},
    {"falloff", GetFloat<&TrackEvalNode::falloff>, SetFloat<&TrackEvalNode::falloff, false, kNoMark>},
    {"imageindex", GetFloat<&TrackEvalNode::imageindex>,
     SetFloat<&TrackEvalNode::imageindex, false, kSeqOverrideImageIndex>},
    {"imagespeed", GetFloat<&TrackEvalNode::imagespeed>,
     SetFloat<&TrackEvalNode::imagespeed, false, kSeqOverrideImageSpeed>},
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetColour<&TrackEvalNode::colormultiply>,
     SetColour<&TrackEvalNode::colormultiply, kParamColourMultiply>},
    {"colourmultiply", GetColour<&TrackEvalNode::colormultiply>,
     SetColour<&TrackEvalNode::colormultiply, kParamColourMultiply>},
    {"coloradd", GetColour<&TrackEvalNode::coloradd>, SetColour<&TrackEvalNode::coloradd, kParamColourAdd>},
    {"colouradd", GetColour<&TrackEvalNode::coloradd>, SetColour<&TrackEvalNode::coloradd, kParamColourAdd>},
    {"spriteIndex", GetTyped<&TrackEvalNode::spriteIndex, kSeqTrackGraphic, -1>, nullptr},
    {"emitterIndex", GetTyped<&TrackEvalNode::emitterIndex, kSeqTrackAudio, -1>, nullptr},
    {"soundIndex", GetTyped<&TrackEvalNode::soundIndex, kSeqTrackAudio, -1>, nullptr},
    {"instanceID", GetTyped<&TrackEvalNode::instanceID, kSeqTrackInstance, -4>, nullptr},
    {"sequenceID", GetTyped<&TrackEvalNode::sequenceID, kSeqTrackSequence, -1>, nullptr},
    {"sequence", GetSequence, nullptr},
    {"frameSizeX", GetText<&TrackEvalNode::frameSizeX>, SetText<&TrackEvalNode::frameSizeX, kParamFrameSize>},
    {"frameSizeY", GetText<&TrackEvalNode::frameSizeY>, SetText<&TrackEvalNode::frameSizeY, kParamFrameSize>},
    {"characterSpacing", GetText<&TrackEvalNode::characterSpacing>,
     SetText<&TrackEvalNode::characterSpacing, kParamCharacterSpacing>},
    {"lineSpacing", GetText<&TrackEvalNode::lineSpacing>, SetText<&TrackEvalNode::lineSpacing, kParamLineSpacing>},
    {"paragraphSpacing", GetText<&TrackEvalNode::paragraphSpacing>,
     SetText<&TrackEvalNode::paragraphSpacing, kParamParagraphSpacing>},
    {"track", GetLink<CSequenceBaseTrack, &TrackEvalNode::track>, nullptr},
    {"parent", GetLink<TrackEvalNode, &TrackEvalNode::parent>, nullptr},
    {"activeTracks", GetActiveTracks, nullptr},
};
// Stops the build when an entry is added or lost without this number, and the count given at the
// top, being brought along.
static_assert(std::size(kNodeMembers) == 31);

}  // namespace

// The table is static and shared by all nodes; the accessors find the node they work on through
// self.
void TrackEvalNode_SetupProperties(TrackEvalNode* node)
{
    node->InitNativeClass(Holder(), "SequenceEvalNode", "SequenceEvalNodePrototype", kNodeMembers,
                          int(std::size(kNodeMembers)));
}
