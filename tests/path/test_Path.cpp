// Paths: the computed list of both kinds, evaluation at a fraction of the
// length, point edits, transforms and the vertices drawn; the path table's
// slots, names, growth, copies and lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/Error.h"
#include "path/Path_Table.h"

namespace {

// Holds coordinates without a speed, so the helpers below compare shapes only; tests that care
// about speed read it from the path itself.
struct P {
    float x, y;
};

// Builds an open path by default, although a new CPath is closed, so a test that wants the closing
// piece has to ask for it. Kind and precision go through the setters and are therefore held to
// their ranges; values outside them can be tested only through Load.
CPath MakePath(std::vector<PathPoint> points, int32_t kind = PATH_KIND_STRAIGHT, bool closed = false,
               int32_t precision = 4)
{
    CPath path;
    path.SetKind(kind);
    path.SetClosed(closed);
    path.SetPrecision(precision);
    for (const PathPoint& p : points) path.AddPoint(p.x, p.y, p.speed);
    return path;
}

// Copies the computed points out, so the result stays valid after the path changes or goes away.
std::vector<P> Computed(const CPath& path)
{
    std::vector<P> out;
    for (int32_t i = 0; i < path.GetComputedCount(); ++i) out.push_back({path.GetComputed()[i].x, path.GetComputed()[i].y});
    return out;
}

// A failed size check returns from this helper but not from the calling test, which runs on. The
// check must come first because the loop indexes both lists by the size of the first.
void ExpectPoints(const std::vector<P>& got, const std::vector<P>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
    }
}

// With the default straight kind the corner gives two legs of 100. The square has three such legs
// when open and four, length 400, when closed.
const std::vector<PathPoint> kCorner = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}};
const std::vector<PathPoint> kSquare = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}};

// The defaults matter beyond this test: paths built by hand below start closed and must clear the
// flag before an open length or list can be expected.
TEST(Path, ANewPathIsAClosedStraightPathWithoutPoints)
{
    CPath path;
    EXPECT_EQ(path.GetKind(), PATH_KIND_STRAIGHT);
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 4);
    EXPECT_EQ(path.GetNumPoints(), 0);
    EXPECT_EQ(path.GetLength(), 0);
    float x, y, s;
    // With no computed points there is no piece to interpolate on, so the three outputs must still
    // be written, with the origin and speed 100, rather than left unset.
    path.GetPosition(0.5f, &x, &y, &s);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(s, 100);
    const PathPoint& outside = path.GetPoint(0);
    EXPECT_EQ(outside.x, 0);
    EXPECT_EQ(outside.speed, 1);  // the shared point's speed is 1, not 100
    EXPECT_EQ(path.DrawVertexCount(), 0);
}

