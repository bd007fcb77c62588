// The layer builtins that act on instances, in a running writer-made game:
// membership by instance and by object (children count), the activation
// walks, layer depth carried to instances, element lists without dying
// instances, moves, and instances added to a room that is not running.
#include <gtest/gtest.h>

#include <vector>

#include "RoomGame_Fixture.h"
#include "instance/CInstance.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

// Drives the layer builtins by name through the function table, then checks their effect on the
// room's own layers, elements and instances. A test calls StartGame first, since it fills the room
// and layer pointers the checks read. Call runs a builtin and hands back its raw result; CallReal
// and Ids turn that into plain C++ values and release it. The target room index is shared state
// outside the fixture: while it holds a room's index the builtins work on that room's definition,
// otherwise on the running room.
class LayerInstanceBuiltinsTest : public RoomGameTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        int id;
        // One name stands for the whole set: the builtins are registered only if layer_get_id is
        // not in the table yet. The id itself is not used.
        if (!Function_Find("layer_get_id", &id)) Layer_RegisterBuiltins();
    }
    void TearDown() override
    {
        // A target left over from one test would send the next test's layer ids to the wrong room.
        Layer_TargetRoomIndex() = -1;
        RoomGameTest::TearDown();
    }
    bool StartGame()
    {
        GameDataBuilder game;
        game.header.majorVersion = 2;
        GameDataObject parent, child, other;
        parent.name = "obj_parent";
        child.name = "obj_child";
        child.parent = "obj_parent";
        other.name = "obj_other";
        // The order fixes the object indices the tests pass as numbers: 0 is obj_parent, 1
        // obj_child, 2 obj_other.
        game.objects = {parent, child, other};
        // Both rooms get layers with the same ids, 1 and 2, so an id alone does not tell which
        // room a builtin changed; a check has to look the layer up in the room it means.
        for (const char* name : {"r0", "r1"}) {
            GameDataRoom room;
            room.name = name;
            for (auto [layerName, id, depth] : {std::tuple{"A", 1, 0}, std::tuple{"B", 2, 10}}) {
                GameDataLayer l;
                l.name = layerName;
                l.id = id;
                l.depth = depth;
                room.layers.push_back(l);
            }
            game.rooms.push_back(room);
        }
        if (!Start(game, {})) return false;
        room = Room_Current();
        a = CLayerManager::GetLayerFromID(room, 1);
        b = CLayerManager::GetLayerFromID(room, 2);
        return room && a && b;
    }
    static RValue Real(double d)
    {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        return v;
    }
    // The result belongs to the caller, while the arguments are released here after the call. Self
    // and other are null, so only builtins that need neither can be run this way. An unknown name
    // fails the test and gives undefined.
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        int id;
        RValue result = RValue_Undefined();
        if (!Function_Find(name, &id)) {
            ADD_FAILURE() << name;
            return result;
        }
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(id, &found, &function, &count);
        function(result, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& v : args) RValue_ReleaseRefs(&v);
        return result;
    }
    static double CallReal(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // Converted before the release, which may free what the result refers to.
        const double d = RValue_ToReal(&r);
        RValue_ReleaseRefs(&r);
        return d;
    }
    // Takes over the result and releases it once the elements are copied out. Anything but an
    // array gives an empty list, so a size check on it fails instead of reading a wrong member.
    static std::vector<double> Ids(RValue r)
    {
        std::vector<double> ids;
        if (r.Kind() == VALUE_ARRAY)
            for (int32_t i = 0; i < r.arr->Length(); ++i) ids.push_back(RValue_ToReal(r.arr->ElementAt(i)));
        RValue_ReleaseRefs(&r);
        return ids;
    }

    CRoom* room = nullptr;
    CLayer* a = nullptr;
    CLayer* b = nullptr;
};

TEST_F(LayerInstanceBuiltinsTest, MembershipByInstanceAndByObjectWithItsChildren)
{
    ASSERT_TRUE(StartGame()) << Log();
    CInstance* child = room->AddInstanceOnLayer(0, 0, a, 1);
    CInstance* other = room->AddInstanceOnLayer(0, 0, b, 2);
    // The second argument is an instance id or an object index: child->id names one instance, the
    // 0 and 2 below name objects.
    EXPECT_EQ(CallReal("layer_has_instance", {Real(1), Real(child->id)}), 1);
    EXPECT_EQ(CallReal("layer_has_instance", {Real(2), Real(child->id)}), 0);
    EXPECT_EQ(CallReal("layer_has_instance", {Real(1), Real(0)}), 1);  // obj_parent, by its child
    EXPECT_EQ(CallReal("layer_has_instance", {Real(1), Real(2)}), 0);
    EXPECT_EQ(CallReal("layer_has_instance", {Real(2), Real(2)}), 1);
    // Moving an instance: off its layer, onto the other.
    Call("layer_add_instance", {Real(2), Real(child->id)});
    EXPECT_EQ(child->layer, 2);
    EXPECT_EQ(CallReal("layer_has_instance", {Real(2), Real(child->id)}), 1);
    // The child was alone on A, so a count of 0 shows that its old element was removed too.
    EXPECT_EQ(a->count, 0);
    // An element's instance reference.
    RValue ref = Call("layer_instance_get_instance", {Real(b->first->id)});
    EXPECT_EQ(ref.Kind(), VALUE_REF);
    // The low 32 bits of the reference hold the instance id. B has two elements by now, so the id
    // is compared with the element's own, whichever comes first.
    EXPECT_EQ(int32_t(ref.v64 & 0xFFFFFFFF), static_cast<CLayerInstanceElement*>(b->first)->instanceId);
    (void)other;
}

