// The heap goal as a bound: a program that replaces its live structs faster
// than capped collection calls can pay keeps the heap (objects and value
// cells) below the goal times its live data at every frame, with and
// without the collector thread, because each call pays what the
// allocation since the previous one owes, whatever its time. The calls are
// made unable to pay anything beyond that (no budget, no longest call: every
// clock reading is past both), so nothing here depends on the machine's
// speed; switched off, the assist leaves the same churn unbounded.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "GC_TestSupport.h"
#include "script/GC_State.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"

namespace {

constexpr int32_t kLive = 6000;
constexpr int32_t kAnchors = 64;

struct ChurnCase {
    const char* name;
    int32_t perFrame;  // structs replaced every frame
    bool thread;
    bool dropAll;      // every 50th frame replaces the whole list at once
    double goal = 2.0;     // the heap goal set (values out of range mean 2)
    int64_t budget = 0;    // the marking budget set (microseconds)
};

class GCPacerTest : public GCFixture, public ::testing::WithParamInterface<ChurnCase> {
protected:
    RefDynamicArrayOfRValue* m_list = nullptr;
    std::vector<VXObjectBase*> m_anchors;  // never replaced: what the structs link to
    int32_t m_settled = 0;                 // the table's count with only the live data
    int64_t m_settledCells = 0;            // and the value cells in use then
    std::mt19937 m_random{11};

    void SetUp() override
    {
        GCFixture::SetUp();
        // The verifier walks the whole heap; here it runs between passes.
        GC_SetVerifyEachCall(false);
        RefDynamicArrayOfRValue* anchors = RefDynamicArrayOfRValue::Create();
        SetArrayMember(m_global, "anchors", anchors);
        anchors->DecRef();
        RValue view = Kind(VALUE_ARRAY);
        view.arr = anchors;
        for (int32_t i = 0; i < kAnchors; ++i) {
            RValue v = Kind(VALUE_OBJECT);
            v.obj = NewStruct();
            view.ArraySetElement(&v, nullptr, i);
            m_anchors.push_back(v.obj);
        }
        m_list = RefDynamicArrayOfRValue::Create();
        SetArrayMember(m_global, "list", m_list);
        m_list->DecRef();
        for (int32_t i = 0; i < kLive; ++i) Replace(i);
        // Old and settled, as a loaded game's heap is.
        for (int i = 0; i < 3; ++i) GC_FullCollect();
        m_settled = GCObjectTable_Get().count;
        m_settledCells = GCValueCell_InUse();
        if (GetParam().thread) GC_StartThread();
        GCCollectorState& s = GC_State();
        GC_SetTargetFrameTime(GetParam().budget);
        GC_SetHeapGoal(GetParam().goal);
        s.longestCall = 0;
    }

    void TearDown() override
    {
        GCCollectorState& s = GC_State();
        s.longestCall = kGCLongestCall;
        s.assist = true;
        GC_SetHeapGoal(2.0);
        GCFixture::TearDown();
    }

    // A struct with two members (two value cells), one a link to an old
    // struct, replacing element i of the list (the old one becomes garbage).
    void Replace(int32_t i)
    {
        RValue v = Kind(VALUE_OBJECT);
        v.obj = NewStruct();
        v.obj->AddReal("x", i, VALUE_FLAG_MEMBER);
        v.obj->AddObject("anchor", m_anchors[m_random() % kAnchors], VALUE_FLAG_MEMBER);
        RValue view = Kind(VALUE_ARRAY);
        view.arr = m_list;
        view.ArraySetElement(&v, nullptr, i);
    }