// A fraction is turned into a distance along the computed list, the piece holding that distance is
// found, and position and speed are interpolated linearly on it.
TEST(Path, PositionsFollowTheLengthAlongTheComputedList)
{
    const CPath line = MakePath({{0, 0, 100}, {100, 0, 50}});
    const CPath square = MakePath(kSquare, PATH_KIND_STRAIGHT, true);
    EXPECT_FLOAT_EQ(line.GetLength(), 100);
    // The closing piece is stored as a repeat of the first point, hence five computed points for
    // four corners.
    EXPECT_EQ(square.GetComputedCount(), 5);
    EXPECT_FLOAT_EQ(square.GetLength(), 400);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // On the line, 0.25 lies 25 along, where the speed is 100 - 50 x 0.25 = 87.5. On the square,
    // 0.875 lies 350 along: the fourth piece starts at 300 in (0, 100) and runs 50 back towards
    // the origin, giving (0, 50). Fractions outside 0 to 1 and the infinities end at the nearer
    // end of the path, and a NaN at its start.
    struct {
        const CPath* path;
        float t, x, y, speed;
    } const cases[] = {
        {&line, 0.5f, 50, 0, 75},     {&line, 0.25f, 25, 0, 87.5f}, {&line, -1, 0, 0, 100},
        {&line, 2, 100, 0, 50},       {&line, nan, 0, 0, 100},      {&line, inf, 100, 0, 50},
        {&line, -inf, 0, 0, 100},     {&square, 0.5f, 100, 100, 100}, {&square, 0.125f, 50, 0, 100},
        {&square, 0.875f, 0, 50, 100}, {&square, 1, 0, 0, 100},
    };
    for (const auto& c : cases) {
        float x, y, s;
        c.path->GetPosition(c.t, &x, &y, &s);
        EXPECT_FLOAT_EQ(x, c.x) << c.t;
        EXPECT_FLOAT_EQ(y, c.y) << c.t;
        EXPECT_FLOAT_EQ(s, c.speed) << c.t;
    }

    // One point: closed gives two computed points, open one; every position
    // is that point.
    for (bool closed : {true, false}) {
        // The closed path repeats its single point, so it has a piece, but one of length 0.
        // Interpolation must not divide by that length, or the exact comparisons below would meet
        // a NaN.
        const CPath one = MakePath({{5, 6, 40}}, PATH_KIND_STRAIGHT, closed);
        EXPECT_EQ(one.GetComputedCount(), closed ? 2 : 1);
        EXPECT_EQ(one.GetLength(), 0);
        EXPECT_EQ(one.GetX(0.7f), 5);
        EXPECT_EQ(one.GetY(0.7f), 6);
        EXPECT_EQ(one.GetSpeed(0.7f), 40);
    }

    // At a repeated point the piece after it answers (the first piece whose
    // end lies past the length wanted).
    const CPath repeated = MakePath({{0, 0, 100}, {10, 0, 20}, {10, 0, 30}, {20, 0, 40}});
    // The length is 20, so 0.5 wants distance 10. The first piece and the empty one both end at
    // 10, which is not past it, so the third answers with its starting speed 30. At 0.75, half way
    // along that piece, the speed is 35.
    EXPECT_FLOAT_EQ(repeated.GetSpeed(0.5f), 30);
    EXPECT_FLOAT_EQ(repeated.GetSpeed(0.75f), 35);
}

