// Animation curves: the curve table, the sample fills by curve type, the
// evaluation with its mended edges (fewer than two samples, too many
// samples), lazy rebuilds after point edits, and the script members.
#include <gtest/gtest.h>

#include <cmath>

#include "Curve_TestSupport.h"

namespace {

// Checks animation curves from the table that numbers them down to the samples a channel is
// evaluated from. Evaluate turns a channel's points into cached samples when needed and reads the
// value off them, so tests that inspect samples evaluate first. Edits go through the script
// members with Put, and the next evaluation has to reflect them. Refused fills are read from the
// console, refused member accesses from LastError.
class Curves : public SeqMemberFixture {};

TEST_F(Curves, TableDoublesAndReusesTheLowestSlot)
{
    std::vector<int32_t> capacities;
    CAnimCurve* made[5];
    for (int i = 0; i < 5; ++i) {
        made[i] = CAnimCurveManager::CreateCurve();
        // Holds only if the table is empty when the test starts.
        EXPECT_EQ(made[i]->index, i);
        capacities.push_back(CAnimCurveManager::SlotCount());
    }
    // The table doubles when full: the third curve takes it from 2 slots to 4, the fourth still
    // fits, and the fifth takes it to 8.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    CAnimCurveManager::RemoveCurve(made[1]);
    EXPECT_EQ(made[1]->index, -1);
    EXPECT_EQ(CAnimCurveManager::CurveCount(), 4);
    EXPECT_FALSE(CAnimCurveManager::ContainsCurve(made[1]));
    // Slots 1, 5, 6 and 7 are free at this point, and the lowest is taken.
    EXPECT_EQ(CAnimCurveManager::CreateCurve()->index, 1);
    made[3]->name = "swing";
    EXPECT_EQ(CAnimCurveManager::Find("swing"), 3);
    EXPECT_EQ(CAnimCurveManager::Find("Swing"), -1);
    // Curves without a name answer no name, not even the empty one.
    EXPECT_EQ(CAnimCurveManager::Find(""), -1);
    made[4]->name = std::string();
    // Having no name and having an empty name are different: only slot 4 was given an empty
    // string, so only it matches.
    EXPECT_EQ(CAnimCurveManager::Find(""), 4);
}

// The position is clamped to 0..1 before the lookup, but the value is not limited to the points.
// With points (0.5, 0) and (1, 10) the slope is 20, so position 0 lies half a unit before the
// first point and gives -10.
TEST_F(Curves, EvaluationOfLinearChannels)
{
    struct Case {
        const char* what;
        std::vector<PointDesc> points;
        float at;
        float want;
    } cases[] = {
        {"inside", {{0, 0}, {1, 10}}, 0.25f, 2.5f},
        {"below 0 clamps", {{0, 0}, {1, 10}}, -3, 0},
        {"above 1 clamps", {{0, 0}, {1, 10}}, 7, 10},
        {"the first span's line continues", {{0.5f, 0}, {1, 10}}, 0, -10},
        {"equal positions give the first value", {{0.5f, 3}, {0.5f, 9}}, 0.7f, 3},
        {"NaN counts as 0", {{0, 4}, {1, 10}}, NAN, 4},
        {"no points give 0", {}, 0.5f, 0},
        {"one point gives its value", {{0.3f, 7}}, 0.9f, 7},
        {"type 7 samples as linear", {{0, 0}, {1, 10}}, 0.5f, 5},
    };
    for (const Case& c : cases) {
        // The first letter of the description picks the channel type: a t means type 7. That
        // covers the last row and also the one on the first span's line, so the wording of a new
        // row matters.
        CAnimCurveChannel* channel = Channel(c.what[0] == 't' ? 7 : 0, c.points);
        EXPECT_FLOAT_EQ(channel->Evaluate(c.at), c.want) << c.what;
    }
}

TEST_F(Curves, SmoothFillsSampleCountsAndShapes)
{
    const std::vector<PointDesc> three = {{0, 0}, {0.5f, 1}, {1, 0}};
    CAnimCurveChannel* bezier = Channel(2, three);
    bezier->Evaluate(0);
    // Two spans of 32 samples and the closing point make 65: a Bezier span takes twice the
    // iterations, here 16.
    ASSERT_EQ(bezier->samples.size(), 65u);
    EXPECT_EQ(bezier->samples.back().x, 1);
    EXPECT_EQ(bezier->samples.back().y, 0);
    // Without handles each span eases: the midpoint of the first span lies
    // halfway in x and y.
    EXPECT_FLOAT_EQ(bezier->samples[16].x, 0.25f);
    EXPECT_FLOAT_EQ(bezier->samples[16].y, 0.5f);

    CAnimCurveChannel* cr = Channel(1, three);
    cr->Evaluate(0);
    // Catmull-Rom takes one sample per iteration, so two spans of 16 and the closing point make
    // 33.
    ASSERT_EQ(cr->samples.size(), 33u);
    EXPECT_EQ(cr->samples.back().x, 1);
    for (int span = 0; span < 2; ++span) {
        const CurveSample& first = cr->samples[size_t(16 * span)];
        EXPECT_NEAR(first.x, three[size_t(span)].x, 1e-5);
        EXPECT_NEAR(first.y, three[size_t(span)].y, 1e-5);
        for (int j = 0; j < 16; ++j) {
            const CurveSample& s = cr->samples[size_t(16 * span + j)];
            EXPECT_LE(s.x, three[size_t(span + 1)].x);
            // The first sample of a span is left out, as span 0 has nothing before it to compare
            // with.
            if (j > 0) {
                EXPECT_GE(s.x, cr->samples[size_t(16 * span + j - 1)].x);
            }
        }
    }
    // Equal values: a straight line at that value.
    CAnimCurveChannel* flat = Channel(1, {{0, 5}, {0.4f, 5}, {1, 5}});
    for (float at : {0.0f, 0.2f, 0.7f, 1.0f}) EXPECT_NEAR(flat->Evaluate(at), 5, 1e-5) << at;

    // Iterations 4 on a two-point Bezier: 9 samples; 0 or less: the last
    // point only.
    CAnimCurveChannel* two = Channel(2, {{0, 0}, {1, 1}});
    two->iterations = 4;
    two->Evaluate(0.5f);
    // One span of 2 times 4 samples, plus the closing point.
    EXPECT_EQ(two->samples.size(), 9u);
    CAnimCurveChannel* none = Channel(1, {{0, 0}, {1, 8}}, -3);
    // The single sample is the last point, so even position 0.1 gives its value 8.
    EXPECT_EQ(none->Evaluate(0.1f), 8);
    EXPECT_EQ(none->samples.size(), 1u);
}

TEST_F(Curves, FillsThatCannotBeMadeLeaveTheCacheEmptyAndSayWhy)
{
    ConsoleCapture console;
    CAnimCurveChannel* lone = Channel(2, {{0, 3}});
    EXPECT_EQ(lone->Evaluate(0.5f), 0);
    // Nothing was cached, so the second evaluation tries again and prints the message a second
    // time. A linear channel with one point gives that point's value instead of 0.
    EXPECT_EQ(lone->Evaluate(0.5f), 0);
    EXPECT_EQ(console.Take(), "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n"
                              "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
    Channel(1, {{0, 3}})->Evaluate(0);
    EXPECT_EQ(console.Take(), "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
    for (int32_t type : {1, 2}) {
        // By the counts above, one span would need 1000000001 samples for type 1 and 2000000001
        // for type 2.
        CAnimCurveChannel* huge = Channel(type, {{0, 0}, {1, 1}}, 1000000000);
        EXPECT_EQ(huge->Evaluate(0.5f), 0);
        EXPECT_TRUE(huge->samples.empty());
        EXPECT_EQ(console.Take(), "Cannot evaluate animation curve, too many samples\n");
    }
}

TEST_F(Curves, PointEditsReshapeTheNextEvaluation)
{
    CAnimCurveChannel* c = Channel(0, {{0, 0}, {1, 10}});
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 5);
    Put(c->points[1], "value", Real(20));
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 10);
    // A second edit after a rebuild shows that each change is noticed, not just the first.
    Put(c->points[1], "value", Real(40));
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 20);
    Put(c->points[0], "posx", Str("0.5"));
    // The string was read as the number 0.5, so the line now runs from (0.5, 0) to (1, 40) and is
    // at 20 halfway.
    EXPECT_FLOAT_EQ(c->Evaluate(0.75f), 20);
    // A curve sees its channel's change.
    CAnimCurve* curve = Curve({c});
    // Taken after the curve is built, so only the edit of the point, passed on through its
    // channel, can make it out of date.
    const int64_t stamp = curve->changeStamp;
    Put(c->points[1], "value", Real(0));
    EXPECT_TRUE(curve->ChangedSince(stamp));
}

