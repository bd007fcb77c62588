// The game builtins around instances: the registration table, copies,
// activation by object and region, position actions, instance_exists of
// undefined, game_change's process start and the scheduler resolution.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Builtin_Caller.h"
#include "Collision_World.h"
#include "instance/CInstance.h"
#include "instance/Game_Process.h"
#include "instance/Instance_Activation.h"
#include "instance/Instance_Commands.h"
#include "room/Room.h"

namespace {

using GameBuiltinsTest = CollisionWorld;

TEST(GameBuiltins, RegistrationTable)
{
    int id;
    if (!Function_Find("game_end", &id)) Function_Game_Init();
    const char* names[] = {
        "move_random", "place_free", "place_empty", "place_meeting", "place_snapped", "move_snap",
        "move_towards_point", "move_contact_solid", "move_contact_all", "move_outside_solid", "move_outside_all",
        "move_and_collide", "move_bounce_solid", "move_bounce_all", "move_wrap", "motion_set", "motion_add",
        "distance_to_point", "distance_to_object", "path_start", "path_end", "mp_linear_step", "mp_linear_path",
        "mp_linear_step_object", "mp_linear_path_object", "mp_potential_settings", "mp_potential_step",
        "mp_potential_path", "mp_potential_step_object", "mp_potential_path_object", "mp_grid_create",
        "mp_grid_destroy", "mp_grid_clear_all", "mp_grid_clear_cell", "mp_grid_clear_rectangle",
        "mp_grid_add_cell", "mp_grid_get_cell", "mp_grid_add_rectangle", "mp_grid_add_instances", "mp_grid_path",
        "mp_grid_draw", "mp_grid_to_ds_grid", "collision_point", "collision_point_list", "collision_rectangle",
        "collision_rectangle_list", "collision_circle", "collision_circle_list", "collision_ellipse",
        "collision_ellipse_list", "collision_line", "collision_line_list", "instance_find", "instance_exists",
        "instance_number", "instance_position", "instance_position_list", "instance_nearest", "instance_furthest",
        "instance_place", "instance_place_list", "instance_create_depth", "instance_create_layer", "instance_copy",
        "instance_change", "instance_destroy", "position_empty", "position_meeting", "position_destroy",
        "position_change", "instance_id_get", "instance_deactivate_all", "instance_deactivate_object",
        "instance_deactivate_region", "instance_activate_all", "instance_activate_object",
        "instance_activate_region", "room_goto", "room_goto_previous", "room_goto_next", "room_previous",
        "room_next", "room_restart", "game_end", "game_restart", "game_change", "transition_define",
        "transition_exists", "sleep", "scheduler_resolution_set", "scheduler_resolution_get",
        "point_in_rectangle", "point_in_triangle", "point_in_circle", "rectangle_in_rectangle",
        "rectangle_in_triangle", "rectangle_in_circle"};
    for (const char* name : names) EXPECT_TRUE(Function_Find(name, &id)) << name;
}

TEST_F(GameBuiltinsTest, InstanceExistsOfUndefinedIsZeroWithoutAnError)
{
    int id;
    if (!Function_Find("game_end", &id)) Function_Game_Init();
    ASSERT_TRUE(Function_Find("instance_exists", &id));
    ScriptVar result;
    RValue undefined = RValue_Undefined();
    RValue* args[] = {&undefined};
    Builtin_Call(nullptr, nullptr, result.Value(), 1, id, args);
    EXPECT_EQ(result.Real(), 0);
}

TEST_F(GameBuiltinsTest, InstanceCopyTakesEverythingButTheId)
{
    const int32_t object = AddObject(AddSprite(), false, true);
    CInstance* me = Add(10, 20, object);
    me->SetHSpeed(2);
    me->SetAlarm(3, 9);
    RValue five = RValue_Undefined();
    five.InitReal(5);
    RValue_Assign(me->SlotAt(100200), &five);

    const ScriptVar ref = CallBuiltin("instance_copy", me, {0});
    ASSERT_EQ(ref.Kind(), VALUE_REF);
    CInstance* copy = CInstance_Find(int32_t(uint32_t(ref.Value().v64)));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, me);
    EXPECT_EQ(copy->id, Instance_IdCounter());
    EXPECT_EQ(copy->x, 10);
    EXPECT_EQ(copy->hspeed, 2);
    EXPECT_EQ(copy->GetAlarm(3), 9);
    EXPECT_EQ(copy->SlotAt(100200)->val, 5);
    EXPECT_EQ(room->activeTail, copy);
    EXPECT_TRUE(copy->Has(INSTANCE_IN_COLLISION_TREE));
    EXPECT_EQ(Instance_Number(object), 2);
}