TEST(Path, SmoothCornersAreSubdividedToThePrecision)
{
    // A corner's curve runs between the middles of its two legs, here (50, 0) and (100, 50), with
    // the corner as control point. The first division gives (50 + 2 x 100 + 100) / 4 = 87.5 and (0
    // + 0 + 50) / 4 = 12.5. Precision 2 divides each half again: (50 + 2 x 75 + 87.5) / 4 =
    // 71.875. An open path adds its own first and last points around these, so precision 0 leaves
    // just the straight line between them.
    struct {
        int32_t precision;
        std::vector<P> points;
        float length;
    } const open[] = {
        {0, {{0, 0}, {100, 100}}, 141.42136f},
        {1, {{0, 0}, {87.5f, 12.5f}, {100, 100}}, 176.77670f},
        {2, {{0, 0}, {71.875f, 3.125f}, {87.5f, 12.5f}, {96.875f, 28.125f}, {100, 100}}, 180.32925f},
    };
    for (const auto& c : open) {
        SCOPED_TRACE(c.precision);
        const CPath path = MakePath(kCorner, PATH_KIND_SMOOTH, false, c.precision);
        ExpectPoints(Computed(path), c.points);
        EXPECT_FLOAT_EQ(path.GetLength(), c.length);
    }

    // Closed: the path starts at the corner of P[1], not at P[0].
    const CPath square = MakePath(kSquare, PATH_KIND_SMOOTH, true, 1);
    // One point per corner in the order P[1], P[2], P[3], P[0], then the first again to close the
    // loop: four sides of 87.5 - 12.5 = 75 make the length 300.
    ExpectPoints(Computed(square), {{87.5f, 12.5f}, {87.5f, 87.5f}, {12.5f, 87.5f}, {12.5f, 12.5f}, {87.5f, 12.5f}});
    EXPECT_FLOAT_EQ(square.GetLength(), 300);
    EXPECT_FLOAT_EQ(square.GetX(0), 87.5f);

    // Midpoints blend the speeds too: (50 + 2 x 100 + 50) / 4 at the corner.
    const CPath speeds = MakePath({{0, 0, 0}, {100, 0, 100}, {100, 100, 0}}, PATH_KIND_SMOOTH, false, 1);
    EXPECT_FLOAT_EQ(speeds.GetComputed()[1].speed, 75);

    // Legs of 4 pixels or less are not divided further: one point for the
    // corner whatever the precision; a long corner gives at most 255.
    const CPath tight = MakePath({{0, 0, 100}, {4, 0, 100}, {4, 4, 100}}, PATH_KIND_SMOOTH, false, 8);
    ExpectPoints(Computed(tight), {{0, 0}, {3.5f, 0.5f}, {4, 4}});
    const CPath wide = MakePath({{0, 0, 100}, {10000, 0, 100}, {10000, 10000, 100}}, PATH_KIND_SMOOTH, false, 8);
    // Eight levels of halving give 1 + 2 + 4 + ... + 128 = 255 points; the other 2 are the ends of
    // the open path.
    EXPECT_EQ(wide.GetComputedCount(), 2 + 255);

    // Two points: the straight line; one point: two computed points there.
    const CPath two = MakePath({{0, 0, 100}, {30, 40, 100}}, PATH_KIND_SMOOTH, false);
    ExpectPoints(Computed(two), {{0, 0}, {30, 40}});
    const CPath one = MakePath({{7, 8, 100}}, PATH_KIND_SMOOTH, false);
    ExpectPoints(Computed(one), {{7, 8}, {7, 8}});

    // Closed at precision 0: no corner point, so nothing at all, and the
    // empty path's answers.
    const CPath none = MakePath(kSquare, PATH_KIND_SMOOTH, true, 0);
    EXPECT_EQ(none.GetComputedCount(), 0);
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_EQ(none.GetSpeed(0.5f), 100);
    EXPECT_EQ(none.DrawVertexCount(), 0);
}

