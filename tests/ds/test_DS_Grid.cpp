// ds_grid: cells, regions, disks, self-overlapping copies, aggregates,
// sorting, resizing and the size limits.
#include <cmath>
#include <set>
#include <utility>

#include "DS_TestSupport.h"
#include "ds/DS_Grid.h"
#include "path/MPGrid.h"
#include "script/Script_Static.h"
#include "script/VXObjectBase.h"

namespace {

// Drives the ds_grid builtins by name and checks what they return, mostly through ds_grid_get and
// now and then through the grid object itself. Each test makes its own grids, and the fixture
// destroys whatever is left afterwards. Expected errors are counted in s_errors, which a test
// clears just before the calls it measures. The last test hands a grid to a motion planning grid
// through a callback that shares file-level state with the test body.
class DsGridTest : public DsFixture {
protected:
    // Goes past the builtins to the object: the real a script holds as its grid id is cut to an
    // integer and looked up in the table.
    static CDS_Grid* Grid(double index) { return DsGrid_Table().Get(int32_t(index)); }
    static double At(double g, int x, int y) { return Real("ds_grid_get", {g, double(x), double(y)}); }
};

TEST_F(DsGridTest, CellsAndOutOfBounds)
{
    const double g = Real("ds_grid_create", {3.0, 2.0});
    EXPECT_EQ(Real("ds_grid_width", {g}), 3);
    EXPECT_EQ(Real("ds_grid_height", {g}), 2);
    Call("ds_grid_set", {g, 2.0, 1.0, 7.0});
    // The last of 6 cells lies 5 after the first, so the cells form one contiguous block. Both 1 *
    // 3 + 2 and 2 * 2 + 1 give 5, so this holds for either cell order.
    EXPECT_EQ(Grid(g)->Cell(2, 1), Grid(g)->Cell(0, 0) + 5);
    s_errors.clear();
    Call("ds_grid_set", {g, 3.0, 0.0, 1.0});
    EXPECT_EQ(Call("ds_grid_get", {g, 3.0, 0.0}).Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(s_errors.empty());  // printed, not raised
    // The post form answers the value it replaced, 7, and the pre form the value just stored. The
    // cell is then 9, and (9 + 1) * 2 gives the 20 below.
    EXPECT_EQ(Real("ds_grid_set_post", {g, 2.0, 1.0, 8.0}), 7);
    EXPECT_EQ(Real("ds_grid_set_pre", {g, 2.0, 1.0, 9.0}), 9);
    Call("ds_grid_add", {g, 2.0, 1.0, 1.0});
    Call("ds_grid_multiply", {g, 2.0, 1.0, 2.0});
    EXPECT_EQ(At(g, 2, 1), 20);

    // Adding text to text joins it, multiplying text leaves it alone, and adding a real to text
    // replaces the text with that real.
    Call("ds_grid_set", {g, 0.0, 0.0, "a"});
    Call("ds_grid_add", {g, 0.0, 0.0, "b"});
    EXPECT_EQ(Text("ds_grid_get", {g, 0.0, 0.0}), "ab");
    Call("ds_grid_multiply", {g, 0.0, 0.0, 2.0});
    EXPECT_EQ(Text("ds_grid_get", {g, 0.0, 0.0}), "ab");
    Call("ds_grid_add", {g, 0.0, 0.0, 2.0});
    EXPECT_EQ(At(g, 0, 0), 2);

    // The joined text is kept whole, however long.
    const std::string half(900, 'x');
    Call("ds_grid_set", {g, 1.0, 0.0, half.c_str()});
    Call("ds_grid_add", {g, 1.0, 0.0, half.c_str()});
    EXPECT_EQ(Text("ds_grid_get", {g, 1.0, 0.0}).size(), 1800u);

    Call("ds_grid_destroy", {g});
    s_errors.clear();
    // Once destroyed, the id answers a width of 0 with one error, and destroying it again raises
    // the second.
    EXPECT_EQ(Real("ds_grid_width", {g}), 0);
    Call("ds_grid_destroy", {g});
    EXPECT_EQ(s_errors.size(), 2u);
}

TEST_F(DsGridTest, NegativeSizesKeptWithoutCellsAndTooLargeRefused)
{
    // A side of 0 or less: no cells, the sizes as given; every scan and the
    // shuffle find nothing to visit, and each cell is out of bounds.
    for (const auto& [w, h] : {std::pair{-3.0, -4.0}, std::pair{-3.0, 4.0}, std::pair{0.0, 5.0}}) {
        // -3 by -4 multiplies to a positive 12, so a test of the area alone would take this for a
        // grid with cells.
        const double n = Real("ds_grid_create", {w, h});
        EXPECT_EQ(Real("ds_grid_width", {n}), w);
        EXPECT_EQ(Real("ds_grid_height", {n}), h);
        Call("ds_grid_shuffle", {n});
        Call("ds_grid_set_region", {n, 0.0, 0.0, 5.0, 5.0, 1.0});
        Call("ds_grid_add_disk", {n, 1.0, 1.0, 3.0, 1.0});
        Call("ds_grid_clear", {n, 2.0});
        Call("ds_grid_sort", {n, 0.0, true});
        EXPECT_EQ(Call("ds_grid_get", {n, 0.0, 0.0}).Kind(), VALUE_UNDEFINED);
        // A grid without cells can still grow: the new cells start as real 0.
        Call("ds_grid_resize", {n, 2.0, 1.0});
        EXPECT_EQ(Real("ds_grid_get", {n, 1.0, 0.0}), 0);
        Call("ds_grid_destroy", {n});
    }
    EXPECT_TRUE(s_errors.empty());
    const double g = Real("ds_grid_create", {-3.0, 4.0});
    s_errors.clear();
    // Refused with an error, yet answered with a grid of its own (without
    // cells), never with a value that would name grid 0.
    const ScriptVar big = Call("ds_grid_create", {100000.0, 100000.0});
    // 100000 * 100000 is 10^10 cells, more than 32 bits can count.
    EXPECT_EQ(s_errors.size(), 1u);
    ASSERT_EQ(big.Kind(), VALUE_REAL);
    EXPECT_NE(big.Real(), g);
    EXPECT_EQ(Real("ds_grid_width", {big}), 0);
    EXPECT_EQ(Real("ds_grid_height", {big}), 0);
    Call("ds_grid_destroy", {big});
    EXPECT_EQ(s_errors.size(), 1u);
    Call("ds_grid_resize", {g, 2.0, 2.0});
    // A refused resize leaves the grid at its former 2 x 2.
    Call("ds_grid_resize", {g, 1e9, 1e9});
    EXPECT_EQ(Real("ds_grid_width", {g}), 2);
    int32_t highest, size;
    // Only g is still alive: the loop's grids and the refused one have been destroyed.
    EXPECT_EQ(DsGrid_CountLive(&highest, &size), 1);
}

TEST_F(DsGridTest, DisksCoverWhatTheirRadiusReaches)
{
    const double g = Real("ds_grid_create", {5.0, 5.0});
    // Radius 1 takes the centre and its four neighbours at distance 1; the diagonal cells, about
    // 1.41 away, stay out.
    Call("ds_grid_set_disk", {g, 2.0, 2.0, 1.0, 1.0});
    std::set<std::pair<int, int>> set;
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 5; ++y) {
            if (At(g, x, y) == 1) set.insert({x, y});
        }
    }
    EXPECT_EQ(set, (std::set<std::pair<int, int>>{{2, 2}, {1, 2}, {3, 2}, {2, 1}, {2, 3}}));
    EXPECT_EQ(Real("ds_grid_get_disk_sum", {g, 2.0, 2.0, 1.0}), 5);
    // With radius 0 only a cell exactly at the centre counts. No cell lies at 2.5, 2.5, while 2, 2
    // on the next line finds itself.
    EXPECT_EQ(Real("ds_grid_value_disk_exists", {g, 2.5, 2.5, 0.0, 1.0}), 0);
    EXPECT_EQ(Real("ds_grid_value_disk_x", {g, 2.0, 2.0, 0.0, 1.0}), 2);
    // Centres far outside or not numbers touch nothing.
    Call("ds_grid_set_disk", {g, 1e300, -1e300, 5.0, 9.0});
    Call("ds_grid_set_disk", {g, std::nan(""), 0.0, 5.0, 9.0});
    EXPECT_EQ(Real("ds_grid_value_exists", {g, 0.0, 0.0, 4.0, 4.0, 9.0}), 0);
}

