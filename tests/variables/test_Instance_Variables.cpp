// The per-instance builtin variables on a live instance: registration order
// and ids, motion, flag and rounding rules, alarms, the path and timeline
// block, image and sprite values, depth and layer, physics, id, and the
// refusal of a self that is not an instance.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Variables_Fixture.h"
#include "instance/CInstance.h"
#include "physics/Physics_World.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Frame.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"
#include "sprite/Sprite_Table.h"

namespace {

// Splits on runs of white space, so the long lists can span several literals. Each literal except
// the last must end in a space, or the names on either side of the break would merge into one.
std::vector<std::string> Words(const char* text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The order fixes the ids that compiled code binds by name.
const char* const kInstanceOrder =
    "x y xprevious yprevious xstart ystart hspeed vspeed direction speed friction gravity "
    "gravity_direction in_collision_tree object_index id alarm solid visible managed persistent depth "
    "bbox_left bbox_right bbox_top bbox_bottom sprite_index image_index image_single image_number "
    "sprite_width sprite_height sprite_xoffset sprite_yoffset image_xscale image_yscale image_angle "
    "image_alpha image_blend image_speed mask_index path_index path_position path_positionprevious "
    "path_speed path_scale path_orientation path_endaction timeline_index timeline_position "
    "timeline_speed timeline_running timeline_loop async_load event_data phy_rotation phy_position_x "
    "phy_position_y phy_angular_velocity phy_linear_velocity_x phy_linear_velocity_y phy_speed_x "
    "phy_speed_y phy_angular_damping phy_linear_damping phy_bullet phy_fixed_rotation phy_active phy_mass "
    "phy_inertia phy_com_x phy_com_y phy_speed phy_dynamic phy_kinematic phy_sleeping "
    "phy_position_xprevious phy_position_yprevious phy_collision_points phy_collision_x phy_collision_y "
    "phy_col_normal_x phy_col_normal_y display_aa delta_time webgl_enabled layer in_sequence "
    "sequence_instance drawn_by_sequence";

// These names continue the numbering of the instance list. Its x has id 0, and argument_relative
// gets the first id after the last instance name, which is the value of
// Variable_BuiltIn_InstanceBoundary. Inserting or moving a name shifts the ids of all names behind
// it.
const char* const kGlobalOrder =
    "argument_relative argument argument0 argument1 argument2 argument3 argument4 argument5 argument6 "
    "argument7 argument8 argument9 argument10 argument11 argument12 argument13 argument14 argument15 "
    "argument_count debug_mode pointer_invalid pointer_null undefined NaN infinity room room_first "
    "room_last transition_kind transition_steps score lives health game_id game_display_name "
    "game_project_name game_save_id working_directory temp_directory program_directory instance_count "
    "instance_id room_width room_height room_caption room_speed room_persistent background_color "
    "background_showcolor background_colour background_showcolour background_visible "
    "background_foreground background_index background_x background_y background_width background_height "
    "background_htiled background_vtiled background_xscale background_yscale background_hspeed "
    "background_vspeed background_blend background_alpha view_enabled view_current view_visible "
    "view_xview view_yview view_wview view_hview view_xport view_yport view_wport view_hport view_angle "
    "view_hborder view_vborder view_hspeed view_vspeed view_object view_surface_id view_camera mouse_x "
    "mouse_y mouse_button mouse_lastbutton keyboard_key keyboard_lastkey keyboard_lastchar "
    "keyboard_string cursor_sprite show_score show_lives show_health caption_score caption_lives "
    "caption_health fps fps_real current_time current_year current_month current_day current_weekday "
    "current_hour current_minute current_second event_type event_number event_object event_action "
    "error_occurred error_last application_surface font_texture_page_size audio_bus_main "
    "os_type os_device os_version os_browser browser_width browser_height rollback_current_frame "
    "rollback_confirmed_frame rollback_event_id rollback_event_param rollback_game_running "
    "rollback_api_server wallpaper_config";

using InstanceVariablesTest = VariablesTest;

// Compares the registered table with the two lists name by name and in both directions, from id to
// name and from name to id. A duplicate name would fail the second check, because one name cannot
// find two ids.
TEST_F(InstanceVariablesTest, RegistrationOrderFixesTheIds)
{
    std::vector<std::string> names = Words(kInstanceOrder);
    // Taken before the global names are appended, while the size is still the number of instance
    // names.
    const size_t boundary = names.size();
    for (const std::string& g : Words(kGlobalOrder)) names.push_back(g);
    // This must stop the test on a mismatch, because the loop below uses every position in the
    // list as an id in the table.
    ASSERT_EQ(Variable_BuiltIn_Count(), int32_t(names.size()));
    EXPECT_EQ(Variable_BuiltIn_InstanceBoundary(), int32_t(boundary));
    for (size_t id = 0; id < names.size(); ++id) {
        EXPECT_EQ(Variable_BuiltIn_GetName(int32_t(id)), names[id]) << "id " << id;
        EXPECT_EQ(Variable_BuiltIn_Find(names[id].c_str()), int32_t(id)) << names[id];
    }
    // Writable exactly when a setter exists, whatever the hint said.
    for (auto [name, settable] : {std::pair{"room_width", true}, {"font_texture_page_size", true},
                                  {"argument_count", false}, {"async_load", false}, {"path_index", false},
                                  {"bbox_left", false}, {"x", true}, {"view_current", false}})
        EXPECT_EQ(Variable_BuiltIn_Entry(Id(name))->settable, settable) << name;
}

// Direction and speed on one side and hspeed and vspeed on the other describe the same motion, so
// writing either pair must update the other.
TEST_F(InstanceVariablesTest, DirectionWrapsIntoAFullTurnAndDrivesTheSpeeds)
{
    // With a speed of 0 both components would be 0 in every direction and the checks below could
    // not tell the cases apart.
    ASSERT_TRUE(Write("speed", 2));
    const struct {
        double written, stored;
    } cases[] = {{370, 10}, {-30, 330}, {720, 0}, {-360, 0}, {90, 90}, {-0.000001, 0}};
    // Whole turns are added or removed until the angle fits: 370 becomes 10 and -30 becomes 330.
    // The tiny negative angle is the hard case: adding 360 gives a number that float precision
    // rounds to 360 itself, which must then be stored as 0.
    for (const auto& c : cases) {
        ASSERT_TRUE(Write("direction", c.written)) << c.written;
        const double d = Num("direction");
        EXPECT_NEAR(d, c.stored, 1e-4) << c.written;
        // The tolerance above would accept a value just outside the range, so the half-open range
        // is checked separately.
        EXPECT_TRUE(d >= 0 && d < 360) << c.written;
        const double r = c.stored * M_PI / 180;
        EXPECT_NEAR(Num("hspeed"), 2 * std::cos(r), 1e-4) << c.written;
        // The minus sign is there because y grows downwards. At 90 degrees with speed 2 the
        // instance moves up, so vspeed is -2.
        EXPECT_NEAR(Num("vspeed"), -2 * std::sin(r), 1e-4) << c.written;
    }
    // And back: hspeed and vspeed give direction and speed.
    ASSERT_TRUE(Write("hspeed", 0));
    ASSERT_TRUE(Write("vspeed", 3));
    // A vspeed of 3 with no hspeed points straight down, which is 270 degrees.
    EXPECT_EQ(Num("direction"), 270);
    EXPECT_EQ(Num("speed"), 3);
}

// The motion step reads friction and gravity only of the instances they
// act on: written through the variables, they act in the next frame;
// written back to 0, they stop.
TEST_F(InstanceVariablesTest, FrictionAndGravityActFromTheFrameAfterTheyAreWritten)
{
    // The starting y is kept so that the expected positions are sums. All steps are binary
    // fractions, which makes exact comparison possible.
    const double y = Num("y");
    ASSERT_TRUE(Write("gravity", 1));  // gravity_direction 270: down
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Num("vspeed"), 1);
    // The speed changes before the position moves, so the first frame already covers the new
    // vspeed of 1.
    EXPECT_EQ(Num("y"), y + 1);
    ASSERT_TRUE(Write("gravity", 0));
    ASSERT_TRUE(Write("friction", 0.25));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Num("vspeed"), 0.75);
    // Friction takes 0.25 off the vspeed of 1 before the move, so this frame adds 0.75 to the 1
    // travelled before.
    EXPECT_EQ(Num("y"), y + 1.75);
    ASSERT_TRUE(Write("friction", 0));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Num("vspeed"), 0.75);
    // Without friction the speed stays at 0.75, and another 0.75 brings the distance to 2.5.
    EXPECT_EQ(Num("y"), y + 2.5);
}

