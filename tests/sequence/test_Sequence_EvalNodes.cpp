// Evaluation nodes: parameter tracks into nodes (names, overriding and
// creation-flag tracks, held parameters, colours, the integrated image
// index), the combination with the parent, and the 31 script members.
#include <gtest/gtest.h>

#include <cmath>

#include "Curve_TestSupport.h"
#include "Sequence_TestSupport.h"
#include "sequence/Sequence_EvalNode.h"

namespace {

class EvalNodes : public SeqMemberFixture {
protected:
    // A real or colour parameter track under a name, with one constant
    // keyframe per given frame (channel values per channel; a colour
    // track's one colour keys all four of its rows).
    static CSequenceBaseTrack* Param(int32_t type, const char* name, std::vector<std::pair<float, std::vector<float>>> keys,
                                     bool applyOnce = false)
    {
        CSequenceBaseTrack* t = SequenceTrack_New(type);
        t->name = name;
        t->DeriveSubType();
        t->applyOnce = applyOnce;
        t->interpolation = 1;
        for (auto& [frame, values] : keys) {
            std::vector<ParamKey> k;
            for (size_t c = 0; c < values.size(); ++c) k.push_back(ParamKey{int32_t(c), values[c], uint32_t(values[c])});
            if (type == kSeqTrackColour && values.size() == 1)
                for (int32_t c = 1; c < 4; ++c) k.push_back(ParamKey{c, values[0], uint32_t(values[0])});
            AddParamKeyframe(t, frame, 1, false, k);
        }
        return t;
    }
    // A sequence of one graphic track with the given parameter children,
    // evaluated at a head; its node.
    TrackEvalNode* Evaluate(std::vector<CSequenceBaseTrack*> params, float head, CSequence** made = nullptr)
    {
        CSequence* s = NewSequence(60, 60);
        SetTracks(s, List(Track(kSeqTrackGraphic, {Key(10, 20, -1)}, params)));
        if (made) *made = s;
        return Nodes(s, head);
    }
};

TEST_F(EvalNodes, ParameterTracksByName)
{
    // "Position" in any case drives posx and posy.
    TrackEvalNode* n = Evaluate({Param(kSeqTrackReal, "Position", {{0, {3, 4}}})}, 0);
    EXPECT_EQ(n->posx, 3);
    EXPECT_EQ(n->posy, 4);
    EXPECT_TRUE(n->paramFlags & (1u << kParamPosition));
    // Renamed to image_angle it drives rotation.
    CSequenceBaseTrack* p = Param(kSeqTrackReal, "Position", {{0, {30}}});
    p->name = "image_angle";
    p->DeriveSubType();
    EXPECT_EQ(p->subType, kParamRotation);
    EXPECT_EQ(Evaluate({p}, 0)->rotation, 30);
    // Later non-flagged tracks win; of creation-flag tracks the first.
    n = Evaluate({Param(kSeqTrackReal, "gain", {{0, {2}}}), Param(kSeqTrackReal, "gain", {{0, {3}}})}, 0);
    EXPECT_EQ(n->gain, 3);
    n = Evaluate({Param(kSeqTrackReal, "pitch", {{0, {2}}}, true), Param(kSeqTrackReal, "pitch", {{0, {3}}}, true)}, 0);
    EXPECT_EQ(n->pitch, 2);
    // Colour parameters from colour tracks; gain from a colour track is
    // passed over; an unknown name drives nothing.
    n = Evaluate({Param(kSeqTrackColour, "blend_multiply", {{0, {float(0x80FF0000u)}}}),
                  Param(kSeqTrackColour, "gain", {{0, {5}}}), Param(kSeqTrackReal, "wobble", {{0, {9}}})},
                 0);
    EXPECT_EQ(n->colormultiply[0], 0);
    EXPECT_EQ(n->colormultiply[1], 0);
    EXPECT_EQ(n->colormultiply[2], 1);
    EXPECT_NEAR(n->colormultiply[3], 0.502, 1e-3);
    EXPECT_EQ(n->gain, 1);
    EXPECT_EQ(n->paramFlags, 1u << kParamColourMultiply);
    // Colour tracks without keyframes still set their bits.
    n = Evaluate({Param(kSeqTrackColour, "blend_multiply", {}), Param(kSeqTrackColour, "blend_add", {})}, 0);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(n->colormultiply[c], 1);
        EXPECT_EQ(n->coloradd[c], 0);
    }
    EXPECT_EQ(n->paramFlags, 1u << kParamColourMultiply | 1u << kParamColourAdd);
}