TEST_F(GameBuiltinsTest, ActivationByObjectRegionAndAll)
{
    const int32_t object = AddObject(AddSprite());
    CInstance* near = Add(10, 10, object);
    CInstance* far = Add(300, 300, object);
    CInstance* me = Add(500, 500, AddObject(AddSprite()));

    CallBuiltin("instance_deactivate_region", me, {0, 0, 100, 100, 1, 1});  // inside, not me
    EXPECT_TRUE(near->Has(INSTANCE_DEACTIVATED));
    EXPECT_FALSE(far->Has(INSTANCE_DEACTIVATED));
    EXPECT_FALSE(me->Has(INSTANCE_DEACTIVATED));
    CallBuiltin("instance_activate_region", me, {0, 0, 100, 100, 0});  // outside: nothing to do
    EXPECT_TRUE(near->Has(INSTANCE_DEACTIVATED));
    CallBuiltin("instance_activate_region", me, {0, 0, 100, 100, 1});
    EXPECT_FALSE(near->Has(INSTANCE_DEACTIVATED));

    CallBuiltin("instance_deactivate_object", me, {double(object)});
    EXPECT_TRUE(near->Has(INSTANCE_DEACTIVATED));
    EXPECT_TRUE(far->Has(INSTANCE_DEACTIVATED));
    CallBuiltin("instance_activate_object", me, {double(far->id)});
    EXPECT_FALSE(far->Has(INSTANCE_DEACTIVATED));
    CallBuiltin("instance_activate_all", me, {});
    EXPECT_FALSE(near->Has(INSTANCE_DEACTIVATED));

    CallBuiltin("instance_deactivate_all", me, {1});
    EXPECT_TRUE(near->Has(INSTANCE_DEACTIVATED));
    EXPECT_FALSE(me->Has(INSTANCE_DEACTIVATED));
    EXPECT_EQ(Instance_DeactivatedList().size(), 2u);
}

TEST_F(GameBuiltinsTest, PositionDestroyAndChange)
{
    const int32_t a = AddObject(AddSprite());
    const int32_t b = AddObject(AddSprite());
    CInstance* hit = Add(0, 0, a);
    CInstance* missed = Add(100, 0, a);
    CallBuiltin("position_change", nullptr, {5, 5, double(b), 0});
    EXPECT_EQ(hit->objectIndex, b);
    EXPECT_EQ(missed->objectIndex, a);
    EXPECT_EQ(CallBuiltin("position_empty", nullptr, {105, 5}).Real(), 0);
    CallBuiltin("position_destroy", nullptr, {105, 5});
    EXPECT_TRUE(missed->Has(INSTANCE_DESTROYED));
    EXPECT_FALSE(hit->Has(INSTANCE_DESTROYED));
    EXPECT_EQ(CallBuiltin("position_empty", nullptr, {105, 5}).Real(), 1);
    EXPECT_EQ(CallBuiltin("instance_id_get", nullptr, {1}).Real(), missed->id);
    EXPECT_EQ(CallBuiltin("instance_id_get", nullptr, {2}).Real(), -4);
}

TEST(GameProcess, ParametersBecomeArgumentsNeverShellText)
{
    EXPECT_EQ(Process_SplitParameters("  -game \"my game.dat\"  x\\\"y ;rm "),
              (std::vector<std::string>{"-game", "my game.dat", "x\"y", ";rm"}));
    EXPECT_TRUE(Process_SplitParameters("").empty());

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("process_launch_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(Process_Launch("/usr/bin/touch", "\"a b\" c;d $(x)", dir.c_str(), true));
    EXPECT_TRUE(std::filesystem::exists(dir / "a b"));
    EXPECT_TRUE(std::filesystem::exists(dir / "c;d"));
    EXPECT_TRUE(std::filesystem::exists(dir / "$(x)"));
    EXPECT_FALSE(Process_Launch("/no/such/program", "", dir.c_str(), true));
    std::filesystem::remove_all(dir);
}

TEST(GameBuiltins, SchedulerResolutionReportsThePeriodInForce)
{
    CallBuiltin("scheduler_resolution_set", nullptr, {1});
    EXPECT_GE(CallBuiltin("scheduler_resolution_get", nullptr, {}).Real(), 1);
    CallBuiltin("scheduler_resolution_set", nullptr, {0});
    EXPECT_EQ(CallBuiltin("scheduler_resolution_get", nullptr, {}).Real(), -1);
    CallBuiltin("sleep", nullptr, {-5});  // nothing to wait for
}

}  // namespace