// The motion step passes over a room whose instances are all at rest; each
// way an instance can gain motion work makes it walk again: a speed
// written, an instance with speed activated again, a position that is not
// a number (set again every step).
TEST_F(InstanceVariablesTest, ARoomAtRestMovesAgainWhenAnInstanceGainsMotion)
{
    // A few frames at rest first.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Frame());
    // Read after the frames at rest, so that the room has already been passed over when the speed
    // is written.
    const double x = Num("x");
    ASSERT_TRUE(Write("hspeed", 2));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Num("x"), x + 2);
    ASSERT_TRUE(Write("hspeed", 0));
    // Lets the room come to rest again, so that the next part also starts from the skipped state.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Frame());
    EXPECT_EQ(Num("x"), x + 2);

    // Speed given while deactivated: the instance moves once it is back.
    ASSERT_TRUE(Write("hspeed", 3));
    // The speed was written while the instance was active, and the frames that follow must not
    // move it. A room that dropped the instance from its motion work here has to pick it up again
    // on Activate.
    inst->Deactivate();
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Frame());
    EXPECT_EQ(inst->x, x + 2);
    inst->Activate();
    ASSERT_TRUE(Frame());
    // The 2 from the first part and one step of 3: the frames spent deactivated are not made up
    // for.
    EXPECT_EQ(Num("x"), x + 5);
    ASSERT_TRUE(Write("hspeed", 0));
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Frame());

    // A position that is not a number is set again every step.
    ASSERT_TRUE(Write("x", std::nan("")));
    for (int k = 0; k < 3; ++k) {
        // The flag is cleared before each frame, so finding it set afterwards proves that this
        // very frame set the position. A NaN never equals itself, so no comparison with the
        // previous position can find it unchanged.
        inst->instanceFlags &= ~uint32_t(INSTANCE_BBOX_DIRTY);
        ASSERT_TRUE(Frame());
        EXPECT_TRUE(inst->Has(INSTANCE_BBOX_DIRTY)) << k;
    }
}

