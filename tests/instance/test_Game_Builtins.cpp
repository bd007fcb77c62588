// The game builtins around instances: the registration table, copies,
// activation by object and region, position actions, instance_exists of
// undefined, game_change's process start and the scheduler resolution.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "Builtin_Caller.h"
#include "Collision_World.h"
#include "instance/CInstance.h"
#include "instance/Game_Process.h"
#include "instance/Instance_Activation.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Rollback.h"
#include "room/Room.h"
#include "script/Code_Frame.h"
#include "script/Script_Struct.h"
#include "script/Script_With.h"

namespace {

using GameBuiltinsTest = CollisionWorld;

// The family is registered in one run, in this order (which fixes the
// table indices a debugger sees), with these declared argument counts; the
// event builtins belong to another group.
TEST(GameBuiltins, RegistrationTable)
{
    int id;
    if (!Function_Find("game_end", &id)) Function_Game_Init();
    const struct {
        const char* name;
        int arguments;
    } table[] = {
        {"move_random", 2}, {"place_free", 2}, {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
        {"move_snap", 2}, {"move_towards_point", 3}, {"move_contact_solid", 2}, {"move_contact_all", 2},
        {"move_outside_solid", 2}, {"move_outside_all", 2}, {"move_and_collide", 5}, {"move_bounce_solid", 1},
        {"move_bounce_all", 1}, {"move_wrap", 3}, {"motion_set", 2}, {"motion_add", 2}, {"distance_to_point", 2},
        {"distance_to_object", 1}, {"path_start", 4}, {"path_end", 0}, {"mp_linear_step", 4},
        {"mp_linear_path", 5}, {"mp_linear_step_object", 4}, {"mp_linear_path_object", 5},
        {"mp_potential_settings", 4}, {"mp_potential_step", 4}, {"mp_potential_path", 6},
        {"mp_potential_step_object", 4}, {"mp_potential_path_object", 6}, {"mp_grid_create", 6},
        {"mp_grid_destroy", 1}, {"mp_grid_clear_all", 1}, {"mp_grid_clear_cell", 3}, {"mp_grid_clear_rectangle", 5},
        {"mp_grid_add_cell", 3}, {"mp_grid_get_cell", 3}, {"mp_grid_add_rectangle", 5},
        {"mp_grid_add_instances", 3}, {"mp_grid_path", 7}, {"mp_grid_draw", 1}, {"mp_grid_to_ds_grid", 2},
        {"collision_point", 5}, {"collision_point_list", 7}, {"collision_rectangle", 7},
        {"collision_rectangle_list", 9}, {"collision_circle", 6}, {"collision_circle_list", 8},
        {"collision_ellipse", 7}, {"collision_ellipse_list", 9}, {"collision_line", 7}, {"collision_line_list", 9},
        {"instance_find", 2}, {"instance_exists", 1}, {"instance_number", 1}, {"instance_position", 3},
        {"instance_position_list", 4}, {"instance_nearest", 3}, {"instance_furthest", 3}, {"instance_place", 3},
        {"instance_place_list", 5}, {"instance_create_depth", 4}, {"instance_create_layer", 4},
        {"instance_copy", 1}, {"instance_change", 2}, {"instance_destroy", -1}, {"position_empty", 2},
        {"position_meeting", 3}, {"position_destroy", 2}, {"position_change", 4}, {"instance_id_get", 1},
        {"instance_deactivate_all", 1}, {"instance_deactivate_object", 1}, {"instance_deactivate_region", 6},
        {"instance_activate_all", 0}, {"instance_activate_object", 1}, {"instance_activate_region", 5},
        {"room_goto", 1}, {"room_goto_previous", 0}, {"room_goto_next", 0}, {"room_previous", 1},
        {"room_next", 1}, {"room_restart", 0}, {"game_end", -1}, {"game_restart", 0}, {"game_load", 1},
        {"game_save", 1}, {"game_save_buffer", 1}, {"game_load_buffer", 1}, {"game_change", 2},
        {"transition_define", 2}, {"transition_exists", 1}, {"sleep", 1}, {"scheduler_resolution_set", 1},
        {"scheduler_resolution_get", 0}, {"point_in_rectangle", 6}, {"point_in_triangle", 8},
        {"point_in_circle", 5}, {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10},
        {"rectangle_in_circle", 7}};
    int first = -1;
    ASSERT_TRUE(Function_Find("move_random", &first));
    for (int k = 0; k < int(std::size(table)); ++k) {
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int arguments = -2;
        Function_Get(first + k, &name, &body, &arguments);
        ASSERT_NE(name, nullptr) << k;
        EXPECT_STREQ(name, table[k].name) << k;
        EXPECT_NE(body, nullptr) << name;
        EXPECT_EQ(arguments, table[k].arguments) << name;
    }
    const char* after = nullptr;
    BuiltinFunction body = nullptr;
    int arguments = 0;
    Function_Get(first + int(std::size(table)), &after, &body, &arguments);
    EXPECT_TRUE(after == nullptr || std::string(after).rfind("event_", 0) != 0) << after;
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

// game_save_buffer and game_load_buffer have no result, whether or not the
// buffer is there.
TEST_F(GameBuiltinsTest, SaveAndLoadThroughABufferLeaveTheResultUndefined)
{
    for (const char* name : {"game_save_buffer", "game_load_buffer"})
        EXPECT_EQ(CallBuiltin(name, nullptr, {987654}).Value().Kind(), VALUE_UNDEFINED) << name;
}

// instance_find and instance_exists take the walk `with` takes: an
// instance changed to another object this step is still met in its old
// object's list (instance_number leaves it out there) and is met through
// the step's changed instances by its new object. One changed between two
// objects under the target is met in both places and counted once, where
// it is met first: instance_find's last index is instance_number's.
TEST_F(GameBuiltinsTest, FindAndExistsWalkTheInstancesChangedThisStep)
{
    const int32_t from = AddObject(AddSprite()), to = AddObject(AddSprite());
    const int32_t below = AddObject(AddSprite(), false, false, to);
    CInstance* older = Add(0, 0, to);
    CInstance* changed = Add(10, 10, from);
    changed->ChangeObject(to);
    CInstance* moved = Add(20, 20, below);
    moved->ChangeObject(to);
    auto found = [&](int32_t target, int n) {
        const ScriptVar v = CallBuiltin("instance_find", nullptr, {double(target), double(n)});
        return v.Kind() == VALUE_REF ? int32_t(uint32_t(v.Value().v64)) : int32_t(v.Real());
    };
    struct Case {
        int32_t target;
        int n;
        int32_t found;
        double exists, number;
    } const cases[] = {
        {to, 0, older->id, 1, 3},     {to, 1, moved->id, 1, 3},           {to, 2, changed->id, 1, 3},
        {to, 3, -4, 1, 3},            {from, 0, changed->id, 1, 0},       {below, 0, moved->id, 1, 0},
        {below, 1, -4, 1, 0},         {kTargetAll, 1, changed->id, 1, 3}, {changed->id, 0, changed->id, 1, 1},
        {changed->id, 1, -4, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(found(c.target, c.n), c.found) << c.target << " " << c.n;
        EXPECT_EQ(CallBuiltin("instance_exists", nullptr, {double(c.target)}).Real(), c.exists) << c.target;
        EXPECT_EQ(CallBuiltin("instance_number", nullptr, {double(c.target)}).Real(), c.number) << c.target;
    }
    // Nothing stays marked: the same finds answer the same again.
    EXPECT_EQ(found(to, 1), moved->id);
    changed->instanceFlags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(found(to, 2), -4);
    EXPECT_EQ(CallBuiltin("instance_exists", nullptr, {double(from)}).Real(), 0);
}

// `with` over an object takes the same walk: an instance changed into the
// object this step, and one brought back from the deactivated list this
// step, are visited (last first), each once; an instance changed away is
// still visited through its old object's list. One met twice (in its old
// object's list below the target and among the changes) is gathered where
// it is met last. The interpreter's with gathers through the same
// collector.
TEST_F(GameBuiltinsTest, WithOverAnObjectVisitsTheInstancesChangedThisStep)
{
    Instance_InstallHooks();
    const int32_t from = AddObject(AddSprite()), to = AddObject(AddSprite());
    const int32_t below = AddObject(AddSprite(), false, false, to);
    CInstance* older = Add(0, 0, to);
    CInstance* back = Add(5, 5, below);
    back->Deactivate();
    room->UpdateActiveLists();
    Instance_ActivationChangeList().Clear();
    ASSERT_TRUE(back->Has(INSTANCE_IN_DEACTIVATED_LIST));
    back->Activate();
    CInstance* changed = Add(10, 10, from);
    changed->ChangeObject(to);
    changed->ChangeObject(below);  // listed once among the step's changes
    // Met in `to`'s list (as an instance of `below`) and among the changes.
    CInstance* moved = Add(20, 20, below);
    moved->ChangeObject(to);

    auto visited = [](int32_t target) {
        std::vector<int32_t> ids;
        VXObjectBase* self = nullptr;
        VXObjectBase* other = nullptr;
        SWithIterator it;
        const ScriptVar id{double(target)};
        if (it.Begin(&self, &other, &id.Value()) > 0) {
            do {
                ids.push_back(static_cast<CInstance*>(self)->id);
            } while (it.Next(&self));
        }
        it.End(&self, &other);
        return ids;
    };
    struct Case {
        int32_t target;
        std::vector<int32_t> ids;
    } const cases[] = {
        {to, {back->id, moved->id, changed->id, older->id}},
        {below, {back->id, changed->id, moved->id}},
        {from, {changed->id}},
    };
    for (const Case& c : cases) EXPECT_EQ(visited(c.target), c.ids) << c.target;
    changed->instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_EQ(visited(to), (std::vector<int32_t>{back->id, moved->id, older->id}));
    changed->instanceFlags &= ~uint32_t(INSTANCE_DESTROYED);
}

// place_snapped: within 0.001 of a multiple of each snap greater than 0,
// the multiple taken to the nearest; a snap of 0 or less always holds.
TEST_F(GameBuiltinsTest, PlaceSnappedWithinAThousandthOfTheNearestMultiple)
{
    CInstance* me = Add(10.0005f, 32, AddObject(AddSprite()));
    struct Case {
        double h, v, snapped;
    } const cases[] = {
        {10, 16, 1}, {0, 0, 1}, {-5, 16, 1}, {3, 16, 0}, {10, 5, 0}, {20, 0, 0}, {5, 64, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallBuiltin("place_snapped", me, {c.h, c.v}).Real(), c.snapped) << c.h << " " << c.v;
}

// place_meeting and move_and_collide take -1 and -2 as the self and other
// instances only when those are instances: place_meeting of self without
// a self instance reports the self that is not an instance, and move_and_collide
// against a missing other meets nothing and moves.
TEST_F(GameBuiltinsTest, SelfAndOtherTargetsThatAreNoInstances)
{
    const int32_t object = AddObject(AddSprite());
    CInstance* me = Add(0, 0, object);
    CInstance* block = Add(20, 0, object);
    {
        ErrorSuppressScope guard;
        EXPECT_EQ(CallBuiltin("place_meeting", nullptr, {0, 0, -1}).Real(), 0);
        EXPECT_TRUE(guard.Failed());
    }
    EXPECT_EQ(CallBuiltin("place_meeting", me, {10, 0, -2}, block).Real(), 1);  // the other instance
    int id;
    ASSERT_TRUE(Function_Find("move_and_collide", &id));
    RValue values[3] = {RValue_Undefined(), RValue_Undefined(), RValue_Undefined()};
    values[0].InitReal(30);
    values[1].InitReal(0);
    values[2].InitReal(-2);
    RValue* args[] = {&values[0], &values[1], &values[2]};
    ScriptVar result;
    Builtin_Call(me, nullptr, result.Value(), 3, id, args);
    EXPECT_EQ(me->x, 30);  // through the instance at 20: -2 names nothing here
    EXPECT_EQ(result.Kind(), VALUE_ARRAY);
}

// instance_change refuses a managed caller while the rollback layer
// forbids changes, whatever it is asked to change into; position_change,
// which changes the instances at a point, has no such check.
TEST_F(GameBuiltinsTest, InstanceChangeRefusesAManagedCallerFirst)
{
    const int32_t object = AddObject(AddSprite()), other = AddObject(AddSprite());
    CInstance* me = Add(0, 0, object);
    me->instanceFlags |= INSTANCE_MANAGED;
    ManagedInstanceLock_Raise("in a draw event");
    struct Lower {
        ~Lower() { ManagedInstanceLock_Lower(); }
    } lower;
    for (double into : {double(object), 9999.0}) {
        ErrorSuppressScope guard;
        CallBuiltin("instance_change", me, {into, 0});
        EXPECT_TRUE(guard.Failed()) << into;
    }
    ErrorSuppressScope guard;
    CallBuiltin("position_change", me, {4, 4, double(other), 0});
    EXPECT_FALSE(guard.Failed());
    EXPECT_EQ(me->objectIndex, other);
}

// instance_destroy passes over deactivated instances, whether named by
// object, by id or as the caller itself.
TEST_F(GameBuiltinsTest, InstanceDestroyPassesOverDeactivatedInstances)
{
    const int32_t object = AddObject(AddSprite());
    CInstance* me = Add(0, 0, object);
    CInstance* live = Add(10, 0, object);
    CInstance* asleep = Add(20, 0, object);
    asleep->instanceFlags |= INSTANCE_DEACTIVATED;
    me->instanceFlags |= INSTANCE_DEACTIVATED;  // deactivated during its own event
    CallBuiltin("instance_destroy", me, {});
    EXPECT_FALSE(me->Has(INSTANCE_DESTROYED));
    CallBuiltin("instance_destroy", me, {double(asleep->id)});
    EXPECT_FALSE(asleep->Has(INSTANCE_DESTROYED));
    CallBuiltin("instance_destroy", me, {double(object)});
    EXPECT_TRUE(live->Has(INSTANCE_DESTROYED));
    EXPECT_FALSE(asleep->Has(INSTANCE_DESTROYED));
    EXPECT_FALSE(me->Has(INSTANCE_DESTROYED));
    me->instanceFlags &= ~uint32_t(INSTANCE_DEACTIVATED);
    CallBuiltin("instance_destroy", me, {});
    EXPECT_TRUE(me->Has(INSTANCE_DESTROYED));
}

// instance_destroy of self or other (-1, -2, as given or by default) walks
// that record alone: an instance is destroyed, a record that is no instance
// is reported.
TEST_F(GameBuiltinsTest, InstanceDestroyOfSelfOrOtherThatIsNoInstanceIsReported)
{
    const int32_t object = AddObject(AddSprite());
    CInstance* me = Add(0, 0, object);
    CInstance* you = Add(10, 0, object);
    RValue record = RValue_Undefined();
    Struct_Create(&record);
    VXObjectBase* structure = RValue_AsObject(&record);
    struct Case {
        VXObjectBase* self;
        VXObjectBase* other;
        std::vector<double> args;
    } const cases[] = {
        {structure, me, {}},
        {structure, me, {-1}},
        {me, structure, {-2}},
    };
    for (const Case& c : cases) {
        ErrorSuppressScope guard;
        if (c.args.empty()) CallBuiltin("instance_destroy", c.self, {}, c.other);
        else CallBuiltin("instance_destroy", c.self, {c.args[0]}, c.other);
        EXPECT_TRUE(guard.Failed()) << c.args.size();
    }
    EXPECT_FALSE(me->Has(INSTANCE_DESTROYED));
    CallBuiltin("instance_destroy", me, {-2}, you);
    EXPECT_TRUE(you->Has(INSTANCE_DESTROYED));
    EXPECT_FALSE(me->Has(INSTANCE_DESTROYED));
    RValue_ReleaseRefs(&record);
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