TEST_F(LayerInstanceBuiltinsTest, ActivationWalksStopAtTheFirstInstanceAlreadyInTheWantedState)
{
    ASSERT_TRUE(StartGame()) << Log();
    std::vector<CInstance*> made;
    for (int i = 0; i < 3; ++i) made.push_back(room->AddInstanceOnLayer(0, 0, a, 2));
    Call("instance_deactivate_layer", {Real(1)});
    for (CInstance* i : made) EXPECT_TRUE(i->Has(INSTANCE_DEACTIVATED));
    // The lists not yet updated: the first is already deactivated, so a
    // second call changes nothing.
    made[1]->SetDeactivated(false);
    // New instances go to the front of a layer, so the order is made[2], made[1], made[0]. The
    // walk meets made[2], still deactivated, and stops before made[1].
    Call("instance_deactivate_layer", {Real(1)});
    EXPECT_FALSE(made[1]->Has(INSTANCE_DEACTIVATED));
    // Puts the deactivated instances behind made[1], the active one. Activation can then reach
    // them only from the end of the list; from the front it would stop at made[1] at once.
    room->UpdateActiveLists();
    Call("instance_activate_layer", {Real(1)});
    for (CInstance* i : made) EXPECT_FALSE(i->Has(INSTANCE_DEACTIVATED));
}

TEST_F(LayerInstanceBuiltinsTest, LayerDepthCarriesToInstancesAndDyingInstancesAreNotListed)
{
    ASSERT_TRUE(StartGame()) << Log();
    CInstance* x = room->AddInstanceOnLayer(0, 0, a, 2);
    CInstance* y = room->AddInstanceOnLayer(0, 0, a, 2);
    Call("layer_depth", {Real(1), Real(0)});  // its own depth: nothing
    EXPECT_TRUE(Instance_LayerChangeList().Empty());
    Call("layer_depth", {Real(1), Real(25)});
    EXPECT_EQ(x->depth, 25);
    EXPECT_EQ(y->depth, 25);
    EXPECT_TRUE(Instance_LayerChangeList().Contains(x));
    // Layers are listed by rising depth: A went from 0 to 25, past B at 10, so B leads.
    EXPECT_EQ(room->firstLayer, b);
    room->UpdateActiveLists();
    EXPECT_EQ(Ids(Call("layer_get_all_elements", {Real(1)})).size(), 2u);
    y->instanceFlags |= INSTANCE_DESTROY_PENDING;
    EXPECT_EQ(Ids(Call("layer_get_all_elements", {Real(1)})).size(), 1u);
    // Cleared so that y counts as living below, where either x or y may be the one left on A.
    y->instanceFlags &= ~uint32_t(INSTANCE_DESTROY_PENDING);

    // Moving an instance's element keeps its id and updates the instance.
    const int32_t element = a->first->id;
    Call("layer_element_move", {Real(element), Real(2)});
    EXPECT_EQ(CLayerManager::GetElementFromID(room, element)->layer, b);
    CInstance* moved = static_cast<CLayerInstanceElement*>(CLayerManager::GetElementFromID(room, element))->instance;
    EXPECT_EQ(moved->layer, 2);

    Call("layer_destroy_instances", {Real(1)});
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(b->count, 1);
    // Which of the two stood first on A is not assumed: the one that was not moved must be
    // destroyed, the moved one spared.
    EXPECT_TRUE((moved == x ? y : x)->Has(INSTANCE_DESTROYED));
    EXPECT_FALSE(moved->Has(INSTANCE_DESTROYED));
}

TEST_F(LayerInstanceBuiltinsTest, AnotherRoomAcceptsInstanceIdsThatDoNotExist)
{
    ASSERT_TRUE(StartGame()) << Log();
    Layer_TargetRoomIndex() = 1;
    CRoom* other = Room_Data(1);
    ASSERT_NE(other, room);
    // No instance has this id. In a room that is not running the element just records the number.
    Call("layer_add_instance", {Real(2), Real(987654)});
    CLayer* target = CLayerManager::GetLayerFromID(other, 2);
    ASSERT_EQ(target->count, 1);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(target->first)->instanceId, 987654);
    // Again, onto the other layer: the old element goes.
    Call("layer_add_instance", {Real(1), Real(987654)});
    EXPECT_EQ(target->count, 0);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(other, 987654), 1);
}

// The running room's own index names its definition, as any other index
// does: a layer made there waits for the next start and the running room
// does not see it.
TEST_F(LayerInstanceBuiltinsTest, TheRunningRoomsIndexTargetsItsDefinition)
{
    ASSERT_TRUE(StartGame()) << Log();
    CRoom* definition = Room_Data(Run_CurrentRoomIndex());
    ASSERT_NE(definition, nullptr);
    // Were both the same room, the two lookups of the new layer below would contradict each other.
    ASSERT_NE(definition, room);
    Layer_TargetRoomIndex() = Run_CurrentRoomIndex();
    const double made = CallReal("layer_create", {Real(5)});
    ASSERT_GE(made, 0);
    EXPECT_NE(CLayerManager::GetLayerFromID(definition, int32_t(made)), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, int32_t(made)), nullptr);
    EXPECT_EQ(CallReal("layer_exists", {Real(made)}), 1);
    // The same id is asked for twice: found while the definition is the target, not found once the
    // builtins are back on the running room.
    Call("layer_reset_target_room", {});
    EXPECT_EQ(CallReal("layer_exists", {Real(made)}), 0);
}

}  // namespace