TEST_F(Curves, ChannelAndPointMembers)
{
    auto* channel = new CAnimCurveChannel();
    EXPECT_EQ(GetReal(channel, "type"), 0);
    EXPECT_EQ(GetReal(channel, "iterations"), 16);
    EXPECT_TRUE(ObjectsOf(Get(channel, "points")).empty());
    auto* point = new CCurvePoint();
    EXPECT_EQ(GetReal(point, "posx"), 0);
    EXPECT_EQ(GetReal(point, "value"), 0);

    CAnimCurveChannel* c = Channel(0, {{0, 0}, {0.5f, 1}, {1, 2}});
    c->Evaluate(0);
    const std::vector<CCurvePoint*> old = c->points;
    // Refused whole: element 2 is a number.
    Put(c, "points", Array({Obj(point), Obj(point), Real(3)}));
    EXPECT_EQ(LastError(), "Entry 2 in array passed to points property is not a point");
    EXPECT_EQ(c->points, old);
    // The refused write also leaves the cache alone: a linear channel keeps one sample per point,
    // so three remain.
    EXPECT_EQ(c->samples.size(), 3u);
    // Numbers and strings are ignored; an index is refused.
    Put(c, "points", Real(4));
    Put(c, "points", Str("x"));
    EXPECT_EQ(c->points, old);
    Put(c, "points", Array({}), 0);
    EXPECT_EQ(LastError(), "Can't currently set an individual element of the points property");
    Get(c, "points", 5);
    EXPECT_EQ(LastError(), "Trying to access entry 5 in an array with 3 elements");
    EXPECT_EQ(Get(c, "points", 1).obj, old[1]);
    // Two reads: two arrays, the same points.
    RValue a = Get(c, "points"), b = Get(c, "points");
    EXPECT_NE(a.arr, b.arr);
    EXPECT_EQ(ObjectsOf(a), ObjectsOf(b));
    // Type 7 stays 7 and empties the cache.
    Put(c, "type", Real(7));
    EXPECT_EQ(GetReal(c, "type"), 7);
    EXPECT_TRUE(c->samples.empty());
    // An empty array is a valid value and removes all points. It comes this late because the
    // checks above need the three points.
    Put(c, "points", Array({}));
    EXPECT_TRUE(c->points.empty());
    EXPECT_EQ(c->Evaluate(0.5f), 0);
    Get(c, "type", 0);
    EXPECT_EQ(LastError(), "trying to index a property which is not an array");

    CAnimCurve* curve = Curve({c});
    Put(curve, "channels", Array({Obj(c), Obj(point)}));
    EXPECT_EQ(LastError(), "Entry 1 in array passed to channels property is not an animation curve channel");
    // The channel at entry 0 was acceptable, but one wrong entry refuses the whole array and the
    // curve keeps what it had.
    EXPECT_EQ(curve->channels.size(), 1u);
    Put(curve, "channels", Array({}));
    EXPECT_TRUE(curve->channels.empty());
    Put(curve, "name", Str("pulse"));
    RValue name = Get(curve, "name");
    EXPECT_EQ(TextOf(name), "pulse");
    RValue_Release(&name);
}

}  // namespace
