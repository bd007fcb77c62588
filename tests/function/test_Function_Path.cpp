// The path builtins over the path table: answers for missing paths, the
// raised messages, and edits reaching the path.
#include "Function_TestSupport.h"
#include "function/Function_Path.h"
#include "path/Path_Table.h"

namespace {

// The path table outlives a single test, so it is emptied on both sides of each one. The tests
// count on that: the first path is number 0, its copy 1 and the next new one 2.
class PathBuiltins : public FunctionFixture {
protected:
    void SetUp() override
    {
        FunctionFixture::SetUp();
        Path_FreeAll();
        // The tests reach the builtins by name through Call, so they have to be registered before
        // a test body runs.
        Path_RegisterBuiltins();
    }
    void TearDown() override
    {
        Path_FreeAll();
        FunctionFixture::TearDown();
    }
    static double Real(const char* name, std::vector<ScriptVar> args = {}) { return Call(name, std::move(args)).Real(); }
    // A straight open path through (0, 0, 100) and (100, 0, 50).
    static double Line()
    {
        const double p = Real("path_add");
        // The table of queries expects closed to be 0 and the length to be 100, the single stretch
        // between the two points.
        Call("path_set_closed", {p, Bool(false)});
        Call("path_add_point", {p, 0.0, 0.0, 100.0});
        Call("path_add_point", {p, 100.0, 0.0, 50.0});
        return p;
    }
};

TEST_F(PathBuiltins, QueriesOfAMissingPathAnswerMinusOne)
{
    const double p = Line();
    // args says whether the query takes a second argument. Most rows answer -1 for a missing path,
    // but path_exists and path_get_closed answer 0, so a missing path looks the same as an open
    // one there.
    struct {
        const char* name;
        int args;
        double present, missing;
    } const cases[] = {
        {"path_exists", 1, 1, 0},           {"path_get_length", 1, 100, -1},  {"path_get_kind", 1, 0, -1},
        {"path_get_closed", 1, 0, 0},       {"path_get_precision", 1, 4, -1}, {"path_get_number", 1, 2, -1},
        {"path_get_point_x", 2, 100, -1},   {"path_get_point_y", 2, 0, -1},   {"path_get_point_speed", 2, 50, -1},
        {"path_get_x", 2, 100, -1},         {"path_get_y", 2, 0, -1},         {"path_get_speed", 2, 50, -1},
    };
    for (const auto& c : cases) {
        // Only one path has been made, so the number after it is free and stands for a missing
        // path.
        std::vector<ScriptVar> present{p}, missing{p + 1};
        if (c.args == 2) {
            // The value 1 serves two meanings: point index 1 for the path_get_point_ queries, and
            // the end of the path for path_get_x, path_get_y and path_get_speed. Both land on
            // (100, 0) with speed 50.
            present.emplace_back(1.0);
            missing.emplace_back(1.0);
        }
        EXPECT_EQ(Real(c.name, present), c.present) << c.name;
        EXPECT_EQ(Real(c.name, missing), c.missing) << c.name;
    }
    EXPECT_EQ(Real("path_get_point_x", {p, 5.0}), 0);       // past the last point
    EXPECT_EQ(Real("path_get_point_speed", {p, 5.0}), 1);   // the shared point
    // Speed is interpolated along the path: halfway from 100 to 50 is 75.
    EXPECT_EQ(Real("path_get_speed", {p, 0.5}), 75);
    EXPECT_EQ(Show(Call("path_get_name", {p})), "__newpath0");
    EXPECT_EQ(Show(Call("path_get_name", {p + 1})), "<undefined>");
    EXPECT_TRUE(LastError().empty());
}

TEST_F(PathBuiltins, CopiesAndDeletionsRaiseTheirMessages)
{
    const double p = Line();
    // A failed copy answers 0, which is also the number of the first path, so the message is what
    // tells the two apart.
    EXPECT_EQ(Real("path_duplicate", {7.0}), 0);
    EXPECT_EQ(LastError(), "Trying to duplicate non-existing path.");
    const double copy = Real("path_duplicate", {p});
    EXPECT_EQ(copy, 1);
    EXPECT_EQ(Real("path_get_length", {copy}), 100);

    Call("path_append", {p, 9.0});
    EXPECT_EQ(LastError(), "Appending a non-existing path.");
    EXPECT_EQ(Real("path_get_number", {p}), 2);
    Call("path_append", {9.0, p});
    EXPECT_EQ(LastError(), "Appending to non-existing path.");
    // Appending a path to itself doubles it from 2 points to 4. The source grows while it is read,
    // so the copying has to stop at the original count.
    Call("path_append", {p, p});
    EXPECT_EQ(Real("path_get_number", {p}), 4);

    s_errors.clear();
    Call("path_assign", {p, p});
    // The next lines index both messages, so the test must stop here if there are fewer.
    ASSERT_EQ(s_errors.size(), 2u);
    EXPECT_NE(s_errors[0].find("ERROR: Can not assign a path to itself!"), std::string::npos);
    EXPECT_EQ(s_errors[1], "Error assigning a path.");
    Call("path_assign", {copy, p});
    EXPECT_EQ(Real("path_get_number", {copy}), 4);

    EXPECT_EQ(Real("path_delete", {p}), 1);
    EXPECT_EQ(Real("path_delete", {p}), 0);
    EXPECT_EQ(LastError(), "Trying to delete non-existing path.");
    EXPECT_EQ(Real("path_exists", {p}), 0);
    // Numbers 0 and 1 were used and 0 was deleted, yet the next path gets 2. A script holding the
    // old number therefore cannot reach a different path by accident.
    EXPECT_EQ(Real("path_add"), 2);  // the slot is not handed out again
}

TEST_F(PathBuiltins, EditsAndTransformsReachThePath)
{
    const double p = Line();
    // The edits build on one another, so their order matters. The insertion goes before index 1,
    // which moves the old end point to index 2, where the next call changes it to (100, 100).
    Call("path_insert_point", {p, 1.0, 50.0, 50.0, 100.0});
    Call("path_change_point", {p, 2.0, 100.0, 100.0, 100.0});
    EXPECT_EQ(Real("path_get_point_y", {p, 2.0}), 100);
    Call("path_delete_point", {p, 1.0});
    EXPECT_EQ(Real("path_get_number", {p}), 2);
    Call("path_shift", {p, 10.0, 0.0});
    EXPECT_EQ(Real("path_get_point_x", {p, 0.0}), 10);
    // After the shift the points are (10, 0) and (110, 100). Doubling about (60, 50) gives 60 +
    // (10 - 60) * 2 = -40 for x and -50 for y; the other end becomes (160, 150).
    Call("path_rescale", {p, 2.0, 2.0});
    EXPECT_EQ(Real("path_get_point_x", {p, 0.0}), -40);  // about the centre (60, 50)
    // Mirroring reflects x about 60: 120 - (-40) = 160. The flip then reflects y about 50: 100 -
    // (-50) = 150.
    Call("path_mirror", {p});
    EXPECT_EQ(Real("path_get_point_x", {p, 0.0}), 160);
    Call("path_flip", {p});
    EXPECT_EQ(Real("path_get_point_y", {p, 0.0}), 150);
    // The mirrored and flipped end point is (-40, -50), and reversing brings it to index 0.
    Call("path_reverse", {p});
    EXPECT_EQ(Real("path_get_point_y", {p, 0.0}), -50);
    Call("path_rotate", {p, 180.0});
    // A half turn about y = 50 takes -50 to 150; the tolerance absorbs the rounding of the
    // trigonometry.
    EXPECT_NEAR(Real("path_get_point_y", {p, 0.0}), 150, 1e-4);
    Call("path_set_kind", {p, 1.0});
    Call("path_set_precision", {p, 1000.0});
    EXPECT_EQ(Real("path_get_kind", {p}), 1);
    // The requested 1000 is cut to 8, the value the getter reports.
    EXPECT_EQ(Real("path_get_precision", {p}), 8);
    Call("path_set_closed", {p, 1.0});
    EXPECT_EQ(Real("path_get_closed", {p}), 1);
    Call("path_clear_points", {p});
    EXPECT_EQ(Real("path_get_number", {p}), 0);
    EXPECT_EQ(Real("path_get_length", {p}), 0);
    // Clearing removes the points but keeps the settings, so the kind set above survives.
    EXPECT_EQ(Real("path_get_kind", {p}), 1);

    // Changes of a missing path do nothing and raise nothing.
    for (const char* name : {"path_add_point", "path_insert_point", "path_change_point", "path_delete_point",
                             "path_clear_points", "path_reverse", "path_mirror", "path_flip", "path_rotate",
                             "path_rescale", "path_shift", "path_set_kind", "path_set_closed", "path_set_precision"})
        Call(name, {42.0, 1.0, 1.0, 1.0, 1.0});
    // Nothing in this test empties the error list, so this check covers the edits above as well as
    // the calls on the missing path 42.
    EXPECT_TRUE(LastError().empty()) << LastError();
}

}  // namespace