// A parameter track whose end of link chain is of the other kind hands
// the field what that end writes, bits and all: a colour word read as a
// float, a float read as a colour word.
TEST_F(EvalNodes, ParametersFromTheOtherKindKeepTheBits)
{
    auto linked = [](int32_t type, const char* name, CSequenceBaseTrack* to) {
        CSequenceBaseTrack* t = SequenceTrack_New(type);
        t->name = name;
        t->DeriveSubType();
        t->SetTag(kTrackTagLink, to->trackId);
        return t;
    };
    // 0x3F800000 and 0x40000000 are the bits of 1.0 and 2.0.
    CSequenceBaseTrack* one = Param(kSeqTrackColour, "unused", {{0, {float(0x3F800000u)}}});
    CSequenceBaseTrack* two = Param(kSeqTrackColour, "unused", {{0, {float(0x40000000u)}}});
    // A colour track ignores the channel: posx and posy both take it.
    TrackEvalNode* n = Evaluate({Param(kSeqTrackColour, "position", {{0, {float(0x3F800000u)}}})}, 0);
    EXPECT_EQ(n->posx, 1.0f);
    EXPECT_EQ(n->posy, 1.0f);
    n = Evaluate({linked(kSeqTrackReal, "gain", two)}, 0);
    EXPECT_EQ(n->gain, 2.0f);
    n = Evaluate({linked(kSeqTrackBool, "rotation", one)}, 0);
    EXPECT_EQ(n->rotation, 1.0f);
    // A real 1.0 as a colour word: alpha 0x3F, blue 0x80, green and red 0.
    n = Evaluate({Param(kSeqTrackReal, "blend_add", {{0, {1.0f}}})}, 0);
    EXPECT_EQ(n->coloradd[0], 0);
    EXPECT_EQ(n->coloradd[1], 0);
    EXPECT_FLOAT_EQ(n->coloradd[2], 128 / 255.0f);
    EXPECT_FLOAT_EQ(n->coloradd[3], 63 / 255.0f);
    CSequenceBaseTrack* real = Param(kSeqTrackReal, "unused", {{0, {1.0f}}});
    n = Evaluate({linked(kSeqTrackString, "blend_multiply", real)}, 0);
    EXPECT_FLOAT_EQ(n->colormultiply[2], 128 / 255.0f);
    EXPECT_FLOAT_EQ(n->colormultiply[3], 63 / 255.0f);
}

TEST_F(EvalNodes, CreationFlagTracksAreHeldButTheOriginNeverIs)
{
    CSequence* s = nullptr;
    TrackEvalNode* n = Evaluate({Param(kSeqTrackReal, "position", {{0, {1, 1}}, {10, {11, 21}}}, true),
                                 Param(kSeqTrackReal, "origin", {{0, {2, 2}}, {10, {12, 22}}}, true)},
                                0, &s);
    EXPECT_EQ(n->posx, 1);
    EXPECT_EQ(n->xorigin, 2);
    Sequence_EvaluateTracks(&n, nullptr, nullptr, s->tracks, 10, *s, false);
    EXPECT_EQ(n->posx, 1);
    EXPECT_EQ(n->posy, 1);
    EXPECT_FALSE(n->paramFlags & (1u << kParamPosition));
    EXPECT_EQ(n->xorigin, 12);
    EXPECT_EQ(n->yorigin, 22);
}