TEST(Path, PropertiesAreHeldToTheirRanges)
{
    CPath path;
    struct {
        int32_t kind, stored;
    } const kinds[] = {{1, 1}, {5, 0}, {-1, 0}, {0, 0}};
    // One path takes the values in turn, so the order counts: 5 directly after 1 must store 0,
    // which shows that an unknown kind resets the property instead of leaving the old value.
    for (auto k : kinds) {
        path.SetKind(k.kind);
        EXPECT_EQ(path.GetKind(), k.stored) << k.kind;
    }
    struct {
        int32_t precision, stored;
    } const precisions[] = {{12, 8}, {-3, 0}, {1000, 8}, {0, 0}, {5, 5}};
    for (auto p : precisions) {
        path.SetPrecision(p.precision);
        EXPECT_EQ(path.GetPrecision(), p.stored) << p.precision;
    }

    // A path from the game file keeps its stored kind and precision; kind 2
    // is computed as straight, and a huge precision divides no deeper than 8.
    CPath loaded;
    // Load bypasses the limits of the setters, so the code that computes the list has to cope with
    // any stored value itself. Three computed points and length 200 are those of a closed straight
    // path.
    loaded.Load(2, true, 1000, {{0, 0, 100}, {100, 0, 100}});
    EXPECT_EQ(loaded.GetKind(), 2);
    EXPECT_EQ(loaded.GetPrecision(), 1000);
    EXPECT_EQ(loaded.GetComputedCount(), 3);
    EXPECT_FLOAT_EQ(loaded.GetLength(), 200);
    // With legs this long the 4-pixel rule does not end the division at any level, so the depth
    // limit alone keeps the list at 255 corner points.
    loaded.Load(1, false, 1000, {{0, 0, 100}, {1e30f, 0, 100}, {1e30f, 1e30f, 100}});
    EXPECT_EQ(loaded.GetComputedCount(), 2 + 255);
    // A negative precision divides nothing, like 0, and the closed path is left without computed
    // points.
    loaded.Load(1, true, -1, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
    EXPECT_EQ(loaded.GetComputedCount(), 0);
}

// The length is read after the edits because it comes from the computed list: an edit that changed
// the points without recomputing would show up there.
TEST(Path, PointEditsKeepTheComputedListInStep)
{
    CPath path = MakePath({{0, 0, 100}, {10, 0, 100}}, PATH_KIND_STRAIGHT, false);
    path.InsertPoint(2, 10, 10, 100);  // at the count: an append
    // The count is 3 here, so 4 is the first index past an append. This insert and the one at -1
    // are ignored; the count and the length 20 below would betray either.
    path.InsertPoint(3 + 1, 99, 99, 100);
    path.InsertPoint(-1, 99, 99, 100);
    EXPECT_EQ(path.GetNumPoints(), 3);
    EXPECT_FLOAT_EQ(path.GetLength(), 20);
    path.InsertPoint(0, 0, -10, 50);
    EXPECT_EQ(path.GetPoint(0).y, -10);
    EXPECT_FLOAT_EQ(path.GetLength(), 30);
    // Point 3 is now the last, so its leg grows from 10 to 20 and the total from 30 to 40. Index 4
    // equals the count, which is valid for an insert but not for a change or a delete.
    path.ChangePoint(3, 10, 20, 100);
    path.ChangePoint(4, 1, 1, 1);
    EXPECT_FLOAT_EQ(path.GetLength(), 40);
    path.DeletePoint(4);
    path.DeletePoint(0);
    EXPECT_EQ(path.GetNumPoints(), 3);
    EXPECT_FLOAT_EQ(path.GetLength(), 30);
    // The return value is the index of the new point, here the former count.
    EXPECT_EQ(path.AddPoint(0, 20, 100), 3);

    path.SetKind(PATH_KIND_SMOOTH);
    path.SetClosed(true);
    path.SetPrecision(2);
    // Clear drops the points and the computed list but leaves the properties, which are set to
    // other than their defaults first so that a reset would be noticed.
    path.Clear();
    EXPECT_EQ(path.GetNumPoints(), 0);
    EXPECT_EQ(path.GetComputedCount(), 0);
    EXPECT_EQ(path.GetLength(), 0);
    EXPECT_EQ(path.GetKind(), PATH_KIND_SMOOTH);
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 2);
}

TEST(Path, AppendAndAssignCopyPoints)
{
    CPath path = MakePath({{0, 0, 100}, {10, 0, 100}});
    CPath empty;
    // An empty source and a null one both leave the path as it was.
    path.Append(&empty);
    path.Append(nullptr);
    EXPECT_EQ(path.GetNumPoints(), 2);
    // The number of points to copy must be settled before the first is added: a loop that read the
    // growing count would not end. The path then runs 0, 10, 0, 10 in x, three legs of 10.
    path.Append(&path);  // itself: the points twice over
    EXPECT_EQ(path.GetNumPoints(), 4);
    EXPECT_EQ(path.GetPoint(2).x, 0);
    EXPECT_EQ(path.GetPoint(3).x, 10);
    EXPECT_FLOAT_EQ(path.GetLength(), 30);

    CPath copy;
    // The source is a temporary that is gone after this statement, so the checks below also need
    // the copy to own its points. The copy starts closed, and its open state afterwards shows that
    // the flag came over.
    copy.Assign(MakePath(kCorner, PATH_KIND_SMOOTH, false, 1));
    EXPECT_EQ(copy.GetKind(), PATH_KIND_SMOOTH);
    EXPECT_FALSE(copy.GetClosed());
    EXPECT_EQ(copy.GetPrecision(), 1);
    EXPECT_FLOAT_EQ(copy.GetLength(), 176.77670f);
}