// Setters compare before they store. Each name is tried both ways, because a setter that never
// marked the box would pass the first half alone.
TEST_F(InstanceVariablesTest, WritingTheCurrentValueDoesNoFurtherWork)
{
    for (const char* name : {"hspeed", "vspeed", "speed", "image_xscale", "image_yscale", "image_angle"}) {
        inst->instanceFlags &= ~uint32_t(INSTANCE_BBOX_DIRTY);
        // Writes back whatever the variable holds at this moment, so the check does not depend on
        // what the earlier names left behind.
        ASSERT_TRUE(Write(name, Num(name))) << name;
        EXPECT_FALSE(inst->Has(INSTANCE_BBOX_DIRTY)) << name;
        ASSERT_TRUE(Write(name, Num(name) + 0.5)) << name;
        EXPECT_TRUE(inst->Has(INSTANCE_BBOX_DIRTY)) << name << " changed";
    }
    // Emptied first, so that an entry found later can only come from the depth writes in this
    // test.
    Instance_LayerChangeList().Clear();
    ASSERT_TRUE(Write("depth", Num("depth")));
    EXPECT_TRUE(Instance_LayerChangeList().Empty());
    // Two changes in one step list the instance once.
    ASSERT_TRUE(Write("depth", 5));
    ASSERT_TRUE(Write("depth", 6));
    EXPECT_EQ(Num("depth"), 6);
    // The second change keeps the one entry from the first, while depth already reads the newest
    // value, 6.
    ASSERT_EQ(Instance_LayerChangeList().items.size(), 1u);
    EXPECT_EQ(Instance_LayerChangeList().items[0], inst);
    // The list stores pointers to instances, so the entry is removed before the fixture's instance
    // goes away.
    Instance_LayerChangeList().Clear();
}

