// The object and room resource builtins at run time: objects added and
// re-parented, rooms added, duplicated and given instance records.
#include <gtest/gtest.h>

#include <functional>

#include "Builtin_Caller.h"
#include "host/Error.h"
#include "RoomGame_Fixture.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Instance_Commands.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/RefArray.h"

namespace {

// Runs the object and room resource builtins by name against a small live game and checks both
// their return values and the state the engine keeps from them. The fixture starts a one-room game
// whose single instance, of obj_other, becomes the self for the calls. Each test then changes
// objects or rooms, and most run a frame so that event lists, instance lists and room changes are
// exercised after the change. Object indices follow the order of the objects in the builder, so
// the literals 0, 1 and 2 in the tests depend on that order.
class ResourceBuiltinsTest : public RoomGameTest {
protected:
    // obj_base (0) <- obj_child (1); obj_other (2) with a Step event.
    void SetUp() override
    {
        RoomGameTest::SetUp();
        GameDataBuilder game;
        game.objects = {{.name = "obj_base", .events = {{3, 0, EventName("obj_base", 3, 0)}}},
                        {.name = "obj_child", .parent = "obj_base"},
                        {.name = "obj_other"}};
        GameDataRoom& room = game.rooms.emplace_back();
        room.name = "r0";
        room.instances.push_back({.x = 1, .y = 1, .object = "obj_other"});
        ASSERT_TRUE(Start(game, {{EventName("obj_base", 3, 0), [this](VXObjectBase* s) {
                                      log.push_back("step");
                                      // Looked up at each Step rather than at Start, so a test can
                                      // install its hook after SetUp; while it is empty the
                                      // handler just logs.
                                      if (onBaseStep) onBaseStep(s);
                                  }}}));
        // The room's one instance record gets the first instance id, 100001.
        self = CInstance_Find(100001);
        ASSERT_NE(self, nullptr);
    }
    // Passes numbers only and runs as self, so it needs self to be still alive.
    double Real(const char* name, std::initializer_list<double> args)
    {
        return CallBuiltin(name, self, args).Value().AsReal();
    }
    CInstance* self = nullptr;
    std::function<void(VXObjectBase*)> onBaseStep;
};

TEST_F(ResourceBuiltinsTest, ObjectsAreAddedQueriedAndReparented)
{
    const double a = Real("object_add", {});
    const double b = Real("object_add", {});
    // New objects take consecutive indices, and the default name checked next is built from that
    // index.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(std::string(CallBuiltin("object_get_name", self, {b}).Text()),
              "__VXInternalObject__" + std::to_string(int(b)));
    EXPECT_EQ(std::string(CallBuiltin("object_get_name", self, {99}).Text()), "<undefined>");
    EXPECT_EQ(Real("object_get_parent", {99}), -1);
    EXPECT_EQ(Real("object_is_ancestor", {1, 0}), 1);
    // An object does not count as its own ancestor.
    EXPECT_EQ(Real("object_is_ancestor", {0, 0}), 0);

    // A cycle is refused: obj_base under its own child.
    Error_State().showDialogs = false;
    // obj_child already has obj_base as parent, so this would close the loop 0 -> 1 -> 0; the
    // parent read back is still -1.
    Real("object_set_parent", {0, 1});
    EXPECT_EQ(Real("object_get_parent", {0}), -1);
    EXPECT_NE(Log().find("Creating a cycle in the parent relation."), std::string::npos);
    Error_ResetRun();
    // Puts every error setting back to its default, the dialog switch included, before the frame
    // below runs.
    Error_State() = ErrorState{};

    // obj_other under obj_base inherits its Step event, and the Step list
    // is rebuilt.
    Real("object_set_parent", {2, 0});
    EXPECT_EQ(Real("object_get_parent", {2}), 0);
    EXPECT_TRUE(Object_Data(2)->HasEvent(3, 0));
    // Three objects now answer Step: obj_base itself, obj_child through it, and obj_other. The two
    // added objects have neither events nor a parent, so they are not counted.
    EXPECT_EQ(ObjectLists_Get(3, 0).count, 3);
    log.clear();
    ASSERT_TRUE(Frame());
    // The room holds only the obj_other instance, so a single "step" shows the inherited handler
    // ran once.
    EXPECT_EQ(Joined(), "step");

    // Back to no parent: the inherited event goes.
    Real("object_set_parent", {2, -1});
    EXPECT_FALSE(Object_Data(2)->HasEvent(3, 0));
    Real("object_set_parent", {2, 2});  // itself: nothing
    EXPECT_EQ(Real("object_get_parent", {2}), -1);
}

TEST_F(ResourceBuiltinsTest, DeletedObjectsLeaveNoDanglingInstance)
{
    EXPECT_EQ(Real("object_delete", {2}), 1);
    // The instance outlives its object with a null object pointer, and the following frame has to
    // cope with that.
    EXPECT_EQ(self->object, nullptr);
    EXPECT_EQ(Real("object_exists", {2}), 0);
    ASSERT_TRUE(Frame());
}