// Taking the centre anew for each point would let the first moved point shift it for the next.
// Rescale shows the sum: about (5, 5), x = 0 becomes 5 - 5 x 2 = -5 and y = 0 becomes 5 - 5 x 3 =
// -10. Rotating by 90 turns the offset (-5, 0) from the centre (5, 0) into (0, 5). Flip reflects y
// and mirror reflects x about the centre, while reverse moves no point and changes only their
// order.
TEST(Path, TransformsActAboutTheCentreTakenOnce)
{
    struct Case {
        const char* what;
        void (*apply)(CPath&);
        std::vector<P> before, after;
    } const cases[] = {
        {"shift", [](CPath& p) { p.Shift(3, -4); }, {{0, 0}, {10, 0}}, {{3, -4}, {13, -4}}},
        {"rescale", [](CPath& p) { p.Rescale(2, 3); }, {{0, 0}, {10, 10}}, {{-5, -10}, {15, 20}}},
        {"rotate", [](CPath& p) { p.Rotate(90); }, {{0, 0}, {10, 0}}, {{5, 5}, {5, -5}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 0}, {10, 20}}, {{0, 20}, {10, 0}}},
        {"mirror", [](CPath& p) { p.Mirror(); }, {{0, 0}, {10, 20}}, {{10, 0}, {0, 20}}},
        {"reverse", [](CPath& p) { p.Reverse(); }, {{0, 0}, {10, 20}, {5, 5}}, {{5, 5}, {10, 20}, {0, 0}}},
        {"reverse one", [](CPath& p) { p.Reverse(); }, {{4, 4}}, {{4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPath path;
        path.SetClosed(false);
        for (const P& p : c.before) path.AddPoint(p.x, p.y, 100);
        c.apply(path);
        ASSERT_EQ(path.GetNumPoints(), int32_t(c.after.size()));
        for (size_t i = 0; i < c.after.size(); ++i) {
            // A tolerance is used because rotation goes through floating-point sine and cosine,
            // which need not give an exact 0 at 90 degrees.
            EXPECT_NEAR(path.GetPoint(int32_t(i)).x, c.after[i].x, 1e-5f) << i;
            EXPECT_NEAR(path.GetPoint(int32_t(i)).y, c.after[i].y, 1e-5f) << i;
        }
        // The computed list follows.
        EXPECT_NEAR(path.GetX(0), c.after[0].x, 1e-5f);
    }
}

TEST(Path, DrawingPutsAVertexEveryFourPixels)
{
    // The count is the length divided by 4, rounded with halves going to the even number, and a
    // closed path gets one vertex more. Vertex k stands at fraction k / count, so the end itself
    // gets none. In the closed case 1.5 rounds to 2 and becomes 3; the third vertex is 4 along, 1
    // past the turn at x = 3, and so back at x = 2.
    struct {
        std::vector<PathPoint> points;
        bool closed;
        std::vector<float> xs;
    } const cases[] = {
        {{{0, 0, 100}, {2, 0, 100}}, false, {}},             // 0.5 rounds to 0
        {{{0, 0, 100}, {6, 0, 100}}, false, {0, 3}},         // 1.5 rounds to 2
        {{{0, 0, 100}, {3, 0, 100}}, true, {0, 2, 2}},       // length 6, t = 0, 1/3, 2/3
        {{{0, 0, 100}, {10, 0, 100}}, false, {0, 5}},        // 2.5 rounds to 2
        {{{0, 0, 100}, {14, 0, 100}}, false, {0, 3.5f, 7, 10.5f}},  // 3.5 rounds to 4
    };
    for (const auto& c : cases) {
        CPath path;
        path.SetClosed(c.closed);
        for (const PathPoint& p : c.points) path.AddPoint(p.x, p.y, p.speed);
        ASSERT_EQ(path.DrawVertexCount(), int32_t(c.xs.size()));
        // DrawVertices is given no buffer size, so the caller must provide room for
        // DrawVertexCount() vertices.
        std::vector<PathDrawVertex> v(c.xs.size());
        path.DrawVertices(100, 50, false, 7, 0xFF00FF00u, v.data());
        for (size_t k = 0; k < v.size(); ++k) {
            EXPECT_FLOAT_EQ(v[k].x, 100 + c.xs[k]) << k;  // relative: the start at (100, 50)
            EXPECT_FLOAT_EQ(v[k].y, 50) << k;
            EXPECT_EQ(v[k].z, 7);
            EXPECT_EQ(v[k].colour, 0xFF00FF00u);
        }
    }
    // Absolute: the path where it stands, shifted by (x, y).
    const CPath line = MakePath({{20, 30, 100}, {26, 30, 100}});
    PathDrawVertex v[2];
    // The length 6 gives two vertices, which is what the array holds. A relative drawing would put
    // the first at (1, 2) instead.
    line.DrawVertices(1, 2, true, 0, 0, v);
    EXPECT_EQ(v[0].x, 21);
    EXPECT_EQ(v[0].y, 32);

    // A length that is not a number, or too long, draws nothing.
    const float inf = std::numeric_limits<float>::infinity();
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so such lengths
    // have to be sorted out before the count is formed.
    EXPECT_EQ(MakePath({{0, 0, 100}, {inf, 0, 100}}).DrawVertexCount(), 0);
    EXPECT_EQ(MakePath({{0, 0, 100}, {std::nanf(""), 0, 100}}).DrawVertexCount(), 0);
}

// --- The table.

class PathTable : public ::testing::Test {
protected:
    // Static because the error hook is a lambda without captures and can reach no member of the
    // running test.
    static inline std::vector<std::string> s_errors;
    void SetUp() override
    {
        // The path table is global and outlives each test, so slots left by an earlier test would
        // change the indices and capacities expected here.
        Path_FreeAll();
        s_errors.clear();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
    }
    void TearDown() override
    {
        Path_FreeAll();
        Error_SetScriptHooks(nullptr, nullptr);
    }
    // Slots as a chunk gives them: a name per slot, "-" for an empty one.
    static void Load(std::vector<const char*> names)
    {
        std::vector<PathLoaded> slots;
        for (const char* name : names) {
            // A null name is a real path without a name, not an empty slot. It must be tested
            // before the comparison, since a std::string cannot be built from null.
            const bool empty = name && std::string(name) == "-";
            slots.push_back({empty ? nullptr : new CPath, empty ? nullptr : name});
        }
        // The table takes over the new paths, as nothing here keeps or deletes them. It also
        // replaces what it held before, which lets a test load several times.
        Path_SetLoaded(slots.data(), uint32_t(slots.size()));
    }
};

// The numbers fit one rule: a full table grows to one and a half times its capacity, rounded down,
// and if that is still too small for the new count, to the count plus 10. From 0 that is 1 + 10 =
// 11, from 11 it is 16, and from 16 it is 24.
TEST_F(PathTable, SlotsGrowByHalfOrByTenAndAreNeverReused)
{
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_STREQ(Path_Name(0), "__newpath0");
    EXPECT_EQ(Path_Capacity(), 11);
    for (int i = 1; i < 11; ++i) Path_Add();
    EXPECT_EQ(Path_Capacity(), 11);
    Path_Add();
    EXPECT_EQ(Path_Capacity(), 16);
    for (int i = 12; i < 17; ++i) Path_Add();
    EXPECT_EQ(Path_Capacity(), 24);

    // Loading sets the capacity to exactly the number of slots, so the very next add must grow.
    // From 1, half more is still 1, too small for 2 paths, hence 2 + 10 = 12; from 10, half more
    // is 15 and suffices.
    struct {
        int loaded, capacity;
    } const afterChunk[] = {{1, 12}, {10, 15}, {0, 11}};
    for (auto c : afterChunk) {
        Load(std::vector<const char*>(size_t(c.loaded), "p"));
        EXPECT_EQ(Path_Capacity(), c.loaded);
        EXPECT_EQ(Path_Add(), c.loaded);
        EXPECT_EQ(Path_Capacity(), c.capacity) << c.loaded;
    }

    Load({"a", "b", "c"});
    // Even the last slot is not handed out again: the next path gets index 3, so a stale index
    // cannot come to mean another path. Path_Count then counts the 3 live paths and Path_Length
    // all 4 slots.
    EXPECT_TRUE(Path_Delete(2));
    EXPECT_FALSE(Path_Delete(2));
    EXPECT_EQ(Path_Add(), 3);
    EXPECT_EQ(Path_Data(2), nullptr);
    EXPECT_STREQ(Path_Name(2), "<undefined>");
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_Length(), 4);
}

TEST_F(PathTable, AChunkWithAnEmptySlotAndNamesFoundByExactName)
{
    Load({"pth_a", "-", "pth_a", "PTH_B", nullptr});
    EXPECT_TRUE(Path_Exists(0));
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_Name(1), "<undefined>");
    EXPECT_STREQ(Path_Name(4), "");  // read without a name
    // The hole at slot 1 is passed over and the path goes to the end. The default name is built
    // from the index it received.
    EXPECT_EQ(Path_Add(), 5);
    EXPECT_STREQ(Path_Name(5), "__newpath5");
    EXPECT_EQ(Path_Find("pth_a"), 0);  // the lower of two
    EXPECT_EQ(Path_Find("pth_b"), -1);
    EXPECT_EQ(Path_Find("PTH_B"), 3);
    EXPECT_EQ(Path_Find(""), -1);
    EXPECT_EQ(Path_Find("__newpath5"), 5);
    EXPECT_FALSE(Path_Exists(-1));
    EXPECT_FALSE(Path_Exists(6));
}