// Each case first stores a value different from the expected one, so a write that did nothing
// would fail. The two flag rules part at negative numbers: -1 sets visible but clears
// timeline_running.
TEST_F(InstanceVariablesTest, FlagAndRoundingRules)
{
    const struct {
        const char* name;
        double before, written, read;
    } cases[] = {
        // flag (not zero): narrowed and rounded, set unless 0.
        {"visible", 0, -1, 1},
        {"visible", 1, 0.4, 0},
        {"visible", 0, 0.6, 1},
        {"persistent", 0, -1, 1},
        {"solid", 1, 0.4, 0},
        {"solid", 0, 2, 1},
        // flag (at least 1): rounded, set from 1 up.
        {"timeline_running", 1, -1, 0},
        {"timeline_running", 0, 0.6, 1},
        {"timeline_loop", 1, 0.5, 0},
        {"timeline_loop", 0, 1.5, 1},
        // Mask and end action: to nearest with halves to even.
        {"mask_index", -1, 2.5, 2},
        {"mask_index", -1, 3.5, 4},
        {"path_endaction", 0, 1.5, 2},
        {"timeline_index", -1, 2.5, 2},
        // Floats stored unchanged otherwise.
        {"image_index", 0, 7.25, 7.25},
        {"gravity_direction", 270, 400, 400},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Write(c.name, c.before)) << c.name;
        // For timeline_loop, 0.5 rounds to the even 0 and clears the flag, while 1.5 rounds to 2
        // and sets it. gravity_direction keeps 400 as written; unlike direction, it is not
        // wrapped.
        ASSERT_TRUE(Write(c.name, c.written)) << c.name << " " << c.written;
        EXPECT_EQ(Num(c.name), c.read) << c.name << " " << c.written;
    }
    EXPECT_TRUE(errors.empty());
}

// Only 0 to 11 name an alarm of their own; 12, -1 and a missing index all go to alarm 0. Fractions
// are cut toward zero, so 2.9 stores 2 and -2.9 stores -2, where rounding down would give -3.
TEST_F(InstanceVariablesTest, AlarmIndicesAndTruncation)
{
    const struct {
        int32_t index;
        double written;
        int32_t alarm;
        int32_t stored;
    } cases[] = {
        {12, 5, 0, 5}, {-1, 6, 0, 6}, {kNoArrayIndex, 7, 0, 7}, {3, 2.9, 3, 2}, {3, -2.9, 3, -2}, {11, 1, 11, 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Write("alarm", c.written, c.index));
        EXPECT_EQ(inst->GetAlarm(c.alarm), c.stored) << c.index << " " << c.written;
        // Reading with the same odd index must reach the same alarm as the write did.
        EXPECT_EQ(Num("alarm", c.index), c.stored);
    }
}

// An instance carries no path and timeline block until a variable stored in it is written. Until
// then reads answer with fixed values and must not create the block.
TEST_F(InstanceVariablesTest, PathAndTimelineBlockIsMadeByTheFirstWrite)
{
    const struct {
        const char* name;
        double missing;
    } fixed[] = {{"path_index", -1}, {"path_position", 0}, {"path_positionprevious", 0}, {"path_speed", 0},
                 {"path_scale", 1},  {"path_orientation", 0}, {"path_endaction", 0},     {"timeline_index", -1},
                 {"timeline_position", -1}, {"timeline_speed", -1}};
    for (const auto& f : fixed) EXPECT_EQ(Num(f.name), f.missing) << f.name;
    // The timeline flags belong to the instance.
    ASSERT_TRUE(Write("timeline_running", 1));
    ASSERT_TRUE(Write("timeline_loop", 1));
    // By now ten variables have been read and both timeline flags written, and none of that may
    // have made the block.
    EXPECT_EQ(inst->pathBlock, nullptr);
    EXPECT_FALSE(Write("path_index", 3));  // started by path_start only

    // Writing one variable creates the block with its own starting values, which are not the ones
    // read while it was missing. That is why path_scale goes from 1 to 0, timeline_speed from -1
    // to 1 and timeline_position from -1 to 0 without being written themselves.
    ASSERT_TRUE(Write("path_speed", 2));
    ASSERT_NE(inst->pathBlock, nullptr);
    EXPECT_EQ(Num("path_speed"), 2);
    EXPECT_EQ(Num("path_scale"), 0);
    EXPECT_EQ(Num("timeline_speed"), 1);
    EXPECT_EQ(Num("timeline_position"), 0);
    EXPECT_EQ(Num("path_index"), -1);
    // Positions are clamped to [0, 1].
    ASSERT_TRUE(Write("path_position", 1.5));
    ASSERT_TRUE(Write("path_positionprevious", -0.5));
    EXPECT_EQ(Num("path_position"), 1);
    EXPECT_EQ(Num("path_positionprevious"), 0);
}