TEST_F(DsGridTest, AggregatesAndSearches)
{
    const double g = Real("ds_grid_create", {3.0, 1.0});
    Call("ds_grid_set", {g, 0.0, 0.0, 2.0});
    Call("ds_grid_set", {g, 1.0, 0.0, 4.0});
    Call("ds_grid_set", {g, 2.0, 0.0, Int32(6)});
    // (2 + 4) / 2 is 3; counting the int32 6 as well would give 4. Sum and max do include it.
    EXPECT_EQ(Real("ds_grid_get_mean", {g, 0.0, 0.0, 2.0, 0.0}), 3);  // plain reals only
    // The corners come right to left here, and the region is the same.
    EXPECT_EQ(Real("ds_grid_get_sum", {g, 2.0, 0.0, 0.0, 0.0}), 12);
    EXPECT_EQ(Real("ds_grid_get_max", {g, 0.0, 0.0, 2.0, 0.0}), 6);
    // Corners outside the grid are clamped to it, but a region wholly outside, as in the last
    // check, has no maximum and answers undefined.
    EXPECT_EQ(Real("ds_grid_get_min", {g, -5.0, -5.0, 9.0, 9.0}), 2);
    EXPECT_EQ(Real("ds_grid_value_x", {g, 0.0, 0.0, 2.0, 0.0, 4.0}), 1);
    EXPECT_EQ(Real("ds_grid_value_y", {g, 0.0, 0.0, 2.0, 0.0, 5.0}), -1);
    EXPECT_EQ(Call("ds_grid_get_max", {g, 5.0, 5.0, 9.0, 9.0}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsGridTest, GridRegionIntoItselfCopiesEachColumnOnce)
{
    const double g = Real("ds_grid_create", {4.0, 2.0});
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 2; ++y) Call("ds_grid_set", {g, double(x), double(y), double(10 * x + y)});
    }
    // Shifts columns 0 to 2 one to the right. Copying from left to right would overwrite column 1
    // before it is read, and column 0 would spread over the whole grid.
    Call("ds_grid_set_grid_region", {g, g, 0.0, 0.0, 2.0, 1.0, 1.0, 0.0});
    for (int x = 1; x < 4; ++x) EXPECT_EQ(At(g, x, 1), 10 * (x - 1) + 1);
    EXPECT_EQ(At(g, 0, 0), 0);
    // And down and to the left.
    Call("ds_grid_set_grid_region", {g, g, 1.0, 1.0, 3.0, 1.0, 0.0, 0.0});
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At(g, x, 0), 10 * x + 1);
    // Corners far outside on both grids do nothing harmful.
    Call("ds_grid_add_grid_region", {g, g, -2e9, -2e9, 2e9, 2e9, -2e9, 2e9});
}