TEST_F(EvalNodes, ImageSpeedIntegratesFromTheKeysStart)
{
    CSequence* s = nullptr;
    TrackEvalNode* n = Evaluate({Param(kSeqTrackReal, "image_speed", {{0, {0.5f}}})}, 15, &s);
    EXPECT_EQ(n->imagespeed, 0.5f);
    EXPECT_FLOAT_EQ(n->imageFrameOffset, 2.5f);
    EXPECT_TRUE(n->setMarks & kSeqOverrideImageSpeed);
    Sequence_EvaluateTracks(&n, nullptr, nullptr, s->tracks, 10, *s, false);
    EXPECT_EQ(n->imageFrameOffset, 0);
    Sequence_EvaluateTracks(&n, nullptr, nullptr, s->tracks, 40, *s, false);
    EXPECT_EQ(n->imageFrameOffset, -1);
}

TEST_F(EvalNodes, ChildrenCombineWithTheirParent)
{
    CSequence* s = NewSequence(60, 60);
    CSequenceBaseTrack* child = Track(kSeqTrackGraphic, {}, {Param(kSeqTrackReal, "gain", {{0, {0.5f}}})});
    CSequenceBaseTrack* parent =
        Track(kSeqTrackGroup, {},
              {Param(kSeqTrackReal, "gain", {{0, {4}}}), Param(kSeqTrackColour, "blend_multiply", {{0, {float(0xFFFF0000u)}}}),
               Param(kSeqTrackReal, "image_index", {{0, {2}}}), Param(kSeqTrackReal, "origin", {{0, {10, 20}}}), child});
    SetTracks(s, List(parent));
    TrackEvalNode* top = Nodes(s, 0);
    TrackEvalNode* n = top->firstChild;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->parent, top);
    EXPECT_EQ(n->gain, 2);            // multiplied
    EXPECT_EQ(n->imageindex, 2);      // inherited
    EXPECT_EQ(n->colormultiply[2], 1);  // copied: blue
    EXPECT_EQ(n->colormultiply[0], 0);
    // The parent's origin moves the child's matrix.
    EXPECT_EQ(n->matrix.m[12], 10);
    EXPECT_EQ(n->matrix.m[13], 20);
    parent->traits = 1;
    Sequence_EvaluateTracks(&top, nullptr, nullptr, s->tracks, 1, *s, true);
    EXPECT_EQ(n->matrix.m[12], 0);
}

