// The skeleton builtins without skeleton state: every name is registered
// and gives its failure value; the sprite lists raise their not-a-skeleton
// messages; skin creation still checks its array.
#include "draw/Draw_Builtins.h"
#include "function/Function_TestSupport.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

// Registers the graphics builtins on top of the base fixture's set-up before each test, so the
// tests can call the skeleton functions by name. No skeleton is set up here, which is why failure
// values are expected throughout.
class SkeletonBuiltinsTest : public FunctionFixture {
protected:
    void SetUp() override
    {
        FunctionFixture::SetUp();
        Function_Graphics_Init();
    }
};

TEST_F(SkeletonBuiltinsTest, FailureValuesWithoutState)
{
    // Each row gives a builtin, how many zero arguments to pass and the number it must return. The
    // failure value is not uniform, so it is spelled out per row: skeleton_animation_set gives 0
    // but skeleton_animation_set_ext gives -1.
    const struct {
        const char* name;
        int args;
        double value;
    } reals[] = {
        {"skeleton_animation_set", 1, 0},          {"skeleton_animation_set_ext", 2, -1},
        {"skeleton_animation_clear", 1, 0},        {"skeleton_animation_mix", 3, -1},
        {"skeleton_animation_get_frame", 1, -1},   {"skeleton_animation_set_frame", 2, 0},
        {"skeleton_animation_get_position", 1, -1}, {"skeleton_animation_set_position", 2, 0},
        {"skeleton_animation_get_duration", 1, 0}, {"skeleton_animation_get_frames", 1, 0},
        {"skeleton_skin_set", 1, -1},              {"skeleton_attachment_set", 2, -1},
        {"skeleton_attachment_create", 8, -1},     {"skeleton_attachment_create_color", 10, -1},
        {"skeleton_attachment_replace_colour", 10, -1}, {"skeleton_slot_colour_set", 3, -1},
        {"skeleton_slot_color_get", 1, -1},        {"skeleton_slot_alpha_get", 1, -1},
        {"skeleton_slot_data_instance", 1, -1},    {"skeleton_collision_draw_set", 1, -1},
        {"skeleton_bone_data_get", 2, -1},         {"skeleton_bone_state_set", 2, -1},
        {"skeleton_get_num_bounds", 0, 0},         {"draw_skeleton", 11, -1},
        {"draw_skeleton_time", 11, -1},            {"draw_skeleton_collision", 9, -1},
    };
    for (const auto& c : reals) {
        // The count becomes that many copies of 0.0: eleven for draw_skeleton, an empty list for
        // skeleton_get_num_bounds.
        std::vector<ScriptVar> args(size_t(c.args), ScriptVar(0.0));
        ScriptVar r = Call(c.name, args);
        // The kind is checked apart from the number, so a failure value returned as another kind
        // does not pass.
        EXPECT_EQ(r.Value().Kind(), uint32_t(VALUE_REAL)) << c.name;
        EXPECT_EQ(r.Value().AsReal(), c.value) << c.name;
    }
    // The text getters fail with an empty string, not with undefined or a number.
    for (const char* name : {"skeleton_animation_get", "skeleton_skin_get", "skeleton_attachment_get"}) {
        ScriptVar r = Call(name, {ScriptVar("slot")});
        ASSERT_TRUE(RValue_StringText(&r.Value())) << name;
        EXPECT_STREQ(RValue_StringText(&r.Value()), "") << name;
    }
    // Only the kind is pinned for these two; either truth value passes.
    for (const char* name : {"skeleton_animation_is_finished", "skeleton_animation_is_looping"})
        EXPECT_EQ(Call(name, {0.0}).Value().Kind(), uint32_t(VALUE_BOOL)) << name;
    // Without state this answers undefined rather than false.
    EXPECT_EQ(Call("skeleton_attachment_exists", {ScriptVar("a")}).Value().Kind(), uint32_t(VALUE_UNDEFINED));
    // Failure here is an array of one element, -1, not an empty array. The kind is asserted first
    // because arr is read next.
    ScriptVar frames = Call("skeleton_animation_get_event_frames", {ScriptVar("walk"), ScriptVar("step")});
    ASSERT_EQ(frames.Value().Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(frames.Value().arr->length, 1);
    EXPECT_EQ(frames.Value().arr->ElementAt(0)->AsReal(), -1.0);
    ScriptVar bounds = Call("skeleton_get_bounds", {0.0});
    ASSERT_EQ(bounds.Value().arr->length, 2);
    EXPECT_STREQ(RValue_StringText(bounds.Value().arr->ElementAt(1)), "");
    EXPECT_EQ(Call("skeleton_get_minmax").Value().arr->length, 4);
    // All the calls above must fail silently, unlike the sprite lists in the next test.
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(SkeletonBuiltinsTest, SpriteListsAndSkinCreationRaise)
{
    // The message has its own column because it cannot be built from the name: skeleton_slot_data
    // reports itself as skeleton_slot_map.
    const struct {
        const char* name;
        const char* message;
    } lists[] = {
        {"skeleton_animation_list", "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", "skeleton_slot_map: Sprite is not a Skeleton"},
    };
    for (const auto& c : lists) {
        EXPECT_EQ(Call(c.name, {0.0, 0.0}).Value().AsReal(), -1.0) << c.name;
        EXPECT_NE(LastError().find(c.message), std::string::npos) << LastError();
    }
    // Drops the list messages so that the checks below see only what skin creation raises.
    s_errors.clear();
    EXPECT_EQ(Call("skeleton_skin_create", {ScriptVar("mix"), 3.0}).Value().Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_NE(LastError().find("incorrect type (number) expecting an Array"), std::string::npos) << LastError();
    s_errors.clear();
    // Element 0 is a valid string and element 1 a number, so exactly one error is expected,
    // carrying the zero-based index 1.
    ScriptVar names = Arr({ScriptVar("hat"), 4.0});
    EXPECT_EQ(Call("skeleton_skin_create", {ScriptVar("mix"), names}).Value().Kind(), uint32_t(VALUE_UNDEFINED));
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_NE(LastError().find("[array element 1] incorrect type"), std::string::npos) << LastError();
}

}  // namespace
