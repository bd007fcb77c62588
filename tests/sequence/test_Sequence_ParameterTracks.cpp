// Real and colour tracks: the rows their keyframes give (value plateaus,
// stretched keys, curve spans), reading a row, colour packing, rebuilds
// after edits, the integral of a row, and the keyframe lookups.
#include <gtest/gtest.h>

#include <vector>

#include "Curve_TestSupport.h"

namespace {

// Gives real and colour tracks a few keyframes and checks the points, values and areas that come
// out. Keyframes are first turned into rows of x and y points, one row per channel; EvaluateRow
// and EvaluateParameter build the rows when needed and then read one at a given head. IntegrateRow
// only reads rows that already exist, so an evaluation has to come before it. A built row stays
// until the keyframe store reports a change, which is why edits to a curve show up for real keys
// and not for colour keys.
class ParameterTracks : public SeqMemberFixture {
protected:
    static std::vector<std::pair<float, float>> Row(CSequenceBaseTrack* t, int32_t row, float length = 30)
    {
        float v = 0;
        // Called for its effect of building the row; the value read at head 0 is thrown away. If
        // the row was not built, the copy below is skipped and the list comes back empty.
        t->EvaluateRow(row, 0, length, &v);
        std::vector<std::pair<float, float>> out;
        if (size_t(row) < t->rows.size())
            for (const CurveSample& s : t->rows[size_t(row)].points) out.emplace_back(s.x, s.y);
        return out;
    }
    static float At(CSequenceBaseTrack* t, float head, int32_t row = 0, float length = 30)
    {
        // A value no test expects, so a failed read also shows up in the caller's comparison.
        float v = -99;
        EXPECT_TRUE(t->EvaluateParameter(row, head, length, &v));
        return v;
    }
    using Points = std::vector<std::pair<float, float>>;
};

TEST_F(ParameterTracks, RowsFromValueKeys)
{
    // A real key of length 4 at 0 holds to 0 + 4 = 4, a colour key to 3. When stretched up to a
    // key at 10, a real row gets two points at 10, the old value and then the new one, while a
    // colour row stops at 9. A stretched last key in a length of 30 runs to 31. A key of length 1
    // gives a single point.
    struct Case {
        const char* what;
        int32_t type;
        std::vector<std::tuple<float, float, bool, float>> keys;  // frame, length, stretch, value
        Points want;
    } cases[] = {
        {"short keys give their start", kSeqTrackReal, {{0, 1, false, 0}, {10, 1, false, 1}}, {{0, 0}, {10, 1}}},
        {"a plateau to frame + length", kSeqTrackReal, {{0, 4, false, 2}, {10, 1, false, 6}}, {{0, 2}, {4, 2}, {10, 6}}},
        {"colour plateaus end a frame earlier", kSeqTrackColour, {{0, 4, false, 0}, {10, 1, false, 0}},
         {{0, 0}, {3, 0}, {10, 0}}},
        {"stretched real steps at the next key", kSeqTrackReal, {{0, 1, true, 1}, {10, 1, false, 3}},
         {{0, 1}, {10, 1}, {10, 3}}},
        {"stretched colour holds to a frame before", kSeqTrackColour, {{0, 1, true, 0}, {10, 1, false, 0}},
         {{0, 0}, {9, 0}, {10, 0}}},
        {"a stretched last key holds to length + 1", kSeqTrackReal, {{5, 1, true, 4}}, {{5, 4}, {31, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSequenceBaseTrack* t = SequenceTrack_New(c.type);
        for (auto [frame, length, stretch, value] : c.keys)
            AddParamKeyframe(t, frame, length, stretch, {ParamKey{0, value, 0x00000000u}});
        // Compared exactly, so the order of two points that share an x matters too.
        EXPECT_EQ(Row(t, 0), c.want);
    }
}

TEST_F(ParameterTracks, ReadingARow)
{
    CSequenceBaseTrack* t = SequenceTrack_New(kSeqTrackReal);
    AddParamKeyframe(t, 0, 1, false, {ParamKey{0, 0}});
    AddParamKeyframe(t, 10, 1, false, {ParamKey{0, 1}});
    EXPECT_EQ(At(t, 5), 0);  // hold
    // No stamp is needed for this: the mode is applied when the row is read, not when it is built.
    t->interpolation = 1;
    EXPECT_EQ(At(t, 5), 0.5f);
    // Outside the points the row does not extrapolate: it gives the first value before them and
    // the last one after them.
    EXPECT_EQ(At(t, -4), 0);
    EXPECT_EQ(At(t, 40), 1);
    EXPECT_EQ(At(t, 10), 1);
    CSequenceBaseTrack* p = SequenceTrack_New(kSeqTrackReal);
    p->interpolation = 1;
    AddParamKeyframe(p, 0, 4, false, {ParamKey{0, 2}});
    AddParamKeyframe(p, 10, 1, false, {ParamKey{0, 6}});
    // The points are (0, 2), (4, 2) and (10, 6), so the slope starts only at the plateau's end: 2
    // + 4 * (7 - 4) / (10 - 4) = 4.
    EXPECT_EQ(At(p, 7), 4);
    // Several points at one x: the last of them.
    CSequenceBaseTrack* s = SequenceTrack_New(kSeqTrackReal);
    AddParamKeyframe(s, 0, 1, true, {ParamKey{0, 1}});
    AddParamKeyframe(s, 10, 1, false, {ParamKey{0, 3}});
    // The row holds (10, 1) and (10, 3); taking the last makes the new key win on its own frame.
    EXPECT_EQ(At(s, 10), 3);
    // A disabled track, or one without keyframes, gives nothing.
    float v = -1;
    EXPECT_FALSE(SequenceTrack_New(kSeqTrackReal)->EvaluateParameter(0, 0, 30, &v));
    s->SetTag(kTrackTagDisable);
    EXPECT_FALSE(s->EvaluateParameter(0, 0, 30, &v));
    // Neither failed read wrote to v, so a caller keeps its earlier value.
    EXPECT_EQ(v, -1);
    // A linked track reads the end of its chain.
    CSequenceBaseTrack* linked = SequenceTrack_New(kSeqTrackReal);
    linked->SetTag(kTrackTagLink, p->trackId);
    // The linked track itself was left in hold mode, which would give 2 here. Reading 4 shows that
    // the interpolation is taken from the end of the chain along with the keys.
    EXPECT_EQ(At(linked, 7), 4);
}

TEST_F(ParameterTracks, ColourPackingAndCurveKeys)
{
    // alpha 1, red 1, green 0.5, blue 0 as four curve channels.
    CAnimCurve* rgba = Curve({Channel(0, {{0, 255}, {1, 255}}), Channel(0, {{0, 255}, {1, 255}}),
                              Channel(0, {{0, 127.5f}, {1, 127.5f}}), Channel(0, {{0, 0}, {1, 0}})});
    CSequenceBaseTrack* t = SequenceTrack_New(kSeqTrackColour);
    AddParamKeyframe(t, 0, 10, false, {ParamKey{0, 0, 0, rgba->index}});
    uint32_t word = 0;
    ASSERT_TRUE(t->EvaluateParameter(0, 5, 30, &word));
    // Alpha is the top byte, then blue, green and red. Green is 0.5 * 255 = 127.5, cut to 127,
    // which is 7F.
    EXPECT_EQ(word, 0xFF007FFFu);
    // Row values outside 0..1 clamp.
    CSequenceBaseTrack* c = SequenceTrack_New(kSeqTrackColour);
    // The curve has only two channels, so green and blue fall back to the last one, just as red
    // uses it. Dividing by 255 turns 306 into 1.2 and -76.5 into -0.3.
    AddParamKeyframe(c, 0, 10, false, {ParamKey{0, 0, 0, Curve({Channel(0, {{0, 306}, {1, 306}}),
                                                                 Channel(0, {{0, -76.5f}, {1, -76.5f}})})->index}});
    ASSERT_TRUE(c->EvaluateParameter(0, 5, 30, &word));
    EXPECT_EQ(word, 0xFF000000u);  // alpha 1.2 -> 255; the rest -0.3 -> 0

    // A colour track through a curve from 0 to 255 runs a component from 0
    // to 1; editing a point of its curve does not rebuild the row (a colour
    // keyframe follows its keys, not their curves).
    CAnimCurveChannel* ramp = Channel(0, {{0, 0}, {1, 255}});
    CSequenceBaseTrack* fade = SequenceTrack_New(kSeqTrackColour);
    fade->interpolation = 1;
    AddParamKeyframe(fade, 0, 10, false, {ParamKey{0, 0, 0, -1, Curve({ramp}, false)}});
    ASSERT_TRUE(fade->EvaluateParameter(0, 0, 30, &word));
    EXPECT_EQ(word >> 24, 0u);
    ASSERT_TRUE(fade->EvaluateParameter(0, 10, 30, &word));
    EXPECT_EQ(word >> 24, 255u);
    Put(ramp->points[1], "value", Real(0));
    ASSERT_TRUE(fade->EvaluateParameter(0, 10, 30, &word));
    // Still 255 although the curve now ends at 0: the old row is being read, because a colour key
    // does not pass on the stamps of its curve.
    EXPECT_EQ(word >> 24, 255u);

    // Real keys alike: span 10 from length 10.9, edits rebuild.
    CAnimCurveChannel* line = Channel(0, {{0, 0}, {1, 1}});
    CAnimCurve* curve = Curve({line});
    CSequenceBaseTrack* r = SequenceTrack_New(kSeqTrackReal);
    r->interpolation = 1;
    AddParamKeyframe(r, 5, 10.9f, false, {ParamKey{0, 0, 0, curve->index}});
    // The length 10.9 is cut to 10, so the curve's x of 1 lands on 5 + 10 = 15 and not on 15.9.
    EXPECT_EQ(Row(r, 0), (Points{{5, 0}, {15, 1}}));
    Put(line->points[1], "value", Real(3));
    // The same kind of edit does reach a real key through its table curve, so this read rebuilds
    // the row first.
    EXPECT_EQ(At(r, 15), 3);
    // A stretched curve key spans to the next key, truncated.
    CSequenceBaseTrack* st = SequenceTrack_New(kSeqTrackReal);
    AddParamKeyframe(st, 5, 1, true, {ParamKey{0, 0, 0, curve->index}});
    AddParamKeyframe(st, 12.5f, 1, false, {ParamKey{0, 9}});
    // The gap of 12.5 - 5 = 7.5 is cut to 7, so the curve ends at 12. Its end value is 3 because
    // the curve is shared and was edited above.
    EXPECT_EQ(Row(st, 0), (Points{{5, 0}, {12, 3}, {12.5f, 9}}));
}

TEST_F(ParameterTracks, KeyChoiceChannelsAndMissingCurves)
{
    // Has to exist before the rows are built, since the messages are printed during the build.
    ConsoleCapture console;
    CAnimCurve* one = Curve({Channel(0, {{0, 7}, {1, 7}})});
    CSequenceBaseTrack* t = SequenceTrack_New(kSeqTrackReal);
    // Keyframe 0 has only a value key on channel 0: nothing for row 1.
    AddParamKeyframe(t, 0, 1, false, {ParamKey{0, 2}});
    // Keyframe 10's first key has a one-channel curve: row 1 takes its last
    // channel.
    AddParamKeyframe(t, 10, 2, false, {ParamKey{0, 0, 0, one->index}});
    // Keyframe 20 names a curve outside the table.
    AddParamKeyframe(t, 20, 2, false, {ParamKey{0, 0, 0, 99}, ParamKey{1, 0, 0, 99}});
    // Asking row 1 builds rows 0 and 1.
    EXPECT_EQ(Row(t, 1), (Points{{10, 7}, {12, 7}}));
    ASSERT_EQ(t->rows.size(), 2u);
    // The points are (0, 2), (10, 7) and (12, 7). The keyframe at 20 adds none, as its curve is
    // not found.
    EXPECT_EQ(t->rows[0].count, 3);
    // One message for each of the two rows, since each looks up the missing curve for itself. Take
    // also empties the capture, so the check further down sees only newer output.
    EXPECT_EQ(console.Take(), "Could not find anim curve.\nCould not find anim curve.\n");
    // A curve without channels adds nothing, silently.
    CSequenceBaseTrack* e = SequenceTrack_New(kSeqTrackReal);
    AddParamKeyframe(e, 0, 2, false, {ParamKey{0, 0, 0, Curve({})->index}});
    float v = 0;
    EXPECT_FALSE(e->EvaluateParameter(0, 1, 30, &v));
    EXPECT_EQ(console.Take(), "");
}

TEST_F(ParameterTracks, IntegralOfARow)
{
    // A step row holds each value up to the next point, so 0 to 12 over (0, 0), (10, 2) is 0 * 10
    // + 2 * 2 = 4. A linear row uses the mean height: from 5 to 10 that is (1 + 2) / 2 * 5 = 7.5.
    // The end values carry on outside the points, so 0 to 15 before a first point of 2 gives 30. A
    // negative total becomes 0, except in a row of one point, where -2 * 5 stays -10.
    struct Case {
        const char* what;
        Points points;
        int32_t interpolation;
        float from, to, want;
    } cases[] = {
        {"one point", {{0, 1.5f}}, 0, 20, 24, 6},
        {"step inside", {{0, 1}, {10, 1}}, 0, 2, 6, 4},
        {"step past the end", {{0, 1}, {10, 1}}, 0, 8, 14, 6},
        {"linear whole", {{0, 0}, {10, 2}}, 1, 0, 10, 10},
        {"linear second half", {{0, 0}, {10, 2}}, 1, 5, 10, 7.5f},
        {"linear first half", {{0, 0}, {10, 2}}, 1, 0, 5, 2.5f},
        {"only interpolation 1 is linear", {{0, 0}, {10, 2}}, 2, 0, 10, 0},
        {"negative interpolation steps", {{0, 0}, {10, 2}}, -1, 0, 12, 4},
        {"step whole", {{0, 0}, {10, 2}}, 0, 0, 10, 0},
        {"step and after", {{0, 0}, {10, 2}}, 0, 0, 12, 4},
        {"before the first point", {{10, 2}, {20, 2}}, 0, 0, 15, 30},
        {"wholly after", {{0, 2}, {10, 2}}, 0, 20, 25, 10},
        {"from = to", {{0, 2}, {10, 2}}, 0, 5, 5, 0},
        {"from > to", {{0, 2}, {10, 2}}, 0, 6, 5, 0},
        {"negative area", {{0, -2}, {10, -2}}, 0, 0, 5, 0},
        {"one negative point is not floored", {{0, -2}}, 0, 0, 5, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSequenceBaseTrack* t = SequenceTrack_New(kSeqTrackReal);
        // The key is there only because a track without keyframes gives no integral; its own value
        // plays no part in the result.
        AddParamKeyframe(t, 0, 1, false, {ParamKey{0, 0}});
        t->interpolation = c.interpolation;
        // Replaces the rows with a hand-made one. This works because IntegrateRow takes the rows
        // as they are and does not build them from the key.
        t->rows.assign(1, TrackRow{});
        for (auto [x, y] : c.points) t->AddRowPoint(0, x, y);
        // Starts at -1 so that a result of 0 is known to have been written.
        float out = -1;
        ASSERT_TRUE(t->IntegrateRow(0, c.from, c.to, &out));
        EXPECT_FLOAT_EQ(out, c.want);
    }
    float out = -1;
    EXPECT_FALSE(SequenceTrack_New(kSeqTrackReal)->IntegrateRow(0, 0, 5, &out));
    EXPECT_EQ(out, -1);
    // A disabled track, a row never built and a null out give nothing.
    CSequenceBaseTrack* d = SequenceTrack_New(kSeqTrackReal);
    AddParamKeyframe(d, 0, 1, false, {ParamKey{0, 2}});
    EXPECT_FALSE(d->IntegrateRow(0, 0, 5, &out));  // row 0 not built yet
    float v = 0;
    // This read builds row 0, after which the same integral that just failed succeeds: a single
    // point of 2 over 5 frames gives 10.
    ASSERT_TRUE(d->EvaluateParameter(0, 0, 30, &v));
    EXPECT_TRUE(d->IntegrateRow(0, 0, 5, &out));
    EXPECT_FLOAT_EQ(out, 10);
    EXPECT_FALSE(d->IntegrateRow(0, 0, 5, nullptr));
    // Reset because out still holds 10 from above; the last check needs a value that only a write
    // could change.
    out = -1;
    d->SetTag(kTrackTagDisable);
    EXPECT_FALSE(d->IntegrateRow(0, 0, 5, &out));
    EXPECT_EQ(out, -1);
}

TEST_F(ParameterTracks, KeyframeLookups)
{
    CSequenceBaseTrack* t = SequenceTrack_New(kSeqTrackReal);
    AddParamKeyframe(t, 0, 5, false, {ParamKey{}});
    AddParamKeyframe(t, 10, 5, false, {ParamKey{}});
    const IKeyframeStore* s = t->keyframeStore;
    // A keyframe covers its start but not its end, so the first one runs from 0 up to 5 and frame
    // 7 falls in the gap.
    EXPECT_EQ(s->FindKeyframeAt(4.9f, 15), 0);
    EXPECT_EQ(s->FindKeyframeAt(7, 15), -1);
    EXPECT_EQ(s->FindKeyframeAt(10, 15), 1);
    // The end is included when it is also the sequence's length: 15 belongs to the key at 10 when
    // the length is 15, but not when it is 20.
    EXPECT_EQ(s->FindKeyframeAt(15, 15), 1);
    EXPECT_EQ(s->FindKeyframeAt(15, 20), -1);
    CSequenceBaseTrack* u = SequenceTrack_New(kSeqTrackReal);
    AddParamKeyframe(u, 0, 2, false, {ParamKey{}});
    AddParamKeyframe(u, 5, 1, true, {ParamKey{}});
    AddParamKeyframe(u, 10, 5, false, {ParamKey{}});
    // The key at 5 has length 1, but being stretched it covers everything up to the key at 10.
    EXPECT_EQ(u->keyframeStore->FindKeyframeAt(7, 30), 1);
    EXPECT_EQ(u->keyframeStore->FindKeyframeAt(12, 30), 2);
    // A stretched length stops one frame short of the next key: 10 - 5 - 1 = 4, not the stored 1.
    EXPECT_EQ(u->keyframeStore->GetKeyframeLength(1, 30), 4);
    // An index past the last keyframe gives 0 and is not an error.
    EXPECT_EQ(u->keyframeStore->GetKeyframeLength(7, 30), 0);
    CSequenceBaseTrack* v = SequenceTrack_New(kSeqTrackReal);
    AddParamKeyframe(v, 0, 1, true, {ParamKey{}});
    AddParamKeyframe(v, 10, 1, true, {ParamKey{}});
    EXPECT_EQ(v->keyframeStore->GetKeyframeLength(0, 30), 9);
    // With no next key the sequence's length takes its place: 30 - 10 - 1 = 19.
    EXPECT_EQ(v->keyframeStore->GetKeyframeLength(1, 30), 19);
}

}  // namespace