    // Runs the churn for `frames` frames; returns the first frame whose heap
    // passed its bound (-1: none), with what it was in *what.
    int Churn(int frames, std::string* what)
    {
        const ChurnCase& c = GetParam();
        const GCCollectorState& s = GC_State();
        for (int frame = 0; frame < frames; ++frame) {
            const int32_t n = c.dropAll && frame % 50 == 49 ? kLive : c.perFrame;
            for (int32_t k = 0; k < n; ++k) Replace(c.dropAll && n == kLive ? k : int32_t(m_random() % kLive));
            // The bound: the goal times the live data the last full pass
            // found (at least what the list holds; a pass may count what
            // the program let go while it ran), plus what one frame
            // allocates before its call pays for it.
            const double live = double(std::max<int64_t>(s.liveObjects, m_settled));
            const double objectBound = std::max(live * 2.0, live + 4096.0) + n;
            const double liveCells = double(std::max(s.liveCells, m_settledCells));
            const double cellBound = std::max(liveCells * 2.0, liveCells + 4096.0) + 3.0 * n;
            const double objects = GCObjectTable_Get().count;
            const double cells = double(GCValueCell_InUse());
            if (objects > objectBound || cells > cellBound) {
                *what = "frame " + std::to_string(frame) + ": " + std::to_string(int64_t(objects)) + " objects (bound " +
                        std::to_string(int64_t(objectBound)) + "), " + std::to_string(int64_t(cells)) +
                        " cells (bound " + std::to_string(int64_t(cellBound)) + ")";
                return frame;
            }
            GC_FrameCollect(-1);
            if (s.passFinished) GC_VerifyAfterCall();
        }
        return -1;
    }
};

TEST_P(GCPacerTest, TheHeapStaysWithinTheGoalAtEveryFrame)
{
    std::string what;
    EXPECT_EQ(Churn(200, &what), -1) << what;
    // Nothing the program let go outlives a full collection.
    GC_FullCollect();
    EXPECT_EQ(GCObjectTable_Get().count, m_settled);
}

// A churn the assist can pay over many calls (a percent a frame): a full
// pass is paced over calls, none finished in the call that began it (a
// catch-up once the heap has no room left), which happened when a young
// pass went past its estimate (its cards and remembered holders stored into
// again and again while it ran) and, paying nothing more, ran on across the
// full pass's trigger up to the ceiling.
class GCPacerSpreadTest : public GCPacerTest {
protected:
    // A frame's collection call. The collector thread then finishes what
    // it was handed (the survey of the sweep's range, the objects to
    // destroy) before the next frame, so that what a pass pays and how
    // long it lasts are the same whatever else the machine runs: the
    // share of the sweep left to the main thread follows the survey.
    void CollectFrame()
    {
        GC_FrameCollect(-1);
        if (!GetParam().thread) return;
        while (GCSurvey_Pending()) std::this_thread::yield();
        GCThread_WaitIdle();
    }
};

TEST_P(GCPacerSpreadTest, FullPassesSpreadOverCallsAsTheChurnGoesOn)
{
    const GCCollectorState& s = GC_State();
    int fullPasses = 0;
    for (int frame = 0; frame < 600; ++frame) {
        for (int32_t k = 0; k < GetParam().perFrame; ++k) {
            const int32_t i = int32_t(m_random() % kLive);
            Replace(i);
            // Two old structs are told of new ones, as a game's links are.
            for (int link = 0; link < 2; ++link) {
                VXObjectBase* holder = m_list->ElementAt(int32_t(m_random() % kLive))->obj;
                holder->AddObject("next", m_list->ElementAt(i)->obj, VALUE_FLAG_MEMBER);
            }
        }
        const uint32_t passBefore = s.pass;
        const bool underWay = s.marking || s.sweeping;
        CollectFrame();
        if (s.passFinished && s.collectGeneration >= 3) {
            ++fullPasses;
            EXPECT_TRUE(underWay && s.pass == passBefore) << "frame " << frame << ": a full pass began and ended in one call";
        }
    }
    EXPECT_GT(fullPasses, 1);
}

// Under the same churn every full pass lets the program allocate less
// than half the room the heap goal leaves above the live data, and about
// as much as the pass before it: what a pass lets the program make is not
// freed by it and is there when the next one begins, so a pass that let
// the heap run up to the goal left the next one a sliver of room and its
// whole work to pay over a few calls (pauses of hundreds of milliseconds
// at a million objects), and long and short passes took turns.
TEST_P(GCPacerSpreadTest, EveryFullPassLeavesTheNextOneRoom)
{
    const GCCollectorState& s = GC_State();
    struct Pass {
        int64_t allocated;  // objects made while it ran
        double room;        // nine tenths of the ceiling less the live data, when it began
    };
    std::vector<Pass> passes;
    int64_t atStart = -1;
    double room = 0;
    for (int frame = 0; frame < 900; ++frame) {
        for (int32_t k = 0; k < GetParam().perFrame; ++k) {
            const int32_t i = int32_t(m_random() % kLive);
            Replace(i);
            VXObjectBase* holder = m_list->ElementAt(int32_t(m_random() % kLive))->obj;
            holder->AddObject("next", m_list->ElementAt(i)->obj, VALUE_FLAG_MEMBER);
        }
        const uint32_t passBefore = s.pass;
        const bool underWay = s.marking || s.sweeping;
        CollectFrame();
        if (s.collectGeneration < 3) continue;
        if (s.pass != passBefore || !underWay) {
            const double live = double(s.liveObjects);
            atStart = s.allocatedObjects;
            room = std::max(live * s.heapGoal, live + 4096.0) * 0.9 - live;
        }
        if (s.passFinished && atStart >= 0) {
            // The first passes start from the settled heap.
            if (frame >= 300) passes.push_back({s.allocatedObjects - atStart, room});
            atStart = -1;
        }
    }
    ASSERT_GE(passes.size(), 3u);
    int64_t least = INT64_MAX, most = 0;
    for (const Pass& pass : passes) {
        EXPECT_LT(double(pass.allocated), pass.room / 2) << pass.allocated << " objects made during a pass";
        least = std::min(least, pass.allocated);
        most = std::max(most, pass.allocated);
    }
    EXPECT_GE(double(least), 0.9 * double(most));
}

TEST_P(GCPacerTest, WithoutTheAssistTheSameChurnOutgrowsTheGoal)
{
    GC_State().assist = false;
    std::string what;
    EXPECT_NE(Churn(200, &what), -1);
}

const ChurnCase kCases[] = {
    {"OnePercent", kLive / 100, false, false},
    {"OnePercentThread", kLive / 100, true, false},
    {"TenPercent", kLive / 10, false, false},
    {"TenPercentThread", kLive / 10, true, false},
    {"HalfThread", kLive / 2, true, false},
    {"DropAll", kLive / 100, false, true},
    {"DropAllThread", kLive / 100, true, true},
};
INSTANTIATE_TEST_SUITE_P(Rates, GCPacerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChurnCase>& info) { return std::string(info.param.name); });