TEST_F(PathTable, DuplicateAndAssignCopyIntoSlots)
{
    Load({"a", "-", "c"});
    Path_Data(0)->AddPoint(1, 2, 3);
    // An index out of range and an empty slot both give -1, and neither refusal may add a slot, as
    // the unchanged length shows.
    EXPECT_EQ(Path_Duplicate(-1), -1);
    EXPECT_EQ(Path_Duplicate(1), -1);
    EXPECT_EQ(Path_Length(), 3);
    EXPECT_EQ(Path_Duplicate(0), 3);
    EXPECT_EQ(Path_Capacity(), 4);  // exactly the count
    EXPECT_STREQ(Path_Name(3), "__newpath3");
    EXPECT_EQ(Path_Data(3)->GetPoint(0).speed, 3);
    // The duplicate is an object of its own, so later edits to one path do not reach the other.
    EXPECT_NE(Path_Data(3), Path_Data(0));

    EXPECT_TRUE(Path_Assign(1, 0));  // an empty slot filled, without a name
    EXPECT_EQ(Path_Data(1)->GetNumPoints(), 1);
    EXPECT_STREQ(Path_Name(1), "");
    EXPECT_EQ(Path_Find(""), -1);
    EXPECT_TRUE(s_errors.empty());

    // Assigning a path to itself is the one refusal here that reports an error; the ones that
    // follow just return false, and the final count of 1 checks that they stay silent.
    EXPECT_FALSE(Path_Assign(2, 2));
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_NE(s_errors[0].find("ERROR: Can not assign a path to itself!"), std::string::npos) << s_errors[0];
    EXPECT_FALSE(Path_Assign(4, 0));   // past the count: no message
    EXPECT_FALSE(Path_Assign(-1, 0));
    // Empties slot 2 while it remains within the table, so the next assignment fails for want of a
    // source path and not because of its index.
    Path_Delete(2);
    EXPECT_FALSE(Path_Assign(0, 2));   // a missing source
    EXPECT_EQ(s_errors.size(), 1u);
}

}  // namespace