TEST_F(EvalNodes, MembersReadAndWrite)
{
    CSequence* s = NewSequence(60, 60);
    SetTracks(s, List(Track(kSeqTrackGraphic), Track(kSeqTrackAudio), Track(kSeqTrackSequence)));
    TrackEvalNode* n = Nodes(s, 0);
    TrackEvalNode* audio = n->nextSibling;
    TrackEvalNode* nested = audio->nextSibling;
    EXPECT_EQ(GetReal(n, "posx"), 0);
    EXPECT_EQ(GetReal(n, "rotation"), 0);
    EXPECT_EQ(GetReal(n, "scalex"), 1);
    EXPECT_EQ(GetReal(n, "gain"), 1);
    EXPECT_EQ(GetReal(n, "pitch"), 1);
    EXPECT_EQ(GetReal(n, "falloff"), 0);
    EXPECT_EQ(GetReal(n, "imagespeed"), 1);
    EXPECT_EQ(RealsOf(Get(n, "colormultiply")), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(RealsOf(Get(n, "coloradd")), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(GetReal(audio, "spriteIndex"), -1);
    EXPECT_EQ(GetReal(n, "instanceID"), -4);
    EXPECT_EQ(GetReal(n, "frameSizeX"), -1);
    EXPECT_EQ(GetReal(nested, "sequence"), -1);
    EXPECT_EQ(GetReal(nested, "sequenceID"), -1);
    EXPECT_EQ(GetReal(n, "parent"), -1);
    EXPECT_EQ(Get(n, "track").obj, s->tracks);
    EXPECT_TRUE(ObjectsOf(Get(n, "activeTracks")).empty());
    Get(n, "activeTracks", 0);
    EXPECT_EQ(LastError(), "trying to access index 0 from an array with 0 elements");
    Get(n, "posx", 1);
    EXPECT_EQ(LastError(), "trying to index a property which is not an array");

    // Colours: [alpha, red, green, blue] in, packed 0xAARRGGBB.
    n->paramFlags = 0;
    Put(n, "colormultiply", Real(255));
    EXPECT_EQ(RealsOf(Get(n, "colormultiply")), (std::vector<double>{0, 0, 0, 1}));
    Put(n, "coloradd", Real(double(0x40FF8000u)));
    const std::vector<double> add = RealsOf(Get(n, "colouradd"));
    EXPECT_NEAR(add[0], 64 / 255.0, 1e-6);
    EXPECT_EQ(add[1], 1);
    EXPECT_NEAR(add[2], 128 / 255.0, 1e-6);
    EXPECT_EQ(add[3], 0);
    EXPECT_TRUE(n->paramFlags & (1u << kParamColourAdd));
    Put(n, "colourmultiply", Reals({1, 0.5, 0.25, 2}));
    EXPECT_EQ(RealsOf(Get(n, "colormultiply")), (std::vector<double>{1, 0.5, 0.25, 2}));
    Put(n, "coloradd", Reals({1, 1, 1}));
    EXPECT_EQ(LastError(), "Invalid array passed to colorAdd property");
    EXPECT_EQ(RealsOf(Get(n, "coloradd")), add);
    n->paramFlags = 0;
    Put(n, "colormultiply", Real(0.75), 1);
    EXPECT_EQ(n->colormultiply[0], 0.75f);
    EXPECT_EQ(n->paramFlags, 0u);
    Put(n, "colormultiply", Real(0.75), 4);
    EXPECT_EQ(LastError(), "Trying to access index 4 from an array with 4 elements");
    Get(n, "colormultiply", -1);
    EXPECT_EQ(LastError(), "trying to access index -1 from an array with 4 elements");

    // Transform writes rebuild the matrix without the parent's offset.
    Put(n, "scalex", Real(2));
    Put(n, "xorigin", Real(5));
    Put(n, "posx", Real(10));
    EXPECT_EQ(n->matrix.m[0], 2);
    EXPECT_EQ(n->matrix.m[5], 1);
    EXPECT_EQ(n->matrix.m[12], 0);
    EXPECT_TRUE(n->setMarks & kSeqMarkXOrigin);
    std::vector<double> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back(i);
    Put(n, "matrix", Reals(sixteen));
    EXPECT_EQ(RealsOf(Get(n, "matrix")), sixteen);
    EXPECT_EQ(n->posx, 10);
    EXPECT_EQ(n->paramFlags & (1u << 8 | 1u << 14 | 1u << 15), 1u << 8 | 1u << 14 | 1u << 15);
    Put(n, "matrix", Reals(std::vector<double>(15, 0)));
    EXPECT_EQ(LastError(), "Invalid array passed to matrix property");
    Put(n, "matrix", Real(1), 16);
    EXPECT_EQ(LastError(), "Trying to access index 16 from an array with 16 elements");
    Put(n, "posx", Real(10));
    EXPECT_EQ(n->matrix.m[12], 0);
    // The rotation turns degrees into radians by one float product.
    Put(n, "scalex", Real(1));
    Put(n, "rotation", Real(10));
    EXPECT_EQ(n->matrix.m[4], std::sin(10.0f * 0.017453292f));
    EXPECT_EQ(n->matrix.m[1], -std::sin(10.0f * 0.017453292f));
    Put(n, "imageindex", Real(3));
    EXPECT_TRUE(n->setMarks & kSeqOverrideImageIndex);
    // Text members belong to text tracks; writes elsewhere are ignored.
    Put(n, "frameSizeX", Real(40));
    EXPECT_EQ(GetReal(n, "frameSizeX"), -1);
    // Read-only members.
    for (const char* name : {"track", "parent", "activeTracks"}) {
        Put(n, name, Real(1));
        EXPECT_EQ(LastError(), "Unable to set property") << name;
    }
}

}  // namespace