// A young pass still marking when a full pass falls due gives way to it at
// the next call, rather than running on while the full pass's room goes.
TEST_P(GCPacerSpreadTest, AYoungPassGivesWayToADueFullPass)
{
    GCCollectorState& s = GC_State();
    // Young structs in the old list: a young pass has its cards to scan,
    // more than a call with nothing owed does.
    for (int32_t k = 0; k < kLive / 12; ++k) Replace(int32_t(m_random() % kLive));
    s.nextGeneration = 0;
    GC_FrameCollect(-1);
    ASSERT_TRUE(s.marking && s.collectGeneration == 0);
    // Garbage enough for a full pass to fall due (a quarter of the way to
    // the ceiling), half the way up.
    const double live = double(s.liveObjects);
    const double ceiling = std::max(live * s.heapGoal, live + 4096.0);
    const int32_t garbage = int32_t(live + (ceiling - live) / 2) - GCObjectTable_Get().count;
    for (int32_t k = 0; k < garbage; ++k) NewStruct();
    GC_FrameCollect(-1);
    EXPECT_EQ(s.collectGeneration, 3);
    GC_FullCollect();
    EXPECT_EQ(GCObjectTable_Get().count, m_settled);
}

const ChurnCase kSteady[] = {
    {"OnePercent", kLive / 100, false, false},
    {"OnePercentThread", kLive / 100, true, false},
    {"TwoPercentGoalThree", kLive / 50, false, false, 3.0},
};
INSTANTIATE_TEST_SUITE_P(Steady, GCPacerSpreadTest, ::testing::ValuesIn(kSteady),
                         [](const ::testing::TestParamInfo<ChurnCase>& info) { return std::string(info.param.name); });

// Goals and budgets out of range are taken as the default goal and a budget
// of none (negative) or of everything: none turns the bound off.
class GCPacerSettingsTest : public GCPacerTest {};

TEST_P(GCPacerSettingsTest, TheHeapStaysWithinTheDefaultGoal)
{
    std::string what;
    EXPECT_EQ(Churn(200, &what), -1) << what;
}

const ChurnCase kSettings[] = {
    {"GoalZero", kLive / 10, false, false, 0.0},
    {"GoalOne", kLive / 10, true, false, 1.0},
    {"GoalHuge", kLive / 10, false, false, 1e9},
    {"GoalNaN", kLive / 10, true, false, std::numeric_limits<double>::quiet_NaN()},
    {"BudgetNegative", kLive / 10, false, false, 2.0, -5},
    {"BudgetHuge", kLive / 10, true, false, 2.0, 1000000000},
    {"BudgetLargest", kLive / 10, false, false, 2.0, std::numeric_limits<int64_t>::max()},
};
INSTANTIATE_TEST_SUITE_P(Settings, GCPacerSettingsTest, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<ChurnCase>& info) { return std::string(info.param.name); });

}  // namespace