TEST_F(DsGridTest, ResizeSortAndShuffle)
{
    const double g = Real("ds_grid_create", {3.0, 3.0});
    Call("ds_grid_set_region", {g, 0.0, 0.0, 2.0, 2.0, 1.0});
    // Cells keep their coordinates, not their place in memory: 1, 2 survives the change of both
    // sides, and the added row 3 reads 0.
    Call("ds_grid_resize", {g, 2.0, 4.0});
    EXPECT_EQ(At(g, 1, 2), 1);
    EXPECT_EQ(At(g, 1, 3), 0);

    const double s = Real("ds_grid_create", {2.0, 3.0});
    const double rows[3][2] = {{0, 5}, {1, 7}, {2, 6}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) Call("ds_grid_set", {s, double(x), double(y), rows[y][x]});
    }
    // Sorts by column 1, descending: 5, 7, 6 becomes 7, 6, 5.
    Call("ds_grid_sort", {s, 1.0, false});
    EXPECT_EQ(At(s, 1, 0), 7);
    EXPECT_EQ(At(s, 1, 1), 6);
    EXPECT_EQ(At(s, 1, 2), 5);
    EXPECT_EQ(At(s, 0, 0), 1);  // whole rows move
    // The order is random, so only the total can be checked: 0 + 5 + 1 + 7 + 2 + 6 = 21.
    Call("ds_grid_shuffle", {s});
    double sum = 0;
    for (int y = 0; y < 3; ++y) sum += At(s, 0, y) + At(s, 1, y);
    EXPECT_EQ(sum, 21);
}