// image_single has no value of its own; it is a view of image_index and image_speed, and writing
// it changes those two.
TEST_F(InstanceVariablesTest, ImageSingleSwitchesBetweenAnimationAndAFrame)
{
    ASSERT_TRUE(Write("image_index", 2));
    ASSERT_TRUE(Write("image_speed", 0.5));
    EXPECT_EQ(Num("image_single"), -1);
    // Writing -1 restarts the animation at speed 1, not at the earlier 0.5, and keeps the current
    // frame.
    ASSERT_TRUE(Write("image_single", -1));
    EXPECT_EQ(Num("image_speed"), 1);
    EXPECT_EQ(Num("image_index"), 2);
    ASSERT_TRUE(Write("image_single", 3));
    EXPECT_EQ(Num("image_index"), 3);
    EXPECT_EQ(Num("image_speed"), 0);
    // With the speed at 0 the variable answers with the frame, where it gave -1 while the image
    // was animating.
    EXPECT_EQ(Num("image_single"), 3);
}

TEST_F(InstanceVariablesTest, SpriteValuesScaleAndVanishWithTheSprite)
{
    // No sprite: every size reads 0.
    for (const char* name : {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_number"})
        EXPECT_EQ(Num(name), 0) << name;

    auto* sprite = new CSprite;
    sprite->width = 32;
    sprite->height = 16;
    sprite->xorigin = 4;
    sprite->yorigin = 8;
    sprite->frameCount = 3;
    const int32_t index = Sprite_Add(sprite);
    // Set before the sprite, so that the change of sprite finds a frame number that the
    // three-frame sprite does not have.
    ASSERT_TRUE(Write("image_index", 5));
    ASSERT_TRUE(Write("sprite_index", index));
    EXPECT_EQ(Num("sprite_index"), index);
    EXPECT_EQ(Num("image_index"), 0);  // 5 is past the new sprite's frames
    ASSERT_TRUE(Write("image_xscale", 2));
    ASSERT_TRUE(Write("image_yscale", -0.5));
    // Sizes and offsets are the sprite's numbers times the scale, with the sign kept: 32 * 2 is 64
    // and 16 * -0.5 is -8. The origin scales the same way, 4 * 2 to 8 and 8 * -0.5 to -4.
    EXPECT_EQ(Num("sprite_width"), 64);
    EXPECT_EQ(Num("sprite_height"), -8);
    EXPECT_EQ(Num("sprite_xoffset"), 8);
    EXPECT_EQ(Num("sprite_yoffset"), -4);
    EXPECT_EQ(Num("image_number"), 3);

    // An index that names no sprite is accepted by the write. The derived values then fall back to
    // 0, as they do without a sprite.
    ASSERT_TRUE(Write("sprite_index", index + 10));
    EXPECT_EQ(Num("sprite_width"), 0);
    EXPECT_EQ(Num("image_number"), 0);
}

// The flag stands only while alpha is 1 and the blend is white. Alpha is put back before the blend
// is changed, so each loss of the flag has a single cause.
TEST_F(InstanceVariablesTest, DrawValuesKeepTheSimpleDrawFlag)
{
    ASSERT_TRUE(inst->Has(INSTANCE_SIMPLE_DRAW));
    ASSERT_TRUE(Write("image_alpha", 0.5));
    EXPECT_FALSE(inst->Has(INSTANCE_SIMPLE_DRAW));
    ASSERT_TRUE(Write("image_alpha", 1));
    EXPECT_TRUE(inst->Has(INSTANCE_SIMPLE_DRAW));
    ASSERT_TRUE(Write("image_blend", 255));
    EXPECT_EQ(Num("image_blend"), 255);
    EXPECT_FALSE(inst->Has(INSTANCE_SIMPLE_DRAW));
    ASSERT_TRUE(Write("image_blend", 0xFFFFFF));
    EXPECT_TRUE(inst->Has(INSTANCE_SIMPLE_DRAW));
}

TEST_F(InstanceVariablesTest, PositionMovesTheBoundingBox)
{
    ASSERT_TRUE(Write("x", 100));
    ASSERT_TRUE(Write("y", 50));
    // Writing a position only marks the box as out of date. This must be checked before any bbox
    // variable is read, because the first such read recomputes the box and clears the mark.
    EXPECT_TRUE(inst->Has(INSTANCE_BBOX_DIRTY));
    // Without a sprite the box is the point itself, recomputed on read.
    EXPECT_EQ(Num("bbox_left"), 100);
    EXPECT_EQ(Num("bbox_bottom"), 50);
    EXPECT_FALSE(inst->Has(INSTANCE_BBOX_DIRTY));
    EXPECT_EQ(Num("xstart"), 10);  // start and previous positions stay
    EXPECT_EQ(Num("yprevious"), 20);
}

// Follows the instance off its layer and back, checking the variable, the instance's own field and
// the layer's element list together, since all three must agree after each write.
TEST_F(InstanceVariablesTest, LayerWritesMoveTheInstanceBetweenLayers)
{
    CRoom* room = Room_Current();
    CLayer* layer = CLayerManager::GetLayerFromID(room, 7);
    // The layer is dereferenced further down, so a missing one has to end the test here.
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Num("layer"), 7);

    ASSERT_TRUE(Write("layer", 12345));
    EXPECT_EQ(Num("layer"), -1);
    EXPECT_EQ(inst->layer, 12345);  // kept, on no layer
    EXPECT_FALSE(inst->Has(INSTANCE_ON_LAYER));
    // The instance was the only element, so the list must be empty once it has left.
    EXPECT_EQ(layer->first, nullptr);

    // Changed while the instance is off the layer. Reading 300 from the instance afterwards shows
    // that joining a layer takes over its depth.
    layer->depth = 300;
    ASSERT_TRUE(Write("layer", 7.9));  // toward zero
    EXPECT_EQ(Num("layer"), 7);
    EXPECT_EQ(Num("depth"), 300);
    ASSERT_EQ(layer->count, 1);
    // The list links elements through their base type, so the cast is valid only because the
    // single element counted above is the instance's.
    EXPECT_EQ(static_cast<const CLayerInstanceElement*>(layer->first)->instance, inst);
}

TEST_F(InstanceVariablesTest, PhysicsWithoutABody)
{
    // Reads: undefined without a body.
    RValue v = RValue_Undefined();
    // The reads succeed and answer undefined, so asking for a property without a body is not an
    // error.
    for (const char* name : {"phy_mass", "phy_rotation", "phy_speed_x", "phy_com_x"}) {
        ASSERT_TRUE(Read(name, inst, &v)) << name;
        EXPECT_EQ(v.Kind(), VALUE_UNDEFINED) << name;
    }
    // A contact read checks its index in a room; no index is INT32_MIN.
    EXPECT_FALSE(Read("phy_collision_x", inst, &v));
    EXPECT_EQ(LastError(), "Invalid index passed to phy_collision_x -2147483648");
    EXPECT_FALSE(Read("phy_col_normal_y", inst, &v, -3));
    EXPECT_EQ(LastError(), "Invalid index passed to phy_col_normal_y -3");
    // Index 0 passes the range check, but there is no contact to report, so the value stays unset
    // rather than undefined.
    EXPECT_TRUE(Read("phy_collision_y", inst, &v, 0));
    EXPECT_EQ(v.Kind(), VALUE_UNSET);

    // Writes: the room's world is checked before the object's physics, and
    // only by the position, velocity and speed variables.
    errors.clear();
    // phy_speed_x checks for a world first and complains about the room. phy_rotation skips that
    // check, so in the same room it complains about the object instead.
    EXPECT_FALSE(Write("phy_speed_x", 1));
    EXPECT_EQ(LastError(), "Can not set any physics properties as physics has not been in this room.");
    EXPECT_FALSE(Write("phy_rotation", 1));
    const std::string objectMessage =
        "Can not set the physics property for object \"obj_a\", as physics have not been enabled for this object.";
    EXPECT_EQ(LastError(), objectMessage);
    // A room with a world: the object's missing physics is what is said.
    CPhysicsWorld world(0.1f, 60);
    Room_Current()->physicsWorld = &world;
    EXPECT_FALSE(Write("phy_position_x", 1));
    EXPECT_EQ(LastError(), objectMessage);
    // The world is a local object that ends with this function, so the room must let go of it
    // before then.
    Room_Current()->physicsWorld = nullptr;
    // Without a room the checked writes do nothing and succeed.
    CRoom* room = Room_Current();
    Room_SetCurrent(nullptr);
    errors.clear();
    EXPECT_TRUE(Write("phy_linear_velocity_y", 1));
    EXPECT_TRUE(Read("phy_collision_x", inst, &v));
    // The room goes back before the test ends, so the fixture finds the same current room that it
    // set up.
    Room_SetCurrent(room);
    EXPECT_TRUE(errors.empty());
}

TEST_F(InstanceVariablesTest, IdIsAReferenceExceptOnTheGlobalObject)
{
    RValue v = RValue_Undefined();
    ASSERT_TRUE(Read("id", inst, &v));
    EXPECT_EQ(v.Kind(), VALUE_REF);
    // The id is narrowed to 32 unsigned bits before it is widened, so that a negative id could not
    // spread its sign over the reference bits.
    EXPECT_EQ(v.v64, int64_t(kInstanceRefBits | uint64_t(uint32_t(inst->id))));
    EXPECT_EQ(Num("object_index"), inst->objectIndex);

    VXObjectBase* global = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    // The class name is what marks this struct as the global object here, and its id reads as the
    // plain number -1.
    global->className = "Object";
    EXPECT_EQ(NumOf("id", global), -1);
    global->FreeObject(false);
}

// Walks the whole instance part of the table with a plain struct as self, so a newly registered
// variable is covered without being added here. Reads must succeed without treating the struct as
// an instance, and writes must be refused with an error.
TEST_F(InstanceVariablesTest, ASelfThatIsNoInstanceIsNeverReadAsOne)
{
    VXObjectBase* plain = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue one = RValue_Undefined();
    // A valid number, so that a refused write can only be due to the self and not to the value.
    one.InitReal(1);
    for (int32_t id = 0; id < Variable_BuiltIn_InstanceBoundary(); ++id) {
        const SBuiltinVariable* e = Variable_BuiltIn_Entry(id);
        RValue v = RValue_Undefined();
        EXPECT_TRUE(Variable_BuiltIn_Get(plain, id, 0, &v)) << e->name;
        // The values every instance shares may answer; the others are
        // undefined.
        const std::string name = e->name;
        if (name != "async_load" && name != "event_data" && name != "display_aa" && name != "delta_time" &&
            name != "webgl_enabled") {
            EXPECT_EQ(v.Kind(), VALUE_UNDEFINED) << name;
        }
        RValue_ReleaseRefs(&v);
        // Variables without a setter are left out, since the message checked below belongs to the
        // refused self.
        if (!e->setter) continue;
        errors.clear();
        EXPECT_FALSE(Variable_BuiltIn_Set(plain, id, 0, &one)) << name;
        EXPECT_EQ(LastError(), "unable to set built in variable " + name + "\n");
    }
    // Null self too.
    EXPECT_TRUE(std::isnan(NumOf("x", nullptr)));
    plain->FreeObject(false);
}

TEST_F(InstanceVariablesTest, AValueWithoutANumberStoresNothing)
{
    RValue text = RValue_Undefined();
    RValue_InitString(&text, "abc");
    {
        // Conversion errors are caught by this scope instead of being reported. Failed must be
        // asked before the block closes, and the writes after it report as usual again.
        ErrorSuppressScope suppress;
        EXPECT_FALSE(WriteValue("x", inst, text));
        EXPECT_FALSE(WriteValue("sprite_index", inst, text));
        EXPECT_TRUE(suppress.Failed());
    }
    RValue_ReleaseRefs(&text);
    // Both variables still hold what they had before, so the conversion is checked before anything
    // is stored.
    EXPECT_EQ(Num("x"), 10);
    EXPECT_EQ(Num("sprite_index"), -1);
    // A digit text is a number.
    RValue digits = RValue_Undefined();
    RValue_InitString(&digits, "42");
    EXPECT_TRUE(WriteValue("x", inst, digits));
    RValue_ReleaseRefs(&digits);
    EXPECT_EQ(Num("x"), 42);
}

}  // namespace