// An object's instances, counted through its ancestors, follow it when it
// is re-parented or deleted; a destroyed instance is then reached through
// no ancestor's list (the counts after Frame read those lists).
TEST_F(ResourceBuiltinsTest, AnObjectDeletedByItsOwnStepEventOutlivesThePass)
{
    for (int k = 0; k < 3; ++k) ASSERT_NE(Instance_CreateAtDepth(0, float(k), 0, 0, nullptr), nullptr);
    onBaseStep = [this](VXObjectBase* s) {
        // Whichever instance steps first deletes the object while the pass is still running over
        // its instances; the exists check keeps any later step from deleting it twice.
        if (Real("object_exists", {0}) == 1) CallBuiltin("object_delete", s, {0});
    };
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Real("object_exists", {0}), 0);
    ASSERT_TRUE(Frame());
}

TEST_F(ResourceBuiltinsTest, AncestorListsFollowReparentingAndDeletion)
{
    auto create = [&](double object) {
        // The builtin returns an instance reference; its low 32 bits are the id.
        return int32_t(uint32_t(CallBuiltin("instance_create_depth", self, {0, 0, 0, object}).Value().v64));
    };
    const int32_t child = create(1);
    EXPECT_EQ(Real("instance_number", {0}), 1);

    // obj_child moves from obj_base to obj_other.
    Real("object_set_parent", {1, 2});
    EXPECT_EQ(Real("instance_number", {0}), 0);
    // Two are counted: self, which is a direct obj_other, and the child now reached through its
    // new parent.
    EXPECT_EQ(Real("instance_number", {2}), 2);
    CallBuiltin("instance_destroy", self, {double(child)});
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Real("instance_number", {0}), 0);
    // Only self is left; the destroyed child is gone from the list of the parent it had moved to.
    EXPECT_EQ(Real("instance_number", {2}), 1);

    // Back under obj_base, then obj_child is deleted: its instance leaves
    // obj_base's list with it.
    Real("object_set_parent", {1, 0});
    const int32_t orphan = create(1);
    EXPECT_EQ(Real("instance_number", {0}), 1);
    EXPECT_EQ(Real("object_delete", {1}), 1);
    EXPECT_EQ(Real("instance_number", {0}), 0);
    CallBuiltin("instance_destroy", self, {double(orphan)});
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Real("instance_number", {0}), 0);
}

TEST_F(ResourceBuiltinsTest, RoomsAddedAtRunTimeStartWithTheirInstanceRecords)
{
    const int32_t before = Instance_IdCounter();
    // Room 7 does not exist, so the answer is a reference with all 64 bits set.
    ScriptVar missing = CallBuiltin("room_instance_add", self, {7, 0, 0, 2});
    EXPECT_EQ(missing.Kind(), VALUE_REF);
    EXPECT_EQ(uint64_t(missing.Value().v64), 0xFFFFFFFFFFFFFFFFull);

    const double room = Real("room_add", {});
    EXPECT_EQ(std::string(CallBuiltin("room_get_name", self, {room}).Text()),
              "__newroom" + std::to_string(int(room)));
    ScriptVar ref = CallBuiltin("room_instance_add", self, {room, 40, 50, 2});
    // The first id after the counter read at the top: the refused add used none up.
    EXPECT_EQ(int32_t(uint32_t(ref.Value().v64)), before + 1);

    EXPECT_EQ(Real("room_duplicate", {99}), -1);
    const double copy = Real("room_duplicate", {room});
    // The copy carries over the one instance record added to its source.
    EXPECT_EQ(Room_Data(int(copy))->InstanceRecordCount(), 1);

    // View numbers outside 0..7 change and report nothing.
    CallBuiltin("room_set_viewport", self, {room, 8, 1, 5, 5, 5, 5});
    ScriptVar port = CallBuiltin("room_get_viewport", self, {room, 8});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RValue_ArrayElementAt(&port.Value(), i)->AsReal(), 0);
    CallBuiltin("room_set_viewport", self, {room, 1, 1, 5, 6, 7, 8});
    port = CallBuiltin("room_get_viewport", self, {room, 1});
    // The getter's array is visible, x, y, width, height, so setting 1, 5, 6, 7, 8 puts 8 at index
    // 4.
    EXPECT_EQ(RValue_ArrayElementAt(&port.Value(), 4)->AsReal(), 8);

    Room_Goto(int(room));
    ASSERT_TRUE(Frame());
    // The record only becomes an instance when the room is entered during the frame, and it keeps
    // the id that room_instance_add handed out.
    CInstance* made = CInstance_Find(before + 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->x, 40);
    EXPECT_EQ(made->objectIndex, 2);
}

}  // namespace