TEST_F(DsGridTest, ReleaseModeAccessors)
{
    const double g = Real("ds_grid_create", {2.0, 2.0});
    // The choice of accessors is global; the fixture's TearDown selects the default again even if
    // this test stops early.
    DsGrid_SelectAccessors(false);
    Call("ds_grid_set", {g, 1.0, 1.0, "r"});
    EXPECT_EQ(Text("ds_grid_get", {g, 1.0, 1.0}), "r");
    s_errors.clear();
    Call("ds_grid_set", {g, 2.0, 0.0, 1.0});  // silently nothing
    EXPECT_EQ(Call("ds_grid_get", {99.0, 0.0, 0.0}).Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(s_errors.empty());
    DsGrid_SelectAccessors(true);
    EXPECT_EQ(Call("ds_grid_get", {g, 2.0, 0.0}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsGridTest, ArraysSurviveACollection)
{
    const double g = Real("ds_grid_create", {2.0, 2.0});
    ScriptVar a = ScriptVar::NewArray();
    RefDynamicArrayOfRValue* array = a.Value().arr;
    Call("ds_grid_set", {g, 0.0, 1.0, a});
    // Drops the script's own reference, leaving the grid cell as the one thing that keeps the
    // array alive through the collection.
    a = ScriptVar();
    GC_FullCollect();
    EXPECT_TRUE(Alive(array));
    Call("ds_grid_destroy", {g});
    GC_FullCollect();
    EXPECT_FALSE(Alive(array));
}

// The function sees (value, x, y) rows outer, columns inner, with no self
// or other (not the caller's), and its answer blocks or frees the cell; when
// it destroys or resizes either grid on the way, the walk ends there without
// touching the freed grid.
struct GridVisit {
    double value, x, y;
    VXObjectBase *self, *other;
};
// RecordCell is a plain function without captures, so the test passes it its orders and reads its
// visits through these statics.
std::vector<GridVisit> s_visits;
// Counted from 1, as the visit is recorded before the comparison; -1 never matches.
int s_destroyAt = -1;  // visit number at which the function acts
enum class Act { None, DestroyDs, DestroyMp, ResizeDs } s_act = Act::None;
double s_ds = -1;
int32_t s_mp = -1;

// Missing arguments are recorded as -1, which no cell in this test has as value or coordinate.
RValue& RecordCell(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
{
    const double x = argc > 1 ? RValue_ToReal(args[1]) : -1;
    const double y = argc > 2 ? RValue_ToReal(args[2]) : -1;
    s_visits.push_back({argc > 0 ? RValue_ToReal(args[0]) : -1, x, y, self, other});
    if (int(s_visits.size()) == s_destroyAt) {
        if (s_act == Act::DestroyDs) DsFixture::Call("ds_grid_destroy", {s_ds});
        if (s_act == Act::DestroyMp) MPGrid_Destroy(s_mp);
        if (s_act == Act::ResizeDs) DsFixture::Call("ds_grid_resize", {s_ds, 1.0, 1.0});
    }
    result.InitReal(x == y ? 1 : 0);  // block the diagonal
    return result;
}

TEST_F(DsGridTest, ToMotionPlanningGridWithAFunction)
{
    for (Act act : {Act::None, Act::DestroyDs, Act::DestroyMp, Act::ResizeDs}) {
        SCOPED_TRACE(int(act));
        s_visits.clear();
        s_act = act;
        // The second visit is cell 1, 0, so four of the six cells are still to come when the grid
        // changes.
        s_destroyAt = act == Act::None ? -1 : 2;
        s_ds = Real("ds_grid_create", {3.0, 2.0});
        s_mp = MPGrid_Create(0, 0, 3, 2, 8, 8);
        for (int x = 0; x < 3; ++x) {
            for (int y = 0; y < 2; ++y) Call("ds_grid_set", {s_ds, double(x), double(y), double(10 * x + y)});
        }
        ScriptVar method;
        Method_Create(&method.Value(), RecordCell, nullptr);
        // Passed as the calling self, so that the null checks below show the callback does not
        // inherit it.
        VXObjectBase* caller = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        Builtin_TestCall("ds_grid_to_mp_grid", {s_ds, double(s_mp), method}, caller);
        if (act == Act::None) {
            const std::vector<std::pair<int, int>> order = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
            ASSERT_EQ(s_visits.size(), order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                EXPECT_EQ(s_visits[i].x, order[i].first);
                EXPECT_EQ(s_visits[i].y, order[i].second);
                EXPECT_EQ(s_visits[i].value, 10 * order[i].first + order[i].second);
                EXPECT_EQ(s_visits[i].self, nullptr);
                EXPECT_EQ(s_visits[i].other, nullptr);
            }
            for (int x = 0; x < 3; ++x) {
                // A blocked cell reads -1 and a free one 0; here 0, 0 and 1, 1 are blocked.
                for (int y = 0; y < 2; ++y) EXPECT_EQ(MPGrid_GetCell(s_mp, x, y), x == y ? -1 : 0);
            }
        } else {
            EXPECT_EQ(s_visits.size(), 2u);  // ended after the call that changed a grid
            if (act != Act::DestroyMp) {
                EXPECT_EQ(MPGrid_GetCell(s_mp, 1, 0), 0);
            }
        }
        // In the DestroyMp round the callback has already destroyed this grid.
        if (act != Act::DestroyMp) MPGrid_Destroy(s_mp);
        // Clears the ds grid if the callback left it alive, so the next round starts with none.
        DsAll_Destroy();
    }
}

}  // namespace
